// Image XObjects of the PDF writer: picture files read by what they are and written once per
// document. JPEG files go in as they are (DCTDecode; grey, RGB or CMYK by their component
// count), PNG files are decoded with libpng to 8-bit RGB (alpha laid over white: a PDF 1.2
// file has no soft masks), BMPs of 24 and 32 bits and palette BMPs of 4 and 8 bits become RGB
// rows through their palette, and 1-bit BMPs become transposed 1-bit rows, optionally CCITT
// coded by the engine's coder. Every length and offset read from a file is checked before
// use (the engine's BMP head check); TIFF files go through libtiff as BMPs of 1 or 24 bits.
// A picture that cannot be read is not written at all.
#include "pdfwriter/pdf_image.h"


#include <cstring>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "writercommon/bmp_rgb.h"
#include "writercommon/ccitt.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/tiff_reader.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "writercommon/flate.h"
#include "writercommon/format.h"
#include "writercommon/png_rgb.h"
#include "writercommon/tiff_bmp.h"

namespace pdf {
namespace {

using wc::Fmt;

// The registry's names are Windows paths of at most this many bytes.
constexpr size_t kImageNameMax = 259;
// libpng's limit on either side: a lying head must not make us allocate gigabytes.
constexpr unsigned long long kRgbBytesMax = 1ULL << 30;

struct ImageState {
  std::string document;  // the working file of the document the registry belongs to
  std::vector<PdfImageEntry> registry;
};

ImageState& S() {
  static ImageState s;
  return s;
}

// A new document starts with an empty registry.
void SyncDocument() {
  ImageState& s = S();
  if (s.document != Doc().workName) {
    s.registry.clear();
    s.document = Doc().workName;
  }
}

bool EndsWithNoCase(const std::string& name, const char* ext) {
  size_t n = strlen(ext);
  return name.size() >= n && plat::SjisEqualNoCase(name.substr(name.size() - n), ext);
}

// ---- JPEG ------------------------------------------------------------------------------------

int BuildJpeg(const std::vector<uint8_t>& file, PdfImageData* out) {
  int w = 0, h = 0, comps = 0;
  bool adobe = false;
  if (!PdfJpegFrame(file, &w, &h, &comps, &adobe) || w <= 0 || h <= 0) return kImageFailed;
  const char* space = comps == 3 ? "/DeviceRGB" : comps == 4 ? "/DeviceCMYK" : "/DeviceGray";
  if (comps != 1 && comps != 3 && comps != 4) return kImageFailed;  // no colour space for it
  out->form = PdfImageForm::kJpeg;
  out->width = w, out->height = h;
  out->dict = Fmt("/Filter /DCTDecode\r\n/Width %d\r\n/Height %d\r\n", w, h);
  out->dict += Fmt("/BitsPerComponent 8\r\n/ColorSpace %s\r\n", space);
  // Adobe's CMYK JPEGs store the inks inverted; the Decode array turns them back.
  if (comps == 4 && adobe) out->dict += "/Decode [1 0 1 0 1 0 1 0]\r\n";
  out->data.assign(file.begin(), file.end());
  return kImageOk;
}

// ---- RGB rows (BMP of 4, 8, 24, 32 bits; PNG) ------------------------------------------------

int FinishRgb(int w, int h, std::string rows, PdfImageData* out) {
  out->form = PdfImageForm::kRgb;
  out->width = w, out->height = h;
  out->dict =
      Fmt("/Width %d\r\n/Height %d\r\n/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB\r\n", w, h);
  if (Settings().useFlatDecode) {
    std::string packed;
    if (!wc::Flate(rows, &packed)) return kImageFailed;
    out->dict += "/Filter /FlateDecode\r\n";
    out->data = std::move(packed);
  } else {
    out->data = std::move(rows);
  }
  return kImageOk;
}

// Every PNG libpng reads, as 8-bit RGB rows bottom row first (the row order of the converted
// BMP this stands in for).
int BuildPng(const std::vector<uint8_t>& file, PdfImageData* out) {
  int w = 0, h = 0;
  std::vector<uint8_t> rows;
  if (!wc::DecodePngRgb(file, &w, &h, &rows)) return kImageFailed;
  return FinishRgb(w, h, std::string(rows.begin(), rows.end()), out);
}

// ---- BMP ---------------------------------------------------------------------------------------

int BuildBmp(const std::vector<uint8_t>& file, PdfImageData* out) {
  engine::BmpHead head;
  if (engine::ParseBmpHead(file.data(), file.size(), &head) != engine::kBmpOk ||
      head.compression != 0)
    return kImageFailed;
  const int W = head.width, H = head.height;
  // Row r counted from the bottom, whatever order the file stores them in; the stride is the
  // one width and depth give (the file's size field is not trusted).
  auto row = [&](int r) {
    int stored = head.top_down ? H - 1 - r : r;
    return file.data() + head.pixel_offset + static_cast<size_t>(stored) * head.stride;
  };
  const uint8_t* pal = file.data() + head.palette_offset;

  if (head.bits == 1) {
    bool invert = head.palette_entries > 0 && pal[0] == 0xFF && pal[1] == 0xFF && pal[2] == 0xFF;
    const int rowBits = (H + 7) / 8 * 8;
    const size_t rowBytes = static_cast<size_t>(rowBits / 8);
    std::vector<uint8_t> bottomUp(head.stride * static_cast<size_t>(H));
    for (int r = 0; r < H; ++r) memcpy(bottomUp.data() + head.stride * r, row(r), head.stride);
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(W));
    TransposeMonoBitmap(rows.data(), bottomUp.data(), rowBits, W, W, H, invert);
    out->form = PdfImageForm::kOneBit;
    out->width = W, out->height = H;
    const PdfSettings& cfg = Settings();
    out->dict = Fmt("/Width %d\r\n/Height %d\r\n/BitsPerComponent 1\r\n", H, W);
    if (PdfOneBitGray()) out->dict += "/ColorSpace /DeviceGray\r\n";
    if (cfg.imageMask) out->dict += "/ImageMask true\r\n";
    if (cfg.bitmapEncode >= 2 && cfg.bitmapEncode <= 4) {
      const int k = cfg.bitmapEncode == 2 ? 0 : cfg.bitmapEncode == 3 ? 1 : -1;
      std::vector<uint8_t> coded;
      if (!wc::CcittEncodeToVector(rowBits, W, k, rows.data(), &coded) || coded.empty())
        return kImageFailed;
      out->dict += "/Filter /CCITTFaxDecode\r\n";
      out->dict += Fmt("/DecodeParms << /K %d /Columns %d /Rows %d >>\r\n", k, rowBits, W);
      out->data.assign(coded.begin(), coded.end());
    } else {
      out->data.assign(rows.begin(), rows.end());
    }
    return kImageOk;
  }

  if (head.bits != 4 && head.bits != 8 && head.bits != 24 && head.bits != 32) return kImageFailed;
  if (static_cast<unsigned long long>(W) * H * 3 > kRgbBytesMax) return kImageFailed;
  std::string rgb(static_cast<size_t>(W) * H * 3, '\0');
  for (int r = 0; r < H; ++r)
    wc::BmpRowToRgb(row(r), W, head.bits, pal, head.palette_entries,
                    reinterpret_cast<uint8_t*>(rgb.data()) + static_cast<size_t>(r) * W * 3);
  return FinishRgb(W, H, std::move(rgb), out);
}

}  // namespace

bool PdfJpegFrame(const std::vector<uint8_t>& d, int* width, int* height, int* components,
                  bool* adobe) {
  *adobe = false;
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  // From byte 2 every segment is FF, marker, big-endian length (which counts itself).
  size_t p = 2;
  while (p + 4 <= d.size()) {
    if (d[p] != 0xFF) return false;
    uint8_t m = d[p + 1];
    size_t len = (static_cast<size_t>(d[p + 2]) << 8) | d[p + 3];
    if (len < 2 || len > d.size() - p - 2) return false;  // a segment past the data
    if (m == 0xC0 || m == 0xC2) {
      if (len < 8) return false;
      *height = (d[p + 5] << 8) | d[p + 6];
      *width = (d[p + 7] << 8) | d[p + 8];
      *components = d[p + 9];
      return true;
    }
    if (m == 0xEE && len >= 7 && memcmp(&d[p + 4], "Adobe", 5) == 0) *adobe = true;
    p += len + 2;
  }
  return false;
}

void TransposeMonoBitmap(uint8_t* out, const uint8_t* bits, int outRowBits, int outRows,
                         int bitmapWidth, int bitmapHeight, bool invert) {
  const size_t outBytes = static_cast<size_t>(outRowBits / 8);
  const size_t stride = (static_cast<size_t>(bitmapWidth) + 31) / 32 * 4;
  memset(out, 0, outBytes * static_cast<size_t>(outRows));
  for (int i = 0; i < outRows && i < bitmapWidth; ++i) {
    const int column = bitmapWidth - 1 - i;
    uint8_t* o = out + outBytes * static_cast<size_t>(i);
    for (int j = 0; j < bitmapHeight && j < outRowBits; ++j) {
      bool set = (bits[stride * static_cast<size_t>(j) + column / 8] >> (7 - column % 8)) & 1;
      if (set != invert) o[j / 8] |= static_cast<uint8_t>(0x80 >> (j % 8));
    }
  }
}

int PdfBuildImage(const std::string& name, const std::vector<uint8_t>& file, PdfImageData* out) {
  *out = PdfImageData();
  if (EndsWithNoCase(name, ".JPG") || EndsWithNoCase(name, ".JPEG")) return BuildJpeg(file, out);
  if (EndsWithNoCase(name, ".PNG")) {
    int rc = BuildPng(file, out);
    PdfLog(Fmt("<ConvertPNGToBMP> PNG=[%s], BMP=[%s], Status=[%d]", name, "(libpng)",
               rc == kImageOk ? 0 : -1),
           5);
    return rc;
  }
  if (engine::LooksLikeTiff(file.data(), file.size())) {
    // libtiff's reading of the file, as a BMP of 1 bit (bilevel) or 24 bits.
    std::vector<uint8_t> bmp;
    if (!wc::TiffFileToBmp(name, &bmp)) return kImageFailed;
    return BuildBmp(bmp, out);
  }
  return BuildBmp(file, out);
}

const std::vector<PdfImageEntry>& PdfImageRegistry() {
  SyncDocument();
  return S().registry;
}

void PdfClearImages() {
  S().registry.clear();
  S().document.clear();
}

int PdfWriteImageData(PdfImageData& image, int kind, int slot) {
  SyncDocument();
  ImageState& s = S();
  const int n = static_cast<int>(s.registry.size()) + 1;
  // The image and its length object are written in a row: numbers N and N + 1.
  PdfBeginObjects(2);
  const int number = PdfTakeObjectNumber();
  std::string obj =
      Fmt("%d 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Name /im%d\r\n", number, n);
  obj += image.dict;
  obj += Fmt("/Length %d 0 R\r\n>>\r\nstream\r\n", number + 1);
  obj += image.data;
  obj += "\r\nendstream\r\nendobj";
  if (!PdfWriteLine(obj.data(), obj.size())) return kImageFailed;
  if (!PdfWriteObject(Fmt("%d\r\n", static_cast<long long>(image.data.size())), false))
    return kImageFailed;
  PdfImageEntry e;
  e.object = number;
  e.form = image.form;
  e.width = image.width, e.height = image.height;
  s.registry.push_back(e);
  PdfNoteImageOnPage(n - 1, kind, slot);
  return kImageOk;
}

int PdfWriteImage(const char* fileName, int kind, int slot, int width, int height) {
  SyncDocument();
  if (!fileName || !*fileName) return kImageNotFound;
  char name[engine::kTempNameRoom] = {};
  snprintf(name, sizeof name, "%s", fileName);
  // Metafiles and the clipboard become a temporary BMP of the engine first.
  int w = width, h = height;
  engine::PreparePicture(0, 0, name, &w, &h, 0, 400, 400);
  // The search path, then the form's folder and the current folder, as the engine looks.
  std::string path = engine::PictureFilePath(name);
  if (path.size() > kImageNameMax) path.resize(kImageNameMax);
  ImageState& s = S();
  // A picture is known by the file that opens for its name (the exact name wins over one
  // that differs in case): two files whose names differ only in case are two pictures.
  const std::string key = plat::FindNoCase(path);
  if (kind != kImageQr) {
    for (size_t i = 0; i < s.registry.size(); ++i) {
      if (!s.registry[i].name.empty() && s.registry[i].name == key) {
        PdfNoteImageOnPage(static_cast<int>(i), kind, slot);
        return kImageOk;
      }
    }
  }
  std::vector<uint8_t> file;
  int rc = engine::ReadWholeFile(path.c_str(), &file);
  if (rc == 1) return kImageNotFound;
  if (rc != 0) return kImageFailed;
  PdfImageData image;
  if (PdfBuildImage(path, file, &image) != kImageOk) {
    PdfLog(Fmt("<PdfWriteImage> [%s] cannot be read as a picture", path), 1);
    return kImageUnreadable;
  }
  int written = PdfWriteImageData(image, kind, slot);
  if (written == kImageOk && kind != kImageQr) s.registry.back().name = key;
  return written;
}

}  // namespace pdf

// Picture files on the PostScript page: the form's Bitmap objects and image fields, as JPEG
// (passed through to DCTDecode), PNG (decoded with libpng), metafiles (turned into a BMP by
// the engine) and BMP of 1, 4, 8 and 24 bits (1 bit as an imagemask, uncoded or CCITT-coded;
// the others as 8-bit RGB through the palette). Every length and offset read from a file is
// checked before use; a picture that cannot be read is left out, never half-written.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/bmp_reader.h"
#include "engine/engine.h"
#include "engine/picture_output.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "platform/sjis.h"
#include "ps_state.h"
#include "writercommon/bmp_rgb.h"
#include "writercommon/hex_lines.h"
#include "writercommon/png_rgb.h"

namespace ps {
namespace {

// Puts each printable picture of the page into the PostScript stream as inline hex data.
// PutPictures walks the bitmap and field tables and calls PutPsPicture, which reads the file
// (converting a metafile first), settles the box and passes the bytes to PrintData;
// PutPsPictureData joins there with bytes already in memory. PrintData chooses the JPEG, PNG or
// BMP routine by Kind. Boxes go down in page units with y at the lower edge, and PlaceLines turns
// them into dots. The colour row for 1-bit images travels through PsState().device.imageColorRow,
// so it has to be set before a picture is printed.
enum class Kind { kJpeg, kPng, kMetafile, kBmp };

// Goes by the text from the last dot, ignoring case, so "A.B.png" is a PNG. A name with no
// extension or an unknown one counts as BMP, and ParseBmpHead then accepts or refuses the content.
Kind KindOf(const std::string& name) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  if (plat::SjisEqualNoCase(ext, ".JPG") || plat::SjisEqualNoCase(ext, ".JPEG")) return Kind::kJpeg;
  if (plat::SjisEqualNoCase(ext, ".PNG")) return Kind::kPng;
  if (plat::SjisEqualNoCase(ext, ".EMF") || plat::SjisEqualNoCase(ext, ".WMF"))
    return Kind::kMetafile;
  return Kind::kBmp;
}

// Scales the unit square to the picture's box. The ImageMatrix entries below all map that unit
// square to pixels, so this has to come before the image dictionary.
void PlaceLines(int x, int y, int w, int h) {
  const PsPage& pg = PsState().page;
  PutPsLine(Fmt("%d %d tr %d %d scale", pg.ScaleDots(x), pg.ScaleDots(y), pg.ScaleDots(w),
                pg.ScaleDots(h)));
}

int PutJpeg(const std::vector<uint8_t>& d, int x, int y, int w, int h) {
  // Starts behind the two-byte start-of-image marker and hops from segment to segment until a
  // baseline (C0) or progressive (C2) frame header gives the size.
  size_t p = 2;
  int bits = 0, height = 0, width = 0, comps = 0;
  bool found = false;
  // The highest byte read in a pass is d[p + 9], so this bound covers the whole frame header.
  while (p + 9 < d.size()) {
    if (d[p] != 0xFF) return 0;
    uint8_t m = d[p + 1];
    if (m == 0xC0 || m == 0xC2) {
      bits = d[p + 4];
      height = (d[p + 5] << 8) | d[p + 6];
      width = (d[p + 7] << 8) | d[p + 8];
      comps = d[p + 9];
      found = true;
      break;
    }
    size_t len = (static_cast<size_t>(d[p + 2]) << 8) | d[p + 3];
    // The stored length counts its own two bytes but not the two marker bytes: a length of 16
    // moves p on by 18.
    p += len + 2;
  }
  // Only grey and RGB have a colour space here; any other component count would make the
  // interpreter fail on the whole page.
  if (!found || width <= 0 || height <= 0 || (comps != 1 && comps != 3)) return 0;
  bool colour = comps == 3;
  PutPsLine("gs");
  PutPsLine(colour ? "/DeviceRGB setcolorspace" : "/DeviceGray setcolorspace");
  PlaceLines(x, y, w, h);
  PutPsLine("<<");
  PutPsLine("/ImageType 1");
  PutPsLine(Fmt("/Width %ld", width));
  PutPsLine(Fmt("/Height %ld", height));
  // JPEG rows run from the top down, hence the negative height: for 100 by 50 the matrix is [100 0
  // 0 -50 0 50], which puts row 0 at the upper edge of the box.
  PutPsLine(Fmt("/ImageMatrix [%ld 0 0 -%ld 0 %ld]", width, height, height));
  PutPsLine(Fmt("/BitsPerComponent %d", bits));
  PutPsLine(Fmt("/Decode %s", colour ? "[0 1 0 1 0 1]" : "[0 1]"));
  PutPsLine("/DataSource currentfile");
  PutPsLine("/ASCIIHexDecode filter");
  PutPsLine("/DCTDecode filter");
  PutPsLine(">>");
  PutPsLine("image");
  wc::HexLines hex(250, PutPsLine);
  // The whole file is sent, headers included, because DCTDecode needs the tables in them.
  for (uint8_t b : d) {
    hex.Byte(b);
    hex.EndUnit();
  }
  hex.Flush();
  // Ends the data for ASCIIHexDecode. It must follow Flush, or digits still held back would land
  // behind the end mark and be read as PostScript.
  PutPsLine(">");
  PutPsLine("gr");
  return 1;
}

// A decoded picture of 8-bit RGB pixels, rows bottom-up.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// rowSize only sets the length of the hex lines: 40 RGB pixels are 120 bytes and give 240 digits,
// and from 125 bytes up it stays at 250. The pixel data does not depend on it.
void PutRgb(const RgbImage& img, int x, int y, int w, int h, size_t rowSize) {
  PutPsLine("gs");
  PutPsLine("/DeviceRGB setcolorspace");
  PlaceLines(x, y, w, h);
  PutPsLine("<<");
  PutPsLine("/ImageType 1");
  PutPsLine(Fmt("/Width %ld", img.width));
  PutPsLine(Fmt("/Height %ld", img.height));
  PutPsLine(Fmt("/BitsPerComponent %d", 8));
  PutPsLine(Fmt("/Decode %s", "[0 1 0 1 0 1]"));
  // The height is positive here, unlike for JPEG, since the rows arrive bottom-up and row 0
  // belongs at the lower edge.
  PutPsLine(Fmt("/ImageMatrix [%ld 0 0 %ld 0 0]", img.width, img.height));
  PutPsLine("/DataSource currentfile");
  PutPsLine("/ASCIIHexDecode filter");
  PutPsLine(">>");
  PutPsLine("image");
  wc::HexLines hex(2 * (rowSize < 125 ? rowSize : 125), PutPsLine);
  for (size_t i = 0; i + 2 < img.rgb.size(); i += 3) {
    hex.Byte(img.rgb[i]);
    hex.Byte(img.rgb[i + 1]);
    hex.Byte(img.rgb[i + 2]);
    hex.EndUnit();
  }
  hex.Flush();
  PutPsLine(">");
  PutPsLine("gr");
}

// Each return of 0 comes before the first PutPsLine, so a refused BMP leaves nothing on the page.
// Keep new checks above the output as well.
int PutBmp(const std::vector<uint8_t>& d, int x, int y, int w, int h) {
  engine::BmpHead head;
  if (engine::ParseBmpHead(d.data(), d.size(), &head) != engine::kBmpOk) return 0;
  // The rows are addressed by a fixed stride, which works only for uncompressed pixels.
  if (head.compression != 0) return 0;
  const int W = head.width, H = head.height;
  auto row = [&](int r) {  // file row r in bottom-up order
    // A top-down file is read backwards: with H = 10, row 0 of the output is stored row 9.
    int stored = head.top_down ? H - 1 - r : r;
    return d.data() + head.pixel_offset + static_cast<size_t>(stored) * head.stride;
  };
  const uint8_t* pal = d.data() + head.palette_offset;
  auto palEntry = [&](int i, uint8_t out[3]) {
    // An index beyond the palette gives black instead of reading past it.
    if (i < 0 || i >= head.palette_entries) {
      out[0] = out[1] = out[2] = 0;
      return;
    }
    // Palette entries are four bytes in the order blue, green, red, unused; they are swapped to
    // RGB here.
    out[0] = pal[4 * i + 2], out[1] = pal[4 * i + 1], out[2] = pal[4 * i];
  };
  PsWriterState& s = PsState();
  if (head.bits == 1) {
    uint8_t e0[3];
    palEntry(0, e0);
    bool zeroWhite = e0[0] == 0xFF && e0[1] == 0xFF && e0[2] == 0xFF;
    // Bytes that hold pixels, without the padding of BMP rows to four bytes: W = 100 gives 13,
    // while the stride is 16.
    const size_t rb = (static_cast<size_t>(W) + 7) / 8;
    const bool coded = s.settings.BitmapEncode != kEncodeNone;
    const int k = CcittK(s.settings.BitmapEncode);
    std::vector<uint8_t> rows;
    if (coded) {
      // The coder takes one block of rows without padding, already bottom-up, so they are copied
      // together first.
      rows.resize(rb * H);
      for (int r = 0; r < H; ++r) memcpy(rows.data() + rb * r, row(r), rb);
    }
    PutPsLine("gs");
    PutPsLine(ImageMaskColourLine());
    PlaceLines(x, y, w, h);
    PutPsLine("<<");
    PutPsLine("/ImageType 1");
    PutPsLine(Fmt("/Width %ld", W));
    PutPsLine(Fmt("/Height %ld", H));
    PutPsLine(Fmt("/BitsPerComponent %d", 1));
    // An imagemask paints only the samples that decode to 0. If palette entry 0 is white, [1 0]
    // makes the 1 bits paint; otherwise [0 1] paints the 0 bits. The paper shows through
    // elsewhere, and the second palette entry is not looked at.
    PutPsLine(Fmt("/Decode %s", zeroWhite ? "[1 0]" : "[0 1]"));
    PutPsLine(Fmt("/ImageMatrix [%ld 0 0 %ld 0 0]", W, H));
    PutPsLine("/DataSource currentfile");
    if (coded)
      PutCcittFilterLines(k, W);
    else
      PutPsLine("/ASCIIHexDecode filter");
    PutPsLine(">>");
    PutPsLine("imagemask");
    if (coded) {
      PutCcittData(rows, W, H, k);
    } else {
      wc::HexLines hex(2 * (rb < 125 ? rb : 125), PutPsLine);
      for (int r = 0; r < H; ++r) {
        const uint8_t* p = row(r);
        // Exactly rb bytes a row: the interpreter expects no padding, and extra bytes would shift
        // every later row.
        for (size_t i = 0; i < rb; ++i) {
          hex.Byte(p[i]);
          hex.EndUnit();
        }
      }
      hex.Flush();
    }
    PutPsLine(">");
    PutPsLine("gr");
    return 1;
  }
  if (head.bits != 4 && head.bits != 8 && head.bits != 24) return 0;  // no defined output
  RgbImage img;
  img.width = W, img.height = H;
  img.rgb.resize(static_cast<size_t>(W) * H * 3);
  for (int r = 0; r < H; ++r)
    wc::BmpRowToRgb(row(r), W, head.bits, pal, head.palette_entries,
                    img.rgb.data() + static_cast<size_t>(r) * W * 3);
  PutRgb(img, x, y, w, h, head.stride);
  return 1;
}

// PNG to RGB with libpng (every bit depth, palette, grey and alpha reduced to 8-bit RGB);
// false for a file libpng rejects. The picture limit keeps a lying head from allocating.
bool DecodePng(const std::vector<uint8_t>& d, RgbImage* img) {
  return wc::DecodePngRgb(d, &img->width, &img->height, &img->rgb);
}

// The picture's own size in pixels, for the natural-size image fields.
bool PixelSize(Kind kind, const std::vector<uint8_t>& d, int* w, int* h) {
  if (kind == Kind::kBmp) {
    engine::BmpHead head;
    if (engine::ParseBmpHead(d.data(), d.size(), &head) != engine::kBmpOk) return false;
    *w = head.width, *h = head.height;
    return true;
  }
  // The width and height are big-endian at offsets 16 and 20, behind the 8-byte signature and the
  // length and type of the first chunk, so 24 bytes are enough.
  if (kind == Kind::kPng && d.size() >= 24) {
    *w = static_cast<int>((d[16] << 24) | (d[17] << 16) | (d[18] << 8) | d[19]);
    *h = static_cast<int>((d[20] << 24) | (d[21] << 16) | (d[22] << 8) | d[23]);
    // A size with its top bit set turns negative as an int and is refused here too.
    return *w > 0 && *h > 0;
  }
  if (kind == Kind::kJpeg) {
    // The same segment walk as in PutJpeg, stopping at the first frame header.
    for (size_t p = 2; p + 9 < d.size();) {
      if (d[p] != 0xFF) return false;
      if (d[p + 1] == 0xC0 || d[p + 1] == 0xC2) {
        *h = (d[p + 5] << 8) | d[p + 6];
        *w = (d[p + 7] << 8) | d[p + 8];
        return true;
      }
      p += ((static_cast<size_t>(d[p + 2]) << 8) | d[p + 3]) + 2;
    }
  }
  return false;
}

int PrintData(Kind kind, const std::string& name, const std::vector<uint8_t>& data, int x, int y,
              int w, int h) {
  switch (kind) {
    case Kind::kJpeg:
      return PutJpeg(data, x, y, w, h);
    case Kind::kPng: {
      RgbImage img;
      bool ok = DecodePng(data, &img);
      // libpng decodes in memory: there is no BMP file to name.
      PsLog(Fmt("<ConvertPNGToBMP> PNG=[%s], BMP=[%s], Status=[%d]", name, "(memory)", ok ? 0 : -1),
            5);
      if (!ok) return 0;
      PutRgb(img, x, y, w, h, static_cast<size_t>(img.width) * 3);
      return 1;
    }
    default:
      return PutBmp(data, x, y, w, h);
  }
}

}  // namespace

// Here y is already the lower edge. A failure is only returned, not reported to the engine as
// PutPsPicture does.
int PutPsPictureData(const std::string& name, const std::vector<uint8_t>& data, int x, int y,
                     int width, int height) {
  return PrintData(KindOf(name), name, data, x, y, width, height);
}

int PutPsPicture(const char* fileName, bool isField, int x, int y, int width, int height,
                 bool naturalSize) {
  if (!fileName || !*fileName) return 0;
  PsWriterState& s = PsState();
  std::string name = fileName;
  Kind kind = KindOf(name);
  std::string temp;
  if (kind == Kind::kMetafile) {
    char buf[engine::kTempNameRoom] = {};
    snprintf(buf, sizeof buf, "%s", fileName);
    // Copies, so that whatever PreparePicture writes to them leaves the caller's box as it was.
    int w = width, h = height;
    if (!engine::PreparePicture(0, 0, buf, &w, &h, 0, s.settings.Resolution,
                                s.settings.Resolution)) {
      engine::ReportUnreadablePicture(isField, fileName);
      return 0;
    }
    temp = buf;
    // From here name is the converted BMP to read, while fileName stays the form's own name for
    // messages. That is why kind is set by hand and not taken from the extension again.
    name = buf;
    kind = Kind::kBmp;
  }
  std::vector<uint8_t> data;
  int rc = engine::ReadPictureFile(name.c_str(), &data);
  // Done before rc is looked at, so the temporary BMP also goes when reading failed.
  if (!temp.empty()) unlink(engine::LocalFilePath(temp.c_str()).c_str());
  if (rc == 1) {
    engine::SetErrStatus(paxabi::kPictureOpen, fileName);
    return 0;
  }
  if (rc != 0) {
    engine::SetErrStatus(paxabi::kPictureNoMemory, fileName);
    return 0;
  }
  if (isField && naturalSize) {
    int pw = 0, ph = 0;
    // One pixel becomes one page unit, before scaling to dots. If the size can't be read, the
    // field's own box stays.
    if (PixelSize(kind, data, &pw, &ph)) width = pw, height = ph;
  }
  // A field hands in its upper edge, a bitmap object its lower one. This must follow the
  // natural-size step, as the height may have changed there: an upper edge of 3900 and a height of
  // 300 give 3600.
  if (isField) y -= height;
  if (PrintData(kind, fileName, data, x, y, width, height)) return 1;
  engine::ReportUnreadablePicture(isField, fileName);
  return 0;
}

int PutPictures() {
  PsWriterState& s = PsState();
  const PsPage& pg = s.page;
  if (s.settings.GaijiMode == kGaijiBitmap) PutIbmExtTexts();
  const engine::EngineTables& t = engine::Tables();
  for (int i = 0; t.bitmap.rec && i < t.bitmap.count; ++i) {
    const engine::BitmapRecord& b = t.bitmap.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    // One byte more than the record's field, so a name that fills it completely still ends in a
    // zero.
    char name[sizeof b.FileName + 1] = {};
    memcpy(name, b.FileName, sizeof b.FileName);
    s.device.imageColorRow = b.ColourKey;
    PutPsPicture(name, false, b.X + pg.originX, pg.pageHeight + pg.originY - b.Y - b.Height,
                 b.Width, b.Height, false);
  }
  const engine::EngineState& st = engine::State();
  for (int f = 0; t.field.rec && t.field_slot_start && f < t.field.count; ++f) {
    const engine::FieldRecord& r = t.field.rec[f];
    if (r.DataStyle != 3 || !r.Printable || !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri))
      continue;
    // RpCnt counts the repeats after the first, so 0 still prints one slot.
    for (int k = 0; k <= r.RpCnt; ++k) {
      int slot = t.field_slot_start[f] + k;
      if (slot < 0 || slot >= engine::SlotsInUse() || !st.pFieldBuff || !st.pFieldBuff[slot] ||
          !st.pFieldBuff[slot]->str || !*st.pFieldBuff[slot]->str)
        continue;
      char name[engine::kTempNameRoom] = {};
      snprintf(name, sizeof name, "%s", st.pFieldBuff[slot]->str);
      // A slot may hold its picture in memory; if so it is saved as a file first and then takes
      // the same way as a named one.
      void* block = engine::Output().slot_memory ? engine::Output().slot_memory(slot) : nullptr;
      bool saved = block && engine::SaveMemoryMetafile(name, block);
      s.device.imageColorRow = r.ColourKey;
      PutPsPicture(name, true, r.X + pg.originX, pg.pageHeight + pg.originY - r.Y, r.EndPos - r.X,
                   r.Size, r.ZenFont != 0);
      // Only a file saved in this pass is removed; a picture the field merely names stays on disk.
      if (saved) unlink(engine::LocalFilePath(name).c_str());
    }
  }
  s.device.imageColorRow = -1;  // a QR code has no colour row of its own
  // The result is that of the QR step alone, 0 when its library can't be loaded. Pictures that
  // failed above don't change it.
  return PsQRCodeField(0, 0);
}

}  // namespace ps

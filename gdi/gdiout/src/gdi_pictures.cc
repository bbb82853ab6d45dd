// Pictures of the GDI writer: 1-bit rasters (pictures, QR codes, barcodes) blitted in the
// picture or barcode colour, a barcode that could not be made marked by a crossed box, colour
// BMPs drawn in their colours, metafiles of picture fields played onto the page, and TIFF
// pictures converted to temporary BMP files (writercommon/tiff_bmp.h).
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/engine_limits.h"
#include "engine/pictures.h"
#include "engine/picture_output.h"
#include "gdi_state.h"
#include "metafile/metafile.h"
#include "platform/file_io.h"

namespace gdi {
namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t LeS32(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }
int16_t LeS16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Colour pictures are drawn in their colours on the screen and on a colour printer; other
// outputs take them as 1-bit pictures. A dot printer's page is a 1-bit bitmap whatever
// OutputColor says, and its emphasis layer takes 1-bit pictures only.
bool ColourOutput() {
  const Settings& s = J().set;
  return s.output == kOutputScreen ||
         (s.output == kOutputPrinter && s.output_color && J().dot_image_mode == 0);
}

// An uncompressed BMP of 4, 8, 24 or 32 bits as 0x00RRGGBB rows top-down; false for any
// other (the head is checked against the data by the engine's reader).
bool DecodeColourBmp(const uint8_t* data, size_t size, std::vector<uint32_t>* px, int* w,
                     int* h) {
  engine::BmpHead head;
  if (engine::ParseBmpHead(data, size, &head) != engine::kBmpOk || head.compression != 0) return false;
  if (head.bits != 4 && head.bits != 8 && head.bits != 24 && head.bits != 32) return false;
  if (static_cast<long long>(head.width) * head.height > engine::kMaxPictureDots) return false;
  std::vector<uint32_t> palette;
  if (head.bits <= 8) {
    const int entries = head.palette_entries > 0 ? head.palette_entries : 1 << head.bits;
    for (int i = 0; i < entries && head.palette_offset + 4 * (i + 1) <= size; ++i) {
      const uint8_t* e = data + head.palette_offset + 4 * i;
      palette.push_back(plat::MakeRgb(e[2], e[1], e[0]));
    }
    if (palette.empty()) return false;
  }
  *w = head.width, *h = head.height;
  px->assign(static_cast<size_t>(head.width) * head.height, plat::kWhite);
  for (int y = 0; y < head.height; ++y) {
    const size_t row = head.top_down ? y : head.height - 1 - y;
    const uint8_t* r = data + head.pixel_offset + row * head.stride;
    uint32_t* out = px->data() + static_cast<size_t>(y) * head.width;
    for (int x = 0; x < head.width; ++x) {
      switch (head.bits) {
        case 4: {
          unsigned i = x % 2 ? r[x / 2] & 0x0F : r[x / 2] >> 4;
          out[x] = i < palette.size() ? palette[i] : plat::kBlack;
          break;
        }
        case 8:
          out[x] = r[x] < palette.size() ? palette[r[x]] : plat::kBlack;
          break;
        default: {
          const uint8_t* p = r + x * (head.bits / 8);
          out[x] = plat::MakeRgb(p[2], p[1], p[0]);
        }
      }
    }
  }
  return true;
}

// The frame of a metafile in its own units (EMF: the header's bounds; WMF: the placeable
// head's box); false when it names none.
bool MetafileBounds(const std::vector<uint8_t>& d, int* w, int* h) {
  if (d.size() >= 24 && Le32(d.data()) == 1) {
    *w = LeS32(&d[16]) - LeS32(&d[8]) + 1, *h = LeS32(&d[20]) - LeS32(&d[12]) + 1;
  } else if (d.size() >= 14 && Le32(d.data()) == 0x9AC6CDD7u) {
    *w = LeS16(&d[10]) - LeS16(&d[6]) + 1, *h = LeS16(&d[12]) - LeS16(&d[8]) + 1;
  } else {
    return false;
  }
  return *w > 0 && *h > 0;
}

bool g_barcode_mode = false;
// The colour row of the raster handed over next (-1: none): in palette mode its colour
// replaces BmpColor or BarColor. It holds for one raster.
int32_t g_raster_row = -1;

void MonoBlit(int x, int y, int width, int height, uint8_t** blocks, int count, int last_bytes,
              int block_bytes, plat::Rgb colour) {
  Job& j = J();
  const int dx = ToDeviceX(x), dy = ToDeviceY(y);
  const int row_bytes = (width + 15) / 16 * 2;
  if (g_barcode_mode) {
    Log(7, "BarCode [Emulate] X,Y=[%d,%d], W,H=[%d,%d]\r\n", dx, dy, width, height);
    // No blocks, or a first row without a dot: the barcode could not be made. Its area is
    // framed and crossed in the barcode colour.
    bool empty = count <= 0 || !blocks || !blocks[0];
    if (!empty) {
      const int first = count == 1 ? last_bytes : block_bytes;
      const int n = std::min((width + 7) / 8, first);
      empty = std::all_of(blocks[0], blocks[0] + std::max(n, 0), [](uint8_t b) { return b == 0; });
    }
    if (empty) {
      if (width <= 0 || height <= 0) return;
      j.dc->SelectPen({plat::PenStyle::kSolid, 1, colour});
      j.dc->SelectBrush({true, plat::kWhite});
      j.dc->Rectangle(dx, dy, dx + width, dy + height);
      j.dc->MoveTo(dx, dy);
      j.dc->LineTo(dx + width - 1, dy + height - 1);
      j.dc->MoveTo(dx + width - 1, dy);
      j.dc->LineTo(dx, dy + height - 1);
      return;
    }
  }
  if (width <= 0 || height <= 0 || count <= 0 || !blocks) return;
  // BitmapReverse: a printer whose driver inverts 1-bit pictures gets them inverted. The
  // inverting copy paints clear bits in the text colour and set bits in the background
  // colour, so those two stay the context's own, black and white (swapping them would invert
  // the picture back); TextColor is the colour of the form's texts, not of pictures.
  const bool reverse = j.set.bitmap_reverse && j.set.output != kOutputScreen;
  const plat::Rop rop = reverse ? plat::kNotSrcCopy : plat::kBrushWhereSet;
  plat::DeviceContext* const planes[] = {j.dc, j.second_plane};
  for (plat::DeviceContext* dc : planes) {
    if (!dc) continue;
    dc->SelectBrush({false, colour});
    dc->SetTextColor(plat::kBlack);
    dc->SetBkColor(plat::kWhite);
  }
  for (int b = 0, row = dy; b < count; ++b) {
    const int n = b == count - 1 ? last_bytes : block_bytes;
    const int rows = n / row_bytes;
    if (!blocks[b] || rows <= 0) continue;
    plat::MonoBits src{blocks[b], width, rows, row_bytes};
    for (plat::DeviceContext* dc : planes)
      if (dc) dc->BlitMono(dx, row, width, rows, src, rop);
    row += rows;
  }
}

}  // namespace

void BitmapEmulate(int x, int y, int width, int height, uint8_t** blocks, int count,
                   int last_bytes, int block_bytes) {
  const int32_t row = g_raster_row;
  g_raster_row = -1;
  if (!J().dc) return;
  MonoBlit(x, y, width, height, blocks, count, last_bytes, block_bytes,
           PaletteColour(row, g_barcode_mode ? J().set.bar_color : J().set.bmp_color));
}

void SetRasterColourRow(int32_t row) { g_raster_row = row; }

void BarcodeEmulate(int x, int y, int width, int height, uint8_t** blocks, int count,
                    int last_bytes, int block_bytes) {
  g_barcode_mode = true;
  BitmapEmulate(x, y, width, height, blocks, count, last_bytes, block_bytes);
  g_barcode_mode = false;
}

bool DrawDibPicture(int x, int y, int width, int height, const uint8_t* image, size_t size) {
  Job& j = J();
  if (!j.dc || !ColourOutput()) return false;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!DecodeColourBmp(image, size, &px, &w, &h)) return false;
  if (width > 0 && height > 0)
    j.dc->StretchRgb(ToDeviceX(x), ToDeviceY(y), width, height, px.data(), w, h, w * 4);
  return true;
}

int DrawPictureFile(const char* name, int x, int y, int width, int height, int mode) {
  Job& j = J();
  if (!j.dc || !name) return 0;
  if (strcasecmp(name, "CLIPBOARD") == 0) {
    // No clipboard on this system: the engine's conversion reports the picture.
    return 0;
  }
  std::vector<uint8_t> data;
  if (engine::ReadPictureFile(name, &data) != 0) return 0;
  // A cut or damaged metafile is left to the engine, which reports it.
  if (!metafile::Whole(data.data(), data.size())) return 0;
  int w = static_cast<int>(static_cast<long long>(width) * j.res_x / 400);
  int h = static_cast<int>(static_cast<long long>(height) * j.res_y / 400);
  int w0 = 0, h0 = 0;
  if (mode == 2 && MetafileBounds(data, &w0, &h0)) {
    // Mode 2 keeps the picture's aspect inside the field.
    const int given_w = w, given_h = h;
    if (static_cast<double>(w) / w0 > static_cast<double>(h) / h0)
      w = static_cast<int>(static_cast<long long>(h) * w0 / h0);
    else
      h = static_cast<int>(static_cast<long long>(w) * h0 / w0);
    // "EMF ｱｽﾍﾟｸﾄ比計算 W,H=[..], 最終W.H=[..], Emf W,H=[..], 比率=[..]"
    Log(7,
        "EMF \xB1\xBD\xCD\xDF\xB8\xC4\x94\xE4\x8Cv\x8EZ W,H=[%d,%d], \x8D\xC5\x8FIW.H=[%d,%d], "
        "Emf W,H=[%d,%d], \x94\xE4\x97\xA6=[%f,%f]",
        given_w, given_h, w, h, w0, h0, static_cast<double>(given_w) / w0,
        static_cast<double>(given_h) / h0);
  }
  if (w <= 0 || h <= 0) return 0;
  const int dx = ToDeviceX(x), dy = ToDeviceY(y);
  if (!ColourOutput()) {
    // A monochrome output: the picture as ink in the picture colour, as its colours go.
    const int row = (w + 15) / 16 * 16;
    if (static_cast<long long>(row) * h > engine::kMaxPictureDots) return 0;
    metafile::MonoRaster mono;
    if (!metafile::RenderMono(data.data(), data.size(), row, h, w, h, &mono)) return 0;
    j.dc->SelectBrush({false, j.set.bmp_color});
    plat::MonoBits src{mono.bits.data(), mono.width, mono.height, mono.stride};
    j.dc->BlitMono(dx, dy, mono.width, mono.height, src, plat::kBrushWhereSet);
    return 1;
  }
  bool played = false;
  j.dc->DrawInto(dx, dy, w, h, [&](cairo_t* cr) {
    played = metafile::Play(cr, data.data(), data.size(), dx, dy, w, h, w, h);
  });
  return played ? 1 : 0;
}

void DrawFormBackground() {
  Job& j = J();
  const BackgroundPicture& bg = FormBackground();
  if (!j.dc || !bg.name[0]) return;
  std::vector<uint8_t> data;
  // A missing or unreadable picture draws nothing.
  if (engine::ReadWholeFile(bg.name, &data) != 0) return;
  // Only a monochrome picture is the paper form: a scan at 100 dpi, one of its dots to a
  // hundredth of an inch whatever its head says, its set dots in [Emulate] BackBmpColor.
  if (!engine::IsMonoBmp(data.data(), data.size())) return;
  engine::MonoImage mono;
  if (engine::DecodeBmp(data.data(), data.size(), &mono) != engine::kBmpOk) return;
  const int w = static_cast<int>(static_cast<int64_t>(mono.width) * j.res_x / 100);
  const int h = static_cast<int>(static_cast<int64_t>(mono.height) * j.res_y / 100);
  if (w <= 0 || h <= 0) return;
  // The print adjustment of the page's pictures.
  int x = bg.x, y = bg.y;
  engine::AddPrintAdjust(&x, &y);
  j.dc->SelectBrush({false, j.set.back_bmp_color});
  plat::MonoBits src{mono.bits.data(), mono.width, mono.height, mono.stride};
  j.dc->BlitMono(ToDeviceX(x), ToDeviceY(y), w, h, src, plat::kBrushWhereSet);
}

}  // namespace gdi

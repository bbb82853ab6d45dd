// What the engine hands to the writer as images: 1-bit rasters (raster barcodes), vector
// barcodes (bars as filled boxes, the readable text in the barcode font), and the QR codes
// of the page, which this writer makes and prints itself. Also what the engine's barcode
// output asks of this writer (vector mode, barcode resolution scaling: its table's entries).
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/engine.h"
#include "engine/pictures.h"
#include "engine/qr_code.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "platform/bitmap.h"
#include "ps_state.h"
#include "writercommon/hex_lines.h"

namespace ps {
namespace {

}  // namespace

bool PsBarcodeVectorMode() { return !PsState().settings.BarcodeToImage; }

// The engine's barcode size to device dots, the dots rasters and (at a BarcodeResol other
// than 400) vector bars are drawn in. The engine hands it in 1/400 inch, or at 300 dpi when
// BarcodeResol is 300 (it has converted it already). Vector bars at BarcodeResol 400 stay in
// 1/400 inch: D_BarcodeBarsPS scales them to the device itself.
int ScaleToBarcodeResolX(int v) {
  const PsSettings& s = PsState().settings;
  if (PsBarcodeVectorMode() && s.BarcodeResol == 400) return v;
  const int from = s.BarcodeResol == 300 ? 300 : 400;
  if (s.Resolution == from) return v;
  return static_cast<int>(static_cast<long long>(v) * s.Resolution / from);
}
int ScaleToBarcodeResolY(int v) { return ScaleToBarcodeResolX(v); }

void D_BitmapPS(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                int count, int lastBytes, int blockBytes) {
  if (!blocks || count <= 0 || width == 0 || height == 0) return;
  std::vector<uint8_t> all;
  for (int b = 0; b < count; ++b) {
    int n = b == count - 1 ? lastBytes : blockBytes;
    if (!blocks[b] || n <= 0) continue;
    all.insert(all.end(), blocks[b], blocks[b] + n);
  }
  // The engine pads every row to 16 bits; the image takes (width + 7) / 8 bytes a row.
  const size_t stride = (static_cast<size_t>(width) + 15) / 16 * 2;
  const size_t n = (static_cast<size_t>(width) + 7) / 8;
  int rows = static_cast<int>(all.size() / stride);
  if (rows > height) rows = height;
  if (rows <= 0) return;
  std::vector<uint8_t> up(n * rows);
  for (int r = 0; r < rows; ++r) memcpy(up.data() + n * r, all.data() + stride * (rows - 1 - r), n);
  PsWriterState& s = PsState();
  const PsPage& pg = s.page;
  const bool coded = s.settings.BitmapEncode != kEncodeNone;
  const int k = CcittK(s.settings.BitmapEncode);
  PutPsLine("gs");
  PutPsLine(ImageMaskColourLine());
  PutPsLine(Fmt("%d %d tr %d %d scale", pg.X(x), pg.Y(y) - rows, static_cast<int>(width), rows));
  PutPsLine("<<");
  PutPsLine("/ImageType 1");
  PutPsLine(Fmt("/Width %d", static_cast<int>(width)));
  PutPsLine(Fmt("/Height %d", rows));
  PutPsLine("/BitsPerComponent 1");
  PutPsLine("/Decode [1 0]");
  PutPsLine(Fmt("/ImageMatrix [%d 0 0 %d 0 0]", static_cast<int>(width), rows));
  PutPsLine("/DataSource currentfile");
  if (coded)
    PutCcittFilterLines(k, width);
  else
    PutPsLine("/ASCIIHexDecode filter");
  PutPsLine(">>");
  PutPsLine("imagemask");
  if (coded) {
    PutCcittData(up, width, rows, k);
  } else {
    wc::HexLines hex(2 * (n < 125 ? n : 125), PutPsLine);
    hex.Bytes(up.data(), up.size());
    hex.Flush();
  }
  PutPsLine(">");
  PutPsLine("gr");
}

void D_BarcodeBarsPS(int x, int y, int barCount, int textCount, BarTextPiece* texts,
                     BarRect* bars) {
  PsWriterState& s = PsState();
  PsPage saved = s.page;
  if (s.settings.BarcodeResol != 400) {
    // The bars come in device dots: the page frame is scaled instead of every bar.
    auto dev = [&](int v) { return saved.ScaleDots(v); };
    x = dev(x), y = dev(y);
    s.page.pageHeight = dev(saved.pageHeight);
    s.page.originX = dev(saved.originX);
    s.page.originY = dev(saved.originY);
    s.page.resolution = 400;
  }
  s.drawCache.Reset();
  // Colour mode: the bars and the readable text in the barcode field's colour.
  const std::string colour = ColourOfRow(s.device.imageColorRow);
  for (int i = 0; bars && i < barCount; ++i) {
    const BarRect& r = bars[i];
    PsBox b;
    b.left = x + r.left, b.top = y + r.top, b.right = x + r.right, b.bottom = y + r.bottom;
    b.fillKind = 17;
    b.tint = 0;
    b.frame = false;
    b.lineType = 0;
    b.widthField = 1;
    b.widthIsAbsolute = true;
    b.fillColour = colour;
    PutPsBox(PsOut(), s.page, s.drawCache, s.settings, b);
  }
  if (texts && textCount > 0) {
    if (!s.barMetricsLoaded) {
      s.barMetrics = LoadAfmFile(s.settings.BarFontName);
      s.barMetricsLoaded = true;
    }
    s.textCache.Reset();
    // The bars fill in their own grey; the text takes the one in force, which a white
    // multi-line field before it may have left at white.
    PutPsLine(colour.empty() ? std::string("0 g") : colour + " r");
    int lastW = -1, lastH = -1;
    const PsPage& pg = s.page;
    for (int i = 0; i < textCount; ++i) {
      const BarTextPiece& t = texts[i];
      int w = t.nCharWidth, h = t.nCharHeight;
      if (w != lastW || h != lastH) {
        PutPsLine(
            MakeFontMatrix(pg.ScaleDots(w), pg.ScaleDots(h), t.nEscapement / 10, false, false) +
            "/" + s.settings.BarFontName + " MF");
        lastW = w, lastH = h;
      }
      char ch[2] = {t.szChar[0], 0};
      std::string body = EscapePsString(ch, 2);
      int a = GetAfmCharOffset(s.barMetrics, static_cast<unsigned char>(ch[0]), w);
      int px = t.x, py = t.y, X, Y;
      if (t.nEscapement == 900) {
        X = pg.X(x + px + h - h / 8), Y = pg.Y(y + py - w / 8 - a);
      } else if (t.nEscapement == 2700) {
        X = pg.X(x + px - h), Y = pg.Y(y + py + w / 8 - a);
      } else {
        X = pg.X(x + px + a + w / 8), Y = pg.Y(y + py + h - h / 8);
      }
      PutPsLine(Fmt("(%s)%d %d MS", body, X, Y));
    }
    s.textCache.fontNumber = -1;
  }
  s.page = saved;
}

namespace {

bool AnyQrInTemplate() {
  const engine::EngineTables& t = engine::Tables();
  for (int i = 0; i < t.qrcode.count; ++i)
    if (engine::QrInsideRensyaTemplate(i)) return true;
  return false;
}

// The pictures stored for the page's repeated copies, each at its copy's place; the lists
// are emptied (and their files deleted) afterwards.
void PrintQrCopies(const PsPage& pg) {
  engine::EngineTables& t = engine::Tables();
  for (int i = 0; i < t.qrcode.count; ++i) {
    engine::QRCodeRecord& q = t.qrcode.rec[i];
    for (int k = 0; q.CopyPictures && k < q.CopyPictureCount; ++k) {
      if (!q.CopyPictures[k][0]) continue;
      int dx = 0, dy = 0;
      engine::RensyaCopyOffset(k, &dx, &dy);
      PutPsPicture(q.CopyPictures[k], false, q.X + dx + pg.originX,
                   pg.pageHeight + pg.originY - q.Y - dy - q.Height, q.Width, q.Height, false);
    }
    engine::ClearQrCopyPictures(i);
  }
}

}  // namespace

int PsQRCodeField(int /*reserved*/, int forCopies) {
  PsWriterState& s = PsState();
  engine::EngineTables& t = engine::Tables();
  engine::EngineState& st = engine::State();
  if (t.qrcode.count <= 0 || !t.qrcode.rec || st.null_output_mode != 0) return 1;
  if (forCopies && !AnyQrInTemplate()) return 1;
  engine::CreateQRCodeFn create = engine::LoadQRLibraryOrFail();
  if (!create) return 0;
  if (forCopies) {
    engine::MakeQrCopyPictures(create, 5);
    return 1;
  }
  // Objects of the template are made per copy by the copy layout, except on a page where no
  // copy was laid out (a grid of one copy): there the template is the only copy.
  const bool copies = engine::RensyaCopiesMade() > 0;
  const PsPage& pg = s.page;
  for (int i = 0; i < t.qrcode.count; ++i) {
    engine::QRCodeRecord& q = t.qrcode.rec[i];
    if (!q.FieldList || q.FieldCount <= 0) continue;
    if (engine::IsQRDataEmpty(i)) {
      PsLog(Fmt("QR (%d/%d) \xcc\xa8\xb0\xd9\xc4\xde\xc3\xde\xb0\xc0\x82\xaa\x8b\xf3\x82\xcc\x82"
                "\xbd\x82\xdf\x82\xc9\x8f\x6f\x97\xcd\x82\xb5\x82\xc8\x82\xa2",
                i + 1, t.qrcode.count),
            5);
      continue;
    }
    if (copies && engine::QrInsideRensyaTemplate(i)) continue;
    char temp[engine::kTempNameRoom] = {};
    if (!engine::MakeQrPictureFile(i, create, 5, temp)) continue;
    std::vector<uint8_t> image;
    engine::ReadWholeFile(engine::LocalFilePath(temp).c_str(), &image);
    if (!image.empty())
      PutPsPictureData("QR.BMP", image, q.X + pg.originX,
                       pg.pageHeight + pg.originY - q.Y - q.Height, q.Width, q.Height);
    unlink(engine::LocalFilePath(temp).c_str());
  }
  if (copies) PrintQrCopies(pg);
  return 1;
}

void PsQrCopyStep() { PsQRCodeField(0, 1); }

}  // namespace ps

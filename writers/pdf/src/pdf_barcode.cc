// Barcodes on PDF pages, and this writer's entries of the engine's barcode output. The
// engine's barcode fields (data checks, width adjustment, generator choice, postal barcode,
// failure statuses) are used as they are; what this writer sets is the barcode resolution
// ([PDF] BarcodeResol), whether bars arrive as vectors or as rasters ([PDF] InlineBarcode
// "True" asks for rasters), and how each is drawn. A barcode at a resolution other than 400
// is drawn in a stream switched to 72 / BarcodeResol, so its bars keep their exact dots.
#include <string>

#include "barlib/barlib.h"
#include "engine/barcode_field.h"
#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/memory.h"
#include "writercommon/format.h"

namespace pdf {
namespace {

using wc::Fmt;

struct BarcodeState {
  bool switched = false;  // the stream is at the barcode scale
  bool failed = false;    // a drawing call failed during the pass
};

BarcodeState& B() {
  static BarcodeState b;
  return b;
}

int Resolution() { return Settings().barcodeResol > 0 ? Settings().barcodeResol : 400; }

// The first barcode of a pass at another resolution leaves the page's outer "q" and sets the
// barcode scale; the pass's end puts the page scale back.
bool EnsureScale() {
  BarcodeState& b = B();
  if (Resolution() == 400 || b.switched) return true;
  b.switched = true;
  double s = 72.0 / Resolution();
  return PdfPutText(Fmt("Q\r\nq\r\n%f 0 0 %f 0 0 cm\r\n", s, s)) != 0;
}

// What vector mode collected and nobody took (a barcode the engine did not place, or bars
// recorded while rasters were asked for) must not reach the next barcode.
void DropCollectedBars() {
  int bars = 0, texts = 0;
  BarTextPiece* t = nullptr;
  BarRect* r = nullptr;
  GetPdfBarInfo(&bars, &texts, &t, &r);
  plat::MemFree(t);
  plat::MemFree(r);
}

}  // namespace

bool PdfBarcodeVectorMode() { return !Settings().inlineBarcode; }

// Sizes from 1/400 inch to barcode dots. At 300 the engine's barcode output converts them
// itself, so they are not scaled twice.
int PdfScaleToBarcode(int v) {
  int r = Resolution();
  return r == 400 || r == 300 ? v : static_cast<int>(static_cast<long long>(v) * r / 400);
}

void PdfBarcodeBars(int x, int y, int barCount, int textCount, BarTextPiece* texts,
                    BarRect* bars) {
  if (!PdfDrawBarcode(x, y, barCount, textCount, texts, bars)) B().failed = true;
}

// A raster barcode: blocks of whole rows, top row first, 1 bits black, width a multiple of 16.
void PdfBarcodeRaster(int x, int y, int width, int height, uint8_t** blocks, int count,
                      int lastBytes, int blockBytes, int /*last*/) {
  BarcodeState& b = B();
  if (!EnsureScale()) {
    b.failed = true;
    return;
  }
  if (!D_BitmapPDF(PdfScaleX(x), PdfScaleY(y), width, height, blocks, count, lastBytes, blockBytes))
    b.failed = true;
}

bool PdfBarcodeScaleSwitched() { return B().switched; }

int PdfBarcodePass() {
  BarcodeState& b = B();
  b.switched = false;
  b.failed = false;
  PdfDocumentState& d = Doc();
  const int res = Resolution();
  const PdfGeometry saved = d.geometry;
  d.geometry.resolution = res;
  if (res != 400) {
    d.geometry.pageHeight = PdfPageHeightDots(d.page.paper, res);
    d.geometry.offsetX = static_cast<int>(static_cast<long long>(saved.offsetX) * res / 400);
    d.geometry.offsetY = static_cast<int>(static_cast<long long>(saved.offsetY) * res / 400);
  }
  DropCollectedBars();
  engine::GetBarcodeImage(res);
  DropCollectedBars();
  d.geometry = saved;
  if (b.switched && !PdfPutText("Q\r\n0.18 0 0 0.18 0 0 cm\r\n")) b.failed = true;
  PdfResetLineState();
  PdfForgetTextState();
  return b.failed ? 0 : 1;
}

int PdfDrawBarcode(int x, int y, int barCount, int textCount, const BarTextPiece* texts,
                   const BarRect* bars) {
  PdfResetLineState();
  PdfForgetTextState();
  if (Resolution() != 400) {
    x = PdfScaleX(x), y = PdfScaleY(y);
    if (!EnsureScale()) return 0;
  }
  // Texts take the fill colour: black whatever the page's last text used.
  if (!PdfPutText("0 0 0 RG\r\n0 g\r\n")) return 0;
  for (int i = 0; bars && i < barCount; ++i) {
    const BarRect& r = bars[i];
    if (!PdfDrawBox(x + r.left, y + r.top, x + r.right, y + r.bottom, 0, 0, 17, 0, 0, 0, 1, 0,
                    true))
      return 0;
  }
  const int font = Doc().fonts.barcodeRes;
  if (!texts || textCount <= 0 || font <= 0) return 1;
  const int adjX = Doc().geometry.offsetX;
  int lastW = -1, lastH = -1;
  std::string out;
  for (int i = 0; i < textCount; ++i) {
    const BarTextPiece& t = texts[i];
    const int w = t.nCharWidth, h = t.nCharHeight;
    const bool turned = t.nEscapement == 900 || t.nEscapement == 2700;
    out += "BT\r\n";
    if (w != lastW || h != lastH) {
      int size = turned ? w : h, other = turned ? h : w;
      int scale = size > 0 ? other * 100 / size : 100;
      out += Fmt("/F%d %d Tf %d Tz 0 Tr\r\n", font, size, scale);
      lastW = w, lastH = h;
    }
    char ch[2] = {t.szChar[0], 0};
    std::string body = PdfEscapeString(ch);
    const int tx = x + t.x + adjX, ty = y + t.y;
    const int top = PdfY(ty);  // page height + AdjY - ty
    if (t.nEscapement == 900) {
      out += Fmt("0 1 -1 0 %d %d Tm (%s) Tj\r\n", tx + h, top + 3 * h / 8, body);
    } else if (t.nEscapement == 2700) {
      out += Fmt("0 -1 1 0 %d %d Tm (%s) Tj\r\n", tx - h - h / 8, top + w / 2 - h - h / 8, body);
    } else {
      out += Fmt("%d %d Td (%s) Tj\r\n", tx + w / 2 - w / 4, top - h + h / 8, body);
    }
    out += "ET\r\n";
  }
  return PdfPutText(out);
}

}  // namespace pdf

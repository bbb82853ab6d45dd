// User-defined characters: the engine renders each one into a 1-bit glyph, which is printed
// as an imagemask filling the character cell, uncoded (hex rows, last row first) or coded by
// the engine's CCITT coder as BitmapEncode asks. The CCITT data lines are shared with the
// picture and raster output.
//
// Outline mode takes the same character from the same face as a path: the glyph's outline
// scaled to the cell, its quadratic pieces as the cubic curves they are, filled.
#include <cstring>
#include <string>
#include <vector>

#include "writercommon/ccitt.h"
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "ps_state.h"
#include "writercommon/hex_lines.h"

namespace ps {

int CcittK(int bitmapEncode) {
  switch (bitmapEncode) {
    case kEncodeG31D:
      return 0;
    case kEncodeG32D:
      return 1;
    default:
      return -1;  // G4
  }
}

void PutCcittFilterLines(int k, int columns) {
  PutPsLine("/ASCIIHexDecode filter");
  PutPsLine("<<");
  PutPsLine(Fmt("/K %d", k));
  PutPsLine(Fmt("/Columns %d", columns));
  PutPsLine(">> /CCITTFaxDecode filter");
}

bool PutCcittData(const std::vector<uint8_t>& rows, int columns, int rowCount, int k) {
  std::vector<uint8_t> code(rows.size() * 2 + 64);
  int n = wc::CcittEncode(columns, rowCount, k, rows.data(), code.data(), code.size());
  if (n < 1) {
    // The usual buffer of twice the input can be too small for dithered images.
    if (!wc::CcittEncodeToVector(columns, rowCount, k, rows.data(), &code)) return false;
    n = static_cast<int>(code.size());
    if (n < 1) return false;
  }
  wc::HexLines hex(80, PutPsLine);
  hex.Bytes(code.data(), static_cast<size_t>(n));
  hex.Flush();
  return true;
}

void PutGaijiBitmap(int x, int y, int height, int width, int code, int fontNumber, bool bold,
                    const std::string& colour, bool white) {
  PsWriterState& s = PsState();
  const PsPage& pg = s.page;
  int X = pg.ScaleDots(x), Y = pg.ScaleDots(y);
  int dh = pg.ScaleDots(height), dw = pg.ScaleDots(width);
  if (dh <= 0 || dw <= 0) return;
  uint8_t* bits = nullptr;
  int rowBytes = 0, rows = 0, bytes = 0, status = 0;
  void* block = engine::RenderGaijiGlyph(dh, dw, code, &bits, &rowBytes, &rows, &bytes, &status,
                                         fontNumber, bold ? 1 : 0);
  if (!block || status != 0 || !bits || rowBytes <= 0 || rows <= 0 ||
      static_cast<long long>(rowBytes) * rows > bytes) {
    if (block) engine::GMemFree(block);
    return;
  }
  std::vector<uint8_t> up(static_cast<size_t>(rowBytes) * rows);
  for (int r = 0; r < rows; ++r)
    memcpy(up.data() + static_cast<size_t>(r) * rowBytes,
           bits + static_cast<size_t>(rows - 1 - r) * rowBytes, rowBytes);
  engine::GMemFree(block);
  const bool coded = s.settings.BitmapEncode != kEncodeNone;
  const int B = rowBytes;
  PutPsLine("gs");
  // The character in its text's colour: the second text pass sets no colour of its own, and
  // setting the colour space makes the mask black (a white text's character was black).
  if (colour.empty() || white) {
    PutPsLine("/DeviceGray setcolorspace");
    if (white) PutPsLine("1 g");
  } else {
    PutPsLine("/DeviceRGB setcolorspace");
    PutPsLine(colour + " setcolor");
  }
  PutPsLine(Fmt("%d %d tr %d %d scale", X, Y - rows, B * 8, rows));
  PutPsLine("<<");
  PutPsLine("/ImageType 1");
  PutPsLine(Fmt("/Width %d /Height %d", B * 8, rows));
  PutPsLine("/BitsPerComponent 1");
  PutPsLine("/Decode [1 0]");
  PutPsLine(Fmt("/ImageMatrix [%d 0 0 %d 0 0]", B * 8, rows));
  PutPsLine("/DataSource currentfile");
  int k = CcittK(s.settings.BitmapEncode);
  if (coded)
    PutCcittFilterLines(k, B * 8);
  else
    PutPsLine("/ASCIIHexDecode filter");
  PutPsLine(">>");
  PutPsLine("imagemask");
  if (coded) {
    PutCcittData(up, B * 8, rows, k);
  } else {
    // One line a row.
    wc::HexLines hex(2 * static_cast<size_t>(B), PutPsLine);
    for (int r = 0; r < rows; ++r) {
      for (int i = 0; i < B; ++i) hex.Byte(up[static_cast<size_t>(r) * B + i]);
      hex.Flush();
    }
  }
  PutPsLine(">");
  PutPsLine("gr");
}

void PutGaijiOutline(int x, int y, int height, int width, int code, int fontNumber, bool bold,
                     const std::string& colour, bool white) {
  PsWriterState& s = PsState();
  const PsPage& pg = s.page;
  int X = pg.ScaleDots(x), Y = pg.ScaleDots(y);
  int dh = pg.ScaleDots(height), dw = pg.ScaleDots(width);
  if (dh <= 0 || dw <= 0) return;
  std::vector<engine::GaijiPathOp> path;
  if (engine::GaijiGlyphOutline(dh, dw, code, fontNumber, bold ? 1 : 0, &path) != 0 ||
      path.empty())
    return;
  // Device units; the cell's top-left corner is (X, Y) with y up, the path's y runs down.
  auto at = [&](double px, double py) { return Fmt("%.2f %.2f", X + px, Y - py); };
  PutPsLine("gs n");
  if (white)
    PutPsLine("1 g");
  else if (!colour.empty())
    PutPsLine(colour + " r");
  bool open = false;
  for (const engine::GaijiPathOp& o : path) {
    if (o.op == 'M') {
      if (open) PutPsLine("cp");
      PutPsLine(at(o.x[0], o.y[0]) + " M");
      open = true;
    } else if (o.op == 'L') {
      PutPsLine(at(o.x[0], o.y[0]) + " L");
    } else {
      PutPsLine(at(o.x[0], o.y[0]) + " " + at(o.x[1], o.y[1]) + " " + at(o.x[2], o.y[2]) + " c");
    }
  }
  if (open) PutPsLine("cp");
  PutPsLine("f gr");
}

}  // namespace ps

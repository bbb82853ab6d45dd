// Lines, boxes and raster images of the PRESCRIBE writer, on the page and inside the overlay
// macro. Every command carries 300-dpi dots after the page's print adjustment.
#include <cstdlib>

#include "escpage_texts.h"
#include "prescribe_internal.h"

namespace prescribe {
namespace {

// The pen and dash values last sent within one call; -1 = nothing sent.
struct LineCache {
  // No real pattern, width or mode is expected at -1, and LinePatternOf yields 0 to 5, so the
  // first Dash through a fresh cache sends its command.
  int pattern = -1, width = -1, mode = -1;
  void Pen(int w, int m) {
    // Width and mode are compared as a pair because PenWidth reads them together: width 6 is 7
    // dots in mode 0 but 6 dots in another mode, so a change of mode alone must send SPD again.
    if (w == width && m == mode) return;
    Cmd(Fmt("SPD %d;", PenWidth(m, w)));
    width = w, mode = m;
  }
  void Dash(int p) {
    if (p == pattern) return;
    Cmd(Fmt("DPAT %d;", DashPattern(p)));
    pattern = p;
  }
};

// Patterns past the dash table draw solid.
int LinePatternOf(int p) { return p >= 0 && p <= 5 ? p : 0; }

// Takes coordinates already in 300-dpi dots. A solid line is a move and a relative draw and leaves
// the dash cache alone; a dashed one needs a path, since Dash and Pen apply to what STRK draws.
void DrawLine(LineCache& c, int pattern, int width, int mode, int x1, int y1, int x2, int y2) {
  pattern = LinePatternOf(pattern);
  if (pattern != 0) {
    Cmd("NEWP;");
    c.Dash(pattern);
    c.Pen(width, mode);
    LinePath(x1, y1, x2, y2);
    Cmd("STRK;");
  } else {
    c.Pen(width, mode);
    Cmd(Fmt("MAP %d,%d;", x1, y1));
    // DRP takes the offset from the MAP point, while LinePath gets both ends as positions:
    // (100,200) to (400,200) sends "MAP 100,200;" and "DRP 300,0;".
    Cmd(Fmt("DRP %d,%d;", x2 - x1, y2 - y1));
  }
}

void LineHead() {
  Cmd(Fmt("GPAT %0.2f;", 0.0));
  Cmd(Fmt("SCAP %d;", 2));
  Cmd(Fmt("SLJN %d;", 2));
}

// Common form of the page and form box records. Both callers fill it by position and the members
// are ints, so a changed order here compiles silently and mixes up values unless both lists change
// too.
struct BoxArgs {
  int X1, Y1, X2, Y2, Corners, CornerSize, CornerCut, Paint, Frame, Tint;
  int LineType, LineWidth, WidthDirect;
};

void DrawBox(LineCache& c, const BoxArgs& b) {
  const bool outline = b.Frame != 0, fill = b.Paint != 0;
  // A box with neither frame nor paint returns before the cache is touched, so the cache still
  // matches what was sent.
  if (!fill && !outline) return;
  Cmd("NEWP;");
  c.Dash(LinePatternOf(b.LineType));
  c.Pen(b.LineWidth, b.WidthDirect);
  // The corners get the page adjustment here, so callers pass raw record values. CornerSize is a
  // length and goes through To300 without it.
  const int x1 = X300(b.X1), y1 = Y300(b.Y1), x2 = X300(b.X2), y2 = Y300(b.Y2);
  auto path = [&] {
    if (b.Corners == 0)
      RectPath(x1, y1, x2, y2);
    else
      CornerPathPRESCRIBE(x1, y1, x2, y2, b.Corners, To300(b.CornerSize), b.CornerCut);
  };
  auto paint = [&] {
    // Paint 17 takes its shade from Tint instead of the pattern table: Tint 30 sends "GPAT 0.30;".
    if (b.Paint == 17)
      Cmd(Fmt("GPAT %0.2f;", b.Tint / 100.0));
    else
      FillCommand(b.Paint);
  };
  // One path serves both fill and frame: SCG saves the graphics state before the fill and RPG
  // brings it back, so STRK still has the path to draw.
  if (fill && outline) {
    path();
    Cmd("SCG;");
    paint();
    Cmd(Fmt("FILL %d;", 1));
    Cmd("RPG;");
    Cmd("STRK;");
    Cmd(Fmt("GPAT %0.2f;", 0.0));
  } else if (fill) {
    if (b.Corners != 0)
      paint(), path();
    else
      path(), paint();
    Cmd(Fmt("FILL %d;", 1));
    // BoxHead sends this value once for the whole table, so a fill has to put it back or its shade
    // would carry over to the next box.
    Cmd(Fmt("GPAT %0.2f;", 0.0));
  } else {
    path();
    Cmd("STRK;");
  }
}

void BoxHead() {
  Cmd(Fmt("GPAT %0.2f;", 0.0));
  Cmd(Fmt("SIMG %d;", 3));
  Cmd(Fmt("SCAP %d;", 2));
}

}  // namespace

void Write_LinePRESCRIBE() {
  const auto& t = engine::Tables().line;
  if (!t.rec || t.count <= 0) return;
  const engine::PageRecord& p = engine::Tables().page;
  LineHead();
  LineCache c;
  for (int i = 0; i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    Log(5, escpage::kLogPrLine, i, t.count, l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX,
        l.Y2 + p.AdjustY, l.WidthDirect, l.LineWidth, l.LineType, l.Spare3, l.Spare8);
    // X300 and Y300 add the adjustment before converting: X1 400 with AdjustX 40 becomes 440,
    // which is 330 dots.
    DrawLine(c, l.LineType, l.LineWidth, l.WidthDirect, X300(l.X1), Y300(l.Y1), X300(l.X2),
             Y300(l.Y2));
  }
}

// Runs between MCRO and ENDM, so its commands, with the page adjustment of that moment, become
// part of the macro. Form records are drawn without a Printable or part test.
void Form_Write_LinePRESCRIBE() {
  const auto& t = engine::Tables().fline;
  if (!t.rec || t.count <= 0) return;
  LineHead();
  const engine::PageRecord& p = engine::Tables().page;
  LineCache c;
  // The cache starts as if zeros had been sent, so leading lines of width 0 and mode 0 go out
  // without SPD; the first other pair sends one.
  c.pattern = 0, c.width = 0, c.mode = 0;
  for (int i = 0; i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    Log(5, escpage::kLogPrFormLine, i, t.count, l.X1 + p.AdjustX, l.Y1 + p.AdjustY,
        l.X2 + p.AdjustX, l.Y2 + p.AdjustY, l.WidthDirect, l.LineWidth, l.LineType);
    DrawLine(c, l.LineType, l.LineWidth, l.WidthDirect, X300(l.X1), Y300(l.Y1), X300(l.X2),
             Y300(l.Y2));
  }
}

void Write_BoxPRESCRIBE() {
  const auto& t = engine::Tables().box;
  if (!t.rec || t.count <= 0) return;
  const engine::PageRecord& p = engine::Tables().page;
  BoxHead();
  LineCache c;
  for (int i = 0; i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    Log(5, escpage::kLogPrBox, i, t.count, b.X1 + p.AdjustX, b.Y1 + p.AdjustY, b.X2 + p.AdjustX,
        b.Y2 + p.AdjustY, b.Frame, b.Corners, b.CornerCut, b.CornerSize);
    Log(5, escpage::kLogPrBox2, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint);
    DrawBox(c, {b.X1, b.Y1, b.X2, b.Y2, b.Corners, b.CornerSize, b.CornerCut, b.Paint, b.Frame,
                b.Tint, b.LineType, b.LineWidth, b.WidthDirect});
  }
}

void Form_Write_BoxPRESCRIBE() {
  const auto& t = engine::Tables().fbox;
  if (!t.rec || t.count <= 0) return;
  const engine::PageRecord& p = engine::Tables().page;
  BoxHead();
  // Starts empty, unlike the form lines' cache, so the first box drawn sends its own dash and pen
  // into the macro.
  LineCache c;
  for (int i = 0; i < t.count; ++i) {
    const engine::FBoxRecord& b = t.rec[i];
    Log(5, escpage::kLogPrFormBox, i, t.count, b.X1 + p.AdjustX, b.Y1 + p.AdjustY,
        b.X2 + p.AdjustX, b.Y2 + p.AdjustY, b.Frame, b.Corners, b.CornerCut, b.CornerSize);
    Log(5, escpage::kLogFormBox2, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint);
    DrawBox(c, {b.X1, b.Y1, b.X2, b.Y2, b.Corners, b.CornerSize, b.CornerCut, b.Paint, b.Frame,
                b.Tint, b.LineType, b.LineWidth, b.WidthDirect});
  }
}

// The picture comes in blocks of whole rows. With width 640 a row is 80 bytes; a block of 8000
// bytes gives 100 rows and a last one of 2400 gives 30. The position is converted without the page
// adjustment.
void D_BitmapPRESCRIBE(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                       int count, int last_bytes, int block_bytes) {
  Log(5, escpage::kLogPrBitmap, x, y, width, height);
  Cmd(Fmt("MAP %d,%d;", To300(x), To300(y)));
  Cmd(Fmt("RVCD %d;", 0));
  // Below 8 dots this is 0, and the loop condition then keeps the division by row from running;
  // ENDR still closes the raster.
  const int row = width / 8;
  for (int i = 0; row > 0 && blocks && i < count; ++i) {
    if (!blocks[i]) continue;
    const int rows = (i == count - 1 ? last_bytes : block_bytes) / row;
    const std::string head = Fmt("%d,", row);
    for (int r = 0; r < rows; ++r) {
      Bytes(head.data(), head.size());
      Bytes(blocks[i] + static_cast<size_t>(r) * static_cast<size_t>(row),
            static_cast<size_t>(row));
      Bytes(";", 1);
    }
  }
  Cmd("ENDR;");
}

}  // namespace prescribe

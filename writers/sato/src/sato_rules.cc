// SATO boxes and lines: frames and straight rules as the printer's rule command ESC FW, from
// the form's fBox and fLine objects (into the overlay) and the page's Box and Line objects
// (with every label). Corner shapes, radii, patterns, fills and line ends are not printed.
//
// A rule starts at its top or left end whichever way it was drawn, so it covers the dots the
// object covers; a slanted line is no rule and is left out (with a log line).
#include <algorithm>
#include <cstdlib>

#include "sato_internal.h"

namespace sato {
namespace {

int RuleWidth(int line_width) { return Dots(line_width) + 1; }

void BoxRule(int x1, int y1, int x2, int y2, int line_width) {
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  Pctl_VPos(Dots(top + AdjustY()));
  Pctl_HPos(Dots(left + AdjustX()));
  Pctl_RuleBox(RuleWidth(line_width), Dots(std::abs(y2 - y1)), Dots(std::abs(x2 - x1)));
}

// False for a slanted line, which sends nothing.
bool LineRule(int x1, int y1, int x2, int y2, int line_width) {
  if (y1 != y2 && x1 != x2) {
    engine::EngineLog(1, "SATO <Line> (%d,%d)-(%d,%d) slanted: not printed\r\n", x1, y1, x2, y2);
    return false;
  }
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  Pctl_VPos(Dots(top + AdjustY()));
  Pctl_HPos(Dots(left + AdjustX()));
  if (y1 == y2 && x1 != x2)
    Pctl_RuleLine(RuleWidth(line_width), 'H', Dots(std::abs(x2 - x1)));
  else if (y1 != y2)
    Pctl_RuleLine(RuleWidth(line_width), 'V', Dots(std::abs(y2 - y1)));
  return true;
}

void LogBox(bool form, int x1, int y1, int x2, int y2, int frame, int corners, int corner_cut,
            int radius, int width, int direct, int type, int paint, int tint) {
  if (!DetailLog()) return;
  const int ax = AdjustX(), ay = AdjustY();
  engine::EngineLog(5,
                    form
                        ? "\xCC\xAB\xB0\xD1\x93\x6F\x98\x5E<Box> \x8D\xC0\x95\x57[(%d,%d)-(%d,%d)] "
                          "\x8A\x4F\x90\xFC[%d] \x8A\x70[%d:%d] \x94\xBC\x8C\x61[%d]\r\n"
                        : "<Box> \x8D\xC0\x95\x57[(%d,%d)-(%d,%d)] \x8A\x4F\x90\xFC[%d] "
                          "\x8A\x70[%d:%d] \x94\xBC\x8C\x61[%d]\r\n",
                    x1 + ax, y1 + ay, x2 + ax, y2 + ay, frame, corners, corner_cut, radius);
  engine::EngineLog(5,
                    form ? "              \x90\xFC\x95\x9D[%d:%d] \x90\xFC\xCA\xDF\xC0\xB0\xDD[%d] "
                           "\x93\x68\xCA\xDF\xC0\xB0\xDD[%d] \x94\x5A\x93\x78[%d]\r\n"
                         : "      \x90\xFC\x95\x9D[%d:%d] \x90\xFC\xCA\xDF\xC0\xB0\xDD[%d] "
                           "\x93\x68\xCA\xDF\xC0\xB0\xDD[%d] \x94\x5A\x93\x78[%d]\r\n",
                    width, direct, type, paint, tint);
}

void LogLine(bool form, int x1, int y1, int x2, int y2, int width, int direct, int type) {
  if (!DetailLog()) return;
  const int ax = AdjustX(), ay = AdjustY();
  if (form)
    engine::EngineLog(5,
                      "\xCC\xAB\xB0\xD1\x93\x6F\x98\x5E<Line> \x8D\xC0\x95\x57[(%d,%d)-(%d,%d)] "
                      "\x95\x9D[%d:%d] \xCA\xDF\xC0\xB0\xDD[%d]\r\n",
                      x1 + ax, y1 + ay, x2 + ax, y2 + ay, width, direct, type);
  else
    engine::EngineLog(
        5,
        "<Line> \x8D\xC0\x95\x57[(%d,%d)-(%d,%d)] \x95\x9D[%d:%d] "
        "\xCA\xDF\xC0\xB0\xDD[%d] \x90\xFC\x92\x5B[%d] \x95\x60\x89\xE6\x98\x5F\x97\x9D[%d]\r\n",
        x1 + ax, y1 + ay, x2 + ax, y2 + ay, width, direct, type, 0, 0);
}

// Form objects carry no part mask; page objects print where theirs has no '0'.
bool PrintsHere(const engine::FBoxRecord&) { return true; }
bool PrintsHere(const engine::FLineRecord&) { return true; }
bool PrintsHere(const engine::BoxRecord& b) {
  return engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri);
}
bool PrintsHere(const engine::LineRecord& l) {
  return engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri);
}

template <class R>
void Boxes(const engine::Table<R>& t, bool form) {
  for (int i = 0; t.rec && i < t.count; ++i) {
    const R& b = t.rec[i];
    if (!PrintsHere(b)) continue;
    OpenBlock();
    LogBox(form, b.X1, b.Y1, b.X2, b.Y2, b.Frame, b.Corners, b.CornerCut, b.CornerSize, b.LineWidth,
           b.WidthDirect, b.LineType, b.Paint, b.Tint);
    BoxRule(b.X1, b.Y1, b.X2, b.Y2, b.LineWidth);
  }
}

// A slanted line opens no block: it sends nothing.
template <class R>
void Lines(const engine::Table<R>& t, bool form) {
  for (int i = 0; t.rec && i < t.count; ++i) {
    const R& l = t.rec[i];
    if (!PrintsHere(l)) continue;
    LogLine(form, l.X1, l.Y1, l.X2, l.Y2, l.LineWidth, l.WidthDirect, l.LineType);
    if (l.X1 != l.X2 && l.Y1 != l.Y2) {
      LineRule(l.X1, l.Y1, l.X2, l.Y2, l.LineWidth);
      continue;
    }
    OpenBlock();
    LineRule(l.X1, l.Y1, l.X2, l.Y2, l.LineWidth);
  }
}

}  // namespace

void Form_Write_BoxSATO() { Boxes(engine::Tables().fbox, true); }
void Write_BoxSATO() { Boxes(engine::Tables().box, false); }
void Form_Write_LineSATO() { Lines(engine::Tables().fline, true); }
void Write_LineSATO() { Lines(engine::Tables().line, false); }

}  // namespace sato

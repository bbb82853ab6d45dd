// SATO boxes and lines: frames and straight rules as the printer's rule command ESC FW, from
// the form's fBox and fLine objects (into the overlay) and the page's Box and Line objects
// (with every label). Corner shapes, radii, patterns, fills and line ends are not printed.
//
// A rule starts at its top or left end whichever way it was drawn, so it covers the dots the
// object covers; a slanted line is no rule and is left out (with a log line).
//
// SATO positions carry no sign and start at 1, as texts are held: the part of a rule left of
// or above the label (a negative print adjustment, an object past the edge) is cut off and
// the rest printed. A frame that does not lie whole on the label goes as its four sides, each
// a rule cut the same way, since a frame has only one corner to place.
#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "sato_internal.h"

namespace sato {
namespace {

int RuleWidth(int line_width) { return Dots(line_width) + 1; }

// The first dot of the label in either direction.
constexpr int kLabelStart = 1;

// A rule `length` long and `width` thick right of or below (x, y), in dots, cut to the label.
void ClippedRule(int x, int y, char direction, int length, int width) {
  const int x0 = std::max(x, kLabelStart), y0 = std::max(y, kLabelStart);
  const bool horizontal = direction == 'H';
  const int along = horizontal ? x + length - x0 : y + length - y0;
  const int across = horizontal ? y + width - y0 : x + width - x0;
  if (along <= 0 || across <= 0) return;
  Pctl_VPos(y0);
  Pctl_HPos(x0);
  Pctl_RuleLine(across, direction, along);
}

void BoxRule(int x1, int y1, int x2, int y2, int line_width) {
  const int left = Dots(std::min(x1, x2) + AdjustX()), top = Dots(std::min(y1, y2) + AdjustY());
  const int height = Dots(std::abs(y2 - y1)), width = Dots(std::abs(x2 - x1));
  const int w = RuleWidth(line_width);
  if (left >= kLabelStart && top >= kLabelStart) {
    Pctl_VPos(top);
    Pctl_HPos(left);
    Pctl_RuleBox(w, height, width);
    return;
  }
  // The frame's sides, each hanging right of or below its line as the frame's do.
  ClippedRule(left, top, 'H', width + w, w);
  ClippedRule(left, top + height, 'H', width + w, w);
  ClippedRule(left, top, 'V', height + w, w);
  ClippedRule(left + width, top, 'V', height + w, w);
}

// False for a slanted line, which sends nothing.
bool LineRule(int x1, int y1, int x2, int y2, int line_width) {
  if (y1 != y2 && x1 != x2) {
    engine::EngineLog(1, "SATO <Line> (%d,%d)-(%d,%d) slanted: not printed\r\n", x1, y1, x2, y2);
    return false;
  }
  const int left = Dots(std::min(x1, x2) + AdjustX()), top = Dots(std::min(y1, y2) + AdjustY());
  if (y1 == y2 && x1 != x2) {
    ClippedRule(left, top, 'H', Dots(std::abs(x2 - x1)), RuleWidth(line_width));
  } else if (y1 != y2) {
    ClippedRule(left, top, 'V', Dots(std::abs(y2 - y1)), RuleWidth(line_width));
  } else {
    // A point: its position alone, held on the label.
    Pctl_VPos(std::max(top, kLabelStart));
    Pctl_HPos(std::max(left, kLabelStart));
  }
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

// The line end and drawing logic of a page line are logged; the printer has no command for them.
void LogLine(bool form, int x1, int y1, int x2, int y2, int width, int direct, int type,
             int end = 0, int logic = 0) {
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
        x1 + ax, y1 + ay, x2 + ax, y2 + ay, width, direct, type, end, logic);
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
    if constexpr (std::is_same_v<R, engine::LineRecord>)
      LogLine(form, l.X1, l.Y1, l.X2, l.Y2, l.LineWidth, l.WidthDirect, l.LineType, l.Spare3,
              l.Spare8);
    else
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

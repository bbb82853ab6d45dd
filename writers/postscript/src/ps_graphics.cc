// Ruled lines and boxes: the drawing-state cache, frames, shaped corners (rounded with arct
// or cut straight), tint and pattern fills, and the box loops.
#include "pswriter/ps_graphics.h"

#include <algorithm>

namespace ps {
namespace {

// Turns boxes and line segments into PostScript text. A box loop sets the drawing order and hands
// boxes to PutPsBox, which sends the line style, builds the outline and ends it with a fill or a
// stroke. PutPsBox and PutPsSegment share a cache of the last style sent, so an unchanged style is
// not repeated. The output uses short operators from the prolog and the Ptn names from
// PutPsPatterns, so both must reach the printer first.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int WidthOf(const PsSettings& s, int widthField, bool absolute) {
  if (absolute) return widthField;
  return s.LineWidths[Clamp(widthField, 0, 6)];  // a width number past the table is limited
}

void SendLineStyle(PsLineOut& out, const PsPage& page, const PsSettings& s, int lineType,
                   int width) {
  out.Line(Fmt("%d slw", page.ScaleDots(width)));
  out.Line(s.DashPatterns[Clamp(lineType, 0, 5)]);
}

}  // namespace

// An A4 height of 842 points gives 842 x 400 / 72 = 4677, the fraction dropped.
int PageHeight400(int heightPoints) {
  return static_cast<int>(static_cast<long long>(heightPoints) * 400 / 72);
}

const char* GreyLevelText(int tint) {
  // The steps are not even: tint 75 gives index 7 and "0.750", tint 99 gives "0.980", and white,
  // "1", needs the full 100.
  static const char* const kGrey[11] = {"0",   "0.1",   "0.2", "0.3",   "0.4", "0.5",
                                        "0.6", "0.750", "0.9", "0.980", "1"};
  return kGrey[Clamp(tint, 0, 100) / 10];  // a tint above 100 is limited to 100
}

std::string TintColorString(int tint) {
  std::string t = Fmt("%f", tint / 100.0);
  // Zeros are cut behind a decimal point, then a bare point goes too: tint 50 gives "0.5", tint
  // 100 gives "1." and then "1".
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  return t + " " + t + " " + t;
}

std::string PsColourNumber(double v) {
  std::string t = Fmt("%f", v);
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  return t == "-0" ? "0" : t;
}

namespace {
// floor(c / 255 x 1000) / 1000 in integers, so 128 gives 0.501 exactly as the printers had it.
double PaletteComponent(int c) {
  c = Clamp(c, 0, 255);
  return (c * 1000 / 255) / 1000.0;
}
}  // namespace

std::string PaletteColourText(int r, int g, int b) {
  return PsColourNumber(PaletteComponent(r)) + " " + PsColourNumber(PaletteComponent(g)) + " " +
         PsColourNumber(PaletteComponent(b));
}

std::string PaletteTintText(bool colour, int r, int g, int b, int tint) {
  double v[3] = {0, 0, 0};
  if (colour) v[0] = PaletteComponent(r), v[1] = PaletteComponent(g), v[2] = PaletteComponent(b);
  const double t = tint / 100.0;
  std::string out;
  for (int i = 0; i < 3; ++i) {
    // Moves each component towards white by the tint: 128 is 0.501, and tint 50 gives 0.501 +
    // 0.499 x 0.5 = 0.7505.
    double c = tint == 100 ? 1.0 : v[i] + (1 - v[i]) * t;
    out += (i ? " " : "") + PsColourNumber(c);
  }
  return out;
}

bool IsPatternFill(int fillKind) {
  return (fillKind >= 2 && fillKind <= 16) || (fillKind >= 18 && fillKind <= 23);
}

bool BoxesNeedPatterns(const std::vector<PsBox>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(),
                     [](const PsBox& b) { return b.fillKind > 1 && b.fillKind != 17; });
}

void PutPsSegment(PsLineOut& out, const PsPage& page, PsDrawCache& cache,
                  const PsSettings& settings, int x1, int y1, int x2, int y2, int lineType,
                  int widthField, bool widthIsAbsolute) {
  // The width field is compared, not the width looked up from it, so the settings must not change
  // while the cache is in use.
  if (cache.lineType != lineType || cache.widthField != widthField ||
      cache.widthIsAbsolute != static_cast<int>(widthIsAbsolute)) {
    SendLineStyle(out, page, settings, lineType, WidthOf(settings, widthField, widthIsAbsolute));
    cache.lineType = lineType;
    cache.widthField = widthField;
    cache.widthIsAbsolute = widthIsAbsolute;
  }
  out.Line(Fmt("%d %d M %d %d L\r\ns", page.X(x1), page.Y(y1), page.X(x2), page.Y(y2)));
}

void PutPsBox(PsLineOut& out, const PsPage& page, PsDrawCache& cache, const PsSettings& s,
              const PsBox& box) {
  if (!box.frame && box.fillKind == 0) return;
  int flags = box.cornerSize == 0 ? 0 : box.cornerFlags & 15;
  int width = box.frame ? WidthOf(s, box.widthField, box.widthIsAbsolute) : 1;
  // The frame flag is compared too, because a box without a frame uses width 1 instead of its own
  // field. The style must go out before the gs of a pattern fill: the closing gr would otherwise
  // undo it while the cache still held it as current.
  if (cache.lineType != box.lineType || cache.widthField != box.widthField ||
      cache.widthIsAbsolute != static_cast<int>(box.widthIsAbsolute) ||
      cache.frame != static_cast<int>(box.frame)) {
    SendLineStyle(out, page, s, box.lineType, width);
    cache.lineType = box.lineType;
    cache.widthField = box.widthField;
    cache.widthIsAbsolute = box.widthIsAbsolute;
    cache.frame = box.frame;
  }
  int kind = box.fillKind;
  if (!box.frameColour.empty() && box.frame) out.Line(box.frameColour + " r");
  // The patterns carry no colour of their own, so DeviceGray is named for the grey that setcolor
  // passes with the pattern.
  if (IsPatternFill(kind)) out.Line("gs [/Pattern /DeviceGray] setcolorspace");
  const int l = box.left, t = box.top, r = box.right, b = box.bottom;
  if (!flags && kind == 0) {
    out.Line(
        Fmt("%d %d %d %d RS", page.X(l), page.Y(b), page.ScaleDots(r - l), page.ScaleDots(b - t)));
    return;
  }
  auto M = [&](int x, int y) { return Fmt("%d %d", page.X(x), page.Y(y)); };
  auto lineTo = [&](int x, int y) { out.Line(M(x, y) + " L"); };
  const bool tl = flags & 1, tr = flags & 2, bl = flags & 4, br = flags & 8;
  if (flags && box.cornerStyle != 0) {
    // The cut is truncated: size 10 gives 14, so a cut top left corner runs from (l + 14, t) to
    // (l, t + 14).
    const int c = static_cast<int>(box.cornerSize * 1.4142135623730951);
    if (tl)
      out.Line("n " + M(l + c, t) + " M " + M(l, t + c) + " L");
    else
      out.Line("n " + M(l, t) + " M");
    lineTo(l, bl ? b - c : b);
    if (bl) lineTo(l + c, b);
    lineTo(br ? r - c : r, b);
    if (br) lineTo(r, b - c);
    lineTo(r, tr ? t + c : t);
    if (tr) lineTo(r - c, t);
    lineTo(tl ? l + c : l, t);
    if (!tl && width > 1) lineTo(l, t - width / 2);  // closes the corner's join
  } else {
    const int rad = box.cornerSize;
    auto arct = [&](int x1, int y1, int x2, int y2) {
      // The line before an arc stops one radius short of the corner, where the arc begins; the
      // radius is scaled as well, or the two would not meet.
      out.Line(M(x1, y1) + " " + M(x2, y2) + Fmt(" %d arct", page.ScaleDots(rad)));
    };
    out.Line("n " + M(tl ? l + rad : l, t) + " M");
    if (tl) arct(l, t, l, t + rad);
    lineTo(l, bl ? b - rad : b);
    if (bl) arct(l, b, l + rad, b);
    lineTo(br ? r - rad : r, b);
    if (br) arct(r, b, r, b - rad);
    lineTo(r, tr ? t + rad : t);
    if (tr) arct(r, t, r - rad, t);
    lineTo(tl ? l + rad : l, t);
    if (!flags && width > 1) lineTo(l, t - width / 2);
  }
  if ((kind == 1 || kind == 17) && !box.fillColour.empty()) {
    // The fill runs between gs and gr, which bring back both the path and the frame colour for the
    // stroke that follows.
    out.Line(Fmt(box.frame ? "cp gs %s r f gr s n" : "cp gs %s r f gr n", box.fillColour));
  } else if (kind == 1 || kind == 17) {
    const char* grey = GreyLevelText(kind == 1 ? 0 : box.tint);
    out.Line(Fmt(box.frame ? "cp gs %s g f gr s n" : "cp gs %s g f gr n", grey));
  } else if (kind >= 8 && kind <= 16) {
    out.Line(Fmt("cp 0.5 Ptn%d setcolor f n gr", kind - 1));
  } else if (IsPatternFill(kind)) {
    int n = kind - 1;
    // The page's rotation exchanges horizontal and vertical hatching and the two diagonals.
    if (page.landscape) {
      // Kind 2 takes Ptn1, horizontal lines, in portrait and Ptn2, vertical lines, here. Grids and
      // crossed diagonals look the same when turned and keep their number.
      if (kind == 2 || kind == 5 || kind == 18 || kind == 21) n = kind;
      if (kind == 3 || kind == 6 || kind == 19 || kind == 22) n = kind - 2;
    }
    out.Line(Fmt("cp 0 Ptn%d setcolor f n gr", n));
  } else {
    out.Line("s");
  }
}

void PutBoxFills(PsLineOut& out, const PsPage& page, PsDrawCache& cache, const PsSettings& s,
                 const std::vector<PsBox>& boxes) {
  cache.Reset();
  // Fills without a frame go first, so that framed boxes lie on top of them.
  for (const PsBox& b : boxes)
    if (b.fillKind != 0 && !b.frame) PutPsBox(out, page, cache, s, b);
  for (const PsBox& b : boxes) {
    if (b.fillKind == 0 || !b.frame) continue;
    PutPsBox(out, page, cache, s, b);
    // A pattern fill doesn't stroke its outline, so the frame is drawn by a second call with the
    // fill taken off.
    if (IsPatternFill(b.fillKind)) {
      PsBox frameOnly = b;
      frameOnly.fillKind = 0;
      frameOnly.tint = 0;
      PutPsBox(out, page, cache, s, frameOnly);
    }
  }
}

void PutBoxFrames(PsLineOut& out, const PsPage& page, PsDrawCache& cache, const PsSettings& s,
                  const std::vector<PsBox>& boxes) {
  cache.Reset();
  for (const PsBox& b : boxes)
    if (b.fillKind == 0 && b.frame) PutPsBox(out, page, cache, s, b);
}

void PutBoxesOnePass(PsLineOut& out, const PsPage& page, PsDrawCache& cache, const PsSettings& s,
                     const std::vector<PsBox>& boxes) {
  cache.Reset();
  // Unframed boxes are drawn first, then framed ones, with the list's order kept within each
  // round.
  for (int framed = 0; framed < 2; ++framed)
    for (const PsBox& b : boxes) {
      if (b.frame != static_cast<bool>(framed)) continue;
      PutPsBox(out, page, cache, s, b);
      if (b.frame && IsPatternFill(b.fillKind)) {
        PsBox frameOnly = b;
        frameOnly.fillKind = 0;
        frameOnly.tint = 0;
        PutPsBox(out, page, cache, s, frameOnly);
      }
    }
}

}  // namespace ps

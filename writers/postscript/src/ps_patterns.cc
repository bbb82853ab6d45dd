// The 22 fill patterns (uncoloured tiling patterns painted with a 0.3 line) and the form
// procedures, one PostScript procedure per form that every page of that form runs.
#include <string>

#include "pswriter/ps_graphics.h"

namespace ps {
namespace {

struct Pattern {
  const char* w;
  const char* h;
  int paint;  // 1 top line, 2 right line, 3 grid, 4 rising, 5 falling, 6 both diagonals, 7 filled
  bool wideBox;
};

// Tile sizes are written as these texts.
const Pattern kPatterns[22] = {
    {"16", "3", 1, false},    {"3", "16", 2, false},    {"3", "3", 3, false},
    {"4", "4", 4, true},      {"4", "4", 5, true},      {"4", "4", 6, false},
    {"16", "16", 7, false},   {"16", "16", 7, false},   {"16", "16", 7, false},
    {"16", "16", 7, false},   {"16", "16", 7, true},    {"16", "16", 7, true},
    {"16", "16", 7, false},   {"16", "16", 7, false},   {"16", "16", 7, false},
    {"16", "16", 7, false},   {"1.5", "1.5", 1, false}, {"1.5", "1.5", 2, false},
    {"1.5", "1.5", 3, false}, {"2", "2", 4, false},     {"2", "2", 5, false},
    {"2", "2", 6, false},
};

std::string PaintText(const Pattern& p) {
  switch (p.paint) {
    case 1:
      return Fmt("0 %s M\r\n%s %s L\r\ns\r\n}", p.h, p.w, p.h);
    case 2:
      return Fmt("%s 0 M\r\n%s %s L\r\ns\r\n}", p.w, p.w, p.h);
    case 3:
      return Fmt("0 %s M\r\n%s %s L\r\ns\r\n%s 0 M\r\n%s %s L\r\ns\r\n}", p.h, p.w, p.h, p.w, p.w,
                 p.h);
    case 4:
      return Fmt("-1 -1 M\r\n%s %s L\r\ns\r\n}", p.w, p.h);
    case 5:
      return Fmt("%s -1 M\r\n-1 %s L\r\ns\r\n}", p.w, p.h);
    case 6:
      return Fmt("0 0 M\r\n%s %s L\r\ns\r\n%s 0 M\r\n0 %s L\r\ns\r\n}", p.w, p.h, p.w, p.h);
    default:
      return Fmt("0 0 %s %s rectfill\r\n}", p.w, p.h);
  }
}

}  // namespace

void PutPsPatterns(PsLineOut& out) {
  for (int n = 1; n <= 22; ++n) {
    const Pattern& p = kPatterns[n - 1];
    out.Line("<<\r\n/PaintType 2\r\n/PatternType 1");
    out.Line("/TilingType 1");
    out.Line(Fmt(p.wideBox ? "/BBox [-1 -1 %s %s]\r\n/XStep %s /YStep %s"
                           : "/BBox [0 0 %s %s]\r\n/XStep %s /YStep %s",
                 p.w, p.h, p.w, p.h));
    // The paint text closes the procedure itself; one more brace would unbalance the
    // dictionary and stop the printer's interpreter.
    out.Line("/PaintProc {\r\npop\r\n.3 slw\r\n" + PaintText(p));
    out.Line(Fmt(">>\r\nmatrix\r\nmakepattern\r\n/Ptn%d exch def", n));
  }
}

const std::string* PsFormProcedures::Find(const std::string& formName) const {
  for (const Entry& e : entries_)
    if (e.form == formName) return &e.proc;
  return nullptr;
}

bool PsFormProcedures::Define(PsLineOut& out, const std::string& formName, bool hasBoxesOrLines,
                              bool hasTexts, const std::string& outlineWidth,
                              const std::function<void()>& framesAndLines,
                              const std::function<void()>& texts) {
  if (Find(formName)) return false;
  std::string proc = Fmt("Proc%03d", static_cast<int>(entries_.size() + 1));
  out.Line("/" + proc + "\r\n{");
  // The procedure runs in the middle of the page: the grey, fonts and widths of its texts
  // and frames must not reach the page's own frames and lines (a white form text left the
  // page's lines white).
  out.Line("gs");
  if (hasBoxesOrLines) out.Line("0 slj\r\n0 slc");
  if (framesAndLines) framesAndLines();
  if (hasTexts) {
    out.Line("0 g [] 0 sd");
    out.Line(outlineWidth + " slw");
    if (texts) texts();
  }
  out.Line("gr");
  out.Line("} def");
  entries_.push_back({formName, proc});
  return true;
}

void PsFormProcedures::Call(PsLineOut& out, const std::string& formName) const {
  if (const std::string* proc = Find(formName)) out.Line(*proc);
}

}  // namespace ps

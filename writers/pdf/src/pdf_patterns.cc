// The twelve tiling patterns that fill boxes: line hatches of one dot, spaced by a step in
// x and y, PatternSize lines per tile. Each pattern is written once per document, the first
// time a page uses it, as a pattern object with an indirect length object after it.
#include "pdfwriter/pdf_writer.h"
#include "writercommon/format.h"

namespace pdf {

using wc::Fmt;

namespace {

enum Drawing { kHorizontal, kVertical, kGrid, kRising, kFalling, kCrossing };

struct PatternDef {
  Drawing drawing;
  int stepX, stepY;
};

constexpr PatternDef kPatterns[13] = {
    {kHorizontal, 0, 0},  // unused: patterns are numbered from 1
    {kHorizontal, 8, 30}, {kVertical, 30, 8},  {kGrid, 30, 30},      {kRising, 30, 30},
    {kFalling, 30, 30},   {kCrossing, 30, 30}, {kHorizontal, 8, 15}, {kVertical, 15, 8},
    {kGrid, 15, 15},      {kRising, 15, 15},   {kFalling, 15, 15},   {kCrossing, 15, 15},
};

void Horizontal(std::string& o, int j, int sx, int sy, int w) {
  (void)sx;
  int y = j * sy + sy - 1;
  o += Fmt("0 %d m\r\n%d %d l\r\nS\r\n", y, w - 1, y);
}

void Vertical(std::string& o, int j, int sx, int h) {
  int x = j * sx;
  o += Fmt("%d %d m\r\n%d 0 l\r\nS\r\n", x, h - 1, x);
}

void Rising(std::string& o, int j, int sx, int sy, int w, int h) {
  o += Fmt("%d 0 m\r\n%d %d l\r\nS\r\n", w - (j + 1) * sx, w - 1, (j + 1) * sy - 1);
  o += Fmt("0 %d m\r\n%d %d l\r\nS\r\n", h - (j + 1) * sy, (j + 1) * sx - 1, h - 1);
}

void Falling(std::string& o, int j, int sx, int sy, int w, int h) {
  o += Fmt("0 %d m\r\n%d 0 l\r\nS\r\n", (j + 1) * sy - 1, (j + 1) * sx - 1);
  o += Fmt("%d %d m\r\n%d %d l\r\nS\r\n", w - (j + 1) * sx, h - 1, w - 1, h - (j + 1) * sy);
}

std::string TileLines(int pattern, int size) {
  const PatternDef& p = kPatterns[pattern];
  int sx = p.stepX, sy = p.stepY, w = sx * size, h = sy * size;
  std::string o;
  for (int j = 0; j < size; ++j) {
    switch (p.drawing) {
      case kHorizontal:
        Horizontal(o, j, sx, sy, w);
        break;
      case kVertical:
        Vertical(o, j, sx, h);
        break;
      case kGrid:
        Horizontal(o, j, sx, sy, w);
        Vertical(o, j, sx, h);
        break;
      case kRising:
        Rising(o, j, sx, sy, w, h);
        break;
      case kFalling:
        Falling(o, j, sx, sy, w, h);
        break;
      case kCrossing:
        Falling(o, j, sx, sy, w, h);
        Rising(o, j, sx, sy, w, h);
        break;
    }
  }
  return o;
}

}  // namespace

// Fill kinds 2-7 and 12-16 are patterns 1-6 and 1-5, 18-23 patterns 7-12.
int PdfFillPattern(int fill) {
  if (fill >= 2 && fill <= 7) return fill - 1;
  if (fill >= 12 && fill <= 16) return fill - 11;
  if (fill >= 18 && fill <= 23) return fill - 11;
  return 0;
}

void PdfClearPatternUse() {
  for (bool& u : Doc().patternUsed) u = false;
}

int PdfUsePattern(int fill) {
  int p = PdfFillPattern(fill);
  if (p) Doc().patternUsed[p] = true;
  return p ? 1 : 0;
}

bool PdfPatternsPending() {
  const PdfDocumentState& d = Doc();
  for (int p = 1; p <= 12; ++p)
    if (d.patternUsed[p] && !d.patternObjects[p]) return true;
  return false;
}

int PdfWritePatterns() {
  PdfDocumentState& d = Doc();
  const int size = Settings().patternSize > 0 ? Settings().patternSize : 100;
  for (int p = 1; p <= 12; ++p) {
    if (!d.patternUsed[p] || d.patternObjects[p]) continue;
    int n = PdfBeginObjects(2);
    const PatternDef& def = kPatterns[p];
    std::string content = "0.18 0 0 0.18 0 0 cm\r\n1 w 2 J 0 g\r\n" + TileLines(p, size);
    // The pattern resources object is known since the document opened, so its number is
    // written at once where the five-character placeholder used to be patched later.
    std::string body = "<<\r\n/Type /Pattern\r\n/PatternType 1\r\n";
    body += Fmt("/Resources %5d 0 R\r\n/PaintType 1\r\n/TilingType 1\r\n", d.patternResources);
    double w = def.stepX * size * 0.18, h = def.stepY * size * 0.18;
    body += Fmt("/BBox [0 0 %f %f]\r\n/XStep %f\r\n/YStep %f\r\n", w, h, w, h);
    body += Fmt("/Length %d 0 R\r\n>>\r\nstream\r\n", n + 1);
    body += content + "endstream\r\n";
    if (!PdfWriteObject(body, false)) return 0;
    if (!PdfWriteObject(Fmt("%d\r\n", static_cast<long long>(content.size())), false)) return 0;
    d.patternObjects[p] = n;
  }
  return 1;
}

}  // namespace pdf

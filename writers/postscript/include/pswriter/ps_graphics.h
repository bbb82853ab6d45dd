// Ruled lines, boxes, the 22 fill patterns and the form procedures of the PostScript writer,
// as functions of plain parameters: positions in the engine's 1/400 inch (y downwards from
// the top of the page), line types, width numbers, fill kinds. The engine adapter reads its
// tables, skips masked objects and calls these.
#pragma once
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "pswriter/ps_output.h"
#include "pswriter/ps_settings.h"

namespace ps {

// The page coordinates of one page: X = ScaleDots(x + originX), Y = ScaleDots(pageHeight +
// originY - y), a length L = ScaleDots(L).
struct PsPage {
  int originX = 0, originY = 0;
  int pageHeight = 0;  // 1/400 inch
  int resolution = 400;
  bool landscape = false;
  // v x Resolution / 400, truncated towards zero (exact in integers), in 64 bits: a
  // position far off the page comes out at the edge of the int range, never wrapped.
  int ScaleDots(long long v) const {
    long long d = v * resolution / 400;
    return static_cast<int>(d < INT_MIN ? INT_MIN : d > INT_MAX ? INT_MAX : d);
  }
  int X(int x) const { return ScaleDots(0LL + x + originX); }
  int Y(int y) const { return ScaleDots(0LL + pageHeight + originY - y); }
};

// The paper height in 1/400 inch: points / 72 x 400, truncated.
int PageHeight400(int heightPoints);

// What was last sent for lines and frames; -1 = unknown. Reset before every drawing loop.
struct PsDrawCache {
  int lineType = -1, widthField = -1, widthIsAbsolute = -1, frame = -1;
  void Reset() { *this = PsDrawCache{}; }
};

void PutPsSegment(PsLineOut& out, const PsPage& page, PsDrawCache& cache,
                  const PsSettings& settings, int x1, int y1, int x2, int y2, int lineType,
                  int widthField, bool widthIsAbsolute);

// Corner flags: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
struct PsBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int cornerFlags = 0, cornerSize = 0;
  int fillKind = 0;  // 0 none, 1 black, 2-16 and 18-23 patterns, 17 tint
  int tint = 0;      // percent
  bool frame = false;
  int lineType = 0, widthField = 0;
  int cornerStyle = 0;  // 0 rounded, else cut
  bool widthIsAbsolute = false;
  // Colour mode: the "r g b" texts of the frame and of a black or tint fill (a tint fill's
  // text is already tinted); empty: grey levels as in monochrome.
  std::string frameColour, fillColour;
};

void PutPsBox(PsLineOut& out, const PsPage& page, PsDrawCache& cache, const PsSettings& settings,
              const PsBox& box);
// The box loops: fills (unframed boxes, then framed ones with the frame stroked again over a
// pattern), frames (framed boxes without fill), and the one-pass form of both.
void PutBoxFills(PsLineOut& out, const PsPage& page, PsDrawCache& cache, const PsSettings& settings,
                 const std::vector<PsBox>& boxes);
void PutBoxFrames(PsLineOut& out, const PsPage& page, PsDrawCache& cache,
                  const PsSettings& settings, const std::vector<PsBox>& boxes);
void PutBoxesOnePass(PsLineOut& out, const PsPage& page, PsDrawCache& cache,
                     const PsSettings& settings, const std::vector<PsBox>& boxes);

// Grey level text of a tint: "0", "0.1", ... "0.750", "0.9", "0.980", "1".
const char* GreyLevelText(int tint);
// Colour mode's tint text: three equal numbers tint / 100, "%f" with zeros stripped.
std::string TintColorString(int tint);
// A colour component as the colour texts write it: "%f" with trailing zeros and point removed.
std::string PsColourNumber(double v);
// The "r g b" text of a palette colour: each component c as floor(c / 255 x 1000) / 1000.
std::string PaletteColourText(int r, int g, int b);
// The same colour lightened towards white by tint percent (all 1 at exactly 100); without
// colour the base is black.
std::string PaletteTintText(bool colour, int r, int g, int b, int tint);

bool IsPatternFill(int fillKind);
// Whether any box needs the fill patterns (a fill kind above 1 other than 17).
bool BoxesNeedPatterns(const std::vector<PsBox>& boxes);
// Defines Ptn1 to Ptn22.
void PutPsPatterns(PsLineOut& out);

// The form procedures of one document: "Proc001", "Proc002", ... by form name.
class PsFormProcedures {
 public:
  // Name of the form's procedure, or null.
  const std::string* Find(const std::string& formName) const;
  // Defines the form's procedure unless it has one: its frames and lines, then its texts.
  // Returns true when a procedure was written.
  bool Define(PsLineOut& out, const std::string& formName, bool hasBoxesOrLines, bool hasTexts,
              const std::string& outlineWidth, const std::function<void()>& framesAndLines,
              const std::function<void()>& texts);
  // Writes the call of the form's procedure, when there is one.
  void Call(PsLineOut& out, const std::string& formName) const;
  void Clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::string form, proc;
  };
  std::vector<Entry> entries_;
};

}  // namespace ps

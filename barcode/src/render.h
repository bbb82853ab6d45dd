// Drawing of a sized pattern: the layout of bars, guard extensions and human-readable text
// in the barcode's own (unturned) coordinates, then painting into a 1-bit surface turned by
// 90 or 270 degrees when asked, and the same items as rectangles and text pieces for vector
// output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "barlib/barlib.h"
#include "pattern.h"
#include "settings.h"
#include "sizing.h"
#include "text_font.h"

namespace barlib {

struct DrawRequest {
  const Pattern* pattern = nullptr;
  const Sizing* sizing = nullptr;
  int height = 0;  // nHeight: bars and text; ignored for type 9 (6e)
  int char_width = 0;
  int char_height = 0;
  const char* face = nullptr;
  bool one_row = false;
  int angle = 0;  // 0 unturned, else 90 or 270
  int code128_check_code = 0;
  int postal_dpi = 0;  // nWidth of a type-9 call, for the gap above the text
};

struct Cell {
  int x = 0;
  int y = 0;
  unsigned char ch = 0;
};

struct Plan {
  int width = 0;   // W, unturned
  int height = 0;  // H, unturned
  int angle = 0;
  std::vector<BarRect> bars;  // black rectangles, unturned, right and bottom exclusive
  int uniform_bars = 0;       // how many leading entries of bars span [0, bar_bottom)
  std::vector<Cell> cells;
  int char_h = 0;  // font height h
  int char_v = 0;  // font width v
  FontRun font;
  bool font_ok = false;

  int turned_width() const { return angle ? height : width; }
  int turned_height() const { return angle ? width : height; }
};

// The text printed below the bars: szText less what DelStartEnd and DelCheck remove.
std::string PrintedText(const Pattern& pattern, const TextSettings& settings,
                        int code128_check_code);

void PlanDrawing(const DrawRequest& request, Plan* plan);

struct Surface {
  uint8_t* bits = nullptr;  // 1 bits white, rows top-down, MSB leftmost
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Paints the plan into a white surface of the turned size.
void Paint(const Plan& plan, const Surface& surface);
// Appends the plan's bars and characters, turned, for vector output.
void Record(const Plan& plan, std::vector<BarRect>* bars, std::vector<BarTextPiece>* texts);

}  // namespace barlib

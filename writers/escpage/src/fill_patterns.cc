// FillPatternTable: the 13 built-in 32 x 32 fill patterns the job set-up registers (colour
// ESC/Page registers the same). Each is made once from its shape rule, so the table reads as
// the rules do; the tests recompute the shapes independently.
#include "escpage/escpage_writer.h"

namespace escpage {
namespace {

using Rule = bool (*)(int r, int c);

bool Falling(int r, int c) { return c % 16 == r % 16 || c % 16 == (r + 1) % 16; }
bool Rising(int r, int c) {
  return c % 16 == (15 - r % 16 + 16) % 16 || c % 16 == (16 - r % 16) % 16;
}

struct Shape {
  int number;
  Rule rule;
};
// Registration order and pattern numbers.
const Shape kShapes[kFillPatternCount] = {
    {2, [](int r, int) { return r == 1 || r == 2 || r == 17 || r == 18; }},
    {3, [](int, int c) { return c == 0 || c == 1 || c == 16 || c == 17; }},
    {4, [](int r, int c) {
       return r == 0 || r == 1 || r == 16 || r == 17 || c == 0 || c == 1 || c == 16 || c == 17;
     }},
    {6, Falling},
    {5, Rising},
    {7, [](int r, int c) { return Falling(r, c) || Rising(r, c); }},
    {8, [](int r, int c) {
       int cc = c % 8;
       return r % 4 < 2 ? (cc == 2 || cc == 3) : (cc == 6 || cc == 7);
     }},
    {18, [](int r, int) { return r % 8 == 1; }},
    {19, [](int, int c) { return c % 8 == 0; }},
    {20, [](int r, int c) { return r % 8 == 1 || c % 8 == 1; }},
    {21, [](int r, int c) { return c % 8 == 7 - r % 8; }},
    {22, [](int r, int c) { return c % 8 == r % 8; }},
    {23, [](int r, int c) { return r % 8 < 4 ? c % 8 >= 4 : c % 8 < 4; }},
};

}  // namespace

const FillPattern* FillPatternTable() {
  static const auto table = [] {
    struct Table {
      FillPattern p[kFillPatternCount];
    } t{};
    for (int i = 0; i < kFillPatternCount; ++i) {
      t.p[i].number = kShapes[i].number;
      for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
          if (kShapes[i].rule(r, c)) t.p[i].bits[r * 4 + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    }
    return t;
  }();
  return table.p;
}

}  // namespace escpage

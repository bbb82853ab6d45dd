// The horizontal scroll range of the log list: as wide as its widest line. A line's width is
// its text laid out with one tab stop, plus the width of "x", kept as a 16-bit number.
//
// Widths come from a table of character advances filled on demand from the window's font,
// so measuring a line costs a pass over its bytes, not a text layout: the list re-measures
// every line when the font changes, at 100,000 lines too. The advances of a log line's
// characters are summed (a fixed-pitch list font has no kerning to lose).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace logwin {

class CharWidths {
 public:
  // advance(c): the width in pixels of one Shift-JIS character (one or two bytes).
  using Advance = std::function<int(std::string_view c)>;
  CharWidths(Advance advance, int tab_stop);
  // Width of text with tabs moved to the next multiple of the tab stop, plus "x".
  uint16_t Measure(std::string_view text);

 private:
  int Of(std::string_view c);
  Advance advance_;
  int tab_stop_;
  int single_[256];  // -1: not asked yet
  std::unordered_map<uint16_t, int> double_;
};

class ListExtent {
 public:
  uint16_t max_extent() const { return max_extent_; }
  uint16_t range() const { return range_; }
  // After a line was added: the range grows to a wider line.
  void Added(uint16_t width);
  // After the line of this width was deleted: true when the range has to be recalculated.
  bool NeedsRecalc(uint16_t deleted_width) const { return deleted_width == max_extent_; }
  // Measures every line again (a line of exactly 255 bytes without its last byte); the range
  // follows the widest line and is left as it is when there are none.
  void Recalc(size_t count, const std::function<std::string_view(size_t)>& line,
              CharWidths& widths);
  void Reset() { max_extent_ = range_ = 0; }

 private:
  uint16_t max_extent_ = 0;
  uint16_t range_ = 0;
};

}  // namespace logwin

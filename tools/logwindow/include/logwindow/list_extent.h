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

#include "logwindow/log_model.h"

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

// The range follows the widest line: it grows as lines are added; when the widest line is
// deleted every line is measured again. Measuring 100,000 lines on every deletion of a line as
// wide as the widest would stall a full store that drops a line per line received, so the
// extent counts the lines of that width and measures again only when the last of them goes:
// what Recalc would find anyway while another of them is left.
class ListExtent {
 public:
  uint16_t max_extent() const { return max_extent_; }
  uint16_t range() const { return range_; }
  // After a line of this width and length (bytes) was added: the range grows to a wider line.
  void Added(uint16_t width, size_t length);
  // After the line of this width and length was deleted: true when Recalc has to run over the
  // lines left.
  bool Deleted(uint16_t width, size_t length);
  // Measures every line again (a line of exactly 255 bytes without its last byte); the range
  // follows the widest line and is left as it is when there are none.
  void Recalc(size_t count, const std::function<std::string_view(size_t)>& line,
              CharWidths& widths);
  // The list was emptied: no range.
  void Reset() {
    max_extent_ = range_ = 0;
    at_max_ = 0;
    counted_ = true;
  }
  // The lines changed behind the extent's back (the shown list rebuilt without measuring):
  // the next deletion of a line as wide as the widest measures again.
  void Uncounted() { counted_ = false; }

 private:
  uint16_t max_extent_ = 0;
  uint16_t range_ = 0;
  // While counted_: no line is wider than max_extent_ as Recalc measures it, and at_max_ lines
  // are exactly that wide (lines of 255 bytes left out: Recalc measures them shorter).
  size_t at_max_ = 0;
  bool counted_ = true;
};

// One message of the channel into the model, with the list's range kept in step: a shown line
// that the full store drops is deleted from the list (and measured before it goes), then a
// shown line stored is added.
LogModel::Took ReceiveMeasured(LogModel& model, ListExtent& extent, CharWidths& widths,
                               int level, std::string_view text);

}  // namespace logwin

// Widths of log lines and the list's horizontal range (see list_extent.h).
#include "logwindow/list_extent.h"

#include <algorithm>

#include "platform/sjis.h"

namespace logwin {

// Turns log lines into pixel widths and keeps the widest as the list's scroll range.
// ReceiveMeasured measures a shown line about to be dropped, lets the model take the message, then
// passes the loss and the new line to ListExtent in that order. Character widths are asked for
// once and cached, so a CharWidths serves one font and tab stop.
CharWidths::CharWidths(Advance advance, int tab_stop)
    : advance_(std::move(advance)), tab_stop_(std::max(tab_stop, 1)) {
  std::fill(std::begin(single_), std::end(single_), -1);
}

int CharWidths::Of(std::string_view c) {
  if (c.size() == 1) {
    int& w = single_[static_cast<unsigned char>(c[0])];
    if (w < 0) w = std::max(advance_(c), 0);
    return w;
  }
  uint16_t code = static_cast<uint16_t>((static_cast<unsigned char>(c[0]) << 8) |
                                        static_cast<unsigned char>(c[1]));
  auto it = double_.find(code);
  if (it != double_.end()) return it->second;
  int w = std::max(advance_(c), 0);
  double_.emplace(code, w);
  return w;
}

uint16_t CharWidths::Measure(std::string_view text) {
  long x = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\t') {
      // Always moves on, even from an exact stop: with stops every 40, x = 39 goes to 40 and x =
      // 40 to 80.
      x = (x / tab_stop_ + 1) * tab_stop_;
      ++i;
      continue;
    }
    // A lead byte that ends the text counts as a single byte, so Of gets two bytes only when both
    // exist.
    size_t n = plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    x += Of(text.substr(i, n));
    i += n;
  }
  x += Of("x");
  return static_cast<uint16_t>(x);  // the control keeps 16 bits
}

void ListExtent::Added(uint16_t width, size_t length) {
  if (width > max_extent_) {
    max_extent_ = range_ = width;
    at_max_ = 0;
  }
  // A 255-byte line can raise the maximum yet leave the count at 0, so deleting it asks for
  // Recalc.
  if (width == max_extent_ && length != 255) ++at_max_;
}

bool ListExtent::Deleted(uint16_t width, size_t length) {
  if (width != max_extent_) return false;
  if (!counted_) return true;
  if (length != 255 && at_max_ > 0) --at_max_;
  return at_max_ == 0;
}

void ListExtent::Recalc(size_t count, const std::function<std::string_view(size_t)>& line,
                        CharWidths& widths) {
  at_max_ = 0;
  counted_ = true;
  if (count == 0) return;
  max_extent_ = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string_view text = line(i);
    size_t length = text.size();
    if (length == 255) text.remove_suffix(1);
    Added(widths.Measure(text), length);
  }
}

LogModel::Took ReceiveMeasured(LogModel& model, ListExtent& extent, CharWidths& widths,
                               int level, std::string_view text) {
  uint16_t gone_width = 0;
  size_t gone_length = 0;
  if (model.DropsShownLine()) {
    const std::string& oldest = model.ShownLine(0);
    gone_width = widths.Measure(oldest);
    gone_length = oldest.size();
  }
  const size_t shown = model.shown();
  const uint64_t dropped = model.dropped_shown();
  LogModel::Took took = model.Receive(level, text);
  const bool lost = model.dropped_shown() != dropped;
  // A loss and an addition leave the count unchanged, so the lost line is added back before
  // comparing.
  const bool added = took == LogModel::Took::kStored && model.shown() + (lost ? 1 : 0) > shown;
  // Recalc skips the new last line, which Added counts below; otherwise at_max_ could count it
  // twice.
  if (lost && extent.Deleted(gone_width, gone_length))
    extent.Recalc(model.shown() - (added ? 1 : 0),
                  [&](size_t i) -> std::string_view { return model.ShownLine(i); }, widths);
  if (added) {
    const std::string& line = model.ShownLine(model.shown() - 1);
    extent.Added(widths.Measure(line), line.size());
  }
  return took;
}

}  // namespace logwin

// Widths of log lines and the list's horizontal range (see list_extent.h).
#include "logwindow/list_extent.h"

#include <algorithm>

#include "platform/sjis.h"

namespace logwin {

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
      x = (x / tab_stop_ + 1) * tab_stop_;
      ++i;
      continue;
    }
    size_t n = plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    x += Of(text.substr(i, n));
    i += n;
  }
  x += Of("x");
  return static_cast<uint16_t>(x);  // the control keeps 16 bits
}

void ListExtent::Added(uint16_t width) {
  if (width > max_extent_) max_extent_ = range_ = width;
}

void ListExtent::Recalc(size_t count, const std::function<std::string_view(size_t)>& line,
                        CharWidths& widths) {
  if (count == 0) return;
  max_extent_ = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string_view text = line(i);
    if (text.size() == 255) text.remove_suffix(1);
    Added(widths.Measure(text));
  }
}

}  // namespace logwin

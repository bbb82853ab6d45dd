// The list splitters of the writers' settings (one walk over the text, no allocation per byte).
#include "writercommon/lists.h"

namespace wc {
namespace {

std::vector<std::string> Split(std::string_view text, size_t maxItems, char sep, bool quotes) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::string item;
  bool quoted = false;
  for (char c : text) {
    if (quotes && c == '"') {
      quoted = !quoted;
    } else if (c == sep && !quoted) {
      if (items.size() < maxItems) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if ((!item.empty() || text.back() == sep) && items.size() < maxItems) items.push_back(item);
  return items;
}

}  // namespace

std::vector<std::string> SplitCommaList(std::string_view text, size_t maxItems) {
  return Split(text, maxItems, ',', true);
}

std::vector<std::string> SplitBlankList(std::string_view text, size_t maxItems) {
  return Split(text, maxItems, ' ', false);
}

}  // namespace wc

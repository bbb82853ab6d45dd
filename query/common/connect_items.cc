// Connect-string items (see connect_items.h).
#include "connect_items.h"

#include "platform/password_mask.h"
#include "platform/sjis.h"

namespace querycommon {

namespace {

std::string TrimBlanks(std::string_view s) {
  // For an empty or all-blank text both searches give npos; testing b alone is enough, and e is
  // then not used. Only spaces are trimmed, not tabs.
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string_view::npos ? "" : std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::vector<ConnectItem> SplitConnect(std::string_view connect) {
  std::vector<ConnectItem> items;
  size_t pos = 0;
  while (pos < connect.size()) {
    size_t eq = connect.find('=', pos);
    size_t end = connect.find(';', pos);
    // The "=" belongs to this item only if it comes before the next ";".
    if (eq != std::string_view::npos && (end == std::string_view::npos || eq < end)) {
      size_t v = connect.find_first_not_of(' ', eq + 1);
      if (v != std::string_view::npos && connect[v] == '{') {
        // In "PWD={a;b};X=1" the end moves from the ";" at 6 to the one at 9, after the "}".
        // Without a closing brace the first ";" still ends the item.
        size_t close = connect.find('}', v);
        if (close != std::string_view::npos) end = connect.find(';', close);
      }
    }
    if (end == std::string_view::npos) end = connect.size();
    std::string_view text = connect.substr(pos, end - pos);
    // After the last item this is size + 1, which ends the loop.
    pos = end + 1;
    if (TrimBlanks(text).empty()) continue;
    ConnectItem item;
    item.text = std::string(text);
    size_t e = text.find('=');
    item.has_value = e != std::string_view::npos;
    // Without "=", e is npos and substr takes the whole item as the key.
    item.key = TrimBlanks(text.substr(0, e));
    if (item.has_value) item.value = std::string(text.substr(e + 1));
    items.push_back(std::move(item));
  }
  return items;
}

std::string MaskPasswords(std::string_view connect) { return plat::MaskConnectPasswords(connect); }

}  // namespace querycommon

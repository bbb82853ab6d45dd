// The list splitters of the settings the writers read: comma lists (font names, dash lengths,
// minus marks) and blank lists.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wc {

// "a,b" -> a, b; a double quote switches quoting on and the next one off, so a quoted comma
// stays in its item, and the quotes are dropped. An empty text gives no items; the last item
// is kept when it is not empty or the text ends in a comma ("a," -> a and an empty item). At
// most maxItems items (the callers have room for 50); the rest is cut.
std::vector<std::string> SplitCommaList(std::string_view text, size_t maxItems = 50);
// The same with a blank as the only separator and no quoting.
std::vector<std::string> SplitBlankList(std::string_view text, size_t maxItems = 50);

}  // namespace wc

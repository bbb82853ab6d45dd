// The page-list reading (abi/page_list.h).
//
// The page list grows with what it is given, so ranges and duplicates cannot run past it;
// a list longer than kMaxListedPages entries is refused as invalid rather than allocated.
#include "abi/page_list.h"

#include <cctype>

namespace paxabi {

namespace {

// A typed list has at most 1023 characters; ranges can still name every page many times.
constexpr size_t kMaxListedPages = 1u << 22;

bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// atoi's reading: blanks skipped, digits up to the first other character, none gives 0; a
// number too large for a page stays too large.
long long Leading(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  long long n = 0;
  for (; i < s.size() && isdigit(static_cast<unsigned char>(s[i])); ++i)
    if (n < (1LL << 40)) n = n * 10 + (s[i] - '0');
  return n;
}

}  // namespace

int ParsePageList(const std::string& text, int max_page, std::vector<int>* out) {
  std::vector<int> pages;
  if (text.empty()) return 0;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                     : comma - start);
    if (item.empty()) return 0;
    size_t dash = item.find('-');
    long long a, b;
    if (dash == std::string::npos) {
      a = b = Leading(item);
    } else {
      std::string left = item.substr(0, dash), right = item.substr(dash + 1);
      if (left.empty() || !AllDigits(left) || !AllDigits(right)) return 0;
      a = Leading(left);
      b = Leading(right);
    }
    if (a == 0 || b == 0 || b < a || a > max_page || b > max_page) return 0;
    if (pages.size() + static_cast<size_t>(b - a + 1) > kMaxListedPages) return 0;
    for (long long p = a; p <= b; ++p) pages.push_back(static_cast<int>(p));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (out) *out = std::move(pages);
  return static_cast<int>(out ? out->size() : pages.size());
}

}  // namespace paxabi

// Plain numbers from FORMAT( texts (writercommon/unformat.h).
#include "writercommon/unformat.h"

#include <algorithm>

#include "writercommon/lists.h"

namespace wc {

// Counts the characters between the V and the closing quote or parenthesis: FORMAT(N,"ZZ9V99")
// gives 2. Searching from the comma skips a V in the first argument; -1 makes InsertDecimalPoint
// leave the text alone.
int FormatDecimals(std::string_view edit) {
  size_t at = edit.find("FORMAT(");
  if (at == std::string_view::npos) return -1;
  size_t comma = edit.find(',', at);
  if (comma == std::string_view::npos) return -1;
  size_t vee = edit.find('V', comma);
  if (vee == std::string_view::npos) return -1;
  size_t end = edit.find_first_of("\")", vee + 1);
  return static_cast<int>((end == std::string_view::npos ? edit.size() : end) - vee - 1);
}

void InsertDecimalPoint(std::string& text, int decimals) {
  if (decimals < 0 || text.find('.') != std::string::npos) return;
  const size_t d = static_cast<size_t>(decimals);
  // A text shorter than the decimals stays as it is; one of equal length gets a leading point,
  // "45" with 2 becoming ".45".
  if (text.size() < d) return;
  std::string frac = text.substr(text.size() - d);
  std::replace(frac.begin(), frac.end(), ' ', '0');
  text = text.substr(0, text.size() - d) + "." + frac;
}

std::vector<std::string> ParseMinusMarks(std::string_view list) {
  std::vector<std::string> marks = SplitCommaList(list, kMaxMinusMarks);
  // PlainNumber compares two bytes at most, so the rest of a mark is dropped.
  for (std::string& m : marks) m.resize(std::min<size_t>(m.size(), 2));
  return marks;
}

std::string PlainNumber(std::string_view text, const std::vector<std::string>& marks) {
  std::string out;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') out.push_back(c);
  size_t lead = text.find_first_not_of(' ');
  // A blank text, or a number already led by a minus, needs no mark.
  if (lead == std::string_view::npos || out.rfind('-', 0) == 0) return out;
  const char first = text[lead];
  const char second = lead + 1 < text.size() ? text[lead + 1] : '\0';
  for (const std::string& mark : marks) {
    if (mark.empty()) continue;
    const char m2 = mark.size() > 1 ? mark[1] : '\0';
    if (mark[0] == first && m2 == second) {
      out.insert(out.begin(), '-');
      break;
    }
  }
  return out;
}

std::string UnformatNumber(std::string_view value, int decimals,
                           const std::vector<std::string>& marks) {
  if (value.empty()) return std::string();
  std::string t(value);
  // Must precede PlainNumber, which drops blanks: " 1 5" with 2 decimals becomes " 1.05", then
  // "1.05"; stripped first, it would end as ".15".
  InsertDecimalPoint(t, decimals);
  return PlainNumber(t, marks);
}

}  // namespace wc

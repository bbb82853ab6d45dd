// Numbers that a FORMAT( edit formula decorated (group separators, minus marks, an implied
// decimal point) made plain again: the preview's key-in and the CSV writer's FieldUnformat
// share this one routine.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wc {

// [Vuzed] MinusMark holds at most this many marks; the rest of the list is dropped.
constexpr size_t kMaxMinusMarks = 10;

// The decimals of an edit formula's FORMAT( picture: after the first "FORMAT(", the first ","
// after it and the first "V" after that, the characters after the V up to a double quote, a
// ")" or the end. -1 when one of the three is missing.
int FormatDecimals(std::string_view edit);
// When the text holds no "." and is at least `decimals` bytes long: its last `decimals` bytes
// become the fraction (blanks in them "0") after a ".". Otherwise the text stays.
void InsertDecimalPoint(std::string& text, int decimals);
// A MinusMark list: split at commas (SplitCommaList), the first kMaxMinusMarks entries, each cut
// to its first two bytes.
std::vector<std::string> ParseMinusMarks(std::string_view list);
// The digits, "." and "-" of a number text, in order; a "-" in front when the two bytes at its
// first non-blank byte are a minus mark (marks are compared as two bytes, a shorter one padded
// with NUL, so a one-byte mark matches only as the text's last byte) and the digits do not
// already start with "-".
std::string PlainNumber(std::string_view text, const std::vector<std::string>& marks);
// An empty value stays empty; otherwise the decimal point of `decimals` (-1: none) goes in and
// the result is PlainNumber's.
std::string UnformatNumber(std::string_view value, int decimals,
                           const std::vector<std::string>& marks);

}  // namespace wc

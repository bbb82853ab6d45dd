// Shift-JIS (code page 932) text: lead bytes, cuts that never split a double-byte
// character, single-byte upper-casing, and conversion at the edges through iconv.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// 0x81-0x9F and 0xE0-0xFC start a double-byte character.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The JIS X 0208 code (row byte high, cell byte low) of a Shift-JIS double-byte character, by
// the standard arithmetic, each byte of the result taken modulo 256. Only a lead byte and a
// trail byte make a code of the table; for other bytes the arithmetic runs all the same and
// callers check the range they accept.
constexpr int SjisToJis(int lead, int trail) {
  int row = (lead - (lead < 0xA0 ? 0x70 : 0xB0)) * 2;
  int cell;
  if (trail < 0x9F) {
    row -= 1;
    cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  } else {
    cell = trail - 0x7E;
  }
  return ((row & 0xFF) << 8) | (cell & 0xFF);
}
// The Shift-JIS pair (lead byte high, trail byte low) of a JIS X 0208 code.
constexpr int JisToSjis(int jis) {
  int row = (jis >> 8) & 0xFF, cell = jis & 0xFF;
  int lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
  int trail = row % 2 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
  return (lead << 8) | trail;
}

// Length of the longest prefix of text that is at most max_bytes long and does not end
// inside a double-byte character. A lead byte at the very end of text counts as one byte.
size_t SjisCutLength(std::string_view text, size_t max_bytes);

// Whether byte offset pos of text is the trail byte of a double-byte character.
bool SjisIsTrailAt(std::string_view text, size_t pos);
// The first place of what in text that begins a character (never a trail byte, so the "}/"
// inside "\x83}/" is not found); npos when none.
size_t SjisFind(std::string_view text, std::string_view what);

// Upper-cases a-z only; bytes of double-byte characters are left as they are.
std::string SjisUpper(std::string_view text);
// The same, in place (no copy).
void SjisUpperInPlace(std::string* text);
void SjisUpperInPlace(char* text, size_t n);  // the same on n bytes
// Case-insensitive comparison of single-byte letters; double-byte characters compare exactly.
bool SjisEqualNoCase(std::string_view a, std::string_view b);
int SjisCompareNoCase(std::string_view a, std::string_view b);

// Conversion through iconv's CP932. Characters that the target cannot hold become '?'
// (or U+FFFD / a geta mark where that is the convention of the target); nothing is dropped.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);
std::string SjisToEuc(std::string_view sjis);
std::string EucToSjis(std::string_view euc);
// Text of another character set (an iconv name: "UTF-8", "UTF-16LE", "EUC-JP", ...) to
// Shift-JIS, and Shift-JIS to it: the border to databases. A character the target cannot
// hold, or a sequence not valid in the source, becomes '?' whole (never a cut byte) and is
// counted in *replaced; nullopt when iconv does not know the character set.
std::optional<std::string> ToSjis(std::string_view text, const char* charset, int* replaced);
std::optional<std::string> FromSjis(std::string_view sjis, const char* charset, int* replaced);
// Whether an iconv name means Shift-JIS as the system holds it (CP932 and its other names).
bool IsSjisCharset(std::string_view charset);
// Strict forms: nullopt when a byte sequence is not valid in the source encoding.
std::optional<std::string> SjisToUtf8Strict(std::string_view sjis);
std::optional<std::string> Utf8ToSjisStrict(std::string_view utf8);

}  // namespace plat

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

// Length of the longest prefix of text that is at most max_bytes long and does not end
// inside a double-byte character. A lead byte at the very end of text counts as one byte.
size_t SjisCutLength(std::string_view text, size_t max_bytes);

// Whether byte offset pos of text is the trail byte of a double-byte character.
bool SjisIsTrailAt(std::string_view text, size_t pos);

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

// Encoders of the two-width symbologies: NW-7 (Codabar), Code 39 with and without its check
// character, and ITF. Patterns are the published ones, written as strings of '0' (narrow)
// and '1' (wide) per element, bars first.
#include <cstring>

#include "pattern.h"

namespace barlib {
namespace {

// Turns text into a run of narrow and wide element codes, with bars at even positions and spaces
// or gaps at odd ones. Each encoder looks up its characters' width strings in a table and appends
// the elements to out->codes. NW-7 and Code 39 put one gap between characters; ITF interleaves
// digit pairs and needs none. Data outside the set returns 1; codes may then be partly filled,
// while text keeps its old value.
constexpr char kNw7Set[] = "0123456789-$./:+abcd";
// 7 elements each: bar space bar space bar space bar.
constexpr const char* kNw7Widths[20] = {"0000011", "0000110", "0001001", "1100000", "0010010",
                                        "1000010", "0100001", "0100100", "0110000", "1001000",
                                        "0001100", "0011000", "1010100", "1010001", "1000101",
                                        "0010101", "0011010", "0101001", "0001011", "0001110"};

// Check values follow this order; '*' (43) is the start/stop character.
constexpr char kCode39Set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr const char* kCode39Widths[44] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100"};

constexpr const char* kItfWidths[10] = {"00110", "10001", "01001", "11000", "00101",
                                        "10100", "01100", "00011", "10010", "01010"};

// Gives the position of c in the first set_len characters, or -1. Callers shorten set_len to keep
// the closing NUL, or the '*' as well, out of the search.
int IndexIn(const char* set, size_t set_len, char c) {
  if (c == '\0') return -1;
  const void* p = std::memchr(set, c, set_len);
  return p ? static_cast<int>(static_cast<const char*>(p) - set) : -1;
}

// Appends one character's elements; position parity decides bar or space.
void AppendWidths(const char* widths, std::vector<uint8_t>* codes) {
  for (size_t i = 0; widths[i]; ++i) {
    bool bar = (codes->size() % 2) == 0;
    bool wide = widths[i] == '1';
    codes->push_back(bar ? (wide ? kWideBar : kNarrowBar) : (wide ? kWideSpace : kNarrowSpace));
  }
}

}  // namespace

int EncodeNw7(const std::string& data, Pattern* out) {
  if (data.empty()) return 1;
  out->codes.clear();
  out->codes.reserve(data.size() * 8);
  for (size_t i = 0; i < data.size(); ++i) {
    int k = IndexIn(kNw7Set, sizeof kNw7Set - 1, data[i]);
    if (k < 0) return 1;
    // A character has 7 elements, so the gap brings the count to 8 and the next character starts
    // on a bar again. Two characters give 7 + 1 + 7 = 15 codes.
    if (i > 0) out->codes.push_back(kGap);
    AppendWidths(kNw7Widths[k], &out->codes);
  }
  out->text = data;
  out->check = 0;
  return 0;
}

int EncodeCode39(const std::string& data, bool with_check, Pattern* out) {
  if (data.empty()) return 1;
  std::string symbols = "*";
  int sum = 0;
  for (char c : data) {
    // '*' is in the table only as start/stop: the data may not carry it.
    int k = IndexIn(kCode39Set, sizeof kCode39Set - 2, c);
    if (k < 0) return 1;
    sum += k;
    symbols += c;
  }
  out->check = 0;
  if (with_check) {
    // The remainder is 0-42, so the check is never '*'. For "AB" the sum is 10 + 11 = 21, the
    // check 'L' and the symbols "*ABL*".
    char check = kCode39Set[sum % 43];
    symbols += check;
    out->check = static_cast<unsigned char>(check);
  }
  symbols += '*';
  out->codes.clear();
  out->codes.reserve(symbols.size() * 10);
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) out->codes.push_back(kGap);
    AppendWidths(kCode39Widths[IndexIn(kCode39Set, sizeof kCode39Set - 1, symbols[i])],
                 &out->codes);
  }
  out->text = symbols;
  return 0;
}

int EncodeItf(const std::string& data, Pattern* out) {
  if (data.empty()) return 1;
  for (char c : data)
    if (c < '0' || c > '9') return 1;
  // Digits are coded in pairs, so an odd count gets a leading zero: "123" becomes "0123", which
  // takes 4 + 4 * 5 + 3 = 27 codes.
  std::string digits = data.size() % 2 ? "0" + data : data;
  out->codes.clear();
  out->codes.reserve(digits.size() * 5 + 7);
  AppendWidths("0000", &out->codes);
  for (size_t i = 0; i < digits.size(); i += 2) {
    const char* a = kItfWidths[digits[i] - '0'];
    const char* b = kItfWidths[digits[i + 1] - '0'];
    // The first digit of a pair sets the five bars, the second the five spaces. Ten codes per pair
    // keep the next pair, and the stop pattern, starting on a bar.
    for (int k = 0; k < 5; ++k) {
      out->codes.push_back(a[k] == '1' ? kWideBar : kNarrowBar);
      out->codes.push_back(b[k] == '1' ? kWideSpace : kNarrowSpace);
    }
  }
  AppendWidths("100", &out->codes);
  out->text = digits;
  out->check = 0;
  return 0;
}

}  // namespace barlib

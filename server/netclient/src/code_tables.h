// EUC-JP <-> Shift_JIS conversion through six lookup tables (264,192 bytes, the layout of
// netclient.euc), and the choice of code set from QZRLANG.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ncl {

constexpr size_t kCodeTablesSize = 264192;

// Builds the tables and lays the table file over them (its first bytes, when it exists).
void BuildConversionTables(const std::string& euc_file);
// Converts a NUL-terminated text; the output never splits an input sequence cut short by
// the terminator (such a byte emits "?").
std::string EucToSjis(const char* text);
std::string SjisToEuc(const char* text);
// Bytes of the EUC-JP character that starts with byte b: 8E and a kana byte, 8F and two
// bytes of the supplement, A1-FE and one more byte; any other byte stands alone.
constexpr size_t EucCharLength(unsigned char b) {
  return b == 0x8F ? 3 : b == 0x8E || (b >= 0xA1 && b <= 0xFE) ? 2 : 1;
}
// "sjis" or "euc" as QZRLANG writes it; "sjis" otherwise.
std::string LangOfEnvironment();
// The table block (for tests).
const uint8_t* CodeTables();

}  // namespace ncl

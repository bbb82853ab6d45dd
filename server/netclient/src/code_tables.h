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
// "sjis" or "euc" as QZRLANG writes it; "sjis" otherwise.
std::string LangOfEnvironment();
// The table block (for tests).
const uint8_t* CodeTables();

}  // namespace ncl

// The CSV writer of csvout: every composed page as rows of delimited values in a file of its
// own (csv_rows.h turns the page into records; this writer collects the page, names, opens,
// writes and closes the files, and edits the values).
#pragma once
#include <string>
#include <string_view>

#include "engine/writer.h"

namespace csv {

// The writer's operation table (csvout's descriptor names it).
const engine::WriterOps& CsvWriterOps();

// The export of csvout: the file name, level and mode for the next file opened.
int SetCSVFileName(const char* file_name, int level, int mode);
// A printer switch ends the session's job without the writer's job end: the open file is
// closed whole (it would otherwise stay a work file when the back-end is unloaded).
void CloseAtPrinterSwitch();
// The full name of the CSV file opened last in this process ("" before the first).
const std::string& LastCSVFileName();

// The characters file names cannot hold become their full-width forms; double-byte
// characters are copied whole.
std::string CheckFileName(std::string_view name);
// ReplaceDelimiterWith: "Delimiter" leaves the value, "DoubleQuotation" quotes a value that
// holds the delimiter (quotes inside doubled), any other text replaces each delimiter. The
// scan goes by character, so a second byte equal to the delimiter is no delimiter.
std::string ReplaceDelimiter(std::string_view value, char delimiter, std::string_view with);

// The save dialog's delimiter box: the hexadecimal number at the start of the text ("2C" is
// 44; "zz" and "" are 0; reading stops at the first other character).
int HexPrefix(const std::string& text);

}  // namespace csv

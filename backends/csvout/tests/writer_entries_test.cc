// The back-end's entries in the test's process: a row table that cannot grow gives status -10
// and no rows for that page, and the next page is written again; a printer switch closes the
// job's file whole; the dialog's delimiter box read as hexadecimal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "csvwriter/csv_rows.h"
#include "csvwriter/csv_writer.h"
#include "testing/temp_home.h"

extern "C" {
int InitPrinter(int dc, void* messages);
int AllocInitialize(const char* form);
int from1A(int length, char* text);
int Start_End_Signal(int type);
int GetStatus();
int DeAlloc();
int SetCSVFileName(const char* file_name, int level, int mode);
}

namespace {

class CsvWriterEntries : public paxtest::HomeTest {
 protected:
  void Load() {
    home.WriteFile("g.frm",
                   "Page 2 0 0 0 0 0 1 1 \"g\" \"g\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
                   "Field 1 A 0 20 1 1 1 1 850 0 250 520 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                   "\"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
    ASSERT_EQ(InitPrinter(0, nullptr), 1);
    SetCSVFileName(home.Path("g.csv").c_str(), 0, 1);
    Start_End_Signal(0);
    ASSERT_EQ(AllocInitialize(home.Path("g.frm").c_str()), 1);
    Send("/{READ " + home.Path("g.frm") + "}/");
    Send("/{MODE R}/");
  }
  int Send(const std::string& text) {
    std::string copy = text + "\r\n";
    from1A(static_cast<int>(copy.size()), copy.data());
    return GetStatus();
  }
  int Page(const std::string& value) {
    Send("/{FDID A}/");
    Send(value);
    return Send("/{EOFD}/");
  }
};

TEST_F(CsvWriterEntries, RowTableThatCannotGrowGivesMinus10) {
  ASSERT_NO_FATAL_FAILURE(Load());
  csv::SetRowTableLimitForTest(0);
  EXPECT_EQ(Page("lost"), -10);
  csv::SetRowTableLimitForTest(SIZE_MAX);
  EXPECT_EQ(Page("kept"), 0);
  Start_End_Signal(1);
  DeAlloc();
  EXPECT_EQ(paxtest::ReadAll(home.Path("g.csv")).find("kept"), 0u);
  EXPECT_EQ(paxtest::ReadAll(home.Path("g.csv")).find("lost"), std::string::npos);
}

TEST_F(CsvWriterEntries, PrinterSwitchClosesTheFile) {
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_EQ(Page("switched"), 0);
  EXPECT_EQ(paxtest::ReadAll(home.Path("g.csv")), "");  // still the work file's
  Start_End_Signal(2);
  DeAlloc();
  EXPECT_EQ(paxtest::ReadAll(home.Path("g.csv")), "switched\r\n");
}

TEST(CsvDialogBox, DelimiterAsHexadecimal) {
  const std::pair<const char*, int> cases[] = {{"2C", 44}, {"2c", 44}, {"09", 9}, {"zz", 0},
                                               {"", 0},    {"7G", 7},  {"FF", 255}};
  for (const auto& [text, value] : cases) EXPECT_EQ(csv::HexPrefix(text), value) << text;
}

}  // namespace

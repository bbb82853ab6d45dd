// libcsvout.so through the print API, as an application prints: a ruled table form with
// texts and fields, KyInit with [Printer] Device=CSV, KySetCSVFileName, the field data, KyEndPage
// and KyQuit. Python's csv module (cp932, newline='') reads every file back; `file`, iconv and
// csvkit's csvclean check the dialect of one of them; nothing reaches the printer's port.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "printapi/attributes.h"
#include "printapi/job_calls.h"
#include "printapi/page_calls.h"
#include "printapi/pm_calls.h"
#include "platform/sjis.h"
#include "printapi/printapi.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace killpoints {
void Arm(long n);  // kill_points.cc
}

namespace {

// A table in a box frame (200,400)-(2300,700): rows split at y 500 and 600, columns at x 900
// and 1600; row 3 has one more rule at x 550 inside its first column. A title above the frame,
// a header row of texts, two rows of fields. `adjust` is the Page line's print adjustment.
std::string GridForm(int adjust_x = 0, int adjust_y = 0) {
  auto field = [](int n, const char* name, int x, int y, int end) {
    return "Field " + std::to_string(n) + " " + name + " 0 20 1 1 1 1 " + std::to_string(end) +
           " 0 " + std::to_string(x) + " " + std::to_string(y) +
           " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  };
  auto text = [](const char* t, int x, int y, int end) {
    return "Text 0 1 1 1 1 " + std::to_string(end) + " 0 " + std::to_string(x) + " " +
           std::to_string(y) + " 105 0 0 0 0 0 0 0 0 0 0 \"" + t + "\" \"1\"\n";
  };
  auto line = [](int x1, int y1, int x2, int y2) {
    return "Line 0 1 0 " + std::to_string(x1) + " " + std::to_string(y1) + " " +
           std::to_string(x2) + " " + std::to_string(y2) + " 0 \"1\" 0 0\n";
  };
  std::string f = "Page 2 0 0 0 " + std::to_string(adjust_x) + " " + std::to_string(adjust_y) +
                  " 1 1 \"grid\" \"grid\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n";
  f += "Box 0 1 0 0 1 200 400 2300 700 0 0 0 0 \"1\" 0 0 0\n";
  f += line(200, 500, 2300, 500) + line(200, 600, 2300, 600);
  f += line(900, 400, 900, 700) + line(1600, 400, 1600, 700) + line(550, 600, 550, 700);
  f += text("TITLE", 250, 200, 2000);
  f += text("\x95\x69\x96\xBC", 250, 420, 850) + text("QTY", 950, 420, 1550) +
       text("AMOUNT", 1650, 420, 2250);
  f += field(1, "NAME2", 250, 520, 850) + field(2, "QTY2", 950, 520, 1550) +
       field(3, "AMT2", 1650, 520, 2250);
  f += field(4, "CODE3", 250, 620, 500) + field(5, "NAME3", 600, 620, 850) +
       field(6, "QTY3", 950, 620, 1550) + field(7, "AMT3", 1650, 620, 2250);
  return f;
}

struct Field {
  const char* name;
  std::string text;
};
using Page = std::vector<Field>;

const Page kPage = {{"NAME2", "\x83\x8A\x83\x93\x83\x53"}, {"QTY2", "2"}, {"AMT2", "1000"},
                    {"CODE3", "C3"}, {"NAME3", "pear"}, {"AMT3", "30"}};

class CsvApi : public paxtest::HomeTest {
 protected:
  // [CSV] keys; the printer is a WIN.INI printer whose port is a file, so anything spooled
  // would show there.
  void Settings(const std::string& csv_keys, const std::string& port = "") {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=CSV\nOutput=Printer\nPrinter=CsvPort\n"
                                  "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n[CSV]\n" +
                                      csv_keys);
    home.WriteIni("WIN.INI", "[Devices]\nCsvPort=RAW," +
                                 (port.empty() ? "FILE:" + home.Path("port.prn") : port) + "\n");
  }
  // One job: the pages on form (written as grid.frm), commands after each page.
  struct Job {
    std::string form = GridForm();
    std::vector<Page> pages = {kPage};
    std::string csv_name;  // KySetCSVFileName when not empty
    int level = 2, mode = 1;
    std::vector<std::string> after_page;  // KyComout after every page
    std::vector<std::string> attributes;  // KyGetAttribute "$spoolfilename$" after every page
  };
  int Run(Job& job) {
    home.WriteFile("grid.frm", job.form);
    int h = KyInit();
    EXPECT_GT(h, 0);
    if (!job.csv_name.empty()) {
      EXPECT_EQ(KySetCSVFileName(h, job.csv_name.c_str(), job.level, job.mode), 0);
    }
    int status = 0;
    for (const Page& page : job.pages) {
      EXPECT_EQ(KySetForm(h, home.Path("grid.frm").c_str(), 1), 0);
      for (const Field& f : page) KysOut(h, f.name, f.text.c_str());
      int s = KyEndPage(h);
      if (status == 0) status = s;
      for (const std::string& c : job.after_page) KyComout(h, c.c_str());
      char out[256] = {};
      KyGetAttribute(h, "$spoolfilename$", "", out);
      job.attributes.push_back(out);
    }
    EXPECT_EQ(KyQuit(h), 0);
    return status;
  }
  // The rows Python's csv reads, each cell stripped of the blanks the layout gave it, as
  // "a|b|c" lines.
  std::string Rows(const std::string& path, char delimiter = ',') {
    const std::string script =
        "import csv,sys\n"
        "for r in csv.reader(open(sys.argv[1],encoding='cp932',newline=''),"
        "delimiter=sys.argv[2]):\n"
        "  print('|'.join(c.strip() for c in r))\n";
    paxtest::ToolResult r = paxtest::RunTool(
        {"python3", "-c", script, path, std::string(1, delimiter)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
};

// The Japanese texts as Python prints them (UTF-8).
const std::string kHinmei = "\xE5\x93\x81\xE5\x90\x8D";             // 品名
const std::string kRingo = "\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xB4";  // リンゴ

TEST_F(CsvApi, LevelsAndModesReadBack) {
  struct Case {
    const char* name;
    int level, mode;
    const char* keys;
    std::string rows;
  };
  const Case cases[] = {
      // Rules ignored: every row as its values; all padded to the widest (4 values).
      {"Level0Mode1", 0, 1, "",
       "TITLE|||\n" + kHinmei + "|QTY|AMOUNT|\n" + kRingo + "|2|1000|\nC3|pear||30\n"},
      // Fields only: the rows without a field are not written.
      {"Level0Mode0", 0, 0, "", kRingo + "|2|1000|\nC3|pear||30\n"},
      // An empty field dropped: level 0 closes up, level 1 keeps its cell by the rules.
      {"Level0NoDataDropped", 0, 0, "NoDataField=False\n", kRingo + "|2|1000\nC3|pear|30\n"},
      {"Level1NoDataDropped", 1, 0, "NoDataField=False\n",
       kRingo + "|2|1000|\nC3|pear||30\n"},
      // Level 2: the rule at x 900 stands in the third column of every row of the frame.
      {"Level2Mode1", 2, 1, "",
       "TITLE|||\n" + kHinmei + "||QTY|AMOUNT\n" + kRingo + "||2|1000\nC3|pear||30\n"},
      // Level 2 writes every row, also those of texts only in mode 0: records without values.
      {"Level2Mode0", 2, 0, "NoDataField=False\n", "|||\n|||\n" + kRingo + "||2|1000\nC3|pear||30\n"},
      {"Level3WritesNothing", 3, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.keys);
    Job job;
    job.csv_name = home.Path(std::string(c.name) + ".csv");
    job.level = c.level, job.mode = c.mode;
    EXPECT_EQ(Run(job), 0);
    ASSERT_TRUE(access(job.csv_name.c_str(), F_OK) == 0);
    EXPECT_EQ(Rows(job.csv_name), c.rows);
    EXPECT_EQ(paxtest::ReadAll(home.Path("port.prn")), "") << "nothing spooled";
  }
}

// The dialect as the outside tools see it: CR LF records, clean code page 932, no odd row.
TEST_F(CsvApi, DialectCheckedByTools) {
  Settings("");
  Job job;
  job.csv_name = home.Path("t.csv");
  job.pages = {kPage, kPage};
  ASSERT_EQ(Run(job), 0);
  std::string bytes = paxtest::ReadAll(job.csv_name);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // file(1)'s CSV test would name the file "CSV text" without its line ends.
  paxtest::ToolResult f = paxtest::RunTool({"file", "-e", "csv", job.csv_name});
  EXPECT_NE(f.out.find("CRLF"), std::string::npos) << f.out;
  paxtest::ToolResult i = paxtest::RunTool({"iconv", "-f", "CP932", "-t", "UTF-8", job.csv_name});
  EXPECT_EQ(i.exit_code, 0) << i.err;
  paxtest::ToolResult c = paxtest::RunTool({"csvclean", "-e", "cp932", "-n", job.csv_name});
  EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
  EXPECT_EQ(c.out, "No errors.\n") << c.err;
}

// One frame for all: the page's print adjustment moves the rules, texts and fields together,
// so an adjusted form writes the same records.
TEST_F(CsvApi, AdjustedFormKeepsColumns) {
  Settings("");
  Job plain;
  plain.csv_name = home.Path("plain.csv");
  ASSERT_EQ(Run(plain), 0);
  Job adjusted;
  adjusted.form = GridForm(400, 150);
  adjusted.csv_name = home.Path("adjusted.csv");
  ASSERT_EQ(Run(adjusted), 0);
  EXPECT_EQ(paxtest::ReadAll(adjusted.csv_name), paxtest::ReadAll(plain.csv_name));
}

TEST_F(CsvApi, DelimiterHandling) {
  struct Case {
    const char* name;
    const char* keys;
    char delimiter;
    std::string amount;  // the third cell of the first field row as read back
  };
  const Case cases[] = {
      // Quoted, with the quotes inside doubled: the reader gets the value back.
      {"DoubleQuotation", "ReplaceDelimiterWith=doublequotation\n", ',', "1,000 \"x\""},
      {"Removed", "ReplaceDelimiterWith=\n", ',', "1000 \"x\""},
      {"FullWidthComma", "ReplaceDelimiterWith=\x81\x43\n", ',', "1\xEF\xBC\x8C" "000 \"x\""},
      {"Tab", "Delimiter=9\n", '\t', "1,000 \"x\""},
  };
  // By character: the second bytes 0x7C of ポ and 0x5C of ソ are no delimiter "|".
  Settings("Delimiter=124\nReplaceDelimiterWith=/\n");
  Job job;
  job.csv_name = home.Path("bychar.csv");
  job.level = 0;
  job.pages = {{{"NAME2", "\x83\x7C|\x83\x5C"}, {"QTY2", "2"}}};
  ASSERT_EQ(Run(job), 0);
  EXPECT_NE(Rows(job.csv_name, '|').find("\xE3\x83\x9D/\xE3\x82\xBD|2|"), std::string::npos)
      << Rows(job.csv_name, '|');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.keys);
    Job job;
    job.csv_name = home.Path(std::string(c.name) + ".csv");
    job.level = 0;
    job.pages = {{{"NAME2", "a"}, {"QTY2", "2"}, {"AMT2", "1,000 \"x\""}}};
    ASSERT_EQ(Run(job), 0);
    std::string rows = Rows(job.csv_name, c.delimiter);
    EXPECT_NE(rows.find("a|2|" + c.amount + "|\n"), std::string::npos) << rows;
  }
}

// How a file is named, one case a folder of its own ("@" in the settings is that folder). The
// deterministic date is 2000-01-01.
TEST_F(CsvApi, FileNames) {
  struct Case {
    const char* name;
    std::string keys;
    std::string csv_name;                // KySetCSVFileName (relative to the folder), or ""
    std::vector<std::string> existing;   // files there before the job ("old")
    const char* doc_name;                // KySetDocName2, or null
    int pages;
    bool end_doc;                        // "/{ENDDOC}/" after every page
    bool in_folder;                      // the job runs with the folder as current directory
    std::vector<std::string> names;      // $SPOOLFILENAME$ after every page, relative
  };
  const std::string kDate = "20000101";
  const std::string kNine = "\x81\x8F\x81\x5E\x81\x46\x81\x96\x81\x48\x81\x68\x81\x83\x81\x84\x81\x62";
  const Case cases[] = {
      // list.csv there: list(1).csv; after "/{ENDDOC}" the next document searches from
      // list(1).csv, so list(1)(1).csv.
      {"FreeNames", "", "list.csv", {"list.csv"}, nullptr, 2, true, false,
       {"list(1).csv", "list(1)(1).csv"}},
      {"OverWrite", "FileOverWrite=True\n", "list.csv", {"list.csv"}, nullptr, 1, false, false,
       {"list.csv"}},
      // A name ending in the second byte 0x5C of a double-byte character is a file.
      {"SecondByte5C", "", "\x83\x5C", {}, nullptr, 1, false, false, {"\x83\x5C"}},
      // One file per page output, numbered from 1 after every job end.
      {"DivideFile", "DivideFile=True\n", "page.csv", {}, nullptr, 3, false, false,
       {"page0001.csv", "page0002.csv", "page0003.csv"}},
      {"DivideFileFreeName", "DivideFile=True\n", "page.csv", {"page0001.csv"}, nullptr, 2, false,
       false, {"page0001(1).csv", "page0002.csv"}},
      {"DivideFileAfterEndDoc", "DivideFile=True\n", "page.csv", {}, nullptr, 2, true, false,
       {"page0001.csv", "page0001(1).csv"}},
      // A folder: the date, the document name with the nine characters full-width, ".CSV".
      {"FolderAndDocName", "FileName=@/\n", "", {}, "a/b:c", 1, false, false,
       {kDate + "a\x81\x5E" "b\x81\x46" "c.CSV"}},
      {"NineCharacters", "FileName=@/\n", "", {}, "\\/:*?\"<>|", 1, false, false,
       {kDate + kNine + ".CSV"}},
      {"NoDocName", "FileName=@/\n", "", {}, nullptr, 1, false, false,
       {kDate + "Paxmere for Report\x88\xF3\x8D\xFC.CSV"}},
      // No name at all: the current folder.
      {"CurrentFolder", "", "", {}, "doc", 1, false, true, {kDate + "doc.CSV"}},
  };
  setenv("PAXMERE_DETERMINISTIC", "1", 1);
  char cwd[4096] = {};
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  home.WriteFile("grid.frm", GridForm());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = home.Path(c.name);
    mkdir(dir.c_str(), 0700);
    std::string keys = c.keys;
    if (size_t at = keys.find('@'); at != std::string::npos) keys.replace(at, 1, dir);
    Settings(keys);
    for (const std::string& f : c.existing) home.WriteFile(std::string(c.name) + "/" + f, "old\r\n");
    if (c.in_folder) {
      ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    int h = KyInit();
    ASSERT_GT(h, 0);
    if (!c.csv_name.empty()) KySetCSVFileName(h, (dir + "/" + c.csv_name).c_str(), 2, 1);
    if (c.doc_name) KySetDocName2(h, c.doc_name);
    std::vector<std::string> names;
    for (int p = 0; p < c.pages; ++p) {
      KySetForm(h, home.Path("grid.frm").c_str(), 1);
      KysOut(h, "NAME2", "pear");
      EXPECT_EQ(KyEndPage(h), 0);
      if (c.end_doc) KyComout(h, "/{ENDDOC}/");
      char out[256] = {};
      KyGetAttribute(h, "$spoolfilename$", "", out);
      names.push_back(std::string(out).substr(std::min(dir.size() + 1, strlen(out))));
    }
    EXPECT_EQ(KyQuit(h), 0);
    if (c.in_folder) {
      ASSERT_EQ(chdir(cwd), 0);
    }
    EXPECT_EQ(names, c.names);
    for (const std::string& n : c.names)
      EXPECT_NE(paxtest::ReadAll(dir + "/" + n).find("pear"), std::string::npos) << n;
    // An existing file is replaced only with FileOverWrite.
    for (const std::string& f : c.existing)
      EXPECT_EQ(paxtest::ReadAll(dir + "/" + f) == "old\r\n", c.keys.find("FileOverWrite") ==
                                                                    std::string::npos)
          << f;
  }
  unsetenv("PAXMERE_DETERMINISTIC");
}

// A numeric field with a FORMAT( edit formula, right-aligned in 12 bytes: printed with its
// separators and blanks; FieldUnformat writes the plain number, FieldEditStyle 2 lays every
// field out left-aligned.
TEST_F(CsvApi, UnformatAndEditStyle) {
  const std::string form =
      "Page 2 0 0 0 0 0 1 1 \"u\" \"u\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
      "Field 1 AMT 0 12 1 1 1 1 1200 0 250 520 105 0 0 0 0 0 0 0 0 0 0 1 "
      "\"FORMAT(AMT, \"\"Z,ZZZ,ZZ9\"\")\" \"\" \"\" \"1\" -1 0 1 0 0 0 0 \"\" 0 0\n";
  struct Case {
    const char* name;
    const char* keys;
    const char* value;
    std::string cell;  // as read back, blanks kept
  };
  const Case cases[] = {
      {"AsPrinted", "ReplaceDelimiterWith=DoubleQuotation\n", "1234567", "   1,234,567"},
      {"Unformatted", "FieldUnformat=True\n", "1234567", "1234567"},
      {"LeftAligned", "ReplaceDelimiterWith=DoubleQuotation\nFieldEditStyle=2\n", "1234567",
       "1,234,567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.keys);
    Job job;
    job.form = form;
    job.csv_name = home.Path(std::string(c.name) + ".csv");
    job.level = 0;
    job.pages = {{{"AMT", c.value}}};
    ASSERT_EQ(Run(job), 0);
    paxtest::ToolResult r = paxtest::RunTool(
        {"python3", "-c",
         "import csv,sys\nprint(next(csv.reader(open(sys.argv[1],encoding='cp932',newline='')))"
         "[0].rstrip())",
         job.csv_name});
    EXPECT_EQ(r.out, c.cell + "\n");
  }
}

// Every copy writes its records again; PaperSizeCheck drops what lies off the paper.
TEST_F(CsvApi, CopiesAndPaperSize) {
  std::string two = GridForm();
  two.replace(two.find(" 1 1 \"grid\""), 5, " 2 1");
  Settings("");
  Job copies;
  copies.form = two;
  copies.csv_name = home.Path("copies.csv");
  copies.level = 0, copies.mode = 0;
  ASSERT_EQ(Run(copies), 0);
  EXPECT_EQ(Rows(copies.csv_name), kRingo + "|2|1000|\nC3|pear||30\n" + kRingo +
                                       "|2|1000|\nC3|pear||30\n");
  // PaperSizeCheck drops what lies wholly off the paper: right of A4 (3307 dots wide); right
  // of or below continuous paper, as wide as the Page line's width in 0.1 mm (2540: 10 inches,
  // 4000 dots) and as long as its length in lines of 1/6 inch (66: 11 inches, 4400 dots).
  auto field = [](int n, const char* name, int x, int y) {
    return "Field " + std::to_string(n) + " " + name + " 0 8 1 1 1 1 " + std::to_string(x + 200) +
           " 0 " + std::to_string(x) + " " + std::to_string(y) +
           " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  };
  struct Case {
    const char* name;
    std::string form;
    Page page;
    std::vector<std::string> kept, dropped;  // with PaperSizeCheck on; off keeps all
  };
  const Case cases[] = {
      {"A4", GridForm() + field(8, "OFF", 4000, 1000), {{"OFF", "far"}}, {}, {"far"}},
      {"Continuous",
       "Page 7 0 0 0 0 0 1 1 \"c\" \"c\" 0 0 66 \"\" 0 0 0 0 2540 0 0 \"\" -1 0\n" +
           field(1, "IN", 3700, 520) + field(2, "RIGHT", 4100, 520) + field(3, "BELOW", 250, 4450),
       {{"IN", "in"}, {"RIGHT", "right"}, {"BELOW", "below"}},
       {"in"},
       {"right", "below"}},
      // Without measures: fanfold paper of 381 mm (6000 dots) by 11 inches.
      {"ContinuousWithoutMeasures",
       "Page 7 0 0 0 0 0 1 1 \"c\" \"c\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"\" -1 0\n" +
           field(1, "IN", 5700, 4300) + field(2, "RIGHT", 6100, 520) +
           field(3, "BELOW", 250, 4450),
       {{"IN", "in"}, {"RIGHT", "right"}, {"BELOW", "below"}},
       {"in"},
       {"right", "below"}},
  };
  for (const Case& c : cases)
    for (bool check : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (check ? " checked" : " unchecked"));
      Settings(check ? "" : "PaperSizeCheck=False\n");
      Job job;
      job.form = c.form;
      job.csv_name = home.Path(std::string(c.name) + (check ? "_check.csv" : "_nocheck.csv"));
      job.level = 0, job.mode = 0;
      job.pages = {c.page};
      ASSERT_EQ(Run(job), 0);
      const std::string rows = Rows(job.csv_name);
      for (const std::string& v : c.kept) EXPECT_NE(rows.find(v), std::string::npos) << rows;
      for (const std::string& v : c.dropped)
        EXPECT_EQ(rows.find(v) != std::string::npos, !check) << v << " in " << rows;
    }
}

// Pictures, barcodes and QR codes leave no trace: a form picture, a barcode field and a QR
// code of its data add no value, no cell and no status to the records.
TEST_F(CsvApi, PicturesBarcodesAndQrCodesLeaveNoTrace) {
  Settings("");
  home.WriteFile("LOGO.BMP", paxtest::ReadAll(paxtest::SourcePath("samples/forms/LOGO.BMP")));
  Job job;
  job.form = GridForm() + "Bitmap 1000 150 600 300 \"" + home.Path("LOGO.BMP") + "\" \"1\" 0 0\n" +
             "Field 20 BC 16 40 1 1 1 1 1300 0 200 3540 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
             "\"1\" -1 0 2 0 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n"
             "QRCode 1500 3520 320 320 2 1 0 0 0 0 2C BC 0 0 null null 6,18\n";
  job.csv_name = home.Path("traceless.csv");
  job.level = 0, job.mode = 0;
  job.pages = {kPage};
  job.pages[0].push_back({"BC", "BARDATA"});
  ASSERT_EQ(Run(job), 0);
  EXPECT_EQ(Rows(job.csv_name), kRingo + "|2|1000|\nC3|pear||30\n");
}

// Which objects are rules: two rules between the values A and B leave an empty cell at level 1.
// A dashed pair counts with BrokenLine only; a painted box without a frame counts with
// PaintBox (its left and right sides).
TEST_F(CsvApi, RulesFromObjects) {
  const std::string page = "Page 2 0 0 0 0 0 1 1 \"r\" \"r\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n";
  const std::string fields =
      "Field 1 A 0 4 1 1 1 1 450 0 250 520 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 "
      "0 0 \"\" 0 0\n"
      "Field 2 B 0 4 1 1 1 1 1150 0 950 520 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 "
      "0 0 0 \"\" 0 0\n";
  const std::string dashed = "Line 1 1 0 500 500 500 600 0 \"1\" 0 0\nLine 1 1 0 700 500 700 600 0 \"1\" 0 0\n";
  const std::string painted = "Box 0 1 0 17 0 500 500 700 600 0 0 0 50 \"1\" 0 0 0\n";
  struct Case {
    const char* name;
    std::string objects;
    const char* keys;
    const char* row;
  };
  const Case cases[] = {
      {"DashedIgnored", dashed, "", "A|B\n"},
      {"DashedWithBrokenLine", dashed, "BrokenLine=True\n", "A||B\n"},
      {"PaintedBoxSides", painted, "", "A||B\n"},
      {"PaintedBoxWithoutPaintBox", painted, "PaintBox=False\n", "A|B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.keys);
    Job job;
    job.form = page + c.objects + fields;
    job.csv_name = home.Path(std::string(c.name) + ".csv");
    job.level = 1, job.mode = 0;
    job.pages = {{{"A", "A"}, {"B", "B"}}};
    ASSERT_EQ(Run(job), 0);
    EXPECT_EQ(Rows(job.csv_name), c.row);
  }
}

// A multi-line field (its text moved there from a field by a Move) takes its place like a
// field; in mode 0 it is a value too.
TEST_F(CsvApi, MultiLineField) {
  Settings("NoDataField=False\n");
  Job job;
  job.form = GridForm() +
             "Field 8 SRC 0 20 1 1 1 1 850 0 250 900 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
             "\"1\" -1 0 0 0 0 0 0 \"\" 0 0\n"
             "mField 1 NOTE 0 20 1 1 1 1 2250 0 1650 220 105 0 0 0 0 0 0 0 0 0 0 0 \"1\" 0 0 0 0 0 "
             "0 0 0\n"
             "Move \"SRC\" 1 4 \"NOTE\" \"1\"\n";
  job.csv_name = home.Path("m.csv");
  job.level = 0, job.mode = 0;
  job.pages = {{{"NAME2", "x"}, {"SRC", "memo"}}};
  ASSERT_EQ(Run(job), 0);
  // The source field keeps what the Move left of it (blanks), a value of its own row.
  EXPECT_EQ(Rows(job.csv_name), "memo\nx\n\n");
}

// An item is as tall as its character size in dots, truncated, times its vertical
// magnification, truncated again: 10 points doubled are 55 x 2 = 110 dots (not 111), so a
// value 111 dots below the first starts a row of its own.
TEST_F(CsvApi, ItemHeightTruncatedBeforeTheMagnification) {
  auto field = [](int n, const char* name, int tate, int x, int y, int size) {
    return "Field " + std::to_string(n) + " " + name + " 0 8 " + std::to_string(tate) +
           " 1 1 1 " + std::to_string(x + 500) + " 0 " + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(size) +
           " 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  };
  const struct {
    int y;
    const char* rows;
  } cases[] = {{510, "A|B\n"}, {511, "A\nB\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    Settings("");
    Job job;
    job.form = "Page 2 0 0 0 0 0 1 1 \"h\" \"h\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n" +
               field(1, "A", 2, 200, 400, 100) + field(2, "B", 1, 900, c.y, 105);
    job.csv_name = home.Path("h" + std::to_string(c.y) + ".csv");
    job.level = 0, job.mode = 0;
    job.pages = {{{"A", "A"}, {"B", "B"}}};
    ASSERT_EQ(Run(job), 0);
    EXPECT_EQ(Rows(job.csv_name), c.rows);
  }
}

// Every occurrence of a repeated field takes its own cell: its box moves whole with the
// repeat, the end of its text too, so the rules between occurrences stay between them (the
// empty second occurrence an empty value).
TEST_F(CsvApi, RepeatedOccurrencesInTheirOwnCells) {
  const std::string page =
      "Page 2 0 0 0 0 0 1 1 \"r\" \"r\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n";
  auto field = [](int end, int direction, int x, int y, int repeatDir, int pitch) {
    return "Field 1 R 0 4 1 1 1 1 " + std::to_string(end) + " " + std::to_string(direction) + " " +
           std::to_string(x) + " " + std::to_string(y) +
           " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 2 " +
           std::to_string(repeatDir) + " " + std::to_string(pitch) + " \"\" 0 0\n";
  };
  struct Case {
    const char* name;
    std::string objects;
    int level;
    const char* rows;
  };
  const Case cases[] = {
      // Across a frame with rules at x 650 and 1150: three cells of one row.
      {"AcrossTheRules",
       "Box 0 1 0 0 1 100 400 2300 600 0 0 0 0 \"1\" 0 0 0\n"
       "Line 0 1 0 650 400 650 600 0 \"1\" 0 0\n"
       "Line 0 1 0 1150 400 1150 600 0 \"1\" 0 0\n" +
           field(600, 0, 200, 450, 0, 500),
       1, "a||c\n"},
      // Vertical writing repeated down the page: three rows.
      {"DownInVerticalWriting", field(480, 1, 200, 420, 1, 100), 0, "a\n\nc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings("");
    home.WriteFile("r.frm", page + c.objects);
    const std::string csv = home.Path(std::string(c.name) + ".csv");
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KySetCSVFileName(h, csv.c_str(), c.level, 0), 0);
    EXPECT_EQ(KySetForm(h, home.Path("r.frm").c_str(), 1), 0);
    KysOutn(h, "R", 1, "a");
    KysOutn(h, "R", 3, "c");
    EXPECT_EQ(KyEndPage(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    EXPECT_EQ(Rows(csv), c.rows);
  }
}

// With the debug log on, the settings read, the name set, every step of a page output on its
// entry, and the file's opening and closing are logged, in the order they run; the row writer
// by its level and mode (level 1 in mode 0 has no line of its own).
// The overlay's one box is logged where it is stored and again where it becomes four lines.
// Each pair of neighbours logs its number of rules (the title beside the page's left edge);
// level 2 logs each count of cells as it is made and each rule it aligns.
TEST_F(CsvApi, StepsLogTheirNamesInOrder) {
  const std::vector<std::string> before = {
      "<InitPrinterCSV>\r\nFileName=[] Level=[2] Mode=[1]\r\n"
      "Delimiter=[0x2C] ReplaceDelimiterWith=[Delimiter] FieldUnformat=[0] FieldEditStyle=[-1]\r\n"
      "DivideFile=[0] FileOverWrite=[0] UseSaveDialog=[0] PaperSizeCheck=[1]\r\n",
      "<SetCSVFileName> FileName=[", "<Page_Out>", "<PageInitialize>", "<Form_Write_Line>",
      "<Form_Write_Box>", "<Box> Idx[0]",
      "<Form_Write_Text>", "<Write_Line>", "<Write_Box>", "<Write_Text>",
      "<ConvertCSVBoxToCSVLine>", "<Box> Idx[0]", "Line[5] + Line[4](Box[1]) -> Line[9]",
      "<JoinCSVLine>",
      "Line[9] -> Line[9] (LineExtra[4])", "<OutputToCSVFile>", "<OpenCSVFile>", "<OutputCSVData>",
      "<GetColumnData>", "<SeparateColumnData>",
      plat::Utf8ToSjis("[0][(0,200)-(0,258)][]-[(250,200)-(2000,258)][TITLE]の間の罫線数=[0]\r\n")};
  const std::vector<std::string> level2 = {
      "<GetMaxDataCount>\r\n",
      plat::Utf8ToSjis("[(0,0)-(0,0)]-[(900,400)-(900,700)]の間に入る最大データ数=[2]\r\n"),
      plat::Utf8ToSjis("[1] 現在罫線[2](2) 最大データ数[2] 現在データ数[0]\r\n")};
  const std::vector<std::string> after = {"<DeAllocColumnData>", "<DeAllocCSVData>",
                                          "<CloseCSVFile>\r\n"};
  struct Case {
    int level, mode;
    const char* writer;  // null: none
  };
  const Case cases[] = {{0, 0, "<OutputFieldLevel0>"}, {0, 1, "<OutputFieldTextLevel0>"},
                        {1, 0, nullptr},               {1, 1, "<OutputFieldTextLevel1>"},
                        {2, 0, "<OutputFieldLevel2>"}, {2, 1, "<OutputFieldTextLevel2>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.mode));
    const std::string log = home.Path("log" + std::to_string(c.level) + std::to_string(c.mode));
    Settings("[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n");
    Job job;
    job.csv_name = home.Path("logged.csv");
    job.level = c.level, job.mode = c.mode;
    ASSERT_EQ(Run(job), 0);
    const std::string text = paxtest::ReadAll(log);
    std::vector<std::string> steps = before;
    // The name set with its level and mode; the file opened (logged(1).csv and on after the
    // first case) by its name.
    std::replace(steps.begin(), steps.end(), std::string("<SetCSVFileName> FileName=["),
                 "<SetCSVFileName> FileName=[" + job.csv_name + "] Level=[" +
                     std::to_string(c.level) + "] Mode=[" + std::to_string(c.mode) + "]\r\n");
    std::replace(steps.begin(), steps.end(), std::string("<OpenCSVFile>"),
                 "<OpenCSVFile> FileName=[" + home.Path("logged"));
    if (c.writer) steps.push_back(c.writer);
    if (c.level == 2) steps.insert(steps.end(), level2.begin(), level2.end());
    steps.insert(steps.end(), after.begin(), after.end());
    size_t at = 0;
    for (const std::string& step : steps) {
      at = text.find(step, at);
      ASSERT_NE(at, std::string::npos) << step << " missing or out of order";
    }
    for (const char* other : {"<OutputFieldLevel0>", "<OutputFieldTextLevel0>", "<OutputFieldLevel1>",
                              "<OutputFieldTextLevel1>", "<OutputFieldLevel2>",
                              "<OutputFieldTextLevel2>"})
      if (!c.writer || std::string(other) != c.writer) {
        EXPECT_EQ(text.find(other), std::string::npos) << other;
      }
    if (c.level != 2) EXPECT_EQ(text.find("<GetMaxDataCount>"), std::string::npos);
  }
}

// A write that fails (a file-size limit) records -34 once and leaves no file: neither the
// name nor a work file beside it.
TEST_F(CsvApi, FailedWriteLeavesNoFile) {
  Settings("");
  mkdir(home.Path("out").c_str(), 0700);
  Job job;
  job.csv_name = home.Path("out/big.csv");
  job.level = 0;
  job.pages = std::vector<Page>(40, kPage);
  home.WriteFile("grid.frm", job.form);  // before the limit
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 300;
  setrlimit(RLIMIT_FSIZE, &small);
  std::vector<int> statuses;
  int h = KyInit();
  KySetCSVFileName(h, job.csv_name.c_str(), 0, 1);
  for (const Page& page : job.pages) {
    KySetForm(h, home.Path("grid.frm").c_str(), 1);
    for (const Field& f : page) KysOut(h, f.name, f.text.c_str());
    statuses.push_back(KyEndPage(h));
  }
  EXPECT_GT(h, 0);
  KyQuit(h);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), -34), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 39);
  EXPECT_TRUE(std::filesystem::is_empty(home.Path("out")));
}

// The visible files of a folder (work files start with "."), by name.
std::map<std::string, std::string> Visible(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] != '.') out[name] = paxtest::ReadAll(e.path().string());
  }
  return out;
}

// A job killed before each of its file-system calls in turn (write, fsync, close, rename,
// link, unlink: kill_points.cc), in a child process, until one runs to its end: no file under
// a final name is ever anything but whole, that is equal to the file of a job that ran through
// (or, with FileOverWrite, the old file it replaces).
TEST_F(CsvApi, KilledAtAnyPointLeavesNoFileUnderAFinalNameThatIsNotWhole) {
  struct Case {
    const char* name;
    const char* keys;
    bool old_file;  // list.csv there before the job
  };
  const Case cases[] = {
      {"OneFile", "", false},
      {"FilePerPage", "DivideFile=True\n", false},
      {"OverWrite", "FileOverWrite=True\n", true},
  };
  home.WriteFile("grid.frm", GridForm());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.keys);
    const std::string dir = home.Path(c.name);
    const std::string list = dir + "/list.csv";
    auto fresh = [&] {
      std::filesystem::remove_all(dir);
      mkdir(dir.c_str(), 0700);
      if (c.old_file) home.WriteFile(std::string(c.name) + "/list.csv", "old\r\n");
    };
    // Two pages through the print API, no test macros: it also runs in the child.
    auto job = [&] {
      int h = KyInit();
      KySetCSVFileName(h, list.c_str(), 2, 1);
      for (int p = 0; p < 2; ++p) {
        KySetForm(h, home.Path("grid.frm").c_str(), 1);
        for (const Field& f : kPage) KysOut(h, f.name, f.text.c_str());
        KyEndPage(h);
      }
      return KyQuit(h);
    };
    fresh();
    ASSERT_EQ(job(), 0);
    const std::map<std::string, std::string> whole = Visible(dir);
    ASSERT_EQ(whole.size(), c.keys[0] == 'D' ? 2u : 1u);
    bool finished = false;
    int points = 0;
    for (long k = 1; !finished && k < 20000; ++k) {
      fresh();
      fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        killpoints::Arm(k);
        _exit(job() == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      finished = !WIFSIGNALED(status);
      if (finished) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
      }
      ++points;
      for (const auto& [name, bytes] : Visible(dir)) {
        const bool old = c.old_file && name == "list.csv" && bytes == "old\r\n";
        const auto w = whole.find(name);
        EXPECT_TRUE(old || (w != whole.end() && w->second == bytes))
            << "killed at point " << k << ": " << name << " holds " << bytes.size() << " bytes";
      }
      if (finished) {
        EXPECT_EQ(Visible(dir), whole);
      }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(points, 10);
  }
}

// Two jobs into one folder under one name, the second run whole while the first has its file
// open: the first takes the next free name at its close, without touching the second's file.
TEST_F(CsvApi, TwoJobsIntoOneFolderKeepBothFiles) {
  Settings("");
  home.WriteFile("grid.frm", GridForm());
  mkdir(home.Path("both").c_str(), 0700);
  const std::string list = home.Path("both/list.csv");
  auto page = [&](int h, const char* name) {
    KySetForm(h, home.Path("grid.frm").c_str(), 1);
    KysOut(h, "NAME2", name);
    return KyEndPage(h);
  };
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  fflush(nullptr);
  const pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    char c = 0;
    close(go[1]);
    if (read(go[0], &c, 1) != 1) _exit(2);
    int h = KyInit();
    KySetCSVFileName(h, list.c_str(), 0, 1);
    const int s = page(h, "second");
    _exit(s == 0 && KyQuit(h) == 0 ? 0 : 1);
  }
  close(go[0]);
  int h = KyInit();
  ASSERT_GT(h, 0);
  KySetCSVFileName(h, list.c_str(), 0, 1);
  ASSERT_EQ(page(h, "first"), 0);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char name[256] = {};
  KyGetAttribute(h, "$spoolfilename$", "", name);
  EXPECT_EQ(std::string(name), list);  // the free name when the file was opened
  EXPECT_EQ(KyQuit(h), 0);
  const std::map<std::string, std::string> files = Visible(home.Path("both"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files.at("list.csv").find("second"), std::string::npos);
  EXPECT_NE(files.at("list(1).csv").find("first"), std::string::npos);
}

TEST_F(CsvApi, UnwritableFolderGivesFileError) {
  Settings("");
  home.WriteFile("plain", "");
  Job job;
  job.csv_name = home.Path("plain/x.csv");  // a file where a folder should be
  EXPECT_EQ(Run(job), -34);
  EXPECT_NE(access(home.Path("plain/x.csv").c_str(), F_OK), 0);
}

// A loopback raw port as the printer's port receives nothing: the writer writes its own file.
TEST_F(CsvApi, NothingSpooledToSocketPort) {
  paxtest::Listener listener;
  Settings("", listener.Url());
  Job job;
  job.csv_name = home.Path("s.csv");
  ASSERT_EQ(Run(job), 0);
  EXPECT_NE(paxtest::ReadAll(job.csv_name), "");
  EXPECT_TRUE(listener.Docs(0).empty());
}

}  // namespace

// The report engine as an application drives it, through libreportrt's exports into the PDF
// back-end: pdftotext reads every page back, and sqlite3 computes the group totals of the
// same rows independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "report_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

extern "C" int KyEndRecord(int handle);
extern "C" int KyPrint(int handle);
extern "C" int KySetPageCount(int handle, int start, int step);

namespace reporttest {
namespace {

using Lines = std::vector<std::vector<std::string>>;  // per page, the words of each line

// REPORT_TEST_LOG=<file> writes the debug log there.
std::string DebugKeys() {
  const char* log = getenv("REPORT_TEST_LOG");
  return log ? std::string("[Debug]\nDebug=ON\nLevel=1023\nOutput=File\nFileName=") + log + "\n" : "";
}

class ReportPrint : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    for (const char* t : {"pdftotext", "sqlite3"}) PAXTEST_REQUIRE_TOOL(t);
  }

  void Settings(const std::string& more = "") {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") +
                                      "\n" + more + DebugKeys());
    mkdir(home.Path("pdf").c_str(), 0755);
  }

  // Settings with printapi's log (level 7) in a fresh file "log".
  void LoggedSettings(const std::string& more = "") {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") +
                                      "\n[Debug]\nDebug=ON\nLevel=7\nOutput=File\nFileName=" +
                                      home.Path("log") + "\n" + more);
    mkdir(home.Path("pdf").c_str(), 0755);
    unlink(home.Path("log").c_str());
  }

  // Prints the rows through the report form; returns the PDF file ("" on failure).
  // before(h, row) runs before each row's values (attributes for that record).
  std::string Print(const std::string& form, const std::vector<Row>& rows, int mode = 5,
                    const std::function<void(int, const Row&)>& before = nullptr) {
    WriteFile(home.Path("report.frm"), form);
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, home.Path("report.frm").c_str(), mode), 0);
    for (const Row& r : rows) {
      if (before) before(h, r);
      EXPECT_EQ(KylOut(h, "SEQ", r.seq), 0);
      EXPECT_EQ(KysOut(h, "REGION", r.region.c_str()), 0);
      EXPECT_EQ(KysOut(h, "CUST", r.cust.c_str()), 0);
      EXPECT_EQ(KysOut(h, "PROD", r.prod.c_str()), 0);
      EXPECT_EQ(KysOut(h, "AMOUNT", Amount(r.cents).c_str()), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    std::string pdf = PdfFile();
    // REPORT_TEST_KEEP=<folder> keeps the printed file for a look.
    if (const char* keep = getenv("REPORT_TEST_KEEP"); keep && !pdf.empty())
      paxtest::RunTool({"cp", pdf, std::string(keep) + "/" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf"});
    return pdf;
  }

  // The PDF file the job left in the writer's folder ("" when none).
  std::string PdfFile() const {
    std::string pdf;
    if (DIR* d = opendir(home.Path("pdf").c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".pdf") == 0)
          pdf = home.Path("pdf/" + n);
      }
      closedir(d);
    }
    return pdf;
  }

  // Ends the job (KyPrint, KyQuit) and returns every printed line of its pages in order.
  std::vector<std::vector<std::string>> PrintAndRead(int h) {
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    std::string pdf = PdfFile();
    EXPECT_FALSE(pdf.empty());
    std::vector<std::vector<std::string>> lines;
    if (!pdf.empty())
      for (const Lines& page : Pages(pdf)) lines.insert(lines.end(), page.begin(), page.end());
    return lines;
  }

  // Records 1 to n, G "A" up to the ninth and "B" after (g_status: KysOut's answer for G);
  // ends the job and returns its pages (the PDF goes).
  std::vector<Lines> PrintNineAThenB(int h, int n, int g_status = 0) {
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(KysOut(h, "G", i <= 9 ? "A" : "B"), g_status);
      EXPECT_EQ(KylOut(h, "SEQ", i), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    std::string pdf = PdfFile();
    EXPECT_FALSE(pdf.empty());
    if (pdf.empty()) return {};
    std::vector<Lines> pages = Pages(pdf);
    unlink(pdf.c_str());
    return pages;
  }

  // One report record per pair: its G text and its X number.
  void EndRecordsGX(int h, const std::vector<std::pair<const char*, int>>& rows) {
    for (const auto& [g, x] : rows) {
      EXPECT_EQ(KysOut(h, "G", g), 0);
      EXPECT_EQ(KylOut(h, "X", x), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
  }

  // Ends the job and returns its printed lines, words joined by one blank.
  std::vector<std::string> PrintAndReadTexts(int h) {
    std::vector<std::string> texts;
    for (const auto& w : PrintAndRead(h)) {
      std::string l;
      for (const std::string& x : w) l += (l.empty() ? "" : " ") + x;
      texts.push_back(l);
    }
    return texts;
  }

  // Ends the job and returns the last printed line that begins with the marker; the PDF goes.
  std::vector<std::string> LastLine(int h, const std::string& marker) {
    std::vector<std::string> line;
    for (const auto& w : PrintAndRead(h))
      if (w[0] == marker) line = w;
    unlink(PdfFile().c_str());
    return line;
  }

  // The printed file's records page by page, each by its marker's letter ("#D" gives D), a
  // "|" after every page; the file is removed.
  std::string PageShape() {
    std::string pdf = PdfFile(), shape;
    for (const Lines& page : Pages(pdf)) {
      for (const auto& w : page) shape += w[0].substr(1);
      shape += "|";
    }
    unlink(pdf.c_str());
    return shape;
  }

  // The modes printapi's log shows record selected with, in order.
  std::string SelectModes(const std::string& record) {
    std::string log = paxtest::ReadAll(home.Path("log")), out;
    const std::string sel = "\"" + record + "\", ";
    for (size_t at = log.find(sel); at != std::string::npos; at = log.find(sel, at + 1))
      if (log.compare(at + sel.size() + 1, 5, ") = [") == 0) out += log[at + sel.size()];
    return out;
  }

  static std::vector<Lines> Pages(const std::string& pdf) {
    std::string text = paxtest::RunTool({"pdftotext", "-layout", pdf, "-"}).out;
    std::vector<Lines> pages(1);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // The fonts' ToUnicode maps "-" to U+2011 (a non-breaking hyphen).
      for (size_t at; (at = line.find("\xE2\x80\x91")) != std::string::npos;) line.replace(at, 3, "-");
      while (!line.empty() && line[0] == '\f') {
        pages.emplace_back();
        line.erase(0, 1);
      }
      std::istringstream w(line);
      std::vector<std::string> words;
      for (std::string x; w >> x;) words.push_back(x);
      if (!words.empty()) pages.back().push_back(words);
    }
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    return pages;
  }

  void CheckGroupedReport(const std::vector<Row>& rows, const std::string& pdf);

  // Rows of a sqlite3 query over the rows, "|"-separated.
  std::vector<std::vector<std::string>> Sql(const std::vector<Row>& rows, const std::string& q) {
    std::string sql = "CREATE TABLE t(seq INTEGER, region TEXT, cust TEXT, prod TEXT, amount REAL);\n"
                      "BEGIN;\n";
    for (const Row& r : rows)
      sql += "INSERT INTO t VALUES(" + std::to_string(r.seq) + ",'" + r.region + "','" + r.cust +
             "','" + r.prod + "'," + Amount(r.cents) + ");\n";
    sql += "COMMIT;\n" + q + ";\n";
    paxtest::ToolResult res = paxtest::RunTool({"sqlite3", "-batch"}, sql);
    EXPECT_EQ(res.exit_code, 0) << res.err;
    std::vector<std::vector<std::string>> out;
    std::istringstream in(res.out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cols;
      std::istringstream c(line);
      for (std::string x; std::getline(c, x, '|');) cols.push_back(x);
      out.push_back(cols);
    }
    return out;
  }
};

bool Near(const std::string& got, const std::string& want) {
  double a = atof(got.c_str()), b = atof(want.c_str());
  return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

// Reads the grouped report back: the page header and page-end lines of every page, every
// detail row once in the report's order, and each level's footers against sqlite3.
void ReportPrint::CheckGroupedReport(const std::vector<Row>& rows, const std::string& pdf) {
  ASSERT_FALSE(pdf.empty());
  std::vector<Lines> pages = Pages(pdf);
  ASSERT_GT(pages.size(), rows.size() / 80);

  std::vector<int> seqs;
  std::map<std::string, std::vector<std::vector<std::string>>> footers;
  int region_heads = 0, cust_heads = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    double page_sum = 0;
    int page_count = 0, heads = 0, ends = 0;
    for (const auto& w : pages[p]) {
      const std::string& m = w[0];
      if (m == "#H") {
        ++heads;
        ASSERT_GE(w.size(), 3u);
        EXPECT_EQ(w[1], std::to_string(p + 1));  // page within the report
        EXPECT_EQ(w[2], std::to_string(p + 1));  // no form feeds: one page group
      } else if (m == "#D") {
        ASSERT_EQ(w.size(), 6u);
        seqs.push_back(atoi(w[1].c_str()));
        page_sum += atof(w[5].c_str());
        ++page_count;
      } else if (m == "#T") {
        ++ends;
        ASSERT_EQ(w.size(), 4u);
        EXPECT_NEAR(atof(w[1].c_str()), page_sum, 1e-6);
        EXPECT_EQ(w[2], std::to_string(page_count));
        EXPECT_EQ(w[3], std::to_string(p + 1));
      } else if (m == "#r") {
        ++region_heads;
      } else if (m == "#c") {
        ++cust_heads;
      } else if (m.size() == 2 && m[0] == '#') {
        footers[m].push_back(std::vector<std::string>(w.begin() + 1, w.end()));
      }
    }
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(ends, 1);
  }
  // Every detail row once, in the report's order (sorted, input order within a group).
  std::vector<Row> sorted = rows;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
    return std::tie(a.region, a.cust, a.prod) < std::tie(b.region, b.cust, b.prod);
  });
  std::vector<int> want;
  for (const Row& r : sorted) want.push_back(r.seq);
  EXPECT_EQ(seqs, want);
  EXPECT_EQ(region_heads, 4);
  EXPECT_EQ(cust_heads, 20);

  // Each level's footers against GROUP BY on the same rows, in order; the last key column
  // of each query is what the footer prints as its key.
  const std::string agg = "SUM(amount), COUNT(*), AVG(amount), MIN(amount), MAX(amount)";
  struct Level {
    const char* marker;
    std::string query;
  } levels[] = {
      {"#P", "SELECT prod, " + agg + " FROM t GROUP BY region, cust, prod ORDER BY region, cust, prod"},
      {"#C", "SELECT cust, " + agg + " FROM t GROUP BY region, cust ORDER BY region, cust"},
      {"#R", "SELECT region, " + agg + " FROM t GROUP BY region ORDER BY region"},
      {"#G", "SELECT 'ALL', " + agg + " FROM t"},
  };
  for (const Level& l : levels) {
    SCOPED_TRACE(l.marker);
    auto expected = Sql(rows, l.query);
    const auto& got = footers[l.marker];
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), 6u);
      EXPECT_EQ(got[i][0], expected[i][0]);
      for (int c = 1; c <= 5; ++c)
        EXPECT_TRUE(Near(got[i][c], expected[i][c])) << i << ": " << got[i][c] << " vs " << expected[i][c];
    }
  }
  // Negative amounts are in the data, and the grand minimum is negative.
  EXPECT_LT(atof(footers["#G"][0][4].c_str()), 0);
}

TEST_F(ReportPrint, ThreeLevelGroupsMatchSqliteRollupPageByPage) {
  Settings();
  const std::vector<Row> rows = GeneratedRows(10000);
  CheckGroupedReport(rows, Print(ReportForm(GroupedReport(), PageEndFields()), rows));
}

// Without sort orders the report streams: each record prints as it ends (one record late),
// with running group totals; the rows come in already grouped.
TEST_F(ReportPrint, StreamingReportWithoutSortOrdersGivesTheSameTotals) {
  Settings();
  std::vector<Row> rows = GeneratedRows(1500);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.region, a.cust, a.prod) < std::tie(b.region, b.cust, b.prod);
  });
  std::vector<RecordSpec> form = GroupedReport();
  for (RecordSpec& r : form)
    for (FieldSpec& f : r.fields) f.order = 0;
  CheckGroupedReport(rows, Print(ReportForm(form, PageEndFields()), rows, 3));
}

TEST_F(ReportPrint, DecimalArithmeticSumsTenthsExactly) {
  // With 15 decimals printed, a binary sum shows what it lost (99.99999999999859...).
  for (const char* decimals : {"", "MaxSyoLen=15\n"}) {
    SCOPED_TRACE(decimals);
    Settings(std::string("[Vuzed]\nUseMPL=True\n[ReportWriter]\nDecimalMode=1\n") + decimals);
    std::vector<Row> rows = GeneratedRows(1000);
    for (Row& r : rows) r.cents = 10;  // 0.10 each
    std::string pdf = Print(ReportForm(GroupedReport(), PageEndFields()), rows);
    ASSERT_FALSE(pdf.empty());
    auto grand = Sql(rows, "SELECT COUNT(*) FROM t");
    bool seen = false;
    for (const Lines& page : Pages(pdf))
      for (const auto& w : page)
        if (w[0] == "#G") {
          seen = true;
          ASSERT_EQ(w.size(), 7u);
          EXPECT_EQ(w[2], "100");  // 1000 x 0.1, no binary rounding left over
          EXPECT_EQ(w[3], grand[0][0]);
          EXPECT_EQ(w[4], "0.1");
        } else if (w[0] == "#P") {
          // Each product group's sum is its count / 10, written exactly.
          long n = atol(w[3].c_str());
          char want[32];
          snprintf(want, sizeof want, "%ld.%ld", n / 10, n % 10);
          std::string s = want;
          if (s.size() > 2 && s.substr(s.size() - 2) == ".0") s.resize(s.size() - 2);
          EXPECT_EQ(w[2], s);
        }
    EXPECT_TRUE(seen);
  }
}

// Keywords given with KyAttribute: FF on the region starts a page group per region (the page
// number within the group restarts), ORDER=-2 sorts customers descending, Print=0 on a record
// keeps it off the pages; what is not a keyword reaches printapi as the field's attribute for
// that record only, once, before its data (the command text in printapi's log).
TEST_F(ReportPrint, AttributeKeywordsSteerTheReport) {
  LoggedSettings();
  const std::vector<Row> rows = GeneratedRows(400);
  std::string pdf = Print(ReportForm(GroupedReport(), PageEndFields()), rows, 5,
                          [](int h, const Row& r) {
                            if (r.seq == 0) {
                              EXPECT_EQ(KyAttribute(h, "REGION", "FF=1"), 0);
                              EXPECT_EQ(KyAttribute(h, "CUST", "ORDER=-2"), 0);
                              EXPECT_EQ(KyAttribute(h, "GTOTAL", "Print=0"), 0);
                            }
                            if (r.seq == 7) {
                              EXPECT_EQ(KyAttribute(h, "PROD", "Keta=2"), 0);
                            }
                          });
  ASSERT_FALSE(pdf.empty());
  std::map<std::string, std::vector<std::string>> customers;  // per region, in print order
  std::string last_region, header_region;
  int groups = 0, grand = 0;
  for (const Lines& page : Pages(pdf)) {
    std::string region;
    std::string group_page;
    for (const auto& w : page) {
      if (w[0] == "#H") group_page = w.size() > 2 ? w[2] : "";
      if (w[0] == "#G") ++grand;
      if (w[0] == "#r" && w.size() > 1) header_region = w[1];
      if (w[0] == "#c" && w.size() > 1) customers[header_region].push_back(w[1]);
      if (w[0] != "#D") continue;
      ASSERT_EQ(w.size(), 6u);
      if (region.empty()) region = w[2];
      EXPECT_EQ(w[2], region) << "one region per page";
    }
    if (region.empty()) continue;
    if (region != last_region) {
      ++groups;
      EXPECT_EQ(group_page, "1") << region;
      last_region = region;
    }
  }
  EXPECT_EQ(groups, 4);
  EXPECT_EQ(grand, 0);
  std::string log = paxtest::ReadAll(home.Path("log"));
  size_t at = log.find("/{ATTR PROD,Keta=2}/");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find("/{ATTR PROD,Keta=2}/", at + 1), std::string::npos);
  EXPECT_EQ(log.find("FF=1"), std::string::npos);  // keywords stay with the report engine
  for (auto& [region, list] : customers) {
    EXPECT_TRUE(std::is_sorted(list.rbegin(), list.rend())) << region;
    EXPECT_EQ(list.size(), 5u) << region;
  }
}

// A value in parentheses keeps its commas (so the Print after it is still a keyword); what
// is not a keyword stays with the field for its record, two calls making a chain sent in
// their order; Print=2 prints a record only when one of its fields holds data.
TEST_F(ReportPrint, AttributeTextsChainsAndPrintModes) {
  LoggedSettings();
  RecordSpec det{"DET", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"SEQ", 200, 6, 1}, {"A", 500, 6}, {"H", 800, 6}}};
  RecordSpec opt{"OPT", 2, {{"OM", 100, 2, 0, "\"#O\""}, {"O", 200, 6}}};
  WriteFile(home.Path("report.frm"), ReportForm({det, opt}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  EXPECT_EQ(KyAttribute(h, "OPT", "Print=2"), 0);
  EXPECT_EQ(KyAttribute(h, "NOSUCH", "Print=0"), -506);
  EXPECT_EQ(KyAttribute(h, "H", "X=F(A,B), Print=0"), 0);
  for (int i = 1; i <= 3; ++i) {
    if (i == 1) {
      EXPECT_EQ(KyAttribute(h, "a", "Bold=1"), 0);
      EXPECT_EQ(KyAttribute(h, "A", "Size=12"), 0);
    }
    EXPECT_EQ(KylOut(h, "SEQ", i), 0);
    EXPECT_EQ(KysOut(h, "A", "a"), 0);
    EXPECT_EQ(KysOut(h, "H", "hidden"), 0);
    EXPECT_EQ(KysOut(h, "O", i == 2 ? "opt" : ""), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  std::vector<std::vector<std::string>> lines;
  for (const auto& w : PrintAndRead(h))
    if (w[0] == "#D" || w[0] == "#O") lines.push_back(w);
  using W = std::vector<std::string>;
  EXPECT_EQ(lines, (std::vector<W>{W{"#D", "1", "a"}, W{"#D", "2", "a"}, W{"#O", "opt"},
                                   W{"#D", "3", "a"}}));
  std::string log = paxtest::ReadAll(home.Path("log"));
  size_t first = log.find("/{ATTR A,Bold=1}/"), second = log.find("/{ATTR A,Size=12}/");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(log.find("/{ATTR A,Bold=1}/", first + 1), std::string::npos);  // its record only
  EXPECT_EQ(log.find("F(A,B)"), std::string::npos);  // a field not sent takes none
}

// An attribute that printapi refuses (no such item, or a value out of range) costs only
// itself: every field of that record, before and after it, and the later records still print.
TEST_F(ReportPrint, RefusedAttributeKeepsTheRecordsFields) {
  // The first run gives the refused text through attribute markers in A's data.
  for (const char* text : {"FUNC=1", "FUNC=F(A,B)", "TateBai=5", "FUNC=F(A,B),Size=12"}) {
    SCOPED_TRACE(text);
    const bool marked = strcmp(text, "FUNC=1") == 0;
    LoggedSettings(marked ? "[ReportWriter]\nAttributeMarker=<< >>\n" : "");
    unlink(PdfFile().c_str());
    RecordSpec det{"DET", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"SEQ", 200, 6, 1}, {"A", 500, 16}, {"B", 800, 6},
                         {"C", 1100, 6, 0, "", "", 0, 0, "", "", "", 0, 1, 0}}};
    WriteFile(home.Path("report.frm"), ReportForm({det}));
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    for (int i = 1; i <= 3; ++i) {
      if (i == 2 && !marked) {
        EXPECT_EQ(KyAttribute(h, "A", text), 0);
        EXPECT_EQ(KyAttribute(h, "B", text), 0);
        EXPECT_EQ(KyAttributen(h, "C", 2, text), 0);
      }
      EXPECT_EQ(KylOut(h, "SEQ", i), 0);
      EXPECT_EQ(KysOut(h, "A", i == 2 && marked ? "a<<FUNC=1>>" : "a"), 0);
      EXPECT_EQ(KysOut(h, "B", "b"), 0);
      EXPECT_EQ(KysOutn(h, "C", 1, "c"), 0);
      EXPECT_EQ(KysOutn(h, "C", 2, "d"), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    std::vector<std::vector<std::string>> lines;
    for (auto w : PrintAndRead(h))
      if (w[0] == "#D") {
        // C's two occurrences share one place: their letters in either order.
        if (w.size() > 4) std::sort(w[4].begin(), w[4].end());
        lines.push_back(w);
      }
    using W = std::vector<std::string>;
    EXPECT_EQ(lines, (std::vector<W>{W{"#D", "1", "a", "b", "cd"}, W{"#D", "2", "a", "b", "cd"},
                                     W{"#D", "3", "a", "b", "cd"}}));
    std::string log = paxtest::ReadAll(home.Path("log"));
    EXPECT_NE(log.find(std::string("/{ATTR A,") + text + "}/"), std::string::npos);
    if (!marked) EXPECT_NE(log.find(std::string("RepId=[2] Data=[") + text + "]"), std::string::npos);
  }
}

// Footers and report-end records with flag 0x40 print only for more than one record (every
// group in collapsed mode); FF on the key starts a page group per key (PAGE(1) restarts,
// PAGE(3) grows); a repeated value of a field with Flg 0x80 is left out; no record, no page.
TEST_F(ReportPrint, GroupsOfOneFormFeedsAndRepeatedValues) {
  LoggedSettings();
  std::vector<RecordSpec> form = {
      {"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"HP", 200, 4, 0, "PAGE(1)"}, {"HG", 400, 4, 0, "PAGE(3)"}}},
      {"DETAIL", 2,
       {{"DM", 100, 2, 0, "\"#D\""},
        {"G", 200, 4, 0, "", "", 0, 1, "FOOT"},
        {"SEQ", 400, 4, 1},
        {"R", 600, 4, 0, "", "", 0x80}}},
      {"FOOT", 0x40, {{"FM", 100, 2, 0, "\"#F\""}, {"FK", 200, 4, 0, "G"}}},
      {"GTOTAL", 0x50, {{"GM", 100, 2, 0, "\"#G\""}, {"GC", 200, 4, 1, "", "GCOUNT(SEQ)"}}}};
  struct Case {
    const char* name;
    int mode;
    bool ff;
    std::vector<std::pair<const char*, const char*>> rows;  // G, R
    std::vector<std::string> lines;
  } cases[] = {
      {"groups of one and of three", 4, false, {{"A", "x"}, {"B", "x"}, {"B", "x"}, {"B", "y"}},
       {"#H 1 1", "#D A 1 x", "#D B 2", "#D B 3", "#D B 4 y", "#F B", "#G 4"}},
      {"one record", 4, false, {{"A", "x"}}, {"#H 1 1", "#D A 1 x"}},
      {"collapsed", 6, false, {{"A", "x"}, {"B", "x"}, {"B", "y"}}, {"#H 1 1", "#F A", "#F B", "#G 3"}},
      {"form feed per key", 4, true, {{"A", "x"}, {"A", "y"}, {"B", "y"}},
       {"#H 1 1", "#D A 1 x", "#D A 2 y", "#F A", "#H 1 2", "#D B 3 y", "#G 3"}},
      {"no record", 4, false, {}, {}},
  };
  WriteFile(home.Path("report.frm"), ReportForm(form));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(home.Path("log").c_str());
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), c.mode), 0);
    if (c.ff) {
      EXPECT_EQ(KyAttribute(h, "G", "FF=1"), 0);
    }
    int seq = 0;
    for (const auto& [g, r] : c.rows) {
      EXPECT_EQ(KysOut(h, "G", g), 0);
      EXPECT_EQ(KylOut(h, "SEQ", ++seq), 0);
      EXPECT_EQ(KysOut(h, "R", r), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    std::vector<std::string> lines;
    if (std::string pdf = PdfFile(); !pdf.empty()) {
      for (const Lines& page : Pages(pdf))
        for (const auto& w : page) {
          std::string l;
          for (const std::string& x : w) l += (l.empty() ? "" : " ") + x;
          lines.push_back(l);
        }
      unlink(pdf.c_str());
    }
    EXPECT_EQ(lines, c.lines);
    if (c.rows.empty()) {
      EXPECT_EQ(paxtest::ReadAll(home.Path("log")).find("KyEndPage("), std::string::npos);
    }
  }
}

// The [ReportWriter] keys the printing pass reads, each against its default: MaxSyoLen (the
// decimals of a real sent to a text field), AttributeMarker (a marked run becomes the field's
// attribute), LinkFieldRefMode (a chain head's own value is its piece, not the whole text),
// EmptyRecordOutput (a detail record without fields is selected), ForceRecordOutput (a
// subform whose detail records all stayed empty prints its first one).
TEST_F(ReportPrint, PrintingPassSettings) {
  RecordSpec det{"DET", 2,
                 {{"DM", 100, 2, 0, "\"#D\""},
                  {"T", 200, 10},
                  {"M", 500, 16},
                  {"N1", 1000, 4, 0, "", "", 0, 0, "", "", "N2"},
                  {"N2", 1200, 4},
                  {"L", 1500, 4, 1, "LEN(N1)"}}};
  WriteFile(home.Path("report.frm"), ReportForm({det, {"EMPTY", 2, {}}}));
  WriteFile(home.Path("opt.frm"), ReportForm({{"OPT", 0x82, {{"OM", 100, 2, 0, "\"#O\""}, {"O", 200, 4}}}}));
  struct Case {
    std::string keys;
    std::vector<std::string> det;
    const char* attribute;  // sent before M's data, or null
    bool empty_selected, forced;
  } cases[] = {
      {"", {"#D", "0.333333", "ab<<Bold=1>>cd", "ABCD", "EFGH", "8"}, nullptr, true, false},
      {"MaxSyoLen=2\nAttributeMarker=<< >>\nLinkFieldRefMode=1\nEmptyRecordOutput=0\n"
       "ForceRecordOutput=1\n",
       {"#D", "0.33", "abcd", "ABCD", "EFGH", "4"}, "/{ATTR M,Bold=1}/", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoggedSettings("[ReportWriter]\n" + c.keys);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EXPECT_EQ(KyrOut(h, "T", 1.0 / 3), 0);
    EXPECT_EQ(KysOut(h, "M", "ab<<Bold=1>>cd"), 0);
    EXPECT_EQ(KysOut(h, "N1", "ABCDEFGH"), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
    EXPECT_EQ(LastLine(h, "#D"), c.det);
    std::string log = paxtest::ReadAll(home.Path("log"));
    size_t data = log.find("KysOut Data=[abcd]");
    if (c.attribute) {
      size_t attr = log.find(c.attribute);
      EXPECT_NE(attr, std::string::npos);
      EXPECT_LT(attr, data);
    }
    EXPECT_EQ(log.find("KySetRecord(" + std::to_string(h) + ", \"EMPTY\"") != std::string::npos,
              c.empty_selected);

    h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("opt.frm").c_str(), 4), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    bool forced = false;
    if (std::string pdf = PdfFile(); !pdf.empty()) {
      for (const Lines& page : Pages(pdf))
        for (const auto& w : page) forced |= w[0] == "#O";
      unlink(pdf.c_str());
    }
    EXPECT_EQ(forced, c.forced);
  }
}

// Attribute markers are looked for character by character: the trail bytes 0x7B and 0x7D of
// the double-byte characters in "\x83\x7B\x83\x5E\x83\x93\x83\x7D" are no markers.
TEST_F(ReportPrint, AttributeMarkersAreNeverTrailBytes) {
  const std::string kana = "\x83\x7B\x83\x5E\x83\x93\x83\x7D";
  WriteFile(home.Path("report.frm"), ReportForm({{"DET", 2, {{"M", 500, 40}}}}));
  struct Case {
    const char* markers;
    std::string sent;
  } cases[] = {
      {"{ }", kana + "{Bold=1}" + kana},
      {"{", kana + kana + "{Bold=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markers);
    LoggedSettings(std::string("[ReportWriter]\nAttributeMarker=") + c.markers + "\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EXPECT_EQ(KysOut(h, "M", c.sent.c_str()), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    unlink(PdfFile().c_str());
    std::string log = paxtest::ReadAll(home.Path("log"));
    size_t attr = log.find("/{ATTR M,Bold=1}/"), data = log.find("KysOut Data=[" + kana + kana + "]");
    EXPECT_NE(attr, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    EXPECT_LT(attr, data);
  }
}

// Texts sent to a chain head in a record printed only with data: LinkFieldCutSpaceChar trims
// them first, LinkFieldAllSpaceMode empties a piece of blanks and gives the head its piece.
TEST_F(ReportPrint, LinkChainBlankSettings) {
  RecordSpec det{"DET", 0x82,
                 {{"DM", 100, 2, 0, "\"#D\""},
                  {"N1", 200, 4, 0, "", "", 0, 0, "", "", "N2"},
                  {"N2", 400, 4},
                  {"L1", 700, 4, 1, "LEN(N1)"},
                  {"L2", 900, 4, 1, "LEN(N2)"}}};
  WriteFile(home.Path("report.frm"), ReportForm({det}));
  struct Case {
    std::string keys, text;
    std::vector<std::string> det;
  } cases[] = {
      {"", "  ABCD    ", {"#D", "AB", "CD", "8", "4"}},  // the head holds 4 + 4 bytes
      {"LinkFieldCutSpaceChar=1\n", "  ABCD    ", {"#D", "ABCD", "4", "0"}},
      {"", "ABCD    ", {"#D", "ABCD", "8", "4"}},
      {"LinkFieldAllSpaceMode=1\n", "ABCD    ", {"#D", "ABCD", "4", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + "[" + c.text + "]");
    Settings("[ReportWriter]\n" + c.keys);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EXPECT_EQ(KysOut(h, "N1", c.text.c_str()), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
    EXPECT_EQ(LastLine(h, "#D"), c.det);
  }
}

// A group header with flag 0x200 is printed again at the top of every page of its group;
// FormBreakCommand goes to the printer before the page end of every page-group break.
TEST_F(ReportPrint, RepeatedHeadersAndFormBreakCommand) {
  for (int flags : {0, 0x200}) {
    SCOPED_TRACE(flags);
    LoggedSettings("[ReportWriter]\nFormBreakCommand=/{FORMBRK}/\n");
    WriteFile(home.Path("report.frm"),
              ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"HP", 200, 4, 0, "PAGE(2)"}}},
                          {"GHEAD", flags, {{"GM", 100, 2, 0, "\"#g\""}, {"GK", 200, 4, 0, "G"}}},
                          {"DETAIL", 2,
                           {{"DM", 100, 2, 0, "\"#D\""},
                            {"G", 200, 4, 0, "", "", 0, 1, "", "GHEAD"},
                            {"SEQ", 400, 4, 1}}}},
                         {}, 300));
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EXPECT_EQ(KyAttribute(h, "G", "FF=1"), 0);
    std::vector<Lines> pages = PrintNineAThenB(h, 10);
    ASSERT_GE(pages.size(), 3u);  // group A does not fit one page
    std::string last_group;
    int headers = 0;
    for (const Lines& page : pages) {
      ASSERT_GE(page.size(), 2u);
      std::string group;
      for (const auto& w : page)
        if (w[0] == "#D") group = w[1];
      bool starts = group != last_group;
      last_group = group;
      bool header = page[1][0] == "#g";
      headers += header;
      EXPECT_EQ(header, flags || starts) << "page " << page[0][1];
      if (header) {
        EXPECT_EQ(page[1][1], group);
      }
    }
    EXPECT_EQ(headers, flags ? static_cast<int>(pages.size()) : 2);
    // Group A's last page and group B's: the command, then at once the page end.
    std::string log = paxtest::ReadAll(home.Path("log"));
    const std::string command = "KyComout(" + std::to_string(h) + ", \"/{FORMBRK}/\")";
    int commands = 0;
    for (size_t at = 0; (at = log.find(command, at)) != std::string::npos; ++at) {
      ++commands;
      EXPECT_LT(log.find("KyEndPage(", at), log.find("KySetRecord(", at));
    }
    EXPECT_EQ(commands, 2);
  }
}

// The page-end fields of a page group of three pages and of one: PAGE(4) is 0 only on a
// group's first page, PAGE(5) is 0 only at the end of its last.
TEST_F(ReportPrint, PreviousAndNextPageOfAPageGroup) {
  Settings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}}},
                        {"DETAIL", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"G", 200, 4}, {"SEQ", 400, 4, 1}}}},
                       {{"TM", 100, 2, 0, "\"#T\""}, {"TP", 200, 4, 0, "PAGE(4)"},
                        {"TN", 400, 4, 0, "PAGE(5)"}, {"TG", 600, 4, 0, "PAGE(1)"}},
                       300));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  EXPECT_EQ(KyAttribute(h, "G", "FF=1"), 0);
  std::vector<std::string> ends;
  for (const Lines& page : PrintNineAThenB(h, 10))
    for (const auto& w : page)
      if (w[0] == "#T") ends.push_back(w[1] + w[2] + w[3]);
  EXPECT_EQ(ends, (std::vector<std::string>{"011", "112", "103", "001"}));
}

// A field outside records takes at the page end the attributes given with the records of
// that page, the newest first; a record that found no room takes its attribute on to the
// next page, and the page it left shows the values and page total of the records before it.
TEST_F(ReportPrint, PageEndAttributesFollowTheirRecords) {
  LoggedSettings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DETAIL", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"SEQ", 200, 4, 1}}}},
                       {{"TM", 100, 2, 0, "\"#T\""}, {"TL", 200, 4, 1}, {"TS", 400, 4, 1, "", "PSUM(SEQ)"}},
                       300));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(KyAttribute(h, "TM", ("Size=" + std::to_string(10 + i)).c_str()), 0);
    EXPECT_EQ(KylOut(h, "SEQ", i), 0);
    EXPECT_EQ(KylOut(h, "TL", i), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  // Per page from the PDF: its records' attribute sizes (newest first), the last record and
  // the page's total; the same from what the page end sent, in printapi's log.
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::vector<std::string> want, got;
  std::string pdf = PdfFile();
  ASSERT_FALSE(pdf.empty());
  for (const Lines& page : Pages(pdf)) {
    std::string sizes;
    int last = 0, sum = 0;
    for (const auto& w : page)
      if (w[0] == "#D") {
        last = atoi(w[1].c_str()), sum += last;
        sizes = std::to_string(10 + last) + " " + sizes;
      }
    want.push_back(sizes + std::to_string(last) + " " + std::to_string(sum));
  }
  ASSERT_GE(want.size(), 3u);
  std::string log = paxtest::ReadAll(home.Path("log"));
  const std::string head = "/{ATTR TM,Size=";
  auto value = [&](const char* field, size_t from, size_t to) {
    std::string call = "KysOut(" + std::to_string(h) + ", \"" + field + "\", \"";
    size_t a = log.find(call, from);
    if (a >= to) return std::string("?");
    a += call.size();
    return log.substr(a, log.find('"', a) - a);
  };
  for (size_t at = 0, end; (end = log.find("KyEndPage(", at)) != std::string::npos; at = end + 1) {
    std::string sent;
    for (size_t a = log.find(head, at); a < end; a = log.find(head, a + 1))
      sent += log.substr(a + head.size(), 2) + " ";
    got.push_back(sent + value("TL", at, end) + " " + value("TS", at, end));
  }
  EXPECT_EQ(got, want);
}

// A change of a field with Flg 0x200 resets the R scope; a summary with a condition counts
// only the records that meet it; a detail field with Flg 0x100 is sent only on the last
// record of its group.
TEST_F(ReportPrint, ResetScopeConditionsAndGroupEndFields) {
  Settings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DETAIL", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"G", 200, 4, 0, "", "", 0x200, 1, "FOOT"},
                          {"X", 400, 4, 1},
                          {"RS", 600, 6, 1, "", "RSUM(X)"},
                          {"LAST", 900, 4, 0, "", "", 0x100}}},
                        {"FOOT", 0,
                         {{"FM", 100, 2, 0, "\"#F\""},
                          {"FS", 400, 6, 1, "", "SUM(X, X > 1)"},
                          {"FC", 700, 6, 1, "", "COUNT(X, X > 1)"}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  for (auto [g, x] : std::vector<std::pair<const char*, int>>{{"A", 1}, {"A", 2}, {"A", 3}, {"B", 5}, {"B", 1}}) {
    EXPECT_EQ(KysOut(h, "G", g), 0);
    EXPECT_EQ(KylOut(h, "X", x), 0);
    EXPECT_EQ(KysOut(h, "LAST", "end"), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  EXPECT_EQ(PrintAndReadTexts(h), (std::vector<std::string>{"#D A 1 1", "#D A 2 3", "#D A 3 6 end", "#F 5 2",
                                           "#D B 5 5", "#D B 1 6 end", "#F 5 1"}));
}

// FormOutputMode (on by default with BIRCH): a field outside records that holds data makes
// the page count as output, so a report whose records are all kept off the page still ends
// its page. An empty text of a field with Flg 0x02 goes out as one blank.
TEST_F(ReportPrint, FormOutputModeAndBlankTexts) {
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DETAIL", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"SEQ", 200, 4, 1}}},
                        {"OTHER", 2, {{"OM", 100, 2, 0, "\"#O\""}, {"E", 200, 4, 0, "", "", 0x02}}}},
                       {{"PM", 100, 2, 0, "\"#P\""}, {"PF", 200, 4}}));
  struct Case {
    const char* keys;
    bool page;
  } cases[] = {{"", false}, {"FormOutputMode=1\n", true}, {"BIRCH=1\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoggedSettings(std::string("[ReportWriter]\n") + c.keys);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EXPECT_EQ(KyAttribute(h, "DETAIL", "Print=0"), 0);
    EXPECT_EQ(KyAttribute(h, "OTHER", "Print=0"), 0);
    EXPECT_EQ(KysOut(h, "PF", "x"), 0);
    EXPECT_EQ(KylOut(h, "SEQ", 1), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    bool printed = false;
    if (std::string pdf = PdfFile(); !pdf.empty()) {
      for (const Lines& p : Pages(pdf))
        for (const auto& w : p) printed |= w == std::vector<std::string>{"#P", "x"};
      unlink(pdf.c_str());
    }
    EXPECT_EQ(printed, c.page);
  }
  LoggedSettings();
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  EXPECT_EQ(KysOut(h, "E", ""), 0);
  EXPECT_EQ(KyEndRecord(h), 0);
  EXPECT_EQ(LastLine(h, "#O"), (std::vector<std::string>{"#O"}));
  EXPECT_NE(paxtest::ReadAll(home.Path("log")).find("KysOut(" + std::to_string(h) + ", \"E\", \" \")"),
            std::string::npos);
}

// The continuation form that the form information names: with LinkFormMode 1 after a page
// that a record found no room on, with 0 after every page; a page-group break returns to the
// report form, and its next overflow continues on the continuation form again.
TEST_F(ReportPrint, ContinuationForms) {
  // A report of details (groups by FF) or of page-start records only (a page a record).
  auto form = [&](bool details, const char* next, bool cont) {
    std::vector<RecordSpec> records = {{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"HS", 200, 4, 0, "SEQ"}}}};
    if (details)
      records.push_back({"DETAIL", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"G", 200, 4}, {"SEQ", 400, 4, 1}}});
    else
      records[0].fields.push_back({"SEQ", 400, 4, 1});
    std::string f = ReportForm(records, {}, 300);
    size_t eol = f.find("\r\n");
    f = f.substr(0, eol) + " \"\" 0 0 0 \"" + next + "\" 0" + f.substr(eol);
    // The engine computes the fields by the report form's formulas: the continuation form
    // shows itself by a fixed text.
    if (cont) f += "Text 0 1 1 1 1 217 0 100 3000 105 0 0 0 0 0 0 0 0 0 0 \"CONT\" \"1\"\r\n";
    return f;
  };
  struct Case {
    const char* keys;
    bool details;
    std::vector<std::string> pages;  // H the report form, K the continuation form
  } cases[] = {{"", true, {"H", "K", "K", "H", "K"}},
               {"", false, {"H", "H", "H"}},
               {"LinkFormMode=0\n", false, {"H", "K", "K"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.details ? "details" : "page records"));
    Settings(std::string("[ReportWriter]\n") + c.keys);
    WriteFile(home.Path("report.frm"), form(c.details, "cont.frm", false));
    WriteFile(home.Path("cont.frm"), form(c.details, "", true));
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    if (c.details) {
      EXPECT_EQ(KyAttribute(h, "G", "FF=1"), 0);
    }
    std::vector<std::string> pages;
    for (const Lines& page : PrintNineAThenB(h, c.details ? 15 : 3, c.details ? 0 : -505)) {
      bool cont = false;
      for (const auto& w : page) cont |= w[0] == "CONT";
      pages.push_back(cont ? "K" : "H");
    }
    EXPECT_EQ(pages, c.pages);
  }
}

// The page-end fields with Flg 0x20 print only at a page-group break (here the report's last
// page), whether they lie outside the subform or in it outside its records; the attributes
// given to such a field go with the page's end, once.
TEST_F(ReportPrint, PageEndFieldsOfTheSubformFollowTheirFlags) {
  LoggedSettings();
  FieldSpec outer{"OUTER", 100, 4, 0, "\"#O\""}, inner{"INNER", 100, 4, 0, "\"#I\""},
      att{"ATT", 400, 4, 0, "\"#A\""};
  outer.flg = inner.flg = 0x20;
  std::string f = ReportForm({{"DET", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"SEQ", 200, 4, 1}}}},
                             {outer}, 300);
  size_t record = f.find("Record ");
  f.insert(record, FieldLine(98, inner, 350) + "\r\n" + FieldLine(99, att, 350) + "\r\n");
  WriteFile(home.Path("report.frm"), f);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  for (int i = 1; i <= 12; ++i) {
    if (i == 1) {
      EXPECT_EQ(KyAttribute(h, "ATT", "Bold=1"), 0);
    }
    EXPECT_EQ(KylOut(h, "SEQ", i), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::string pdf = PdfFile();
  ASSERT_FALSE(pdf.empty());
  std::vector<std::string> marks;  // per page: the page-end markers it shows
  for (const Lines& page : Pages(pdf)) {
    std::string m;
    for (const auto& w : page)
      for (const std::string& x : w)
        if (x == "#O" || x == "#I") m += x;
    marks.push_back(m);
  }
  unlink(pdf.c_str());
  ASSERT_GE(marks.size(), 2u);
  for (size_t p = 0; p + 1 < marks.size(); ++p) EXPECT_EQ(marks[p], "") << p;
  EXPECT_NE(marks.back().find("#O"), std::string::npos);
  EXPECT_NE(marks.back().find("#I"), std::string::npos);
  std::string log = paxtest::ReadAll(home.Path("log"));
  size_t at = log.find("/{ATTR ATT,Bold=1}/");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find("/{ATTR ATT,Bold=1}/", at + 1), std::string::npos);
}

// A footer or report-end record without flag 0x01 is placed only where it finds room (five
// records fill the page): after a page the records before it filled, it opens the next page,
// and the records after it in the same step are placed there without a room test (mode 1).
TEST_F(ReportPrint, FootersWithoutRoomMoveToTheNextPage) {
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DET", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"K", 200, 4, 0, "", "", 0, 0, "FOOT"},
                          {"K2", 300, 4, 0, "", "", 0, 0, "FIN"}}},
                        {"FIN", 0, {{"IM", 100, 2, 0, "\"#I\""}}},
                        {"FOOT", 0, {{"FM", 100, 2, 0, "\"#F\""}}},
                        {"END", 0x10, {{"EM", 100, 2, 0, "\"#E\""}}},
                        {"END2", 0x10, {{"ZM", 100, 2, 0, "\"#Z\""}}}},
                       {}, 300));
  // Detail records sent, the records of each page, and the modes the outer footer and the
  // second report-end record were selected with (each the second record of its step).
  struct Case {
    int n;
    const char* pages;
    const char* foot_modes;
    const char* end2_modes;
  } cases[] = {{3, "DDDIF|EZ|", "0", "1"},
               {4, "DDDDI|FEZ|", "01", "0"},
               {5, "DDDDD|IFEZ|", "1", "0"}};
  for (const auto& [n, pages, foot_modes, end2_modes] : cases) {
    SCOPED_TRACE(n);
    LoggedSettings();
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(KysOut(h, "K", "A"), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    EXPECT_EQ(PageShape(), pages);
    EXPECT_EQ(SelectModes("FOOT"), foot_modes);
    EXPECT_EQ(SelectModes("END2"), end2_modes);
  }
}

// Repeated fields of one repeat group without a detail record print a row a record; a page
// holds RpCnt + 1 rows, and a continuation form holds as many as its own field has.
TEST_F(ReportPrint, RowsOfRepeatedFieldsAndTheirContinuationForm) {
  Settings();
  auto form = [&](int rpcnt, const char* next) {
    FieldSpec row{"ROW", 100, 6};
    row.rpid = 1, row.rpcnt = rpcnt, row.pitch = 60;
    std::string f = ReportForm({}, {row}, 100);
    size_t eol = f.find("\r\n");
    return f.substr(0, eol) + " \"\" 0 0 0 \"" + next + "\" 0" + f.substr(eol);
  };
  for (bool cont : {false, true}) {
    SCOPED_TRACE(cont);
    WriteFile(home.Path("report.frm"), form(3, cont ? "cont.frm" : ""));
    WriteFile(home.Path("cont.frm"), form(5, ""));
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    for (int i = 1; i <= 10; ++i) {
      EXPECT_EQ(KysOut(h, "ROW", ("R" + std::to_string(i)).c_str()), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    EXPECT_EQ(KyPrint(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    std::string pdf = PdfFile();
    ASSERT_FALSE(pdf.empty());
    std::vector<int> rows;
    for (const Lines& page : Pages(pdf)) rows.push_back(static_cast<int>(page.size()));
    unlink(pdf.c_str());
    EXPECT_EQ(rows, cont ? (std::vector<int>{4, 6}) : (std::vector<int>{4, 4, 2}));
  }
}

// A group header that finds no room opens the next page, and the headers after it in the
// same step are placed there without a room test (mode 1).
TEST_F(ReportPrint, HeadersAfterAMovedHeaderAreForced) {
  LoggedSettings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"H1", 0, {{"AM", 100, 2, 0, "\"#A\""}}},
                        {"H2", 0, {{"BM", 100, 2, 0, "\"#B\""}}},
                        {"DET", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"G1", 200, 4, 0, "", "", 0, 0, "", "H1"},
                          {"G2", 300, 4, 0, "", "", 0, 0, "", "H2"}}}},
                       {}, 300));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  for (const char* g : {"A", "A", "A", "B"}) {
    EXPECT_EQ(KysOut(h, "G1", g), 0);
    EXPECT_EQ(KysOut(h, "G2", g), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(PageShape(), "ABDDD|ABD|");
  EXPECT_EQ(SelectModes("H2"), "01");
}

// A group header (flag 0x200) that finds no room starts the next page once: with
// BreakHeaderOutputMode the new page's repeated headers print it, and the group's own step
// does not print it again.
TEST_F(ReportPrint, HeaderMovedToANewPagePrintsOnce) {
  WriteFile(home.Path("report.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}}},
                        {"GHEAD", 0x200, {{"GM", 100, 2, 0, "\"#g\""}, {"GK", 200, 4, 0, "G"}}},
                        {"DETAIL", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"G", 200, 4, 0, "", "", 0, 1, "FOOT", "GHEAD"},
                          {"SEQ", 400, 4, 1}}},
                        {"FOOT", 0, {{"FM", 100, 2, 0, "\"#F\""}, {"FK", 200, 4, 0, "G"}}}},
                       {}, 360));
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Settings("[ReportWriter]\nBreakHeaderOutputMode=" + std::to_string(mode) + "\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    int seq = 0;
    for (const char* g : {"A", "A", "A", "B"}) {
      EXPECT_EQ(KysOut(h, "G", g), 0);
      EXPECT_EQ(KylOut(h, "SEQ", ++seq), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    std::vector<std::string> lines = PrintAndReadTexts(h);
    unlink(PdfFile().c_str());
    EXPECT_EQ(lines, (std::vector<std::string>{"#H", "#g A", "#D A 1", "#D A 2", "#D A 3", "#F A",
                                               "#H", "#g B", "#D B 4", "#F B"}));
  }
}

// A subform with flag bit 0 prints each group's footer before the group, with the group's
// totals from the pre-pass; a footer with flag 0x40 only before a group of more than one.
TEST_F(ReportPrint, FootersFirst) {
  Settings();
  for (int foot_flags : {0, 0x40}) {
    SCOPED_TRACE(foot_flags);
    std::string form = ReportForm({{"DETAIL", 2,
                                    {{"DM", 100, 2, 0, "\"#D\""},
                                     {"G", 200, 4, 0, "", "", 0, 1, "FOOT"},
                                     {"X", 400, 4, 1}}},
                                   {"FOOT", foot_flags,
                                    {{"FM", 100, 2, 0, "\"#F\""},
                                     {"FK", 200, 4, 0, "G"},
                                     {"FS", 400, 6, 1, "", "SUM(X)"}}}});
    size_t sub = form.find("SubForm"), eol = form.find("\r\n", sub);
    ASSERT_EQ(form.compare(eol - 2, 2, " 0"), 0);
    form.replace(eol - 1, 1, "1");  // the subform's flags
    WriteFile(home.Path("report.frm"), form);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EndRecordsGX(h, {{"A", 1}, {"A", 2}, {"B", 5}});
    std::vector<std::string> want = {"#F A 3", "#D A 1", "#D A 2", "#F B 5", "#D B 5"};
    if (foot_flags) want.erase(want.begin() + 3);
    EXPECT_EQ(PrintAndReadTexts(h), want);
    unlink(PdfFile().c_str());
  }
}

// Collapsed mode sorts the collapsed records again by the fields' second sort orders: the
// groups by their totals, largest first.
TEST_F(ReportPrint, CollapsedRecordsSortBySecondOrder) {
  Settings();
  FieldSpec total{"FS", 400, 6, 1, "", "SUM(X)"};
  total.order2 = -1;
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DETAIL", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"G", 200, 4, 0, "", "", 0, 1, "FOOT"},
                          {"X", 400, 4, 1}}},
                        {"FOOT", 0, {{"FM", 100, 2, 0, "\"#F\""}, {"FK", 200, 4, 0, "G"}, total}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 7), 0);
  EndRecordsGX(h, {{"C", 4}, {"A", 1}, {"B", 7}, {"A", 2}, {"C", 1}});
  EXPECT_EQ(PrintAndReadTexts(h), (std::vector<std::string>{"#F B 7", "#F C 5", "#F A 3"}));
}

// Two fields with FF: each change ends the page; with PageNo on one of them only its changes
// start a page group (PAGE(1) restarts, PAGE(3) grows).
TEST_F(ReportPrint, PageNoChoosesThePageGroupBreaks) {
  Settings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"HP", 200, 4, 0, "PAGE(1)"}, {"HG", 400, 4, 0, "PAGE(3)"}}},
                        {"DETAIL", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"G", 200, 4}, {"S", 400, 4}}}}));
  for (bool page_no : {false, true}) {
    SCOPED_TRACE(page_no);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EXPECT_EQ(KyAttribute(h, "G", page_no ? "FF=1, PageNo=1" : "FF=1"), 0);
    EXPECT_EQ(KyAttribute(h, "S", "FF=1"), 0);
    for (auto [g, sv] : std::vector<std::pair<const char*, const char*>>{{"A", "1"}, {"A", "2"}, {"B", "2"}}) {
      EXPECT_EQ(KysOut(h, "G", g), 0);
      EXPECT_EQ(KysOut(h, "S", sv), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    std::vector<std::string> heads;
    for (const std::string& l : PrintAndReadTexts(h))
      if (l.rfind("#H", 0) == 0) heads.push_back(l);
    unlink(PdfFile().c_str());
    EXPECT_EQ(heads, page_no ? (std::vector<std::string>{"#H 1 1", "#H 2 1", "#H 1 2"})
                             : (std::vector<std::string>{"#H 1 1", "#H 1 2", "#H 1 3"}));
  }
}

// Values of detail-record fields are cleared after each record; those of other fields carry
// over to the next records. A repeat past RpCnt + 1 is refused with -501.
TEST_F(ReportPrint, CarriedValuesAndRepeatRange) {
  Settings();
  FieldSpec rep{"R", 700, 4};
  rep.rpcnt = 2, rep.pitch = 0;
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DETAIL", 2,
                         {{"DM", 100, 2, 0, "\"#D\""}, {"G", 200, 4, 0, "", "", 0, 1, "FOOT"}, {"D", 400, 4}, rep}},
                        {"FOOT", 0, {{"FM", 100, 2, 0, "\"#F\""}, {"FV", 200, 4}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  EXPECT_EQ(KysOutn(h, "R", 3, "r"), 0);
  EXPECT_EQ(KysOutn(h, "R", 4, "r"), -501);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(KysOut(h, "G", "A"), 0);
    if (i == 1) {
      EXPECT_EQ(KysOut(h, "D", "d"), 0);
      EXPECT_EQ(KysOut(h, "FV", "v"), 0);
    }
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  std::vector<std::string> texts = PrintAndReadTexts(h);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
            (std::vector<std::string>{"#D A", "#F v"}));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].substr(0, 6), "#D A d");
}

// Two fields of one name: the name finds the later one.
TEST_F(ReportPrint, TheLaterOfTwoFieldsOfOneNameTakesTheValue) {
  Settings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"ONE", 2, {{"M1", 100, 2, 0, "\"#1\""}, {"X", 200, 4}}},
                        {"TWO", 2, {{"M2", 100, 2, 0, "\"#2\""}, {"X", 200, 4}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  EXPECT_EQ(KysOut(h, "X", "v"), 0);
  EXPECT_EQ(KyEndRecord(h), 0);
  EXPECT_EQ(PrintAndReadTexts(h), (std::vector<std::string>{"#1", "#2 v"}));
}

// A record named with "!" ends the page after it (the report-end record goes on the next);
// the A scope sums a field's repeats within the record.
TEST_F(ReportPrint, BangRecordsAndRepeatScope) {
  Settings();
  FieldSpec rep{"R", 700, 4, 1};
  rep.rpcnt = 2;
  WriteFile(home.Path("report.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}}},
                        {"!DET", 2,
                         {{"DM", 100, 2, 0, "\"#D\""}, {"AS", 200, 4, 1, "", "ASUM(R)"},
                          {"AC", 400, 4, 1, "", "ACOUNT(R)"}, rep}},
                        {"END", 0x10, {{"EM", 100, 2, 0, "\"#E\""}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  for (int i = 1; i <= 2; ++i) {
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(KyiOutn(h, "R", r, i * r), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  std::vector<std::string> texts;
  for (const std::string& t : PrintAndReadTexts(h)) texts.push_back(t.substr(0, t.find(' ', 6)));
  EXPECT_EQ(texts, (std::vector<std::string>{"#H", "#D 6 3", "#H", "#D 12 3", "#H", "#E"}));
}

// A summary without scope in a report-end record (flag 0x10) covers the whole report; in a
// footer, its group. Plain RANK counts over the report (its reset scope never resets here).
// In a record that heads or ends no break level (a comment record) it belongs to no group
// and reads 0.
TEST_F(ReportPrint, ScopesOfSummariesWithoutPrefix) {
  Settings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DETAIL", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"G", 200, 4, 0, "", "", 0, 1, "FOOT"},
                          {"X", 400, 4, 1},
                          {"RK", 600, 4, 1, "", "RANK(X)"}}},
                        {"FOOT", 0, {{"FM", 100, 2, 0, "\"#F\""}, {"FS", 400, 6, 1, "", "SUM(X)"}}},
                        {"CMT", 0, {{"CM", 100, 2, 0, "\"#C\""}, {"CS", 400, 6, 1, "", "SUM(X)"}}},
                        {"END", 0x10, {{"EM", 100, 2, 0, "\"#E\""}, {"ES", 400, 6, 1, "", "SUM(X)"}}}}));
  for (bool comment : {false, true}) {
    SCOPED_TRACE(comment);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    if (comment) EXPECT_EQ(KyAttribute(h, "G", "Comment=CMT"), 0);
    EndRecordsGX(h, {{"A", 1}, {"A", 2}, {"B", 5}});
    std::vector<std::string> want = {"#D A 1 1", "#D A 2 2", "#F 3", "#D B 5 3", "#F 5", "#E 8"};
    if (comment) {
      want.insert(want.begin() + 3, "#C 0");
      want.insert(want.begin() + 6, "#C 0");
    }
    EXPECT_EQ(PrintAndReadTexts(h), want);
    unlink(PdfFile().c_str());
  }
}

// With SuppressMode a printed record whose name begins with "@" leaves repeated values left
// out; any other record makes the next one print them in full.
TEST_F(ReportPrint, SuppressModeAndAtRecords) {
  for (const char* keys : {"", "SuppressMode=1\n"}) {
    SCOPED_TRACE(keys);
    Settings(std::string("[ReportWriter]\n") + keys);
    WriteFile(home.Path("report.frm"),
              ReportForm({{"DETAIL", 2,
                           {{"DM", 100, 2, 0, "\"#D\""},
                            {"G", 200, 4, 0, "", "", 0, 1, "@FOOT"},
                            {"R", 400, 4, 0, "", "", 0x80}}},
                          {"@FOOT", 0, {{"FM", 100, 2, 0, "\"#F\""}}}}));
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    for (const char* g : {"A", "B"}) {
      EXPECT_EQ(KysOut(h, "G", g), 0);
      EXPECT_EQ(KysOut(h, "R", "x"), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    std::vector<std::string> b = *keys ? std::vector<std::string>{"#D", "B"}
                                       : std::vector<std::string>{"#D", "B", "x"};
    EXPECT_EQ(LastLine(h, "#D"), b);
  }
}

// PAGE() is start + pages printed × step of KySetPageCount; PAGE with a name and RCOUNT(@X)
// (the "@" outside brackets) do not compile, so their fields print their own (empty) value.
TEST_F(ReportPrint, PageFunctionAndFormulasThatDoNotCompile) {
  Settings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"PHEAD", 4,
                         {{"HM", 100, 2, 0, "\"#H\""},
                          {"PF", 200, 4, 0, "PAGE()"},
                          {"PX", 400, 4, 0, "PAGE(SEQ)"}}},
                        {"DETAIL", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"SEQ", 200, 4, 1},
                          {"CB", 400, 4, 1, "", "RCOUNT([@SEQ])"},
                          {"CA", 600, 4, 1, "", "RCOUNT(@SEQ)"}}}},
                       {}, 300));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  EXPECT_EQ(KySetPageCount(h, 10, 5), 0);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(KylOut(h, "SEQ", i), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  std::vector<std::vector<std::string>> lines = PrintAndRead(h);
  using W = std::vector<std::string>;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], (W{"#H", "10"}));
  EXPECT_EQ(lines[1], (W{"#D", "1", "1"}));
  int second = -1;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i][0] == "#H") second = static_cast<int>(i);
  ASSERT_GT(second, 0);
  EXPECT_EQ(lines[second], (W{"#H", "15"}));
}

// ORDER with an empty value for "*" clears every sort order (the records keep their order of
// input); Alias gives a field a second name; Comment and Blank records follow the footer of
// the field's group.
TEST_F(ReportPrint, OrderAliasCommentAndBlank) {
  Settings();
  WriteFile(home.Path("report.frm"),
            ReportForm({{"DETAIL", 2,
                         {{"DM", 100, 2, 0, "\"#D\""},
                          {"G", 200, 4, 0, "", "", 0, -1, "FOOT"},
                          {"SEQ", 400, 4, 1}}},
                        {"FOOT", 0, {{"FM", 100, 2, 0, "\"#F\""}, {"FK", 200, 4, 0, "G"}}},
                        {"CMT", 0, {{"CM", 100, 2, 0, "\"#C\""}}},
                        {"BLK", 0, {{"BM", 100, 2, 0, "\"#B\""}}}}));
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 5), 0);
    if (clear) {
      EXPECT_EQ(KyAttribute(h, "*", "ORDER="), 0);
    }
    EXPECT_EQ(KyAttribute(h, "SEQ", "Alias=NUMBER"), 0);
    EXPECT_EQ(KyAttribute(h, "G", "Comment=CMT, Blank=BLK"), 0);
    int n = 0;
    for (const char* g : {"A", "B"}) {
      EXPECT_EQ(KysOut(h, "G", g), 0);
      EXPECT_EQ(KylOut(h, "NUMBER", ++n), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    std::vector<std::string> got = PrintAndReadTexts(h);
    unlink(PdfFile().c_str());
    std::vector<std::string> a = {"#D A 1", "#F A", "#C", "#B"}, b = {"#D B 2", "#F B", "#C", "#B"};
    std::vector<std::string> want = clear ? a : b;
    want.insert(want.end(), clear ? b.begin() : a.begin(), clear ? b.end() : a.end());
    EXPECT_EQ(got, want);
  }
}

// Calculations that read each other in a ring are a fault of the form: with CalcLogic the
// open fails instead of recursing without end; without CalcLogic no order is needed.
TEST_F(ReportPrint, FormulaRingFailsTheOpen) {
  std::vector<RecordSpec> form = {{"DETAIL", 2,
                                   {{"A", 100, 8, 1, "", "B + 1"},
                                    {"B", 400, 8, 1, "", "C + 1"},
                                    {"C", 700, 8, 1, "", "B + 1"}}}};
  WriteFile(home.Path("ring.frm"), ReportForm(form));
  for (int logic : {1, 0}) {
    Settings("[ReportWriter]\nCalcLogic=" + std::to_string(logic) + "\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, home.Path("ring.frm").c_str(), 5), logic ? -512 : 0);
    EXPECT_EQ(KyQuit(h), 0);
  }
}

// Mode 7 collapses each group to one record: no detail line prints, and every footer still
// carries its whole group's totals.
TEST_F(ReportPrint, CollapsedReportPrintsOnlyTheGroupTotals) {
  Settings("[Debug]\nProgress=ON\n");  // the progress box (a stand-in here) changes nothing
  const std::vector<Row> rows = GeneratedRows(2000);
  std::string pdf = Print(ReportForm(GroupedReport(), PageEndFields()), rows, 7);
  ASSERT_FALSE(pdf.empty());
  std::map<std::string, std::vector<std::vector<std::string>>> footers;
  int details = 0;
  for (const Lines& page : Pages(pdf))
    for (const auto& w : page) {
      if (w[0] == "#D") ++details;
      if (w[0] == "#P" || w[0] == "#C" || w[0] == "#G")
        footers[w[0]].push_back(std::vector<std::string>(w.begin() + 1, w.end()));
    }
  EXPECT_EQ(details, 0);
  const std::string agg = "SUM(amount), COUNT(*)";
  auto products = Sql(rows, "SELECT prod, " + agg + " FROM t GROUP BY region, cust, prod ORDER BY region, cust, prod");
  auto customers = Sql(rows, "SELECT cust, " + agg + " FROM t GROUP BY region, cust ORDER BY region, cust");
  auto grand = Sql(rows, "SELECT 'ALL', " + agg + " FROM t");
  for (auto [marker, want] : {std::pair{"#P", products}, std::pair{"#C", customers}, std::pair{"#G", grand}}) {
    SCOPED_TRACE(marker);
    const auto& got = footers[marker];
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_GE(got[i].size(), 3u);
      EXPECT_EQ(got[i][0], want[i][0]);
      EXPECT_TRUE(Near(got[i][1], want[i][1])) << got[i][1] << " vs " << want[i][1];
      EXPECT_EQ(got[i][2], want[i][2]);
    }
  }
}

// BANNER on the region: a page of the banner form between the regions' page groups, then the
// report form again; a text sent to a link-chain head is divided among the chain at the
// delimiter of [LinkField] Delimiter and at the members' widths.
TEST_F(ReportPrint, BannerPagesAndLinkChains) {
  Settings("[LinkField]\nDelimiter=2F\n");
  WriteFile(home.Path("banner.frm"),
            "Page 2 0 0 1 0 0 1 1 \"banner\"\r\n" +
                FieldLine(1, {"BANNERLINE", 400, 20, 0, "\"NEXT-REGION\""}, 800) + "\r\n");
  std::vector<RecordSpec> form = GroupedReport();
  for (RecordSpec& r : form)
    if (r.name == "DETAIL") {
      r.fields.push_back({"NOTE1", 1700, 6, 0, "", "", 0, 0, "", "", "NOTE2"});
      r.fields.push_back({"NOTE2", 2000, 6, 0, "", "", 0, 0, "", "", "NOTE3"});
      r.fields.push_back({"NOTE3", 2300, 6});
    }
  const std::vector<Row> rows = GeneratedRows(300);
  WriteFile(home.Path("report.frm"), ReportForm(form, PageEndFields()));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 5), 0);
  for (const Row& r : rows) {
    if (r.seq == 0) {
      EXPECT_EQ(KyAttribute(h, "REGION", "BANNER=banner.frm"), 0);
    }
    EXPECT_EQ(KylOut(h, "SEQ", r.seq), 0);
    EXPECT_EQ(KysOut(h, "REGION", r.region.c_str()), 0);
    EXPECT_EQ(KysOut(h, "CUST", r.cust.c_str()), 0);
    EXPECT_EQ(KysOut(h, "PROD", r.prod.c_str()), 0);
    EXPECT_EQ(KysOut(h, "AMOUNT", Amount(r.cents).c_str()), 0);
    // Row 5: cut at the widths; row 6: the delimiter "/" ends the first piece.
    if (r.seq == 5) {
      EXPECT_EQ(KysOut(h, "NOTE1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0);
    }
    if (r.seq == 6) {
      EXPECT_EQ(KysOut(h, "NOTE1", "AB/CDEFGHIJ"), 0);
    }
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::string pdf = PdfFile();
  ASSERT_FALSE(pdf.empty());
  int banners = 0, report_pages = 0, linked = 0;
  std::string last_region;
  for (const Lines& page : Pages(pdf)) {
    bool banner = false;
    for (const auto& w : page) {
      if (w[0] == "NEXT-REGION") banner = true;
      if (w[0] == "#H") {
        EXPECT_EQ(w[1], std::to_string(++report_pages));
      }
      if (w[0] == "#D" && (w[1] == "5" || w[1] == "6")) ++linked;
      if (w[0] == "#D" && w[1] == "5") {
        EXPECT_EQ(std::vector<std::string>(w.begin() + 6, w.end()),
                  (std::vector<std::string>{"ABCDEF", "GHIJKL", "MNOPQR"}));
      }
      if (w[0] == "#D" && w[1] == "6") {
        EXPECT_EQ(std::vector<std::string>(w.begin() + 6, w.end()),
                  (std::vector<std::string>{"AB", "CDEFGH", "IJ"}));
      }
      if (w[0] == "#D") {
        if (!last_region.empty() && w[2] != last_region) {
          EXPECT_GT(banners, 0);
        }
        last_region = w[2];
      }
    }
    banners += banner;
  }
  EXPECT_EQ(banners, 3);  // between the four regions, none after the last
  EXPECT_EQ(linked, 2);
}

// A group record (flag 8) that a key field also names as its header (Hdr) is that level's
// header only: it prints once at each region's start, not once more as a group record.
TEST_F(ReportPrint, GroupRecordNamedAsHeaderPrintsOnce) {
  Settings();
  std::vector<RecordSpec> form = GroupedReport();
  for (RecordSpec& r : form)
    if (r.name == "RHEAD") r.flags = 8;
  const std::vector<Row> rows = GeneratedRows(40);
  std::string pdf = Print(ReportForm(form, PageEndFields()), rows);
  ASSERT_FALSE(pdf.empty());
  std::vector<std::string> headers;
  std::string last;
  for (const Lines& page : Pages(pdf))
    for (const auto& w : page) {
      if (w[0] == "#r" && w.size() > 1) headers.push_back(w[1]);
      if (w[0] == "#D") {
        if (w[2] != last) {
          EXPECT_FALSE(headers.empty());
          if (!headers.empty()) {
            EXPECT_EQ(headers.back(), w[2]);
          }
        }
        last = w[2];
      }
    }
  EXPECT_EQ(headers, (std::vector<std::string>{"RA", "RB", "RC", "RD"}));
}

// KyTest with a report form open: 30 test records, a new digit every fifth, so six groups of
// five at every level.
TEST_F(ReportPrint, TestRecordsMakeSixGroupsOfFive) {
  Settings();
  WriteFile(home.Path("report.frm"), ReportForm(GroupedReport(), PageEndFields()));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 5), 0);
  EXPECT_EQ(KyTest(h), 0);
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::string pdf = PdfFile();
  ASSERT_FALSE(pdf.empty());
  std::vector<std::string> regions;
  int details = 0;
  for (const Lines& page : Pages(pdf))
    for (const auto& w : page) {
      details += w[0] == "#D";
      if (w[0] == "#R" && w.size() > 3) {
        regions.push_back(w[1]);
        EXPECT_EQ(w[3], "5");  // COUNT
      }
    }
  EXPECT_EQ(details, 30);
  EXPECT_EQ(regions, (std::vector<std::string>{"00000000", "11111111", "22222222", "33333333",
                                               "44444444", "55555555"}));
}

// Ended records wait in a sort object as one data block each: what comes back is what was
// sent. An empty number prints empty, unlike 0; a text keeps its trailing blanks (LEN of the
// edit formula counts them, read at print time), in the store's default blank-padded mode too.
TEST_F(ReportPrint, SortedRecordsComeBackAsSent) {
  Settings();
  RecordSpec det{"DET", 2,
                 {{"DM", 100, 2, 0, "\"#D\""},
                  {"KEY", 200, 6, 0, "", "", 0, 1},
                  {"NUM", 500, 8, 1},
                  {"TXT", 800, 8, 0},
                  {"TLEN", 1100, 4, 1, "LEN(TXT)"}}};
  WriteFile(home.Path("report.frm"), ReportForm({det}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 5), 0);
  const std::vector<std::array<const char*, 3>> sent = {
      {"c", "", "ab  "}, {"b", "0", "x"}, {"a", "-2.5", ""}, {"d", "", "  y   "}};
  for (const auto& [key, num, txt] : sent) {
    EXPECT_EQ(KysOut(h, "KEY", key), 0);
    EXPECT_EQ(KysOut(h, "NUM", num), 0);
    EXPECT_EQ(KysOut(h, "TXT", txt), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  std::vector<std::vector<std::string>> details;
  for (const auto& w : PrintAndRead(h))
    if (w[0] == "#D") details.push_back(w);
  using W = std::vector<std::string>;
  EXPECT_EQ(details, (std::vector<W>{W{"#D", "a", "-2.5", "0"}, W{"#D", "b", "0", "x", "1"},
                                     W{"#D", "c", "ab", "4"}, W{"#D", "d", "y", "6"}}));
}

// The distinct forms count a value once per change: equal neighbours share a rank, and the
// distinct average is the distinct sum over the distinct count. A MIN whose condition held for
// no record reads as 0; a MAX of negative values is the largest of them.
TEST_F(ReportPrint, DistinctSummariesAndEmptyExtremes) {
  RecordSpec det{"DET", 2,
                 {{"DM", 100, 2, 0, "\"#D\""},
                  {"KEY", 200, 4, 0, "", "", 0, 1, "FOOT"},
                  {"X", 400, 8, 1},
                  {"DR", 700, 6, 1, "", "RANK([@X])"}}};
  RecordSpec foot{"FOOT", 0,
                  {{"FM", 100, 2, 0, "\"#F\""},
                   {"FK", 200, 4, 0, "KEY"},
                   {"FAVG", 400, 10, 1, "", "AVG([@X])"},
                   {"FCNT", 800, 6, 1, "", "COUNT([@X])"},
                   {"FSUM", 1100, 8, 1, "", "SUM([@X])"},
                   {"FMIN", 1400, 8, 1, "", "MIN(X, X > 100)"},
                   {"FMAX", 1700, 8, 1, "", "MAX(X)"}}};
  // Grand distinct forms: one group over the whole report.
  RecordSpec end{"END", 0x10,
                 {{"EM", 100, 2, 0, "\"#E\""},
                  {"EC", 400, 6, 1, "", "GCOUNT([@X])"},
                  {"ES", 700, 8, 1, "", "GSUM([@X])"}}};
  WriteFile(home.Path("report.frm"), ReportForm({det, foot, end}));
  // Binary floating point and decimal arithmetic, sorted (buffered) and in input order.
  const char* decimal = "[Vuzed]\nUseMPL=True\n[ReportWriter]\nDecimalMode=1\n";
  const std::pair<const char*, int> runs[] = {{"", 5}, {decimal, 5}, {"", 4}};
  for (const auto& [keys, mode] : runs) {
    SCOPED_TRACE(std::string(keys) + " mode " + std::to_string(mode));
    Settings(keys);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), mode), 0);
    const std::vector<std::pair<const char*, int>> sent = {{"A", 1},  {"A", 1},  {"A", 2},
                                                           {"B", 10}, {"B", 10}, {"B", 20},
                                                           {"C", -5}, {"C", -3}};
    for (const auto& [key, x] : sent) {
      EXPECT_EQ(KysOut(h, "KEY", key), 0);
      EXPECT_EQ(KylOut(h, "X", x), 0);
      EXPECT_EQ(KyEndRecord(h), 0);
    }
    std::vector<std::string> ranks;
    std::vector<std::vector<std::string>> foots, ends;
    for (const auto& w : PrintAndRead(h)) {
      if (w[0] == "#D" && w.size() > 3) ranks.push_back(w[3]);
      if (w[0] == "#F") foots.push_back(w);
      if (w[0] == "#E") ends.push_back(w);
    }
    unlink(PdfFile().c_str());
    EXPECT_EQ(ranks, (std::vector<std::string>{"1", "1", "3", "4", "4", "6", "7", "8"}));
    using W = std::vector<std::string>;
    EXPECT_EQ(foots, (std::vector<W>{W{"#F", "A", "1.5", "2", "3", "0", "2"},
                                     W{"#F", "B", "15", "2", "30", "0", "20"},
                                     W{"#F", "C", "-4", "2", "-8", "0", "-3"}}));
    EXPECT_EQ(ends, (std::vector<W>{W{"#E", "6", "25"}}));
  }
}

// With CalcLogic a calculation that reads a field calculated later in the form runs after
// it; without, in the form's order, it reads that field before its calculation. A report
// variable longer than MaxStringLen reaches a formula cut to MaxStringLen - 1 bytes, never
// inside a double-byte character.
TEST_F(ReportPrint, CalculationOrderAndLongVariables) {
  RecordSpec det{"DET", 2,
                 {{"DM", 100, 2, 0, "\"#D\""},
                  {"X", 200, 6, 1},
                  {"A", 500, 6, 1, "", "B + 1"},
                  {"B", 800, 6, 1, "", "X * 2"},
                  {"VL", 1100, 6, 1, "", "LEN([$V$])"}}};
  WriteFile(home.Path("report.frm"), ReportForm({det}));
  std::string long_text = std::string(510, 'a') + "\x82\xa0" + std::string(88, 'b');  // 600 bytes
  for (int logic : {0, 1}) {
    SCOPED_TRACE(logic);
    Settings("[ReportWriter]\nCalcLogic=" + std::to_string(logic) + "\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KysOut(h, "$V$", long_text.c_str()), 0);
    ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
    EXPECT_EQ(KylOut(h, "X", 5), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
    // Without the order A reads B before B's calculation: empty, so A is 1.
    EXPECT_EQ(LastLine(h, "#D"),
              (std::vector<std::string>{"#D", "5", logic ? "11" : "1", "10", "510"}));
  }
}

// Formulas whose texts and bracketed names hold double-byte characters with the trail bytes
// 0x5C and 0x5D ("\x95\x5C" and "\x83\x5D"): a trail byte is neither an escape nor the end of
// a name, so the formulas compile and run.
TEST_F(ReportPrint, FormulasReadDoubleByteCharactersWhole) {
  RecordSpec det{"DET", 2,
                 {{"DM", 100, 2, 0, "\"#D\""},
                  {"\x83\x5D", 200, 6, 1},
                  {"D", 500, 6, 1, "", "[\x83\x5D] * 2"},
                  {"L", 800, 6, 1, "", "LEN(\"\x95\x5C\" + \"\x95\x5C\")"},
                  {"S", 1100, 6, 1, "", "GSUM([\x83\x5D])"}}};
  WriteFile(home.Path("report.frm"), ReportForm({det}));
  Settings();
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("report.frm").c_str(), 4), 0);
  for (int v : {5, 7}) {
    EXPECT_EQ(KylOut(h, "\x83\x5D", v), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  EXPECT_EQ(LastLine(h, "#D"), (std::vector<std::string>{"#D", "7", "14", "4", "12"}));
}

// The demo's sample report: every customer's subtotal and line count, the grand total and the
// page numbers, against sums computed here from the sample rows.
TEST_F(ReportPrint, DemoSampleReportTotalsEveryCustomer) {
  const std::string samples = paxtest::SourcePath("samples");
  paxtest::ToolResult demo = paxtest::RunTool({REPORTDEMO_PROGRAM, samples, home.Path("out")});
  ASSERT_EQ(demo.exit_code, 0) << demo.out << demo.err;
  EXPECT_NE(demo.out.find("sales_report.frm"), std::string::npos);
  std::map<std::string, std::pair<long, long>> want;  // customer: amount, lines
  long grand = 0, lines = 0;
  std::ifstream in(samples + "/reports/sales_report.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c;
    std::istringstream cs(line);
    for (std::string x; std::getline(cs, x, '|');) c.push_back(x);
    ASSERT_EQ(c.size(), 5u);
    long amount = atol(c[3].c_str()) * atol(c[4].c_str());
    want[c[0]].first += amount, ++want[c[0]].second;
    grand += amount, ++lines;
  }
  auto number = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return atol(t.c_str());
  };
  std::map<std::string, std::pair<long, long>> got;
  std::string customer;
  long got_grand = -1, got_lines = -1;
  std::vector<Lines> pages = Pages(home.Path("out/sales_report.pdf"));
  ASSERT_GE(pages.size(), 2u);
  for (size_t p = 0; p < pages.size(); ++p) {
    bool numbered = false;
    for (const auto& w : pages[p]) {
      if (w[0] == "\xE2\x96\xA0" && w.size() == 2) customer = w[1];  // "■ name"
      if (w.size() == 4 && w[1] == "\xE4\xBB\xB6" && w[2] == "\xE5\xB0\x8F\xE8\xA8\x88")
        got[customer] = {number(w[3]), atol(w[0].c_str())};  // "n 件 小計 amount"
      if (w.size() == 4 && w[2] == "\xE7\xB7\x8F\xE5\x90\x88\xE8\xA8\x88")
        got_grand = number(w[3]), got_lines = atol(w[0].c_str());  // "総合計"
      if (w.size() >= 2 && w[1] == "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8")
        numbered = w[0] == std::to_string(p + 1);  // "n ページ"
    }
    EXPECT_TRUE(numbered) << "page " << p + 1;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(got_grand, grand);
  EXPECT_EQ(got_lines, lines);
}

}  // namespace
}  // namespace reporttest

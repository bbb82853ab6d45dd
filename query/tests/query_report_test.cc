// A query definition printed through the report writer's exports into the sample sales report
// form (KySetQuery, KyExecQuery: rows -> queryrt -> query-driven printing -> reportrt ->
// printapi -> pdfout): pdftotext reads the pages back; every customer's subtotal and line
// count, the grand total and the page numbers equal what sqlite3 computes from the same table.
// The statuses of the four query exports without a query, a form or a usable source.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sjis.h"
#include "printapi/printapi.h"
#include "query/queryrt.h"
#include "testing/postgres.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

extern "C" {
int KyEndRecord(int handle);
int KyPrint(int handle);
int KySetQuery(int handle, int owner, const char* data_source, const char* source, int mode);
int KyCondition(int handle, const char* text, int mode);
int KyExecQuery(int handle);
int KyOutputQuery(int handle, const char* file);
}

namespace {

class QueryReport : public paxtest::HomeTest {};

TEST_F(QueryReport, RowsPrintIntoTheReportForm) {
  for (const char* t : {"pdftotext", "sqlite3"}) PAXTEST_REQUIRE_TOOL(t);
  // 400 lines of 37 customers, in no order (the benchmark prints 100,000).
  const int kRows = 400;
  std::string db = home.Path("sales.db");
  auto r = paxtest::RunTool(
      {"sqlite3", db,
       "CREATE TABLE sales(customer TEXT, day TEXT, item TEXT, quantity INTEGER, price INTEGER);"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kRows) +
           ") INSERT INTO sales SELECT printf('C%03d', (i * 7919) % 37), printf('2026/%02d/%02d',"
           " 1 + i % 12, 1 + i % 28), printf('item%d', i % 13), 1 + i % 9, 10 * (1 + i % 50)"
           " FROM n;"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  mkdir(home.Path("pdf").c_str(), 0755);
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") + "\n");
  home.WriteIni("sales.qry",
                "[APPLICATION]\nNAME=test\nVERSION=1\n[FILEOPTION]\nREPORTFILE=" +
                    paxtest::SourcePath("samples/reports/sales_report.frm") +
                    "\nMODE=5\n[DATABASE]\nKIND=ODBC\nCONNECT=DRIVER=SQLite3\nTABLE_COUNT=1\n"
                    "DB1=sales\n[DB1]\nCOUNT=0\n[QUERY]\nCOUNT=5\n"
                    "[COL1]\nFIELD=customer\nDISP=SELECT\nPRINT=CUSTOMER\n"
                    "[COL2]\nFIELD=day\nDISP=SELECT\nPRINT=DATE\n"
                    "[COL3]\nFIELD=item\nDISP=SELECT\nPRINT=ITEM\n"
                    "[COL4]\nFIELD=quantity\nDISP=SELECT\nPRINT=QTY\n"
                    "[COL5]\nFIELD=price\nDISP=SELECT\nPRINT=PRICE\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetQuery(h, 0, ("Database=" + db).c_str(), home.Path("sales.qry").c_str(), 0), 0)
      << KyqLastError(nullptr);
  EXPECT_EQ(KyExecQuery(h), 0) << KyqLastError(nullptr);
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  KyqFreeDriver(nullptr);

  std::string pdf;
  if (DIR* d = opendir(home.Path("pdf").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".pdf") == 0)
        pdf = home.Path("pdf/" + n);
    }
    closedir(d);
  }
  ASSERT_FALSE(pdf.empty());

  std::map<std::string, std::pair<long, long>> want, got;  // customer: amount, lines
  std::istringstream sums(paxtest::RunTool({"sqlite3", "-separator", " ", db,
                                            "SELECT customer, SUM(quantity * price), COUNT(*)"
                                            " FROM sales GROUP BY customer"})
                              .out);
  for (std::string c; sums >> c;) sums >> want[c].first >> want[c].second;
  auto number = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return atol(t.c_str());
  };
  std::string text = paxtest::RunTool({"pdftotext", "-layout", pdf, "-"}).out;
  std::istringstream in(text);
  std::string customer;
  long grand = -1, lines = -1;
  int page = 1, numbered = 0;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line[0] == '\f') {
      ++page;
      line.erase(0, 1);
    }
    std::istringstream ws(line);
    std::vector<std::string> w;
    for (std::string x; ws >> x;) w.push_back(x);
    if (w.size() == 2 && w[0] == "\xE2\x96\xA0") customer = w[1];  // "■ name"
    if (w.size() == 4 && w[1] == "\xE4\xBB\xB6" && w[2] == "\xE5\xB0\x8F\xE8\xA8\x88")
      got[customer] = {number(w[3]), atol(w[0].c_str())};  // "n 件 小計 amount"
    if (w.size() == 4 && w[2] == "\xE7\xB7\x8F\xE5\x90\x88\xE8\xA8\x88")
      grand = number(w[3]), lines = number(w[0]);  // "総合計"
    if (w.size() >= 2 && w[1] == "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8" &&
        w[0] == std::to_string(page))
      ++numbered;  // "n ページ" on page n
  }
  EXPECT_EQ(got, want);
  long total = 0;
  for (const auto& [c, v] : want) total += v.first;
  EXPECT_EQ(grand, total);
  EXPECT_EQ(lines, kRows);
  // Every page ends in a form feed and carries its number.
  int pages = static_cast<int>(std::count(text.begin(), text.end(), '\f'));
  EXPECT_GT(pages, 3);
  EXPECT_EQ(numbered, pages);
}

// Customers and items with Japanese names, stored as UTF-8 (the databases' own texts), 200
// lines in no order; the same rows for SQLite and PostgreSQL.
std::string JapaneseSales() {
  return "CREATE TABLE sales(customer TEXT, day TEXT, item TEXT, quantity INTEGER, price INTEGER);"
         "INSERT INTO sales SELECT '\u9867\u5ba2' || CAST(i * 7 % 23 AS TEXT), '2026/01/01',"
         " '\u54c1\u76ee' || CAST(i % 5 AS TEXT), 1 + i % 9, 10 * (1 + i % 50) FROM ";
}

// The subtotals of each customer ("■ name" then "n 件 小計 amount") and the grand total the
// report printed, read back with pdftotext.
struct Printed {
  std::map<std::string, std::pair<long, long>> customers;  // amount, lines
  long grand = -1, lines = -1;
};

Printed ReadReport(const std::string& dir) {
  std::string pdf;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".pdf") == 0) pdf = dir + "/" + n;
    }
    closedir(d);
  }
  Printed p;
  if (pdf.empty()) return p;
  auto number = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return atol(t.c_str());
  };
  std::istringstream in(paxtest::RunTool({"pdftotext", "-layout", pdf, "-"}).out);
  std::string customer;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ws(line);
    std::vector<std::string> w;
    for (std::string x; ws >> x;) w.push_back(x);
    if (w.size() == 2 && w[0] == "\xE2\x96\xA0") customer = w[1];
    if (w.size() == 4 && w[1] == "\xE4\xBB\xB6" && w[2] == "\xE5\xB0\x8F\xE8\xA8\x88")
      p.customers[customer] = {number(w[3]), atol(w[0].c_str())};
    if (w.size() == 4 && w[2] == "\xE7\xB7\x8F\xE5\x90\x88\xE8\xA8\x88")
      p.grand = number(w[3]), p.lines = number(w[0]);
  }
  return p;
}

// "name amount lines" lines of a GROUP BY, as sqlite3 and psql print them with a blank or
// "|" between.
std::map<std::string, std::pair<long, long>> GroupTotals(const std::string& out) {
  std::map<std::string, std::pair<long, long>> m;
  std::string text = out;
  std::replace(text.begin(), text.end(), '|', ' ');
  std::istringstream in(text);
  for (std::string c; in >> c;) in >> m[c].first >> m[c].second;
  return m;
}

// Prints the sales of a UTF-8 database through a query definition (connect string connect,
// criteria on the customer when like is set, a pattern in the file's Shift-JIS) into the
// sample sales report.
Printed PrintJapaneseReport(const paxtest::TempHome& home, const std::string& connect,
                            const std::string& like) {
  mkdir(home.Path("pdf").c_str(), 0755);
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") + "\n");
  std::string criteria = like.empty() ? "" : "CONDITION1=Like \"" + plat::Utf8ToSjis(like) + "\"\n";
  home.WriteIni("sales.qry",
                "[APPLICATION]\nNAME=test\nVERSION=1\n[FILEOPTION]\nREPORTFILE=" +
                    paxtest::SourcePath("samples/reports/sales_report.frm") +
                    "\nMODE=5\n[DATABASE]\nKIND=ODBC\nCONNECT=" + connect +
                    "\nTABLE_COUNT=1\nDB1=sales\n[DB1]\nCOUNT=0\n[QUERY]\nCOUNT=5\n"
                    "[COL1]\nFIELD=customer\nDISP=SELECT\nPRINT=CUSTOMER\n" + criteria +
                    "[COL2]\nFIELD=day\nDISP=SELECT\nPRINT=DATE\n"
                    "[COL3]\nFIELD=item\nDISP=SELECT\nPRINT=ITEM\n"
                    "[COL4]\nFIELD=quantity\nDISP=SELECT\nPRINT=QTY\n"
                    "[COL5]\nFIELD=price\nDISP=SELECT\nPRINT=PRICE\n");
  int h = KyInit();
  EXPECT_GT(h, 0);
  EXPECT_EQ(KySetQuery(h, 0, "", home.Path("sales.qry").c_str(), 0), 0) << KyqLastError(nullptr);
  EXPECT_EQ(KyExecQuery(h), 0) << KyqLastError(nullptr);
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  KyqFreeDriver(nullptr);
  Printed p = ReadReport(home.Path("pdf"));
  paxtest::RunTool({"sh", "-c", "rm -f '" + home.Path("pdf") + "'/*"});
  return p;
}

// A UTF-8 database prints its Japanese text (pdftotext reads it back), every customer's total
// equals GROUP BY in sqlite3, and a Japanese LIKE criterion selects the rows sqlite3 selects.
TEST_F(QueryReport, Utf8SqliteDatabasePrintsJapanese) {
  for (const char* t : {"pdftotext", "sqlite3"}) PAXTEST_REQUIRE_TOOL(t);
  std::string db = home.Path("sales.db");
  auto r = paxtest::RunTool({"sqlite3", db,
                             JapaneseSales() +
                                 "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                                 " WHERE i < 200) SELECT i FROM n);"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto sqlite = [&](const std::string& where) {
    return GroupTotals(paxtest::RunTool({"sqlite3", db,
                                         "SELECT customer, SUM(quantity * price), COUNT(*) FROM"
                                         " sales " + where + " GROUP BY customer"})
                           .out);
  };
  for (const char* charset : {"", ";CHARSET=UTF-8"}) {  // wide binding, then UTF-8 bytes
    SCOPED_TRACE(charset);
    std::string connect = "DRIVER=SQLite3;Database=" + db + charset;
    auto want = sqlite("");
    ASSERT_EQ(want.size(), 23u);
    Printed all = PrintJapaneseReport(home, connect, "");
    EXPECT_EQ(all.customers, want);
    EXPECT_EQ(all.lines, 200);
    const std::string like = "\u9867\u5ba21%";  // 顧客1...
    auto selected = sqlite("WHERE customer LIKE '" + like + "'");
    ASSERT_EQ(selected.size(), 11u);  // 顧客1 and 顧客10 to 顧客19
    EXPECT_EQ(PrintJapaneseReport(home, connect, "\u9867\u5ba21*").customers, selected);
  }
}

// Customer names longer than the varchar(20) their column declares (SQLite keeps them whole),
// the same in their first 20 characters: each prints whole under its own subtotal, and the
// totals equal GROUP BY in sqlite3.
TEST_F(QueryReport, NamesLongerThanTheirColumnPrintWhole) {
  for (const char* t : {"pdftotext", "sqlite3"}) PAXTEST_REQUIRE_TOOL(t);
  std::string db = home.Path("sales.db");
  // 24 half-width characters, or 15 kanji and a digit or two (47 or 48 bytes of UTF-8).
  auto r = paxtest::RunTool(
      {"sqlite3", db,
       "CREATE TABLE sales(customer VARCHAR(20), day TEXT, item TEXT, quantity INTEGER,"
       " price INTEGER);"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)"
       " INSERT INTO sales SELECT CASE WHEN i % 2 = 0"
       " THEN 'ABCDEFGHIJKLMNOPQRST' || printf('%04d', i * 7 % 9)"
       " ELSE '"
       "\u9867\u5ba2\u9867\u5ba2\u9867\u5ba2\u9867\u5ba2\u9867\u5ba2\u9867\u5ba2\u9867"
       "\u5ba2\u9867' || CAST(i * 5 % 11 AS TEXT) END,"
       " '2026/01/01', 'item', 1 + i % 9, 10 * (1 + i % 50) FROM n;"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto want = GroupTotals(paxtest::RunTool({"sqlite3", db,
                                            "SELECT customer, SUM(quantity * price), COUNT(*)"
                                            " FROM sales GROUP BY customer"})
                              .out);
  ASSERT_EQ(want.size(), 20u);
  for (const char* charset : {"", ";CHARSET=UTF-8"}) {  // wide binding, then UTF-8 bytes
    SCOPED_TRACE(charset);
    Printed all = PrintJapaneseReport(home, "DRIVER=SQLite3;Database=" + db + charset, "");
    EXPECT_EQ(all.customers, want);
    EXPECT_EQ(all.lines, 120);
  }
}

// The same from a UTF-8 PostgreSQL database, with no client encoding set: psql's GROUP BY.
TEST_F(QueryReport, Utf8PostgresDatabasePrintsJapanese) {
  for (const char* t : {"pdftotext", "psql"}) PAXTEST_REQUIRE_TOOL(t);
  paxtest::PrivatePostgres pg;
  ASSERT_TRUE(pg.running()) << pg.error();
  auto r = pg.Psql(JapaneseSales() + "generate_series(1, 200) i;");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto psql = [&](const std::string& where) {
    return GroupTotals(pg.Psql("SELECT customer, SUM(quantity * price), COUNT(*) FROM sales " +
                               where + " GROUP BY customer")
                           .out);
  };
  std::string connect = pg.OdbcConnect() + ";UID=" + pg.user() + ";PWD=" + pg.password();
  auto want = psql("");
  ASSERT_EQ(want.size(), 23u);
  Printed all = PrintJapaneseReport(home, connect, "");
  EXPECT_EQ(all.customers, want);
  EXPECT_EQ(all.lines, 200);
  auto selected = psql("WHERE customer LIKE '\u9867\u5ba21%'");
  ASSERT_EQ(selected.size(), 11u);
  EXPECT_EQ(PrintJapaneseReport(home, connect, "\u9867\u5ba21*").customers, selected);
}

}  // namespace

// The statuses of the query exports, in the order the checks are made: no form before no
// query, the cursor forgotten with the session.
TEST_F(QueryReport, StatusesOfTheQueryExports) {
  PAXTEST_REQUIRE_TOOL("sqlite3");
  std::string db = home.Path("t.db");
  ASSERT_EQ(paxtest::RunTool({"sqlite3", db, "CREATE TABLE t(id INTEGER); INSERT INTO t VALUES(7);"})
                .exit_code,
            0);
  std::string ds = "DRIVER=SQLite3;Database=" + db, csv = home.Path("t.csv");
  mkdir(home.Path("pdf").c_str(), 0755);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") +
                                    "\n[Debug]\nDebug=ON\nLevel=2047\nOutput=File\nFileName=" +
                                    home.Path("trace.log") + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyExecQuery(h), -551);  // no form set, none named by a query
  EXPECT_EQ(KyCondition(h, "id = 7", 1), -552);
  EXPECT_EQ(KyOutputQuery(h, csv.c_str()), -552);
  EXPECT_EQ(KySetQuery(h, 0, ds.c_str(), home.Path("none.qry").c_str(), 0), -550);
  // The error line of a query error carries the query runtime's code and text.
  int code = 0;
  std::string why = KyqLastError(&code);
  ASSERT_NE(code, 0);
  EXPECT_NE(paxtest::ReadAll(home.Path("trace.log"))
                .find("Code=[-550], SubCode[" + std::to_string(code) + "], " + why + "\r\n"),
            std::string::npos);
  ASSERT_EQ(KySetForm(h, paxtest::SourcePath("samples/reports/sales_report.frm").c_str(), 5), 0);
  EXPECT_EQ(KyExecQuery(h), -552);  // a form, but no query
  ASSERT_EQ(KySetQuery(h, 0, ds.c_str(), "SELECT id FROM t", 1), 0);
  EXPECT_EQ(KyCondition(h, "id = 7", 1), -550);  // a query of SQL text takes no condition
  EXPECT_EQ(KyOutputQuery(h, csv.c_str()), 0);
  EXPECT_EQ(paxtest::ReadAll(csv), "\"id\"\r\n\"7\"\r\n");
  EXPECT_EQ(KyOutputQuery(h, home.Path("no/such/t.csv").c_str()), -556);
  EXPECT_EQ(KyAbortDoc(h), 0);
  EXPECT_EQ(KyOutputQuery(h, csv.c_str()), -552);  // KyAbortDoc deleted the query
  ASSERT_EQ(KySetQuery(h, 0, ds.c_str(), "SELECT id FROM t WHERE id > 7", 1), 0);
  EXPECT_EQ(KyOutputQuery(h, csv.c_str()), -554);
  EXPECT_EQ(KyQuit(h), 0);
  h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyOutputQuery(h, csv.c_str()), -552);  // nor did it outlive the session
  ASSERT_EQ(KySetQuery(h, 0, ds.c_str(), "SELECT id FROM t", 1), 0);
  EXPECT_EQ(KyQuit(h), 0);
  // KyQuit unloaded the database driver with its connections: a driver loaded now is a load
  // of its own, gone at its first free.
  KyqDriver* d = KyqLoadDriver(nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(KyqFreeDriver(d), 1);
  EXPECT_EQ(KyqFreeDriver(d), 0);
  // So does KyInit, for a driver an earlier session left loaded.
  ASSERT_TRUE(KyqLoadDriver(nullptr));
  h = KyInit();
  ASSERT_GT(h, 0);
  d = KyqLoadDriver(nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(KyqFreeDriver(d), 1);
  EXPECT_EQ(KyqFreeDriver(d), 0);
  EXPECT_EQ(KyQuit(h), 0);
  KyqFreeDriver(nullptr);
}

// The form a query definition names is set with KySetForm, and whether a form is set is the
// report writer's own state, not the answer the caller sees: a failure the settings ignore
// answers 0, yet leaves no form, so KyExecQuery stops with -551 and no row is read.
TEST_F(QueryReport, IgnoredFormFailureLeavesNoForm) {
  PAXTEST_REQUIRE_TOOL("sqlite3");
  std::string db = home.Path("t.db");
  ASSERT_EQ(paxtest::RunTool({"sqlite3", db, "CREATE TABLE t(id INTEGER); INSERT INTO t VALUES(7);"})
                .exit_code,
            0);
  mkdir(home.Path("pdf").c_str(), 0755);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") +
                                    "\n[ReportWriter]\nIgnoreErrors=-30\n"
                                    "[Debug]\nDebug=ON\nLevel=2047\nOutput=File\nFileName=" +
                                    home.Path("trace.log") + "\n");
  home.WriteIni("t.qry",
                "[APPLICATION]\nNAME=test\nVERSION=1\n[FILEOPTION]\nREPORTFILE=" +
                    home.Path("missing.frm") +
                    "\nMODE=5\n[DATABASE]\nKIND=ODBC\nCONNECT=DRIVER=SQLite3\nTABLE_COUNT=1\n"
                    "DB1=t\n[DB1]\nCOUNT=0\n[QUERY]\nCOUNT=1\n"
                    "[COL1]\nFIELD=id\nDISP=SELECT\nPRINT=ID\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetQuery(h, 0, ("Database=" + db).c_str(), home.Path("t.qry").c_str(), 0), 0)
      << KyqLastError(nullptr);
  EXPECT_EQ(KyExecQuery(h), -551);
  EXPECT_EQ(KyQuit(h), 0);
  KyqFreeDriver(nullptr);
  std::string log = paxtest::ReadAll(home.Path("trace.log"));
  EXPECT_NE(log.find("+KySetForm(" + std::to_string(h) + ", \"" + home.Path("missing.frm") +
                     "\", 5) = [-30]"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("KysOut("), std::string::npos);
}

// The query runtime through its exports: drivers loaded by name and counted, queries of SQL
// text against SQLite through the ODBC driver (rows compared with sqlite3), connections shared
// only within one data source and one user, the connection cache, the catalog pass-through.
#include "query/queryrt.h"
#include "query_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

class QueryRuntime : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("sqlite3");
    db_ = home.Path("q.db");
    auto r = paxtest::RunTool({"sqlite3", db_,
                               "CREATE TABLE t(id INTEGER, name TEXT, note TEXT);"
                               "INSERT INTO t VALUES(1,'a',NULL),(2,'b','x'),(3,'c;d','y');"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  void TearDown() override { KyqFreeDriver(nullptr); }
  std::string Source() const { return "DRIVER=SQLite3;Database=" + db_ + ";CHARSET=CP932"; }
  std::string Error() const {
    int code = 0;
    const char* text = KyqLastError(&code);
    return std::to_string(code) + " " + text;
  }
  static std::string Rows(KyqQuery* q) { return FetchedRows(q); }
  std::string db_;
};

// With DBCache on, a connection outlives its last query until the driver goes. First of the
// tests: the settings are read at the first driver load of the process.
TEST_F(QueryRuntime, ConnectionCache) {
  home.WriteIni("QZREPORT.INI", "[ReportWriter]\nDBCache=on\n");
  KyqDriver* d = KyqLoadDriver("ODBC");
  ASSERT_NE(d, nullptr);
  KyqQuery* maker = KyqCreate(d, nullptr, Source().c_str(), "CREATE TEMP TABLE kept(v)", 1);
  ASSERT_NE(maker, nullptr);
  ASSERT_EQ(KyqOpen(maker), maker);
  KyqDelete(maker);
  KyqQuery* later = KyqCreate(d, nullptr, Source().c_str(), "SELECT count(*) FROM kept", 1);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(KyqOpen(later), later) << Error();
  KyqFreeDriver(d);
}

TEST_F(QueryRuntime, DriversByName) {
  KyqDriver* a = KyqLoadDriver("ODBC");
  ASSERT_NE(a, nullptr) << Error();
  EXPECT_EQ(KyqLoadDriver("ODBC"), a);   // counted
  KyqDriver* b = KyqLoadDriver("odbc");  // the same file, another record
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  char name[8];
  EXPECT_EQ(KyqGetDriverName(b, name, sizeof name), 4);
  EXPECT_STREQ(name, "odbc");
  EXPECT_EQ(KyqFreeDriver(a), 1);
  EXPECT_EQ(KyqFreeDriver(a), 1);
  EXPECT_EQ(KyqFreeDriver(a), 0);  // gone
  // Only installed driver names load: no paths, nothing outside the library folders.
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"NOSUCH", "KYQNOSUCH.DLL"},
               {"../../tmp/x", "KYQ../../TMP/X.DLL"},
               {"C:\\WIN\\EVIL", "KYQC:\\WIN\\EVIL.DLL"},
               {"ODBC.DLL", "KYQODBC.DLL.DLL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KyqLoadDriver(c.name), nullptr);
    int code = 0;
    std::string text = KyqLastError(&code);
    EXPECT_EQ(code, KYQ_ERR_LOAD);
    EXPECT_NE(text.find(c.file), std::string::npos) << text;
  }
  // A library without every entry point is refused as it is, with no error of its own: the
  // last error stays the one before, and no entry point of it is called.
  setenv("PAXMERE_MODULE_OVERRIDE", PARTIAL_DRIVER_DIR, 1);
  setenv("PAXMERE_PARTIAL_DRIVER_CALLS", home.Path("calls").c_str(), 1);
  EXPECT_EQ(KyqCreate(nullptr, nullptr, Source().c_str(), nullptr, 1), nullptr);
  EXPECT_EQ(KyqLoadDriver("PARTIAL"), nullptr);
  int code = 0;
  EXPECT_STREQ(KyqLastError(&code), "The query source (null) cannot be used.");
  EXPECT_EQ(code, KYQ_ERR_SOURCE);
  EXPECT_EQ(home.ReadFile("calls"), "");
  // A connect that fails and that the driver reports nothing of: the connect string is the
  // error's, without its password.
  KyqDriver* silent = KyqLoadDriver("SILENT");
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(KyqCreate(silent, nullptr, "DSN=books;UID=ann;PWD=secret", "SELECT 1", 1), nullptr);
  std::string text = KyqLastError(&code);
  EXPECT_EQ(code, KYQ_ERR_CONNECT);
  EXPECT_NE(text.find("DSN=books;UID=ann;PWD="), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(home.ReadFile("calls"), "DBOpen\n");
  KyqFreeDriver(silent);
  unsetenv("PAXMERE_PARTIAL_DRIVER_CALLS");
  unsetenv("PAXMERE_MODULE_OVERRIDE");
  // The default driver of QZREPORT.INI.
  home.WriteIni("QZREPORT.INI", "[ReportWriter]\nDBDriver=ODBC\n");
  KyqDriver* d = KyqLoadDriver(nullptr);
  EXPECT_NE(d, nullptr);
}

TEST_F(QueryRuntime, SqlTextQuery) {
  EXPECT_EQ(KyqCreate(nullptr, nullptr, Source().c_str(), nullptr, 1), nullptr);
  int code = 0;
  EXPECT_EQ(std::string(KyqLastError(&code)).find("(null)") != std::string::npos, true);
  EXPECT_EQ(code, KYQ_ERR_SOURCE);

  const char* sql = "SELECT id, name, note FROM t ORDER BY id";
  KyqQuery* q = KyqCreate(nullptr, nullptr, Source().c_str(), sql, 1);
  ASSERT_NE(q, nullptr) << Error();
  EXPECT_STREQ(KyqNativeSQL(q), sql);
  ASSERT_EQ(KyqOpen(q), q) << Error();
  ASSERT_EQ(KyqFieldCount(q), 3);
  int type = 0, size = 0;
  EXPECT_STREQ(KyqFieldInfo(q, 1, &type, &size), "name");
  EXPECT_EQ(KyqFieldInfo(q, 3, nullptr, nullptr), nullptr);
  std::string want = paxtest::RunTool({"sqlite3", "-separator", "|", db_, sql}).out;
  EXPECT_EQ(Rows(q), want);
  EXPECT_EQ(KyqClose(q), 1);
  // Opened again, the query runs again.
  ASSERT_EQ(KyqOpen(q), q);
  EXPECT_EQ(Rows(q), want);
  EXPECT_EQ(KyqRecordCount(q), 0);

  // A statement the database refuses: the driver's error.
  KyqQuery* bad = KyqCreate(nullptr, nullptr, Source().c_str(), "SELECT nosuch FROM t", 1);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(KyqOpen(bad), nullptr);
  EXPECT_EQ(std::string(KyqLastError(&code)).rfind(" [ODBCDRV:", 0), 0u);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(KyqDelete(bad), 1);
  EXPECT_EQ(KyqDelete(bad), 0);  // no longer a live query
  EXPECT_EQ(KyqDelete(q), 1);

  // Mode 3 lists the tables (the DBExec mode is the statement mode less one).
  KyqQuery* tables = KyqCreate(nullptr, nullptr, Source().c_str(), "", 3);
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(KyqOpen(tables), tables) << Error();
  EXPECT_NE(Rows(tables).find("|t|TABLE|"), std::string::npos);
}

// A temporary table lives in one connection only: it shows which queries share one.
TEST_F(QueryRuntime, SharedConnections) {
  KyqDriver* d = KyqLoadDriver("ODBC");
  ASSERT_NE(d, nullptr);
  std::string first = Source() + ";UID=ann";
  KyqQuery* maker = KyqCreate(d, nullptr, first.c_str(), "CREATE TEMP TABLE mine(v)", 1);
  ASSERT_NE(maker, nullptr) << Error();
  ASSERT_EQ(KyqOpen(maker), maker) << Error();
  struct Case {
    const char* name;
    std::string source;
    bool shared;
  } cases[] = {
      {"same items in other case", "driver=SQLite3;DATABASE=" + db_ + ";uid=ann", true},
      {"same items", Source() + ";UID=ann", true},
      {"fewer items", "UID=ann", true},
      {"another user", Source() + ";UID=bob", false},
      {"no user", Source(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KyqQuery* q = KyqCreate(d, nullptr, c.source.c_str(), "SELECT count(*) FROM mine", 1);
    ASSERT_NE(q, nullptr) << Error();
    EXPECT_EQ(KyqOpen(q) != nullptr, c.shared) << Error();
    KyqDelete(q);
  }
  KyqDelete(maker);
  KyqFreeDriver(d);
}

// After a catalog connect the process shows its errors and KyqFreeDriver(null) no longer
// releases anything, for as long as it runs: the test runs in a child process, so that the
// tests after it see a runtime that never connected a catalog.
TEST_F(QueryRuntime, CatalogPassThrough) {
  auto body = [&] {
    KyqDriver* d = KyqLoadDriver("ODBC");
    ASSERT_NE(d, nullptr);
    DbCatalog cat{};
    snprintf(cat.connect, sizeof cat.connect, "%s", Source().c_str());
    ASSERT_EQ(KyqDriverConnect(d, nullptr, &cat), 1) << Error();
    static std::vector<std::string> names;
    names.clear();
    EXPECT_EQ(KyqGetTables(d, &cat, [](const char* n) { names.push_back(n); }), 1);
    EXPECT_EQ(names, std::vector<std::string>{"\"t\""});
    snprintf(cat.table, sizeof cat.table, "t; DROP TABLE t");
    EXPECT_EQ(KyqGetAllData(d, &cat, 3, [](int, int, const char*) {}), 0);
    int code = 0;
    EXPECT_NE(std::string(KyqLastError(&code)).find("not a table name"), std::string::npos);
    KyqDisconnect(d, &cat);
    EXPECT_EQ(KyqFreeDriver(nullptr), 0);
    char name[8];
    EXPECT_EQ(KyqGetDriverName(d, name, sizeof name), 4);  // still loaded
    // A definition without a driver name is a bad source now, not a missing driver.
    home.WriteIni("noname.qry", "[DATABASE]\nKIND=ODBC\n");
    EXPECT_EQ(KyqCreate(nullptr, nullptr, "", home.Path("noname.qry").c_str(), 0), nullptr);
    KyqLastError(&code);
    EXPECT_EQ(code, KYQ_ERR_SOURCE);
  };
  EXPECT_EXIT(
      {
        body();
        exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The ODBC driver as the query runtime uses it: loaded as "KYQODBC.DLL" through the module
// loader, its fifteen entry points bound by name, driven against SQLite (libsqliteodbc) and a
// private PostgreSQL (odbc-postgresql). What it fetches is compared with what sqlite3 and psql
// print for the same SELECT.
#include <dlfcn.h>
#include <glob.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db_binding.h"
#include "platform/module.h"
#include "testing/postgres.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

// The process's log sink: the driver's debug boxes become log lines here.
std::vector<std::string> g_log;
extern "C" __attribute__((visibility("default"))) int KyDebugPrint(const char* text, int) {
  g_log.push_back(text ? text : "");
  return 0;
}

namespace {

// The data sources' own libraries stay loaded when the driver manager lets go of them, so that
// the sanitizer can name them in its reports (their own leaks are suppressed by name).
struct PinDataSourceLibraries {
  PinDataSourceLibraries() {
    glob_t g{};
    for (const char* pattern :
         {"/usr/lib/*/odbc/libsqlite3odbc.so", "/usr/lib/*/odbc/psqlodbca.so"}) {
      if (glob(pattern, 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        dlopen(g.gl_pathv[0], RTLD_NOW | RTLD_NODELETE);
      globfree(&g);
    }
  }
} g_pin;

// "\x95\x5c\x8e\xa6" is 表示 in Shift-JIS (its trail byte 0x5C is a backslash), "\x83\x5b" ゼ.
constexpr const char* kSjisHex = "955C8EA6835B";
constexpr const char* kSjis = "\x95\x5c\x8e\xa6\x83\x5b";

class OdbcDriver : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("sqlite3");
    g_log.clear();
    db_ = home.Path("test.db");
    // Integers, decimals, dates, Shift-JIS texts, NULLs every seventh row, a text that looks
    // like SQL.
    auto r = paxtest::RunTool(
        {"sqlite3", db_,
         "CREATE TABLE items(id INTEGER, name TEXT, price NUMERIC(10,2), day DATE, note TEXT);"
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<300)"
         " INSERT INTO items SELECT i, CAST(X'" +
             std::string(kSjisHex) +
             "' AS TEXT) || i,"
             " i*1.25, date('2020-01-01', '+' || i || ' days'),"
             " CASE WHEN i%7=0 THEN NULL ELSE 'n''; DROP TABLE items; --' || i END FROM c;"
             "CREATE TABLE other(a TEXT, b INTEGER); INSERT INTO other VALUES('x',1),(NULL,2);"
             "CREATE VIEW cheap AS SELECT id FROM items WHERE price < 10;"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(drv_.Load("KYQODBC.DLL")) << plat::ModuleErrorText();
  }
  // The database holds Shift-JIS bytes, as the system's own texts: named, nothing is converted.
  std::string Connect() const { return "DRIVER=SQLite3;Database=" + db_ + ";CHARSET=CP932"; }
  std::string Cli(const std::string& sql) const {
    return paxtest::RunTool({"sqlite3", "-separator", "|", db_, sql}).out;
  }
  std::string db_;
  DbBinding drv_;
};

// The same SELECT through the driver and through sqlite3, with single fetches and with
// extended fetch switched on in the driver's settings file.
TEST_F(OdbcDriver, SqliteRowsEqualCli) {
  const std::string sql = "SELECT id, name, price, day, note FROM items ORDER BY id";
  const std::string want = Cli(sql);
  ASSERT_NE(want.find(kSjis), std::string::npos);
  std::string section;  // "<DBMS name> <DBMS version>", from the first connection
  for (const char* extended : {"", "1"}) {
    SCOPED_TRACE(extended);
    if (*extended) home.WriteIni("odbcdrv.ini", section + "\nSQL_EXTENDED_FETCH=1\n");
    DbDriverInfo info{};
    DbConnection c = drv_.Open(nullptr, Connect().c_str(), &info);
    ASSERT_NE(c, 0) << drv_.Error();
    EXPECT_STREQ(info.dbms_name, "SQLite");
    section = std::string("[") + info.dbms_name + " " + info.dbms_version + "]";
    ASSERT_EQ(drv_.Exec(c, sql.c_str(), DB_EXEC_SQL), 1) << drv_.Error();
    EXPECT_EQ(drv_.Rows(c), want);
    EXPECT_EQ(drv_.Close(c), 1);
    // DBOpen writes the data source's settings: the rowset size ("0" is 128) and extended
    // fetch.
    std::string ini = home.ReadFile("odbcdrv.ini");
    EXPECT_NE(ini.find(section), std::string::npos) << ini;
    EXPECT_NE(ini.find("SQL_ROWSET_SIZE=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("SQL_EXTENDED_FETCH=") + (*extended ? "1" : "0")),
              std::string::npos)
        << ini;
  }
}

// Rowset sizes from the settings file, with single fetches and extended fetch: every row comes
// once, across rowset ends that fall inside and at the end of the rows (300 rows; 500 is
// taken as 128).
TEST_F(OdbcDriver, RowsetSizes) {
  const std::string sql = "SELECT id, note FROM items ORDER BY id";
  const std::string want = Cli(sql);
  DbDriverInfo info{};
  DbConnection c = drv_.Open(nullptr, Connect().c_str(), &info);
  ASSERT_NE(c, 0) << drv_.Error();
  drv_.Close(c);
  const std::string section = std::string("[") + info.dbms_name + " " + info.dbms_version + "]";
  for (const char* size : {"1", "3", "100", "300", "500"}) {
    for (const char* extended : {"0", "1"}) {
      SCOPED_TRACE(std::string(size) + " " + extended);
      home.WriteIni("odbcdrv.ini", section + "\nSQL_ROWSET_SIZE=" + size +
                                       "\nSQL_EXTENDED_FETCH=" + extended + "\n");
      c = drv_.Open(nullptr, Connect().c_str(), nullptr);
      ASSERT_NE(c, 0) << drv_.Error();
      ASSERT_EQ(drv_.Exec(c, sql.c_str(), 0), 1) << drv_.Error();
      EXPECT_EQ(drv_.Rows(c), want);
      EXPECT_EQ(drv_.Rows(c), want);  // again from the first row
      drv_.Close(c);
    }
  }
}

TEST_F(OdbcDriver, ColumnsAndFetchCodes) {
  DbConnection c = drv_.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << drv_.Error();
  ASSERT_EQ(drv_.Exec(c, "SELECT id, name, note FROM items WHERE id <= 130 ORDER BY id", 0), 1);
  ASSERT_EQ(drv_.FieldCount(c), 3);
  int type = 0, display = 0;
  DbColumn* col = drv_.FieldInfo(c, 0, &type, &display);
  ASSERT_NE(col, nullptr);
  EXPECT_STREQ(col->name, "id");
  EXPECT_EQ(type, col->sql_type);
  EXPECT_EQ(col->value_type, 1);
  EXPECT_EQ(col->element_size, display * 2 + 1 < 32770 ? display * 2 + 1 : 32769);
  EXPECT_EQ(drv_.FieldInfo(c, 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(drv_.FieldInfo(c, -1, nullptr, nullptr), nullptr);
  EXPECT_EQ(drv_.RecordCount(c), 0);
  EXPECT_EQ(drv_.FieldValue(c, 0), nullptr);  // no row yet

  ASSERT_EQ(drv_.Fetch(c, DB_FETCH_FIRST), 1);
  EXPECT_EQ(drv_.Fetch(c, DB_FETCH_START), 1);
  EXPECT_STREQ(drv_.FieldValue(c, 0), "1");
  for (int i = 2; i <= 130; ++i) ASSERT_EQ(drv_.Fetch(c, DB_FETCH_NEXT), 1);
  EXPECT_STREQ(drv_.FieldValue(c, 0), "130");  // the second rowset (128 + 2)
  EXPECT_EQ(drv_.Fetch(c, DB_FETCH_START), 0);
  EXPECT_EQ(drv_.Fetch(c, DB_FETCH_END), 0);
  EXPECT_EQ(drv_.Fetch(c, DB_FETCH_NEXT), 1);
  EXPECT_EQ(drv_.Fetch(c, DB_FETCH_END), 1);
  EXPECT_EQ(drv_.FieldValue(c, 0), nullptr);
  EXPECT_EQ(drv_.Fetch(c, 7), 0);

  // Code 2 again runs the statement again and starts from the first row.
  ASSERT_EQ(drv_.Fetch(c, DB_FETCH_FIRST), 1);
  EXPECT_STREQ(drv_.FieldValue(c, 0), "1");
  // Row 7 has a NULL note: the driver's empty text, not the previous column's value.
  for (int i = 2; i <= 7; ++i) ASSERT_EQ(drv_.Fetch(c, DB_FETCH_NEXT), 1);
  const char* null_note = drv_.FieldValue(c, 2);
  ASSERT_NE(null_note, nullptr);
  EXPECT_STREQ(null_note, "");
  EXPECT_EQ(drv_.Close(c), 1);
  EXPECT_EQ(drv_.Close(c), 0);  // no longer open
  EXPECT_EQ(drv_.Exec(c, "SELECT 1", 0), 0);
}

// With DebugMode on, the driver shows the connect string (its password masked), what the data
// source says of extended fetch and of itself, and every SQL text as it is sent (control
// characters blank, "(null)" for none), each in a box captioned with its name.
TEST_F(OdbcDriver, DebugModeShowsEachStep) {
  home.WriteIni("WIN.INI", "[odbcdrv]\nDebugMode=1\n");
  DbConnection c = drv_.Open(nullptr, (Connect() + ";PWD=x").c_str(), nullptr);
  ASSERT_NE(c, 0) << drv_.Error();
  ASSERT_EQ(drv_.Exec(c, "SELECT\t1", DB_EXEC_SQL), 1) << drv_.Error();
  ASSERT_EQ(drv_.Exec(c, nullptr, DB_EXEC_TABLES), 1) << drv_.Error();
  drv_.Close(c);
  std::vector<std::string> captions;
  for (const auto& line : g_log) {
    const std::string box = "[MessageBox] ";
    if (line.rfind(box, 0) != 0) continue;
    std::string text = line.substr(box.size());
    text.erase(text.find_last_not_of("\r\n") + 1);
    captions.push_back(text.substr(0, text.find(": ")));
    if (text.rfind("odbcdrv - SQL", 0) == 0) captions.back() = text;
  }
  EXPECT_EQ(captions, (std::vector<std::string>{
                          "odbcdrv - SQL Connect String: " + Connect() + ";PWD=********",
                          "SQL_API_SQLEXTENDEDFETCH", "SQL_FETCH_DIRECTION", "SQL_DBMS_NAME",
                          "SQL_DBMS_VER", "SQL_QUALIFIER_NAME_SEPARATOR",
                          "SQL_SEARCH_PATTERN_ESCAPE", "SQL_IDENTIFIER_QUOTE_CHAR",
                          "SQL_COLUMN_ALIAS", "SQL_OUTER_JOINS", "odbcdrv - SQL String: SELECT 1",
                          "odbcdrv - SQL String: (null)"}));
}

TEST_F(OdbcDriver, CatalogModes) {
  DbConnection c = drv_.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << drv_.Error();
  ASSERT_EQ(drv_.Exec(c, "", DB_EXEC_TABLES), 1) << drv_.Error();
  std::string tables = drv_.Rows(c);
  EXPECT_NE(tables.find("|items|TABLE|"), std::string::npos) << tables;
  EXPECT_NE(tables.find("|cheap|VIEW|"), std::string::npos) << tables;
  ASSERT_EQ(drv_.Exec(c, "other", DB_EXEC_COLUMNS), 1) << drv_.Error();
  std::string cols = drv_.Rows(c);
  EXPECT_NE(cols.find("|other|a|"), std::string::npos) << cols;
  EXPECT_NE(cols.find("|other|b|"), std::string::npos) << cols;
  drv_.Close(c);
}

TEST_F(OdbcDriver, Errors) {
  DbConnection c = drv_.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << drv_.Error();
  EXPECT_EQ(drv_.Exec(c, "SELECT nosuch FROM items", 0), 0);
  const char *state = nullptr, *message = nullptr;
  int32_t native = 0;
  EXPECT_EQ(drv_.LastError(&state, &message, &native), -1);
  EXPECT_STRNE(state, "");
  EXPECT_EQ(std::string(message).rfind(" [ODBCDRV:", 0), 0u) << message;
  EXPECT_LT(strlen(message), 768u);

  // A text longer than the SQL buffer is refused, not cut and run in part.
  std::string longer = "SELECT id FROM items WHERE id = 1" + std::string(32767, ' ') + "OR 1=1";
  EXPECT_EQ(drv_.Exec(c, longer.c_str(), 0), 0);
  EXPECT_EQ(drv_.LastError(&state, &message, nullptr), -1);
  EXPECT_STREQ(state, "HY090");
  // Control characters are blanks; a text of exactly 32767 bytes still runs.
  std::string exact = "SELECT\tid\r\nFROM items WHERE id = 3";
  exact += std::string(32767 - exact.size(), ' ');
  ASSERT_EQ(drv_.Exec(c, exact.c_str(), 0), 1) << drv_.Error();
  EXPECT_EQ(drv_.Rows(c), "3\n");
  EXPECT_EQ(drv_.LastError(nullptr, nullptr, nullptr), 100);  // the end of the rows
  drv_.Close(c);

  // A failed DBOpen keeps the failure's record, not that of the clean-up after it.
  EXPECT_EQ(drv_.Open(nullptr, "DRIVER=NoSuchDriver;", nullptr), 0);
  EXPECT_EQ(drv_.LastError(&state, &message, nullptr), -1);
  EXPECT_STRNE(state, "");
  EXPECT_NE(std::string(message).find("NoSuchDriver"), std::string::npos) << message;
}

// The catalog calls: tables, columns and whole tables through a DbCatalog.
std::vector<std::string> g_names;
std::vector<std::string> g_data;
void OnTable(const char* name) { g_names.push_back(name); }
void OnField(const char* name, const char* type, const char* length) {
  g_names.push_back(std::string(name) + ":" + type + ":" + length);
}
void OnData(int row, int col, const char* text) {
  g_data.push_back(std::to_string(row) + "," + std::to_string(col) + "=" + text);
}

TEST_F(OdbcDriver, Catalog) {
  // DBConnect takes a data source name: one of the user's own, in a private odbc.ini.
  // Its CHARSET says the database holds Shift-JIS.
  home.WriteFile("odbc.ini", "[paxtest]\nDriver=SQLite3\nDatabase=" + db_ + "\nCHARSET=CP932\n");
  setenv("ODBCINI", home.Path("odbc.ini").c_str(), 1);
  DbCatalog cat{};
  strcpy(cat.connect, "paxtest");
  ASSERT_EQ(drv_.Connect(&cat), 1) << drv_.Error();
  g_names.clear();
  EXPECT_EQ(drv_.GetTables(&cat, &OnTable), 1);
  std::sort(g_names.begin(), g_names.end());
  EXPECT_EQ(g_names, (std::vector<std::string>{"\"cheap\"", "\"items\"", "\"other\""}));

  strcpy(cat.table, "\"other\"");
  g_names.clear();
  EXPECT_EQ(drv_.GetFieldNames(&cat, &OnField), 1);
  ASSERT_EQ(g_names.size(), 2u);
  EXPECT_EQ(g_names[0].substr(0, 2), "a:");
  EXPECT_EQ(g_names[1].substr(0, 2), "b:");

  // Whole tables: a NULL is an empty text, never the previous column's.
  g_data.clear();
  EXPECT_EQ(drv_.GetAllData(&cat, 2, &OnData), 1);
  EXPECT_EQ(g_data, (std::vector<std::string>{"1,1=x", "1,2=1", "2,1=", "2,2=2"}));
  strcpy(cat.table, "items");
  g_data.clear();
  EXPECT_EQ(drv_.GetAllData(&cat, 5, &OnData), 1);
  EXPECT_EQ(g_data.size(), 1500u);
  EXPECT_EQ(g_data[1], std::string("1,2=") + kSjis + "1");

  // A name that is not a plain (or quoted) table name is refused; the table is untouched.
  for (const char* bad : {"other; DROP TABLE other", "other WHERE 1=1", "\"other", "a..b", "",
                          "\"x\"\"; DROP TABLE other; --\""}) {
    SCOPED_TRACE(bad);
    strcpy(cat.table, bad);
    g_data.clear();
    EXPECT_EQ(drv_.GetAllData(&cat, 2, &OnData), 0);
    EXPECT_TRUE(g_data.empty());
  }
  EXPECT_EQ(Cli("SELECT count(*) FROM other"), "2\n");

  // A listing that finds nothing reports nothing, the end of its rows being no failure: the
  // drop of its statement is the last call then. A failure's record stays.
  Cli("CREATE TABLE empty(a TEXT)");
  struct Listing {
    const char* table;
    bool all_data;  // DBGetAllData, else DBGetFieldNames
    int code;       // DBLastError's code afterwards
  } const listings[] = {{"empty", true, 0}, {"nosuch", false, 0}, {"nosuch", true, -1}};
  for (const auto& l : listings) {
    SCOPED_TRACE(std::string(l.table) + (l.all_data ? " all data" : " field names"));
    strcpy(cat.table, l.table);
    EXPECT_EQ(l.all_data ? drv_.GetAllData(&cat, 1, &OnData) : drv_.GetFieldNames(&cat, &OnField),
              0);
    const char *state = nullptr, *message = nullptr;
    EXPECT_EQ(drv_.LastError(&state, &message, nullptr), l.code);
    EXPECT_EQ(*state == 0, l.code == 0) << state;
    EXPECT_EQ(*message == 0, l.code == 0) << message;
  }
  EXPECT_EQ(drv_.Disconnect(&cat), 0);  // SQL_SUCCESS of freeing the environment
  EXPECT_EQ(cat.connection, nullptr);

  DbCatalog full{};
  snprintf(full.connect, sizeof full.connect, "%s", Connect().c_str());
  ASSERT_EQ(drv_.DriverConnect(nullptr, &full), 1) << drv_.Error();
  EXPECT_NE(std::string(full.connect).find("Database=" + db_), std::string::npos) << full.connect;
  drv_.Disconnect(&full);
  unsetenv("ODBCINI");
}

// A UTF-8 database (SQLite's own texts): the driver speaks Shift-JIS to its callers, read as
// wide values when no character set is named and as UTF-8 bytes when it is, and both ways give
// what Python's cp932 codec makes of sqlite3's output; the SQL text (a Japanese name and LIKE
// pattern) goes out as UTF-8; a character without a Shift-JIS form becomes '?' with a log
// line. A character set iconv does not know refuses the connection.
TEST_F(OdbcDriver, Utf8DatabaseSpeaksShiftJis) {
  PAXTEST_REQUIRE_TOOL("python3");
  std::string db = home.Path("utf8.db");
  auto r = paxtest::RunTool(
      {"sqlite3", db,
       "CREATE TABLE \u540d\u7c3f(\u756a\u53f7 INTEGER, \u540d\u524d TEXT);"
       "INSERT INTO \u540d\u7c3f VALUES(1,'\u8868\u793a\u30bc'),(2,'caf\u00e9'),(3,NULL),"
       "(4,'\uff76\uff80\uff76\uff85'),(5,'\u8868\u8a08\u7b97'),(6,'x\u8868');"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 名簿, 番号, 名前; rows whose name begins with 表, and number 2.
  const std::string sql_utf8 =
      "SELECT \u756a\u53f7, \u540d\u524d FROM \u540d\u7c3f WHERE \u540d\u524d LIKE '\u8868%'"
      " OR \u756a\u53f7 = 2 ORDER BY \u756a\u53f7";
  std::string want =
      paxtest::RunTool({"python3", "-c",
                        "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8')"
                        ".encode('cp932', 'replace'))"},
                       paxtest::RunTool({"sqlite3", "-separator", "|", db, sql_utf8}).out)
          .out;
  ASSERT_EQ(std::count(want.begin(), want.end(), '\n'), 3) << want;
  std::string sql = paxtest::RunTool({"iconv", "-f", "UTF-8", "-t", "CP932"}, sql_utf8).out;
  for (const char* charset : {"", ";CHARSET=UTF-8", ";charset = utf8"}) {
    SCOPED_TRACE(charset);
    g_log.clear();
    DbConnection c = drv_.Open(nullptr, ("DRIVER=SQLite3;Database=" + db + charset).c_str(), nullptr);
    ASSERT_NE(c, 0) << drv_.Error();
    ASSERT_EQ(drv_.Exec(c, sql.c_str(), DB_EXEC_SQL), 1) << drv_.Error();
    EXPECT_STREQ(drv_.FieldInfo(c, 1, nullptr, nullptr)->name, "\x96\xBC\x91\x4F");  // 名前
    EXPECT_EQ(drv_.Rows(c), want);
    bool logged = false;
    for (const auto& line : g_log) logged |= line.find("Shift-JIS form became '?'") != std::string::npos;
    EXPECT_TRUE(logged);
    drv_.Close(c);
  }
  EXPECT_EQ(drv_.Open(nullptr, ("DRIVER=SQLite3;Database=" + db + ";CHARSET=NO-SUCH-SET").c_str(),
                      nullptr),
            0);
  EXPECT_NE(drv_.Error().find("unknown character set: NO-SUCH-SET"), std::string::npos) << drv_.Error();
}

// SQLite keeps a text whole whatever size its column declares: values of 30 and 300
// characters in a varchar(20), half-width and Japanese, come back whole, as sqlite3 prints
// them, whether bound wide (no character set named), as UTF-8 bytes, or as the Shift-JIS bytes
// the database holds; single fetches and extended fetch, with the cut values in the first,
// the middle and the last rows of a rowset.
TEST_F(OdbcDriver, TextsLongerThanTheirColumnComeBackWhole) {
  PAXTEST_REQUIRE_TOOL("python3");
  auto repeat = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  // 表示ゼ in UTF-8 and in Shift-JIS.
  const std::string kana_utf8 = "\u8868\u793a\u30bc";
  const std::string texts_utf8[] = {"short",
                                    repeat("abcdefghij", 3),
                                    repeat("0123456789", 30),
                                    repeat("\u8868", 25),
                                    repeat(kana_utf8, 100),
                                    repeat("x", 20)};
  std::string utf8_db = home.Path("long_utf8.db"), sjis_db = home.Path("long_sjis.db");
  std::string utf8_sql = "CREATE TABLE t(id INTEGER, name VARCHAR(20), tail VARCHAR(3));";
  std::string sjis_sql = utf8_sql;
  int id = 0;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& text : texts_utf8) {
      ++id;
      std::string sjis = paxtest::RunTool({"iconv", "-f", "UTF-8", "-t", "CP932"}, text).out;
      std::string hex;
      for (unsigned char ch : sjis) {
        char b[3];
        snprintf(b, sizeof b, "%02X", ch);
        hex += b;
      }
      // The last column long as well, now and then: the values are read in column order.
      std::string tail =
          id % 4 == 0 ? "'" + repeat("t", 40) + "'" : "'e" + std::to_string(id) + "'";
      utf8_sql += "INSERT INTO t VALUES(" + std::to_string(id) + ",'" + text + "'," + tail + ");";
      sjis_sql += "INSERT INTO t VALUES(" + std::to_string(id) + ",CAST(X'" + hex + "' AS TEXT)," +
                  tail + ");";
    }
    utf8_sql += "INSERT INTO t VALUES(" + std::to_string(++id) + ",NULL,NULL);";
    sjis_sql += "INSERT INTO t VALUES(" + std::to_string(id) + ",NULL,NULL);";
  }
  ASSERT_EQ(paxtest::RunTool({"sqlite3", utf8_db, utf8_sql}).exit_code, 0);
  ASSERT_EQ(paxtest::RunTool({"sqlite3", sjis_db, sjis_sql}).exit_code, 0);
  const std::string sql = "SELECT id, name, tail FROM t ORDER BY id";
  std::string want =
      paxtest::RunTool(
          {"python3", "-c",
           "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8')"
           ".encode('cp932'))"},
          paxtest::RunTool({"sqlite3", "-separator", "|", utf8_db, sql}).out)
          .out;
  ASSERT_EQ(paxtest::RunTool({"sqlite3", "-separator", "|", sjis_db, sql}).out, want);
  ASSERT_NE(want.find(repeat("0123456789", 30)), std::string::npos);

  DbDriverInfo info{};
  DbConnection c = drv_.Open(nullptr, ("DRIVER=SQLite3;Database=" + utf8_db).c_str(), &info);
  ASSERT_NE(c, 0) << drv_.Error();
  drv_.Close(c);
  const std::string section = std::string("[") + info.dbms_name + " " + info.dbms_version + "]";
  struct Case {
    std::string connect;
    const char* rowset;
  } cases[] = {
      {"DRIVER=SQLite3;Database=" + utf8_db, "0"},
      {"DRIVER=SQLite3;Database=" + utf8_db, "4"},
      {"DRIVER=SQLite3;Database=" + utf8_db + ";CHARSET=UTF-8", "0"},
      {"DRIVER=SQLite3;Database=" + sjis_db + ";CHARSET=CP932", "0"},
      {"DRIVER=SQLite3;Database=" + sjis_db + ";CHARSET=CP932", "4"},
  };
  for (const Case& k : cases) {
    for (const char* extended : {"0", "1"}) {
      SCOPED_TRACE(k.connect + " rowset " + k.rowset + " extended " + extended);
      home.WriteIni("odbcdrv.ini", section + "\nSQL_ROWSET_SIZE=" + k.rowset +
                                       "\nSQL_EXTENDED_FETCH=" + extended + "\n");
      c = drv_.Open(nullptr, k.connect.c_str(), nullptr);
      ASSERT_NE(c, 0) << drv_.Error();
      ASSERT_EQ(drv_.Exec(c, sql.c_str(), DB_EXEC_SQL), 1) << drv_.Error();
      int display = 0;
      DbColumn* col = drv_.FieldInfo(c, 1, nullptr, &display);
      ASSERT_NE(col, nullptr);
      EXPECT_EQ(display, 20);
      EXPECT_EQ(col->element_size, 41);  // what a caller sizes its copy by
      std::string got = drv_.Rows(c);
      EXPECT_TRUE(got == want) << got.substr(0, 600) << "\n---\n" << want.substr(0, 600);
      EXPECT_EQ(drv_.Rows(c), want);  // again from the first row
      drv_.Close(c);
    }
  }
}

// The private PostgreSQL server, started once for the suite.
class PostgresDriver : public OdbcDriver {
 protected:
  static void SetUpTestSuite() { pg_ = new paxtest::PrivatePostgres(); }
  static void TearDownTestSuite() {
    delete pg_;
    pg_ = nullptr;
  }
  void SetUp() override {
    OdbcDriver::SetUp();
    ASSERT_TRUE(pg_->running()) << pg_->error();
  }
  std::string Login() const {
    return pg_->OdbcConnect() + ";UID=" + pg_->user() + ";PWD=" + pg_->password();
  }
  static paxtest::PrivatePostgres* pg_;
};
paxtest::PrivatePostgres* PostgresDriver::pg_ = nullptr;

TEST_F(PostgresDriver, LoginAndPassword) {
  // The password never reaches the log, also with the debug boxes on.
  // The library is loaded afresh for each test, and its start-up (at the first call) reads
  // DebugMode.
  home.WriteIni("WIN.INI", "[odbcdrv]\nDebugMode=1\n");
  DbBinding& debug = drv_;
  DbConnection c = debug.Open(nullptr, Login().c_str(), nullptr);
  ASSERT_NE(c, 0) << debug.Error();
  debug.Close(c);
  // Every key psqlODBC takes for a password, however it is written, is masked in the debug
  // box (a log line and a syslog entry without a display) and in the error text.
  std::string login = pg_->OdbcConnect() + ";UID=" + pg_->user();
  for (const std::string& tail : {";Password=" + pg_->password(), "; pwd = " + pg_->password(),
                                  ";PASSWD={" + pg_->password() + "}"}) {
    DbConnection other = debug.Open(nullptr, (login + tail).c_str(), nullptr);
    if (other) debug.Close(other);
    const char* message = nullptr;
    debug.LastError(nullptr, &message, nullptr);
    if (message) {
      EXPECT_EQ(std::string(message).find(pg_->password()), std::string::npos);
    }
  }
  int shown = 0;
  for (const auto& line : g_log) {
    EXPECT_EQ(line.find(pg_->password()), std::string::npos) << line;
    if (line.find("SQL Connect String") != std::string::npos &&
        line.find("********") != std::string::npos)
      ++shown;
  }
  EXPECT_EQ(shown, 4);

  struct Case {
    const char* name;
    std::string connect;
  } cases[] = {
      {"no password", pg_->OdbcConnect() + ";UID=" + pg_->user()},
      {"wrong password", pg_->OdbcConnect() + ";UID=" + pg_->user() + ";PWD=wrong"},
      {"no user", pg_->OdbcConnect() + ";PROMPT=1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(debug.Open(nullptr, k.connect.c_str(), nullptr), 0);
    const char* message = nullptr;
    EXPECT_EQ(debug.LastError(nullptr, &message, nullptr), -1);
    EXPECT_NE(std::string(message).find("password"), std::string::npos) << message;
  }
  // The items may stand anywhere and in any case.
  std::string moved = " pwd =" + pg_->password() + ";uid=" + pg_->user() + ";" + pg_->OdbcConnect();
  c = debug.Open(nullptr, moved.c_str(), nullptr);
  EXPECT_NE(c, 0) << debug.Error();
  debug.Close(c);
}

// In remote mode the driver manager never prompts: a failed logon with a user given fails as
// it is, and one without a user asks the query-utilities library's logon box once, whose
// answer logs on; a cancelled box is "no data" and PROMPT=0 never asks.
TEST_F(PostgresDriver, RemoteModeAsksTheLogonBoxOnlyWithoutAUser) {
  // The driver's start-up, at its first call, loads the stand-in library.
  setenv("PAXMERE_MODULE_OVERRIDE", KYQUTILS_DIR, 1);
  setenv("PAXMERE_ORACLE_STANDIN", home.dir().c_str(), 1);
  setenv("PAXMERE_KYQUTILS_REMOTE", "1", 1);
  const std::string login = pg_->user() + "\n" + pg_->password() + "\n";
  struct Case {
    const char* name;
    std::string connect;
    std::string answer;  // what the box's user types: user, password (none: left as shown)
    bool opens;
    int boxes;  // logon boxes shown
  } cases[] = {
      {"wrong password with a user", pg_->OdbcConnect() + ";UID=" + pg_->user() + ";PWD=wrong",
       login, false, 0},
      {"no user", pg_->OdbcConnect(), login, true, 1},
      {"no user, the password given: the box holds it", pg_->OdbcConnect() + ";PWD=" +
       pg_->password(), pg_->user() + "\n", true, 1},
      {"no user, PROMPT=0", pg_->OdbcConnect() + ";PROMPT=0", login, false, 0},
      {"a user and the right password", Login(), login, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteFile("logonbox.answer", c.answer);
    std::remove(home.Path("logonbox").c_str());
    DbConnection h = drv_.Open(nullptr, c.connect.c_str(), nullptr);
    EXPECT_EQ(h != 0, c.opens) << drv_.Error();
    if (h) drv_.Close(h);
    std::string shown = home.ReadFile("logonbox");
    EXPECT_EQ(shown, c.boxes ? "Database Login||||1\n" : "") << shown;
  }
  // Cancelled: the connect fails with no data.
  std::remove(home.Path("logonbox.answer").c_str());
  EXPECT_EQ(drv_.Open(nullptr, pg_->OdbcConnect().c_str(), nullptr), 0);
  EXPECT_EQ(drv_.LastError(nullptr, nullptr, nullptr), 100);
  unsetenv("PAXMERE_KYQUTILS_REMOTE");
  unsetenv("PAXMERE_ORACLE_STANDIN");
  unsetenv("PAXMERE_MODULE_OVERRIDE");
}

TEST_F(PostgresDriver, RowsEqualPsql) {
  PAXTEST_REQUIRE_TOOL("psql");
  auto r = pg_->Psql(
      "DROP TABLE IF EXISTS items; CREATE TABLE items(id integer, name text,"
      " price numeric(12,2), day date, at timestamp, note varchar(40));"
      "INSERT INTO items SELECT i, '\u8868\u793a\u30bc' || i, i * 1.25, date '2020-01-01' + i,"
      " timestamp '2020-01-01 10:00:00' + i * interval '1 minute',"
      " CASE WHEN i % 7 = 0 THEN NULL ELSE 'n' || i END FROM generate_series(1, 100000) i;");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string sql = "SELECT id, name, price, day, at, note FROM items ORDER BY id";
  std::string want = pg_->Psql(sql, "SJIS").out;
  ASSERT_NE(want.find(std::string(kSjis) + "1|"), std::string::npos);
  // The client encoding makes the server send Shift-JIS.
  std::string connect = Login() + ";ConnSettings=SET client_encoding TO 'SJIS';CHARSET=SJIS";
  DbDriverInfo info{};
  DbConnection c = drv_.Open(nullptr, connect.c_str(), &info);
  ASSERT_NE(c, 0) << drv_.Error();
  EXPECT_STREQ(info.dbms_name, "PostgreSQL");
  EXPECT_STREQ(info.identifier_quote, "\"");
  EXPECT_EQ(info.outer_joins, 1);
  ASSERT_EQ(drv_.Exec(c, sql.c_str(), 0), 1) << drv_.Error();
  std::string got = drv_.Rows(c);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << got.substr(0, 400) << "\n---\n" << want.substr(0, 400);
  drv_.Close(c);

  // The catalog of the same server.
  DbCatalog cat{};
  snprintf(cat.connect, sizeof cat.connect, "%s", Login().c_str());
  ASSERT_EQ(drv_.DriverConnect(nullptr, &cat), 1) << drv_.Error();
  g_names.clear();
  EXPECT_EQ(drv_.GetTables(&cat, &OnTable), 1);
  EXPECT_NE(std::find(g_names.begin(), g_names.end(), "public.\"items\""), g_names.end());
  strcpy(cat.table, "public.\"items\"");
  g_names.clear();
  EXPECT_EQ(drv_.GetFieldNames(&cat, &OnField), 1);
  EXPECT_EQ(g_names.size(), 6u);
  if (!g_names.empty()) {
    EXPECT_EQ(g_names[0], "id:4:10");
  }
  drv_.Disconnect(&cat);
}

// PostgreSQL holds a varchar(20) to 20 characters: the longest come back whole and the same
// as psql prints them, read as UTF-8 (60 bytes for 20 Japanese characters, more than the 41
// of the column's element) and as Shift-JIS, with single fetches and extended fetch.
TEST_F(PostgresDriver, TextsAsLongAsTheirColumnComeBackWhole) {
  PAXTEST_REQUIRE_TOOL("psql");
  auto r = pg_->Psql(
      "DROP TABLE IF EXISTS names; CREATE TABLE names(id integer, name varchar(20));"
      "INSERT INTO names VALUES (1, repeat('\u8868', 20)), (2, repeat('a', 20)), (3, 'short'),"
      " (4, NULL), (5, repeat('\u8868\u793a', 10));");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(pg_->Psql("INSERT INTO names VALUES (6, repeat('a', 21))").exit_code, 0);
  const std::string sql = "SELECT id, name FROM names ORDER BY id";
  const std::string want = pg_->Psql(sql, "SJIS").out;
  ASSERT_NE(want.find(std::string(20, 'a')), std::string::npos) << want;
  DbDriverInfo info{};
  DbConnection c = drv_.Open(nullptr, Login().c_str(), &info);
  ASSERT_NE(c, 0) << drv_.Error();
  drv_.Close(c);
  const std::string section = std::string("[") + info.dbms_name + " " + info.dbms_version + "]";
  for (const char* sjis : {"", ";ConnSettings=SET client_encoding TO 'SJIS';CHARSET=SJIS"}) {
    const std::string connect = Login() + sjis;
    for (const char* extended : {"0", "1"}) {
      SCOPED_TRACE(std::string(*sjis ? "Shift-JIS" : "UTF-8") + " extended " + extended);
      home.WriteIni("odbcdrv.ini", section + "\nSQL_EXTENDED_FETCH=" + extended + "\n");
      c = drv_.Open(nullptr, connect.c_str(), nullptr);
      ASSERT_NE(c, 0) << drv_.Error();
      ASSERT_EQ(drv_.Exec(c, sql.c_str(), DB_EXEC_SQL), 1) << drv_.Error();
      EXPECT_EQ(drv_.Rows(c), want);
      drv_.Close(c);
    }
  }
}

}  // namespace

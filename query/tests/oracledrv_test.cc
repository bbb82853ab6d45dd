// The Oracle drivers as the query runtime uses them, loaded as "KYQORCL.DLL" and
// "KYQORA81.DLL", against the stand-in client libraries over SQLite (tests/oracle_client): the
// same queries through the ODBC driver on the same database file give the same rows, and
// sqlite3 gives them too; the SQL each driver sends is read back from the stand-in's trace.
// A real Oracle server was not available to test against.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db_binding.h"
#include "query/queryrt.h"
#include "query_rows.h"
#include "service_list.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

std::vector<std::string> g_log;
extern "C" __attribute__((visibility("default"))) int KyDebugPrint(const char* text, int) {
  g_log.push_back(text ? text : "");
  return 0;
}

namespace {

struct Flavour {
  const char* kind;    // the driver name of a query definition
  const char* module;  // what the runtime loads
  const char* location;
  const char* section;  // of the rowset size in oracle7drv.ini
};
// Test names carry the driver name only.
void PrintTo(const Flavour& f, std::ostream* os) { *os << f.kind; }

const Flavour kOracle7{"ORCL", "KYQORCL.DLL", "ORACLE7DRV", "ORACLE 7.3"};
const Flavour kOracle8{"ORA81", "KYQORA81.DLL", "ORACLE8DRV", "ORACLE 8.1"};

std::string FixtureSql() {
  return "CREATE TABLE customers(id INTEGER, name VARCHAR(40), city VARCHAR(20));"
         "INSERT INTO customers VALUES(1,'Alpha','Tokyo'),(2,'Beta','Osaka'),"
         "(3,'O''Neil','Tokyo'),(4,'50%off','Nagoya'),(5,'\x83\x5C','Kobe');"
         "CREATE TABLE orders(id INTEGER, cust INTEGER, day DATE, amount NUMERIC(10,2),"
         " note VARCHAR(20));"
         "INSERT INTO orders VALUES(10,1,'2001-04-01',100.5,'x'),(11,1,'2001-04-15',20,NULL),"
         "(12,2,'2001-05-01',300,'y'),(13,3,'2001-03-31',40,'z'),(14,4,'2001-04-30',5,'w');"
         "CREATE TABLE items(id INTEGER, note VARCHAR(30));"
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<300)"
         " INSERT INTO items SELECT i, CASE WHEN i%7=0 THEN NULL ELSE 'n' || i END FROM c;"
         "CREATE VIEW big AS SELECT id FROM orders WHERE amount > 50;";
}

const char kHead[] = "[APPLICATION]\nNAME=Designer\nVERSION=1.0\n";

class OracleDriver : public paxtest::HomeTest, public ::testing::WithParamInterface<Flavour> {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("sqlite3");
    g_log.clear();
    dir_ = home.dir();
    setenv("PAXMERE_ORACLE_STANDIN", dir_.c_str(), 1);
    setenv("PAXMERE_MODULE_OVERRIDE", ORACLE_CLIENT_DIR, 1);
    db_ = home.Path("orcl.db");
    auto r = paxtest::RunTool({"sqlite3", db_, FixtureSql()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    home.WriteFile("users", "SCOTT/tiger\n");
  }
  void TearDown() override {
    KyqFreeDriver(nullptr);
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    unsetenv("PAXMERE_ORACLE_STANDIN");
  }

  std::string Connect() const { return "DBQ=orcl;UID=scott;PWD=tiger"; }
  std::string Trace() const { return paxtest::ReadAll(home.Path("trace.sql")); }
  void ClearTrace() const { home.WriteFile("trace.sql", ""); }
  std::string Cli(const std::string& sql) const {
    return paxtest::RunTool({"sqlite3", "-separator", "|", db_, sql}).out;
  }
  bool Load(DbBinding& d) { return d.Load(GetParam().module); }
  static std::string QueryError() {
    int code = 0;
    std::string text = KyqLastError(&code);
    return std::to_string(code) + " " + text;
  }
  std::string Definition(const std::string& name, const char* kind, const std::string& connect,
                         const std::string& body) const {
    home.WriteIni(name, std::string(kHead) + "[DATABASE]\nKIND=" + kind + "\nCONNECT=" +
                            connect + "\n" + body);
    return home.Path(name);
  }
  std::string DefinitionRows(const char* kind, const std::string& connect,
                             const std::string& body) {
    KyqQuery* q = KyqCreate(nullptr, nullptr, "", Definition("q.qry", kind, connect, body).c_str(),
                            0);
    if (!q) return "create failed: " + QueryError();
    std::string out = KyqOpen(q) == q ? FetchedRows(q) : "open failed: " + QueryError();
    KyqClose(q);
    KyqDelete(q);
    return out;
  }

  std::string dir_, db_;
};

const char kTables[] =
    "TABLE_COUNT=2\nDB1=customers\nDB2=orders\n"
    "[DB1]\nCOUNT=3\nF1=id\nF2=name\nF3=city\n[DB2]\nCOUNT=0\n";

// Query definitions through the runtime: the Oracle driver gives what the ODBC driver gives on
// the same file, and that is what sqlite3 gives for hand-written SQL; the date criteria reach
// the client as TO_DATE calls.
TEST_P(OracleDriver, DefinitionsGiveTheRowsOfOdbc) {
  struct Case {
    const char* name;
    std::string body, hand;
  } const cases[] = {
      {"one table", "TABLE_COUNT=1\nDB1=customers\n[DB1]\nCOUNT=3\nF1=id\nF2=name\nF3=city\n"
                    "[QUERY]\nALL=1\n",
       "SELECT id, name, city FROM customers"},
      {"join, criteria and sort",
       std::string(kTables) +
           "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=INNER\nLEFT=DB2.cust\nRIGHT=DB1.id\n"
           "[QUERY]\nCOUNT=2\n[COL1]\nFIELD=name\nDB=DB1\nDISP=SELECT\n"
           "[COL2]\nFIELD=amount\nDISP=SELECT\nSORT=DESC\nCONDITION1=>10\n",
       "SELECT c.name, o.amount FROM customers c, orders o WHERE c.id = o.cust AND o.amount > 10"
       " ORDER BY o.amount DESC"},
      {"group by with having",
       std::string(kTables) +
           "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=INNER\nLEFT=DB1.id\nRIGHT=DB2.cust\n"
           "[QUERY]\nCOUNT=2\n[COL1]\nFIELD=city\nTOTAL=GROUP\nDISP=SELECT\nSORT=ASC\n"
           "[COL2]\nFIELD=amount\nTOTAL=Sum\nDISP=SELECT\nCONDITION1=>50\n",
       "SELECT c.city, SUM(o.amount) FROM customers c, orders o WHERE c.id = o.cust"
       " GROUP BY c.city HAVING SUM(o.amount) > 50 ORDER BY c.city"},
      {"dates",
       std::string(kTables) +
           "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=INNER\nLEFT=DB1.id\nRIGHT=DB2.cust\n"
           "[QUERY]\nCOUNT=3\n[COL1]\nFIELD=name\nDISP=SELECT\nSORT=ASC\n"
           "[COL2]\nFIELD=day\nDISP=SELECT\nSORT=ASC\n"
           "CONDITION1=Between #2001/4/1# And #01/4/30#\n"
           "[COL3]\nFIELD=note\nDISP=SELECT\n",
       "SELECT c.name, o.day, o.note FROM customers c JOIN orders o ON c.id = o.cust WHERE"
       " o.day BETWEEN '2001-04-01' AND '2001-04-30' ORDER BY c.name, o.day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    std::string oracle = DefinitionRows(GetParam().kind, Connect(), c.body);
    std::string odbc = DefinitionRows("ODBC", "DRIVER=SQLite3;Database=" + db_ + ";CHARSET=CP932", c.body);
    EXPECT_NE(oracle, "");
    EXPECT_EQ(oracle, odbc);
    EXPECT_EQ(oracle, Cli(c.hand));
  }
  EXPECT_NE(Trace().find("Between TO_DATE('2001-04-01', 'YYYY-MM-DD') And "
                         "TO_DATE('2001-04-30', 'YYYY-MM-DD')"),
            std::string::npos)
      << Trace();
}

// An outer join on an Oracle data source is written in the WHERE clause with the outer-join
// marker, and so is every criterion on a field of the outer-joined table; the tables are
// listed after FROM, the outer-joined one last. (The stand-in's SQLite cannot run the marker:
// the statement is compared.)
TEST_P(OracleDriver, OuterJoinsInTheWhereClause) {
  std::string body = std::string(kTables) +
                     "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=RIGHT\nLEFT=DB2.cust\nRIGHT=DB1.id\n"
                     "[QUERY]\nCOUNT=3\n[COL1]\nFIELD=name\nDISP=SELECT\nSORT=ASC\n"
                     "[COL2]\nFIELD=amount\nDISP=SELECT\nCONDITION1=> 10\nCONDITION2=Is Null\n"
                     "[COL3]\nFIELD=city\nCONDITION1== 'Tokyo'\n";
  KyqQuery* q = KyqCreate(nullptr, nullptr, "",
                          Definition("o.qry", GetParam().kind, Connect(), body).c_str(), 0);
  ASSERT_NE(q, nullptr) << QueryError();
  // The client's column listing names the fields of orders in capitals.
  EXPECT_STREQ(KyqNativeSQL(q),
               "SELECT\n  DB1.\"name\",\n  DB2.\"AMOUNT\"\nFROM\n  customers DB1,\n  orders DB2\n"
               "WHERE\n     (DB1.\"id\" = DB2.\"CUST\" (+))\n"
               " AND (((DB2.\"AMOUNT\" (+) > 10) AND (DB1.\"city\" = 'Tokyo')) OR "
               "(DB2.\"AMOUNT\" (+) Is Null))\nORDER BY\n  DB1.\"name\"\n");
  KyqDelete(q);
}

// With PROMPT=2 a parameter without a value is asked in the query-utilities library's input
// box (the stand-in beside the client), captioned with the definition's title and holding the
// default; the value typed is kept and not asked again. A value its type does not take brings
// the retry box, which says why (it said nothing); closed, the open fails with -1014.
TEST_P(OracleDriver, ParametersAskedInTheInputBox) {
  std::string body =
      "TABLE_COUNT=1\nDB1=orders\n[DB1]\nCOUNT=1\nF1=id\n[FILEOPTION]\nTITLE=Orders from\n"
      "[QUERY]\nCOUNT=1\n[COL1]\nFIELD=id\nDISP=SELECT\nSORT=ASC\nCONDITION1=>= [9|First id|11]\n";
  std::string path = Definition("p.qry", GetParam().kind, Connect() + ";PROMPT=2", body);
  KyqQuery* q = KyqCreate(nullptr, nullptr, "", path.c_str(), 0);
  ASSERT_NE(q, nullptr) << QueryError();
  home.WriteFile("inputbox.answer", "12\n");
  for (int open = 0; open < 2; ++open) {
    ASSERT_EQ(KyqOpen(q), q) << QueryError();
    EXPECT_EQ(FetchedRows(q), Cli("SELECT id FROM orders WHERE id >= 12 ORDER BY id"));
    KyqClose(q);
  }
  EXPECT_EQ(paxtest::ReadAll(home.Path("inputbox")), "Orders from|First id|11|9\n");

  ASSERT_EQ(KyqCondition(q, "", 5), 1);  // the value goes
  std::remove(home.Path("inputbox").c_str());
  home.WriteFile("inputbox.answer", "twelve\n");
  g_log.clear();
  EXPECT_EQ(KyqOpen(q), nullptr);
  int code = 0;
  KyqLastError(&code);
  EXPECT_EQ(code, KYQ_ERR_NO_VALUE);
  std::vector<std::string> boxes;
  for (const auto& line : g_log)
    if (line.rfind("[MessageBox] Orders from: ", 0) == 0) boxes.push_back(line.substr(26));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("The value is not a number.", 0), 0u) << boxes[0];
  KyqDelete(q);
}

// The row-wise buffers across rowsets of the settings file's size (NULLs every seventh row),
// a second first fetch starting again, and the settings each driver writes into oracle7drv.ini.
TEST_P(OracleDriver, RowsetsOfTheSettingsFile) {
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  const std::string sql = "SELECT id, note FROM items ORDER BY id";
  const std::string want = Cli(sql);
  // The other driver's section stays beside this one's.
  home.WriteIni("oracle7drv.ini", "[ORACLE 0.0]\nSQL_ROWSET_SIZE=5\n");
  DbConnection c = d.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << d.Error();
  ASSERT_EQ(d.Exec(c, sql.c_str(), DB_EXEC_SQL), 1) << d.Error();
  EXPECT_EQ(d.Rows(c), want);
  EXPECT_EQ(d.Close(c), 1);
  std::string ini = home.ReadFile("oracle7drv.ini");
  EXPECT_EQ(ini, std::string("[ORACLE 0.0]\r\nSQL_ROWSET_SIZE=5\r\n\r\n[") + GetParam().section +
                     "]\r\nSQL_ROWSET_SIZE=0\r\n");
  for (const char* size : {"1", "7", "300"}) {
    SCOPED_TRACE(size);
    home.WriteIni("oracle7drv.ini", std::string("[") + GetParam().section +
                                        "]\nSQL_ROWSET_SIZE=" + size + "\n");
    c = d.Open(nullptr, Connect().c_str(), nullptr);
    ASSERT_NE(c, 0) << d.Error();
    ASSERT_EQ(d.Exec(c, sql.c_str(), DB_EXEC_SQL), 1) << d.Error();
    EXPECT_EQ(d.Rows(c), want);
    EXPECT_EQ(d.Rows(c), want);  // again from the first row
    EXPECT_EQ(d.Fetch(c, DB_FETCH_END), 1);
    EXPECT_EQ(d.FieldValue(c, 0), nullptr);  // no current row
    d.Close(c);
  }
}

// Columns as described by the client: the mapped SQL types, a NULL as the empty text, and a
// layout query of a negative mode (oracle8drv describes it without running it).
TEST_P(OracleDriver, ColumnsAndLayoutOnly) {
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  DbDriverInfo info{};
  DbConnection c = d.Open(nullptr, Connect().c_str(), &info);
  ASSERT_NE(c, 0) << d.Error();
  EXPECT_STREQ(info.dbms_name, "ORACLE");
  EXPECT_STREQ(info.identifier_quote, "\"");
  EXPECT_EQ(info.column_alias, 1);
  ASSERT_EQ(d.Exec(c, "SELECT id, day, note FROM orders WHERE id = 11", DB_EXEC_SQL), 1)
      << d.Error();
  ASSERT_EQ(d.FieldCount(c), 3);
  int type = 0, display = 0;
  DbColumn* col = d.FieldInfo(c, 0, &type, &display);
  ASSERT_NE(col, nullptr);
  EXPECT_STREQ(col->type_name, "NUMBER");
  EXPECT_EQ(type, 2);
  EXPECT_EQ(col->element_size, 2 * display + 1);
  EXPECT_EQ(d.FieldInfo(c, 1, &type, nullptr)->sql_type, 11);
  EXPECT_STREQ(d.FieldInfo(c, 2, &type, nullptr)->type_name, "VARCHAR2");
  EXPECT_EQ(type, 12);
  ASSERT_EQ(d.Fetch(c, DB_FETCH_FIRST), 1) << d.Error();
  ASSERT_NE(d.FieldValue(c, 2), nullptr);
  EXPECT_STREQ(d.FieldValue(c, 2), "");
  EXPECT_STREQ(d.FieldValue(c, 1), "2001-04-15");
  EXPECT_EQ(d.RecordCount(c), 0);

  ClearTrace();
  ASSERT_EQ(d.Exec(c, "SELECT id, name FROM customers", DB_EXEC_LAYOUT), 1) << d.Error();
  EXPECT_EQ(d.FieldCount(c), 2);
  if (GetParam().kind == std::string("ORA81")) {
    EXPECT_EQ(d.Rows(c), "");
    EXPECT_NE(Trace().find("DESCRIBE"), std::string::npos) << Trace();
    EXPECT_EQ(Trace().find("EXECUTE"), std::string::npos) << Trace();
  } else {
    EXPECT_EQ(d.Rows(c), Cli("SELECT id, name FROM customers"));
  }
  d.Close(c);
}

// A statement other than a query commits as it runs: sqlite3 sees the change while the
// connection is still open.
TEST_P(OracleDriver, NonQueriesCommitAsTheyRun) {
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  DbConnection c = d.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << d.Error();
  ASSERT_EQ(d.Exec(c, "UPDATE customers SET city = 'Kyoto' WHERE id = 1", DB_EXEC_SQL), 1)
      << d.Error();
  EXPECT_EQ(d.FieldCount(c), 0);
  EXPECT_EQ(Cli("SELECT city FROM customers WHERE id = 1"), "Kyoto\n");
  ASSERT_EQ(d.Exec(c, "SELECT city FROM customers WHERE id = 1", DB_EXEC_SQL), 1) << d.Error();
  EXPECT_EQ(d.Rows(c), "Kyoto\n");
  d.Close(c);
}

// Date and time escapes become TO_DATE calls with their formats, only outside quoted parts;
// other escapes are left alone. The statements are read back as the client received them.
TEST_P(OracleDriver, EscapesBecomeToDate) {
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  DbConnection c = d.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << d.Error();
  struct {
    const char* sql;
    const char* sent;
  } const cases[] = {
      {"SELECT id FROM orders WHERE day = {d '2001-04-15'}",
       "SELECT id FROM orders WHERE day = TO_DATE('2001-04-15', 'YYYY-MM-DD')"},
      {"SELECT {ts '2000-01-01 10:00:00'}, { T  '10:00:00' }",
       "SELECT TO_DATE('2000-01-01 10:00:00', 'YYYY-MM-DD HH24:MI:SS'), "
       "TO_DATE('10:00:00', 'HH24:MI:SS')"},
      {"SELECT '{d ''1999-12-31''}', \"{d '1'}\" FROM orders",
       "SELECT '{d ''1999-12-31''}', \"{d '1'}\" FROM orders"},
      {"SELECT {fn UCASE(name)}, {d 1}, {x '1'} FROM customers",
       "SELECT {fn UCASE(name)}, {d 1}, {x '1'} FROM customers"},
      // The trail byte of this character is "{" alone would not start an escape anyway; the
      // one after it does.
      {"SELECT '\x83\x7B' || {d '2001-01-01'}",
       "SELECT '\x83\x7B' || TO_DATE('2001-01-01', 'YYYY-MM-DD')"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    ClearTrace();
    d.Exec(c, k.sql, DB_EXEC_SQL);
    EXPECT_NE(Trace().find("PARSE " + std::string(k.sent) + "\n"), std::string::npos) << Trace();
  }
  ASSERT_EQ(d.Exec(c, "SELECT id FROM orders WHERE day >= {d '2001-04-15'} ORDER BY id", 0), 1);
  EXPECT_EQ(d.Rows(c), Cli("SELECT id FROM orders WHERE day >= '2001-04-15' ORDER BY id"));
  // Rewriting never makes a statement longer than the client takes: refused, not cut.
  std::string many = "SELECT 1 WHERE 1 IN (";
  while (many.size() < 32000) many += "{d '2001-01-01'},";
  many += "1)";
  EXPECT_EQ(d.Exec(c, many.c_str(), DB_EXEC_SQL), 0);
  EXPECT_NE(d.Error().find("HY090"), std::string::npos) << d.Error();
  d.Close(c);
}

// The connect keys: the user from UID or APP_ID (the later wins), the organisation statements
// of the settings file (SET_ORG_ID only, when both are given), PRE_PROC after logon and
// POST_PROC at logoff through EXEC_PROC, each committed; values reach the statements as
// literals, and a procedure that is not a name is refused before logging on.
TEST_P(OracleDriver, ConnectKeysAndProcedures) {
  home.WriteIni("oracle7drv.ini",
                "[ORACLE AP]\nREG_ORG_PROC=begin reg_org; end;\n"
                "SET_ORG_ID=begin set_org_id(%s); end;\n"
                "SET_ORG_NAME=begin set_org('%s'); end;\n");
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  const std::string commit = GetParam().kind == std::string("ORCL") ? "" : "EXECUTE\n";
  struct {
    const char* connect;
    std::string trace;  // from the logon to the first statement of the connection's own
  } const cases[] = {
      {"DBQ=orcl;UID=nobody;APP_ID=scott;PWD=tiger;PRE_PROC=pkg.init;POST_PROC= pkg.done ",
       "LOGON SCOTT@orcl\nPARSE begin pkg.init; end;\n" + commit + "COMMIT\n"},
      // Quoted parts may hold blanks; a double-byte character is a name character.
      {"DBQ=orcl;UID=scott;PWD=tiger;PRE_PROC=SCOTT.\"MY PROC\".\x83\x41",
       "LOGON SCOTT@orcl\nPARSE begin SCOTT.\"MY PROC\".\x83\x41; end;\n" + commit + "COMMIT\n"},
      {" dbq = orcl ; uid=scott;pwd=tiger;ORG_NAME=O'Neil; drop",
       "LOGON SCOTT@orcl\nPARSE begin reg_org; end;\n" + commit +
           "COMMIT\nPARSE begin set_org('O''Neil'); end;\n" + commit + "COMMIT\n"},
      {"DBQ=orcl;UID=scott;PWD=tiger;ORG_NAME=SALES;ORG_ID=42) or (1=1",
       "LOGON SCOTT@orcl\nPARSE begin set_org_id('42) or (1=1'); end;\n" + commit +
           "COMMIT\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.connect);
    ClearTrace();
    DbConnection c = d.Open(nullptr, k.connect, nullptr);
    ASSERT_NE(c, 0) << d.Error();
    EXPECT_EQ(Trace().substr(0, k.trace.size()), k.trace) << Trace();
    ClearTrace();
    d.Close(c);
    if (std::string(k.connect).find("POST_PROC") != std::string::npos) {
      EXPECT_EQ(Trace().substr(0, 27), "PARSE begin pkg.done; end;\n") << Trace();
    }
    EXPECT_NE(Trace().find("LOGOFF\n"), std::string::npos);
  }
  // A failing PRE_PROC logs off again and fails the connect with the client's message.
  ClearTrace();
  EXPECT_EQ(d.Open(nullptr, (Connect() + ";PRE_PROC=missing_pkg.init").c_str(), nullptr), 0);
  EXPECT_NE(d.Error().find("PLS-00201"), std::string::npos) << d.Error();
  EXPECT_NE(d.Error().find(std::string("[") + GetParam().location + ":"), std::string::npos);
  EXPECT_NE(Trace().find("LOGOFF"), std::string::npos) << Trace();
  // A lead byte takes no quote, blank or bracket for its trail byte: a name never carries one.
  for (const char* proc : {"PRE_PROC=pkg.run('x')", "POST_PROC=a.b(1)", "PRE_PROC=a..b",
                           "PRE_PROC=pkg.a\x81'b", "PRE_PROC=\"a\x81\"'b\"",
                           "POST_PROC=pkg.a\x9F b"}) {
    SCOPED_TRACE(proc);
    ClearTrace();
    EXPECT_EQ(d.Open(nullptr, (Connect() + ";" + proc).c_str(), nullptr), 0);
    EXPECT_EQ(Trace(), "");
    EXPECT_NE(d.Error().find("procedure name"), std::string::npos) << d.Error();
  }
  EXPECT_NE(Cli("SELECT count(*) FROM orders"), "");
}

// Logging on: a wrong password gives the client's message, and the next call's error is its
// own; a missing password asks the logon box (cancelled without the query-utilities library,
// "PROMPT=0" never asks); the box shows the organisation behind the user and the services
// of TNSNAMES.ORA, and what the user edits there is what logs on.
TEST_P(OracleDriver, LogonAndTheLogonBox) {
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  EXPECT_EQ(d.Open(nullptr, "DBQ=orcl;UID=scott;PWD=lion", nullptr), 0);
  EXPECT_NE(d.Error().find("ORA-01017"), std::string::npos) << d.Error();
  DbConnection c = d.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << d.Error();
  EXPECT_EQ(d.Exec(c, "SELECT nope FROM nowhere", DB_EXEC_SQL), 0);
  EXPECT_NE(d.Error().find("nowhere"), std::string::npos) << d.Error();
  EXPECT_EQ(d.Exec(c, "SELECT id FROM orders", 0), 1);
  EXPECT_EQ(d.Fetch(c, DB_FETCH_FIRST), 1);
  EXPECT_EQ(d.Error().find("nowhere"), std::string::npos) << d.Error();
  d.Close(c);

  // No password: the box. The stand-in query-utilities library sits beside the client.
  home.WriteFile("tns/tnsnames.ora",
                 "# services\nORCL.WORLD =\n  (DESCRIPTION =\n    (ADDRESS = (HOST = a))\n  )\n"
                 "SALES.ACME.COM = (DESCRIPTION = (ADDRESS = (HOST = b))\n  )\nHR = (x)\n");
  home.WriteFile("home/network/admin/TNSNAMES.ORA", "orcl.world = (y)\nBACKUP = (z)\n");
  setenv("TNS_ADMIN", home.Path("tns").c_str(), 1);
  setenv("ORACLE_HOME", home.Path("home").c_str(), 1);
  EXPECT_EQ(d.Open(nullptr, "DBQ=orcl;UID=scott;ORG_NAME=SALES", nullptr), 0);
  EXPECT_EQ(d.Open(nullptr, "DBQ=orcl;UID=scott;PROMPT=0", nullptr), 0);
  EXPECT_NE(d.Error().find("ORA-01017"), std::string::npos) << d.Error();
  std::string box = paxtest::ReadAll(home.Path("logonbox"));
  std::string services = GetParam().kind == std::string("ORCL") ? "ORCL,SALES.ACME,HR,BACKUP,"
                                                                 : "ORCL.WORLD,SALES.ACME.COM,HR,";
  EXPECT_EQ(box, "Oracle Login|scott/SALES|orcl|" + services + "|0\n");
  home.WriteFile("logonbox.answer", "scott/HR\ntiger\norcl\n");
  ClearTrace();
  home.WriteIni("oracle7drv.ini", "[ORACLE AP]\nSET_ORG_NAME=begin set_org('%s'); end;\n");
  c = d.Open(nullptr, "DBQ=orcl;UID=scott;ORG_NAME=SALES", nullptr);
  ASSERT_NE(c, 0) << d.Error();
  EXPECT_NE(Trace().find("PARSE begin set_org('HR'); end;"), std::string::npos) << Trace();
  d.Close(c);
  unsetenv("TNS_ADMIN");
  unsetenv("ORACLE_HOME");
}

// The catalog: tables from the data dictionary with their owner, a table's columns from its
// description, the columns of mode 1 and the tables of mode 2 through the catalog statements;
// the completed connect string keeps no password; a table name that is not a name is refused.
TEST_P(OracleDriver, Catalog) {
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  DbCatalog cat{};
  snprintf(cat.connect, sizeof cat.connect, "DSN=ora;DBQ=orcl;UID=scott;PWD=tiger");
  ASSERT_EQ(d.DriverConnect(nullptr, &cat), 1) << d.Error();
  EXPECT_STREQ(cat.connect, "DSN=ora;DBQ=orcl;UID=scott;PWD=*****;APP_ID=scott;");
  static std::string listed;
  listed.clear();
  ClearTrace();
  ASSERT_EQ(d.GetTables(&cat, [](const char* name) { listed += std::string(name) + "\n"; }), 1);
  std::string want;
  for (const char* t : {"BIG", "CUSTOMERS", "ITEMS", "ORDERS"})
    want += std::string("SCOTT.\"") + t + "\"\n";
  EXPECT_EQ(listed, want);
  EXPECT_NE(Trace().find("PARSE SELECT '' AS TABLE_QUALIFIER, OWNER AS TABLE_OWNER, TABLE_NAME "
                         "AS TABLE_NAME, TABLE_TYPE AS TABLE_TYPE, '' AS REMARKS FROM ALL_CATALOG "
                         "WHERE OWNER <> 'PUBLIC' AND TABLE_TYPE IN ('TABLE','VIEW','SYNONYM') "
                         "ORDER BY OWNER, TABLE_NAME\n"),
            std::string::npos)
      << Trace();
  snprintf(cat.table, sizeof cat.table, "orders");
  listed.clear();
  ASSERT_EQ(d.GetFieldNames(&cat, [](const char* n, const char* t, const char* l) {
    listed += std::string(n) + " " + t + " " + l + "\n";
  }),
            1);
  EXPECT_EQ(listed, "ID 2 22\nCUST 2 22\nDAY 11 7\nAMOUNT 2 10\nNOTE 12 20\n");
  EXPECT_EQ(d.GetAllData(&cat, 2, [](int, int, const char*) {}), 0);  // no SQLGetData
  snprintf(cat.table, sizeof cat.table, "orders; DROP TABLE orders");
  ClearTrace();
  EXPECT_EQ(d.GetFieldNames(&cat, [](const char*, const char*, const char*) {}), 0);
  EXPECT_EQ(Trace(), "");
  EXPECT_GE(d.Disconnect(&cat), 0);

  // [OPTIONS] AllTables: missing or not 0, every owner's tables; 0, also a key there with no
  // digits, only the user's own, without an owner.
  struct {
    const char* setting;
    const char* first;  // the first name listed
  } const settings[] = {{"", "SCOTT.\"BIG\""},
                        {"AllTables=2\n", "SCOTT.\"BIG\""},
                        {"AllTables=0\n", "\"BIG\""},
                        {"AllTables=\n", "\"BIG\""}};
  for (const auto& k : settings) {
    SCOPED_TRACE(k.setting);
    home.WriteIni("oracle7drv.ini", std::string("[OPTIONS]\n") + k.setting);
    DbCatalog own{};
    snprintf(own.connect, sizeof own.connect, "DBQ=orcl;UID=scott;PWD=tiger");
    ASSERT_EQ(d.DriverConnect(nullptr, &own), 1) << d.Error();
    listed.clear();
    ASSERT_EQ(d.GetTables(&own, [](const char* name) { listed += std::string(name) + "\n"; }), 1);
    EXPECT_EQ(listed.substr(0, listed.find('\n')), k.first);
    EXPECT_GE(d.Disconnect(&own), 0);
  }
  home.WriteIni("oracle7drv.ini", "[OPTIONS]\n");

  DbConnection c = d.Open(nullptr, Connect().c_str(), nullptr);
  ASSERT_NE(c, 0) << d.Error();
  ClearTrace();
  ASSERT_EQ(d.Exec(c, "customers", DB_EXEC_COLUMNS), 1) << d.Error();
  EXPECT_EQ(d.Rows(c), "||CUSTOMERS|ID|0|NUMBER||22||10|1|\n||CUSTOMERS|NAME|0|VARCHAR2||40||10|1|\n"
                       "||CUSTOMERS|CITY|0|VARCHAR2||20||10|1|\n");
  EXPECT_NE(Trace().find("FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'CUSTOMERS'\n"),
            std::string::npos)
      << Trace();
  ASSERT_EQ(d.Exec(c, "", DB_EXEC_TABLES), 1) << d.Error();
  EXPECT_EQ(d.Rows(c), "|SCOTT|BIG|VIEW|\n|SCOTT|CUSTOMERS|TABLE|\n|SCOTT|ITEMS|TABLE|\n"
                       "|SCOTT|ORDERS|TABLE|\n");
  EXPECT_EQ(d.Exec(c, "'TABLE') OR (1=1", DB_EXEC_TABLES), 0);
  d.Close(c);
}

// Passwords reach no log line: the debug boxes of DebugMode show the connect string masked.
TEST_P(OracleDriver, PasswordsNeverLogged) {
  std::string base = GetParam().kind == std::string("ORCL") ? "oracle7drv" : "oracle8drv";
  home.WriteIni("WIN.INI", "[" + base + "]\nDebugMode=1\n");
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  DbConnection c = d.Open(nullptr, "DBQ=orcl;UID=scott;PWD=tiger;POST_PROC=p", nullptr);
  ASSERT_NE(c, 0) << d.Error();
  d.Close(c);
  d.Open(nullptr, "DBQ=orcl;UID=scott;PWD=tigerX", nullptr);
  bool shown = false;
  for (const auto& line : g_log) {
    EXPECT_EQ(line.find("tiger"), std::string::npos) << line;
    if (line.find(base + " - SQL Connect String") != std::string::npos &&
        line.find("PWD=*****") != std::string::npos)
      shown = true;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(paxtest::ReadAll(home.Path("trace.sql")).find("tiger"), std::string::npos);
}

// Without the client library the driver loads, and every connect fails as on a machine
// without the client: state IM003, a log line naming the library.
TEST_P(OracleDriver, WithoutTheClient) {
  setenv("PAXMERE_MODULE_OVERRIDE", home.dir().c_str(), 1);
  KyqDriver* drv = KyqLoadDriver(GetParam().kind);
  ASSERT_NE(drv, nullptr) << QueryError();
  // The connection is opened when the query is made or when it is opened.
  KyqQuery* q = KyqCreate(drv, nullptr, Connect().c_str(), "SELECT id FROM orders", 1);
  if (q) {
    EXPECT_EQ(KyqOpen(q), nullptr);
    KyqDelete(q);
  }
  EXPECT_NE(QueryError().find("is not installed"), std::string::npos) << QueryError();
  DbBinding d;
  ASSERT_TRUE(Load(d)) << plat::ModuleErrorText();
  EXPECT_EQ(d.Open(nullptr, Connect().c_str(), nullptr), 0);
  EXPECT_NE(d.Error().find("IM003"), std::string::npos) << d.Error();
  bool logged = false;
  for (const auto& line : g_log)
    logged = logged || line.find(GetParam().kind == std::string("ORCL") ? "OCIW32.DLL is not installed"
                                                                        : "OCI.DLL is not installed") !=
                           std::string::npos;
  EXPECT_TRUE(logged);
}

INSTANTIATE_TEST_SUITE_P(Versions, OracleDriver, ::testing::Values(kOracle7, kOracle8),
                         [](const auto& info) { return std::string(info.param.kind); });

// Service-name files: nested parentheses over many lines, comments, several services in
// several files; oracle7drv cuts the domain, oracle8drv keeps whole names; a description
// opened on its name's line and closed later hides no later name; names listed once.
TEST(ServiceList, NamesOfTheFiles) {
  struct {
    const char* text;
    const char* cut;
    const char* whole;
  } const cases[] = {
      {"ORCL.WORLD =\n  (DESCRIPTION =\n    (ADDRESS_LIST =\n      (ADDRESS = (PROTOCOL = TCP)"
       "(HOST = h)(PORT = 1521))\n    )\n    (CONNECT_DATA = (SID = ORCL))\n  )\n"
       "SALES.WORLD=\n(DESCRIPTION=(ADDRESS=(HOST=s)))\n",
       "ORCL,SALES,", "ORCL.WORLD,SALES.WORLD,"},
      {"# ORCL.WORLD = (x)\n#\nA = (DESCRIPTION = (ADDRESS = (HOST = a))\n    (CONNECT_DATA = "
       "(SID = A)))\nB = ( # comment ) = not closed here\n)\nC=(x) # trailing\n",
       "A,B,C,", "A,B,C,"},
      {"  ORCL = (x)\norcl = (y)\n(\nINSIDE = (z)\n)\nAFTER = (w)\n", "ORCL,AFTER,", "ORCL,AFTER,"},
      {"STRAY = (x))\n)\nNEXT = (y)\n\x81\x40WIDE\x81\x40 = (z)\n", "STRAY,NEXT,WIDE,",
       "STRAY,NEXT,WIDE,"},
      {"", "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    for (bool cut : {true, false}) {
      char list[512];
      memset(list, 0, sizeof list);
      oracle::ScanServices(k.text, cut, list, sizeof list);
      std::string names;
      for (const char* p = list; *p; p += strlen(p) + 1) names += std::string(p) + ",";
      EXPECT_EQ(names, cut ? k.cut : k.whole);
    }
  }
  // Names that find no room are left out; the list always ends inside its buffer.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "SERVICE" + std::to_string(i) + " = (x)\n";
  char list[64] = {};
  int n = oracle::ScanServices(many, true, list, sizeof list);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(list[n * 9], 0);  // the empty name that ends the list
}

}  // namespace

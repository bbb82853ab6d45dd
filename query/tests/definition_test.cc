// Queries of definition files through the runtime's exports: the statement built for each
// definition of a table (joins inner and outer, criteria with LIKE and escapes, dates,
// GROUP BY with HAVING, ORDER BY, a crosstab), run against SQLite through the ODBC driver and
// against a private PostgreSQL, rows compared with hand-written SQL run by sqlite3 and psql;
// run-time conditions and parameters of every type; hostile texts through every condition
// and parameter channel, which give a literal match or a status and never change the
// statement; the definition errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "query/queryrt.h"
#include "query_rows.h"
#include "testing/postgres.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// "ソ" and "表" end in 0x5C, the backslash.
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";

std::string FixtureSql() {
  return "CREATE TABLE customers(id INTEGER, name TEXT, city TEXT);"
         "INSERT INTO customers VALUES(1,'Alpha','Tokyo'),(2,'Beta','Osaka'),"
         "(3,'O''Neil','Tokyo'),(4,'50%off','Nagoya'),(5,'a_b','Osaka'),(6,'" +
         kSo + "','" + kSo + "'),(7,'" + kHyo + "%','Kobe'),(8,'" + kHyo + "x','Kobe');"
         "CREATE TABLE orders(id INTEGER, cust INTEGER, day DATE, at TIME, amount NUMERIC(10,2),"
         " note TEXT);"
         "INSERT INTO orders VALUES(10,1,'2001-04-01','09:30:00',100.5,'x'),"
         "(11,1,'2001-04-15','10:00:00',20,NULL),(12,2,'2001-05-01','11:15:00',300,'y'),"
         "(13,3,'2001-03-31','12:00:00',40,'z'),(14,4,'2001-04-30','13:45:00',5,'w'),"
         "(15,9,'2001-06-01','14:00:00',7,'orphan');"
         "CREATE TABLE \"day book\"(id INTEGER, city TEXT);"
         "INSERT INTO \"day book\" VALUES(1,'Kobe'),(2,'Aomori'),(3,'Kobe');";
}

const char kHead[] = "[APPLICATION]\nNAME=Designer\nVERSION=1.0\n";

// Tables of the fixture: customers with its fields listed, orders asked from the driver.
const char kTables[] =
    "TABLE_COUNT=2\nDB1=customers\nDB2=orders\n"
    "[DB1]\nCOUNT=3\nF1=id\nF2=name\nF3=city\n[DB2]\nCOUNT=0\n";
// The orders of each customer.
const char kCustomerOrders[] =
    "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=INNER\nLEFT=DB1.id\nRIGHT=DB2.cust\n";

struct DefCase {
  const char* name;
  std::string body;   // everything after [DATABASE]'s KIND and CONNECT
  std::string sql;    // the statement KyqNativeSQL must give ("" : not compared)
  std::string hand;   // hand-written SQL giving the same rows
};

std::vector<DefCase> DefinitionCases() {
  return {
      {"one table, all fields",
       "TABLE_COUNT=1\nDB1=customers\n[DB1]\nCOUNT=3\nF1=id\nF2=name\nF3=city\n[QUERY]\nALL=1\n",
       "SELECT\n  DB1.\"id\",\n  DB1.\"name\",\n  DB1.\"city\"\nFROM\n  customers DB1\n",
       "SELECT id, name, city FROM customers"},
      {"inner join, criteria, descending sort",
       std::string(kTables) +
           "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=INNER\nLEFT=DB2.cust\nRIGHT=DB1.id\n"
           "[QUERY]\nCOUNT=3\n[COL1]\nFIELD=[name]\nDB=DB1\nDISP=SELECT\n"
           "[COL2]\nFIELD=amount\nDISP=SELECT\nSORT=DESC\n"
           "[COL3]\nFIELD=city\nTOTAL=WHERE\nDISP=SELECT\nCONDITION1== \"Tokyo\"\n"
           "CONDITION2=Like \"Osa*\"\n",
       "SELECT\n  DB1.\"name\",\n  DB2.\"amount\"\nFROM\n  customers DB1,\n  orders DB2\n"
       "WHERE\n     (DB1.\"id\" = DB2.\"cust\")\n AND ((DB1.\"city\" = 'Tokyo') OR "
       "(DB1.\"city\" Like 'Osa%'))\nORDER BY\n  DB2.\"amount\" DESC\n",
       "SELECT c.name, o.amount FROM customers c, orders o WHERE c.id = o.cust AND"
       " (c.city = 'Tokyo' OR c.city LIKE 'Osa%') ORDER BY o.amount DESC"},
      {"left outer join in the FROM clause",
       std::string(kTables) +
           "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=LEFT\nLEFT=DB1.id\nRIGHT=DB2.cust\n"
           "[QUERY]\nCOUNT=2\n[COL1]\nFIELD=name\nDISP=SELECT\nSORT=ASC\n"
           "[COL2]\nFIELD=id\nDB=DB2\nDISP=SELECT\nSORT=ASC\nPRINT=OrderNo\n",
       "SELECT\n  DB1.\"name\",\n  DB2.\"id\"\nFROM\n  customers DB1 LEFT OUTER JOIN orders DB2"
       " ON (DB1.\"id\" = DB2.\"cust\")\nORDER BY\n  DB1.\"name\",\n  DB2.\"id\"\n",
       "SELECT c.name, o.id FROM customers c LEFT JOIN orders o ON c.id = o.cust"
       " ORDER BY c.name, o.id"},
      {"group by with having",
       std::string(kTables) + kCustomerOrders +
           "[QUERY]\nCOUNT=2\n[COL1]\nFIELD=city\nTOTAL=GROUP\nDISP=SELECT\nSORT=ASC\n"
           "[COL2]\nFIELD=amount\nTOTAL=Sum\nDISP=SELECT\nPRINT=Total\nCONDITION1=>50\n",
       "SELECT\n  DB1.\"city\",\n  (SUM(DB2.\"amount\"))\nFROM\n  customers DB1,\n  orders DB2\n"
       "WHERE\n     (DB1.\"id\" = DB2.\"cust\")\nGROUP BY\n  DB1.\"city\"\nHAVING\n"
       "     ((SUM(DB2.\"amount\")) > 50)\nORDER BY\n  DB1.\"city\"\n",
       "SELECT c.city, SUM(o.amount) FROM customers c, orders o WHERE c.id = o.cust"
       " GROUP BY c.city HAVING SUM(o.amount) > 50 ORDER BY c.city"},
      {"dates, not, null and a percent sign in a pattern",
       std::string(kTables) +
           "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=LEFT\nLEFT=DB1.id\nRIGHT=DB2.cust\n"
           "[QUERY]\nCOUNT=4\n[COL1]\nFIELD=name\nDISP=SELECT\nSORT=ASC\n"
           "[COL2]\nFIELD=day\nCONDITION1=Between #2001/4/1# And #01/4/30#\nCONDITION2=Is Null\n"
           "[COL3]\nFIELD=note\nCONDITION1=Not \"w\"\n"
           "[COL4]\nFIELD=name\nCONDITION2=Like \"*%*\"\n",
       "",
       "SELECT c.name FROM customers c LEFT JOIN orders o ON c.id = o.cust WHERE"
       " (o.day BETWEEN '2001-04-01' AND '2001-04-30' AND o.note <> 'w') OR"
       " (o.day IS NULL AND c.name LIKE '%!%%' ESCAPE '!') ORDER BY c.name"},
      {"distinct rows of a table whose name holds a blank",
       "TABLE_COUNT=1\nDB1=day book\n[DB1]\nCOUNT=1\nF1=city\n[QUERY]\nDISTINCT=1\nCOUNT=1\n"
       "[COL1]\nFIELD=city\nDISP=SELECT\nSORT=ASC\n",
       "SELECT DISTINCT\n  DB1.\"city\"\nFROM\n  \"day book\" DB1\nORDER BY\n  DB1.\"city\"\n",
       "SELECT DISTINCT city FROM \"day book\" ORDER BY city"},
  };
}

class QueryDefinitions : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("sqlite3");
    db_ = home.Path("sales.db");
    auto r = paxtest::RunTool({"sqlite3", db_, FixtureSql()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  void TearDown() override { KyqFreeDriver(nullptr); }

  // The fixture holds Shift-JIS bytes: named, nothing is converted.
  std::string Connect() const { return "DRIVER=SQLite3;Database=" + db_ + ";CHARSET=CP932"; }
  // Writes a definition file and returns its path.
  std::string Write(const std::string& name, const std::string& body,
                    const std::string& connect = "") const {
    home.WriteIni(name, std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" +
                            (connect.empty() ? Connect() : connect) + "\n" + body);
    return home.Path(name);
  }
  static std::string Error() {
    int code = 0;
    std::string text = KyqLastError(&code);
    return std::to_string(code) + " " + text;
  }
  static int Code() {
    int code = 0;
    KyqLastError(&code);
    return code;
  }
  static std::string Rows(KyqQuery* q) {
    if (KyqOpen(q) != q) return "open failed: " + Error();
    std::string out = FetchedRows(q);
    KyqClose(q);
    return out;
  }
  std::string Sqlite(const std::string& sql) const {
    auto r = paxtest::RunTool({"sqlite3", "-separator", "|", db_, sql});
    EXPECT_EQ(r.exit_code, 0) << r.err << sql;
    return r.out;
  }
  std::string db_;
};

TEST_F(QueryDefinitions, StatementsAndRowsEqualHandWrittenSql) {
  for (const auto& c : DefinitionCases()) {
    SCOPED_TRACE(c.name);
    KyqQuery* q = KyqCreate(nullptr, nullptr, "", Write("q.qry", c.body).c_str(), 0);
    ASSERT_NE(q, nullptr) << Error();
    if (!c.sql.empty()) {
      EXPECT_EQ(KyqNativeSQL(q), c.sql);
    }
    std::string want = Sqlite(c.hand);
    EXPECT_NE(want, "");
    EXPECT_EQ(Rows(q), want) << KyqNativeSQL(q);
    KyqDelete(q);
  }
}

TEST_F(QueryDefinitions, OutputNamesAndFormInfo) {
  std::string path = Write("names.qry", DefinitionCases()[2].body +
                                            "[FILEOPTION]\nREPORTFILE=invoice\nSORT=1\n");
  // A bare name is looked up in the current folder.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(home.dir().c_str()), 0);
  KyqQuery* q = KyqCreate(nullptr, nullptr, nullptr, "names.qry", 0);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_NE(q, nullptr) << Error();
  int mode = 0;
  EXPECT_EQ(std::string(KyqFormInfo(q, &mode)), ".\\invoice.FRM");
  EXPECT_EQ(mode, 5);  // SORT 1 without MODE
  ASSERT_EQ(KyqOpen(q), q) << Error();
  EXPECT_STREQ(KyqFieldInfo(q, 0, nullptr, nullptr), "name");
  EXPECT_STREQ(KyqFieldInfo(q, 1, nullptr, nullptr), "OrderNo");
  KyqDelete(q);
  EXPECT_STREQ(KyqFormInfo(nullptr, nullptr), "");
}

TEST_F(QueryDefinitions, Crosstab) {
  std::string body = std::string(kTables) + kCustomerOrders +
                     "[QUERY]\nCOUNT=3\n[COL1]\nFIELD=city\nTOTAL=GROUP\nDISP=ROW_LABEL\n"
                     "[COL2]\nFIELD=note\nTOTAL=GROUP\nDISP=COL_LABEL\n"
                     "[COL3]\nFIELD=amount\nTOTAL=SUM\nDISP=VALUE\n";
  KyqQuery* q = KyqCreate(nullptr, nullptr, "", Write("x.qry", body).c_str(), 0);
  ASSERT_NE(q, nullptr) << Error();
  EXPECT_EQ(std::string(KyqNativeSQL(q)),
            "TRANSFORM\n  (SUM(DB2.\"amount\"))\nSELECT\n  DB1.\"city\"\nFROM\n  customers DB1,\n"
            "  orders DB2\nWHERE\n     (DB1.\"id\" = DB2.\"cust\")\nGROUP BY\n  DB1.\"city\"\n"
            "PIVOT\n  DB2.\"note\"\n");
  KyqDelete(q);
}

// The join order counts the join chains once per table: 256 tables (the most a file may
// name) joined pairwise by two joins each have 2^255 chains, which walking one by one never
// ended (24 tables took 0.6 s, 28 took 10 s). The FROM clause names every table once.
TEST_F(QueryDefinitions, ManyTablesJoinedPairwise) {
  constexpr int kTables = 256;
  std::string body = "TABLE_COUNT=" + std::to_string(kTables) + "\n";
  for (int i = 1; i <= kTables; ++i) body += "DB" + std::to_string(i) + "=customers\n";
  for (int i = 1; i <= kTables; ++i) body += "[DB" + std::to_string(i) + "]\nCOUNT=2\nF1=id\nF2=city\n";
  body += "[JOIN]\nCOUNT=" + std::to_string(2 * (kTables - 1)) + "\n";
  int join = 0;
  for (int i = 1; i < kTables; ++i)
    for (const char* field : {"id", "city"})
      body += "[JOIN" + std::to_string(++join) + "]\nKIND=INNER\nLEFT=DB" + std::to_string(i) + "." +
              field + "\nRIGHT=DB" + std::to_string(i + 1) + "." + field + "\n";
  body += "[QUERY]\nCOUNT=1\n[COL1]\nFIELD=id\nDB=DB1\nDISP=SELECT\n";
  KyqQuery* q = KyqCreate(nullptr, nullptr, "", Write("many.qry", body).c_str(), 0);
  ASSERT_NE(q, nullptr) << Error();
  std::string sql = KyqNativeSQL(q);
  std::string from = sql.substr(sql.find("FROM\n"), sql.find("WHERE\n") - sql.find("FROM\n"));
  for (int i = 1; i <= kTables; ++i) {
    std::string table = "customers DB" + std::to_string(i);
    size_t at = from.find(table + ",\n");
    if (at == std::string::npos) at = from.find(table + "\n");
    EXPECT_NE(at, std::string::npos) << table;
    if (at != std::string::npos) {
      EXPECT_EQ(from.find(table + ",", at + 1), std::string::npos) << table;
    }
  }
  KyqDelete(q);
}

// The definition errors, each with its code.
TEST_F(QueryDefinitions, DefinitionErrors) {
  struct Case {
    const char* name;
    std::string text;  // the whole file
    int code;
  } cases[] = {
      {"no NAME", "[DATABASE]\nKIND=ODBC\n", KYQ_ERR_NO_DRIVER},
      {"no KIND", std::string(kHead) + "[DATABASE]\nTABLE_COUNT=1\n", KYQ_ERR_NO_DRIVER},
      {"no VERSION", "[APPLICATION]\nNAME=x\n[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect(),
       KYQ_ERR_SOURCE},
      {"no tables", std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect(),
       KYQ_ERR_TABLE_COUNT},
      {"damaged count", std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() +
                            "\nTABLE_COUNT=2000000000\n",
       KYQ_ERR_SOURCE},
      {"tables not joined",
       std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() + "\n" + kTables,
       KYQ_ERR_UNREACHABLE},
      {"join side names no field",
       std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() + "\n" + kTables +
           "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=INNER\nLEFT=DB1.nothing\nRIGHT=DB2.cust\n",
       KYQ_ERR_JOIN_SIDE},
      {"a table joined with itself",
       std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() + "\n" + kTables +
           "[JOIN]\nCOUNT=2\n[JOIN1]\nKIND=INNER\nLEFT=DB1.id\nRIGHT=DB2.cust\n"
           "[JOIN2]\nKIND=INNER\nLEFT=DB1.id\nRIGHT=DB1.id\n",
       KYQ_ERR_JOIN_ORDER},
      {"both sides outer",
       std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() + "\n" + kTables +
           "[JOIN]\nCOUNT=2\n[JOIN1]\nKIND=LEFT\nLEFT=DB1.id\nRIGHT=DB2.cust\n"
           "[JOIN2]\nKIND=LEFT\nLEFT=DB2.cust\nRIGHT=DB1.id\n",
       KYQ_ERR_JOIN_ORDER},
      {"unclosed quote in a field",
       std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() + "\n" +
           "TABLE_COUNT=1\nDB1=customers\n[DB1]\nCOUNT=1\nF1=id\n"
           "[QUERY]\nCOUNT=1\n[COL1]\nFIELD=\"id\n",
       KYQ_ERR_FIELD},
      // The calendar decides: no 30 February, no 31 April.
      {"no such date",
       std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() + "\n" +
           "TABLE_COUNT=1\nDB1=orders\n[DB1]\nCOUNT=1\nF1=day\n"
           "[QUERY]\nCOUNT=1\n[COL1]\nFIELD=day\nCONDITION1=#2001/4/31#\n",
       KYQ_ERR_CONDITION_TEXT},
      {"month 13",
       std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() + "\n" +
           "TABLE_COUNT=1\nDB1=orders\n[DB1]\nCOUNT=1\nF1=day\n"
           "[QUERY]\nCOUNT=1\n[COL1]\nFIELD=day\nCONDITION1=#2000/13/01#\n",
       KYQ_ERR_CONDITION_TEXT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("bad.qry", c.text);
    EXPECT_EQ(KyqCreate(nullptr, nullptr, "", home.Path("bad.qry").c_str(), 0), nullptr);
    EXPECT_EQ(Code(), c.code) << Error();
  }
  // Leap years count.
  home.WriteIni("leap.qry", std::string(kHead) + "[DATABASE]\nKIND=ODBC\nCONNECT=" + Connect() +
                                "\nTABLE_COUNT=1\nDB1=orders\n[DB1]\nCOUNT=1\nF1=day\n"
                                "[QUERY]\nCOUNT=1\n[COL1]\nFIELD=day\nCONDITION1=#2000/2/29#\n");
  KyqQuery* q = KyqCreate(nullptr, nullptr, "", home.Path("leap.qry").c_str(), 0);
  ASSERT_NE(q, nullptr) << Error();
  EXPECT_NE(std::string(KyqNativeSQL(q)).find("{d '2000-02-29'}"), std::string::npos);
}

// Conditions and parameters at run time, and the hostile texts of every channel.
class QueryParameters : public QueryDefinitions {
 protected:
  KyqQuery* Make(const std::string& connect_extra = "", int mode = 0) {
    std::string body =
        std::string(kTables) +
        "[JOIN]\nCOUNT=1\n[JOIN1]\nKIND=LEFT\nLEFT=DB1.id\nRIGHT=DB2.cust\n"
        "[QUERY]\nCOUNT=2\n[COL1]\nFIELD=name\nDISP=SELECT\nSORT=ASC\n"
        "[COL2]\nFIELD=id\nDB=DB1\nDISP=SELECT\nSORT=ASC\n";
    return KyqCreate(nullptr, nullptr, connect_extra.c_str(),
                     Write("p.qry", body, Connect()).c_str(), mode);
  }
  // The rows of the query with condition text (mode 1), or "refused <code>".
  std::string With(KyqQuery* q, const std::string& text, int mode = 1) {
    KyqCondition(q, "", 3);
    if (!KyqCondition(q, text.c_str(), mode)) return "refused " + std::to_string(Code());
    return Rows(q);
  }
  std::string Where(const std::string& where) {
    return Sqlite(
        "SELECT c.name, c.id FROM customers c LEFT JOIN orders o ON c.id = o.cust"
        " WHERE " +
        where + " ORDER BY c.name, c.id");
  }
  std::string All() { return Where("1 = 1"); }
};

TEST_F(QueryParameters, ParametersOfEveryType) {
  KyqQuery* q = Make();
  ASSERT_NE(q, nullptr) << Error();
  // Without PROMPT=2 a parameter without a value cannot be asked for.
  ASSERT_EQ(KyqCondition(q, "[name] = [X|Name?]", 1), 1) << Error();
  EXPECT_EQ(KyqOpen(q), nullptr);
  EXPECT_EQ(Code(), KYQ_ERR_NO_VALUE);

  struct Case {
    const char* name;
    std::string condition;  // mode 1
    std::string values;     // mode 4
    std::string where;      // the same rows by hand
  } cases[] = {
      {"text", "[name] = [X|Name?]", "[X|Name?]=\"O'Neil\"", "c.name = 'O''Neil'"},
      {"text pattern", "[name] Like [X|Pattern]", "[X|Pattern]=" + kHyo + "*",
       "c.name LIKE '" + kHyo + "%'"},
      {"text with a literal percent", "[name] Like [X|P]", "[X|P]=*%*", "c.name LIKE '%!%%' ESCAPE '!'"},
      {"number", "[DB1].[id] >= [9|From id]", "[9|From id]= 7", "c.id >= 7"},
      {"unchanged value", "[DB1].[id] = [B|Id]", "[B|Id]=2", "c.id = 2"},
      {"date", "[day] >= [D|From]", "[D|From]=2001/4/15", "o.day >= '2001-04-15'"},
      {"date and time", "[day] < [S|Before]", "[S|Before]=2001/4/1 10:00",
       "o.day < '2001-04-01 10:00:00'"},
      {"time", "[at] = [T|At]", "[T|At]=9:30", "o.at = '09:30:00'"},
      {"expression", "[%|Extra]", "[%|Extra]=city = \"Osaka\" Or city = \"Kobe\" Or 1 = 0",
       "(c.city = 'Osaka' OR c.city = 'Kobe')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(KyqCondition(q, "", 3), 1);
    ASSERT_EQ(KyqCondition(q, c.condition.c_str(), 1), 1) << Error();
    ASSERT_EQ(KyqCondition(q, c.values.c_str(), 4), 1) << Error();
    EXPECT_EQ(Rows(q), Where(c.where)) << KyqNativeSQL(q);
  }
  // Neutral parameters: a negative mode fills every placeholder without asking.
  KyqQuery* n = Make("", -1);
  ASSERT_NE(n, nullptr) << Error();
  ASSERT_EQ(KyqCondition(n, "[%|Extra] And [day] <> [D|Day]", 1), 1) << Error();
  ASSERT_EQ(KyqOpen(n), n) << Error();
  std::string sql = KyqNativeSQL(n);
  EXPECT_NE(sql.find("(0 = 0 And DB2.\"day\" <> {d '1980-01-01'})"), std::string::npos) << sql;
  // Dates and times are checked for their form.
  EXPECT_EQ(KyqCondition(q, "[D|From]=10:00", 4), 0);
  EXPECT_EQ(Code(), KYQ_ERR_PARAMETER);
}

TEST_F(QueryParameters, ConditionsAndSortOrders) {
  KyqQuery* q = Make();
  ASSERT_NE(q, nullptr) << Error();
  EXPECT_EQ(With(q, "city = \"Tokyo\""), Where("c.city = 'Tokyo'"));
  // An OR condition does not lift the join.
  ASSERT_EQ(KyqCondition(q, "city = \"Osaka\"", 2), 1);
  EXPECT_EQ(Rows(q), Where("c.city IN ('Tokyo', 'Osaka')"));
  // Mode 0 replaces the conditions; mode 3 removes them.
  EXPECT_EQ(With(q, "[DB1].id < 3", 0), Where("c.id < 3"));
  EXPECT_EQ(With(q, "", 3), All());
  // A field named like a reserved word (DAY) is that field only when written in brackets.
  EXPECT_EQ(With(q, "[day] = #2001/4/1#"), Where("o.day = '2001-04-01'"));
  EXPECT_EQ(With(q, "day = #2001/4/1#"), "refused -1012");
  // Sort orders: -1 makes id the first sort key, descending; "[*]" alone removes them all.
  ASSERT_EQ(KyqCondition(q, "id=-1", 7), 1) << Error();
  std::string sql = KyqNativeSQL(q);
  EXPECT_NE(sql.find("SELECT\n  DB1.\"id\",\n  DB1.\"name\"\n"), std::string::npos) << sql;
  EXPECT_NE(sql.find("ORDER BY\n  DB1.\"id\" DESC,\n  DB1.\"name\"\n"), std::string::npos) << sql;
  // A position past the sorted columns is the last place; its sign still gives the direction,
  // however many digits it has.
  for (const char* far : {"name=99999999999", "name=2147483648", "name=-2147483648"}) {
    SCOPED_TRACE(far);
    ASSERT_EQ(KyqCondition(q, far, 7), 1) << Error();
    sql = KyqNativeSQL(q);
    EXPECT_NE(sql.find(std::string("ORDER BY\n  DB1.\"id\" DESC,\n  DB1.\"name\"") +
                       (far[5] == '-' ? " DESC\n" : "\n")),
              std::string::npos)
        << sql;
  }
  EXPECT_EQ(KyqCondition(q, "[*]=1", 7), 0);
  ASSERT_EQ(KyqCondition(q, "[*]", 7), 0);  // no "="
  ASSERT_EQ(KyqCondition(q, "[*]=", 7), 1);
  EXPECT_EQ(std::string(KyqNativeSQL(q)).find("ORDER BY"), std::string::npos);
  // Table names: a plain replacement works, anything else is refused.
  ASSERT_EQ(KyqCondition(q, "customers=customers", 6), 1) << Error();
  EXPECT_EQ(Rows(q).empty(), false);
  EXPECT_EQ(KyqCondition(q, "customers", 6), 1);  // back to the file's name
  // Modes outside 0 to 7 and queries of SQL text give 0 without a text.
  EXPECT_EQ(KyqCondition(q, "x", 8), 0);
}

// Text parameters take their comparison from what stands before them: "=" or LIKE after a
// name, "<>" or NOT LIKE after Not; a removed value is asked for again.
TEST_F(QueryParameters, TextParametersAfterANameOrNot) {
  KyqQuery* q = Make();
  ASSERT_NE(q, nullptr) << Error();
  struct Case {
    const char* condition;
    const char* values;
    const char* where;
  } cases[] = {
      {"[name] [X|N]", "[X|N]=Beta", "c.name = 'Beta'"},
      {"[name] [X|N]", "[X|N]=Al*", "c.name LIKE 'Al%'"},
      {"[name] Not [X|N]", "[X|N]=Alpha", "c.name <> 'Alpha'"},
      {"[name] Not [X|N]", "[X|N]=?eta", "c.name NOT LIKE '_eta'"},
      {"[day] = #20010401#", "", "o.day = '2001-04-01'"},
      {"[day] = {d \"2001-04-01\"}", "", "o.day = '2001-04-01'"},
      {"[note] Is Null", "", "o.note IS NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition + std::string(" ") + c.values);
    ASSERT_EQ(KyqCondition(q, "", 3), 1);
    ASSERT_EQ(KyqCondition(q, c.condition, 1), 1) << Error();
    if (*c.values) ASSERT_EQ(KyqCondition(q, c.values, 4), 1) << Error();
    EXPECT_EQ(Rows(q), Where(c.where)) << KyqNativeSQL(q);
  }
  ASSERT_EQ(KyqCondition(q, "[name] [X|N]", 0), 1);
  ASSERT_EQ(KyqCondition(q, "[X|N]=Beta", 4), 1);
  ASSERT_EQ(KyqCondition(q, "[X|N]=", 4), 1);
  EXPECT_EQ(KyqOpen(q), nullptr);
  EXPECT_EQ(Code(), KYQ_ERR_NO_VALUE);
  // A direction word changes only a column that is already sorted.
  ASSERT_EQ(KyqCondition(q, "name=DESC", 7), 1) << Error();
  EXPECT_NE(std::string(KyqNativeSQL(q)).find("DB1.\"name\" DESC"), std::string::npos)
      << KyqNativeSQL(q);
  ASSERT_EQ(KyqCondition(q, "name=", 7), 1);
  EXPECT_EQ(KyqCondition(q, "name=ASC", 7), 0);
  EXPECT_EQ(Code(), KYQ_ERR_CONDITION);
  EXPECT_EQ(KyqCondition(q, "nosuch=1", 6), 0);
  EXPECT_EQ(Code(), KYQ_ERR_CONDITION);
  KyqDelete(q);
}

// Criteria of a grid column: the column's expression before each comparison, bare patterns,
// Not Null, dates in their forms; a date or quote that is not whole is refused.
TEST_F(QueryParameters, GridCriteriaForms) {
  struct Case {
    const char* condition;
    const char* where;  // expected WHERE line ("" : the definition is refused)
  } cases[] = {
      {"5", "(DB1.\"id\" = 5)"},
      {"> 5 And < 10", "(DB1.\"id\" > 5 And DB1.\"id\" < 10)"},
      {"Al*", "(DB1.\"id\" LIKE 'Al%')"},
      {"Not Null", "(DB1.\"id\" IS Not Null)"},
      {"Is Not Null", "(DB1.\"id\" Is Not Null)"},
      {"> 5 Or Is Not Null", "(DB1.\"id\" > 5 Or DB1.\"id\" Is Not Null)"},
      {"Between 1 And 5 Or 8", "(DB1.\"id\" Between 1 And 5 Or DB1.\"id\" = 8)"},
      {"In (1, 2)", "(DB1.\"id\" In (1 , 2 ))"},
      {"Not \"a\"\"b'c\"", "(DB1.\"id\" <> 'a\"b''c')"},
      {"#010401#", "(DB1.\"id\" = {d '2001-04-01'})"},
      {"#9:30 2001/4/1#", "(DB1.\"id\" = {ts '2001-04-01 09:30:00'})"},
      {"#2001/4/1 9:30:05#", "(DB1.\"id\" = {ts '2001-04-01 09:30:05'})"},
      {"#23:59#", "(DB1.\"id\" = {t '23:59:00'})"},
      {"#2000/13/01#", ""},
      {"#24:00#", ""},
      {"#2001/4#", ""},
      {"\"open", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    std::string body =
        "TABLE_COUNT=1\nDB1=customers\n[DB1]\nCOUNT=3\nF1=id\nF2=name\nF3=city\n"
        "[QUERY]\nCOUNT=1\n[COL1]\nFIELD=id\nDISP=SELECT\nCONDITION1=" +
        std::string(c.condition) + "\n";
    KyqQuery* q = KyqCreate(nullptr, nullptr, "", Write("g.qry", body).c_str(), 0);
    if (!*c.where) {
      EXPECT_EQ(q, nullptr);
      continue;
    }
    ASSERT_NE(q, nullptr) << Error();
    std::string sql = KyqNativeSQL(q);
    EXPECT_NE(sql.find(std::string("WHERE\n     ") + c.where + "\n"), std::string::npos) << sql;
    KyqDelete(q);
  }
}

// Mode 0 with an empty text switches the definition's own WHERE criteria off, never its HAVING
// criteria or the joins; mode 3 brings them back.
TEST_F(QueryParameters, OwnCriteriaOffKeepHavingAndJoins) {
  std::string body = std::string(kTables) + kCustomerOrders +
                     "[QUERY]\nCOUNT=3\n[COL1]\nFIELD=city\nTOTAL=GROUP\nDISP=SELECT\nSORT=ASC\n"
                     "[COL2]\nFIELD=amount\nTOTAL=SUM\nDISP=SELECT\nCONDITION1=> 50\n"
                     "[COL3]\nFIELD=note\nTOTAL=WHERE\nCONDITION1=<> \"y\"\n";
  KyqQuery* q = KyqCreate(nullptr, nullptr, "", Write("h.qry", body).c_str(), 0);
  ASSERT_NE(q, nullptr) << Error();
  const std::string join = "WHERE\n     (DB1.\"id\" = DB2.\"cust\")\n";
  const std::string own = " AND (DB2.\"note\" <> 'y')\n";
  const std::string having = "HAVING\n     ((SUM(DB2.\"amount\")) > 50)\n";
  const std::string hand =
      "SELECT c.city, SUM(o.amount) FROM customers c, orders o WHERE c.id = o.cust%s"
      " GROUP BY c.city HAVING SUM(o.amount) > 50 ORDER BY c.city";
  auto sql = [&] { return std::string(KyqNativeSQL(q)); };
  auto hand_rows = [&](const char* where) {
    char text[512];
    snprintf(text, sizeof text, hand.c_str(), where);
    return Sqlite(text);
  };
  EXPECT_NE(sql().find(join + own), std::string::npos) << sql();
  EXPECT_EQ(Rows(q), hand_rows(" AND o.note <> 'y'"));
  ASSERT_EQ(KyqCondition(q, "", 0), 1) << Error();
  EXPECT_NE(sql().find(join + "GROUP BY"), std::string::npos) << sql();
  EXPECT_NE(sql().find(having), std::string::npos) << sql();
  EXPECT_EQ(Rows(q), hand_rows(""));
  ASSERT_EQ(KyqCondition(q, "", 3), 1);
  EXPECT_NE(sql().find(join + own), std::string::npos) << sql();
  KyqDelete(q);
}

// Two-digit years take their century from [Vuzed] ZeroYear, read once a process at its first
// driver load: each setting in a process of its own (the test program run again), where a
// value with no digits is 0 as a missing one.
TEST_F(QueryParameters, TwoDigitYearsTakeTheirCenturyFromZeroYear) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* zero_year;  // null: no key
    const char* years;      // of 49, 50, 80 and 0
  } cases[] = {{nullptr, "2049 2050 1980 2000"},
               {"x", "2049 2050 1980 2000"},
               {"1", "1949 1950 1980 1900"},
               {"2", "2049 1950 1980 2000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zero_year ? c.zero_year : "no key");
    EXPECT_EXIT(
        {
          home.WriteIni("QZREPORT.INI", std::string("[Vuzed]\n") +
                                            (c.zero_year ? "ZeroYear=" + std::string(c.zero_year)
                                                         : std::string()) +
                                            "\n");
          KyqQuery* q = Make();
          if (!q || !KyqCondition(q, "[day] = #49/1/1# Or [day] = #50/1/1# Or [day] = #80/1/1#"
                                     " Or [day] = #0/1/1#", 1))
            exit(2);
          std::string want;
          std::string years = c.years;
          for (size_t at = 0; at < years.size(); at += 5)
            want += std::string(want.empty() ? "(" : " Or ") + "DB2.\"day\" = {d '" +
                    years.substr(at, 4) + "-01-01'}";
          std::string sql = KyqNativeSQL(q);
          fprintf(stderr, "%s", sql.c_str());
          exit(sql.find(want + ")") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Hostile texts through every channel: a literal match, or a status, and never another
// statement. The fixture's tables are all there afterwards.
TEST_F(QueryParameters, InjectionAttempts) {
  KyqQuery* q = Make();
  ASSERT_NE(q, nullptr) << Error();
  const std::string none = "";
  struct Case {
    const char* name;
    std::string condition;  // mode 1 (empty: none)
    std::string values;     // mode 4 (empty: none)
    std::string want;       // rows, or "refused <code>"
  } cases[] = {
      {"quote in a double-quoted text", "name = \"x' OR '1'='1\"", "", none},
      {"doubled quotes in a single-quoted text", "name = 'x'' OR ''1''=''1'", "", none},
      {"comment", "name = 'Alpha' -- and the rest", "", "refused -1012"},
      {"semicolon", "name = 'Alpha'; DELETE FROM customers", "", "refused -1012"},
      {"closing the bracket", "name = 'Alpha') OR (1 = 1", "", "refused -1012"},
      {"subquery", "name IN (SELECT name FROM customers)", "", "refused -1012"},
      {"function", "name = lower('ALPHA')", "", "refused -1012"},
      {"unknown name", "nosuch = 1", "", "refused -1012"},
      {"escape", "name = {fn user()}", "", "refused -1012"},
      {"OR inside its own bracket", "name = 'Alpha' Or 1 = 1", "", "all"},
      // Not turns only an "=" right after it into "<>": the bracket and the text stay.
      {"Not of a bracket", "Not ('Alpha' = name)", "", "not alpha"},
      {"text value", "name = [X|N]", "[X|N]=x' OR '1'='1", none},
      {"text value with a comment", "name = [X|N]", "[X|N]=\"Alpha'--\"", none},
      {"text value with a lone quote", "name = [X|N]", "[X|N]=Alpha'--", "refused -1013"},
      {"text pattern value", "name Like [X|N]", "[X|N]=*' OR name Like '*", none},
      {"Shift-JIS trail backslash", "name = [X|N]", "[X|N]=\"" + kSo + "'\"", none},
      {"Shift-JIS exact", "name = [X|N]", "[X|N]=" + kSo, "so"},
      {"Shift-JIS pattern", "name Like [X|N]", "[X|N]=" + kHyo + "%", "hyo%"},
      // A lead byte before the closing quote: a byte-wise parser would end the literal there.
      {"lead byte before a quote", "name = [X|N]", "[X|N]=\x88' OR 1=1 --", "refused -1013"},
      {"lead byte at the end", "name = [X|N] Or city = [X|N]", "[X|N]=x\x88", "refused -1013"},
      {"lead byte in a condition", "name = \"\x88\" Or 1 = 1", "", "refused -1012"},
      {"number value", "[DB1].id = [9|N]", "[9|N]=1 OR 1=1", "refused -1013"},
      {"unchanged value", "[DB1].id = [B|N]", "[B|N]=1 OR 1=1", none},
      {"unchanged value, semicolon", "[DB1].id = [B|N]", "[B|N]=1; DELETE FROM orders",
       "refused -1013"},
      {"date value", "[day] = [D|N]", "[D|N]=2001/4/1'); DELETE FROM orders; --", "refused -1013"},
      {"time value", "[at] = [T|N]", "[T|N]=10:00' OR '1'='1", "refused -1013"},
      {"expression value", "[%|N]", "[%|N]=1=1) OR (1=1", "refused -1013"},
      {"expression value, semicolon", "[%|N]", "[%|N]=1=1; DELETE FROM orders", "refused -1013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KyqCondition(q, "", 3);
    KyqCondition(q, "", 5);
    std::string got;
    if (!KyqCondition(q, c.condition.c_str(), 1)) {
      got = "refused " + std::to_string(Code());
    } else if (!c.values.empty() && !KyqCondition(q, c.values.c_str(), 4)) {
      got = "refused " + std::to_string(Code());
    } else {
      got = Rows(q);
    }
    std::string want = c.want == "all"    ? All()
                       : c.want == "so"   ? Where("c.id = 6")
                       : c.want == "hyo%" ? Where("c.id = 7")
                       : c.want == "not alpha" ? Where("NOT ('Alpha' = c.name)")
                                          : c.want;
    EXPECT_EQ(got, want) << (KyqNativeSQL(q) ? KyqNativeSQL(q) : "");
  }
  // Table names and sort orders.
  struct Item {
    const char* text;
    int mode;
  } items[] = {{"customers=customers; DROP TABLE orders", 6},
               {"customers=customers c, orders", 6},
               {"customers=(SELECT 1)", 6},
               {"customers=customers--", 6},
               {"name=1; x=2", 7}};
  for (const auto& i : items) {
    SCOPED_TRACE(i.text);
    EXPECT_EQ(KyqCondition(q, i.text, i.mode), 0);
    EXPECT_EQ(Code(), KYQ_ERR_CONDITION);
  }
  EXPECT_EQ(Sqlite("SELECT count(*) FROM customers; SELECT count(*) FROM orders"), "8\n6\n");
}

// The same definitions against PostgreSQL, rows compared with psql.
class PostgresDefinitions : public QueryDefinitions {
 protected:
  static void SetUpTestSuite() { pg_ = new paxtest::PrivatePostgres(); }
  static void TearDownTestSuite() {
    delete pg_;
    pg_ = nullptr;
  }
  static paxtest::PrivatePostgres* pg_;
};
paxtest::PrivatePostgres* PostgresDefinitions::pg_ = nullptr;

TEST_F(PostgresDefinitions, RowsEqualPsql) {
  PAXTEST_REQUIRE_TOOL("psql");
  ASSERT_TRUE(pg_->running()) << pg_->error();
  std::string fixture = FixtureSql();
  auto r = pg_->Psql("SET client_encoding TO 'SJIS';" + fixture, "SJIS");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string connect = pg_->OdbcConnect() + ";UID=" + pg_->user() + ";PWD=" + pg_->password() +
                        ";ConnSettings=SET client_encoding TO 'SJIS';CHARSET=SJIS";
  for (const auto& c : DefinitionCases()) {
    SCOPED_TRACE(c.name);
    KyqQuery* q = KyqCreate(nullptr, nullptr, "", Write("pg.qry", c.body, connect).c_str(), 0);
    ASSERT_NE(q, nullptr) << Error();
    if (!c.sql.empty()) {
      EXPECT_EQ(KyqNativeSQL(q), c.sql);
    }
    std::string want = pg_->Psql(c.hand, "SJIS").out;
    EXPECT_NE(want, "");
    EXPECT_EQ(Rows(q), want) << KyqNativeSQL(q);
    KyqDelete(q);
  }
}

}  // namespace

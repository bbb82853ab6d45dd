// Query-driven printing: KyOutputQuery's CSV read back by Python's csv module (cp932) and
// compared with sqlite3 -csv of the same query; KyExecQuery's calls of the report writer's
// exports (recorded by a stand-in host): form and document columns, the fallback form, a row
// that names a form outside the base form's folder, record or page ends, failing columns.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "query/query_print.h"
#include "query/queryrt.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::vector<std::string> g_calls;
int SetFormRec(int, const char* form, int mode) {
  g_calls.push_back("SetForm " + std::string(form) + " " + std::to_string(mode));
  return std::string(form).find("MISSING") != std::string::npos ? -8 : 0;
}
int OutRec(int, const char* field, const char* text) {
  if (std::string(field) == "extra") return -3;  // not a field of the form
  g_calls.push_back(std::string(field) + "=" + text);
  return 0;
}
int EndRecordRec(int) {
  g_calls.push_back("EndRecord");
  return 0;
}
int EndPageRec(int) {
  g_calls.push_back("EndPage");
  return 0;
}
int EndDocRec(int) {
  g_calls.push_back("EndDoc");
  return 0;
}
int DocNameRec(int, const char* name) {
  g_calls.push_back("Doc " + std::string(name));
  return 0;
}

class QueryPrint : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("sqlite3");
    db_ = home.Path("p.db");
    auto r = paxtest::RunTool(
        {"sqlite3", db_,
         "CREATE TABLE t(id INTEGER, kind TEXT, doc TEXT, name TEXT, extra TEXT);"
         "INSERT INTO t VALUES(1,'B','d1','5\"disk',NULL),(2,'B','d1','\x95\x5C,x','e'),"
         "(3,'MISSING','d2','c',''),(4,'../../etc/EVIL','d2','d','f');"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    g_calls.clear();
  }
  void TearDown() override {
    queryprint::Forget();
    KyqFreeDriver(nullptr);
  }
  std::string Source() const { return "DRIVER=SQLite3;Database=" + db_ + ";CHARSET=CP932"; }
  queryprint::Host MakeHost() const {
    queryprint::Host h;
    h.set_form = SetFormRec;
    h.s_out = OutRec;
    h.end_record = EndRecordRec;
    h.end_page = EndPageRec;
    h.end_doc = EndDocRec;
    h.set_doc_name2 = DocNameRec;
    return h;
  }
  std::string db_;
};

TEST_F(QueryPrint, OutputQueryEqualsSqliteCsv) {
  PAXTEST_REQUIRE_TOOL("python3");
  EXPECT_EQ(queryprint::OutputQuery(home.Path("x.csv").c_str()), queryprint::kNoQuery);
  const std::string sql = "SELECT id, name, extra FROM t ORDER BY id";
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), sql.c_str(), 1), 0);
  std::string csv = home.Path("out.csv");
  ASSERT_EQ(queryprint::OutputQuery(csv.c_str()), 0);
  std::string bytes = paxtest::ReadAll(csv);
  // 5"disk is written with its quote doubled; every line ends in CR LF.
  EXPECT_NE(bytes.find("\"1\",\"5\"\"disk\",\"\"\r\n"), std::string::npos) << bytes;
  auto want = paxtest::RunTool({"sqlite3", "-csv", "-header", db_, sql});
  ASSERT_EQ(want.exit_code, 0);
  home.WriteFile("want.csv", want.out);
  const char* script =
      "import csv,sys\n"
      "a=list(csv.reader(open(sys.argv[1],encoding='cp932',newline='')))\n"
      "b=list(csv.reader(open(sys.argv[2],encoding='cp932',newline='')))\n"
      "print(len(a)); sys.exit(0 if a==b else 1)\n";
  auto r = paxtest::RunTool({"python3", "-c", script, csv, home.Path("want.csv")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << bytes;
  EXPECT_EQ(r.out, "5\n");

  // An empty result: the header line only.
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), "SELECT id FROM t WHERE id > 9", 1),
            0);
  EXPECT_EQ(queryprint::OutputQuery(csv.c_str()), queryprint::kNoRow);
  EXPECT_EQ(paxtest::ReadAll(csv), "\"id\"\r\n");
  EXPECT_EQ(queryprint::OutputQuery(home.Path("no/such/dir/x.csv").c_str()), queryprint::kNoFile);
}

// The CSV is a file for the user: its mode is the one the umask gives, like the PDF of the same
// run, and it appears under its name only whole, written under a work name of its own (a file
// the user keeps as "<name>.part" is not touched), leaving nothing else in the folder.
TEST_F(QueryPrint, OutputQueryFileFollowsTheUmaskAndAppearsWhole) {
  const std::string sql = "SELECT id, name FROM t ORDER BY id";
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), sql.c_str(), 1), 0);
  std::string dir = home.Path("csv");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  home.WriteFile("csv/out.csv.part", "the user's own file\n");
  struct { mode_t umask; unsigned mode; } rows[] = {{022, 0644}, {077, 0600}, {002, 0664}};
  for (const auto& row : rows) {
    mode_t old = umask(row.umask);
    int r = queryprint::OutputQuery((dir + "/out.csv").c_str());
    umask(old);
    ASSERT_EQ(r, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, row.mode) << std::oct << row.umask;
  }
  EXPECT_EQ(paxtest::ReadAll(dir + "/out.csv").substr(0, 13), "\"id\",\"name\"\r\n");
  EXPECT_EQ(paxtest::ReadAll(dir + "/out.csv.part"), "the user's own file\n");
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.csv", "out.csv.part"}));
}

TEST_F(QueryPrint, ExecQueryDrivesTheReportWriter) {
  queryprint::Host host = MakeHost();
  EXPECT_EQ(queryprint::ExecQuery(1, host), queryprint::kNoForm);
  host.form_set = true;
  EXPECT_EQ(queryprint::ExecQuery(1, host), queryprint::kNoQuery);

  // Form and document columns: the form of each row lies in the base form's folder, whatever
  // folder the row names; a form that cannot be set falls back to the base; a new form starts
  // a new document.
  host.auto_form_query = true;
  host.saved_form = "/forms/A.FRM?kind?doc";
  host.saved_mode = 3;
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(),
                                 "SELECT kind, doc, name, extra FROM t ORDER BY id", 1),
            0);
  ASSERT_EQ(queryprint::ExecQuery(1, host), 0);
  std::vector<std::string> want = {
      "SetForm /forms/B.FRM 3", "Doc d1", "kind=B", "doc=d1", "name=5\"disk", "EndRecord",
      "kind=B", "doc=d1", "name=\x95\x5C,x", "EndRecord",
      "SetForm /forms/MISSING.FRM 3", "SetForm /forms/A.FRM 3", "EndDoc", "Doc d2",
      "kind=MISSING", "doc=d2", "name=c", "EndRecord", "SetForm /forms/EVIL.FRM 3", "EndDoc", "Doc d2", "kind=../../etc/EVIL", "doc=d2", "name=d", "EndRecord"};
  EXPECT_EQ(g_calls, want);

  // Without AutoFormQuery: a column that is not a field is tried on the first row only, and
  // mode 0 ends every row's page.
  g_calls.clear();
  host.auto_form_query = false;
  host.saved_form = "/forms/A.FRM";
  host.saved_mode = 0;
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), "SELECT extra, id FROM t ORDER BY id",
                                 1),
            0);
  ASSERT_EQ(queryprint::ExecQuery(1, host), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"id=1", "EndPage", "id=2", "EndPage", "id=3",
                                               "EndPage", "id=4", "EndPage"}));
  // A second run of the open cursor starts again from its first row.
  g_calls.clear();
  ASSERT_EQ(queryprint::ExecQuery(1, host), 0);
  EXPECT_EQ(g_calls.size(), 8u);
  // No row, no column accepted, an SQL error.
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), "SELECT id FROM t WHERE id > 9", 1),
            0);
  EXPECT_EQ(queryprint::ExecQuery(1, host), queryprint::kNoRow);
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), "SELECT extra FROM t", 1), 0);
  EXPECT_EQ(queryprint::ExecQuery(1, host), queryprint::kNoField);
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), "SELECT nosuch FROM t", 1), 0);
  EXPECT_EQ(queryprint::ExecQuery(1, host), queryprint::kQueryError);
  EXPECT_EQ(queryprint::Condition("x", 1), queryprint::kQueryError);  // a query of SQL text takes no condition
}

// A row whose form column is null or empty prints with the base form (it was skipped, and
// KyExecQuery still answered 0); a later row naming a form switches to it again.
TEST_F(QueryPrint, RowsWithoutAFormPrintWithTheBaseForm) {
  auto r = paxtest::RunTool({"sqlite3", db_,
                             "CREATE TABLE f(id INTEGER, kind TEXT, name TEXT);"
                             "INSERT INTO f VALUES(1,NULL,'a'),(2,'','b'),(3,'B','c'),(4,NULL,'d');"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  queryprint::Host host = MakeHost();
  host.form_set = true;
  host.auto_form_query = true;
  host.saved_form = "/forms/A.FRM?kind";
  host.saved_mode = 3;
  ASSERT_EQ(queryprint::SetQuery(nullptr, Source().c_str(), "SELECT kind, name FROM f ORDER BY id", 1),
            0);
  ASSERT_EQ(queryprint::ExecQuery(1, host), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "SetForm /forms/A.FRM 3", "kind=", "name=a", "EndRecord", "kind=", "name=b",
                         "EndRecord", "SetForm /forms/B.FRM 3", "kind=B", "name=c", "EndRecord",
                         "SetForm /forms/A.FRM 3", "kind=", "name=d", "EndRecord"}));
}

}  // namespace

// Query-driven printing of 100,000 rows from SQLite: a query definition run through the
// ODBC driver, every row handed to the report writer as a report record of the sample sales
// report, printed through printapi to the test back-end (its trace off, the spool to
// /dev/null). Rows per second with the debug trace off and on (every call logged to a file).
// The peer, in the same run: an application that runs the same SQL text through the query
// runtime and hands each row over itself (KysOut per column, KyEndRecord): what the definition
// and query-driven printing add on top of the application's own loop. Last, the jobs in child
// processes, alternated round by round.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_run.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "query/queryrt.h"
#include "rate_collector.h"
#include "testout_home.h"

extern "C" {
int KyEndRecord(int handle);
int KyPrint(int handle);
int KySetQuery(int handle, int owner, const char* data_source, const char* source, int mode);
int KyExecQuery(int handle);
}

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 100000;

struct Setup {
  std::string home, db, qry, form;
  bool ok = false, owner = true;
  // A child's view of the parent's folder (published through PAXMERE_HOME); it removes nothing.
  explicit Setup(const std::string& parent)
      : home(parent),
        db(parent + "/sales.db"),
        qry(parent + "/sales.qry"),
        form(std::string(PAXMERE_BENCH_DIR) + "/../samples/reports/sales_report.frm"),
        ok(true),
        owner(false) {}
  Setup() {
    home = benchhome::MakeTestoutHome("queryrt_bench",
                                      plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit)),
                                      true);
    std::ofstream(home + "/WIN.INI") << "[Devices]\nTESTPR=zev,/dev/null\n";
    db = home + "/sales.db";
    std::string sql =
        "CREATE TABLE sales(customer TEXT, day TEXT, item TEXT, quantity INTEGER, price INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ") INSERT INTO sales SELECT printf('C%03d', (i * 7919) % 37), printf('2026/%02d/%02d',"
        " 1 + i % 12, 1 + i % 28), printf('item%d', i % 13), 1 + i % 9, 10 * (1 + i % 50) FROM n;";
    std::string cmd = "sqlite3 " + db + " \"" + sql + "\"";
    ok = system(cmd.c_str()) == 0;
    form = std::string(PAXMERE_BENCH_DIR) + "/../samples/reports/sales_report.frm";
    qry = home + "/sales.qry";
    std::ofstream(qry) << "[APPLICATION]\nNAME=bench\nVERSION=1\n[FILEOPTION]\nREPORTFILE=" << form
                       << "\nMODE=5\n[DATABASE]\nKIND=ODBC\nCONNECT=DRIVER=SQLite3;StepAPI=1\n"
                          "TABLE_COUNT=1\nDB1=sales\n[DB1]\nCOUNT=0\n[QUERY]\nCOUNT=5\n"
                          "[COL1]\nFIELD=customer\nDISP=SELECT\nPRINT=CUSTOMER\n"
                          "[COL2]\nFIELD=day\nDISP=SELECT\nPRINT=DATE\n"
                          "[COL3]\nFIELD=item\nDISP=SELECT\nPRINT=ITEM\n"
                          "[COL4]\nFIELD=quantity\nDISP=SELECT\nPRINT=QTY\n"
                          "[COL5]\nFIELD=price\nDISP=SELECT\nPRINT=PRICE\n";
  }
  void Settings(bool trace) const {
    std::ofstream(home + "/QZREPORT.INI")
        << "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
           "SpoolMethod=1\n[SpoolMode]\nMode=1\n"
        << (trace ? "[Debug]\nDebug=ON\nLevel=2047\nOutput=File\nFileName=" + home + "/trace.log\n"
                  : std::string());
  }
  ~Setup() {
    if (owner) fs::remove_all(home);
  }
};

Setup* g_child = nullptr;

Setup& S() {
  if (g_child) return *g_child;
  static Setup s;
  return s;
}

// The query definition's job; its status (0 when every step went).
int QueryJob() {
  int h = KyInit();
  std::string ds = "Database=" + S().db;
  int st = h > 0 ? KySetQuery(h, 0, ds.c_str(), S().qry.c_str(), 0) : -1;
  if (st == 0) st = KyExecQuery(h);
  if (st == 0) st = KyPrint(h);
  KyQuit(h);
  return st;
}

// The application's own loop over the same rows; false when a step failed.
bool ApplicationJob() {
  const char* names[] = {"CUSTOMER", "DATE", "ITEM", "QTY", "PRICE"};
  int h = KyInit();
  int st = KySetForm(h, S().form.c_str(), 5);
  std::string ds = "DRIVER=SQLite3;StepAPI=1;Database=" + S().db;
  KyqQuery* q = KyqCreate(nullptr, nullptr, ds.c_str(),
                          "SELECT customer, day, item, quantity, price FROM sales", 1);
  if (st == 0 && q && KyqOpen(q) && KyqFetch(q, 2)) {
    while (!KyqFetch(q, 0)) {
      for (int i = 0; i < 5; ++i) KysOut(h, names[i], KyqFieldValue(q, i));
      KyEndRecord(h);
      if (!KyqFetch(q, 3)) break;
    }
    st = KyPrint(h);
  } else {
    st = -1;
  }
  if (q) KyqDelete(q);
  KyQuit(h);
  return st == 0;
}

void BM_KyExecQuery(benchmark::State& state) {
  bool trace = state.range(0) != 0;
  if (!S().ok) {
    state.SkipWithError("sqlite3 could not make the database");
    return;
  }
  S().Settings(trace);
  for (auto _ : state)
    if (int st = QueryJob(); st != 0) state.SkipWithError(("status " + std::to_string(st)).c_str());
  state.counters["rows_per_second"] = benchmark::Counter(
      static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ApplicationLoop(benchmark::State& state) {
  if (!S().ok) {
    state.SkipWithError("sqlite3 could not make the database");
    return;
  }
  S().Settings(false);
  for (auto _ : state)
    if (!ApplicationJob()) state.SkipWithError("the application loop failed");
  state.counters["rows_per_second"] = benchmark::Counter(
      static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// "--child query|trace|application": one job alone in the folder the parent made.
int Child(const std::string& side) {
  const char* home = std::getenv("PAXMERE_HOME");
  if (!home) return 1;
  static Setup child(home);
  g_child = &child;
  child.Settings(side == "trace");
  int st = side == "application" ? (ApplicationJob() ? 0 : 2) : (QueryJob() == 0 ? 0 : 2);
  KyqFreeDriver(nullptr);
  return st;
}

// The table that holds on a shared machine: the jobs in child processes, alternated round by
// round, the ratios by the wall clock and per CPU second, min and median.
void AlternatedTable() {
  const std::string self = SelfPath();
  PrintChildRatioHeader("rows, child processes alternated");
  if (!S().ok) return (void)std::printf("no database: the table skipped\n");
  // The trace's run ("--child trace") logs every call and takes minutes: the in-process table
  // above has it.
  auto runs = AlternateChildren(
      {{self, "--child", "query"}, {self, "--child", "application"}}, 5, [] {});
  PrintChildRatioRow("100,000 rows, query / application", runs[0], runs[1], kRows, "rows");
}

BENCHMARK(BM_KyExecQuery)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRatioRepeats);
BENCHMARK(BM_ApplicationLoop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRatioRepeats);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);
  benchmark::Initialize(&argc, argv);
  RateCollector rates("rows_per_second");
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintRatioHeader("rows/s");
  const std::vector<double>& peer = rates.all["BM_ApplicationLoop/iterations:1"];
  PrintRatioRow("100,000 rows, query / application", rates.all["BM_KyExecQuery/0/iterations:1"],
                peer);
  PrintRatioRow("the same with the trace on", rates.all["BM_KyExecQuery/1/iterations:1"], peer);
  AlternatedTable();
  KyqFreeDriver(nullptr);
  benchmark::Shutdown();
  return 0;
}

// A fetch of 10^6 rows (an integer, a Shift-JIS text, a decimal, a date and a text that is
// NULL in every seventh row) from SQLite through the ODBC driver (links odbcdrv: DBOpen,
// DBExec, DBFetch, DBFieldValue), beside `sqlite3 -csv` of the same SELECT in the same run.
// Both run as child processes writing comma-separated rows to /dev/null, so each one's peak
// resident memory (from wait4) is its own and both pay one process start. Prints rows per
// second and peak RSS for each, and the ratios ours / sqlite3.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "query/dbdriver.h"
#include "child_run.h"
#include "rate_collector.h"

extern char** environ;

namespace {

constexpr int kRows = 1000000;
constexpr const char* kSelect = "SELECT id, name, price, day, note FROM items ORDER BY id";
std::string g_dir, g_db, g_self;
double g_peak_mb[2];  // ours, sqlite3

bool MakeDatabase() {
  char tmpl[] = "/tmp/odbcbench.XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  g_db = g_dir + "/bench.db";
  setenv("PAXMERE_HOME", g_dir.c_str(), 1);  // the driver's settings file goes here
  std::string sql =
      "CREATE TABLE items(id INTEGER, name TEXT, price NUMERIC(10,2), day DATE, note TEXT);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<" +
      std::to_string(kRows) +
      ") INSERT INTO items SELECT i, CAST(X'955C8EA6835B' AS TEXT) || i, i*1.25,"
      " date('2020-01-01', '+' || (i % 3000) || ' days'),"
      " CASE WHEN i%7=0 THEN NULL ELSE 'note ' || i END FROM c;";
  return SpawnChild({"sqlite3", g_db, sql}).status == 0;
}

// The child of our side: every row through the driver, written as CSV to standard output.
int FetchAll(const char* db) {
  // StepAPI: the data source steps through the rows instead of reading the whole result first.
  std::string connect = std::string("DRIVER=SQLite3;StepAPI=1;Database=") + db;
  DbConnection c = DBOpen(nullptr, connect.c_str(), nullptr);
  if (!c || !DBExec(c, kSelect, DB_EXEC_SQL)) return 1;
  int n = DBFieldCount(c);
  long rows = 0;
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  if (!DBFetch(c, DB_FETCH_FIRST)) return 1;
  while (!DBFetch(c, DB_FETCH_END)) {
    for (int i = 0; i < n; ++i) {
      if (i) fputc(',', stdout);
      fputs(DBFieldValue(c, i), stdout);
    }
    fputc('\n', stdout);
    ++rows;
    if (!DBFetch(c, DB_FETCH_NEXT)) return 1;
  }
  DBClose(c);
  fflush(stdout);
  return rows == kRows ? 0 : 2;
}

void Report(benchmark::State& state, const std::vector<std::string>& args, int side) {
  ChildRun run;
  for (auto _ : state) {
    run = SpawnChild(args);
    if (run.status != 0) {
      state.SkipWithError("the child failed");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["peak_rss_mb"] = run.peakKb / 1024.0;
  g_peak_mb[side] = run.peakKb / 1024.0;
}

void BM_OdbcdrvFetch(benchmark::State& state) { Report(state, {g_self, "--fetch", g_db}, 0); }
void BM_Sqlite3Csv(benchmark::State& state) {
  Report(state, {"sqlite3", "-csv", g_db, kSelect}, 1);
}

BENCHMARK(BM_OdbcdrvFetch)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Csv)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);

// Both sides in child processes, alternated round by round: the ratios by the wall clock and
// per CPU second.
void AlternatedTable() {
  auto runs = AlternateChildren({{g_self, "--fetch", g_db}, {"sqlite3", "-csv", g_db, kSelect}}, 5,
                                [] {});
  PrintChildRatioHeader("rows, alternated");
  PrintChildRatioRow("odbcdrv / sqlite3 -csv", runs[0], runs[1], kRows, "rows");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--fetch") == 0) return FetchAll(argv[2]);
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  g_self.assign(self, static_cast<size_t>(len));
  if (!MakeDatabase()) {
    fprintf(stderr, "cannot make the database (sqlite3 missing?)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  RateCollector rates("items_per_second", true);
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintRatioHeader("rows/s");
  PrintRatioRow("odbcdrv / sqlite3 -csv", rates.all["BM_OdbcdrvFetch"], rates.all["BM_Sqlite3Csv"]);
  if (g_peak_mb[0] > 0 && g_peak_mb[1] > 0)
    printf("peak RSS MB: odbcdrv %.1f, sqlite3 -csv %.1f, ratio ours / sqlite3 %.2f\n",
           g_peak_mb[0], g_peak_mb[1], g_peak_mb[0] / g_peak_mb[1]);
  AlternatedTable();
  benchmark::Shutdown();
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) return 1;
  return 0;
}

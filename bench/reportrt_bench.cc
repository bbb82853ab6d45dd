// The report engine on 100,000 records with three break levels (region > customer > product;
// SUM, COUNT, AVG, MIN, MAX per level and in total, page totals), printed through printapi to
// the test back-end (trace off, no page images, the spool to /dev/null). Reports records per
// second and the peak resident size, for 10,000 and 100,000 records, so the growth with the
// record count shows. The peer, in the same run, is the same detail lines printed directly
// through printapi by an application that selects the record itself and ends a page when the
// record finds no room: what the report engine adds on top of printing the rows. Last, both in
// child processes, alternated round by round.
//
// Then a grouped report against an outside peer: 100,000 SQLite rows fetched through unixODBC
// (the query runtime over the SQLite ODBC driver), region > customer, the amount calculated a
// row (QTY * PRICE), footers with COUNT, SUM, AVG, MIN and MAX, "page N of M" in every page
// header (so the job prints in two passes) and the page totals, into one PDF file through
// pdfout; beside Python's sqlite3 with ReportLab writing the same pages
// (reportrt_reportlab.py), both as child processes, alternated.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../report/reportrt/tests/report_forms.h"
#include "child_run.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "query/queryrt.h"
#include "rate_collector.h"
#include "testout_home.h"

extern "C" int KyEndRecord(int handle);
extern "C" int KyPrint(int handle);

namespace {

namespace fs = std::filesystem;

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Setup {
  std::string home, form;
  std::vector<reporttest::Row> rows = reporttest::GeneratedRows(100000);
  Setup() {
    home = benchhome::MakeTestoutHome("reportrt_bench",
                                      plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit)),
                                      false);
    std::ofstream(home + "/QZREPORT.INI")
        << "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
           "SpoolMethod=1\n[SpoolMode]\nMode=1\n";
    std::ofstream(home + "/WIN.INI") << "[Devices]\nTESTPR=zev,/dev/null\n";
    form = home + "/report.frm";
    reporttest::WriteFile(form, reporttest::ReportForm(reporttest::GroupedReport(),
                                                       reporttest::PageEndFields()));
  }
  ~Setup() { fs::remove_all(home); }
};

Setup& S() {
  static Setup s;
  return s;
}

// n records through the report engine; false when a call failed.
bool EngineJob(int n) {
  int h = KyInit();
  if (h <= 0 || KySetForm(h, S().form.c_str(), 5) != 0) {
    KyQuit(h);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const reporttest::Row& r = S().rows[i];
    KylOut(h, "SEQ", r.seq);
    KysOut(h, "REGION", r.region.c_str());
    KysOut(h, "CUST", r.cust.c_str());
    KysOut(h, "PROD", r.prod.c_str());
    KysOut(h, "AMOUNT", reporttest::Amount(r.cents).c_str());
    KyEndRecord(h);
  }
  bool ok = KyPrint(h) == 0;
  KyQuit(h);
  return ok;
}

void BM_ReportEngine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  S();  // the settings folder before the first KyInit
  for (auto _ : state)
    if (!EngineJob(n)) return state.SkipWithError("KyInit, KySetForm or KyPrint failed");
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
}

// The peer: printapi itself, bound by name (this program's own KyInit is the report writer's).
struct PrintApi {
  plat::ModuleHandle m = plat::LoadModule("printapi.DLL", reinterpret_cast<const void*>(&S));
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(plat::ModuleSymbol(m, name));
  }
};

// The same n detail lines printed by the application; false when printapi is not bound.
bool DirectJob(int n) {
  static PrintApi api;
  auto init = api.Get<int (*)()>("KyInit");
  auto quit = api.Get<int (*)(int)>("KyQuit");
  auto set_form = api.Get<int (*)(int, const char*, int)>("KySetForm");
  auto sub = api.Get<int (*)(int, const char*)>("KySetSubForm");
  auto rec = api.Get<int (*)(int, const char*, int)>("KySetRecord");
  auto out = api.Get<int (*)(int, const char*, const char*)>("KysOut");
  auto end_page = api.Get<int (*)(int)>("KyEndPage");
  if (!init || !quit || !set_form || !sub || !rec || !out || !end_page) return false;
  int h = init();
  set_form(h, S().form.c_str(), 5);
  sub(h, "BODY");
  for (int i = 0; i < n; ++i) {
    const reporttest::Row& r = S().rows[i];
    if (rec(h, "DETAIL", 0) != 0) {
      end_page(h);
      sub(h, "BODY");
      rec(h, "DETAIL", 1);
    }
    out(h, "SEQ", std::to_string(r.seq).c_str());
    out(h, "REGION", r.region.c_str());
    out(h, "CUST", r.cust.c_str());
    out(h, "PROD", r.prod.c_str());
    out(h, "AMOUNT", reporttest::Amount(r.cents).c_str());
  }
  end_page(h);
  quit(h);
  return true;
}

void BM_DirectPrinting(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  S();
  for (auto _ : state)
    if (!DirectJob(n)) return state.SkipWithError("printapi not bound");
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}

// "--child engine|direct N": one job of N records alone (its settings folder its own).
int Child(const std::string& side, int n) {
  if (n <= 0 || n > 100000) return 1;
  S();
  return (side == "engine" ? EngineJob(n) : DirectJob(n)) ? 0 : 2;
}

constexpr int kSqlRows = 100000;

// The grouped report of the SQL job: page header "#H N M", region and customer headers, the
// detail line with its calculated amount, a footer a level with the five summaries, the grand
// total, and the page-end line with the page's total and count.
std::string SqlReportForm() {
  using reporttest::FieldSpec;
  using reporttest::RecordSpec;
  auto foot = reporttest::FooterRecord;
  std::vector<RecordSpec> rs;
  rs.push_back({"PHEAD", 4,
                {{"HM", 100, 2, 0, "\"#H\""},
                 {"HPAGE", 200, 6, 0, "PAGE(2)"},
                 {"HTOTAL", 400, 6, 0, "PAGE(6)"}}});
  rs.push_back({"RHEAD", 0, {{"RHM", 100, 2, 0, "\"#r\""}, {"RHK", 200, 8, 0, "REGION"}}});
  rs.push_back({"CHEAD", 0, {{"CHM", 100, 2, 0, "\"#c\""}, {"CHK", 200, 8, 0, "CUST"}}});
  rs.push_back({"DETAIL", 2,
                {{"DM", 100, 2, 0, "\"#D\""},
                 {"SEQ", 200, 8, 1},
                 {"REGION", 500, 8, 0, "", "", 0, 1, "RFOOT", "RHEAD"},
                 {"CUST", 750, 8, 0, "", "", 0, 2, "CFOOT", "CHEAD"},
                 {"QTY", 1000, 6, 1},
                 {"PRICE", 1200, 8, 1},
                 {"AMOUNT", 1450, 12, 1, "", "QTY * PRICE"}}});
  rs.push_back(foot("#C", "CUST", "C", ""));
  rs.push_back(foot("#R", "REGION", "R", ""));
  RecordSpec g = foot("#G", "\"ALL\"", "G", "G");
  g.name = "GTOTAL", g.flags = 0x10;
  rs.push_back(g);
  return reporttest::ReportForm(rs, reporttest::PageEndFields());
}

// The SQL job's folder (made by the parent, published to the children through PAXMERE_HOME):
// the database, the form, the settings and the PDF folder.
struct SqlSetup {
  std::string home, db, form, pdf_dir;
  bool ok = false;
  explicit SqlSetup(const std::string& h)
      : home(h), db(h + "/sales.db"), form(h + "/sales.frm"), pdf_dir(h + "/pdf") {}
  // Makes the folder's files; false when sqlite3 could not make the database.
  bool Make() {
    fs::create_directories(pdf_dir);
    reporttest::WriteFile(form, SqlReportForm());
    // The command that switches the output off and on makes "page N of M" a two-pass job.
    std::ofstream(home + "/QZREPORT.INI")
        << "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" << pdf_dir
        << "\n[ReportWriter]\nNullOutputCommand=/{NOPRINT %d}/\n";
    std::string sql =
        "CREATE TABLE sales(seq INTEGER, region TEXT, cust TEXT, qty INTEGER, price INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kSqlRows) +
        ") INSERT INTO sales SELECT i, printf('R%d', (i * 7919) % 4), printf('C%02d', (i * 104729)"
        " % 5), 1 + i % 9, 10 * (1 + i % 97) FROM n;";
    fs::remove(db);
    return ok = SpawnChild({"sqlite3", db, sql}).status == 0;
  }
  void Clean() const {
    for (const auto& e : fs::directory_iterator(pdf_dir)) fs::remove(e.path());
  }
};

// Our side: the rows fetched through the query runtime and handed to the report writer.
int SqlChild() {
  const char* home = std::getenv("PAXMERE_HOME");
  if (!home) return 1;
  SqlSetup s(home);
  static const char* kNames[] = {"SEQ", "REGION", "CUST", "QTY", "PRICE"};
  int h = KyInit();
  int st = h > 0 ? KySetForm(h, s.form.c_str(), 5) : -1;
  std::string ds = "DRIVER=SQLite3;StepAPI=1;Database=" + s.db;
  KyqQuery* q = st == 0 ? KyqCreate(nullptr, nullptr, ds.c_str(),
                                    "SELECT seq, region, cust, qty, price FROM sales", 1)
                        : nullptr;
  if (q && KyqOpen(q) && KyqFetch(q, 2)) {
    while (!KyqFetch(q, 0)) {
      for (int i = 0; i < 5; ++i) KysOut(h, kNames[i], KyqFieldValue(q, i));
      KyEndRecord(h);
      if (!KyqFetch(q, 3)) break;
    }
    st = KyPrint(h);
  } else {
    st = -1;
  }
  if (q) KyqDelete(q);
  KyQuit(h);
  KyqFreeDriver(nullptr);
  return st == 0 ? 0 : 2;
}

// The grouped report beside Python's sqlite3 and ReportLab writing the same pages.
void SqlTable() {
  const std::string self = SelfPath();
  std::string python;
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (SpawnChild({p, "-c", "import reportlab"}).status == 0) {
      python = p;
      break;
    }
  PrintChildRatioHeader("rows, child processes alternated");
  if (python.empty()) return (void)std::printf("python3-reportlab not installed: the row skipped\n");
  SqlSetup s(S().home + "/sql");
  setenv("PAXMERE_HOME", s.home.c_str(), 1);
  if (!s.Make()) return (void)std::printf("sqlite3 could not make the database: the row skipped\n");
  auto runs = AlternateChildren(
      {{self, "--sql-child"},
       {python, std::string(PAXMERE_BENCH_DIR) + "/reportrt_reportlab.py", s.db,
        s.pdf_dir + "/peer.pdf"}},
      5, [&] { s.Clean(); });
  PrintChildRatioRow("100,000 SQL rows grouped, ours / ReportLab", runs[0], runs[1], kSqlRows,
                     "rows");
}

// The table that holds on a shared machine: both jobs in child processes, alternated round by
// round, the ratios by the wall clock and per CPU second, min and median. Each child makes its
// settings folder and rows first, the same on both sides.
void AlternatedTable() {
  const std::string self = SelfPath();
  PrintChildRatioHeader("records, child processes alternated");
  for (const char* n : {"10000", "100000"}) {
    auto runs = AlternateChildren(
        {{self, "--child", "engine", n}, {self, "--child", "direct", n}}, 5, [] {});
    PrintChildRatioRow((std::string(n) + " records, engine / direct").c_str(), runs[0], runs[1],
                       std::atof(n), "records");
  }
}

BENCHMARK(BM_ReportEngine)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRatioRepeats);
BENCHMARK(BM_DirectPrinting)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRatioRepeats);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argv[2], std::atoi(argv[3]));
  if (argc == 2 && std::string(argv[1]) == "--sql-child") return SqlChild();
  // "--sql-table": the grouped report's alternated table alone.
  if (argc == 2 && std::string(argv[1]) == "--sql-table") return SqlTable(), 0;
  // "--sql-setup": the SQL job's folder alone, kept for a look (or a profile of --sql-child).
  if (argc == 2 && std::string(argv[1]) == "--sql-setup") {
    std::string tmpl = "/tmp/reportrt_sqlXXXXXX";
    SqlSetup s(mkdtemp(tmpl.data()));
    std::printf("%s\n", s.Make() ? s.home.c_str() : "sqlite3 failed");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RateCollector rates("records_per_second");
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintRatioHeader("records/s");
  for (const char* n : {"10000", "100000"})
    PrintRatioRow((std::string(n) + " records, engine / direct").c_str(),
                  rates.all[std::string("BM_ReportEngine/") + n + "/iterations:1"],
                  rates.all[std::string("BM_DirectPrinting/") + n + "/iterations:1"]);
  double small = RateMedian(rates.all["BM_ReportEngine/10000/iterations:1"]);
  double large = RateMedian(rates.all["BM_ReportEngine/100000/iterations:1"]);
  if (small > 0 && large > 0)
    printf("records/s at 100,000 over 10,000: %.2f (1.00 is linear growth of the cost)\n",
           large / small);
  AlternatedTable();
  SqlTable();
  benchmark::Shutdown();
  return 0;
}

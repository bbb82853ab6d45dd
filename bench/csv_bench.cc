// Ruled grids of 10 x 10, 30 x 15 and 60 x 15 cells (a box frame, a rule between every two
// rows and columns, one field per column repeated down the rows, Japanese and numeric text),
// 200 pages through the print API into libcsvout.so at levels 0, 1 and 2: milliseconds and
// bytes per page and the peak RSS of the process.
//
// No Ghostscript device writes CSV. The peer is `pdftotext -layout`, which also turns a page
// into text lines in columns: the same job is printed to PDF through the same print API (kind
// PDF, not timed, once per grid), then pdftotext reads that file, timed in the same run. The
// rounds of ours and the peer's are interleaved (random interleaving of the repetitions); the
// ratio of pages per second is printed by the clock and per CPU second (ours: this process's
// user and system time; the peer's: its child's), min and median over the repetitions.
//
// Last, the table that holds on a shared machine: our job in a child process ("--job-child")
// and pdftotext, alternated round by round, the ratios by the wall clock and per CPU second of
// each child (start-up counted on both sides), min and median.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace {

using invoice_job::Api;
using invoice_job::ExeDir;
using invoice_job::FileSize;
using invoice_job::Sjis;

constexpr int kPages = 200;

struct Grid {
  int rows, columns;
};
constexpr Grid kGrids[] = {{10, 10}, {30, 15}, {60, 15}};

std::string g_home;
std::map<int, std::string> g_pdf;  // per grid index

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The grid form on A4 (3307 x 4677 dots): the frame from (150, 300) to (3150, 4600).
std::string GridForm(const Grid& g) {
  const int x0 = 150, y0 = 300, width = 3000, height = 4300;
  const int cw = width / g.columns, rh = height / g.rows;
  std::string f = "Page 2 0 0 0 0 0 1 1 \"grid\" \"grid\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\r\n";
  f += "Box 0 1 0 0 1 " + std::to_string(x0) + " " + std::to_string(y0) + " " +
       std::to_string(x0 + g.columns * cw) + " " + std::to_string(y0 + g.rows * rh) +
       " 0 0 0 0 \"1\" 0 0 0\r\n";
  auto line = [&](int x1, int y1, int x2, int y2) {
    f += "Line 0 1 0 " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
         " " + std::to_string(y2) + " 0 \"1\" 0 0\r\n";
  };
  for (int r = 1; r < g.rows; ++r) line(x0, y0 + r * rh, x0 + g.columns * cw, y0 + r * rh);
  for (int c = 1; c < g.columns; ++c) line(x0 + c * cw, y0, x0 + c * cw, y0 + g.rows * rh);
  for (int c = 0; c < g.columns; ++c) {
    const int x = x0 + c * cw + 10;
    f += "Field " + std::to_string(c + 1) + " C" + std::to_string(c) + " 0 6 1 1 1 1 " +
         std::to_string(x + cw - 20) + " 0 " + std::to_string(x) + " " + std::to_string(y0 + 6) +
         " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 " + std::to_string(g.rows - 1) +
         " 1 " + std::to_string(rh) + " \"\" 0 0\r\n";
  }
  return f;
}

// Japanese in even columns, numbers in odd ones, different on every page.
std::string Cell(int page, int row, int column) {
  static const std::string kKana[4] = {Sjis("りんご"), Sjis("みかん"), Sjis("ぶどう"),
                                       Sjis("もも")};
  if (column % 2 == 0) return kKana[(page + row + column) % 4];
  return std::to_string((page * 7 + row * 13 + column) % 99999);
}

// One session of kPages pages of grid g with QZREPORT.INI text ini; `opened` runs with the
// session open. The seconds, or -1 when a call failed.
template <typename Opened>
double RunJob(Api& api, const Grid& g, const std::string& ini, Opened opened) {
  invoice_job::UseSettings(g_home, ini);
  const std::string form = g_home + "/grid" + std::to_string(g.rows) + ".frm";
  auto start = std::chrono::steady_clock::now();
  int h = api.KyInit();
  if (h <= 0) return -1;
  opened(h);
  int bad = 0;
  for (int p = 0; p < kPages; ++p) {
    bad += api.KySetForm(h, form.c_str(), 1) != 0;
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c)
        api.KysOutn(h, ("C" + std::to_string(c)).c_str(), r + 1, Cell(p, r, c).c_str());
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return bad ? -1 : s;
}

void Setup() {
  if (!g_home.empty()) return;
  char dir[] = "/tmp/csvbench-XXXXXX";
  g_home = mkdtemp(dir);
  for (const Grid& g : kGrids)
    std::ofstream(g_home + "/grid" + std::to_string(g.rows) + ".frm", std::ios::binary)
        << GridForm(g);
}

void Counters(benchmark::State& state, double wall, double cpu, long bytes) {
  state.SetIterationTime(wall);
  state.counters["pages_per_s"] = kPages / wall;
  state.counters["cpu_pages_per_s"] = cpu > 0 ? kPages / cpu : 0;
  state.counters["ms_per_page"] = wall * 1000 / kPages;
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / kPages;
}

// state.range(0): grid index; range(1): level.
void Csv(benchmark::State& state) {
  Setup();
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const Grid& g = kGrids[state.range(0)];
  const int level = static_cast<int>(state.range(1));
  const std::string out = g_home + "/out.csv";
  auto set_name = reinterpret_cast<int (*)(int, const char*, int, int)>(
      dlsym(api.lib, "KySetCSVFileName"));
  if (!set_name) return state.SkipWithError("no KySetCSVFileName");
  for (auto _ : state) {
    std::remove(out.c_str());
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    double s = RunJob(api, g, "[Printer]\r\nDevice=CSV\r\n[CSV]\r\nFileOverWrite=True\r\n",
                      [&](int h) { set_name(h, out.c_str(), level, 1); });
    double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = FileSize(out);
    if (bytes <= 0) return state.SkipWithError("no CSV file");
    Counters(state, s, cpu, bytes);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

void PdfToText(benchmark::State& state) {
  Setup();
  if (system("pdftotext -v >/dev/null 2>&1") != 0)
    return state.SkipWithError("pdftotext not installed: peer skipped");
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const int gi = static_cast<int>(state.range(0));
  if (g_pdf[gi].empty()) {
    // The same job as PDF (not timed, once per grid): the peer's input.
    const std::string dir = g_home + "/pdf" + std::to_string(gi);
    mkdir(dir.c_str(), 0700);
    if (RunJob(api, kGrids[gi], "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "\r\n",
               [](int) {}) < 0)
      return state.SkipWithError("the PDF job failed");
    g_pdf[gi] = invoice_job::FileIn(dir);
    if (g_pdf[gi].empty()) return state.SkipWithError("no PDF file");
  }
  const std::string txt = g_home + "/peer.txt";
  for (auto _ : state) {
    double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    auto start = std::chrono::steady_clock::now();
    std::string cmd = "pdftotext -layout '" + g_pdf[gi] + "' '" + txt + "'";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("pdftotext failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Counters(state, s, CpuSeconds(RUSAGE_CHILDREN) - cpu0, FileSize(txt));
  }
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

void Args(benchmark::internal::Benchmark* b, bool levels) {
  RepeatedManual(b);
  for (int g = 0; g < 3; ++g)
    for (int level = 0; level <= (levels ? 2 : 0); ++level) b->Args({g, level});
}

BENCHMARK(Csv)->Apply([](benchmark::internal::Benchmark* b) { Args(b, true); });
BENCHMARK(PdfToText)->Apply([](benchmark::internal::Benchmark* b) { Args(b, false); });

// "--job-child DIR GRID LEVEL": the CSV job of grid GRID at LEVEL alone, DIR the settings
// folder, its file DIR/out.csv; LEVEL "pdf": pdfout's PDF of the same job in DIR/pdfGRID.
int JobChild(const std::string& dir, int gi, const std::string& level) {
  Api api;
  if (!api.Load() || gi < 0 || gi > 2) return 1;
  g_home = dir;
  const Grid& g = kGrids[gi];
  std::ofstream(g_home + "/grid" + std::to_string(g.rows) + ".frm", std::ios::binary)
      << GridForm(g);
  if (level == "pdf") {
    const std::string out = dir + "/pdf" + std::to_string(gi);
    mkdir(out.c_str(), 0700);
    return RunJob(api, g, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n",
                  [](int) {}) > 0
               ? 0
               : 1;
  }
  auto set_name = reinterpret_cast<int (*)(int, const char*, int, int)>(
      dlsym(api.lib, "KySetCSVFileName"));
  if (!set_name) return 1;
  const std::string out = dir + "/out.csv";
  double s = RunJob(api, g, "[Printer]\r\nDevice=CSV\r\n[CSV]\r\nFileOverWrite=True\r\n",
                    [&](int h) { set_name(h, out.c_str(), std::atoi(level.c_str()), 1); });
  return s > 0 && FileSize(out) > 0 ? 0 : 1;
}

void AlternatedTable() {
  char dir[] = "/tmp/csvbench-alt-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath();
  PrintChildRatioHeader("pages, child processes alternated");
  if (system("pdftotext -v >/dev/null 2>&1") != 0) {
    std::printf("pdftotext not installed: the table skipped\n");
    return invoice_job::RemoveWorkFolder(home);
  }
  for (int g = 0; g < 3; ++g) {
    const std::string gi = std::to_string(g);
    const std::string pdf = SpawnChild({self, "--job-child", home, gi, "pdf"}).status == 0
                                ? invoice_job::FileIn(home + "/pdf" + gi)
                                : "";
    if (pdf.empty()) {
      std::printf("no PDF of grid %d: its rows skipped\n", g);
      continue;
    }
    auto runs = AlternateChildren({{self, "--job-child", home, gi, "0"},
                                   {self, "--job-child", home, gi, "1"},
                                   {self, "--job-child", home, gi, "2"},
                                   {"pdftotext", "-layout", pdf, home + "/peer.txt"}},
                                  5, [&] {
                                    std::remove((home + "/out.csv").c_str());
                                    std::remove((home + "/peer.txt").c_str());
                                  });
    for (int level = 0; level <= 2; ++level) {
      const std::string label = std::to_string(kGrids[g].rows) + "x" +
                                std::to_string(kGrids[g].columns) + " level " +
                                std::to_string(level) + " / pdftotext";
      PrintChildRatioRow(label.c_str(), runs[level], runs[3], kPages, "pages");
    }
  }
  invoice_job::RemoveWorkFolder(home);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--job-child") == 0)
    return JobChild(argv[2], std::atoi(argv[3]), argv[4]);
  // The repetitions of ours and the peer's alternate, so a load that comes and goes meets both.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  for (const char* counter : {"pages_per_s", "cpu_pages_per_s"}) {
    PrintRatioHeader(counter[0] == 'c' ? "pages/CPU s" : "pages/s");
    for (int g = 0; g < 3; ++g) {
      const std::string grid = std::to_string(kGrids[g].rows) + "x" +
                               std::to_string(kGrids[g].columns);
      // Run names as the collector keeps them (up to "/repeats:").
      const std::string peer = "PdfToText/" + std::to_string(g) + "/0/iterations:1";
      for (int level = 0; level <= 2; ++level) {
        const std::string ours =
            "Csv/" + std::to_string(g) + "/" + std::to_string(level) + "/iterations:1";
        const std::string label = grid + " level " + std::to_string(level) + " / pdftotext";
        if (counter[0] == 'p')
          PrintRatioRow(label.c_str(), collector.all[ours], collector.all[peer]);
        else
          PrintRatioRow(label.c_str(), collector.other[ours + ":" + counter],
                        collector.other[peer + ":" + counter]);
      }
    }
  }
  invoice_job::RemoveWorkFolder(g_home);
  AlternatedTable();
  benchmark::Shutdown();
  return 0;
}

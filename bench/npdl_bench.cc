// A 200-page invoice job (bench/invoice_job.h: an A4 form with a frame, a title, 41 row lines
// and 40 rows of 8 fields of Japanese text and amounts) through the print API to NPDL:
// libprintapi.so loaded by file name, printer kind NPDL2, job spool mode, spool method 2
// into one file named as a print manager names it (PM_SetSpoolFileName of the loaded
// libnpdlout.so). Reports pages per second and spooled bytes per page.
//
// The peer is Ghostscript's npdl device writing NPDL of the same job at 400 dpi: the
// job is printed to PDF through the same print API (kind PDF, not timed), then gs converts
// that file, timed in the same run. Ratio = our pages per second / the npdl device's.
//
// Last, the table that holds on a shared machine: our job in a child process ("--job-child",
// the cells converted to Shift-JIS before the job) and the npdl device, alternated round by
// round, the ratios by the wall clock and per CPU second of each child, min and median. Equal
// work with a difference: NPDL from us carries character codes, the device's glyph bitmaps.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace {

using invoice_job::Cell;
using invoice_job::ExeDir;
using invoice_job::Form;
using invoice_job::kColumns;
using invoice_job::kNames;
using invoice_job::kRows;
using invoice_job::Api;
using invoice_job::Sjis;

constexpr int kPages = 200;
double g_ours = 0, g_peer = 0;  // the last repetition's rates
std::string g_home, g_pdf;

long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}


// One session of kPages pages with QZREPORT.INI text ini; before the first page `named` is
// called with the session open. Returns the seconds, or -1 when a call failed.
template <typename Named>
double RunJob(Api& api, const std::string& ini, Named named) {
  std::ofstream(g_home + "/QZREPORT.INI", std::ios::binary) << ini;
  setenv("PAXMERE_HOME", g_home.c_str(), 1);
  std::string form = g_home + "/invoice.frm";
  auto start = std::chrono::steady_clock::now();
  int h = api.KyInit();
  if (h <= 0) return -1;
  named();
  int bad = 0;
  for (int p = 0; p < kPages; ++p) {
    bad += api.KySetForm(h, form.c_str(), 1) != 0;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        api.KysOutn(h, kNames[c], r + 1, Sjis(Cell(p, r, c)).c_str());
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return bad ? -1 : s;
}

void Setup() {
  if (!g_home.empty()) return;
  char dir[] = "/tmp/npdlbench-XXXXXX";
  g_home = mkdtemp(dir);
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << Form();
}

void OurJob(benchmark::State& state) {
  Setup();
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = g_home + "/INVOICE.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    double s = RunJob(
        api,
        "[Printer]\r\nDevice=NPDL2\r\n[SpoolMode]\r\nMode=1\r\n"
        "[PrintManage]\r\nSpoolMethod=2\r\n",
        [&] {
          // The back-end printapi loaded: its spool file is named as a print
          // manager names it.
          void* b =
              dlopen((ExeDir() + "/../lib/paxmere/libnpdlout.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
          auto name =
              b ? reinterpret_cast<int (*)(const char*)>(dlsym(b, "PM_SetSpoolFileName")) : nullptr;
          if (name) name(spool.c_str());
          if (b) dlclose(b);
        });
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    g_ours = kPages / s;
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = g_ours;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / kPages;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

void GsNpdlJob(benchmark::State& state) {
  Setup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  if (g_pdf.empty()) {
    // The same job as PDF (not timed, once): the input of the npdl device.
    const std::string out = g_home + "/pdf";
    mkdir(out.c_str(), 0700);
    if (RunJob(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n", [] {}) < 0)
      return state.SkipWithError("the PDF job failed");
    g_pdf = invoice_job::FileIn(out);
    if (g_pdf.empty()) return state.SkipWithError("no PDF file");
  }
  const std::string ps = g_home + "/gs-npdl.prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // To standard output: with a named file the device leaves only 3 bytes in it.
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=npdl -r400 -sOutputFile=- '" +
                      g_pdf + "' > '" + ps + "'";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("the npdl device failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_peer = kPages / s;
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = g_peer;
    state.counters["bytes_per_page"] = static_cast<double>(FileSize(ps)) / kPages;
  }
}

// "--job-child DIR": the NPDL job alone with DIR as the settings folder, its spool file
// DIR/INVOICE.RAW; "--job-child DIR pdf": pdfout's PDF of the job in DIR/pdf.
int JobChild(const std::string& dir, bool pdf) {
  Api api;
  if (!api.Load()) return 1;
  invoice_job::SjisCells cells;
  std::ofstream(dir + "/invoice.frm", std::ios::binary) << Form();
  const std::string spool = dir + "/INVOICE.RAW";
  std::string ini = "[Printer]\r\nDevice=NPDL2\r\n[SpoolMode]\r\nMode=1\r\n"
                    "[PrintManage]\r\nSpoolMethod=2\r\n";
  if (pdf) {
    mkdir((dir + "/pdf").c_str(), 0700);
    ini = "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "/pdf\r\n";
  }
  invoice_job::UseSettings(dir, ini);
  double s = invoice_job::RunJob(api, dir + "/invoice.frm", cells, kPages, true, [&] {
    if (!pdf) invoice_job::NameSpool("npdlout", spool);
  });
  return s > 0 && (pdf || FileSize(spool) > 0) ? 0 : 1;
}

void AlternatedTable() {
  char dir[] = "/tmp/npdlbench-alt-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath();
  PrintChildRatioHeader("pages, child processes alternated");
  const std::string pdf = SpawnChild({self, "--job-child", home, "pdf"}).status == 0
                              ? invoice_job::FileIn(home + "/pdf")
                              : "";
  if (pdf.empty() || system("gs --version >/dev/null 2>&1") != 0) {
    std::printf("no PDF of the job, or gs not installed: the table skipped\n");
    return invoice_job::RemoveWorkFolder(home);
  }
  auto runs = AlternateChildren(
      {{self, "--job-child", home},
       {"sh", "-c",
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=npdl -r400 -sOutputFile=- '" + pdf + "' > '" +
            home + "/gs-npdl.prn'"}},
      5, [&] {
        std::remove((home + "/INVOICE.RAW").c_str());
        std::remove((home + "/gs-npdl.prn").c_str());
      });
  PrintChildRatioRow("NPDL, ours / gs npdl", runs[0], runs[1], kPages, "pages");
  invoice_job::RemoveWorkFolder(home);
}

BENCHMARK(OurJob)->Apply(RepeatedManual);
BENCHMARK(GsNpdlJob)->Apply(RepeatedManual);

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--job-child") == 0)
    return JobChild(argv[2], argc == 4 && std::strcmp(argv[3], "pdf") == 0);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  PrintRatioRow("NPDL, ours / gs npdl", collector.all["OurJob"],
                collector.all["GsNpdlJob"]);
  AlternatedTable();
  invoice_job::RemoveWorkFolder(g_home);
  benchmark::Shutdown();
  return 0;
}

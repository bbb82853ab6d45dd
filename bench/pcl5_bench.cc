// A 200-page job of rules through the print API to PCL5: libprintapi.so loaded by file name,
// printer kind PCL5, job spool mode, spool method 2 into one file named as a print manager
// names it (PM_SetSpoolFileName of the loaded libpcl5out.so). Each page holds 2,000 lines
// (every width and line type) and 500 boxes (framed, filled, rounded and cut). Reports pages per
// second and spooled bytes per page.
//
// The peer is Ghostscript's ljet4pjl device at 300 dpi writing the same job: it is printed to
// PDF through the same print API (kind PDF, not timed), then gs converts that file, timed in the
// same run. Ratio = our pages per second / the device's.
//
// Last, the table that holds on a shared machine: our job in a child process ("--job-child")
// and the device, alternated round by round, the ratios by the wall clock and per CPU second of
// each child, min and median. Equal work with a difference: our PCL5 carries the rules as
// HP-GL/2 vectors, the device the page as raster rows.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace {

constexpr int kPages = 200;
std::string g_home, g_pdf;

// 2,000 lines (a grid of 1,000 across and 1,000 down, widths 0 to 6, line types 0 to 6) and 500
// boxes (50 x 10, every corner kind, fills 0, 1, 8 and greys).
std::string RulesForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Rules\"\n";
  for (int k = 0; k < 1000; ++k) {
    const int y = 200 + k * 4, x0 = 200 + (k % 7) * 20;
    f += "Line " + std::to_string(k % 7) + " " + std::to_string(k % 7) + " 0 " +
         std::to_string(x0) + " " + std::to_string(y) + " " + std::to_string(x0 + 2600) + " " +
         std::to_string(y) + " 0 \"1\" 0 0\n";
    const int x = 200 + k * 3, y0 = 200 + (k % 5) * 30;
    f += "Line " + std::to_string(k % 3) + " " + std::to_string(1 + k % 3) + " 0 " +
         std::to_string(x) + " " + std::to_string(y0) + " " + std::to_string(x) + " " +
         std::to_string(y0 + 4000) + " 0 \"1\" 0 0\n";
  }
  static const int kPaints[] = {0, 1, 8, 17, 0};
  for (int k = 0; k < 500; ++k) {
    const int x = 200 + (k % 50) * 58, y = 300 + (k / 50) * 420;
    const int corners = (k % 4 == 0) ? 0 : 15, cut = (k / 4) % 2;
    f += "Box 0 " + std::to_string(1 + k % 3) + " 0 " + std::to_string(kPaints[k % 5]) +
         " 1 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 50) +
         " " + std::to_string(y + 380) + " " + std::to_string(corners) + " 12 0 " +
         std::to_string(k % 100) + " \"1\" 0 " + std::to_string(cut) + " 0\n";
  }
  // The invoice's row numbers (the job's only data): a page prints once data came.
  f += "Field 1 NO 0 9 1 1 1 1 480 0 200 4400 90 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 "
       "0 " + std::to_string(invoice_job::kRows - 1) + " 1 10 \"\" 0 0\n";
  return f;
}

void Setup(const std::string& home = "") {
  if (!g_home.empty()) return;
  char dir[] = "/tmp/pcl5bench-XXXXXX";
  g_home = home.empty() ? mkdtemp(dir) : home;
  std::ofstream(g_home + "/rules.frm", std::ios::binary) << RulesForm();
}

const std::string kPcl5Ini =
    "[Printer]\r\nDevice=PCL5\r\n[SpoolMode]\r\nMode=1\r\n[PrintManage]\r\nSpoolMethod=2\r\n";

double Job(const invoice_job::Api& api, const std::string& ini, const std::string& spool) {
  // The rules form has only the row-number field: the other cells' calls are refused and
  // cost next to nothing.
  static const invoice_job::SjisCells cells;
  invoice_job::UseSettings(g_home, ini);
  return invoice_job::RunJob(api, g_home + "/rules.frm", cells, kPages, true, [&] {
    if (!spool.empty()) invoice_job::NameSpool("pcl5out", spool);
  });
}

void OurJob(benchmark::State& state) {
  Setup();
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = g_home + "/RULES.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    double s = Job(api, kPcl5Ini, spool);
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = invoice_job::FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / kPages;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

bool MakePdf(const invoice_job::Api& api) {
  if (!g_pdf.empty()) return true;
  const std::string out = g_home + "/pdf";
  mkdir(out.c_str(), 0700);
  if (Job(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n", "") < 0)
    return false;
  g_pdf = invoice_job::FileIn(out);
  return !g_pdf.empty();
}

void GsLjet4Job(benchmark::State& state) {
  Setup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  if (!MakePdf(api)) return state.SkipWithError("the PDF job failed");
  const std::string prn = g_home + "/gs-ljet4pjl.prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ljet4pjl -r300 -sOutputFile='" +
                      prn + "' '" + g_pdf + "'";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("the ljet4pjl device failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    state.counters["bytes_per_page"] = static_cast<double>(invoice_job::FileSize(prn)) / kPages;
  }
}

// "--job-child pcl5|pdf DIR": our job alone (its spool file DIR/RULES.RAW), or pdfout's PDF of
// it in DIR/pdf, with DIR as the settings folder.
int JobChild(const std::string& what, const std::string& dir) {
  Setup(dir);
  invoice_job::Api api;
  if (!api.Load()) return 1;
  if (what == "pdf") return MakePdf(api) ? 0 : 1;
  const std::string spool = dir + "/RULES.RAW";
  double s = Job(api, kPcl5Ini, spool);
  return s > 0 && invoice_job::FileSize(spool) > 0 ? 0 : 1;
}

void AlternatedTable() {
  char dir[] = "/tmp/pcl5bench-alt-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath();
  PrintChildRatioHeader("pages, child processes alternated");
  const std::string pdf = SpawnChild({self, "--job-child", "pdf", home}).status == 0
                              ? invoice_job::FileIn(home + "/pdf")
                              : "";
  if (pdf.empty() || system("gs --version >/dev/null 2>&1") != 0) {
    std::printf("no PDF of the job, or gs not installed: the table skipped\n");
    return invoice_job::RemoveWorkFolder(home);
  }
  auto runs = AlternateChildren(
      {{self, "--job-child", "pcl5", home},
       {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ljet4pjl", "-r300",
        "-sOutputFile=" + home + "/gs.prn", pdf}},
      5, [&] {
        std::remove((home + "/RULES.RAW").c_str());
        std::remove((home + "/gs.prn").c_str());
      });
  PrintChildRatioRow("ours / gs ljet4pjl", runs[0], runs[1], kPages, "pages");
  invoice_job::RemoveWorkFolder(home);
}

BENCHMARK(OurJob)->Apply(RepeatedManual);
BENCHMARK(GsLjet4Job)->Apply(RepeatedManual);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  PrintRatioRow("ours / gs ljet4pjl", collector.all["OurJob/iterations:1"],
                collector.all["GsLjet4Job/iterations:1"]);
  AlternatedTable();
  invoice_job::RemoveWorkFolder(g_home);
  benchmark::Shutdown();
  return 0;
}

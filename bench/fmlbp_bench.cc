// A 200-page invoice job (bench/invoice_job.h) through the print API to FM-LBP: libprintapi.so
// loaded by file name, printer kind FMLBP, job spool mode, spool method 2 into one file named
// as a print manager names it (PM_SetSpoolFileName of the loaded libfmlbpout.so). Reports
// pages per second and spooled bytes per page.
//
// The peer is Ghostscript's fmlbp device writing FM-LBP of the same job at 400 dpi: the job is
// printed to PDF through the same print API (kind PDF, not timed), then gs converts that file,
// timed in the same run. Ratio = our pages per second / the device's.
//
// Last, the table that holds on a shared machine: our job in a child process ("--job-child")
// and the device, alternated round by round, the ratios by the wall clock and per CPU second
// of each child, min and median. Equal work with a difference: our FM-LBP carries character
// codes and vector rules, the device's page bitmaps row by row.
#include <benchmark/benchmark.h>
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
const char* const kFmlbpIni =
    "[Printer]\r\nDevice=FMLBP\r\n[SpoolMode]\r\nMode=1\r\n[PrintManage]\r\nSpoolMethod=2\r\n";
std::string g_home, g_pdf;

void Setup(const std::string& home = "") {
  if (!g_home.empty()) return;
  char dir[] = "/tmp/fmlbpbench-XXXXXX";
  g_home = home.empty() ? mkdtemp(dir) : home;
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << invoice_job::Form();
}

double Job(const invoice_job::Api& api, const std::string& ini, const std::string& spool) {
  static const invoice_job::SjisCells cells;
  invoice_job::UseSettings(g_home, ini);
  return invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kPages, true, [&] {
    if (!spool.empty()) invoice_job::NameSpool("fmlbpout", spool);
  });
}

double PdfJob(const invoice_job::Api& api, const std::string& dir) {
  mkdir(dir.c_str(), 0700);
  return Job(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "\r\n", "");
}

std::string GsCommand(const std::string& pdf, const std::string& out) {
  return "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=fmlbp -r400 -sOutputFile=- '" + pdf + "' > '" +
         out + "'";
}

void OurJob(benchmark::State& state) {
  Setup();
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = g_home + "/INVOICE.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    double s = Job(api, kFmlbpIni, spool);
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

void GsFmlbpJob(benchmark::State& state) {
  Setup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  if (g_pdf.empty()) {
    if (PdfJob(api, g_home + "/pdf") < 0) return state.SkipWithError("the PDF job failed");
    g_pdf = invoice_job::FileIn(g_home + "/pdf");
    if (g_pdf.empty()) return state.SkipWithError("no PDF file");
  }
  const std::string prn = g_home + "/gs-fmlbp.prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (system(GsCommand(g_pdf, prn).c_str()) != 0)
      return state.SkipWithError("the fmlbp device failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    state.counters["bytes_per_page"] = static_cast<double>(invoice_job::FileSize(prn)) / kPages;
  }
}

// "--job-child job|pdf DIR": our job alone (its spool file DIR/INVOICE.RAW), or pdfout's PDF
// of the invoice in DIR/pdf, with DIR as the settings folder.
int JobChild(const std::string& what, const std::string& dir) {
  Setup(dir);
  invoice_job::Api api;
  if (!api.Load()) return 1;
  if (what == "pdf") return PdfJob(api, dir + "/pdf") > 0 ? 0 : 1;
  const std::string spool = dir + "/INVOICE.RAW";
  return Job(api, kFmlbpIni, spool) > 0 && invoice_job::FileSize(spool) > 0 ? 0 : 1;
}

void AlternatedTable() {
  char dir[] = "/tmp/fmlbpbench-alt-XXXXXX";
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
      {{self, "--job-child", "job", home}, {"sh", "-c", GsCommand(pdf, home + "/gs.prn")}}, 5, [&] {
        std::remove((home + "/INVOICE.RAW").c_str());
        std::remove((home + "/gs.prn").c_str());
      });
  PrintChildRatioRow("FM-LBP, ours / gs fmlbp", runs[0], runs[1], kPages, "pages");
  invoice_job::RemoveWorkFolder(home);
}

BENCHMARK(OurJob)->Apply(RepeatedManual);
BENCHMARK(GsFmlbpJob)->Apply(RepeatedManual);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  PrintRatioRow("FM-LBP, ours / gs fmlbp", collector.all["OurJob/iterations:1"],
                collector.all["GsFmlbpJob/iterations:1"]);
  AlternatedTable();
  invoice_job::RemoveWorkFolder(g_home);
  benchmark::Shutdown();
  return 0;
}

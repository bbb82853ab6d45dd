// A 200-page invoice job (bench/invoice_job.h) through the print API to LIPS III:
// libprintapi.so loaded by file name, printer kind LIPS3, job spool mode, spool method 2 into
// one file named as a print manager names it (PM_SetSpoolFileName of the loaded
// liblips3out.so). Level 0 prints LIPS III at 300 dpi; level 1 prints LIPS2+ at 240 dpi a copy
// of the form within the LIPS2+ restrictions (its texts at 9.6 point), so the check passes.
// Reports pages per second and spooled bytes per page.
//
// The peers are Ghostscript's lips3 (300 dpi) and lips2p (240 dpi) devices writing the same
// job: it is printed to PDF through the same print API (kind PDF, not timed), then gs converts
// that file, timed in the same run. Ratio = our pages per second / the device's, level 0
// against lips3 and level 1 against lips2p.
//
// Last, the table that holds on a shared machine: our jobs in child processes ("--job-child")
// and the devices, alternated round by round, the ratios by the wall clock and per CPU second
// of each child, min and median. Equal work with a difference: our LIPS carries character
// codes, the devices' glyph bitmaps.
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
#include <iterator>
#include <string>
#include <utility>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace {

constexpr int kPages = 200;
double g_ours[2] = {0, 0};
std::string g_home, g_pdf;

// The invoice with its texts at 9.6 point: the title (14 point, twice the size) and the
// fields (9 point).
std::string Lips2PlusForm() {
  std::string f = invoice_job::Form();
  const std::pair<std::string, std::string> sizes[] = {{" 200 140 ", " 200 96 "},
                                                       {" 520 90 ", " 520 96 "}};
  for (const auto& [from, to] : sizes)
    for (size_t at = f.find(from); at != std::string::npos; at = f.find(from, at + to.size()))
      f.replace(at, from.size(), to);
  return f;
}

void Setup(const std::string& home = "") {
  if (!g_home.empty()) return;
  char dir[] = "/tmp/lips3bench-XXXXXX";
  g_home = home.empty() ? mkdtemp(dir) : home;
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << invoice_job::Form();
  std::ofstream(g_home + "/invoice2p.frm", std::ios::binary) << Lips2PlusForm();
}

double Job(const invoice_job::Api& api, const std::string& ini, const std::string& form,
           const std::string& spool) {
  static const invoice_job::SjisCells cells;
  invoice_job::UseSettings(g_home, ini);
  return invoice_job::RunJob(api, g_home + "/" + form, cells, kPages, true, [&] {
    if (!spool.empty()) invoice_job::NameSpool("lips3out", spool);
  });
}

void OurJob(benchmark::State& state) {
  Setup();
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const int level = static_cast<int>(state.range(0));
  const std::string spool = g_home + "/INVOICE.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    double s = Job(api,
                   "[Printer]\r\nDevice=LIPS3\r\n[SpoolMode]\r\nMode=1\r\n"
                   "[PrintManage]\r\nSpoolMethod=2\r\n[LIPS3]\r\nEmulate=" +
                       std::to_string(level) + "\r\n",
                   level == 0 ? "invoice.frm" : "invoice2p.frm", spool);
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = invoice_job::FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    // The LIPS III job header only at level 0: at level 1 the form kept to LIPS2+.
    std::ifstream in(spool, std::ios::binary);
    const std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if ((head.find("\x1bP31;300J") != std::string::npos) != (level == 0))
      return state.SkipWithError("the job is not at its level");
    g_ours[level] = kPages / s;
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = g_ours[level];
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / kPages;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

// range(0): 0 the lips3 device at 300 dpi, 1 the lips2p device at 240 dpi.
void GsLipsJob(benchmark::State& state) {
  Setup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const int level = static_cast<int>(state.range(0));
  if (g_pdf.empty()) {
    // The same job as PDF (not timed): the input of the devices.
    const std::string out = g_home + "/pdf";
    mkdir(out.c_str(), 0700);
    if (Job(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n", "invoice.frm",
            "") < 0)
      return state.SkipWithError("the PDF job failed");
    g_pdf = invoice_job::FileIn(out);
    if (g_pdf.empty()) return state.SkipWithError("no PDF file");
  }
  const std::string device = level == 0 ? "lips3" : "lips2p";
  const std::string prn = g_home + "/gs-" + device + ".prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device +
                      (level == 0 ? " -r300" : " -r240") + " -sOutputFile='" + prn + "' '" + g_pdf +
                      "'";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("the lips device failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    state.counters["bytes_per_page"] = static_cast<double>(invoice_job::FileSize(prn)) / kPages;
  }
}

// "--job-child 0|1|pdf DIR": the job at that level alone (its spool file DIR/INVOICE.RAW), or
// pdfout's PDF of the invoice in DIR/pdf, with DIR as the settings folder.
int JobChild(const std::string& what, const std::string& dir) {
  Setup(dir);
  invoice_job::Api api;
  if (!api.Load()) return 1;
  if (what == "pdf") {
    mkdir((dir + "/pdf").c_str(), 0700);
    return Job(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "/pdf\r\n",
               "invoice.frm", "") > 0 ? 0 : 1;
  }
  const std::string spool = dir + "/INVOICE.RAW";
  double s = Job(api,
                 "[Printer]\r\nDevice=LIPS3\r\n[SpoolMode]\r\nMode=1\r\n"
                 "[PrintManage]\r\nSpoolMethod=2\r\n[LIPS3]\r\nEmulate=" + what + "\r\n",
                 what == "0" ? "invoice.frm" : "invoice2p.frm", spool);
  return s > 0 && invoice_job::FileSize(spool) > 0 ? 0 : 1;
}

void AlternatedTable() {
  char dir[] = "/tmp/lips3bench-alt-XXXXXX";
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
  auto gs = [&](const char* device, const char* dpi) {
    return std::vector<std::string>{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                    std::string("-sDEVICE=") + device, dpi,
                                    "-sOutputFile=" + home + "/gs.prn", pdf};
  };
  auto runs = AlternateChildren({{self, "--job-child", "0", home}, gs("lips3", "-r300"),
                                 {self, "--job-child", "1", home}, gs("lips2p", "-r240")},
                                5, [&] {
                                  std::remove((home + "/INVOICE.RAW").c_str());
                                  std::remove((home + "/gs.prn").c_str());
                                });
  PrintChildRatioRow("level 0, ours / gs lips3", runs[0], runs[1], kPages, "pages");
  PrintChildRatioRow("level 1, ours / gs lips2p", runs[2], runs[3], kPages, "pages");
  invoice_job::RemoveWorkFolder(home);
}

BENCHMARK(OurJob)->Arg(0)->Arg(1)->Apply(RepeatedManual);
BENCHMARK(GsLipsJob)->Arg(0)->Arg(1)->Apply(RepeatedManual);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  PrintRatioRow("level 0, ours / gs lips3", collector.all["OurJob/0/iterations:1"],
                collector.all["GsLipsJob/0/iterations:1"]);
  PrintRatioRow("level 1, ours / gs lips2p", collector.all["OurJob/1/iterations:1"],
                collector.all["GsLipsJob/1/iterations:1"]);
  AlternatedTable();
  invoice_job::RemoveWorkFolder(g_home);
  benchmark::Shutdown();
  return 0;
}

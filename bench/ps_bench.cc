// A 1,000-page invoice job (the page of pdfout_bench: an A4 form with a frame, a title, 41
// row lines and 40 rows of 8 fields of Japanese text and amounts) through the print API to
// PostScript: libprintapi.so loaded by file name, printer kind POSTSCRIPT (libpsout.so, the
// default model with its page-device options) and kind XEROX (libxeroxout.so, the job
// ticket), job spool mode, spool method 2 into one file named as a print manager names it
// (PM_SetSpoolFileName of the loaded back-end), KySetForm before every page. The cell texts
// are converted to Shift-JIS before any clock starts. Reports pages per second and spooled
// bytes per page.
//
// The peer is Ghostscript's ps2write making PostScript of the same job: the job is printed
// to PDF through the same print API (kind PDF, not timed), then gs converts that file, timed
// in the same run as a child process. Both are repeated; the table gives the median rates and
// the min and median of the ratio ours / ps2write over the repeats.
//
// Last, the table that holds on a shared machine: our jobs in child processes ("--job-child")
// and ps2write, alternated round by round, the ratios by the wall clock and per CPU second of
// each child, min and median.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace {

using invoice_job::Api;
using invoice_job::ExeDir;
using invoice_job::SjisCells;

constexpr int kPages = 1000;
constexpr int kRepeats = 3;
std::string g_home, g_pdf;

long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void WriteIni(const std::string& ini) {
  std::ofstream(g_home + "/QZREPORT.INI", std::ios::binary) << ini;
  setenv("PAXMERE_HOME", g_home.c_str(), 1);
}

void OurJob(benchmark::State& state, const char* kind, const char* lib) {
  static Api api;
  if (!api.lib && !api.Load()) return state.SkipWithError("libprintapi.so not found");
  static const SjisCells cells;
  const std::string spool = g_home + "/INVOICE.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    WriteIni(
        std::string("[Printer]\r\nDevice=") + kind + "\r\n[SpoolMode]\r\nMode=1\r\n"
        "[PrintManage]\r\nSpoolMethod=2\r\n");
    double s = invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kPages, true, [&] {
      // The back-end printapi loaded: its spool file is named as a print manager names it.
      void* b = dlopen((ExeDir() + "/../lib/paxmere/" + lib).c_str(), RTLD_NOW | RTLD_NOLOAD);
      auto name = b ? reinterpret_cast<int (*)(const char*)>(dlsym(b, "PM_SetSpoolFileName")) : nullptr;
      if (name) name(spool.c_str());
      if (b) dlclose(b);
    });
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / kPages;
  }
}

// The same job as PDF (not timed): the input of ps2write.
bool MakePdf() {
  Api api;
  if (!api.Load()) return false;
  const std::string out = g_home + "/pdf";
  mkdir(out.c_str(), 0700);
  WriteIni("[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n");
  SjisCells cells;
  if (invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kPages, true, [] {}) < 0) return false;
  if (DIR* d = opendir(out.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') g_pdf = out + "/" + e->d_name;
    closedir(d);
  }
  return !g_pdf.empty();
}

void Ps2WriteJob(benchmark::State& state) {
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  if (g_pdf.empty() && !MakePdf()) return state.SkipWithError("the PDF job failed");
  const std::string ps = g_home + "/ps2write.ps";
  for (auto _ : state) {
    ChildRun r = SpawnChild({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ps2write",
                             "-sOutputFile=" + ps, g_pdf});
    if (r.status != 0) return state.SkipWithError("ps2write failed");
    state.SetIterationTime(r.seconds);
    state.counters["pages_per_s"] = kPages / r.seconds;
    state.counters["bytes_per_page"] = static_cast<double>(FileSize(ps)) / kPages;
  }
}

// "--job-child KIND LIB": one job of that kind alone, its spool file in this process's folder.
int JobChild(const char* kind, const char* lib) {
  Api api;
  if (!api.Load()) return 1;
  SjisCells cells;
  const std::string spool = g_home + "/INVOICE.RAW";
  WriteIni(std::string("[Printer]\r\nDevice=") + kind + "\r\n[SpoolMode]\r\nMode=1\r\n"
           "[PrintManage]\r\nSpoolMethod=2\r\n");
  std::string name = lib;
  name = name.substr(3, name.size() - 6);  // "libpsout.so" -> "psout"
  double s = invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kPages, true,
                                 [&] { invoice_job::NameSpool(name, spool); });
  return s > 0 && FileSize(spool) > 0 ? 0 : 1;
}

void AlternatedTable() {
  PrintChildRatioHeader("pages, child processes alternated");
  if (system("gs --version >/dev/null 2>&1") != 0 || (g_pdf.empty() && !MakePdf())) {
    std::printf("no PDF of the job, or gs not installed: the table skipped\n");
    return;
  }
  const std::string self = SelfPath(), ps = g_home + "/ps2write.ps";
  setenv("PSBENCH_HOME", g_home.c_str(), 1);
  auto runs = AlternateChildren(
      {{self, "--job-child", "POSTSCRIPT", "libpsout.so"},
       {self, "--job-child", "XEROX", "libxeroxout.so"},
       {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ps2write", "-sOutputFile=" + ps,
        g_pdf}},
      5, [&] {
        std::remove(ps.c_str());
        std::remove((g_home + "/INVOICE.RAW").c_str());
      });
  PrintChildRatioRow("psout / ps2write", runs[0], runs[2], kPages, "pages");
  PrintChildRatioRow("xeroxout / ps2write", runs[1], runs[2], kPages, "pages");
}

#define REPEATED(b) \
  b->Iterations(1)->Repetitions(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond)
REPEATED(BENCHMARK_CAPTURE(OurJob, psout, "POSTSCRIPT", "libpsout.so")->Name("psout"));
REPEATED(BENCHMARK_CAPTURE(OurJob, xeroxout, "XEROX", "libxeroxout.so")->Name("xeroxout"));
REPEATED(BENCHMARK(Ps2WriteJob)->Name("ps2write"));

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/psbench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  g_home = dir;
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << invoice_job::Form();
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) {
    // In the parent's folder (PSBENCH_HOME), whose spool file the parent removes: as the
    // peer's output, the removal is no part of the job.
    if (const char* parent = getenv("PSBENCH_HOME")) {
      unlink((g_home + "/invoice.frm").c_str());
      rmdir(g_home.c_str());
      g_home = parent;
    }
    return JobChild(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  PrintRatioRow("psout vs ps2write", collector.all["psout"], collector.all["ps2write"]);
  PrintRatioRow("psout vs xeroxout", collector.all["psout"], collector.all["xeroxout"]);
  PrintRatioRow("xeroxout vs ps2write", collector.all["xeroxout"], collector.all["ps2write"]);
  AlternatedTable();
  benchmark::Shutdown();
  std::string rm = "rm -rf '" + g_home + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}

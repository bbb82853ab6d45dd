// A 1,000-page invoice job through the print API into one PDF file (libprintapi.so loaded by
// file name, printer kind PDF): each page is an A4 form with a frame, a title, 41 row lines
// and 40 rows of 8 fields of Japanese text and amounts, KySetForm before every page (as most
// applications do) and, apart, only before the first. The cell texts are converted to
// Shift-JIS before any clock starts.
//
// Peers, run as child processes in the same run and timed the same way (process start
// included on their side): ReportLab (python3-reportlab) writing the same page content with
// its built-in Japanese CID font, with page compression off and on, like our
// [PDF] UseFlatDecode False and True; and cairo (pdfout_cairo, built here) drawing it on a
// PDF surface, which always compresses and embeds a font subset. Each is repeated; the table
// gives the median rates and the min and median of the ratio ours / peer over the repeats.
//
// Beside the wall-clock rates, a second table gives pages per CPU second (ours: every thread
// of this process during the job; a peer: the child's user and system time): on a shared,
// loaded machine the wall clock also counts other processes' turns. Its last rows count only
// the job's own thread on our side: with Flate the compressing threads and the file's
// writes run on other cores, so the wall clock follows that thread while cores are free.
//
// The memory figures are the peak resident sizes of child processes printing 10,000 invoice
// pages, and 1,000 and 1,000,000 pages of one field.
//
// Last, the table that holds on a shared machine: every side a child process (ours through
// "--job-child"), the sides alternated round by round, the ratios by the wall clock and per
// CPU second of each child (ours with its compressing threads), min and median. Its run
// method 2 row is the uncompressed job with [PDF] NewTextDrawMethod2=True (every text as runs
// with explicit positions) against the same uncompressed ReportLab pages.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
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
constexpr int kMemoryPages = 10000;
constexpr int kRepeats = 3;

std::string g_home;
// The job's text method: run method 2 ([PDF] NewTextDrawMethod2=True) instead of the default.
bool g_runMethod2 = false;

void RemoveFilesIn(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Our job in this process: seconds, or -1; the CPU seconds of all its threads in *cpu, of the
// thread running the job in *threadCpu.
double OurJob(const Api& api, const SjisCells& cells, bool flate, bool formEveryPage, int pages,
              double* cpu = nullptr, double* threadCpu = nullptr, bool keep = false) {
  const std::string out = g_home + "/out";
  mkdir(out.c_str(), 0700);
  RemoveFilesIn(out);
  std::ofstream(g_home + "/QZREPORT.INI", std::ios::binary)
      << "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" << out
      << "\r\nUseFlatDecode=" << (flate ? "True" : "False") << "\r\n"
      << (g_runMethod2 ? "NewTextDrawMethod2=True\r\n" : "");
  setenv("PAXMERE_HOME", g_home.c_str(), 1);
  double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  double s = invoice_job::RunJob(api, g_home + "/invoice.frm", cells, pages, formEveryPage, [] {});
  if (cpu) *cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  if (threadCpu) *threadCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
  if (!keep) RemoveFilesIn(out);
  return s;
}

void Ours(benchmark::State& state, bool flate, bool formEveryPage) {
  static Api api;
  if (!api.lib && !api.Load()) return state.SkipWithError("libprintapi.so not found");
  static const SjisCells cells;
  for (auto _ : state) {
    double cpu = 0, threadCpu = 0;
    double s = OurJob(api, cells, flate, formEveryPage, kPages, &cpu, &threadCpu);
    if (s <= 0) return state.SkipWithError("a print call failed");
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    if (cpu > 0) state.counters["cpu_pages_per_s"] = kPages / cpu;
    if (threadCpu > 0) state.counters["job_thread_cpu_pages_per_s"] = kPages / threadCpu;
  }
}

std::string SystemPython() {
  // The distribution's package installs into the system interpreter, which may not be the
  // first python3 on PATH.
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (system((std::string(p) + " -c 'import reportlab' >/dev/null 2>&1").c_str()) == 0) return p;
  return "";
}

void Peer(benchmark::State& state, const std::vector<std::string>& argv, const char* missing) {
  if (argv.empty() || argv[0].empty()) return state.SkipWithError(missing);
  ChildRun r;
  for (auto _ : state) {
    r = SpawnChild(argv);
    if (r.status != 0) return state.SkipWithError("the peer failed");
    state.SetIterationTime(r.seconds);
    state.counters["pages_per_s"] = kPages / r.seconds;
    if (r.cpuSeconds > 0) state.counters["cpu_pages_per_s"] = kPages / r.cpuSeconds;
  }
  state.counters["peak_rss_MB"] = r.peakKb / 1024.0;
  std::remove((g_home + "/peer.pdf").c_str());
}

void ReportLab(benchmark::State& state, bool compress) {
  static const std::string python = SystemPython();
  std::vector<std::string> argv;
  if (!python.empty())
    argv = {python, std::string(PAXMERE_BENCH_DIR) + "/pdfout_reportlab.py",
            std::to_string(kPages), g_home + "/peer.pdf", compress ? "1" : "0"};
  Peer(state, argv, "python3-reportlab not installed: peer skipped");
}

void Cairo(benchmark::State& state) {
  std::string program = ExeDir() + "/pdfout_cairo";
  std::vector<std::string> argv;
  if (access(program.c_str(), X_OK) == 0) argv = {program, std::to_string(kPages), g_home + "/peer.pdf"};
  Peer(state, argv, "pdfout_cairo not built: peer skipped");
}

constexpr int kRounds = 5;

void AlternatedTable() {
  const std::string self = SelfPath(), pages = std::to_string(kPages);
  const std::string python = SystemPython(), cairo = ExeDir() + "/pdfout_cairo";
  const std::string script = std::string(PAXMERE_BENCH_DIR) + "/pdfout_reportlab.py";
  const std::string peer = g_home + "/peer.pdf";
  std::vector<std::vector<std::string>> commands = {
      {self, "--job-child", pages, "plain"}, {self, "--job-child", pages, "flate"},
      {self, "--job-child", pages, "plain", "once"}, {self, "--job-child", pages, "plain", "run2"}};
  size_t reportlabAt = 0;
  const bool reportlab = !python.empty(), with_cairo = access(cairo.c_str(), X_OK) == 0;
  if (reportlab) {
    reportlabAt = commands.size();
    commands.push_back({python, script, pages, peer, "0"});
    commands.push_back({python, script, pages, peer, "1"});
  }
  if (with_cairo) commands.push_back({cairo, pages, peer});
  setenv("PDFBENCH_HOME", g_home.c_str(), 1);
  auto runs = AlternateChildren(commands, kRounds, [&] {
    std::remove(peer.c_str());
    RemoveFilesIn(g_home + "/out");
  });
  PrintChildRatioHeader("pages, child processes alternated");
  if (reportlab) {
    PrintChildRatioRow("uncompressed vs ReportLab", runs[0], runs[reportlabAt], kPages, "pages");
    PrintChildRatioRow("Flate vs ReportLab Flate", runs[1], runs[reportlabAt + 1], kPages, "pages");
    PrintChildRatioRow("run method 2 vs ReportLab", runs[3], runs[reportlabAt], kPages, "pages");
  } else {
    std::printf("python3-reportlab not installed: its rows skipped\n");
  }
  if (with_cairo) PrintChildRatioRow("Flate vs cairo", runs[1], runs[commands.size() - 1], kPages, "pages");
  PrintChildRatioRow("form once vs every page", runs[2], runs[0], kPages, "pages");
}

#define REPEATED(b) b->Iterations(1)->Repetitions(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond)
REPEATED(BENCHMARK_CAPTURE(Ours, plain, false, true)->Name("ours_plain"));
REPEATED(BENCHMARK_CAPTURE(Ours, flate, true, true)->Name("ours_flate"));
REPEATED(BENCHMARK_CAPTURE(Ours, plain_form_once, false, false)->Name("ours_plain_form_once"));
REPEATED(BENCHMARK_CAPTURE(ReportLab, plain, false)->Name("reportlab_plain"));
REPEATED(BENCHMARK_CAPTURE(ReportLab, flate, true)->Name("reportlab_flate"));
REPEATED(BENCHMARK(Cairo)->Name("cairo_flate"));

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/pdfbench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  g_home = dir;
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << invoice_job::Form();
  // "--memory-child N [once]": the uncompressed job alone, KySetForm before every page or,
  // with "once", before the first only (run under callgrind, two page counts give the cost of
  // a page and of the form's reload).
  // "--memory-child N tiny": N pages of one short field on the same form's page (a page's
  // objects as the invoice's, 1 % of its bytes): the tables that grow with the pages, for a
  // million pages without 37 GB of file.
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--memory-child") == 0) {
    Api api;
    if (!api.Load()) return 1;
    SjisCells cells;
    if (argc == 4 && std::strcmp(argv[3], "tiny") == 0) {
      std::ofstream(g_home + "/tiny.frm", std::ios::binary)
          << "Page 2 0 0 1 0 0 1 1 \"Tiny\"\r\n"
          << "Field 1 NO 0 8 1 1 1 1 480 0 200 520 90 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
             "\"1\" -1 0 0 0 0 0 \"\" 0 0\r\n";
      const std::string out = g_home + "/out";
      mkdir(out.c_str(), 0700);
      invoice_job::UseSettings(g_home, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out +
                                           "\r\nUseFlatDecode=False\r\n");
      const std::string form = g_home + "/tiny.frm";
      int h = api.KyInit(), bad = h <= 0;
      for (int p = 0, pages = std::atoi(argv[2]); p < pages && !bad; ++p) {
        bad += api.KySetForm(h, form.c_str(), 1) != 0;
        api.KysOutn(h, "NO", 1, "12345");
        bad += api.KyEndPage(h) != 0;
      }
      bad += h > 0 && api.KyQuit(h) != 0;
      std::string rm = "rm -rf '" + g_home + "'";
      return system(rm.c_str()) == 0 && !bad ? 0 : 1;
    }
    bool everyPage = argc == 3 || std::strcmp(argv[3], "once") != 0;
    int rc = OurJob(api, cells, false, everyPage, std::atoi(argv[2])) > 0 ? 0 : 1;
    std::string rm = "rm -rf '" + g_home + "'";
    return system(rm.c_str()) == 0 ? rc : 1;
  }
  // "--job-child N plain|flate [once|run2]": one job alone, for the alternated table, in the
  // parent's folder (PDFBENCH_HOME), whose file the parent removes: as a peer's, the removal is
  // no part of the job.
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--job-child") == 0) {
    std::string own = g_home;
    if (const char* parent = getenv("PDFBENCH_HOME")) {
      g_home = parent;
      unlink((own + "/invoice.frm").c_str());
      rmdir(own.c_str());
    }
    Api api;
    if (!api.Load()) return 1;
    SjisCells cells;
    bool everyPage = argc == 4 || std::strcmp(argv[4], "once") != 0;
    g_runMethod2 = argc == 5 && std::strcmp(argv[4], "run2") == 0;
    return OurJob(api, cells, std::strcmp(argv[3], "flate") == 0, everyPage, std::atoi(argv[2]),
                  nullptr, nullptr, true) > 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto& all = collector.all;
  PrintRatioHeader("pages/s");
  PrintRatioRow("uncompressed vs ReportLab", all["ours_plain"], all["reportlab_plain"]);
  PrintRatioRow("Flate vs ReportLab Flate", all["ours_flate"], all["reportlab_flate"]);
  PrintRatioRow("Flate vs cairo", all["ours_flate"], all["cairo_flate"]);
  PrintRatioRow("uncompressed vs cairo", all["ours_plain"], all["cairo_flate"]);
  PrintRatioRow("form once vs every page", all["ours_plain_form_once"], all["ours_plain"]);
  auto cpu = [&](const char* name) { return collector.other[std::string(name) + ":cpu_pages_per_s"]; };
  PrintRatioHeader("pages/CPU-s");
  PrintRatioRow("uncompressed vs ReportLab", cpu("ours_plain"), cpu("reportlab_plain"));
  PrintRatioRow("Flate vs ReportLab Flate", cpu("ours_flate"), cpu("reportlab_flate"));
  PrintRatioRow("Flate vs cairo", cpu("ours_flate"), cpu("cairo_flate"));
  PrintRatioRow("uncompressed vs cairo", cpu("ours_plain"), cpu("cairo_flate"));
  auto job = [&](const char* name) {
    return collector.other[std::string(name) + ":job_thread_cpu_pages_per_s"];
  };
  PrintRatioRow("job thread only, Flate vs cairo", job("ours_flate"), cpu("cairo_flate"));
  PrintRatioRow("job thread only, plain vs cairo", job("ours_plain"), cpu("cairo_flate"));
  AlternatedTable();
  ChildRun memory =
      SpawnChild({SelfPath(), "--memory-child", std::to_string(kMemoryPages)});
  if (memory.status == 0)
    std::printf("\npeak RSS of a %d-page job (uncompressed, child process): %.1f MB\n",
                kMemoryPages, memory.peakKb / 1024.0);
  else
    std::printf("\nthe %d-page memory run failed\n", kMemoryPages);
  // The tables that grow with the pages, without a file of 37 GB: the tiny page's job at 1,000
  // and 1,000,000 pages must peak within 1 MB of each other.
  for (int pages : {1000, 1000000}) {
    ChildRun tiny = SpawnChild({SelfPath(), "--memory-child", std::to_string(pages), "tiny"});
    if (tiny.status == 0)
      std::printf("peak RSS of a %d-page job of one field a page (child process): %.1f MB\n",
                  pages, tiny.peakKb / 1024.0);
    else
      std::printf("the %d-page memory run of one field a page failed\n", pages);
  }
  benchmark::Shutdown();
  std::string rm = "rm -rf '" + g_home + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}

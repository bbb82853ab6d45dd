// The PDF linearizer on a 10,000-page file of the PDF writer (a text line and a framed box
// per page, the default Japanese fonts on every page), beside `qpdf --linearize` of the same
// file in the same run. Both run as child processes, so the times include a process start
// each and the peak resident memory (from wait4) is each one's own; the linearizer is also
// timed in process. Prints both, with the ratios ours / qpdf.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdfwriter/linearize.h"
#include "pdfwriter/pdf_writer.h"

extern char** environ;

namespace {

constexpr int kPages = 10000;
std::string g_dir, g_source, g_self;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ofstream(to, std::ios::binary) << Slurp(from);
}

bool MakeSource() {
  char tmpl[] = "/tmp/pdflinbench.XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  setenv("PAXMERE_HOME", g_dir.c_str(), 1);  // default settings, nothing of the user's
  g_source = g_dir + "/source.pdf";
  pdf::PdfSetLinearizer(nullptr);
  pdf::Doc().spoolFileName = g_source;
  pdf::PdfReadOpenSettings();
  if (!pdf::PdfOpenDocument()) return false;
  pdf::PdfReadPageSettings();
  bool none[8] = {};
  for (int page = 0; page < kPages; ++page) {
    pdf::PdfPaper a4{2, 0, 0, 0};
    pdf::Doc().page.paper = a4;
    if (!pdf::PdfWriteFieldFonts(none) || !pdf::PdfWriteLatinFonts(none)) return false;
    pdf::PdfSetGeometry(a4, 0, 0);
    if (!pdf::PdfWritePage(0, false, 0) || !pdf::PdfBeginStream() ||
        !pdf::PdfPutText("0.18 0 0 0.18 0 0 cm\r\n"))
      return false;
    pdf::PdfTextArgs t;
    t.text = "\x90\xbf\x8b\x81\x8f\x91 No." + std::to_string(page + 1);  // 請求書 No.n
    t.x = t.y = 200;
    t.fullWidth = t.height = 80;
    t.halfWidth = 40;
    int object = 0;
    if (!pdf::PdfDrawText(t) ||
        !pdf::PdfDrawBox(100, 100, 3000, 600, 0, 0, 0, 0, 1, 0, 2, 0, false) ||
        !pdf::PdfEndStream(&object))
      return false;
  }
  return pdf::PdfEndDocument() == 1;
}

struct ChildRun {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

ChildRun Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  pid_t pid = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  return run;
}

std::map<std::string, ChildRun> g_last;

void Child(benchmark::State& state, const std::string& name) {
  std::string work = g_dir + "/work.pdf", out = g_dir + "/qpdf.pdf";
  for (auto _ : state) {
    CopyFile(g_source, work);
    ChildRun r = name == "ours" ? Spawn({g_self, "--linearize-child", work})
                                : Spawn({"qpdf", "--linearize", g_source, out});
    if (r.status != 0) state.SkipWithError("linearizing failed");
    state.SetIterationTime(r.seconds);
    g_last[name] = r;
  }
  state.counters["peak_MiB"] = g_last[name].peakKb / 1024.0;
}

void InProcess(benchmark::State& state) {
  std::string work = g_dir + "/work.pdf";
  for (auto _ : state) {
    state.PauseTiming();
    CopyFile(g_source, work);
    state.ResumeTiming();
    if (pdf::PdfLinearize(work.c_str()) != 0) state.SkipWithError("PdfLinearize failed");
  }
}

void Ours(benchmark::State& s) { Child(s, "ours"); }
void Qpdf(benchmark::State& s) { Child(s, "qpdf"); }

BENCHMARK(InProcess)->Name("pdflinearize_in_process")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)
    ->Name("pdflinearize_child")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Qpdf)
    ->Name("qpdf_linearize")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--linearize-child") == 0)
    return pdf::PdfLinearize(argv[2]) == 0 ? 0 : 1;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  g_self.assign(self, static_cast<size_t>(n));
  if (!MakeSource()) {
    std::fprintf(stderr, "cannot write the %d-page source file\n", kPages);
    return 1;
  }
  struct stat st {};
  stat(g_source.c_str(), &st);
  std::printf("source: %d pages, %lld bytes\n", kPages, static_cast<long long>(st.st_size));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const ChildRun& ours = g_last["ours"];
  const ChildRun& qpdf = g_last["qpdf"];
  std::printf("\n%-12s %10s %12s\n", "", "seconds", "peak MiB");
  std::printf("%-12s %10.3f %12.1f\n", "pdflinearize", ours.seconds, ours.peakKb / 1024.0);
  std::printf("%-12s %10.3f %12.1f\n", "qpdf", qpdf.seconds, qpdf.peakKb / 1024.0);
  if (qpdf.seconds > 0 && qpdf.peakKb > 0)
    std::printf("ratio ours/qpdf: time %.2f, peak memory %.2f\n", ours.seconds / qpdf.seconds,
                static_cast<double>(ours.peakKb) / static_cast<double>(qpdf.peakKb));
  benchmark::Shutdown();
  for (const char* f : {"/source.pdf", "/work.pdf", "/qpdf.pdf"}) unlink((g_dir + f).c_str());
  rmdir(g_dir.c_str());
  return 0;
}

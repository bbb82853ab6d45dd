// The PDF linearizer on a 10,000-page file of the PDF writer (a text line and a framed box
// per page, the default Japanese fonts on every page), beside `qpdf --linearize` of the same
// file in the same run, once as qpdf does it by default (it decodes and re-encodes every
// stream) and once with `--stream-data=preserve` (streams copied as they are, as ours does).
// All run as child processes, so the times include a process start each and the peak
// resident memory (from wait4) is each one's own; the linearizer is also timed in process.
// Each is repeated; the table gives the median seconds and the min and median of the speed
// ratio ours / qpdf (qpdf's seconds over ours) and the peak memory ratio.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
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

#include "child_run.h"
#include "pdfwriter/linearize.h"
#include "pdfwriter/pdf_writer.h"
#include "rate_collector.h"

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

// Every repetition's child run, by name.
std::map<std::string, std::vector<ChildRun>> g_runs;

void Child(benchmark::State& state, const std::string& name) {
  std::string work = g_dir + "/work.pdf", out = g_dir + "/qpdf.pdf";
  for (auto _ : state) {
    CopyFile(g_source, work);
    ChildRun r = name == "ours"   ? SpawnChild({g_self, "--linearize-child", work})
                 : name == "qpdf" ? SpawnChild({"qpdf", "--linearize", g_source, out})
                                  : SpawnChild({"qpdf", "--linearize", "--stream-data=preserve",
                                                g_source, out});
    if (r.status != 0) state.SkipWithError("linearizing failed");
    state.SetIterationTime(r.seconds);
    state.counters["peak_MiB"] = r.peakKb / 1024.0;
    g_runs[name].push_back(r);
  }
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
void QpdfPreserve(benchmark::State& s) { Child(s, "qpdf_preserve"); }

BENCHMARK(InProcess)->Name("pdflinearize_in_process")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)
    ->Name("pdflinearize_child")
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Qpdf)
    ->Name("qpdf_linearize")
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfPreserve)
    ->Name("qpdf_linearize_preserve")
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The three in child processes, alternated round by round (the work copy made afresh
// between runs, outside every clock): the ratios by the wall clock and per CPU second.
void AlternatedTable() {
  const std::string work = g_dir + "/work.pdf", out = g_dir + "/qpdf.pdf";
  CopyFile(g_source, work);
  auto runs = AlternateChildren({{g_self, "--linearize-child", work},
                                 {"qpdf", "--linearize", g_source, out},
                                 {"qpdf", "--linearize", "--stream-data=preserve", g_source, out}},
                                5, [&] { CopyFile(g_source, work); });
  PrintChildRatioHeader("runs of the 10,000-page file, alternated");
  PrintChildRatioRow("ours / qpdf --linearize", runs[0], runs[1], 1, "runs");
  PrintChildRatioRow("ours / qpdf --stream-data=preserve", runs[0], runs[2], 1, "runs");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--linearize-child") == 0)
    return pdf::PdfLinearize(argv[2]) == 0 ? 0 : 1;
  g_self = SelfPath();
  if (g_self.empty()) return 1;
  if (!MakeSource()) {
    std::fprintf(stderr, "cannot write the %d-page source file\n", kPages);
    return 1;
  }
  struct stat st {};
  stat(g_source.c_str(), &st);
  std::printf("source: %d pages, %lld bytes\n", kPages, static_cast<long long>(st.st_size));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Rates (1 / seconds) and peaks per repetition, paired by repetition.
  auto rates = [](const std::string& name) {
    std::vector<double> v;
    for (const ChildRun& r : g_runs[name]) v.push_back(r.seconds > 0 ? 1 / r.seconds : 0);
    return v;
  };
  auto peaks = [](const std::string& name) {
    std::vector<double> v;
    for (const ChildRun& r : g_runs[name]) v.push_back(r.peakKb / 1024.0);
    return v;
  };
  PrintRatioHeader("runs/s");
  PrintRatioRow("speed vs qpdf", rates("ours"), rates("qpdf"));
  PrintRatioRow("speed vs qpdf --stream-data=preserve", rates("ours"), rates("qpdf_preserve"));
  // A memory ratio below 1 means ours needs less.
  PrintRatioHeader("peak MiB");
  PrintRatioRow("memory vs qpdf", peaks("ours"), peaks("qpdf"));
  PrintRatioRow("memory vs qpdf --stream-data=preserve", peaks("ours"), peaks("qpdf_preserve"));
  AlternatedTable();
  benchmark::Shutdown();
  for (const char* f : {"/source.pdf", "/work.pdf", "/qpdf.pdf"}) unlink((g_dir + f).c_str());
  rmdir(g_dir.c_str());
  return 0;
}

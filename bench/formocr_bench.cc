// The scanned-form reader on an A4 page at 300 dpi: the delivery slip of samples/, printed by
// the PDF demo and rendered by pdftoppm -mono. Seconds per page for the ruled lines and for
// the characters; the peer of the characters is the tesseract program on the same page with
// the same models, each run kRatioRepeats times in the same run, and the min and median of the
// ratio ours / tesseract (as rates: above 1, ours is faster) are reported. Last, the characters
// of both in child processes ("--characters-child"), alternated round by round, the ratios by
// the wall clock and per CPU second, min and median.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_run.h"
#include "rate_collector.h"
#include "formocr/formocr.h"

namespace {

namespace fs = std::filesystem;

struct Page {
  std::string dir, pbm, bmp;
  bool ok = false;
};

// A 1-bit BMP of the PBM (a 1 bit black in both: colour 0 white, colour 1 black).
bool PbmToBmp(const std::string& pbm, const std::string& bmp) {
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  in.get();
  if (magic != "P4" || w <= 0 || h <= 0) return false;
  const int src = (w + 7) / 8, stride = (w + 31) / 32 * 4;
  std::string rows(static_cast<size_t>(src) * h, '\0');
  in.read(rows.data(), static_cast<std::streamsize>(rows.size()));
  std::string out = "BM";
  auto le = [&out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  le(62 + stride * h, 4), le(0, 4), le(62, 4), le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(1, 2);
  le(0, 4), le(stride * h, 4), le(11811, 4), le(11811, 4), le(2, 4), le(0, 4);
  le(0xFFFFFF, 4), le(0, 4);
  for (int y = h - 1; y >= 0; --y) {
    std::string row = rows.substr(static_cast<size_t>(y) * src, src);
    row.resize(stride, '\0');
    out += row;
  }
  std::ofstream(bmp, std::ios::binary) << out;
  return true;
}

const Page& ThePage() {
  static Page page = [] {
    Page p;
    char tmpl[] = "/tmp/formocr-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return p;
    p.dir = tmpl;
    static std::string remove_at_exit = p.dir;
    atexit([] { fs::remove_all(remove_at_exit); });
    std::string samples = std::string(PAXMERE_BENCH_DIR) + "/../samples";
    ChildRun r = SpawnChild({FORMOCR_BENCH_PAXDEMO, samples, p.dir + "/out"});
    std::string pdf = p.dir + "/out/delivery_slip.pdf";
    if (r.status != 0 || !fs::exists(pdf)) return p;
    r = SpawnChild({"pdftoppm", "-mono", "-r", "300", "-singlefile", pdf, p.dir + "/page"});
    p.pbm = p.dir + "/page.pbm";
    p.bmp = p.dir + "/page.bmp";
    p.ok = r.status == 0 && PbmToBmp(p.pbm, p.bmp);
    setenv("TMPDIR", p.dir.c_str(), 1);
    return p;
  }();
  return page;
}

void BM_RuledLines(benchmark::State& state) {
  const Page& p = ThePage();
  if (!p.ok) return state.SkipWithError("the page was not made (paxdemo, pdftoppm)");
  double total = 0;
  for (auto _ : state) {
    fs::remove(p.dir + "/qzrline.txt");
    auto t0 = std::chrono::steady_clock::now();
    if (OcrRead(p.bmp.c_str(), -1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0) != 0)
      return state.SkipWithError("OcrRead failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["s_per_page"] = total / static_cast<double>(state.iterations());
}

void Rates(benchmark::State& state, double seconds) {
  state.SetIterationTime(seconds);
  state.counters["s_per_page"] = seconds;
  state.counters["pages_per_s"] = seconds > 0 ? 1 / seconds : 0;
}

void BM_Characters(benchmark::State& state) {
  const Page& p = ThePage();
  if (!p.ok) return state.SkipWithError("the page was not made (paxdemo, pdftoppm)");
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (OcrRead(p.bmp.c_str(), -1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0) != 0)
      return state.SkipWithError("OcrRead failed");
    Rates(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_TesseractProgram(benchmark::State& state) {
  const Page& p = ThePage();
  if (!p.ok) return state.SkipWithError("the page was not made (paxdemo, pdftoppm)");
  for (auto _ : state) {
    ChildRun r = SpawnChild({"tesseract", p.pbm, "-", "-l", "jpn+eng", "--dpi", "400"});
    if (r.status != 0) return state.SkipWithError("tesseract failed");
    Rates(state, r.seconds);
  }
}

BENCHMARK(BM_RuledLines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Characters)->Apply(RepeatedManual);
BENCHMARK(BM_TesseractProgram)->Apply(RepeatedManual);

// "--characters-child BMP DIR": the characters of the page BMP read once, DIR as TMPDIR.
int CharactersChild(const char* bmp, const char* dir) {
  setenv("TMPDIR", dir, 1);
  return OcrRead(bmp, -1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0) == 0 ? 0 : 1;
}

void AlternatedTable() {
  const Page& p = ThePage();
  PrintChildRatioHeader("pages, child processes alternated");
  if (!p.ok) return (void)std::printf("the page was not made: the table skipped\n");
  auto runs = AlternateChildren(
      {{SelfPath(), "--characters-child", p.bmp, p.dir},
       {"tesseract", p.pbm, "-", "-l", "jpn+eng", "--dpi", "400"}},
      5, [] {});
  PrintChildRatioRow("characters, ours / tesseract", runs[0], runs[1], 1, "pages");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--characters-child")
    return CharactersChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  RateCollector rates("pages_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintRatioHeader("pages/s");
  PrintRatioRow("characters, ours / tesseract", rates.all["BM_Characters"],
                rates.all["BM_TesseractProgram"]);
  AlternatedTable();
  benchmark::Shutdown();
  return 0;
}

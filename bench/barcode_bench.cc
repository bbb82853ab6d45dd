// The barcode generator: JAN-13 and Code 128 barcodes drawn through GetBarCode into bitmaps,
// beside libzint encoding the same data and rendering it into its 1-byte-per-pixel buffer
// (OUT_BUFFER_INTERMEDIATE) at the same module size and bar height, with and without the
// human-readable text, at a large (600 dpi) and a small (200 dpi) size. Barlib's bitmap is 1
// bit per pixel, so zint writes 8 times the bytes for the same picture; zint has no 1-bit
// raster output, and this buffer is its least work for a bitmap.
//
// Each case is repeated; the table gives the median rates and the min and median of the
// ratio barlib / zint over the repeats, then the peak resident memory after each library;
// last, each case's codes in child processes ("--child"), alternated round by round.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "barlib/barlib.h"
#include "child_run.h"
#include "platform/bitmap.h"
#include "rate_collector.h"

namespace {

constexpr int kCount = 20000;
constexpr int kRepeats = 3;

// 1,000 distinct texts per symbology, cycled.
std::vector<std::string> Data(bool jan) {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) {
    char buf[32];
    if (jan)
      std::snprintf(buf, sizeof buf, "49%010d", 1234567 + i * 7919);
    else
      std::snprintf(buf, sizeof buf, "PX-%06d-%04d", 100000 + i * 37, i);
    out.push_back(buf);
  }
  return out;
}

constexpr int Px(double mm, int dpi) { return static_cast<int>(mm / 25.4 * dpi); }

// A standard JAN-13 is 37.29 mm wide and 22.85 mm high with its text; the Code 128 label is
// 50 mm by 12 mm with 3 mm text.
struct Case {
  const char* name;
  bool jan;
  int width, height, text;  // pixels; text 0: no human-readable text
};
const Case kCases[] = {
    {"jan13_600dpi_text", true, Px(37.29, 600), Px(22.85, 600), 1},
    {"jan13_600dpi_bars", true, Px(37.29, 600), Px(22.85, 600), 0},
    {"jan13_200dpi_text", true, Px(37.29, 200), Px(22.85, 200), 1},
    {"jan13_200dpi_bars", true, Px(37.29, 200), Px(22.85, 200), 0},
    {"code128_600dpi_text", false, Px(50, 600), Px(12, 600), Px(3, 600)},
    {"code128_600dpi_bars", false, Px(50, 600), Px(12, 600), 0},
    {"code128_200dpi_text", false, Px(50, 200), Px(12, 200), Px(3, 200)},
    {"code128_200dpi_bars", false, Px(50, 200), Px(12, 200), 0},
};

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
long g_peakBarlib = 0, g_peakZint = 0;

// One code of case c with data d; false when the library failed.
bool BarlibOne(const Case& c, const std::string& d) {
  BarCodeInfo info{};
  void* bitmap = nullptr;
  int status = GetBarCode(c.jan ? 3 : 6, d.c_str(), nullptr, c.width, c.height, &info, 0, c.text,
                          c.text, nullptr, &bitmap, 0);
  plat::DeleteBitmap(bitmap);
  return status == 0;
}

// The module barlib chooses for the area of case c, so zint's bars have the same size.
int Narrow(const Case& c, const std::string& d) {
  BarCodeInfo info{};
  GetBarCode(c.jan ? 3 : 6, d.c_str(), nullptr, c.width, 100, &info, 0, 0, 0, nullptr, nullptr,
             0);
  return info.Narrow > 0 ? info.Narrow : 1;
}

bool ZintOne(const Case& c, const std::string& d, int narrow, std::string* error_text) {
  zint_symbol* symbol = ZBarcode_Create();
  symbol->symbology = c.jan ? BARCODE_EANX : BARCODE_CODE128;
  symbol->output_options |= OUT_BUFFER_INTERMEDIATE;
  symbol->show_hrt = c.text ? 1 : 0;
  symbol->scale = narrow / 2.0f;  // zint's raster scale 1 is 2 pixels a module
  symbol->height = static_cast<float>(c.height - (c.text ? c.height / 8 : 0)) / narrow;
  const auto* text = reinterpret_cast<const unsigned char*>(d.c_str());
  int error = ZBarcode_Encode_and_Buffer(symbol, text, static_cast<int>(d.size()), 0);
  if (error >= ZINT_ERROR && error_text) *error_text = symbol->errtxt;
  benchmark::DoNotOptimize(symbol->bitmap);
  ZBarcode_Delete(symbol);
  return error < ZINT_ERROR;
}

void Barlib(benchmark::State& state, const Case& c) {
  std::vector<std::string> data = Data(c.jan);
  size_t i = 0;
  for (auto _ : state)
    if (!BarlibOne(c, data[i++ % data.size()])) state.SkipWithError("GetBarCode failed");
  state.SetItemsProcessed(state.iterations());
  g_peakBarlib = PeakKb();
}

void Zint(benchmark::State& state, const Case& c) {
  std::vector<std::string> data = Data(c.jan);
  const int narrow = Narrow(c, data[0]);
  size_t i = 0;
  std::string error;
  for (auto _ : state)
    if (!ZintOne(c, data[i++ % data.size()], narrow, &error)) state.SkipWithError(error.c_str());
  state.SetItemsProcessed(state.iterations());
  g_peakZint = PeakKb();
}

constexpr int kChildCount = 5 * kCount;

// "--child barlib|zint CASE": kChildCount codes of kCases[CASE] alone; 0 when all were made.
int Child(const std::string& side, int ci) {
  if (ci < 0 || ci >= static_cast<int>(std::size(kCases))) return 1;
  const Case& c = kCases[ci];
  std::vector<std::string> data = Data(c.jan);
  const int narrow = side == "zint" ? Narrow(c, data[0]) : 0;
  for (int i = 0; i < kChildCount; ++i) {
    const std::string& d = data[static_cast<size_t>(i) % data.size()];
    if (!(side == "zint" ? ZintOne(c, d, narrow, nullptr) : BarlibOne(c, d))) return 2;
  }
  return 0;
}

// The table that holds on a shared machine: both sides in child processes, alternated round by
// round, the ratios by the wall clock and per CPU second of each child, min and median.
void AlternatedTable() {
  const std::string self = SelfPath();
  PrintChildRatioHeader("codes, child processes alternated");
  for (size_t ci = 0; ci < std::size(kCases); ++ci) {
    const std::string index = std::to_string(ci);
    auto runs = AlternateChildren(
        {{self, "--child", "barlib", index}, {self, "--child", "zint", index}}, 5, [] {});
    PrintChildRatioRow(kCases[ci].name, runs[0], runs[1], kChildCount, "codes");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], std::atoi(argv[3]));
  // barlib first, so the peak after its runs is its own.
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("barlib/") + c.name).c_str(), Barlib, c)
        ->Iterations(kCount)
        ->Repetitions(kRepeats)
        ->Unit(benchmark::kMillisecond);
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("zint/") + c.name).c_str(), Zint, c)
        ->Iterations(kCount)
        ->Repetitions(kRepeats)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("codes/s");
  for (const Case& c : kCases) {
    std::string suffix = std::string(c.name) + "/iterations:" + std::to_string(kCount);
    PrintRatioRow(c.name, collector.all["barlib/" + suffix], collector.all["zint/" + suffix]);
  }
  if (g_peakBarlib > 0 || g_peakZint > 0)  // the in-process table ran
    std::printf("peak RSS: %ld KiB after barlib, %ld KiB after zint\n", g_peakBarlib, g_peakZint);
  AlternatedTable();
  benchmark::Shutdown();
  return 0;
}

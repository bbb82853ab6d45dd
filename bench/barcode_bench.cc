// The barcode generator at 600 dpi: 100,000 JAN-13 and 100,000 Code 128 barcodes drawn
// through GetBarCode into bitmaps (with their text), beside libzint encoding the same data in
// the same run, both without rendering and rendered into its own bitmap at the same module
// size. Prints the rates, their ratios and the peak resident memory after each library ran.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zint.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "barlib/barlib.h"
#include "platform/bitmap.h"
#include "rate_collector.h"

namespace {

constexpr int kCount = 100000;
constexpr int kDpi = 600;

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

// A standard JAN-13 is 37.29 mm wide and 22.85 mm high with its text; the Code 128 label is
// 50 mm by 12 mm with 3 mm text.
constexpr int kJanWidth = static_cast<int>(37.29 / 25.4 * kDpi);
constexpr int kJanHeight = static_cast<int>(22.85 / 25.4 * kDpi);
constexpr int kC128Width = static_cast<int>(50 / 25.4 * kDpi);
constexpr int kC128Height = static_cast<int>(12 / 25.4 * kDpi);
constexpr int kC128Text = static_cast<int>(3 / 25.4 * kDpi);

void Barlib(benchmark::State& state, bool jan) {
  std::vector<std::string> data = Data(jan);
  size_t i = 0;
  for (auto _ : state) {
    BarCodeInfo info{};
    void* bitmap = nullptr;
    const std::string& d = data[i++ % data.size()];
    int status = jan ? GetBarCode(3, d.c_str(), nullptr, kJanWidth, kJanHeight, &info, 0, 1, 1,
                                  nullptr, &bitmap, 0)
                     : GetBarCode(6, d.c_str(), nullptr, kC128Width, kC128Height, &info, 0,
                                  kC128Text, kC128Text, nullptr, &bitmap, 0);
    if (status != 0) state.SkipWithError("GetBarCode failed");
    plat::DeleteBitmap(bitmap);
  }
  state.SetItemsProcessed(state.iterations());
}

void Zint(benchmark::State& state, bool jan, bool render) {
  std::vector<std::string> data = Data(jan);
  // The module barlib chose for the same area, so zint's bitmap has the same size of bar.
  BarCodeInfo info{};
  GetBarCode(jan ? 3 : 6, data[0].c_str(), nullptr, jan ? kJanWidth : kC128Width, 100, &info, 0, 0,
             0, nullptr, nullptr, 0);
  size_t i = 0;
  for (auto _ : state) {
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = jan ? BARCODE_EANX : BARCODE_CODE128;
    symbol->scale = info.Narrow / 2.0f;
    symbol->height = static_cast<float>((jan ? kJanHeight : kC128Height) / info.Narrow);
    const std::string& d = data[i++ % data.size()];
    const auto* text = reinterpret_cast<const unsigned char*>(d.c_str());
    int error = render ? ZBarcode_Encode_and_Buffer(symbol, text, static_cast<int>(d.size()), 0)
                       : ZBarcode_Encode(symbol, text, static_cast<int>(d.size()));
    if (error >= ZINT_ERROR) state.SkipWithError(symbol->errtxt);
    ZBarcode_Delete(symbol);
  }
  state.SetItemsProcessed(state.iterations());
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::map<std::string, long> g_peak;

void BarlibJan(benchmark::State& s) {
  Barlib(s, true);
  g_peak["barlib"] = PeakKb();
}
void BarlibC128(benchmark::State& s) {
  Barlib(s, false);
  g_peak["barlib"] = PeakKb();
}
void ZintJan(benchmark::State& s) {
  Zint(s, true, false);
  g_peak["zint"] = PeakKb();
}
void ZintC128(benchmark::State& s) {
  Zint(s, false, false);
  g_peak["zint"] = PeakKb();
}
void ZintJanBuffer(benchmark::State& s) {
  Zint(s, true, true);
  g_peak["zint"] = PeakKb();
}
void ZintC128Buffer(benchmark::State& s) {
  Zint(s, false, true);
  g_peak["zint"] = PeakKb();
}

// barlib first, so the peak after its runs is its own.
BENCHMARK(BarlibJan)->Name("barlib_jan13")->Iterations(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BarlibC128)->Name("barlib_code128")->Iterations(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(ZintJan)->Name("zint_jan13")->Iterations(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(ZintC128)->Name("zint_code128")->Iterations(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(ZintJanBuffer)
    ->Name("zint_jan13_bitmap")
    ->Iterations(kCount)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ZintC128Buffer)
    ->Name("zint_code128_bitmap")
    ->Iterations(kCount)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateCollector collector("items_per_second", true);
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\n%-9s %14s %14s %14s %10s %10s\n", "symbology", "barlib/s", "zint enc/s",
              "zint bitmap/s", "vs enc", "vs bitmap");
  for (const char* kind : {"jan13", "code128"}) {
    double ours = collector.rates[std::string("barlib_") + kind];
    double enc = collector.rates[std::string("zint_") + kind];
    double bmp = collector.rates[std::string("zint_") + kind + "_bitmap"];
    std::printf("%-9s %14.0f %14.0f %14.0f %10.2f %10.2f\n", kind, ours, enc, bmp,
                enc > 0 ? ours / enc : 0.0, bmp > 0 ? ours / bmp : 0.0);
  }
  std::printf("peak RSS: %ld KiB after barlib, %ld KiB after zint\n", g_peak["barlib"],
              g_peak["zint"]);
  benchmark::Shutdown();
  return 0;
}

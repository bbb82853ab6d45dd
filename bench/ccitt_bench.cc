// CCITT G4 (T.6) coding of an A4 page at 600 dpi, text-like and dithered, by the engine's
// coder and by libtiff's own G4 encoder in the same run. Both report bytes of input rows per
// second; compare the two lines of each page kind. Last, the alternated child table.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"
#include "writercommon/ccitt.h"
#include "rate_collector.h"

namespace {

constexpr int kColumns = 4960;  // A4 at 600 dpi
constexpr int kRows = 7016;
constexpr int kRowBytes = (kColumns + 7) / 8;

// Rows in the coder's sense: 1 bits are paper.
std::vector<uint8_t> TextPage() {
  std::vector<uint8_t> page(static_cast<size_t>(kRowBytes) * kRows, 0xFF);
  std::mt19937 rng(1);
  for (int line = 0; line < kRows / 100; ++line) {
    int top = 300 + line * 100;
    if (top + 60 >= kRows - 300) break;
    for (int x = 300; x < kColumns - 300;) {
      int w = 20 + static_cast<int>(rng() % 40);
      if (rng() % 6 == 0) {
        x += w;  // a word gap
        continue;
      }
      // A glyph: a few strokes inside a w x 60 cell.
      for (int s = 0; s < 4; ++s) {
        int sx = x + static_cast<int>(rng() % w), sy = top + static_cast<int>(rng() % 50);
        int len = 10 + static_cast<int>(rng() % 40);
        bool vertical = rng() % 2;
        for (int i = 0; i < len; ++i)
          for (int t = 0; t < 6; ++t) {
            int px = vertical ? sx + t : sx + i, py = vertical ? sy + i : sy + t;
            if (px < kColumns && py < kRows)
              page[static_cast<size_t>(py) * kRowBytes + px / 8] &=
                  static_cast<uint8_t>(~(0x80 >> (px % 8)));
          }
      }
      x += w + 8;
    }
  }
  return page;
}

// An ordered-dither grey ramp with noise: the worst case for run-length codes.
std::vector<uint8_t> DitheredPage() {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<uint8_t> page(static_cast<size_t>(kRowBytes) * kRows, 0xFF);
  std::mt19937 rng(2);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      int grey = (x * 16 / kColumns + static_cast<int>(rng() % 3)) % 16;
      if (grey > kBayer[y % 4][x % 4])
        page[static_cast<size_t>(y) * kRowBytes + x / 8] &=
            static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
  return page;
}

const std::vector<uint8_t>& Page(int kind) {
  static const std::vector<uint8_t> text = TextPage(), dithered = DitheredPage();
  return kind == 0 ? text : dithered;
}

void Ours(benchmark::State& state) {
  const std::vector<uint8_t>& page = Page(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    wc::CcittEncodeToVector(kColumns, kRows, -1, page.data(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
  state.counters["coded_bytes"] = static_cast<double>(out.size());
}

// libtiff writing into memory.
struct MemOut {
  std::vector<uint8_t> data;
  toff_t pos = 0;
};
tmsize_t MemRead(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemOut*>(h);
  if (m->pos + static_cast<toff_t>(n) > m->data.size())
    m->data.resize(m->pos + static_cast<size_t>(n));
  memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += static_cast<toff_t>(n);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemOut*>(h);
  m->pos = (whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0) + off;
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemOut*>(h)->data.size(); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// The page's rows in libtiff's min-is-white sense: 1 bits are black, the inverse of the coder's.
std::vector<uint8_t> TiffRows(const std::vector<uint8_t>& page) {
  std::vector<uint8_t> rows(page.size());
  for (size_t i = 0; i < page.size(); ++i) rows[i] = static_cast<uint8_t>(~page[i]);
  return rows;
}

// One G4 TIFF of the page in memory; its bytes.
size_t LibtiffOne(const std::vector<uint8_t>& rows) {
  MemOut m;
  m.data.reserve(rows.size());
  TIFF* t = TIFFClientOpen("bench", "w", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                           MemMap, MemUnmap);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kColumns);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kRows);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRows);
  TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(rows.data()),
                        static_cast<tmsize_t>(rows.size()));
  TIFFClose(t);
  benchmark::DoNotOptimize(m.data.data());
  return m.data.size();
}

void Libtiff(benchmark::State& state) {
  const std::vector<uint8_t> rows = TiffRows(Page(static_cast<int>(state.range(0))));
  size_t coded = 0;
  for (auto _ : state) coded = LibtiffOne(rows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(rows.size()));
  state.counters["file_bytes"] = static_cast<double>(coded);
}

// A dithered page codes about 15 times slower than a text page: fewer of them keep the
// table's rounds to about a minute.
int ChildPages(const std::string& kind) { return kind == "text" ? 40 : 10; }

// "--child engine|libtiff text|dithered": the page made, then coded ChildPages(kind) times.
int Child(const std::string& side, const std::string& kind) {
  const std::vector<uint8_t>& page = Page(kind == "text" ? 0 : 1);
  const int pages = ChildPages(kind);
  if (side == "libtiff") {
    const std::vector<uint8_t> rows = TiffRows(page);
    for (int i = 0; i < pages; ++i)
      if (LibtiffOne(rows) == 0) return 2;
    return 0;
  }
  std::vector<uint8_t> out;
  for (int i = 0; i < pages; ++i) {
    wc::CcittEncodeToVector(kColumns, kRows, -1, page.data(), &out);
    if (out.empty()) return 2;
    benchmark::DoNotOptimize(out.data());
  }
  return 0;
}

// The table that holds on a shared machine: both coders in child processes, alternated round
// by round, the ratios by the wall clock and per CPU second of each child, min and median.
// Making the page (and libtiff's inverted copy) is counted on both sides.
void AlternatedTable() {
  const std::string self = SelfPath();
  PrintChildRatioHeader("pages, child processes alternated");
  for (const char* kind : {"text", "dithered"}) {
    auto runs = AlternateChildren(
        {{self, "--child", "engine", kind}, {self, "--child", "libtiff", kind}}, 5, [] {});
    PrintChildRatioRow((std::string(kind) + ", engine / libtiff").c_str(), runs[0], runs[1],
                       ChildPages(kind), "pages");
  }
}

BENCHMARK(Ours)
    ->Name("engine_text")
    ->Arg(0)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Libtiff)
    ->Name("libtiff_text")
    ->Arg(0)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)
    ->Name("engine_dithered")
    ->Arg(1)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Libtiff)
    ->Name("libtiff_dithered")
    ->Arg(1)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("bytes_per_second", true);
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("MB/s");
  auto mb = [](std::vector<double> v) {
    for (double& x : v) x /= 1e6;
    return v;
  };
  for (const char* kind : {"text", "dithered"})
    PrintRatioRow((std::string(kind) + ", engine / libtiff").c_str(),
                  mb(collector.all[std::string("engine_") + kind]),
                  mb(collector.all[std::string("libtiff_") + kind]));
  AlternatedTable();
  benchmark::Shutdown();
  return 0;
}

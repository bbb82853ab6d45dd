// The viewer's reader on a 2,000-page EMF container of about 200 MB (each page a 100 KB
// metafile: a header, a comment record of 100,000 bytes, a rectangle, the end record): the
// time until the first page is shown (Open extracts every page, then page 1 is played into
// an RGB surface of the page's size at 96 dpi, as the window does), the temporary disk the
// page files take, and the peak memory, in a child process of its own (this program started
// again) so no figure mixes with the benchmark's. The peer is cp copying the container: the
// least any extraction must do, since it writes every byte once. Ratio = ours / cp in time.
// Last, the two children alternated round by round, the ratios ours / cp as speeds by the wall
// clock and per CPU second, min and median.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "rate_collector.h"
#include "emfviewer/emfviewer.h"
#include "metafile/metafile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 2000;
std::vector<double> g_ours, g_peer;  // seconds of every repetition
constexpr uint32_t kComment = 100000;

void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

std::string PageEmf() {
  std::string body;
  Put32(&body, 70);  // GDICOMMENT: size, data size, data
  Put32(&body, 12 + kComment);
  Put32(&body, kComment);
  body.append(kComment, 'c');
  Put32(&body, 37);  // SELECTOBJECT BLACK_BRUSH
  Put32(&body, 12);
  Put32(&body, 0x80000004);
  for (uint32_t v : {43u, 24u, 400u, 400u, 2000u, 1200u}) Put32(&body, v);  // RECTANGLE
  for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(&body, v);              // EOF
  std::string h;
  uint32_t size = 108 + static_cast<uint32_t>(body.size());
  for (uint32_t v :
       {1u, 108u, 0u, 0u, 3307u, 4677u, 0u, 0u, 21000u, 29700u, 0x464D4520u, 0x10000u, size, 5u})
    Put32(&h, v);
  Put32(&h, 1);  // handles, reserved
  for (uint32_t v : {0u, 0u, 0u, 3307u, 4677u, 210u, 297u, 0u, 0u, 0u, 210000u, 297000u})
    Put32(&h, v);
  return h + body;
}

struct Files {
  std::string dir, container;
  Files() {
    char tmpl[] = "/tmp/emfvbenchXXXXXX";
    dir = mkdtemp(tmpl);
    container = dir + "/big.emc";
    std::ofstream f(container, std::ios::binary);
    std::string count;
    Put32(&count, kPages);
    Put32(&count, 0);
    f << count;
    std::string emf = PageEmf();
    std::string record;
    for (uint32_t v : {1u, 400u, 2u, 0u}) Put32(&record, v);
    record.resize(96, '\0');
    Put32(&record, static_cast<uint32_t>(emf.size()));
    for (int i = 0; i < kPages; ++i) f << record << emf;
  }
  ~Files() { fs::remove_all(dir); }
};

Files& TheFiles() {
  static Files files;
  return files;
}

uint64_t FolderBytes(const std::string& dir) {
  uint64_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.file_size();
  return n;
}

// The child: open, show page 1, and write the page files' bytes to `out`.
int OpenAndShow(const std::string& container, const std::string& temp, const std::string& out) {
  SqzEmfFile* reader = CreateSqzEmfFile();
  reader->ops->SetTempDirectory(reader, temp.c_str());
  if (reader->ops->Open(reader, container.c_str()) != kPages) return 1;
  char name[4096];
  if (!reader->ops->GetPageFileName(reader, 0, name, sizeof name)) return 1;
  std::ifstream f(name, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), {});
  int w = static_cast<int>(96.0 * 3307 / 400 + 0.5), h = static_cast<int>(96.0 * 4677 / 400 + 0.5);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  bool ok =
      metafile::Play(cr, reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0, 0, w, h);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  std::ofstream(out) << FolderBytes(temp);
  reader->ops->Release(reader);
  return ok ? 0 : 1;
}

void BM_FirstPageShown(benchmark::State& state) {
  Files& files = TheFiles();
  for (auto _ : state) {
    std::string temp = files.dir + "/pages";
    fs::create_directory(temp);
    ChildRun run = SpawnChild({SelfPath(), "--open", files.container, temp, files.dir + "/bytes"});
    if (run.status != 0) state.SkipWithError("the reader failed");
    std::ifstream in(files.dir + "/bytes");
    double bytes = 0;
    in >> bytes;
    state.SetIterationTime(run.seconds);
    g_ours.push_back(run.seconds);
    state.counters["seconds_to_first_page"] = run.seconds;
    state.counters["temp_MB"] = bytes / 1e6;
    state.counters["peak_MB"] = run.peakKb / 1024.0;
    state.counters["container_MB"] = static_cast<double>(fs::file_size(files.container)) / 1e6;
    fs::remove_all(temp);
  }
}

void BM_CpPeer(benchmark::State& state) {
  Files& files = TheFiles();
  for (auto _ : state) {
    ChildRun run = SpawnChild({"cp", files.container, files.dir + "/copy.emc"});
    state.SetIterationTime(run.seconds);
    g_peer.push_back(run.seconds);
    state.counters["seconds"] = run.seconds;
    state.counters["peak_MB"] = run.peakKb / 1024.0;
    fs::remove(files.dir + "/copy.emc");
  }
}

BENCHMARK(BM_FirstPageShown)->Apply(RepeatedManual);
BENCHMARK(BM_CpPeer)->Apply(RepeatedManual);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "--open") == 0) return OpenAndShow(argv[2], argv[3], argv[4]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Times, so the ratio ours / cp is how many times longer ours takes: repetition i of each.
  RatioSummary r = SummariseRatios(g_ours, g_peer);
  if (r.count > 0)
    printf("first page shown %.3f s, cp %.3f s (medians): ratio ours / cp min %.2f, median %.2f"
           " (%d repeats)\n",
           RateMedian(g_ours), RateMedian(g_peer), r.min, r.median, r.count);
  Files& files = TheFiles();
  const std::string temp = files.dir + "/pages", copy = files.dir + "/copy.emc";
  auto fresh = [&] {
    fs::remove_all(temp);
    fs::create_directory(temp);
    fs::remove(copy);
  };
  fresh();
  PrintChildRatioHeader("containers, child processes alternated");
  auto runs = AlternateChildren(
      {{SelfPath(), "--open", files.container, temp, files.dir + "/bytes"},
       {"cp", files.container, copy}},
      5, fresh);
  PrintChildRatioRow("first page shown / cp", runs[0], runs[1], 1, "containers");
  fs::remove_all(temp);
  return 0;
}

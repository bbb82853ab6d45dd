// The dot layer's page pass: 10,000 labels of 500 occurrences (45 fields of ten repeats, 30
// single fields and 20 form parts: texts, lines and boxes) through the layer's page steps
// (pseudo-fields, page copy, blank slots, attribute entries, rebuild, XYSort, D_Field with a
// recording writer, RecoverField), in this process. The peer is the same pass with the
// literal sort in XYSort's place: three stable insertion sorts (x, vertical magnification, y)
// with a copy of the items after each, on equal work in the same run, rounds alternated.
// Reports labels per second by the clock and per CPU second, the ratio layer / peer (min and
// median over the rounds), and the heap allocations per label of each (malloc calls counted
// in this program). No printer language is written here, so there is no outside peer.
//
// dot_layer_bench [rounds] [labels]
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dotimpact/dot_layer.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"

// --- Allocation count: every malloc of the program goes through here ---------------------------
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
static std::atomic<long> g_allocs{0};
extern "C" void* malloc(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

namespace {

namespace fs = std::filesystem;

long g_printed = 0;
void Recorder(int field, int slot, int repeat, int item) {
  g_printed += field + slot + repeat + item >= 0;
}

// The literal sort: three stable insertion sorts into index order, each followed by a copy
// of the items in that order into the other table, the magnification normalised between.
void LiteralXYSort() {
  dotimpact::DotLayerState& L = dotimpact::Layer();
  const int n = L.item_count;
  int32_t* order = L.order;
  auto pass = [&](const dotimpact::PrintItem* from, dotimpact::PrintItem* to, auto key) {
    for (int i = 0; i < n; ++i) order[i] = i;
    for (int i = 1; i < n; ++i) {
      const int32_t v = order[i];
      int j = i;
      while (j > 0 && key(from[order[j - 1]]) > key(from[v])) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = v;
    }
    for (int i = 0; i < n; ++i) to[i] = from[order[i]];
  };
  pass(L.items, L.items2, [](const dotimpact::PrintItem& it) { return it.x; });
  for (int i = 0; i < n; ++i) {
    dotimpact::PrintItem& it = L.items2[i];
    it.tate_num = std::min(it.tate_num, 2);
    it.tate_den = std::min(it.tate_den, 2);
    if (it.tate_num == 2) it.tate_den = 1;
    if (it.tate_den == 2) it.tate_num = 1;
  }
  pass(L.items2, L.items, [](const dotimpact::PrintItem& it) { return it.tate_num; });
  pass(L.items, L.items2, [](const dotimpact::PrintItem& it) { return it.y; });
  std::copy(L.items2, L.items2 + n, L.items);
}

std::string FieldLine(int number, int x, int y, int repeats) {
  std::string s = "Field " + std::to_string(number) + " F" + std::to_string(number) +
                  " 0 8 1 1 1 1 " + std::to_string(x + 300) + " 0 " + std::to_string(x) + " " +
                  std::to_string(y) + " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 " +
                  std::to_string(repeats) + " 1 60 \"\" 0 0";
  for (int i = 39; i <= 66; ++i) s += i == 64 ? " \"\"" : " 0";
  return s;
}

std::string Form() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Label\"\r\n";
  int n = 1;
  // 45 columns of ten repeats down, in a shuffled column order; 30 single fields.
  for (int c = 0; c < 45; ++c) {
    const int col = (c * 17) % 45;
    f += FieldLine(n++, 100 + col * 70, 200 + (c % 3) * 20, 9) + "\r\n";
  }
  for (int i = 0; i < 30; ++i) f += FieldLine(n++, 3000 - i * 90, 60 + (i % 4) * 7, 0) + "\r\n";
  for (int i = 0; i < 10; ++i)
    f += "fText 0 1 1 1 1 900 0 " + std::to_string(50 + i * 300) + " 20 105 0 0 0 0 0 0 0 0 0 0 \"T" +
         std::to_string(i) + "\" 0 0 0 0 0\r\n";
  for (int i = 0; i < 5; ++i)
    f += "Line 0 1 0 0 " + std::to_string(150 + i * 100) + " 3000 " +
         std::to_string(150 + i * 100) + " 0 \"1\" 0 0 0\r\n";
  for (int i = 0; i < 5; ++i)
    f += "Box 0 1 0 0 1 " + std::to_string(i * 600) + " 40 " + std::to_string(i * 600 + 500) +
         " 900 0 0 0 0 \"10\" 0 0 0 0\r\n";
  return f;
}

struct Result {
  double wall = 0, cpu = 0;
  long allocs = 0;
};

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Result Run(int labels, void (*sort)()) {
  dotimpact::detail::g_sort = sort;
  engine::EngineTables& t = engine::Tables();
  engine::EngineState& st = engine::State();
  const long a0 = g_allocs.load();
  const double w0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_PROCESS_CPUTIME_ID);
  for (int label = 0; label < labels; ++label) {
    for (int s = 0; s < t.slot_count; ++s) snprintf(st.pFieldBuff[s]->str, 32, "L%d-%d", label, s);
    dotimpact::RunDotPage(true, nullptr);
    engine::Services().restore_form_parts();
  }
  Result r;
  r.wall = Now(CLOCK_MONOTONIC) - w0;
  r.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - c0;
  r.allocs = g_allocs.load() - a0;
  dotimpact::detail::g_sort = dotimpact::XYSort;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const int labels = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
  char tmpl[] = "/tmp/dot_layer_benchXXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("PAXMERE_HOME", home.c_str(), 1);
  const std::string form = home + "/LABEL.FRM";
  std::ofstream(form, std::ios::binary) << Form();

  static engine::WriterOps writer;
  writer.DeAlloc_LP = dotimpact::DeAlloc_LP;
  writer.FormLoaded = dotimpact::FormLoaded;
  static engine::BackendDescriptor descriptor;
  descriptor.writer = &writer;
  descriptor.build = &dotimpact::LayerBuild();
  engine::RegisterBackend(&descriptor);
  static dotimpact::DotWriterHooks hooks;
  hooks.D_FieldSubXXXX = Recorder;
  dotimpact::SetDotWriter(&hooks);
  if (engine::AllocInitializeEntry(form.c_str()) != 1 ||
      engine::ReadFormDefinition(form.c_str()) != 0) {
    fprintf(stderr, "dot_layer_bench: the form was not read\n");
    return 1;
  }
  engine::SetFieldSlotOffsets();
  g_printed = 0;
  Run(1, dotimpact::XYSort);
  const long per_label = g_printed;
  printf("dot_layer_bench: %d rounds of %d labels, %ld occurrences printed per label\n", rounds,
         labels, per_label);
  printf("%-6s %-8s %12s %12s %14s\n", "round", "pass", "labels/s", "labels/cpu-s", "allocs/label");
  std::vector<double> wall_ratio, cpu_ratio;
  for (int r = 0; r < rounds; ++r) {
    Result ours, peer;
    if (r % 2 == 0) {
      ours = Run(labels, dotimpact::XYSort);
      peer = Run(labels, LiteralXYSort);
    } else {
      peer = Run(labels, LiteralXYSort);
      ours = Run(labels, dotimpact::XYSort);
    }
    for (const auto& [name, res] : {std::pair<const char*, Result>{"layer", ours}, {"literal", peer}})
      printf("%-6d %-8s %12.0f %12.0f %14.2f\n", r + 1, name, labels / res.wall, labels / res.cpu,
             static_cast<double>(res.allocs) / labels);
    wall_ratio.push_back(peer.wall / ours.wall);
    cpu_ratio.push_back(peer.cpu / ours.cpu);
  }
  printf("ratio layer / literal (labels per second): clock min %.2f median %.2f, "
         "cpu min %.2f median %.2f\n",
         *std::min_element(wall_ratio.begin(), wall_ratio.end()), Median(wall_ratio),
         *std::min_element(cpu_ratio.begin(), cpu_ratio.end()), Median(cpu_ratio));
  engine::DeAllocEntry();
  fs::remove_all(home);
  return 0;
}

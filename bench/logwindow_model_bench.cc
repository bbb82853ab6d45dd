// The debug log through the log window's channel: 100,000 KyDebugPrint lines of one job
// with [Debug] Output=Window, received by the window's own receiving code (LogChannel, the
// line store and the line measuring, on a thread as the window's main loop runs it; painting
// only touches the visible rows and is left out), beside the same job with Output=File
// writing the lines to a log file: lines per second at the sender and the ratio window /
// file. Then the level toggle (one rebuild of the shown list) and the options' re-measure of
// every line at 100,000 stored lines: milliseconds each, and the ratio against one frame
// (16.7 ms), which is what a user would notice. Last, the heap a million received lines hold.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logwindow/channel.h"
#include "logwindow/list_extent.h"
#include "logwindow/log_model.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "rate_collector.h"
#include "testout_home.h"

namespace {

constexpr int kLines = 100000;
constexpr int kRepeats = 3;
constexpr double kFrameMs = 1000.0 / 60;

std::string g_home;
std::vector<std::string> g_texts;

void WriteIni(const std::string& output) {
  std::ofstream(g_home + "/QZREPORT.INI")
      << "[Printer]\r\nDevice=NPDL2\r\n[Debug]\r\nDebug=ON\r\nLevel=1\r\nOutput=" << output
      << "\r\nFileName=" << g_home << "/bench.log\r\nWindow=\r\n";
}

// A fixed-pitch font: every character 7 pixels, a double-byte one 14.
int Advance(std::string_view c) { return c.size() == 2 ? 14 : 7; }

// The window's receiving side: the channel drained into the model, each shown line measured.
class Receiver {
 public:
  Receiver() : model_(1), widths_(Advance, 10) {
    channel_.Open();
    channel_.Publish();
    thread_ = std::thread([this] {
      while (!stop_) {
        channel_.Wait(
            20,
            [this](int level, std::string_view text) {
              size_t shown = model_.shown();
              if (model_.Receive(level, text) == logwin::LogModel::Took::kStored &&
                  model_.shown() > shown)
                extent_.Added(widths_.Measure(model_.ShownLine(shown)));
              taken_.store(model_.stored(), std::memory_order_release);
            },
            logwin::kAppTitle);
      }
    });
  }
  ~Receiver() {
    stop_ = true;
    thread_.join();
  }
  size_t taken() const { return taken_.load(std::memory_order_acquire); }

 private:
  logwin::LogChannel channel_;
  logwin::LogModel model_;
  logwin::CharWidths widths_;
  logwin::ListExtent extent_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> taken_{0};
  std::thread thread_;
};

void BM_WindowLines(benchmark::State& state) {
  for (auto _ : state) {
    WriteIni("Window");
    Receiver window;
    int handle = KyInit();
    if (handle <= 0) {
      state.SkipWithError("KyInit failed");
      return;
    }
    size_t before = window.taken();
    auto start = std::chrono::steady_clock::now();
    for (const std::string& t : g_texts) KyDebugPrint(t.c_str(), 1);
    // Counted once the window holds every line: none may be lost.
    while (window.taken() < before + kLines) std::this_thread::sleep_for(std::chrono::microseconds(50));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    KyQuit(handle);
    state.counters["lines_per_second"] = kLines / s;
  }
}

void BM_FileLines(benchmark::State& state) {
  for (auto _ : state) {
    std::filesystem::remove(g_home + "/bench.log");
    WriteIni("File");
    int handle = KyInit();
    if (handle <= 0) {
      state.SkipWithError("KyInit failed");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    for (const std::string& t : g_texts) KyDebugPrint(t.c_str(), 1);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    KyQuit(handle);
    state.counters["lines_per_second"] = kLines / s;
  }
}

// 100,000 stored lines of levels 1 to 3; LV2 off and on again, or every line re-measured.
struct Store {
  logwin::LogModel model{7};
  logwin::CharWidths widths{Advance, 10};
  logwin::ListExtent extent;
  Store() {
    for (int i = 0; i < kLines; ++i) model.Receive(1 + i % 3, g_texts[static_cast<size_t>(i)]);
  }
};

void BM_LevelToggle(benchmark::State& state) {
  Store store;
  bool on = false;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    store.model.SetLevelShown(1, on);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    on = !on;
    state.counters["frames_per_toggle"] = s * 1000 / kFrameMs;
  }
}

void BM_Remeasure(benchmark::State& state) {
  Store store;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    store.extent.Recalc(
        store.model.shown(),
        [&](size_t i) -> std::string_view { return store.model.ShownLine(i); }, store.widths);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["frames_per_remeasure"] = s * 1000 / kFrameMs;
  }
}

// The store's memory: a million job-like lines (and a million of the print API's longest,
// 255 bytes) received into one model; the heap the model holds afterwards, against the cap.
void BM_StoreMemory(benchmark::State& state) {
  const bool longest = state.range(0) == 1;
  const std::string full(255, 'x');
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto t0 = std::chrono::steady_clock::now();
    {
      logwin::LogModel model(1);
      for (int i = 0; i < 1000000; ++i) model.Receive(1, longest ? full : g_texts[static_cast<size_t>(i % kLines)]);
      state.counters["stored_lines"] = static_cast<double>(model.stored());
      state.counters["heap_MB"] = static_cast<double>(mallinfo2().uordblks - before) / 1e6;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

BENCHMARK(BM_StoreMemory)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLines)->Iterations(1)->Repetitions(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileLines)->Iterations(1)->Repetitions(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelToggle)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remeasure)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string lib = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
  g_home = benchhome::MakeTestoutHome("logwindow_bench", lib, true);
  // Job-like lines of 40 to 120 bytes, some with Japanese text, made before any clock.
  for (int i = 0; i < kLines; ++i) {
    std::string t = "<KysOut> field=F" + std::to_string(i % 200) + " data=[";
    t += (i % 5 == 0) ? "\x93\xfa\x96\x7b\x8c\xea" : "ABCDEFGH";
    t.append(static_cast<size_t>(i % 70), 'x');
    t += "]\r\n";
    g_texts.push_back(t);
  }
  benchmark::Initialize(&argc, argv);
  RateCollector lines("lines_per_second", true);
  benchmark::RunSpecifiedBenchmarks(&lines);
  PrintRatioHeader("lines/s at the sender");
  PrintRatioRow("100,000 log lines: window / file", lines.all["BM_WindowLines"],
                lines.all["BM_FileLines"]);
  for (const char* key : {"BM_LevelToggle:frames_per_toggle", "BM_Remeasure:frames_per_remeasure"})
    if (!lines.other[key].empty())
      printf("%-40s %.3f of a 60 Hz frame\n", key, lines.other[key].back());
  std::filesystem::remove_all(g_home);
  return 0;
}

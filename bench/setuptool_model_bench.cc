// The settings window's start: what the window does before it shows (the print API bound, the
// page tree read, every page group loaded through the store and the print API, and the first
// save's snapshot), with a 2,000-line QZREPORT.INI and 50 CUPS queues on a private cupsd,
// beside the peer: one plain read of every line of the same file through the profile reader
// and one listing of the queues. Each side kRatioRepeats times in the same run: runs a second
// and the min and median of the ratio start / peer (below 1: the start takes longer).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "rate_collector.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "setuptool/page_tree.h"
#include "setuptool/settings_form.h"
#include "testing/cupsd.h"
#include "testing/temp_home.h"

namespace {

constexpr int kQueues = 50;
constexpr int kLines = 2000;

paxtest::TempHome* g_home = nullptr;

// One timed run: its time for the manual clock and its rate for the ratio table.
template <typename F>
void TimeOne(benchmark::State& state, F run) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    state.counters["runs_per_s"] = s > 0 ? 1 / s : 0;
  }
}

void WriteFiles() {
  std::ofstream ini(g_home->Path("QZREPORT.INI"), std::ios::binary);
  int lines = 0;
  for (const setuptool::KeyDef& k : setuptool::KeyTable()) {
    ini << "[" << k.section << "]\r\n" << k.key << "=" << (k.def ? k.def : "") << "\r\n";
    lines += 2;
  }
  // The rest: sections of other programs, as a long-used settings file holds them.
  for (int s = 0; lines < kLines; ++s) {
    ini << "[Other" << s << "]\r\n";
    ++lines;
    for (int k = 0; k < 19 && lines < kLines; ++k, ++lines) ini << "Key" << k << "=value " << k << "\r\n";
  }
  std::ofstream(g_home->Path("QZRDEFLT.INI"), std::ios::binary)
      << "[PrinterKind]\r\n0=RPDL,RPDL2\r\n1=PDF,PDF\r\n2=LIPS4,LIPS4\r\n";
  std::ofstream(g_home->Path("setuptool.INI"), std::ios::binary) << "[Application]\r\nMode=2\r\n";
}

void BM_WindowStart(benchmark::State& state) {
  setuptool::SetProgramPath(g_home->Path("setuptool"));
  TimeOne(state, [] {
    setuptool::QzrComp api;
    api.Load("printapi.DLL");
    setuptool::SettingsForm form;
    form.ReadApplicationSettings();
    setuptool::PageTree tree = setuptool::PageTree::Load(setuptool::OwnIniPath());
    form.LoadAll(api, tree, [](const std::string&) {});
    benchmark::DoNotOptimize(form.page(1).controls.size());
  });
}

void BM_PlainReadAndQueueList(benchmark::State& state) {
  std::string ini = g_home->Path("QZREPORT.INI");
  TimeOne(state, [&] {
    size_t n = 0;
    for (const std::string& section : plat::ProfileSections(ini))
      for (const std::string& key : plat::ProfileKeys(ini, section))
        n += plat::ProfileString(ini, section, key).size();
    n += plat::EnumPrinters(plat::PrinterSet::Local).size();
    benchmark::DoNotOptimize(n);
  });
}

}  // namespace

int main(int argc, char** argv) {
  paxtest::TempHome home;
  g_home = &home;
  WriteFiles();
  paxtest::PrivateCupsd cupsd(home);
  if (!cupsd.running()) {
    std::fprintf(stderr, "no private cupsd (it needs root and cupsd)\n");
    return 0;
  }
  for (int i = 0; i < kQueues; ++i)
    cupsd.AddQueue("queue" + std::to_string(i), "file:///dev/null");
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("WindowStart", BM_WindowStart)->Apply(RepeatedManual);
  benchmark::RegisterBenchmark("PlainReadAndQueueList", BM_PlainReadAndQueueList)
      ->Apply(RepeatedManual);
  RateCollector rates("runs_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintRatioHeader("runs/s");
  PrintRatioRow("window start / plain read and list", rates.all["WindowStart"],
                rates.all["PlainReadAndQueueList"]);
  benchmark::Shutdown();
  return 0;
}

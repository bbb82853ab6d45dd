// The settings window's start: what the window does before it shows (the print API bound, the
// page tree read, every page group loaded through the store and the print API, and the first
// save's snapshot), with a 2,000-line QZREPORT.INI and 50 CUPS queues on a private cupsd,
// beside the peer: one plain read of every line of the same file through the profile reader
// and one listing of the queues. Milliseconds each and the ratio start / peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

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
double g_start_ms = 0, g_peer_ms = 0;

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
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    setuptool::QzrComp api;
    api.Load("printapi.DLL");
    setuptool::SettingsForm form;
    form.ReadApplicationSettings();
    setuptool::PageTree tree = setuptool::PageTree::Load(setuptool::OwnIniPath());
    form.LoadAll(api, tree, [](const std::string&) {});
    benchmark::DoNotOptimize(form.page(1).controls.size());
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  g_start_ms = total / static_cast<double>(state.iterations());
}

void BM_PlainReadAndQueueList(benchmark::State& state) {
  std::string ini = g_home->Path("QZREPORT.INI");
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    size_t n = 0;
    for (const std::string& section : plat::ProfileSections(ini))
      for (const std::string& key : plat::ProfileKeys(ini, section))
        n += plat::ProfileString(ini, section, key).size();
    n += plat::EnumPrinters(plat::PrinterSet::Local).size();
    benchmark::DoNotOptimize(n);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  g_peer_ms = total / static_cast<double>(state.iterations());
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
  benchmark::RegisterBenchmark("WindowStart", BM_WindowStart)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PlainReadAndQueueList", BM_PlainReadAndQueueList)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nwindow start %.1f ms, plain read and queue list %.1f ms, ratio %.2f\n", g_start_ms,
              g_peer_ms, g_peer_ms > 0 ? g_start_ms / g_peer_ms : 0.0);
  return 0;
}

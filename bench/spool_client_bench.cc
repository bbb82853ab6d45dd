// 2,000 pages of 50 fields through the spool-server client (libprintapi.so loaded by file
// name, remote mode) against the loopback spool peer of the client's tests, once with the
// field calls batched (KySetForm mode 0, the server's flag clear) and once unbatched (the
// server's flag set): messages the server received and seconds for each, and the ratio of
// the unbatched time to the batched one, both jobs in every one of kRatioRepeats repetitions,
// with the min and median of the ratio. No outside client does this job; the unbatched run
// is the baseline.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../api/tests/spool_client_peer.h"
#include "rate_collector.h"

namespace {

// The unbatched job sends a message a field, 40-70 s for 10,000 pages: 2,000 keep the
// three repetitions under a minute.
constexpr int kPages = 2000;
constexpr int kFields = 50;

std::vector<double> g_batched_s, g_unbatched_s;  // one of each a repetition

using InitFn = int (*)();
using QuitFn = int (*)(int);
using SetFormFn = int (*)(int, const char*, int);
using EndPageFn = int (*)(int);
using SOutFn = int (*)(int, const char*, const char*);

std::string ExeDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

struct Api {
  InitFn init;
  QuitFn quit;
  SetFormFn set_form;
  EndPageFn end_page;
  SOutFn s_out;
};

// One job; the messages the peer received and the seconds it took, or -1 on a failure.
double RunJob(const Api& api, bool batched, size_t* messages) {
  char dir[] = "/tmp/paxspoolbench-XXXXXX";
  if (!mkdtemp(dir)) return -1;
  setenv("PAXMERE_HOME", dir, 1);
  sctest::SpoolPeer peer;
  peer.KeepMessages(false);
  sctest::SpoolPeer::Script form;
  form.flag = batched ? 0 : 1;
  peer.Set(4, form);
  std::ofstream(std::string(dir) + "/QZRPRMNG.INI")
      << "[PrintManage]\r\nSpooler=Yes\r\nServerName=127.0.0.1\r\nAbsUseSocket=True\r\n"
      << "PortNumber=" << peer.port() - 2 << "\r\n";
  auto t0 = std::chrono::steady_clock::now();
  int h = api.init();
  bool ok = h >= 0 && api.set_form(h, "bench.frm", 0) == 0;
  char names[kFields][16];
  for (int f = 0; f < kFields; ++f) std::snprintf(names[f], sizeof names[f], "FIELD%02d", f);
  for (int p = 0; ok && p < kPages; ++p) {
    for (int f = 0; f < kFields; ++f) ok = ok && api.s_out(h, names[f], "0123456789ABCDEF") == 0;
    ok = ok && api.end_page(h) == 0;
  }
  ok = api.quit(h) == 0 && ok;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  usleep(50000);
  *messages = peer.count();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? s : -1;
}

void BM_SpoolClient(benchmark::State& state) {
  void* lib = dlopen((ExeDir() + "/../lib/paxmere/libprintapi.so").c_str(), RTLD_NOW);
  if (!lib) return state.SkipWithError("libprintapi.so not found");
  Api api{reinterpret_cast<InitFn>(dlsym(lib, "KyInit")),
          reinterpret_cast<QuitFn>(dlsym(lib, "KyQuit")),
          reinterpret_cast<SetFormFn>(dlsym(lib, "KySetForm")),
          reinterpret_cast<EndPageFn>(dlsym(lib, "KyEndPage")),
          reinterpret_cast<SOutFn>(dlsym(lib, "KysOut"))};
  if (!api.init || !api.quit || !api.set_form || !api.end_page || !api.s_out)
    return state.SkipWithError("an export is missing");
  size_t batched_msgs = 0, unbatched_msgs = 0;
  double batched = 0, unbatched = 0;
  for (auto _ : state) {
    batched = RunJob(api, true, &batched_msgs);
    unbatched = RunJob(api, false, &unbatched_msgs);
  }
  if (batched < 0 || unbatched < 0) return state.SkipWithError("a job failed");
  state.counters["batched_messages"] = static_cast<double>(batched_msgs);
  state.counters["batched_s"] = batched;
  state.counters["unbatched_messages"] = static_cast<double>(unbatched_msgs);
  state.counters["unbatched_s"] = unbatched;
  state.counters["unbatched_over_batched"] = unbatched / batched;
  g_batched_s.push_back(batched);
  g_unbatched_s.push_back(unbatched);
}

BENCHMARK(BM_SpoolClient)->Iterations(1)->Repetitions(kRatioRepeats)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  RatioSummary r = SummariseRatios(g_unbatched_s, g_batched_s);
  if (r.count > 0)
    std::printf("\nunbatched %.2f s, batched %.2f s (medians): ratio unbatched / batched min %.2f,"
                " median %.2f (%d repeats)\n",
                RateMedian(g_unbatched_s), RateMedian(g_batched_s), r.min, r.median, r.count);
  benchmark::Shutdown();
  return 0;
}

// 10^6 KysOut calls through libnetclient.so to a loopback report server (a stand-in print
// API behind it that only counts), beside the same calls made straight into that stand-in in
// this process: calls per second and the ratio netclient / straight. Field outputs of a field
// that answered 0 travel in buffered packets, so the client's buffer must grow by doubling,
// not by one reallocation per call: the client's peak resident growth is reported too.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include "../server/reportserver/tests/server_harness.h"
#include "rate_collector.h"

extern "C" {
int KyConnectEx(const char* host, int port);
int KyDisconnect(int conn);
int KyInit(int conn);
int KyQuit(int conn);
int KysOut(int conn, const char* field, const char* text);
int KyEndPage(int conn);
}

namespace {

constexpr int kCalls = 1000000;

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_NetclientKysOut(benchmark::State& state) {
  paxtest::TempHome home;
  rsvtest::Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES}, REPORTSERVER_PROGRAM);
  if (!server.ready()) {
    state.SkipWithError("server did not start");
    return;
  }
  long before = MaxRssKb();
  for (auto _ : state) {
    int c = KyConnectEx("127.0.0.1", server.port());
    KyInit(c);
    for (int i = 0; i < kCalls; ++i) KysOut(c, "FIELD", "some field data 0123456789");
    KyEndPage(c);
    KyQuit(c);
    KyDisconnect(c);
  }
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(kCalls) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
  state.counters["client_peak_growth_MB"] = static_cast<double>(MaxRssKb() - before) / 1024;
}

void BM_StraightKysOut(benchmark::State& state) {
  void* lib = dlopen(SERVER_TEST_MODULES "/libreportrt.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    state.SkipWithError("no stand-in");
    return;
  }
  auto out = reinterpret_cast<int (*)(int, const char*, const char*)>(dlsym(lib, "KysOut"));
  for (auto _ : state)
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(out(1, "FIELD", "some field data 0123456789"));
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(kCalls) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK(BM_NetclientKysOut)
    ->Iterations(1)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StraightKysOut)
    ->Iterations(1)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateCollector rates("calls_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintRatioHeader("calls/s");
  PrintRatioRow("KysOut, netclient / straight", rates.all["BM_NetclientKysOut"],
                rates.all["BM_StraightKysOut"]);
  benchmark::Shutdown();
  return 0;
}

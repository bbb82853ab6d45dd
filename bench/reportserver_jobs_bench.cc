// The report server: 1,000 three-page PostScript jobs (kind XEROX, spool method 2, the spool
// file returned to the client) over one loopback connection, beside the same jobs printed
// directly in this process through printapi (the floor: what the server adds is the
// protocol, the child process and the returned file): first in alternated rounds of 1,000 jobs
// a side, by the clock and per CPU second (the served side's CPU is the client's and the
// serving process's), the served jobs made as an application makes them, through
// libnetclient's calls (its buffered field outputs; the returned file written to the client's
// file), and, beside them, by the tests' client sending one packet a call; then as Google
// Benchmark rows (the tests' client), jobs per second and the ratio served / direct. And a 1 GB returned file (stand-in print API, client on "another host",
// fileMode 1): the serving process's peak resident size must stay flat (streamed), reported
// beside the file's size. And 64 clients at once with 1,000 short jobs each, every returned
// file checked by content. The server runs from a private install without libreportrt.so, so
// it binds printapi.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "../server/reportserver/tests/server_harness.h"
#include "driverbinding/driver_binding.h"
#include "child_run.h"
#include "rate_collector.h"

namespace {

using rsvtest::Client;
using rsvtest::Server;

const char kForm[] =
    "Page 2 0 0 0 0 0 1 1 \"JOB\" \"\" 0 0 0\r\n"
    "Field 1 TITLE 0 30 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\r\n"
    "Field 2 PAGENO 0 10 1 1 1 1 780 0 400 350 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\r\n";

struct Setup {
  paxtest::TempHome home;
  std::string program;
  Setup() {
    program = rsvtest::InstallWithoutReportWriter(home, REPORTSERVER_PROGRAM, PAXMERE_LIBRARY_DIR);
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=XEROX\nQZType=DP300\n[SpoolMode]\nMode=1\n"
                  "[PrintManage]\nSpoolMethod=2\n[PostScript]\nHanCodeType=2\n");
    home.WriteFile("JOB.FRM", kForm);
  }
};

Setup& S() {
  static Setup s;
  return s;
}

int Call(Client& c) { return c.Call(); }

// One three-page job over the connection, its spool file returned; the reply's bytes, or -1.
int64_t ServedJob(Client& c, const std::string& form) {
  c.Begin(1);
  Call(c);
  c.Begin(51).writeString("job.prn");
  Call(c);
  auto& f = c.Begin(3);
  f.writeString(form);
  f.writeInt(1);
  Call(c);
  for (int p = 1; p <= 3; ++p) {
    auto& a = c.Begin(5);
    a.writeString("TITLE");
    a.writeString("Report server page");
    Call(c);
    auto& b = c.Begin(5);
    b.writeString("PAGENO");
    b.writeString(std::to_string(p) + " / 3");
    Call(c);
    c.Begin(4);
    Call(c);
  }
  c.Begin(2).writeInt(1);
  if (c.Exchange() != 0) return -1;
  return c.reply.available();
}

// The file a served job's KyQuit returned (its reply after ServedJob), "" when it has none.
std::string ReturnedFile(Client& c) {
  std::string data;
  c.ctx.Protect([&] {
    c.reply.readInt();  // the status
    int32_t size = c.reply.readInt();
    if (size <= 0 || size != c.reply.available()) return;
    data.resize(static_cast<size_t>(size));
    c.reply.readFully(reinterpret_cast<uint8_t*>(data.data()), 0, data.size());
  });
  return data;
}

// libnetclient's calls, loaded as a library of its own (its exports carry the print API's
// names, which printapi's must not meet in one scope).
struct NetClient {
  void* lib = nullptr;
  int (*connect)(const char*, int) = nullptr;
  int (*disconnect)(int) = nullptr;
  int (*init)(int) = nullptr;
  int (*quit)(int) = nullptr;
  int (*set_form)(int, const char*, int) = nullptr;
  int (*end_page)(int) = nullptr;
  int (*s_out)(int, const char*, const char*) = nullptr;
  int (*spool_name)(int, const char*) = nullptr;
  int (*get_pid)(int) = nullptr;
  NetClient() {
    lib = dlopen(PAXMERE_LIBRARY_DIR "/libnetclient.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto bind = [&](auto& fn, const char* name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name)); };
    bind(connect, "KyConnectEx");
    bind(disconnect, "KyDisconnect");
    bind(init, "KyInit");
    bind(quit, "KyQuit");
    bind(set_form, "KySetForm");
    bind(end_page, "KyEndPage");
    bind(s_out, "KysOut");
    bind(spool_name, "KySetSpoolFileName2");
    bind(get_pid, "KyGetPID");
  }
  bool ok() const {
    return connect && disconnect && init && quit && set_form && end_page && s_out && spool_name && get_pid;
  }
};

// The job through libnetclient: KyQuit answers the returned file's size, written to local.
int ClientJob(NetClient& n, int conn, const std::string& form, const std::string& local) {
  n.init(conn);
  n.spool_name(conn, local.c_str());
  n.set_form(conn, form.c_str(), 1);
  for (int p = 1; p <= 3; ++p) {
    n.s_out(conn, "TITLE", "Report server page");
    n.s_out(conn, "PAGENO", (std::to_string(p) + " / 3").c_str());
    n.end_page(conn);
  }
  return n.quit(conn);
}

// The same job through printapi in this process (bound with kyd::KyLoadDriver(2)).
void DirectJob(const std::string& form, const std::string& spool) {
  int h = kyd::KyInit();
  kyd::KySetSpoolFileName2(h, spool.c_str());
  kyd::KySetForm(h, form.c_str(), 1);
  for (int p = 1; p <= 3; ++p) {
    kyd::KysOut(h, "TITLE", "Report server page");
    kyd::KysOut(h, "PAGENO", (std::to_string(p) + " / 3").c_str());
    kyd::KyEndPage(h);
  }
  kyd::KyQuit(h);
}

void BM_ServedJobs(benchmark::State& state) {
  Server server(S().home, {}, {"PAXMERE_MODULE_PATH="}, S().program);
  if (!server.ready()) {
    state.SkipWithError("server did not start");
    return;
  }
  Client c(server.port());
  const std::string form = S().home.Path("JOB.FRM");
  int64_t bytes = 0;
  for (auto _ : state) {
    int64_t n = ServedJob(c, form);
    if (n < 0) {
      state.SkipWithError("exchange failed");
      return;
    }
    bytes += n;
  }
  state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["bytes_per_job"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_DirectJobs(benchmark::State& state) {
  setenv("PAXMERE_HOME", S().home.dir().c_str(), 1);
  kyd::KyLoadDriver(2);
  const std::string form = S().home.Path("JOB.FRM"), spool = S().home.Path("direct.prn");
  for (auto _ : state) DirectJob(form, spool);
  kyd::KyFreeDriver();
  state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

double CpuSecondsOf(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuSecondsOf(u);
}
// User and system time of a running process (all its threads), from /proc.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Rounds of 1,000 jobs a side, alternated (the side that goes first turns every round): served
// through libnetclient, served by the tests' client, and direct; each side by the clock and by
// its CPU time: the client's and the serving process's for the served jobs, this process's for
// the direct ones.
void AlternatedServedAndDirect(int rounds, int jobs) {
  NetClient net;
  Server server(S().home, {}, {"PAXMERE_MODULE_PATH="}, S().program);
  if (!server.ready() || !net.ok()) {
    std::printf("served / direct: the server did not start or libnetclient did not load\n");
    return;
  }
  Client c(server.port());
  c.Begin(0);
  const pid_t child = c.Call();
  const int conn = net.connect("127.0.0.1", server.port());
  const std::string form = S().home.Path("JOB.FRM"), spool = S().home.Path("direct.prn"),
                    local = S().home.Path("client.prn");
  setenv("PAXMERE_HOME", S().home.dir().c_str(), 1);
  kyd::KyLoadDriver(2);
  const pid_t client_child = net.get_pid(conn);
  // Both roads warm: libraries loaded, files in the page cache.
  ServedJob(c, form);
  const std::string served_file = ReturnedFile(c);
  const int client_bytes = ClientJob(net, conn, form, local);
  DirectJob(form, spool);
  // Equal work: the served jobs' files are the direct job's, byte for byte.
  const std::string direct_file = paxtest::ReadAll(spool), client_file = paxtest::ReadAll(local);
  std::printf("outputs: served %zu bytes (libnetclient %d, written to its file), direct %zu bytes, "
              "%s\n",
              served_file.size(), client_bytes, direct_file.size(),
              served_file == direct_file && client_file == direct_file ? "the same" : "DIFFERENT");
  enum Side { kNet, kHarness, kDirect };
  std::vector<ChildRun> runs[3];
  std::vector<double> client_ms[3], serving_ms[3];
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 3; ++i) {
      const Side side = static_cast<Side>((i + r) % 3);
      const pid_t serving = side == kNet ? client_child : side == kHarness ? child : -1;
      ChildRun run;
      const double cpu0 = SelfCpuSeconds(), child0 = serving > 0 ? ProcessCpuSeconds(serving) : 0;
      auto t0 = std::chrono::steady_clock::now();
      bool ok = true;
      for (int j = 0; j < jobs && ok; ++j) {
        if (side == kNet)
          ok = ClientJob(net, conn, form, local) > 0;
        else if (side == kHarness)
          ok = ServedJob(c, form) >= 0;
        else
          DirectJob(form, spool);
      }
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const double own = SelfCpuSeconds() - cpu0;
      const double served = serving > 0 ? ProcessCpuSeconds(serving) - child0 : 0;
      run.cpuSeconds = own + served;
      client_ms[side].push_back(own * 1000 / jobs);
      serving_ms[side].push_back(served * 1000 / jobs);
      run.status = ok ? 0 : 1;
      runs[side].push_back(run);
    }
  }
  net.disconnect(conn);
  kyd::KyFreeDriver();
  PrintChildRatioHeader("jobs");
  const char* names[2] = {"served (libnetclient) / direct", "served (one packet a call) / direct"};
  for (int side : {kNet, kHarness}) {
    char label[96];
    std::snprintf(label, sizeof label, "%d three-field jobs, %s", jobs, names[side]);
    PrintChildRatioRow(label, runs[side], runs[kDirect], jobs, "jobs");
    std::vector<double> wall, cpu;
    for (size_t i = 0; i < runs[side].size() && i < runs[kDirect].size(); ++i) {
      wall.push_back(runs[side][i].seconds / runs[kDirect][i].seconds);
      cpu.push_back(runs[side][i].cpuSeconds / runs[kDirect][i].cpuSeconds);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    if (!wall.empty())
      std::printf("%-40s as times: wall min %.2f median %.2f | CPU min %.2f median %.2f "
                  "(target <= 1.2)\n",
                  "", wall.front(), wall[wall.size() / 2], cpu.front(), cpu[cpu.size() / 2]);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::printf("%-40s CPU ms a job (median): libnetclient %.3f + serving %.3f, one packet a call "
              "%.3f + serving %.3f, direct %.3f\n",
              "", median(client_ms[kNet]), median(serving_ms[kNet]), median(client_ms[kHarness]),
              median(serving_ms[kHarness]), median(client_ms[kDirect]));
}

long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void BM_ReturnedGigabyte(benchmark::State& state) {
  const long long size = 1LL << 30;
  Server server(S().home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES}, REPORTSERVER_PROGRAM);
  if (!server.ready()) {
    state.SkipWithError("server did not start");
    return;
  }
  long peak = 0, client_peak_growth = 0;
  for (auto _ : state) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Client c(server.port(), "127.0.0.2");
    c.Begin(0);
    pid_t child = c.Call();
    c.Begin(1);
    Call(c);
    auto& f = c.Begin(3);
    f.writeString("F.FRM");
    f.writeInt(1);
    Call(c);
    auto& o = c.Begin(5);
    o.writeString("SIZE");
    o.writeString(std::to_string(size));
    Call(c);
    c.Begin(2).writeInt(1);
    c.Exchange();
    long long got = 0;
    std::vector<uint8_t> piece(1 << 16);
    c.ctx.Protect([&] {
      c.reply.readInt();  // the status
      int64_t announced = c.reply.readInt();
      if (announced == -1) {
        int64_t hi = c.reply.readInt();
        announced = hi * 4294967296LL + static_cast<uint32_t>(c.reply.readInt());
      }
      if (announced != size || c.reply.available() != 0) return;  // must be streamed
      while (got < size) {
        size_t n = static_cast<size_t>(std::min<long long>(size - got, static_cast<long long>(piece.size())));
        c.din().readFully(piece.data(), 0, n);
        got += static_cast<long long>(n);
      }
    });
    peak = PeakKb(child);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    client_peak_growth = after.ru_maxrss - before.ru_maxrss;
    if (got != size) state.SkipWithError("file incomplete");
  }
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
  state.counters["server_peak_MB"] = static_cast<double>(peak) / 1024;
  state.counters["client_peak_growth_MB"] = static_cast<double>(client_peak_growth) / 1024;
  state.counters["server_peak_per_file"] = static_cast<double>(peak) * 1024 / static_cast<double>(size);
}

// 64 clients at once, 1,000 short jobs each (stand-in print API, client on "another host"):
// every returned file must be its own job's (size and byte), the server must stay up.
void BM_ConcurrentClients(benchmark::State& state) {
  constexpr int kClients = 64, kJobs = 1000;
  Server server(S().home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES}, REPORTSERVER_PROGRAM);
  if (!server.ready()) {
    state.SkipWithError("server did not start");
    return;
  }
  std::atomic<int> bad{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
      threads.emplace_back([&, t] {
        Client c(server.port(), "127.0.0.2");
        const std::string letter(1, static_cast<char>('A' + t % 26));
        for (int n = 0; n < kJobs; ++n) {
          c.Begin(1);
          if (c.Call() <= 0) { ++bad; return; }
          auto& f = c.Begin(3);
          f.writeString("F.FRM");
          f.writeInt(1);
          c.Call();
          const int size = 100 + (t * 131 + n * 17) % 3000;
          auto& b = c.Begin(5);
          b.writeString("BYTE");
          b.writeString(letter);
          c.Call();
          auto& z = c.Begin(5);
          z.writeString("SIZE");
          z.writeString(std::to_string(size));
          c.Call();
          c.Begin(2).writeInt(1);
          int32_t status = -1, got = -1;
          std::string data;
          if (c.Exchange() != 0) { ++bad; return; }
          c.ctx.Protect([&] {
            status = c.reply.readInt();
            got = c.reply.readInt();
            data.resize(static_cast<size_t>(c.reply.available()));
            c.reply.readFully(reinterpret_cast<uint8_t*>(data.data()), 0, data.size());
          });
          if (status != 0 || got != size || data != std::string(static_cast<size_t>(size), letter[0])) ++bad;
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  if (bad.load() != 0) state.SkipWithError("a job's file was wrong or lost");
  state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(kClients) * kJobs,
                                                    benchmark::Counter::kIsRate);
  state.counters["children_left"] = server.WaitNoChildren();
}

BENCHMARK(BM_ServedJobs)
    ->Iterations(1000)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DirectJobs)
    ->Iterations(1000)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReturnedGigabyte)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConcurrentClients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // PAXMERE_BENCH_ROUNDS=0 leaves the alternated rounds out (the Google Benchmark rows only);
  // PAXMERE_BENCH_JOBS sets the jobs a side a round (1,000), fewer for a profile.
  const char* rounds = getenv("PAXMERE_BENCH_ROUNDS");
  const int n = rounds ? atoi(rounds) : 5;
  const char* jobs = getenv("PAXMERE_BENCH_JOBS");
  if (n > 0) AlternatedServedAndDirect(n, jobs ? atoi(jobs) : 1000);
  RateCollector rates("jobs_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintRatioHeader("jobs/s");
  PrintRatioRow("three-page jobs, served / direct", rates.all["BM_ServedJobs"],
                rates.all["BM_DirectJobs"]);
  benchmark::Shutdown();
  return 0;
}

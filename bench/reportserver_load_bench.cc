// The report server under load and attack, on 127.0.0.1 (a load test, not a timed peer
// comparison): 256 good clients x 1,000 short jobs (KyInit, KySetForm, the file's size and
// byte, KyQuit with the file returned; stand-in print API), each client from an address of
// its own (127.0.1.1 on) and LOAD_BATCH (50) jobs a connection, a new connection after a
// failed job, while 64 idle peers from
// 127.0.0.1 connect and send nothing (each
// connects again as soon as the server closes it), and a serving process is killed every
// 10 s. Every job must come back whole (its own size and byte) or fail with a status that
// names why (the client's stream error); none may be lost or mixed, and the listener's and
// the serving processes' memory must stay flat. LOAD_CLIENTS and LOAD_JOBS make it smaller.
// The settings are the defaults but MaxConnectionsPerPeer=32, so the idle peers' host holds
// at most half the places.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "../server/reportserver/tests/server_harness.h"

namespace {

using rsvtest::Client;
using rsvtest::Server;

int EnvInt(const char* name, int def) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : def;
}

long StatusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(strlen(key)));
  return -1;
}

// The resident memory of the serving processes, in KiB, and their number.
std::pair<long, int> ChildrenKb(pid_t server) {
  long sum = 0;
  int n = 0;
  for (pid_t c : rsvtest::ChildPidsOf(server)) {
    long kb = StatusKb(c, "VmRSS:");
    if (kb > 0) sum += kb, ++n;
  }
  return {sum, n};
}

struct Tally {
  std::atomic<long> whole{0}, mixed{0}, failed{0};
  std::mutex lock;
  std::map<std::string, long> reasons;
  void Failed(const std::string& why) {
    ++failed;
    std::lock_guard<std::mutex> g(lock);
    ++reasons[why.empty() ? "(no text)" : why];
  }
};

// One job on the client's connection; the reply's file must be this job's. False when the
// connection failed (the failure counted with its reason).
bool RunJob(Client& c, int client, int job, Tally& t) {
  if (!c.connected()) {
    t.Failed("connect() failed");
    return false;
  }
  const char letter = static_cast<char>('A' + (client * 7 + job) % 26);
  const int size = 100 + (client * 131 + job * 17) % 3000;
  auto step = [&](int status) {
    if (status == Client::kNoReply) t.Failed(c.ctx.message());
    return status != Client::kNoReply;
  };
  c.Begin(1);
  if (!step(c.Call())) return false;
  auto& f = c.Begin(3);
  f.writeString("F.FRM");
  f.writeInt(1);
  if (!step(c.Call())) return false;
  auto& b = c.Begin(5);
  b.writeString("BYTE");
  b.writeString(std::string(1, letter));
  if (!step(c.Call())) return false;
  auto& z = c.Begin(5);
  z.writeString("SIZE");
  z.writeString(std::to_string(size));
  if (!step(c.Call())) return false;
  c.Begin(2).writeInt(1);
  int32_t status = -1, got = -1;
  std::string data;
  int code = c.Exchange();
  if (code == 0)
    code = c.ctx.Protect([&] {
      status = c.reply.readInt();
      got = c.reply.readInt();
      data.resize(static_cast<size_t>(c.reply.available()));
      c.reply.readFully(reinterpret_cast<uint8_t*>(data.data()), 0, data.size());
    });
  if (code != 0) {
    t.Failed(c.ctx.message());
    return false;
  }
  if (status != 0) {
    t.Failed("KyQuit status " + std::to_string(status));
    return true;
  }
  if (got == size && data == std::string(static_cast<size_t>(size), letter))
    ++t.whole;
  else
    ++t.mixed;
  return true;
}

// A client's jobs, batch jobs a connection.
void RunClient(int port, int client, int jobs, int batch, Tally& t) {
  const std::string source =
      "127.0." + std::to_string(1 + client / 250) + "." + std::to_string(1 + client % 250);
  for (int j = 0; j < jobs;) {
    Client c(port, source.c_str());
    for (int n = 0; n < batch && j < jobs; ++n)
      if (!RunJob(c, client, j++, t)) break;
  }
}

void BM_LoadWithIdlePeersAndKills(benchmark::State& state) {
  const int clients = EnvInt("LOAD_CLIENTS", 256), jobs = EnvInt("LOAD_JOBS", 1000);
  const int batch = EnvInt("LOAD_BATCH", 50);
  constexpr int kIdlePeers = 64;
  paxtest::TempHome home;
  home.WriteIni("QZREPORT.INI", "[ReportServer]\nMaxConnectionsPerPeer=32\n");
  home.WriteFile("F.FRM", "Page 2 0 0 0 0 0 1 1 \"JOB\" \"\" 0 0 0\r\n");
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES}, REPORTSERVER_PROGRAM);
  if (!server.ready()) {
    state.SkipWithError("server did not start");
    return;
  }
  Tally t;
  std::atomic<bool> done{false};
  std::atomic<long> idle_connects{0}, kills{0};
  long listener_kb_start = 0, children_kb_start = 0, children_start = 0;
  long listener_kb_end = 0, children_kb_end = 0, children_end = 0, children_kb_max = 0;
  for (auto _ : state) {
    // The idle peers: connect, send nothing, wait for the server to close, connect again.
    std::vector<std::thread> idle;
    for (int i = 0; i < kIdlePeers; ++i)
      idle.emplace_back([&] {
        while (!done) {
          Client peer(server.port());
          ++idle_connects;
          if (!peer.connected() || peer.Closed()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
    std::thread killer([&] {
      std::mt19937 rng(1);
      while (!done) {
        for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done) break;
        std::vector<pid_t> children = rsvtest::ChildPidsOf(server.pid());
        if (children.empty()) continue;
        if (kill(children[rng() % children.size()], SIGKILL) == 0) ++kills;
        auto [kb, n] = ChildrenKb(server.pid());
        if (kb > children_kb_max) children_kb_max = kb;
        // A line per kill, so a long run shows where it stands.
        fprintf(stderr, "load: %ld whole, %ld failed, %ld mixed; %d serving (%ld MB), listener %ld KB\n",
                t.whole.load(), t.failed.load(), t.mixed.load(), n, kb / 1024,
                StatusKb(server.pid(), "VmRSS:"));
      }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    listener_kb_start = StatusKb(server.pid(), "VmRSS:");
    std::tie(children_kb_start, children_start) = ChildrenKb(server.pid());
    std::vector<std::thread> good;
    for (int c = 0; c < clients; ++c)
      good.emplace_back([&, c] { RunClient(server.port(), c, jobs, batch, t); });
    for (auto& th : good) th.join();
    listener_kb_end = StatusKb(server.pid(), "VmRSS:");
    std::tie(children_kb_end, children_end) = ChildrenKb(server.pid());
    done = true;
    killer.join();
    for (auto& th : idle) th.join();
  }
  const long total = static_cast<long>(clients) * jobs;
  const long lost = total - t.whole - t.mixed - t.failed;
  state.counters["jobs"] = static_cast<double>(total);
  state.counters["whole"] = static_cast<double>(t.whole);
  state.counters["failed_named"] = static_cast<double>(t.failed);
  state.counters["mixed"] = static_cast<double>(t.mixed);
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(t.whole), benchmark::Counter::kIsRate);
  state.counters["kills"] = static_cast<double>(kills);
  state.counters["idle_connects"] = static_cast<double>(idle_connects);
  state.counters["listener_MB_start"] = listener_kb_start / 1024.0;
  state.counters["listener_MB_end"] = listener_kb_end / 1024.0;
  state.counters["children_start"] = static_cast<double>(children_start);
  state.counters["children_MB_start"] = children_kb_start / 1024.0;
  state.counters["children_end"] = static_cast<double>(children_end);
  state.counters["children_MB_end"] = children_kb_end / 1024.0;
  state.counters["children_MB_max"] = children_kb_max / 1024.0;
  for (const auto& [why, n] : t.reasons) fprintf(stderr, "failed (%ld): %s\n", n, why.c_str());
  if (t.mixed != 0 || lost != 0) state.SkipWithError("a job was mixed or lost");
}

BENCHMARK(BM_LoadWithIdlePeersAndKills)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

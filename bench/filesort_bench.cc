// 10^6 records of 200 bytes sorted by a two-field key (a 10-byte text, then a LONG) through
// libfilesort.so (records appended to a sort object, then an index of both keys), beside
// std::stable_sort of record numbers over the same records in memory with the same keys, and
// GNU `sort -s` (one thread, C locale) over the records as text lines. Random, organ-pipe and
// equal-key inputs. Each contender runs in a child process of its own, so the peak resident
// memory (from wait4) is its own; the children hash the order they produced and the report
// says whether ours and std::stable_sort agree. Prints seconds, peak MiB and the ratios.
//
// Equal work beside `sort -s`, which reads, parses and writes 200 MB of lines: last, a table
// where ours also reads the records from a file and writes them sorted to another, in a child
// process, alternated round by round with `sort -s`, the ratios by the wall clock and per CPU
// second of each child, min and median.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "child_run.h"
#include "rate_collector.h"
#include "report/filesort.h"

extern char** environ;

namespace {

constexpr int kRecords = 1000000;
constexpr int kLength = 200;
constexpr int kKeyText = 10;

// The two key values of record i of an input shape.
void Keys(const std::string& shape, int i, char* text, int32_t* number) {
  uint32_t v;
  if (shape == "random") v = static_cast<uint32_t>((static_cast<uint64_t>(i) * 2654435761u) % 4000037);
  else if (shape == "organ-pipe") v = static_cast<uint32_t>(i < kRecords / 2 ? i : kRecords - i);
  else v = 7;  // equal
  uint32_t t = v / 1000;  // many records share a text; the number tells them apart
  for (int k = 5; k >= 0; --k, t /= 26) text[k] = static_cast<char>('A' + t % 26);
  memset(text + 6, ' ', kKeyText - 6);
  *number = static_cast<int32_t>(v % 1000) - 500;
}

void Record(const std::string& shape, int i, unsigned char* r) {
  Keys(shape, i, reinterpret_cast<char*>(r), reinterpret_cast<int32_t*>(r + kKeyText));
  memcpy(r + kKeyText + 4, &i, 4);
  for (int k = kKeyText + 8; k < kLength; ++k) r[k] = static_cast<unsigned char>('a' + (i + k) % 26);
}

int Compare(const unsigned char* a, const unsigned char* b) {
  int c = memcmp(a, b, kKeyText);
  if (c) return c;
  int32_t x, y;
  memcpy(&x, a + kKeyText, 4);
  memcpy(&y, b + kKeyText, 4);
  return x < y ? -1 : x > y ? 1 : 0;
}

struct Result {
  double cpu_seconds = 0;   // the child's user and system time
  double seconds = 0;       // the whole job
  double sort_seconds = 0;  // the sort alone (ours: the index; the peer: stable_sort)
  uint64_t order_hash = 0;
  long peak_kb = 0;
  int ok = 0;
  double process_seconds = 0;  // the parent's clock from the fork to the child's reaping
};

uint64_t Mix(uint64_t h, uint32_t v) { return (h ^ v) * 1099511628211ull; }

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Result OursChild(const std::string& shape) {
  Result r;
  auto t0 = std::chrono::steady_clock::now();
  FslObject* o = FslCreateObject(nullptr, kLength, 0);
  unsigned char rec[kLength];
  for (int i = 0; i < kRecords && o; ++i) {
    Record(shape, i, rec);
    if (!FslAddRecord(o, rec)) return r;
  }
  FslKeyDesc keys[2] = {};
  keys[0].type = DSL_STRING;
  keys[0].offset = 0;
  keys[0].dsplen = kKeyText;
  keys[1].type = DSL_LONG;
  keys[1].offset = kKeyText;
  keys[1].dsplen = 9;
  auto t1 = std::chrono::steady_clock::now();
  FslIndex* x = o ? FslCreateIndex(o, keys, 2) : nullptr;
  r.sort_seconds = Since(t1);
  r.seconds = Since(t0);
  if (!x || FslGetRecordCount(x) != kRecords) return r;
  uint64_t h = 14695981039346656037ull;
  for (int p = 0; p < kRecords; ++p) {
    uint32_t seq;
    memcpy(&seq, static_cast<const unsigned char*>(FslGetRecordOfIndex(x, p)) + kKeyText + 4, 4);
    h = Mix(h, seq);
  }
  r.order_hash = h;
  r.ok = 1;
  FslDeleteObject(o);
  return r;
}

Result StableSortChild(const std::string& shape) {
  Result r;
  auto t0 = std::chrono::steady_clock::now();
  std::vector<unsigned char> all(static_cast<size_t>(kRecords) * kLength);
  for (int i = 0; i < kRecords; ++i) Record(shape, i, all.data() + static_cast<size_t>(i) * kLength);
  std::vector<int32_t> order(kRecords);
  std::iota(order.begin(), order.end(), 0);
  auto t1 = std::chrono::steady_clock::now();
  const unsigned char* base = all.data();
  std::stable_sort(order.begin(), order.end(), [base](int32_t a, int32_t b) {
    return Compare(base + static_cast<size_t>(a) * kLength, base + static_cast<size_t>(b) * kLength) < 0;
  });
  r.sort_seconds = Since(t1);
  r.seconds = Since(t0);
  uint64_t h = 14695981039346656037ull;
  for (int32_t i : order) h = Mix(h, static_cast<uint32_t>(i));
  r.order_hash = h;
  r.ok = 1;
  return r;
}

// Runs fn in a child process and returns its result with the child's own peak memory.
template <typename Fn>
Result InChild(Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Result r = fn();
    ssize_t w = write(fds[1], &r, sizeof r);
    _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  Result r;
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = Result{};
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.process_seconds = Since(t0);
  r.peak_kb = usage.ru_maxrss;
  r.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return r;
}

std::string g_dir;

// The records as a file of 200-byte records, for the job that reads and writes them.
std::string RecordFile(const std::string& shape) {
  std::string path = g_dir + "/" + shape + ".bin";
  FILE* f = fopen(path.c_str(), "w");
  unsigned char rec[kLength];
  for (int i = 0; f && i < kRecords; ++i) {
    Record(shape, i, rec);
    fwrite(rec, 1, kLength, f);
  }
  if (f) fclose(f);
  return path;
}

// The equal-work job: the records read from `in`, sorted, and written in order to `out`.
Result OursFileChild(const std::string& in, const std::string& out) {
  Result r;
  auto t0 = std::chrono::steady_clock::now();
  FILE* f = fopen(in.c_str(), "r");
  FslObject* o = f ? FslCreateObject(nullptr, kLength, 0) : nullptr;
  unsigned char rec[kLength];
  while (o && fread(rec, 1, kLength, f) == static_cast<size_t>(kLength))
    if (!FslAddRecord(o, rec)) return r;
  if (f) fclose(f);
  FslKeyDesc keys[2] = {};
  keys[0].type = DSL_STRING;
  keys[0].offset = 0;
  keys[0].dsplen = kKeyText;
  keys[1].type = DSL_LONG;
  keys[1].offset = kKeyText;
  keys[1].dsplen = 9;
  FslIndex* x = o ? FslCreateIndex(o, keys, 2) : nullptr;
  if (!x || FslGetRecordCount(x) != kRecords) return r;
  FILE* w = fopen(out.c_str(), "w");
  if (!w) return r;
  for (int p = 0; p < kRecords; ++p)
    if (fwrite(FslGetRecordOfIndex(x, p), 1, kLength, w) != static_cast<size_t>(kLength)) return r;
  r.ok = fclose(w) == 0;
  r.seconds = Since(t0);
  FslDeleteObject(o);
  return r;
}

// The records as text lines: the key text, a tab, the number, a tab, the rest, 200 bytes with
// the line end.
std::string TextFile(const std::string& shape) {
  std::string path = g_dir + "/" + shape + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  unsigned char rec[kLength];
  for (int i = 0; i < kRecords; ++i) {
    Record(shape, i, rec);
    int32_t number;
    memcpy(&number, rec + kKeyText, 4);
    char line[kLength + 1];
    int n = snprintf(line, sizeof line, "%.*s\t%d\t%07d\t", kKeyText, reinterpret_cast<char*>(rec), number, i);
    memcpy(line + n, rec + kKeyText + 8, static_cast<size_t>(kLength - 1 - n));
    line[kLength - 1] = '\n';
    fwrite(line, 1, kLength, f);
  }
  fclose(f);
  return path;
}

Result GnuSort(const std::string& file) {
  std::vector<std::string> argv = {"sort", "-s", "--parallel=1", "-t", "\t", "-k1,1", "-k2,2n",
                                   "-T", g_dir, "-o", g_dir + "/sorted.txt", file};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Result r;
  pid_t pid = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, "sort", nullptr, nullptr, args.data(), envp.data()) != 0) return r;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.seconds = r.sort_seconds = Since(t0);
  r.peak_kb = usage.ru_maxrss;
  r.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

std::map<std::string, std::vector<Result>> g_results;  // every repetition, in order

void Run(benchmark::State& state, const std::string& who, const std::string& shape) {
  for (auto _ : state) {
    Result r;
    if (who == "filesort") r = InChild([&] { return OursChild(shape); });
    else if (who == "stable_sort") r = InChild([&] { return StableSortChild(shape); });
    else r = GnuSort(TextFile(shape));
    if (!r.ok) state.SkipWithError("the sort failed");
    state.SetIterationTime(r.seconds);
    g_results[who + "/" + shape].push_back(r);
  }
  const Result& r = g_results[who + "/" + shape].back();
  state.counters["sort_s"] = r.sort_seconds;
  state.counters["peak_MiB"] = static_cast<double>(r.peak_kb) / 1024.0;
}

const char* const kShapes[] = {"random", "organ-pipe", "equal"};

// Rates (1 / seconds) of every repetition of one side: the whole job or the sort alone.
std::vector<double> Rates(const std::string& key, bool sort_only) {
  std::vector<double> out;
  for (const Result& r : g_results[key]) {
    double s = sort_only ? r.sort_seconds : r.seconds;
    out.push_back(s > 0 ? 1 / s : 0);
  }
  return out;
}
const char* const kWho[] = {"filesort", "stable_sort", "gnu_sort"};

ChildRun AsChildRun(const Result& r) {
  ChildRun c;
  // A forked side's wall time runs as a spawned one's does: from the fork to the reaping.
  c.seconds = r.process_seconds > 0 ? r.process_seconds : r.seconds;
  c.cpuSeconds = r.cpu_seconds, c.peakKb = r.peak_kb;
  c.status = r.ok ? 0 : 1;
  return c;
}

// Reading, sorting and writing the same records on both sides, alternated round by round.
void EqualWorkTable() {
  PrintChildRatioHeader("jobs, read + sort + write 200 MB, alternated");
  for (const char* shape : kShapes) {
    const std::string bin = RecordFile(shape), text = TextFile(shape);
    std::vector<ChildRun> ours, peer;
    for (int round = 0; round < 5; ++round) {
      ours.push_back(AsChildRun(InChild([&] { return OursFileChild(bin, g_dir + "/ours.bin"); })));
      peer.push_back(AsChildRun(GnuSort(text)));
      std::remove((g_dir + "/ours.bin").c_str());
      std::remove((g_dir + "/sorted.txt").c_str());
    }
    PrintChildRatioRow((std::string(shape) + ", filesort / sort -s").c_str(), ours, peer, 1, "jobs");
    std::remove(bin.c_str());
    std::remove(text.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/filesortbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  setenv("TMPDIR", g_dir.c_str(), 1);
  setenv("PAXMERE_HOME", g_dir.c_str(), 1);
  for (const char* shape : kShapes)
    for (const char* who : kWho) {
      std::string s = shape, w = who;
      benchmark::RegisterBenchmark((w + "/" + s).c_str(),
                                   [w, s](benchmark::State& st) { Run(st, w, s); })
          ->Iterations(1)
          ->Repetitions(kRatioRepeats)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-12s %-12s %9s %9s %9s   %s\n", "input", "", "total s", "sort s", "peak MiB",
              "(last repetition)");
  for (const char* shape : kShapes) {
    for (const char* who : kWho) {
      auto it = g_results.find(std::string(who) + "/" + shape);
      if (it == g_results.end() || it->second.empty()) continue;
      const Result& r = it->second.back();
      std::printf("%-12s %-12s %9.2f %9.2f %9.0f\n", shape, who, r.seconds, r.sort_seconds, r.peak_kb / 1024.0);
    }
    const std::vector<Result>& ours = g_results[std::string("filesort/") + shape];
    const std::vector<Result>& stable = g_results[std::string("stable_sort/") + shape];
    bool same = !ours.empty() && ours.size() == stable.size();
    for (size_t i = 0; same && i < ours.size(); ++i)
      same = ours[i].order_hash == stable[i].order_hash;
    if (!ours.empty() && !stable.empty())
      std::printf("%-12s same order as std::stable_sort: %s\n", shape, same ? "yes" : "NO");
  }
  // Rates: above 1, ours is faster.
  PrintRatioHeader("1/s");
  for (const char* shape : kShapes) {
    std::string s = shape;
    PrintRatioRow((s + ", index / stable_sort").c_str(), Rates("filesort/" + s, true),
                  Rates("stable_sort/" + s, true));
    PrintRatioRow((s + ", whole job / sort -s").c_str(), Rates("filesort/" + s, false),
                  Rates("gnu_sort/" + s, false));
  }
  EqualWorkTable();
  std::string rm = "rm -rf '" + g_dir + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}

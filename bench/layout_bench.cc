// The report layout through the test back-end (libtestout.so, loaded by path as printapi loads
// a back-end; trace off, no page images): one page of N Records of 20 fields and 30 lines,
// and a table of N rows whose code column merges every four rows (5 rules a row, so 2,000
// rows are 10,000 lines). Reports the time per page, the time per Record (flat when the cost
// grows linearly with the Records) and the peak resident size of each case, measured in that
// case (with its growth over what was resident at its start). There is no outside peer for
// a report layout; the smallest size of each case is the baseline of the growth figure.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Backend {
  void* lib = nullptr;
  int (*from1A)(int, char*) = nullptr;
  int (*AllocInitialize)(const char*) = nullptr;
  int (*DeAlloc)() = nullptr;
  int (*InitPrinter)(int, void*) = nullptr;
  int (*Start_End_Signal)(int) = nullptr;
  int (*PM_SetSpoolFileName)(const char*) = nullptr;
  int (*GetStatus)() = nullptr;
  bool Load() {
    char exe[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "";
    dir = dir.substr(0, dir.rfind('/'));
    lib = dlopen((dir + "/../lib/paxmere/libtestout.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto sym = [&](auto* fn, const char* name) {
      *fn = reinterpret_cast<std::remove_reference_t<decltype(*fn)>>(dlsym(lib, name));
      return *fn != nullptr;
    };
    return sym(&from1A, "from1A") && sym(&AllocInitialize, "AllocInitialize") &&
           sym(&DeAlloc, "DeAlloc") && sym(&InitPrinter, "InitPrinter") &&
           sym(&Start_End_Signal, "Start_End_Signal") &&
           sym(&PM_SetSpoolFileName, "PM_SetSpoolFileName") && sym(&GetStatus, "GetStatus");
  }
  int Send(std::string text) {
    text += "\r\n";
    from1A(static_cast<int>(text.size()), text.data());
    return GetStatus();
  }
};

Backend& B() {
  static Backend b;
  return b;
}

// The peak resident size of one case, measured in that case: freed memory goes back to the
// system first, the kernel's high-water mark is reset to what is resident now ("5" to
// /proc/self/clear_refs), and the mark is read when the case ends. Without the reset the mark
// would be the whole process's, the largest case's for every later case. Growth is that peak
// less what was resident when the case began.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

struct PeakWindow {
  long start_kb = -1;
  bool reset = false;
  PeakWindow() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    reset = clear.good();
    start_kb = StatusKb("VmRSS:");
  }
  void Report(benchmark::State& state) const {
    long peak = StatusKb("VmHWM:");
    if (!reset) peak = -1;  // a process-wide figure would not be this case's
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
    state.counters["grown_kb"] = static_cast<double>(peak < 0 ? -1 : peak - start_kb);
  }
};

std::string Home() {
  char dir[] = "/tmp/paxbench-XXXXXX";
  const char* made = mkdtemp(dir);
  return made ? made : "/tmp";
}

std::string Q(const std::string& s) { return "\"" + s + "\""; }

std::string FieldLine(const std::string& name, int keta, int x, int y, int flags = 0) {
  std::vector<std::string> tok(70, "0");
  tok[0] = "Field", tok[1] = "1", tok[2] = name, tok[4] = std::to_string(keta);
  tok[5] = tok[6] = tok[7] = tok[8] = "1";
  tok[9] = std::to_string(x + 29 * keta), tok[11] = std::to_string(x), tok[12] = std::to_string(y);
  tok[13] = "105", tok[25] = tok[26] = tok[27] = Q(""), tok[28] = Q("1"), tok[29] = "-1";
  tok[36] = Q(""), tok[64] = Q(""), tok[66] = std::to_string(flags), tok[68] = Q("");
  std::string out;
  for (const std::string& t : tok) out += (out.empty() ? "" : " ") + t;
  return out + "\r\n";
}

std::string LineLine(int x1, int y1, int x2, int y2) {
  return "Line 1 2 0 " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
         " " + std::to_string(y2) + " 0 \"1\" 0 0\r\n";
}

std::string SubFormLine(const std::string& name, int x1, int y1, int x2, int y2) {
  return "SubForm " + Q(name) + " " + std::to_string(x1) + " " + std::to_string(y1) + " " +
         std::to_string(x2) + " " + std::to_string(y2) +
         " 1 0 0 \"\" 0 0 0 0 0 -1 2 0 -1 2 0 -1 2 0 -1 2 0 0\r\n";
}

std::string RecordLine(const std::string& name, int x2, int y2) {
  return "Record " + Q(name) + " 0 0 " + std::to_string(x2) + " " + std::to_string(y2) +
         " 0 0 0 0 \"\" 0 0 0 0 0 -1 2 0 -1 2 0 -1 2 0 -1 2 0 10 0 0\r\n";
}

// A Record 100 high holding 20 fields in two rows and 30 rules.
std::string RecordsForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Bench\"\r\n";
  f += SubFormLine("S", 0, 100, 3200, 4600);
  f += RecordLine("R", 3200, 100);
  for (int i = 0; i < 20; ++i)
    f += FieldLine("F" + std::to_string(i), 4, 10 + (i % 10) * 300, 110 + (i / 10) * 45);
  for (int i = 0; i < 20; ++i) f += LineLine(i * 150 + 5, 100, i * 150 + 5, 200);
  for (int i = 0; i < 10; ++i) f += LineLine(i * 300, 150, i * 300 + 280, 150);
  return f;
}

// Rows 100 high: NAME | CODE | NOTE between four rules, and the row's bottom rule.
std::string TableForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Bench\"\r\n";
  f += SubFormLine("T", 100, 100, 1100, 4600);
  f += RecordLine("ROW", 1000, 100);
  f += FieldLine("NAME", 8, 150, 120);
  f += FieldLine("CODE", 6, 450, 120, 0x42);
  f += FieldLine("NOTE", 8, 750, 120);
  for (int x : {100, 400, 700, 1100}) f += LineLine(x, 100, x, 200);
  f += LineLine(100, 200, 1100, 200);
  return f;
}

struct Job {
  std::string home, form, spool;
  explicit Job(const std::string& text) {
    home = Home();
    setenv("PAXMERE_HOME", home.c_str(), 1);
    setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
    unsetenv("PAXMERE_TESTOUT_PBM");
    std::ofstream(home + "/QZREPORT.INI", std::ios::binary)
        << "[PrintManage]\r\nSpoolMethod=2\r\nPutIndexFile=0\r\n[SpoolMode]\r\nMode=1\r\n";
    form = home + "/BENCH.FRM";
    spool = home + "/BENCH.PRN";
    std::ofstream(form, std::ios::binary) << text;
    Backend& b = B();
    b.InitPrinter(0, nullptr);
    b.Start_End_Signal(0);
    b.PM_SetSpoolFileName(spool.c_str());
    b.AllocInitialize(form.c_str());
    b.Send("/{READ " + form + "}/");
    b.Send("/{MODE R}/");
  }
  ~Job() {
    B().Start_End_Signal(1);
    B().DeAlloc();
    std::string cleanup = "rm -rf '" + home + "'";
    if (system(cleanup.c_str()) != 0) perror("cleanup");
  }
};

void BM_RecordsPage(benchmark::State& state) {
  if (!B().lib && !B().Load()) return state.SkipWithError("libtestout.so not found");
  const int records = static_cast<int>(state.range(0));
  PeakWindow window;
  Job job(RecordsForm());
  Backend& b = B();
  std::vector<std::string> fdid;
  for (int i = 0; i < 20; ++i) fdid.push_back("/{FDID F" + std::to_string(i) + "}/");
  double ms = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    b.Send("/{SUBF S}/");
    for (int r = 0; r < records; ++r) {
      if (b.Send("/{RECS R 1}/") != 0) return state.SkipWithError("RECS failed");
      for (int i = 0; i < 20; ++i) {
        b.Send(fdid[static_cast<size_t>(i)]);
        b.Send(std::to_string(r % 10000));
      }
    }
    b.Send("/{EOFD}/");
    ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double pages = static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = ms / pages;
  state.counters["us_per_record"] = ms * 1000 / pages / records;
  window.Report(state);
}

void BM_MergedTable(benchmark::State& state) {
  if (!B().lib && !B().Load()) return state.SkipWithError("libtestout.so not found");
  const int rows = static_cast<int>(state.range(0));
  PeakWindow window;
  Job job(TableForm());
  Backend& b = B();
  double ms = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    b.Send("/{SUBF T}/");
    for (int r = 0; r < rows; ++r) {
      b.Send("/{RECS ROW 1}/");
      b.Send("/{FDID NAME}/");
      b.Send("N" + std::to_string(r));
      if (r % 4 == 0) {
        b.Send("/{FDID CODE}/");
        b.Send("C" + std::to_string(r / 4));
      }
    }
    b.Send("/{EOFD}/");
    ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double pages = static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = ms / pages;
  state.counters["us_per_row"] = ms * 1000 / pages / rows;
  window.Report(state);
}

BENCHMARK(BM_RecordsPage)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergedTable)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

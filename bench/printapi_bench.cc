// Field calls through the print API as an application makes them: KyInit, KySetForm, KysOut
// for each of 200 fields, KyEndPage, for 2,000 pages, then KyQuit, with the test back-end as
// the printer (libtestout.so found under the name of a real back-end through the module
// override; trace and page images off, a RAW job to a file port). Reports field calls per
// second over the field calls alone (by the wall clock and per CPU second of the process) and
// over the whole job (page ends included). There is no
// outside peer that takes these calls; the floor beside it is the same job sent straight to
// the back-end's from1A (as printapi sends it: FDID, then the data line), in the same run,
// and the ratio print API / straight shows what the print API's own layer costs. A third job
// makes the invoice job's calls: 40 rows of 8 repeated fields through KysOutn a page.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "field_form.h"
#include "invoice_job.h"

#include "platform/module.h"
#include "printapi/printapi.h"
#include "rate_collector.h"

namespace {

namespace fs = std::filesystem;

using field_form::Form;
using field_form::kFields;
constexpr int kPages = 2000;
constexpr int kRepeats = 3;


struct Setup {
  std::string home, form, invoice, lib;
  std::string names[kFields], values[100][kFields];
  Setup() {
    char tmpl[] = "/tmp/printapi_benchXXXXXX";
    home = mkdtemp(tmpl);
    std::string modules = home + "/modules";
    fs::create_directories(modules);
    lib = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    fs::create_symlink(lib + "/libtestout.so", modules + "/libnpdlout.so");
    setenv("PAXMERE_HOME", home.c_str(), 1);
    setenv("PAXMERE_MODULE_OVERRIDE", modules.c_str(), 1);
    setenv("PAXMERE_MODULE_PATH", modules.c_str(), 1);
    setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
    unsetenv("PAXMERE_TESTOUT_PBM");
    std::ofstream(home + "/QZREPORT.INI")
        << "[Printer]\r\nDevice=NPDL2\r\nOutput=Printer\r\nPrinter=TESTPR\r\n"
           "[PrintManage]\r\nSpoolMethod=1\r\n[SpoolMode]\r\nMode=1\r\n";
    std::ofstream(home + "/WIN.INI") << "[Devices]\r\nTESTPR=zev," << home << "/out.prn\r\n";
    form = home + "/BENCH.FRM";
    std::ofstream(form, std::ios::binary) << Form();
    invoice = home + "/INVOICE.FRM";
    std::ofstream(invoice, std::ios::binary) << invoice_job::Form();
    // The texts are made before any clock starts; 100 pages of them, cycled.
    for (int i = 0; i < kFields; ++i) names[i] = "f" + std::to_string(i);
    for (int p = 0; p < 100; ++p)
      for (int i = 0; i < kFields; ++i)
        values[p][i] = "V" + std::to_string(p) + "-" + std::to_string(i);
  }
  ~Setup() { fs::remove_all(home); }
};

Setup& S() {
  static Setup s;
  return s;
}

using Clock = std::chrono::steady_clock;

// The process's CPU seconds: on a shared machine the wall clock also counts other processes'
// turns, so the field-call rates are given per CPU second too.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// kPages pages of `form`, `page(h, p)` making page p's `calls` field calls (it answers how
// many failed); the field calls are timed apart from KyInit, KySetForm and the page ends.
template <class Page>
void TimedJob(benchmark::State& state, const std::string& form, int calls, Page page) {
  for (auto _ : state) {
    double fieldSeconds = 0, fieldCpu = 0;
    auto start = Clock::now();
    int h = KyInit();
    if (h <= 0) return state.SkipWithError("KyInit failed");
    int bad = KySetForm(h, form.c_str(), 1) != 0;
    for (int p = 0; p < kPages; ++p) {
      auto t0 = Clock::now();
      double c0 = CpuSeconds();
      bad += page(h, p);
      fieldCpu += CpuSeconds() - c0;
      fieldSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      bad += KyEndPage(h) != 0;
    }
    bad += KyQuit(h) != 0;
    double all = std::chrono::duration<double>(Clock::now() - start).count();
    if (bad) return state.SkipWithError("a print call failed");
    state.SetIterationTime(all);
    state.counters["field_calls_per_s"] = calls * kPages / fieldSeconds;
    state.counters["field_calls_per_cpu_s"] = calls * kPages / fieldCpu;
    state.counters["job_field_calls_per_s"] = calls * kPages / all;
  }
}

// range(0) 1: the fields in a fixed shuffled order instead of the form's (the look-ups
// try the field after the last one first, which only the form's order meets).
void PrintApiJob(benchmark::State& state) {
  Setup& s = S();
  int order[kFields];
  for (int i = 0; i < kFields; ++i) order[i] = i;
  if (state.range(0) == 1)
    for (int i = kFields - 1; i > 0; --i) std::swap(order[i], order[(i * 7919 + 13) % (i + 1)]);
  TimedJob(state, s.form, kFields, [&](int h, int p) {
    int bad = 0;
    for (int k = 0; k < kFields; ++k) {
      const int i = order[k];
      bad += KysOut(h, s.names[i].c_str(), s.values[p % 100][i].c_str()) != 0;
    }
    return bad;
  });
}

// The invoice job's field calls: KysOutn for 40 rows of 8 repeated fields a page, the cell
// texts in Shift-JIS made before the clock starts.
void PrintApiRepeatJob(benchmark::State& state) {
  Setup& s = S();
  static const invoice_job::SjisCells cells;
  TimedJob(state, s.invoice, invoice_job::kRows * invoice_job::kColumns, [&](int h, int p) {
    int bad = 0;
    for (int r = 0; r < invoice_job::kRows; ++r)
      for (int c = 0; c < invoice_job::kColumns; ++c)
        bad += KysOutn(h, invoice_job::kNames[c], r + 1, cells.At(p, r, c).c_str()) != 0;
    return bad;
  });
}

// The same job straight into the back-end's entries, as printapi drives them.
void StraightJob(benchmark::State& state) {
  Setup& s = S();
  void* backend = dlopen((s.lib + "/libtestout.so").c_str(), RTLD_NOW);
  if (!backend) return state.SkipWithError("libtestout.so not found");
  auto from1A = reinterpret_cast<int (*)(int, char*)>(dlsym(backend, "from1A"));
  auto alloc = reinterpret_cast<int (*)(const char*)>(dlsym(backend, "AllocInitialize"));
  auto dealloc = reinterpret_cast<int (*)()>(dlsym(backend, "DeAlloc"));
  auto init = reinterpret_cast<int (*)(int, void*)>(dlsym(backend, "InitPrinter"));
  auto signal = reinterpret_cast<int (*)(int)>(dlsym(backend, "Start_End_Signal"));
  auto spool = reinterpret_cast<int (*)(const char*)>(dlsym(backend, "PM_SetSpoolFileName"));
  if (!from1A || !alloc || !dealloc || !init || !signal || !spool)
    return state.SkipWithError("an entry of libtestout.so is missing");
  auto send = [&](std::string text) { from1A(static_cast<int>(text.size()), text.data()); };
  std::string fdid[kFields];
  for (int i = 0; i < kFields; ++i) fdid[i] = "/{FDID " + s.names[i] + "}/\r\n";
  std::string lines[100][kFields];
  for (int p = 0; p < 100; ++p)
    for (int i = 0; i < kFields; ++i) lines[p][i] = s.values[p][i] + "\r\n";
  for (auto _ : state) {
    double fieldSeconds = 0, fieldCpu = 0;
    auto start = Clock::now();
    init(0, nullptr);
    signal(0);
    spool((s.home + "/STRAIGHT.PRN").c_str());
    alloc(s.form.c_str());
    send("/{READ " + s.form + "}/\r\n");
    send("/{MODE R}/\r\n");
    for (int p = 0; p < kPages; ++p) {
      auto t0 = Clock::now();
      double c0 = CpuSeconds();
      for (int i = 0; i < kFields; ++i) {
        from1A(static_cast<int>(fdid[i].size()), fdid[i].data());
        std::string& line = lines[p % 100][i];
        from1A(static_cast<int>(line.size()), line.data());
      }
      fieldCpu += CpuSeconds() - c0;
      fieldSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      send("/{EOFD}/\r\n");
    }
    signal(1);
    dealloc();
    double all = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(all);
    state.counters["field_calls_per_s"] = kFields * kPages / fieldSeconds;
    state.counters["field_calls_per_cpu_s"] = kFields * kPages / fieldCpu;
    state.counters["job_field_calls_per_s"] = kFields * kPages / all;
  }
  dlclose(backend);
}

#define REPEATED(b) \
  b->Iterations(1)->Repetitions(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond)
REPEATED(BENCHMARK(PrintApiJob)->Name("printapi_fields")->Arg(0));
REPEATED(BENCHMARK(PrintApiJob)->Name("printapi_fields_shuffled")->Arg(1));
REPEATED(BENCHMARK(PrintApiRepeatJob)->Name("printapi_repeat_fields"));
REPEATED(BENCHMARK(StraightJob)->Name("straight_fields"));

// The min and median of one rate over the repetitions, beside the target.
void PrintRateRow(const char* label, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-40s %12.0f %12.0f  (%zu repeats)\n", label, v.front(), RateMedian(v), v.size());
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateCollector fields("field_calls_per_s", true);
  const double load_before = LoadAverage();
  benchmark::RunSpecifiedBenchmarks(&fields);
  const double load_after = LoadAverage();
  // The figure is the print API's own rate: its worst repetition is shown as well.
  std::printf("\n%-40s %12s %12s\n", "field calls a second (target 1,000,000)", "min",
              "median");
  PrintRateRow("print API, wall clock", fields.all["printapi_fields"]);
  PrintRateRow("print API, per CPU second", fields.other["printapi_fields:field_calls_per_cpu_s"]);
  PrintRateRow("print API shuffled, wall clock", fields.all["printapi_fields_shuffled"]);
  PrintRateRow("print API shuffled, per CPU second",
               fields.other["printapi_fields_shuffled:field_calls_per_cpu_s"]);
  PrintRateRow("print API KysOutn (invoice), wall clock", fields.all["printapi_repeat_fields"]);
  PrintRateRow("print API KysOutn (invoice), per CPU second",
               fields.other["printapi_repeat_fields:field_calls_per_cpu_s"]);
  std::printf("load average (1 min): %.1f before, %.1f after\n", load_before, load_after);
  PrintRatioHeader("calls/s");
  PrintRatioRow("field calls: print API vs straight", fields.all["printapi_fields"],
                fields.all["straight_fields"]);
  PrintRatioHeader("calls/CPU s");
  PrintRatioRow("field calls: print API vs straight",
                fields.other["printapi_fields:field_calls_per_cpu_s"],
                fields.other["straight_fields:field_calls_per_cpu_s"]);
  benchmark::Shutdown();
  return 0;
}

// One print job of 10,000 pages of 200 fields through the test back-end (trace off, no page
// images), driven through its entries as printapi drives a back-end: a field-output call is
// its FDID command and its data line. Reports field-output calls per second, spooled bytes
// per page, and the peak resident size after the first 1,000 pages and after all of them,
// which must not grow with the page count. There is no outside peer for a whole job; the
// first 1,000 pages are the baseline of the memory figure.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "field_form.h"

extern "C" {
int from1A(int length, char* text);
int AllocInitialize(const char* path);
int DeAlloc(void);
int InitPrinter(int dc, void* messages);
int Start_End_Signal(int type);
int PM_SetSpoolFileName(const char* path);
}

namespace {

using field_form::Form;
using field_form::kFields;

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Send(std::string text) { from1A(static_cast<int>(text.size()), text.data()); }

std::string Home() {
  char dir[] = "/tmp/paxbench-XXXXXX";
  const char* made = mkdtemp(dir);
  return made ? made : "/tmp";
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}


void BM_TestoutJob(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  std::string home = Home();
  setenv("PAXMERE_HOME", home.c_str(), 1);
  setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
  unsetenv("PAXMERE_TESTOUT_PBM");
  WriteFile(home + "/QZREPORT.INI",
            "[PrintManage]\r\nSpoolMethod=2\r\nPutIndexFile=1\r\n[SpoolMode]\r\nMode=1\r\n");
  std::string form = home + "/BENCH.FRM", spool = home + "/BENCH.PRN";
  WriteFile(form, Form());
  std::string names[kFields];
  for (int i = 0; i < kFields; ++i) names[i] = "/{FDID f" + std::to_string(i) + "}/\r\n";
  long rss_1000 = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    InitPrinter(0, nullptr);
    Start_End_Signal(0);
    PM_SetSpoolFileName(spool.c_str());
    AllocInitialize(form.c_str());
    Send("/{READ " + form + "}/\r\n");
    Send("/{MODE R}/\r\n");
    for (int p = 0; p < pages; ++p) {
      for (int i = 0; i < kFields; ++i) {
        Send(names[i]);
        Send("V" + std::to_string(p) + "-" + std::to_string(i) + "\r\n");
        ++calls;
      }
      Send("/{EOFD}/\r\n");
      if (p + 1 == 1000) rss_1000 = PeakRssKb();
    }
    Start_End_Signal(1);
    DeAlloc();
  }
  struct stat st {};
  stat(spool.c_str(), &st);
  state.counters["field_calls_per_s"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
  state.counters["bytes_per_page"] = static_cast<double>(st.st_size) / static_cast<double>(pages);
  state.counters["peak_rss_kb_1000_pages"] = static_cast<double>(rss_1000);
  state.counters["peak_rss_kb_all_pages"] = static_cast<double>(PeakRssKb());
  std::string cleanup = "rm -rf '" + home + "'";
  if (system(cleanup.c_str()) != 0) state.SkipWithError("cleanup failed");
}

BENCHMARK(BM_TestoutJob)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

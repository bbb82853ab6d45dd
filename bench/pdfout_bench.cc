// A 1,000-page invoice job through the print API into one PDF file (libprintapi.so loaded by
// file name, printer kind PDF): each page is an A4 form with a frame, a title, 41 row lines
// and 40 rows of 8 fields of Japanese text and amounts. Reports pages per second and the peak
// resident size of the process. The peer is ReportLab (python3-reportlab) writing the same
// page content with its built-in Japanese CID font, run as a child process; without it the
// peer is skipped. Ratio = our pages per second / ReportLab's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 1000;
constexpr int kRows = 40;
constexpr int kColumns = 8;
double g_ours = 0, g_oursEveryPage = 0, g_peer = 0;

std::string Sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string ExeDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Column x positions and widths (dots of 1/400 inch).
const int kX[kColumns] = {200, 500, 1300, 1700, 1950, 2250, 2600, 2900};
const int kEnd[kColumns] = {480, 1280, 1680, 1930, 2230, 2580, 2880, 3150};
const char* const kNames[kColumns] = {"NO", "ITEM", "CODE", "QTY", "UNIT", "PRICE", "TAX", "AMT"};

std::string Form() {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"Invoice\"\r\n";
  f += "Box 0 3 0 0 1 150 150 3160 4550 15 40 0 0 \"1\" 0 0 0\r\n";
  f += Sjis("fText 0 2 1 2 1 3000 0 1200 200 140 0 0 0 1 0 0 0 0 0 0 \"請求書\" 0 0 0 0") + "\r\n";
  for (int r = 0; r <= kRows; ++r) {
    int y = 500 + r * 100;
    f += "Line 0 1 0 150 " + std::to_string(y) + " 3160 " + std::to_string(y) + " 0 \"1\" 0 0\r\n";
  }
  for (int c = 0; c < kColumns; ++c) {
    int keta = (kEnd[c] - kX[c]) / 30;
    f += "Field " + std::to_string(c + 1) + " " + kNames[c] + " 0 " + std::to_string(keta) +
         " 1 1 1 1 " + std::to_string(kEnd[c]) + " 0 " + std::to_string(kX[c]) +
         " 520 90 0 0 0 0 0 "
         "0 0 0 0 0 " +
         (c >= 3 ? "1" : "0") + " \"\" \"\" \"\" \"1\" -1 0 0 0 " + std::to_string(kRows - 1) +
         " 1 100 \"\" 0 0\r\n";
  }
  return f;
}

std::string Cell(int page, int row, int column) {
  switch (column) {
    case 0:
      return std::to_string(row + 1);
    case 1:
      return "商品名サンプル" + std::to_string((page * 7 + row) % 100);
    case 2:
      return "A-" + std::to_string(1000 + row);
    case 3:
      return std::to_string(row % 9 + 1);
    case 4:
      return std::to_string(100 + row * 10);
    case 5:
      return std::to_string((row % 9 + 1) * (100 + row * 10));
    case 6:
      return std::to_string((row % 9 + 1) * (100 + row * 10) / 10);
    default:
      return std::to_string((row % 9 + 1) * (100 + row * 10) * 11 / 10);
  }
}

struct Api {
  int (*KyInit)();
  int (*KyQuit)(int);
  int (*KySetForm)(int, const char*, int);
  int (*KyEndPage)(int);
  int (*KysOutn)(int, const char*, int, const char*);
};

void OurJob(benchmark::State& state) {
  // range(0) 1: KySetForm before every page, as most applications do; 0: once, at the start.
  const bool formEveryPage = state.range(0) != 0;
  void* lib = dlopen((ExeDir() + "/../lib/paxmere/libprintapi.so").c_str(), RTLD_NOW);
  if (!lib) return state.SkipWithError("libprintapi.so not found");
  Api api{reinterpret_cast<int (*)()>(dlsym(lib, "KyInit")),
          reinterpret_cast<int (*)(int)>(dlsym(lib, "KyQuit")),
          reinterpret_cast<int (*)(int, const char*, int)>(dlsym(lib, "KySetForm")),
          reinterpret_cast<int (*)(int)>(dlsym(lib, "KyEndPage")),
          reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(lib, "KysOutn"))};
  char dir[] = "/tmp/pdfbench-XXXXXX";
  std::string home = mkdtemp(dir);
  std::string form = home + "/invoice.frm";
  std::ofstream(form, std::ios::binary) << Form();
  std::ofstream(home + "/QZREPORT.INI", std::ios::binary)
      << "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" << home << "\r\n";
  setenv("PAXMERE_HOME", home.c_str(), 1);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int h = api.KyInit();
    if (h <= 0) return state.SkipWithError("KyInit failed");
    int bad = 0;
    for (int p = 0; p < kPages; ++p) {
      if (p == 0 || formEveryPage) bad += api.KySetForm(h, form.c_str(), 1) != 0;
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
          api.KysOutn(h, kNames[c], r + 1, Sjis(Cell(p, r, c)).c_str());
      bad += api.KyEndPage(h) != 0;
    }
    bad += api.KyQuit(h) != 0;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bad) state.SkipWithError("a print call failed");
    g_ours = kPages / s;
    if (formEveryPage) g_oursEveryPage = g_ours;
    state.SetIterationTime(s);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["pages_per_s"] = g_ours;
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) state.SkipWithError("cleanup failed");
}

void ReportLabJob(benchmark::State& state) {
  // The distribution's package installs into the system interpreter, which may not be the
  // first python3 on PATH.
  std::string python;
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (python.empty() &&
        system((std::string(p) + " -c 'import reportlab' >/dev/null 2>&1").c_str()) == 0)
      python = p;
  if (python.empty()) return state.SkipWithError("python3-reportlab not installed: peer skipped");
  std::string script = std::string(PAXMERE_BENCH_DIR) + "/pdfout_reportlab.py";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string cmd =
        python + " '" + script + "' " + std::to_string(kPages) + " /tmp/pdfbench-peer.pdf";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("ReportLab run failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_peer = kPages / s;
    state.SetIterationTime(s);
  }
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  state.counters["pages_per_s"] = g_peer;
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
  if (g_oursEveryPage > 0) state.counters["ratio_ours_to_peer"] = g_oursEveryPage / g_peer;
  std::remove("/tmp/pdfbench-peer.pdf");
}

BENCHMARK(OurJob)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReportLabJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

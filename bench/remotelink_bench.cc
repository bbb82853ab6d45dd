// The link between hosts. REL1 encode and decode of an A4 page at 300 dpi, 4 bits a pixel
// (Ghostscript renders a form-like page; two pixels a byte), MB of unpacked page per second and
// the packing ratio, beside zlib (deflate level 1, the fastest general packer) on the same
// bytes. And jobs per second through the link: three-page jobs of 200 fields (the test
// back-end as printer) from ifacelib through a remote client, a manager and a worker, beside
// the same jobs through ifacelib's local server (the same two processes' exchange without the
// link). The link part needs root: the program moves into a network namespace of its own
// (loopback only), so nothing reaches a real network.
//
// Last, the codec's table that holds on a shared machine: REL1 and zlib each in a child process
// ("--codec-child", the page read from a file), alternated round by round, the ratios by the
// wall clock and per CPU second, min and median. A decoding child packs its page once first.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "field_form.h"
#include "platform/module.h"
#include "platform/process.h"
#include "rate_collector.h"
#include "remotelink/link_codec.h"
#include "testout_home.h"

extern "C" {
int KyInit();
int KyInitEx(const char*);
int KyQuit(int);
int KySetForm(int, const char*, int);
int KysOut(int, const char*, const char*);
int KyEndPage(int);
int KySetModule(int);
}

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// ---- REL1 ----

const Bytes& Page() {
  static Bytes page = [] {
    std::string ps = "/tmp/remotelink_bench_page.ps", pgm = "/tmp/remotelink_bench_page.pgm";
    std::ofstream out(ps);
    out << "%!PS\n/Helvetica findfont 11 scalefont setfont 1 setlinewidth\n";
    for (int row = 0; row < 40; ++row) {  // a table of 40 rows with text in each cell
      int y = 760 - row * 16;
      out << "40 " << y << " moveto 555 " << y << " lineto stroke\n";
      for (int col = 0; col < 6; ++col)
        out << 45 + col * 86 << " " << y - 12 << " moveto (Item " << row * 6 + col << ") show\n";
    }
    out << "0.8 setgray 40 60 515 60 rectfill showpage\n";
    out.close();
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r300 -sPAPERSIZE=a4 "
                      "-sOutputFile=" + pgm + " " + ps;
    Bytes packed;
    if (std::system(cmd.c_str()) != 0) return packed;
    std::ifstream in(pgm, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    size_t at = 0;
    for (int lines = 0; lines < 3 && at < data.size(); ++at)
      if (data[at] == '\n') ++lines;
    for (size_t i = at; i + 1 < data.size(); i += 2)
      packed.push_back(static_cast<unsigned char>((data[i] & 0xF0) | (data[i + 1] >> 4 & 0x0F)));
    std::remove(ps.c_str());
    std::remove(pgm.c_str());
    return packed;
  }();
  return page;
}

// side 0: REL1, 1: zlib level 1.
void Encode(benchmark::State& state) {
  const Bytes& page = Page();
  if (page.empty()) return state.SkipWithError("gs could not render the page");
  size_t packed = 0;
  Bytes out(compressBound(page.size()));
  for (auto _ : state) {
    if (state.range(0) == 0) {
      packed = rlink::Rel1Encode(page.data(), page.size()).size();
    } else {
      uLongf n = out.size();
      compress2(out.data(), &n, page.data(), page.size(), 1);
      packed = n;
    }
  }
  state.counters["MB_per_s"] = benchmark::Counter(
      static_cast<double>(page.size()) / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(page.size()) / static_cast<double>(packed);
}
BENCHMARK(Encode)->Arg(0)->Arg(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state) {
  const Bytes& page = Page();
  if (page.empty()) return state.SkipWithError("gs could not render the page");
  Bytes rel1 = rlink::Rel1Encode(page.data(), page.size());
  Bytes z(compressBound(page.size()));
  uLongf zn = z.size();
  compress2(z.data(), &zn, page.data(), page.size(), 1);
  Bytes out(page.size());
  for (auto _ : state) {
    if (state.range(0) == 0) {
      int64_t n = rlink::Rel1Length(rel1.data(), rel1.size());
      if (n != static_cast<int64_t>(page.size()) ||
          rlink::Rel1Decode(rel1.data(), rel1.size(), out.data(), out.size()) != n)
        return state.SkipWithError("REL1 did not give the page back");
    } else {
      uLongf n = out.size();
      uncompress(out.data(), &n, z.data(), zn);
    }
  }
  if (out != page) return state.SkipWithError("the page did not come back");
  state.counters["MB_per_s"] = benchmark::Counter(
      static_cast<double>(page.size()) / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(Decode)->Arg(0)->Arg(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// ---- jobs ----

constexpr int kJobs = 100, kPagesPerJob = 3;

struct LinkSetup {
  bool ok = false;
  int manager = -1;
  std::string home, form;
  std::string names[field_form::kFields], values[field_form::kFields];
  LinkSetup() {
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) return;  // a loopback-only host
    if (std::system("ip link set lo up") != 0) return;
    home = benchhome::MakeTestoutHome("remotelink_bench",
                                      plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit)),
                                      true);
    std::ofstream(home + "/WIN.INI") << "[Devices]\r\nTESTPR=zev," << home << "/out.prn\r\n";
    std::ofstream(home + "/QZREPORT.INI")
        << "[Printer]\r\nDevice=NPDL2\r\nOutput=Printer\r\nPrinter=TESTPR\r\n"
           "[PrintManage]\r\nSpoolMethod=1\r\n[SpoolMode]\r\nMode=1\r\n"
           "[ReportWriter]\r\nServerIO=ON\r\n";
    form = home + "/BENCH.FRM";
    std::ofstream(form, std::ios::binary) << field_form::Form();
    for (int i = 0; i < field_form::kFields; ++i) {
      names[i] = "f" + std::to_string(i);
      values[i] = "V-" + std::to_string(i);
    }
    KySetModule(1);
    manager = plat::StartProgram(PAXMERE_REMOTESERVER, {"/SERVER=127.0.0.1", "/CACHE=4:2"});
    usleep(500000);
    ok = manager > 0;
  }
  ~LinkSetup() {
    if (manager > 0) {
      kill(manager, SIGTERM);
      waitpid(manager, nullptr, 0);
    }
    if (!home.empty()) std::filesystem::remove_all(home);
  }
};

LinkSetup& L() {
  static LinkSetup s;
  return s;
}

// side 0: the local server; 1: through the link.
void Jobs(benchmark::State& state) {
  LinkSetup& s = L();
  if (!s.ok) return state.SkipWithError("needs root for a network namespace of its own");
  for (auto _ : state) {
    auto t0 = Clock::now();
    int bad = 0;
    for (int j = 0; j < kJobs; ++j) {
      int h = state.range(0) == 0 ? KyInit() : KyInitEx("127.0.0.1");
      if (h <= 0) return state.SkipWithError("KyInit failed");
      for (int p = 0; p < kPagesPerJob; ++p) {
        bad += KySetForm(h, s.form.c_str(), 1) != 0;
        for (int i = 0; i < field_form::kFields; ++i)
          bad += KysOut(h, s.names[i].c_str(), s.values[i].c_str()) != 0;
        bad += KyEndPage(h) != 0;
      }
      bad += KyQuit(h) != 0;
    }
    if (bad) return state.SkipWithError("a print call failed");
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    state.counters["jobs_per_s"] = kJobs / seconds;
  }
}
BENCHMARK(Jobs)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr int kEncodes = 200, kDecodes = 400;

// "--codec-child encode|decode rel1|zlib FILE": FILE's page coded kEncodes times, or packed
// once and unpacked kDecodes times; 0 when every unpacking gave the page back.
int CodecChild(const std::string& job, const std::string& side, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const Bytes page((std::istreambuf_iterator<char>(in)), {});
  if (page.empty()) return 1;
  const bool rel1 = side == "rel1";
  Bytes z(compressBound(page.size()));
  auto pack = [&]() -> size_t {
    if (rel1) return rlink::Rel1Encode(page.data(), page.size()).size();
    uLongf n = z.size();
    return compress2(z.data(), &n, page.data(), page.size(), 1) == Z_OK ? n : 0;
  };
  if (job == "encode") {
    for (int i = 0; i < kEncodes; ++i)
      if (pack() == 0) return 2;
    return 0;
  }
  const Bytes packed = rel1 ? rlink::Rel1Encode(page.data(), page.size()) : Bytes();
  const size_t zn = rel1 ? 0 : pack();
  Bytes out(page.size());
  for (int i = 0; i < kDecodes; ++i) {
    if (rel1) {
      if (rlink::Rel1Decode(packed.data(), packed.size(), out.data(), out.size()) !=
          static_cast<int64_t>(page.size()))
        return 2;
    } else {
      uLongf n = out.size();
      if (uncompress(out.data(), &n, z.data(), zn) != Z_OK) return 2;
    }
  }
  return out == page ? 0 : 3;
}

void CodecTable() {
  const Bytes& page = Page();
  PrintChildRatioHeader("pages, child processes alternated");
  if (page.empty()) return (void)std::printf("gs could not render the page: the table skipped\n");
  const std::string file = "/tmp/remotelink_bench_page-" + std::to_string(getpid()) + ".bin";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  const std::string self = SelfPath();
  for (const char* job : {"encode", "decode"}) {
    auto runs = AlternateChildren({{self, "--codec-child", job, "rel1", file},
                                   {self, "--codec-child", job, "zlib", file}},
                                  5, [] {});
    PrintChildRatioRow((std::string(job) + ", REL1 / zlib level 1").c_str(), runs[0], runs[1],
                       job[0] == 'e' ? kEncodes : kDecodes, "pages");
  }
  std::remove(file.c_str());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--codec-child")
    return CodecChild(argv[2], argv[3], argv[4]);
  L();  // into the namespace before anything else starts
  benchmark::Initialize(&argc, argv);
  RateCollector rates("MB_per_s");
  benchmark::RunSpecifiedBenchmarks(&rates);
  std::printf(
      "\nREL1 on a 300-dpi 4-bit A4 page (%zu bytes); packing ratio (median): REL1 "
      "%.1f, zlib %.1f",
      Page().size(), Median(rates.other["Encode/0:ratio"]), Median(rates.other["Encode/1:ratio"]));
  PrintRatioHeader("MB/s");
  PrintRatioRow("encode, REL1 / zlib level 1", rates.all["Encode/0"], rates.all["Encode/1"]);
  PrintRatioRow("decode, REL1 / zlib", rates.all["Decode/0"], rates.all["Decode/1"]);
  PrintRatioHeader("jobs/s");
  PrintRatioRow("three-page jobs, link / local server",
                rates.other["Jobs/1/iterations:1:jobs_per_s"],
                rates.other["Jobs/0/iterations:1:jobs_per_s"]);
  CodecTable();
  benchmark::Shutdown();
  return 0;
}

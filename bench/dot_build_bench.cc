// The dot build's page loop: 10,000 labels of 50 fields through the print API (KyInit,
// KySetForm, KysOut for each field, KyEndPage, KyQuit) with the test back-end as the KM708A
// back-end (trace and page images off, a RAW job to a file port), once under the dot build and
// once under the reference build, each job in a child process of its own, rounds alternated.
// Reports labels per second by the clock and per CPU second, the ratio dot / reference, and
// each build's peak resident size after 1,000 labels and after all of them (which must not
// grow with the label count). No printer language is written, so there is no outside peer:
// the reference build, on equal work, is the floor.
//
// dot_build_bench [rounds]; a child is dot_build_bench --child <build> <labels> <rss file>.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "platform/module.h"
#include "printapi/printapi.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLabels = 10000;
constexpr int kFields = 50;

// 50 fields in 10 rows of 5, Keta 12, left aligned.
std::string LabelForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Label\"\r\n";
  for (int i = 0; i < kFields; ++i) {
    int x = 100 + (i % 5) * 600, y = 100 + (i / 5) * 90;
    f += "Field " + std::to_string(i + 1) + " f" + std::to_string(i) + " 0 12 1 1 1 1 " +
         std::to_string(x + 500) + " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n";
  }
  return f;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One job in this process; 0 when every call succeeded.
int Child(const char* build, int labels, const char* rss_file) {
  char tmpl[] = "/tmp/dot_build_benchXXXXXX";
  const std::string home = mkdtemp(tmpl);
  const std::string modules = home + "/modules";
  fs::create_directories(modules);
  const std::string lib = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
  fs::create_symlink(lib + "/libtestout.so", modules + "/libkm708aout.so");
  setenv("PAXMERE_HOME", home.c_str(), 1);
  setenv("PAXMERE_MODULE_OVERRIDE", modules.c_str(), 1);
  setenv("PAXMERE_MODULE_PATH", modules.c_str(), 1);
  setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
  setenv("PAXMERE_TESTOUT_BUILD", build, 1);
  unsetenv("PAXMERE_TESTOUT_PBM");
  std::ofstream(home + "/QZREPORT.INI")
      << "[Printer]\r\nDevice=KM708A\r\nOutput=Printer\r\nPrinter=TESTPR\r\n"
         "[PrintManage]\r\nSpoolMethod=1\r\n[SpoolMode]\r\nMode=1\r\n";
  std::ofstream(home + "/WIN.INI") << "[Devices]\r\nTESTPR=zev," << home << "/out.prn\r\n";
  const std::string form = home + "/LABEL.FRM";
  std::ofstream(form, std::ios::binary) << LabelForm();
  std::vector<std::string> names, values;
  for (int i = 0; i < kFields; ++i) names.push_back("f" + std::to_string(i));
  for (int p = 0; p < 100; ++p)
    for (int i = 0; i < kFields; ++i) values.push_back("L" + std::to_string(p) + "-" + std::to_string(i));
  long rss_1000 = 0;
  int bad = 0;
  int h = KyInit();
  if (h <= 0) return 2;
  bad += KySetForm(h, form.c_str(), 1) != 0;
  for (int p = 0; p < labels; ++p) {
    for (int i = 0; i < kFields; ++i)
      bad += KysOut(h, names[i].c_str(), values[(p % 100) * kFields + i].c_str()) != 0;
    bad += KyEndPage(h) != 0;
    if (p + 1 == 1000) rss_1000 = PeakRssKb();
  }
  bad += KyQuit(h) != 0;
  std::ofstream(rss_file) << rss_1000 << " " << PeakRssKb() << "\n";
  fs::remove_all(home);
  return bad ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "--child") == 0)
    return Child(argv[2], atoi(argv[3]), argv[4]);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const std::string self = SelfPath();
  char tmpl[] = "/tmp/dot_build_rssXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::vector<std::string> builds = {"dot", "reference"};
  std::vector<std::vector<std::string>> commands;
  for (const std::string& b : builds)
    commands.push_back({self, "--child", b, std::to_string(kLabels), dir + "/" + b + ".rss"});
  // The peak sizes of each build's last round (the children write them as they end).
  std::vector<std::string> rss(builds.size());
  size_t next = 0;
  auto runs = AlternateChildren(commands, rounds, [&] {
    std::ifstream in(dir + "/" + builds[next % builds.size()] + ".rss");
    std::getline(in, rss[next % builds.size()]);
    ++next;
  });
  PrintChildRatioHeader("labels of 50 fields");
  PrintChildRatioRow("dot build / reference build", runs[0], runs[1], kLabels, "labels/s");
  for (size_t k = 0; k < builds.size(); ++k) {
    long at_1000 = 0, at_all = 0;
    std::sscanf(rss[k].c_str(), "%ld %ld", &at_1000, &at_all);
    std::printf("%-10s peak RSS after 1,000 labels %ld KB, after %d labels %ld KB\n",
                builds[k].c_str(), at_1000, kLabels, at_all);
  }
  fs::remove_all(dir);
  return 0;
}

// Stored labels printed again: 1,000 labels of 20 fields, a text, a line and a box (the dot
// layer's pseudo-fields grow the tables on every label) stored once through the print
// manager's stand-in, then reprinted through PM_SetDataPtrs / PM_PutOnePage (KyPrintStart4PM)
// beside the same 1,000 labels' first print through the print API (KyInit, KySetForm, KysOut,
// KyEndPage, KyQuit), the test back-end as the KM708A's library under the dot build (trace
// off, a raw file port), each job a child process, rounds alternated. Reports reprints per
// second beside first prints per second, by the clock and per CPU second, with the ratio.
//
// dot_reprint_bench [rounds]; a child is dot_reprint_bench --child first|store|reprint <home>.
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

extern "C" {
int KyPrintStart4PM(int handle, char* doc_file, int start, int end, char* kind, char* port,
                    void* notify_window, char* doc_name, int index, void* doc_info);
}

namespace {

namespace fs = std::filesystem;

constexpr int kLabels = 1000;
constexpr int kFields = 20;

std::string LabelForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Label\"\r\n";
  for (int i = 0; i < kFields; ++i) {
    int x = 100 + (i % 4) * 600, y = 100 + (i / 4) * 90;
    f += "Field " + std::to_string(i + 1) + " f" + std::to_string(i) + " 0 12 1 1 1 1 " +
         std::to_string(x + 500) + " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n";
  }
  f += "Text 0 1 1 1 1 1200 0 400 40 105 0 0 0 0 0 0 0 0 0 0 \"FROM\" \"1\" 0 0 0 0\r\n";
  f += "Line 0 2 0 10 700 900 700 0 \"1\" 0 0\r\n";
  f += "Box 0 2 0 0 1 0 0 2600 800 0 0 0 0 \"10\" 0 0 0\r\n";
  return f;
}

// The settings of a child in `home`: Spooler names whether the labels are stored.
void Settings(const std::string& home, bool store) {
  std::ofstream(home + "/QZREPORT.INI")
      << "[Printer]\r\nDevice=KM708A\r\nOutput=Printer\r\nPrinter=LabelPrn\r\n"
         "[PrintManage]\r\nSpoolMethod=1\r\n[SpoolMode]\r\nMode=1\r\n";
  std::ofstream(home + "/WIN.INI") << "[Devices]\r\nLabelPrn=RAW,FILE:" << home << "/out.prn\r\n";
  std::ofstream(home + "/QZRPRMNG.INI")
      << "[PrintManage]\r\nSpooler=" << (store ? "Yes" : "No")
      << "\r\nServerName=127.0.0.1\r\nInstallDir=" << home << "/pm\r\n";
}

int Labels(const std::string& home) {
  const std::string form = home + "/LABEL.FRM";
  int bad = 0;
  int h = KyInit();
  if (h <= 0) return 2;
  for (int p = 0; p < kLabels; ++p) {
    bad += KySetForm(h, form.c_str(), 1) != 0;
    for (int i = 0; i < kFields; ++i)
      bad += KysOut(h, ("f" + std::to_string(i)).c_str(),
                    ("L" + std::to_string(p) + "-" + std::to_string(i)).c_str()) != 0;
    bad += KyEndPage(h) != 0;
  }
  bad += KyQuit(h) != 0;
  return bad ? 1 : 0;
}

// The stored document's file (the first record of the stand-in's store).
std::string StoredFile() {
  void* dade = plat::LoadModule("DADE32.DLL", reinterpret_cast<const void*>(&KyInit));
  using Fn = int (*)(uint8_t*, int);
  auto read = dade ? reinterpret_cast<Fn>(plat::ModuleSymbol(dade, "KyPmReadManageData")) : nullptr;
  std::vector<uint8_t> rec(2128, 0);
  if (!read || read(rec.data(), 1) != 0) return "";
  const char* s = reinterpret_cast<const char*>(rec.data() + 100);
  return std::string(s, strnlen(s, 256));
}

int Reprint() {
  std::string doc = StoredFile();
  if (doc.empty()) return 3;
  uint8_t info[336] = {};
  info[8] = info[9] = info[10] = 255;
  for (int i = 0; i < 4; ++i) info[24 + i] = static_cast<uint8_t>((kLabels >> (8 * i)) & 0xFF);
  int h = KyInit();
  if (h <= 0) return 2;
  char kind[] = "KM708A", printer[] = "LabelPrn", name[] = "reprint";
  int r = KyPrintStart4PM(h, doc.data(), 1, kLabels, kind, printer, nullptr, name, -1, info);
  int q = KyQuit(h);
  return r == 0 && q == 0 ? 0 : 1;
}

int Child(const char* what, const std::string& home) {
  const std::string lib = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
  setenv("PAXMERE_HOME", home.c_str(), 1);
  setenv("PAXMERE_MODULE_OVERRIDE", (home + "/modules").c_str(), 1);
  setenv("PAXMERE_MODULE_PATH", (home + "/modules:" + lib + "/pmstandin").c_str(), 1);
  setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
  setenv("PAXMERE_TESTOUT_BUILD", "dot", 1);
  unsetenv("PAXMERE_TESTOUT_PBM");
  if (strcmp(what, "store") == 0) {
    Settings(home, true);
    return Labels(home);
  }
  Settings(home, false);
  return strcmp(what, "first") == 0 ? Labels(home) : Reprint();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const std::string self = SelfPath();
  char tmpl[] = "/tmp/dot_reprint_benchXXXXXX";
  const std::string home = mkdtemp(tmpl);
  fs::create_directories(home + "/modules");
  fs::create_directories(home + "/pm");
  const std::string lib = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
  fs::create_symlink(lib + "/libtestout.so", home + "/modules/libkm708aout.so");
  std::ofstream(home + "/LABEL.FRM", std::ios::binary) << LabelForm();
  const ChildRun stored = SpawnChild({self, "--child", "store", home});
  if (stored.status != 0) {
    std::printf("storing the labels failed (%d)\n", stored.status);
    return 1;
  }
  auto runs =
      AlternateChildren({{self, "--child", "reprint", home}, {self, "--child", "first", home}},
                        rounds, [&] { fs::remove(home + "/out.prn"); });
  PrintChildRatioHeader("labels of 20 fields, a text, a line and a box");
  PrintChildRatioRow("reprint / first print", runs[0], runs[1], kLabels, "labels/s");
  fs::remove_all(home);
  return 0;
}

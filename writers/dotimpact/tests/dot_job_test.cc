// The dot layer through the print API, as an application drives a label printer: the test
// back-end loaded as the KM708A's library under the dot build, whose pages go through the
// layer with its trace writer in the hook table. Each print-order case is one job (KyInit,
// the form, its data, KyEndPage, KyQuit), to a spool file and to a printer's raw port on a
// loopback listener; the traced occurrences, and the lines the printer receives, come in the
// order of the case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "order_cases.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/listener.h"
#include "testing/temp_home.h"

namespace dottest {
namespace {

class DotLayerJob : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const char* old = getenv("PAXMERE_MODULE_PATH");
    old_path_ = old ? old : "";
    const std::string libdir = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    const std::string modules = home.Path("modules");
    fs::create_directories(modules);
    ASSERT_TRUE(fs::exists(libdir + "/libtestout.so"));
    fs::create_symlink(libdir + "/libtestout.so", modules + "/libkm708aout.so");
    setenv("PAXMERE_MODULE_PATH", (modules + ":" + old_path_).c_str(), 1);
    setenv("PAXMERE_MODULE_OVERRIDE", modules.c_str(), 1);
    setenv("PAXMERE_TESTOUT_BUILD", "dot", 1);
    trace_ = home.Path("trace.txt");
    setenv("PAXMERE_TESTOUT_TRACE", trace_.c_str(), 1);
  }
  void TearDown() override {
    KyQuit(getpid());
    setenv("PAXMERE_MODULE_PATH", old_path_.c_str(), 1);
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    unsetenv("PAXMERE_TESTOUT_BUILD");
    unsetenv("PAXMERE_TESTOUT_TRACE");
  }
  void Settings(const std::string& port, int spool_mode) {
    home.WriteIni("WIN.INI", "[Devices]\nLabelPrn=RAW," + port + "\n");
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=KM708A\nOutput=Printer\nPrinter=LabelPrn\n"
                                  "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=" +
                                      std::to_string(spool_mode) + "\n");
  }
  // One job of the case (`labels` pages of `copies` copies); true when every call answered 0.
  bool Job(const OrderCase& c, int labels = 1, int copies = 1) {
    std::string form = "Page 2 0 0 0 0 0 " + std::to_string(copies) + " 1 \"Label\"\r\n";
    for (const auto& l : c.lines) form += l + "\r\n";
    home.WriteIni("LABEL.FRM", form);
    unlink(trace_.c_str());
    const int h = KyInit();
    if (h <= 0) return false;
    bool ok = KySetForm(h, home.Path("LABEL.FRM").c_str(), 1) == 0;
    for (int label = 0; label < labels; ++label) {
      for (const Datum& d : c.data)
        ok = KysOutn(h, d.field.c_str(), d.repeat + 1, d.text.c_str()) == 0 && ok;
      ok = KyEndPage(h) == 0 && ok;
    }
    return KyQuit(h) == 0 && ok;
  }
  // The names of the traced D_FieldSubXXXX calls, in order.
  std::vector<std::string> TracedNames() const {
    std::vector<std::string> out;
    std::istringstream in(paxtest::ReadAll(trace_));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("D_FieldSubXXXX\t", 0) != 0) continue;
      const size_t from = line.find(" name=") + 6, to = line.find(" x=");
      out.push_back(line.substr(from, to - from));
    }
    return out;
  }
  std::string trace_, old_path_;
};

std::vector<std::string> Want(const OrderCase& c) {
  std::vector<std::string> out;
  for (const Expected& e : c.order) out.push_back(e.name);
  return out;
}

// The "F field repeat x y text" lines a page sends: "x y" of each, in order.
std::vector<std::string> Positions(const std::string& bytes) {
  std::vector<std::string> out;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("F ", 0) != 0) continue;
    std::istringstream f(line.substr(2));
    int field = 0, repeat = 0, x = 0, y = 0;
    f >> field >> repeat >> x >> y;
    out.push_back(std::to_string(x) + " " + std::to_string(y));
  }
  return out;
}

std::vector<std::string> WantPositions(const OrderCase& c) {
  std::vector<std::string> out;
  for (const Expected& e : c.order) out.push_back(std::to_string(e.x) + " " + std::to_string(e.y));
  return out;
}

TEST_F(DotLayerJob, PrintOrderToASpoolFile) {
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.name);
    const std::string out = home.Path(std::string(c.name) + ".prn");
    Settings("FILE:" + out, 1);
    ASSERT_TRUE(Job(c));
    EXPECT_EQ(TracedNames(), Want(c));
    EXPECT_EQ(Positions(paxtest::ReadAll(out)), WantPositions(c));
  }
}

TEST_F(DotLayerJob, PrintOrderAtAPrintersPort) {
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.name);
    paxtest::Listener printer;
    Settings(printer.Url(), 0);
    ASSERT_TRUE(Job(c));
    EXPECT_EQ(TracedNames(), Want(c));
    const std::vector<std::string> docs = printer.Docs(1);
    ASSERT_EQ(docs.size(), 1u);  // one label, one document
    EXPECT_EQ(Positions(docs[0]), WantPositions(c));
  }
}

// Labels after the first, and copies of a label, print the same occurrences once each: the
// form's parts are made fields again for each label, not added to those of the label before.
TEST_F(DotLayerJob, EveryLabelAndCopyInTheSameOrder) {
  const OrderCase& c = OrderCases()[0];
  Settings("FILE:" + home.Path("labels.prn"), 1);
  ASSERT_TRUE(Job(c, 3, 2));
  std::vector<std::string> want;
  for (int i = 0; i < 6; ++i)
    for (const std::string& n : Want(c)) want.push_back(n);
  EXPECT_EQ(TracedNames(), want);
}

}  // namespace
}  // namespace dottest

// A print session with the print manager's stand-in on the module path: jobs stored as
// print-manager documents, their records read back through the stand-in's document store,
// and the reprint call's DocInfo record built byte by byte.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/module.h"
#include "printapi/form_info.h"
#include "session_fixture.h"

namespace apitest {

extern "C" {
int KySetSpoolFileName(const char* name);
int KyPrintStart4PM(int handle, char* doc_file, int start, int end, char* kind, char* port,
                    void* notify_window, char* doc_name, int index, void* doc_info);
int KyCallFunc4PM(int func, int a, void* p, char* text, int n);
}

// The 336-byte DocInfo, written at its byte offsets.
struct DocInfo {
  uint8_t b[336] = {};
  DocInfo() {
    b[8] = b[9] = b[10] = 255;  // Copy, nTray, reduce: not given
  }
  void I32(int at, int v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  }
  void I16(int at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
};

class PmTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    const char* path = getenv("PAXMERE_MODULE_PATH");
    setenv("PAXMERE_MODULE_PATH", (libdir_ + "/pmstandin:" + (path ? path : "")).c_str(), 1);
    pm_dir_ = home.Path("pm");
    form_ = paxtest::SourcePath("testing/forms/field_placement.frm");
  }
  void TearDown() override {
    if (dade_) plat::FreeModule(dade_);
    SessionTest::TearDown();
  }
  void Settings(const std::string& pm_extra, const std::string& report_extra = "") {
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=PDF\n[PrintManage]\nSpoolMethod=2\n" + report_extra);
    home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=Yes\nServerName=127.0.0.1\nInstallDir=" +
                                      pm_dir_ + "\n" + pm_extra);
  }
  // One job of `pages` pages into the spool file `out`; the ALIGN0 field numbers the page.
  // refused: an attribute text that the back-end refuses, sent after each page's first field.
  void StoreJob(const std::string& out, int pages, const char* refused = nullptr) {
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetSpoolFileName(out.c_str()), 0);
    for (int p = 1; p <= pages; ++p) {
      ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
      ASSERT_EQ(KysOut(h, "ALIGN0", ("PAGE" + std::to_string(p)).c_str()), 0);
      if (refused) EXPECT_LT(KyAttribute(h, "ALIGN0", refused), 0);
      ASSERT_EQ(KysOut(h, "ALIGN3", " MID "), 0);
      ASSERT_EQ(KysOut(h, "MOVESRC", "ABCDEFGH"), 0);
      ASSERT_EQ(KysOut(h, "VERT", "V\x82\xA0"), 0);
      ASSERT_EQ(KyEndPage(h), 0);
    }
    ASSERT_EQ(KyQuit(h), 0);
  }
  void* Dade() {
    if (!dade_) dade_ = plat::LoadModule("DADE32.DLL", reinterpret_cast<const void*>(&KyInit));
    return dade_;
  }
  int DocumentCount() {
    using Fn = int (*)();
    auto fn = reinterpret_cast<Fn>(plat::ModuleSymbol(Dade(), "KyPmGetManageDataCount"));
    return fn ? fn() : -99;
  }
  // The 2128-byte record of a document, read at its offsets by the test itself.
  struct Rec {
    std::vector<uint8_t> b;
    int U16(int at) const { return b[at] | (b[at + 1] << 8); }
    int I32(int at) const {
      return static_cast<int>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
    }
    std::string Text(int at, int room) const {
      const char* s = reinterpret_cast<const char*>(b.data() + at);
      return std::string(s, strnlen(s, static_cast<size_t>(room)));
    }
    std::string file() const { return Text(100, 256); }
  };
  bool Record(int number, Rec* r) {
    using Fn = int (*)(uint8_t*, int);
    auto fn = reinterpret_cast<Fn>(plat::ModuleSymbol(Dade(), "KyPmReadManageData"));
    r->b.assign(2128, 0);
    return fn && fn(r->b.data(), number) == 0;
  }
  int Reprint(const std::string& doc, const std::string& out, int start, int end, DocInfo& info,
              const std::string& kind = "PDF") {
    int h = KyInit();
    EXPECT_GT(h, 0);
    std::vector<char> d(doc.begin(), doc.end()), o(out.begin(), out.end());
    d.push_back(0);
    o.push_back(0);
    std::vector<char> k(kind.begin(), kind.end());
    k.push_back(0);
    char name[] = "reprint";
    int r = KyPrintStart4PM(h, d.data(), start, end, k.data(), o.data(), nullptr, name, -1, info.b);
    EXPECT_EQ(KyQuit(h), 0);
    return r;
  }
  std::string pm_dir_, form_;
  void* dade_ = nullptr;
};

// The page numbers the ALIGN0 field printed, in output order.
inline std::vector<int> PagesIn(const std::string& all) {
  std::vector<int> out;
  for (size_t at = 0; (at = all.find("PAGE", at)) != std::string::npos; at += 4)
    out.push_back(atoi(all.c_str() + at + 4));
  return out;
}

// Reprints from the document-file source (the client library's document interface).
class PmDocFileTestBase : public PmTest {
 protected:
  // What the writer drew, from the test back-end's trace.
  std::string Drawn() const {
    std::string out;
    for (const auto& l : FullTrace())
      if (l.entry.rfind("D_", 0) == 0 && l.entry != "D_JobEnd" && l.entry != "D_GetResolution")
        out += l.entry + "\t" + l.arg + "\n";
    return out;
  }
  // DocInfo of the document-file source, followed by the document's record.
  std::vector<uint8_t> DocFileInfo(const Rec& rec, int total) {
    DocInfo info;
    info.I32(24, total);
    info.I32(324, 1);
    memcpy(info.b + 304, "localhost", 9);
    std::vector<uint8_t> b(info.b, info.b + 336);
    b.insert(b.end(), rec.b.begin(), rec.b.end());
    return b;
  }
  // Only the PDF mode (index -1) names a spool file: the other reprints print through a RAW
  // job to the port given, here a file.
  int Run(const std::string& doc, const std::string& out, std::vector<uint8_t>& info,
          int index = 0, int start = 1, int end = 1, const std::string& report_extra = "") {
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=PDF\n[PrintManage]\nSpoolMethod=1\n" + report_extra);
    int h = KyInit();
    EXPECT_GT(h, 0);
    ClearTrace();
    home.WriteIni("WIN.INI", "[Devices]\nREPRINT=PDF," + out + "\n");
    std::vector<char> d(doc.begin(), doc.end());
    d.push_back(0);
    char kind[] = "PDF", name[] = "reprint", port[] = "REPRINT";
    int r = KyPrintStart4PM(h, d.data(), start, end, kind, port, nullptr, name, index, info.data());
    EXPECT_EQ(KyQuit(h), 0);
    return r;
  }
};

}  // namespace apitest

// The preview road end to end: the test back-end stands in for the printer (libnpdlout.so)
// and, under the previewer's name with a script (PAXMERE_TESTOUT_PREVIEW), for the previewer,
// which answers each shown page as the script says and writes the print-flag and field files
// on a print answer. What the real back-end spools (a RAW job to a printer whose port is a
// file) is compared byte for byte with the same job printed directly.
//
// Built with PAXTEST_WINDOW_PREVIEWER, the same tests run against gdiout's own window under a
// private Xvfb, where a user plays the script (preview_window_user.h). The window never
// answers 78, 79 or 81 and cannot write a damaged or overlong field file: the tests of those
// answers and files are the stand-in's alone.
#include "printapi/preview.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "printapi/printapi.h"
#include "session_fixture.h"
#include "spool_client_peer.h"
#ifdef PAXTEST_WINDOW_PREVIEWER
#include "preview_window_user.h"
#endif

namespace {

#ifdef PAXTEST_WINDOW_PREVIEWER
constexpr bool kWindow = true;
// One display for the process, for every test of it.
paxtest::XDisplay& Display() {
  static paxtest::XDisplay display(1024, 768);
  return display;
}
#else
constexpr bool kWindow = false;
#endif
// A test of what only the stand-in previewer can answer or write.
#define SKIP_WITH_THE_WINDOW(why) \
  if (kWindow) GTEST_SKIP() << why

using apitest::SessionTest;
namespace fs = std::filesystem;

class PreviewTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    tmp_ = home.Path("tmp");
    fs::create_directories(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
    script_ = home.Path("script.txt");
    setenv("PAXMERE_TESTOUT_PREVIEW", script_.c_str(), 1);
    out_ = home.Path("out.prn");
    form_ = paxtest::SourcePath("testing/forms/field_placement.frm");
    WriteSettings("");
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + out_ + "\n");
#ifdef PAXTEST_WINDOW_PREVIEWER
    // gdiout itself shows the pages.
    unlink((modules_ + "/libgdiout.so").c_str());
    for (const char* tool : {"Xvfb", "xdotool", "timeout"})
      ASSERT_TRUE(paxtest::HaveTool(tool)) << tool << " is missing";
    // The window's toolkit: settings in memory, no accessibility bus to wait for.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
#endif
  }
  void TearDown() override {
#ifdef PAXTEST_WINDOW_PREVIEWER
    EXPECT_EQ(user_.Stop(), "") << "a step of the user at the window failed";
#endif
    SessionTest::TearDown();
    unsetenv("PAXMERE_TESTOUT_PREVIEW");
    unsetenv("TMPDIR");
  }
  // The whole job is one document, so the file port holds every page of it. Key-in is on:
  // the scripts' edits are keyed in.
  void WriteSettings(const std::string& more, const std::string& printer_more = "") {
    const size_t at = more.find("[Emulate]\n");
    std::string emulate = at == std::string::npos
                              ? more + "[Emulate]\nUseDataInput=True\n"
                              : std::string(more).insert(at + 10, "UseDataInput=True\n");
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n" +
                                      printer_more +
                                      "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n" +
                                      emulate);
  }
  void Script(const std::string& text) {
    home.WriteFile("script.txt", text);
#ifdef PAXTEST_WINDOW_PREVIEWER
    std::string failed = user_.Stop();
    EXPECT_EQ(failed, "") << "a step of the user at the window failed";
    // The display, started for the first script: a window shows only what a script answers.
    ASSERT_TRUE(Display().ok()) << "Xvfb did not start";
    setenv("DISPLAY", Display().name().c_str(), 1);
    user_.Start(text);
#endif
  }

  // Page p of the job: three fields of the sample form.
  void Page(int h, int p, const char* align0 = nullptr) const {
    std::string text = align0 ? align0 : "PAGE" + std::to_string(p);
    ASSERT_EQ(KysOut(h, "ALIGN0", text.c_str()), 0);
    RefusedAttributes(h);
    ASSERT_EQ(KyiOut(h, "ALIGN1", p * 7), 0);
    ASSERT_EQ(KyrOut(h, "ALIGN2", p * 1.25), 0);
    ASSERT_EQ(KyEndPage(h), 0);
  }

  // The job printed directly: the pages in order, page_text giving ALIGN0 (null: default).
  std::string Direct(const std::vector<int>& pages,
                     const std::function<const char*(int)>& page_text = nullptr) {
    unlink(out_.c_str());
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    for (int p : pages) Page(h, p, page_text ? page_text(p) : nullptr);
    EXPECT_EQ(KyQuit(h), 0);
    std::string out = paxtest::ReadAll(out_);
    unlink(out_.c_str());
    return out;
  }

  // A multi-page preview of n pages shown as the script says; the result of
  // KyPreviewEndPage. enable: the application enables the preview (KyInit did not).
  int Previewed(int n, const std::string& script, bool enable = true) {
    Script(script);
    int h = KyInit();
    EXPECT_GT(h, 0);
    if (enable) {
      EXPECT_EQ(KyEnablePreview(h, 1, 1), 0);
    }
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    for (int p = 1; p <= n; ++p) {
      EXPECT_EQ(KysOut(h, "ALIGN0", ("PAGE" + std::to_string(p)).c_str()), 0);
      RefusedAttributes(h);
      EXPECT_EQ(KyiOut(h, "ALIGN1", p * 7), 0);
      EXPECT_EQ(KyrOut(h, "ALIGN2", p * 1.25), 0);
      EXPECT_EQ(KyEndPage(h), 0);  // the previewer's 80 closes the page and becomes 0
    }
    int r = KyPreviewEndPage(h);
    EXPECT_EQ(KyQuit(h), 0);
    return r;
  }

  // A session recording a multi-page collection of the sample form; data_input 1 switches
  // key-in on (the window takes the scripts' edits only then).
  int StartCollection(int data_input = 0) {
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KyEnablePreview(h, 1, data_input), 0);
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    return h;
  }

  // The pages the previewer was asked about, as "page status".
  std::vector<std::string> Answers() const {
    std::vector<std::string> out;
    for (const auto& l : FullTrace())
      if (l.entry == "Preview_Answer" && l.arg.substr(l.arg.find(' ')) != " 80")
        out.push_back(l.arg);
    return out;
  }

  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp_)) out.push_back(e.path().string());
    return out;
  }

  // With refused_attributes_, each page also sends two attributes the back-end refuses.
  void RefusedAttributes(int h) const {
    if (!refused_attributes_) return;
    EXPECT_EQ(KyAttribute(h, "ALIGN0", "FUNC=F(A,B)"), -121);
    EXPECT_EQ(KyAttribute(h, "ALIGN1", "TateBai=5"), -122);
  }

  std::string tmp_, script_, out_, form_;
  bool refused_attributes_ = false;
#ifdef PAXTEST_WINDOW_PREVIEWER
  apitest::WindowUser user_;
#endif
};

// The recorded preview replayed for printing spools the same bytes as the direct job: all
// pages, deselected pages left out, a page whose data the user changed.
TEST_F(PreviewTest, ReplayPrintsWhatTheDirectJobPrints) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<int> pages;
    int edited_page;
  };
  const Case cases[] = {
      {"all pages after browsing", "78 78 79 81:5 81:2 77", {1, 2, 3, 4, 5}, 0},
      {"pages 2 and 4 deselected", "skip:2,4 77", {1, 3, 5}, 0},
      {"page 3 changed by the user", "78 78 edit:3:ALIGN0=CHANGED 77", {1, 2, 3, 4, 5}, 3},
      // A field file whose page blocks cannot be right: the recorded data prints.
      {"damaged field file", "78 78 edit:3:ALIGN0=CHANGED damage 77", {1, 2, 3, 4, 5}, 0},
  };
  for (const Case& c : cases) {
    if (kWindow && strstr(c.script, "damage")) continue;  // the window writes sound files
    SCOPED_TRACE(c.name);
    int edited = c.edited_page;
    std::string direct =
        Direct(c.pages, [edited](int p) { return p == edited ? "CHANGED" : nullptr; });
    ASSERT_FALSE(direct.empty());
    ClearTrace();
    EXPECT_EQ(Previewed(5, c.script), 0);
    EXPECT_EQ(paxtest::ReadAll(out_), direct);
    EXPECT_TRUE(WorkFiles().empty()) << "work files left behind";
    unlink(out_.c_str());
  }
}

// A refused attribute recorded with a page costs only itself when the page is printed from
// the preview: the page's fields, sent before and after it, print as in the direct job.
TEST_F(PreviewTest, RefusedAttributeKeepsThePageWhenPrintedFromThePreview) {
  std::string plain = Direct({1, 2});
  ASSERT_FALSE(plain.empty());
  refused_attributes_ = true;
  EXPECT_EQ(Direct({1, 2}), plain) << "the refused items change nothing";
  EXPECT_EQ(Previewed(2, "77"), 0);
  EXPECT_EQ(paxtest::ReadAll(out_), plain);
  unlink(out_.c_str());
}

// A collection started after an earlier showing of pages 1 and 2 that printed nothing shows
// and prints its own pages, not the earlier pages' records still in the function file; the
// form those pages loaded still serves it. Deselected and edited pages are counted from its
// own first page. The earlier showing is a collection closed unprinted (answer 0), or the
// collected preview's single high-speed window, which the application left with the next
// button on its last page; that window goes when the collection starts.
TEST_F(PreviewTest, ACollectionAfterAClosedOneShowsAndPrintsItsOwnPages) {
  struct Case {
    const char* name;
    const char* script;  // after the earlier showing
    std::vector<int> pages;
    std::vector<int> printed;
    int edited_page;
    bool high_speed = false;
  };
  const Case cases[] = {
      {"two pages", "77", {3, 4}, {3, 4}, 0},
      {"one page", "77", {3}, {3}, 0},
      {"its first page deselected", "skip:1 77", {3, 4}, {4}, 0},
      {"its second page changed", "78 edit:2:ALIGN0=CHANGED 77", {3, 4}, {3, 4}, 4},
      {"high speed, its first page deselected", "skip:1 77", {3, 4}, {4}, 0, true},
      {"high speed, its second page changed", "78 edit:2:ALIGN0=CHANGED 77", {3, 4}, {3, 4}, 4,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int edited = c.edited_page;
    const std::string direct =
        Direct(c.printed, [edited](int p) { return p == edited ? "CHANGED" : nullptr; });
    ASSERT_FALSE(direct.empty());
    ClearTrace();
    int h = 0;
    if (c.high_speed) {
      WriteSettings("[Emulate]\nUseNewPreview=True\n");
      Script(std::string("0 0 anew ") + c.script);
      h = KyInit();
      EXPECT_GT(h, 0);
      EXPECT_EQ(KyEnablePreview(h, 1, 1), 0);
      EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
      Page(h, 1);
      Page(h, 2);
    } else {
      Script(std::string("0 ") + c.script);
      h = StartCollection(1);
      Page(h, 1);
      Page(h, 2);
      EXPECT_EQ(KyPreviewEndPage(h), 0);
    }
    EXPECT_FALSE(fs::exists(out_)) << "the earlier showing printed";
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    for (int p : c.pages) Page(h, p);
    EXPECT_EQ(KyPreviewEndPage(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    // The first page of each showing (the stand-in traces what it shows).
    std::vector<std::string> shown;
    for (const auto& l : FullTrace())
      if (l.entry == "Preview_Page") shown.push_back(l.arg.substr(0, l.arg.find(']') + 1));
    if (!kWindow) {
      const size_t earlier = c.high_speed ? 2 : 1;  // a high-speed window shows every page
      ASSERT_GT(shown.size(), earlier);
      EXPECT_EQ(shown[0].substr(shown[0].find(' ')), " [PAGE1]");
      EXPECT_EQ(shown[earlier], "1 [PAGE" + std::to_string(c.pages[0]) + "]");
    }
    EXPECT_EQ(paxtest::ReadAll(out_), direct);
    EXPECT_TRUE(WorkFiles().empty()) << "work files left behind";
    unlink(out_.c_str());
    if (c.high_speed) {
      // The new-preview flag lasts for the process: off for the rows and tests after this.
      WriteSettings("[Emulate]\nUseNewPreview=False\n");
      EXPECT_EQ(KyQuit(KyInit()), 0);
    }
  }
}

// The browsing answers: 81 jumps (page 5 from page 2 plays 3 and 4 unseen), 79 goes back,
// 0 closes without printing.
TEST_F(PreviewTest, BrowsingFollowsTheAnswers) {
  SKIP_WITH_THE_WINDOW("the window's page moves stay inside it: it never answers 78, 79, 81");
  EXPECT_EQ(Previewed(6, "81:5 79 78 81:1 0"), 0);
  EXPECT_EQ(Answers(), (std::vector<std::string>{"1 1361", "5 79", "4 78", "5 337", "1 0"}));
  EXPECT_FALSE(fs::exists(out_)) << "closing the preview printed";
}

// The jump target is not cut to 8 bits: a 2,000-page preview reaches page 1,500 and back.
TEST_F(PreviewTest, JumpsReachEveryPage) {
  SKIP_WITH_THE_WINDOW("the window's jumps stay inside it: it never answers 81");
  EXPECT_EQ(Previewed(2000, "81:1500 81:1 78 0"), 0);
  EXPECT_EQ(Answers(), (std::vector<std::string>{"1 384081", "1500 337", "1 78", "2 0"}));
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(PreviewTest, StatusesOfTheCalls) {
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyEnablePreview(h + 1, 2, 0), -40);
  EXPECT_EQ(KyEnablePreview(h, 1, 5), -40);
  EXPECT_EQ(KyEnablePreview(h + 1, 1, 0), -1);
  EXPECT_EQ(KyPreviewStartPage(h), -95);
  EXPECT_EQ(KyPreviewEndPage(h), -40);
  EXPECT_EQ(KyEnablePreview(h, 1, 1), 0);
  EXPECT_EQ(KyPreviewStartPage(h), 0);
  EXPECT_EQ(KyPreviewEndPage(h), -94);
  EXPECT_EQ(plat::ProfileString(home.Path("QZREPORT.INI"), "Emulate", "MultiPage"), "False");
  EXPECT_EQ(plat::ProfileString(home.Path("QZREPORT.INI"), "Emulate", "UseDataInput"), "True");
  EXPECT_EQ(KyEnablePreview(h, 0, -1), 0);
  EXPECT_EQ(KyQuit(h), 0);
}

// The function file as written: each record a 32-bit length and its bytes, in the layouts
// of the record table; the file is private to the user.
TEST_F(PreviewTest, RecordLayoutsInTheFunctionFile) {
  int h = StartCollection();
  ASSERT_FALSE(HasFailure());
  std::string long_text(300, 'X');
  KysOut(h, "ALIGN0", long_text.c_str());
  KyiOut(h, "ALIGN1", -5);
  KyrOut(h, "ALIGN2", 2.5);
  KyiOutn(h, "ALIGN1", 3, 9);
  KySetSubForm(h, nullptr);
  // A name of 31 characters fills its slot without a zero; the value still starts at 32.
  const std::string name31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE";
  KyiOut(h, name31.c_str(), 77);
  KyCheckSpace(h, name31.c_str());
  // The mode as the caller gave it: the letter, not the number it stands for.
  KySetForm(h, form_.c_str(), 'r');
  std::string fnc;
  for (const std::string& f : WorkFiles())
    if (fs::path(f).filename().string().rfind("FNC", 0) == 0) fnc = f;
  ASSERT_FALSE(fnc.empty());
  struct stat st;
  ASSERT_EQ(stat(fnc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string all = paxtest::ReadAll(fnc);
  std::vector<std::string> recs;
  for (size_t at = 0; at + 4 <= all.size();) {
    uint32_t n = static_cast<uint8_t>(all[at]) | static_cast<uint8_t>(all[at + 1]) << 8 |
                 static_cast<uint8_t>(all[at + 2]) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(all[at + 3])) << 24;
    ASSERT_LE(at + 4 + n, all.size());
    recs.push_back(all.substr(at + 4, n));
    at += 4 + n;
  }
  ASSERT_EQ(recs.size(), 9u);
  auto i32 = [](const std::string& r, size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(r[at]) | static_cast<uint8_t>(r[at + 1]) << 8 |
                                static_cast<uint8_t>(r[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(r[at + 3])) << 24);
  };
  EXPECT_EQ(recs[0].size(), 268u);
  EXPECT_EQ(recs[0][0], 3);
  EXPECT_EQ(recs[0].substr(1, form_.size()), form_);
  EXPECT_EQ(i32(recs[0], 264), 1);
  EXPECT_EQ(recs[1].size(), 33u + 256u);  // the text after its MaxFieldLen cut
  EXPECT_EQ(recs[1][0], 5);
  EXPECT_EQ(std::string(recs[1].c_str() + 1), "ALIGN0");
  EXPECT_EQ(recs[1].substr(32, 256), std::string(256, 'X'));
  EXPECT_EQ(recs[2].size(), 36u);
  EXPECT_EQ(i32(recs[2], 32), -5);
  EXPECT_EQ(recs[3].size(), 40u);
  double d;
  memcpy(&d, recs[3].data() + 32, 8);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(recs[4].size(), 40u);
  EXPECT_EQ(recs[4][0], 11);
  EXPECT_EQ(i32(recs[4], 32), 3);
  EXPECT_EQ(i32(recs[4], 36), 9);
  EXPECT_EQ(recs[5], std::string("!(Null)") + std::string(25, '\0'));
  EXPECT_EQ(recs[6].size(), 36u);
  EXPECT_EQ(recs[6].substr(1, 31), name31);
  EXPECT_EQ(i32(recs[6], 32), 77);
  EXPECT_EQ(recs[7], "'" + name31);  // a Record name of 31 characters kept whole
  EXPECT_EQ(recs[8][0], 3);
  EXPECT_EQ(i32(recs[8], 264), 'r');
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_TRUE(WorkFiles().empty());
}

// A broken recording or a damaged function file reaches the caller of the print instead of
// a print of nothing (or of part of the job) reported as success.
TEST_F(PreviewTest, FailedRecordingFailsThePrint) {
  // The work files cannot be made: message 359, and the print answers -33. The failure is
  // logged as the system writes it, with no line end of its own.
  const std::string log = home.Path("debug.log");
  setenv("TMPDIR", home.Path("missing").c_str(), 1);
  WriteSettings("[Emulate]\nTempDirectory=" + home.Path("missing") +
                "\n[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n");
  EXPECT_EQ(Previewed(2, "77"), -33);
  EXPECT_FALSE(fs::exists(out_));
  const std::string text = paxtest::ReadAll(log);
  const size_t at = text.find("GetTempPath(..) Error=[2]");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.compare(at + 25, 2, "\r\n"), 0) << text.substr(at, 80);
  // KyEnablePreview logs the previewer's entries once it has started, in lines of its own.
  const size_t enable = text.find("KyEnablePreview("), entries = text.find("\nfrom1A=[");
  ASSERT_NE(entries, std::string::npos) << text;
  EXPECT_LT(enable, entries);
  const std::string line = text.substr(entries + 1, text.find("\r\n", entries) - entries - 1);
  EXPECT_NE(line.find(", AllocInitialize=["), std::string::npos) << line;
  EXPECT_NE(line.find(", DeAlloc=["), std::string::npos) << line;
  EXPECT_EQ(line.compare(line.rfind(", "), 13, ", GetStatus=["), 0) << line;
  setenv("TMPDIR", tmp_.c_str(), 1);
  WriteSettings("");

  // A record length beyond the record buffer read back from the work file: -34, no print.
  Script("77");
  int h = StartCollection();
  ASSERT_FALSE(HasFailure());
  Page(h, 1);
  Page(h, 2);
  for (const std::string& f : WorkFiles()) {
    if (fs::path(f).filename().string().rfind("FNC", 0) != 0) continue;
    int fd = open(f.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const unsigned char huge[4] = {0xFF, 0xFF, 0x00, 0x00};
    ASSERT_EQ(pwrite(fd, huge, 4, 0), 4);
    close(fd);
  }
  EXPECT_EQ(KyPreviewEndPage(h), -34);
  EXPECT_EQ(KyQuit(h), 0);
}

// Edited data longer than the engine's slots (MaxFieldLen 20, while the field file's slots
// are 257 bytes) is cut to the slot, never written past it; the edited page is the last one,
// whose block ends at the page table.
TEST_F(PreviewTest, EditedDataFitsTheEngineSlots) {
  SKIP_WITH_THE_WINDOW("the window's key-in stops at the field's 10 digits, within the slot");
  WriteSettings("[Memory]\nMaxFieldLen=20\n");
  std::string long_value(200, 'Z');
  std::string direct =
      Direct({1, 2}, [](int p) { return p == 2 ? "ZZZZZZZZZZZZZZZZZZZZ" : nullptr; });
  ClearTrace();
  EXPECT_EQ(Previewed(2, "78 edit:2:ALIGN0=" + long_value + " 77"), 0);
  EXPECT_EQ(paxtest::ReadAll(out_), direct);
}

// Single-page preview: the previewer's 77 at a page end prints the recording so far and
// starts a new one in a reloaded previewer.
TEST_F(PreviewTest, SinglePagePreviewPrintsEachPage) {
  std::string direct = Direct({2});
  WriteSettings("", "Preview=1\n");
  Script("77 77");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  Page(h, 1);
  Page(h, 2);
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(paxtest::ReadAll(out_), direct);  // each print is a job of its own
  EXPECT_TRUE(WorkFiles().empty());
}

// A print from the preview brings the session's own kind back in place of the previewer:
// LIPS IV colour through its library for printing without a printer, every other kind
// through its own library.
TEST_F(PreviewTest, PrintFromThePreviewLoadsTheKindsLibrary) {
  SKIP_WITH_THE_WINDOW("the library the print loads is the print API's choice");
  Link("ky32l4c");
  Link("ky32l4cl");
  const struct {
    const char* device;
    const char* library;
  } cases[] = {
      {"CAPPL", "libcapplout.so"},
      {"LIPS4C", "libky32l4cl.so"},
      {"NPDL2", "libnpdlout.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    WriteSettings("");
    std::string ini = home.ReadFile("QZREPORT.INI");
    ini.replace(ini.find("NPDL2"), 5, c.device);
    home.WriteIni("QZREPORT.INI", ini);
    ClearTrace();
    EXPECT_EQ(Previewed(1, "77"), 0);
    std::vector<std::string> loaded;
    for (const auto& l : Trace())
      if (l.entry == "attach") loaded.push_back(l.arg.substr(l.arg.rfind('/') + 1));
    // The session's library, the previewer, the print's library, the previewer again.
    ASSERT_GE(loaded.size(), 3u);
    EXPECT_EQ(loaded[1], "libgdiout.so");
    EXPECT_EQ(loaded[2], c.library);
  }
}

// Kind PRINTER: gdiout is the printer's back-end and the previewer at once, and [Emulate]
// Output tells it which. A print from the preview leaves the session's next showing a preview:
// the single-page preview's next page, a collection after a printed one. Image output stands
// for the printer (a BMP file a printed page). The job leaves the keys as a direct job does.
TEST_F(PreviewTest, GdioutKindPreviewsAgainAfterAPrint) {
  if (!kWindow) GTEST_SKIP() << "the stand-in previewer is not gdiout the printer";
  auto pages_printed = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(home.Path("")))
      if (e.path().filename().string().rfind("QZRIM", 0) == 0) out.push_back(e.path());
    return out;
  };
  auto printed = [&] { return pages_printed().size(); };
  auto settings = [&](const char* printer, const char* emulate = "") {
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=PRINTER\n") + printer +
                                      "[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n" +
                                      emulate);
  };
  {
    SCOPED_TRACE("single-page preview: page 1 printed, page 2 shown and closed");
    settings("Preview=1\n");
    Script("77 0");
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    Page(h, 1);
    EXPECT_EQ(printed(), 1u);
    Page(h, 2);
    EXPECT_EQ(printed(), 1u) << "page 2 was printed without its preview";
    EXPECT_EQ(KyQuit(h), 0);
    EXPECT_EQ(printed(), 1u);
  }
  for (const fs::path& page : pages_printed()) fs::remove(page);
  {
    SCOPED_TRACE("a collection printed, then a collection shown and closed");
    settings("");
    Script("77 0");
    int h = StartCollection();
    for (int p = 1; p <= 2; ++p) Page(h, p);
    EXPECT_EQ(KyPreviewEndPage(h), 0);
    EXPECT_EQ(printed(), 2u);
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    for (int p = 3; p <= 4; ++p) Page(h, p);
    EXPECT_EQ(printed(), 2u) << "the second collection was printed as it was recorded";
    EXPECT_EQ(KyPreviewEndPage(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    EXPECT_EQ(printed(), 2u);
  }
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "Emulate", "Preview4Print"), "False");
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "Emulate", "Output"), "Other");
  EXPECT_TRUE(WorkFiles().empty());
  for (const fs::path& page : pages_printed()) fs::remove(page);
  {
    // Unlike the other previews, the collected one stays on the printer after its print: the
    // rest of the job prints, and nothing of it is recorded as if it were still previewed.
    SCOPED_TRACE("the collected preview printed on page 3 of 4");
    settings("", "UseNewPreview=True\n");
    Script("0 0 77");  // pages 1 and 2 shown, the print asked for on page 3
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KyEnablePreview(h, 1, 0), 0);
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    for (int p = 1; p <= 3; ++p) Page(h, p);
    EXPECT_EQ(printed(), 3u);
    Page(h, 4);
    EXPECT_EQ(printed(), 4u);
    EXPECT_TRUE(WorkFiles().empty()) << "page 4 was recorded for a preview that had ended";
    EXPECT_EQ(KyPreviewStartPage(h), -95) << "the printer took a collection as the previewer";
    EXPECT_EQ(KyQuit(h), 0);
    EXPECT_EQ(printed(), 4u);
    // The new-preview flag lasts for the process: off for the tests after this one.
    settings("", "UseNewPreview=False\n");
    EXPECT_EQ(KyQuit(KyInit()), 0);
  }
}

// A collection left open (KyPreviewStartPage, no KyPreviewEndPage) had gdiout told to store
// its pages unseen, and the settings file outlives the session: the SCREEN kind's next job,
// in the session or the next, never showed its page, and KyQuit answered 80.
TEST_F(PreviewTest, AScreenJobAfterAnUnendedCollectionIsShown) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=SCREEN\n");
  for (bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "the session quit with the collection open"
                      : "the preview switched off with the collection open");
    Script("0");  // the page of the job after the collection, shown and closed
    ClearTrace();
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KyEnablePreview(h, 1, 0), 0);
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    Page(h, 1);  // stored, not shown
    if (quit) {
      KyQuit(h);
      h = KyInit();
      ASSERT_GT(h, 0);
      ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    } else {
      EXPECT_EQ(KyEnablePreview(h, 0, -1), 0);
    }
    Page(h, 2);
    EXPECT_EQ(KyQuit(h), 0);
    if (!kWindow) {
      EXPECT_EQ(Answers().size(), 1u) << "page 2 was not shown";
    }
  }
}

// The preview leaves [Emulate] Output as it found it once it is off: the PDF back-end takes
// the previewer's "Screen" there and then leaves out the paper reduction. A B4 form reduced to
// A4 comes out on A4 after the preview is switched off and in the next session's job.
TEST_F(PreviewTest, JobsAfterThePreviewKeepThePaperReduction) {
  std::filesystem::remove(modules_ + "/libpdfout.so");  // the real back-end of kind PDF
  const std::string dir = home.Path("pdf");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=PDF\nReduceSize=2\n[PDF]\nDirectory=" + dir + "\n");
  std::string form = paxtest::ReadAll(form_);
  form.replace(0, 6, "Page 5");  // B4
  home.WriteFile("b4.frm", form);
  const std::string b4 = home.Path("b4.frm");
  // The pages' media boxes in the files the PDF back-end wrote since the last call.
  auto pages = [&] {
    std::vector<std::string> boxes;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string pdf = paxtest::ReadAll(e.path());
      for (size_t at = pdf.find("/MediaBox"); at != std::string::npos;
           at = pdf.find("/MediaBox", at + 1))
        boxes.push_back(pdf.substr(at, pdf.find(']', at) - at + 1));
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    return boxes;
  };
  auto direct = [&] {
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, b4.c_str(), 1), 0);
    Page(h, 1);
    EXPECT_EQ(KyQuit(h), 0);
  };
  const std::vector<std::string> a4 = {"/MediaBox [ 0 0 595 842 ]"};
  fs::create_directories(dir);
  direct();
  ASSERT_EQ(pages(), a4);
  // A session with page 1 shown and closed in the preview.
  auto previewed = [&] {
    Script("0");
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KyEnablePreview(h, 1, 0), 0);
    EXPECT_EQ(KySetForm(h, b4.c_str(), 1), 0);
    Page(h, 1);
    return h;
  };
  {
    SCOPED_TRACE("a page printed after the preview is switched off");
    int h = previewed();
    ASSERT_EQ(KyEnablePreview(h, 0, -1), 0);
    ASSERT_EQ(KySetForm(h, b4.c_str(), 1), 0);
    Page(h, 2);
    EXPECT_EQ(KyQuit(h), 0);
    EXPECT_EQ(pages(), a4);
  }
  {
    SCOPED_TRACE("the next session's job");
    EXPECT_EQ(KyQuit(previewed()), 0);
    pages();
    direct();
    EXPECT_EQ(pages(), a4);
  }
  EXPECT_FALSE(plat::ProfileValue("QZREPORT.INI", "Emulate", "Output").has_value());
}

// The application's print-button switch reaches every previewer the session loads: the first
// and each one reloaded after a print from the preview; the next session starts without it.
TEST_F(PreviewTest, PrintButtonSwitchReachesEveryPreviewer) {
  SKIP_WITH_THE_WINDOW("the stand-in traces the switch; the window would have no print button");
  WriteSettings("", "Preview=1\n");
  Script("77 77");
  int h = KyInit();
  ASSERT_GT(h, 0);
  KyEnablePrintBTN(h, 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  Page(h, 1);
  Page(h, 2);
  EXPECT_EQ(KyQuit(h), 0);
  h = KyInit();
  ASSERT_GT(h, 0);
  KyQuit(h);
  std::string loads;  // G the previewer, B the printer's back-end, 0 the switch
  for (const auto& l : FullTrace()) {
    if (l.entry == "attach") loads += l.arg.find("libgdiout") != std::string::npos ? "G" : "B";
    if (l.entry == "EnablePrintBTN") loads += l.arg;
  }
  EXPECT_EQ(loads, "G0BG0BG0G");
}

// Collected preview ([Emulate] UseNewPreview "True"): each KyEndPage closes a recorded page,
// and the previewer's 77 at the job end makes KyQuit print the pages on the real back-end.
TEST_F(PreviewTest, CollectedPreviewPrintsAtTheJobEnd) {
  std::string direct = Direct({1, 2, 3});
  WriteSettings("[Emulate]\nUseNewPreview=True\n");
  Script("0 0 0 77");  // three page ends, then the job end
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KyEnablePreview(h, 1, 0), 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  for (int p = 1; p <= 3; ++p) Page(h, p);
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(paxtest::ReadAll(out_), direct);
  EXPECT_TRUE(WorkFiles().empty());
  // The new-preview flag lasts for the process: leave it off for the tests after this one.
  WriteSettings("[Emulate]\nUseNewPreview=False\n");
  h = KyInit();
  ASSERT_GT(h, 0);
  KyQuit(h);
}

// A recording started again (the preview enabled again, or a printer switch with
// [Printer] Preview set) names its work files afresh: the earlier ones go, none is left.
TEST_F(PreviewTest, ARecordingStartedAgainLeavesNoWorkFilesBehind) {
  SKIP_WITH_THE_WINDOW("the work files are the print API's");
  int h = KyInit();
  ASSERT_GT(h, 0);
  const std::function<void()> restarts[] = {
      [h] { ASSERT_EQ(KyEnablePreview(h, 1, 0), 0); },
      [h] { ASSERT_EQ(KyEnablePreview(h, 1, 0), 0); },
      [&] {
        WriteSettings("", "Preview=1\n");
        ASSERT_EQ(KySetPrinter(h, "NPDL2", ""), 0);
      },
  };
  for (const auto& restart : restarts) {
    restart();
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    ASSERT_EQ(KysOut(h, "ALIGN0", "X"), 0);
    EXPECT_EQ(WorkFiles().size(), 4u);
  }
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_TRUE(WorkFiles().empty()) << "work files left behind";
}

// A printer switch with [Printer] Preview off ends the preview with the previewer it unloads:
// the new back-end prints, gets the page parts the previewer never gets, and nothing more is
// recorded.
TEST_F(PreviewTest, ASwitchWithThePreviewOffPrintsOnTheNewBackEnd) {
  SKIP_WITH_THE_WINDOW("no page is shown");
  WriteSettings("", "Preview=1\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "ALIGN0", "SHOWN"), 0);
  ASSERT_FALSE(WorkFiles().empty());
  WriteSettings("");
  ASSERT_EQ(KySetPrinter(h, "NPDL2", ""), 0);
  EXPECT_TRUE(WorkFiles().empty()) << "the earlier recording's work files";
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  ClearTrace();
  ASSERT_EQ(KyPage(h, "1 0"), 0);
  EXPECT_EQ(Commands(), std::vector<std::string>{"/{SLSP 10}/"});
  Page(h, 1);
  EXPECT_TRUE(WorkFiles().empty()) << "recorded for a previewer that is gone";
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_NE(paxtest::ReadAll(out_).find("PAGE1"), std::string::npos);
}

// A switch that closes the session (a refused version, a failed InitPrinter) ends its preview
// too: no work file stays, and the next session prints on its back-end, page parts included.
TEST_F(PreviewTest, ASwitchThatClosesTheSessionEndsItsPreview) {
  SKIP_WITH_THE_WINDOW("no page is shown");
  const struct {
    const char* name;
    const char* settings;
    const char* fail_init;
  } cases[] = {
      {"version refused",
       "[Version]\nCheck=1\nDUZIRE=1.0.0.0\nFCLIBWIN=1.0.0.0\nQzreport=1.0.0.0\n"
       "NPDL2Driver=2.0\n",
       nullptr},
      {"InitPrinter fails", "", "-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings("", "Preview=1\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    ASSERT_EQ(KysOut(h, "ALIGN0", "SHOWN"), 0);
    WriteSettings(c.settings);
    if (c.fail_init) setenv("PAXMERE_TESTOUT_FAIL_INIT", c.fail_init, 1);
    EXPECT_LT(KySetPrinter(h, "NPDL2", ""), 0);
    unsetenv("PAXMERE_TESTOUT_FAIL_INIT");
    EXPECT_TRUE(WorkFiles().empty()) << "work files of the closed session";
    WriteSettings("");
    h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    ClearTrace();
    ASSERT_EQ(KyPage(h, "1"), 0);
    EXPECT_EQ(Commands(), std::vector<std::string>{"/{SLSP 1}/"});
    EXPECT_EQ(KyQuit(h), 0);
  }
}

// The viewer's status (KyOWViewerSetStatus) stops the collected preview's print at the job
// end: the previewer's 77 prints nothing.
TEST_F(PreviewTest, ViewerStatusStopsThePrintAtTheJobEnd) {
  SKIP_WITH_THE_WINDOW("the job end's print is the print API's");
  WriteSettings("[Emulate]\nUseNewPreview=True\n");
  Script("0 0 77");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KyEnablePreview(h, 1, 0), 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  for (int p = 1; p <= 2; ++p) Page(h, p);
  KyOWViewerSetStatus(1);
  KyQuit(h);
  KyOWViewerSetStatus(0);
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(WorkFiles().empty());
  WriteSettings("[Emulate]\nUseNewPreview=False\n");
  h = KyInit();
  ASSERT_GT(h, 0);
  KyQuit(h);
}

// Another application previewing beside the test's (preview_peer.cc): started, it records
// its pages and says so; Finish lets it show and print them and gives its exit status.
class PeerApplication {
 public:
  PeerApplication(const std::string& script, const std::string& form, int pages) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "PAXMERE_TESTOUT_PREVIEW=", 24) != 0) env.push_back(*e);
    env.push_back("PAXMERE_TESTOUT_PREVIEW=" + script);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string count = std::to_string(pages);
    char* argv[] = {const_cast<char*>(PAXTEST_PREVIEW_PEER), const_cast<char*>(form.c_str()),
                    count.data(), nullptr};
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      close(to[1]);
      close(from[0]);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    go_ = to[1];
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && read(from[0], &c, 1) == 1) said += c;
    close(from[0]);
    recorded_ = said == "recorded\n";
  }
  ~PeerApplication() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (go_ >= 0) close(go_);
  }
  bool recorded() const { return recorded_; }
  int Finish() {
    close(go_);
    go_ = -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool recorded_ = false;
};

// Two applications preview at once and hand their work files over through the one
// QZREPORT.INI: the other one names its files while this one records, yet each previewer
// writes the user's choice into its own application's files, and each prints what its user
// chose.
TEST_F(PreviewTest, TwoApplicationsPreviewingAtOnceKeepTheirWorkFiles) {
  SKIP_WITH_THE_WINDOW("one user at one window: the hand-over is the print API's own");
  const std::string mine = Direct({1, 3}), theirs = Direct({2});
  ASSERT_FALSE(mine.empty());
  Script("skip:2 77");
  home.WriteFile("peer_script.txt", "skip:1 77");
  int h = StartCollection();
  ASSERT_FALSE(HasFailure());
  Page(h, 1);
  PeerApplication peer(home.Path("peer_script.txt"), form_, 2);
  ASSERT_TRUE(peer.recorded()) << "the other application did not record its pages";
  Page(h, 2);
  Page(h, 3);
  EXPECT_EQ(KyPreviewEndPage(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(paxtest::ReadAll(out_), mine);
  unlink(out_.c_str());
  EXPECT_EQ(peer.Finish(), 0);
  EXPECT_EQ(paxtest::ReadAll(out_), theirs);
  EXPECT_TRUE(WorkFiles().empty()) << "work files left behind";
}

// An application's info callback that lets every page print.
int EveryPage(int what, int, void*) { return what == 1 ? 1 : 0; }

// The page ends a full replay sends while the previewer follows the script from page 1
// (every step back plays the pages before its target unseen); with seek, each step back to
// page 2 or later plays its target alone.
// The line with every run of eight or more lower-case hexadecimal digits (an address) as "#".
std::string WithoutAddresses(const std::string& line) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  std::string out;
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && hex(line[j])) ++j;
    if (j == i) {
      out += line[i++];
      continue;
    }
    out += j - i >= 8 ? std::string("#") : line.substr(i, j - i);
    i = j;
  }
  return out;
}

int PageEndsOfBrowsing(const std::string& script, bool seek) {
  std::istringstream in(script);
  std::string answer;
  int page = 1, ends = 1;
  while (in >> answer && answer != "0") {
    int target = answer.rfind("81:", 0) == 0 ? atoi(answer.c_str() + 3) : 0;
    if (answer == "78") target = page + 1;
    if (answer == "79") target = page > 1 ? page - 1 : 1;
    if (target > page)
      ends += target - page;
    else
      ends += seek && target >= 2 ? 1 : target;
    page = target;
  }
  return ends;
}

// Steps back (79, and 81 to an earlier page) against the replay from the first page: for
// each job shape, every page the previewer shows gets the same calls, commands and field data,
// and writes the same debug-log lines, whether the step started at the page itself or
// played the pages before it again. The
// linked-form memory makes every step replay from the first page, so the same job with it
// on is the reference. The page ends counted tell which way the steps went: only jobs whose
// pages leave nothing for later pages may start at the page (not with formulas that count
// pages or total across them, repetitions, a second form, a job setting on a page).
TEST_F(PreviewTest, StepsBackShowWhatTheReplayFromTheFirstPageShows) {
  SKIP_WITH_THE_WINDOW("the window's page moves stay inside it: it never answers 79 or 81");
  // A form whose first field shows the page number (an edit formula), and one of a field of
  // ten repetitions beside a plain field.
  home.WriteFile("page_number.frm",
                 "Page 2 0 0 0 0 0 1 1 \"PageNo\"\n"
                 "Field 1 NO 0 12 1 1 1 1 2600 0 1900 600 105 0 0 0 0 0 0 0 0 0 0 1 "
                 "\"PAGE()\" \"\" \"\" \"1\" -1 0 1\n"
                 "Field 2 TEXT 0 10 1 1 1 1 780 0 400 350 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n");
  home.WriteFile("repeats.frm",
                 "Page 2 0 0 0 0 0 1 1 \"Repeat\"\n"
                 "Field 1 item 0 20 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0 1 9 1 80\n"
                 "Field 2 NOTE 0 10 1 1 1 1 780 0 400 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n");
  // An invoice's amounts, each page on its own (a product, a page total of a single field,
  // edit formats), and a running total of the prices.
  home.WriteFile("amounts.frm",
                 "Page 2 0 0 0 0 0 1 1 \"Amounts\"\n"
                 "Field 1 PRICE 0 10 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" "
                 "\"\" \"1\" -1 0 1\n"
                 "Field 2 QTY 0 10 1 1 1 1 780 0 400 350 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" "
                 "\"\" \"1\" -1 0 1\n"
                 "Field 3 AMOUNT 0 12 1 1 1 1 2600 0 1900 500 105 0 0 0 0 0 0 0 0 0 0 1 "
                 "\"FORMAT(AMOUNT, \"\"ZZZ,ZZ9\"\")\" \"PRICE * QTY\" \"\" \"1\" -1 0 1\n"
                 "Field 4 DISCOUNT 0 12 1 1 1 1 2600 0 1900 650 105 0 0 0 0 0 0 0 0 0 0 1 "
                 "\"FORMAT(DISCOUNT, \"\"ZZ,ZZ9.99\"\")\" \"PSUM(AMOUNT) * 0.1\" \"\" \"1\" "
                 "-1 0 1\n");
  home.WriteFile("running.frm",
                 "Page 2 0 0 0 0 0 1 1 \"Running\"\n"
                 "Field 1 PRICE 0 10 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" "
                 "\"\" \"1\" -1 0 1\n"
                 "Field 2 TOTAL 0 12 1 1 1 1 2600 0 1900 500 105 0 0 0 0 0 0 0 0 0 0 1 "
                 "\"FORMAT(TOTAL, \"\"ZZZ,ZZ9\"\")\" \"SUM(PRICE)\" \"\" \"1\" -1 0 1\n");
  const std::string page_number = home.Path("page_number.frm"), repeats = home.Path("repeats.frm");
  const std::string amounts = home.Path("amounts.frm"), running = home.Path("running.frm");
  const std::string grand = paxtest::SourcePath("testing/forms/grand_total.frm");
  const std::string& form = form_;
  auto fields = [](int h, int p) {
    KysOut(h, "ALIGN0", ("PAGE" + std::to_string(p)).c_str());
    KyiOut(h, "ALIGN1", p * 7);
    KyrOut(h, "ALIGN2", p * 1.25);
  };
  struct Case {
    const char* name;
    std::function<void(int h, int p)> page;
    bool seeks;
    bool info_callback = false;  // installed while the pages are shown
    // The collected preview (no KyPreviewStartPage): each KyEndPage closes a page whether
    // it made one or not, and the previewer shows it as it is recorded (answered 78).
    bool collected = false;
  };
  const Case cases[] = {
      {"form set once",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, form.c_str(), 1);
         fields(h, p);
       },
       true},
      {"form set before every page",
       [&](int h, int p) {
         KySetForm(h, form.c_str(), 0);
         fields(h, p);
       },
       true},
      // A field left out on a page is blank there, not the earlier page's value.
      {"fields given on some pages only",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, form.c_str(), 1);
         if (p % 2 == 1)
           fields(h, p);
         else
           KysOut(h, "ALIGN3", "EVEN");
       },
       true},
      {"page numbers from a formula",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, page_number.c_str(), 1);
         KysOut(h, "TEXT", ("T" + std::to_string(p)).c_str());
       },
       false},
      {"amounts computed on each page",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, amounts.c_str(), 1);
         KyiOut(h, "PRICE", 100 * p + 5);
         KyiOut(h, "QTY", p);
       },
       true},
      {"a running total",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, running.c_str(), 1);
         KyiOut(h, "PRICE", 100 * p + 5);
       },
       false},
      {"a total of the repetitions",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, grand.c_str(), 1);
         KysOutn(h, "item", 1, ("I" + std::to_string(p)).c_str());
         KyiOutn(h, "price", 1, 100 * p);
       },
       false},
      {"repetitions",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, repeats.c_str(), 1);
         for (int r = 1; r <= 3; ++r)
           KysOutn(h, "item", r, ("R" + std::to_string(p * 10 + r)).c_str());
       },
       false},
      // Pages 1 to 3 end with the first form loaded, pages 4 to 6 with the second.
      {"a second form from page 4",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, form.c_str(), 1);
         if (p == 4) KySetForm(h, repeats.c_str(), 1);
         if (p < 4)
           fields(h, p);
         else
           KysOut(h, "NOTE", ("N" + std::to_string(p)).c_str());
       },
       false},
      {"a tray chosen on one page",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, form.c_str(), 1);
         if (p == 3) KySetTray(h, 2);
         fields(h, p);
       },
       false},
      // The engine asks the callback at every page, with the count of pages so far.
      {"an info callback",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, form.c_str(), 1);
         fields(h, p);
       },
       false, true},
      {"the collected preview",
       [&](int h, int p) {
         if (p == 1) KySetForm(h, form.c_str(), 1);
         fields(h, p);
       },
       false, false, true},
  };
  const std::string log = home.Path("debug.log");
  const std::string debug = "[Debug]\nDebug=ON\nLevel=454\nOutput=File\nFileName=" + log + "\n";
  // First and last page, forward and back by 78, 79 and 81, a step back to page 1.
  const std::string script = "78 78 79 79 81:6 79 79 81:2 81:6 81:1 81:4 79 0";
  struct Shown {
    std::vector<std::string> pages;  // what each shown page got, in showing order
    std::vector<std::string> logs;   // the debug log's lines of each shown page
    std::string numbers;             // the numbers of the pages shown
    int page_ends = 0;
  };
  auto browse = [&](const Case& c) {
    Script(c.collected ? "78 78 78 78 78 78 " + script : script);
    Shown out;
    int h = KyInit();
    EXPECT_EQ(KyEnablePreview(h, 1, 0), 0);
    if (!c.collected) {
      EXPECT_EQ(KyPreviewStartPage(h), 0);
    }
    for (int p = 1; p <= 6; ++p) {
      c.page(h, p);
      EXPECT_EQ(KyEndPage(h), 0);
    }
    const size_t before = paxtest::ReadAll(trace_).size();
    const size_t logged = paxtest::ReadAll(log).size();
    if (c.info_callback) KySetPreviewInfoFunction(EveryPage);
    EXPECT_EQ(KyPreviewEndPage(h), 0);
    KySetPreviewInfoFunction(nullptr);
    std::istringstream trace(paxtest::ReadAll(trace_).substr(before));
    std::string line, page;
    while (std::getline(trace, line)) {
      if (line.find("/{EOFD}/") != std::string::npos) ++out.page_ends;
      // Sent before every replayed page 1 and every step back.
      if (line.find("Repeat Count Clear for Preview") != std::string::npos) continue;
      // The writer's own count of the pages it was given, unseen ones included.
      if (line.rfind("Page_Out\tpage=", 0) == 0) line = "Page_Out\t" + line.substr(line.find(','));
      if (line.rfind("STD_Init\t", 0) == 0) line = "STD_Init";  // the writer's clock
      page += line + "\n";
      if (line.rfind("Preview_Answer\t", 0) != 0) continue;
      if (line.substr(line.rfind(' ')) != " 80") {
        out.pages.push_back(page);
        out.numbers += line.substr(15, line.rfind(' ') - 15) + " ";
      }
      page.clear();
    }
    // A shown page's lines end with the showing loop's line of its answer, an unseen page's
    // with its KyEndPage answering 80. Addresses of the engine's tables differ from load to
    // load.
    std::istringstream lines(paxtest::ReadAll(log).substr(logged));
    page.clear();
    while (std::getline(lines, line)) {
      if (line.find("Repeat Count Clear for Preview") != std::string::npos) continue;
      page += WithoutAddresses(line) + "\n";
      if (line.rfind("[PreviewEndPage](", 0) == 0) {
        out.logs.push_back(page);
        page.clear();
      } else if (line.rfind("KyEndPage(", 0) == 0 && line.find(") = [80]") != std::string::npos) {
        page.clear();
      }
    }
    EXPECT_EQ(KyQuit(h), 0);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is compared where the ways differ (it costs its time under the sanitizers).
    const std::string logging = c.seeks ? debug : "";
    // Each KyInit takes the flag from the settings, which keep it when they name none.
    const std::string collected =
        std::string("[Emulate]\nUseNewPreview=") + (c.collected ? "True\n" : "False\n");
    WriteSettings(logging + collected + "[LinkForm]\nLinkFormAPI=1\n");
    Shown full = browse(c);
    WriteSettings(logging + collected);
    Shown shown = browse(c);
    EXPECT_EQ(full.page_ends, PageEndsOfBrowsing(script, false));
    EXPECT_EQ(shown.page_ends, PageEndsOfBrowsing(script, c.seeks));
    EXPECT_EQ(shown.numbers, "1 2 3 2 1 6 5 4 2 6 1 4 3 ");
    ASSERT_EQ(full.pages.size(), shown.pages.size());
    for (size_t i = 0; i < full.pages.size(); ++i) EXPECT_EQ(shown.pages[i], full.pages[i]) << i;
    ASSERT_EQ(shown.logs.size(), c.seeks ? 13u : 0u);
    ASSERT_EQ(full.logs.size(), shown.logs.size());
    for (size_t i = 0; i < full.logs.size(); ++i) EXPECT_EQ(shown.logs[i], full.logs[i]) << i;
  }
  // The session after this test starts without the collected preview.
  WriteSettings("[Emulate]\nUseNewPreview=False\n");
  EXPECT_EQ(KyQuit(KyInit()), 0);
}

// Which formulas keep the steps back replaying: those that can read what a formula keeps
// between pages (the page counter, the running totals, the paging names), wherever the
// compiler would read such a name. Three pages, one step back from page 3: 4 page ends when
// it starts at page 2, 5 when it plays page 1 again.
TEST_F(PreviewTest, StepsBackReplayOnlyForFormulasThatCanKeepState) {
  SKIP_WITH_THE_WINDOW("the window's page moves stay inside it: it never answers 79");
  struct Case {
    const char* calc;
    const char* edit;
    bool keeps;
  };
  const Case cases[] = {
      {"PRICE * QTY - DISCOUNT", "", false},  // a field's name holding COUNT is no call
      {"PSUM(PRICE) + PCOUNT(QTY) + PAVG(PRICE) + PMIN(QTY) + PMAX(QTY)", "", false},
      {"", "FORMAT(PRICE, \"ZZZ,ZZ9\")", false},
      {"SUM(PRICE)", "", true},
      {"@Max (PRICE)", "", true},
      {"", "page()", true},
      {"QTY > 0 ANDCOUNT(PRICE) > 0", "", true},  // AND, then COUNT
      {"PRICE * [_PAGE_CNT]", "", true},
  };
  auto quoted = [](std::string text) {
    for (size_t at = 0; (at = text.find('"', at)) != std::string::npos; at += 2)
      text.insert(at, 1, '"');
    return "\"" + text + "\"";
  };
  const std::string script = "78 78 79 0";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.calc) + c.edit);
    home.WriteFile(
        "formula.frm",
        "Page 2 0 0 0 0 0 1 1 \"Formula\"\n"
        "Field 1 PRICE 0 10 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" \"\" "
        "\"1\" -1 0 1\n"
        "Field 2 QTY 0 10 1 1 1 1 780 0 400 350 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" \"\" \"1\" "
        "-1 0 1\n"
        "Field 3 DISCOUNT 0 10 1 1 1 1 780 0 400 500 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" \"\" "
        "\"1\" -1 0 1\n"
        "Field 4 OUT 0 12 1 1 1 1 2600 0 1900 650 105 0 0 0 0 0 0 0 0 0 0 1 " +
            quoted(c.edit) + " " + quoted(c.calc) + " \"\" \"1\" -1 0 1\n");
    Script(script);
    int h = KyInit();
    EXPECT_EQ(KyEnablePreview(h, 1, 0), 0);
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    EXPECT_EQ(KySetForm(h, home.Path("formula.frm").c_str(), 1), 0);
    for (int p = 1; p <= 3; ++p) {
      KyiOut(h, "PRICE", 100 * p);
      KyiOut(h, "QTY", p);
      KyiOut(h, "DISCOUNT", p);
      EXPECT_EQ(KyEndPage(h), 0);
    }
    const size_t before = paxtest::ReadAll(trace_).size();
    EXPECT_EQ(KyPreviewEndPage(h), 0);
    const std::string trace = paxtest::ReadAll(trace_).substr(before);
    int ends = 0;
    for (size_t at = 0; (at = trace.find("/{EOFD}/", at)) != std::string::npos; ++at) ++ends;
    EXPECT_EQ(ends, PageEndsOfBrowsing(script, !c.keeps));
    EXPECT_EQ(KyQuit(h), 0);
  }
}

std::vector<std::pair<int, int>>& InfoCalls() {
  static std::vector<std::pair<int, int>> calls;
  return calls;
}
int Info(int what, int page, void*) {
  InfoCalls().push_back({what, page});
  return 1;
}

// An application's info callback answers the engine's two questions of every page: page
// numbers 1, 2, 3 for the print question, the last number given for the field question. Each
// session counts from 1; a session that previews and spools does without the callback.
TEST_F(PreviewTest, InfoCallbackCountsThePages) {
  InfoCalls().clear();
  EXPECT_EQ(KySetPreviewInfoFunction(Info), 1);
  std::string out = Direct({1, 2, 3});
  EXPECT_FALSE(out.empty());
  std::vector<std::pair<int, int>> want = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}};
  EXPECT_EQ(InfoCalls(), want);
  InfoCalls().clear();
  Direct({1});
  EXPECT_EQ(InfoCalls(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));

  InfoCalls().clear();
  KySetPreviewAndSpool(1);
  int h = KyInit();
  KySetPreviewAndSpool(0);
  EXPECT_GT(h, 0);
  KyThisPagePrintOk();
  EXPECT_TRUE(InfoCalls().empty());
  EXPECT_EQ(KySetPreviewInfoFunction(nullptr), 0);
  KyQuit(h);
}

// While the print replays a previewed job, KyGetPrintFlag tells an application's callback
// which pages the user chose: one "1" or "0" a recorded page.
int g_flag_handle = 0;
std::vector<std::string>& FlagsSeen() {
  static std::vector<std::string> seen;
  return seen;
}
int AskFlags(int what, int, void*) {
  char flags[16] = {};
  int n = KyGetPrintFlag(g_flag_handle, flags);
  if (what == 1) FlagsSeen().push_back(std::to_string(n) + " " + flags);
  return 1;
}

TEST_F(PreviewTest, PrintFlagsOfTheUsersChoiceDuringThePrint) {
  SKIP_WITH_THE_WINDOW("the flags are the print API's answer");
  FlagsSeen().clear();
  Script("skip:2 77");
  g_flag_handle = StartCollection();
  KySetPreviewInfoFunction(AskFlags);
  for (int p = 1; p <= 3; ++p) Page(g_flag_handle, p);
  EXPECT_EQ(KyPreviewEndPage(g_flag_handle), 0);
  KySetPreviewInfoFunction(nullptr);
  EXPECT_EQ(KyQuit(g_flag_handle), 0);
  // The pages of the print are the last three asked about.
  ASSERT_GE(FlagsSeen().size(), 3u);
  EXPECT_EQ(std::vector<std::string>(FlagsSeen().end() - 3, FlagsSeen().end()),
            (std::vector<std::string>{"3 101", "3 101", "3 101"}));
}

// Once the print manager's bridge switched recording off (KyCallFunc4PM 13, for the process),
// a preview records no call at all: not even the work files are made.
TEST_F(PreviewTest, NoCallIsRecordedAfterTheBridgeSwitchedRecordingOff) {
  SKIP_WITH_THE_WINDOW("the recording is the print API's");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Script("77");
  EXPECT_EXIT(
      {
        KyCallFunc4PM(13, 0, nullptr, nullptr, 0);
        int h = StartCollection();
        Page(h, 1);
        KysOutn(h, "ALIGN0", 1, "REPEAT");
        KyCopy(h, 1);
        bool none = WorkFiles().empty();
        KyQuit(h);
        exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Preview and spool: the previewed job goes to the spool server (the loopback peer) on the
// print answer instead of the local back-end. Messages are written here from the protocol
// tables, independently of the client's writer.
class PreviewSpoolTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    sctest::SpoolPeer::Script hello;
    hello.result = kServer;
    peer.Set(1, hello);
    KySetPreviewAndSpool(1);
  }
  void TearDown() override {
    KySetPreviewAndSpool(0);
    home.WriteIni("QZRPRMNG.INI", "[PrintManage]\n");
    PreviewTest::TearDown();
  }

  // The server's settings. Written once the pages are shown: the previewer's engine reads
  // Spooler=Yes as the local print manager's and would hand the shown pages to it.
  void ServerSettings(int port) {
    home.WriteIni("QZRPRMNG.INI",
                  "[PrintManage]\nSpooler=Yes\nServerName=127.0.0.1\nAbsUseSocket=True\n"
                  "SplConnectTimer=500\nSplReplyTimer=2000\nPortNumber=" +
                      std::to_string(port - 2) + "\n");
  }
  // A multi-page preview of n pages answered by script, the server's settings written
  // before the pages are shown; the result of KyPreviewEndPage.
  int PreviewedToServer(int n, const std::string& script, int port) {
    Script(script);
    int h = KyInit();  // preview and spool: KyInit enables the preview itself
    EXPECT_GT(h, 0);
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    for (int p = 1; p <= n; ++p) Page(h, p);
    ServerSettings(port);
    int r = KyPreviewEndPage(h);
    EXPECT_GE(KyQuit(h), 0);
    return r;
  }
  static std::string Le(uint32_t v) { return sctest::Le32(v); }
  static std::string Hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) snprintf(b, sizeof b, "%02x ", c), out += b;
    return out;
  }
  // One message: the 12-byte head, then rest, zero-padded to the table's total length
  // (0: no spare bytes).
  static std::string Msg(uint8_t id, int32_t word, std::string rest, size_t total = 0) {
    if (total > 12 + rest.size()) rest.resize(total - 12, '\0');
    std::string head = Le(static_cast<uint32_t>(12 + rest.size())) +
                       std::string(1, static_cast<char>(id)) + std::string(3, '\0') +
                       Le(static_cast<uint32_t>(word));
    return head + rest;
  }
  static std::string Slot(const std::string& t, size_t width) {
    return t + std::string(width - t.size(), '\0');
  }
  static std::string F64(double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>(u >> (8 * i));
    return out;
  }
  // Page p replayed: the batch of its three field calls, then the page end.
  std::vector<std::string> PageMessages(int p, const std::string& text = "") const {
    std::string t = text.empty() ? "PAGE" + std::to_string(p) : text;
    std::string fields = Msg(6, kServer, Slot("ALIGN0", 31) + t + std::string(1, '\0')) +
                         Msg(7, kServer, Slot("ALIGN1", 32) + Le(static_cast<uint32_t>(p * 7))) +
                         Msg(9, kServer, Slot("ALIGN2", 32) + std::string(4, '\0') + F64(p * 1.25));
    std::string batch = Le(static_cast<uint32_t>(12 + fields.size())) + "\x35" +
                        std::string(3, '\0') + Le(3) + fields;
    return {batch, Msg(5, kServer, "")};
  }
  std::string SetForm() const {
    return Msg(4, kServer, Le(1) + form_ + std::string(1, '\0'), 20 + form_.size());
  }
  static std::string PreviewData(int kind, int page, const std::string& data) {
    return Msg(72, kind,
               Le(static_cast<uint32_t>(page)) + Le(static_cast<uint32_t>(data.size())) + data,
               24 + data.size());
  }
  // The messages after the hello (its bytes are the client tests' business).
  std::vector<std::string> AfterHello(size_t n) {
    auto m = peer.WaitMessages(n);
    usleep(20000);
    m = peer.Messages();
    EXPECT_FALSE(m.empty());
    if (m.empty()) return m;
    EXPECT_EQ(static_cast<uint8_t>(m[0][4]), 1) << "the first message is no hello";
    return std::vector<std::string>(m.begin() + 1, m.end());
  }
  static void ExpectSame(const std::vector<std::string>& got,
                         const std::vector<std::string>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(Hex(got[i]), Hex(want[i])) << "message " << i;
  }

  // The texts of an edited page's message (data from byte 20, then the spare bytes of the
  // length formula): the entry count, one length byte per entry, the texts with their NULs.
  // The packet itself goes to *packet.
  static std::vector<std::string> FieldTexts(const std::string& message, std::string* packet) {
    std::vector<std::string> texts;
    EXPECT_GE(message.size(), 28u);
    if (message.size() < 28) return texts;
    const size_t size = sctest::ReadLe32(message, 16);
    EXPECT_EQ(message.size(), 24 + size);
    *packet = message.substr(20, size);
    const uint32_t n = sctest::ReadLe32(*packet, 0);
    EXPECT_GE(packet->size(), 4 + n);
    if (packet->size() < 4 + n) return texts;
    size_t at = 4 + n;
    for (uint32_t i = 0; i < n && at < packet->size(); ++i) {
      texts.push_back(packet->c_str() + at);
      EXPECT_EQ(static_cast<uint8_t>((*packet)[4 + i]), texts.back().size() & 0xFF);
      at += texts.back().size() + 1;
    }
    EXPECT_EQ(texts.size(), n);
    EXPECT_EQ(at, packet->size()) << "the packet holds more than the texts";
    return texts;
  }

  static constexpr int32_t kServer = 4711;
  sctest::SpoolPeer peer;
};

// Multi-page: the flags of the user's choice, the edited page's texts, the recorded pages,
// then the server session ends and the local session goes on (nothing printed here).
TEST_F(PreviewSpoolTest, MultiPagePrintGoesToTheServer) {
  EXPECT_EQ(PreviewedToServer(3, "edit:1:ALIGN0=CHANGED skip:3 77", peer.port()), 0);
  std::vector<std::string> m = AfterHello(12);
  ASSERT_GE(m.size(), 3u);
  std::string packet;
  std::vector<std::string> texts = FieldTexts(m[2], &packet);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "CHANGED"), texts.end());

  std::vector<std::string> want = {PreviewData(1, 0, std::string("\x01\x01\x00", 3)),
                                   PreviewData(2, 0, std::string("\x01\x00\x00", 3)),
                                   PreviewData(3, 1, packet), SetForm()};
  for (int p = 1; p <= 3; ++p)
    for (const std::string& x : PageMessages(p)) want.push_back(x);
  want.push_back(Msg(2, kServer, ""));
  ExpectSame(m, want);
  EXPECT_FALSE(fs::exists(out_)) << "the job was printed here as well";
  EXPECT_TRUE(WorkFiles().empty()) << "work files left behind";
  EXPECT_EQ(peer.closed(), 1);
}

// A collection after one closed unprinted: the server gets every page of the file, the
// earlier ones first with flags 0, so its flags and its edited page's texts still fall on
// the collection's pages.
TEST_F(PreviewSpoolTest, ACollectionAfterAClosedOneSendsTheEarlierPagesUnprinted) {
  struct Case {
    const char* name;
    const char* script;  // after the 0 that closes the first collection
    std::string print, change;
    int edited;  // the page of the file whose texts go to the server, 0 none
  };
  const Case cases[] = {
      {"its first page deselected", "skip:1 77", std::string("\0\0\0\x01", 4), std::string(4, '\0'),
       0},
      {"its second page changed", "78 edit:2:ALIGN0=CHANGED 77", std::string("\0\0\x01\x01", 4),
       std::string("\0\0\0\x01", 4), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.Clear();
    Script(std::string("0 ") + c.script);
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    Page(h, 1);
    Page(h, 2);
    EXPECT_EQ(KyPreviewEndPage(h), 0);
    EXPECT_EQ(KyPreviewStartPage(h), 0);
    Page(h, 3);
    Page(h, 4);
    ServerSettings(peer.port());
    EXPECT_EQ(KyPreviewEndPage(h), 0);
    EXPECT_GE(KyQuit(h), 0);
    home.WriteIni("QZRPRMNG.INI", "[PrintManage]\n");
    std::vector<std::string> want = {PreviewData(1, 0, c.print), PreviewData(2, 0, c.change)};
    const size_t texts_at = want.size();
    if (c.edited != 0) want.push_back("");  // the page's texts, read below
    want.push_back(SetForm());
    for (int p = 1; p <= 4; ++p) {
      // The first showing's own flush of repeated copies, recorded after page 2, opens page 3.
      if (p == 3) want.push_back(Msg(20, kServer, "/{RENSYA OUTPUT}/", 33));
      for (const std::string& x : PageMessages(p)) want.push_back(x);
    }
    want.push_back(Msg(2, kServer, ""));
    std::vector<std::string> got = AfterHello(want.size() + 1);
    if (c.edited != 0 && got.size() > texts_at) {
      // The edited page's own texts: the recorded ones but the one keyed in.
      std::string packet;
      std::vector<std::string> texts = FieldTexts(got[texts_at], &packet);
      ASSERT_GE(texts.size(), 3u);
      EXPECT_EQ(texts[0], "CHANGED");
      EXPECT_EQ(texts[1], std::to_string(c.edited * 7));
      want[texts_at] = PreviewData(3, c.edited, packet);
    }
    ExpectSame(got, want);
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_TRUE(WorkFiles().empty());
  }
}

// Collected preview: the print answer at a page end sends the pages so far; the job goes on
// on the server, and KyQuit ends the server session, then the local one.
TEST_F(PreviewSpoolTest, CollectedPreviewStaysOnTheServer) {
  WriteSettings("[Emulate]\nUseNewPreview=True\n");
  Script("0 77");
  int h = KyInit();
  ASSERT_GT(h, 0);  // preview and spool: KyInit enables the preview itself
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  Page(h, 1);
  ServerSettings(peer.port());
  for (int p = 2; p <= 3; ++p) Page(h, p);
  EXPECT_EQ(KyQuit(h), 0);
  std::vector<std::string> want = {SetForm()};
  for (int p = 1; p <= 3; ++p)
    for (const std::string& x : PageMessages(p)) want.push_back(x);
  want.push_back(Msg(2, kServer, ""));
  ExpectSame(AfterHello(9), want);
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(WorkFiles().empty());
  // The local session was ended too: a new one starts.
  WriteSettings("[Emulate]\nUseNewPreview=False\n");
  KySetPreviewAndSpool(0);
  home.WriteIni("QZRPRMNG.INI", "[PrintManage]\n");
  h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyQuit(h), 0);
}

// No server to take the job: the print answer reports it instead of succeeding silently.
TEST_F(PreviewSpoolTest, NoServerFailsThePrint) {
  EXPECT_EQ(PreviewedToServer(2, "77", 3), -153);  // nothing listens on port 1
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(WorkFiles().empty());
}

}  // namespace

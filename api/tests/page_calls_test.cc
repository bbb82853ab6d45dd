// The page-level calls through the test back-end: the command texts each sends (a table),
// their refusals, the linked-form memory that re-sends settings after form loads, a failed
// form reload that must leave no back-end behind, and spool mode and the printer-driver door
// (KyFuncCall handing back the page bytes the back-end gave KyPut2Spool).
#include "printapi/page_calls.h"

#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/profile.h"
#include "printapi/printapi.h"
#include "printapi/spool_mode.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;
using V = std::vector<std::string>;

std::string FieldLine(int n, const std::string& name) {
  return "Field " + std::to_string(n) + " " + name + " 0 10 1 1 1 1 2000 0 100 " +
         std::to_string(100 + 100 * n) +
         " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n";
}

const std::string kPageCallsForm = "Page 2 0 0 0 0 0 1 2 \"T\"\n" + FieldLine(1, "A") + FieldLine(2, "B");

class PageCallsTest : public SessionTest {
 protected:
  void Open(const std::string& extra = "") {
    // Pages go as RAW jobs to a printer whose port is a file.
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                  "SpoolMethod=1\n" +
                      extra);
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
    for (const char* name : {"F.FRM", "G.FRM"}) home.WriteIni(name, kPageCallsForm);
    form_ = home.Path("F.FRM");
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
  }
  void Load(const std::string& form) { ASSERT_EQ(KySetForm(handle_, form.c_str(), 1), 0); }
  // What reached the back-end's doors after the last ClearTrace: "C text" for from1A,
  // "D text" for data lines, and the other entries by name.
  V Sent() const {
    V out;
    for (const auto& l : Trace()) {
      if (l.entry == "from1A")
        out.push_back("C " + l.arg);
      else if (l.entry == "from1AData")
        out.push_back("D " + l.arg);
      else if (l.entry != "GetStatus")
        out.push_back(l.entry + " " + l.arg);
    }
    return out;
  }
  int handle_ = 0;
  std::string form_;
};

struct CallCase {
  const char* name;
  std::function<int(int)> call;
  int result;
  V sent;
};

TEST_F(PageCallsTest, CommandTexts) {
  Open();
  Load(form_);
  const std::string read = "/{READ " + home.Path("G.FRM") + "}/";
  const std::string long_text(511, 'x');
  const CallCase cases[] = {
      {"test print", [](int h) { return KyTest(h); }, 0, {"C /{TEST}/"}},
      {"copies", [](int h) { return KyCopy(h, 3); }, 0, {"C /{COPY 3}/"}},
      {"adjust with a negative value",
       [](int h) { return KyAdjust(h, 5, -3); },
       0,
       {"C /{ADJT 5 -3}/"}},
      {"page parts lose blanks and tabs",
       [](int h) { return KyPage(h, "1 0\t 1"); },
       0,
       {"C /{SLSP 101}/"}},
      {"page parts other than 0 and 1", [](int h) { return KyPage(h, "1x"); }, -40, {}},
      {"page parts of 256 characters",
       [](int h) { return KyPage(h, std::string(256, '1').c_str()); },
       -40,
       {}},
      {"comout passes its text",
       [](int h) { return KyComout(h, "/{COPY 2}/"); },
       0,
       {"C /{COPY 2}/"}},
      {"comout of 511 characters", [&](int h) { return KyComout(h, long_text.c_str()); }, -20, {}},
      {"sequence line is data", [](int h) { return KySeqOut(h, "/{EOFD}/"); }, 0, {"D /{EOFD}/"}},
      {"stack on", [](int h) { return KyStack(h); }, 0, {"C /{STKM 1}/"}},
      {"stack out in its order",
       [](int h) { return KyStackOut(h); },
       0,
       {"C /{STKP 1 999}/", "C /{STKD}/", "C /{STKM 0}/"}},
      {"adjustd reloads the form",
       [&](int h) { return KyAdjustd(h, (home.Path("G.FRM") + "  ").c_str(), 7, 8); },
       0,
       {"DeAlloc ", "AllocInitialize " + home.Path("G.FRM"), "C " + read, "C /{ADJT 7 8}/"}},
      {"adjustm reloads the form",
       [&](int h) { return KyAdjustm(h, home.Path("G.FRM").c_str(), 1, 2); },
       0,
       {"DeAlloc ", "AllocInitialize " + home.Path("G.FRM"), "C " + read, "C /{ADJM 1 2}/"}},
      {"wrong handle", [](int h) { return KyCopy(h + 1, 3); }, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KyComout(handle_, "/{DOFF}/");  // status 0 again
    ClearTrace();
    EXPECT_EQ(c.call(handle_), c.result);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(PageCallsTest, GetStatusOfAWrongHandleStays) {
  Open();
  EXPECT_EQ(KyGetStatus(handle_), 0);
  EXPECT_EQ(KyGetStatus(handle_ + 1), -1);
  EXPECT_EQ(KyGetStatus(handle_), -1);
}

// The entry lines as the log has always written them: KyAdjust's runs on into the next line.
TEST_F(PageCallsTest, EntryLinesOfTheLog) {
  const std::string log = home.Path("debug.log");
  Open("[Debug]\nDebug=ON\nLevel=260\nOutput=File\nFileName=" + log + "\n");
  Load(form_);
  KyAdjust(handle_, 5, -3);
  KyCopy(handle_, 2);
  const std::string h = std::to_string(handle_);
  const std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find("KyAdjust(" + h + ",5,-3)KyAdjust Str=[/{ADJT 5 -3}/]\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("KyCopy(" + h + ",2)\r\nKyCopy Str=[/{COPY 2}/]\r\n"), std::string::npos)
      << text;
}

TEST_F(PageCallsTest, LinkedFormsResendTheirSettings) {
  Open("[LinkForm]\nLinkFormAPI=1\n");
  const std::string f = form_, g = home.Path("G.FRM");
  // Given before the first form: remembered all the same (the engine refuses ADJT -23 here).
  KyAdjust(handle_, 5, -3);
  KyCopy(handle_, 2);
  KyComout(handle_, "/{slsp 10}/");
  auto after_load = [&](const std::string& form) {
    ClearTrace();
    Load(form);
    V out;
    bool moded = false;
    for (const auto& c : Commands()) {
      if (moded) out.push_back(c);
      if (c.rfind("/{MODE", 0) == 0) moded = true;
    }
    return out;
  };
  // The adjustment goes to each new form once; page parts and copies to every load.
  EXPECT_EQ(after_load(f), (V{"/{ADJT 5 -3}/", "/{slsp 10}/", "/{COPY 2}/"}));
  EXPECT_EQ(after_load(g), (V{"/{ADJT 5 -3}/", "/{slsp 10}/", "/{COPY 2}/"}));
  // A form seen before, its name spelt in another case.
  EXPECT_EQ(after_load(home.Path("f.frm")), (V{"/{slsp 10}/", "/{COPY 2}/"}));
  // A second-kind adjustment text goes to every load, seen or not.
  ASSERT_EQ(KyComout(handle_, "/{ADM2 1 1}/"), 0);
  EXPECT_EQ(after_load(f), (V{"/{ADM2 1 1}/", "/{slsp 10}/", "/{COPY 2}/"}));

  // KyQuit forgets the memory; the next session starts empty.
  ASSERT_EQ(KyQuit(handle_), 0);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n[LinkForm]\nLinkFormAPI=1\n");
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  EXPECT_EQ(after_load(f), V{});
}

TEST_F(PageCallsTest, LinkedFormsOffByDefault) {
  Open();
  ASSERT_EQ(KyCopy(handle_, 2), 0);
  ClearTrace();
  Load(form_);
  EXPECT_EQ(Commands().back(), "/{MODE R}/");
}

// A reload that fails ends the session: the back-end is unloaded at once, so the next KyInit
// loads one back-end, not a second one beside the first.
TEST_F(PageCallsTest, FailedReloadLeavesNoBackEnd) {
  Open();
  Load(form_);
  ClearTrace();
  EXPECT_LT(KyAdjustd(handle_, home.Path("MISSING.FRM").c_str(), 1, 1), 0);
  EXPECT_EQ(KyGetStatus(handle_), -1);
  V entries;
  for (const auto& l : Trace()) entries.push_back(l.entry);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), "detach");
  int again = KyInit();
  EXPECT_GT(again, 0);
  handle_ = again;
  EXPECT_EQ(KySetForm(handle_, form_.c_str(), 1), 0);
}

TEST_F(PageCallsTest, SpoolModeOnlyOutsideASession) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  auto mode = [&] {
    char buf[16] = {};
    plat::GetProfileStr("QZREPORT.INI", "SpoolMode", "Mode", "-", buf, sizeof buf);
    return std::string(buf);
  };
  EXPECT_EQ(KySetSpoolMode(5), 0);
  EXPECT_EQ(mode(), "1");
  EXPECT_EQ(KySetSpoolMode(0), 0);
  EXPECT_EQ(mode(), "0");
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  EXPECT_EQ(KySetSpoolMode(1), -8);
  EXPECT_EQ(mode(), "0");
}

std::string Rec(int code, size_t size) {
  std::string r(size, '\0');
  r[0] = static_cast<char>(code);
  return r;
}
void PutInt(std::string* r, size_t at, int v) {
  for (int i = 0; i < 4; ++i) (*r)[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

// A printer driver runs a job through recorded calls; with spool method 0 and no printer the
// back-end hands the page's bytes to KyPut2Spool, and KyFuncCall returns them.
TEST_F(PageCallsTest, FuncCallRunsRecordsAndHandsBackThePageBytes) {
  // Job spool mode: the page opens no printer document, so its bytes go to KyPut2Spool.
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n[SpoolMode]\nMode=1\n");
  home.WriteIni("F.FRM", kPageCallsForm);
  int count = -1;
  const void* bytes = nullptr;
  EXPECT_EQ(KyFuncCall(&count, &bytes, Rec(19, 8).c_str(), 0), 0);  // no call of that code
  EXPECT_EQ(count, 0);

  int handle = KyFuncCall(&count, &bytes, Rec(1, 1).c_str(), 0);
  ASSERT_GT(handle, 0);
  char flag[8] = {};
  plat::GetProfileStr("QZREPORT.INI", "Emulater", "UseFromDriver", "", flag, sizeof flag);
  EXPECT_STREQ(flag, "1");
  // Another process's driver job ends meanwhile and takes the key out of the shared file:
  // this job still hands its bytes back.
  std::string settings = home.ReadFile("QZREPORT.INI");
  size_t key = settings.find("UseFromDriver=1");
  ASSERT_NE(key, std::string::npos) << settings;
  settings.erase(key, settings.find('\n', key) + 1 - key);
  home.WriteFile("QZREPORT.INI", settings);

  std::string set_form = Rec(3, 268);
  const std::string form = home.Path("F.FRM");
  set_form.replace(1, form.size(), form);
  PutInt(&set_form, 264, 1);
  ASSERT_EQ(KyFuncCall(&count, &bytes, set_form.c_str(), 0), 0);
  std::string out = Rec(5, 33 + 5);
  out.replace(1, 1, "B");
  out.replace(32, 5, "HELLO");
  ASSERT_EQ(KyFuncCall(&count, &bytes, out.c_str(), 0), 0);
  std::string copies = Rec(16, 8);
  PutInt(&copies, 4, 1);
  ASSERT_EQ(KyFuncCall(&count, &bytes, copies.c_str(), 0), 0);
  EXPECT_EQ(Commands().back(), "/{COPY 1}/");

  ASSERT_EQ(KyFuncCall(&count, &bytes, Rec(4, 1).c_str(), 0), 0);
  ASSERT_GT(count, 0);
  std::string page(static_cast<const char*>(bytes), static_cast<size_t>(count));
  EXPECT_NE(page.find("P 1 0 0"), std::string::npos) << page;
  EXPECT_NE(page.find("HELLO"), std::string::npos) << page;
  // Nothing of the page went to a printer.
  EXPECT_FALSE(std::filesystem::exists(home.Path("out.prn")));

  EXPECT_EQ(KyFuncCall(&count, &bytes, Rec(2, 1).c_str(), 0), 0);
  flag[0] = '\0';
  plat::GetProfileStr("QZREPORT.INI", "Emulater", "UseFromDriver", "gone", flag, sizeof flag);
  EXPECT_STREQ(flag, "gone");
}

}  // namespace

namespace {

// A record with a text at the given offset (zero-terminated by the record's fill).
std::string TextRec(int code, size_t size, size_t at, const std::string& text) {
  std::string r = Rec(code, size);
  r.replace(at, text.size(), text);
  return r;
}
void PutDouble(std::string* r, size_t at, double v) { memcpy(&(*r)[at], &v, sizeof v); }

// The driver's job start and form load, as its first two records.
void StartDriverJob(const std::string& form, int* count, const void** bytes) {
  ASSERT_GT(KyFuncCall(count, bytes, Rec(1, 1).c_str(), 0), 0);
  std::string set_form = TextRec(3, 268, 1, form);
  PutInt(&set_form, 264, 1);
  ASSERT_EQ(KyFuncCall(count, bytes, set_form.c_str(), 0), 0);
}

struct FuncCase {
  const char* name;
  std::string record;
  V sent;
};

// Each record code of the printer driver's door reaches its call with the arguments read from
// their places in the record.
TEST_F(PageCallsTest, FuncCallReadsEveryCodesArguments) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  home.WriteIni("F.FRM", kPageCallsForm);
  const std::string form = home.Path("F.FRM");
  int count = -1;
  const void* bytes = nullptr;
  StartDriverJob(form, &count, &bytes);
  if (HasFatalFailure()) return;

  std::vector<FuncCase> cases;
  auto field = [](int code, size_t size) { return TextRec(code, size, 1, "A"); };
  {
    std::string r = field(6, 36);
    PutInt(&r, 32, -42);
    cases.push_back({"int", r, {"C /{FDID A}/", "D -42"}});
  }
  {
    std::string r = field(7, 36);
    PutInt(&r, 32, 123456);
    cases.push_back({"long", r, {"C /{FDID A}/", "D 123456"}});
  }
  {
    std::string r = field(8, 40);
    PutDouble(&r, 32, 1.5);
    cases.push_back({"double", r, {"C /{FDID A}/", "D 1.500000000000000"}});
  }
  {
    std::string r = field(9, 40);
    PutDouble(&r, 32, -0.25);
    cases.push_back({"long double", r, {"C /{FDID A}/", "D -0.2500000000000000"}});
  }
  {
    std::string r = field(10, 44);
    PutInt(&r, 32, 2);
    r.replace(36, 3, "abc");
    cases.push_back({"text repetition", r, {"C /{FDID A}/", "C /{RPID 2}/", "D abc"}});
  }
  {
    std::string r = field(11, 40);
    PutInt(&r, 32, 3);
    PutInt(&r, 36, 7);
    cases.push_back({"int repetition", r, {"C /{FDID A}/", "C /{RPID 3}/", "D 7"}});
  }
  {
    std::string r = field(12, 40);
    PutInt(&r, 32, 1);
    PutInt(&r, 36, -8);
    cases.push_back({"long repetition", r, {"C /{FDID A}/", "C /{RPID 1}/", "D -8"}});
  }
  {
    std::string r = field(13, 48);
    PutInt(&r, 32, 2);
    PutDouble(&r, 40, 2.5);
    cases.push_back(
        {"double repetition", r, {"C /{FDID A}/", "C /{RPID 2}/", "D 2.500000000000000"}});
  }
  {
    std::string r = field(14, 48);
    PutInt(&r, 32, 1);
    PutDouble(&r, 40, 0.125);
    cases.push_back(
        {"long double repetition", r, {"C /{FDID A}/", "C /{RPID 1}/", "D 0.1250000000000000"}});
  }
  {
    std::string r = Rec(17, 12);
    PutInt(&r, 4, 5);
    PutInt(&r, 8, -3);
    cases.push_back({"adjust", r, {"C /{ADJT 5 -3}/"}});
  }
  cases.push_back({"page parts", TextRec(18, 32, 1, "1 0"), {"C /{SLSP 10}/"}});
  cases.push_back({"command text", TextRec(20, 12, 1, "/{COPY 2}/"), {"C /{COPY 2}/"}});
  cases.push_back({"sequence line", TextRec(24, 9, 1, "seqline"), {"D seqline"}});
  cases.push_back({"stack", Rec(25, 1), {"C /{STKM 1}/"}});
  cases.push_back({"stack out", Rec(26, 1), {"C /{STKP 1 999}/", "C /{STKD}/", "C /{STKM 0}/"}});
  for (int code : {22, 23}) {
    std::string r = TextRec(code, 272, 12, form);
    PutInt(&r, 4, 7);
    PutInt(&r, 8, 8);
    cases.push_back({code == 22 ? "adjustd" : "adjustm",
                     r,
                     {"DeAlloc ", "AllocInitialize " + form, "C /{READ " + form + "}/",
                      code == 22 ? "C /{ADJT 7 8}/" : "C /{ADJM 7 8}/"}});
  }
  cases.push_back({"status query", Rec(21, 1), {}});
  cases.push_back({"an attribute record is no driver call", TextRec(30, 44, 1, "A"), {}});
  for (const FuncCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    EXPECT_EQ(KyFuncCall(&count, &bytes, c.record.c_str(), 0), 0);
    EXPECT_EQ(Sent(), c.sent);
  }
  EXPECT_EQ(KyFuncCall(&count, &bytes, Rec(2, 1).c_str(), 0), 0);
}

}  // namespace

namespace {

// A driver job in page mode ([SpoolMode] Mode 0 or missing, spool method 0) still hands every
// page to the driver: the own printer is never opened, even when one is configured, and the
// pages answer 0.
TEST_F(PageCallsTest, DriverJobInPageModeNeverOpensTheOwnPrinter) {
  const struct {
    const char* name;
    const char* settings;
  } cases[] = {
      {"mode 0, own printer set", "[SpoolMode]\nMode=0\n[Printer]\nQZDriver=zev\nQZType=TESTPR\n"},
      {"mode missing, own printer set", "[Printer]\nQZDriver=zev\nQZType=TESTPR\n"},
      {"mode missing, no own printer", "[Printer]\nQZType=Missing\n"},
      {"job spool mode, own printer set", "[SpoolMode]\nMode=1\n[Printer]\nQZType=TESTPR\n"},
  };
  const std::string form = home.Path("F.FRM");
  home.WriteIni("F.FRM", kPageCallsForm);
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("QZREPORT.INI", std::string("[PrintManage]\nSpoolMethod=0\n") + c.settings +
                                      "Device=NPDL2\n");
    int count = -1;
    const void* bytes = nullptr;
    StartDriverJob(form, &count, &bytes);
    if (HasFatalFailure()) return;
    for (const char* text : {"ONE", "TWO"}) {
      ASSERT_EQ(KyFuncCall(&count, &bytes, TextRec(5, 33 + 4, 1, "B").replace(32, 3, text).c_str(), 0),
                0);
      EXPECT_EQ(KyFuncCall(&count, &bytes, Rec(4, 1).c_str(), 0), 0);
      std::string page(count > 0 ? static_cast<const char*>(bytes) : "",
                       static_cast<size_t>(count > 0 ? count : 0));
      EXPECT_NE(page.find(text), std::string::npos) << page;
    }
    EXPECT_EQ(KyFuncCall(&count, &bytes, Rec(2, 1).c_str(), 0), 0);
    EXPECT_FALSE(std::filesystem::exists(home.Path("out.prn")));
    std::filesystem::remove(home.Path("out.prn"));
  }
}

}  // namespace

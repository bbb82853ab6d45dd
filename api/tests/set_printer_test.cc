// KySetPrinter through the test back-end: the old back-end ends, the new kind's back-end is
// loaded, set up and started, and the session goes on printing; refusals and wrong handles.
#include <string>
#include <vector>

#include "platform/profile.h"
#include "printapi/printapi.h"
#include "printapi/printers_ports.h"
#include "session_fixture.h"

namespace {

using V = std::vector<std::string>;

const std::string kSetPrinterForm =
    "Page 2 0 0 0 0 0 1 1 \"T\"\n"
    "Field 1 F 0 10 1 1 1 1 2000 0 100 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 "
    "0 0 1 80 \"\" 0\n";

class SetPrinterTest : public apitest::SessionTest {
 protected:
  void Open(const std::string& extra = "") {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n" + extra);
    // The own printer, installed with a file port.
    home.WriteIni("WIN.INI", "[Devices]\nzev=zev,FILE:" + home.Path("own.prn") + "\n");
    home.WriteIni("F.FRM", kSetPrinterForm);
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
    ASSERT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0);
    ClearTrace();
  }
  // The entries and commands of the trace, "entry arg" (commands as they were sent).
  V Steps() const {
    V out;
    for (const auto& l : Trace())
      if (l.entry != "GetStatus") out.push_back(l.entry + (l.arg.empty() ? "" : " " + l.arg));
    return out;
  }
  int handle_ = 0;
};

TEST_F(SetPrinterTest, SwitchKeepsTheSessionAndRebinds) {
  Open();
  ASSERT_EQ(KySetPrinter(handle_, "LIPS4", ("FILE:" + home.Path("switched.prn")).c_str()), 0);
  V steps = Steps();
  auto at = [&](const std::string& s) {
    for (size_t i = 0; i < steps.size(); ++i)
      if (steps[i].rfind(s, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  // The old back-end ends before the new one starts.
  EXPECT_GE(at("DeAlloc"), 0);
  EXPECT_LT(at("DeAlloc"), at("Start_End_Signal 2"));
  EXPECT_LT(at("Start_End_Signal 2"), at("from1A /{ImagePrintEnd}/"));
  EXPECT_LT(at("from1A /{ImagePrintEnd}/"), at("from1A /{IMGE}/"));
  EXPECT_LT(at("from1A /{IMGE}/"), at("detach"));
  EXPECT_LT(at("detach"), at("attach"));
  // The new one gets the set-up texts (no PVSP), InitPrinter, the port and the job start.
  EXPECT_LT(at("attach"), at("from1A /{FCLB 0}/"));
  EXPECT_LT(at("from1A /{FCLB 0}/"), at("from1A /{SPEC }/"));
  EXPECT_EQ(at("from1A /{PVSP"), -1);
  EXPECT_LT(at("from1A /{SPEC }/"), at("InitPrinter"));
  EXPECT_LT(at("InitPrinter"), at("from1A /{LQTP FILE:" + home.Path("switched.prn") + "}/"));
  EXPECT_LT(at("from1A /{LQTP"), at("Start_End_Signal 0"));
  // The session goes on with the new back-end.
  ClearTrace();
  EXPECT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0);
  EXPECT_EQ(KysOut(handle_, "F", "X"), 0);
  EXPECT_EQ(KyEndPage(handle_), 0);
  EXPECT_GE(Steps().size(), 3u);
  EXPECT_EQ(KyQuit(handle_), 0);
}

// The kind text of the switch: the PC-FAX route left tells the back-end still loaded, the
// PostScript models' old names select the PostScript kind with the model's name.
TEST_F(SetPrinterTest, KindTextsOfTheSwitch) {
  const struct {
    const char* device;  // KyInit's kind
    const char* kind;    // KySetPrinter's
    const char* library;
    V before;  // texts to the old back-end before it ends
    V setup;   // the new back-end's set-up texts
  } cases[] = {
      {"PCFAX", "LIPS4", "liblips4out.so", {"/{PCFS 0}/\\r\\n"},
       {"/{FCLB 0}/\\r\\n", "/{SPEC }/\\r\\n"}},
      {"NPDL2", "postscript/orvex8000ps", "libpsout.so", {},
       {"/{FCLB 0}/\\r\\n", "/{SPEC ORVEX8000}/\\r\\n"}},
      {"NPDL2", "POSTSCRIPT/LBP-1060PS", "libpsout.so", {},
       {"/{FCLB 0}/\\r\\n", "/{SPEC LBP-1060}/\\r\\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KyQuit(handle_);
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=") + c.device + "\n");
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
    ClearTrace();
    ASSERT_EQ(KySetPrinter(handle_, c.kind, ""), 0);
    V before, setup;
    std::string library;
    for (const auto& l : Trace()) {
      if (l.entry == "attach") library = l.arg.substr(l.arg.rfind('/') + 1);
      if (l.entry == "from1A" && l.arg.rfind("/{Image", 0) != 0 && l.arg != "/{IMGE}/")
        (library.empty() ? before : setup).push_back(l.arg);
    }
    EXPECT_EQ(library, c.library);
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(setup, c.setup);
  }
}

// [Printer] PortCheck: a port the system does not have gives -3 with the new back-end loaded
// and started; the PDF kind is not checked, nor is a port the system has.
TEST_F(SetPrinterTest, PortCheck) {
  Open("PortCheck=1\n");
  home.WriteIni("WIN.INI", "[Devices]\nzev=zev,FILE:" + home.Path("own.prn") +
                               "\n[PrinterPorts]\nzev=zev,FILE:,15,45\n[ports]\nCOM1:=\n");
  const struct {
    const char* kind;
    const char* port;
    int result;
  } cases[] = {{"LIPS4", "NOPE9:", -3}, {"PDF", "NOPE9:", 0}, {"LIPS4", "COM1:", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.port);
    ClearTrace();
    EXPECT_EQ(KySetPrinter(handle_, c.kind, c.port), c.result);
    V steps = Steps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "Start_End_Signal 0");
  }
}

TEST_F(SetPrinterTest, DeviceCheckRefusesBeforeUnloading) {
  Open("DeviceCheck=1\n");
  EXPECT_EQ(KySetPrinter(handle_, "NOSUCHKIND", ""), -32);
  EXPECT_EQ(KySetPrinter(handle_, "LIPS3", ""), -32);
  V steps = Steps();
  for (const std::string& s : steps) {
    EXPECT_NE(s.rfind("DeAlloc", 0), 0u) << s;
    EXPECT_NE(s, "detach");
  }
  // The old back-end still prints.
  EXPECT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0);
  EXPECT_EQ(KyEndPage(handle_), 0);
}

TEST_F(SetPrinterTest, WrongHandleAndDefaultPort) {
  Open();
  EXPECT_EQ(KySetPrinter(handle_ + 1, "LIPS4", ""), -1);
  EXPECT_TRUE(Steps().empty());
  // "\DEFAULT\" is the settings' port: no LQTP for an empty port argument either.
  EXPECT_EQ(KySetPrinter(handle_, "", "\\DEFAULT\\"), 0);
  for (const std::string& s : Steps()) EXPECT_EQ(s.find("LQTP \\DEFAULT"), std::string::npos) << s;
}

}  // namespace

namespace {

// The failures of a switch and what each leaves: a library that does not load keeps the
// session open without a back-end (the calls then answer the last status and touch nothing),
// a refused version or a failed InitPrinter closes it; either way KyInit opens a new one.
TEST_F(SetPrinterTest, FailedSwitchesAndWhatRemains) {
  const struct {
    const char* name;
    const char* settings;
    const char* fail_init;
    const char* kind;
    int result;
    bool session_open;
  } cases[] = {
      {"library does not load", "", nullptr, "M400", -32, true},
      {"version refused",
       "[Version]\nCheck=1\nDUZIRE=1.0.0.0\nFCLIBWIN=1.0.0.0\nQzreport=1.0.0.0\n"
       "NPDL2Driver=1.0.0.0\nLIPS4Driver=2.0\n",
       nullptr, "LIPS4", -9, false},
      {"InitPrinter fails", "", "-3", "LIPS4", -3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KyQuit(handle_);
    Open(std::string("[Printer]\n") + c.settings);
    if (c.fail_init) setenv("PAXMERE_TESTOUT_FAIL_INIT", c.fail_init, 1);
    EXPECT_EQ(KySetPrinter(handle_, c.kind, ""), c.result);
    unsetenv("PAXMERE_TESTOUT_FAIL_INIT");
    ClearTrace();
    const std::string form = home.Path("F.FRM");
    if (c.session_open) {
      EXPECT_EQ(KySetForm(handle_, form.c_str(), 1), c.result);
      EXPECT_EQ(KysOut(handle_, "F", "x"), c.result);
      EXPECT_EQ(KyEndPage(handle_), c.result);
      EXPECT_TRUE(Steps().empty());
      // Switching back gives the session its printer again.
      ASSERT_EQ(KySetPrinter(handle_, "NPDL2", ""), 0);
      EXPECT_EQ(KySetForm(handle_, form.c_str(), 1), 0);
      EXPECT_EQ(KyQuit(handle_), 0);
    } else {
      EXPECT_EQ(KySetForm(handle_, form.c_str(), 1), -1);
      EXPECT_EQ(KyQuit(handle_), -1);
      EXPECT_TRUE(Steps().empty());
    }
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
  }
}

}  // namespace

namespace {

// The formula library chosen in the session goes to the next back-end; a call with a wrong
// handle changes nothing of it.
TEST_F(SetPrinterTest, FormulaLibraryChoiceFollowsTheSwitch) {
  Open();
  EXPECT_EQ(KySetCalcMode(handle_, 1), 0);
  EXPECT_EQ(KySetCalcMode(handle_ + 1, 0), -1);
  ClearTrace();
  ASSERT_EQ(KySetPrinter(handle_, "LIPS4", ""), 0);
  V fclb;
  for (const std::string& s : Steps())
    if (s.find("FCLB") != std::string::npos) fclb.push_back(s);
  EXPECT_EQ(fclb, V{"from1A /{FCLB 1}/\\r\\n"});
}

}  // namespace

namespace {

// [Printer] Preview is read again at the switch: the new kind's back-end is started, then
// the previewer takes its place for the recording.
TEST_F(SetPrinterTest, PreviewSettingReadAtTheSwitch) {
  Open();
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nPreview=1\n");
  ASSERT_EQ(KySetPrinter(handle_, "LIPS4", ""), 0);
  V loads;
  for (const auto& l : Trace())
    if (l.entry == "attach") loads.push_back(l.arg.substr(l.arg.rfind('/') + 1));
  EXPECT_EQ(loads, (V{"liblips4out.so", "libgdiout.so"}));
}

}  // namespace

namespace {

// The port given to the switch: with a spool method the print manager is told the printer
// (the own printer on a port, or the named printer); with spool method 0 a port becomes the
// own printer's port. [Printer] ToBeCapitalLetter upper-cases it first.
TEST_F(SetPrinterTest, PortGivenToTheSwitch) {
  const struct {
    const char* settings;
    const char* port;
    const char* printer_name, *out_port, *qz_port;  // "-": not written
  } cases[] = {
      {"[PrintManage]\nSpoolMethod=1\n", "LPT1:", "zev", "LPT1:", "-"},
      {"[PrintManage]\nSpoolMethod=1\n", "SOMEPR", "SOMEPR", "-", "-"},
      {"", "LPT1:", "-", "-", "LPT1:"},
      {"", "SOMEPR", "-", "-", "-"},
      {"ToBeCapitalLetter=1\n", "file:/tmp/x.prn", "-", "-", "FILE:/TMP/X.PRN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.port);
    KyQuit(handle_);
    Open(c.settings);
    ASSERT_EQ(KySetPrinter(handle_, "LIPS4", c.port), 0);
    auto key = [](const char* name) {
      char text[256] = "";
      plat::GetProfileStr("QZREPORT.INI", "Printer", name, "-", text, sizeof text);
      return std::string(text);
    };
    EXPECT_EQ(key("PrinterName"), c.printer_name);
    EXPECT_EQ(key("OutPort"), c.out_port);
    EXPECT_EQ(key("QZPort"), c.qz_port);
  }
}

}  // namespace

// The print session through the test back-end: every printer kind binds its library, the
// set-up texts arrive in their order, the version check, and every status KyInit answers.
#include <unistd.h>

#include <cstring>

#include "platform/profile.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;

std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct KindCase {
  const char* device;  // [Printer] Device
  const char* library;
  const char* emulate_output;      // [Emulate] Output written after the load, or null
  std::vector<std::string> extra;  // set-up texts before FCLB
  std::vector<std::string> after;  // set-up texts after PVSP
};

const KindCase kKinds[] = {
    {"NPDL2", "libnpdlout.so", nullptr, {}, {}},
    {"LIPS3", "liblips3out.so", nullptr, {}, {}},
    {"ESCPAGE", "libescpageout.so", nullptr, {}, {}},
    {"ESCP", "libescpout.so", nullptr, {}, {}},
    {"PR201", "libpr201out.so", nullptr, {}, {}},
    {"SCREEN", "libgdiout.so", "Screen", {}, {}},
    {"PRINTER", "libgdiout.so", "Other", {}, {}},
    {"FAX", "libgdiout.so", "Fax", {}, {}},
    {"RPDL2", "librpdlout.so", nullptr, {}, {}},
    {"FMLBP", "libfmlbpout.so", nullptr, {}, {}},
    {"KM708A", "libkm708aout.so", nullptr, {}, {}},
    {"KM708B", "libkm708bout.so", nullptr, {}, {}},
    {"M400", "libky32m400.so", nullptr, {}, {}},
    {"M410", "libsatoout.so", nullptr, {}, {}},
    {"LIPS4C", "libky32l4c.so", nullptr, {}, {}},
    {"ESCPI", "libgdiout.so", nullptr, {}, {}},
    {"PR201I", "libgdiout.so", nullptr, {}, {}},
    {"PRESCRIBE2", "libprescribeout.so", nullptr, {}, {}},
    {"CPN4", "libcolorpageout.so", nullptr, {}, {}},
    {"PCL5", "libpcl5out.so", nullptr, {}, {}},
    {"PDF", "libpdfout.so", nullptr, {}, {}},
    {"POSTSCRIPT", "libpsout.so", nullptr, {}, {}},
    {"XEROX", "libxeroxout.so", nullptr, {}, {}},
    {"CAPPL", "libcapplout.so", nullptr, {}, {}},
    {"CSV", "libcsvout.so", nullptr, {}, {}},
    // FAXPRESS and PCFAX become PRINTER with their route's text.
    {"faxpress", "libgdiout.so", "Other", {"/{FAXP 1}/\\r\\n"}, {}},
    {"LIPS4", "liblips4out.so", nullptr, {}, {}},
    {"SVG", "libky32svg.so", nullptr, {}, {}},
    {"SATO", "libky32sato.so", nullptr, {}, {}},
    {"PcFax", "libgdiout.so", "Other", {}, {"/{PCFS 1}/\\r\\n"}},
    // A name that is no kind is LIPS3.
    {"NOSUCHKIND", "liblips3out.so", nullptr, {}, {}},
};

TEST_F(SessionTest, EveryKindBindsItsLibraryAndGetsTheSetUpTexts) {
  for (const auto& n : apitest::OutsideLibraries()) Link(n);
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.device);
    ClearTrace();
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=") + c.device + "\n");
    int handle = KyInit();
    ASSERT_GT(handle, 0);
    auto trace = Trace();
    ASSERT_GE(trace.size(), 6u) << paxtest::ReadAll(trace_);
    EXPECT_EQ(trace[0].entry, "attach");
    EXPECT_EQ(Base(trace[0].arg), c.library);
    std::vector<std::string> expected = c.extra;
    expected.push_back("/{FCLB 0}/\\r\\n");
    expected.push_back("/{SPEC }/\\r\\n");
    expected.push_back("/{PVSP 0}/\\r\\n");
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(trace[trace.size() - 2].entry, "InitPrinter");
    EXPECT_EQ(trace.back().entry, "Start_End_Signal");
    EXPECT_EQ(trace.back().arg, "0");
    if (c.emulate_output) {
      EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "Emulate", "Output"), c.emulate_output);
    }
    ClearTrace();
    EXPECT_EQ(KyQuit(handle), 0);
    std::vector<std::string> quit;
    for (const auto& l : Trace()) quit.push_back(l.entry + " " + l.arg);
    EXPECT_EQ(quit, (std::vector<std::string>{"Start_End_Signal 1", "DeAlloc ", "GetStatus 0",
                                              "detach "}));
  }
}

TEST_F(SessionTest, SpecificationAndDebugTextsKeepTheirOrder) {
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2/MY SPEC\n[Debug]\nDebug=on\nLevel=5\nOutput=File\n"
                "FileName=" +
                    home.Path("log.txt") + "\n[Vuzed]\nUseMPL=TRUE\n");
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"/{DBGM 5}/\\r\\n", "/{FCLB 1}/\\r\\n",
                                                  "/{SPEC MY SPEC}/\\r\\n", "/{PVSP 0}/\\r\\n"}));
  EXPECT_EQ(KyQuit(handle), 0);
}

TEST_F(SessionTest, SecondInitIsBusyAndWrongHandlesAreRefused) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n");
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  EXPECT_EQ(handle, getpid());
  EXPECT_EQ(KyInit(), -2);
  EXPECT_EQ(KyQuit(handle + 1), -1);
  EXPECT_EQ(KyQuit(0), -1);
  EXPECT_EQ(KyQuit(handle), 0);   // the first session was untouched
  EXPECT_EQ(KyQuit(handle), -1);  // and is gone now
}

// A library that does not load answers -32 and leaves no session: the next KyInit loads
// afresh instead of answering -2 (the session handle used to stay set).
TEST_F(SessionTest, MissingLibraryLeavesNoSession) {
  for (const char* device : {"M400", "LIPS4C", "SVG", "SATO"}) {
    SCOPED_TRACE(device);
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=") + device + "\n");
    EXPECT_EQ(KyInit(), -32);
    EXPECT_EQ(KyInit(), -32);
    char text[256];
    EXPECT_NE(std::string(KyGetErrorString(text)).find("Code=[-32]"), std::string::npos);
  }
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  EXPECT_EQ(KyQuit(handle), 0);
}

struct VersionCase {
  const char* name;
  const char* version_section;
  int expected;
};

TEST_F(SessionTest, VersionCheck) {
  // The engine also checks the formula and barcode libraries when the back-end has them
  // loaded (barlib is linked into every back-end): give them their versions too.
  const VersionCase cases[] = {
      {"check off: no versions at all pass", "[Version]\nCheck=0\n", 1},
      {"check off: a wrong version passes", "[Version]\nCheck=0\nNPDL2Driver=9.9\n", 1},
      {"check on: matching versions", "[Version]\nCheck=1\nDUZIRE=1.0.0.0\nFCLIBWIN=1.0.0.0\nQzreport=1.0.0.0\nNPDL2Driver=1.0.0.0\n",
       1},
      {"check on: missing back-end key", "[Version]\nCheck=1\nDUZIRE=1.0.0.0\nFCLIBWIN=1.0.0.0\nQzreport=1.0.0.0\n", -9},
      {"check on: wrong back-end version",
       "[Version]\nCheck=1\nDUZIRE=1.0.0.0\nFCLIBWIN=1.0.0.0\nQzreport=1.0.0.0\nNPDL2Driver=1.0.0\n", -9},
      {"check on: a longer value is not cut to fit",
       "[Version]\nCheck=1\nDUZIRE=1.0.0.0\nFCLIBWIN=1.0.0.0\nQzreport=1.0.0.0\nNPDL2Driver=1.0.0.0.0000000001\n", -9},
      {"check on: wrong own version", "[Version]\nCheck=1\nDUZIRE=1.0.0.0\nFCLIBWIN=1.0.0.0\nQzreport=2.0\nNPDL2Driver=1.0.0.0\n",
       -9},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=NPDL2\n") + c.version_section);
    int result = KyInit();
    if (c.expected > 0) {
      ASSERT_GT(result, 0);
      EXPECT_EQ(KyQuit(result), 0);
    } else {
      EXPECT_EQ(result, c.expected);
      // The library was freed and no session is left.
      EXPECT_EQ(KyQuit(getpid()), -1);
      auto trace = Trace();
      if (!trace.empty()) {
        EXPECT_EQ(trace.back().entry, "detach");
      }
    }
  }
}

TEST_F(SessionTest, InitPrinterFailureGivesTheBackEndStatus) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n");
  setenv("PAXMERE_TESTOUT_FAIL_INIT", "-3", 1);
  EXPECT_EQ(KyInit(), -3);
  auto trace = Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().entry, "detach");  // freed, never started
  unsetenv("PAXMERE_TESTOUT_FAIL_INIT");
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  EXPECT_EQ(KyQuit(handle), 0);
}

TEST_F(SessionTest, DefaultPrinterDriverMapsThroughTheDefaultsFile) {
  struct Case {
    const char* device;    // WIN.INI [windows] device
    const char* defaults;  // QZRDEFLT.INI
    const char* library;
  } cases[] = {
      {"My PDF,SOME PDF DRIVER,FILE:", "[DriverNameNT]\nPDF=Other,some pdf driver\n",
       "libpdfout.so"},
      {"Ep,E_PAGE01,LPT1:", "", "libescpageout.so"},  // built-in driver name
      {"X,UNKNOWN,LPT1:", "[DriverNameNT]\nDefault=CSV\n", "libcsvout.so"},
      {"X,UNKNOWN,LPT1:", "", "libnpdlout.so"},
      {"", "", "libnpdlout.so"},  // no default printer at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ClearTrace();
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=\n");
    // The default printer is one of the printers, as WIN.INI lists it.
    std::string device = c.device, name = device.substr(0, device.find(','));
    std::string devices =
        device.empty() ? ""
                       : "[Devices]\n" + name + "=" + device.substr(device.find(',') + 1) + "\n";
    home.WriteIni("WIN.INI", devices + "[windows]\ndevice=" + device + "\n");
    home.WriteIni("QZRDEFLT.INI", c.defaults);
    int handle = KyInit();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Base(Trace()[0].arg), c.library);
    EXPECT_EQ(KyQuit(handle), 0);
  }
}

}  // namespace

// The printer a session chose is kept for its process: another application's KyInit at the
// same time rewrites the same keys of the shared settings file, and the back-end of this
// process must still print to this session's printer (it read the other's before).
TEST_F(SessionTest, PrinterKeysWrittenByAnotherProcessAreNotTaken) {
  struct Key {
    const char* where;  // "Section/Key"
    const char* value;  // what this session writes; null: the own printer's names, "-": none
  };
  struct Case {
    const char* name;
    const char* ours;    // QZREPORT.INI of this session's KyInit
    const char* theirs;  // the file as the other process leaves it
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"own printer's port",
       "[Printer]\nDevice=PDF\nPort=LPT2:\n",
       "[Printer]\nDevice=PDF\nQZDriver=THEIRS\nQZType=THEIRS\nQZPort=LPT9:\n"
       "[PCFAX]\nPrinterName=THEIRS\n",
       {{"Printer/QZDriver", nullptr}, {"Printer/QZType", nullptr}, {"Printer/QZPort", "LPT2:"},
        {"PCFAX/PrinterName", ""}}},
      {"print manager's printer",
       "[PrintManage]\nSpoolMethod=1\n[Printer]\nDevice=PDF\nOutput=Printer\nPrinter=MINE\n",
       "[PrintManage]\nSpoolMethod=1\n[Printer]\nDevice=PDF\nPrinterName=THEIRS\n"
       "OutPort=LPT9:\n",
       {{"Printer/PrinterName", "MINE"}, {"Printer/OutPort", "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("QZREPORT.INI", c.ours);
    int handle = KyInit();
    ASSERT_GT(handle, 0);
    // The file still carries this session's values for the processes that read it.
    home.WriteFile("ours.ini", home.ReadFile("QZREPORT.INI"));
    home.WriteIni("QZREPORT.INI", c.theirs);
    for (const Key& k : c.keys) {
      SCOPED_TRACE(k.where);
      std::string where = k.where;
      std::string section = where.substr(0, where.find('/')), key = where.substr(section.size() + 1);
      auto written = plat::ProfileValue(home.Path("ours.ini"), section, key);
      if (std::string(k.value ? k.value : "") == "-") {
        EXPECT_EQ(written, std::nullopt);
      } else {
        ASSERT_TRUE(written.has_value());
        if (k.value) {
          EXPECT_EQ(*written, k.value);
        }
        EXPECT_NE(*written, "THEIRS");
      }
      EXPECT_EQ(plat::ProfileValue("QZREPORT.INI", section, key), written);
    }
    EXPECT_EQ(KyQuit(handle), 0);
    // The session over, the file is read again.
    EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "Printer", "QZType", "none"),
              std::string(c.theirs).find("QZType") != std::string::npos ? "THEIRS" : "none");
  }
}

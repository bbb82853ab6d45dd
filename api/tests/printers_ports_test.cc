// Printers and ports from WIN.INI alone, and from a private CUPS server the test starts.
#include "printapi/printers_ports.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/process.h"
#include "printapi/printapi.h"
#include "testing/cupsd.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using V = std::vector<std::string>;

// Splits a run of zero-terminated texts, where used counts each text's zero as well. For P1 and P2
// used is 6: at goes 0, 3, 6 and the loop ends. A zero or negative used gives an empty list.
V Texts(const char* buf, int used) {
  V out;
  for (int at = 0; at < used;) {
    out.emplace_back(buf + at);
    at += static_cast<int>(out.back().size()) + 1;
  }
  return out;
}

// CUPS_SERVER belongs to the whole process, so SetUp saves it and TearDown puts it back, or later
// tests would look for a server that is not there.
class PrintersTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    const char* old = getenv("CUPS_SERVER");
    // Kept apart from the text, because a variable set to an empty text must be restored as empty,
    // while an unset one must be unset again.
    had_cups_ = old != nullptr;
    old_cups_ = old ? old : "";
    // No CUPS server: the printers are WIN.INI's alone.
    setenv("CUPS_SERVER", (home.dir() + "/no-cups.sock").c_str(), 1);
    // LPT1: stands under both [Devices] and [ports], which gives the listed-once check a duplicate
    // to catch. FILE: appears only as the port of P1.
    home.WriteIni("WIN.INI",
                  "[Devices]\nP1=DRV1,FILE:/tmp/out1.prn\nP2=DRV2,LPT1:\n"
                  "[ports]\nCOM1:=\nLPT1:=\nMYPORT=\n"
                  "[windows]\ndevice=P2,DRV2,LPT1:\n");
  }
  void TearDown() override {
    if (had_cups_)
      setenv("CUPS_SERVER", old_cups_.c_str(), 1);
    else
      unsetenv("CUPS_SERVER");
  }
  // Runs one enumeration call with ample room. An error status and an empty result both come back
  // as an empty list, so a test that must tell them apart passes used.
  V List(int (*fn)(char*, int, short*), int* used = nullptr, short* count = nullptr) {
    std::vector<char> buf(4096);
    // Starts at -1 so that a count the call never wrote cannot pass for zero entries.
    short n = -1;
    int r = fn(buf.data(), static_cast<int>(buf.size()), &n);
    if (used) *used = r;
    if (count) *count = n;
    return r > 0 ? Texts(buf.data(), r) : V{};
  }
  bool had_cups_ = false;
  std::string old_cups_;
};

TEST_F(PrintersTest, PrintersDriversAndPortsFromWinIni) {
  int used = 0;
  short count = 0;
  EXPECT_EQ(List(KyEnumPrinters, &used, &count), (V{"P1", "P2"}));
  // Two names of two characters, each with its zero: 3 + 3.
  EXPECT_EQ(used, 6);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(List(KyEnumDrivers, &used, &count), (V{"P1,DRV1", "P2,DRV2"}));
  EXPECT_EQ(count, 2);
  V ports = List(KyEnumPorts, &used, &count);
  std::set<std::string> unique(ports.begin(), ports.end());
  EXPECT_EQ(unique.size(), ports.size()) << "a port is listed once";
  for (const char* p : {"COM1:", "LPT1:", "MYPORT", "FILE:"}) EXPECT_TRUE(unique.count(p)) << p;
  EXPECT_EQ(count, static_cast<short>(ports.size()));
}

TEST_F(PrintersTest, BufferTooSmallKeepsWhatFitted) {
  V ports = List(KyEnumPorts);
  // With a single port the short buffer below would hold the whole list and nothing would be cut.
  ASSERT_GE(ports.size(), 2u);
  // Room for exactly the first port and its zero.
  std::vector<char> buf(ports[0].size() + 1 + 4, '#');
  short count = -1;
  EXPECT_EQ(KyEnumPorts(buf.data(), static_cast<int>(ports[0].size() + 1), &count), -303);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::string(buf.data()), ports[0]);
  EXPECT_EQ(buf[ports[0].size() + 1], '#');  // nothing written past the length
  // Three bytes take P1 and its zero, so P2 is the entry that does not fit.
  EXPECT_EQ(KyEnumPrinters(buf.data(), 3, &count), -303);
  EXPECT_EQ(count, 1);
}

TEST_F(PrintersTest, PortOrPrinter) {
  // want is 1 for a port and 0 for anything else. The empty name, the socket address and the
  // device path count as ports though WIN.INI lists none of them, and myport matches MYPORT
  // regardless of case.
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"COM1:", 1},  {"", 1},   {"socket://h:9100", 1}, {"/dev/usb/lp0", 1}, {"MYPORT", 1},
               {"myport", 1}, {"P1", 0}, {"NO SUCH THING", 0}};
  for (const Case& c : cases) EXPECT_EQ(CheckPortNameByEnumPorts4Win32(c.name), c.want) << c.name;
  EXPECT_EQ(CheckPortNameByEnumPorts4Win32(nullptr), 1);
}

TEST_F(PrintersTest, PrinterAndPortCheck) {
  EXPECT_EQ(CheckPrinterAndPort4Win32("P1", "COM1:"), 0);
  EXPECT_EQ(CheckPrinterAndPort4Win32("P1", "com1:"), 0);
  // An empty port leaves only the printer to be checked.
  EXPECT_EQ(CheckPrinterAndPort4Win32("P1", ""), 0);
  EXPECT_EQ(CheckPrinterAndPort4Win32("P1", "NOPE9:"), -2);
  EXPECT_EQ(CheckPrinterAndPort4Win32("NOPE", ""), -1);
}

TEST_F(PrintersTest, DefaultPrinter) {
  char out[256] = {};
  EXPECT_EQ(GetDefaultPrinter4Win32(out), 0);
  EXPECT_STREQ(out, "P2,DRV2,LPT1:");
  // Not a local printer, and there are no printer connections: no default printer, and the
  // caller's text is left as it was.
  home.WriteIni("WIN.INI", "[Devices]\nP1=DRV1,LPT1:\n[windows]\ndevice=GHOST,X,Y\n");
  EXPECT_EQ(GetDefaultPrinter4Win32(out), -1);
  EXPECT_STREQ(out, "P2,DRV2,LPT1:");
  // Without a [windows] section there is no default to look up, and P1 is not taken in its place.
  home.WriteIni("WIN.INI", "[Devices]\nP1=DRV1,LPT1:\n");
  EXPECT_EQ(GetDefaultPrinter4Win32(out), -1);
}

TEST_F(PrintersTest, DefaultPrinterTextIsCutAtItsRoom) {
  std::string name(200, 'N'), driver(100, 'D');
  // The device key holds only the name; driver and port come from [Devices]. The full text would
  // be 200 + 1 + 100 + 1 + 5 = 307 characters.
  home.WriteIni("WIN.INI",
                "[Devices]\n" + name + "=" + driver + ",LPT1:\n[windows]\ndevice=" + name + "\n");
  char out[300];
  memset(out, '#', sizeof out);
  EXPECT_EQ(GetDefaultPrinter4Win32(out), 0);
  // 255 characters and the zero fill 256 bytes, so out[256] is the first byte that must stay
  // untouched.
  EXPECT_EQ(strlen(out), 255u);
  EXPECT_EQ(std::string(out, 201), name + ",");
  EXPECT_EQ(out[256], '#');
}

TEST_F(PrintersTest, OwnPrinterPortIsTheJobsNotTheQueues) {
  home.WriteIni("WIN.INI", "[Devices]\nzev=ZEV,LPT1:\n[PrinterPorts]\nzev=ZEV,LPT1:,15,45\n");
  std::string before = home.ReadFile("WIN.INI");
  // The answer is 1 while zev is among the [Devices] and 0 once only P1 is left there.
  EXPECT_EQ(SetPrinterPort4Win32("FILE:/tmp/elsewhere.prn"), 1);
  EXPECT_EQ(home.ReadFile("WIN.INI"), before);  // no printer's settings rewritten
  home.WriteIni("WIN.INI", "[Devices]\nP1=DRV1,LPT1:\n");
  EXPECT_EQ(SetPrinterPort4Win32("COM1:"), 0);  // no own printer installed
}

TEST_F(PrintersTest, TerminalServiceAndPpdWithoutTheirLibraries) {
  char buf[64];
  short count = -1;
  EXPECT_EQ(KyEnumPrintersTS(buf, sizeof buf, &count, 1), 0);
  EXPECT_EQ(count, 0);
  std::string libdir = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
  // The -301 below holds only where the library is absent. The checks above have already run by
  // the time this skips.
  if (std::filesystem::exists(libdir + "/libpsout.so")) GTEST_SKIP() << "psout is built here";
  EXPECT_EQ(KyEnumPPDFileData("X.PPD", "*PageSize", "", buf, sizeof buf, &count), -301);
}

// A private CUPS server with two queues: they are listed after WIN.INI's printers, and its
// default is the default printer when WIN.INI names none.
TEST_F(PrintersTest, CupsQueuesAndDefault) {
  PAXTEST_REQUIRE_TOOL("cupsd");
  if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::PrivateCupsd cups(home);
  ASSERT_TRUE(cups.running());
  std::string err;
  for (const char* q : {"paxqa", "paxqb"})
    EXPECT_TRUE(cups.AddQueue(q, "socket://127.0.0.1:9", &err)) << err;
  // The second queue is made the default, so an answer that merely took the first queue would
  // fail.
  EXPECT_TRUE(cups.SetDefault("paxqb", &err)) << err;

  home.WriteIni("WIN.INI", "[Devices]\nP1=DRV1,LPT1:\n");
  V printers = List(KyEnumPrinters);
  EXPECT_EQ(printers, (V{"P1", "paxqa", "paxqb"}));
  V ports = List(KyEnumPorts);
  EXPECT_NE(std::find(ports.begin(), ports.end(), "CUPS:paxqa"), ports.end());
  char out[256] = {};
  // WIN.INI has no [windows] section here either, yet the call succeeds because the server
  // supplies the default.
  EXPECT_EQ(GetDefaultPrinter4Win32(out), 0);
  EXPECT_EQ(std::string(out).substr(0, 6), "paxqb,");
  EXPECT_NE(std::string(out).find(",CUPS:paxqb"), std::string::npos);
  EXPECT_EQ(CheckPrinterAndPort4Win32("paxqa", "CUPS:paxqa"), 0);
  // The bare queue name is a printer; only the form with the CUPS: prefix is listed as a port.
  EXPECT_EQ(CheckPortNameByEnumPorts4Win32("paxqa"), 0);
}

}  // namespace

// The fax calls: the command texts each route sends to the back-end, the kinds that refuse
// them, what a preview records of them, and the PC-FAX printer found by driver name among the
// printers of WIN.INI [Devices].
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "printapi/preview.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;
namespace fs = std::filesystem;

// Drives the fax calls and the PC-FAX printer look-up through the print API and checks return
// codes, back-end commands, debug log lines and preview records. A test first writes the settings
// file, then opens a session with KyInit, makes the calls, and compares what was sent or stored.
// Commands are read back from the back-end's trace, log lines from a debug file, and preview
// records from a file in a private temporary directory.
class FaxTest : public SessionTest {
 protected:
  // The text in more follows the Device line directly, so it has to open with its own section
  // header, or its keys would land in [Printer].
  void Settings(const std::string& device, const std::string& more = "") {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=" + device + "\n" + more);
  }
  // Keeps just the commands that begin with a fax prefix, in the order sent, so tests can compare
  // whole lists without the session's other commands.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const std::string& c : Commands())
      if (c.rfind("/{FAX", 0) == 0 || c.rfind("/{PCF", 0) == 0 || c.rfind("/{SDFP", 0) == 0)
        out.push_back(c);
    return out;
  }
};

// On the PC-FAX route the first argument fills PCFD, and the number appears in none of the
// expected commands. A kind without fax answers -40 to both calls and sends nothing.
TEST_F(FaxTest, EachRouteSendsItsCommands) {
  struct Case {
    const char* name;
    const char* device;
    int start, end;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"fax kind", "FAX", 0, 0, {"/{FAXF SENDER}/", "/{FAXD 0312345678}/", "/{FAXS}/", "/{FAXE}/"}},
      // The set-up text of the route, then destination and platform number.
      {"PC-FAX route",
       "PCFAX",
       0,
       0,
       {"/{PCFS 1}/\\r\\n", "/{PCFD SENDER}/", "/{PCFL 2}/", "/{PCFE}/"}},
      {"other kind", "NPDL2", -40, -40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.device);
    ClearTrace();
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KyStartSendFax(h, "SENDER", "0312345678"), c.start);
    EXPECT_EQ(KyEndSendFax(h), c.end);
    // A wrong handle is refused with -1 on every kind. The exact list compared below also shows
    // that this call sent no fax command.
    EXPECT_EQ(KyStartSendFax(h + 1, "A", "B"), -1);
    EXPECT_EQ(KyQuit(h), 0);
    std::vector<std::string> sent = Sent();
    std::vector<std::string> want = c.sent;
    EXPECT_EQ(sent, want);
  }
}

TEST_F(FaxTest, FaxPressGoesOutOnAnyKind) {
  Settings("NPDL2");
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KySendFaxPress(h, "FP-DATA"), 0);
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{"/{SDFP FP-DATA}/"});
}

// The result lines at level 2 name the call's texts, plain or in double quotes as [Debug]
// DoubleQoutation says (KySendFaxPress's left its text out, KyStartSendFax's was always
// quoted).
TEST_F(FaxTest, ResultLinesFollowTheQuotationSwitch) {
  const std::string log = home.Path("debug.log");
  for (bool quoted : {true, false}) {
    SCOPED_TRACE(quoted ? "quoted" : "plain");
    // KyEndSendFax's line reads the same in both rounds, so a log left from the first could
    // satisfy the second.
    fs::remove(log);
    Settings("FAX", std::string("[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=") + log +
                        "\n" + (quoted ? "" : "DoubleQoutation=OFF\n"));
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KyStartSendFax(h, "SENDER", "0312345678"), 0);
    ASSERT_EQ(KySendFaxPress(h, "FP"), 0);
    ASSERT_EQ(KyEndSendFax(h), 0);
    ASSERT_EQ(KyQuit(h), 0);
    const std::string text = paxtest::ReadAll(log), n = std::to_string(h);
    // Quoted texts follow a comma and a space, plain ones a bare comma.
    const std::string lines[] = {
        quoted ? "KyStartSendFax(" + n + ", \"SENDER\", \"0312345678\") = [0]\r\n"
               : "KyStartSendFax(" + n + ",SENDER,0312345678) = [0]\r\n",
        quoted ? "KySendFaxPress(" + n + ", \"FP\") = [0]\r\n"
               : "KySendFaxPress(" + n + ",FP) = [0]\r\n",
        "KyEndSendFax(" + n + ") = [0]\r\n",
    };
    for (const std::string& l : lines) EXPECT_NE(text.find(l), std::string::npos) << l << text;
  }
}

// A preview records the fax calls only with [PCFAX] PreviewFaxSave "true"; KySendFaxPress
// always. The codes are read from the function file.
TEST_F(FaxTest, PreviewRecordsFaxCallsWhenAsked) {
  std::string tmp = home.Path("tmp");
  fs::create_directories(tmp);
  // Set before KyInit, so that the session's function file lands where the loop below looks for
  // it.
  setenv("TMPDIR", tmp.c_str(), 1);
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "PreviewFaxSave=true" : "no PreviewFaxSave");
    Settings("FAX", save ? "[PCFAX]\nPreviewFaxSave=TRUE\n" : "");
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KyEnablePreview(h, 1, 0), 0);
    ASSERT_EQ(KyStartSendFax(h, "SENDER", "0312345678"), 0);
    ASSERT_EQ(KyEndSendFax(h), 0);
    ASSERT_EQ(KySendFaxPress(h, "FP"), 0);
    std::vector<int> codes;
    size_t fax_record = 0;
    for (const auto& e : fs::directory_iterator(tmp)) {
      if (e.path().filename().string().rfind("FNC", 0) != 0) continue;
      std::string all = paxtest::ReadAll(e.path().string());
      // A record is a four-byte head, whose first two bytes give the body length n, low byte
      // first, then the body, starting with the code. With n = 1021 the next record begins 1025
      // bytes on.
      for (size_t at = 0; at + 5 <= all.size();) {
        uint32_t n = static_cast<uint8_t>(all[at]) | static_cast<uint8_t>(all[at + 1]) << 8;
        codes.push_back(static_cast<uint8_t>(all[at + 4]));
        if (all[at + 4] == 27) {
          fax_record = n;
          EXPECT_EQ(std::string(all.c_str() + at + 5), "SENDER");
          // Offsets count from the code byte: the sender starts at 1 and the number at 461,
          // leaving 460 bytes for the sender with its terminator.
          EXPECT_EQ(std::string(all.c_str() + at + 4 + 461), "0312345678");
        }
        at += 4 + n;
      }
    }
    // Both rounds share one directory, so this also needs the first round's records to be gone by
    // the second.
    const std::vector<int> want = save ? std::vector<int>{27, 28, 55} : std::vector<int>{55};
    EXPECT_EQ(codes, want);
    if (save) {
      EXPECT_EQ(fax_record, 1021u);
    }
    EXPECT_EQ(KyQuit(h), 0);
  }
  unsetenv("TMPDIR");
}

// For fax1: the look-up passes over PLAIN, whose driver differs, and takes NEWER before OLDER:
// case is ignored, a driver name may run on after the match, and the first listed wins.
TEST_F(FaxTest, PcFaxPrinterByDriverName) {
  home.WriteIni("WIN.INI",
                "[Devices]\nPLAIN=zev,FAX1:\nNEWER=tavel  pc fax II,FAX1:\nOLDER=TAVEL  PC "
                "FAX,FAX1:\nOTHERPORT=TAVEL  PC FAX,FAX2:\n");
  struct Case {
    const char* name;
    const char* driver;  // [PCFAX] Driver, null: the default
    const char* given;
    int result;
    const char* printer;  // null: out left unchanged
  };
  const Case cases[] = {
      {"first of a shared port whose driver begins with the name", nullptr, "fax1:", 0, "NEWER"},
      {"by printer name", nullptr, "otherport", 0, "OTHERPORT"},
      {"configured driver name", "zev", "FAX1:", 0, "PLAIN"},
      {"no match and no printer connections", nullptr, "FAX9:", -99, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("QZREPORT.INI",
                  c.driver ? std::string("[PCFAX]\nDriver=") + c.driver + "\n" : "");
    // A known text beforehand shows that a failed look-up, -99, leaves the buffer alone.
    char out[256] = "unchanged";
    EXPECT_EQ(GetPcFaxPrinter(c.given, out), c.result);
    EXPECT_STREQ(out, c.printer ? c.printer : "unchanged");
  }
}

}  // namespace

// Terminal-service client printers: without the client library (the normal case here) every
// call answers as on a machine without terminal services; with a library (a stand-in of the
// tests), a chosen client printer gets "/{TSPR 1}/" at KyInit, its job reaches the library
// under its name, and the enumerations list the client printers after the system's own. The library is loaded once per process, so each
// case runs in a fresh process.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printapi/printapi.h"
#include "printapi/printers_ports.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;

class TerminalServiceTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void Settings(int for_ts, const std::string& printer) {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=" + printer +
                                      "\nforTerminalService=" + std::to_string(for_ts) +
                                      "\n[PrintManage]\nSpoolMethod=1\n[Debug]\nDebug=ON\n"
                                      "Level=4\nOutput=File\nFileName=" +
                                      home.Path("debug.log") + "\n");
  }
  void WithLibrary() {
    std::filesystem::create_symlink(PAXTEST_TS_LIBRARY, modules_ + "/libky32tslb.so");
  }
  bool SentTspr() const {
    for (const std::string& c : Commands())
      if (c.rfind("/{TSPR", 0) == 0) return true;
    return false;
  }
  // The texts of an enumeration's buffer.
  static std::vector<std::string> Texts(const char* buf, int used) {
    std::vector<std::string> out;
    for (int at = 0; at < used;) {
      out.emplace_back(buf + at);
      at += static_cast<int>(out.back().size()) + 1;
    }
    return out;
  }
};

// No client library: KyInit sends no "/{TSPR 1}/", and there are no client printers.
TEST_F(TerminalServiceTest, WithoutTheLibraryThereAreNoClientPrinters) {
  for (int for_ts : {0, 1}) {
    SCOPED_TRACE(for_ts);
    Settings(for_ts, "Client Laser/7");
    EXPECT_EXIT(
        {
          int h = KyInit();
          char buf[256] = {};
          short count = 9;
          int used = KyEnumPrintersTS(buf, sizeof buf, &count, 1);
          bool ok = h > 0 && !SentTspr() && used == 0 && count == 0 && KyQuit(h) == 0;
          if (!ok) fprintf(stderr, "h=%d used=%d count=%d\n", h, used, count);
          exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A client printer chosen as the job's printer: KyInit tells the back-end.
TEST_F(TerminalServiceTest, AClientPrinterGetsTheTerminalServiceCommand) {
  WithLibrary();
  struct Case {
    int for_ts;
    const char* printer;
    bool tspr;
  };
  const Case cases[] = {
      {1, "Client Laser/7", true},
      {1, "client label/7", true},  // printer names compare without regard to case
      {1, "Office Printer", false},
      {0, "Client Laser/7", false},  // the library is not used at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    Settings(c.for_ts, c.printer);
    ClearTrace();
    EXPECT_EXIT(
        {
          int h = KyInit();
          bool ok = h > 0 && SentTspr() == c.tspr && KyQuit(h) == 0;
          if (!ok) fprintf(stderr, "h=%d\n%s\n", h, paxtest::ReadAll(trace_).c_str());
          exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The library's messages of its start go to the log at every KyInit with the log on, also for
// a job that never asks for the client printers.
TEST_F(TerminalServiceTest, KyInitLogsTheLibrarysMessages) {
  WithLibrary();
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nforTerminalService=1\n[Debug]\n"
                                "Debug=ON\nLevel=4\nOutput=File\nFileName=" +
                                    home.Path("debug.log") + "\n");
  EXPECT_EXIT(
      {
        int h = KyInit();
        bool logged = paxtest::ReadAll(home.Path("debug.log")).find("client session 7 ready") !=
                      std::string::npos;
        bool ok = h > 0 && logged && KyQuit(h) == 0;
        if (!ok) fprintf(stderr, "h=%d logged=%d\n", h, logged);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A job for a client printer: KyInit names the printer to the back-end and sends "/{TSPR 1}/";
// the job goes to a temporary file that the client library takes for that printer (the
// stand-in refuses any other name) and that is removed after.
TEST_F(TerminalServiceTest, TheClientPrinterGetsTheJobUnderItsName) {
  WithLibrary();
  Settings(1, "Client Label/7");
  home.WriteFile("F.FRM", "Page 2 0 0 0 0 0 1 1 \"T\"\r\nField 1 A 0 20 1 1 1 1 2000 0 100 200 105 0 0 "
                          "0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\r\n");
  const std::string tmp = home.Path("tmp"), copy = home.Path("client.raw");
  std::filesystem::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("PAXTEST_TS_COPY", copy.c_str(), 1);
  EXPECT_EXIT(
      {
        int h = KyInit();
        int form = KySetForm(h, home.Path("F.FRM").c_str(), 1);
        KysOut(h, "A", "CLIENT");
        int page = KyEndPage(h);
        int quit = KyQuit(h);
        bool ok = h > 0 && SentTspr() && form == 0 && page == 0 && quit == 0 &&
                  std::filesystem::exists(copy) && std::filesystem::file_size(copy) > 0 &&
                  std::filesystem::is_empty(tmp);
        if (!ok) fprintf(stderr, "h=%d form=%d page=%d quit=%d\n", h, form, page, quit);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("PAXTEST_TS_COPY");
  unsetenv("TMPDIR");
}

// The enumerations: KyEnumPrintersTS lists the client printers (with their drivers when
// asked), KyEnumPrinters and KyEnumDrivers put them after the system's own, and a client
// printer named as a port is known as a printer; the library's messages go to the log.
TEST_F(TerminalServiceTest, EnumerationsListTheClientPrinters) {
  WithLibrary();
  Settings(1, "Office Printer");
  EXPECT_EXIT(
      {
        int h = KyInit();
        std::vector<std::string> faults;
        auto check = [&](bool ok, const std::string& what) {
          if (!ok) faults.push_back(what);
        };
        char buf[1024] = {};
        short count = 0;
        int used = KyEnumPrintersTS(buf, sizeof buf, &count, 1);
        check(Texts(buf, used) == std::vector<std::string>{"Client Laser/7,Client Laser Driver",
                                                            "Client Label/7,Client Label Driver"},
              "with drivers");
        check(count == 2, "count");
        used = KyEnumPrintersTS(buf, sizeof buf, &count, 0);
        check(Texts(buf, used) == std::vector<std::string>{"Client Laser/7", "Client Label/7"},
              "names");
        check(KyEnumPrintersTS(buf, 20, &count, 0) == -303, "small buffer");
        used = KyEnumPrinters(buf, sizeof buf, &count);
        std::vector<std::string> all = Texts(buf, used);
        check(all.size() >= 2 && all[all.size() - 2] == "Client Laser/7" &&
                  all.back() == "Client Label/7",
              "KyEnumPrinters");
        used = KyEnumDrivers(buf, sizeof buf, &count);
        all = Texts(buf, used);
        check(!all.empty() && all.back() == "Client Label/7,Client Label Driver", "KyEnumDrivers");
        check(CheckPortNameByEnumPorts4Win32("Client Label/7") == 0, "not a port");
        check(KyQuit(h) == 0, "quit");
        check(paxtest::ReadAll(home.Path("debug.log")).find("client session 7 ready") !=
                  std::string::npos,
              "message logged");
        for (const std::string& f : faults) fprintf(stderr, "%s\n", f.c_str());
        exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

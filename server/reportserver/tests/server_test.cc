// The report server as a client meets it: a real server process on a loopback port in a
// private settings folder. The protocol cases run against a stand-in print API that writes
// job files of chosen sizes; the printing cases against the real printapi and PDF back-end,
// read by an independent client (Python's struct) and by poppler.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <optional>
#include <string>

#include "driverbinding/driver_binding.h"
#include "server_harness.h"
#include "testing/tools.h"

namespace rsvtest {
namespace {

const std::string kStandIns = std::string("PAXMERE_MODULE_OVERRIDE=") + SERVER_TEST_MODULES;
const std::string kClient = std::string(REPORTSERVER_TEST_DIR) + "/reference_client.py";

std::string Field(const std::string& json, const std::string& key) {
  size_t p = json.find("\"" + key + "\": ");
  if (p == std::string::npos) return "";
  p += key.size() + 4;
  size_t e = json.find_first_of(",}", p);
  return json.substr(p, e - p);
}

// A job of the stand-in: its file holds size bytes of one letter.
struct Job {
  Client& c;
  int handle = -1;
  int Init() {
    c.Begin(1);
    return handle = c.Call();
  }
  int Out(const char* field, const std::string& text) {
    auto& r = c.Begin(5);
    r.writeString(field);
    r.writeString(text);
    return c.Call();
  }
};

class StandInServer : public paxtest::HomeTest {
 protected:
  void SetUp() override { PAXTEST_REQUIRE_TOOL("python3"); }
};

// File parts of KyQuit: inside the reply up to one piece or with fileMode 0, streamed after
// it otherwise; a client on this host that named a spool file gets it back as well.
TEST_F(StandInServer, FilePartsInsideOrAfterTheReply) {
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  struct Case {
    const char* name;
    const char* source;  // 127.0.0.2 is another host to the server
    bool spool;
    int size;
    int file_mode;  // -1: no fileMode argument
    bool streamed;
  };
  const Case cases[] = {
      {"no fileMode: inline even past a piece", "127.0.0.2", false, 20000, -1, false},
      {"fileMode 1, 20000 bytes: streamed", "127.0.0.2", false, 20000, 1, true},
      {"fileMode 1, exactly one piece: inline", "127.0.0.2", false, 16384, 1, false},
      {"fileMode 1, one piece and a byte: streamed", "127.0.0.2", false, 16385, 1, true},
      {"same host, spool file named: returned", nullptr, true, 16385, -1, false},
      {"empty output: size 0", "127.0.0.2", false, 0, 1, false},
  };
  for (const Case& c : cases) {
    std::string out = home.Path("returned.bin");
    unlink(out.c_str());
    std::vector<std::string> argv = {Python(), kClient, "job", "--port", std::to_string(server.port()),
                                     "--form", "F.FRM", "--pages", "1", "--size", std::to_string(c.size),
                                     "--out", out};
    if (c.source) argv.insert(argv.end(), {"--source", c.source});
    if (c.spool) argv.insert(argv.end(), {"--spool", "C:\\client\\job.prn"});
    if (c.file_mode >= 0) argv.insert(argv.end(), {"--file-mode", std::to_string(c.file_mode)});
    paxtest::ToolResult r = paxtest::RunTool(argv);
    ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(Field(r.out, "quit"), "0") << c.name;
    EXPECT_EQ(Field(r.out, "size"), std::to_string(c.size)) << c.name << " " << r.out;
    if (c.size) {
      EXPECT_EQ(Field(r.out, "streamed"), c.streamed ? "true" : "false") << c.name;
      EXPECT_EQ(paxtest::ReadAll(out), std::string(static_cast<size_t>(c.size), 'x')) << c.name;
    }
  }
  EXPECT_EQ(server.WaitNoChildren(), 0);
  // The client's own path was never used on the server.
  struct stat st {};
  EXPECT_NE(stat("/client/job.prn", &st), 0);
  EXPECT_NE(server.Log().find("Connect Socket: [127.0.0.2:"), std::string::npos);
}

// Replies to failures, and the connection's fate after each.
TEST_F(StandInServer, FailuresAnswerOrEndTheConnection) {
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  {
    Client c(server.port());
    c.Begin(79);
    EXPECT_EQ(c.Call(), -32);  // and the connection goes on:
    Job j{c};
    EXPECT_GT(j.Init(), 0);
    // Operation 76: records KysOut 0, -5, 0: the reply is -5.
    auto& r = c.Begin(76);
    for (const char* t : {"a", "fail", "b"}) {
      r.writeInt(5);
      r.writeString("F");
      r.writeString(t);
    }
    EXPECT_EQ(c.Call(), -5);
    // Operation 77 with a library that lacks KySetLang: the string "sjis" alone.
    auto& l = c.Begin(77);
    l.writeString("a");
    l.writeString("b");
    ASSERT_EQ(c.Exchange(), 0);
    EXPECT_EQ(c.reply.available(), 8);
    EXPECT_EQ(*c.reply.readText(), "sjis");
    // A buffered record that would return a file is refused, not run.
    auto& q = c.Begin(76);
    q.writeInt(2);
    EXPECT_EQ(c.Call(), -32);
    // KysOut that ends after the field name: -4003, then the server closes.
    auto& k = c.Begin(5);
    k.writeString("FIELD");
    EXPECT_EQ(c.Call(), -4003);
    EXPECT_TRUE(c.Closed());
  }
  {
    Client c(server.port());
    Job j{c};
    j.Init();
    auto& k = c.Begin(16);
    k.writeString("/{CRASH}/");
    EXPECT_EQ(c.Call(), -4971);
    EXPECT_TRUE(c.Closed());
  }
  // Garbage: no reply, the connection ends, the server stays.
  struct Raw {
    const char* name;
    std::string bytes;
  };
  const Raw raws[] = {
      {"negative length", "\xFF\xFF\xFF\xF0"},
      {"length near 2^31 (L + 4 would overflow)", "\x7F\xFF\xFF\xFE"},
      {"length past the limit", std::string("\x10\0\0\0", 4)},
      {"packet of fewer than 4 bytes", std::string("\0\0\0\2\0\1", 6)},
      {"negative operation", std::string("\0\0\0\4\xFF\xFF\xFF\xFF", 8)},
  };
  for (const Raw& raw : raws) {
    Client c(server.port());
    c.SendRaw(raw.bytes);
    EXPECT_TRUE(c.Closed()) << raw.name;
  }
  {
    Client c(server.port());
    c.SendRaw(std::string("\0\0\0\x10\0\0", 6));  // half a packet, then gone
  }
  EXPECT_EQ(server.WaitNoChildren(), 0);
  Client c(server.port());
  c.Begin(0);
  EXPECT_GT(c.Call(), 0);  // still serving
  std::string log = server.Log();
  EXPECT_NE(log.find("Invalid Operation Number: 79"), std::string::npos);
  EXPECT_NE(log.find("Parameter Read Error (op_num = 5)"), std::string::npos);
  EXPECT_NE(log.find("????? OS EXCEPTION OCCURED (op_num = 16) ?????"), std::string::npos);
  EXPECT_NE(log.find("Operation Number Read Error"), std::string::npos);
  EXPECT_NE(log.find("out of range"), std::string::npos);
}

// KyGetPrintFlag answers one flag per recorded page: a preview longer than the usual
// answer buffer still gets every flag back, and the serving process stays sound.
TEST_F(StandInServer, PrintFlagsOfEveryPage) {
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  Client c(server.port());
  Job j{c};
  ASSERT_GT(j.Init(), 0);
  for (int pages : {3, 32767, 40000}) {
    ASSERT_EQ(j.Out("PAGES", std::to_string(pages)), 0);
    c.Begin(34);
    ASSERT_EQ(c.Exchange(), 0) << pages;
    EXPECT_EQ(c.reply.readInt(), pages);
    std::optional<std::string> flags = c.reply.readText();
    ASSERT_TRUE(flags);
    ASSERT_EQ(flags->size(), static_cast<size_t>(pages));
    EXPECT_EQ(flags->substr(0, 3), "101");
    EXPECT_EQ(flags->back(), pages % 2 ? '1' : '0');
  }
  c.Begin(0);
  EXPECT_GT(c.Call(), 0);
}

// Requests sent ahead in one write are each answered, in order, also when the last of them
// ends the connection: an argument that cannot be read, or a packet that cannot be (a whole
// packet too short for an operation is read ahead like any other: the replies held back for
// the requests before it must still go out).
TEST_F(StandInServer, RequestsSentAheadAreAnsweredInOrder) {
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  auto packet = [](int op, std::vector<std::string> texts) {
    srv::ErrorContext ctx;
    srv::DataOutputBuffer b(ctx);
    b.beginPacket(0);
    b.writeInt(op);
    for (const std::string& t : texts) b.writeString(t);
    srv::DataOutputBuffer wire(ctx);
    b.appendPacketTo(wire);
    return std::string(reinterpret_cast<const char*>(wire.data()), wire.size());
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> statuses;  // the first of each reply; 1 stands for "a handle or pid"
    bool closes;
  };
  const Case cases[] = {
      {"a job's calls", packet(1, {}) + packet(5, {"F", "a"}) + packet(5, {"F", "fail"}) +
                            packet(5, {"F", "b"}) + packet(0, {}),
       {1, 0, -5, 0, 1}, false},
      {"the last argument unreadable", packet(0, {}) + packet(0, {}) + packet(5, {"FIELD"}),
       {1, 1, -4003}, true},
      {"the last packet too short for an operation", packet(0, {}) + std::string("\0\0\0\2\0\1", 6),
       {1}, true},
      {"the last packet's length negative", packet(0, {}) + "\xFF\xFF\xFF\xF0", {1}, true},
  };
  for (const Case& k : cases) {
    Client c(server.port());
    c.SendRaw(k.bytes);
    std::vector<int> got;
    int code = 0;
    for (size_t i = 0; i < k.statuses.size() && code == 0; ++i) {
      int32_t s = 0;
      code = c.ctx.Protect([&] {
        c.reply.readPacket(c.din());
        s = c.reply.readInt();
      });
      if (code == 0) got.push_back(s > 0 ? 1 : s);
    }
    EXPECT_EQ(got, k.statuses) << k.name;
    if (k.closes) {
      EXPECT_TRUE(c.Closed()) << k.name;
    }
  }
}

// A client on another host: its file names never reach the library, the job's output comes
// back only where the call asks for it, and each return empties the temporary file.
TEST_F(StandInServer, RemoteClientFileNamesAndFileParts) {
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  Client c(server.port(), "127.0.0.2");
  Job j{c};
  const int h = j.Init();
  ASSERT_GT(h, 0);
  auto& n = c.Begin(51);
  n.writeString("C:\\client\\job.prn");
  EXPECT_EQ(c.Call(), 0);
  auto& v = c.Begin(70);
  v.writeString("C:\\client\\job.csv");
  v.writeInt(1);
  v.writeInt(2);
  EXPECT_EQ(c.Call(), 0);
  // After each call: status, then the size field; -1 file mode stands for none sent.
  struct Case {
    const char* name;
    int op;
    int file_mode;
    int size;      // bytes the job writes before the call
    int returned;  // size field of the reply
  };
  const Case cases[] = {
      {"KyEndDoc without fileMode", 57, -1, 100, 0},
      {"KyEndDoc fileMode 0", 57, 0, 100, 0},
      {"KyEndDoc fileMode 1, the earlier job not sent twice", 57, 1, 30, 30},
      {"KySetPrinter without fileMode", 15, -1, 40, 0},
      {"KySetPrinter fileMode 1", 15, 1, 50, 50},
      {"KyQuit without fileMode", 2, -1, 60, 60},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(j.Out("SIZE", std::to_string(k.size)), 0) << k.name;
    auto& r = c.Begin(k.op);
    if (k.op == 15) {
      r.writeString("PDF");
      r.writeString("FILE:");
    }
    if (k.file_mode >= 0) r.writeInt(k.file_mode);
    ASSERT_EQ(c.Exchange(), 0) << k.name;
    int32_t status = -1, size = -1;
    c.ctx.Protect([&] {
      status = c.reply.readInt();
      size = c.reply.readInt();
    });
    EXPECT_EQ(status, 0) << k.name;
    EXPECT_EQ(size, k.returned) << k.name;
    EXPECT_EQ(c.reply.available(), k.returned) << k.name;
  }
  auto& g = c.Begin(33);
  g.writeString("$LOG$");
  g.writeString("");
  ASSERT_EQ(c.Exchange(), 0);
  c.reply.readInt();
  const std::string log = *c.reply.readText();
  // The CSV call went to the temporary file with the client's level and mode; the client's
  // names reached the library only in the debug lines.
  EXPECT_NE(log.find("KySetCSVFileName 1 2"), std::string::npos) << log;
  EXPECT_NE(log.find("KyDebugPrint KySetSpoolFileName2(" + std::to_string(h) +
                     ", \"C:\\client\\job.prn\") = [0] (Client File Path)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("KyDebugPrint KySetCSVFileName(" + std::to_string(h) +
                     ", \"C:\\client\\job.csv\", 1, 2) = [0] (Client File Path)"),
            std::string::npos)
      << log;
}

// A connection that ends mid-job still has its session closed and its files removed.
TEST_F(StandInServer, ClientGoneMidJobClosesTheSession) {
  Server server(home, {}, {kStandIns, "TMPDIR=" + home.dir()});
  ASSERT_TRUE(server.ready());
  {
    Client c(server.port(), "127.0.0.2");
    Job j{c};
    ASSERT_GT(j.Init(), 0);
    auto& f = c.Begin(3);
    f.writeString("F.FRM");
    f.writeInt(1);
    ASSERT_EQ(c.Call(), 0);
    EXPECT_EQ(j.Out("SIZE", "100"), 0);
  }
  EXPECT_EQ(server.WaitNoChildren(), 0);
  std::string log = server.Log();
  EXPECT_NE(log.find("recv() = EOF"), std::string::npos) << log;
  EXPECT_NE(log.find("Close   Socket: [127.0.0.2:"), std::string::npos);
  // No private folder of the connection is left in the temporary folder.
  int left = 0;
  if (DIR* d = opendir(home.dir().c_str())) {
    while (dirent* e = readdir(d)) left += strncmp(e->d_name, "sqz_", 4) == 0;
    closedir(d);
  }
  EXPECT_EQ(left, 0);
}

// Many clients at once, each with many short jobs: every returned file is its own job's,
// whole; the server and its children all end. (64 clients of 1,000 jobs each run in
// bench/reportserver_jobs_bench; here fewer, each client being a process of the server.)
TEST_F(StandInServer, ConcurrentJobsStayApart) {
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  constexpr int kClients = 16;
  constexpr int kJobs = 8;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    threads.emplace_back([&, t] {
      Client c(server.port(), "127.0.0.2");
      const char letter = static_cast<char>('A' + t % 26);
      for (int n = 0; n < kJobs; ++n) {
        Job j{c};
        if (j.Init() <= 0) { ++bad; return; }
        auto& f = c.Begin(3);
        f.writeString("F.FRM");
        f.writeInt(1);
        const int size = 1000 + t * 97 + n * 31;  // unique per client and job
        if (c.Call() != 0 || j.Out("BYTE", std::string(1, letter)) != 0 ||
            j.Out("SIZE", std::to_string(size)) != 0) { ++bad; return; }
        auto& q = c.Begin(2);
        q.writeInt(1);
        int32_t status = -1, got = -1;
        std::string data;
        if (c.Exchange() != 0) { ++bad; return; }
        c.ctx.Protect([&] {
          status = c.reply.readInt();
          got = c.reply.readInt();
          data.resize(static_cast<size_t>(c.reply.available()));
          c.reply.readFully(reinterpret_cast<uint8_t*>(data.data()), 0, data.size());
        });
        if (status != 0 || got != size || data != std::string(static_cast<size_t>(size), letter)) ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(server.WaitNoChildren(), 0);
}

class ServerProcess : public paxtest::HomeTest {};

// Peers outside the allow-list are refused at accept; the owner stops the server with -K.
TEST_F(ServerProcess, AllowListAndStop) {
  home.WriteIni("QZREPORT.INI", "[ReportServer]\nAllow=127.0.0.1, 10.1.0.0/16\n");
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  {
    Client c(server.port(), "127.0.0.2");
    EXPECT_TRUE(c.Closed());
  }
  {
    Client c(server.port(), "127.0.0.1");
    c.Begin(0);
    EXPECT_GT(c.Call(), 0);
  }
  EXPECT_NE(server.Log().find("Refuse  Socket: [127.0.0.2:"), std::string::npos);
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(paxtest::ReadAll(home.Path("access.log")).find("Abort   Listen:"), std::string::npos);
  // No listener on the port any more: -K logs the failed open, says so and ends with 1.
  std::string log = home.Path("k.log");
  std::string cmd = std::string(REPORTSERVER_PROGRAM) + " -K -P" + std::to_string(server.port()) +
                    " -L" + log + " 2>" + home.Path("k.err");
  int st = system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_NE(paxtest::ReadAll(log).find("Error: OpenEvent() = "), std::string::npos);
  EXPECT_EQ(paxtest::ReadAll(home.Path("k.err")),
            "reportserver: no report server of yours runs on port " +
                std::to_string(server.port()) + "\n");
}

// Check mode: a lower-case q on standard input stops the listener; the process ends with 0.
TEST_F(ServerProcess, CheckModeStopsOnQ) {
  std::string log = home.Path("check.log");
  int st = -1;
  std::string text;
  // The free port may be taken by another process before the server binds it: choose again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::remove(log.c_str());
    std::string cmd = "echo q | " + std::string(REPORTSERVER_PROGRAM) + " -C1 -P" +
                      std::to_string(FreePort()) + " -L" + log + " >/dev/null";
    st = system(cmd.c_str());
    text = paxtest::ReadAll(log);
    if (text.find("WSAEADDRINUSE") == std::string::npos) break;
  }
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_NE(text.find("Start   Listen:"), std::string::npos) << text;
  EXPECT_NE(text.find("Abort   Listen:"), std::string::npos) << text;
}

// -C without a number is no check mode: the listener runs until it is stopped, also with a
// standard input that ends at once (a check mode would read that end and stop).
TEST_F(ServerProcess, CheckModeOnlyWithANumberOtherThanZero) {
  for (const char* option : {"-C", "-C0"}) {
    Server server(home, {option}, {kStandIns});
    ASSERT_TRUE(server.ready()) << option;
    Client c(server.port());
    c.Begin(0);
    EXPECT_GT(c.Call(), 0) << option;
    std::string cmd = std::string(REPORTSERVER_PROGRAM) + " -K -P" + std::to_string(server.port()) +
                      " >/dev/null 2>&1";
    int st = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << option << ": the listener had stopped";
    EXPECT_EQ(server.Stop(), 0) << option;
  }
}

TEST_F(ServerProcess, OptionsAndHelp) {
  paxtest::ToolResult r = paxtest::RunTool({REPORTSERVER_PROGRAM, "-x"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("reportserver: invalid option: -x\n\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("    -H    ... this help (also -h, --help)\n"), std::string::npos);
  r = paxtest::RunTool({REPORTSERVER_PROGRAM, "-h"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Super Paxmere for Report, Native Report Server Version 6.3.0\n\n", 0), 0u);
}

// The faults: the unit ran the server as root with no hardening (exposure 9.6 UNSAFE) and
// named /usr/local/bin whatever prefix was installed to. Installed for a prefix, it names
// that prefix's program, passes verify and scores "OK" or better.
TEST_F(ServerProcess, InstalledUnitPassesVerifyAndSecurity) {
  PAXTEST_REQUIRE_TOOL("systemd-analyze");
  paxtest::UnitCheck c = paxtest::InstallAndCheckUnit(
      PAXMERE_CMAKE, REPORTSERVER_INSTALL_SCRIPT, home.Path("prefix"), "reportserver.service",
      "reportserver");
  EXPECT_EQ(c.problems, "") << c.exposure;
}

}  // namespace
}  // namespace rsvtest

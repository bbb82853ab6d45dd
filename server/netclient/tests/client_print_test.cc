// libnetclient.so as an application uses it, against real report servers on loopback ports:
// jobs printed through netclient -> reportserver -> printapi equal the same jobs printed
// directly (field outputs buffered, and sent one by one); a server that dies mid-job gives a
// status, never a hang; a host list with one server down sends the jobs to the others.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "driverbinding/driver_binding.h"
#include "server_harness.h"
#include "platform/tempfile.h"
#include "testing/tools.h"

extern "C" {
int KyConnect(const char* host);
int KyConnectEx(const char* host, int port);
int KyDisconnect(int conn);
int KyInit(int conn);
int KyQuit(int conn);
int KySetForm(int conn, const char* form, int mode);
int KyEndPage(int conn);
int KysOut(int conn, const char* field, const char* text);
int KySetSpoolFileName2(int conn, const char* name);
int KyGetPID(int conn);
int KyComout(int conn, const char* text);
int KySetSpoolFileStream(int conn, int (*cb)(int, const void*, int), int arg);
int KySetCSVFileStream(int conn, int (*cb)(int, const void*, int), int arg, int level, int mode);
int KyOutputQueryStream(int conn, int (*cb)(int, const void*, int), int arg);
int KyGetAttribute(int conn, const char* field, const char* item, char* out);
const char* KySetLang(int conn, const char* scope, const char* value);
}

namespace clienttest {
namespace {

using rsvtest::Server;

const char kForm[] =
    "Page 2 0 0 0 0 0 1 1 \"JOB\" \"\" 0 0 0\r\n"
    "Field 1 TITLE 0 30 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\r\n"
    "Field 2 PAGENO 0 10 1 1 1 1 780 0 400 350 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\r\n";

// The settings folder of the library (read once per process): a host list of three ports,
// the second with no server, one connect attempt each. A port chosen free and closed again
// could be taken by any process before the test uses it: each is held bound here (never
// listening, so a connect is refused) for the whole run. The sockets are bound with
// SO_REUSEADDR, as the server binds its own, so a server can bind and listen on a held port
// while it stays held; a port released before its server starts was once taken by another
// test's connection in between on a loaded machine, and that server never started.
struct ClientEnvironment : ::testing::Environment {
  paxtest::TempHome* dir = nullptr;
  int ports[3] = {};
  int held[3] = {-1, -1, -1};
  void SetUp() override {
    dir = new paxtest::TempHome;
    for (int i = 0; i < 3; ++i) {
      held[i] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int one = 1;
      if (held[i] >= 0) setsockopt(held[i], SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      if (held[i] < 0 || bind(held[i], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
          getsockname(held[i], reinterpret_cast<sockaddr*>(&a), &len) != 0)
        abort();
      ports[i] = ntohs(a.sin_port);
    }
    // Tracing stays off; the trace files of failed calls go to a folder of the run's own.
    if (mkdir(TraceDir().c_str(), 0700) != 0) abort();
    dir->WriteFile("netclient.properties",
                   "Remote.Hosts=127.0.0.1:" + std::to_string(ports[0]) + ",127.0.0.1:" +
                       std::to_string(ports[1]) + ",127.0.0.1:" + std::to_string(ports[2]) +
                       "\nRemote.retryCount=-1\nRemote.RecvTimeout=60\nDebug.LogDir=" +
                       TraceDir() + "\n");
    setenv("QZRDIR", dir->dir().c_str(), 1);
  }
  std::string TraceDir() const { return dir->dir() + "/trace"; }
  // The port, for a server to bind (it stays held: see above).
  int Port(int i) const { return ports[i]; }
  void TearDown() override {
    for (int& fd : held)
      if (fd >= 0) close(fd);
    delete dir;
  }
};
ClientEnvironment* g_env = static_cast<ClientEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ClientEnvironment));

// The text of the trace file that holds needle, or "" when none does.
std::string TraceHolding(const std::string& needle) {
  std::string found;
  if (DIR* d = opendir(g_env->TraceDir().c_str())) {
    while (dirent* e = readdir(d)) {
      if (strncmp(e->d_name, "netclient_debug_", 16) != 0) continue;
      std::string text = paxtest::ReadAll(g_env->TraceDir() + "/" + e->d_name);
      if (text.find(needle) != std::string::npos) found = text;
    }
    closedir(d);
  }
  return found;
}

class NetClient : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    setenv("PAXMERE_DETERMINISTIC", "1", 1);
    program_ = rsvtest::InstallWithoutReportWriter(home, REPORTSERVER_PROGRAM, PAXMERE_LIBRARY_DIR);
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=XEROX\nQZType=DP300\n[SpoolMode]\nMode=1\n"
                  "[PrintManage]\nSpoolMethod=2\n[PostScript]\nHanCodeType=2\n");
    home.WriteFile("JOB.FRM", kForm);
  }
  void TearDown() override { unsetenv("PAXMERE_DETERMINISTIC"); }

  // The job through printapi in this process, KySetForm once or before every page.
  void Direct(const std::string& file, bool form_per_page) {
    ASSERT_EQ(kyd::KyLoadDriver(2), 0);
    int h = kyd::KyInit();
    kyd::KySetSpoolFileName2(h, file.c_str());
    for (int p = 1; p <= 3; ++p) {
      if (p == 1 || form_per_page) kyd::KySetForm(h, home.Path("JOB.FRM").c_str(), 1);
      kyd::KysOut(h, "TITLE", "Report server page");
      kyd::KysOut(h, "PAGENO", (std::to_string(p) + " / 3").c_str());
      kyd::KyEndPage(h);
    }
    EXPECT_EQ(kyd::KyQuit(h), 0);
    kyd::KyFreeDriver();
  }

  // A connection to the server with KyInit done, or 0 when the server, the connect or the
  // KyInit failed.
  static int Started(const Server& server) {
    if (!server.ready()) return 0;
    const int c = KyConnectEx("127.0.0.1", server.port());
    if (c > 0 && KyInit(c) <= 0) {
      KyDisconnect(c);
      return 0;
    }
    return c;
  }

  std::string program_;
};

// KySetForm empties the field status cache, so with a form per page every field output is
// sent on its own; with one form the outputs after the first page travel buffered.
TEST_F(NetClient, JobsEqualTheDirectJobBufferedAndDirect) {
  Server server(home, {}, {"PAXMERE_MODULE_PATH="}, program_);
  ASSERT_TRUE(server.ready());
  for (bool form_per_page : {false, true}) {
    std::string direct = home.Path("direct.prn"), local = home.Path("local.prn");
    unlink(local.c_str());
    Direct(direct, form_per_page);
    int c = KyConnectEx("127.0.0.1", server.port());
    ASSERT_GT(c, 0);
    ASSERT_GT(KyInit(c), 0);
    EXPECT_EQ(KySetSpoolFileName2(c, local.c_str()), 0);
    for (int p = 1; p <= 3; ++p) {
      if (p == 1 || form_per_page) {
        EXPECT_EQ(KySetForm(c, home.Path("JOB.FRM").c_str(), 1), 0);
      }
      EXPECT_EQ(KysOut(c, "TITLE", "Report server page"), 0);
      EXPECT_EQ(KysOut(c, "PAGENO", (std::to_string(p) + " / 3").c_str()), 0);
      EXPECT_EQ(KyEndPage(c), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(direct.c_str(), &st), 0);
    EXPECT_EQ(KyQuit(c), static_cast<int>(st.st_size));  // the returned file's size
    EXPECT_EQ(KyDisconnect(c), 0);
    EXPECT_EQ(paxtest::RunTool({"cmp", direct, local}).exit_code, 0) << form_per_page;
  }
}

std::string g_streamed;
int TakeBytes(int arg, const void* data, int size) {
  if (arg != 7) return 0;
  g_streamed.append(static_cast<const char*>(data), static_cast<size_t>(size));
  return size;
}

// A stream callback on a server of this host: the job's bytes reach the callback (streamed,
// 20,000 of them), and no file named after the stream text appears on the server.
TEST_F(NetClient, StreamCallbackTakesTheReturnedBytes) {
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  const int c = Started(server);
  ASSERT_GT(c, 0);
  EXPECT_EQ(KySetSpoolFileStream(c, TakeBytes, 7), 0);
  EXPECT_EQ(KySetForm(c, "F.FRM", 1), 0);
  EXPECT_EQ(KysOut(c, "SIZE", "20000"), 0);
  g_streamed.clear();
  EXPECT_EQ(KyQuit(c), 20000);
  EXPECT_EQ(g_streamed, std::string(20000, 'x'));
  KyDisconnect(c);
  int literal = 0;
  for (const std::string& dir : {home.dir(), std::string(".")})
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) literal += strncmp(e->d_name, "Stream_", 7) == 0;
      closedir(d);
    }
  EXPECT_EQ(literal, 0);
}

// Buffered outputs go out with the next call that waits (one write, two replies read in
// turn): that call answers the first failure among them, the call after it its own status.
TEST_F(NetClient, BufferedFailureAnswersTheNextCall) {
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  const int c = Started(server);
  ASSERT_GT(c, 0);
  EXPECT_EQ(KySetForm(c, "F.FRM", 1), 0);
  EXPECT_EQ(KysOut(c, "F", "a"), 0);  // sent on its own: the field answers 0
  for (const char* text : {"b", "fail", "c"}) EXPECT_EQ(KysOut(c, "F", text), 0);  // buffered
  EXPECT_EQ(KyEndPage(c), -5);
  EXPECT_EQ(KyEndPage(c), 0);
  EXPECT_GT(KyGetPID(c), 0);  // the stream is still in step
  KyDisconnect(c);
}

// The fault: the returned file was written through "<name>.part" opened with fopen, so a
// link planted under that name was followed and then renamed under the final name. The work
// file is exclusive and follows no link.
TEST_F(NetClient, ReturnedFileFollowsNoPlantedLink) {
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  ASSERT_TRUE(server.ready());
  const std::string local = home.Path("out.prn"), victim = home.Path("victim");
  std::ofstream(victim) << "keep";
  ASSERT_EQ(symlink(victim.c_str(), (local + ".part").c_str()), 0);
  int c = KyConnectEx("127.0.0.1", server.port());
  ASSERT_GT(c, 0);
  ASSERT_GT(KyInit(c), 0);
  EXPECT_EQ(KySetSpoolFileName2(c, local.c_str()), 0);
  EXPECT_EQ(KySetForm(c, "F.FRM", 1), 0);
  EXPECT_EQ(KysOut(c, "SIZE", "100"), 0);
  EXPECT_EQ(KyQuit(c), 100);
  KyDisconnect(c);
  EXPECT_EQ(paxtest::ReadAll(victim), "keep");
  struct stat st {};
  ASSERT_EQ(lstat(local.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(plat::UserFileMode()));
  EXPECT_EQ(paxtest::ReadAll(local), std::string(100, 'x'));
}

// The fault: a returned file that could not be written here broke the connection for good,
// though its bytes had come whole inside the reply: every later call answered -4971. The
// call fails; the connection, still in step, serves the next job.
TEST_F(NetClient, LocalWriteFailureOfAWholeReplyKeepsTheConnection) {
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  const int c = Started(server);
  ASSERT_GT(c, 0);
  const std::string good = home.Path("good.prn");
  struct Case {
    const char* name;
    const char* size;  // inline up to 16384 bytes, streamed after the reply beyond
    bool to_stream;    // else a file in a folder that does not exist
    bool keeps;
  };
  const Case cases[] = {
      {"file that cannot be made, inline", "100", false, true},
      {"callback taking nothing, inline", "100", true, true},
      {"file that cannot be made, streamed", "20000", false, false},
  };
  for (const Case& k : cases) {
    if (k.to_stream)
      KySetSpoolFileStream(c, [](int, const void*, int) { return 0; }, 7);
    else
      KySetSpoolFileName2(c, home.Path("missing/out.prn").c_str());
    EXPECT_EQ(KySetForm(c, "F.FRM", 1), 0) << k.name;
    EXPECT_EQ(KysOut(c, "SIZE", k.size), 0) << k.name;
    EXPECT_EQ(KyQuit(c), -4971) << k.name;
    if (!k.keeps) {
      EXPECT_EQ(KyGetPID(c), -4971) << k.name;  // the rest of the file is on the connection
      break;
    }
    ASSERT_GT(KyInit(c), 0) << k.name;
    KySetSpoolFileName2(c, good.c_str());
    EXPECT_EQ(KySetForm(c, "F.FRM", 1), 0) << k.name;
    EXPECT_EQ(KysOut(c, "SIZE", "50"), 0) << k.name;
    EXPECT_EQ(KyQuit(c), 50) << k.name;
    EXPECT_EQ(paxtest::ReadAll(good), std::string(50, 'x')) << k.name;
    ASSERT_GT(KyInit(c), 0) << k.name;
  }
  KyDisconnect(c);
}

// The serving process dies mid-job: the call answers -4971, and so does every later call
// of that connection, at once.
TEST_F(NetClient, ServerGoneMidJobIsAStatus) {
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  const int c = Started(server);
  ASSERT_GT(c, 0);
  int child = KyGetPID(c);
  ASSERT_GT(child, 0);
  kill(child, SIGKILL);
  EXPECT_EQ(KySetForm(c, "F.FRM", 1), -4971);
  // Tracing is off: the failed call still leaves its exception lines, the calls that went
  // well before it leave none.
  const std::string failed = "KySetForm(" + std::to_string(c) + ", \"F.FRM\", 1) = [ Exception ]\n";
  const std::string trace = TraceHolding(failed);
  EXPECT_EQ(trace.rfind("[11] " + failed + "[10] Error: ", 0), 0u) << trace;
  EXPECT_EQ(KysOut(c, "A", "x"), -4971);
  EXPECT_EQ(KyQuit(c), -4971);
  EXPECT_EQ(KyDisconnect(c), 0);
  EXPECT_EQ(KyDisconnect(c), 0);  // a closed handle is refused, not freed twice
  EXPECT_EQ(KyInit(c), -4971);
}

// The stream calls trace their stream text bare, then the callback's argument (and the CSV
// level and mode): the line names what the server was sent and which callback takes the data.
TEST_F(NetClient, StreamCallsTraceTheStreamTextAndArgument) {
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  struct Case {
    const char* name;
    int (*call)(int);
    const char* after;  // what follows the stream text
  };
  const Case cases[] = {
      {"KySetSpoolFileStream", [](int c) { return KySetSpoolFileStream(c, TakeBytes, 7); }, ", 7)"},
      {"KySetCSVFileStream", [](int c) { return KySetCSVFileStream(c, TakeBytes, 7, 1, 2); }, ", 7, 1, 2)"},
      {"KyOutputQueryStream", [](int c) { return KyOutputQueryStream(c, TakeBytes, 7); }, ")"},
  };
  for (const Case& k : cases) {
    const int c = Started(server);
    ASSERT_GT(c, 0) << k.name;
    const int child = KyGetPID(c);
    ASSERT_GT(child, 0);
    kill(child, SIGKILL);
    EXPECT_EQ(k.call(c), -4971) << k.name;  // a failed call is traced with tracing off
    const std::string head = "[11] " + std::string(k.name) + "(" + std::to_string(c) + ", Stream_";
    const std::string trace = TraceHolding(head);
    const size_t at = trace.find(head);
    ASSERT_NE(at, std::string::npos) << k.name;
    const std::string line = trace.substr(at, trace.find('\n', at) - at);
    EXPECT_NE(line.find(std::string("(7)") + k.after + " = [ Exception ]"), std::string::npos) << line;
    KyDisconnect(c);
  }
}

// A refused connect answers 0 and, with tracing off, writes its own trace file: the call
// with " = [ Exception ]" and the socket error of the refusal.
TEST_F(NetClient, RefusedConnectLeavesItsTrace) {
  // Bound and never listening: a connect to it is refused.
  int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string call = "KyConnectEx(\"127.0.0.1\", " + std::to_string(ntohs(a.sin_port)) + ")";
  EXPECT_EQ(KyConnectEx("127.0.0.1", ntohs(a.sin_port)), 0);
  close(held);
  const std::string trace = TraceHolding(call);
  EXPECT_EQ(trace.rfind("[11] " + call + " = [ Exception ]\n[10] Error: connect() = WSAECONNREFUSED at [", 0), 0u)
      << trace;
}

// In EUC-JP mode an answer is cut by the EUC-JP code of each character: the three-byte
// code 8F F5 A1 (Shift_JIS F5 40 on the server) and the kana pair 8E B1 come back whole,
// and a character that would pass the 256-byte answer room (255 bytes and the NUL) is left
// out whole.
TEST_F(NetClient, EucAnswersKeepWholeCharacters) {
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  const int c = Started(server);
  ASSERT_GT(c, 0);
  KySetLang(c, "ap", "euc");
  const std::string three = "\x8F\xF5\xA1", kana = "\x8E\xB1", kanji = "\xA4\xA2";
  const std::string a252(252, 'A'), a253(253, 'A');
  const struct {
    std::string sent, want;
  } cases[] = {
      {"AB" + three, "AB" + three},
      {"AB" + kana + three + kanji, "AB" + kana + three + kanji},
      {a252 + three, a252 + three},       // 255 bytes: just fits
      {a253 + three, a253},               // 256: the last character is left out whole
      {a253 + kanji, a253 + kanji},       // 255
      {a253 + "A" + kanji, a253 + "A"},  // 256
  };
  for (const auto& k : cases) {
    char buf[256 + 16];
    memset(buf, 0x7F, sizeof buf);
    EXPECT_EQ(KyGetAttribute(c, "$ECHO$", k.sent.c_str(), buf), 0);
    EXPECT_EQ(std::string(buf), k.want) << k.sent.size();
  }
  // The spool file name is answered here, under the same cut: 256 bytes lose the last
  // character whole.
  std::string name = home.Path("spool");
  name.resize(253, 'A');
  ASSERT_EQ(KySetSpoolFileName2(c, (name + three).c_str()), 0);
  char buf[256 + 16];
  EXPECT_EQ(KyGetAttribute(c, "$spoolfilename$", "", buf), 0);
  EXPECT_EQ(std::string(buf), name);
  EXPECT_EQ(KyQuit(c), 0);
  KyDisconnect(c);
}

// An application with tracing on (its own settings folder, read by its own process): the
// calls answered without the server are traced too, "$SPOOLFILENAME$" with its answer.
TEST_F(NetClient, TracingOnTracesCallsAnsweredLocally) {
  PAXTEST_REQUIRE_TOOL("python3");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized library loads only into a sanitized program; the plain build runs it";
#endif
  Server server(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES});
  ASSERT_TRUE(server.ready());
  paxtest::TempHome app;
  ASSERT_EQ(mkdir(app.Path("trace").c_str(), 0700), 0);
  app.WriteFile("netclient.properties", "Debug.Mode=true\nDebug.LogDir=" + app.Path("trace") + "\n");
  app.WriteFile("app.py",
                "import ctypes, sys\n"
                "n = ctypes.CDLL(sys.argv[1])\n"
                "n.KyConnectEx.argtypes = [ctypes.c_char_p, ctypes.c_int]\n"
                "c = n.KyConnectEx(b'127.0.0.1', int(sys.argv[2]))\n"
                "buf = ctypes.create_string_buffer(300)\n"
                "r = n.KyGetAttribute(c, b'$spoolfilename$', b'', buf)\n"
                "n.KyDisconnect(c)\n"
                "print(r, buf.value.decode())\n");
  paxtest::ToolResult r = paxtest::RunTool(
      {"env", "QZRDIR=" + app.dir(), rsvtest::Python(), app.Path("app.py"),
       std::string(PAXMERE_LIBRARY_DIR) + "/libnetclient.so", std::to_string(server.port())});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "0 default.pdf\n");
  std::string trace;
  if (DIR* d = opendir(app.Path("trace").c_str())) {
    while (dirent* e = readdir(d))
      if (strncmp(e->d_name, "netclient_debug_", 16) == 0) trace = paxtest::ReadAll(app.Path("trace") + "/" + e->d_name);
    closedir(d);
  }
  EXPECT_NE(trace.find("[11] KyGetAttribute(1, \"$spoolfilename$\", \"\", \"default.pdf\") = [0]\n"),
            std::string::npos)
      << trace;
}

// Three hosts in turn, the second down: a connect to it fails at once (one attempt) and the
// application's next connect goes to the third.
TEST_F(NetClient, HostListSkipsAServerThatIsDown) {
  paxtest::TempHome other;
  Server first(home, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES}, REPORTSERVER_PROGRAM,
               g_env->Port(0));
  Server third(other, {}, {"PAXMERE_MODULE_OVERRIDE=" SERVER_TEST_MODULES}, REPORTSERVER_PROGRAM,
               g_env->Port(2));
  ASSERT_TRUE(first.ready() && third.ready());
  int jobs = 0, failed_connects = 0;
  while (jobs < 4) {
    int c = KyConnect(nullptr);
    if (c == 0) {
      ASSERT_LT(++failed_connects, 10);
      continue;
    }
    EXPECT_GT(KyInit(c), 0);
    EXPECT_EQ(KyQuit(c), 0);
    KyDisconnect(c);
    ++jobs;
  }
  auto connects = [](const std::string& log) {
    int n = 0;
    for (size_t p = 0; (p = log.find("Connect Socket", p)) != std::string::npos; ++p) ++n;
    return n;
  };
  // Ready checks connected once to each server before the jobs.
  EXPECT_EQ(connects(first.Log()) - 1, 2);
  EXPECT_EQ(connects(third.Log()) - 1, 2);
  EXPECT_EQ(failed_connects, 2);
}

}  // namespace
}  // namespace clienttest

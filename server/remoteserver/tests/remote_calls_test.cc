// The remote calls through both ends of a link: the worker's forwarding entries on one end
// of a socket pair, DispatchRemoteCall on the other (a thread standing for the client
// machine). The client's files, folders and settings are the job's own only.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driverbinding/driver_binding.h"
#include "fault_log.h"
#include "remote_calls.h"
#include "platform/tempfile.h"
#include "spool_return.h"
#include "remotelink/link_codec.h"
#include "remotelink/link_io.h"
#include "report/kyqutils.h"
#include "requestblock/request_block.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using CreateFileFn = void* (*)(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t, void*);
using ReadWriteFn = int (*)(void*, void*, uint32_t, uint32_t*, void*);
using WriteFn = int (*)(void*, const void*, uint32_t, uint32_t*, void*);
using SetPointerFn = uint32_t (*)(void*, int32_t, int32_t*, uint32_t);
using SizeFn = uint32_t (*)(void*, uint32_t*);
using HandleFn = int (*)(void*);
using NameFn = int (*)(const char*);
using WriteProfileFn = int (*)(const char*, const char*, const char*, const char*);
using GetProfileFn = unsigned (*)(const char*, const char*, const char*, char*, unsigned,
                                  const char*);
using TempPathFn = uint32_t (*)(uint32_t, char*);
using FolderFn = uint32_t (*)(char*, uint32_t);

template <typename F>
F Forward(int number) {
  return reinterpret_cast<F>(rsv::ForwardingTable()[number - 1000]);
}

void* const kBad = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

class RemoteCalls : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair_), 0);
    client_ = std::thread([this] {
      // The client machine: every call answered in place until the link closes.
      std::vector<unsigned char> body;
      while (rlink::ReceiveFrame(pair_[1], &body, rlink::kMaxFrameBody, 5000) ==
             rlink::Received::kFrame) {
        rsv::DispatchRemoteCall(body, job_);
        if (!rlink::SendFrame(pair_[1], {{body.data(), body.size()}})) break;
      }
      folder_ = job_.Folder();
    });
    rsv::SetWorkerLink(pair_[0]);
  }
  void TearDown() override {
    rsv::SetWorkerLink(-1);
    shutdown(pair_[0], SHUT_RDWR);
    client_.join();
    close(pair_[0]);
    close(pair_[1]);
  }
  int pair_[2] = {-1, -1};
  std::thread client_;
  rsv::RemoteJob job_;
  std::string folder_;
};

TEST_F(RemoteCalls, FilesOfTheJobFolderWithSixtyFourBitPositions) {
  auto create = Forward<CreateFileFn>(1022);
  auto write = Forward<WriteFn>(1024);
  auto read = Forward<ReadWriteFn>(1023);
  auto seek = Forward<SetPointerFn>(1026);
  auto size = Forward<SizeFn>(1025);
  auto end = Forward<HandleFn>(1027);
  auto close_handle = Forward<HandleFn>(1021);
  void* h = create("page.dat", report::kVtGenericRead | report::kVtGenericWrite, 0, nullptr,
                   report::kVtCreateAlways, 0, nullptr);
  ASSERT_NE(h, kBad);
  uint32_t done = 0;
  char hello[] = "hello";
  EXPECT_EQ(write(h, hello, 5, &done, nullptr), 1);
  EXPECT_EQ(done, 5u);
  // 4 GiB + 16: the high part travels both ways (the file is sparse).
  int32_t high = 1;
  EXPECT_EQ(seek(h, 16, &high, report::kVtFileBegin), 16u);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(end(h), 1);
  uint32_t size_high = 0;
  EXPECT_EQ(size(h, &size_high), 16u);
  EXPECT_EQ(size_high, 1u);
  high = 0;
  EXPECT_EQ(seek(h, 0, &high, report::kVtFileBegin), 0u);
  char back[8] = {};
  EXPECT_EQ(read(h, back, 5, &done, nullptr), 1);
  EXPECT_EQ(done, 5u);
  EXPECT_STREQ(back, "hello");
  EXPECT_EQ(seek(h, -2, nullptr, report::kVtFileCurrent), 3u);  // no high part: signed 32 bits
  // A count larger than the file and than any answer: what is there, never more.
  std::vector<char> big(1 << 16);
  EXPECT_EQ(read(h, big.data(), static_cast<uint32_t>(big.size()), &done, nullptr), 1);
  EXPECT_EQ(done, static_cast<uint32_t>(big.size()));
  EXPECT_EQ(close_handle(h), 1);
  EXPECT_EQ(close_handle(h), 0);  // closed: no longer the job's
}

TEST_F(RemoteCalls, NothingOutsideTheJobFolder) {
  // A file of the client machine outside the job folder, and a handle the link did not open.
  std::string outside = home.Path("mine.txt");
  home.WriteFile("mine.txt", "keep");
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n");
  void* local = report::CallVtCreateFile(outside.c_str(), report::kVtGenericRead, 0, nullptr,
                                         report::kVtOpenExisting, 0, nullptr);
  ASSERT_NE(local, kBad);
  auto create = Forward<CreateFileFn>(1022);
  auto remove = Forward<NameFn>(1028);
  auto read = Forward<ReadWriteFn>(1023);
  auto close_handle = Forward<HandleFn>(1021);
  auto write_profile = Forward<WriteProfileFn>(1019);
  auto get_profile = Forward<GetProfileFn>(1016);
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {{"another folder of the machine", outside},
               {"up and out", "../mine.txt"},
               {"up inside a path", "a/../../mine.txt"},
               {"a drive", "C:\\WINDOWS\\WIN.INI"},
               {"the settings file by its full name", home.Path("QZREPORT.INI")},
               {"an empty name", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(create(c.name.c_str(), report::kVtGenericWrite, 0, nullptr, report::kVtCreateAlways,
                     0, nullptr),
              kBad);
    EXPECT_EQ(remove(c.name.c_str()), 0);
    EXPECT_EQ(write_profile("Printer", "Device", "ESCPAGE", c.name.c_str()), 0);
    char value[32] = {};
    EXPECT_EQ(get_profile("Printer", "Device", "none", value, sizeof value, c.name.c_str()), 4u);
    EXPECT_STREQ(value, "none");  // the default, as for a file that is not there
  }
  char buffer[8];
  uint32_t done = 7;
  EXPECT_EQ(read(local, buffer, sizeof buffer, &done, nullptr), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(close_handle(local), 0);
  EXPECT_EQ(report::CallVtCloseHandle(local), 1);  // still open: the link could not close it
  EXPECT_EQ(paxtest::ReadAll(outside), "keep");
  EXPECT_NE(paxtest::ReadAll(home.Path("QZREPORT.INI")).find("Device=PDF"), std::string::npos);

  // The job's own settings file is there to use: a key, its number, a whole section and the
  // section names (double-zero lists of the result and two zeros), and a section written.
  EXPECT_EQ(write_profile("Job", "Copies", "2", "JOB.INI"), 1);
  char value[8] = {};
  EXPECT_EQ(get_profile("Job", "Copies", "", value, sizeof value, "job.ini"), 1u);
  EXPECT_STREQ(value, "2");
  using IntFn = unsigned (*)(const char*, const char*, int, const char*);
  using SectionFn = unsigned (*)(const char*, char*, unsigned, const char*);
  using NamesFn = unsigned (*)(char*, unsigned, const char*);
  using WriteSectionFn = int (*)(const char*, const char*, const char*);
  EXPECT_EQ(Forward<IntFn>(1015)("Job", "Copies", 7, "JOB.INI"), 2u);
  EXPECT_EQ(Forward<IntFn>(1015)("Job", "None", 7, "JOB.INI"), 7u);
  EXPECT_EQ(Forward<WriteSectionFn>(1020)("Pages", std::string("A=1\0B=2\0\0", 10).c_str(),
                                           "JOB.INI"),
            1);
  char list[64];
  std::memset(list, 'z', sizeof list);
  unsigned n = Forward<SectionFn>(1017)("Pages", list, sizeof list, "JOB.INI");
  EXPECT_EQ(std::string(list, n + 2), std::string("A=1\0B=2\0\0", 10));
  std::memset(list, 'z', sizeof list);
  n = Forward<NamesFn>(1018)(list, sizeof list, "JOB.INI");
  EXPECT_EQ(std::string(list, n + 2), std::string("Job\0Pages\0\0", 12));
}

TEST_F(RemoteCalls, FoldersAreTheJobFolder) {
  char temp[512] = {}, windows[512] = {};
  uint32_t n = Forward<TempPathFn>(1029)(sizeof temp, temp);
  EXPECT_EQ(n, std::strlen(temp));
  ASSERT_GT(n, 1u);
  EXPECT_EQ(temp[n - 1], '/');
  struct stat st{};
  ASSERT_EQ(stat(temp, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_GT(Forward<FolderFn>(1031)(windows, sizeof windows), 0u);
  EXPECT_EQ(std::string(windows) + "/", temp);
  EXPECT_EQ(Forward<TempPathFn>(1029)(4, temp), n + 1);  // no room: the size needed
}

// A spool file name from the client becomes a private file of the worker; the file the
// back-end completes there travels back and takes the client's name. A file the client did
// not ask for (its name cleared) is dropped.
TEST_F(RemoteCalls, OutputFileComesBackUnderTheClientsName) {
  std::vector<unsigned char> request(kyreq::kBlockDataSize), reply(kyreq::kHeaderSize);
  auto spool_request = [&](int number, const char* name) {
    kyreq::RequestWriter w(request.data(), request.size(), 0);
    w.Begin(number);
    if (number == 75) w.Int(3);
    w.Text(name);
    return rsv::SpoolNameOf(request.data(), request.size());
  };
  auto redirected = [&](int number) {
    kyreq::RequestReader r(request.data(), request.size());
    EXPECT_TRUE(r.Parse());
    if (number == 75) {
      EXPECT_EQ(r.Int(0), 3);
    }
    const char* name = r.Text(number == 75 ? 1 : 0);
    return std::string(name ? name : "");
  };
  rsv::ServerOutput output;
  std::string back = home.Path("back.pdf");
  rsv::SpoolNameRequest asked = spool_request(75, back.c_str());
  output.Redirect(request.data(), request.size());
  std::string own = redirected(75);
  EXPECT_NE(own, back);
  EXPECT_NE(own.find(rsv::kReturnedOutput), std::string::npos);
  spool_request(66, "D:\\client\\x.pdf");
  output.Redirect(request.data(), request.size());
  EXPECT_EQ(redirected(66), own);
  spool_request(66, "");
  output.Redirect(request.data(), request.size());
  EXPECT_EQ(redirected(66), "");  // a cleared name stays cleared

  EXPECT_TRUE(output.ReturnCompleted(2));  // nothing completed yet
  std::ofstream(own) << "%PDF-1.2 three pages";
  struct stat st{};
  // Only a call that ends a document returns it (KyQuit here): a spool file of a page may be
  // half-written still.
  ASSERT_TRUE(output.ReturnCompleted(4));
  EXPECT_EQ(stat(own.c_str(), &st), 0);
  ASSERT_TRUE(output.ReturnCompleted(2));
  EXPECT_NE(stat(own.c_str(), &st), 0);  // not left on the server host
  EXPECT_TRUE(rsv::DeliverOutput(asked, reply.data(), job_));
  EXPECT_EQ(paxtest::ReadAll(back), "%PDF-1.2 three pages");
  EXPECT_NE(stat((job_.folder() + "/" + rsv::kReturnedOutput).c_str(), &st), 0);

  std::ofstream(own) << "unasked";
  ASSERT_TRUE(output.ReturnCompleted(76));
  EXPECT_TRUE(rsv::DeliverOutput({true, ""}, reply.data(), job_));
  EXPECT_EQ(paxtest::ReadAll(back), "%PDF-1.2 three pages");
  EXPECT_NE(stat((job_.folder() + "/" + rsv::kReturnedOutput).c_str(), &st), 0);
}

// The fault: the returned spool file came back 0600 whatever the umask, as its private copy
// on the client was made. It is the user's file: the umask decides its mode.
TEST_F(RemoteCalls, ReturnedOutputFileTakesTheUmask) {
  std::vector<unsigned char> request(kyreq::kBlockDataSize), reply(kyreq::kHeaderSize);
  const struct {
    mode_t umask;
    mode_t want;
  } cases[] = {{022, 0644}, {077, 0600}};
  rsv::ServerOutput output;
  const mode_t old = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.umask);
    std::string back = home.Path("back.pdf");
    unlink(back.c_str());
    kyreq::RequestWriter w(request.data(), request.size(), 0);
    w.Begin(66);
    w.Text(back.c_str());
    rsv::SpoolNameRequest asked = rsv::SpoolNameOf(request.data(), request.size());
    output.Redirect(request.data(), request.size());
    kyreq::RequestReader r(request.data(), request.size());
    ASSERT_TRUE(r.Parse());
    std::ofstream(r.Text(0)) << "%PDF-1.2";
    umask(c.umask);
    ASSERT_TRUE(output.ReturnCompleted(2));
    EXPECT_TRUE(rsv::DeliverOutput(asked, reply.data(), job_));
    umask(022);
    struct stat st {};
    ASSERT_EQ(stat(back.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.want);
  }
  umask(old);
}

// The fault: only spool names (66, 75) were confined; the CSV file (91), the query file (86)
// and the document save folder (58) a client named reached the server host's print API as
// given. Every path a peer names lands in the worker's private folder; the query file comes
// back under its call's name.
TEST_F(RemoteCalls, EveryPathAPeerNamesStaysInThePrivateFolder) {
  std::vector<unsigned char> request(kyreq::kBlockDataSize), reply(kyreq::kHeaderSize);
  struct Case {
    int number;
    const char* signature;  // I an int, T the path
    int path_at;
  };
  const Case cases[] = {{91, "ITII", 1}, {86, "IT", 1}, {58, "IIITI", 3}, {66, "T", 0}, {75, "IT", 1}};
  rsv::ServerOutput output;
  const std::string outside = "/etc/hostname";
  std::string folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    kyreq::RequestWriter w(request.data(), request.size(), 0);
    w.Begin(c.number);
    for (int i = 0; c.signature[i]; ++i) {
      if (c.signature[i] == 'T') w.Text(outside.c_str());
      else w.Int(40 + i);
    }
    ASSERT_TRUE(w.ok());
    output.Redirect(request.data(), request.size());
    kyreq::RequestReader r(request.data(), request.size());
    ASSERT_TRUE(r.Parse());
    for (int i = 0; c.signature[i]; ++i) {
      if (c.signature[i] == 'I') {
        EXPECT_EQ(r.Int(i), 40 + i);  // the other arguments kept
      }
    }
    const char* name = r.Text(c.path_at);
    ASSERT_TRUE(name);
    std::string path = name;
    if (c.number == 58) folder = path;
    EXPECT_EQ(path.find(plat::TempDir() + "/" + rsv::kOutputFolderPrefix), 0u) << path;
    EXPECT_EQ(path.find(".."), std::string::npos);
  }
  ASSERT_FALSE(folder.empty());
  // The query file goes back right after its call and takes the name the client gave.
  std::string query_name = home.Path("query.txt");
  kyreq::RequestWriter w(request.data(), request.size(), 0);
  w.Begin(86);
  w.Int(1);
  w.Text(query_name.c_str());
  rsv::SpoolNameRequest asked = rsv::SpoolNameOf(request.data(), request.size());
  EXPECT_TRUE(asked.immediate);
  output.Redirect(request.data(), request.size());
  std::ofstream(folder + "/QUERY.OUT") << "SELECT 1";
  ASSERT_TRUE(output.ReturnCompleted(86));
  EXPECT_TRUE(rsv::DeliverOutput(asked, reply.data(), job_));
  EXPECT_EQ(paxtest::ReadAll(query_name), "SELECT 1");
}

// The stand-in query-utilities library on the client machine's side, found as the library
// is, by its folder; its boxes answer from files in folder.
struct StandinBoxes {
  explicit StandinBoxes(const std::string& folder) {
    setenv("PAXMERE_MODULE_OVERRIDE", KYQUTILS_STANDIN_DIR, 1);
    loaded = report::LoadKyqUtils() != 0;
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    setenv("PAXMERE_ORACLE_STANDIN", folder.c_str(), 1);
  }
  ~StandinBoxes() {
    unsetenv("PAXMERE_ORACLE_STANDIN");
    report::FreeKyqUtils();
  }
  bool loaded = false;
};

// The input box of a query on the server host shows on the client machine: the value typed
// there comes back whole into the caller's 256-byte buffer. The call's last argument is the
// query's type letter, not a size: it was taken for one, so the box got a buffer of 84 bytes
// for "S" and the value came back cut to 82.
TEST_F(RemoteCalls, InputBoxAnswersTheWholeValue) {
  StandinBoxes boxes(home.dir());
  ASSERT_TRUE(boxes.loaded);
  const std::string typed(200, 'v');
  home.WriteFile("inputbox.answer", typed + "\n");
  using InputFn = int (*)(void*, const char*, const char*, char*, int);
  char value[256] = "7";
  EXPECT_EQ(Forward<InputFn>(1005)(nullptr, "Query", "Customer", value, 'S'), 1);
  EXPECT_EQ(std::string(value), typed);
  EXPECT_EQ(home.ReadFile("inputbox"), "Query|Customer|7|S\n");
  // Cancelled (no answer left): the value stays.
  EXPECT_EQ(Forward<InputFn>(1005)(nullptr, "Query", "Customer", value, 'S'), 0);
  EXPECT_EQ(std::string(value), typed);
}

// The logon box of a driver on the server host shows on the client machine; what was typed
// there comes back into the caller's buffers, which hold 64 bytes (the ODBC driver's user and
// password): a longer text is cut to them, never written past them.
TEST_F(RemoteCalls, LogonBoxAnswersIntoTheCallersBuffers) {
  StandinBoxes boxes(home.dir());
  ASSERT_TRUE(boxes.loaded);
  using LogonFn = int (*)(void*, const char*, char*, char*, char*, const char*, int);
  struct {
    char user[64];
    char guard1[16];
    char password[64];
    char guard2[16];
    char database[64];
    char guard3[16];
  } b;
  std::memset(&b, 'g', sizeof b);
  std::snprintf(b.user, sizeof b.user, "scott");
  std::snprintf(b.password, sizeof b.password, "tiger");
  std::snprintf(b.database, sizeof b.database, "orcl");
  home.WriteFile("logonbox.answer", std::string(100, 'u') + "\nlion\nsales\n");
  EXPECT_EQ(Forward<LogonFn>(1006)(nullptr, "Oracle Login", b.user, b.password, b.database,
                                   "ORCL\0HR\0", 0),
            1);
  EXPECT_EQ(std::string(b.user, strnlen(b.user, sizeof b.user)), std::string(63, 'u'));
  EXPECT_STREQ(b.password, "lion");
  EXPECT_STREQ(b.database, "sales");
  for (const char* guard : {b.guard1, b.guard2, b.guard3})
    EXPECT_EQ(std::string(guard, 16), std::string(16, 'g'));
  // The box was shown with what the caller gave, the password left out.
  EXPECT_EQ(home.ReadFile("logonbox"), "Oracle Login|scott|orcl|ORCL,HR,|0\n");
}

TEST(RemoteCallBlocks, DamagedOrUnknownCallsKeepThePresetResult) {
  rsv::RemoteJob job;
  auto block = [](int32_t number, int32_t preset, std::vector<int32_t> slots) {
    std::vector<unsigned char> b(16 + 4 * slots.size());
    kyreq::Put32(&b[4], number);
    kyreq::Put32(&b[8], preset);
    kyreq::Put32(&b[12], static_cast<int32_t>(4 * slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) kyreq::Put32(&b[16 + 4 * i], slots[i]);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> body;
  } cases[] = {
      {"an empty place", block(1033, -7, {})},
      {"past the table", block(1043, -7, {})},
      {"a request number", block(5, -7, {})},
      {"a text slot past the arguments", block(1028, -7, {400})},
      {"a text slot inside the slots", block(1028, -7, {0x7FFFFFFF})},
      {"fewer slots than the call has", block(1022, -7, {0, 0})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    rsv::DispatchRemoteCall(c.body, job);
    EXPECT_EQ(kyreq::Get32(&c.body[0]), 1);  // accepted
    EXPECT_EQ(kyreq::Get32(&c.body[8]), -7);
  }
}

// A client machine that answers PwGetPrintFlag with more flags than it gave when asked for
// their number: the caller's buffer, sized by that first answer, gets no more than it holds.
TEST(RemoteCallBlocks, PrintFlagsNoMoreThanTheFirstAnswerGave) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  std::thread client([&] {
    std::vector<unsigned char> body;
    for (int32_t flags : {4, 100}) {
      if (rlink::ReceiveFrame(pair[1], &body, rlink::kMaxFrameBody, 5000) !=
          rlink::Received::kFrame)
        return;
      body.resize(16 + 8);
      kyreq::Put32(&body[0], 1);
      kyreq::Put32(&body[8], flags);
      kyreq::Put32(&body[16 + 4], 8);  // the flags behind the two slots
      body.insert(body.end(), static_cast<size_t>(flags), '1');
      kyreq::Put32(&body[12], 8 + flags);
      if (!rlink::SendFrame(pair[1], {{body.data(), body.size()}})) return;
    }
  });
  rsv::SetWorkerLink(pair[0]);
  using FlagFn = int (*)(void*, void*);
  int n = Forward<FlagFn>(1042)(nullptr, nullptr);
  EXPECT_EQ(n, 4);
  struct {
    char flags[4];
    char guard[16];
  } b;
  std::memset(&b, 'g', sizeof b);
  EXPECT_EQ(Forward<FlagFn>(1042)(nullptr, b.flags), 4);
  EXPECT_EQ(std::string(b.flags, 4), "1111");
  EXPECT_EQ(std::string(b.guard, 16), std::string(16, 'g'));
  rsv::SetWorkerLink(-1);
  shutdown(pair[0], SHUT_RDWR);
  client.join();
  close(pair[0]);
  close(pair[1]);
}

TEST(RemoteCallBlocks, WithoutALinkTheDefault) {
  rsv::SetWorkerLink(-1);
  EXPECT_EQ(Forward<CreateFileFn>(1022)("x", 0, 0, nullptr, 2, 0, nullptr), kBad);
  EXPECT_EQ(Forward<NameFn>(1028)("x"), 0);
}

volatile bool deeper = true;
int Deep(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  return deeper ? Deep(n + 1) + frame[0] : 0;
}

// The fault line's time is the C library's ctime text: a day below 10 is padded with a blank.
TEST(FaultLog, LineOfAFaultInACall) {
  setenv("TZ", "UTC0", 1);
  tzset();
  const struct {
    time_t when;
    const char* line;
  } cases[] = {
      {1796288707, "Thu Dec  3 09:05:07 2026: Exception (INT DIVIDE BY ZERO) occured in KyPrint()"},
      {1797534000, "Thu Dec 17 19:00:00 2026: Exception (INT DIVIDE BY ZERO) occured in KyPrint()"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rsv::FaultLine("INT DIVIDE BY ZERO", "KyPrint()", c.when), c.line);

  // Real faults inside a call: the handler appends the same line, naming the fault and the
  // call, and ends the process.
  const struct {
    const char* name;
    void (*fault)();
  } faults[] = {
      {"ACCESS VIOLATION", [] { raise(SIGSEGV); }},
      {"STACK OVERFLOW", [] { Deep(0); }},
      {"BREAKPOINT", [] { raise(SIGTRAP); }},
  };
  paxtest::TempHome home;
  std::string log = home.Path("remoteserver.log");
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    unlink(log.c_str());
    time_t before = time(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rsv::InstallFaultHandlers(log);
      kyd::KyEndPage(1);  // no library bound: only the call's name is recorded
      f.fault();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    time_t after = time(nullptr);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    std::string line = paxtest::ReadAll(log);
    bool matched = false;
    for (time_t t = before; t <= after && !matched; ++t)
      matched = line == rsv::FaultLine(f.name, "KyEndPage()", t);
    EXPECT_TRUE(matched) << line;
  }
}

}  // namespace

// Shared blocks between two real processes: joining, the size check, the owner-only modes,
// name cutting, the abandoned mutex and the waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/sync.h"
#include "sharedmem/object_names.h"
#include "sharedmem/sharedmem.h"

namespace {

std::string SmlTestName(const char* what) {
  return std::string("SMLTEST.") + what + "." + std::to_string(getpid());
}

int RunPeer(const std::vector<std::string>& args) {
  int pid = plat::StartProgram(SHAREDMEM_PEER, args);
  return pid > 0 ? plat::WaitProgram(pid, 30000) : -1;
}

TEST(SharedBlock, JoinedByAnotherProcessSameSizeOnly) {
  std::string name = SmlTestName("join");
  void* data = nullptr;
  HSML b = SmlCreate(name.c_str(), 4096, &data);
  ASSERT_NE(b, nullptr);
  std::memcpy(data, "ABCD", 4);

  EXPECT_EQ(RunPeer({"join", name, "4096"}), 0);
  EXPECT_EQ(std::memcmp(static_cast<char*>(data) + 4, "WXYZ", 4), 0);
  // A joiner asking for another size is refused, larger or smaller.
  EXPECT_EQ(RunPeer({"join", name, "8192"}), 3);
  EXPECT_EQ(RunPeer({"join", name, "100"}), 3);

  int size = 0, pid = 0, tid = 0;
  EXPECT_EQ(SmlGetInfo(b, &size, &pid, &tid), 1);  // the peers' opens were given back
  EXPECT_EQ(size, 4096);
  EXPECT_EQ(pid, getpid());
  // A second create in this process joins the same data and counts the open.
  void* again = nullptr;
  HSML b2 = SmlCreate(name.c_str(), 4096, &again);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(std::memcmp(again, "ABCDWXYZ", 8), 0);
  EXPECT_EQ(SmlGetInfo(b2, nullptr, nullptr, nullptr), 2);

  // Every object of the block is owner-only.
  for (const char* word : {"MutexObject", "EventObject0", "EventObject1", "EventObject2"}) {
    struct stat st{};
    std::string seg = std::string("/dev/shm/paxmere.") +
                      (std::strncmp(word, "Mutex", 5) == 0 ? "mutex." : "event.") +
                      "SHAREDMEM." + word + "." + name;
    ASSERT_EQ(stat(seg.c_str(), &st), 0) << seg;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << seg;
  }
  struct stat st{};
  ASSERT_EQ(stat(("/dev/shm/paxmere.shm.SHAREDMEM.FileMapping." + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(SmlDelete(b2), 1);
  EXPECT_EQ(SmlDelete(b), 1);
  EXPECT_EQ(SmlDelete(b), 0);  // a handle given twice
  // The last close removed the block: it cannot be opened any more.
  EXPECT_EQ(SmlOpen(name.c_str(), nullptr), nullptr);
  EXPECT_NE(stat(("/dev/shm/paxmere.shm.SHAREDMEM.FileMapping." + name).c_str(), &st), 0);
}

TEST(SharedBlock, BadArgumentsAndUnknownHandles) {
  std::string name = SmlTestName("bad");
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(SmlOpen(name.c_str(), &data), nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(SmlCreate(name.c_str(), 0, nullptr), nullptr);
  EXPECT_EQ(SmlCreate(name.c_str(), -5, nullptr), nullptr);
  HSML bogus = reinterpret_cast<HSML>(&name);
  EXPECT_EQ(SmlDelete(bogus), 0);
  EXPECT_EQ(SmlLock(bogus, 0), SML_WAIT_FAILED);
  EXPECT_EQ(SmlPost(bogus), 0);
  EXPECT_EQ(SmlWait3(bogus, 0), SML_WAIT_FAILED);
  EXPECT_EQ(SmlGetInfo(bogus, nullptr, nullptr, nullptr), 0);
  HSMLOBJ unknown = reinterpret_cast<HSMLOBJ>(&name);
  EXPECT_EQ(MsgWaitFor(1, &unknown, 0, 1), SML_WAIT_FAILED);
}

// The open count in the header is another process's word: an open that cannot count itself
// is refused, and a close that finds the count at or below 0 is the last one. Both once
// overflowed; a close from INT32_MIN wrapped to a count of users and left the names behind.
TEST(SharedBlock, OpenCountsOutOfRange) {
  struct Case {
    int32_t count;
    bool last_close;  // the maker's close removes the block
  };
  const Case cases[] = {{INT32_MAX, false}, {-1, true}, {INT32_MIN, true}};
  for (const Case& c : cases) {
    std::string name = SmlTestName("count");
    void* data = nullptr;
    HSML b = SmlCreate(name.c_str(), 64, &data);
    ASSERT_NE(b, nullptr);
    // The 16-byte header before the data: size, open count, process, thread.
    std::memcpy(static_cast<unsigned char*>(data) - 16 + 4, &c.count, 4);
    EXPECT_EQ(SmlOpen(name.c_str(), nullptr), nullptr) << c.count;
    EXPECT_EQ(SmlDelete(b), 1) << c.count;
    struct stat st{};
    bool kept =
        stat(("/dev/shm/paxmere.shm.SHAREDMEM.FileMapping." + name).c_str(), &st) == 0;
    EXPECT_EQ(kept, !c.last_close) << c.count;
    for (const std::string& n : sml::ObjectNames(name)) plat::UnlinkNamedObjects(n);
  }
}

TEST(SharedBlock, LongNamesAreCutAtTheObjectNameLimit) {
  // "SHAREDMEM.FileMapping." is 22 characters, so 237 of the block name are kept.
  std::string base = SmlTestName("long");
  std::string a = base + std::string(300 - base.size(), 'x');
  std::string b = a.substr(0, 237) + "differs-late";
  std::string c = a.substr(0, 230) + "differs-early-enough";
  void* data = nullptr;
  HSML made = SmlCreate(a.c_str(), 64, &data);
  ASSERT_NE(made, nullptr);
  HSML same = SmlOpen(b.c_str(), nullptr);
  EXPECT_NE(same, nullptr);
  EXPECT_EQ(SmlOpen(c.c_str(), nullptr), nullptr);
  SmlDelete(same);
  SmlDelete(made);
}

TEST(SharedBlock, MutexOfAKilledHolderIsAbandoned) {
  std::string name = SmlTestName("abandon");
  HSML b = SmlCreate(name.c_str(), 64, nullptr);
  ASSERT_NE(b, nullptr);
  int pid = plat::StartProgram(SHAREDMEM_PEER, {"hold", name});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(SmlWait3(b, 30000), 0u);  // the peer holds the mutex now
  EXPECT_EQ(SmlLock(b, 0), SML_WAIT_TIMEOUT);
  // A waiter already waiting when the holder dies gets the abandoned status too.
  uint32_t waited = 0;
  std::thread waiter([&] {
    waited = SmlLock(b, 30000);
    if (waited == SML_WAIT_ABANDONED_0) SmlUnlock(b);
  });
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  waiter.join();
  EXPECT_EQ(waited, SML_WAIT_ABANDONED_0);
  EXPECT_EQ(SmlLock(b, 0), 0u);  // given back by the waiter: a plain lock again
  EXPECT_EQ(SmlUnlock(b), 1);
  // A holder killed and not reaped yet (a zombie) is gone as well.
  pid = plat::StartProgram(SHAREDMEM_PEER, {"hold", name});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(SmlWait3(b, 30000), 0u);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(SmlLock(b, 0), SML_WAIT_ABANDONED_0);
  EXPECT_EQ(SmlUnlock(b), 1);
  waitpid(pid, nullptr, 0);
  SmlDelete(b);
  // The killed peer never gave its open back, so the names outlive the block here.
  for (const std::string& n : sml::ObjectNames(name)) plat::UnlinkNamedObjects(n);
}

// Counts its calls and answers "input waiting" each time; on the third call with pump 1 the
// input it handles posts event 0, which ends the wait (the call count does not depend on how
// long the machine takes over each slice).
struct HookLog {
  HSML block;
  int calls = 0;
};
int SmlTestHook(void* context, int dispatch) {
  auto* log = static_cast<HookLog*>(context);
  if (++log->calls == 3 && dispatch == 1) SmlPost(log->block);
  return 1;
}

TEST(SharedBlock, WaitsEventsProcessesAndTheHook) {
  std::string name = SmlTestName("wait");
  HSML b = SmlCreate(name.c_str(), 64, nullptr);
  ASSERT_NE(b, nullptr);
  HSMLOBJ mutex = nullptr, events[3] = {};
  ASSERT_EQ(SmlObjects(b, &mutex, events), 1);
  // Auto-reset: one post wakes one wait.
  SmlPost2(b);
  EXPECT_EQ(MsgWaitFor(3, events, 0, 1), 1u);
  EXPECT_EQ(MsgWaitFor(3, events, 0, 1), SML_WAIT_TIMEOUT);
  // A process ending is a signalled object.
  int pid = plat::StartProgram(SHAREDMEM_PEER, {"nothing"});
  HSMLOBJ process = SmlOpenProcess(pid);
  ASSERT_NE(process, nullptr);
  HSMLOBJ pair[2] = {events[1], process};
  EXPECT_EQ(MsgWaitFor(2, pair, 30000, 1), 1u);
  EXPECT_EQ(plat::WaitProgram(pid, 30000), 2);
  // Both signalled: the lower index answers, as the system's wait does (a reply posted just
  // before its server ended is the reply, a message before its queue server's end a message).
  SmlPost2(b);
  EXPECT_EQ(MsgWaitFor(2, pair, 0, 1), 0u);
  EXPECT_EQ(MsgWaitFor(2, pair, 0, 1), 1u);
  EXPECT_EQ(SmlCloseObject(process), 1);
  EXPECT_EQ(SmlCloseObject(process), 0);

  // With the hook: pump 0 answers "input" (the handle count) at once; pump 1 handles the
  // input and waits on, calling the hook again each slice, until the event or the time-out.
  HookLog log{b};
  SmlSetWaitHook(SmlTestHook, &log);
  EXPECT_EQ(MsgWaitFor(1, events, 30000, 0), 1u);
  EXPECT_EQ(log.calls, 1);
  log.calls = 0;
  EXPECT_EQ(MsgWaitFor(1, events, 30000, 1), 0u);
  EXPECT_EQ(log.calls, 3);
  log.calls = 10;  // past the post
  EXPECT_EQ(MsgWaitFor(1, events, 30, 1), SML_WAIT_TIMEOUT);
  EXPECT_GT(log.calls, 10);
  SmlSetWaitHook(nullptr, nullptr);
  SmlDelete(b);
}

}  // namespace

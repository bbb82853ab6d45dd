// Named objects across processes: the time-outs, counts and abandonment callers rely on.
#include "platform/sync.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/process.h"

namespace {

std::string UniqueName(const char* base) {
  return std::string(base) + "." + std::to_string(getpid());
}

TEST(NamedObjects, SemaphoreCountsAndTimesOut) {
  std::string name = UniqueName("sem");
  auto a = plat::NamedSemaphore::Open(name, 2, 2);
  auto b = plat::NamedSemaphore::Open(name, 0, 5);  // an existing one keeps its own counts
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->created());
  EXPECT_FALSE(b->created());
  EXPECT_EQ(a->Wait(0), plat::WaitResult::Signaled);
  EXPECT_EQ(b->Wait(0), plat::WaitResult::Signaled);
  uint32_t t0 = plat::TickCount();
  EXPECT_EQ(a->Wait(100), plat::WaitResult::Timeout);
  EXPECT_GE(plat::TickCount() - t0, 90u);
  int prev = -1;
  EXPECT_TRUE(b->Release(2, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_FALSE(a->Release(1));  // past the maximum of 2
  EXPECT_EQ(plat::NamedSemaphore::Open(UniqueName("bad"), 3, 2), nullptr);
  plat::UnlinkNamedObjects(name);
}

TEST(NamedObjects, EventsWakeOtherProcesses) {
  std::string name = UniqueName("ev");
  auto ev = plat::NamedEvent::Open(name, false, false);
  ASSERT_TRUE(ev);
  pid_t child = fork();
  if (child == 0) {
    auto e = plat::NamedEvent::Open(name, false, false);
    plat::SleepMs(50);
    _exit(e && e->Set() ? 0 : 1);
  }
  EXPECT_EQ(ev->Wait(5000), plat::WaitResult::Signaled);
  EXPECT_EQ(ev->Wait(0), plat::WaitResult::Timeout);  // auto-reset
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  auto manual = plat::NamedEvent::Open(name + "m", true, true);
  EXPECT_EQ(manual->Wait(0), plat::WaitResult::Signaled);
  EXPECT_EQ(manual->Wait(0), plat::WaitResult::Signaled);
  manual->Reset();
  EXPECT_EQ(manual->Wait(10), plat::WaitResult::Timeout);
  plat::UnlinkNamedObjects(name);
  plat::UnlinkNamedObjects(name + "m");
}

TEST(NamedObjects, MutexIsRecursiveAndAbandonedByADeadOwner) {
  std::string name = UniqueName("mx");
  auto m = plat::NamedMutex::Open(name);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Lock(0), plat::WaitResult::Signaled);
  EXPECT_EQ(m->Lock(0), plat::WaitResult::Signaled);
  std::thread other([&] {
    auto m2 = plat::NamedMutex::Open(name);
    EXPECT_EQ(m2->Lock(50), plat::WaitResult::Timeout);
    EXPECT_FALSE(m2->Unlock());  // not the owner
  });
  other.join();
  EXPECT_TRUE(m->Unlock());
  EXPECT_TRUE(m->Unlock());
  EXPECT_FALSE(m->Unlock());

  pid_t child = fork();
  if (child == 0) {
    auto c = plat::NamedMutex::Open(name);
    _exit(c && c->Lock(0) == plat::WaitResult::Signaled ? 0 : 1);  // dies holding it
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(m->Lock(1000), plat::WaitResult::Abandoned);
  EXPECT_TRUE(m->Unlock());
  plat::UnlinkNamedObjects(name);
}

// The fault: a holder that had died but was not reaped yet (a zombie answers kill(pid, 0))
// was taken for alive, so the next locker timed out instead of getting the mutex abandoned.
TEST(NamedObjects, MutexOfAZombieHolderIsAbandoned) {
  std::string name = UniqueName("mxz");
  auto m = plat::NamedMutex::Open(name);
  ASSERT_TRUE(m);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    auto c = plat::NamedMutex::Open(name);
    char ok = c && c->Lock(0) == plat::WaitResult::Signaled ? 'y' : 'n';
    ssize_t w = write(ready[1], &ok, 1);
    (void)w;
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, 'y');
  EXPECT_EQ(m->Lock(0), plat::WaitResult::Timeout);  // held by a live process
  ASSERT_EQ(kill(child, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  EXPECT_TRUE(plat::ProcessGone(child));
  EXPECT_EQ(m->Lock(0), plat::WaitResult::Abandoned);
  EXPECT_TRUE(m->Unlock());
  waitpid(child, nullptr, 0);
  plat::UnlinkNamedObjects(name);
}

// The fault: another user could make a segment first under the predictable name, and the
// owner's open joined it, so that user read what was written. A segment or lock of another
// user is refused; our own are made 0600.
TEST(NamedObjects, ObjectsOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  std::string name = UniqueName("squat");
  plat::UnlinkNamedObjects(name);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    auto shm = plat::SharedMemory::Open(name, 4096);
    auto mx = plat::NamedMutex::Open(name);
    if (!shm || !mx) _exit(3);
    // Made open to everyone, as a squatter would.
    for (const char* kind : {"shm", "mutex"}) {
      std::string path = std::string("/dev/shm/paxmere.") + kind + "." + name;
      if (chmod(path.c_str(), 0666) != 0) _exit(4);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(plat::SharedMemory::Open(name, 4096), nullptr);
  EXPECT_EQ(plat::NamedMutex::Open(name), nullptr);
  plat::UnlinkNamedObjects(name);
  auto own = plat::SharedMemory::Open(name, 4096);
  ASSERT_TRUE(own);
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm/paxmere.shm." + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  plat::UnlinkNamedObjects(name);
}

// A block that lives as long as its users: the last close removes it; one whose users were
// killed is taken as new, at the size now asked for.
TEST(NamedObjects, SharedMemoryOfItsUsers) {
  std::string name = UniqueName("life");
  std::string path = "/dev/shm/paxmere.shm." + name;
  plat::UnlinkNamedObjects(name);
  pid_t child = fork();
  if (child == 0) {
    auto m = plat::SharedMemory::Open(name, 64, true, true);
    if (!m) _exit(2);
    strcpy(static_cast<char*>(m->data()), "stale");
    raise(SIGKILL);  // killed with the block open
  }
  waitpid(child, nullptr, 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  auto a = plat::SharedMemory::Open(name, 128, true, true);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->created());
  EXPECT_EQ(a->size(), 128u);
  EXPECT_EQ(static_cast<char*>(a->data())[0], 0);
  strcpy(static_cast<char*>(a->data()), "live");
  auto b = plat::SharedMemory::Open(name, 128, true, true);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->created());
  EXPECT_STREQ(static_cast<char*>(b->data()), "live");
  a.reset();
  EXPECT_EQ(stat(path.c_str(), &st), 0);  // b still uses it
  b.reset();
  EXPECT_NE(stat(path.c_str(), &st), 0);
}

// A mutex removed with what it guards: the name is gone, an opener of the old object learns it
// once it holds it, and the next Open makes a new one.
TEST(NamedObjects, RemovedMutexLeavesNoNameAndTellsItsOpeners) {
  std::string name = UniqueName("rm");
  std::string path = "/dev/shm/paxmere.mutex." + name;
  auto holder = plat::NamedMutex::Open(name);
  auto late = plat::NamedMutex::Open(name);
  ASSERT_TRUE(holder && late);
  ASSERT_EQ(holder->Lock(plat::kInfinite), plat::WaitResult::Signaled);
  EXPECT_TRUE(holder->Remove());
  EXPECT_TRUE(holder->Unlock());
  struct stat st {};
  EXPECT_NE(stat(path.c_str(), &st), 0);
  ASSERT_EQ(late->Lock(plat::kInfinite), plat::WaitResult::Signaled);
  EXPECT_TRUE(late->removed());
  late->Unlock();
  auto fresh = plat::NamedMutex::Open(name);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->created());
  EXPECT_FALSE(fresh->removed());
  plat::UnlinkNamedObjects(name);
}

TEST(NamedObjects, SharedMemoryIsSharedAndZeroed) {
  std::string name = UniqueName("shm");
  auto a = plat::SharedMemory::Open(name, 0x3FFF0);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->created());
  EXPECT_EQ(static_cast<char*>(a->data())[0x3FFEF], 0);
  strcpy(static_cast<char*>(a->data()), "hello");
  auto b = plat::SharedMemory::Open(name, 0x3FFF0);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->created());
  EXPECT_STREQ(static_cast<char*>(b->data()), "hello");
  plat::UnlinkNamedObjects(name);
}

}  // namespace

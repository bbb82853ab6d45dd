// Named objects across processes: the time-outs, counts and abandonment callers rely on.
#include "platform/sync.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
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

// Fuzz target for the headers of named mutexes, events and semaphores as another process of
// the same user left them. The object is made as usual, then the input's bytes replace the
// header's fields after its two pthread objects (owner, recursion, state, reset mode, count,
// maximum), and a second opener of the name runs the input's operations on it with time-outs
// of 0 or 1 ms. Nothing may crash, overflow, hang, or let a semaphore pass its maximum.
//
// Input: byte 0 chooses the kind (bits 0-1) and whether the mutex's owner is this very
// thread (bit 2, which the input could not guess: the recursion paths need it); then the
// header's fields, little-endian as the machine stores them; then one byte per operation,
// a semaphore's release taking the next byte as its count (or, with bit 7 of the operation,
// the next four bytes).
//
// The ready word and the pthread objects are left as made: a segment that is never marked
// ready only makes the opener wait its second and refuse, and broken pthread objects can
// stop any process whatever the reader checks.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/named_object.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "testing/fuzz.h"

namespace {

using plat::named::Header;

constexpr size_t kFields = offsetof(Header, owner_pid);
constexpr int kMaxOps = 64;
constexpr int kMaxTimed = 2;

// The segment of the object as raw memory, for writing the fields and reading them back.
struct RawView {
  Header* h = nullptr;
  explicit RawView(const std::string& segment) {
    int fd = shm_open(segment.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) abort();
    void* p = mmap(nullptr, sizeof(Header), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) abort();
    h = static_cast<Header*>(p);
  }
  ~RawView() { munmap(h, sizeof(Header)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string name = "fuzzobj" + std::to_string(getpid());
  const int kind = data[0] & 3;
  const bool own = data[0] & 4;
  const char* segment_kind = kind == 0 ? "mutex" : kind == 1 ? "event" : "sem";
  plat::UnlinkNamedObjects(name);

  std::unique_ptr<plat::NamedMutex> mutex_maker, mutex;
  std::unique_ptr<plat::NamedEvent> event_maker, event;
  std::unique_ptr<plat::NamedSemaphore> sem_maker, sem;
  if (kind == 0) mutex_maker = plat::NamedMutex::Open(name);
  else if (kind == 1) event_maker = plat::NamedEvent::Open(name, false, false);
  else sem_maker = plat::NamedSemaphore::Open(name, 0, 1);
  if (!mutex_maker && !event_maker && !sem_maker) abort();

  RawView raw(plat::named::SegmentName(segment_kind, name));
  size_t at = 1;
  size_t n = std::min(size - at, sizeof(Header) - kFields);
  std::memcpy(reinterpret_cast<char*>(raw.h) + kFields, data + at, n);
  at += n;
  if (own) {
    raw.h->owner_pid = plat::ProcessId();
    raw.h->owner_tid = static_cast<uint64_t>(pthread_self());
  }

  // The second opener: the process that finds the header as it was left.
  if (kind == 0) mutex = plat::NamedMutex::Open(name, false);
  else if (kind == 1) event = plat::NamedEvent::Open(name, false, false, false);
  else sem = plat::NamedSemaphore::Open(name, 0, 1);
  if (!mutex && !event && !sem) abort();

  int timed = 0;
  for (int ops = 0; at < size && ops < kMaxOps; ++ops) {
    const uint8_t op = data[at++];
    // A few waits of 1 ms reach the timed paths; more would only slow the runs.
    const uint32_t timeout = (op >> 3) & 1 && timed < kMaxTimed ? 1 : 0;
    timed += static_cast<int>(timeout);
    if (kind == 0) {
      if (op & 1) {
        mutex->Unlock();
      } else {
        const int64_t before = raw.h->recursion;
        plat::WaitResult r = mutex->Lock(timeout);
        bool got = r == plat::WaitResult::Signaled || r == plat::WaitResult::Abandoned;
        if (got && raw.h->recursion < 1) abort();
        if (got && before > 0 && raw.h->recursion != before + 1 && raw.h->recursion != 1)
          abort();
      }
    } else if (kind == 1) {
      switch (op % 3) {
        case 0: event->Wait(timeout); break;
        case 1: event->Set(); break;
        default: event->Reset(); break;
      }
    } else if (op & 1) {
      sem->Wait(timeout);
    } else {
      int32_t count = 0;
      if ((op & 0x80) && size - at >= 4) {
        std::memcpy(&count, data + at, 4);
        at += 4;
      } else if (at < size) {
        count = data[at++];
      }
      const int64_t before = raw.h->count, maximum = raw.h->maximum;
      int previous = 0;
      if (sem->Release(count, &previous)) {
        if (count <= 0 || before + count > maximum || raw.h->count != before + count) abort();
      } else if (raw.h->count != before) {
        abort();
      }
    }
  }
  mutex.reset();
  event.reset();
  sem.reset();
  mutex_maker.reset();
  event_maker.reset();
  sem_maker.reset();
  plat::UnlinkNamedObjects(name);
  return 0;
}

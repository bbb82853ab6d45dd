// The header at the start of every named object's segment, and the segment names: the
// layout processes of one user share, kept here so the fuzz target writes it as another
// process would.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace plat::named {

constexpr uint32_t kReady = 0x50584F42;  // "PXOB", set last by the creator

struct Header {
  std::atomic<uint32_t> ready;
  uint32_t kind;
  pthread_mutex_t lock;  // guards the fields below
  pthread_cond_t cond;
  // mutex: owner thread and recursion; event: state and reset mode; semaphore: count and max
  int64_t owner_pid;
  uint64_t owner_tid;
  int32_t recursion;
  int32_t state;
  int32_t manual;
  int32_t count;
  int32_t maximum;
  // The name was unlinked with this object (NamedMutex::Remove): a process that opened it
  // before then holds an orphan and opens the name again.
  int32_t removed;
};

// "/paxmere.<kind>.<name>", kind one of "mutex", "event", "sem", "shm".
std::string SegmentName(const char* kind, const std::string& name);

}  // namespace plat::named

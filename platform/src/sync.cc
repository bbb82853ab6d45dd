// Named objects over POSIX shared memory. The segment starts with a header whose ready word
// is set last by the creator, so a process that opens the name while it is being made waits
// for a finished object instead of reading half-initialised locks.
#include "platform/sync.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/lasterror.h"
#include "platform/process.h"
#include "named_object.h"

namespace plat {

// Names are the Windows object names; '/' and '\\' are not allowed inside POSIX names. A
// Windows name may be 259 characters, past NAME_MAX with our prefix: a long name keeps its
// first 234 bytes and ends in a hash of the whole, so names differing late stay apart.
std::string named::SegmentName(const char* kind, const std::string& name) {
  std::string out = std::string("/paxmere.") + kind + ".";
  for (char c : name) out += (c == '/' || c == '\\') ? '_' : c;
  if (out.size() > 250) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : out) h = (h ^ c) * 1099511628211ull;
    char tail[17];
    snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(h));
    out.resize(234);
    out += tail;
  }
  return out;
}

namespace {

using named::Header;
using named::kReady;
using named::SegmentName;

uint64_t ThreadId() { return static_cast<uint64_t>(pthread_self()); }

timespec Deadline(uint32_t timeout_ms) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += timeout_ms / 1000;
  ts.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// Opens or creates segment seg with size bytes and maps it. A segment is created exclusively
// with mode 0600, and an existing one is joined only when it belongs to the caller's user:
// another user could otherwise make the predictable name first and read what is written
// into it. An existing segment is mapped at its own size once its creator has sized it (an
// opener may arrive in between; it waits a little), at most size bytes when min_size is 0,
// else it must hold min_size bytes. users: the segment lives as long as its users (see
// SharedMemory::Open); the descriptor is kept in *users_fd.
void* MapSegment(const std::string& seg, size_t size, size_t min_size, bool* created,
                 size_t* mapped, bool may_create = true, int* users_fd = nullptr) {
  *created = false;
  int fd = may_create ? shm_open(seg.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  if (!may_create) errno = EEXIST;
  if (fd >= 0) {
    *created = true;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ErrnoToWin(errno));
      close(fd);
      shm_unlink(seg.c_str());
      return nullptr;
    }
  } else if (errno == EEXIST) {
    fd = shm_open(seg.c_str(), O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    SetLastError(ErrnoToWin(errno));
    return nullptr;
  }
  struct stat st{};
  if (!*created && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
    close(fd);
    SetLastError(kErrAccessDenied);
    return nullptr;
  }
  if (users_fd && !*created && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody uses it: what it holds was left by processes that are gone. Taken as new.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ErrnoToWin(errno));
      close(fd);
      return nullptr;
    }
    *created = true;
  }
  size_t want = min_size ? min_size : 1;
  for (int i = 0; !*created && i < 200 &&
                  (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < want);
       ++i)
    SleepMs(5);
  if (!*created) size = std::min(size, static_cast<size_t>(st.st_size));
  if (size < want) {
    close(fd);
    SetLastError(kErrInvalidHandle);
    return nullptr;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    SetLastError(ErrnoToWin(errno));
    close(fd);
    return nullptr;
  }
  if (users_fd) {
    flock(fd, LOCK_SH);  // one user more, until the block is closed
    *users_fd = fd;
  } else {
    close(fd);
  }
  *mapped = size;
  return p;
}

}  // namespace

class NamedObject {
 public:
  static std::unique_ptr<NamedObject> Open(const char* kind, const std::string& name,
                                           size_t extra, bool* created,
                                           void (*init)(Header*, int, int), int a, int b,
                                           bool may_create = true) {
    size_t size = sizeof(Header) + extra;
    bool made = false;
    size_t mapped = 0;
    void* p = MapSegment(SegmentName(kind, name), size, size, &made, &mapped, may_create);
    if (!p) return nullptr;
    auto* h = static_cast<Header*>(p);
    if (made) {
      pthread_mutexattr_t ma;
      pthread_mutexattr_init(&ma);
      pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
      pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
      pthread_mutex_init(&h->lock, &ma);
      pthread_mutexattr_destroy(&ma);
      pthread_condattr_t ca;
      pthread_condattr_init(&ca);
      pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
      pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
      pthread_cond_init(&h->cond, &ca);
      pthread_condattr_destroy(&ca);
      if (init) init(h, a, b);
      h->ready.store(kReady, std::memory_order_release);
    } else {
      for (int i = 0; i < 200 && h->ready.load(std::memory_order_acquire) != kReady; ++i)
        SleepMs(5);
      if (h->ready.load(std::memory_order_acquire) != kReady) {
        munmap(p, size);
        SetLastError(kErrInvalidHandle);
        return nullptr;
      }
    }
    *created = made;
    SetLastError(made ? kErrSuccess : kErrAlreadyExists);
    auto obj = std::unique_ptr<NamedObject>(new NamedObject);
    obj->header_ = h;
    obj->size_ = size;
    return obj;
  }

  ~NamedObject() { munmap(header_, size_); }
  Header* h() const { return header_; }
  void* extra() const { return reinterpret_cast<char*>(header_) + sizeof(Header); }

  // Locks the header; a previous holder that died is cleaned up after (owner state is reset
  // by the caller's logic through abandoned).
  bool Lock(bool* abandoned = nullptr) {
    int rc = pthread_mutex_lock(&header_->lock);
    if (rc == EOWNERDEAD) {
      pthread_mutex_consistent(&header_->lock);
      if (abandoned) *abandoned = true;
      rc = 0;
    }
    return rc == 0;
  }
  void Unlock() { pthread_mutex_unlock(&header_->lock); }

  // Waits on the condition until ready() or the deadline; the header lock is held. slice_ms
  // above 0 wakes the wait that often to ask ready() again: a holder that dies signals
  // nothing, so a mutex's waiter looks at its owner in slices.
  template <typename Ready>
  WaitResult WaitFor(uint32_t timeout_ms, Ready ready, uint32_t slice_ms = 0) {
    timespec deadline = Deadline(timeout_ms);
    while (!ready()) {
      if (timeout_ms == 0) return WaitResult::Timeout;
      timespec until = deadline;
      bool sliced = false;
      if (slice_ms > 0) {
        timespec next = Deadline(slice_ms);
        if (timeout_ms == kInfinite || next.tv_sec < until.tv_sec ||
            (next.tv_sec == until.tv_sec && next.tv_nsec < until.tv_nsec)) {
          until = next;
          sliced = true;
        }
      }
      int rc = timeout_ms == kInfinite && !sliced
                   ? pthread_cond_wait(&header_->cond, &header_->lock)
                   : pthread_cond_timedwait(&header_->cond, &header_->lock, &until);
      if (rc == EOWNERDEAD) pthread_mutex_consistent(&header_->lock);
      if (rc == ETIMEDOUT && !sliced && !ready()) return WaitResult::Timeout;
    }
    return WaitResult::Signaled;
  }

 private:
  NamedObject() = default;
  Header* header_ = nullptr;
  size_t size_ = 0;
};

namespace {
// A holder that died is gone even while it waits to be reaped.
bool ProcessAlive(int64_t pid) { return pid > 0 && pid <= INT32_MAX && !ProcessGone(static_cast<int>(pid)); }
constexpr uint32_t kOwnerLookMs = 50;  // how often a waiting locker looks at the owner
}  // namespace

// ---- mutex ----

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::string& name, bool may_create) {
  auto m = std::unique_ptr<NamedMutex>(new NamedMutex);
  m->obj_ = NamedObject::Open("mutex", name, 0, &m->created_, nullptr, 0, 0, may_create);
  m->name_ = name;
  return m->obj_ ? std::move(m) : nullptr;
}
NamedMutex::~NamedMutex() = default;

bool NamedMutex::Remove() {
  if (!obj_->Lock()) return false;
  obj_->h()->removed = 1;
  obj_->Unlock();
  return shm_unlink(SegmentName("mutex", name_).c_str()) == 0;
}

bool NamedMutex::removed() const {
  if (!obj_->Lock()) return true;
  bool gone = obj_->h()->removed != 0;
  obj_->Unlock();
  return gone;
}

WaitResult NamedMutex::Lock(uint32_t timeout_ms) {
  Header* h = obj_->h();
  if (!obj_->Lock()) return WaitResult::Failed;
  int64_t me = ProcessId();
  uint64_t tid = ThreadId();
  if (h->recursion > 0 && h->owner_pid == me && h->owner_tid == tid) {
    // Only a header broken by another process holds a count this high; Windows refuses a
    // mutex taken past its limit too.
    const bool full = h->recursion == INT32_MAX;
    if (!full) ++h->recursion;
    obj_->Unlock();
    if (full) SetLastError(kErrInvalidParameter);
    return full ? WaitResult::Failed : WaitResult::Signaled;
  }
  bool abandoned = false;
  WaitResult r = obj_->WaitFor(timeout_ms, [&] {
    if (h->recursion > 0 && !ProcessAlive(h->owner_pid)) {
      h->recursion = 0;  // the owner died holding it: Windows reports it abandoned
      abandoned = true;
    }
    return h->recursion == 0;
  }, kOwnerLookMs);
  if (r == WaitResult::Signaled) {
    h->owner_pid = me;
    h->owner_tid = tid;
    h->recursion = 1;
    if (abandoned) r = WaitResult::Abandoned;
  }
  obj_->Unlock();
  return r;
}

bool NamedMutex::Unlock() {
  Header* h = obj_->h();
  if (!obj_->Lock()) return false;
  bool ok = h->recursion > 0 && h->owner_pid == ProcessId() && h->owner_tid == ThreadId();
  if (ok && --h->recursion == 0) {
    h->owner_pid = 0;
    pthread_cond_broadcast(&h->cond);
  }
  obj_->Unlock();
  if (!ok) SetLastError(288);  // ERROR_NOT_OWNER
  return ok;
}

// ---- event ----

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name, bool manual, bool set,
                                             bool may_create) {
  auto e = std::unique_ptr<NamedEvent>(new NamedEvent);
  e->obj_ = NamedObject::Open(
      "event", name, 0, &e->created_,
      [](Header* h, int m, int s) {
        h->manual = m;
        h->state = s;
      },
      manual, set, may_create);
  return e->obj_ ? std::move(e) : nullptr;
}
NamedEvent::~NamedEvent() = default;

WaitResult NamedEvent::Wait(uint32_t timeout_ms) {
  Header* h = obj_->h();
  if (!obj_->Lock()) return WaitResult::Failed;
  WaitResult r = obj_->WaitFor(timeout_ms, [&] { return h->state != 0; });
  if (r == WaitResult::Signaled && !h->manual) h->state = 0;
  obj_->Unlock();
  return r;
}

bool NamedEvent::Set() {
  Header* h = obj_->h();
  if (!obj_->Lock()) return false;
  h->state = 1;
  pthread_cond_broadcast(&h->cond);
  obj_->Unlock();
  return true;
}

bool NamedEvent::Reset() {
  if (!obj_->Lock()) return false;
  obj_->h()->state = 0;
  obj_->Unlock();
  return true;
}

// ---- semaphore ----

std::unique_ptr<NamedSemaphore> NamedSemaphore::Open(const std::string& name, int initial,
                                                     int maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(kErrInvalidParameter);
    return nullptr;
  }
  auto s = std::unique_ptr<NamedSemaphore>(new NamedSemaphore);
  s->obj_ = NamedObject::Open(
      "sem", name, 0, &s->created_,
      [](Header* h, int i, int m) {
        h->count = i;
        h->maximum = m;
      },
      initial, maximum);
  return s->obj_ ? std::move(s) : nullptr;
}
NamedSemaphore::~NamedSemaphore() = default;

WaitResult NamedSemaphore::Wait(uint32_t timeout_ms) {
  Header* h = obj_->h();
  if (!obj_->Lock()) return WaitResult::Failed;
  WaitResult r = obj_->WaitFor(timeout_ms, [&] { return h->count > 0; });
  if (r == WaitResult::Signaled) --h->count;
  obj_->Unlock();
  return r;
}

bool NamedSemaphore::Release(int count, int* previous) {
  Header* h = obj_->h();
  if (count <= 0 || !obj_->Lock()) return false;
  // In 64 bits: the count and maximum are another process's, and any int may be there.
  bool ok = int64_t{h->count} + count <= int64_t{h->maximum};
  if (previous) *previous = h->count;
  if (ok) {
    h->count += count;
    pthread_cond_broadcast(&h->cond);
  } else {
    SetLastError(298);  // ERROR_TOO_MANY_POSTS
  }
  obj_->Unlock();
  return ok;
}

// ---- shared memory ----

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, size_t size,
                                                 bool may_create, bool life_of_users) {
  // An existing block is used at its own size, as a Windows mapping of that name is.
  auto m = std::unique_ptr<SharedMemory>(new SharedMemory);
  if (life_of_users) m->segment_ = SegmentName("shm", name);
  m->opener_ = ProcessId();
  void* p = MapSegment(SegmentName("shm", name), size, 0, &m->created_, &m->map_size_,
                       may_create, life_of_users ? &m->users_fd_ : nullptr);
  if (!p) return nullptr;
  m->map_ = m->data_ = p;
  m->size_ = m->map_size_;
  SetLastError(m->created_ ? kErrSuccess : kErrAlreadyExists);
  return m;
}

SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::Close() {
  if (map_) munmap(map_, map_size_);
  map_ = data_ = nullptr;
  bool removed = false;
  if (users_fd_ >= 0) {
    // The last user removes the block: no other holds its shared lock.
    // A forked copy shares the opener's lock, so only the opener may ask.
    if (opener_ == ProcessId() && flock(users_fd_, LOCK_EX | LOCK_NB) == 0)
      removed = shm_unlink(segment_.c_str()) == 0;
    close(users_fd_);
    users_fd_ = -1;
  }
  return removed;
}

void UnlinkNamedObjects(const std::string& name) {
  for (const char* kind : {"mutex", "event", "sem", "shm"})
    shm_unlink(SegmentName(kind, name).c_str());
}

}  // namespace plat

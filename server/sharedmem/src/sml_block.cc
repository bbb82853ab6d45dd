// Named shared blocks and the waits of the library. A block is five named objects: a
// mapping of the data size plus the 16-byte header, one mutex and three auto-reset events,
// all owner-only (0600). The header's open count counts opens in every process; the names
// are unlinked when it falls to 0, so /dev/shm holds no block that nobody uses.
//
// Waits: a single event or process is waited for by blocking on it. A mutex is waited for in
// slices of kMutexSliceMs, because an owner that dies while another process waits wakes
// nobody; each slice looks at the owner again. Several objects, or a wait hook, are waited
// for in slices of kSliceMs on the first object while all of them, in index order (and then
// the hook), are tried between slices.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>

#include "platform/export.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "sharedmem/lpc_layout.h"
#include "sharedmem/object_names.h"
#include "sml_internal.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace sml {

namespace {

constexpr uint32_t kSliceMs = 10;
constexpr uint32_t kMutexSliceMs = 50;
// A block's data size: positive and, with its header, within an int as the header stores it.
constexpr int64_t kMaxDataSize = 0x7FFFFFFF - 16;

struct WaitState {
  std::mutex lock;
  std::set<SmlObject*> objects;  // every live waitable, for checking handles
  SmlWaitHook hook = nullptr;
  void* hook_context = nullptr;
};
WaitState& Waits() {
  static WaitState* state = new WaitState;  // outlives every static destructor
  return *state;
}

}  // namespace

void Register(SmlObject* o) {
  std::lock_guard<std::mutex> g(Waits().lock);
  Waits().objects.insert(o);
}
void Deregister(SmlObject* o) {
  std::lock_guard<std::mutex> g(Waits().lock);
  Waits().objects.erase(o);
}
bool Known(SmlObject* o) {
  std::lock_guard<std::mutex> g(Waits().lock);
  return Waits().objects.count(o) != 0;
}

namespace {

uint32_t FromResult(plat::WaitResult r) {
  switch (r) {
    case plat::WaitResult::Signaled: return SML_WAIT_OBJECT_0;
    case plat::WaitResult::Abandoned: return SML_WAIT_ABANDONED_0;
    case plat::WaitResult::Timeout: return SML_WAIT_TIMEOUT;
    default: return SML_WAIT_FAILED;
  }
}

bool ProcessEnded(SmlObject* o, int timeout_ms) {
  if (o->pidfd >= 0) {
    pollfd p{o->pidfd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
  }
  if (kill(o->pid, 0) != 0 && errno == ESRCH) return true;
  if (timeout_ms > 0) plat::SleepMs(static_cast<uint32_t>(timeout_ms));
  return kill(o->pid, 0) != 0 && errno == ESRCH;
}

// One wait on one object, at most timeout_ms (never kInfinite for a mutex: see above).
uint32_t WaitOne(SmlObject* o, uint32_t timeout_ms) {
  switch (o->kind) {
    case SmlObject::kMutex: return FromResult(o->mutex->Lock(timeout_ms));
    case SmlObject::kEvent: return FromResult(o->event->Wait(timeout_ms));
    case SmlObject::kProcess: {
      int t = timeout_ms == SML_INFINITE ? -1 : static_cast<int>(std::min<uint32_t>(timeout_ms, 0x7FFFFFFF));
      return ProcessEnded(o, t) ? SML_WAIT_OBJECT_0 : SML_WAIT_TIMEOUT;
    }
  }
  return SML_WAIT_FAILED;
}

uint32_t Indexed(uint32_t r, int i) {
  if (r == SML_WAIT_OBJECT_0) return static_cast<uint32_t>(i);
  if (r == SML_WAIT_ABANDONED_0) return SML_WAIT_ABANDONED_0 + static_cast<uint32_t>(i);
  return r;
}

}  // namespace

std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}
SmlBlock*& BlockList() {
  static SmlBlock* head = nullptr;
  return head;
}
SmlBlock*& ServerList() {
  static SmlBlock* head = nullptr;
  return head;
}

SmlBlock* FindBlock(HSML handle) {
  for (SmlBlock* b = BlockList(); b; b = b->next)
    if (b == handle) return b;
  return nullptr;
}

bool Unlink(SmlBlock*& list, SmlBlock* block) {
  for (SmlBlock** p = &list; *p; p = &(*p)->next)
    if (*p == block) {
      *p = block->next;
      block->next = nullptr;
      return true;
    }
  return false;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ProgramBaseName() {
  std::string base = plat::BaseName(plat::ModulePathOf(nullptr));
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return Upper(base);
}

uint32_t Wait(int count, SmlObject* const* objects, uint32_t timeout_ms, int pump) {
  if (count < 0 || count > 64 || (count > 0 && !objects)) {
    plat::SetLastError(plat::kErrInvalidParameter);
    return SML_WAIT_FAILED;
  }
  for (int i = 0; i < count; ++i)
    if (!Known(objects[i])) {
      plat::SetLastError(plat::kErrInvalidHandle);
      return SML_WAIT_FAILED;
    }
  SmlWaitHook hook;
  void* context;
  {
    std::lock_guard<std::mutex> g(Waits().lock);
    hook = Waits().hook;
    context = Waits().hook_context;
  }
  uint32_t start = plat::TickCount();
  for (;;) {
    uint32_t left = SML_INFINITE;
    if (timeout_ms != SML_INFINITE) {
      uint32_t spent = plat::TickCount() - start;
      left = spent >= timeout_ms ? 0 : timeout_ms - spent;
    }
    bool sliced = hook || count > 1 || (count == 1 && objects[0]->kind == SmlObject::kMutex);
    if (!sliced && count == 1) return Indexed(WaitOne(objects[0], left), 0);
    // In index order: of several signalled objects the lowest answers, as the system's wait.
    for (int i = 0; i < count; ++i) {
      uint32_t r = WaitOne(objects[i], 0);
      if (r != SML_WAIT_TIMEOUT) return Indexed(r, i);
    }
    if (hook && hook(context, pump ? 1 : 0) && !pump) return static_cast<uint32_t>(count);
    bool lone_mutex = count == 1 && !hook && objects[0]->kind == SmlObject::kMutex;
    uint32_t slice = std::min(left, lone_mutex ? kMutexSliceMs : kSliceMs);
    if (count == 0) {
      if (!hook) {
        if (left == SML_INFINITE) return SML_WAIT_FAILED;  // nothing could ever end it
        plat::SleepMs(left);
        return SML_WAIT_TIMEOUT;
      }
      if (left == 0) return SML_WAIT_TIMEOUT;
      plat::SleepMs(slice);
      continue;
    }
    uint32_t r = WaitOne(objects[0], slice);
    if (r != SML_WAIT_TIMEOUT) return Indexed(r, 0);
    if (left == 0) return SML_WAIT_TIMEOUT;
  }
}

int DeleteBlock(SmlBlock* block);
int CallServer(SmlBlock* block, int key);

namespace {

void ReleaseAll(plat::NamedMutex* m) {
  for (int i = 0; i < 1000 && m->Unlock(); ++i) {
  }
}

SmlBlock* MakeBlock(const char* name) {
  auto* b = new (std::nothrow) SmlBlock;
  if (!b) return nullptr;
  b->name = name ? std::string(name) : ProgramBaseName();
  b->object_names[0] = ObjectName("MutexObject", -1, b->name);
  for (int i = 0; i < 3; ++i) b->object_names[1 + i] = ObjectName("EventObject", i, b->name);
  b->object_names[4] = ObjectName("FileMapping", -1, b->name);
  b->next = BlockList();
  BlockList() = b;
  return b;
}

// Opens (or, with create, makes) the mutex and events and takes the mutex; false on failure.
bool OpenObjects(SmlBlock* b, bool create) {
  b->mutex = plat::NamedMutex::Open(b->object_names[0], create);
  if (!b->mutex) return false;
  b->mutex_object.mutex = b->mutex.get();
  Register(&b->mutex_object);
  SmlObject* m = &b->mutex_object;
  uint32_t r = Wait(1, &m, SML_INFINITE, 1);
  if (r != SML_WAIT_OBJECT_0 && r != SML_WAIT_ABANDONED_0) return false;
  for (int i = 0; i < 3; ++i) {
    b->events[i] = plat::NamedEvent::Open(b->object_names[1 + i], false, false, create);
    if (!b->events[i]) return false;
    b->event_objects[i].event = b->events[i].get();
    Register(&b->event_objects[i]);
  }
  return true;
}

bool counted(const SmlBlock* b) { return b->header && b->data_size; }

}  // namespace

int DeleteBlock(SmlBlock* b) {
  std::lock_guard<std::recursive_mutex> g(LibraryLock());
  if (!Unlink(BlockList(), b) && !Unlink(ServerList(), b)) return 0;
  if (b->kind == 1 && b->server) {
    SmlBlock* s = b->server;
    SmlObject* m = &s->mutex_object;
    uint32_t r = Wait(1, &m, s->lock_timeout, 1);
    if (r == SML_WAIT_OBJECT_0 || r == SML_WAIT_ABANDONED_0) {
      lpc::Put32(s->data(), lpc::kResult, 0);
      lpc::Put32(s->data(), lpc::kArg1, b->client_id);
      CallServer(s, lpc::kUnregister);
      s->mutex->Unlock();
    }
  }
  if (b->server_process) SmlCloseObject(b->server_process);
  if (counted(b)) {
    // The count changes under the block mutex (held already when a make or open failed).
    bool held = false;
    if (b->mutex) {
      SmlObject* m = &b->mutex_object;
      uint32_t r = Wait(1, &m, b->lock_timeout, 1);
      held = r == SML_WAIT_OBJECT_0 || r == SML_WAIT_ABANDONED_0;
    }
    // Another process may have left any count: one at or below 0 is the last open.
    int32_t open = std::max(lpc::Get32(b->header, 4), int32_t{1}) - 1;
    lpc::Put32(b->header, 4, open);
    if (open <= 0)
      for (const std::string& n : b->object_names) plat::UnlinkNamedObjects(n);
    if (held) b->mutex->Unlock();
  }
  b->mapping.reset();
  for (int i = 0; i < 3; ++i) {
    Deregister(&b->event_objects[i]);
    b->events[i].reset();
  }
  if (b->mutex) {
    Deregister(&b->mutex_object);
    ReleaseAll(b->mutex.get());
    b->mutex.reset();
  }
  delete b;
  return 1;
}

namespace {

SmlBlock* MakeOrOpen(const char* name, int size, void** out, bool create) {
  if (out) *out = nullptr;
  if (create && (size <= 0 || size > kMaxDataSize)) {
    plat::SetLastError(plat::kErrInvalidParameter);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> g(LibraryLock());
  SmlBlock* b = MakeBlock(name);
  if (!b) return nullptr;
  if (!OpenObjects(b, create)) {
    DeleteBlock(b);
    return nullptr;
  }
  size_t want = create ? static_cast<size_t>(size) + kHeaderSize : SIZE_MAX;
  b->mapping = plat::SharedMemory::Open(b->object_names[4], want, create);
  bool ok = b->mapping && b->mapping->size() >= kHeaderSize;
  if (ok) {
    auto* h = static_cast<unsigned char*>(b->mapping->data());
    if (b->mapping->created()) {
      lpc::Put32(h, 0, size);
      lpc::Put32(h, 4, 1);
      lpc::Put32(h, 8, plat::ProcessId());
      lpc::Put32(h, 12, static_cast<int32_t>(syscall(SYS_gettid)));
    } else {
      // A joiner must see the block it asked for: one of another size is refused, since
      // each side would otherwise assume its own size of the same memory.
      // The open count is another process's too: one that is negative or cannot count this
      // open as well is a damaged block.
      int32_t have = lpc::Get32(h, 0);
      int32_t opens = lpc::Get32(h, 4);
      ok = have > 0 && static_cast<size_t>(have) + kHeaderSize <= b->mapping->size() &&
           (!create || have == size) && opens >= 0 && opens < INT32_MAX;
      if (ok) lpc::Put32(h, 4, opens + 1);
    }
    if (ok) {
      b->header = h;
      b->data_size = static_cast<size_t>(lpc::Get32(h, 0));
    }
  }
  if (!ok) {
    if (b->mapping && b->mapping->created()) plat::UnlinkNamedObjects(b->object_names[4]);
    DeleteBlock(b);  // releases the mutex
    return nullptr;
  }
  if (out) *out = b->data();
  b->mutex->Unlock();
  return b;
}

SmlBlock* Find(HSML h) {
  std::lock_guard<std::recursive_mutex> g(LibraryLock());
  SmlBlock* b = FindBlock(h);
  if (!b)
    for (SmlBlock* s = ServerList(); s; s = s->next)
      if (s == h) return s;
  return b;
}

uint32_t WaitEvent(HSML h, int i, uint32_t timeout) {
  SmlBlock* b = Find(h);
  if (!b) return SML_WAIT_FAILED;
  SmlObject* o = &b->event_objects[i];
  return Wait(1, &o, timeout, 1);
}

int Post(HSML h, int i) {
  SmlBlock* b = Find(h);
  return b && b->events[i]->Set() ? 1 : 0;
}

// The exit hook: plain and queue client blocks first (clients unregister from their still
// open server blocks), then the server blocks.
struct ExitHook {
  // The lock is made first, so that it outlives the hook at unload.
  ExitHook() { LibraryLock(); }
  ~ExitHook() {
    std::lock_guard<std::recursive_mutex> g(LibraryLock());
    while (BlockList() && DeleteBlock(BlockList())) {
    }
    while (ServerList() && DeleteBlock(ServerList())) {
    }
  }
} exit_hook;

}  // namespace
}  // namespace sml

using sml::Find;

extern "C" {

PAXMERE_EXPORT HSML SmlCreate(const char* name, int size, void** data) {
  try {
    return sml::MakeOrOpen(name, size, data, true);
  } catch (...) {
    if (data) *data = nullptr;
    return nullptr;
  }
}

PAXMERE_EXPORT HSML SmlOpen(const char* name, void** data) {
  try {
    return sml::MakeOrOpen(name, 0, data, false);
  } catch (...) {
    if (data) *data = nullptr;
    return nullptr;
  }
}

PAXMERE_EXPORT int SmlDelete(HSML block) {
  try {
    std::lock_guard<std::recursive_mutex> g(sml::LibraryLock());
    SmlBlock* b = sml::FindBlock(block);  // server blocks go only with the library
    return b ? sml::DeleteBlock(b) : 0;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT uint32_t SmlLock(HSML block, uint32_t timeout_ms) {
  SmlBlock* b = Find(block);
  if (!b) return SML_WAIT_FAILED;
  SmlObject* m = &b->mutex_object;
  return sml::Wait(1, &m, timeout_ms, 1);
}

PAXMERE_EXPORT int SmlUnlock(HSML block) {
  SmlBlock* b = Find(block);
  return b && b->mutex->Unlock() ? 1 : 0;
}

PAXMERE_EXPORT uint32_t SmlWait(HSML b, uint32_t t) { return sml::WaitEvent(b, 0, t); }
PAXMERE_EXPORT uint32_t SmlWait2(HSML b, uint32_t t) { return sml::WaitEvent(b, 1, t); }
PAXMERE_EXPORT uint32_t SmlWait3(HSML b, uint32_t t) { return sml::WaitEvent(b, 2, t); }
PAXMERE_EXPORT int SmlPost(HSML b) { return sml::Post(b, 0); }
PAXMERE_EXPORT int SmlPost2(HSML b) { return sml::Post(b, 1); }
PAXMERE_EXPORT int SmlPost3(HSML b) { return sml::Post(b, 2); }

PAXMERE_EXPORT int SmlObjects(HSML block, HSMLOBJ* mutex, HSMLOBJ* events) {
  SmlBlock* b = Find(block);
  if (!b) return 0;
  if (mutex) *mutex = &b->mutex_object;
  if (events)
    for (int i = 0; i < 3; ++i) events[i] = &b->event_objects[i];
  return 1;
}

PAXMERE_EXPORT int SmlGetInfo(HSML block, int* size, int* pid, int* tid) {
  SmlBlock* b = Find(block);
  if (!b) return 0;
  if (size) *size = lpc::Get32(b->header, 0);
  if (pid) *pid = lpc::Get32(b->header, 8);
  if (tid) *tid = lpc::Get32(b->header, 12);
  return lpc::Get32(b->header, 4);
}

PAXMERE_EXPORT uint32_t MsgWaitFor(int count, const HSMLOBJ* handles, uint32_t timeout_ms,
                                   int pump) {
  try {
    return sml::Wait(count, handles, timeout_ms, pump);
  } catch (...) {
    return SML_WAIT_FAILED;
  }
}

PAXMERE_EXPORT HSMLOBJ SmlOpenProcess(int pid) {
  if (pid <= 0) return nullptr;
  auto* o = new (std::nothrow) SmlObject{SmlObject::kProcess};
  if (!o) return nullptr;
  o->pid = pid;
  o->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (o->pidfd < 0 && errno == ESRCH) {
    delete o;
    return nullptr;
  }
  sml::Register(o);
  return o;
}

PAXMERE_EXPORT int SmlCloseObject(HSMLOBJ object) {
  if (!object || !sml::Known(object) || object->kind != SmlObject::kProcess) return 0;
  sml::Deregister(object);
  if (object->pidfd >= 0) close(object->pidfd);
  delete object;
  return 1;
}

PAXMERE_EXPORT void SmlSetWaitHook(SmlWaitHook hook, void* context) {
  std::lock_guard<std::mutex> g(sml::Waits().lock);
  sml::Waits().hook = hook;
  sml::Waits().hook_context = context;
}

}  // extern "C"

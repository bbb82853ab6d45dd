// Named kernel objects shared between processes: mutexes, events, semaphores and shared
// memory blocks, with the Windows time-outs. Each named object is a POSIX shared-memory
// segment ("/paxmere.<kind>.<name>") holding process-shared, robust synchronisation, so a
// process that dies holding a mutex leaves it abandoned, not locked for ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
enum class WaitResult { Signaled, Abandoned, Timeout, Failed };

class NamedObject;  // the shared segment behind one name

class NamedMutex {
 public:
  // Opens the mutex, creating it when absent (unless may_create is false: then null for a
  // name nobody made); created() tells which happened.
  static std::unique_ptr<NamedMutex> Open(const std::string& name, bool may_create = true);
  ~NamedMutex();
  WaitResult Lock(uint32_t timeout_ms);  // recursive for the owning thread
  bool Unlock();
  bool created() const { return created_; }
  // Unlinks the name, with the mutex held, when what it guards is removed too: the next
  // Open makes a new mutex. Whoever opened this one before then finds removed() true once
  // it holds it, and opens the name again, so no two processes hold different mutexes of
  // one name.
  bool Remove();
  bool removed() const;

 private:
  NamedMutex() = default;
  std::unique_ptr<NamedObject> obj_;
  std::string name_;
  bool created_ = false;
};

class NamedEvent {
 public:
  static std::unique_ptr<NamedEvent> Open(const std::string& name, bool manual_reset,
                                          bool initially_set, bool may_create = true);
  ~NamedEvent();
  WaitResult Wait(uint32_t timeout_ms);
  bool Set();
  bool Reset();
  bool created() const { return created_; }

 private:
  NamedEvent() = default;
  std::unique_ptr<NamedObject> obj_;
  bool created_ = false;
};

class NamedSemaphore {
 public:
  static std::unique_ptr<NamedSemaphore> Open(const std::string& name, int initial,
                                              int maximum);
  ~NamedSemaphore();
  WaitResult Wait(uint32_t timeout_ms);
  // Adds count; false (and nothing added) when that would pass the maximum.
  bool Release(int count, int* previous = nullptr);
  bool created() const { return created_; }

 private:
  NamedSemaphore() = default;
  std::unique_ptr<NamedObject> obj_;
  bool created_ = false;
};

// A named block of shared memory of a fixed size, zero-filled when created.
class SharedMemory {
 public:
  // life_of_users: the block lives as long as its users. Each holds a shared lock on it; the
  // last one to close removes it, and a block that no process holds any more (its users were
  // killed) is taken as new: zero-filled at size, created() true. The caller serialises
  // opening and closing the name (a named mutex), since a user being added or leaving is
  // not one step.
  static std::unique_ptr<SharedMemory> Open(const std::string& name, size_t size,
                                            bool may_create = true, bool life_of_users = false);
  ~SharedMemory();
  // Unmaps the block; true when this was its last user and the block is removed
  // (life_of_users). The destructor does the same.
  bool Close();
  void* data() const { return data_; }
  size_t size() const { return size_; }
  bool created() const { return created_; }

 private:
  SharedMemory() = default;
  void* map_ = nullptr;
  void* data_ = nullptr;
  size_t size_ = 0;
  size_t map_size_ = 0;
  bool created_ = false;
  int users_fd_ = -1;    // life_of_users: the descriptor that holds the shared lock
  std::string segment_;  // life_of_users: the segment's name
  int opener_ = 0;       // the process that opened it (a forked copy shares its lock)
};

// Removes the segments of a name (tests; objects live on until the last user closes them).
void UnlinkNamedObjects(const std::string& name);

}  // namespace plat

// The named shared block of kind-2 records: a block of bytes and a mutex per name, shared by
// every process that opens the name. This is the one seam the shared-memory library takes
// over (SmlCreate / SmlOpen / SmlLock / SmlUnlock / SmlDelete); until it exists the block
// stands on the platform's named objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class NamedMutex;
class SharedMemory;
}  // namespace plat

namespace dsl {

class SharedBlock {
 public:
  // Opens the block of name, creating it zero-filled with size bytes when none exists
  // (*created tells which). An existing block keeps its own size.
  static std::unique_ptr<SharedBlock> Open(const std::string& name, size_t size, bool* created);
  ~SharedBlock();
  unsigned char* data() const;
  size_t size() const;
  // Timeout in ms, or -1 for no limit; true when the mutex is held.
  bool Lock(int timeout_ms);
  bool Unlock();

 private:
  SharedBlock() = default;
  std::unique_ptr<plat::SharedMemory> memory_;
  std::unique_ptr<plat::NamedMutex> mutex_;
};

}  // namespace dsl

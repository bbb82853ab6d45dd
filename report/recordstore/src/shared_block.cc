// The shared block of kind-2 records on the platform's named shared memory and mutex. The
// block lives as long as its users: the last one to close it removes it, and a block whose
// users are all gone (killed) is taken as new, so no later process reads old records or is
// refused for a layout nobody uses any more. Opening and closing hold the block's mutex,
// which makes a user's arrival and leaving one step for the others.
#include "shared_block.h"

#include "platform/sync.h"

namespace dsl {

std::unique_ptr<SharedBlock> SharedBlock::Open(const std::string& name, size_t size, bool* created) {
  auto b = std::unique_ptr<SharedBlock>(new SharedBlock);
  b->mutex_ = plat::NamedMutex::Open("dslblock." + name);
  if (!b->mutex_) return nullptr;
  if (!b->Lock(-1)) return nullptr;
  b->memory_ = plat::SharedMemory::Open("dslblock." + name, size, true, true);
  b->Unlock();
  if (!b->memory_) return nullptr;
  if (created) *created = b->memory_->created();
  return b;
}

SharedBlock::~SharedBlock() {
  if (!memory_) return;
  bool held = Lock(-1);
  memory_.reset();
  if (held) Unlock();
}

unsigned char* SharedBlock::data() const { return static_cast<unsigned char*>(memory_->data()); }
size_t SharedBlock::size() const { return memory_->size(); }

bool SharedBlock::Lock(int timeout_ms) {
  plat::WaitResult r = mutex_->Lock(timeout_ms < 0 ? plat::kInfinite : static_cast<uint32_t>(timeout_ms));
  return r == plat::WaitResult::Signaled || r == plat::WaitResult::Abandoned;
}

bool SharedBlock::Unlock() { return mutex_->Unlock(); }

}  // namespace dsl

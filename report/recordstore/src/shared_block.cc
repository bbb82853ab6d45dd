// The shared block of kind-2 records on the platform's named shared memory and mutex.
#include "shared_block.h"

#include "platform/sync.h"

namespace dsl {

std::unique_ptr<SharedBlock> SharedBlock::Open(const std::string& name, size_t size, bool* created) {
  auto b = std::unique_ptr<SharedBlock>(new SharedBlock);
  b->mutex_ = plat::NamedMutex::Open("dslblock." + name);
  if (!b->mutex_) return nullptr;
  b->memory_ = plat::SharedMemory::Open("dslblock." + name, size);
  if (!b->memory_) return nullptr;
  if (created) *created = b->memory_->created();
  return b;
}

SharedBlock::~SharedBlock() = default;

unsigned char* SharedBlock::data() const { return static_cast<unsigned char*>(memory_->data()); }
size_t SharedBlock::size() const { return memory_->size(); }

bool SharedBlock::Lock(int timeout_ms) {
  plat::WaitResult r = mutex_->Lock(timeout_ms < 0 ? plat::kInfinite : static_cast<uint32_t>(timeout_ms));
  return r == plat::WaitResult::Signaled || r == plat::WaitResult::Abandoned;
}

bool SharedBlock::Unlock() { return mutex_->Unlock(); }

}  // namespace dsl

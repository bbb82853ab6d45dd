// The shared block of kind-2 records on the platform's named shared memory and mutex. The
// block lives as long as its users: the last one to close it removes it, and a block whose
// users are all gone (killed) is taken as new, so no later process reads old records or is
// refused for a layout nobody uses any more. Opening and closing hold the block's mutex,
// which makes a user's arrival and leaving one step for the others; the last user removes
// the mutex's name with the block.
#include "shared_block.h"

#include "platform/sync.h"

namespace dsl {

namespace {
// A process that opened the mutex just before the last user removed it holds an orphan; it
// opens the name again. Each retry follows another process's whole close.
constexpr int kOpenTries = 100;
}  // namespace

std::unique_ptr<SharedBlock> SharedBlock::Open(const std::string& name, size_t size, bool* created) {
  auto b = std::unique_ptr<SharedBlock>(new SharedBlock);
  for (int i = 0; i < kOpenTries; ++i) {
    b->mutex_ = plat::NamedMutex::Open("dslblock." + name);
    if (!b->mutex_) return nullptr;
    if (!b->Lock(-1)) return nullptr;
    if (!b->mutex_->removed()) break;
    b->Unlock();
    b->mutex_.reset();
  }
  if (!b->mutex_) return nullptr;
  b->memory_ = plat::SharedMemory::Open("dslblock." + name, size, true, true);
  b->Unlock();
  if (!b->memory_) return nullptr;
  if (created) *created = b->memory_->created();
  return b;
}

SharedBlock::~SharedBlock() {
  if (!memory_) return;
  bool held = Lock(-1);
  // The mutex goes with the block, so no object of the name outlives its last process.
  if (memory_->Close() && held) mutex_->Remove();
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

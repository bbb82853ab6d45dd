// The gate of every print API call (call_gate.h). The id of the thread whose call runs,
// taken by its first call, and a count of that thread's nested calls; nothing waits, so a
// turned-away thread never blocks the one that runs.
#include "call_gate.h"

#include <pthread.h>

#include <atomic>

namespace printapi {
namespace {

// The thread whose call runs (none: a zero id, which no thread has) and its nesting depth,
// touched only by that thread. No thread-local: in a loaded library each access to one is a
// call into the dynamic loader.
std::atomic<pthread_t> g_owner{};
int g_depth = 0;

// A child forked while another thread of the parent ran a call has no such thread: its calls
// must not stay turned away for good.
void ResetInChild() {
  if (g_owner.load() != pthread_self()) {
    g_owner.store(pthread_t{});
    g_depth = 0;
  }
}

const bool kAtFork = [] {
  pthread_atfork(nullptr, nullptr, ResetInChild);
  return true;
}();

}  // namespace

CallGate::CallGate() : entered_(true) {
  (void)kAtFork;
  const pthread_t self = pthread_self();
  // Only this thread ever stores its own id, so a relaxed read sees it when it is there.
  if (g_owner.load(std::memory_order_relaxed) == self) {
    ++g_depth;
    return;
  }
  pthread_t none{};
  if (!g_owner.compare_exchange_strong(none, self, std::memory_order_acquire)) {
    entered_ = false;
    return;
  }
  g_depth = 1;
}

CallGate::~CallGate() {
  if (!entered_) return;
  if (--g_depth == 0) g_owner.store(pthread_t{}, std::memory_order_release);
}

bool InCall() { return g_owner.load(std::memory_order_relaxed) == pthread_self(); }

}  // namespace printapi

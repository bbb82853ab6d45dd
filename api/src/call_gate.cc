// The gate of every print API call (call_gate.h). A flag taken by the first call of a thread
// and a count of that thread's nested calls; nothing waits, so a turned-away thread never
// blocks the one that runs.
#include "call_gate.h"

#include <pthread.h>

#include <atomic>

namespace printapi {
namespace {

std::atomic<bool> g_taken{false};
// The calling thread's nesting depth (plain data: a thread-local with a destructor would pin
// the library in memory).
thread_local int t_depth = 0;

// A child forked while another thread of the parent ran a call has no such thread: its calls
// must not stay turned away for good.
void ResetInChild() {
  if (t_depth == 0) g_taken.store(false);
}

const bool kAtFork = [] {
  pthread_atfork(nullptr, nullptr, ResetInChild);
  return true;
}();

}  // namespace

CallGate::CallGate() : entered_(true) {
  (void)kAtFork;
  if (t_depth > 0) {
    ++t_depth;
    return;
  }
  bool expected = false;
  if (!g_taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
    entered_ = false;
    return;
  }
  t_depth = 1;
}

CallGate::~CallGate() {
  if (!entered_) return;
  if (--t_depth == 0) g_taken.store(false, std::memory_order_release);
}

bool InCall() { return t_depth > 0; }

}  // namespace printapi

// One call at a time: the print API is single-threaded by design (one session, module state),
// and a call from a second thread while another runs would free tables under the first.
// Every export enters through a CallGate. The thread whose call runs may enter again (the
// back-end calls back into printapi: KyDebugPrint, KySetForm, KyPutPointer, ...); any other
// thread is turned away with the busy status and touches nothing.
#pragma once

namespace printapi {

// The status of a call turned away: the same as a second KyInit while a session is open.
constexpr int kBusy = -2;

class CallGate {
 public:
  CallGate();
  ~CallGate();
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;
  // True when this thread may go on: it now runs the call, or already ran one.
  explicit operator bool() const { return entered_; }

 private:
  bool entered_;
};

// True while the calling thread is inside a print API call.
bool InCall();

}  // namespace printapi

// Opens an export whose body does not start with Guard: a call from another thread while one
// runs returns the given value at once (nothing for a void export).
#define PRINTAPI_ENTER(...)              \
  ::printapi::CallGate call_gate_entry_; \
  if (!call_gate_entry_) return __VA_ARGS__

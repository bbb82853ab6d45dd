// The error state that every stream of one connection reports into, and the protected
// regions that failures unwind to. A raise is a C++ exception caught by the newest region
// (ErrorContext::Protect); with no region open the process ends with the code as its exit
// status, as a failure outside any region always has.
#pragma once
#include <cstdarg>
#include <string>

namespace srv {

// Codes a failure unwinds with.
constexpr int kStreamNoMemory = -1;
constexpr int kStreamEof = -2;
constexpr int kStreamFailure = -3;
// Regions nest this deep; opening one more fails at once with kStreamFailure.
constexpr int kMaxProtectedRegions = 8;
// The message line is cut to 255 characters (a 256-byte field of the connection state).
constexpr size_t kStreamMessageMax = 255;

struct StreamError {
  int code;
};

class ErrorContext {
 public:
  // Formats "Error: <text> at [<module>:<line>]" into the message, sets failed and unwinds
  // to the newest region; with none open the process exits with code.
  [[noreturn]] void Raise(const char* module, int line, int code, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  [[noreturn]] void RaiseV(const char* module, int line, int code, const char* format,
                           va_list args);

  // Runs body in a protected region: 0 when it completes, else the code it raised (an
  // allocation failure inside it counts as kStreamNoMemory "OutOfMemoryError").
  template <typename Body>
  int Protect(Body&& body) {
    if (depth_ >= kMaxProtectedRegions) {
      NoteTooDeep();
      return kStreamFailure;
    }
    const int entry = depth_++;
    try {
      body();
    } catch (const StreamError& e) {
      depth_ = entry;
      return e.code;
    } catch (const std::bad_alloc&) {
      depth_ = entry;
      NoteOutOfMemory();
      return kStreamNoMemory;
    }
    depth_ = entry;
    return 0;
  }

  bool failed() const { return failed_; }
  // Once the failure is reported (a trace line), the next report starts clean.
  void clearFailed() { failed_ = false; }
  int depth() const { return depth_; }
  const std::string& message() const { return message_; }

 private:
  void NoteTooDeep();
  void NoteOutOfMemory();

  bool failed_ = false;
  int depth_ = 0;
  std::string message_;
};

}  // namespace srv

// Raising a stream failure: the message line, the failed flag, and the unwind to the newest
// protected region (or the end of the process when none is open).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stream/error_context.h"

namespace srv {

void ErrorContext::RaiseV(const char* module, int line, int code, const char* format,
                          va_list args) {
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  char line_text[1200];
  snprintf(line_text, sizeof line_text, "Error: %s at [%s:%d]", text, module, line);
  failed_ = true;
  line_text[kStreamMessageMax] = '\0';
  message_ = line_text;
  if (depth_ > 0) throw StreamError{code};
  // No region to unwind to: the failure ends the process with its code.
  fflush(nullptr);
  std::exit(code);
}

void ErrorContext::Raise(const char* module, int line, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  RaiseV(module, line, code, format, args);
}

void ErrorContext::NoteTooDeep() {
  failed_ = true;
  message_ = "Error: protected regions nested deeper than 8 at [ErrorContext:0]";
}

void ErrorContext::NoteOutOfMemory() {
  failed_ = true;
  message_ = "Error: OutOfMemoryError at [ErrorContext:0]";
}

}  // namespace srv

// The fault handlers: a fault inside a call appends one line (the time, the fault's Windows
// name, the call in progress) to the log opened at start-up and ends the process. The handler
// does only async-signal-safe work, so the log is opened before any fault and the line built
// in a stack buffer.
#include "fault_log.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "driverbinding/driver_binding.h"

namespace rsv {

namespace {
int log_fd = -1;

void OnFault(int sig, siginfo_t* info, void*) {
  // Only async-signal-safe work: the line is formatted into a stack buffer.
  const char* name = FaultName(sig, info ? info->si_code : 0);
  const char* call = kyd::KyDriverCallInProgress();
  char line[512];
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  size_t n = strftime(line, 64, "%a %b %d %H:%M:%S %Y", &tm);
  const char* parts[] = {": Exception (", name, ") occured in ", call ? call : ""};
  for (const char* p : parts) {
    size_t len = strlen(p);
    if (n + len >= sizeof line) len = sizeof line - 1 - n;
    memcpy(line + n, p, len);
    n += len;
  }
  if (log_fd >= 0) (void)!write(log_fd, line, n);
  _exit(3);
}
}  // namespace

const char* FaultName(int sig, int code) {
  switch (sig) {
    case SIGSEGV: return "ACCESS VIOLATION";
    case SIGBUS: return code == BUS_ADRALN ? "DATATYPE MISALIGNMENT" : "IN PAGE ERROR";
    case SIGILL: return code == ILL_PRVOPC ? "PRIV INSTRUCTION" : "ILLEGAL INSTRUCTION";
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return "INT DIVIDE BY ZERO";
        case FPE_INTOVF: return "INT OVERFLOW";
        case FPE_FLTDIV: return "FLT DIVIDE BY ZERO";
        case FPE_FLTOVF: return "FLT OVERFLOW";
        case FPE_FLTUND: return "FLT UNDERFLOW";
        case FPE_FLTRES: return "FLT INEXACT RESULT";
        case FPE_FLTINV: return "FLT INVALID OPERATION";
        case FPE_FLTSUB: return "ARRAY BOUNDS EXCEEDED";
      }
      return "undefined";
    case SIGTRAP: return "BREAKPOINT";
  }
  return "undefined";
}

std::string FaultLine(const char* name, const char* call) {
  char stamp[64];
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  strftime(stamp, sizeof stamp, "%a %b %d %H:%M:%S %Y", &tm);
  return std::string(stamp) + ": Exception (" + name + ") occured in " + (call ? call : "");
}

void InstallFaultHandlers(const std::string& log_path) {
  log_fd = open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The handler runs on a stack of its own, so a stack overflow is logged too.
  static char alt[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt;
  ss.ss_size = sizeof alt;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = OnFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
}

}  // namespace rsv

// The fault handlers: a fault inside a call appends one line (the time, the fault's Windows
// name, the call in progress) to the log opened at start-up and ends the process. The handler
// does only async-signal-safe work, so the log is opened before any fault and the line built
// in a stack buffer.
#include "fault_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "driverbinding/driver_binding.h"

namespace rsv {

namespace {
int log_fd = -1;
// The main thread's stack, as far as its limit lets it grow, and the guard gap below: a
// segmentation fault there is the stack overflowing.
uintptr_t stack_low = 0, stack_high = 0;
constexpr uintptr_t kGuardGap = uintptr_t{1} << 20;

void Digits(char* out, int value, int width, char pad) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
    if (value == 0 && pad != '0') {
      for (int j = i - 1; j >= 0; --j) out[j] = pad;
      return;
    }
  }
}

// The C library's 24-character time text ("Thu Dec  3 09:05:07 2026": the day padded with a
// blank, English names whatever the locale), by plain stores so that the handler can use it.
void Stamp(time_t when, char out[25]) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  struct tm tm;
  if (!localtime_r(&when, &tm)) tm = {};
  std::memcpy(out, "Sun Jan  0 00:00:00 0000", 25);
  std::memcpy(out, kDays + 3 * (tm.tm_wday % 7), 3);
  std::memcpy(out + 4, kMonths + 3 * (tm.tm_mon % 12), 3);
  Digits(out + 8, tm.tm_mday, 2, ' ');
  Digits(out + 11, tm.tm_hour, 2, '0');
  Digits(out + 14, tm.tm_min, 2, '0');
  Digits(out + 17, tm.tm_sec, 2, '0');
  int year = tm.tm_year + 1900;
  Digits(out + 20, year < 0 ? 0 : year % 10000, 4, '0');
}

void OnFault(int sig, siginfo_t* info, void*) {
  // Only async-signal-safe work: the line is formatted into a stack buffer.
  const char* name = FaultName(sig, info ? info->si_code : 0);
  // Only a fault the kernel raised has an address (a sent signal carries its sender there).
  uintptr_t at = info && info->si_code > 0 ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  if (sig == SIGSEGV && stack_low && at >= stack_low && at < stack_high) name = "STACK OVERFLOW";
  const char* call = kyd::KyDriverCallInProgress();
  char line[512];
  Stamp(time(nullptr), line);
  size_t n = 24;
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

std::string FaultLine(const char* name, const char* call, time_t when) {
  char stamp[25];
  Stamp(when, stamp);
  return std::string(stamp) + ": Exception (" + name + ") occured in " + (call ? call : "");
}

void InstallFaultHandlers(const std::string& log_path) {
  log_fd = open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  char here = 0;
  rlimit rl{};
  uintptr_t limit = getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY
                        ? static_cast<uintptr_t>(rl.rlim_cur)
                        : uintptr_t{1} << 30;
  stack_high = reinterpret_cast<uintptr_t>(&here);
  stack_low = stack_high > limit + kGuardGap ? stack_high - limit - kGuardGap : 0;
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
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) sigaction(sig, &sa, nullptr);
}

}  // namespace rsv

// Faults inside a call: the signal handler appends the fault line to the server's log and
// ends the process (no call is resumed after a fault); the client sees the server gone and
// its request fails with -4971.
#pragma once
#include <ctime>
#include <string>

namespace rsv {

// The Windows exception name of a fault signal ("ACCESS VIOLATION" for SIGSEGV, ...); the
// handler names a segmentation fault in the main thread's stack room "STACK OVERFLOW".
const char* FaultName(int signal_number, int code);
// "<24-character local time>: Exception (<name>) occured in <call>", without a line end; the
// time as the C library's ctime writes it, without its line end.
std::string FaultLine(const char* name, const char* call, time_t when);
// Installs the handlers; log_path is opened now (0600, appending) so the handler only writes.
void InstallFaultHandlers(const std::string& log_path);

}  // namespace rsv

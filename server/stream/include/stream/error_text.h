// Texts of system failures for log lines and stream messages. Socket errors are named by
// the Windows Sockets constants the log format has always used (WSAECONNRESET, ...): the
// host's errno is mapped to those codes first.
#pragma once
#include <string>

namespace srv {

// The Windows Sockets code of an errno value (ECONNRESET -> 10054); 0 when there is none.
int WsaCodeOfErrno(int err);
// Name of a Windows Sockets code, "Unknown Socket Error = %d" for any other. code 0 means
// the calling thread's errno.
std::string SocketErrorText(int code = 0);
// The system's message text of an errno value (0: errno), "Unknown OS Error = %d" when none.
std::string SystemErrorText(int code = 0);
// The C run-time text of an errno value (0: errno), trailing characters below 33 removed.
std::string RuntimeErrorText(int code = 0);
// The current local time in its 24-character C form ("Thu Dec 17 07:41:57 2026").
std::string TimeText();

}  // namespace srv

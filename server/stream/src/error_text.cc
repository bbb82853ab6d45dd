// Error texts of the log lines: Windows Sockets constant names for socket failures (the
// servers' logs have always named them so), strerror texts for the rest.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "stream/error_text.h"

namespace srv {
namespace {

// One row of the number-to-name table, which SocketErrorText scans from the top until a code
// matches.
struct WsaName {
  int code;
  const char* name;
};

// The 51 codes of the Windows Sockets 1.1 header that have names.
constexpr WsaName kWsaNames[] = {
    {10004, "WSAEINTR"}, {10009, "WSAEBADF"}, {10013, "WSAEACCES"}, {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"}, {10024, "WSAEMFILE"}, {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"}, {10037, "WSAEALREADY"}, {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"}, {10040, "WSAEMSGSIZE"}, {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"}, {10043, "WSAEPROTONOSUPPORT"}, {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"}, {10046, "WSAEPFNOSUPPORT"}, {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"}, {10049, "WSAEADDRNOTAVAIL"}, {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"}, {10052, "WSAENETRESET"}, {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"}, {10055, "WSAENOBUFS"}, {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"}, {10058, "WSAESHUTDOWN"}, {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"}, {10061, "WSAECONNREFUSED"}, {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"}, {10064, "WSAEHOSTDOWN"}, {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"}, {10067, "WSAEPROCLIM"}, {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"}, {10070, "WSAESTALE"}, {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"}, {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"}, {11001, "WSAHOST_NOT_FOUND"}, {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"}, {11004, "WSANO_DATA"},
};

// One row of the errno-to-number table. The two tables are joined through code, so a number used
// here needs a row in kWsaNames to come out as a name.
struct ErrnoToWsa {
  int err;
  int code;
};

// Both EPIPE and ECONNRESET lead to 10054, so a send to a closed peer is logged as WSAECONNRESET,
// the same as a reset connection. Numbers with no errno here, such as 10067 or 11001, get their
// name only when a caller passes them in directly.
constexpr ErrnoToWsa kErrnoToWsa[] = {
    {EINTR, 10004}, {EBADF, 10009}, {EACCES, 10013}, {EFAULT, 10014}, {EINVAL, 10022},
    {EMFILE, 10024}, {EAGAIN, 10035}, {EINPROGRESS, 10036}, {EALREADY, 10037},
    {ENOTSOCK, 10038}, {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040}, {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050}, {ENETUNREACH, 10051}, {ENETRESET, 10052},
    {ECONNABORTED, 10053}, {ECONNRESET, 10054}, {EPIPE, 10054}, {ENOBUFS, 10055},
    {EISCONN, 10056}, {ENOTCONN, 10057}, {ESHUTDOWN, 10058}, {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}, {ELOOP, 10062}, {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064}, {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066}, {EUSERS, 10068},
    {EDQUOT, 10069}, {ESTALE, 10070}, {EREMOTE, 10071},
};

// Cuts spaces and control characters, line ends included, from the end only. The unsigned cast
// matters where char is signed: a byte such as 0x8A would count as negative, fall below 33 and be
// cut from the end of multi-byte text.
std::string Trimmed(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) < 33) s.pop_back();
  return s;
}

}  // namespace

// Gives 0 for an errno without a row. No row has code 0, so callers can take 0 as "not found".
int WsaCodeOfErrno(int err) {
  for (const ErrnoToWsa& e : kErrnoToWsa)
    if (e.err == err) return e.code;
  return 0;
}

// A code other than 0 is taken as a Windows Sockets number and is not translated: 10054 gives
// WSAECONNRESET, while a raw errno passed here would be reported as unknown. Only 0 selects errno
// and its translation.
std::string SocketErrorText(int code) {
  // errno is copied before anything else runs, since later library calls may change it.
  int err = errno;
  if (code == 0) {
    code = WsaCodeOfErrno(err);
    if (code == 0) code = err;
  }
  // An errno without a translation arrives here under its own number and falls through to the
  // "Unknown Socket Error" text.
  for (const WsaName& n : kWsaNames)
    if (n.code == code) return n.name;
  char text[64];
  snprintf(text, sizeof text, "Unknown Socket Error = %d", code);
  return text;
}

std::string SystemErrorText(int code) {
  if (code == 0) code = errno;
  char buf[256];
  // This is the GNU strerror_r, which returns the text and may leave buf untouched, so the
  // returned pointer is used and not buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  // The library words unknown numbers as "Unknown error N"; the prefix test replaces that with
  // this file's own wording. Texts are cut at 255 bytes.
  if (text && *text && strncmp(text, "Unknown error", 13) != 0) return std::string(text, strnlen(text, 255));
  char unknown[64];
  snprintf(unknown, sizeof unknown, "Unknown OS Error = %d", code);
  return unknown;
}

// Unlike SystemErrorText, this keeps the library's own wording for unknown numbers and only trims
// the end.
std::string RuntimeErrorText(int code) {
  if (code == 0) code = errno;
  char buf[256];
  return Trimmed(strerror_r(code, buf, sizeof buf));
}

std::string TimeText() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char buf[64];
  // asctime_r ends its text with a newline; trimming it leaves the 24 characters of the date and
  // time.
  return Trimmed(asctime_r(&local, buf) ? buf : "");
}

}  // namespace srv

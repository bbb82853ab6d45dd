// The print API's module state, its trace and error lines and the ignored-error filter.
// Every trace and log line has its passwords masked before it leaves the library, through the
// platform's one connect-string mask (any key a driver takes for a password).
#include <cstdio>
#include <cstring>

#include "api_frame.h"
#include "platform/log.h"
#include "platform/password_mask.h"
#include "query/query_print.h"
#include "query/queryrt.h"

namespace rrt {

ApiState& A() {
  static ApiState a;
  return a;
}

std::string Fmt(const char* format, ...) {
  char small[1024];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < static_cast<int>(sizeof small)) return n < 0 ? std::string() : std::string(small, n);
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, format);
  vsnprintf(big.data(), big.size(), format, ap);
  va_end(ap);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string Real(double v) {
  std::string s = FormatNumber(v, 6);
  return s == "-0" ? "0" : s;
}

std::string MaskPasswords(const std::string& line) {
  return plat::MaskConnectPasswords(plat::MaskSecrets(line));
}

namespace {

std::string Prefix(int depth) { return std::string(depth > 0 ? depth : 0, '+'); }

// Texts of the report writer's own statuses (its message library lies outside the system).
const char* OwnText(int code) {
  switch (code) {
    case -2: return "A print session is open already.";
    case -32: return "A library or one of its functions cannot be loaded.";
    case -40: return "The attribute key is not known.";
    case -500: return "Out of memory.";
    case -501: return "The value cannot be stored.";
    case -505: return "The field is not on the report form.";
    case -506: return "The record is not on the report form.";
    case -507: return "The subform is not on the report form.";
    case -508: return "Cancelled by the user.";
    case -510: return "A calculation failed.";
    case -511: return "A calculation cannot be compiled.";
    case -512: return "The calculations of the form cannot be ordered.";
    case -551: return "No form is set for the query.";
    case -552: return "No query is bound.";
    case -553: return "The query result has no column.";
    case -554: return "The query gave no row.";
    case -555: return "No column of a row is a field of the form.";
    case -556: return "The output file cannot be opened.";
    case -4971: return "The batch file is damaged.";
    case -7474: return "The batch file holds a call that cannot be replayed.";
    default: return nullptr;
  }
}

void Send(const std::string& line, int level) {
  std::string masked = MaskPasswords(line);
  if (D().KyDebugPrint)
    D().KyDebugPrint(masked.c_str(), level);
  else
    plat::Log(masked.c_str(), level);
}

}  // namespace

void TraceCall(int r, const std::string& call) {
  if (call.empty()) return;
  std::string prefix = Prefix(A().depth);
  if (r == queryprint::kQueryError) {
    // A query error names the query runtime's own code and text.
    int code = 0;
    const char* why = KyqLastError(&code);
    Send(prefix + Fmt("Code=[%d], SubCode[%d], %s\r\n", r, code, why ? why : ""), 10);
  } else if (r < 0) {
    if (const char* text = OwnText(r)) {
      Send(prefix + Fmt("Code=[%d], %s\r\n", r, text), 10);
    } else {
      char buf[1024] = "";
      if (D().KyGetErrorString) D().KyGetErrorString(buf);
      Send(prefix + buf + "\r\n", 10);
    }
  }
  Send(prefix + call + Fmt(" = [%d]\r\n", r), 11);
}

void TraceDetail(const std::string& text) { Send(Prefix(A().depth) + text + "\r\n", 11); }

void TraceWarning(const std::string& text) {
  int d = A().depth;
  Send(std::string(d > 1 ? d - 1 : 0, '+') + "Code=[Warning], " + text + "\r\n", 10);
}

int FilterIgnoredError(int r) {
  if (r >= 0) return r;
  for (int v : S().ignored)
    if (v == r) return 0;
  return r;
}

}  // namespace rrt

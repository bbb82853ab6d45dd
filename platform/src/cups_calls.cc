// The libcups table (see platform/cups_calls.h): loaded once, by the first CUPS call.
#include "platform/cups_calls.h"

#include "system_library.h"

namespace plat {
namespace {

constexpr const char* kCupsSoname = "libcups.so.2";
constexpr const char* kCupsWithout = "no CUPS printer is reached";

// libcups's own answers when no server takes the connection.
struct NoServer {
  template <typename R>
  static R Of() {
    if constexpr (std::is_same_v<R, ipp_status_t>)
      return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    else if constexpr (std::is_same_v<R, http_status_t>)
      return HTTP_STATUS_ERROR;
    else
      return syslib::ZeroFailure::Of<R>();
  }
};

CupsCalls CupsStandIns() {
  CupsCalls c;
  using Failure = NoServer;
  PLAT_CUPS_CALLS(PLAT_SYSLIB_STAND_IN)
  // Texts the callers log or show.
  c.cupsLastErrorString = [] { return "libcups.so.2 not loaded"; };
  c.cupsServer = [] { return "libcups.so.2 not loaded"; };
  c.cupsUser = [] { return ""; };
  c.ippPort = [] { return 631; };
  return c;
}

const char* ResolveCups(void* h, CupsCalls* c) {
  PLAT_CUPS_CALLS(PLAT_SYSLIB_RESOLVE)
  return nullptr;
}

}  // namespace

const CupsCalls& Cups() {
  static const CupsCalls calls =
      syslib::Bind(kCupsSoname, kCupsWithout, ResolveCups, CupsStandIns);
  return calls;
}

}  // namespace plat

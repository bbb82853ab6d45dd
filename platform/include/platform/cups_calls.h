// libcups, bound on first use: a process that reaches no CUPS printer (a job to a file, a
// WIN.INI port or a socket) never loads it, nor the thirty libraries it brings (Kerberos,
// GnuTLS, Avahi, D-Bus, ...), which cost more CPU than a short job. Every CUPS call of the
// system goes through Cups(); the cups headers still give the types and constants.
//
// When libcups.so.2 cannot be loaded, or lacks one of these functions, none of it is used and
// every call answers as libcups does with no server to reach: no destinations, no job,
// IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, HTTP_STATUS_ERROR, null pointers; cupsLastErrorString
// and cupsServer say that the library is missing.
#pragma once
#include <cups/cups.h>

namespace plat {

// clang-format off
#define PLAT_CUPS_CALLS(X)                                                                     \
  X(cupsAddIntegerOption) X(cupsAddOption) X(cupsCancelDestJob) X(cupsCancelJob2)              \
  X(cupsCopyDestInfo) X(cupsCreateDestJob) X(cupsCreateJob) X(cupsDoRequest) X(cupsEncryption) \
  X(cupsFindDestDefault) X(cupsFindDestSupported) X(cupsFinishDestDocument)                    \
  X(cupsFinishDocument) X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsFreeJobs)                   \
  X(cupsFreeOptions) X(cupsGetDest) X(cupsGetDestMediaByIndex) X(cupsGetDestMediaCount)        \
  X(cupsGetDests2) X(cupsGetJobs2) X(cupsGetNamedDest)                                         \
  X(cupsGetOption) X(cupsLastError) X(cupsLastErrorString) X(cupsServer) X(cupsSetServer)      \
  X(cupsStartDestDocument) X(cupsStartDocument) X(cupsUser) X(cupsWriteRequestData)            \
  X(httpClose) X(httpConnect2) X(ippAddString) X(ippDelete) X(ippGetCount) X(ippGetResolution) \
  X(ippGetString) X(ippNewRequest) X(ippPort) X(pwgMediaForSize)
// clang-format on

struct CupsCalls {
#define PLAT_CUPS_SLOT(f) decltype(&::f) f;
  PLAT_CUPS_CALLS(PLAT_CUPS_SLOT)
#undef PLAT_CUPS_SLOT
};

// The table, bound by the first call in the process (any thread); never null slots.
const CupsCalls& Cups();

}  // namespace plat

// The last error of a failed platform call, kept per thread with the Windows code numbers the
// callers compare and log.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

enum : uint32_t {
  kErrSuccess = 0,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrNotEnoughMemory = 8,
  kErrInvalidParameter = 87,
  kErrInsufficientBuffer = 122,
  kErrModNotFound = 126,
  kErrProcNotFound = 127,
  kErrAlreadyExists = 183,
  kErrMoreData = 234,
  kErrNoMoreItems = 259,
  kErrTimeout = 1460,
  kErrKeyDeleted = 1018,
  kErrBadFormat = 11,
  kErrServerUnavailable = 1722,
  kErrInvalidPrinterName = 1801,
  kErrPrintCancelled = 63,
};

uint32_t LastError();
void SetLastError(uint32_t code);
// Maps an errno value to the Windows code the callers expect.
uint32_t ErrnoToWin(int err);
// A short English text for a code, for log lines.
std::string ErrorText(uint32_t code);

}  // namespace plat

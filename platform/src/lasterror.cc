// Last error per thread (held once per process) and the errno mapping.
#include "platform/lasterror.h"

#include <cerrno>

#include "process_state.h"

namespace plat {

// Keeps the caller's last error code and turns codes into other forms. LastError and SetLastError
// go through the same slot pointer, so a read returns what was last stored there. ErrnoToWin and
// ErrorText are plain lookups that leave the slot alone, so a caller that wants an errno
// remembered must pass the mapped code to SetLastError itself.
uint32_t LastError() { return *PaxLastErrorSlot(); }
void SetLastError(uint32_t code) { *PaxLastErrorSlot() = code; }

// Works on the value passed in, not on errno itself, so take errno before another call can
// overwrite it.
uint32_t ErrnoToWin(int err) {
  switch (err) {
    case 0: return kErrSuccess;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    // Three errno values share one code, so the mapping cannot be reversed.
    case EACCES:
    case EPERM:
    case EROFS: return kErrAccessDenied;
    case EBADF: return kErrInvalidHandle;
    case ENOMEM: return kErrNotEnoughMemory;
    case EEXIST: return kErrAlreadyExists;
    case EINVAL: return kErrInvalidParameter;
    case ETIMEDOUT: return kErrTimeout;
    // A nonzero errno without a case still comes out as a failure, never as success.
    default: return 31;  // ERROR_GEN_FAILURE
  }
}

std::string ErrorText(uint32_t code) {
  switch (code) {
    case kErrSuccess: return "The operation completed successfully.";
    case kErrFileNotFound: return "The system cannot find the file specified.";
    case kErrPathNotFound: return "The system cannot find the path specified.";
    case kErrAccessDenied: return "Access is denied.";
    case kErrInvalidHandle: return "The handle is invalid.";
    case kErrNotEnoughMemory: return "Not enough storage is available to process this command.";
    case kErrBadFormat: return "An attempt was made to load a program with an incorrect format.";
    case kErrInvalidParameter: return "The parameter is incorrect.";
    case kErrInsufficientBuffer: return "The data area passed to a system call is too small.";
    case kErrModNotFound: return "The specified module could not be found.";
    case kErrProcNotFound: return "The specified procedure could not be found.";
    case kErrAlreadyExists: return "Cannot create a file when that file already exists.";
    case kErrMoreData: return "More data is available.";
    case kErrNoMoreItems: return "No more data is available.";
    case kErrTimeout: return "This operation returned because the timeout period expired.";
    case kErrServerUnavailable: return "The RPC server is unavailable.";
    case kErrInvalidPrinterName: return "The printer name is invalid.";
    case kErrPrintCancelled: return "Your file waiting to be printed was deleted.";
    // Unlisted codes keep their number in unsigned decimal, so the text is never empty: 31 gives
    // "Error 31".
    default: return "Error " + std::to_string(code);
  }
}

}  // namespace plat

// The operations of the PC-FAX driver's interface library, bound by name: their types, used
// by the route that calls them and by the tests' stand-in that defines them, so no entry is
// ever called through a pointer of another type.
#pragma once

#include <cstdint>

namespace fax {

using PcFaxApiStatusFn = int32_t(uint16_t* major, uint16_t* minor);
using PcFaxCheckPrinterDriverFn = int32_t(const char* printer);
using PcFaxOpenFn = int32_t(const char* printer);
using PcFaxSetRecipientsFn = int32_t(int32_t handle, int32_t count, const char* numbers);
using PcFaxSetSimultaneousPrintFn = int32_t(int32_t handle, int32_t simultaneous);
using PcFaxSetStartTimeFn = int32_t(int32_t handle, int32_t given, int32_t time);
// The document box: user and document names of 17 bytes and a 4-digit password, each
// NUL-ended (39 bytes).
using PcFaxSetDocumentBoxFn = int32_t(int32_t handle, const uint8_t* box);
using PcFaxHandleFn = int32_t(int32_t handle);  // PcFaxLock, PcFaxUnlock, PcFaxClose

}  // namespace fax

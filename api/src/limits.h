// Fixed widths of printapi, each the buffer size the system reads its value into. A value
// longer than its width is cut (never inside a double-byte character), not overflowed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace printapi {

constexpr int kSettingWidth = 63;      // most QZREPORT.INI texts ([Printer] Device, Port, ...)
constexpr int kPathWidth = 255;        // file names, ports, printer names
constexpr int kOwnVersionWidth = 63;   // [Version] Qzreport
constexpr int kMessageWidth = 255;     // a message text of the messages library
constexpr int kErrorStringSize = 256;  // the caller's buffer of KyGetErrorString
constexpr int kKeyListWidth = 1023;    // key list of a QZRDEFLT.INI section
constexpr int kDebugLevels = 15;

// The log window writes its address once its socket is up; a window that never answers
// must not hang KyInit, so the wait gives up after this long (or when the program ends) and
// the log falls back to message boxes. Generous: a GUI start-up on a loaded machine under
// the sanitizers took longer than 5 s.
constexpr uint32_t kLogWindowWaitMs = 60000;
constexpr uint32_t kLogWindowPollMs = 20;
// How long the alive test waits for the window's answer to a title query.
constexpr uint32_t kLogWindowQueryMs = 300;
// How long one log line may wait for room in the window's queue (only a few datagrams deep).
// A window that lets this pass is taken as hung: later lines wait no more until one gets
// through, so a stalled window costs a job this once, not once per line.
constexpr uint32_t kLogWindowSendMs = 500;

}  // namespace printapi

// Message boxes. With no display (servers, CI) a message box becomes a level-1 log line and
// a syslog entry and answers as if the user had dismissed it; while a window of the window
// layer (platform/window.h) is open, the box is a real one over it.
#pragma once
#include <string>

namespace plat {

enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInfo = 0x40,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6,
             kIdNo = 7 };

int MessageBox(const std::string& text, const std::string& caption, unsigned type);

// While a window of ours is open the window layer shows message boxes itself (null: none).
using MessageBoxHandler = int (*)(const std::string& text, const std::string& caption,
                                  unsigned type);
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace plat

// Message boxes. No display is the rule here (servers, CI): the text becomes a level-1 log
// line and a syslog entry, and the box answers as a dismissed one would. Only while a window
// of ours is open does the window layer show the box for real.
#include "platform/ui.h"

#include <syslog.h>

#include "platform/log.h"
#include "platform/sjis.h"

namespace plat {

namespace {
MessageBoxHandler g_handler = nullptr;
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = handler; }

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  if (g_handler) {
    Log("[MessageBox] " + caption + ": " + text + "\r\n", 1);
    return g_handler(text, caption, type);
  }
  Log("[MessageBox] " + caption + ": " + text + "\r\n", 1);
  int prio = (type & 0xF0) == kMbIconError ? LOG_ERR
             : (type & 0xF0) == kMbIconWarning ? LOG_WARNING : LOG_NOTICE;
  syslog(LOG_USER | prio, "%s: %s", SjisToUtf8(caption).c_str(), SjisToUtf8(text).c_str());
  // Closing a box answers Cancel where it has one; a Yes/No box answers No; Abort/Retry/Ignore
  // answers Abort.
  switch (type & 0xF) {
    case kMbOkCancel:
    case kMbYesNoCancel:
    case kMbRetryCancel: return kIdCancel;
    case kMbYesNo: return kIdNo;
    case kMbAbortRetryIgnore: return kIdAbort;
    default: return kIdOk;
  }
}

}  // namespace plat

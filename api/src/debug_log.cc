// The debug log: reads [Debug] at every KyInit, filters each line by its level, and writes
// it to the log window, a message box or the log file. Lines are written on the caller's
// thread, one at a time (a library's own thread may log while a call runs); the file is
// opened and closed per line so that processes can share it. Every line passes the one
// masking routine (plat::MaskSecrets) before it goes anywhere.
#include "debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "call_gate.h"
#include "abi/error_messages.h"
#include "limits.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "printapi/debug_window.h"
#include "printapi/printapi.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kDebugCaption = "Paxmere Report Debug";

enum OutputKind { kOutNone = 0, kOutWindow = 1, kOutMsgBox = 2, kOutFile = 3 };

// Lives for the process: the level table and output persist until the next KyInit with
// the log on; the time-stamp switch is read once.
struct DebugLogState {
  bool levels[kDebugLevels + 1] = {};
  int mask = 7;
  int output = kOutNone;
  std::string window;  // address of the log window; "" = none
  std::string file;
  int with_dt = -1;  // -1 not read yet
  bool double_quote = true;
  // A headless message box reports itself as a log line; while one is up, lines are
  // dropped so that the box never re-enters the log that raised it.
  bool in_message_box = false;
};

DebugLogState& State() {
  static DebugLogState state;
  return state;
}

// Held while a line is written and while KyInit reads the settings.
std::recursive_mutex& LogLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::string Setting(const char* section, const char* key, int width, const char* def = "") {
  std::vector<char> buf(static_cast<size_t>(width) + 1);
  int n = plat::GetProfileStr(kIni, section, key, def, buf.data(), width + 1);
  return std::string(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
}

bool KeyPresent(const char* section, const char* key) {
  return plat::ProfileValue(kIni, section, key).has_value();
}

// Cuts a trailing CR, then LF, then again CR and LF, each when present.
std::string StripLineEnd(std::string text) {
  for (int round = 0; round < 2; ++round) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!text.empty() && text.back() == '\n') text.pop_back();
  }
  return text;
}

void WriteFileLine(DebugLogState& st, const std::string& text, int level) {
  if (st.with_dt < 0) st.with_dt = plat::GetProfileInt(kIni, "Debug", "WithDT", 0);
  if (st.file.empty()) return;
  std::string path = plat::FindNoCase(plat::WinPathToLocal(st.file));
  // The log holds the caller's field data: created for the user only, and a symbolic link
  // planted under its name is not followed.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;  // the line is lost, as the system does
  std::string line;
  if (st.with_dt) {
    time_t now = time(nullptr);
    struct tm tm_now;
    localtime_r(&now, &tm_now);
    char head[64];
    snprintf(head, sizeof head, "%04d/%02d/%02d %02d:%02d:%02d [%d] ", tm_now.tm_year + 1900,
             tm_now.tm_mon + 1, tm_now.tm_mday, tm_now.tm_hour, tm_now.tm_min, tm_now.tm_sec,
             level);
    line = head + text;
    if (text.empty() || text.back() != '\n') line += "\r\n";
  } else {
    line = text;
  }
  plat::WriteAll(fd, line.data(), line.size());  // a lost log line fails no call
  close(fd);
}

}  // namespace

bool LevelOn(int level) { return level >= 1 && level <= kDebugLevels && State().levels[level]; }
int DebugLevelMask() { return State().mask; }
bool DoubleQuotation() { return State().double_quote; }

bool IsDebugWindowAlive() {
  // The window's address is a socket path, not a handle's number: read at a path's width.
  std::string address = Setting("Debug", "Window", kPathWidth);
  if (address.empty() || address == "0") return false;
  std::string caption = Setting("Debug", "Caption", kSettingWidth, "SQZ");
  std::string title = QueryLogWindowTitle(address);
  if (title.empty()) return false;
  auto starts = [&](const std::string& head) { return title.compare(0, head.size(), head) == 0; };
  // The full-width minus of the first title is its Shift-JIS pair 0x81 0x7C.
  return starts(caption) || starts("Paxmere for Report \x81\x7C Debug Window (32)") ||
         starts("Paxmere for Report - Debug Window (32)");
}

std::string InitDebugLog() {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  DebugLogState& st = State();
  KySession& s = Session();
  if (KeyPresent("Version", "Qzreport"))
    s.expected_own_version = Setting("Version", "Qzreport", kOwnVersionWidth);
  std::string debug_text = Setting("Debug", "Debug", kSettingWidth);
  st.double_quote = Setting("Debug", "DoubleQoutation", kSettingWidth) != "OFF";
  if (!plat::SjisEqualNoCase(debug_text, "ON")) return debug_text;

  std::optional<std::string> level = plat::ProfileValue(kIni, "Debug", "Level");
  st.mask = level ? atoi(Setting("Debug", "Level", kSettingWidth).c_str()) : 7;
  for (int n = 1; n <= kDebugLevels; ++n) st.levels[n] = (st.mask >> (n - 1)) & 1;
  if (KeyPresent("Debug", "FileName")) st.file = Setting("Debug", "FileName", kPathWidth);

  if (!KeyPresent("Debug", "Output")) return debug_text;
  std::string output = Setting("Debug", "Output", kSettingWidth);
  if (plat::SjisEqualNoCase(output, "MsgBox")) st.output = kOutMsgBox;
  if (plat::SjisEqualNoCase(output, "File")) st.output = kOutFile;
  if (!plat::SjisEqualNoCase(output, "Window")) return debug_text;
  st.output = kOutWindow;

  if (IsDebugWindowAlive()) {
    st.window = Setting("Debug", "Window", kPathWidth);
  } else {
    st.window.clear();
    plat::WriteProfileStr(kIni, "Debug", "Window", "");
    int pid = -1;
    int started = StartLogWindow(&pid);
    if (started < 32) {
      std::string text = FormatMessageText(LoadMessage(s.messages, paxmsg::kLogWindowStartMessage),
                                           {"logwindow.EXE", started});
      ShowMessage(text, s.caption, plat::kMbIconError);
      return "";  // the log stays off for this session
    }
    // The window publishes its address once it is up, which on a busy machine takes a
    // while. A window program that ended, or never answers, leaves no address, and lines
    // then go to message boxes.
    uint32_t start = plat::TickCount();
    for (;;) {
      std::string address = Setting("Debug", "Window", kPathWidth);
      if (!address.empty()) {
        st.window = address == "0" ? "" : address;
        break;
      }
      if (!plat::ProgramRunning(pid) || plat::TickCount() - start >= kLogWindowWaitMs) break;
      plat::SleepMs(kLogWindowPollMs);
    }
  }
  if (!st.window.empty()) {
    paxlog::Datagram level_msg;
    level_msg.kind = paxlog::kLevelMask;
    level_msg.w1 = static_cast<uint32_t>(st.mask);
    level_msg.w2 = paxlog::kLevelMagic;
    SendToLogWindow(st.window, paxlog::Encode(level_msg));
  }
  return debug_text;
}

void WriteDebugLog(const char* text, int level) {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  DebugLogState& st = State();
  if (!DebugOn() || !text || !*text || st.in_message_box) return;
  if (level > kDebugLevels || (level >= 1 && !st.levels[level])) return;
  std::string line = plat::MaskSecrets(text);
  if (st.output == kOutFile) {
    WriteFileLine(st, line, level);
    return;
  }
  line = StripLineEnd(line);
  if (st.output == kOutWindow && !st.window.empty()) {
    line.resize(plat::SjisCutLength(line, paxlog::kMaxLineBytes));
    SendToLogWindow(st.window, paxlog::EncodeLogLine(line, level));
    return;
  }
  st.in_message_box = true;
  ShowMessage(line, kDebugCaption, plat::kMbIconError);
  st.in_message_box = false;
}

void LogF(int level, const char* fmt, ...) {
  if (!DebugOn()) return;
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  WriteDebugLog(buf, level);
}

void LogLastError() {
  KySession& s = Session();
  if (!DebugOn() || s.status >= 0 || !LevelOn(1)) return;
  std::string text = ErrorText(s.messages, s.status);
  if (!text.empty()) WriteDebugLog(text.c_str(), 1);
}

}  // namespace printapi

extern "C" PAXMERE_EXPORT void KyDebugPrint(const char* text, int level) {
  // A thread of a library that logs while the print API runs a call on another thread (a
  // drawing thread of the previewer) still gets its line written, under the log's own lock;
  // only the forwarding to a spool server, which shares the call's connection, is left out.
  printapi::CallGate gate;
  // Remote mode with a session forwards the line to the spool server; otherwise it is
  // written here.
  if (gate && text && printapi::RemoteMode()) {
    try {
      if (printapi::KyDebugPrintRemote(plat::MaskSecrets(text).c_str(), level)) return;
    } catch (...) {
    }
  }
  try {
    printapi::WriteDebugLog(text, level);
  } catch (...) {
  }
}

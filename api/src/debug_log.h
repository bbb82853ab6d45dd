// The debug log of printapi: the [Debug] settings, the level mask, and the three outputs
// (log window, message box, file). KyDebugPrint is its export for back-ends and libraries.
#pragma once
#include <string>

namespace printapi {

// Reads [Debug] (and [Version] Qzreport) at KyInit; returns the [Debug] Debug text.
std::string InitDebugLog();
// Writes one line when the debug flag is on and level is on in the mask.
void WriteDebugLog(const char* text, int level);
// printf-style line, formatted only when the debug flag is on.
void LogF(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

bool LevelOn(int level);  // level 1..15 set in the mask
int DebugLevelMask();
bool DoubleQuotation();

// The log window of [Debug] Window answers a title query with one of the known titles.
bool IsDebugWindowAlive();

// The channel to the log window (debug_window.cc).
bool SendToLogWindow(const std::string& address, const std::string& datagram);
// The window's title, "" when nothing answers within the query time.
std::string QueryLogWindowTitle(const std::string& address);
// Starts the log window program; a result below 32 is a failure, as the system's start
// call answers (2: the program is not there). *pid is the started program's.
int StartLogWindow(int* pid);

}  // namespace printapi

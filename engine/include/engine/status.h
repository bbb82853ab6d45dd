// The engine's status word and its first-failure rule, shared by every engine file.
#pragma once
#include <string>

namespace engine {

// Keeps code as the engine status when the status is still 0 (the first failure of a call
// wins) and logs the message text of code, then detail, at level 1 when [Debug] Debug is ON.
void SetErrStatus(int code, const char* detail);
int EngineStatus();
// The detail given with the status when the status is still code, else "".
const char* EngineStatusDetail(int code);
void ResetEngineStatus();

// Writes an engine log line through KyDebugPrint, only while the trace level (DBGM) is not 0.
void EngineLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The writers' command traces: bit 4 of the last DBGM value.
bool WriterTraceOn();

// A command text as the log may show it: the value of "/{XATR JobPassword ...}/" (the job
// ticket's password) becomes asterisks; every other text is returned unchanged.
std::string LoggableCommand(const std::string& line);

}  // namespace engine

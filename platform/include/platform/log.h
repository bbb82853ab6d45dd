// The platform's own log lines go to the one sink of the system, KyDebugPrint, when the
// process has it; tests can install their own sink.
#pragma once
#include <string>
#include <string_view>

namespace plat {

using LogSink = void (*)(const char* text, int level);
void SetLogSink(LogSink sink);  // null restores the default
void Log(const std::string& text, int level);

// The line as it may be logged: the value of a job ticket's password ("/{XATR JobPassword
// value}/", any case, blanks, tabs or commas around the item) becomes "********". The one
// masking routine of the system: the log sink runs every line through it.
std::string MaskSecrets(std::string_view line);

}  // namespace plat

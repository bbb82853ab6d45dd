// The platform's own log lines go to the one sink of the system, KyDebugPrint, when the
// process has it; tests can install their own sink.
#pragma once
#include <string>

namespace plat {

using LogSink = void (*)(const char* text, int level);
void SetLogSink(LogSink sink);  // null restores the default
void Log(const std::string& text, int level);

}  // namespace plat

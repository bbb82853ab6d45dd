// The platform's log lines go to KyDebugPrint when the process has it (printapi linked or
// loaded globally), or to a sink a test installs.
#include "platform/log.h"

#include <dlfcn.h>

#include <atomic>

namespace plat {
namespace {
std::atomic<LogSink> g_sink{nullptr};

LogSink DefaultSink() {
  static LogSink sink = reinterpret_cast<LogSink>(dlsym(RTLD_DEFAULT, "KyDebugPrint"));
  return sink;
}
}  // namespace

void SetLogSink(LogSink sink) { g_sink = sink; }

void Log(const std::string& text, int level) {
  LogSink sink = g_sink.load();
  if (!sink) sink = DefaultSink();
  if (sink) sink(text.c_str(), level);
}

}  // namespace plat

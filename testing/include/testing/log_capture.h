// The engine's level-5 log lines a writer test captures while debug logging is on (the
// writers' command traces with it), each
// followed by "|", read back as UTF-8 by an independent codec (Python's cp932): the writers'
// log texts are Shift-JIS.
#pragma once

#include <string>

#include "engine/engine.h"
#include "testing/tools.h"

namespace paxtest {

inline std::string& CapturedLog() {
  static std::string log;
  return log;
}

inline void CaptureLogLine(const char* text, int level) {
  if (level == 5) CapturedLog() += std::string(text) + "|";
}

// The lines that run() logs, as UTF-8; the codec's failure when they are not code page 932.
template <class F>
ToolResult Cp932LogOf(F run) {
  CapturedLog().clear();
  engine::SetEngineLogSink(CaptureLogLine);
  engine::State().trace_level = 5 | 16;  // 16: the writers' command traces
  run();
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  return RunTool(
      {"python3", "-c",
       "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('cp932').encode())"},
      CapturedLog());
}

}  // namespace paxtest

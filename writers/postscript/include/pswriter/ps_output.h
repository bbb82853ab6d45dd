// What every piece of the PostScript writer shares: where finished lines go and the few services of
// the form engine that the pieces call (log switch, status). The pieces take these as parameters,
// so the binding to the engine's writer interface is a thin adapter that installs the hooks and
// forwards lines to the engine's line sink.
#pragma once
#include <string>
#include <string_view>

#include "writercommon/format.h"

namespace ps {

// Number texts come from the writers' shared formatter (locale-independent).
using wc::Fmt;

// Receives one line as the writer hands it over: the text without its CR LF (the sink adds
// it). A text may itself hold CR LF pairs; it is still one hand-over.
class PsLineOut {
 public:
  virtual ~PsLineOut() = default;
  virtual void Line(std::string_view text) = 0;
};

// Collects the bytes a sink would pass on: each line followed by CR LF.
class PsTextOut : public PsLineOut {
 public:
  void Line(std::string_view text) override {
    text_.append(text);
    text_.append("\r\n");
  }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// The engine services the writer uses. Defaults: logging off, statuses dropped, log lines to
// the platform log (which reaches KyDebugPrint in a process that has it).
struct PsHost {
  bool (*debugOn)() = nullptr;                         // the engine's debug-logging switch
  void (*log)(const char* text, int level) = nullptr;  // KyDebugPrint
  void (*setErrStatus)(int status) = nullptr;          // SetErrStatus
};
void SetPsHost(const PsHost& host);
bool PsDebugOn();
// Logs only while the debug switch is on.
void PsLog(const std::string& text, int level);
void PsSetErrStatus(int status);

}  // namespace ps

// A private X display for a test: Xvfb started with -displayfd (it picks a free display
// number and tells it), stopped with the fixture. Outside tools of the test (xdotool,
// ImageMagick's import) reach it through DISPLAY, which the caller sets for them.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/tools.h"

namespace paxtest {

class XDisplay {
 public:
  // A screen of width x height at 24 bits. ok() is false when Xvfb is missing or did not
  // answer within a few seconds.
  XDisplay(int width = 1024, int height = 768);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// xdotool with args, bounded: a --sync that never sees its event must not hang the test.
ToolResult Xdo(const std::vector<std::string>& args);
// The first mapped window whose name holds text (UTF-8), "" for none. A window is found by
// name before it is mapped; keys sent to it then are lost.
std::string VisibleWindow(const std::string& text);
// Polls until done() holds, every poll_ms, for at most limit_ms (bounds for a loaded machine
// under the sanitizers; a passing run never reaches them); false when the bound passed.
// PAXMERE_TEST_WAIT_SCALE stretches the bound for slower builds (scripts/tsan sets it).
bool WaitUntil(const std::function<bool()>& done, int limit_ms, int poll_ms);

}  // namespace paxtest

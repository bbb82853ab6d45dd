// Feeds arbitrary lines to from1A, with and without the interpreter's own state changed by
// earlier lines: no crash, no read past a buffer, whatever the text.
#include <string>

#include "engine/engine.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t from = 0;
  while (from <= input.size()) {
    size_t end = input.find('\n', from);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(from, end - from + 1);
    engine::From1A(static_cast<int>(line.size()), line.data());
    from = end + 1;
  }
  engine::ResetEngineState();
  return 0;
}

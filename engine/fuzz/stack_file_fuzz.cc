// Fuzz target of the stack files (the pages of stack mode, read back by "/{STKP}/"): any bytes
// as a stack file. No crash, no read past a buffer, and every text read back is written and
// read again unchanged, so a page printed from the stack holds what was stored.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/stack.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = engine::DecodeStackFile(bytes);
  std::string again;
  for (const std::string& line : lines) again += engine::EncodeStackLine(line);
  if (engine::DecodeStackFile(again) != lines) std::abort();
  return 0;
}

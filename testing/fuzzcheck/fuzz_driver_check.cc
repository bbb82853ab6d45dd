// A fuzz target with planted faults, for the driver's own test (saves_input.cmake): an input
// that begins with "UB" overflows a signed int (an UndefinedBehaviorSanitizer report), one that
// begins with "HEAP" reads past a block (an AddressSanitizer report); any other input is fine.
#include <climits>
#include <cstring>
#include <vector>

#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 2 && memcmp(data, "UB", 2) == 0) {
    volatile int big = INT_MAX;
    volatile int sum = big + static_cast<int>(size);
    return sum == 0;
  }
  if (size >= 4 && memcmp(data, "HEAP", 4) == 0) {
    std::vector<uint8_t> block(data, data + size);
    volatile uint8_t past = block.data()[size + 8];
    return past;
  }
  return 0;
}

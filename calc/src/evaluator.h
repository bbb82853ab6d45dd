// The stack machine that runs compiled code.
#pragma once
#include "core.h"

namespace fcl {

// Runs code (length from its header, at most `avail` bytes readable) and writes the result
// value into result (a buffer of at least kMaxResultValue bytes). On failure result holds the
// empty value of the code's result type.
uint16_t Execute(const uint8_t* code, size_t avail, uint8_t* result);

}  // namespace fcl

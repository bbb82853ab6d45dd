// A fuzz target defines this function; the driver of testing/ feeds it every seed file,
// then random mutations of them for a bounded time (no crash, leak or overflow under ASan).
// The same source also builds as a libFuzzer target with clang.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

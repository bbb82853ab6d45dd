// The field data slots: one slot record per field occurrence, in two parallel arrays (input
// and output). The writers, the formula pass, printapi's preview replay and the
// print-manager reprint read them by address.
#pragma once
#include <cstdint>

namespace engine {

struct FieldSlot {
  char* str;            // the slot's text, zero-terminated, at most MaxFieldLen bytes
  int32_t ResultExist;  // output: the slot holds a calculation result
  double Value;         // output: the numeric result of the calculation pass
  int32_t NextInput;    // input, sequence mode: the input slot of the next data line
  int32_t AttrCount;    // output: attribute entries
  char (*Attrs)[256];   // output: "%d=%s\n" entries
  int32_t Replay;       // not read by the engine; copied by the preview replay
};
static_assert(sizeof(FieldSlot) == 48);

}  // namespace engine

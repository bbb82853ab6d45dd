// The six number kinds as tables of raw operations; num_api.cc puts the flat interface on
// top of them.
#pragma once
#include <cstddef>

#include "numlib/numlib.h"

namespace numlib {

extern const NumKind kDoubleKind;    // kind 0
extern const NumKind kExtendedKind;  // kind 1
extern const NumKind kInt64Kind;     // kind 2
extern const NumKind kFixedKind;     // kind 3
extern const NumKind kFixed2Kind;    // kind 4
extern const NumKind kDecimalKind;   // kind 5

// Length of the number at the start of text: blanks, a sign, digits, "." and digits, and "E"
// or "e" with a sign and digits (only when a digit follows). Texts hold no digit when the
// extent has none.
size_t NumberExtent(const char* text);

}  // namespace numlib

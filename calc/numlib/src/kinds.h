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

// The decimal kind's NumToStr and NumFromStr, for the flat interface: the text written with
// the NumToStr rules applied as it is written, and a digits-lost log line that quotes only the
// number's extent. The formula library makes these calls at every step, so neither makes a
// copy of the text.
char* DecimalToStr(const void* x, char* buf, int width, int decimals);
int DecimalFromStr(void* x, const char* text);

// Length of the number at the start of text: blanks, a sign, digits, "." and digits, and "E"
// or "e" with a sign and digits (only when a digit follows). Texts hold no digit when the
// extent has none.
size_t NumberExtent(const char* text);

}  // namespace numlib

// The limits numlib fixes, each with its reason, in one place.
#pragma once
#include "numlib/numlib.h"

namespace numlib {

// A DecimalNumber holds ten base-10000 groups: 40 digits aligned on groups of four, so 37 to
// 40 significant digits depending on where the first digit falls in its group.
constexpr int kGroups = 10;
constexpr int kBase = 10000;
// Products of two ten-group numbers need twenty groups before they are cut back to ten; the
// long division aligns its operands (at most eleven groups) in the same room.
constexpr int kWideGroups = 20;
// Exponent is one signed byte. A result whose exponent would fall below the minimum loses its
// lowest groups (truncation toward zero, as everywhere else); one above the maximum becomes
// the largest value of its sign, which is nearer than anything else the bytes can hold.
constexpr int kMinExponent = -128;
constexpr int kMaxExponent = 127;
// An exponent written in a text is read up to this size and saturated beyond it: anything
// past 4 x 128 groups plus 40 digits is outside the representation either way, and the cap
// keeps exponent sums in int.
constexpr int kMaxTextExponent = 100000;
// Texts, their NUL included (see NUM_TEXT_MAX).
constexpr int kTextMax = NUM_TEXT_MAX;
// A text quoted in a log line is cut to this length so a long input cannot flood the log.
constexpr int kLogQuoteMax = 64;

}  // namespace numlib

// The exact decimal expansion of a double, and the rounding rule of number texts.
//
// Number texts (STR, PAGE, debug texts) round to d decimals half away from zero on the exact
// binary value: 2.5 -> 3, -2.5 -> -3, 0.125 -> 0.13 (0.125 is exact in binary), and
// 1.005 -> 1.00 (its binary value is just below 1.005). No C library conversion is involved,
// so the digits do not depend on the C library. ROUND scales in doubles (double_model.cc).
#pragma once
#include <string>

namespace fcl {

struct ExactDecimal {
  bool negative = false;
  bool finite = true;
  std::string integer;   // without leading zeros ("" for |x| < 1)
  std::string fraction;  // every digit of the fraction, without trailing zeros
};

ExactDecimal Expand(double x);

// Integer digits (at least "0") and exactly d fraction digits of x rounded half away from
// zero; sets all_zero when every digit is 0.
void RoundedDigits(double x, int d, std::string& integer, std::string& fraction, bool& all_zero);

// Locale-independent text-to-double of a decimal number (leading blanks, sign, digits, one
// point, exponent); hexadecimal, "inf" and "nan" read as 0.
double TextToDouble(const char* text);

}  // namespace fcl

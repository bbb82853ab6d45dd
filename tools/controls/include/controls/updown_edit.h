// The numeric edit of the settings program and the log window, apart from any toolkit: which
// texts are numbers, which typed characters pass, the text that a text holding no number falls
// back to, and one step of the spin button. Every text the edit writes (a step, the fallback)
// is in the edit's format, so a shift edit of format "%.1f" never shows "1" for "1.0".
//
// Numbers are read and written with "." whatever the locale: the texts go into settings files.
#pragma once
#include <string>
#include <string_view>

namespace controls {

struct UpDownRules {
  int min = 0;               // a step down happens only above this value
  int max = 100;             // a step up happens only below this value
  double increment = 1;      // one step
  double default_value = 0;  // what a text that is no number falls back to
  // One floating-point conversion with optional flags, width and precision, and literal text
  // around it ("%.1f"); empty, or any other format, writes the shortest decimal form.
  std::string format;
};

// A decimal number with an optional sign, fraction and exponent, and nothing else (no blanks,
// no hexadecimal, no infinity).
bool IsUpDownNumber(std::string_view text);
// Its value; 0 for a text that is no number.
double UpDownValue(std::string_view text);
// A typed character the edit takes: a digit, "+", "-", the decimal point, or a control
// character other than carriage return.
bool UpDownAcceptsChar(unsigned char c);
// A value as the edit writes it: in its format, or in the shortest decimal form (15 digits).
std::string FormatUpDown(const UpDownRules& rules, double value);
// The default value as the edit writes it.
std::string UpDownDefaultText(const UpDownRules& rules);
// The text itself when it is a number, else the default text.
std::string UpDownFallback(const UpDownRules& rules, std::string_view text);
// One step up (only below max) or down (only above min), written in the edit's format. The
// bound is tested before the step, so a value may pass it by less than one step. A text that
// is no number comes back unchanged.
std::string UpDownStep(const UpDownRules& rules, std::string_view text, bool up);

}  // namespace controls

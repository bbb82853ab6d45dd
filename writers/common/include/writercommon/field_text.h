// The longest text of one field occurrence that a page printer's writer lays out: longer texts
// are cut on a copy, never inside a double-byte character, so a cut text never ends in half a
// character that the printer would draw as a stray glyph or take for a command byte.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace wc {

constexpr size_t kFieldTextMax = 512;

// At most kFieldTextMax bytes of text, ending on a character boundary.
std::string CutFieldText(std::string_view text);

// The text as a writer may send it as character data: the zero-terminated text in `room`
// bytes, cut as CutFieldText cuts it and blanked as BlankUnsendable blanks it.
std::string SendableFieldText(const char* text, size_t room);

// In place: every byte below 0x20 and 0x7F outside a double-byte character (ESC in data would
// start a command), the bytes the code page leaves unused (0x80, 0xA0, 0xFD..0xFF) and a lead
// byte at the end or before a control byte become blanks (the control byte too); any other
// byte after a lead byte stays its trail byte. The length stays, so the text keeps the cells
// it was laid out in.
void BlankUnsendable(std::string* text);

}  // namespace wc

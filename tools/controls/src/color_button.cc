// The colour button's caption place and shades (see color_button.h).
#include "controls/color_button.h"

#include <algorithm>

namespace controls {

// Pure arithmetic for drawing the button: the caption's top left corner, the lighter and darker
// shades of a face colour, and the caption parted from its "&" mark. The functions share no state,
// so they can be called in any order.
CaptionPlace ColorButtonCaptionAt(CaptionAlign align, int width, int height, int text_width,
                                  int text_height, int spacing) {
  const int b = kColorButtonBevel + std::max(spacing, 0);
  // The enumerators must stay in row-by-row order: value 5 gives column 2 and row 1, the right end
  // of the middle row.
  const int column = static_cast<int>(align) % 3, row = static_cast<int>(align) / 3;
  auto at = [b](int part, int size, int text) {
    if (part == 0) return b;
    if (part == 1) return b + (size - 2 * b - text) / 2;
    return size - b - text;
  };
  return {at(column, width, text_width), at(row, height, text_height)};
}

namespace {
uint8_t Up(uint8_t c) { return static_cast<uint8_t>(std::min(c + 64, 255)); }
uint8_t Down(uint8_t c) { return static_cast<uint8_t>(std::max(c - 64, 0)); }
}  // namespace

ButtonRgb ColorButtonLightShade(ButtonRgb f) { return {Up(f.r), Up(f.g), Up(f.b)}; }
ButtonRgb ColorButtonDarkShade(ButtonRgb f) { return {Down(f.r), Down(f.g), Down(f.b)}; }

ButtonCaption ColorButtonCaption(std::string_view caption) {
  ButtonCaption out;
  size_t amp = caption.find('&');
  if (amp == std::string_view::npos) {
    out.text = caption;
    return out;
  }
  out.text = std::string(caption.substr(0, amp)) + std::string(caption.substr(amp + 1));
  if (amp + 1 < caption.size()) {
    // One UTF-8 character: its lead byte tells its length.
    unsigned char c = static_cast<unsigned char>(caption[amp + 1]);
    size_t n = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 1;
    out.accel_at = amp;
    // A character cut short at the end must not reach past the text: a three-byte lead with
    // nothing after it marks 1 byte.
    out.accel_bytes = std::min(n, out.text.size() - amp);
  }
  return out;
}

}  // namespace controls

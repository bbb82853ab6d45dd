// The colour button of the settings program, apart from any toolkit: a push button whose face
// is painted in a colour of choice with its caption on it. This fixes where the caption goes
// and how a disabled button embosses it in two shades of the face; the window draws the bevel
// and the focus (any 3-D button look serves), the face and the text.
//
// No button of the settings program carries a picture, so the picture's placement is not built.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace controls {

enum class CaptionAlign {
  kTopLeft,
  kTopCenter,
  kTopRight,
  kMiddleLeft,
  kMiddleCenter,
  kMiddleRight,
  kBottomLeft,
  kBottomCenter,
  kBottomRight,
};

struct ButtonRgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const ButtonRgb&) const = default;
};

constexpr int kColorButtonBevel = 1;
constexpr int kColorButtonSpacing = 2;  // the margin inside the bevel at creation

// Where a caption of text_width x text_height starts on a button of width x height. The
// margin is the bevel plus the spacing (a negative spacing counts as 0): the left and top
// column and row start at the margin, the centre ones at margin + (size - 2 margin - text) / 2
// (whole pixels, truncated), the right and bottom ones end at size - margin.
struct CaptionPlace {
  int x = 0, y = 0;
  bool operator==(const CaptionPlace&) const = default;
};
CaptionPlace ColorButtonCaptionAt(CaptionAlign align, int width, int height, int text_width,
                                  int text_height, int spacing = kColorButtonSpacing);

// A disabled button draws its caption first one pixel right and down in the light shade
// (each of red, green and blue + 64, at most 255), then in place in the dark one (- 64, at
// least 0).
ButtonRgb ColorButtonLightShade(ButtonRgb face);
ButtonRgb ColorButtonDarkShade(ButtonRgb face);

// The caption as drawn: its first "&" removed; the accelerator is the character behind it
// (its bytes in the drawn text), none for a caption without "&" or with "&" last. The text is
// UTF-8, as the window draws it.
struct ButtonCaption {
  std::string text;
  size_t accel_at = std::string::npos;  // byte offset in text
  size_t accel_bytes = 0;
};
ButtonCaption ColorButtonCaption(std::string_view caption);

}  // namespace controls

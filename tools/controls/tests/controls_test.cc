// The shared small controls without a display: the numeric edit's numbers, steps in the
// edit's format, fallback texts and typed characters; the gradient panel's band colours and
// places, with the arithmetic in the comments; the colour button's caption places and shades.
#include <gtest/gtest.h>

#include "controls/color_button.h"
#include "controls/gradient.h"
#include "controls/updown_edit.h"

namespace {

using namespace controls;

// The settings program's shift edits, an edit of its defaults, and the log window's font size.
const UpDownRules kShift{-100000, 100000, 0.1, 0, "%.1f"};
const UpDownRules kPlain{};
const UpDownRules kFontSize{1, 96, 1, 1, ""};

TEST(UpDownEdit, StepsInTheEditsFormat) {
  struct Case {
    const char* name;
    const UpDownRules& rules;
    const char* text;
    bool up;
    const char* want;
  };
  const Case cases[] = {
      {"bound tested before the step", kPlain, "99.5", true, "100.5"},
      {"and then no further", kPlain, "100.5", true, "100.5"},
      {"no step down at the minimum", kPlain, "0", false, "0"},
      {"shortest form", kPlain, "2.5", false, "1.5"},
      {"a step of ten", UpDownRules{0, 50, 10, 0, ""}, "40", true, "50"},
      {"no number stays", kPlain, "abc", true, "abc"},
      {"format: 0.0 up", kShift, "0.0", true, "0.1"},
      {"format: a whole value keeps its fraction", kShift, "0.9", true, "1.0"},
      {"format: down to zero", kShift, "0.1", false, "0.0"},
      {"format: below zero", kShift, "-0.1", false, "-0.2"},
      {"format: a typed whole number", kShift, "3", true, "3.1"},
      {"font size up", kFontSize, "9", true, "10"},
      {"font size at its top", kFontSize, "96", true, "96"},
      {"font size at its bottom", kFontSize, "1", false, "1"},
      {"format with text around it", UpDownRules{0, 100, 0.5, 0, "%.2f mm"}, "1", true, "1.50 mm"},
  };
  for (const Case& c : cases) EXPECT_EQ(UpDownStep(c.rules, c.text, c.up), c.want) << c.name;
}

TEST(UpDownEdit, FallsBackToTheDefaultInTheFormat) {
  EXPECT_EQ(UpDownFallback(kShift, ""), "0.0");
  EXPECT_EQ(UpDownFallback(kShift, "-"), "0.0");
  EXPECT_EQ(UpDownFallback(kShift, "2.25"), "2.25") << "a number stays as typed";
  EXPECT_EQ(UpDownFallback(kFontSize, ""), "1");
  EXPECT_EQ(UpDownFallback(kPlain, "1-2"), "0");
  // A format that is not one floating-point conversion is never handed to the formatter.
  for (const char* bad : {"%d", "%s", "%.1f%n", "%.1f %.1f", "%*.1f", "no conversion", "%.123f"})
    EXPECT_EQ(UpDownDefaultText(UpDownRules{0, 100, 1, 2.5, bad}), "2.5") << bad;
  EXPECT_EQ(UpDownDefaultText(UpDownRules{0, 100, 1, 2.5, "%%%.1f"}), "%2.5");
}

TEST(UpDownEdit, NumbersAndTypedCharacters) {
  for (const char* good : {"0", "-13", "+5", "2.5", ".5", "5.", "1e3", "-0.0"})
    EXPECT_TRUE(IsUpDownNumber(good)) << good;
  for (const char* bad : {"", "-", "+", ".", "+-5", "--5", "1x", " 1", "1 ", "nan", "inf",
                          "0x10", "1e999", "1-2", "9a"})
    EXPECT_FALSE(IsUpDownNumber(bad)) << bad;
  EXPECT_EQ(UpDownValue("+5"), 5);
  EXPECT_EQ(UpDownValue("abc"), 0);
  for (unsigned char c : {'0', '9', '+', '-', '.', '\b', '\x1f'})
    EXPECT_TRUE(UpDownAcceptsChar(c)) << int(c);
  for (unsigned char c : {'a', 'e', ',', ' ', '\r'}) EXPECT_FALSE(UpDownAcceptsChar(c)) << int(c);
}

// The settings window's header strips: grey (128) to silver (192), so each entry moves by
// 64 / 255 = 0.25098. Entry 3 is 128.753 and entry 254 is 191.749: rounding would paint both one
// level too high.
TEST(Gradient, BandColoursAreTruncatedRunningSums) {
  auto grey = GradientColors({128, 128, 128}, {192, 192, 192});
  struct Row {
    int i, want;
  } rows[] = {{0, 128}, {1, 128}, {3, 128}, {4, 129}, {128, 160}, {254, 191}, {255, 192}};
  for (const Row& r : rows) {
    EXPECT_EQ(grey[static_cast<size_t>(r.i)], (GradientColor{uint8_t(r.want), uint8_t(r.want), uint8_t(r.want)}))
        << "entry " << r.i;
  }
  // Downwards and per channel: 255 to 0 moves by 1 (entry 1: 254); green 128 to 255 by 0.498.
  auto down = GradientColors({255, 128, 0}, {0, 255, 0});
  EXPECT_EQ(down[1], (GradientColor{254, 128, 0}));
  EXPECT_EQ(down[2], (GradientColor{253, 128, 0}));
  EXPECT_EQ(down[3], (GradientColor{252, 129, 0}));
  for (size_t i = 1; i < 256; ++i) EXPECT_LE(grey[i - 1].r, grey[i].r) << i;
}

// 421 pixels: step = 421 / 255 = 1.65098, bands 2 wide; band 2 starts at trunc(1.65) = 1 and
// band 255 at trunc(1.65098 * 254) = 419, so the last band ends on the edge.
TEST(Gradient, BandsCoverThePanel) {
  EXPECT_EQ(GradientBandAt(0, 421).start, 0);
  EXPECT_EQ(GradientBandAt(1, 421).start, 0);
  EXPECT_EQ(GradientBandAt(2, 421).start, 1);
  EXPECT_EQ(GradientBandAt(255, 421).start, 419);
  EXPECT_EQ(GradientBandAt(255, 421).size, 2);
  // A bevel's inset of 2 on a 100-pixel panel: step = 96 / 255, bands 1 wide from 2.
  EXPECT_EQ(GradientBandAt(0, 100, 2).start, 2);
  EXPECT_EQ(GradientBandAt(255, 100, 2).start, 2 + 95);
  for (int length : {40, 255, 421, 1000}) {
    std::vector<bool> painted(static_cast<size_t>(length));
    for (int i = 0; i < 256; ++i) {
      GradientBand b = GradientBandAt(i, length);
      for (int x = b.start; x < b.start + b.size && x < length; ++x) painted[static_cast<size_t>(x)] = true;
    }
    EXPECT_EQ(std::count(painted.begin(), painted.end(), false), 0) << length;
  }
}

// A 75 x 25 button (its size at creation) with a caption 31 x 12 and the spacing of 2: the
// margin is bevel 1 + 2 = 3, the centre column 3 + (75 - 6 - 31) / 2 = 22, the middle row
// 3 + (25 - 6 - 12) / 2 = 6, the right column 75 - 3 - 31 = 41, the bottom row 25 - 3 - 12 = 10.
TEST(ColorButton, CaptionInNinePlaces) {
  struct Case {
    CaptionAlign align;
    int spacing;
    CaptionPlace want;
  };
  const Case cases[] = {
      {CaptionAlign::kTopLeft, 2, {3, 3}},        {CaptionAlign::kTopCenter, 2, {22, 3}},
      {CaptionAlign::kTopRight, 2, {41, 3}},      {CaptionAlign::kMiddleLeft, 2, {3, 6}},
      {CaptionAlign::kMiddleCenter, 2, {22, 6}},  {CaptionAlign::kMiddleRight, 2, {41, 6}},
      {CaptionAlign::kBottomLeft, 2, {3, 10}},    {CaptionAlign::kBottomCenter, 2, {22, 10}},
      {CaptionAlign::kBottomRight, 2, {41, 10}},
      // A negative spacing counts as 0: the margin is the bevel alone.
      {CaptionAlign::kTopLeft, -5, {1, 1}},       {CaptionAlign::kBottomRight, -5, {43, 12}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorButtonCaptionAt(c.align, 75, 25, 31, 12, c.spacing), c.want)
        << static_cast<int>(c.align) << " spacing " << c.spacing;
  // A caption wider than the button starts left of the margin in the centre column:
  // 3 + (75 - 6 - 80) / 2 = 3 - 5 = -2 (the division truncates towards zero).
  EXPECT_EQ(ColorButtonCaptionAt(CaptionAlign::kMiddleCenter, 75, 25, 80, 12).x, -2);
}

// The embossed caption of a disabled button: + 64 and - 64 per channel, held to 0 .. 255.
TEST(ColorButton, DisabledShadesAndAccelerator) {
  EXPECT_EQ(ColorButtonLightShade({0, 255, 0}), (ButtonRgb{64, 255, 64}));
  EXPECT_EQ(ColorButtonDarkShade({0, 255, 0}), (ButtonRgb{0, 191, 0}));
  EXPECT_EQ(ColorButtonLightShade({200, 191, 192}), (ButtonRgb{255, 255, 255}));
  EXPECT_EQ(ColorButtonDarkShade({63, 64, 65}), (ButtonRgb{0, 0, 1}));
  struct Case {
    const char* caption;
    const char* text;
    size_t at, bytes;
  };
  const Case cases[] = {
      {"Color", "Color", std::string::npos, 0},
      {"&Color", "Color", 0, 1},
      {"Co&lor", "Color", 2, 1},
      {"Color&", "Color", std::string::npos, 0},
      {"a&&b", "a&b", 1, 1},                        // only the first "&" goes
      {"\xE7\xB7\x9A&\xE8\x89\xB2", "\xE7\xB7\x9A\xE8\x89\xB2", 3, 3},  // a whole character
  };
  for (const Case& c : cases) {
    ButtonCaption got = ColorButtonCaption(c.caption);
    EXPECT_EQ(got.text, c.text) << c.caption;
    EXPECT_EQ(got.accel_at, c.at) << c.caption;
    EXPECT_EQ(got.accel_bytes, c.bytes) << c.caption;
  }
}

}  // namespace

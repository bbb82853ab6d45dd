// The glyphs of a 1-bit page, each drawn once by cairo and then copied onto the page by us,
// and which glyph each character took in each font.
//
// cairo composites a glyph onto the page through pixman's general path, a fixed cost of
// several microseconds for every text however short, and a page of the character method has
// over a thousand texts. A glyph's image depends only on its scaled font (face, size, turn and
// options) and its index, and cairo puts it at the glyph's device origin rounded to a whole
// pixel (floor(x + 0.5)); so the image cairo draws for the glyph at a whole-pixel origin,
// copied to the rounded origin of each later use, gives the pixels cairo would.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"

namespace plat {

struct GlyphImage {
  static constexpr int kChunk = 56;  // pixels of a word: shifted by up to 7 it still fits
  int dx = 0, dy = 0;  // its top-left pixel from the rounded origin
  int w = 0, h = 0;
  int chunks = 0;  // words a row
  // h rows of `chunks` words; bit i of word c is pixel c * kChunk + i, set where the glyph
  // sets a pixel.
  std::vector<uint64_t> bits;
};

// A character's glyph in a font, and its advance in the text's user space.
struct CharGlyph {
  unsigned long index = 0;
  double advance = 0;
};

class GlyphCache {
 public:
  GlyphCache() = default;
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;
  ~GlyphCache();
  // The image of glyph `index` of `font`; null when cairo could not draw it.
  const GlyphImage* Get(cairo_scaled_font_t* font, unsigned long index);
  // The glyph a character (its Shift-JIS code) took in font, null until RememberChar told it.
  const CharGlyph* Char(cairo_scaled_font_t* font, uint32_t code);
  void RememberChar(cairo_scaled_font_t* font, uint32_t code, CharGlyph glyph);
  // The characters of a font known so far (null: none); good until the next RememberChar or Get.
  const std::unordered_map<uint32_t, CharGlyph>* CharsOf(cairo_scaled_font_t* font) const {
    auto known = fonts_.find(font);
    return known == fonts_.end() ? nullptr : &known->second.chars;
  }
  // The scaled font and ascent the last text of a logical font took (held), so the next text
  // of that font needs no font set-up; false for another font.
  bool KnownFont(const LogFont& font, cairo_scaled_font_t** scaled, double* ascent) const;
  void RememberFont(const LogFont& font, cairo_scaled_font_t* scaled, double ascent);

 private:
  struct Font {
    std::unordered_map<unsigned long, GlyphImage> images;
    std::unordered_map<uint32_t, CharGlyph> chars;
  };
  Font& Of(cairo_scaled_font_t* font);
  // Past this many bytes of images every font is dropped and drawn again as it comes.
  static constexpr size_t kMaxBytes = size_t{16} << 20;
  void Clear();
  // Each font is held (referenced) while it is a key, so its address names only it.
  std::unordered_map<cairo_scaled_font_t*, Font> fonts_;
  size_t bytes_ = 0;
  LogFont last_font_;
  cairo_scaled_font_t* last_scaled_ = nullptr;  // referenced
  double last_ascent_ = 0;
};

}  // namespace plat

// The fonts of the human-readable text: a face name of the system (Shift-JIS, such as
// "ＭＳ ゴシック") is matched through fontconfig, with the alias file the library ships
// mapping the system's names to the Japanese fonts installed here, and glyphs come from
// FreeType as 1-bit bitmaps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace barlib {

struct Glyph {
  int width = 0;  // bitmap columns
  int rows = 0;
  int left = 0;               // offset of the bitmap from the cell's left edge
  int top = 0;                // offset of the bitmap's first row below the cell's top
  int advance = 0;            // horizontal advance in dots
  std::vector<uint8_t> bits;  // rows of ceil(width / 8) bytes, set bits are ink, MSB first
};

// A face at one cell size: height h (cell, ascent plus descent) and character width v.
class FontRun {
 public:
  // face_sjis may be null or empty (the default Gothic face). False when no font can be
  // loaded, or the size is not drawable; the run then draws nothing.
  bool Select(const char* face_sjis, int height, int width);
  // Null for a character the font cannot draw (controls, no font).
  const Glyph* Get(unsigned char c);
  // Advance of c, or the cell width when the font cannot say.
  int Advance(unsigned char c);

 private:
  void* face_ = nullptr;  // FT_Face, owned by the font cache
  int height_ = 0;
  int width_ = 0;
  int x_ppem_ = 0;
  int y_ppem_ = 0;
  int ascent_ = 0;
};

// Where the alias file is looked for: share/paxmere beside the library's lib/paxmere.
std::string FontConfigFile();

}  // namespace barlib

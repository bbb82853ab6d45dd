// Characters the serial dot printers have no font for (user-defined and IBM-extension
// characters, vertical symbols in vertical writing) drawn as 24 x 24 glyphs by the system
// itself and printed as a downloaded user character or as a bit image; the glyph drawing
// ([Dot Gaiji] placement, GaijiDebug dumps) is shared with the other dot writers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dotimpact {

// What the text output tells the glyph output about the character in hand.
struct GlyphState {
  bool vertical = false;         // vertical character mode (one character of a vertical text)
  bool vertical_symbol = false;  // a single-byte character printed as a vertical symbol
  bool field_kanji = false;      // the field's text holds double-byte characters
  int pos_x = 0;                 // the head's x of the character's item (PC-PR201's ESC F)
  int current_code = 0;          // Shift-JIS code of the character
  // The code downloaded last, and the rule-cell download count it was made under; 0: none.
  int last_code = 0;
  unsigned rule_downloads = 0;
  bool builtin_printed = false;
  size_t font_map_size = 0;  // entries of the user-character font map at the last glyph
};
GlyphState& Glyphs();
// The printer no longer holds the glyph downloaded last (job end, printer set-up).
void InvalidateGlyphCache();

// JIS X 0208 codes printed as glyphs in vertical writing.
bool IsVerticalSymbol(int jis);
// 0 vertical symbol of the font, 1 small kana, 2 user-defined (with ibm, the IBM extensions
// too), 4 a mark with a built-in pattern (ー 、 ，).
int GetCharKind(int code, int ibm);
// Bit 0: built-in pattern (or the image unturned), bit 1: downloaded as a printer character.
// direction: vertical character mode; half_width and vertical_symbol the text's flags.
int GetGlyphDrawMode(int code, int direction, int half_width, int vertical_symbol, int double_width,
                     int double_height, int ibm, bool field_kanji);

// One byte (two hexadecimal digits at 2 x column) of a built-in glyph row sent.
void PutGlyphByte(const char* row, int column);

// A character drawn into a 1-bit glyph: rows of row_bytes, most significant bit leftmost,
// 1 = ink. status 0, -2 no memory, -3 no bits.
struct GaijiImage {
  int width = 0, height = 0;  // requested, dots
  int code = 0;               // Shift-JIS
  bool vertical = false;      // the vertical face
  std::vector<uint8_t> bits;
  int row_bytes = 0, rows = 0, size = 0, status = 0;
};
// Draws the character of `image->code` ([Dot Gaiji] placement); false when none was drawn.
bool DotGaijiImage(GaijiImage* image);
// [Dot Gaiji] and GaijiDebug read again at the next glyph (tests).
void ResetDotGaiji();
// Where GaijiDebug writes its BMP files: a private folder of the process ("" until one).
std::string GaijiDebugFolder();
// The BMP file of a glyph (1 bit, bottom-up, every bit inverted).
std::string GaijiBmp(const GaijiImage& image);

// The serial dot printers' glyph of a JIS code (0: the current code): drawn 24 x 24 and
// printed by download or bit image in the printer's column order.
void PutGlyphChar(int field, int jis);
// The KM708A's glyph output of a JIS code (0: the current code): drawn 24 x 24 as above and
// released; the printer takes no bit images, so nothing is sent.
void DrawGlyphChar(int jis);
int GlyphCharOut(int field, int a, int b, int width, int height, int code);
// The same printed by `mode` (GetGlyphDrawMode's bits) instead of the code's own: the bit-image
// road of a code the text output always downloads (tests).
int GlyphCharOutMode(int width, int height, int code, int mode);

}  // namespace dotimpact

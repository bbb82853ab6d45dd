// User-defined characters (Shift-JIS 0xF040-0xF9FC) and the IBM extension (0xFA40-0xFCFC,
// 0xED40-0xEFFC): the font map that draws a code from another font and code (filled by
// /{SFNT}/ commands or a map file), and the 1-bit glyph a writer prints as a picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {

struct GaijiMapEntry {
  char face[36];  // zero-terminated, at most 35 bytes
  int32_t font;   // 0 Mincho, 1 Gothic, 99 both
  int32_t from, to, assign;
};
static_assert(sizeof(GaijiMapEntry) == 52);

// The font a glyph is drawn with (the fields of the system's LOGFONT that matter here).
struct GaijiFont {
  int height = 0;
  int width = 0;  // 0: the face's own proportions
  int weight = 500;
  std::string face;  // Shift-JIS
};

void AddGaijiFontMap(const char* command);
void LoadGaijiFontMap();
// code: the character's two bytes, rewritten when mapped.
int MapGaijiCode(GaijiFont* font, unsigned char* code, int font_index);
// The glyph's bits in an engine memory block (the returned handle, which is also *bits;
// the caller frees it with GMemFree), ink as 1 bits, MSB leftmost, *row_bytes a row.
// status: 0 ok, -1 code outside the three ranges, -2 no memory, -3 drawing failed.
void* RenderGaijiGlyph(int height, int width, int code, uint8_t** bits, int* row_bytes, int* rows,
                       int* byte_count, int* status, int font_index, int bold);
void FreeGaijiFontMap();
// One step of a glyph's outline: M move, L line, C cubic curve (two control points, then the
// end); x right and y down from the cell's top-left corner, in device units.
struct GaijiPathOp {
  char op;
  double x[3], y[3];
};
// The outline of a user-defined character drawn in a cell of width x height device units,
// from the same face as RenderGaijiGlyph: 0 (an empty path when the face lacks it), -1 code
// outside the ranges, -3 no outline.
int GaijiGlyphOutline(int height, int width, int code, int font_index, int bold,
                      std::vector<GaijiPathOp>* path);

const std::vector<GaijiMapEntry>& GaijiFontMap();
// Forgets the settings read at the first glyph request (a reload starts afresh).
void ResetGaijiSettings();
// The SFNT verb's action (the command table calls it with the command).
void SfntVerbAction(const Command& cmd);

}  // namespace engine

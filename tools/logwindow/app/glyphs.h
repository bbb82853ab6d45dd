// Small images of the log window drawn with cairo: the four tool buttons' glyphs (normal and
// disabled), the font list's TrueType and other-format marks, and the colour swatches.
#pragma once
#include <gtk/gtk.h>

namespace logwin {

enum class Glyph { kSave, kClear, kFind, kOption };

// A 24 x 24 glyph; disabled draws it in grey. The caller owns the pixbuf.
GdkPixbuf* ButtonGlyph(Glyph glyph, bool disabled);
// 16 x 12 marks of the font list: "TT" for TrueType faces, a plain frame for the others.
GdkPixbuf* FontMark(bool truetype);
// A 20 x 12 swatch filled with the colour and framed in black.
GdkPixbuf* ColorSwatch(double r, double g, double b);

}  // namespace logwin

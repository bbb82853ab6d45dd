// Painted field backgrounds of the colour build: a field occurrence whose attribute entries
// hold a Paint entry "(palette,density,kind)" gets a filled box under its text, the field's
// own rectangle (kind 1) or the ruled cell around it (kind 2), drawn through the writer's
// Write_Box from Box slot 0, after which the Box table is put back exactly as it was.
#pragma once

namespace engine {

// Paint area kinds.
enum PaintAreaKind : int {
  kPaintFieldRect = 1,  // the field's own rectangle
  kPaintCell = 2,       // the cell the nearest enclosing lines and box sides form
};

// "(a,b,c[,d])" of UnderLine (type, width, kind, palette) and Paint (palette, density, kind)
// in the colour build: from_start 0 skips to the first "=". A value holding anything but
// digits and "." gives -1 (an empty one of the first three too); an absent fourth gives 0.
void ParseColourSpec(const char* entry, int* a, int* b, int* c, int* d, int from_start);

// The writer's page routine calls this after the page's underlines, lines and boxes and
// before its fields. Status -124 (field name) for a cell with no enclosing edges, -10 when
// no Box table could be made.
void PaintField();
// Fills Box slot 0 with the paint box of occurrence `repeat` of `field`; false when none is
// built (unknown kind, or no cell around the field: status -124).
bool PaintFieldArea(int field, int repeat, int palette, int density, int kind);

}  // namespace engine

// The PostScript build of the engine, carried by psout: the reference loops, job signal and
// stack output (the PostScript writer frames its own documents), with what the colour
// PostScript printers need, stated once as data of its EngineBuild.
//
// - Items carry colour rows and fields take the colour attributes (Palette, Paint, the
//   underline palette); the rows page data adds are dropped after every batch and after every
//   stack output, which have no page brackets here.
// - The frames the layout makes at run time (Record and SubForm frames, the box over a
//   Record, the lines cut from a box) carry their owners' colour rows, as in the colour build.
// - The separator lines of repeated copies share one row of palette 0.
// - The engine's verbs as the reference build has them: READ gives the blank-back-page
//   permission again, "/{BIND " does nothing (no action is installed for it), "/{ENDDOC}"
//   sends the writer's job end before the print manager's steps.
//
// psout's descriptor adds its writer's steps to a copy of this row: whether the engine makes
// a page's copies (engine_makes_copies) and the ruling widths of the field painter
// (paint_edge_width).
#include "engine/build.h"
#include "engine/colour.h"

namespace engine {

const EngineBuild& PsBuild() {
  static const EngineBuild build = [] {
    EngineBuild b;
    b.family = "ps";
    b.form_load.colour_rows = true;
    b.layout.frame_colour_rows = true;
    b.layout.line_from_box_colour_row = true;
    b.layout.separator_palette_zero = true;
    b.field.colour_attributes = true;
    b.field.colour_attr_check = true;
    b.after_batch = TrimColorIndex;
    b.stack.after_output = TrimColorIndex;
    return b;
  }();
  return build;
}

}  // namespace engine

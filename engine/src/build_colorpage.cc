// The colour ESC/Page build of the engine, carried by colorpageout: the ESC/Page loops, job
// signal, stack output and verbs, with the colour data of the newer build.
//
// - Items carry colour rows, fields take the colour attributes (Palette, Paint, the underline
//   palette), frames and separators get their colour rows as in the newer build.
// - Pictures of more than one bit print in colour through the writer; image fields take every
//   depth.
// - A filled Box stays on the page, as in the ESC/Page build (the newer build's reader makes it
//   an overlay box): overlay boxes carry no overwrite flag, so a filled one's outline would
//   merge with its fill or cover it by what the page before left set.
// - Merge forms as the newer build merges them: one whose part count differs from the main
//   form's is left out.
// - The vertical print adjustment keeps its value (no base clip offset).
// - The rows page data adds are dropped after every batch and every stack output, which have
//   no page brackets here.
#include "engine/build.h"
#include "engine/colour.h"

namespace engine {

const EngineBuild& ColorPageBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = EscPageBuild();
    const EngineBuild& newer = NewerBuild();
    b.family = "colorpage";
    b.form_load.colour_rows = true;
    b.form_load.merge_parts_equal = newer.form_load.merge_parts_equal;
    b.layout = newer.layout;
    b.field.colour_attributes = true;
    b.field.colour_attr_check = true;
    b.colour_bitmaps = true;
    b.jpeg_png_pictures = true;
    b.image_field_mono_bmp_only = false;
    b.after_batch = TrimColorIndex;
    b.stack.after_output = TrimColorIndex;
    return b;
  }();
  return build;
}

}  // namespace engine

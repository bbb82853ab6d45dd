// The LIPS III build of the engine, carried by lips3out: the newer build's loops as pcl5out
// keeps them (NewerPcl5Build: the page brackets, the batch end as the writer's whole job end,
// nothing at the end of a job that printed nothing), in monochrome. What it does differently
// from that build, stated once as data of its EngineBuild:
//
// - No colour rows: the form's colour sections are not read and the colour switch is off after
//   every load; the layout's run-time items and the fields carry none (Palette and Paint are
//   refused as in the reference build).
// - Pictures go to one bit: no colour rasters, and image fields take 1-bit BMPs only (a deeper
//   BMP fails with -200).
//
// The writer's step for a loaded form (the LIPS emulation level) is its FormLoaded operation.
#include "engine/build.h"

namespace engine {

const EngineBuild& Lips3Build() {
  static const EngineBuild build = [] {
    EngineBuild b = NewerPcl5Build();
    b.family = "lips3";
    b.form_load.colour_rows = false;
    b.layout = LayoutVariant{};
    b.field = FieldVariant{};
    b.image_field_mono_bmp_only = true;
    b.colour_bitmaps = false;
    return b;
  }();
  return build;
}

}  // namespace engine

// The GDI build of the engine, carried by gdiout (which adds its writer's own steps in its
// descriptor): the screen build with what the GDI kinds do differently, stated once as data of
// its EngineBuild.
//
// - STD_Init before the pages of every batch: STD_End releases a printer used page by page
//   ([SpoolMode] Mode 0), so every batch sets it up again, whether or not it reads a form.
// - READ leaves DEJT's eject switch alone; "/{ENDDOC}" sends the writer no job end (the print
//   manager's job end and set-up only).
// - A merge form (ADFR) of another page count than the form's is skipped, as the newer build's
//   merge skips it (the older one merges a form of fewer parts).
// - Items carry colour rows (palette colours); the rows page data adds go after each batch,
//   after the stacked pages of STKP and after the part printed as a page is stacked.
//   The frames and boxes the layout makes take their Record's or SubForm's rows, and a line cut
//   from a box the box's outline row.
// - Fields take the colour attributes: Palette, Paint (drawn under the page's pictures, boxes,
//   lines and texts) and the underline palette.
// - Barcodes: a generator error draws the crossed box of an empty barcode and sets no status;
//   sizes become dots by the writer's own scaling at every resolution; every generator call
//   is logged, the barcodes made too.
// - JPEG and PNG pictures are made into BMP files before they are drawn, as in the newer build
//   whose picture output this build follows.
// - [BitmapField] BaseSize keeps only a picture's own size (sizing mode 1) as dots, and not
//   on the screen: a field's size is always scaled to the resolution.
// - The list of picture names the print manager supplied is freed after a page when any
//   picture field's slot had a name (the engine: when the last one asked had).
// - The failure a page's output set stays the answer of its EOFD or RPID over the switch to
//   the next form or back to the first (KySetForm mode 3 starts the engine afresh).
// - A stored page of the print manager (PM_SetDataPtrs) switches the print-server state of
//   "/{USE PRSVR}/" on: its link fields are spread as on a print server.
#include "engine/build.h"
#include "engine/colour.h"

namespace engine {

const EngineBuild& GdiBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = ScreenBuild();
    b.family = "gdi";
    b.page_loop.setup_every_batch = true;
    b.page_loop.bmp_names_freed_after_any = true;
    b.page_loop.page_status_kept_over_form_switch = true;
    b.form_load.read_sets_eject_switch = false;
    b.job_signal.enddoc_writer_job_end = false;
    b.form_load.colour_rows = true;
    b.form_load.merge_parts_equal = true;
    b.layout.frame_colour_rows = true;
    b.layout.line_from_box_colour_row = true;
    b.after_batch = TrimColorIndex;
    b.stack.after_output = TrimColorIndex;
    b.field.colour_attributes = true;
    b.field.colour_attr_check = true;
    b.barcode.errors_drawn = true;
    b.barcode.log_every_call = true;
    b.base_size_own_size_only = true;
    b.jpeg_png_pictures = true;
    b.pm.print_server_state = true;
    b.barcode.writer_scales_only = true;
    return b;
  }();
  return build;
}

}  // namespace engine

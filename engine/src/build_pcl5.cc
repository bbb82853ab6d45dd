// The PCL5 build, carried by pcl5out: the newer loops as pcl5out keeps them, with
//
// - a continued form in job spool mode only registering its overlay again inside the open
//   spool document (never a second job header in one document);
// - the first stacked page ([Stack] Print1) as the ESC/Page build prints it: a document of its
//   own, no writer job end after it;
// - outside job spool mode every batch document a complete printer job: the page end and the
//   batch end (the writer's job end) close it before its document ends, so no document leaves
//   the printer inside the job, and the job end has nothing left to close;
// - the repeat offset of barcodes and picture fields beside the pitch (ScaleByFieldRatio) added
//   in 1/400 inch, as fmlbpout's barcode and picture-field steps add it;
// - [Printer] ReduceFunc read as the base engine reads it: only with ReduceSize set, and any
//   word but empty, "ON" or "1" (exact) switches the reduction off (the newer build's "other
//   word is absolute" would shrink pages its printers print at their own size);
// - merge forms as the base engine merges them: one of fewer parts than the main form is
//   laid over its first pages (only one of more parts is left out);
// - image fields take 1-bit BMP pictures only, as the ESC/Page build's picture-field step that
//   pcl5out carries (a deeper BMP fails with -200 and prints nothing).
#include "engine/build.h"

namespace engine {

const EngineBuild& Pcl5Build() {
  static const EngineBuild build = [] {
    EngineBuild b = NewerPcl5Build();
    b.family = "pcl5";
    b.page_loop.continued_form_registers_only = true;
    b.page_loop.batch_document_closes_job = true;
    b.stack.first = Variant::kEscPage;
    b.barcode.repeat_offset_form_units = true;
    b.form_load.reduce_func_modes = false;
    b.form_load.merge_parts_equal = false;
    b.image_field_mono_bmp_only = true;
    return b;
  }();
  return build;
}

}  // namespace engine

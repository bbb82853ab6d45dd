// The CAPPL build of the engine, carried by capplout: the ESC/Page build with the writer's job
// end (its switch back to the former emulation) at every job end, also for a job without
// output, so the printer never stays in CAPPL after the job; outside job spool mode it is a
// document of its own, in job spool mode it goes into the open document. A printer switch
// after output sends the writer's job end (2) as the ESC/Page build does. Barcodes and picture
// fields of a repeated field are placed in 1/400 inch, the printer's own dots.
#include "engine/build.h"

namespace engine {

const EngineBuild& CapplBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = EscPageBuild();
    b.family = "cappl";
    b.job_signal.writer_job_end_always = true;
    b.job_signal.writer_job_end_own_document = true;
    // At 400 dpi the repeat fraction of barcodes and picture fields is added as it is.
    b.barcode.repeat_offset_form_units = true;
    return b;
  }();
  return build;
}

}  // namespace engine

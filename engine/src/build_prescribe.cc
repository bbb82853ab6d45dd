// The PRESCRIBE build of the engine, carried by prescribeout: the ESC/Page build with these
// differences, stated as data.
//
// - The form reader is the reference one: a Box with a fill pattern goes into the overlay
//   macro like any other.
// - "/{ENDDOC}" sends the writer's job end (its leave sequence closes the document).
// - The job end and a printer switch after output send the writer's job end (1, 2), which
//   makes its own document outside job spool mode only when the printer is still in
//   PRESCRIBE: every spooled document leaves PRESCRIBE itself, so a job end after it has
//   nothing to send and spools no empty document.
#include "engine/build.h"

namespace engine {

const EngineBuild& PrescribeBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = EscPageBuild();
    b.family = "prescribe";
    b.form_load.filled_box_on_page = false;
    b.job_signal.enddoc_writer_job_end = true;
    b.job_signal.writer_job_end_at_switch = true;
    return b;
  }();
  return build;
}

}  // namespace engine

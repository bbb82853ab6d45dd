// The PRESCRIBE build of the engine, carried by prescribeout: the ESC/Page build with these
// differences, stated as data.
//
// - The form reader is the reference one: a Box with a fill pattern goes into the overlay
//   macro like any other.
// - "/{ENDDOC}" sends the writer's job end (its leave sequence closes the document).
// - A printer switch after output leaves PRESCRIBE (the writer's JobEndOnSwitch) in a
//   document of its own outside job spool mode, so the next printer's job starts in its own
//   emulation; the job end's leave sequence is a document of its own the same way.
#include "engine/build.h"

namespace engine {

const EngineBuild& PrescribeBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = EscPageBuild();
    b.family = "prescribe";
    b.form_load.filled_box_on_page = false;
    b.job_signal.enddoc_writer_job_end = true;
    b.job_signal.writer_job_end_at_switch = false;
    b.job_signal.writer_job_end_own_document = true;
    b.job_signal.own_document_job_end.types = 1u << 2;
    b.job_signal.own_document_job_end.after_output_only = true;
    return b;
  }();
  return build;
}

}  // namespace engine

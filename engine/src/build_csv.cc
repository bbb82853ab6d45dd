// The CSV build of the engine, carried by csvout: the ESC/Page build's command interpreter
// and page loops with the engine's own job signal, and the few points where a writer that
// turns pages into rows and columns needs the engine to behave differently.
//
// - Every occurrence of a printable field reaches the writer, empty ones too: an empty value
//   still takes its column (the writer drops it when the user asks).
// - "/{ENDDOC}" ends the print manager's job first, then the writer's job end closes the CSV
//   file, so the next document of the session starts a file of its own.
// - The writer writes its own files: no printer document is ever started.
// - The job signal is the engine's: D_JobEnd(type) at the job start and end (the writer acts
//   on the end only), none at a printer switch.
#include "engine/build.h"

namespace engine {

const EngineBuild& CsvBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = EscPageBuild();
    b.family = "csv";
    b.job_signal.routine = Variant::kReference;
    b.job_signal.enddoc_writer_job_end = false;
    b.job_signal.enddoc_writer_job_end_after = true;
    b.page_loop.printer_document = false;
    b.field.empty_occurrences_to_writer = true;
    return b;
  }();
  return build;
}

}  // namespace engine

// The NPDL build of the engine (npdlout): the ESC/Page build with the reference job signal,
// whose writer has no job end of its own, and a form reader that keeps only plain rules and
// upright texts in the printer form.
//
// - The job start sends the writer nothing; the job end prints the banner after the job (a
//   document of its own outside job spool mode), sends the pending record, then the writer's
//   duplex job end (a form feed after an odd page count).
// - The printer form holds plain rules only: a Box, fBox or fLine of another line kind, a
//   width unit, a fill or cut corners, and a vertical or turned fText, are page items
//   (form_counts.cc's StoredKind, shared by the reader and its counter).
// - Form texts never write vertically and never turn a character.
// - The writer's settings are read just before [Printer] TakeOverTray.
#include "engine/build.h"

namespace engine {

const EngineBuild& NpdlBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = EscPageBuild();
    b.family = "npdl";
    b.job_signal.routine = Variant::kReference;
    b.job_signal.writer_job_end = false;
    b.form_load.plain_overlays_only = true;
    b.form_load.upright_form_texts = true;
    b.writer_init_before_take_over_tray = true;
    return b;
  }();
  return build;
}

}  // namespace engine

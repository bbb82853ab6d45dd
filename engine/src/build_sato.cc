// The SATO build of the engine, carried by satoout: the FM-LBP build (build_fmlbp.cc), whose
// page loop the label printer takes, with the one thing it does differently, stated once as
// data of its EngineBuild.
//
// - The job signal sends the writer's job end at the job start and the job end, as the
//   reference build does (the writer closes a framed job there and ignores the type).
//
// What else the label printer needs is the writer's own, in its operation table: its action
// for "/{SATOCUT}/" (the 25th of the engine's verbs), its eject step for "/{EJCT}/" (run by
// the engine's eject after the pending repeated copies), and the operations it leaves empty
// (field passes, multi-line fields, pictures, QR images): no point of this table.
#include "engine/build.h"

namespace engine {

const EngineBuild& SatoBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = FmlbpBuild();
    b.family = "sato";
    b.job_signal.writer_job_end = true;
    return b;
  }();
  return build;
}

}  // namespace engine

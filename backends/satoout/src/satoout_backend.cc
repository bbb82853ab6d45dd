// The SATO label back-end: the engine's SATO build (the FM-LBP page loop with the writer's job
// end, engine/src/build_sato.cc) joined with the SATO writer (writers/sato), whose operation
// table carries its "/{SATOCUT}/" action and its eject; this back-end adds nothing of its own.
#include "engine/build.h"
#include "engine/engine.h"
#include "platform/export.h"
#include "sato/sato_writer.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace satoout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "satoout";
  d.build = &engine::SatoBuild();
  d.writer = &sato::SatoWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace satoout

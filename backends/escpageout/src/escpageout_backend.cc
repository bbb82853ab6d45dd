// The ESC/Page back-end: the engine's ESC/Page family build joined with the ESC/Page writer
// (writers/escpage). Every difference of the build (a document per batch, the job end only
// after output, the banner after the job, filled boxes on the page, the stack output, the
// verbs it leaves alone) is the family's (engine/src/build_escpage.cc); this back-end adds
// nothing of its own.
#include "engine/build.h"
#include "engine/engine.h"
#include "escpage/escpage_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace escpageout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "escpageout";
  d.build = &engine::EscPageBuild();
  d.writer = &escpage::EscPageWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace escpageout

// The ESC/P back-end: the dot printers' engine build with the dot layer and the serial
// dot-printer writer of writers/dotimpact (its ESC/P printer control). Its differences are
// the writer's end-of-job step in its build and the verb EMPH.
#include "dotimpact/dot_printer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace escpout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "escpout";
  d.build = &dotimpact::EscpBuild();
  d.writer = &dotimpact::EscpWriterOps();
  d.verbs = dotimpact::DotPrinterVerbs(&d.verb_count);
  return d;
}();

struct Registration {
  Registration() {
    dotimpact::UsePrinter(dotimpact::DotPrinterKind::kEscp);
    engine::RegisterBackend(&kDescriptor);
  }
} g_registration;

}  // namespace
}  // namespace escpout

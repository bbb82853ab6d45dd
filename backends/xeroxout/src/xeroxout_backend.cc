// The production-printer back-end (printer kind XEROX): the reference engine build joined with
// the PostScript writer, which by default writes for the XEROX DP300 (job ticket ahead of
// every document). It has no delta of its own: the writer's table (writers/postscript) carries
// the verbs the writer acts on and its QR step of repeated copies.
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/writer.h"
#include "platform/export.h"
#include "pswriter/ps_writer.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace xeroxout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "xeroxout";
  d.build = &engine::ReferenceBuild();
  d.writer = &ps::PsWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace xeroxout

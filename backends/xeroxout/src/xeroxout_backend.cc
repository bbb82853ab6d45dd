// The production-printer back-end (printer kind XEROX): the engine joined with the PostScript
// writer, which here always writes for the XEROX DP300 (job ticket ahead of every document).
// Everything it does differently from the engine is the writer's table and its parameters;
// the back-end entries are the engine's, plus the writer's EnumPPDFileData.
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
  d.writer = &ps::PsWriterOps();
  d.qr_copy_step = ps::PsQrCopyStep;
  return d;
}();

struct Registration {
  Registration() {
    ps::PsWriterParams params;
    params.alwaysDp300 = true;
    ps::SetPsWriterParams(params);
    engine::RegisterBackend(&kDescriptor);
  }
} g_registration;

}  // namespace
}  // namespace xeroxout

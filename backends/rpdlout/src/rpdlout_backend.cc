// The RPDL back-end: the engine's ESC/Page build joined with the RPDL writer (writers/rpdl),
// at 400 dpi or 240 dpi ([TAVEL] Density).
#include "engine/build.h"
#include "engine/engine.h"
#include "platform/export.h"
#include "rpdl/rpdl_writer.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace rpdlout {
namespace {

// The ESC/Page build with one delta: at 240 dpi the barcodes' lengths and heights are
// converted to 240 dpi before they are drawn (else they print 5/3 too large).
const engine::EngineBuild kBuild = [] {
  engine::EngineBuild b = engine::EscPageBuild();
  b.barcode.sizes_rounded_at_240 = true;
  return b;
}();

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "rpdlout";
  d.build = &kBuild;
  d.writer = &rpdl::RpdlWriterOps();
  return d;
}();

struct Registration {
  Registration() { engine::RegisterBackend(&kDescriptor); }
} g_registration;

}  // namespace
}  // namespace rpdlout

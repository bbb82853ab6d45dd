// The FM-LBP back-end: the engine's FM-LBP build joined with the FM-LBP writer (writers/fmlbp),
// at 400 dpi. Every difference of the build is the family's (engine/src/build_fmlbp.cc).
#include "engine/build.h"
#include "engine/engine.h"
#include "fmlbp/fmlbp_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace fmlbpout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "fmlbpout";
  d.build = &engine::FmlbpBuild();
  d.writer = &fmlbp::FmlbpWriterOps();
  return d;
}();

struct Registration {
  Registration() { engine::RegisterBackend(&kDescriptor); }
} g_registration;

}  // namespace
}  // namespace fmlbpout

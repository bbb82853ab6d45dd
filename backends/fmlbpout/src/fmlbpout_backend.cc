// The FM-LBP back-end: the engine's FM-LBP build joined with the FM-LBP writer (writers/fmlbp),
// at 400 dpi. The build is the family's (engine/src/build_fmlbp.cc) with one delta: outside job
// spool mode every page's document is complete, with the set-up (reset, units, paper, fill
// patterns) and the form, as the ESC/Page build's: a document printed alone, or after another
// job, would otherwise come out in the printer's own units and paper.
#include "engine/build.h"
#include "engine/engine.h"
#include "fmlbp/fmlbp_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace fmlbpout {
namespace {

const engine::EngineBuild kBuild = [] {
  engine::EngineBuild b = engine::FmlbpBuild();
  b.page_loop.routine = engine::Variant::kEscPage;
  return b;
}();

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "fmlbpout";
  d.build = &kBuild;
  d.writer = &fmlbp::FmlbpWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace fmlbpout

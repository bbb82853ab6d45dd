// The NPDL back-end: the engine's NPDL build joined with the NPDL writer (writers/npdl), at
// 400 dpi. Every difference of the build is the family's (engine/src/build_npdl.cc).
#include "engine/build.h"
#include "engine/engine.h"
#include "npdl/npdl_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace npdlout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "npdlout";
  d.build = &engine::NpdlBuild();
  d.writer = &npdl::NpdlWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace npdlout

// The CAPPL back-end: the engine's CAPPL build (engine/src/build_cappl.cc) joined with the
// CAPPL writer (writers/cappl); it adds nothing of its own.
#include "cappl/cappl_writer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace capplout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "capplout";
  d.build = &engine::CapplBuild();
  d.writer = &cappl::CapplWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace capplout

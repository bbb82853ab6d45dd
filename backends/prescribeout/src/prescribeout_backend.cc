// The PRESCRIBE back-end: the engine's PRESCRIBE build (engine/src/build_prescribe.cc) joined
// with the PRESCRIBE writer (writers/escpage); it adds nothing of its own.
#include "engine/build.h"
#include "engine/engine.h"
#include "escpage/prescribe_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace prescribeout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "prescribeout";
  d.build = &engine::PrescribeBuild();
  d.writer = &prescribe::PrescribeWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace prescribeout

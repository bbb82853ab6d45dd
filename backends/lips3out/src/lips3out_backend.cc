// The LIPS III back-end: the newer engine build without colour rows, with the LIPS III
// form-loaded step (the emulation level of each form), joined with the LIPS III writer
// (writers/lips3: the LIPS IV writer with the LIPS III operations in their slots).
#include "engine/build.h"
#include "engine/engine.h"
#include "lips3/lips3_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace lips3out {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "lips3out";
  d.build = &engine::Lips3Build();
  d.writer = &lips3::Lips3Writer();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace lips3out

// The LIPS IV back-end: the newer engine build (colour rows, the base clip offset, CPCA
// packets taking the print buffer's bytes while a job is wrapped) joined with the LIPS IV
// writer (writers/lips/). Its page output and page loops come with the newer build's page
// loops; until then the writer is driven from its tests.
#include "engine/build.h"
#include "engine/engine.h"
#include "lips/lips_binding.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace lips4out {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "lips4out";
  d.build = &lips::Lips4Build();
  d.writer = &lips::Lips4Writer();
  return d;
}();

struct Registration {
  Registration() { engine::RegisterBackend(&kDescriptor); }
} g_registration;

}  // namespace
}  // namespace lips4out

// The LIPS IV back-end: the newer engine build (colour rows, the base clip offset, CPCA
// packets taking the print buffer's bytes while a job is wrapped) joined with the LIPS IV
// writer (writers/lips/), and the palette test page ("/{TPAL}/").
#include "engine/build.h"
#include "engine/engine.h"
#include "lips/lips_binding.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace lips4out {
namespace {

// Entry 72 of the verb table.
constexpr engine::BackendVerb kVerbs[] = {
    engine::kPaletteTestPageVerb,
};

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "lips4out";
  d.build = &engine::NewerBuild();
  d.writer = &lips::Lips4Writer();
  d.verbs = kVerbs;
  d.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace lips4out

// The colour ESC/Page back-end: the engine's colour ESC/Page build (engine/src/
// build_colorpage.cc) joined with the colour ESC/Page writer (writers/escpage), and the
// palette test page ("/{TPAL}/").
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "escpage/colorpage_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace colorpageout {
namespace {

void DoPalettePage(const engine::Command&) { engine::PaletteTestPage(); }

// Entry 73 of the verb table, after the ESC/Page build's 72.
constexpr engine::BackendVerb kVerbs[] = {
    {"/{TPAL}/", DoPalettePage},
};

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "colorpageout";
  d.build = &engine::ColorPageBuild();
  d.writer = &escpage::ColorPageWriterOps();
  d.verbs = kVerbs;
  d.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  return d;
}();

struct Registration {
  Registration() { engine::RegisterBackend(&kDescriptor); }
} g_registration;

}  // namespace
}  // namespace colorpageout

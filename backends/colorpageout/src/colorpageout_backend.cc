// The colour ESC/Page back-end: the engine's colour ESC/Page build (engine/src/
// build_colorpage.cc) joined with the colour ESC/Page writer (writers/escpage), and the
// palette test page ("/{TPAL}/").
#include "engine/build.h"
#include "engine/engine.h"
#include "escpage/colorpage_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace colorpageout {
namespace {

// Entry 73 of the verb table, after the ESC/Page build's 72.
constexpr engine::BackendVerb kVerbs[] = {
    engine::kPaletteTestPageVerb,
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

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace colorpageout

// The back-end of PostScript printers (printer kind POSTSCRIPT): the PostScript build of the
// engine joined with the PostScript writer working at the job level of the printer models
// (their page-device options, colour, the ORVEX8000's PJL wrapper), and the palette test page
// ("/{TPAL}/"). Its build is the engine's PostScript row with two steps of the writer: whether
// the engine makes a page's copies, and the ruling widths the field painter keeps clear of.
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/writer.h"
#include "platform/export.h"
#include "pswriter/ps_writer.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace psout {
namespace {

// Entry 72 of the verb table.
constexpr engine::BackendVerb kVerbs[] = {
    engine::kPaletteTestPageVerb,
};

const engine::EngineBuild kBuild = [] {
  engine::EngineBuild b = engine::PsBuild();
  b.engine_makes_copies = ps::PsEngineMakesCopies;
  b.paint_edge_width = ps::PsPaintEdgeWidth;
  return b;
}();

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "psout";
  d.build = &kBuild;
  d.writer = &ps::PsWriterOps();
  d.verbs = kVerbs;
  d.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  return d;
}();

struct Registration {
  Registration() {
    ps::PsWriterParams params;
    params.alwaysDp300 = false;
    params.jobTicket = false;
    params.deviceOptions = true;
    ps::SetPsWriterParams(params);
    engine::RegisterBackend(&kDescriptor);
  }
} g_registration;

}  // namespace
}  // namespace psout

// The GDI back-end: the engine's GDI build (the screen build with colour rows, STD_Init before
// every batch, drawn barcode errors) joined with the GDI writer (gdi/gdiout), for the printer
// kinds SCREEN, PRINTER and FAX and the dot-image kinds. The writer's steps of the build, the
// 14 verbs past the engine's 72, its actions of engine verbs and the exports beyond the
// back-end interface live beside what they drive (gdi/gdiout/src/gdi_verbs.cc and
// gdi_exports.cc); the fax verbs and the fax routes' job steps are gdi/fax's.
#include "engine/engine.h"
#include "engine/screen_verbs.h"
#include "gdifax/fax_verbs.h"
#include "gdiout/gdi_backend.h"
#include "gdiout/gdi_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace gdiout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "gdiout";
  d.build = &gdi::GdiOutBuild();
  d.init_printer = gdi::GdiInitPrinter;
  d.writer = &gdi::GdiWriterOps();
  d.verbs = gdi::GdiVerbs(&d.verb_count);
  d.verb_overrides = gdi::GdiVerbOverrides(&d.verb_override_count);
  d.after_job_signal = gdi::GdiAfterJobSignal;
  d.pm_setup_held = engine::PreviewSpool;
  d.pm_kept_out = gdi::GdiPrintManagerKeptOut;
  return d;
}();

// Registered as the library loads, with the fax routes' steps in the writer's job.
struct Registration {
  Registration() {
    engine::RegisterBackend(&kDescriptor);
    InstallFaxHooks();
  }
} g_registration;

}  // namespace
}  // namespace gdiout

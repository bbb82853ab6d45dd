// The RPDL back-end: the engine's RPDL build joined with the RPDL writer (writers/rpdl), at
// 400 dpi or 240 dpi ([TAVEL] Density), with the forms the printer stores.
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "platform/export.h"
#include "platform/profile.h"
#include "rpdl/rpdl_writer.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace rpdlout {
namespace {

// The edition mode: 1 when WIN.INI has an [Inkvale] section with keys, found once, at the
// first InitPrinter. In it the registered form carries the pictures that print on every page
// part.
int g_edition_mode = -1;

void InitSettings() {
  if (g_edition_mode < 0) {
    g_edition_mode = plat::ProfileKeys("WIN.INI", "Inkvale").empty() ? 0 : 1;
    engine::EngineLog(5, "EditionMode=[%d]\r\n", g_edition_mode);
  }
  rpdl::ReadInitSettings();
}

bool FormTakesPictures() { return g_edition_mode == 1; }

// The RPDL build with the writer's points: at 240 dpi the barcodes' lengths and heights are
// converted to 240 dpi before they are drawn (else they print 5/3 too large); the settings
// read at each form load, at InitPrinter and for a stored page; the second registration and
// the form store's test; the pictures of the registered form in the edition mode.
const engine::EngineBuild kBuild = [] {
  engine::EngineBuild b = rpdl::WithStoreForms(engine::RpdlBuild());
  b.barcode.sizes_rounded_at_240 = true;
  b.after_separator_buffer = rpdl::ReadFormSettings;
  b.after_print_buffer = InitSettings;
  b.form_takes_pictures = FormTakesPictures;
  return b;
}();

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "rpdlout";
  d.build = &kBuild;
  d.writer = &rpdl::RpdlWriterOps();
  d.verbs = rpdl::RpdlVerbs(&d.verb_count);
  d.verb_overrides = rpdl::RpdlVerbOverrides(&d.verb_override_count);
  d.after_job_signal = rpdl::AfterJobSignal;
  d.set_printer_kind = rpdl::SetPrinterKindEntry;
  d.set_printer_group_name = rpdl::SetPrinterGroupNameEntry;
  d.preload_form = rpdl::PreLoadFormEntry;
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace rpdlout

// The GDI back-end's verbs and build steps (see gdiout/gdi_backend.h): the 14 verbs past the
// engine's 72 (TPAL, EMPH, the fax verbs, IMAGEPRINTEND, IMGE, the PC-FAX verbs), its actions
// of READ, ADJT / ADJM, FAXP, RESO and SDFP, the verbs it recognises and leaves alone, and the
// writer's steps in the engine's GDI build (the preview's page, the form reader's steps, the
// formula skip of the preview's recalculation).
#include <cstdlib>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_adjust.h"
#include "engine/print_job.h"
#include "engine/screen_verbs.h"
#include "engine/status.h"
#include "gdifax/fax_verbs.h"
#include "gdiout/gdi_backend.h"
#include "gdiout/gdi_writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace gdi {

namespace {

using gdiout::FaxDear;
using gdiout::FaxEnd;
using gdiout::FaxEndMyTalk;
using gdiout::FaxFrom;
using gdiout::FaxPress;
using gdiout::FaxSend;
using gdiout::FaxStatus;
using gdiout::PcFaxVerb;

bool ScreenOutput() {
  return plat::SjisEqualNoCase(plat::ProfileString("QZREPORT.INI", "Emulate", "Output"), "SCREEN");
}

// Verbs this build recognises and leaves alone.
void Nothing(const engine::Command&) {}

void DoFaxp(const engine::Command& cmd) {
  if (!cmd.args.empty()) SetFaxPressMode(atoi(cmd.args[0].c_str()));
}

// ADJT / ADJM: on screen output (not in dot-image mode) the adjustment is the running job's
// only; nothing is written to the form or the adjust files.
void DoAdjust(const engine::Command& cmd) {
  bool store = !ScreenOutput() || DotImageMode() != 0;
  engine::PrintAdjustVerb(cmd, cmd.verb == engine::kVerbADJM, store);
}

void DoPalettePage(const engine::Command&) { engine::PaletteTestPage(); }

// RESO: the drawing resolution of the EMF container road.
void DoReso(const engine::Command& cmd) {
  if (!cmd.args.empty()) SetEmfResoValue(atoi(cmd.args[0].c_str()));
}

void DoImagePrintEnd(const engine::Command&) { ImagePrintSpoolEnd(); }
void DoImge(const engine::Command&) { CloseAbortDialog(); }

void DoEmph(const engine::Command&) {
  // Switches the second page bitmap of dot-image mode on; nothing to do on other outputs.
  // "<CommandExe> /{EMPH}/ ｺﾏﾝﾄﾞ (強調)"
  engine::EngineLog(5, "<CommandExe> /{EMPH}/ \xBA\xCF\xDD\xC4\xDE (\x8B\xAD\x92\xB2)\r\n");
  EnableDotImageBuffer();
}

constexpr engine::VerbOverride kOverrides[] = {
    {engine::kVerbREAD, NoteFormRead, engine::VerbOrder::kAfterEngine},
    {engine::kVerbADJT, DoAdjust, engine::VerbOrder::kInstead},
    {engine::kVerbADJM, DoAdjust, engine::VerbOrder::kInstead},
    {engine::kVerbFAXP, DoFaxp, engine::VerbOrder::kInstead},
    {engine::kVerbRESO, DoReso, engine::VerbOrder::kInstead},
    {engine::kVerbSDFP, FaxPress, engine::VerbOrder::kInstead},
    {engine::kVerbSATOCUT, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbFEED, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbXATR, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbMCKD, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbCSVF, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbDEJT0, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbDEJT, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbBIND, Nothing, engine::VerbOrder::kInstead},
};

// Entries 72 to 85 of the verb table. Their texts reach the handlers upper-cased, like every
// verb's but SDFP's, whose send information the connector takes as written.
constexpr engine::BackendVerb kVerbs[] = {
    {"/{TPAL}/", DoPalettePage},
    {"/{EMPH}/", DoEmph},
    {"/{FAXF ", FaxFrom},
    {"/{FAXD ", FaxDear},
    {"/{FAXS}/", FaxSend},
    {"/{FAXE}/", FaxEnd},
    {"/{FSTS ", FaxStatus},
    {"/{ENDFAX}/", FaxEndMyTalk},
    {"/{IMAGEPRINTEND}/", DoImagePrintEnd},
    {"/{IMGE}/", DoImge},
    {"/{PCFS ", PcFaxVerb},
    {"/{PCFD ", PcFaxVerb},
    {"/{PCFL ", PcFaxVerb},
    {"/{PCFE}/", PcFaxVerb},
};

}  // namespace

const engine::EngineBuild& GdiOutBuild() {
  static const engine::EngineBuild build = [] {
    engine::EngineBuild b = engine::GdiBuild();
    // A page that the preview keeps is not freed.
    b.pm.page_kept = PageKeptByPreview;
    // The form reader's steps of this writer: the background picture of the screen (the
    // form's Image line), and the layout follows the stack count of the form loaded last.
    b.form_load.read_start = FormReadStart;
    b.form_load.image_line = FormImageLine;
    b.layout.stack_count = LayoutStackCount;
    // The preview's recalculation after key-in keeps the totals it makes across its pages.
    b.formula_skip = SkipFormulaInRecalc;
    return b;
  }();
  return build;
}

const engine::BackendVerb* GdiVerbs(int* count) {
  *count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  return kVerbs;
}

const engine::VerbOverride* GdiVerbOverrides(int* count) {
  *count = static_cast<int>(sizeof kOverrides / sizeof kOverrides[0]);
  return kOverrides;
}

int GdiInitPrinter() {
  GetPrintButtonSetting();
  return 1;
}

bool GdiPrintManagerKeptOut() { return engine::PreviewSpool() && OutputKind() == kOutputScreen; }

void GdiAfterJobSignal(int type) {
  engine::ImgePassAfterJobEnd(type);
  gdiout::FaxJobSignal(type);
}

}  // namespace gdi

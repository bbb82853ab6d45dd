// The engine's module state, the services other engine parts install, the back-end
// descriptor with its build, and the verb overrides resolved from it. One copy per back-end
// library.
#include <cstring>

#include "engine/attributes.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/formula_binding.h"
#include "engine/memory_blocks.h"
#include "engine/merge_form.h"
#include "engine/page_setting_judge.h"
#include "engine/paper_reduction.h"
#include "engine/picture_output.h"
#include "engine/print_adjust.h"
#include "engine/stack.h"
#include "engine/table_pointers.h"
#include "engine/writer.h"
#include "engine_parts.h"
#include "layout_state.h"
#include "platform/constinit.h"

namespace engine {

void ResetEngineState() {
  // The print buffer outlives DeAlloc (the detach frees it): dropped here, it would be lost.
  EngineState& st = State();
  GMemFree(st.PrintBuff);  // a block the registry does not know is left alone
  st = EngineState{};
  ResetPageSettingJudge();
}

namespace {
constinit const BackendDescriptor kNoBackend{};
constinit const EngineBuild kReferenceBuild{};
// The back-end's action per engine verb, or null (the engine's alone).
const VerbOverride* g_overrides[kVerbCount] = {};
}  // namespace

namespace detail {
constinit EngineServices g_services;
constinit bool g_services_filled = false;
PAXMERE_CONSTINIT EngineState g_state;
constinit const EngineBuild* g_build = &kReferenceBuild;
constinit const BackendDescriptor* g_backend = &kNoBackend;
}  // namespace detail

using detail::g_backend;

void FillEngineServices() {
  // First, so that the parts' own asks (SetVerbAction, the hook getters) do not start it again.
  detail::g_services_filled = true;
  // The page loop and the job: BatchOutput and TEST, the print buffer's job signal and job
  // verbs, the print manager's steps, the stack (stack mode, STKM, STKP, STKD).
  InstallPageOutput();
  InstallPrintBuffer();
  InstallPrintManager();
  InstallStack();
  // What a page goes through on its way: the paper reduction (SizeSave ... SizeFree), the
  // report layout (records, subforms, repeated copies, its form-read step), the formulas (FCLB,
  // the calc and edit passes), the attribute verbs, the Comout stream.
  InstallPaperReduction();
  RegisterReportLayout();
  RegisterFormulaBinding();
  RegisterAttributeCommands();
  InstallComout();
  // The form reader's other steps: merge forms (ADFR), the print adjustment (ADJT, ADJM, ADJ2,
  // ADM2 and the adjust files), the colour switch (COLR), the table pointers (GETP).
  InstallMergeForm();
  InstallPrintAdjust();
  InstallColourVerbs();
  InstallTablePointers();
  // Pictures and characters: the temporary picture files, the user-defined characters (SFNT),
  // and the viewer's settings redirection (OWVIEWER).
  InstallPictureFiles();
  InstallGaiji();
  InstallViewerRedirect();
}

void RegisterBackend(const BackendDescriptor* descriptor) {
  g_backend = descriptor ? descriptor : &kNoBackend;
  detail::g_build = g_backend->build ? g_backend->build : &kReferenceBuild;
  for (const VerbOverride*& o : g_overrides) o = nullptr;
  const BackendDescriptor& d = *g_backend;
  // The family build's rows first, then the writer's, so the back-end's own for the same
  // verb win.
  auto take = [](const VerbOverride* rows, int count) {
    for (int i = 0; rows && i < count; ++i) {
      const VerbOverride& o = rows[i];
      // The page end and the overflow are the page loop's own; a row for them, or for no
      // verb, is a fault of the table and is left out.
      if (o.verb < 0 || o.verb >= kVerbCount || o.verb == kVerbEOFD || o.verb == kVerbRPID ||
          !o.run)
        continue;
      g_overrides[o.verb] = &o;
    }
  };
  if (d.build) {
    int count = 0;
    const VerbOverride* rows = FamilyVerbs(d.build->verbs.routine, &count);
    take(rows, count);
  }
  if (d.writer) take(d.writer->verbs, d.writer->verb_count);
  take(d.verb_overrides, d.verb_override_count);
  ResolvePictureOutput(d.writer);
}

const VerbOverride* VerbOverrideFor(int verb) {
  return verb >= 0 && verb < kVerbCount ? g_overrides[verb] : nullptr;
}

const VerbOverride* FamilyVerbs(Variant routine, int* count) {
  *count = 0;
  switch (routine) {
    case Variant::kEscPage:
      return EscPageVerbRows(count);
    case Variant::kScreen:
      return ScreenVerbRows(count);
    case Variant::kDot:
      return DotVerbRows(count);
    case Variant::kDotPrinter:
      return DotPrinterVerbRows(count);
    case Variant::kReference:
    case Variant::kNewer:
      break;
  }
  return nullptr;
}

const EngineBuild& ReferenceBuild() { return kReferenceBuild; }

const EngineBuild& NewerBuild() {
  static const EngineBuild newer = [] {
    EngineBuild b;
    b.family = "newer";
    b.form_load.colour_rows = true;
    b.form_load.adjust_less_base_clip = true;
    b.form_load.merge_parts_equal = true;
    b.form_load.reduce_func_modes = true;
    b.layout.frame_colour_rows = true;
    b.layout.line_from_box_colour_row = true;
    b.layout.separator_palette_zero = true;
    b.field.negative_pitch = true;
    b.field.colour_attributes = true;
    b.field.colour_attr_check = true;
    b.page_loop.routine = Variant::kNewer;
    b.page_loop.document_per_batch = true;
    b.job_signal.routine = Variant::kNewer;
    // "/{ENDDOC}" ends the print manager's job only; the stored page keeps the READ's form
    // name; the PostScript writer's verbs are accepted and do nothing, as in the ESC/Page build.
    b.job_signal.enddoc_writer_job_end = false;
    b.pm.routine = Variant::kEscPage;
    b.verbs.routine = Variant::kEscPage;
    b.after_batch = TrimColorIndex;
    // Stacked pages: a document of their own in every spool mode, framed by the page
    // brackets (no STD_End), the pages' colour rows dropped after them.
    b.stack.output = Variant::kNewer;
    b.stack.first = Variant::kNewer;
    b.stack.after_output = TrimColorIndex;
    b.jpeg_png_pictures = true;
    b.colour_bitmaps = true;
    b.items_at_adjusted_place = true;
    b.barcode.sizes_at_resolution = true;
    return b;
  }();
  return newer;
}

const EngineBuild* FindBuild(const char* family) {
  if (!family) return nullptr;
  for (const EngineBuild* b :
       {&ReferenceBuild(), &NewerBuild(), &NewerPcl5Build(), &Lips3Build(), &Pcl5Build(),
        &EscPageBuild(), &ScreenBuild(), &GdiBuild(), &CsvBuild(), &PsBuild(), &DotBuild(),
        &DotPrinterBuild(),
        &NpdlBuild(), &ColorPageBuild(), &PrescribeBuild(), &FmlbpBuild(), &RpdlBuild(),
        &SatoBuild(), &CapplBuild()})
    if (strcmp(b->family, family) == 0) return b;
  return nullptr;
}

}  // namespace engine

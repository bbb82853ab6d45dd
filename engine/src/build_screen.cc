// The screen build of the engine, which pdfout and gdiout carry (each adds its own deltas in
// its descriptor): what it does differently from the reference build, stated once as data of
// its EngineBuild.
//
// - [Emulate] Output "Screen" leaves out the paper reduction around pages and the stacking.
// - The writer's STD_End once after all parts and copies of a page, and once at the end of a
//   stack output.
// - The test print's data stays the page's input.
// - The writer opens its own documents: the engine starts none on a printer, and the stack
//   output starts no spool document; the document end comes after the stacked pages, whose
//   first page is framed as the screen writers frame it.
// - "/{EJCT}/" prints only the pending repeated copies (a screen page has no sheet to eject);
//   "/{RIDC n}/" checks the repeat number of a page-overflow run; "/{PVSP n}/" sets the
//   preview-spool flag (engine/screen_verbs.h).
// - A picture that cannot be read answers -10, named by a Bitmap object or by a picture
//   field's data alike.
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/screen_verbs.h"
#include "engine_parts.h"

namespace engine {
namespace {

void EjectRepeatedCopiesOnly(const Command&) {
  if (Services().rensya_output) Services().rensya_output();
}

constexpr VerbOverride kScreenVerbs[] = {
    {kVerbEJCT, EjectRepeatedCopiesOnly, VerbOrder::kInstead},
    {kVerbRIDC, RepeatIndexCheck, VerbOrder::kInstead},
    {kVerbPVSP, PreviewSpoolVerb, VerbOrder::kInstead},
};

}  // namespace

const VerbOverride* ScreenVerbRows(int* count) {
  *count = static_cast<int>(sizeof kScreenVerbs / sizeof kScreenVerbs[0]);
  return kScreenVerbs;
}

const EngineBuild& ScreenBuild() {
  static const EngineBuild build = [] {
    EngineBuild b;
    b.family = "screen";
    b.page_loop.screen_output_test = true;
    b.page_loop.std_end_per_part = false;
    b.page_loop.test_data_as_input = true;
    b.page_loop.printer_document = false;
    b.stack.start_document = false;
    b.stack.std_end_per_page = false;
    b.stack.end_document = true;
    b.stack.first = Variant::kScreen;
    b.verbs.routine = Variant::kScreen;
    return b;
  }();
  return build;
}

}  // namespace engine

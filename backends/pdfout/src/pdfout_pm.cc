// The print-manager steps of the PDF back-end where they differ from the engine's client of
// the print manager. (The ordinal table of its 26 entries is written from the export list of
// its CMakeLists.txt.)
//
// The page loops of this back-end never ask the print manager (its build says so), so no
// print-manager document is made for PDF pages; the job end and "/{ENDDOC}" finish one that
// is open through the engine's steps. What is this back-end's own is the preview-spool flag
// of "/{PVSP n}/": while the previewer spools (printapi sends "/{PVSP 1}/" at KyInit), the
// print manager counts as not in use and is not set up (PM_SetUseSaveMode answers 0).
#include <cstdlib>

#include "engine/engine.h"
#include "engine/print_manager.h"

namespace pdfout {
namespace {

bool g_previewSpool = false;

}  // namespace

// "/{PVSP n}/" with exactly one argument. PM_IsUsePM answers once per print session; the flag
// decides that answer only when the question was not asked yet.
void DoPvsp(const engine::Command& cmd) {
  if (cmd.args.size() != 1) return;
  g_previewSpool = atoi(cmd.args[0].c_str()) != 0;
  if (!g_previewSpool) return;
  int before = engine::PmSwapUse(0);
  if (before != -1) engine::PmSwapUse(before);
}

bool PreviewSpool() { return g_previewSpool; }

}  // namespace pdfout

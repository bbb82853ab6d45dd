// The print-manager steps of the PDF back-end where they differ from the engine's client of
// the print manager, and the ordinal table of the 26 entries.
//
// The page loops of this back-end never ask the print manager (its descriptor says so), so
// no print-manager document is made for PDF pages; the job end and "/{ENDDOC}" finish one
// that is open through the engine's steps. What is this back-end's own is the preview-spool
// flag of "/{PVSP n}/": while the previewer spools (printapi sends "/{PVSP 1}/" at KyInit),
// the print manager counts as not in use and is not set up.
#include <cstdlib>

#include "engine/engine.h"
#include "engine/print_manager.h"
#include "platform/export.h"

namespace pdfout {
namespace {

bool g_previewSpool = false;

// "/{PVSP n}/" with exactly one argument. PM_IsUsePM answers once per print session; the flag
// decides that answer only when the question was not asked yet.
void DoPvsp(const engine::Command& cmd) {
  if (cmd.args.size() != 1) return;
  g_previewSpool = atoi(cmd.args[0].c_str()) != 0;
  if (!g_previewSpool) return;
  int before = engine::PmSwapUse(0);
  if (before != -1) engine::PmSwapUse(before);
}

}  // namespace

void InstallPmSteps() { engine::SetVerbAction(engine::kVerbPVSP, DoPvsp); }
bool PreviewSpool() { return g_previewSpool; }

}  // namespace pdfout

extern "C" {

// The set-up through PM_SetUseSaveMode is left out while the previewer spools.
PAXMERE_EXPORT int PM_SetUseSaveMode(void) {
  try {
    return pdfout::PreviewSpool() ? 0 : engine::PmSetUseSaveMode();
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

// Ordinals 1 to 26, in the order of the back-end interface.
PAXMERE_ORDINALS({1, "AllocInitialize"}, {2, "DeAlloc"}, {3, "VuzedCall"}, {4, "GetAttribute"},
                 {5, "GetStatus"}, {6, "InitPrinter"}, {7, "PM_EndDoc"}, {8, "PM_EndPage"},
                 {9, "PM_GetManageNum"}, {10, "PM_NotUsePM"}, {11, "PM_Put2Spool"},
                 {12, "PM_PutOnePage"}, {13, "PM_SetCallbackAdr"}, {14, "PM_SetClientInfo"},
                 {15, "PM_SetDataPtrs"}, {16, "PM_SetDocName"}, {17, "PM_SetDocSaveMode"},
                 {18, "PM_SetOutputPrinter"}, {19, "PM_SetOutputVPrinter"},
                 {20, "PM_SetSpoolFileName"}, {21, "PM_SetUseSaveMode"}, {22, "PreLoadForm"},
                 {23, "SetPrinterGroupName"}, {24, "SetPrinterKind"}, {25, "Start_End_Signal"},
                 {26, "from1A"})

// The print-manager entries of the back-end interface that the engine does not carry. The
// outside print-manager libraries are not present on this system, so each entry answers as a
// back-end without a print manager does: set-ups are accepted and change nothing, and the
// calls that would print or number a stored page report that there is none.
#include "platform/export.h"

extern "C" {

PAXMERE_EXPORT int PM_SetDataPtrs(void*, void*, void*, int) { return 0; }
PAXMERE_EXPORT int PM_PutOnePage(void*, void*, void*, int) { return -1; }
PAXMERE_EXPORT int PM_SetClientInfo(const char*, const char*) { return 0; }
PAXMERE_EXPORT void PM_NotUsePM(void) {}
PAXMERE_EXPORT int PM_GetManageNum(void) { return -1; }
PAXMERE_EXPORT int PM_SetOutputPrinter(const char*, int) { return 0; }
PAXMERE_EXPORT int PM_SetOutputVPrinter(const char*, int) { return 0; }
PAXMERE_EXPORT void PM_SetDocSaveMode(int, int, int, const char*) {}
PAXMERE_EXPORT int PM_SetUseSaveMode(void) { return 0; }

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

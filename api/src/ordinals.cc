// The ordinal table of printapi and its file version. Back-ends import their callbacks by
// these numbers, so they are part of the interface; each export keeps its number here.
// Rows whose export is not built yet resolve to nothing until it is.
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

PAXMERE_ORDINALS({1, "KyInit"}, {2, "KyQuit"}, {3, "KySetForm"}, {19, "KySetPrinter"},
                 {32, "KyGetFieldBuffer"}, {33, "KyThisPagePrintOk"}, {37, "KyPut2Spool"},
                 {38, "KyDebugPrint"}, {53, "KyPutPointer"}, {54, "KySetFieldBufPtr"},
                 {57, "KyGetErrorString"}, {103, "KyGetBmpFileName"})

// The ordinal table of printapi and its file version. Back-ends import their callbacks by
// these numbers, so they are part of the interface; each export keeps its number here.
// Rows whose export is not built yet resolve to nothing until it is.
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

PAXMERE_ORDINALS({1, "KyInit"}, {2, "KyQuit"}, {3, "KySetForm"}, {4, "KyEndPage"}, {5, "KysOut"},
                 {6, "KyiOut"}, {7, "KylOut"}, {8, "KyrOut"}, {9, "KyrOutl"}, {10, "KysOutn"},
                 {11, "KyiOutn"}, {12, "KylOutn"}, {13, "KyrOutn"}, {14, "KyrOutnl"},
                 {19, "KySetPrinter"}, {32, "KyGetFieldBuffer"}, {33, "KyThisPagePrintOk"},
                 {37, "KyPut2Spool"}, {38, "KyDebugPrint"}, {39, "KyPaperEject"},
                 {46, "KySetSubForm"}, {47, "KySetRecord"}, {52, "KyAbortDoc"},
                 {53, "KyPutPointer"}, {54, "KySetFieldBufPtr"}, {57, "KyGetErrorString"},
                 // Attributes and calculation.
                 {34, "KySetPageCount"}, {40, "KyAttribute"}, {41, "KyAttributen"},
                 {42, "KyGetAttribute"}, {88, "KySetCalcMode"},
                 // Form information, printers and ports.
                 {43, "SetPrinterPort4Win32"}, {44, "KyEnumPorts"}, {45, "KyGetPrintFlag"},
                 {48, "KyGetFormInfo"}, {49, "KyGetSubFormName"}, {50, "KyGetRecordInfo"},
                 {51, "KyGetFieldInfo"}, {58, "KyCheckSpace"}, {76, "KyTestPalette"},
                 {80, "CheckPortNameByEnumPorts4Win32"}, {81, "CheckPrinterAndPort4Win32"},
                 {83, "KyEnumPrinters"}, {84, "KyEnumDrivers"}, {85, "GetDefaultPrinter4Win32"},
                 {87, "KyEnumPPDFileData"}, {101, "KyEnumPrintersTS"}, {103, "KyGetBmpFileName"})

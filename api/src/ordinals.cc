// The ordinal table of printapi and its file version. Back-ends import their callbacks by
// these numbers, so they are part of the interface; each export keeps its number here (the
// numbers the engine binds are abi/ordinals.h's).
// Rows whose export is not built yet resolve to nothing until it is.
#include "abi/ordinals.h"

#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

PAXMERE_ORDINALS(
    {1, "KyInit"}, {2, "KyQuit"}, {paxabi::kOrdKySetForm, "KySetForm"}, {4, "KyEndPage"},
    {5, "KysOut"}, {6, "KyiOut"}, {7, "KylOut"}, {8, "KyrOut"}, {9, "KyrOutl"}, {10, "KysOutn"},
    {11, "KyiOutn"}, {12, "KylOutn"}, {13, "KyrOutn"}, {14, "KyrOutnl"}, {19, "KySetPrinter"},
    {paxabi::kOrdKyGetFieldBuffer, "KyGetFieldBuffer"},
    {paxabi::kOrdKyThisPagePrintOk, "KyThisPagePrintOk"}, {paxabi::kOrdKyPut2Spool, "KyPut2Spool"},
    {paxabi::kOrdKyDebugPrint, "KyDebugPrint"}, {39, "KyPaperEject"}, {46, "KySetSubForm"},
    {47, "KySetRecord"}, {52, "KyAbortDoc"}, {paxabi::kOrdKyPutPointer, "KyPutPointer"},
    {paxabi::kOrdKySetFieldBufPtr, "KySetFieldBufPtr"}, {57, "KyGetErrorString"},
    // Attributes and calculation.
    {34, "KySetPageCount"}, {40, "KyAttribute"}, {41, "KyAttributen"}, {42, "KyGetAttribute"},
    {88, "KySetCalcMode"},
    // Form information, printers and ports.
    {43, "SetPrinterPort4Win32"}, {44, "KyEnumPorts"}, {45, "KyGetPrintFlag"},
    {48, "KyGetFormInfo"}, {49, "KyGetSubFormName"}, {50, "KyGetRecordInfo"},
    {51, "KyGetFieldInfo"}, {58, "KyCheckSpace"}, {76, "KyTestPalette"},
    {80, "CheckPortNameByEnumPorts4Win32"}, {81, "CheckPrinterAndPort4Win32"},
    {83, "KyEnumPrinters"}, {84, "KyEnumDrivers"}, {85, "GetDefaultPrinter4Win32"},
    {87, "KyEnumPPDFileData"}, {101, "KyEnumPrintersTS"},
    {paxabi::kOrdKyGetBmpFileName, "KyGetBmpFileName"},
    // Page-level calls, spool mode and the printer-driver door, job calls.
    {15, "KyTest"}, {16, "KyCopy"}, {17, "KyAdjust"}, {18, "KyPage"}, {20, "KyComout"},
    {21, "KyGetStatus"}, {22, "KyAdjustd"}, {23, "KyAdjustm"}, {24, "KySeqOut"}, {25, "KyStack"},
    {26, "KyStackOut"}, {35, "KySetSpoolMode"}, {36, "KyFuncCall"}, {71, "KySetPrinterKind"},
    {72, "KySetPrinterGroup"}, {73, "KyPreLoadForm"}, {86, "KyEndDoc"}, {89, "KySetDuplex"},
    {90, "KySetTray"}, {91, "KySetMachineKind"}, {92, "KySetCSVFileName"}, {95, "KySetOutputBin"},
    {96, "KySetStaple"}, {97, "KySetSort"}, {98, "KySetPunch"},
    // Fax calls and viewer mode.
    {27, "KyStartSendFax"}, {28, "KyEndSendFax"}, {99, "KySendFaxPress"},
    {100, "KySetUseFromOWViewer"}, {102, "GetPcFaxPrinter"}, {104, "KyOWViewerSetStatus"})

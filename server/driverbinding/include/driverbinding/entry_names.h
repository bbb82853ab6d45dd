// The entry points a print API library may export, in binding order. X(name) per entry.
#pragma once

// Applies a caller-supplied macro X to each entry point name in turn, so that one list can
// generate several tables that stay in step. The binding source expands it twice, first into
// enumerators such as k_KyEndPage and then into the strings looked up in the loaded library, and a
// name's position is the index that ties both to its stored pointer. Adding or removing a name
// changes the count that a static_assert there checks. A spelling has to match the exported symbol
// as well as the name given to the stub macros. The list is one macro, so each line but the last
// needs its trailing backslash.
#define KYD_ENTRIES(X)                                                                         \
  X(KyGetErrorString) X(KyDebugPrint) X(KyInitEx) X(KyInit) X(KyQuit) X(KySetForm)            \
  X(KyEndPage) X(KysOut) X(KyiOut) X(KylOut) X(KyrOut) X(KyrOutl) X(KysOutn) X(KyiOutn)       \
  X(KylOutn) X(KyrOutn) X(KyrOutnl) X(KyTest) X(KyCopy) X(KyAdjust) X(KyPage) X(KySetPrinter) \
  X(KyComout) X(KyGetStatus) X(KyAdjustd) X(KyAdjustm) X(KySeqOut) X(KyStack) X(KyStackOut)   \
  X(KyStartSendFax) X(KyEndSendFax) X(KyEnablePreview) X(KyPreviewStartPage)                  \
  X(KyPreviewEndPage) X(KySetSpoolMode) X(KySetPageCount) X(KyPaperEject) X(KyAttribute)      \
  X(KyAttributen) X(KyGetAttribute) X(KyGetPrintFlag) X(KySetSubForm) X(KyCheckSpace)         \
  X(KySetRecord) X(KyGetFormInfo) X(KyGetSubFormName) X(KyGetRecordInfo) X(KyGetFieldInfo)    \
  X(KyAbortDoc) X(KyEndRecord) X(KySetQuery) X(KyCondition) X(KyExecQuery) X(KyPrint)         \
  X(KySetDocName) X(KySetDocName2) X(KyGetManageNum) X(KyTestPalette) X(KyEnablePrintBTN)     \
  X(KySetUseOrdwell) X(KySetDocumentSaveMode) X(KySetServerName) X(KySetOutputVPrinter)       \
  X(KySetOutputVPrinter2) X(KySetOutputPrinter) X(KyBufferedOut) X(KySetSpoolFileName)        \
  X(KyPreLoadForm) X(KySetPrinterGroup) X(KySetPrinterKind) X(KySetUserName)                  \
  X(KySetComputerName) X(KySetSpoolFileName2) X(KyEndDoc) X(KyAdjustd2) X(KyAdjustm2)         \
  X(KyFeed) X(KyNotUseServer) X(KySetClientInfo) X(KySetClientInfo2) X(KySetUseSaveMode)      \
  X(KySetUseSaveMode2) X(KySetCalcMode) X(KyOutputQuery) X(KyDebugPrint2) X(KySetDuplex)      \
  X(KySetTray) X(KySetMachineKind) X(KySetCSVFileName) X(KySetPreviewAndSpool)                \
  X(KySetOutputBin) X(KySetStaple) X(KySetSort) X(KySetPunch) X(KySetLang) X(KySendFaxPress)  \
  X(KySetColumn) X(KyCheckColumn) X(KyGetColumnInfo) X(KyGetFieldInfo2) X(KySetColumnLayout)  \
  X(KySetColumnId) X(KySetColumnLayout2) X(KySetRecord2) X(KySetRecordEx) X(KyCheckSpaceEx)

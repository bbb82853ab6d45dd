// The run-time binding of a print API library by kind: a program loads the library, every
// entry point is looked up by name, and one stub per entry point (namespace kyd, the entry
// point's own name and arguments) calls it, or answers -32 when the library lacks it (a few
// fall back to an older entry point). One binding per process, used from one thread.
//
// Kinds: 0 KYX32COM.DLL and 4 DIVIDAVE.DLL (outside libraries: they load only where a
// stand-in of that name is installed), 1 reportrt (else printapi), 2 printapi, 3 ifacelib
// (else printapi). Libraries are found by absolute path through the platform's loader.
#pragma once
#include <cstdint>

namespace kyd {

constexpr int kNotBound = -32;

int KyLoadDriver(int kind);
int KyFreeDriver();
void* KyGetDriverModule();
int KyDriverPageEnded();
// The last binding operation entered, as "KyEndPage()".
const char* KyDriverCallInProgress();
// The file the loaded library came from ("" when nothing is loaded).
const char* KyDriverPath();

char* KyGetErrorString(char* out);
int KyDebugPrint(const char* text, int level);
int KyInitEx(const char* name);
int KyInit();
int KyQuit(int handle);
int KySetForm(int handle, const char* form, int mode);
int KyEndPage(int handle);
int KysOut(int handle, const char* field, const char* text);
int KyiOut(int handle, const char* field, int value);
int KylOut(int handle, const char* field, int32_t value);
int KyrOut(int handle, const char* field, double value);
int KyrOutl(int handle, const char* field, double value);
int KysOutn(int handle, const char* field, int repeat, const char* text);
int KyiOutn(int handle, const char* field, int repeat, int value);
int KylOutn(int handle, const char* field, int repeat, int32_t value);
int KyrOutn(int handle, const char* field, int repeat, double value);
int KyrOutnl(int handle, const char* field, int repeat, double value);
int KyTest(int handle);
int KyCopy(int handle, int copies);
int KyAdjust(int handle, int x, int y);
int KyPage(int handle, const char* text);
int KySetPrinter(int handle, const char* kind, const char* port);
int KyComout(int handle, const char* text);
int KyGetStatus(int handle);
int KyAdjustd(int handle, const char* form, int x, int y);
int KyAdjustm(int handle, const char* form, int x, int y);
int KySeqOut(int handle, const char* text);
int KyStack(int handle);
int KyStackOut(int handle);
int KyStartSendFax(int handle, const char* name, const char* number);
int KyEndSendFax(int handle);
int KyEnablePreview(int handle, int on, int data_input);
int KyPreviewStartPage(int handle);
int KyPreviewEndPage(int handle);
int KySetSpoolMode(int mode);
int KySetPageCount(int handle, int page, int count);
int KyPaperEject(int handle);
int KyAttribute(int handle, const char* field, const char* text);
int KyAttributen(int handle, const char* field, int repeat, const char* text);
int KyGetAttribute(int handle, const char* field, const char* item, char* out);
int KyGetPrintFlag(int handle, char* out);
int KySetSubForm(int handle, const char* name);
int KyCheckSpace(int handle, const char* record);
int KySetRecord(int handle, const char* name, int mode);
int KyGetFormInfo(int handle, void* out);
int KyGetSubFormName(int handle, void* out);
int KyGetRecordInfo(int handle, const char* subform, void* out);
int KyGetFieldInfo(int handle, const char* subform, const char* record, void* out);
int KyAbortDoc(int handle);
int KyEndRecord(int handle);
int KySetQuery(int handle, int owner, const char* data_source, const char* source, int mode);
int KyCondition(int handle, const char* text, int mode);
int KyExecQuery(int handle);
int KyPrint(int handle);
int KySetDocName(const char* name);
int KySetDocName2(int handle, const char* name);
int KyGetManageNum(int handle);
int KyTestPalette(int handle);
int KyEnablePrintBTN(int handle, int enable);
int KySetUseOrdwell(int n);
int KySetDocumentSaveMode(int handle, int a, int b, const char* text, int c);
int KySetServerName(const char* name);
int KySetOutputVPrinter(int handle, const char* name);
int KySetOutputVPrinter2(int handle, const char* name);
int KySetOutputPrinter(int handle, const char* name, int n);
int KyBufferedOut(int handle, int final_request, const void* records, int length);
int KySetSpoolFileName(const char* name);
int KyPreLoadForm(int handle, const char* form, int n);
int KySetPrinterGroup(int handle, const char* group);
int KySetPrinterKind(int handle, int kind);
int KySetUserName(int handle, const char* name);
int KySetComputerName(int handle, const char* name);
int KySetSpoolFileName2(int handle, const char* name);
int KyEndDoc(int handle);
int KyAdjustd2(int handle, int x, int y);
int KyAdjustm2(int handle, int x, int y);
int KyFeed(int handle, int x, int y);
int KyNotUseServer();
int KySetClientInfo(const char* a, const char* b);
int KySetClientInfo2(int handle, const char* a, const char* b);
int KySetUseSaveMode();
int KySetUseSaveMode2(int handle);
int KySetCalcMode(int handle, int mode);
int KyOutputQuery(int handle, const char* file);
int KyDebugPrint2(int handle, const char* text, int level);
int KySetDuplex(int handle, int a, int b);
int KySetTray(int handle, int tray);
int KySetMachineKind(int handle, int kind);
int KySetCSVFileName(int handle, const char* file, int level, int mode);
int KySetPreviewAndSpool(int flag);
int KySetOutputBin(int handle, int bin);
int KySetStaple(int handle, int staple);
int KySetSort(int handle, int sort);
int KySetPunch(int handle, int punch);
const char* KySetLang(int handle, const char* a, const char* b);
int KySendFaxPress(int handle, const char* text);
int KySetColumn(int handle, const char* name, int a, int b, int c, int d);
int KyCheckColumn(int handle, const char* name);
int KyGetColumnInfo(int handle, const char* name, void* info);
int KyGetFieldInfo2(int handle, const char* a, const char* b, const char* c, void* info);
int KySetColumnLayout(int handle, const char* name);
int KySetColumnId(int handle, int id);
int KySetColumnLayout2(int handle, const char* name, int a, int b, int c, int d);
int KySetRecord2(int handle, const char* record, int a, int b, int c, int d);
int KySetRecordEx(int handle, const char* record, int a, int b, void* out1, void* out2);
int KyCheckSpaceEx(int handle, const char* record, int n, void* out1, void* out2);

}  // namespace kyd

// libifacelib.so, the interface library of the print API: the same calls as printapi, made in
// this process through the driver binding, or, with [ReportWriter] ServerIO=ON and a host text
// in KyInitEx, by a remoteserver (local server, or remote client of a server host) over the
// instance block. Handles come from KyInit/KyInitEx; texts are Shift-JIS. See doc/remote.md
// and doc/server.md. Link with pkg-config paxmere-ifacelib.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int KyInit(void);
int KyQuit(int handle);
int KySetForm(int handle, const char* form, int mode);
int KyEndPage(int handle);
int KysOut(int handle, const char* field, const char* text);
int KyiOut(int handle, const char* field, int value);
int KylOut(int handle, const char* field, int v);
int KyrOut(int handle, const char* field, double value);
int KyrOutl(int handle, const char* field, double value);
int KysOutn(int handle, const char* field, int repeat, const char* text);
int KyiOutn(int handle, const char* field, int repeat, int value);
int KylOutn(int handle, const char* field, int repeat, int v);
int KyrOutn(int handle, const char* field, int repeat, double value);
int KyrOutnl(int handle, const char* field, int repeat, double value);
int KyTest(int handle);
int KyCopy(int handle, int copies);
int KyAdjust(int handle, int x, int y);
int KyPage(int handle, const char* parts);
int KySetPrinter(int handle, const char* kind, const char* port);
int KyComout(int handle, const char* text);
int KyGetStatus(int handle);
int KyAdjustd(int handle, const char* form, int x, int y);
int KyAdjustm(int handle, const char* form, int x, int y);
int KySeqOut(int handle, const char* text);
int KyStack(int handle);
int KyStackOut(int handle);
int KyStartSendFax(int handle, const char* first, const char* second);
int KyEndSendFax(int handle);
int KyEnablePreview(int handle, int on, int dataInput);
int KyPreviewStartPage(int handle);
int KyPreviewEndPage(int handle);
int KySetSpoolMode(int mode);
int KySetPageCount(int handle, int page, int count);
int KyPaperEject(int handle);
int KyAttribute(int handle, const char* field, const char* text);
int KyAttributen(int handle, const char* field, int repetition, const char* text);
int KyGetAttribute(int handle, const char* field, const char* item, char* out);
int KySetSubForm(int handle, const char* name);
int KySetRecord(int handle, const char* name, int mode);
int KyGetFormInfo(int handle, void* out);
int KyGetSubFormName(int handle, void* out);
int KyGetRecordInfo(int handle, const char* subform, void* out);
int KyGetFieldInfo(int handle, const char* subform, const char* record, void* out);
int KyAbortDoc(int handle);
int KyEndRecord(int handle);
int KyGetPrintFlag(int handle, char* out);
int KySetQuery(int handle, int window, const char* a, const char* b, int mode);
int KyCondition(int handle, const char* a, int b);
int KyReport(int handle);
int KyCheckSpace(int handle, const char* record);
int KyNull(int handle);
int KyInit16(void);
int KySetSpoolMode16(int mode);
int KyExecQuery(int handle);
int KyPrint(int handle);
int KySetDocName(const char* name);
int KySetDocName2(int handle, const char* name);
int KyGetManageNum(int handle);
int KyTestPalette(int handle);
int KyEnablePrintBTN(int a, int enable);
int KySetUseOrdwell(int n);
int KySetDocumentSaveMode(int handle, int a, int b, const char* text, int c);
int KySetServerName(const char* name);
int KySetOutputVPrinter(int handle, const char* name);
int KySetOutputPrinter(int handle, const char* name, int n);
int KyBufferedOut(int handle, int final_request, const void* buffer, int count);
int KyInitEx(const char* name);
int KySetSpoolFileName(const char* name);
int KyPreLoadForm(int handle, const char* form, int number);
int KySetPrinterGroup(int handle, const char* group);
int KySetPrinterKind(int handle, int kind);
int KySetOutputVPrinter2(int handle, const char* name);
int KySetUserName(int handle, const char* name);
int KySetComputerName(int handle, const char* name);
int KySetSpoolFileName2(int handle, const char* name);
int KyEndDoc(int handle);
int KyAdjustd2(int handle, int a, int b);
int KyAdjustm2(int handle, int a, int b);
int KyFeed(int handle, int a, int b);
int KyNotUseServer(void);
int KySetClientInfo2(int handle, const char* a, const char* b);
int KySetUseSaveMode2(int handle);
int KySetCalcMode(int handle, int choice);
int KyDebugPrint2(int handle, const char* a, int b);
int KyOutputQuery(int handle, const char* a);
int KySetDuplex(int handle, int a, int b);
int KySetTray(int handle, int tray);
int KySetMachineKind(int handle, int kind);
int KySetCSVFileName(int handle, const char* file, int level, int mode);
int KySetPreviewAndSpool(int flag);
int KySetOutputBin(int handle, int bin);
int KySetStaple(int handle, int staple);
int KySetSort(int handle, int sort);
int KySetPunch(int handle, int punch);
int KySendFaxPress(int handle, const char* text);
int KySetColumn(int handle, const char* a, int b, int c, int d, int e);
int KyCheckColumn(int handle, const char* a);
int KyGetColumnInfo(int handle, const char* name, void* out);
int KyGetFieldInfo2(int handle, const char* a, const char* b, const char* c, void* out);
int KySetColumnLayout(int handle, const char* a);
int KySetColumnId(int handle, int a);
int KySetModule(int n);
int KySetColumnLayout2(int handle, const char* a, int b, int c, int d, int e);
int KySetRecord2(int handle, const char* a, int b, int c, int d, int e);
int KyEnumPrintersTS(char* buffer, int length, short* count, int with_driver);
const char* PaxmereFileVersion(void);

#ifdef __cplusplus
}
#endif

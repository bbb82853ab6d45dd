// libnetclient.so, the report server's client library: the print API over a TCP connection
// to reportserver. Every call takes the connection handle of KyConnect/KyConnectEx first and
// answers what the server's print API answered; a call whose exchange fails answers -4971, as
// does every later call of that connection (disconnect and connect again). Texts are
// Shift-JIS (EUC-JP after KySetLang(c, "ap", "euc")). The calls that end a job (KyQuit,
// KySetPrinter, KyEndDoc, KyOutputQuery) answer the size of the file the server sent back,
// written under the name given before (or handed to the stream callback). See doc/server.md.
// Link with pkg-config paxmere-netclient.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Takes size bytes of a returned file (arg as given to the call); answers the bytes taken
// (fewer fail the call).
typedef int (*StreamCallback)(int arg, const void* data, int size);

int KyConnect(const char* host);
int KyConnectEx(const char* host, int port);
int KyDisconnect(int connection);
int KyInitEx(int connection, const char* encode);
int KyInit(int connection);
int KyGetPID(int connection);
const char* KyGetSpoolFileName(int connection);
int KyQuit(int connection);
int KySetForm(int connection, const char* form, int mode);
int KyEndPage(int connection);
int KysOut(int connection, const char* field, const char* text);
int KyiOut(int connection, const char* field, int value);
int KylOut(int connection, const char* field, int v);
int KyrOut(int connection, const char* field, double value);
int KysOutn(int connection, const char* field, int repeat, const char* text);
int KyiOutn(int connection, const char* field, int repeat, int value);
int KylOutn(int connection, const char* field, int repeat, int v);
int KyrOutn(int connection, const char* field, int repeat, double value);
int KyTest(int connection);
int KyCopy(int connection, int copies);
int KyAdjust(int connection, int x, int y);
int KyPage(int connection, const char* parts);
int KySetPrinter(int connection, const char* kind, const char* port);
int KyComout(int connection, const char* text);
int KyGetStatus(int connection);
int KyAdjustd(int connection, const char* form, int x, int y);
int KyAdjustm(int connection, const char* form, int x, int y);
int KySeqOut(int connection, const char* text);
int KyStack(int connection);
int KyStackOut(int connection);
int KyStartSendFax(int connection, const char* first, const char* second);
int KyEndSendFax(int connection);
int KyEnablePreview(int connection, int on, int dataInput);
int KyPreviewStartPage(int connection);
int KyPreviewEndPage(int connection);
int KySetSpoolMode(int connection, int mode);
int KySetPageCount(int connection, int page, int count);
int KyPaperEject(int connection);
int KyAttribute(int connection, const char* field, const char* text);
int KyAttributen(int connection, const char* field, int repetition, const char* text);
int KyGetAttribute(int connection, const char* field, const char* item, char* out);
int KyGetPrintFlag(int connection, char* out);
int KyAbortDoc(int connection);
int KyEndRecord(int connection);
int KySetQuery(int connection, const char* c, const char* q, int m);
int KyCondition(int connection, const char* t, int m);
int KyExecQuery(int connection);
int KyReport(int connection);
int KyPrint(int connection);
int KySetDocName2(int connection, const char* name);
int KyGetManageNum(int connection);
int KyTestPalette(int connection);
int KyEnablePrintBTN(int a, int enable);
int KySetUseOrdwell(int connection, int n);
int KySetDocumentSaveMode(int connection, int a, int b, const char* text, int c);
int KySetServerName(int connection, const char* name);
int KySetOutputVPrinter(int connection, const char* name);
int KySetOutputVPrinter2(int connection, const char* name);
int KySetOutputPrinter(int connection, const char* name, int n);
int KySetSpoolFileName2(int connection, const char* name);
int KyPreLoadForm(int connection, const char* form, int number);
int KySetPrinterGroup(int connection, const char* group);
int KySetPrinterKind(int connection, int kind);
int KySetUserName(int connection, const char* name);
int KySetComputerName(int connection, const char* name);
int KyEndDoc(int connection);
int KyAdjustd2(int connection, int x, int y);
int KyAdjustm2(int connection, int x, int y);
int KyFeed(int connection, int u, int l);
int KyNotUseServer(int connection);
int KySetClientInfo2(int connection, const char* a, const char* b);
int KySetUseSaveMode2(int connection);
int KySetCalcMode(int connection, int choice);
int KyDebugPrint2(int connection, const char* m, int l);
int KyOutputQuery(int connection, const char* file);
int KySetDuplex(int connection, int a, int b);
int KySetTray(int connection, int tray);
int KySetMachineKind(int connection, int kind);
int KySetCSVFileName(int connection, const char* file, int level, int mode);
int KySetPreviewAndSpool(int connection, int flag);
int KySetOutputBin(int connection, int bin);
int KySetStaple(int connection, int staple);
int KySetSort(int connection, int sort);
int KySetPunch(int connection, int punch);
const char* KySetLang(int connection, const char* scope, const char* value);
int KySendFaxPress(int connection, const char* text);
int KySetSpoolFileStream(int connection, StreamCallback cb, int arg);
int KySetCSVFileStream(int connection, StreamCallback cb, int arg, int level, int mode);
int KyOutputQueryStream(int connection, StreamCallback cb, int arg);
const char* PaxmereFileVersion(void);

#ifdef __cplusplus
}
#endif

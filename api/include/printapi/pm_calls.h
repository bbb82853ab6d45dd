// The print-manager calls of printapi: document names and spool files of stored documents,
// the output printer, save modes, the client's names, and the reprint of stored documents.
// They take effect when the outside print manager is in use ([PrintManage] in QZRPRMNG.INI);
// without it they are accepted and change nothing that prints.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif

// Function func (1..14) of the print-manager door; a, p, text and n as the function needs.
int KyCallFunc4PM(int func, int a, void* p, char* text, int n);
int KySetSpoolFileName(const char* name);
int KySetSpoolFileName2(int handle, const char* name);
int KySetDocName(const char* name);
void KySetDocName2(int handle, const char* name);
// The management number of the document being stored.
int KyGetManageNum(int handle);
int KySetClientInfo(const char* computer, const char* user);
int KySetOutputPrinter(int handle, const char* name, int n);
int KySetOutputVPrinter(int handle, const char* name);
int KySetOutputVPrinter2(int handle, const char* name);
void KySetDocumentSaveMode(int handle, int a, int b, const char* text, int c);
int KySetUseSaveMode(void);
void KyEnablePrintBTN(int a, int enable);
int KySetUserName(int handle, const char* name);
int KySetComputerName(int handle, const char* name);
void KyNotUseServer(void);
void KySetServerName(const char* name);
void KyUseFromPrSvr(const char* name);
void KySetUseOrdwell(int n);
// Prints pages start..end of a stored document (doc_file) again.
int KyPrintStart4PM(int handle, char* doc_file, int start, int end, char* kind, char* port,
                    void* notify_window, char* doc_name, int index, void* doc_info);
// Registers a page-list text for KyPrintStart4PM: a handle > 0, -1 when 64 are waiting.
int KyPmPageListHandle(const char* text);

#ifdef __cplusplus
}
#endif

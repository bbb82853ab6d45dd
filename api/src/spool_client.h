// The spool-server client: in remote mode every export that has a remote counterpart hands
// its arguments to it as its first step ("if remote, return the remote call") and returns
// the server's answer. KyInit connects (ConnectSpoolServer), KyQuit disconnects.
#pragma once
#include <cstdint>

#include "printapi/form_info.h"
#include "session.h"

namespace printapi {

// The test each export makes first: the session runs on the spool server. Inline: every
// field call makes it.
inline bool RemoteMode() { return Session().remote; }

// The server's session handle (>= 0, remote mode on), -1 not to be used, -111 the server is
// this machine, or a connect failure (-152, -153, -154, -111111, the server's refusal).
int ConnectSpoolServer();
// Gives back the spool semaphore's slot when one is held.
void ReleaseSpoolSemaphore();
// While a previewed job is replayed through a second connection, calls with a handle use
// the first connection's handle instead.
void SetSpoolPreviewReplay(bool on);

// The remote counterparts, one per export, with the export's own arguments. Ids 2 to 51
// answer -777 (link broken earlier), -778 (no connection for the handle), -888 (send
// failed), -999 (receive failed or a reply that cannot be read); ids 52 to 77 answer -1 for
// all of these but the send failure.
int KyQuitRemote(int handle);
int KySetPrinterRemote(int handle, const char* kind, const char* port);
int KySetFormRemote(int handle, const char* form, int mode);
int KyEndPageRemote(int handle);
int KysOutRemote(int handle, const char* field, const char* text);
int KyiOutRemote(int handle, const char* field, int value);
int KylOutRemote(int handle, const char* field, int32_t value);
int KyrOutRemote(int handle, const char* field, double value);
int KyrOutlRemote(int handle, const char* field, double value);
int KysOutnRemote(int handle, const char* field, int n, const char* text);
int KyiOutnRemote(int handle, const char* field, int n, int value);
int KylOutnRemote(int handle, const char* field, int n, int32_t value);
int KyrOutnRemote(int handle, const char* field, int n, double value);
int KyrOutnlRemote(int handle, const char* field, int n, double value);
int KyTestRemote(int handle);
int KyAdjustRemote(int handle, int x, int y);
int KyAdjustdRemote(int handle, const char* form, int x, int y);
int KyAdjustmRemote(int handle, const char* form, int x, int y);
int KyComoutRemote(int handle, const char* text);
int KyCopyRemote(int handle, int n);
int KyPageRemote(int handle, const char* text);
int KyGetStatusRemote(int handle);
int KySeqOutRemote(int handle, const char* text);
int KyStackRemote(int handle);
int KyStackOutRemote(int handle);
int KyStartSendFaxRemote(int handle, const char* name, const char* number);
int KyEndSendFaxRemote(int handle);
int KyEnablePreviewRemote(int handle, int on, int data_input);
int KyPreviewStartPageRemote(int handle);
int KyPreviewEndPageRemote(int handle);
int KySetSpoolModeRemote(int mode);
int KySetPageCountRemote(int handle, int page, int count);
int KyPaperEjectRemote(int handle);
int KyAttributeRemote(int handle, const char* field, const char* attr);
int KyAttributenRemote(int handle, const char* field, int n, const char* attr);
// out: 256 bytes, as the local call.
int KyGetAttributeRemote(int handle, const char* field, const char* item, char* out);
// out: the result's count of characters and a NUL, as the local call.
int KyGetPrintFlagRemote(int handle, char* out);
int KySetSubFormRemote(int handle, const char* name);
int KySetRecordRemote(int handle, const char* name, int n);
int KyGetFormInfoRemote(int handle, FormInfo* out);
int KyGetSubFormNameRemote(int handle, SubFormInfo* out);
int KyGetRecordInfoRemote(int handle, const char* subform, RecordInfo* out);
int KyCheckSpaceRemote(int handle, const char* text);
int KyGetFieldInfoRemote(int handle, const char* subform, const char* record, FieldInfo* out);
int KyAbortDocRemote(int handle);
// The forms without a handle use the session's connection.
int KySetSpoolFileNameRemote(const char* name);
int KySetSpoolFileName2Remote(int handle, const char* name);
int KySetDocNameRemote(const char* name);
int KySetDocName2Remote(int handle, const char* name);
// doc_info: the 336-byte document information record (null sends zeros).
int KyPrintStart4PMRemote(int handle, const char* doc_file, int start, int end, const char* kind,
                          const char* port, uint32_t notify_window, const char* doc_name, int index,
                          const void* doc_info);
int KyGetManageNumRemote(int handle);
int KySetOutputPrinterRemote(int handle, const char* name, int n);
int KySetDocumentSaveModeRemote(int handle, int a, int b, const char* text, int c);
// second: 0 for KySetOutputVPrinter, 1 for KySetOutputVPrinter2.
int KySetOutputVPrinterRemote(int handle, const char* name, int second);
int KySetUserNameRemote(int handle, const char* name);
int KySetComputerNameRemote(int handle, const char* name);
int KyEndDocRemote(int handle);
int KySetCalcModeRemote(int handle, int n);
// True when the line went to the server (remote mode with a session and a live link);
// false: the caller writes it locally.
bool KyDebugPrintRemote(const char* text, int level);
int KySetDuplexRemote(int handle, int a, int b);
int KySetTrayRemote(int handle, int n);
int KySetMachineKindRemote(int handle, int n);
// Preview data: kind 1 print flags, 2 change flags, 3 one page of field data.
int SendPreviewData(int kind, int page, const void* data, uint32_t n);
int KySetOutputBinRemote(int handle, int n);
int KySetStapleRemote(int handle, int n);
int KySetSortRemote(int handle, int n);
int KySetPunchRemote(int handle, int n);
int KySendFaxPressRemote(int handle, const char* text);

}  // namespace printapi

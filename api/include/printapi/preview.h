// The preview, fax and viewer-mode exports of printapi.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// --- Preview ---------------------------------------------------------------------------------
// on 1 puts the previewer in place of the printer's back-end and records every output call;
// 0 brings the back-end back. dataInput 0 / 1 sets [Emulate] UseDataInput, -1 leaves it.
int KyEnablePreview(int handle, int on, int dataInput);
// Starts collecting pages without showing them; KyPreviewEndPage shows them one by one and
// prints them on the user's request.
int KyPreviewStartPage(int handle);
int KyPreviewEndPage(int handle);
typedef int (*KyPreviewInfoCallback)(int what, int page, void* slots);
int KySetPreviewInfoFunction(KyPreviewInfoCallback callback);
int KySetPreviewAndSpool(int flag);
// Callbacks of the back-ends during a print replay (ordinals 32 and 33).
int KyGetFieldBuffer(void* slots);
int KyThisPagePrintOk(void);

// --- Fax ---------------------------------------------------------------------------------------
int KyStartSendFax(int handle, const char* first, const char* second);
int KyEndSendFax(int handle);
int KySendFaxPress(int handle, const char* text);
// The printer of the PC-FAX driver that prints to name (a port or a printer name).
int GetPcFaxPrinter(const char* name, char* out);

// --- Viewer mode -------------------------------------------------------------------------------
int KySetUseFromOWViewer(void);
void KyOWViewerSetStatus(int status);

#ifdef __cplusplus
}
#endif

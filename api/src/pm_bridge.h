// The print-manager bridge's internal side: what the reprint and the session read of it.
#pragma once
#include <string>
#include <vector>

namespace printapi {

// The document name of KySetDocName / KySetDocName2 ("" until one is given).
const std::string& PmDocumentName();
// Looks up a PM_ entry of the loaded back-end by name (null without a back-end).
void* PmEntry(const char* name);
// KyCallFunc4PM with its five arguments, for printapi's own callers.
int CallFunc4PM(int func, int a, void* p, char* text, int n);

// Page lists of the reprint: a new block (plat::MemAlloc, the caller frees it), or null.
char* ReadPageSetIni(int n);
char* ReadPartialPages(int n);
// Parses a page list ("1,3-5", abi/page_list.h); pages outside 1..total are refused (empty
// result).
bool ParsePageList(const std::string& text, int total, std::vector<int>* pages);

// A print-server process's ZUDERA32.DLL kept for progress notices is released (registered
// with AtSessionQuit when the reprint loads it).
void ReleaseReprintClient();

// Hands a previewer just loaded the session's print-button switch (KyEnablePrintBTN), if any.
void RestorePrintButton();

// The print-manager calls of the session and the job calls.
int KyCallFunc4PM(int number);
void KySetUseSaveMode();
void SetPmUserAndComputer(const std::string& user, const std::string& computer);

}  // namespace printapi

// The job and device setting calls of printapi: finishing options as command texts, the
// document end, and the settings handed to back-end exports by name.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int KyEndDoc(int handle);                    // "/{ENDDOC}/" through KyComout
int KySetDuplex(int handle, int a, int b);   // "/{DUPL a,b}/"
int KySetTray(int handle, int tray);         // "/{TRAY n}/"
int KySetMachineKind(int handle, int kind);  // "/{MCKD n}/"
int KySetOutputBin(int handle, int bin);     // "/{OBIN n}/"
int KySetStaple(int handle, int staple);     // "/{STAP n}/"
int KySetSort(int handle, int sort);         // "/{SORT n}/"
int KySetPunch(int handle, int punch);       // "/{PNCH n}/"
// The back-end's SetCSVFileName when it has one: its result, else 0 (also for a wrong
// handle, which sets the status to -1).
int KySetCSVFileName(int handle, const char* file, int level, int mode);
// The bound back-end entries SetPrinterKind, SetPrinterGroupName, PreLoadForm: 0 or -1.
int KySetPrinterKind(int handle, int kind);
int KySetPrinterGroup(int handle, const char* group);
int KyPreLoadForm(int handle, const char* form, int number);

#ifdef __cplusplus
}
#endif

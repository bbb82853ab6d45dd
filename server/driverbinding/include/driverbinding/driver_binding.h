// The run-time binding of a print API library by kind: a program loads the library, every
// entry point is looked up by name, and one stub per entry point (namespace kyd, the entry
// point's own name and arguments) calls it, or answers -32 when the library lacks it (a few
// fall back to an older entry point). One binding per process, used from one thread.
//
// Kinds: 0 KYX32COM.DLL and 4 DIVIDAVE.DLL (outside libraries: they load only where a
// stand-in of that name is installed), 1 reportrt (else printapi), 2 printapi, 3 ifacelib
// (else printapi). Libraries are found by absolute path through the platform's loader.
#pragma once
#include <stdint.h>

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
// The calls that ifacelib exports as well, then the binding's own.
#include "driverbinding/print_calls.h"
int KySetClientInfo(const char* a, const char* b);
int KySetUseSaveMode();
const char* KySetLang(int handle, const char* a, const char* b);
int KySetRecordEx(int handle, const char* record, int a, int b, void* out1, void* out2);
int KyCheckSpaceEx(int handle, const char* record, int n, void* out1, void* out2);

}  // namespace kyd

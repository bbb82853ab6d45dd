// The entries printapi binds by name in every back-end library, and the signature of each.
// The engine defines them; printapi calls them. One header, so both sides agree.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*PaxFrom1A)(int length, char* text);
// Optional: one line of field data that is never taken as a command (our back-ends have it;
// printapi looks it up by name and sends the field-output values through it).
typedef int (*PaxFrom1AData)(int length, const char* text);
typedef int (*PaxAllocInitialize)(const char* form_path);
typedef int (*PaxDeAlloc)(void);
typedef int (*PaxGetStatus)(void);
// dc is unused (always 0); messages is the module handle of the message library.
typedef int (*PaxInitPrinter)(int dc, void* messages);
// 0 job start, 1 job end, 2 printer switch.
typedef int (*PaxStartEndSignal)(int type);
typedef int (*PaxVuzedCall)(const char* formula, char* result);
typedef int (*PaxGetAttribute)(const char* field, const char* item, char* out);
typedef void (*PaxSetPrinterKind)(int kind);
typedef void (*PaxSetPrinterGroupName)(const char* group);
typedef void (*PaxPreLoadForm)(const char* form, int flag);
typedef void (*PaxPmSetPrinterName)(const char* printer, const char* port);

#ifdef __cplusplus
}
#endif

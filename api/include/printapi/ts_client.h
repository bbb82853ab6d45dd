// The terminal-service client-printer library (KY32TSLB.DLL): an outside product with no
// Linux counterpart, loaded by name only when [Printer] forTerminalService asks for it. A
// machine without it answers as one without terminal services: no client printers, nothing
// sent. These are the calls printapi and the engine make, as the library exports them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// One client printer, as the level-2 printer record holds it: the names in their places.
typedef struct TsPrinterInfo {
  char* pServerName;
  char* pPrinterName;
  char* pShareName;
  char* pPortName;
  char* pDriverName;
} TsPrinterInfo;

// Non-zero: the library is ready.
typedef int (*TsInitializeFn)(void);
// The library's messages since the last free, and their count.
typedef char** (*TsGetErrMessagesFn)(int* count);
typedef void (*TsFreeErrMessagesFn)(void);
// The client printers of the session: an array of count records the caller frees with free()
// (null when there are none).
typedef TsPrinterInfo* (*TsEnumPrintersFn)(int* count);
// Prints a finished spool file on a client printer; 0 is a failure.
typedef int (*TsPrintToClientPrinterFn)(const char* file, const char* printer, const char* doc);
// The client printer's resolution in dots per inch across and down; 0 is a failure.
typedef int (*TsGetResolutionFn)(const char* printer, int* x, int* y);

#ifdef __cplusplus
}
#endif

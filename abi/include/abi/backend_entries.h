// The entries printapi binds by name in every back-end library, and the signature of each.
// The engine defines them; printapi calls them. One header, so both sides agree: each side
// states its entry against the type here (a static_assert where it is defined, the type
// itself where it is bound), since a call through a pointer of another type is undefined.
#pragma once
#include <stdint.h>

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
// Optional: the detail the back-end's status carries ("Stretch Format Error(01)") while its
// status is still code, else ""; the text stays the back-end's until its next call.
typedef const char* (*PaxGetStatusDetail)(int code);
// dc is unused (always 0); messages is the module handle of the message library.
typedef int (*PaxInitPrinter)(int dc, void* messages);
// 0 job start, 1 job end, 2 printer switch.
typedef int (*PaxStartEndSignal)(int type);
typedef int (*PaxVuzedCall)(const char* formula, char* result);
typedef int (*PaxGetAttribute)(const char* field, const char* item, char* out);
typedef void (*PaxSetPrinterKind)(int kind);
typedef void (*PaxSetPrinterGroupName)(const char* group);
typedef void (*PaxPreLoadForm)(const char* form, int flag);
// Optional: called first after every load. A library another part of the process still held
// (a fuzzer keeps every library it saw) is not loaded afresh, and its state of the last job
// would carry into this one; the entry sets it back to what a fresh load gives.
typedef void (*PaxSessionStart)(void);
typedef void (*PaxPmSetPrinterName)(const char* printer, const char* port);
typedef void (*PaxPmSetDocName)(const char* name);
// The application's callbacks of the print manager: a job's start (its number) and the bytes
// written, each with the application's own value.
typedef void (*PaxJobStartCallback)(uint32_t job, int user);
typedef void (*PaxBytesCallback)(uint32_t bytes, int user);
typedef void (*PaxPmSetCallbackAdr)(PaxJobStartCallback on_job_start, PaxBytesCallback on_bytes,
                                    int user);

// The entries of a few back-ends only, bound by name when the kind has them.
// gdiout, for the dot-image kinds ESCPI and PR201I: mode is "ESCP" or "PR201"; 0 on success.
typedef int (*PaxSetDotImageMode)(const char* mode);
// gdiout: the preview's print button shown (1) or not (0).
typedef int (*PaxEnablePrintBTN)(int flag);
// csvout: the CSV file of the job, its level and mode.
typedef int (*PaxSetCSVFileName)(const char* file, int level, int mode);
// psout and xeroxout: the texts of one key of a PPD file (bytes written, or a status).
typedef int (*PaxEnumPPDFileData)(const char* ppd_file, const char* key_name,
                                  const char* key_kind, char* buffer, int length, int* count);

#ifdef __cplusplus
}
#endif

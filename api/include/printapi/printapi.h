// The flat print API of printapi: extern "C", int results, Shift-JIS texts. Each export also
// has a fixed ordinal (see the ordinal table in src/ordinals.cc); back-ends bind their
// callbacks through those numbers. This header declares every export: the session, form,
// page and field calls here, the other families in the headers included at its end.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens the one print session of the process: the session handle (> 0) or a negative status.
int KyInit(void);
// Ends the session: the last status, -1 for a handle that is not the session's.
int KyQuit(int handle);
// Writes the message text of the last status into out (256 bytes) and returns out.
char* KyGetErrorString(char* out);
// Writes one log line at level (1 error ... 9 call trace) when the [Debug] settings ask for it.
void KyDebugPrint(const char* text, int level);

// --- Form and page calls -------------------------------------------------------------------
// Loads a form: mode 0..7 (even: fields in reading order, odd: by name; 4 and 5 calculation
// off; 7 leaves it; 0 and 1 run "Page(1,1)"), or 'R'/'r' (1) and 'S'/'s' (0).
int KySetForm(int handle, const char* form, int mode);
// Ends the page data: the back-end composes and prints the page.
int KyEndPage(int handle);
// Selects the report layout's SubForm / Record; null ends it.
int KySetSubForm(int handle, const char* name);
int KySetRecord(int handle, const char* name, int mode);
int KyPaperEject(int handle);
// Aborts the print job in the back-end; 0 with the session handle.
int KyAbortDoc(int handle);

// --- Field output calls ----------------------------------------------------------------------
// One value into one field (the n forms: into its repetition, 1-based). Text values are split
// over linked fields and cut to [Memory] MaxFieldLen; numbers go as decimal text, reals with
// 16 significant digits in fixed point.
int KysOut(int handle, const char* field, const char* text);
int KyiOut(int handle, const char* field, int value);
int KylOut(int handle, const char* field, int32_t value);
int KyrOut(int handle, const char* field, double value);
int KyrOutl(int handle, const char* field, double value);  // long double passed as 8 bytes
int KysOutn(int handle, const char* field, int repeat, const char* text);
int KyiOutn(int handle, const char* field, int repeat, int value);
int KylOutn(int handle, const char* field, int repeat, int32_t value);
int KyrOutn(int handle, const char* field, int repeat, double value);
int KyrOutnl(int handle, const char* field, int repeat, double value);

// --- Callbacks of the back-ends (bound by ordinal) -----------------------------------------
// The engine's Field table and its Field-line count.
void KySetFieldBufPtr(void* table, int count);

#ifdef __cplusplus
}
#endif

// The other families of exports.
#include "printapi/attributes.h"
#include "printapi/form_info.h"
#include "printapi/job_calls.h"
#include "printapi/page_calls.h"
#include "printapi/pm_calls.h"
#include "printapi/preview.h"
#include "printapi/printers_ports.h"
#include "printapi/spool_mode.h"

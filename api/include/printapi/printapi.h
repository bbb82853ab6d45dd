// The flat print API of printapi: extern "C", int results, Shift-JIS texts. Each export also
// has a fixed ordinal (see the ordinal table in src/ordinals.cc); back-ends bind their
// callbacks through those numbers.
#pragma once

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

#ifdef __cplusplus
}
#endif

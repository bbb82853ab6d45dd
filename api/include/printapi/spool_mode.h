// Job spool mode before a session, and the printer-driver door: KyFuncCall runs one recorded
// API call and hands back the printer bytes the back-end gave KyPut2Spool meanwhile.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// [SpoolMode] Mode "1" (mode not 0) or "0"; 0, or -8 while a session is open.
int KySetSpoolMode(int mode);
// Runs the call the record describes (code in byte 0, the preview record layouts; 1 KyInit,
// 2 KyQuit) and returns its result. When out_count is given and bytes were collected, they
// are in *out_buffer (owned by printapi, valid until the next KyFuncCall).
int KyFuncCall(int* out_count, const void** out_buffer, const char* record, int reserved);
// The back-ends' callback: appends count bytes; 1, or 0 without memory.
int KyPut2Spool(int count, const void* bytes);

#ifdef __cplusplus
}
#endif

// libifacelib.so, the interface library of the print API: the same calls as printapi, made in
// this process through the driver binding, or, with [ReportWriter] ServerIO=ON and a host text
// in KyInitEx, by a remoteserver (local server, or remote client of a server host) over the
// instance block. Handles come from KyInit/KyInitEx; texts are Shift-JIS. See doc/remote.md
// and doc/server.md. Link with pkg-config paxmere-ifacelib.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "driverbinding/print_calls.h"
int KyReport(int handle);
int KyNull(int handle);
int KyInit16(void);
int KySetSpoolMode16(int mode);
int KySetModule(int n);
int KyEnumPrintersTS(char* buffer, int length, short* count, int with_driver);
const char* PaxmereFileVersion(void);

#ifdef __cplusplus
}
#endif

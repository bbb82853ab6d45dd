// libsharedmem.so: named shared blocks (the Sml family) and the client side of the local
// message-queue server (the Lpc family). A block is a data area in POSIX shared memory (mode
// 0600) behind a 16-byte header, with one robust process-shared mutex and three auto-reset
// events. Handles are opaque; every call looks its handle up before use, so an unknown or
// deleted handle is a failure status, never a crash.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SmlBlock* HSML;
typedef struct SmlObject* HSMLOBJ;  // a waitable object: a block's mutex or event, a process

// Wait results, with the Windows values callers compare against.
#define SML_WAIT_OBJECT_0 0u
#define SML_WAIT_ABANDONED_0 128u
#define SML_WAIT_TIMEOUT 258u
#define SML_WAIT_FAILED 0xFFFFFFFFu
#define SML_INFINITE 0xFFFFFFFFu

HSML SmlCreate(const char* name, int size, void** data);
HSML SmlOpen(const char* name, void** data);
int SmlDelete(HSML block);
uint32_t SmlLock(HSML block, uint32_t timeout_ms);
int SmlUnlock(HSML block);
uint32_t SmlWait(HSML block, uint32_t timeout_ms);
uint32_t SmlWait2(HSML block, uint32_t timeout_ms);
uint32_t SmlWait3(HSML block, uint32_t timeout_ms);
int SmlPost(HSML block);
int SmlPost2(HSML block);
int SmlPost3(HSML block);
int SmlObjects(HSML block, HSMLOBJ* mutex, HSMLOBJ* events);
int SmlGetInfo(HSML block, int* size, int* pid, int* tid);
// Waits for any of the handles; count when the wait hook reported input and pump is 0.
uint32_t MsgWaitFor(int count, const HSMLOBJ* handles, uint32_t timeout_ms, int pump);

// Stand-ins for the process handles the waits also take (there is no OpenProcess here): a
// waitable that is signalled when the process ends; freed with SmlCloseObject.
HSMLOBJ SmlOpenProcess(int pid);
int SmlCloseObject(HSMLOBJ object);
// The message pump of the waits. With a hook set, every wait also asks it, between short
// slices, whether the caller's own input is waiting (dispatch 0: peek only) and lets it
// handle it (dispatch 1); the hook answers non-zero when input was there. Without a hook the
// waits are plain blocking waits.
typedef int (*SmlWaitHook)(void* context, int dispatch);
void SmlSetWaitHook(SmlWaitHook hook, void* context);

typedef HSML HLPC;
HLPC LpcCreate(const char* server, const char* client, int buffer_size);
int LpcDelete(HLPC client);
int LpcDummy(HLPC client);
int LpcConnect(HLPC client, const char* name, int value);
int LpcDisconnect(HLPC client);
int LpcAddQueue(HLPC client, const char* queue, int size, int count, int tag);
int LpcRemoveQueue(HLPC client, const char* queue);
int LpcReadQueue(HLPC client, char* queue, void** data, int* arg3, int value, int* arg1);
int LpcWriteQueue(HLPC client, const char* queue, const void* data, int length, int flag,
                  int number);
int LpcQueueInfo(HLPC client, const char* queue, int* arg3, int* arg2, int* arg1);
int LpcMsgWaitFor(HLPC client, uint32_t timeout_ms, int pump);

#ifdef __cplusplus
}
#endif

// A numlib that lacks NumDiv, for the tests of a partly bound numlib: everything else is
// there (and does nothing), so only the missing entry can make the binding fail.
#include <cstdint>

#define STUB extern "C" __attribute__((visibility("default")))

STUB void* MemAlloc(int) { return nullptr; }
STUB void MemFree(void*) {}
STUB int MemSize(void*) { return 0; }
STUB void* MemRealloc(void*, int) { return nullptr; }
STUB void* MemCAlloc(int, int) { return nullptr; }
STUB char* DupStr(const char*) { return nullptr; }
STUB const void* NumSetup(int) { return nullptr; }
STUB int NumSize() { return 8; }
STUB int NumType() { return 0; }
STUB char* NumToStr(const void*, char* buf, int, int) { return buf; }
STUB int NumFromStr(void*, const char*) { return 1; }
STUB void NumFromInt(void*, int) {}
STUB void NumFromDbl(void*, double) {}
STUB void NumCopy(void*, const void*) {}
STUB int NumComp(const void*, const void*) { return 0; }
STUB int NumCompInt(const void*, int) { return 0; }
STUB int NumIsZero(const void*) { return 0; }
STUB void NumZero(void*) {}
STUB void NumMin(void*) {}
STUB void NumMax(void*) {}
STUB void NumAdd(void*, const void*) {}
STUB void NumSub(void*, const void*) {}
STUB void NumMul(void*, const void*) {}
STUB void NumInc(void*, int) {}
STUB void NumDec(void*, int) {}

// The driver binding of reportrt: printapi's print API bound by name at the first use. A call
// whose entry point the bound library lacks answers what the binding answers for it: -32 in
// general, the plain form for the calls printapi has only in their first shape.
#pragma once
#include <cstdint>

#include "report/print_api_calls.h"

namespace rrt {

struct Driver {
  bool bound = false;
  void* module = nullptr;
#define RRT_SLOT(kind, name, params, args) PrintApiType_##name* name = nullptr;
  PRINT_API_CALLS(RRT_SLOT)
#undef RRT_SLOT
};

// 0 when printapi is bound (now or before), -32 when it cannot be loaded.
int KyLoadDriver();
void KyFreeDriver();

Driver& D();

// A call passed to printapi: Pass<&Driver::KyCopy>(h, n); -32 when the entry is missing.
template <auto Slot, typename... A>
int Pass(A... a) {
  return CallPrintApi(D().*Slot, a...);
}

// Calls whose missing entry the binding answers itself.
int DrvKyAdjustd2(int h, int x, int y);
int DrvKyAdjustm2(int h, int x, int y);
int DrvKyFeed(int h, int a, int b);
int DrvKySetClientInfo2(int h, const char* a, const char* b);
int DrvKySetUseSaveMode2(int h);
int DrvKySetRecord2(int h, const char* rec, int a, int b, int c, int d);
int DrvKySetRecordEx(int h, const char* rec, int mode, int n, const char** f, const char** t);
int DrvKyCheckSpaceEx(int h, const char* rec, int n, const char** f, const char** t);
int DrvKyGetFieldInfo2(int h, const char* a, const char* b, const char* c, FieldInfo* info);
int DrvKyGetColumnInfo(int h, const char* name, void* info);
int DrvKySetSpoolFileName2(int h, const char* name);

}  // namespace rrt

// The driver binding of reportrt: printapi's print API bound by name at the first use. A call
// whose entry point the bound library lacks answers -32, except the Ex forms of the record
// calls, which fall back to the plain calls.
#pragma once
#include <cstdint>

#include "printapi/form_info.h"

namespace rrt {

struct Driver {
  bool bound = false;
  void* module = nullptr;
  int (*KyInit)() = nullptr;
  int (*KyQuit)(int) = nullptr;
  int (*KySetForm)(int, const char*, int) = nullptr;
  int (*KyEndPage)(int) = nullptr;
  int (*KySetSubForm)(int, const char*) = nullptr;
  int (*KySetRecord)(int, const char*, int) = nullptr;
  int (*KySetRecordEx)(int, const char*, int, int, const char**, const char**) = nullptr;
  int (*KyCheckSpace)(int, const char*) = nullptr;
  int (*KyCheckSpaceEx)(int, const char*, int, const char**, const char**) = nullptr;
  int (*KysOut)(int, const char*, const char*) = nullptr;
  int (*KysOutn)(int, const char*, int, const char*) = nullptr;
  int (*KyiOut)(int, const char*, int) = nullptr;
  int (*KylOut)(int, const char*, int32_t) = nullptr;
  int (*KyrOut)(int, const char*, double) = nullptr;
  int (*KyrOutl)(int, const char*, double) = nullptr;
  int (*KyiOutn)(int, const char*, int, int) = nullptr;
  int (*KylOutn)(int, const char*, int, int32_t) = nullptr;
  int (*KyrOutn)(int, const char*, int, double) = nullptr;
  int (*KyrOutnl)(int, const char*, int, double) = nullptr;
  int (*KyAttribute)(int, const char*, const char*) = nullptr;
  int (*KyAttributen)(int, const char*, int, const char*) = nullptr;
  int (*KyAbortDoc)(int) = nullptr;
  int (*KyComout)(int, const char*) = nullptr;
  int (*KySeqOut)(int, const char*) = nullptr;
  int (*KyGetFormInfo)(int, FormInfo*) = nullptr;
  int (*KyGetSubFormName)(int, SubFormInfo*) = nullptr;
  int (*KyGetRecordInfo)(int, const char*, RecordInfo*) = nullptr;
  int (*KyGetFieldInfo)(int, const char*, const char*, FieldInfo*) = nullptr;
  int (*KyGetErrorString)(char*) = nullptr;
  void (*KyDebugPrint)(const char*, int) = nullptr;
  int (*KySetPageCount)(int, int, int) = nullptr;
  int (*KyTest)(int) = nullptr;
};

// 0 when printapi is bound (now or before), -32 when it cannot be loaded.
int KyLoadDriver();
void KyFreeDriver();

// Stubs with the fallbacks of the binding.
int DrvSetRecordEx(int h, const char* record, int mode, int count, const char** fields,
                   const char** texts);
int DrvCheckSpaceEx(int h, const char* record, int count, const char** fields, const char** texts);

}  // namespace rrt

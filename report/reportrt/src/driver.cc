// The driver binding (kind 2: printapi). reportrt exports the print API under printapi's own
// names, so the entry points are looked up in printapi's module handle, never by global
// symbol lookup, which would find reportrt's own exports again.
#include "driver.h"

#include <cstdio>

#include "engine.h"
#include "platform/module.h"

namespace rrt {

// The one binding of the process, built on first use. Until KyLoadDriver has run, its slots are
// all null.
Driver& D() {
  static Driver d;
  return d;
}

// Run calls this for each export, so a bound driver returns at once. A failed load leaves the
// binding untouched, and the next call tries again.
int KyLoadDriver() {
  Driver& d = D();
  if (d.bound) return 0;
  plat::ModuleHandle m = plat::LoadModule("printapi.DLL", reinterpret_cast<const void*>(&D));
  if (!m) return -32;
  d.module = m;
// A symbol printapi lacks does not fail the load: its slot stays null, and the callers deal with
// that one by one.
#define RRT_BIND(kind, name, params, args) \
  d.name = reinterpret_cast<PrintApiType_##name*>(plat::ModuleSymbol(m, #name));
  PRINT_API_CALLS(RRT_BIND)
#undef RRT_BIND
  d.bound = true;
  return 0;
}

void KyFreeDriver() {
  Driver& d = D();
  if (!d.bound) return;
  plat::FreeModule(static_cast<plat::ModuleHandle>(d.module));
  // Clears the slots with the flag, so no pointer into the released module remains and the next
  // KyLoadDriver binds from scratch.
  d = Driver{};
}

namespace {
int Command(int h, const char* format, int a, int b) {
  char text[64];
  // With "/{ADJ2 %d %d}/", 10 and -5 give "/{ADJ2 10 -5}/"; two ints of 11 characters make 32,
  // well within the buffer.
  snprintf(text, sizeof text, format, a, b);
  return CallPrintApi(D().KyComout, h, static_cast<const char*>(text));
}
}  // namespace

int DrvKyAdjustd2(int h, int x, int y) {
  return D().KyAdjustd2 ? D().KyAdjustd2(h, x, y) : Command(h, "/{ADJ2 %d %d}/", x, y);
}
int DrvKyAdjustm2(int h, int x, int y) {
  return D().KyAdjustm2 ? D().KyAdjustm2(h, x, y) : Command(h, "/{ADM2 %d %d}/", x, y);
}
int DrvKyFeed(int h, int a, int b) {
  return D().KyFeed ? D().KyFeed(h, a, b) : Command(h, "/{FEED %d %d}/", a, b);
}
// The plain form takes no handle, so h is dropped there.
int DrvKySetClientInfo2(int h, const char* a, const char* b) {
  return D().KySetClientInfo2 ? D().KySetClientInfo2(h, a, b) : CallPrintApi(D().KySetClientInfo, a, b);
}
int DrvKySetUseSaveMode2(int h) {
  return D().KySetUseSaveMode2 ? D().KySetUseSaveMode2(h) : CallPrintApi(D().KySetUseSaveMode);
}
// The fallback passes on only a; b, c and d are lost.
int DrvKySetRecord2(int h, const char* rec, int a, int b, int c, int d) {
  return D().KySetRecord2 ? D().KySetRecord2(h, rec, a, b, c, d)
                          : CallPrintApi(D().KySetRecord, h, rec, a);
}
int DrvKySetRecordEx(int h, const char* rec, int mode, int n, const char** f, const char** t) {
  return D().KySetRecordEx ? D().KySetRecordEx(h, rec, mode, n, f, t)
                           : CallPrintApi(D().KySetRecord, h, rec, mode);
}
int DrvKyCheckSpaceEx(int h, const char* rec, int n, const char** f, const char** t) {
  return D().KyCheckSpaceEx ? D().KyCheckSpaceEx(h, rec, n, f, t)
                            : CallPrintApi(D().KyCheckSpace, h, rec);
}
int DrvKyGetFieldInfo2(int h, const char* a, const char* b, const char* c, FieldInfo* info) {
  if (D().KyGetFieldInfo2) return D().KyGetFieldInfo2(h, a, b, c, info);
  // The plain call has no place for c: a non-null c answers 0 and leaves info unwritten.
  return c ? 0 : CallPrintApi(D().KyGetFieldInfo, h, a, b, info);
}
// No plain form exists, so a missing entry answers 0 with info untouched.
int DrvKyGetColumnInfo(int h, const char* name, void* info) {
  return D().KyGetColumnInfo ? D().KyGetColumnInfo(h, name, info) : 0;
}
int DrvKySetSpoolFileName2(int h, const char* name) {
  return D().KySetSpoolFileName2 ? D().KySetSpoolFileName2(h, name)
                                 : CallPrintApi(D().KySetSpoolFileName, name);
}

}  // namespace rrt

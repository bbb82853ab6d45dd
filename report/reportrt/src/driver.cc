// The driver binding (kind 2: printapi). reportrt exports the print API under printapi's own
// names, so the entry points are looked up in printapi's module handle, never by global
// symbol lookup, which would find reportrt's own exports again.
#include "driver.h"

#include "engine.h"
#include "platform/module.h"

namespace rrt {

Driver& D() {
  static Driver d;
  return d;
}

namespace {

template <typename F>
void Bind(F& slot, void* module, const char* name) {
  slot = reinterpret_cast<F>(plat::ModuleSymbol(static_cast<plat::ModuleHandle>(module), name));
}

}  // namespace

int KyLoadDriver() {
  Driver& d = D();
  if (d.bound) return 0;
  plat::ModuleHandle m = plat::LoadModule("printapi.DLL", reinterpret_cast<const void*>(&D));
  if (!m) return -32;
  d.module = m;
#define RRT_BIND(name) Bind(d.name, m, #name)
  RRT_BIND(KyInit); RRT_BIND(KyQuit); RRT_BIND(KySetForm); RRT_BIND(KyEndPage);
  RRT_BIND(KySetSubForm); RRT_BIND(KySetRecord); RRT_BIND(KySetRecordEx);
  RRT_BIND(KyCheckSpace); RRT_BIND(KyCheckSpaceEx); RRT_BIND(KysOut); RRT_BIND(KysOutn);
  RRT_BIND(KyiOut); RRT_BIND(KylOut); RRT_BIND(KyrOut); RRT_BIND(KyrOutl); RRT_BIND(KyiOutn);
  RRT_BIND(KylOutn); RRT_BIND(KyrOutn); RRT_BIND(KyrOutnl); RRT_BIND(KyAttribute);
  RRT_BIND(KyAttributen); RRT_BIND(KyAbortDoc); RRT_BIND(KyComout); RRT_BIND(KySeqOut);
  RRT_BIND(KyGetFormInfo); RRT_BIND(KyGetSubFormName); RRT_BIND(KyGetRecordInfo);
  RRT_BIND(KyGetFieldInfo); RRT_BIND(KyGetErrorString); RRT_BIND(KyDebugPrint);
  RRT_BIND(KySetPageCount); RRT_BIND(KyTest);
#undef RRT_BIND
  d.bound = true;
  return 0;
}

void KyFreeDriver() {
  Driver& d = D();
  if (!d.bound) return;
  plat::FreeModule(static_cast<plat::ModuleHandle>(d.module));
  d = Driver{};
}

int DrvSetRecordEx(int h, const char* record, int mode, int count, const char** fields,
                   const char** texts) {
  Driver& d = D();
  if (d.KySetRecordEx) return d.KySetRecordEx(h, record, mode, count, fields, texts);
  return d.KySetRecord ? d.KySetRecord(h, record, mode) : -32;
}

int DrvCheckSpaceEx(int h, const char* record, int count, const char** fields,
                    const char** texts) {
  Driver& d = D();
  if (d.KyCheckSpaceEx) return d.KyCheckSpaceEx(h, record, count, fields, texts);
  return d.KyCheckSpace ? d.KyCheckSpace(h, record) : -32;
}

}  // namespace rrt

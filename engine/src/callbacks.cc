// The callbacks of printapi that the engine calls, bound by ordinal as the back-ends import
// them. printapi is the library that loaded this back-end; it is looked up once per load
// and kept until the back-end is unloaded. A callback printapi does not offer is skipped.
#include "abi/ordinals.h"
#include "engine/engine.h"
#include "platform/module.h"
#include "platform/process.h"

namespace engine {
namespace {

using namespace paxabi;  // the ordinals

// Each entry is resolved once: looking an ordinal up reads the module's real path, and the
// page loop calls several callbacks on every page.
constexpr int kCachedOrdinals = 128;

struct PrintApi {
  bool tried = false;
  plat::ModuleHandle module = nullptr;
  bool resolved[kCachedOrdinals] = {};
  void* entry[kCachedOrdinals] = {};
  ~PrintApi() {
    if (module) plat::FreeModule(module);
  }
};

PrintApi& Api() {
  static PrintApi api;
  return api;
}

void* Entry(int ordinal) {
  PrintApi& api = Api();
  if (!api.tried) {
    api.tried = true;
    api.module = plat::LoadModule("printapi.DLL", reinterpret_cast<const void*>(&Entry));
  }
  if (!api.module) return nullptr;
  if (ordinal < 0 || ordinal >= kCachedOrdinals) return plat::ModuleSymbolByOrdinal(api.module, ordinal);
  if (!api.resolved[ordinal]) {
    api.entry[ordinal] = plat::ModuleSymbolByOrdinal(api.module, ordinal);
    api.resolved[ordinal] = true;
  }
  return api.entry[ordinal];
}

}  // namespace

namespace {
EngineLogSink g_log_sink = nullptr;
}  // namespace

void SetEngineLogSink(EngineLogSink sink) { g_log_sink = sink; }

void CallKyDebugPrint(const char* text, int level) {
  if (g_log_sink) return g_log_sink(text, level);
  using Fn = void (*)(const char*, int);
  if (auto fn = reinterpret_cast<Fn>(Entry(kOrdKyDebugPrint))) fn(text, level);
}

void CallKySetFieldBufPtr(void* field_table, int field_lines) {
  using Fn = void (*)(void*, int);
  if (auto fn = reinterpret_cast<Fn>(Entry(kOrdKySetFieldBufPtr))) fn(field_table, field_lines);
}

int CallKySetForm(const char* form, int mode) {
  using Fn = int (*)(int, const char*, int);
  auto fn = reinterpret_cast<Fn>(Entry(kOrdKySetForm));
  if (!fn) return -1;
  int pid = plat::ProcessId();
  return fn(pid < 0 ? -pid : pid, form, mode);
}

// Without printapi's preview replay every page prints and no slot is filled from outside.
int CallKyGetFieldBuffer(void* slots) {
  using Fn = int (*)(void*);
  auto fn = reinterpret_cast<Fn>(Entry(kOrdKyGetFieldBuffer));
  return fn ? fn(slots) : 0;
}

int CallKyThisPagePrintOk() {
  using Fn = int (*)();
  auto fn = reinterpret_cast<Fn>(Entry(kOrdKyThisPagePrintOk));
  return fn ? fn() : 1;
}

int CallKyPut2Spool(int length, const void* bytes) {
  using Fn = int (*)(int, const void*);
  auto fn = reinterpret_cast<Fn>(Entry(kOrdKyPut2Spool));
  return fn ? fn(length, bytes) : 0;
}

const char* CallKyGetBmpFileName(int index) {
  using Fn = const char* (*)(int);
  auto fn = reinterpret_cast<Fn>(Entry(kOrdKyGetBmpFileName));
  return fn ? fn(index) : nullptr;
}

}  // namespace engine

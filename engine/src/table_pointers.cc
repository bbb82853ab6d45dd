// The answer to "/{GETP}/": the engine hands printapi the addresses of its tables and their
// counts (KyPutPointer, ordinal 53), so printapi can read the form's records in place. The
// answer is given in every case, also when no form is loaded (then with empty tables).
#include "engine/table_pointers.h"

#include "abi/ordinals.h"
#include "engine/engine.h"
#include "engine/tables.h"
#include "platform/module.h"

namespace engine {
namespace {

using PutPointerFn = void (*)(void* page, void* field, void* subform, void* record, int nfield,
                              int nsubform, int nrecord, void* line, void* box, void* text,
                              void* bitmap, int nline, int nbox, int ntext, int nbitmap, void* hdr,
                              void* com);

struct PrintApiModule {
  bool tried = false;
  plat::ModuleHandle module = nullptr;
  ~PrintApiModule() {
    if (module) plat::FreeModule(module);
  }
};

PutPointerFn PutPointer() {
  static PrintApiModule api;
  if (!api.tried) {
    api.tried = true;
    api.module = plat::LoadModule("printapi.DLL", reinterpret_cast<const void*>(&PutPointer));
  }
  return api.module ? reinterpret_cast<PutPointerFn>(
                          plat::ModuleSymbolByOrdinal(api.module, paxabi::kOrdKyPutPointer))
                    : nullptr;
}

void DoGetp(const Command&) {
  PutPointerFn put = PutPointer();
  if (!put) return;
  EngineTables& t = Tables();
  put(&t.page, t.field.rec, t.subform.rec, t.record.rec, t.field.count, t.subform.count,
      t.record.count, t.line.rec, t.box.rec, t.text.rec, t.bitmap.rec, t.line.count, t.box.count,
      t.text.count, t.bitmap.count, t.hdr, t.com);
}

}  // namespace

void InstallTablePointers() { SetVerbAction(kVerbGETP, DoGetp); }

}  // namespace engine

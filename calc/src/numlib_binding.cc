// Loading numlib for calcmpl and checking that everything it needs is there.
#include "numlib_binding.h"

namespace fcl {

// Binding is one pass that ends either with api set or in Fail. BindNumlib loads the module and
// hands it to BindNumlibModule, which resolves these names in order and then fetches and checks
// the decimal table. Since bound() looks only at api, which is set last, a partly filled binding
// does not count as bound. The order of the names matters, because NumSetup is called through its
// index.
const char* const kNumlibNames[kNumlibEntries] = {
    "MemAlloc", "MemFree",    "MemSize",   "MemRealloc", "MemCAlloc",  "DupStr",     "NumSetup",
    "NumSize",  "NumType",    "NumToStr",  "NumFromStr", "NumFromInt", "NumFromDbl", "NumCopy",
    "NumComp",  "NumCompInt", "NumIsZero", "NumZero",    "NumMin",     "NumMax",     "NumAdd",
    "NumSub",   "NumMul",     "NumDiv",    "NumInc",     "NumDec"};

static bool Fail(NumlibBinding& b, std::string why) {
  // Unbinding resets the whole struct, error included, so the reason has to be stored after it.
  UnbindNumlib(b);
  b.error = std::move(why);
  return false;
}

bool BindNumlib(const char* file_name, const void* caller, NumlibBinding& b) {
  if (b.bound()) return true;
  b = NumlibBinding{};
  plat::ModuleHandle module = plat::LoadModule(file_name, caller);
  if (!module)
    return Fail(b, "cannot load " + std::string(file_name) + ": " + plat::ModuleErrorText());
  return BindNumlibModule(module, file_name, b);
}

bool BindNumlibModule(plat::ModuleHandle module, const std::string& file_name, NumlibBinding& b) {
  // This frees whatever b held before, so module must not be the one b already owns.
  UnbindNumlib(b);
  b.module = module;
  if (!module) return Fail(b, "no module");
  for (int i = 0; i < kNumlibEntries; ++i) {
    b.entries[i] = plat::ModuleSymbol(b.module, kNumlibNames[i]);
    if (!b.entries[i]) return Fail(b, file_name + " lacks " + kNumlibNames[i]);
  }
  auto kind_api =
      reinterpret_cast<const NumApi* (*)(int)>(plat::ModuleSymbol(b.module, "NumKindApi"));
  if (!kind_api) return Fail(b, file_name + " lacks NumKindApi");
  const NumApi* api = kind_api(NUM_KIND_DECIMAL);
  // The size must equal this side's DecimalNumber, or the two sides would disagree on how a number
  // lies in memory.
  if (!api || api->kind != NUM_KIND_DECIMAL || api->size != static_cast<int>(sizeof(DecimalNumber)))
    return Fail(b, file_name + " has no decimal kind");
  bool complete = api->ToStr && api->FromStr && api->FromInt && api->FromDbl && api->Comp &&
                  api->CompInt && api->IsZero && api->Zero && api->Add && api->Sub && api->Mul &&
                  api->Div && api->Int;
  if (!complete) return Fail(b, file_name + " has an incomplete decimal table");
  // Index 6 is the seventh name in kNumlibNames, so inserting a name before it would call another
  // function here.
  reinterpret_cast<const NumKind* (*)(int)>(b.entries[6])(NUM_KIND_DECIMAL);  // NumSetup
  b.api = api;
  return true;
}

void UnbindNumlib(NumlibBinding& b) {
  if (b.module) plat::FreeModule(b.module);
  b = NumlibBinding{};
}

}  // namespace fcl

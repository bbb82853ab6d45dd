// The short forms of report/store_forms.h. A subscript count outside 0 to kMaxSubscripts
// fails the form before any subscript is read: the trailing arguments are only as many as the
// count says, and no field has more dimensions than a subscript list can name.
#include "report/store_forms.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "platform/module.h"

namespace report {
namespace {

constexpr int kMaxSubscripts = 8;  // DslFieldInfo::dims: eight dimensions at the most
char g_empty_text[1] = "";

// A function of a library already in the process, or null.
template <typename F>
F Loaded(const char* library, const char* name) {
  void* module = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return nullptr;
  F f = reinterpret_cast<F>(plat::ModuleSymbol(module, name));
  dlclose(module);  // still loaded: the process held it before this look-up
  return f;
}

template <typename F>
F Store(const char* name) {
  return Loaded<F>("librecordstore.so", name);
}

// A count and its subscripts from the trailing arguments, as a DslSubscripts list.
bool ReadSubscripts(va_list* ap, std::vector<int32_t>* list) {
  const int count = va_arg(*ap, int);
  if (count < 0 || count > kMaxSubscripts) return false;
  list->assign(1, count);
  for (int i = 0; i < count; ++i) list->push_back(va_arg(*ap, int));
  return true;
}

int Move(DslHandle* src, const char* src_field, DslHandle* dst, const char* dst_field, int count,
         va_list* ap) {
  std::vector<int32_t> from, to;
  if (!ReadSubscripts(ap, &from) || !ReadSubscripts(ap, &to)) return 0;
  auto move = Store<decltype(&DslMoveTo)>("DslMoveTo");
  return move ? move(src, src_field, from.data(), dst, dst_field, to.data(), count) : 0;
}

}  // namespace

void FreeStoreData(void* buffer) {
  if (!buffer || buffer == g_empty_text) return;
  if (auto free_data = Store<decltype(&DslFreeData)>("DslFreeData")) free_data(buffer);
}

int MoveStoreField(DslHandle* src, const char* src_field, DslHandle* dst, const char* dst_field,
                   int count, ...) {
  va_list ap;
  va_start(ap, count);
  int r = Move(src, src_field, dst, dst_field, count, &ap);
  va_end(ap);
  return r;
}

int MoveStoreElement(DslHandle* src, const char* src_field, DslHandle* dst, const char* dst_field,
                     ...) {
  va_list ap;
  va_start(ap, dst_field);
  int r = Move(src, src_field, dst, dst_field, 1, &ap);
  va_end(ap);
  return r;
}

int ClearStoreElement(DslHandle* handle, const char* field, ...) {
  va_list ap;
  va_start(ap, field);
  std::vector<int32_t> subs;
  const bool ok = ReadSubscripts(&ap, &subs);
  va_end(ap);
  auto set = Store<decltype(&DslSetData)>("DslSetData");
  return ok && set ? set(handle, field, subs.data(), nullptr, -1, 1) : 0;
}

int SetStoreStatus(DslHandle* handle, const char* field, int value, ...) {
  va_list ap;
  va_start(ap, value);
  std::vector<int32_t> subs;
  const bool ok = ReadSubscripts(&ap, &subs);
  va_end(ap);
  auto set = Store<decltype(&DslSetStatus)>("DslSetStatus");
  return ok && set ? set(handle, field, subs.data(), value, 1) : 0;
}

int GetStoreStatus(DslHandle* handle, const char* field, ...) {
  va_list ap;
  va_start(ap, field);
  std::vector<int32_t> subs;
  const bool ok = ReadSubscripts(&ap, &subs);
  va_end(ap);
  auto get = Store<decltype(&DslGetStatus)>("DslGetStatus");
  int status = 0;
  if (!ok || !get || !get(handle, field, subs.data(), &status, 1)) return 0;
  return status;
}

void* GetStoreBytes(DslHandle* handle, const char* field, ...) {
  va_list ap;
  va_start(ap, field);
  std::vector<int32_t> subs;
  const bool ok = ReadSubscripts(&ap, &subs);
  va_end(ap);
  auto get = Store<decltype(&DslGetData)>("DslGetData");
  void* bytes = ok && get ? get(handle, field, subs.data(), nullptr, 0, 1) : nullptr;
  return bytes ? bytes : g_empty_text;
}

int MoveIndexedRecords(FslIndex* index, int first, int count, ...) {
  va_list ap;
  va_start(ap, count);
  std::vector<int32_t> subs;
  const bool ok = ReadSubscripts(&ap, &subs);
  va_end(ap);
  auto move = Loaded<decltype(&FslMoveRecord)>("libfilesort.so", "FslMoveRecord");
  return ok && move ? move(index, first, subs.data(), count) : 0;
}

}  // namespace report

// What the lazily bound system libraries (cups_calls.cc, tiff_calls.cc) share: opening one by
// its soname, resolving a table's slots, and the stand-ins a table keeps when the library is
// missing. A stand-in answers what the library itself answers for a call that failed, so a
// caller needs no second test: Failure::Of<R>() gives that answer per result type.
#pragma once
#include <type_traits>

namespace plat::syslib {

// The library for the life of the process (it keeps thread-local state and handlers of its
// own), or null after logging why, with what the process then does without it.
void* Open(const char* soname, const char* without);
void* Symbol(void* library, const char* name);
// dlsym into a typed slot; false (and the slot null) when the library lacks the name.
template <typename F>
bool Resolve(void* library, const char* name, F* slot) {
  void* p = Symbol(library, name);
  *slot = reinterpret_cast<F>(p);
  return p != nullptr;
}
void LogMissing(const char* soname, const char* name, const char* without);

// The table bound from the library, or stand_ins() when it does not load or lacks a name:
// resolve fills every slot and answers the first name missing, or null.
template <typename Table>
Table Bind(const char* soname, const char* without, const char* (*resolve)(void*, Table*),
           Table (*stand_ins)()) {
  void* h = Open(soname, without);
  if (!h) return stand_ins();
  Table t;
  if (const char* missing = resolve(h, &t)) {
    LogMissing(soname, missing, without);
    return stand_ins();
  }
  return t;
}

template <typename Failure, typename F>
struct StandIn;
template <typename Failure, typename R, typename... A>
struct StandIn<Failure, R (*)(A...)> {
  static R Call(A...) { return Failure::template Of<R>(); }
};
// TIFFGetField and TIFFSetField take their values through "...".
template <typename Failure, typename R, typename... A>
struct StandIn<Failure, R (*)(A..., ...)> {
  static R Call(A..., ...) { return Failure::template Of<R>(); }
};

// The X-macro steps of a table's two fillers: in a stand-in filler with its table `c` and its
// Failure type, and in a resolver with the library `h` and the table `c`.
#define PLAT_SYSLIB_STAND_IN(f) c.f = ::plat::syslib::StandIn<Failure, decltype(&::f)>::Call;
#define PLAT_SYSLIB_RESOLVE(f) \
  if (!::plat::syslib::Resolve(h, #f, &c->f)) return #f;

// Null pointers, zero counts and sizes; a library with status enums adds its own failure.
struct ZeroFailure {
  template <typename R>
  static R Of() {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

}  // namespace plat::syslib

// Loaders and wrappers of the formula, number and image libraries. A missing library or
// export never fails a caller: formula calls answer 1008, number routines compute on
// doubles, image calls do nothing.
#include "report/loaders.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/log.h"
#include "platform/module.h"

// numlib's table of one number kind; only its address passes through here.
struct NumKind;

namespace report {
namespace {

void Anchor() {}
// An address inside this library, which the LoadModule calls here hand over together with the
// module name.
const void* Self() { return reinterpret_cast<const void*>(&Anchor); }

// Warning lines of the report writer go to level 10.
constexpr int kWarningLevel = 10;
// Stands for a missing export and also for an exception thrown out of the library, so a caller
// cannot tell the two apart.
constexpr uint16_t kFclNotBound = 1008;

// A symbol that is not found becomes a null pointer, which the wrappers test before they call. The
// cast checks nothing, so the declared type of the receiving field must match the export exactly.
template <typename F>
F Bind(plat::ModuleHandle m, const char* name) {
  return reinterpret_cast<F>(plat::ModuleSymbol(m, name));
}

// A set module marks the library as loaded. The function pointers may still be null one by one,
// since a missing export does not fail the load.
struct Formula {
  plat::ModuleHandle module = nullptr;
  uint16_t (*compile)(FclCallback, void*, const char*, unsigned char*, uint16_t*) = nullptr;
  uint16_t (*execute)(FclCallback, void*, const unsigned char*, unsigned char*) = nullptr;
  int (*mode)() = nullptr;
  // Read once from FCLMODE while loading, so FormulaIsDecimal makes no library call. It stays
  // false when that export is missing.
  bool decimal = false;
} g_formula;

// numlib, bound in the order its loader names them.
struct Number {
  plat::ModuleHandle module = nullptr;
  void* (*MemAlloc)(int) = nullptr;
  void (*MemFree)(void*) = nullptr;
  int (*MemSize)(void*) = nullptr;
  void* (*MemRealloc)(void*, int) = nullptr;
  void* (*MemCAlloc)(int, int) = nullptr;
  char* (*DupStr)(const char*) = nullptr;
  const NumKind* (*NumSetup)(int) = nullptr;  // its own type: numlib answers its table
  int (*NumSize)() = nullptr;
  int (*NumType)() = nullptr;
  char* (*NumToStr)(const void*, char*, int, int) = nullptr;
  int (*NumFromStr)(void*, const char*) = nullptr;
  void (*NumFromInt)(void*, int) = nullptr;
  void (*NumFromDbl)(void*, double) = nullptr;
  void (*NumCopy)(void*, const void*) = nullptr;
  int (*NumComp)(const void*, const void*) = nullptr;
  int (*NumCompInt)(const void*, int) = nullptr;
  int (*NumIsZero)(const void*) = nullptr;
  void (*NumZero)(void*) = nullptr;
  void (*NumMin)(void*) = nullptr;
  void (*NumMax)(void*) = nullptr;
  void (*NumAdd)(void*, const void*) = nullptr;
  void (*NumSub)(void*, const void*) = nullptr;
  void (*NumMul)(void*, const void*) = nullptr;
  void (*NumDiv)(void*, const void*) = nullptr;
  void (*NumInc)(void*, int) = nullptr;
  void (*NumDec)(void*, int) = nullptr;
  void (*NumInt)(void*) = nullptr;
  void (*NumFrac)(void*) = nullptr;
} g_number;

struct Image {
  plat::ModuleHandle module = nullptr;
  void* image_to_bitmap = nullptr;
  int (*clipboard_to_file)(char*) = nullptr;
  void (*delete_image_files)() = nullptr;
} g_image;

// Shared by the calls that pass no buffer: the next such call overwrites the text, so a caller
// must use or copy it first.
char g_num_text[1024];  // NumToStr's module buffer

void (*g_warning_sink)(const std::string&) = nullptr;

void Warn(const std::string& text) {
  if (g_warning_sink) g_warning_sink(text);
  else plat::Log("Code=[Warning], " + text + "\r\n", kWarningLevel);
}

// Copied byte by byte because a number arrives as an untyped address, which need not be aligned
// for a double.
double Get(const void* a) {
  double v;
  memcpy(&v, a, sizeof v);
  return v;
}
void Put(void* a, double v) { memcpy(a, &v, sizeof v); }

}  // namespace

// The first name that loads wins and the rest are not tried. While a library is held, a further
// call returns 1 without looking at its names, so changing libraries needs FreeFormulaLibrary
// first.
int LoadFormulaLibraryFrom(std::initializer_list<const char*> names) {
  if (g_formula.module) return 1;
  for (const char* name : names) {
    plat::ModuleHandle m = plat::LoadModule(name, Self());
    if (!m) continue;
    g_formula.module = m;
    g_formula.compile = Bind<decltype(g_formula.compile)>(m, "FCLCOMPILE");
    g_formula.execute = Bind<decltype(g_formula.execute)>(m, "FCLEXECUTE");
    g_formula.mode = Bind<decltype(g_formula.mode)>(m, "FCLMODE");
    // CallFclMode goes through g_formula.mode, so this must follow the binding of FCLMODE; any
    // earlier it would answer 0.
    g_formula.decimal = CallFclMode() != 0;
    return 1;
  }
  return 0;
}

// Only a preference: when calcmpl.DLL does not load, calclib.DLL is taken and the result is still
// 1. FormulaIsDecimal tells which arithmetic was really obtained.
int LoadFormulaLibrary(int prefer_decimal) {
  if (prefer_decimal) return LoadFormulaLibraryFrom({"calcmpl.DLL", "calclib.DLL"});
  return LoadFormulaLibraryFrom({"calclib.DLL"});
}

void FreeFormulaLibrary() {
  if (!g_formula.module) return;
  plat::FreeModule(g_formula.module);
  // Clearing the pointers together with the module keeps later calls out of the unloaded code:
  // they answer 1008 again, and a new load may pick another library.
  g_formula = Formula{};
}

bool FormulaIsDecimal() { return g_formula.decimal; }

// An exception from the library stops here and becomes 1008, so callers have only the status to
// check. A status other than 0 is also reported through Warn with the formula text.
uint16_t CallFclCompile(FclCallback callback, void* context, const char* text,
                        unsigned char* code, uint16_t* length) {
  uint16_t status = kFclNotBound;
  if (g_formula.compile) {
    try {
      status = g_formula.compile(callback, context, text, code, length);
    } catch (...) {
      status = kFclNotBound;
    }
  }
  if (status != 0) {
    char line[600];
    // The text is limited to 500 bytes so that the status behind it always fits: 12 bytes before
    // it, 3 after it, at most 5 digits and the NUL make 521 of the 600.
    snprintf(line, sizeof line, "FCLCOMPILE(\"%.500s\")=%d", text ? text : "", status);
    Warn(line);
  }
  return status;
}

// Handles a missing export and an exception as CallFclCompile does, but the warning carries the
// status alone, because only compiled code is at hand here.
uint16_t CallFclExecute(FclCallback callback, void* context, const unsigned char* code,
                        unsigned char* result) {
  uint16_t status = kFclNotBound;
  if (g_formula.execute) {
    try {
      status = g_formula.execute(callback, context, code, result);
    } catch (...) {
      status = kFclNotBound;
    }
  }
  if (status != 0) Warn("FCLEXECUTE()=" + std::to_string(status));
  return status;
}

// A null sink sends the warnings back to the platform log.
void SetFormulaWarningSink(void (*sink)(const std::string& text)) { g_warning_sink = sink; }

int CallFclMode() { return g_formula.mode ? g_formula.mode() : 0; }

int LoadNumberLibraryFrom(const char* name) {
  if (g_number.module) return 1;
  plat::ModuleHandle m = plat::LoadModule(name, Self());
  if (!m) return 0;
  Number& n = g_number;
  n.module = m;
// The field name doubles as the export name, so renaming a field of Number changes the symbol that
// is looked up and quietly leaves the pointer null.
#define PAX_BIND(f) n.f = Bind<decltype(n.f)>(m, #f)
  PAX_BIND(MemAlloc);
  PAX_BIND(MemFree);
  PAX_BIND(MemSize);
  PAX_BIND(MemRealloc);
  PAX_BIND(MemCAlloc);
  PAX_BIND(DupStr);
  PAX_BIND(NumSetup);
  PAX_BIND(NumSize);
  PAX_BIND(NumType);
  PAX_BIND(NumToStr);
  PAX_BIND(NumFromStr);
  PAX_BIND(NumFromInt);
  PAX_BIND(NumFromDbl);
  PAX_BIND(NumCopy);
  PAX_BIND(NumComp);
  PAX_BIND(NumCompInt);
  PAX_BIND(NumIsZero);
  PAX_BIND(NumZero);
  PAX_BIND(NumMin);
  PAX_BIND(NumMax);
  PAX_BIND(NumAdd);
  PAX_BIND(NumSub);
  PAX_BIND(NumMul);
  PAX_BIND(NumDiv);
  PAX_BIND(NumInc);
  PAX_BIND(NumDec);
  PAX_BIND(NumInt);
  PAX_BIND(NumFrac);
#undef PAX_BIND
  // Success means that the module loaded, not that every export was found; each wrapper tests its
  // own pointer.
  return 1;
}

int LoadNumberLibrary() { return LoadNumberLibraryFrom("numlib.DLL"); }

// Afterwards the wrappers compute on doubles again. Numbers already stored by the library are not
// converted.
void FreeNumberLibrary() {
  if (!g_number.module) return;
  plat::FreeModule(g_number.module);
  g_number = Number{};
}

bool NumberLibraryBound() { return g_number.module != nullptr; }

void NumSetup(int kind) {
  if (g_number.NumSetup) g_number.NumSetup(kind);
}

// Without the library a number is a plain double, hence 8 bytes.
int NumSize() { return g_number.NumSize ? g_number.NumSize() : 8; }
int NumType() { return g_number.NumType ? g_number.NumType() : 0; }

// Without the library the sign of width picks the form: above 0 gives scientific notation with 16
// decimals and ignores precision, so 1.5 becomes 1.5000000000000000e+00; otherwise the text has a
// fixed point.
char* NumToStr(const void* a, char* buffer, int width, int precision) {
  if (g_number.NumToStr) return g_number.NumToStr(a, buffer, width, precision);
  if (!buffer) buffer = g_num_text;
  double v = Get(a);
  if (width > 0) {
    snprintf(buffer, sizeof g_num_text, "%.*e", 16, v);
    return buffer;
  }
  snprintf(buffer, sizeof g_num_text, "%.*f", precision < 0 ? 16 : precision, v);
  // Trailing zeros go when precision is negative, or when width is negative and decimals were
  // asked for. With precision 2, the value 3 gives 3.00 at width 0 but 3 at width -1.
  if (precision < 0 || (width < 0 && precision > 0)) {
    // The point ends the trimming, so zeros of the whole part survive: 100.00 shrinks to 100. and
    // then to 100. Infinity and NaN have no point and are left alone.
    if (strchr(buffer, '.')) {
      size_t n = strlen(buffer);
      while (n > 0 && buffer[n - 1] == '0') buffer[--n] = 0;
      if (n > 0 && buffer[n - 1] == '.') buffer[--n] = 0;
    }
  }
  // A small negative value can round to a bare minus zero: -0.4 with precision 0 prints as -0 and
  // is turned into 0.
  if (strcmp(buffer, "-0") == 0) strcpy(buffer, "0");
  return buffer;
}

void NumFromStr(void* a, const char* text) {
  if (g_number.NumFromStr) {
    g_number.NumFromStr(a, text);
    return;
  }
  // strtod reads as far as the text is numeric: 12abc gives 12, abc gives 0. Null also gives 0.
  Put(a, text ? strtod(text, nullptr) : 0.0);
}

void* NumFromInt(void* a, int n) {
  if (g_number.NumFromInt) g_number.NumFromInt(a, n);
  else Put(a, n);
  // The target is handed back so that calls can be nested, as in the other wrappers that return
  // their first argument.
  return a;
}

void NumFromDbl(void* a, double value) {
  if (g_number.NumFromDbl) g_number.NumFromDbl(a, value);
  else Put(a, value);
}

void NumCopy(void* a, const void* b) {
  if (g_number.NumCopy) g_number.NumCopy(a, b);
  else memcpy(a, b, 8);
}

int NumComp(const void* a, const void* b) {
  if (g_number.NumComp) return g_number.NumComp(a, b);
  double x = Get(a), y = Get(b);
  // On doubles a NaN on either side is neither less nor equal, so the answer is 1.
  return x < y ? -1 : x == y ? 0 : 1;
}

int NumCompInt(const void* a, int n) {
  if (g_number.NumCompInt) return g_number.NumCompInt(a, n);
  double x = Get(a);
  return x < n ? -1 : x == n ? 0 : 1;
}

int NumIsZero(const void* a) {
  if (g_number.NumIsZero) return g_number.NumIsZero(a);
  // Negative zero compares equal to 0.0 and counts as zero too.
  return Get(a) == 0.0 ? 1 : 0;
}

void* NumZero(void* a) {
  if (g_number.NumZero) g_number.NumZero(a);
  else Put(a, 0.0);
  return a;
}

// On doubles this is the smallest positive normal value, about 2.2e-308, not the most negative
// one; NumLowest gives that.
void* NumMin(void* a) {
  if (g_number.NumMin) g_number.NumMin(a);
  else Put(a, std::numeric_limits<double>::min());  // 0x0010000000000000
  return a;
}

void* NumMax(void* a) {
  if (g_number.NumMax) g_number.NumMax(a);
  else Put(a, std::numeric_limits<double>::max());  // 0x7FEFFFFFFFFFFFFF
  return a;
}

void* NumAdd(void* a, const void* b) {
  if (g_number.NumAdd) g_number.NumAdd(a, b);
  else Put(a, Get(a) + Get(b));
  return a;
}

void* NumDiv(void* a, const void* b) {
  if (g_number.NumDiv) g_number.NumDiv(a, b);
  else Put(a, Get(a) / Get(b));
  return a;
}

void* NumInc(void* a, int n) {
  if (g_number.NumInc) g_number.NumInc(a, n);
  else Put(a, Get(a) + n);
  return a;
}

// The lowest number is formed in the library's own format as zero minus its maximum. This needs
// three exports; without them the lowest double is stored.
void* NumLowest(void* a) {
  if (g_number.NumZero && g_number.NumMax && g_number.NumSub) {
    int size = NumSize();
    unsigned char max[64];
    // NumMax writes a whole number into the scratch array, so its size is checked first: 64 bytes
    // still fit, 65 do not.
    if (size > 0 && size <= static_cast<int>(sizeof max)) {
      g_number.NumMax(max);
      g_number.NumZero(a);
      g_number.NumSub(a, max);
      return a;
    }
  }
  Put(a, std::numeric_limits<double>::lowest());
  return a;
}

int LoadImageLibrary() {
  if (g_image.module) return 1;
  plat::ModuleHandle m = plat::LoadModule("RA32RUV.DLL", Self());
  if (!m) return 0;
  g_image.module = m;
  g_image.image_to_bitmap = plat::ModuleSymbol(m, "ImageToBitmap");
  g_image.clipboard_to_file = Bind<decltype(g_image.clipboard_to_file)>(m, "ClipboardToFile");
  g_image.delete_image_files = Bind<decltype(g_image.delete_image_files)>(m, "DeleteImageFiles");
  return 1;
}

void FreeImageLibrary() {
  if (!g_image.module) return;
  plat::FreeModule(g_image.module);
  // Resets the pointers with the module, so the two image calls below fall back to doing nothing.
  g_image = Image{};
}

int CallClipboardToFile(char* buffer) {
  return g_image.clipboard_to_file ? g_image.clipboard_to_file(buffer) : 0;
}

void CallDeleteImageFiles() {
  if (g_image.delete_image_files) g_image.delete_image_files();
}

// Nothing is remembered when the store is absent, so the call takes effect only after the store
// has been loaded.
void SetStoreStringMode(int flag) {
  // Found among the loaded modules only: this call never loads the store.
  void* store = dlopen("librecordstore.so", RTLD_NOW | RTLD_NOLOAD);
  if (!store) return;
  // The flag is turned round on its way: 0 passes 1 and anything else passes 0.
  if (auto mode = reinterpret_cast<int (*)(int)>(plat::ModuleSymbol(store, "DslStrMode")))
    mode(flag == 0 ? 1 : 0);
  // Gives back the reference that dlopen took even with RTLD_NOLOAD; the store stays loaded for
  // its other holders.
  dlclose(store);
}

}  // namespace report

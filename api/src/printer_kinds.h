// The 30 printer kinds: kind name, back-end library, [Version] key, what follows the load,
// and the built-in Windows driver name that the default-printer mapping compares.
#pragma once
#include <string>

namespace printapi {

enum class AfterLoad { kNone, kEmulateOutput, kDotImageMode };

struct PrinterKindEntry {
  int kind;
  const char* name;
  const char* library;  // the Windows file name loaded by the module loader
  const char* version_key;
  AfterLoad after;
  const char* after_value;  // [Emulate] Output value, or SetDotImageMode's argument
  const char* builtin_driver;
};

extern const PrinterKindEntry kPrinterKinds[30];

// Row of kind 1..30, null outside.
const PrinterKindEntry* KindEntry(int kind);
// The first row whose name equals text (case-sensitive); 2 (LIPS3) when none does.
int KindOfName(const std::string& text);

// The kind name for a Windows driver name through QZRDEFLT.INI; driver null = none.
std::string ConvWin2ZevDriveName(const char* driver);

}  // namespace printapi

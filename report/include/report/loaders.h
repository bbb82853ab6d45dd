// The optional libraries the report engine loads by file name: the formula library (calcmpl
// or calclib), the decimal library numlib and the outside image library. Each wrapper calls
// the library when it is bound and otherwise does something sensible of its own; for numlib
// that is the same operation on 8-byte doubles.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "calc/fcl.h"

namespace report {

// Formula library: calcmpl first when prefer_decimal, then calclib. 1 when bound.
int LoadFormulaLibrary(int prefer_decimal);
// The same over given file names, tried in order (tests stand in their own libraries).
int LoadFormulaLibraryFrom(std::initializer_list<const char*> names);
void FreeFormulaLibrary();
// Whether the bound formula library computes in decimal texts (FCLMODE() != 0).
bool FormulaIsDecimal();
uint16_t CallFclCompile(FclCallback callback, void* context, const char* text,
                        unsigned char* code, uint16_t* length);
uint16_t CallFclExecute(FclCallback callback, void* context, const unsigned char* code,
                        unsigned char* result);
int CallFclMode();
// Where the formula wrappers' warnings go: the report engine's warning line. Without one, a
// warning is the same line at the outermost call: "Code=[Warning], <text>\r\n", level 10.
void SetFormulaWarningSink(void (*sink)(const std::string& text));

// Decimal library.
int LoadNumberLibrary();
int LoadNumberLibraryFrom(const char* name);
void FreeNumberLibrary();
bool NumberLibraryBound();

// Number routines: a number is a block of NumSize() bytes (8, a double, without numlib).
void NumSetup(int kind);
int NumSize();
int NumType();
char* NumToStr(const void* a, char* buffer, int width, int precision);
void NumFromStr(void* a, const char* text);
void* NumFromInt(void* a, int n);
void NumFromDbl(void* a, double value);
void NumCopy(void* a, const void* b);
int NumComp(const void* a, const void* b);
int NumCompInt(const void* a, int n);
int NumIsZero(const void* a);
void* NumZero(void* a);
void* NumMin(void* a);  // the smallest positive value
void* NumMax(void* a);  // the largest finite value
void* NumAdd(void* a, const void* b);
void* NumDiv(void* a, const void* b);
void* NumInc(void* a, int n);
// The starting value of a MAX summary: the lowest finite value (-NumMax). NumMin is the
// smallest positive number, and a MAX started there reads 0 over negative values.
void* NumLowest(void* a);

// Image library (outside the system: "RA32RUV.DLL").
int LoadImageLibrary();
void FreeImageLibrary();
int CallClipboardToFile(char* buffer);
void CallDeleteImageFiles();

// Switches recordstore's string mode when the store is loaded in the process: flag 0 gives
// zero-terminated strings (DslStrMode(1)), any other value blank-padded ones.
void SetStoreStringMode(int flag);

}  // namespace report

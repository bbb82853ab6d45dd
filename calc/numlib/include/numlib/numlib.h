// numlib: number arithmetic of six kinds behind one flat C interface, and a small heap whose
// blocks callers allocate and free across the library boundary.
//
// The flat Num functions work on the process-wide current kind chosen with NumSetup. A caller
// that must not depend on what another caller in the process selected (the decimal formula
// library beside the report writer, which binds all of numlib and may select another kind)
// takes the table of one kind from NumKindApi and calls through it: its entries have the
// same signatures as the flat exports, are bound to that kind for good, and write texts into
// a buffer of that table when given none.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Number kinds (NumSetup argument).
enum {
  NUM_KIND_DOUBLE = 0,    // IEEE double, 8 bytes
  NUM_KIND_EXTENDED = 1,  // 80-bit extended, 10 bytes
  NUM_KIND_INT64 = 2,     // signed 64-bit integer
  NUM_KIND_FIXED = 3,     // signed 64-bit, value x 10000
  NUM_KIND_FIXED2 = 4,    // the same as NUM_KIND_FIXED
  NUM_KIND_DECIMAL = 5,   // DecimalNumber, 24 bytes
};

// The largest value block of any kind, for callers that keep slots of every kind.
#define NUM_VALUE_MAX 24
// The longest text NumToStr writes, its NUL included: a buffer handed to NumToStr must hold
// this many bytes. (The widest decimal, ten groups at the largest exponent written plainly,
// is 40 digits and 508 zeros; the rest is room for a sign, a point and padded decimals.)
#define NUM_TEXT_MAX 1024

// Kind 5: value = (-1)^Negative x sum Groups[i] x 10000^(i + Exponent), always normalised
// (lowest group non-zero, highest group in use non-zero, zero all bytes 0).
typedef struct DecimalNumber {
  uint8_t GroupCount;   // groups in use, 0 to 10; 0 is the value zero
  uint8_t Negative;     // 1 for a negative value
  int8_t Exponent;      // power of 10000 of Groups[0]
  uint8_t Reserved;     // 0
  uint16_t Groups[10];  // base-10000 digits, least significant first
} DecimalNumber;

// The operations of one kind on raw values; ToStr writes the kind's own text (no
// post-processing) into buf, which must not be null.
typedef struct NumKind {
  int kind;
  int size;
  char* (*ToStr)(const void* x, char* buf, int width, int decimals);
  int (*FromStr)(void* x, const char* text);  // 0: not a number, or digits lost
  void (*FromInt)(void* x, int v);
  void (*FromDbl)(void* x, double v);
  int (*Comp)(const void* a, const void* b);
  int (*IsZero)(const void* x);
  void (*Zero)(void* x);
  void (*Min)(void* x);
  void (*Max)(void* x);
  void (*Add)(void* a, const void* b);
  void (*Sub)(void* a, const void* b);
  void (*Mul)(void* a, const void* b);
  void (*Div)(void* a, const void* b);
  void (*Int)(void* a);
} NumKind;

// The flat interface bound to one kind (see the top of this file).
typedef struct NumApi {
  int kind;
  int size;
  char* (*ToStr)(const void* x, char* buf, int width, int decimals);
  int (*FromStr)(void* x, const char* text);
  void (*FromInt)(void* x, int v);
  void (*FromDbl)(void* x, double v);
  void (*Copy)(void* dst, const void* src);
  int (*Comp)(const void* a, const void* b);
  int (*CompInt)(const void* a, int v);
  int (*IsZero)(const void* x);
  void (*Zero)(void* x);
  void (*Min)(void* x);
  void (*Max)(void* x);
  void (*Add)(void* a, const void* b);
  void (*Sub)(void* a, const void* b);
  void (*Mul)(void* a, const void* b);
  void (*Div)(void* a, const void* b);
  void (*Inc)(void* a, int v);
  void (*Dec)(void* a, int v);
  void (*Int)(void* x);
  void (*Frac)(void* x);
} NumApi;

// Memory blocks: n bytes behind a 4-byte prefix holding n + 4 (little-endian).
void* MemAlloc(int n);
void MemFree(void* p);
int MemSize(void* p);
void* MemRealloc(void* p, int n);
void* MemCAlloc(int count, int size);
char* DupStr(const char* s);

// The flat interface on the current kind.
const NumKind* NumSetup(int kind);
int NumSize(void);
int NumType(void);
char* NumToStr(const void* x, char* buf, int width, int decimals);
int NumFromStr(void* x, const char* text);
void NumFromInt(void* x, int v);
void NumFromDbl(void* x, double v);
void NumCopy(void* dst, const void* src);
int NumComp(const void* a, const void* b);
int NumCompInt(const void* a, int v);
int NumIsZero(const void* x);
void NumZero(void* x);
void NumMin(void* x);
void NumMax(void* x);
void NumAdd(void* a, const void* b);
void NumSub(void* a, const void* b);
void NumMul(void* a, const void* b);
void NumDiv(void* a, const void* b);
void NumInc(void* a, int v);
void NumDec(void* a, int v);
void NumInt(void* x);
void NumFrac(void* x);

// The interface bound to one kind; a number outside 1 to 5 gives kind 0, as NumSetup.
const NumApi* NumKindApi(int kind);

#ifdef __cplusplus
}
#endif

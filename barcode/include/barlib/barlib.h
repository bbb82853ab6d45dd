// The barcode generator's flat interface: the three GetBarCode variants, the vector-mode
// switch and its hand-over, and the blocks they share with the back-ends by address. The
// layouts are fixed (little-endian, no padding) because every back-end binds these by ordinal
// and reads the blocks field by field.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Symbologies (nType).
enum {
  kBarNw7 = 0,
  kBarCode39 = 1,
  kBarCode39Check = 2,
  kBarJan13 = 3,
  kBarJan8 = 4,
  kBarItf = 5,
  kBarCode128 = 6,
  kBarUpcA = 7,
  kBarUpcE = 8,
  kBarPostal = 9,
};

// Results of the GetBarCode calls.
enum {
  kBarOk = 0,
  kBarBadData = 1,    // bad argument, empty data, wrong length, character outside the set
  kBarNoMemory = 2,   // memory (or a bitmap of that size) could not be had
  kBarTooNarrow = 3,  // the area gives a module or narrow element of 0 dots
  kBarBadType = 4,    // nType above 9
};

typedef struct BarCodeInfo {
  int32_t nType;              // symbology used, after the choice by data length
  int32_t nOutWidth;          // pattern width (measure) or drawn bitmap width, in dots
  int32_t nOutHeight;         // drawn bitmap height; 0 when nothing was drawn (but type 9)
  int32_t nWidth;             // the nWidth argument (type 9: postal pattern width)
  int32_t nHeight;            // the nHeight argument (type 9: long bar height)
  int32_t nDefWidth;          // pattern width in units (modules, narrow units or dots)
  int32_t Narrow;             // module or narrow element width in dots
  int32_t Wide;               // wide element width in dots (0 for module symbologies)
  int32_t nCheck;             // check character code or check value
  int32_t nElementWidth[10];  // GetBarCodeEx2: caller's width of element code k, in dots
  char szData[128];           // the data text as passed
  char szText[128];           // the human-readable text
} BarCodeInfo;

// One character of the human-readable text in vector mode.
typedef struct BarTextPiece {
  int32_t x;  // top-left corner of the character cell (reference point when turned)
  int32_t y;
  int32_t nCharWidth;   // font width chosen, in dots
  int32_t nCharHeight;  // font height chosen, in dots
  int32_t nEscapement;  // tenths of a degree
  char szChar[2];       // the character and a NUL
  char reserved[2];
} BarTextPiece;

// One bar in vector mode, as a Windows RECT: right and bottom exclusive.
typedef struct BarRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} BarRect;

#ifdef __cplusplus
static_assert(sizeof(BarCodeInfo) == 332, "BarCodeInfo is a fixed binary interface");
static_assert(offsetof(BarCodeInfo, nCheck) == 32, "BarCodeInfo layout");
static_assert(offsetof(BarCodeInfo, nElementWidth) == 36, "BarCodeInfo layout");
static_assert(offsetof(BarCodeInfo, szData) == 76, "BarCodeInfo layout");
static_assert(offsetof(BarCodeInfo, szText) == 204, "BarCodeInfo layout");
static_assert(sizeof(BarTextPiece) == 24, "BarTextPiece is a fixed binary interface");
static_assert(offsetof(BarTextPiece, szChar) == 20, "BarTextPiece layout");
static_assert(sizeof(BarRect) == 16, "BarRect layout");
#endif

// lpBits: one-row output (ceil(width / 16) * 2 bytes, set bits are bars) or, for type 9, a
// memory block of plat::MemAlloc that the call takes over and releases. lphBitmap receives
// a plat::BitmapHandle (monochrome, 0 bits black) that the caller deletes.
PAXMERE_EXPORT int GetBarCode(int nType, const char* lpData, void* lpBits, int nWidth, int nHeight,
                              BarCodeInfo* lpInfo, int bOneRow, int nCharWidth, int nCharHeight,
                              const char* lpFaceName, void** lphBitmap, int bVertical);
PAXMERE_EXPORT int GetBarCodeEx(int nType, const char* lpData, void* lpBits, int nWidth,
                                int nHeight, BarCodeInfo* lpInfo, int bOneRow, int nCharWidth,
                                int nCharHeight, const char* lpFaceName, void** lphBitmap,
                                int bVertical);
PAXMERE_EXPORT int GetBarCodeEx2(int nType, const char* lpData, void* lpBits, int nWidth,
                                 int nHeight, BarCodeInfo* lpInfo, int bOneRow, int nCharWidth,
                                 int nCharHeight, const char* lpFaceName, void** lphBitmap,
                                 int bVertical);
// Switches the process into vector (collecting) mode for the life of the library.
PAXMERE_EXPORT void BarCodeUseForPDF(int n);
// Hands over what vector mode collected: both arrays are plat::MemAlloc blocks that then
// belong to the caller (null when the count is 0).
PAXMERE_EXPORT void GetPdfBarInfo(int* lpBarCount, int* lpTextCount, BarTextPiece** lplpTexts,
                                  BarRect** lplpBars);

#ifdef __cplusplus
}
#endif

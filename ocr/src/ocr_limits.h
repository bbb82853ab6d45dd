// Every limit of formocr with its reason, and the statuses OcrRead returns.
#pragma once
#include <cstddef>

namespace formocr {

// Room the operations give the engines: 3072 ruled lines per direction, 4000 result entries
// (the 256,000-byte block of 64-byte entries callers' engines were sized for; ours are two
// bytes each, in-process).
constexpr int kMaxRuledLines = 3072;
constexpr int kMaxOcrEntries = 4000;
// A text line of the word file holds at most this many bytes; longer lines are cut there
// (never inside a double-byte character).
constexpr size_t kMaxTextLineBytes = 4000;
// The page-part mask of a record: at most 31 characters.
constexpr int kMaxMaskLength = 31;
// Thickness written into a line record.
constexpr int kMaxLineWidth = 16;
// The image descriptor holds width and height as 16-bit values.
constexpr int kMaxImageSide = 32767;
// Pixel memory of one picture: an A3 page at 400 dpi takes about 4 MB; anything far beyond
// is a header that lies, refused before allocating.
constexpr size_t kMaxPixelBytes = 64u << 20;
// A picture file is read whole; the largest honest one is the pixel memory plus headers.
constexpr size_t kMaxFileBytes = kMaxPixelBytes + (1u << 20);

enum Status : int {
  kOk = 0,
  kSizeUnknown = -1,        // unrecognised ending, file not opened, header unreadable
  kNoMemory = -2,           // pixel memory not allocated
  kLockFailed = -3,         // pixel memory not locked (character operation)
  kImageUnreadable = -4,    // short read, wrong header, any TIFF failure
  kBeginContext = -5,
  kLoadPattern = -6,
  kPatternHandle = -7,
  kLoadLanguage = -8,
  kLanguageHandle = -9,
  kOpenEnvironment = -10,
  kRegisterPattern = -11,
  kRegisterLanguage = -12,
  // The result block could not be allocated. Once +17, which callers testing for a negative
  // result took as success; -13 is the gap the step codes leave.
  kNoResultBlock = -13,
  kCancelPattern = -14,
  kCancelLanguage = -15,
  kCloseEnvironment = -16,
  kBmpBitCount = -17,       // a BMP of more than 1 bit per pixel
  kBmpColours = -18,        // a BMP whose colour count is not 2
  kBadMask = -19,           // mask length above 31, or a mask position outside the mask
  kBadOperation = -100,
};

}  // namespace formocr

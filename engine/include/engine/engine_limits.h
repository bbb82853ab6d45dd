// The engine's limits, each with the reason for its value. A form file, a command text, a
// picture or a stored adjustment is outside input: every number taken from one is checked
// against these before anything adds, multiplies or allocates with it. The arithmetic they
// protect is written beside each; change a value only together with that arithmetic.
#pragma once
#include <cstddef>
#include <cstdint>

#include "abi/form_records.h"

namespace engine {

// --- Form definition files ------------------------------------------------------------------

// A line holds at most this many bytes before its line end (the reader's line buffer).
constexpr int kMaxFormLine = 510;
// Tokens 0-99 per line; each token keeps its first 255 bytes (256-byte slots).
constexpr int kMaxTokens = 100;
constexpr int kTokenSlot = 256;
// No table is made larger than this many records: keeps the largest table (Field, 664
// bytes a record) and its data slots under about 80 MB and every count far from overflow. A
// form with more records of one kind is refused with -30 (a form error, not -10: memory is
// not short) and a log line naming the kind, its count and this limit.
constexpr int kMaxTableRecords = 65535;
// A form file is text of a few thousand lines; anything past this is not one, and refusing
// it keeps the image allocation bounded.
constexpr long long kMaxFormFile = 256LL * 1024 * 1024;
// kMaxMaskRefs (the 20 MaskRefs of a Field, tokens 39-58) is part of the record layout and
// lives with the records in abi/form_records.h.

// Positions and lengths (1/400 inch) read from a form, from a print-adjust file or from an
// adjustment command stay within this many dots of 0: 2^20 dots are 2,621 inches (66 m),
// beyond any paper, continuous paper included. A sum of a handful of them (a position, the
// form adjustment, the page adjustment, a writer's own offset, a repeat or record offset up
// to kMaxOffset) stays below 2^29, and a product of one with a device resolution factor
// (at most 1200/400 = 3, or 72/400 in PDF) below 2^22: no int arithmetic of the writers on
// such values can overflow. kMaxCoord itself lives with the records in abi/form_records.h.
// Running offsets of the report layout (the position of the n-th Record of a SubForm, the
// n-th repeated copy) are kept within this, so coordinate + offset + shift fits an int.
constexpr int kMaxOffset = 1 << 28;
// Character size in tenths of a point: 65,535 is a character of 6,553.5 pt (2.3 m), taller
// than any paper. Its cell is Size x 400 / 720 = 36,408 dots at most.
constexpr int kMaxCharSize = 65535;
// Numerator and denominator of a character magnification (TateBai, YokoBai): designers
// store small fractions (2/1, 1/2, 3/2); 1000 leaves room for thousandths. A magnified cell
// is then at most 36,408 x 1000 = 3.6 x 10^7 dots, so a cell, a pitch or a cell times a
// magnification fits an int; sums over the characters of a text are taken in 64 bits.
constexpr int kMaxMagnification = 1000;
// The italic value of a Text, fText or Field (a flag to most writers): ESC/Page sends its slant
// as italic x 330, which a large token once overflowed; 65,535 x 330 stays far inside an int.
constexpr int kMaxItalic = 65535;
// A field's capacity in cells (Keta): a field's data is at most MaxFieldLen
// bytes, which no setting makes longer than this; Keta x a cell is taken in 64 bits.
constexpr int kMaxKeta = 65535;
// The Page line's Copies and Parts. Parts is the length of the page-part masks, and the
// stack-position mask ("/{SLSP ") holds one character per part in 255 bytes: a form of more
// parts could never choose them. Copies: printers and their dialogs count copies in three
// digits; every page end prints Copies x Parts pages, so these two keep one KyEndPage of a
// damaged form from writing more than 999 x 255 pages.
constexpr int kMaxPageCopies = 999;
constexpr int kMaxPageParts = 255;
// Those two alone still let one page end print 999 x 255 = 254,745 pages (about 146 MB of
// printer bytes): their product is bounded too, to four digits of pages, which every form of
// up to 10 parts reaches at its full 999 copies. Copies are cut to kMaxPagesPerPageCall /
// Parts (a 255-part form prints 39 copies).
constexpr int kMaxPagesPerPageCall = 9999;

// --- Command texts --------------------------------------------------------------------------

constexpr int kMaxArgLength = 2047;  // one command argument
constexpr int kMaxPathArg = 255;     // READ's form path and FDID's field name: 256-byte fields
constexpr int kMaxSlspMask = 255;    // the stack-position mask
// A command text longer than this cannot be a valid command (every argument is at most
// kMaxArgLength and no verb takes more than a handful of them besides ATTR/ATTN item lists):
// refused before it is copied or split.
constexpr int kMaxCommandLength = 16384;

// --- Settings -------------------------------------------------------------------------------

// Entries of the form search path: far more folders than anyone lists, and a bound on the
// table a damaged setting could make.
constexpr int kMaxSearchEntries = 64;

// [Memory] EscapeBuffLen, the print buffer's size: one print-buffer record, its 2-byte count
// word and the data behind it. The count is read as a signed 16-bit number where the record
// is a printer escape's input, so the data stays at most 32767 bytes: 2 + 32767 = 32769. A
// smaller setting would split even a short page's text into many records (and writes) for
// nothing, so 1024 is the least taken.
constexpr int kMinEscapeBuff = 1024;
constexpr int kMaxEscapeBuff = 2 + 32767;

// --- Report layout --------------------------------------------------------------------------

// Repeated copies of one page: a RensyaInf whose pitch divides its area into more copies than
// this is damaged; the copy number also indexes per-copy QR code records.
constexpr int64_t kMaxRensyaCopies = 65536;
// A SubForm is filled with at most this many empty Records: the room test ends any sane fill
// long before, and a Record with a pitch of 0 could otherwise fill for ever.
constexpr int kMaxFillRecords = 100000;

// --- Pictures -------------------------------------------------------------------------------

// The writers' raster block limit (one block of rows is at most 32,767 bytes).
constexpr int kMaxRasterBlockBytes = 32767;
// BMP sides are 16-bit values in the engine's raster operations: 65,536 dots or more cannot
// be represented and are refused.
constexpr int kMaxPictureSide = 65535;
// A decoded picture is held one bit a dot: 2^28 dots (an A1 page at 600 dpi is 2^28 / 1.2)
// is 32 MiB; larger claims are refused before anything is allocated.
constexpr long long kMaxPictureDots = 1LL << 28;
// A file picture is read whole; a picture larger than this is no picture the engine prints.
constexpr size_t kMaxPictureFileBytes = size_t{512} << 20;
// MakeTempFileName: names tried before giving up when the folder refuses every one.
constexpr int kTempNameTries = 100;
// Outline pictures: points of one stroke (131,072 entries, the last kept for the end mark).
constexpr int kOutlinePointRoom = 131072;
// Pattern files: at most 128 bytes a pattern (width / 8 x height), lines of 63 characters.
constexpr int kMaxPatternBytes = 128;
constexpr int kPatternLineRoom = 63;
// A user-defined character's glyph larger than this on a side is no character.
constexpr int kMaxGlyphSide = 4096;

}  // namespace engine

// The ESC/Page writer (300 dpi): its operation table for the engine, the built-in fill
// patterns the job set-up registers, the printer tray map, and the string writer that the
// field operations end in (a variation point: a writer that shares the field operations gives
// its own).
#pragma once
#include <cstdint>
#include <string>

#include "engine/writer.h"

namespace escpage {

// The writer's operation table (escpageout's descriptor names it).
const engine::WriterOps& EscPageWriterOps();

// The 13 built-in 32 x 32 fill patterns, in registration order: the pattern number and 32
// rows of 4 bytes (most significant bit leftmost, 1 = black).
struct FillPattern {
  int number;
  uint8_t bits[128];
};
constexpr int kFillPatternCount = 13;
const FillPattern* FillPatternTable();

// The tray map of QZRSRCDV.INI [ESCPAGE] PaperDev0..31: the printer tray code of a logical
// tray. With no key read the tray itself; a tray outside 0..31, or past the keys read, gives
// entry 0; an entry below 32 that was not read gives 1.
void GetPaperSourceInfo();
int GetPaperSource(int tray);

// Object kinds of the string writer.
enum TextKind { kText = 0, kField = 1, kFText = 2, kMField = 3 };
// The string writer of the text and field operations: kind, object index, the advance of a
// single-byte and a double-byte character, the engine's pitch and fraction, the text, the
// offsets in dots added to the object's origin, the glyph image size.
using PutTextFn = void (*)(int kind, int index, int half, int full, int pitch, int fraction,
                           const std::string& text, int x0, int y0, int glyph_h, int glyph_w);
void PutTextESCPAGE(int kind, int index, int half, int full, int pitch, int fraction,
                    const std::string& text, int x0, int y0, int glyph_h, int glyph_w);

// Forgets the settings read at the back-end start and the job's switch state (tests that
// run several loads in one process).
void ResetEscPageWriter();

}  // namespace escpage

// What the LIPS IV writer's files share: the byte road into the print buffer and the
// current page's palette of an item's colour row.
#pragma once
#include <cstdarg>
#include <string>

#include "lips/lips_binding.h"

namespace lips {

// Bytes into the print buffer (through the CPCA wrapper while it is on).
void Emit(const std::string& bytes);
void EmitFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// ESC followed by the formatted text.
void EmitEsc(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Whether the page prints in colour, whether `row` is one of the colour rows, and the palette
// of colour row `row` on the current page (0 when there is no such row).
bool ColourOn();
bool HasColourRow(int32_t row);
int PaletteOf(int32_t row);
// Forgets the decorations sent and the BoldWidth read (a new load).
void ResetDecorationLIPS();

// The dialect set by the back-end (an empty one when none is).
const LipsDialect& Dialect();
// Positions and sizes at the dialect's resolution: 1/400 inch to dots, and character sizes
// (ConvFormTo300's flag) to dots.
int Dots(int v400);
int FormDots(int size, int flag);
int WriterDpi();

// Shift state emitter (text), shared with the raster output's position command.
bool MoveToLIPS(int x, int y);  // false: off the page, nothing sent

}  // namespace lips

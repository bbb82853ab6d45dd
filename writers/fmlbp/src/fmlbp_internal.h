// What the FM-LBP writer's files share: the module state, the command helpers (one per printer
// command, fmlbp_commands.cc) and the passes of the page.
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "fmlbp/fmlbp_writer.h"
#include "writercommon/format.h"

namespace fmlbp {

using wc::Fmt;

constexpr char kESC = 0x1B, kFS = 0x1C, kCR = 0x0D, kFF = 0x0C;

// The last text values sent; -1 is not yet sent (the page start forgets them all).
struct TextCache {
  int typeface = -1, size = -1, ank = -1;
  int dec[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int vscale = -1, hscale = -1, rotation = -1;
};

struct WriterState {
  TextCache cache;
  // The pen: the last position FmSetPos sent, which the text routine advances.
  int x = 0, y = 0;
};
WriterState& W();

// One command through the engine's line buffer; bytes as they are.
inline void Send(const std::string& bytes) { engine::PutCommand(bytes); }
void Bytes(const void* data, size_t n);
inline void Esc(const std::string& text) { Send(std::string(1, kESC) + text); }
inline void Fs(const std::string& text) { Send(std::string(1, kFS) + text); }
// ESC "Q" and the parameters, "!" and the final byte.
void EscQ(const std::string& params, char final);

// --- Text controls ------------------------------------------------------------------------
void FmSetPos(int x, int y);
void Hpa(int x);  // CSI x `
void Vpa(int y);  // CSI y d
void RotationCommand(int rotation);

// --- Passes of the page (fmlbp_vector.cc, fmlbp_text.cc) ----------------------------------
void Write_LineFMLBP();
void Write_BoxFMLBP();
void FLinesOut();
void FBoxesOut();
void TextsOut();
void FTextsOut();
void D_FieldSubFMLBP(int field, int slot, int repeat);
void D_MFieldSubFMLBP(int mfield, int slot, int repeat);

// --- Images (fmlbp_image.cc) --------------------------------------------------------------
void D_BitmapFMLBP(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                   int count, int last_bytes, int block_bytes);
// A user-defined character at the printer's current position; nothing when it cannot be drawn.
void GaijiOut(int glyph_height, int glyph_width, int code, int typeface, int bold);

}  // namespace fmlbp

// What the CAPPL writer's files share: the settings and module state, the command emitter
// (every command goes out with its byte count, zero bytes included) and the 16-bit values.
#pragma once
#include <cstdint>
#include <string>

#include "cappl/cappl_writer.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "writercommon/paper_source.h"

namespace cappl {

// The last values a text command sent; -1: not sent since the text state was reset.
struct TextState {
  int kind = -1;
  bool setup_sent[5] = {};
  int attr[5] = {-1, -1, -1, -1, -1};
  int font = -1, vertical = -1, angle = -1, pitch = -1, cell_w = -1, cell_h = -1, charset = -1;
};

struct WriterState {
  bool paper_size_feed = false;
  int kanji_code = 9;
  int kanji_standard = 0;
  bool use_han_font = true;
  bool text_bright = true;
  bool switched = false;
  int size_index = 2;  // the CAPPL size index of the last set-up
  wc::TrayMap trays{};
  TextState text;
};
WriterState& W();

// One command of exactly these bytes.
void Cmd(const std::string& bytes);
// Raw bytes (image rows, JIS codes).
void Bytes(const void* data, size_t n);

// A 16-bit value, high byte first.
inline std::string U16(int v) {
  return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
// A coordinate of the page: CAPPL takes 0 to 32767 (a larger or negative value would go out
// as its low 16 bits and draw at a wrapped place), so it is held to that range.
constexpr int kMaxCoord = 32767;
inline int Clamp(int v) { return v < 0 ? 0 : (v > kMaxCoord ? kMaxCoord : v); }
inline std::string Coord(int v) { return U16(Clamp(v)); }
// ESC 0x5C "9" X Y: X carries its high bit.
std::string PositionCommand(int x, int y);

// The engine's log, only while logging is on.
template <class... A>
void Log(int level, const char* fmt, A... a) {
  engine::EngineLog(level, fmt, a...);
}

// Job (cappl_job.cc).
void SwitchToCAPPL();

// Vector graphics (cappl_vector.cc).
void Write_LineCAPPL();
void Form_Write_LineCAPPL();
void Write_BoxCAPPL();
void Form_Write_BoxCAPPL();
bool HasFormLines();
// The three line patterns the set-up defines, in vector mode.
void DefineLinePatterns();

// Texts (cappl_text.cc).
void D_TextCAPPL();
void Form_Write_TextCAPPL();
void D_FieldBeginCAPPL();
void D_FieldSubCAPPL(int field, int slot, int repeat);
void D_MFieldSubCAPPL(int mfield, int slot, int repeat);
void ResetTextState();
// The JIS code of a Shift-JIS character, high byte first.
void PutJisChar(int lead, int trail);

// Rasters (cappl_image.cc).
void D_BitmapCAPPL(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                   int count, int last_bytes, int block_bytes);
void PutGaijiImage(int x, int y, int height, int width, int code);

}  // namespace cappl

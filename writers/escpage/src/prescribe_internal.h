// What the PRESCRIBE writer's files share: the settings and module state of one job, the
// command emitter and the unit conversions.
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "escpage/prescribe_writer.h"
#include "writercommon/format.h"
#include "writercommon/paper_source.h"

namespace prescribe {

using wc::Fmt;

constexpr const char* kMacro = "ZEV";

struct WriterState {
  int emulation_mode = 12;
  int paper_stacker = 0;
  int text_adjust = 0;
  int tray_select = 0;
  int use_ibm_ext = -1;  // -1 until the first text
  bool switched = false;
  wc::TrayMap trays{};
};
WriterState& W();

// One command: through the engine's line buffer when it fits, else straight out (the same
// bytes: a TEXT of a long field does not fit the 256-byte buffer).
void Cmd(const std::string& text);
void Bytes(const void* data, size_t n);

// A log line (the Shift-JIS ones in escpage_texts.h), written only while debug logging is on.
template <class... A>
void Log(int level, const char* fmt, A... a) {
  engine::EngineLog(level, fmt, a...);
}

inline int To300(int v) { return engine::Conv400To300(v); }
inline int X300(int x) { return To300(x + engine::Tables().page.AdjustX); }
inline int Y300(int y) { return To300(y + engine::Tables().page.AdjustY); }

// Lookup tables.
int PenWidth(int mode, int width);  // "SPD %d;"
int DashPattern(int pattern);       // "DPAT %d;" (1 = solid)
void FillCommand(int pattern);      // "PAT %d;" or "GPAT %0.4f;"

// Shapes from corner points.
void LinePath(int x1, int y1, int x2, int y2);
void RectPath(int x1, int y1, int x2, int y2);
void CornerPathPRESCRIBE(int x1, int y1, int x2, int y2, int flags, int r, int style);

// Job control (prescribe_job.cc).
void SetPaperPRESCRIBE(int size, int landscape, int reduce, int tray);

// Drawing (prescribe_draw.cc, prescribe_text.cc).
void Write_LinePRESCRIBE();
void Form_Write_LinePRESCRIBE();
void Write_BoxPRESCRIBE();
void Form_Write_BoxPRESCRIBE();
void D_BitmapPRESCRIBE(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                       int count, int last_bytes, int block_bytes);
void D_TextPRESCRIBE();
void Form_Write_TextPRESCRIBE();
void D_FieldBeginPRESCRIBE();
void D_FieldSubPRESCRIBE(int field, int slot, int repeat);
void D_MFieldSubPRESCRIBE(int mfield, int slot, int line);
void PutTextPRESCRIBE(int kind, int index, int half, int full, int pitch, int fraction,
                      const std::string& text, int x0, int y0, int glyph_h, int glyph_w);
void ResetTextCaches();

}  // namespace prescribe

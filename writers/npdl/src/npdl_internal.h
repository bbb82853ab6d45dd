// What the NPDL writer's files share: the module state, the command emitters (one per
// printer command, npdl_commands.cc) and the attribute cache their callers keep.
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "npdl/npdl_writer.h"
#include "writercommon/format.h"

namespace npdl {

using wc::Fmt;

// The last attributes sent to the printer; -1 is unknown.
struct AttrCache {
  int line_kind = -1, line_width = -1, width_unit = -1, pattern = -1, grey = -1;
  int typeface = -1, courier = -1, size = -1, bright = -1, bold = -1;
  int ratio[4] = {-1, -1, -1, -1};
  int dec[7] = {-1, -1, -1, -1, -1, -1, -1};
};

struct WriterState {
  int hopper_select = 0, kanji_code = -1;
  int tray_map[32] = {};
  int keys_read = 0;
  // Duplex: on the printer, pages since it was set, the last mode and margin sent. Every
  // job starts with them unknown: another job may have reset the printer in between.
  int duplex_on = 0, duplex_pages = 0, last_mode = -2, last_margin = -2;
  AttrCache cache;
  // Text settings, read on first use.
  int use_ibm_ext = -1, ignore_space = -1, courier_setting = -1;
  int courier_value = 2;
  // The form text's position: 1/400 inch, and x in 1/240, y in 1/120 inch.
  int fx = 0, fy = 0, fx240 = 0, fy120 = 0;
};
WriterState& W();
void ClearCache();
void ReadTextSettings();

constexpr char kFS = 0x1C, kESC = 0x1B;

// A log line of the writer (npdl_texts.h), written only while debug logging is on; the
// command traces (level 5) only while DBGM's writer bit is set.
template <class... A>
void Log(int level, const char* fmt, A... a) {
  if (level == 5 && !engine::WriterTraceOn()) return;
  engine::EngineLog(level, fmt, a...);
}

// One command through the engine's line buffer (a longer one goes out directly).
void Send(const std::string& bytes);
void Bytes(const void* data, size_t n);
inline void FS(const std::string& text) { Send(std::string(1, kFS) + text); }
inline void ESC(const std::string& text) { Send(std::string(1, kESC) + text); }

inline int AdjX(int x) { return x + engine::Tables().page.AdjustX; }
inline int AdjY(int y) { return y + engine::Tables().page.AdjustY; }

using engine::Conv120To400;
using engine::Conv240To400;

// --- Emitters ---------------------------------------------------------------------------
// Vector mode.
void Pctl_PM(int a, int b);
void Pctl_LT(int kind);
void Pctl_LW(int width, int unit);
void Pctl_LINE(int x1, int y1, int x2, int y2);
void Pctl_XX0();
void Pctl_XX1();
void Pctl_PP(int pattern);
void Pctl_SG(int a, int b);
void Pctl_BOX(int x1, int y1, int x2, int y2, int edge);
void Pctl_BOXm(int x1, int y1, int x2, int y2, int k, int r, int h, int c);
void Pctl_CLOSED_PAINT(int x, int y);
// Text mode.
void Pctl_POS(int x, int y);
void Pctl_CPYPOS(char from, char to);
void Pctl_POINT(int size);
void Pctl_LOG(int logic);
void Pctl_ALADON(int distance, int direction, int angle);
void Pctl_ALADOF();
void Pctl_PAIKA();
void Pctl_KTATE();
void Pctl_KYOKO();
void Pctl_BAI(int a, int b, int c, int d);
void Pctl_DEC(int reset, int d1, int d2, int d3, int d4, int d5, int d6, int d7);
void Pctl_BRIGHT(int level);
void Pctl_ACCENT(int on);
void Pctl_SYOTAI(int typeface, int courier);
void Pctl_KANJI_CODE(int code);
void Pctl_HPOS_TEXT(int x);
void Pctl_FS_t(int n);
void Pctl_LINE_PITCH(int n);
void Pctl_CR();
// Ruled lines and the printer form.
void Pctl_TLINE(int x1, int y1, int x2, int y2);
void Pctl_TBOX(int x1, int y1, int x2, int y2);
void Pctl_TBOX_ROUND(int x1, int y1, int x2, int y2, int k, int r);
void Pctl_TLINE_ATT(char style, int a, int b);
void Pctl_FORME_S();
void Pctl_FORME_E();
void Pctl_FORM_W();
// Paper, duplex, images, page end.
void Pctl_DIR_AND_HOPPER_AND_SIZE(int landscape, int hopper, int size, int select);
void Pctl_DIR_AND_HOPPER(int landscape, int hopper);
void Pctl_MINI_MODE(int landscape, int kind);
void Pctl_DuplexPut(int mode, int margin, int landscape);
void Pctl_ImagePut(int x, int y, int width, int height, uint8_t** blocks, int count, int last,
                   int size);
void FormFeed();

// Graphics (npdl_graphics.cc).
int Write_LineNPDL();
int Write_BoxNPDL();
void FLinesOutNPDL();
void FBoxesOutNPDL();
void FTextsOutNPDL();
void D_BitmapNPDL(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                  int count, int last, int size);

// Texts (npdl_text.cc).
int TextsOutNPDL();
void D_FieldBeginNPDL();
void D_FieldEndNPDL();
void D_FieldSubNPDL(int field, int slot, int repeat);
void D_MFieldSubNPDL(int mfield, int slot, int repeat);
int CourierModeNPDL(const std::string& text);
bool IsUserDefined(int lead);
void GaijiOutNPDL(int x, int y, int sv, int sh, int code, int em, int in400, int typeface,
                  int d1);
bool IsTateRotatedJis(int lead, int trail);

}  // namespace npdl

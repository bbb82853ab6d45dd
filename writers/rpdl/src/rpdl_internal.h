// What the RPDL writer's files share: the module state, the command primitives (one per printer
// command, rpdl_commands.cc) and the attribute cache their callers keep.
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "rpdl/rpdl_writer.h"
#include "writercommon/format.h"

namespace rpdl {

using wc::Fmt;

constexpr char kESC = 0x1B, kDC2 = 0x12, kEM = 0x19, kSUB = 0x1A, kUS = 0x1F;

// The last value sent of each setting; -1 is unknown.
struct AttrCache {
  int line_style = -1, line_width = -1, width_unit = -1;
  int enclosure = -1, enclosure_mode = -1, pattern = -1, level = -1;
  int typeface = -1, size = -1, ank = -1;
  int dec[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int vscale = -1, hscale = -1, rotation = -1;
};

struct WriterState {
  bool settings_read = false;
  int dpi240 = 0, img_compress = 0, emulation_change = 0, emulation_mode = 0;
  int paint_dir = 1, paint23 = 1, zahyo_com = 0, adjust_percent = 80;
  int machine_kind = -1, new_duplex = -1, reduce_page_size = -1, courier = -1;
  int tray_map[32] = {};
  int tray_count = 0;
  AttrCache cache;
  // The text position in device units.
  int x = 0, y = 0;
  // Job state.
  bool preload = false, emulation_switched = false, job_def_open = false, outbin_sent = false;
  int form_mode = -1, form_margin = -1, kept_mode = -1, kept_margin = -1, bind_pages = 0;
  int dupl_sent_mode = -2;
  std::string user_id;
  // Text settings, read on first text.
  int use_ibm_ext = -1;
  std::string font0, font1;
};
WriterState& W();
void ClearCache();
void ReadSettings();

// One command through the engine's line buffer (a longer one goes out directly).
void Send(const std::string& bytes);
void Bytes(const void* data, size_t n);
inline void Esc(const std::string& text) { Send(std::string(1, kESC) + text); }
inline void EscDc2(const std::string& text) { Send(std::string{kESC, kDC2} + text); }

// Device units: 1/400 inch, or 1/240 in 240-dpi mode.
int ToDeviceUnit(int v);
int FormToDeviceUnit(int size, int flag);
int ToImageUnit(int v);
int To720(int v400);

// --- Text mode ----------------------------------------------------------------------------
void Pctl_POS(int x, int y);
void Pctl_HPOS(int x);
void Pctl_VPOS(int y);
void Pctl_PITCH(int n);
void Pctl_BAI(int x1, int x2, int y1, int y2, int r);
void Pctl_DEC(int reset, const int x[8]);
void Pctl_KAITEN(int angle);
void Pctl_SYOTAI_POINT(int typeface, int size, int ank, int rotation);
void Pctl_MINI_MODE(int mode);
void Pctl_KANJIIN(int r, int xdot, int ydot);
void Pctl_KANJIOUT(int r, int xdot, int ydot, int hor, int ver);
void Pctl_HANKAKU_IN(int rotation, int size, int cell, int typeface);
void Pctl_HANKAKU_OUT(int rotation, int size, int cell, int typeface);
void Pctl_TATE_ON();
void Pctl_TATE_OFF();
void Pctl_CR();
void Pctl_RPDL();
void Pctl_EmulationSelect(int index);
void Pctl_ZAHYO_UNIT(int n);
// --- Vector mode --------------------------------------------------------------------------
void G_Segment(int x1, int y1, int x2, int y2);
void Pctl_LINE_ATT(int style, int width, int unit);
void Pctl_PS(int pattern, int level);
void Pctl_EM(int pattern, int mode);
void G_Rect(int x1, int y1, int x2, int y2, int k, int r);
void G_RoundFrame(int x1, int y1, int x2, int y2, int k, int r);
void G_RoundPaint(int x1, int y1, int x2, int y2, int k, int r, int pattern, int mode);
void G_RoundShape(int x1, int y1, int x2, int y2, int k, int r);

// --- Job and page (rpdl_job.cc) -------------------------------------------------------------
void Pctl_DIR_HOPPER(int orientation, int size, int tray, int width, int height);
void Pctl_DUPLEX(int mode, int margin);
void Pctl_DUPLEX_OFF();
void Pctl_BIND_MARGIN(int mode, int margin, int pages);
void Pctl_JOB_DEF(int flag);
void Pctl_OPTION(int v);
void Pctl_OUTBIN(int bin);
void Pctl_STAPLE(int location);
void Pctl_SORT(int condition);
void Pctl_PUNCH(int location);
void Pctl_SetBannerTray(int tray, int size);
void Pctl_SetOtherTray(int size, int orientation);
const char* PaperName(int size, bool rotated);

// --- Texts and images ---------------------------------------------------------------------
void SetTextPos(int x, int y);
void TextsOut();
void FTextsOut();
void D_FieldSubRPDL(int field, int slot, int repeat);
void D_MFieldSubRPDL(int mfield, int slot, int repeat);
void GaijiOut(int x, int y, int gh, int gw, int code, int typeface, int bold);
void D_BitmapRPDL(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks, int count,
                  int last, int size);

}  // namespace rpdl

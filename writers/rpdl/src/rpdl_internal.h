// What the RPDL writer's files share: the module state, the command primitives (one per printer
// command, rpdl_commands.cc) and the attribute cache their callers keep.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "rpdl/rpdl_writer.h"
#include "rpdl_texts.h"
#include "writercommon/format.h"

namespace rpdl {

using wc::Fmt;

// The engine's log (the texts of rpdl_texts.h), only while logging is on; the command traces
// (level 5) only while DBGM's writer bit is set.
template <class... A>
void Log(int level, const char* fmt, A... a) {
  if (level == 5 && !engine::WriterTraceOn()) return;
  engine::EngineLog(level, fmt, a...);
}
// The lines of the form store, the settings and the in-data verbs: while logging is on.
template <class... A>
void LogAlways(int level, const char* fmt, A... a) {
  engine::EngineLog(level, fmt, a...);
}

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
// A form named in advance (KyPreLoadForm): registered or pointed at when the job starts.
struct PreloadEntry {
  int number = 0;
  int mode = 0;  // 0 register under the number, 1 the printer holds it
  std::string form, store_name;
  int cache = 0;
};

// Forms stored on the printer: printer memory (kind 0) or its hard disk, the printer group's
// store files and the preload list.
struct StoreState {
  int printer_kind = 0;
  std::string group_name;
  int store_mode = 0;  // 0 off, 1 the group's store in use, 2 register on the hard disk
  int preload_flg = 0, new_get_group = 1;
  int cache = -1;
  bool found_on_disk = false;
  std::string hdd_path, mkdir_name;
  bool mkdir_pending = false;
  std::vector<PreloadEntry> preload;
  int form_number = 0;
  bool expand = false, remove = false;  // FRMR, FRMD
  // The last READ's form file name, as given (MacroRegistStart lists it).
  std::string read_form;
};
StoreState& S();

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
void D_BarcodeRasterRPDL(int x, int y, int w, int h, uint8_t** blocks, int count, int last_bytes,
                         int block_bytes, int last);
void BarcodeFieldOutRPDL(int field, int x, int y, int w, int h);

// --- The registered form, lines and boxes (rpdl_form.cc) ---------------------------------------
void STD_End();
void GraphicModeInit();
void GraphicModeEnd();
void G_LineByIdx(int width, int style, int x1, int x2, int y1, int y2, int unit);
void G_BoxByIdx(int width, int style, int x1, int x2, int y1, int y2, int k, int r, int pattern,
                int mode, int shape, int unit);
void FLinesOut();
void FBoxesOut();
void LinesOut();
void BoxesOut();
// False when the path was refused (over 255 bytes, or a control byte): nothing was sent.
bool Pctl_HDD_PATH(int number, int flag);
void Pctl_HDD_MKDIR();
void Pctl_HDD_RMDIR();
void MacroRegistStart();
void MacroRegistEnd();
void MacroExpand();
void MacroDelete();
void FormRegistStartRPDL();
// One listed form registered under its number (1), or 0 when it does not load.
int PreloadRegist(const std::string& file, int number);
// STD_Init's last step on the job's first page: the listed forms registered (or pointed at
// on the hard disk); an entry whose form was not registered is dropped.
void Preload();
// The page's boxes, field underlines and lines in vector mode; the form expanded on the page.
void PageOverlayOut();
void ExpandFormOnPage();

// --- Forms stored on the printer (rpdl_store.cc) --------------------------------------------
constexpr size_t kStoreTokenMax = 255;
// One line of IKGROUP.MST or IKFRM%03d.MST in its tokens: blanks end tokens outside double
// quotes (two blanks give an empty one), CR and LF end the line, a token keeps 255 bytes.
std::vector<std::string> SplitStoreLine(std::string_view line);
// A number from a token's leading decimal digits (a sign allowed; none gives 0).
int StoreNumber(std::string_view token);

struct GroupRecord {
  int no = 0;
  std::string group, dir, hdd_dir;
  int port = 0, type = 0, flag = 0;
};
struct FormRecord {
  int no = 0;
  std::string file_name;
  int flg = 0;
  std::string store_name;
};
// The store files beside a form: its drive and folder, then the file's name.
std::string GroupFileName(const std::string& form);
std::string FormStoreFileName(const std::string& form, int group_no);
// 0 found, -1 not found (or the file does not open).
int FindPrinterGroup(const std::string& file, const std::string& name, GroupRecord* out);
int FindPrinterGroupByOutput(const std::string& file, GroupRecord* out);
int FindStoredForm(const std::string& form, const std::string& file, FormRecord* out);
void AddPreloadEntry(int number, int mode, const std::string& form, const std::string& store,
                     int cache);
// The printer form number of a form file, 0 when none.
int GetStoredFormNo(const std::string& form);
void SetPrinterKind(int kind);
void SetPrinterGroupName(const char* name);
void PreLoadForm(const char* form, int cache);
// READ, before the form is read: the form's stored number when a store or the preload list is
// in use (form-store mode 1 when it has one, else 0).
void ReadStoredFormNo(const engine::Command& cmd);
// InitPrinter's [TAVEL] keys of the form store.
void ReadStoreSettings();

// ESC SUB 'I' alone ("/{RESET}/", the job end).
void PrinterReset2();
// RPDL's steps of the engine's DUPL (before its duplex override: the judge's change flag) and
// MCKD (the MachineKind of the paper sources); the DUPL state forgotten with the writer's.
void DuplVerb(const engine::Command& cmd);
void MckdVerb(const engine::Command& cmd);
void ResetVerbState();

}  // namespace rpdl

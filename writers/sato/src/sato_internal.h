// What the SATO writer's files share: the module state of one job, the settings of [MR410],
// and one builder per printer command (sato_commands.cc). Every byte the writer sends leaves
// through a builder; each builds its whole command and hands it to the print buffer in one
// write, so a command is never split, however long its data.
#pragma once
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "sato/sato_writer.h"

namespace sato {

constexpr char kESC = 0x1B, kSTX = 0x02, kETX = 0x03;

// [MR410] (read at every job start but UseIbmExt) and the [Barcode] keys the writer reads.
struct SatoSettings {
  int esc_stx_etx = 0, print_ratio = 2, cutter = 0, bar_ratio = 1, bar_bairitsu = 1;
  int nw7_def = 0, c39_def = 0, itf_def = 0, c128_def = 0, jan_def = 0;
  int check = 0, angle = 90, upc_number_system = 0;
};

struct WriterState {
  SatoSettings set;
  bool job_framed = false;           // SatoJobFramed: one STX .. ETX around the whole job
  bool block_open = false;           // SatoBlockOpen: an ESC A block of a label or the overlay
  bool cut_request = false;          // SatoCutRequest: "/{SATOCUT}/" for the next label
  int enlarge_v = 0, enlarge_h = 0;  // the ESC L pair last sent; 0, 0 after every ESC Z
  int text_rotation = 0;             // degrees, last sent by a text pass
  int bar_rotation = 0;              // turn step last sent by BarcodeLM
  int use_ibm_ext = -1;              // -1: not read yet (once per load)
};
WriterState& W();

// Positions and lengths: 1/400 inch to 300 dots per inch, halves away from zero.
inline int Dots(int v) { return engine::Conv400To300(v); }
// The page's print-position adjustment (1/400 inch) of texts, rules and boxes.
inline int AdjustX() { return engine::Tables().page.AdjustX + engine::Tables().adjust_x; }
inline int AdjustY() { return engine::Tables().page.AdjustY + engine::Tables().adjust_y; }
// The writer's detail log: bit 4 of the last "/{DBGM" value.
inline bool DetailLog() { return engine::WriterTraceOn(); }

// --- Command builders (sato_commands.cc) ----------------------------------------------------
void Send(std::string_view bytes);
void Pctl_STX();
void Pctl_ETX();
void Pctl_BlockStart();
void Pctl_BlockEnd();
void Pctl_JobClear();
void Pctl_FormClear();
void Pctl_FormStore();
void Pctl_FormCall();
void Pctl_Quantity(int n);
void Pctl_LabelEnd(int cut);  // ESC Q1, then ESC ~ and the cut digit
void Pctl_PrintRatio(int n);
void Pctl_BasePoint(int v, int h);
void Pctl_Pitch(int n);
void Pctl_VPos(int n);
void Pctl_HPos(int n);
void Pctl_Enlarge(int a, int b);
void Pctl_Rotate(int n);
void Pctl_KanjiHorz(std::string_view font, std::string_view suffix);
void Pctl_KanjiVert(std::string_view font, std::string_view suffix);
void Pctl_KanjiCode(int n);
void Pctl_Font(std::string_view font);
void Pctl_RuleBox(int width, int height, int length);
void Pctl_RuleLine(int width, char direction, int length);
void Pctl_Bar_Ratio_Entry(char type, int narrow_space, int wide_space, int narrow_bar,
                          int wide_bar);
void Pctl_Bar_Ratio_Print(int magnification, int height, std::string_view data);
void Pctl_Bar_Ratio_130(char type, int magnification, int height, std::string_view data);
void Pctl_Bar_Ratio_120(char type, int magnification, int height, std::string_view data);
void Pctl_Bar_Ratio_125(char type, int magnification, int height, std::string_view data);
// ESC BG mm hhh and the converted CODE128 text.
void Pctl_Bar_Code128(int magnification, int height, std::string_view data);
void Pctl_EscText(std::string_view text1, std::string_view text2);

// Opens the label's block when none is open (every pass asks before its first command).
void OpenBlock();

// --- Passes ----------------------------------------------------------------------------------
// sato_text.cc
void Write_TextSATO();
void Form_Write_TextSATO();
void D_FieldSubSATO(int field, int slot, int repeat);
// sato_barcode.cc
void BarcodeLM();
// sato_rules.cc
void Write_BoxSATO();
void Write_LineSATO();
void Form_Write_BoxSATO();
void Form_Write_LineSATO();

}  // namespace sato

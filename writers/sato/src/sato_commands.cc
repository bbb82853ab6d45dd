// The SATO command builders: one function per printer command, each building the whole
// command and handing it to the print buffer in one write. Numbers are decimal ASCII; a
// value wider than its field keeps all its digits (a bar height of 1000 dots is "1000"). The
// barcode builders carry the whole field data, so a command is as long as its data needs
// (MaxFieldLen bytes plus the prepared start, stop and code-set characters): it is built in a
// string rather than in the engine's 256-byte line buffer.
#include <algorithm>
#include <cstdlib>

#include "sato_internal.h"
#include "writercommon/format.h"

namespace sato {

using wc::Fmt;

namespace {

void Esc(std::string_view body) {
  std::string cmd(1, kESC);
  cmd += body;
  Send(cmd);
}

void BarLog(const char* name, char type, int m, int h, std::string_view data) {
  if (!DetailLog()) return;
  const std::string text(data);
  engine::EngineLog(5, "%s  kind=[%c], magnification=[%d], height=[%d], data=[%s]\r\n", name, type,
                    m, h, text.c_str());
}

}  // namespace

void Send(std::string_view bytes) {
  if (!bytes.empty()) engine::EscBuffWrite(static_cast<int>(bytes.size()), bytes.data());
}

void Pctl_STX() { Send(std::string_view(&kSTX, 1)); }
void Pctl_ETX() { Send(std::string_view(&kETX, 1)); }

void Pctl_BlockStart() {
  if (!W().job_framed) Pctl_STX();
  Esc("A");
}

void Pctl_BlockEnd() {
  Esc("Z");
  if (!W().job_framed) Pctl_ETX();
  W().enlarge_v = W().enlarge_h = 0;
}

void Pctl_JobClear() { Esc("*X"); }
void Pctl_FormClear() { Esc("*&"); }
void Pctl_FormStore() { Esc("&"); }
void Pctl_FormCall() { Esc("/"); }
void Pctl_Quantity(int n) { Send(Fmt("%cQ%d", kESC, n)); }

void Pctl_LabelEnd(int cut) {
  Pctl_Quantity(1);
  Send(Fmt("%c%c%d", kESC, '~', cut));
}

void Pctl_PrintRatio(int n) { Send(Fmt("%c%c%c%d", kESC, '#', 'E', n)); }
void Pctl_BasePoint(int v, int h) { Send(Fmt("%cA3V%dH%d", kESC, v, h)); }
void Pctl_Pitch(int n) { Send(Fmt("%cP%d", kESC, n)); }
// SATO numbers carry no sign: a position before the label's first dot (a barcode moved past
// the edge by the page's adjustment) is held at it, as texts are; rules are cut before this.
void Pctl_VPos(int n) { Send(Fmt("%cV%d", kESC, std::max(n, 1))); }
void Pctl_HPos(int n) { Send(Fmt("%cH%d", kESC, std::max(n, 1))); }
void Pctl_Enlarge(int a, int b) { Send(Fmt("%cL%02d%02d", kESC, a, b)); }
void Pctl_Rotate(int n) { Send(Fmt("%c%c%d", kESC, '%', n)); }

void Pctl_KanjiHorz(std::string_view font, std::string_view suffix) {
  Send(Fmt("%cK%s%s", kESC, font, suffix));
}

void Pctl_KanjiVert(std::string_view font, std::string_view suffix) {
  Send(Fmt("%ck%s%s", kESC, font, suffix));
}

void Pctl_KanjiCode(int n) { Send(Fmt("%cKC%d", kESC, n)); }

void Pctl_Font(std::string_view font) {
  Send(font == "24" ? Fmt("%cX%s,1", kESC, font) : Fmt("%cX%s,", kESC, font));
}

void Pctl_RuleBox(int width, int height, int length) {
  Send(Fmt("%cFW%02d%02dV%dH%d", kESC, width, width, height, length));
}

void Pctl_RuleLine(int width, char direction, int length) {
  Send(Fmt("%cFW%02d%c%d", kESC, width, direction, std::abs(length)));
}

void Pctl_Bar_Ratio_Entry(char type, int narrow_space, int wide_space, int narrow_bar,
                          int wide_bar) {
  if (DetailLog())
    engine::EngineLog(5,
                      "Pctl_Bar_Ratio_Entry  kind=[%c], NarrowSpace=[%d], WideSpace=[%d], "
                      "NarrowBar=[%d], WideBar=[%d]\r\n",
                      type, narrow_space, wide_space, narrow_bar, wide_bar);
  Send(Fmt("%cBT%c%02d%02d%02d%02d", kESC, type, narrow_space, wide_space, narrow_bar, wide_bar));
}

void Pctl_Bar_Ratio_Print(int magnification, int height, std::string_view data) {
  if (DetailLog()) {
    const std::string text(data);
    engine::EngineLog(5, "Pctl_Bar_Ratio_Print  magnification=[%d], height=[%d], data=[%s]\r\n",
                      magnification, height, text.c_str());
  }
  Send(Fmt("%cBW%02d%03d%s", kESC, magnification, height, data));
}

void Pctl_Bar_Ratio_130(char type, int magnification, int height, std::string_view data) {
  BarLog("Pctl_Bar_Ratio_130", type, magnification, height, data);
  Send(Fmt("%cB%c%02d%03d%s", kESC, type, magnification, height, data));
}

void Pctl_Bar_Ratio_120(char type, int magnification, int height, std::string_view data) {
  BarLog("Pctl_Bar_Ratio_120", type, magnification, height, data);
  Send(Fmt("%cD%c%02d%03d%s", kESC, type, magnification, height, data));
}

void Pctl_Bar_Ratio_125(char type, int magnification, int height, std::string_view data) {
  BarLog("Pctl_Bar_Ratio_125", type, magnification, height, data);
  Send(Fmt("%cBD%c%02d%03d%s", kESC, type, magnification, height, data));
}

void Pctl_Bar_Code128(int magnification, int height, std::string_view data) {
  Send(Fmt("%cBG%02d%03d%s", kESC, magnification, height, data));
}

void Pctl_EscText(std::string_view text1, std::string_view text2) {
  Send(Fmt("%c%s%s", kESC, text1, text2));
}

void OpenBlock() {
  WriterState& w = W();
  if (w.block_open) return;
  Pctl_BlockStart();
  w.block_open = true;
}

}  // namespace sato

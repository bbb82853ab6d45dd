// The job and page side of the serial dot printers, one code for PC-PR201 and ESC/P where
// they agree: the job start (STD_Init), the end of each page (STD_End), the eject, the job
// end, the page-start steps and Page_Out, which prints a page in one top-to-bottom pass
// through the dot layer. Nothing of a page stays in the printer; cut sheets and continuous
// forms differ only in the paper handling around the pass.
//
// The fields reach D_FieldSubXXXX (dot_text.cc): horizontal texts and rules print; vertical
// text, barcodes and pictures do not yet.
#include <algorithm>
#include <cstring>
#include <string>

#include "dotimpact/dot_glyphs.h"
#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "dotimpact/dot_text.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "platform/profile.h"
#include "printer_bytes.h"

namespace dotimpact {
namespace {

using namespace bytes;

bool Escp() { return Printer().kind == DotPrinterKind::kEscp; }

int Ini(const char* key, int def) { return plat::GetProfileInt(kIni, kSection, key, def); }

const engine::PageRecord& Page() { return engine::Tables().page; }
bool Continuous() { return Page().Size == 7; }
int RenLength() { return Page().PaperLength; }
// One line of 1/6 inch in feed units.
int LineUnits() { return Escp() ? 30 : 20; }

// --- Job start and the end of each page ------------------------------------------------------

void Pr201StdInit() {
  DotPrinterState& s = Printer();
  engine::EngineLog(8, "<STD_Init> ...\r\n");
  InvalidateGlyphCache();  // the set-up may have cleared the printer's user characters
  if (s.use_page_size_pr201 == -1) s.use_page_size_pr201 = Ini("UsePageSizePR201", 0);
  if (s.use_page_size_pr201 == 1) {
    s.page_line = Ini("PageLine", 0);
    Send({ESC, 'c', '1'});
  }
  s.cut_sheet = Ini("CutSheetFeeder", 1);
  s.pr201_new = Ini("PR201 New", 1);
  if (s.cut_sheet != 0 && !s.feeder_selected) {
    Send({ESC, 'a'});
    s.feeder_selected = true;
  }
  Send({ESC, 'H'});
  Send({ESC, '"'});
  Send({ESC, 'Y'});
  Send({ESC, 'M'});
  Send({ESC, 'L', '0', '0', '0'});
  Send({ESC, 'K'});
  Send({ESC, 'f'});
  Send({ESC, ']'});
  if (s.use_page_size_pr201 != 0 && Continuous() && RenLength() != 0)
    Pctl_FormLength(RenLength(), s.page_line);
  else
    s.use_page_size_pr201 = -1;  // read again at the next job start
  s.printer_started = true;
}

void EscpStdInit() {
  DotPrinterState& s = Printer();
  engine::EngineLog(8, "<STD_Init> ...\r\n");
  InvalidateGlyphCache();  // the set-up may have cleared the printer's user characters
  if (s.use_page_size == -1) s.use_page_size = Ini("UsePageSize", 0);
  if (s.use_page_size_pr201 == -1) s.use_page_size_pr201 = Ini("UsePageSizePR201", 0);
  if (s.use_page_size_pr201 == 1) Send({ESC, 'c', '1'});
  s.cut_sheet = Ini("CutSheetFeeder", 1);
  Control().Pctl_Emulation(1);
  Send({ESC, 'S', ESC, ESC, 'S', FS});
  Send({0x18});
  Send({ESC, 't', 1});
  Send({ESC, 'R', 0});
  Send({ESC, 'x', 1});
  Send({ESC, ' ', 0});
  Send({ESC, 'w', 0});
  Send({FS, '!', 0});
  Send({FS, '&'});
  Send({FS, 'K'});
  Send({FS, 0x14});
  Send({ESC, 'W', 0});
  Send({ESC, 'U', 0});
  Send({FS, 'W', 0});
  Send({ESC, 'O'});
  const int n = RenLength();
  if (s.use_page_size != 0 && Continuous() && n != 0) {
    if (n % 6 != 0 || n < 6)
      Send({ESC, '3', 30, ESC, 'C', static_cast<uint8_t>(n & 0xFF)});
    else
      Send({ESC, 'C', 0, static_cast<uint8_t>((n / 6) & 0xFF)});
  }
}

void Pr201StdEnd() {
  DotPrinterState& s = Printer();
  engine::EngineLog(8, "<STD_End> ...\r\n");
  if (!Continuous()) {
    s.feeder_selected = false;
    Send({CR});
    if (s.cut_sheet == 0) Send({FF});
    s.sheet_left_in = s.cut_sheet == 1;
  } else {
    Send({CR});
  }
  s.release_pending = s.pr201_new == 1;
}

void EscpStdEnd() {
  const DotPrinterState& s = Printer();
  engine::EngineLog(8, "<STD_End> ...\r\n");
  ClosePageLine();  // the page's last line struck again before the page ends
  Send({ESC, 't', 3});
  Send({ESC, '2'});
  if (s.use_page_size != 0 && Continuous() && RenLength() != 0) Send({FF});
  if (!Continuous()) {
    if (s.cut_sheet != 0) {
      Send({CR});
      Send({ESC, EM, 'R'});
    } else {
      Send({FF});
    }
    Send({ESC, 'S', ESC, ESC, 'S', 'K'});
    Send({FS, '.'});
  } else {
    Send({CR});
  }
}

// "/{EJCT}/": the engine's verb frames the document and marks the form as new.
void Pr201Eject() {
  DotPrinterState& s = Printer();
  s.sheet_left_in = false;
  Send({CR});
  if (s.cut_sheet == 1)
    Send({ESC, 'b'});
  else
    Send({FF});
  if (s.pr201_new == 1) {
    Send({EM});
    Send({CR});
  }
}

void EscpEject() {
  ClosePageLine();
  if (Printer().cut_sheet == 1) {
    Send({CR});
    Send({ESC, EM, 'R'});
  } else {
    Send({FF});
  }
  Send({ESC, 'S', ESC, ESC, 'S', 'K'});
  Send({FS, '.'});
}

// A job that set up no page ejects no sheet.
void Pr201JobEnd(int type) {
  if (type == 1 && Printer().cut_sheet == 1 && Printer().printer_started) Send({ESC, 'b'});
  // No sheet of the job is left in the printer at its start (an aborted job's is not ours to
  // eject) or after its end.
  if (type == 0 || type == 1) Printer().sheet_left_in = false;
}

// The emphasis of EMPH ends with its job, so the next job prints plainly.
void EndEmphasis() {
  DotPrinterState& s = Printer();
  s.emphasis = s.emph_bold = s.image_pending = false;
  s.image_remaining = 0;
  s.line.clear();
  s.line.shrink_to_fit();
  s.line_has_image = s.line_dropped = s.line_open = false;
}

void Pr201EndStep() {
  Control().Pctl_ParameterReset();
  EndEmphasis();
  InvalidateGlyphCache();
}

void EscpEndStep() {
  Control().Pctl_Emulation(0);
  EndEmphasis();  // the line buffer released
  InvalidateGlyphCache();
}

// --- One page --------------------------------------------------------------------------------

void PageStartReset() {
  DotPrinterState& s = Printer();
  s.last_x = s.unit_end_x = 0;
  s.raised_line = s.raised_same_line = false;
  s.graphics_since_feed = s.graphics_since_text = 0;
  s.double_height = s.double_width = s.half_width = s.double_both = s.half_size = false;
  s.height_corrected = s.half_corrected = false;
  s.bold_on = s.decor_on = s.italic_on = false;
  s.kanji_mode_sent = false;
  s.kanji_print_mode = 0;
  s.last_abs_l = s.last_abs_h = 999;
  s.head_column = 0;
  s.char_kind = s.pitch_state = 99;
  RulePageReset();
  s.band_height = Escp() ? 24 : 18;
  if (Escp()) {
    Send({FS, '&'});
    Send({FS, 'V'});
    Send({ESC, 'Q', 255});
    Send({ESC, 'l', 0});
    OpenPageLine();
  } else {
    Send({FS, '0', '4', 'S', '1', '0', '5'});
    Send({ESC, 'e', '1', '1'});
    Send({FS, 'w', '0', '0', ',', '0', '0', '.'});
  }
}

void PageStartFeed() {
  if (Continuous() || Printer().cut_sheet != 1) return;
  Send({FF});
  Printer().sheet_left_in = false;
}

void PageStartRelease() {
  DotPrinterState& s = Printer();
  if (s.release_pending && s.pr201_new == 1) {
    Send({EM});
    Send({CR});
  }
  s.release_pending = false;
}

// The device string into the reserved field's first occurrence.
void DeviceString() {
  engine::EngineTables& t = engine::Tables();
  engine::EngineState& st = engine::State();
  const int own = t.own2.Field;
  const char* device = Escp() ? "ESC/P" : "PR201";
  for (int i = 0; i < own && i < t.field.count; ++i) {
    if (strncmp(t.field.rec[i].Name, kDeviceField, sizeof t.field.rec[i].Name) != 0) continue;
    const int slot = t.field_slot_start[i];
    if (slot < 0 || slot >= engine::SlotsInUse()) continue;
    snprintf(st.pFieldBuff[slot]->str, static_cast<size_t>(st.slot_len) + 1, "%s", device);
  }
}

// The steps between the page's fields made ready and the pass.
void BeforePass() {
  DeviceString();
  PageStartReset();
  if (!Escp()) {
    // The form's first page ejects the sheet a page of an earlier form left in the printer: a
    // form set again (or another one) counts its pages from 0, and the two pages would share
    // one sheet.
    if (!Continuous() && (engine::WorkTables().label_counter != 0 || Printer().sheet_left_in))
      PageStartFeed();
    if (Printer().release_pending) PageStartRelease();
  }
  engine::EngineLog(8, "Goto D_Field()\r\n");
}

void PageOut() {
  plat::ProfileReadScope settings;
  DotPrinterState& s = Printer();
  DotLayerState& L = Layer();
  engine::FieldWorkTables& w = engine::WorkTables();
  SetDotWriter(&DotTextHooks());
  engine::EngineLog(8, "Entrance of Page_Out\r\n");
  s.point = Ini("Point", 108);
  s.ibm_gaiji = Ini("IBMGaiji", 0);
  L.text_print = Ini("TextPrint", 0);
  L.line_print = Ini("LinePrint", 0);
  L.bitmap_print = Ini("BitmapPrint", 0);
  s.print_dir = Ini("PrintDir", 1);
  s.font_option = Ini("FontOption", 0);
  if (Escp()) s.line_by_gaiji = Ini("LineByGaiji", 0);
  Bands().density = plat::GetProfileInt(kIni, "Barcode", "Density", 0);
  if (w.label_counter == 0) {
    const engine::EngineTables& t = engine::Tables();
    for (int i = 0; i < t.field.count; ++i)
      if (t.field.rec[i].Name[0] == '*')
        engine::EngineLog(1, "\x81I\x81I\x81I\x81I\x83t\x83""C\x81[\x83\x8B\x83h\x96\xBC\x82\xCC\x91\xE6\x88\xEA\x95\xB6\x8E\x9A\x82\xAA\x81m\x81\x96\x81n\x82\xC5\x82\xA0\x82\xE9 %s\r\n", t.field.rec[i].Name);
  }
  const bool add_parts = FormPartsDue();
  s.measure = true;
  s.continuous_length = RenLength() * LineUnits();
  s.current_y = s.page_travel = s.lowest_y = 0;
  // The underlines join the Line table for this page only: every copy and page part draws
  // them again.
  const int lines_before = DrawUnderLine();
  RunDotPage(add_parts, BeforePass);
  engine::Tables().line.count = lines_before;
  s.measure = false;
  engine::EngineLog(8, "Check at End of Page Page.Size=%d\r\n", Page().Size);
  if (Continuous()) {
    engine::EngineLog(8, "\x98""A\x91\xB1\x92\xA0\x95[ \x8C\xBB\x8D\xDD\x82x=%d, Y\xBB\xB2\xBD\xDE=%d\r\n", s.page_travel, s.continuous_length);
    // A form without a length goes on past the page's last printed line, in whole lines.
    int length = s.continuous_length;
    if (length == 0) {
      const int bottom = s.lowest_y + s.band_height;
      length = std::max(1, (bottom + LineUnits() - 1) / LineUnits()) * LineUnits();
    }
    s.current_y = s.page_travel;
    const bool printer_feeds = Escp() && s.use_page_size != 0 && RenLength() != 0;
    if (!printer_feeds) Control().Pctl_POS(0, 0, 0, length, 1);
  }
  ++w.label_counter;
}

void Feed(int kind, int amount) { Control().Pctl_Feed(kind, amount); }

void EmphVerb(const engine::Command&) {
  engine::EngineLog(5, "<CommandExe> /{EMPH}/ \xBA\xCF\xDD\xC4\xDE (\x8B\xAD\x92\xB2)\r\n");
  Control().Pctl_Emphasis();
}

constexpr engine::BackendVerb kVerbs[] = {{"/{EMPH}/", EmphVerb}};

engine::WriterOps CommonOps() {
  engine::WriterOps o;
  o.Page_Out = PageOut;
  o.Pctl_Feed = Feed;
  o.DeAlloc_LP = DeAlloc_LP;
  o.FormLoaded = FormLoaded;
  o.ResetState = ResetPrinterState;
  return o;
}

}  // namespace

const engine::WriterOps& Pr201WriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o = CommonOps();
    o.STD_Init = Pr201StdInit;
    o.STD_End = Pr201StdEnd;
    o.D_Eject = Pr201Eject;
    o.D_JobEnd = Pr201JobEnd;
    return o;
  }();
  return ops;
}

const engine::WriterOps& EscpWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o = CommonOps();
    o.STD_Init = EscpStdInit;
    o.STD_End = EscpStdEnd;
    o.D_Eject = EscpEject;
    return o;
  }();
  return ops;
}

const engine::EngineBuild& Pr201Build() {
  static const engine::EngineBuild b = [] {
    engine::EngineBuild e = WithLayer(engine::DotPrinterBuild());
    e.job_signal.writer_end_step = Pr201EndStep;
    return e;
  }();
  return b;
}

const engine::EngineBuild& EscpBuild() {
  static const engine::EngineBuild b = [] {
    engine::EngineBuild e = WithLayer(engine::DotPrinterBuild());
    e.job_signal.writer_end_step = EscpEndStep;
    return e;
  }();
  return b;
}

const engine::BackendVerb* DotPrinterVerbs(int* count) {
  *count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  return kVerbs;
}

}  // namespace dotimpact

// The KM708A job and labels: the set-up (once per library life), the label end, the eject,
// millimetre rules and boxes, the form overlay and the label's page routine through the dot
// layer, and the writer's operation table.
//
// Copies: the dot build's page loop prints every copy of a label itself, so the label end
// asks the printer for one ("ESC [ 1 r"); a copy count n gives n labels, not n x n.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dotimpact/dot_layer.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "km708_internal.h"
#include "platform/profile.h"

namespace km708 {

namespace {
constexpr const char* kIni = "QZREPORT.INI";
constexpr Km708Model kKm708a{"ANRITSU KM708A"};
}  // namespace

Km708State& K() {
  static Km708State state;
  if (!state.model) state.model = &kKm708a;
  return state;
}

void ResetKm708Writer() { K() = Km708State{}; }

void Csi(const std::string& body) { engine::PutCommand("\x1B[" + body); }
void EtxCr() { engine::PutCommand("\x03\r"); }
int Km708Int(const char* key, int def) { return plat::GetProfileInt(kIni, "KM708", key, def); }
int DotPrinterInt(const char* key, int def) {
  return plat::GetProfileInt(kIni, "DotPrinter", key, def);
}

std::string DotsToMillimetres(int dots) {
  // The printer's dot is 1/8 mm, the unit of its dot addresses (ESC [ y ; x ; 1 H), so rules
  // stand on the grid of texts and barcodes. The nearest tenth keeps a rule within half a
  // tenth (0.4 dot) of its dot.
  const long long a = (std::llabs(static_cast<long long>(dots)) * 10 + 4) / 8;
  return (dots < 0 && a != 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

void STD_Init() {
  Km708State& k = K();
  engine::EngineLog(8, "<STD_Init> ...\r\n");
  if (k.use_page_size_pr201 < 0) k.use_page_size_pr201 = DotPrinterInt("UsePageSizePR201", 0);
  if (k.use_page_size_pr201 == 1) engine::PutCommand("\x1B" "c1");
  const int speed = Km708Int("PrintSpeed", 0);
  const int width = Km708Int("LabelSizeWidth", 100);
  const int height = Km708Int("LabelSizeHeight", 100);
  const int gap = Km708Int("LabelSizeGap", 5);
  Csi("2J");
  if (!k.setup_sent) {
    Csi("3p");
    Csi("S");
    Csi(std::to_string(speed) + "q");
    Csi(std::to_string(height) + ";" + std::to_string(width) + ";" + std::to_string(gap) + "u");
    Csi("7l");
  }
  EtxCr();
  k.setup_sent = true;
}

void STD_End() {
  engine::EngineLog(8, "<STD_End> ...\r\n");
  if (engine::Tables().page.Size == 7) return;
  Csi("1r");
  Csi("0i");
  EtxCr();
}

// The engine's eject opens and ends the document around this call, and the dot build marks
// the next label a new form's (the set-up and the overlay run again): nothing is left to send.
void D_EjectKM708() {}

void Pctl_Line(int field, int item, int /*zero*/, int x, int y) {
  const engine::EngineTables& t = engine::Tables();
  const dotimpact::DotLayerState& L = dotimpact::Layer();
  if (field < 0 || field >= t.field.count || item < 0 || item >= L.item_count) return;
  const engine::FieldRecord& f = t.field.rec[field];
  const dotimpact::PrintItem& it = L.items[item];
  const int x1 = x, y1 = y;
  const int x2 = x1 + (it.right - it.x), y2 = y1 + (f.Size - it.y);
  Csi(DotsToMillimetres(y1) + ";" + DotsToMillimetres(x1) + ";0H");
  if (x2 == x1 && y2 == y1) return;
  if (y2 == y1)
    Csi("0;" + DotsToMillimetres(x2 - x1) + ";" + std::to_string(f.Bold) + "x");
  else
    Csi("1;" + DotsToMillimetres(y2 - y1) + ";" + std::to_string(f.Bold) + "x");
  EtxCr();
}

void Pctl_Box(int field, int item, int /*zero*/, int x, int y) {
  const engine::EngineTables& t = engine::Tables();
  const dotimpact::DotLayerState& L = dotimpact::Layer();
  if (field < 0 || field >= t.field.count || item < 0 || item >= L.item_count) return;
  const engine::FieldRecord& f = t.field.rec[field];
  const dotimpact::PrintItem& it = L.items[item];
  // The item already reaches half a line width past each side (a box's width is odd); the top
  // rule ends there less the line width so that the right rule, drawn from where the top one
  // leaves the cursor, is centred on the form's edge as the left one is.
  const int line = f.Bold;
  if (it.right - it.x == 0 && f.Size - f.Y == 0) return;
  const int w = std::max(0, it.right - it.x - line / 2 * 2), h = std::abs(f.Size - f.Y);
  const std::string at = DotsToMillimetres(y) + ";" + DotsToMillimetres(x) + ";0H";
  const std::string lw = ";" + std::to_string(line) + "x";
  Csi(at);
  Csi("0;" + DotsToMillimetres(w) + lw);
  Csi("1;" + DotsToMillimetres(h) + lw);
  Csi(at);
  Csi("1;" + DotsToMillimetres(h) + lw);
  Csi(DotsToMillimetres(y + h) + ";" + DotsToMillimetres(x) + ";0H");
  Csi("0;" + DotsToMillimetres(w + line) + lw);
  EtxCr();
}

void FormOverlayInit() {
  Km708State& k = K();
  k.form_overlay = Km708Int("FormOverlay", 0);
  k.fixed_parts = true;
}

void Page_Reset() {
  Km708State& k = K();
  k.half_pitch = k.full_pitch = k.gap = k.gap_fraction = k.x_offset = k.fraction = 0;
  k.last_right = -1;
  Csi("3l");
}

namespace {

const dotimpact::DotWriterHooks kHooks = [] {
  dotimpact::DotWriterHooks h;
  h.D_FieldSubXXXX = D_FieldSubKM;
  h.Poutput_Text = Poutput_Text;
  return h;
}();

// The device string into the first occurrence of every form field of the reserved name.
void FillDeviceField() {
  const engine::EngineTables& t = engine::Tables();
  engine::EngineState& st = engine::State();
  if (!st.pFieldBuff || !t.field_slot_start) return;
  const int in_use = engine::SlotsInUse();
  const char* device = K().model->device;
  for (int i = 0; i < t.field.count; ++i) {
    const engine::FieldRecord& f = t.field.rec[i];
    if (strncmp(f.Name, kDeviceFieldName, sizeof f.Name) != 0) continue;
    const int slot = t.field_slot_start[i];
    if (slot < 0 || slot >= in_use || !st.pFieldBuff[slot]->str) continue;
    strcpy(st.pFieldBuff[slot]->str, device);  // every slot holds more than the 14 bytes
  }
}

}  // namespace

void Page_Out() {
  Km708State& k = K();
  const engine::EngineTables& t = engine::Tables();
  engine::FieldWorkTables& w = engine::WorkTables();
  dotimpact::SetDotWriter(&kHooks);
  if (k.form_overlay == 0) {
    Csi("2J");
    EtxCr();
  }
  engine::EngineLog(8, "Entrance of Page_Out\r\n");
  k.barcode_adjust = plat::GetProfileInt(kIni, "Barcode", "Adjust", 0);
  dotimpact::DotLayerState& L = dotimpact::Layer();
  L.bitmap_print = DotPrinterInt("BitmapPrint", 0);
  k.check_bar_length = Km708Int("CheckBarLength", 1);
  k.bar_type_c39 = Km708Int("BarTypeC39", 36);
  L.text_print = L.line_print = 1;
  if (w.label_counter == 0) {
    for (int i = 0; i < t.field.count && t.field.rec; ++i)
      if (t.field.rec[i].Name[0] == '*')
        engine::EngineLog(1,
                          "\x81\x49\x81\x49\x81\x49\x81\x49\x83\x74\x83\x43\x81\x5B\x83\x8B"
                          "\x83\x68\x96\xBC\x82\xCC\x91\xE6\x88\xEA\x95\xB6\x8E\x9A\x82\xAA"
                          "\x81\x6D\x81\x96\x81\x6E\x82\xC5\x82\xA0\x82\xE9 %.32s\r\n",
                          t.field.rec[i].Name);
  }
  const bool add_parts =
      w.label_counter == 0 || (engine::CopyCounter() == 0 && !k.last_label_test);
  k.current_y = k.remembered_y = 0;
  FillDeviceField();
  engine::EngineLog(8, "Goto D_Field()\r\n");
  dotimpact::RunDotPage(add_parts, Page_Reset);
  k.fixed_parts = k.form_overlay == 0;
  k.last_label_test = engine::TestPrintRunning();
  engine::EngineLog(8, "Check at End of Page Page.Size=%d\r\n", t.page.Size);
  if (t.page.Size == 7) {
    if (k.form_length == 0) k.form_length = 33;
    k.remembered_y = k.current_y;
    Pctl_POS(-1, 0, 0, k.form_length, 0);
  }
  ++w.label_counter;
}

const engine::WriterOps& Km708aWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.STD_Init = STD_Init;
    o.FormRegistStart = FormOverlayInit;
    o.Page_Out = Page_Out;
    o.STD_End = STD_End;
    o.D_Eject = D_EjectKM708;
    o.DeAlloc_LP = dotimpact::DeAlloc_LP;
    o.FormLoaded = dotimpact::FormLoaded;
    return o;
  }();
  return ops;
}

}  // namespace km708

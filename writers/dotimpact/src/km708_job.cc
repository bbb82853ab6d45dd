// The KM708A job and labels: the set-up (once per library life), the label end, the eject,
// millimetre rules and boxes, the form overlay and the label's page routine through the dot
// layer, and the writer's operation table.
//
// Copies: the dot build's page loop prints every copy of a label itself, so the label end
// asks the printer for one ("ESC [ 1 r"); a copy count n gives n labels, not n x n.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dotimpact/dot_layer.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "km708_internal.h"
#include "platform/profile.h"

namespace km708 {

namespace {
constexpr const char* kIni = "QZREPORT.INI";
constexpr int kAbove = 1 << 30;

// The resident fonts by field Size: the rows of each model.
constexpr Km708Font kFullA[] = {{10, 84, 16, 16}, {12, kAbove, 24, 24}};
constexpr Km708Font kHalf0A[] = {
    {0, 85, 7, 5}, {1, 113, 16, 12}, {2, 169, 24, 15}, {3, 225, 36, 22}, {4, kAbove, 48, 26}};
constexpr Km708Font kHalf1A[] = {
    {0, 56, 7, 5}, {1, 76, 16, 12}, {2, 114, 24, 15}, {3, 152, 36, 22}, {4, kAbove, 48, 29}};
constexpr Km708Font kFullB[] = {{10, 56, 16, 16}, {12, kAbove, 24, 24}};
constexpr Km708Font kHalf0B[] = {
    {0, 55, 7, 5}, {1, 75, 16, 12}, {2, 113, 24, 15}, {3, 151, 36, 22}, {4, kAbove, 48, 29}};
constexpr Km708Font kHalf1B[] = {
    {1, 75, 16, 12}, {2, 113, 24, 16}, {3, 151, 36, 24}, {4, kAbove, 48, 32}};

template <size_t N>
constexpr Km708FontRows Rows(const Km708Font (&rows)[N]) {
  return {rows, static_cast<int>(N)};
}

const Km708Model kKm708a{
    "ANRITSU KM708A", 8,    dotimpact::Conv400To200, Rows(kFullA), Rows(kHalf0A),
    Rows(kHalf1A),    false};
const Km708Model kKm708b{"ANRITSU KM708B", 12,  engine::Conv400To300, Rows(kFullB), Rows(kHalf0B),
                         Rows(kHalf1B),    true};
}  // namespace

Km708State& K() {
  static Km708State state;
  if (!state.model) state.model = &kKm708a;
  return state;
}

const Km708Model& Model() { return *K().model; }

void ResetKm708Writer() {
  const Km708Model* model = K().model;
  K() = Km708State{};
  K().model = model;
}

void Csi(const std::string& body) { engine::PutCommand("\x1B[" + body); }
void EtxCr() { engine::PutCommand("\x03\r"); }
int Km708Int(const char* key, int def) { return plat::GetProfileInt(kIni, "KM708", key, def); }
int DotPrinterInt(const char* key, int def) {
  return plat::GetProfileInt(kIni, "DotPrinter", key, def);
}

namespace {

// Tenths of a millimetre of a dot count, truncated toward zero as the printer's texts are.
long long Tenths(int dots, int dots_per_mm) {
  if (dots_per_mm <= 0) dots_per_mm = 8;
  const long long a = std::llabs(static_cast<long long>(dots)) * 10 / dots_per_mm;
  return dots < 0 ? -a : a;
}

std::string TenthsText(long long tenths) {
  const long long a = std::llabs(tenths);
  return (tenths < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

}  // namespace

// Whole millimetres and tenths, each truncated toward zero. A negative count keeps its sign in
// front ("-0.5"), a text the printer reads as one number.
std::string DotsToMillimetres(int dots, int dots_per_mm) {
  return TenthsText(Tenths(dots, dots_per_mm));
}

namespace {
std::string Mm(int dots) { return DotsToMillimetres(dots, Model().dots_per_mm); }
// A rule's length as the difference of its ends' tenths: the printer adds the lengths to the
// cursor, so each end stands within one tenth short of its dot (0.8 of the KM708A's dots, 1.2
// of the KM708B's) however the rules follow one another; the length of a rule that starts on
// a tenth is its own millimetre text.
std::string Length(int from, int to) {
  const int per_mm = Model().dots_per_mm;
  return TenthsText(Tenths(to, per_mm) - Tenths(from, per_mm));
}
}  // namespace

void STD_Init() {
  Km708State& k = K();
  engine::EngineLog(8, "<STD_Init> ...");
  if (k.use_page_size_pr201 < 0) k.use_page_size_pr201 = DotPrinterInt("UsePageSizePR201", 0);
  if (k.use_page_size_pr201 == 1)
    engine::PutCommand(
        "\x1B"
        "c1");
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
  engine::EngineLog(8, "<STD_End> ...");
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
  Csi(Mm(y1) + ";" + Mm(x1) + ";0H");
  if (x2 == x1 && y2 == y1) return;
  if (y2 == y1)
    Csi("0;" + Length(x1, x2) + ";" + std::to_string(f.Bold) + "x");
  else
    Csi("1;" + Length(y1, y2) + ";" + std::to_string(f.Bold) + "x");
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
  // The layer gives the corners in order (top left first).
  const int w = std::max(0, it.right - it.x - line / 2 * 2), h = std::max(0, f.Size - f.Y);
  const std::string at = Mm(y) + ";" + Mm(x) + ";0H";
  const std::string lw = ";" + std::to_string(line) + "x";
  Csi(at);
  Csi("0;" + Length(x, x + w) + lw);
  Csi("1;" + Length(y, y + h) + lw);
  Csi(at);
  Csi("1;" + Length(y, y + h) + lw);
  Csi(Mm(y + h) + ";" + Mm(x) + ";0H");
  Csi("0;" + Length(x, x + w + line) + lw);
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

const dotimpact::DotWriterHooks kHooksA = [] {
  dotimpact::DotWriterHooks h;
  h.D_FieldSubXXXX = D_FieldSubKM;
  h.Poutput_Text = Poutput_Text;
  return h;
}();

// The KM708B's dots are 1/300 inch: the rebuild converts to them, and a line element's width
// in its own unit is doubled.
const dotimpact::DotWriterHooks kHooksB = [] {
  dotimpact::DotWriterHooks h = kHooksA;
  h.Rebuild_FIELD = [] { return dotimpact::RebuildField(engine::Conv400To300); };
  h.LineWidth = [](int width, int direct) {
    return direct != 0 ? engine::Conv400To300(width) : 2 * width;
  };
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
    // Cut to the slot's room: a short MaxFieldLen leaves fewer bytes than the device string.
    snprintf(st.pFieldBuff[slot]->str, static_cast<size_t>(st.slot_len) + 1, "%s", device);
  }
}

}  // namespace

void Page_Out() {
  Km708State& k = K();
  const engine::EngineTables& t = engine::Tables();
  engine::FieldWorkTables& w = engine::WorkTables();
  dotimpact::SetDotWriter(k.model == &kKm708b ? &kHooksB : &kHooksA);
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
  const bool add_parts = dotimpact::FormPartsDue();
  k.current_y = k.remembered_y = 0;
  FillDeviceField();
  engine::EngineLog(8, "Goto D_Field()\r\n");
  dotimpact::RunDotPage(add_parts, Page_Reset);
  k.fixed_parts = k.form_overlay == 0;
  engine::EngineLog(8, "Check at End of Page Page.Size=%d\r\n", t.page.Size);
  if (t.page.Size == 7) {
    engine::EngineLog(8,
                      "\x98\x41\x91\xB1\x92\xA0\x95\x5B \x8C\xBB\x8D\xDD\x82\x78=%d, "
                      "Y\xBB\xB2\xBD\xDE=%d\r\n",
                      k.current_y, k.form_length);
    if (k.form_length == 0) k.form_length = 33;
    k.remembered_y = k.current_y;
    Pctl_POS(-1, 0, 0, k.form_length, 0);
  }
  ++w.label_counter;
}

namespace {
const engine::WriterOps& Ops() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.STD_Init = STD_Init;
    o.FormRegistStart = FormOverlayInit;
    o.Page_Out = Page_Out;
    o.STD_End = STD_End;
    o.D_Eject = D_EjectKM708;
    o.DeAlloc_LP = dotimpact::DeAlloc_LP;
    o.FormLoaded = dotimpact::FormLoaded;
    o.ResetState = ResetKm708Writer;
    return o;
  }();
  return ops;
}
}  // namespace

const engine::WriterOps& Km708aWriterOps() {
  K().model = &kKm708a;
  return Ops();
}

const engine::WriterOps& Km708bWriterOps() {
  K().model = &kKm708b;
  return Ops();
}

}  // namespace km708

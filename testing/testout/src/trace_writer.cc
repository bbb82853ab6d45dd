// The trace writer of the test back-end: every writer operation records itself and its
// arguments in the trace, composes the page as the real writers do (form objects, then the
// engine's field output, pictures), renders it into a 1-bit page image and writes its own
// small page description to the print buffer, so the whole byte road (records, spooler) runs.
//
// Rendering: every character is one filled cell at the position and size the engine's text
// placement gives it (width of a half- or full-width cell, the field's character height),
// one dot short on the right and bottom so neighbouring cells stay apart; blanks are not
// drawn. Lines are filled rectangles of their width, boxes four lines, rasters dot by dot.
// Positions are the engine's 1/400 inch scaled to PAXMERE_TESTOUT_DPI (default 100).
// Pages go to PAXMERE_TESTOUT_PBM/page-NNNN.pbm when that folder is set.
//
// Spooled bytes, one line each: "P <page> <part> <copy>", "F <field> <rep> <x> <y> <text>",
// "M <mfield> <rep> <x> <y> <text>", "T <x> <y> <text>", "E" at the page end; "J END <type>"
// at the job end in job spool mode. In deterministic mode (PAXMERE_DETERMINISTIC) the job
// start line carries the fixed clock, so spool files compare byte for byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dotimpact/dot_layer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/print_job.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/underline.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "page_image.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "previewer.h"
#include "trace.h"
#include "writercommon/clock.h"

namespace engine {
void D_Bitmap() __attribute__((weak));
}

namespace testout {
namespace {

using engine::Tables;

// A4 portrait in 1/400 inch.
constexpr int kPageWidth = 3307, kPageHeight = 4677;

struct WriterState {
  int dpi = 100;
  std::string pbm_dir;  // empty: no page images, nothing is drawn
  int page = 0;
  PageImage image;
  std::string line;  // one spooled line, reused
};

WriterState& W() {
  static WriterState w;
  return w;
}

int Dots(long long units) { return static_cast<int>(units * W().dpi / 400); }

void Emit(const std::string& text) {
  if (PreviewerRole()) return;  // the previewer shows pages, it prints nothing
  engine::EscBuffWrite(static_cast<int>(text.size()), text.data());
}

std::string Hex(const std::string& text) {
  std::string out;
  char b[4];
  for (unsigned char c : text) {
    snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

bool IsBlank(const std::string& text, size_t i, bool full) {
  return full ? (static_cast<unsigned char>(text[i]) == 0x81 &&
                 static_cast<unsigned char>(text[i + 1]) == 0x40)
              : text[i] == ' ';
}

void Cell(int x, int y, int w, int h) {
  if (W().pbm_dir.empty()) return;
  int x0 = Dots(x), y0 = Dots(y);
  int x1 = Dots(static_cast<long long>(x) + w), y1 = Dots(static_cast<long long>(y) + h);
  W().image.Fill(x0, y0, x1 - x0 - 1, y1 - y0 - 1);
}

struct Metrics {
  int half = 0, full = 0, height = 0;
};

Metrics MetricsOf(int size, int yoko_num, int yoko_den, int tate_num, int tate_den) {
  Metrics m;
  int cell = size * 400 / 1440;
  int height = size * 400 / 720;
  m.half = yoko_den ? cell * yoko_num / yoko_den : cell;
  m.full = 2 * m.half;
  m.height = tate_den ? height * tate_num / tate_den : height;
  return m;
}

// Walks text from (x, y) with the pitch P1 + P2/100000 per cell gap and draws each
// character's cell. kind: the vertical-writing table's object kind, -1 horizontal.
void DrawRun(const std::string& text, int x, int y, const Metrics& m, int p1, int p2, int tate_kind,
             int index) {
  long long frac = 0;
  bool vertical = tate_kind >= 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool full = plat::IsLeadByte(c) && i + 1 < text.size();
    int w = full ? m.full : m.half;
    if (vertical) {
      int first = c, second = full ? static_cast<unsigned char>(text[i + 1]) : 0;
      if (!full && c >= 0xA1 && c <= 0xDF) {  // half-width kana stand upright, full-width
        int zen = engine::HanKanaToZen(c);
        first = zen >> 8;
        second = zen & 0xFF;
        w = m.full;
      }
      int angle = 0, dx = 0, dy = 0, swapped = 0;
      int cw = w, ch = m.height;
      if (engine::GetTateCharRotate(tate_kind, index, &angle, &dx, &dy, &swapped, cw, ch, first,
                                    second)) {
        // Back from the rotation origin to the cell's own corner.
        if (angle == 90) dx -= cw;
        if (angle == 180) dx -= cw, dy += ch;
        if (angle == 270) dy += ch;
      }
      if (!IsBlank(text, i, full)) {
        if (swapped)
          Cell(x + dx, y + dy, ch, cw);
        else
          Cell(x + dx, y + dy, cw, ch);
      }
      y += m.height + p1;
      frac += p2;
    } else {
      if (!IsBlank(text, i, full)) Cell(x, y, w, m.height);
      x += full ? m.full + 2 * p1 : m.half + p1;
      frac += full ? 2LL * p2 : p2;
    }
    while (frac >= engine::kPitchFraction) {
      frac -= engine::kPitchFraction;
      (vertical ? y : x) += 1;
    }
    i += full ? 2 : 1;
  }
}

void Line(const std::string& name, int x1, int y1, int x2, int y2, int width) {
  if (W().pbm_dir.empty()) return;
  int t = Dots(width) > 0 ? Dots(width) : 1;
  int ax = Dots(x1 < x2 ? x1 : x2), ay = Dots(y1 < y2 ? y1 : y2);
  int bx = Dots(x1 < x2 ? x2 : x1), by = Dots(y1 < y2 ? y2 : y1);
  if (ax == bx || ay == by) {
    W().image.Fill(ax, ay, bx - ax + t, by - ay + t);
  } else {
    int n = (bx - ax > by - ay ? bx - ax : by - ay);
    for (int i = 0; i <= n; ++i) {
      int px = Dots(x1) + (Dots(x2) - Dots(x1)) * i / n;
      int py = Dots(y1) + (Dots(y2) - Dots(y1)) * i / n;
      W().image.Fill(px, py, t, t);
    }
  }
  (void)name;
}

void Box(int x1, int y1, int x2, int y2, int width) {
  Line("box", x1, y1, x2, y1, width);
  Line("box", x1, y2, x2, y2, width);
  Line("box", x1, y1, x1, y2, width);
  Line("box", x2, y1, x2, y2, width);
}

template <typename T>
void DrawTexts(const engine::Table<T>& table, bool is_ftext) {
  for (int i = 0; i < table.count && table.rec; ++i) {
    const T& t = table.rec[i];
    if constexpr (requires { t.Tsuzuri; }) {
      if (!engine::PartMaskPrints(t.Tsuzuri, sizeof t.Tsuzuri)) continue;
      if (!t.Printable) continue;
    }
    std::string text(t.Text, strnlen(t.Text, sizeof t.Text));
    if (text.empty()) continue;
    Metrics m = MetricsOf(t.Size, t.YokoBaiNum, t.YokoBaiDen, t.TateBaiNum, t.TateBaiDen);
    bool vertical = t.Direction != 0;
    int extent = t.EndPos - (vertical ? t.Y : t.X);
    int p1 = 0, p2 = 0;
    engine::GetTextMojikanPitch(is_ftext, i, text.c_str(), extent, m.half, m.full, m.height, &p1,
                                &p2);
    DrawRun(text, t.X, t.Y, m, p1, p2,
            vertical ? (is_ftext ? engine::kTateFText : engine::kTateText) : -1, i);
    if (TraceOn())
      Trace("text", std::to_string(t.X) + "," + std::to_string(t.Y) + " p1=" + std::to_string(p1) +
                        " p2=" + std::to_string(p2) + " text=" + text);
    Emit("T " + std::to_string(t.X) + " " + std::to_string(t.Y) + " " + Hex(text) + "\n");
  }
}

// --- The operations ------------------------------------------------------------------------------

void OpFieldBegin() {
  if (TraceOn()) Trace("D_FieldBegin", "");
}

void OpFieldEnd() {
  if (TraceOn()) Trace("D_FieldEnd", "");
}

void OpFieldSub(int field, int slot, int repeat) {
  engine::EngineState& st = engine::State();
  const engine::Table<engine::FieldRecord>& fields = Tables().field;
  if (field < 0 || field >= fields.count || !st.pFieldBuff || slot < 0 || slot >= st.slot_total)
    return;
  const engine::FieldRecord& r = fields.rec[field];
  std::string text = st.pFieldBuff[slot]->str;
  Metrics m = MetricsOf(r.Size, r.YokoBaiNum, r.YokoBaiDen, r.TateBaiNum, r.TateBaiDen);
  bool vertical = r.Direction != 0;
  int x = r.X, y = r.Y;
  int offset = repeat * r.RepeatPitch + engine::ScaleByFieldRatio(r, repeat);
  (r.RepeatDir ? y : x) += offset;
  int extent = r.EndPos - (vertical ? r.Y : r.X);
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, extent, m.half, m.full, m.height, &p1,
                               &p2, &ox, &oy);
  engine::MaskFieldText(r, &text, m.half, m.full, p1, p2);
  x += ox;
  y += oy;
  DrawRun(text, x, y, m, p1, p2, vertical ? engine::kTateField : -1, field);
  if (TraceOn())
    Trace("D_FieldSubXXXX", std::to_string(field) + "," + std::to_string(slot) + "," +
                                std::to_string(repeat) + " x=" + std::to_string(x) +
                                " y=" + std::to_string(y) + " p1=" + std::to_string(p1) +
                                " p2=" + std::to_string(p2) + " text=" + text);
  std::string& line = W().line;
  line = "F ";
  line += std::to_string(field);
  line += ' ';
  line += std::to_string(repeat);
  line += ' ';
  line += std::to_string(x);
  line += ' ';
  line += std::to_string(y);
  line += ' ';
  line += text;
  line += '\n';
  Emit(line);
}

void OpMFieldSub(int mfield, int buffer, int repeat) {
  engine::EngineState& st = engine::State();
  const engine::Table<engine::MFieldRecord>& mf = Tables().mfield;
  if (mfield < 0 || mfield >= mf.count || !st.mfield_buffers || buffer < 0 ||
      buffer >= st.mfield_total)
    return;
  const engine::MFieldRecord& r = mf.rec[mfield];
  std::string all = st.mfield_buffers[buffer].str ? st.mfield_buffers[buffer].str : "";
  Metrics m = MetricsOf(r.Size, r.YokoBaiNum, r.YokoBaiDen, r.TateBaiNum, r.TateBaiDen);
  bool vertical = r.Direction != 0;
  int x = r.X, y = r.Y;
  (r.RepeatDir ? y : x) += repeat * r.RepeatPitch;
  int extent = r.EndPos - (vertical ? r.Y : r.X);
  size_t from = 0;
  for (int row = 0; from <= all.size(); ++row) {
    size_t nl = all.find('\n', from);
    std::string text = all.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    int p1 = 0, p2 = 0, ox = 0, oy = 0;
    engine::GetFieldMojikanPitch(true, mfield, buffer, &text, extent, m.half, m.full, m.height, &p1,
                                 &p2, &ox, &oy);
    int rx = vertical ? x - row * m.full : x;
    int ry = vertical ? y : y + row * m.height;
    DrawRun(text, rx + ox, ry + oy, m, p1, p2, vertical ? engine::kTateMField : -1, mfield);
    if (TraceOn())
      Trace("D_MFieldSubXXXX", std::to_string(mfield) + "," + std::to_string(buffer) + "," +
                                   std::to_string(repeat) + " row=" + std::to_string(row) +
                                   " text=" + text);
    Emit("M " + std::to_string(mfield) + " " + std::to_string(repeat) + " " + std::to_string(rx) +
         " " + std::to_string(ry) + " " + text + "\n");
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
}

void OpBarcode(int field, int x, int y, int width, int height, int kind, const char* data) {
  if (TraceOn())
    Trace("D_BarcodeXXXX", std::to_string(field) + "," + std::to_string(x) + "," +
                               std::to_string(y) + "," + std::to_string(width) + "," +
                               std::to_string(height) + "," + std::to_string(kind) + "," +
                               (data ? data : ""));
}

void OpBitmap(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks, int count,
              int last_bytes, int block_bytes) {
  if (TraceOn())
    Trace("D_BitmapXXXX", std::to_string(x) + "," + std::to_string(y) + "," +
                              std::to_string(width) + "," + std::to_string(height) + "," +
                              std::to_string(count) + "," + std::to_string(last_bytes) + "," +
                              std::to_string(block_bytes));
  if (!blocks || count <= 0 || width == 0 || W().pbm_dir.empty()) return;
  size_t row_bytes = (static_cast<size_t>(width) + 15) / 16 * 2;
  int row = 0;
  for (int b = 0; b < count && row < height; ++b) {
    int bytes = b == count - 1 ? last_bytes : block_bytes;
    const uint8_t* p = blocks[b];
    if (!p || bytes <= 0) continue;
    for (size_t r = 0; (r + 1) * row_bytes <= static_cast<size_t>(bytes) && row < height;
         ++r, ++row)
      for (int c = 0; c < width; ++c)
        if (p[r * row_bytes + c / 8] & (0x80 >> (c % 8))) W().image.Set(x + c, y + row);
  }
}

void OpBarcodeBars(int x, int y, int bar_count, int text_count, BarTextPiece*, BarRect* bars) {
  if (TraceOn())
    Trace("D_BarcodeBars", std::to_string(x) + "," + std::to_string(y) + "," +
                               std::to_string(bar_count) + "," + std::to_string(text_count));
  const int32_t* r = reinterpret_cast<const int32_t*>(bars);  // left, top, right, bottom
  for (int i = 0; r && !W().pbm_dir.empty() && i < bar_count; ++i, r += 4)
    W().image.Fill(r[0], r[1], r[2] - r[0], r[3] - r[1]);
}

int OpPattern(int kind, int width, int height, uint8_t*, int bytes) {
  if (TraceOn())
    Trace("D_PatternXXXX", std::to_string(kind) + "," + std::to_string(width) + "," +
                               std::to_string(height) + "," + std::to_string(bytes));
  return 0;
}

void OpWriteLine() {
  if (TraceOn()) Trace("Write_Line", "");
  const engine::EngineTables& t = Tables();
  for (int i = 0; i < t.line.count && t.line.rec; ++i) {
    const engine::LineRecord& l = t.line.rec[i];
    if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    Line("line", l.X1, l.Y1, l.X2, l.Y2, l.LineWidth);
  }
  for (int i = 0; i < t.fline.count && t.fline.rec; ++i) {
    const engine::FLineRecord& l = t.fline.rec[i];
    Line("fline", l.X1, l.Y1, l.X2, l.Y2, l.LineWidth);
  }
}

int OpInitPrinter() {
  WriterState& w = W();
  const char* dpi = getenv("PAXMERE_TESTOUT_DPI");
  w.dpi = dpi && atoi(dpi) > 0 ? atoi(dpi) : 100;
  const char* dir = getenv("PAXMERE_TESTOUT_PBM");
  w.pbm_dir = dir ? dir : "";
  w.page = 0;
  if (TraceOn()) Trace("InitPrinterXXXX", std::to_string(w.dpi));
  return 1;
}

void OpStdInit() {
  if (TraceOn()) {
    wc::LocalTime t = wc::Now();
    char when[32];
    snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
             t.minute, t.second);
    Trace("STD_Init", when);
  }
}

void OpFormRegistStart() {
  if (TraceOn()) Trace("FormRegistStart", engine::State().form_path);
}

// --- The dot build: the page goes through the dot layer -----------------------------------------

// One occurrence in the layer's print order: its field, slot, repeat and item, its name and
// position in dots, and its text as a dot writer prints it.
void DotFieldSub(int field, int slot, int repeat, int item) {
  const engine::Table<engine::FieldRecord>& fields = Tables().field;
  const dotimpact::DotLayerState& L = dotimpact::Layer();
  if (field < 0 || field >= fields.count || item < 0 || item >= L.item_count) return;
  const engine::FieldRecord& r = fields.rec[field];
  const dotimpact::PrintItem& it = L.items[item];
  const std::string text = dotimpact::SlotText(slot);
  const std::string name(r.Name, strnlen(r.Name, sizeof r.Name));
  if (TraceOn())
    Trace("D_FieldSubXXXX", std::to_string(field) + "," + std::to_string(slot) + "," +
                                std::to_string(repeat) + "," + std::to_string(item) +
                                " name=" + name + " x=" + std::to_string(it.x) +
                                " y=" + std::to_string(it.y) + " text=" + text);
  Emit("F " + std::to_string(field) + " " + std::to_string(repeat) + " " + std::to_string(it.x) +
       " " + std::to_string(it.y) + " " + text + "\n");
}

void DotPageReset() {
  if (TraceOn()) Trace("Page_Reset", "");
}

const dotimpact::DotWriterHooks kDotHooks = [] {
  dotimpact::DotWriterHooks h;
  h.D_FieldSubXXXX = DotFieldSub;
  return h;
}();

bool g_last_label_test = false;

// The label's page routine as the dot writers run it: the form's parts are made fields on the
// first label of the form and on the first copy of each label after one that was no test page.
void DotPageOut() {
  dotimpact::SetDotWriter(&kDotHooks);
  dotimpact::DotLayerState& L = dotimpact::Layer();
  L.text_print = L.line_print = L.bitmap_print = 1;
  engine::FieldWorkTables& w = engine::WorkTables();
  const bool add_parts = w.label_counter == 0 || (engine::CopyCounter() == 0 && !g_last_label_test);
  dotimpact::RunDotPage(add_parts, DotPageReset);
  g_last_label_test = engine::TestPrintRunning();
  ++w.label_counter;
}

void OpPageOut() {
  WriterState& w = W();
  ++w.page;
  int part = engine::StackPosition(), copy = engine::CopyCounter();
  if (TraceOn())
    Trace("Page_Out", "page=" + std::to_string(w.page) + ",part=" + std::to_string(part) +
                          ",copy=" + std::to_string(copy) +
                          (engine::TestPrintRunning() ? ",test" : ""));
  if (PreviewerRole()) {
    PreviewerPage();
    return;
  }
  if (engine::Build().field_work_tables) {
    Emit("P " + std::to_string(w.page) + " " + std::to_string(part) + " " + std::to_string(copy) +
         "\n");
    DotPageOut();
    Emit("E\n");
    return;
  }
  // A build that makes a document of every batch frames the pages itself.
  bool page_mode = !engine::IsJobSpoolMode() && !engine::Build().page_loop.document_per_batch;
  if (page_mode) engine::StartDocument();
  Emit("P " + std::to_string(w.page) + " " + std::to_string(part) + " " + std::to_string(copy) +
       "\n");
  bool landscape = Tables().page.Landscape != 0;
  if (!w.pbm_dir.empty())
    w.image.Reset(Dots(landscape ? kPageHeight : kPageWidth),
                  Dots(landscape ? kPageWidth : kPageHeight));
  OpWriteLine();
  const engine::EngineTables& t = Tables();
  for (int i = 0; i < t.box.count && t.box.rec; ++i) {
    const engine::BoxRecord& b = t.box.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    Box(b.X1, b.Y1, b.X2, b.Y2, b.LineWidth);
  }
  for (int i = 0; i < t.fbox.count && t.fbox.rec; ++i) {
    const engine::FBoxRecord& b = t.fbox.rec[i];
    Box(b.X1, b.Y1, b.X2, b.Y2, b.LineWidth);
  }
  DrawTexts(t.text, false);
  DrawTexts(t.ftext, true);
  engine::FieldsOut();
  engine::MFieldsOut();
  engine::DrawUnderLine();
  // Every page: picture fields and QR codes print on a form without Bitmap objects too.
  if (engine::D_Bitmap) engine::D_Bitmap();
  Emit("E\n");
  if (!w.pbm_dir.empty()) {
    char name[32];
    snprintf(name, sizeof name, "page-%04d.pbm", w.page);
    w.image.WritePbm(plat::JoinPath(w.pbm_dir, name));
  }
  if (page_mode) engine::EndDocument();
}

void OpStdEnd() {
  if (TraceOn()) Trace("STD_End", "");
}

void OpFormRegistEnd() {
  if (TraceOn()) Trace("FormRegistEnd", "");
}

void OpBannerPageOut() {
  if (TraceOn()) Trace("BannerPageOut", "");
}

void OpJobEnd(int type) {
  if (TraceOn()) Trace("D_JobEnd", std::to_string(type));
  if (type != 0 && engine::IsJobSpoolMode() && engine::Job().document_started)
    Emit("J END " + std::to_string(type) + "\n");
}

void OpEject() {
  if (TraceOn()) Trace("D_Eject", "");
  Emit("EJECT\n");
}

void OpGetResolution(int* dpi_x, int* dpi_y) {
  if (TraceOn()) Trace("D_GetResolution", std::to_string(W().dpi));
  if (dpi_x) *dpi_x = W().dpi;
  if (dpi_y) *dpi_y = W().dpi;
}

}  // namespace

// The operations of builds that frame pages themselves: traced, nothing spooled.
void OpPageStart(int mode) {
  if (TraceOn()) Trace("Page_Start", std::to_string(mode));
}
void OpPageEnd(int mode) {
  if (TraceOn()) Trace("Page_End", std::to_string(mode));
}
void OpBatchEnd() {
  if (TraceOn()) Trace("BatchEnd", "");
}
void OpFeed(int first, int second) {
  if (TraceOn()) Trace("Pctl_Feed", std::to_string(first) + "," + std::to_string(second));
}
void OpJobEndOnSwitch() {
  if (TraceOn()) Trace("JobEndOnSwitch", "");
}
// The dot build's layer: a new form's masks, and its tables released with the form.
void OpFormLoaded() {
  if (engine::Build().field_work_tables) dotimpact::FormLoaded();
}
void OpDeAllocLP() {
  if (!engine::Build().field_work_tables) return;
  if (TraceOn()) Trace("DeAlloc_LP", "");
  dotimpact::DeAlloc_LP();
}

const engine::WriterOps kTraceWriter = [] {
  engine::WriterOps o;
  o.D_FieldBegin = OpFieldBegin;
  o.D_FieldSubXXXX = OpFieldSub;
  o.D_MFieldSubXXXX = OpMFieldSub;
  o.D_FieldEnd = OpFieldEnd;
  o.D_BarcodeXXXX = OpBarcode;
  o.D_BitmapXXXX = OpBitmap;
  o.D_BarcodeBars = OpBarcodeBars;
  o.D_PatternXXXX = OpPattern;
  o.Write_Line = OpWriteLine;
  o.InitPrinterXXXX = OpInitPrinter;
  o.STD_Init = OpStdInit;
  o.FormRegistStart = OpFormRegistStart;
  o.Page_Out = OpPageOut;
  o.STD_End = OpStdEnd;
  o.FormRegistEnd = OpFormRegistEnd;
  o.BannerPageOut = OpBannerPageOut;
  o.D_JobEnd = OpJobEnd;
  o.D_Eject = OpEject;
  o.D_GetResolution = OpGetResolution;
  o.Page_Start = OpPageStart;
  o.Page_End = OpPageEnd;
  o.BatchEnd = OpBatchEnd;
  o.Pctl_Feed = OpFeed;
  o.JobEndOnSwitch = OpJobEndOnSwitch;
  o.FormLoaded = OpFormLoaded;
  o.DeAlloc_LP = OpDeAllocLP;
  return o;
}();

}  // namespace testout

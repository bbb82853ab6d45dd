// The page output of the CSV writer: what the composed page shows is collected (the ruled
// lines and boxes of the overlay form and of the page, the texts, the field values), turned
// into records (csv_rows.cc) and written to the CSV file (csv_file.cc).
//
// One frame for every object: lines and boxes take the page's print adjustment, texts take it
// too, and fields and multi-line fields take it with the form's field adjustment (AdjtF), as
// they stand on the printed page. (Rules adjusted while texts and fields were not would put
// the values of an adjusted form into the wrong columns.)
//
// The writer reads the engine's tables and changes only what FieldEditStyle asks for (the
// fields' Hensyu); its paper table is its own copy, so PaperSizeCheck False never widens the
// engine's.
#include <algorithm>
#include <cstring>
#include <new>

#include "abi/form_units.h"
#include "abi/status.h"
#include "csv_internal.h"
#include "csv_texts.h"
#include "csvwriter/csv_writer.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/underline.h"
#include "engine/writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/char_pitch.h"
#include "writercommon/format.h"
#include "writercommon/free_size.h"
#include "writercommon/unformat.h"

namespace csv {
namespace {

// A field's text is taken from at most this many bytes (the writer's 512-byte buffer).
constexpr size_t kItemTextMax = 511;
// PaperSizeCheck False: every paper this big.
constexpr int kUnbounded = 32767;

// Portrait width and height of paper numbers 0-6 (postcard, A5, A4, A3, B5, B4, letter).
constexpr int kPaper[7][2] = {{1653, 2330}, {2330, 3307}, {3307, 4677}, {4677, 6614},
                              {2866, 4047}, {4047, 5732}, {3400, 4400}};

void OutOfMemory(const std::string& detail) { engine::SetErrStatus(paxabi::kNoMemory, detail.c_str()); }

int WidthDots(int direct, int width) {
  static const int kDots[7] = {1, 1, 2, 4, 5, 7, 9};
  if (direct) return width;
  return width >= 0 && width <= 6 ? kDots[width] : 1;
}

// At least one corner inside the page, borders included.
bool IsRectInRect(int x1, int y1, int x2, int y2) {
  const WriterState& w = W();
  auto in = [&](int x, int y) { return x >= 0 && x <= w.page_width && y >= 0 && y <= w.page_height; };
  return in(x1, y1) || in(x2, y1) || in(x1, y2) || in(x2, y2);
}

int AdjustX() { return engine::Tables().page.AdjustX; }
int AdjustY() { return engine::Tables().page.AdjustY; }

void StoreLine(int x1, int y1, int x2, int y2, int type, int direct, int width, int form) {
  WriterState& w = W();
  x1 += AdjustX(), x2 += AdjustX(), y1 += AdjustY(), y2 += AdjustY();
  if (!IsRectInRect(x1, y1, x2, y2)) return;
  if (type != 0 && !w.s.broken_line) return;
  int dir = GetLineDirection(x1, y1, x2, y2);
  if (dir == 3) return;
  CsvLine l;
  l.x1 = std::min(x1, x2), l.x2 = std::max(x1, x2);
  l.y1 = std::min(y1, y2), l.y2 = std::max(y1, y2);
  l.direction = dir, l.type = type, l.width = WidthDots(direct, width), l.form = form;
  Log(5, kLogLine, static_cast<int>(w.lines.size()), l.x1, l.y1, l.x2, l.y2, l.direction, l.type,
      l.width, l.form);
  w.lines.push_back(l);
}

void LogBox(int index, const CsvBox& b) {
  Log(5, kLogBox, index, b.x1, b.y1, b.x2, b.y2, b.type, b.width, b.frame, b.record, b.form);
}

template <class B>
void StoreBox(const B& b, int record, int form) {
  WriterState& w = W();
  int x1 = b.X1 + AdjustX(), x2 = b.X2 + AdjustX(), y1 = b.Y1 + AdjustY(), y2 = b.Y2 + AdjustY();
  if (!IsRectInRect(x1, y1, x2, y2)) return;
  if (b.Paint == 0 && b.Frame == 0) return;
  if (b.LineType != 0 && !w.s.broken_line) return;
  if (b.Frame == 0 && !w.s.paint_box) return;
  CsvBox box;
  box.x1 = std::min(x1, x2), box.x2 = std::max(x1, x2);
  box.y1 = std::min(y1, y2), box.y2 = std::max(y1, y2);
  box.type = b.LineType, box.width = WidthDots(b.WidthDirect, b.LineWidth);
  box.frame = b.Frame, box.record = record, box.form = form;
  LogBox(static_cast<int>(w.boxes.size()), box);
  w.boxes.push_back(box);
}

std::string Bounded(const char* s, size_t room) {
  std::string t(s, strnlen(s, room));
  t.resize(plat::SjisCutLength(t, kItemTextMax));
  return t;
}

struct ItemSource {
  int kind = kPageText;
  int number = 0;
  std::string name;
  int repeat = 0;
  int length = 0;
  int data_style = 0;
  const char* edit = "";
};

// Collects one text or value item at its start point (PoutputT).
void PoutputT(const ItemSource& src, std::string text, int x, int y, int end, int direction,
              int size, int num, int den) {
  WriterState& w = W();
  const CsvSettings& s = w.s;
  // The size in dots, truncated, then the magnification, truncated again.
  const int h = static_cast<int>(static_cast<long long>(engine::ConvFormTo400(size, 1)) * num /
                                 (den == 0 ? 1 : den));
  int x2, y2;
  if (direction == 1)
    x2 = x + h, y2 = end;
  else
    x2 = end, y2 = y + h;
  if (!IsRectInRect(x, y, x2, y2)) return;
  const bool field = src.kind == kField || src.kind == kMField;
  if (field && text.empty() && !s.no_data_field) return;
  if (src.kind == kField && s.field_unformat && src.data_style == 1 && src.edit[0] != '\0') {
    if (!w.minus_marks_read) {
      w.minus_marks_read = true;
      std::string list = plat::ProfileString("QZREPORT.INI", "Vuzed", "MinusMark");
      if (!list.empty()) {
        std::vector<std::string> marks = wc::ParseMinusMarks(list);
        if (!marks.empty()) w.minus_marks = marks;
      }
    }
    text = wc::UnformatNumber(text, wc::FormatDecimals(src.edit), w.minus_marks);
  }
  CsvItem item;
  item.number = src.number, item.name = src.name, item.repeat = src.repeat;
  item.text = ReplaceDelimiter(text, static_cast<char>(s.delimiter), s.replace_with);
  item.x1 = std::min(x, x2), item.x2 = std::max(x, x2);
  item.y1 = std::min(y, y2), item.y2 = std::max(y, y2);
  item.direction = direction, item.length = src.length, item.data_style = src.data_style;
  item.kind = src.kind;
  Log(5, kLogField, static_cast<int>(w.items.size()), item.number, item.name.c_str(),
      item.repeat, item.x1, item.y1, item.x2, item.y2, item.direction, item.data_style,
      item.text.c_str());
  w.items.push_back(std::move(item));
}

template <class T>
void TextItems(const engine::Table<T>& t, int kind) {
  for (int i = 0; t.rec && i < t.count; ++i) {
    const T& r = t.rec[i];
    if constexpr (std::is_same_v<T, engine::TextRecord>) {
      if (!r.Printable || !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    }
    ItemSource src;
    src.kind = kind;
    std::string text = Bounded(r.Text, sizeof r.Text);
    src.length = static_cast<int>(text.size());
    const int ax = AdjustX(), ay = AdjustY();
    PoutputT(src, std::move(text), r.X + ax, r.Y + ay, r.EndPos + (r.Direction == 1 ? ay : ax),
             r.Direction, r.Size, r.TateBaiNum, r.TateBaiDen);
  }
}

void Step(const char* name, void (*step)()) {
  Log(5, "<%s>\r\n", name);
  try {
    step();
  } catch (const std::bad_alloc&) {
    OutOfMemory(wc::Fmt("(%s)", name));
  }
}

void PageInitialize() {
  WriterState& w = W();
  engine::EngineTables& t = engine::Tables();
  const engine::PageRecord& page = t.page;
  for (int n = 0; n < 7; ++n)
    for (int o = 0; o < 2; ++o) {
      w.paper[n][o][0] = kPaper[n][o];
      w.paper[n][o][1] = kPaper[n][1 - o];
    }
  if (page.Size == 7) {
    // The Page record holds the width in 0.1 mm (254 to the inch) and the length in lines of
    // 1/6 inch.
    int wd = static_cast<int>(wc::FreeSizeWidth01mm(page.PaperWidth) / 254.0 * 400.0);
    int ht = static_cast<int>(wc::FreeSizeLengthLines(page.PaperLength) / 6.0 * 400.0);
    for (int o = 0; o < 2; ++o) w.paper[7][o][0] = wd, w.paper[7][o][1] = ht;
  }
  const int style = w.s.field_edit_style;
  if (style >= 0 && style <= 5) {
    for (int i = 0; t.field.rec && i < t.field.count; ++i) t.field.rec[i].Hensyu = style;
    for (int i = 0; t.mfield.rec && i < t.mfield.count; ++i) t.mfield.rec[i].Hensyu = style;
  }
  if (!w.s.paper_size_check) w.paper_unbounded = true;
  if (w.paper_unbounded) {
    w.page_width = w.page_height = kUnbounded;
  } else {
    int size = page.Size >= 0 && page.Size <= 7 ? page.Size : 2;
    int o = page.Landscape ? 1 : 0;
    w.page_width = w.paper[size][o][0];
    w.page_height = w.paper[size][o][1];
  }
}

void Form_Write_Line() {
  const auto& t = engine::Tables().fline;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    StoreLine(l.X1, l.Y1, l.X2, l.Y2, l.LineType, l.WidthDirect, l.LineWidth, 1);
  }
}

void Form_Write_Box() {
  const auto& t = engine::Tables().fbox;
  for (int i = 0; t.rec && i < t.count; ++i) StoreBox(t.rec[i], 0, 1);
}

void Form_Write_Text() { TextItems(engine::Tables().ftext, kFormText); }

void Write_Box() {
  const auto& t = engine::Tables().box;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    StoreBox(b, b.Added == 3 ? 1 : 0, 0);
  }
}

void Write_Text() { TextItems(engine::Tables().text, kPageText); }

void FieldsAndMFields() {
  engine::FieldsOut();
  engine::MFieldsOut();
}

// Boxes to lines and the join, then the file: the rows are made once the file is open.
void CollectedToFile() {
  WriterState& w = W();
  Log(5, "<ConvertCSVBoxToCSVLine>\r\n");
  const int lines = static_cast<int>(w.lines.size()), boxes = static_cast<int>(w.boxes.size());
  for (int i = 0; i < boxes; ++i) LogBox(i, w.boxes[static_cast<size_t>(i)]);
  try {
    ConvertCSVBoxToCSVLine(w.boxes, w.lines);
  } catch (const std::bad_alloc&) {
    OutOfMemory("(ConvertCSVBoxToCSVLine)");
  }
  Log(5, kLogConvert, lines, 4 * boxes, boxes, static_cast<int>(w.lines.size()));
  Log(5, "<JoinCSVLine>\r\n");
  const int before = static_cast<int>(w.lines.size());
  JoinCSVLine(w.lines, w.s.line_extra);
  Log(5, kLogJoin, before, static_cast<int>(w.lines.size()), w.s.line_extra);
  OutputToCSVFile();
}

// Write_Line: the page's lines (and, through DrawUnderLine, the field underlines the engine
// puts into the Line table for the time of the call).
void Write_LineCSV() {
  Log(5, "<Write_Line>\r\n");
  try {
    const auto& t = engine::Tables().line;
    for (int i = 0; t.rec && i < t.count; ++i) {
      const engine::LineRecord& l = t.rec[i];
      if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
      StoreLine(l.X1, l.Y1, l.X2, l.Y2, l.LineType, l.WidthDirect, l.LineWidth, 0);
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory("(Write_Line)");
  }
}

// A field's or multi-line field's occurrence laid out as the engine prints it: the text as
// the field's alignment makes it, and its start point in the page's frame (the print and the
// field adjustment, the alignment's offsets, the repeat's shift; a field's repeat also takes
// its percentage, ScaleByFieldRatio).
template <class R>
void Occurrence(const R& r, int index, int slot, const char* data, int repeat, int kind) {
  const engine::EngineTables& t = engine::Tables();
  std::string text = Bounded(data, static_cast<size_t>(engine::State().slot_len) + 1);
  const bool vertical = r.Direction == 1;
  wc::CharCell cell = wc::CalcCharPitch(r.Size, r.YokoBaiNum, r.YokoBaiDen, r.TateBaiNum,
                                        r.TateBaiDen, vertical, vertical ? r.Y : r.X, r.EndPos);
  int p1 = 0, p2 = 0, dx = 0, dy = 0;
  engine::GetFieldMojikanPitch(kind == kMField, index, slot, &text, cell.extent, cell.halfWidth,
                               cell.fullWidth, cell.height, &p1, &p2, &dx, &dy);
  const int ax = AdjustX() + t.adjust_x, ay = AdjustY() + t.adjust_y;
  int x = r.X + ax + dx, y = r.Y + ay + dy;
  ItemSource src;
  src.kind = kind, src.number = r.Number, src.name = Bounded(r.Name, sizeof r.Name);
  src.repeat = repeat, src.length = r.Keta, src.data_style = r.DataStyle;
  std::string edit;
  int shift = 0;
  if constexpr (std::is_same_v<R, engine::FieldRecord>) {
    if (r.RpCnt > 0) shift = repeat * r.RepeatPitch + engine::ScaleByFieldRatio(r, repeat);
    // Mask objects blank the characters of fields only.
    engine::MaskFieldText(r, &text, cell.halfWidth, cell.fullWidth, p1, p2);
    edit = Bounded(r.Edit, sizeof r.Edit);
    src.edit = edit.c_str();
  } else {
    if (r.RpCnt > 0) shift = repeat * r.RepeatPitch;
  }
  (r.RepeatDir ? y : x) += shift;
  // The occurrence's box moves whole: an end along the repeat moves with it, or every later
  // occurrence would start at the first one's end and the rules between them would be lost.
  const int end = r.EndPos + (vertical ? ay : ax) + ((r.RepeatDir != 0) == vertical ? shift : 0);
  PoutputT(src, std::move(text), x, y, end, r.Direction, r.Size, r.TateBaiNum, r.TateBaiDen);
}

void D_FieldSubCSV(int field, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.field.rec || field < 0 || field >= t.field.count) return;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total || !st.pFieldBuff[slot] ||
      !st.pFieldBuff[slot]->str)
    return;
  try {
    Occurrence(t.field.rec[field], field, slot, st.pFieldBuff[slot]->str, repeat, kField);
  } catch (const std::bad_alloc&) {
    OutOfMemory(wc::Fmt("(PoutputT) Kind=[%d]", 0));
  }
}

void D_MFieldSubCSV(int mfield, int buffer, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.mfield.rec || mfield < 0 || mfield >= t.mfield.count) return;
  if (!st.mfield_buffers || buffer < 0 || buffer >= st.mfield_total ||
      !st.mfield_buffers[buffer].str)
    return;
  try {
    Occurrence(t.mfield.rec[mfield], mfield, buffer, st.mfield_buffers[buffer].str, repeat,
               kMField);
  } catch (const std::bad_alloc&) {
    OutOfMemory(wc::Fmt("(PoutputT) Kind=[%d]", 1));
  }
}

}  // namespace

// The row writer's name of each level and mode (level 1 in mode 0 logs none).
const char* RowWriterName(int level, int mode) {
  static const char* const kNames[3][2] = {{"<OutputFieldLevel0>\r\n", "<OutputFieldTextLevel0>\r\n"},
                                           {nullptr, "<OutputFieldTextLevel1>\r\n"},
                                           {"<OutputFieldLevel2>\r\n", "<OutputFieldTextLevel2>\r\n"}};
  if (level < 0 || level > 2) return nullptr;
  return kNames[level][mode == 0 ? 0 : 1];
}

void OutputCSVData() {
  WriterState& w = W();
  Log(5, "<OutputCSVData>\r\n");
  std::vector<std::string> records;
  try {
    OutputOptions o;
    o.level = w.s.level, o.mode = w.s.mode, o.old_method = w.s.old_method;
    o.delimiter = static_cast<char>(w.s.delimiter);
    if (engine::State().trace_level != 0) {
      o.log = [](const std::string& line) { Log(5, "%s", line.c_str()); };
      o.lines = &w.lines;
    }
    Log(5, "<GetColumnData>\r\n");
    std::vector<Row> rows = GetColumnData(w.items);
    Log(5, "<SeparateColumnData>\r\n");
    SeparateColumnData(rows, w.items, w.lines, w.page_width, o.log);
    if (const char* name = RowWriterName(o.level, o.mode)) Log(5, "%s", name);
    records = OutputRecords(rows, w.items, o);
  } catch (const std::bad_alloc&) {
    OutOfMemory("(GetColumnData)");
    records.clear();
  }
  Log(5, "<DeAllocColumnData>\r\n");
  std::string all;
  for (const std::string& r : records) all += r;
  if (!all.empty()) WriteCSVFile(all);
}

void Page_OutCSV() {
  WriterState& w = W();
  try {
    Log(5, "<Page_Out>\r\n");
    if (w.s.use_save_dialog) {
      w.s.use_save_dialog = false;
      ShowSaveDialog();
    }
    w.lines.clear(), w.boxes.clear(), w.items.clear();
    Step("PageInitialize", PageInitialize);
    Step("Form_Write_Line", Form_Write_Line);
    Step("Form_Write_Box", Form_Write_Box);
    Step("Form_Write_Text", Form_Write_Text);
    if (w.s.under_line) engine::DrawUnderLine();
    Write_LineCSV();
    Step("Write_Box", Write_Box);
    Step("Write_Text", Write_Text);
    FieldsAndMFields();
    CollectedToFile();
  } catch (...) {
    OutOfMemory("(Page_Out)");
  }
  Log(5, "<DeAllocCSVData>\r\n");
  w.lines.clear(), w.boxes.clear(), w.items.clear();
  w.lines.shrink_to_fit(), w.boxes.shrink_to_fit(), w.items.shrink_to_fit();
  ++w.page_counter;
}

const engine::WriterOps& CsvWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.InitPrinterXXXX = InitPrinterCSV;
    o.D_JobEnd = CSVJobEnd;
    o.Page_Out = Page_OutCSV;
    o.D_FieldSubXXXX = D_FieldSubCSV;
    o.D_MFieldSubXXXX = D_MFieldSubCSV;
    o.Write_Line = Write_LineCSV;
    return o;
  }();
  return ops;
}

}  // namespace csv

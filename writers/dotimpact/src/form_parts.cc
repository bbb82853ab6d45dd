// Form parts as pseudo-fields: every form text, line, box and picture the page's switches
// select becomes a field record appended to the Field table, with a data slot of its own and a
// name beginning with "*", so the layer's one pass handles form parts and data fields alike.
//
// Invariants: a pseudo-field is a zeroed record filled from its element (its DataStyle says
// what it came from: 7 a text not yet moved to its slot, 4 a line, 5 a box, 3 a picture); it
// owns no block. What it carries to its slot (a text of up to 255 bytes, a picture's file name)
// is held in the layer's `carried` list by field index, since the record has room for
// neither: its Edit member holds only as much of a text as fits on a character boundary, and
// Calc stays empty.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "abi/status.h"
#include "dotimpact/dot_layer.h"
#include "engine/engine.h"
#include "engine/memory_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "platform/sjis.h"

namespace dotimpact {
namespace {

using engine::FieldRecord;
using engine::Tables;

constexpr char kAllOnes[] = "111111111111111111111111111111";  // 30 page parts
// Bytes of a picture's file name that reach its slot.
constexpr size_t kPictureNameMax = 196;

void SetText(char* dst, size_t room, const std::string& text) {
  const size_t n = plat::SjisCutLength(text, room - 1);
  memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

std::string Text(const char* src, size_t room) { return std::string(src, strnlen(src, room)); }

// Width of a line or box pseudo-field in the writer's dots (the KM708A's conversion when the
// width is in 1/400 inch).
int Width(int width, int direct, bool box) {
  int w = DotWriter().LineWidth       ? DotWriter().LineWidth(width, direct)
          : direct != 0 ? Conv400To200(width)
                        : width;
  if (w < 1) w = 1;
  if (box && w > 1 && w % 2 == 0) ++w;
  return w;
}

// Appends a zeroed record named from `format` and `index`; null when the table has no room.
FieldRecord* Append(const char* format, int index) {
  engine::EngineTables& t = Tables();
  FieldRecord& f = t.field.rec[t.field.count];
  f = FieldRecord{};
  snprintf(f.Name, sizeof f.Name, format, index);
  f.Number = t.field.count;
  DotLayerState& L = Layer();
  if (L.carried.size() <= static_cast<size_t>(t.field.count))
    L.carried.resize(static_cast<size_t>(t.field.count) + 1);
  L.carried[static_cast<size_t>(t.field.count)].clear();
  t.field_slot_start[t.field.count] = 0;
  ++t.field.count;
  ++t.slot_count;
  return &f;
}

// A page element's part mask and print switch; a form element prints on every part.
template <typename T>
void PartMaskOf(const T& e, FieldRecord* f) {
  if constexpr (requires { e.Tsuzuri; }) {
    SetText(f->Tsuzuri, sizeof f->Tsuzuri, Text(e.Tsuzuri, sizeof e.Tsuzuri));
    f->Printable = e.Printable;
  } else {
    SetText(f->Tsuzuri, sizeof f->Tsuzuri, kAllOnes);
    f->Printable = 1;
  }
}

template <typename T>
void AppendText(const T& e, const char* format, int index) {
  FieldRecord& f = *Append(format, index);
  f.ZenFont = e.ZenFont;
  f.TateBaiNum = e.TateBaiNum, f.TateBaiDen = e.TateBaiDen;
  f.YokoBaiNum = e.YokoBaiNum, f.YokoBaiDen = e.YokoBaiDen;
  f.EndPos = e.EndPos, f.Direction = e.Direction;
  f.X = e.X, f.Y = e.Y, f.Size = e.Size;
  f.Spare14 = e.Spare11, f.Spare15 = e.Spare12;
  f.Meido = e.Meido, f.Bold = e.Bold, f.Italic = e.Italic, f.OutLine = e.OutLine,
  f.Shadow = e.Shadow;
  f.Spare21 = e.Spare18, f.Spare22 = e.Spare19, f.Spare23 = e.Spare20;
  const std::string text = Text(e.Text, sizeof e.Text);
  SetText(f.Edit, sizeof f.Edit, text);
  Layer().carried[static_cast<size_t>(Tables().field.count - 1)] = text;
  PartMaskOf(e, &f);
  f.Rotation = e.Rotation;
  f.DataStyle = 7;
  f.HanFont = e.HanFont;
  f.MinusFlg = e.MinusFlg;
}

template <typename T>
void AppendLine(const T& e, const char* format, int index) {
  FieldRecord& f = *Append(format, index);
  f.ZenFont = e.LineType;
  f.EndPos = e.X2;
  f.X = e.X1, f.Y = e.Y1, f.Size = e.Y2;
  f.Bold = Width(e.LineWidth, e.WidthDirect, false);
  PartMaskOf(e, &f);
  f.DataStyle = 4;
}

template <typename T>
void AppendBox(const T& e, const char* format, int index) {
  FieldRecord& f = *Append(format, index);
  f.ZenFont = e.LineType;
  f.EndPos = e.X2;
  f.X = e.X1, f.Y = e.Y1, f.Size = e.Y2;
  f.Spare15 = e.Corners;
  f.Bold = Width(e.LineWidth, e.WidthDirect, true);
  f.Italic = e.Frame, f.OutLine = e.Tint, f.Shadow = e.Paint;
  SetText(f.Tsuzuri, sizeof f.Tsuzuri, kAllOnes);
  if constexpr (requires { e.Printable; })
    f.Printable = e.Printable;
  else
    f.Printable = 1;
  f.Rotation = e.CornerSize;
  f.DataStyle = 5;
}

void AppendPicture(const engine::BitmapRecord& e, int index) {
  const int bitmaps = Tables().bitmap.count;
  FieldRecord& f = *Append("%s", 0);
  memset(f.Name, 'Z', 30);
  f.Name[30] = '\0';
  f.Number = bitmaps;
  snprintf(f.Spare27, sizeof f.Spare27, "*Bmp %4d", index);
  f.ZenFont = 9;
  f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
  f.EndPos = e.X + e.Width;
  f.X = e.X, f.Y = e.Y, f.Size = e.Height;
  SetText(f.Tsuzuri, sizeof f.Tsuzuri, Text(e.Tsuzuri, sizeof e.Tsuzuri));
  f.DataStyle = 3;
  f.Printable = e.Printable;
  std::string name = plat::SjisUpper(Text(e.FileName, sizeof e.FileName));
  Layer().carried[static_cast<size_t>(Tables().field.count - 1)] = name;
  engine::EngineLog(8, "Bitmap[%d].pName : %s\r\n", index, name.c_str());
  engine::EngineLog(8, "Field[%d].CalcFormula : %s\r\n", Tables().field.count - 1, f.Calc);
  engine::EngineLog(8, "Field[%d].EditFormula : %s\r\n", Tables().field.count - 1, f.Edit);
}

int LineCount() {
  const engine::EngineTables& t = Tables();
  int n = DotWriter().PageLineCount ? DotWriter().PageLineCount() : t.line.count;
  return std::clamp(n, 0, t.line.rec ? t.line.cap : 0);
}

// Blanks the slot's attribute entries: the pseudo-field's content is its own.
void ClearEntries(engine::FieldSlot* s) {
  engine::GMemFree(s->Attrs);
  s->Attrs = nullptr;
  s->AttrCount = 0;
}

void PutSlot(int field, const std::string& text) {
  engine::EngineState& st = engine::State();
  const int slot = Tables().field_slot_start[field];
  if (slot < 0 || slot >= st.slot_total || !st.pFieldBuff) return;
  engine::FieldSlot* s = st.pFieldBuff[slot];
  SetText(s->str, static_cast<size_t>(st.slot_len) + 1, text);
  ClearEntries(s);
}

bool SingleByteChar(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF); }

}  // namespace

int Conv400To200(int x) { return engine::RoundOff(static_cast<float>(x) / 400.0f * 200.0f); }
int RoundOff2(float x) { return engine::RoundOff(x); }
int Conv400To160(int x) { return engine::RoundOff(static_cast<float>(x) / 400.0f * 160.0f); }
int Conv400To180(int x) { return RoundOff2(static_cast<float>(x) / 400.0f * 180.0f); }

int PseudoFieldCount() {
  const engine::EngineTables& t = Tables();
  const DotLayerState& L = Layer();
  int n = 0;
  auto live = [](const auto& table) {
    int k = 0;
    for (int i = 0; i < table.count && table.rec; ++i) k += table.rec[i].Printable != 0;
    return k;
  };
  if (L.text_print == 1) n += t.ftext.count + live(t.text);
  if (L.line_print == 1) {
    n += t.fline.count + t.fbox.count + live(t.box);
    for (int i = 0; i < LineCount(); ++i) n += t.line.rec[i].Printable != 0;
  }
  if (L.bitmap_print == 1) n += t.bitmap.count;
  return n;
}

bool AddFormPartsToField() {
  engine::EngineTables& t = Tables();
  DotLayerState& L = Layer();
  if (t.line.rec) t.line.count = LineCount();
  const int n = PseudoFieldCount();
  // One record and one first-slot index per pseudo-field, and one slot each.
  if (!t.field.rec || !t.field_slot_start || n > engine::DotLayerRoom() - t.field.count ||
      t.slot_count + n > engine::State().slot_total) {
    engine::SetErrStatus(paxabi::kNoMemory, "(AddFormPartsToField)");
    return false;
  }
  if (L.text_print == 1) {
    for (int i = 0; i < t.ftext.count; ++i) AppendText(t.ftext.rec[i], "*fText %4d", i);
    for (int i = 0; i < t.text.count; ++i)
      if (t.text.rec[i].Printable) AppendText(t.text.rec[i], "*Text %4d", i);
  }
  if (L.line_print == 1) {
    for (int i = 0; i < t.fline.count; ++i) AppendLine(t.fline.rec[i], "*fLine %4d", i);
    for (int i = 0; i < t.line.count; ++i)
      if (t.line.rec[i].Printable) AppendLine(t.line.rec[i], "*Line %4d", i);
    for (int i = 0; i < t.fbox.count; ++i) AppendBox(t.fbox.rec[i], "*fBox %4d", i);
    for (int i = 0; i < t.box.count; ++i)
      if (t.box.rec[i].Printable) AppendBox(t.box.rec[i], "*Box %4d", i);
  }
  if (L.bitmap_print == 1)
    for (int i = 0; i < t.bitmap.count; ++i) AppendPicture(t.bitmap.rec[i], i);
  AssignPseudoFieldSlots();
  return true;
}

void AssignPseudoFieldSlots() {
  engine::EngineTables& t = Tables();
  for (int i = 1; i < t.field.count; ++i) {
    const FieldRecord& f = t.field.rec[i];
    if (f.Name[0] != '*' && !(f.DataStyle == 3 && f.Spare27[0] == '*')) continue;
    const FieldRecord& before = t.field.rec[i - 1];
    t.field_slot_start[i] = t.field_slot_start[i - 1] + std::max(0, before.RpCnt) + 1;
  }
  // The end of the last field's slots, as the engine keeps it.
  if (t.field.count > 0)
    t.field_slot_start[t.field.count] = t.field_slot_start[t.field.count - 1] +
                                        std::max(0, t.field.rec[t.field.count - 1].RpCnt) + 1;
}

void ChangeFormPartsToField() {
  engine::EngineTables& t = Tables();
  DotLayerState& L = Layer();
  engine::FieldRecord* saved = engine::WorkTables().saved;
  const int saved_records = engine::WorkTables().saved_records;
  const int count = std::min(L.fields_with_parts, t.field.count);
  for (int i = 0; i < count; ++i) {
    FieldRecord& f = t.field.rec[i];
    const std::string* carried =
        static_cast<size_t>(i) < L.carried.size() ? &L.carried[static_cast<size_t>(i)] : nullptr;
    if (L.bitmap_print != 0 && f.DataStyle == 3 && f.ZenFont == 9) {
      std::string name = carried ? *carried : std::string();
      name.resize(plat::SjisCutLength(name, kPictureNameMax));
      PutSlot(i, name);
      // The marker's name goes into the page copy as well: the copies after the first start
      // from that copy, whose marker is cleared, and a picture pseudo-field without its
      // "*Bmp" name would answer for its picture as a picture field does.
      if (f.Spare27[0]) SetText(f.Name, sizeof f.Name, Text(f.Spare27, sizeof f.Spare27));
      f.ZenFont = 2;
      f.Spare27[0] = '\0';
      if (saved && i < saved_records) {
        saved[i].Spare27[0] = '\0';
        memcpy(saved[i].Name, f.Name, sizeof f.Name);
      }
      engine::EngineLog(8, "Change TextBMP to Field %s : (%s)\r\n", f.Name, name.c_str());
    } else if (L.line_print != 0 && f.DataStyle == 4) {
      PutSlot(i, Text(f.Name, sizeof f.Name));
      engine::EngineLog(8, "Change Line, fLine to Field %s\r\n", f.Name);
      if (f.EndPos < f.X) std::swap(f.EndPos, f.X);
      if (f.Size < f.Y) std::swap(f.Size, f.Y);
    } else if (L.line_print != 0 && f.DataStyle == 5) {
      PutSlot(i, Text(f.Name, sizeof f.Name));
      engine::EngineLog(8, "Change Box, fBox to Field %s\r\n", f.Name);
      // A box drawn from any corner is the same frame: every writer draws it from the top
      // left, over a width and height that must not be negative.
      if (f.EndPos < f.X) std::swap(f.EndPos, f.X);
      if (f.Size < f.Y) std::swap(f.Size, f.Y);
    } else if (L.text_print != 0 && f.DataStyle == 7) {
      const std::string text = carried ? *carried : Text(f.Edit, sizeof f.Edit);
      PutSlot(i, text);
      const unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
      f.HanZen = SingleByteChar(first) ? 0 : 1;
      f.DataStyle = 0;
      f.Keta = static_cast<int32_t>(text.size());
      f.Edit[0] = '\0';
      if (saved && i < saved_records) saved[i].Edit[0] = '\0';
      engine::EngineLog(8, "Change Text, fText to Field %s : (%s)\r\n", f.Name, text.c_str());
    }
  }
  L.real_field_count = t.slot_count;
}

}  // namespace dotimpact

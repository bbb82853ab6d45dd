// The loops that turn the engine's form objects into the writer's drawing calls: one field
// or multi-line field occurrence (the writer's field operations), the page's and the form's
// boxes, lines and fixed texts, and the per-page scans that decide which fonts and patterns
// the page's resources must name before the page object is written.
//
// The engine tables are read as they are; nothing here changes them (the text of a field is
// laid out and masked in a copy).
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/writer.h"
#include "pdfwriter/pdf_binding.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/sjis.h"
#include "writercommon/char_pitch.h"
#include "writercommon/format.h"

namespace pdf {
namespace {

using engine::Tables;

// The longest texts one occurrence hands to the text drawing.
constexpr size_t kFieldTextMax = 512;
constexpr size_t kMFieldTextMax = 256;

std::string Bounded(const char* text, size_t room) {
  return text ? std::string(text, strnlen(text, room)) : std::string();
}

int Style(int bold, int italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }
int FaceIndex(int zen) { return zen == 1 ? 1 : 0; }

bool HasSingleByte(const std::string& text) {
  int single = 0, dbl = 0;
  CountTextBytes(text, &single, &dbl);
  return single > 0;
}

// The attributes every text object shares, into the drawing call's arguments: every member
// but the place (x, y), spread and digits, which the caller sets.
template <typename R>
void SetTextPlace(PdfTextPlace& a, const R& r, const wc::CharCell& cell, int p1, int p2) {
  a.halfWidth = cell.halfWidth;
  a.fullWidth = cell.fullWidth;
  a.height = cell.height;
  a.pitch = p1;
  a.pitchFraction = p2;
  a.vertical = r.Direction != 0;
  a.rotation = r.Rotation;
  a.white = r.Meido != 0;
  a.size = r.Size;
  a.hMagNum = r.YokoBaiNum;
  a.hMagDen = r.YokoBaiDen;
  a.vMagNum = r.TateBaiNum;
  a.vMagDen = r.TateBaiDen;
  a.face = r.ZenFont;
  a.render = r.OutLine;
  a.endX = r.EndPos;
  a.bold = r.Bold;
  a.italic = r.Italic;
  a.halfWidthFont = r.HanFont != 0;
}

template <typename R>
PdfTextPlace TextPlace(const R& r, const wc::CharCell& cell, int p1, int p2) {
  PdfTextPlace a;
  SetTextPlace(a, r, cell, p1, p2);
  return a;
}

template <typename R>
wc::CharCell Cell(const R& r) {
  bool vertical = r.Direction != 0;
  return wc::CalcCharPitch(r.Size, r.YokoBaiNum, r.YokoBaiDen, r.TateBaiNum, r.TateBaiDen, vertical,
                           vertical ? r.Y : r.X, r.EndPos);
}

// The cell of a field, kept from the last occurrence asked: a field's occurrences ask the same.
wc::CharCell FieldCell(const engine::FieldRecord& f) {
  static struct {
    bool valid = false;
    int size, hNum, hDen, vNum, vDen, direction, x, y, end;
    wc::CharCell cell;
  } k;
  if (!(k.valid && k.size == f.Size && k.hNum == f.YokoBaiNum && k.hDen == f.YokoBaiDen &&
        k.vNum == f.TateBaiNum && k.vDen == f.TateBaiDen && k.direction == f.Direction &&
        k.x == f.X && k.y == f.Y && k.end == f.EndPos))
    k = {true, f.Size, f.YokoBaiNum, f.YokoBaiDen, f.TateBaiNum, f.TateBaiDen, f.Direction, f.X,
         f.Y, f.EndPos, Cell(f)};
  return k.cell;
}

bool Prints(const char* mask, size_t room, uint8_t printable) {
  return printable != 0 && engine::PartMaskPrints(mask, static_cast<int>(room));
}

template <typename R>
int DrawBox(const R& b) {
  return PdfDrawBox(b.X1, b.Y1, b.X2, b.Y2, b.Corners, b.CornerSize, b.Paint, b.Tint, b.Frame,
                    b.LineType, b.LineWidth, b.CornerCut, b.WidthDirect != 0);
}

template <typename R>
int DrawLine(const R& l) {
  return PdfDrawLine(l.X1, l.Y1, l.X2, l.Y2, l.LineType, l.LineWidth, l.WidthDirect != 0);
}

}  // namespace

int D_FieldSubPDF(int field, int slot, int repeat, int /*pass*/) {
  const engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  if (field < 0 || field >= t.field.count || !t.field.rec) return 1;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return 1;
  const engine::FieldRecord& f = t.field.rec[field];
  // One argument block for every field of every page; the text is read in its slot, or from
  // `made` where the placement makes a new one.
  static PdfTextPlace a;
  static std::string made;
  const char* str = st.pFieldBuff[slot]->str;
  std::string_view text(str ? str : "", str ? strnlen(str, kFieldTextMax) : 0);
  if (st.trace_level != 0)
    engine::EngineLog(5, "(%d:%d:%d) X,Y=[%d,%d], Str=[%s]", field, slot, repeat, f.X, f.Y,
                      std::string(text).c_str());
  wc::CharCell cell = FieldCell(f);
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  // A right-aligned value's fill is passed as a count, not as blanks in the text, unless a
  // mask blanks the text by its positions.
  if (f.MaskRefCount > 0) {
    made.assign(text);
    engine::GetFieldMojikanPitch(false, field, slot, &made, cell.extent, cell.halfWidth,
                                 cell.fullWidth, cell.height, &p1, &p2, &ox, &oy);
    a.leadBlanks = 0;
  } else {
    engine::GetFieldMojikanPitch(field, &text, &made, cell.extent, cell.halfWidth, cell.fullWidth,
                                 cell.height, &p1, &p2, &ox, &oy, &a.leadBlanks);
  }
  int x = f.X + t.adjust_x + ox;
  int y = f.Y + t.adjust_y + oy;
  if (repeat > 0) {
    int shift = f.RepeatPitch * repeat + engine::ScaleByFieldRatio(f, repeat);
    (f.RepeatDir != 0 ? y : x) += shift;
  }
  if (f.MaskRefCount > 0) {
    engine::MaskFieldText(f, &made, cell.halfWidth, cell.fullWidth, p1, p2);
    text = made;
  }
  // Every member of the argument block is set again (the fill above), so nothing of the last
  // field stays.
  SetTextPlace(a, f, cell, p1, p2);
  a.x = x;
  a.y = y;
  a.spread = f.Hensyu == 4;
  a.digits = f.Keta;
  return PdfDrawText(a, text);
}

int D_MFieldSubPDF(int mfield, int buffer, int repeat, int /*pass*/) {
  const engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  if (mfield < 0 || mfield >= t.mfield.count || !t.mfield.rec) return 1;
  if (!st.mfield_buffers || buffer < 0 || buffer >= st.mfield_total) return 1;
  const engine::MFieldRecord& m = t.mfield.rec[mfield];
  std::string text = Bounded(st.mfield_buffers[buffer].str, kMFieldTextMax);
  wc::CharCell cell = Cell(m);
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(true, mfield, buffer, &text, cell.extent, cell.halfWidth,
                               cell.fullWidth, cell.height, &p1, &p2, &ox, &oy);
  int x = m.X + t.adjust_x + ox;
  int y = m.Y + t.adjust_y + oy;
  if (repeat > 0 && m.RpCnt > 0) (m.RepeatDir != 0 ? y : x) += m.RepeatPitch * repeat;
  PdfTextArgs a{TextPlace(m, cell, p1, p2), std::move(text)};
  a.x = x;
  a.y = y;
  a.spread = m.Hensyu == 4;
  a.digits = m.Keta;
  return PdfDrawText(a) != 0;
}

int PdfDrawBoxes(int /*pass*/) {
  const auto& boxes = Tables().box;
  PdfResetLineState();
  // Filled boxes first, so no fill covers the frame of a box drawn before it.
  for (int filled = 1; filled >= 0; --filled)
    for (int i = 0; i < boxes.count && boxes.rec; ++i) {
      const engine::BoxRecord& b = boxes.rec[i];
      if (!Prints(b.Tsuzuri, sizeof b.Tsuzuri, b.Printable)) continue;
      if ((b.Paint != 0) != (filled == 1)) continue;
      if (!DrawBox(b)) return 0;
    }
  return 1;
}

int PdfDrawFormBoxes(int /*pass*/) {
  const auto& boxes = Tables().fbox;
  PdfResetLineState();
  for (int filled = 1; filled >= 0; --filled)
    for (int i = 0; i < boxes.count && boxes.rec; ++i) {
      const engine::FBoxRecord& b = boxes.rec[i];
      if ((b.Paint != 0) != (filled == 1)) continue;
      if (!DrawBox(b)) return 0;
    }
  return 1;
}

int D_LinePDF(int /*pass*/) {
  const auto& lines = Tables().line;
  PdfResetLineState();
  for (int i = 0; i < lines.count && lines.rec; ++i) {
    const engine::LineRecord& l = lines.rec[i];
    if (!Prints(l.Tsuzuri, sizeof l.Tsuzuri, l.Printable)) continue;
    if (!DrawLine(l)) return 0;
  }
  return 1;
}

int PdfDrawFormLines(int /*pass*/) {
  const auto& lines = Tables().fline;
  PdfResetLineState();
  for (int i = 0; i < lines.count && lines.rec; ++i)
    if (!DrawLine(lines.rec[i])) return 0;
  return 1;
}

namespace {

// One Text (form false) or fText record at its place, pitched over its extent.
template <typename R>
bool DrawTextRecord(const R& r, bool form, int i) {
  std::string text = Bounded(r.Text, sizeof r.Text);
  wc::CharCell cell = Cell(r);
  int p1 = 0, p2 = 0;
  engine::GetTextMojikanPitch(form, i, text.c_str(), cell.extent, cell.halfWidth, cell.fullWidth,
                              cell.height, &p1, &p2);
  PdfTextArgs a{TextPlace(r, cell, p1, p2), std::move(text)};
  a.x = r.X;
  a.y = r.Y;
  return PdfDrawText(a) != 0;
}

}  // namespace

int PdfDrawTexts(int /*pass*/) {
  const auto& texts = Tables().text;
  if (texts.count > 0 && texts.rec) {
    if (!PdfPutText(PdfTextColor(false))) return 0;
    PdfForgetTextState();
  }
  for (int i = 0; i < texts.count && texts.rec; ++i) {
    const engine::TextRecord& r = texts.rec[i];
    if (!Prints(r.Tsuzuri, sizeof r.Tsuzuri, r.Printable)) continue;
    if (!DrawTextRecord(r, false, i)) return 0;
  }
  return 1;
}

int PdfDrawFormTexts(int /*pass*/) {
  const auto& texts = Tables().ftext;
  for (int i = 0; i < texts.count && texts.rec; ++i) {
    if (!DrawTextRecord(texts.rec[i], true, i)) return 0;
  }
  return 1;
}

namespace {

// Every user-defined character of text, in the cell of record r.
template <typename R>
int CollectGaiji(const R& r, const std::string& text) {
  wc::CharCell cell = Cell(r);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!plat::IsLeadByte(c) || i + 1 >= text.size()) continue;
    int code = c << 8 | static_cast<unsigned char>(text[++i]);
    if (IsGaiji(code) && !PdfCollectGaijiChar(code, cell.fullWidth, cell.height, r.Bold,
                                              FaceIndex(r.ZenFont)))
      return 0;
  }
  return 1;
}

}  // namespace

int PdfCollectGaiji() {
  const engine::EngineTables& t = Tables();
  const engine::EngineState& st = engine::State();
  // The form texts are drawn by the overlay, which later pages of the form name without
  // writing it again: every page names their images too.
  for (int i = 0; t.ftext.rec && i < t.ftext.count; ++i) {
    const engine::FTextRecord& r = t.ftext.rec[i];
    if (!CollectGaiji(r, Bounded(r.Text, sizeof r.Text))) return 0;
  }
  for (int i = 0; t.text.rec && i < t.text.count; ++i) {
    const engine::TextRecord& r = t.text.rec[i];
    if (!Prints(r.Tsuzuri, sizeof r.Tsuzuri, r.Printable)) continue;
    if (!CollectGaiji(r, Bounded(r.Text, sizeof r.Text))) return 0;
  }
  for (int f = 0; t.field.rec && t.field_slot_start && f < t.field.count; ++f) {
    const engine::FieldRecord& r = t.field.rec[f];
    if (!Prints(r.Tsuzuri, sizeof r.Tsuzuri, r.Printable)) continue;
    for (int k = 0; k <= r.RpCnt; ++k) {
      int slot = t.field_slot_start[f] + k;
      if (slot < 0 || slot >= st.slot_total || !st.pFieldBuff || !st.pFieldBuff[slot]) continue;
      if (!CollectGaiji(r, Bounded(st.pFieldBuff[slot]->str, kFieldTextMax))) return 0;
    }
  }
  return 1;
}

int PdfWritePageFonts() {
  const engine::EngineTables& t = Tables();
  const engine::EngineState& st = engine::State();
  bool vertical[8] = {};
  bool latin[4] = {};
  // Without the Japanese fonts every text is drawn with the half-width font of its style.
  const bool english = Settings().forEnglish != 0;
  auto text_object = [&](const auto& r) {
    if (r.Direction != 0) vertical[FaceIndex(r.ZenFont) * 4 + Style(r.Bold, r.Italic)] = true;
    std::string text = Bounded(r.Text, sizeof r.Text);
    if ((r.HanFont != 0 && HasSingleByte(text)) || (english && !text.empty()))
      latin[Style(r.Bold, r.Italic)] = true;
  };
  // Only what this part of a multi-part form prints counts; form texts print on every part.
  for (int i = 0; i < t.ftext.count && t.ftext.rec; ++i) text_object(t.ftext.rec[i]);
  for (int i = 0; i < t.text.count && t.text.rec; ++i) {
    const engine::TextRecord& r = t.text.rec[i];
    if (Prints(r.Tsuzuri, sizeof r.Tsuzuri, r.Printable)) text_object(r);
  }
  int barcode_text = 0;
  for (int i = 0; i < t.field.count && t.field.rec; ++i) {
    const engine::FieldRecord& f = t.field.rec[i];
    if (!Prints(f.Tsuzuri, sizeof f.Tsuzuri, f.Printable)) continue;
    if (f.DataStyle == 2 && f.HanFont != 0) ++barcode_text;
    if (f.DataStyle == 2 || f.DataStyle == 3) continue;
    if (f.Direction != 0) vertical[FaceIndex(f.ZenFont) * 4 + Style(f.Bold, f.Italic)] = true;
    if (f.HanFont != 0 || english) latin[Style(f.Bold, f.Italic)] = true;
  }
  for (int m = 0; m < t.mfield.count && t.mfield.rec; ++m) {
    const engine::MFieldRecord& r = t.mfield.rec[m];
    if (!engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    if (r.Direction != 0) vertical[FaceIndex(r.ZenFont) * 4 + Style(r.Bold, r.Italic)] = true;
    if ((r.HanFont == 0 && !english) || !t.mfield_slot_start || !st.mfield_buffers) continue;
    for (int k = 0; k <= (r.RpCnt > 0 ? r.RpCnt : 0); ++k) {
      int b = t.mfield_slot_start[m] + k;
      if (b < 0 || b >= st.mfield_total) continue;
      std::string text = Bounded(st.mfield_buffers[b].str, kMFieldTextMax);
      if (r.HanFont != 0 ? HasSingleByte(text) : !text.empty())
        latin[Style(r.Bold, r.Italic)] = true;
    }
  }
  return PdfWriteFieldFonts(vertical) && PdfWriteLatinFonts(latin) &&
                 PdfWriteBarcodeFont(barcode_text)
             ? 1
             : 0;
}

int PdfMarkPagePatterns() {
  const engine::EngineTables& t = Tables();
  PdfClearPatternUse();
  int count = 0;
  auto mark = [&](int fill) {
    if (fill > 1 && fill != 8 && fill != 17) count += PdfUsePattern(fill) ? 1 : 0;
  };
  for (int i = 0; i < t.box.count && t.box.rec; ++i) mark(t.box.rec[i].Paint);
  for (int i = 0; i < t.fbox.count && t.fbox.rec; ++i) mark(t.fbox.rec[i].Paint);
  return count;
}

}  // namespace pdf

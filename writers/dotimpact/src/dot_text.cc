// The text output of the serial dot printers (PC-PR201 and ESC/P): one print item of a field
// at a time, in the printer's kanji mode, with the spacing the field layout asks for. Both
// printers share the control flow; the bytes differ. The rebuild of a page's fields runs in
// measure mode with the writer's own units (160 x 120 or 180 x 180 dots per inch).
#include "dotimpact/dot_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "dotimpact/dot_fields.h"
#include "dotimpact/dot_glyphs.h"
#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "dotimpact/dot_rebuild.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "printer_bytes.h"

namespace dotimpact {
namespace {

using namespace bytes;

struct TextState {
  int last_mode = 999;  // ESC/P kanji print mode last sent; 999: send the next one
  int advance = 0, fraction = 0;
  int start_x = 0;  // PR201: the field's start column
  bool elite = false, ocrb = false;
  std::string last_magnification;  // PR201: the FS m text last sent in the field
  int pitch_escp = -1, ocrb_escp = -1, courier_escp = -100, courier_pr201 = -100;
};
TextState g_text;

bool Escp() { return Printer().kind == DotPrinterKind::kEscp; }
int Ini(const char* key, int def) { return plat::GetProfileInt(kIni, kSection, key, def); }

int CourierKey() {
  TextState& t = g_text;
  if (Escp()) {
    if (t.courier_escp == -100) t.courier_escp = Ini("CourierESCP", -1);
    return t.courier_escp;
  }
  if (t.courier_pr201 == -100) t.courier_pr201 = Ini("CourierPR201", 2);
  return t.courier_pr201;
}
int PitchEscp() {
  if (g_text.pitch_escp < 0) {
    const int p = Ini("PitchESCP", 15);
    g_text.pitch_escp = p == 10 ? 10 : 15;
  }
  return g_text.pitch_escp;
}
int OcrbEscp() {
  if (g_text.ocrb_escp < 0) g_text.ocrb_escp = Ini("OcrbESCP", 0);
  return g_text.ocrb_escp;
}

bool IsRule(const engine::FieldRecord& f) { return f.DataStyle == 4 || f.DataStyle == 5; }
bool StartsWith(const char* name, const char* prefix) {
  return strncmp(name, prefix, strlen(prefix)) == 0;
}
bool TrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool UserDefined(int code) { return code >= 0xF040 && code <= 0xF9FC; }
bool IbmExtension(int code) {
  return (code >= 0xFA40 && code <= 0xFC4B) || (code >= 0xED40 && code <= 0xEFFC);
}

// A lead byte with its trail byte at i.
bool PairAt(std::string_view s, int i) {
  const size_t at = static_cast<size_t>(i);
  return plat::IsLeadByte(static_cast<unsigned char>(s[at])) && at + 1 < s.size() &&
         TrailByte(static_cast<unsigned char>(s[at + 1]));
}
// A single byte as printed: a blank stands for a control byte, a lone lead byte and the bytes
// the code page leaves unused (0x80, 0xA0, 0xFD..0xFF), which have no full-width form either.
unsigned char AnkByte(unsigned char c) {
  const bool none = c == 0x80 || c == 0xA0 || c >= 0xFD;
  return c < 0x20 || c == 0x7F || none || plat::IsLeadByte(c) ? ' ' : c;
}

// Across and down, 1/400 inch to dots, halves away from zero.
int Across(int v) { return Escp() ? Conv400To180(v) : Conv400To160(v); }
int Down(int v) {
  return Escp() ? Conv400To180(v) : RoundOff2(static_cast<float>(v) * 120.0f / 400.0f);
}

// The character cell of a size in tenths of a point; full 0 gives the half-width cell.
int CellX(int size, int full) {
  if (Escp()) return full ? size / 4 : size / 8;
  const int cell = size * 2 / 9;
  return full ? cell : cell / 2;
}
int CellY(int size, int full) {
  if (Escp()) return CellX(size, full);
  const int cell = size / 6;
  return full ? cell : cell / 2;
}

// One step of the gap fraction: true when the running sum passed a whole dot.
bool FractionCarry(int fraction) {
  g_text.fraction += fraction;
  if (g_text.fraction <= 99999) return false;
  g_text.fraction -= 100000;
  return true;
}

// ESC/P relative move, left as two's complement when negative.
void EsMove(int dots) {
  const int n = dots & 0xFFFF;
  Send({ESC, '\\', static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)});
}

int AdvanceAnkEscp(int last, int index, int half, int gap, int gap_fraction) {
  TextState& t = g_text;
  t.advance += half;
  if (index == last) return 0;
  int extra = gap;
  if (FractionCarry(gap_fraction) && !t.ocrb) ++extra;
  t.advance += extra;
  // Elite advances 3 dots more than the 15-pitch cell laid out: always taken back, even
  // when that leaves no move at all.
  if (!t.elite) {
    if (extra > 0) Control().Pctl_SetX(extra);
  } else {
    EsMove(extra - 3);
  }
  return extra;
}

int AdvanceAnkPr201(int last, int index, int half, int gap, int gap_fraction) {
  TextState& t = g_text;
  if (index == 0) t.advance = 0;
  t.advance += half;
  int extra = 0;
  if (index != last) {
    extra = gap + (FractionCarry(gap_fraction) ? 1 : 0);
    t.advance += extra;
  }
  if (t.start_x + t.advance > 0) Control().Pctl_SetX(t.start_x + t.advance);
  return extra;
}

// A character the printer has no font for: drawn as a glyph.
void Glyph(int field, int jis) { PutGlyphChar(field, jis); }
bool GlyphChar(int code) {
  return UserDefined(code) || (Printer().ibm_gaiji == 1 && IbmExtension(code));
}
// A character's two code bytes as one write.
void PutJisPair(int jis) {
  const uint8_t pair[2] = {static_cast<uint8_t>(jis >> 8), static_cast<uint8_t>(jis & 0xFF)};
  bytes::Out(pair, 2);
}

// The JIS code of a single-byte character's full-width form.
int AnkJis(unsigned char ank) {
  HanZenCell() = ank;
  const int row = HanToZenJis(ank);
  return row << 8 | HanZenCell();
}

void RotationPr201(int rotation) {
  if (rotation == 0)
    Send({ESC, 'K', ESC, 'h', '0'});
  else
    Send({ESC, 't', ESC, 'h', '1'});
}

void MagnificationPr201(const std::string& text) {
  if (g_text.last_magnification == text) return;
  Send(std::string{static_cast<char>(FS), 'm'} + text);
  g_text.last_magnification = text;
}

void TextEscp(int field, const engine::FieldRecord& f, int half, int full, int gap,
              int gap_fraction, std::string_view s) {
  DotPrinterState& p = Printer();
  TextState& t = g_text;
  GlyphState& g = Glyphs();
  const bool vertical = f.Rotation != 0;
  const uint8_t direction = vertical ? 'J' : 'K';
  Send({FS, '&'});
  Send({FS, direction});
  Send({FS, 'S', 0, static_cast<uint8_t>(p.half_size ? 1 : 2)});
  // One character of a vertical text: 6 dots each side of its cell.
  const bool six = g.vertical && (p.half_size || p.half_width || g.field_kanji);
  const uint8_t right = six ? 6 : (p.half_size ? 1 : 2);
  Send({FS, 'T', static_cast<uint8_t>(six ? 6 : 0), right});
  const int courier = CourierKey();
  const bool own_face = f.HanFont > 0 && courier != -1;
  t.ocrb = own_face && courier == 5 && OcrbEscp() != 0;
  const bool spread = f.Hensyu == 4 && !vertical;
  const int length = static_cast<int>(s.size());
  t.advance = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!PairAt(s, i)) {
      const unsigned char ank = AnkByte(c);
      const int mode = p.kanji_print_mode | 0x02;
      p.raised_line = p.double_height;
      if (mode != t.last_mode) {
        Send({FS, '!', static_cast<uint8_t>(mode)});
        Send({FS, direction});
        t.last_mode = mode;
      }
      if (own_face) {
        Send({FS, '.'});
        t.last_mode = 999;
        Control().Pctl_Font(f.HanFont);
        if (PitchEscp() == 15 && courier == 5 && (!t.elite || g.vertical)) {
          Control().Pctl_Elite();
          t.elite = true;
        }
      }
      const int jis = AnkJis(ank);
      if (g.vertical && IsVerticalSymbol(jis)) {
        g.vertical_symbol = true;
        const int plain = mode & ~0x02;
        Send({FS, '!', static_cast<uint8_t>(plain)});
        t.last_mode = plain;
        Glyph(field, jis);
        g.vertical_symbol = false;
      } else if (own_face) {
        bytes::OutByte(ank);
      } else {
        PutJisPair(jis);
      }
      if (t.elite && (i == length - 1 || g.vertical)) {
        Control().Pctl_Pica();
        t.elite = false;
      }
      AdvanceAnkEscp(length - 1, i, half, spread ? 2 * gap : gap,
                     spread ? 2 * gap_fraction : gap_fraction);
      continue;
    }
    const unsigned char trail = static_cast<unsigned char>(s[i + 1]);
    const int code = c << 8 | trail;
    int mode = p.kanji_print_mode & ~(0x02 | 0x04 | 0x08);
    if (p.half_width) mode |= 0x02;
    if (p.double_height) mode |= 0x08;
    if (p.double_width) mode |= 0x04;
    p.raised_line = (mode & 0x08) != 0;
    if (mode != t.last_mode) {
      Send({FS, '!', static_cast<uint8_t>(mode)});
      t.last_mode = mode;
    }
    Send({FS, direction});
    const int jis = plat::SjisToJis(c, trail);
    if (g.vertical && IsVerticalSymbol(jis)) {
      if (vertical) Send({FS, 'K'});
      Glyph(field, jis);
      if (vertical) Send({FS, 'J'});
    } else if (GlyphChar(code)) {
      Glyph(field, jis);
    } else {
      Control().Pctl_Kanji(c, trail);
    }
    ++i;
    t.advance += full;
    if (i < length - 1 && !g.vertical) {
      int extra = 2 * gap + (FractionCarry(gap_fraction) ? 2 : 0);
      t.advance += extra;
      if (extra > 0) Control().Pctl_SetX(extra);
    }
  }
  p.last_x += t.advance;
  p.head_column = p.last_x;  // a later field left of the head is placed anew
}

// PC-PR201 vertical character mode: the character's place in its cell.
void VerticalCellPr201(int a, int b) {
  char text[16];
  snprintf(text, sizeof text, "%02d,%02d.", a % 100, b % 100);
  Send(std::string{static_cast<char>(FS), 'w'} + text);
}

void TextPr201(int field, const engine::FieldRecord& f, int half, int full, int gap,
               int gap_fraction, std::string_view s) {
  DotPrinterState& p = Printer();
  TextState& t = g_text;
  GlyphState& g = Glyphs();
  const bool doubled = p.double_height || p.double_width;
  const bool halved = p.half_size || p.half_width;
  if (p.double_height) Send({ESC, 'A'});
  if (!halved && doubled)
    Send({ESC, 'e', static_cast<uint8_t>(p.double_height ? '2' : '1'),
          static_cast<uint8_t>(p.double_width ? '2' : '1')});
  Send({ESC, 'K'});
  RotationPr201(f.Rotation);
  t.last_magnification.clear();
  if (!doubled && halved) MagnificationPr201("1/1,1/2,H.");
  const int courier = CourierKey();
  const bool own_face = f.HanFont > 0 && courier != -1;
  const bool spread = f.Hensyu == 4 && f.Rotation == 0;
  const int length = static_cast<int>(s.size());
  t.start_x = p.last_x;
  t.advance = 0;
  // Double-height characters take the line below too: the next move is one line shorter.
  if (length > 0) p.raised_line = p.double_height;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!PairAt(s, i)) {
      const unsigned char ank = AnkByte(c);
      if (p.half_size && !doubled) MagnificationPr201("1/2,1/2,H.");
      RotationPr201(f.Rotation);
      if (own_face) {
        Send({ESC, 'H'});
        Control().Pctl_Font(f.HanFont);
      }
      if (g.vertical) {
        int a = 2, b = 1;
        if (g.field_kanji) a = 6, b = 0;
        if (p.half_width) a = 1, b = 0;
        VerticalCellPr201(a, b);
      }
      const int jis = AnkJis(ank);
      if (g.vertical && IsVerticalSymbol(jis)) {
        g.vertical_symbol = true;
        g.pos_x = t.start_x + t.advance;
        Glyph(field, jis);
        g.vertical_symbol = false;
      } else if (own_face) {
        bytes::OutByte(ank);
      } else if (p.half_size) {
        PutJisPair(jis);
      } else {
        const uint8_t pair[2] = {0, static_cast<uint8_t>(ank)};
        bytes::Out(pair, 2);
      }
      AdvanceAnkPr201(length - 1, i, half, spread ? 2 * gap : gap,
                      spread ? 2 * gap_fraction : gap_fraction);
      continue;
    }
    const unsigned char trail = static_cast<unsigned char>(s[i + 1]);
    const int code = c << 8 | trail;
    if (p.half_size && !doubled) MagnificationPr201("1/1,1/2,H.");
    RotationPr201(f.Rotation);
    if (g.vertical) VerticalCellPr201(0, 0);
    const int jis = plat::SjisToJis(c, trail);
    if (i == 0) t.advance = 0;
    g.pos_x = t.start_x + t.advance;
    if ((g.vertical && IsVerticalSymbol(jis)) || GlyphChar(code))
      Glyph(field, jis);
    else
      Control().Pctl_Kanji(c, trail);
    ++i;
    t.advance += full;
    if (i < length - 1 && !g.vertical) {
      const int extra = 2 * gap + (FractionCarry(gap_fraction) ? 2 : 0);
      t.advance += extra;
      if (extra > 0) Control().Pctl_SetX(t.start_x + t.advance);
    }
  }
  p.last_x = p.head_column = t.start_x + t.advance;
  t.last_magnification.clear();
  if (g.vertical) VerticalCellPr201(0, 0);
}

void PoutputText(int field, int item, int half, int full, int gap, int gap_fraction,
                 int /*direction*/, int /*rotation*/, char* text, int /*blanks*/) {
  const engine::EngineTables& t = engine::Tables();
  if (field < 0 || field >= t.field.count || !t.field.rec || !text) return;
  engine::EngineLog(8, "Entrance of Poutput_Text FldIdx=%d, Key=%d, \r\n", field, item);
  g_text.fraction = 0;
  const engine::FieldRecord& f = t.field.rec[field];
  if (Escp())
    TextEscp(field, f, half, full, gap, gap_fraction, text);
  else
    TextPr201(field, f, half, full, gap, gap_fraction, text);
}

void SetFieldCharAttr(const engine::FieldRecord& f) {
  const PrinterControl& c = Control();
  if (f.DataStyle != 0 && f.DataStyle != 1) {
    c.Pctl_FontOption(0);
    c.Pctl_Bold(0);
    c.Pctl_Decorate(1, 0, 0, 0, 0, 0);
    c.Pctl_Scale(1, 1, 1, 1);
    return;
  }
  c.Pctl_FontOption(f.ZenFont);
  if (CourierKey() != -1) c.Pctl_Font(f.HanFont);
  c.Pctl_FixedPitch(f.Size);
  c.Pctl_Bold(f.Spare15);
  c.Pctl_Decorate(0, f.Bold, f.Italic, f.OutLine, f.Shadow, f.Spare21);
  c.Pctl_Scale(f.TateBaiNum, f.TateBaiDen, f.YokoBaiNum, f.YokoBaiDen);
}

bool HasKanji(std::string_view s) {
  for (int i = 0; i < static_cast<int>(s.size()); ++i)
    if (PairAt(s, i)) return true;
  return false;
}

// One character of a vertical text: its item stands where the rebuild put it, its band index
// names the character.
void VerticalPiece(engine::FieldRecord& f, int field, int slot, int item) {
  engine::EngineTables& t = engine::Tables();
  DotPrinterState& p = Printer();
  const PrintItem& it = Layer().items[item];
  if (p.double_width) f.YokoBaiNum = 2;
  if (p.double_height) f.TateBaiNum = 2;
  const VerticalLayout v = MeasureVertical(f, field, slot);
  size_t at = 0, len = 0;
  if (!CharAt(v.text, it.band, &at, &len)) return;
  int half = CellX(f.Size, 0) * std::max(1, f.YokoBaiNum);
  if (f.YokoBaiNum == 1 && f.YokoBaiDen == 2) half /= 2;
  const int x = it.x + Across(t.page.AdjustX) + Across(t.adjust_x);
  const int y = it.y + Down(t.page.AdjustY) + Down(t.adjust_y);
  Control().Pctl_POS(item, field, x, y, 0);
  p.last_x = x;
  GlyphState& g = Glyphs();
  g.vertical = true;
  g.field_kanji = v.has_kanji;
  g.pos_x = x;
  std::string one = v.text.substr(at, len);
  PoutputText(field, item, half, 2 * half, 0, 0, f.Direction, f.Rotation, one.data(), 0);
  g.vertical = false;
}

void FieldSub(int field, int slot, int /*repeat*/, int item) {
  engine::EngineTables& t = engine::Tables();
  const DotLayerState& L = Layer();
  DotPrinterState& p = Printer();
  if (field < 0 || field >= t.field.count || !t.field.rec) return;
  if (item < 0) {
    // The rebuild measures a picture of its own size before there are print items. A
    // metafile's own size is its box (1/400 inch here), the size it is drawn at.
    const engine::FieldRecord& m = t.field.rec[field];
    if (p.measure && m.DataStyle == 3 && m.ZenFont == 1 && m.Direction == 0)
      BmpField(-1, field, m.Size, m.EndPos - m.X, 1, 1);
    return;
  }
  if (item >= L.item_count) return;
  engine::EngineLog(8, "Entrance of D_FieldSubXXXX\r\n");
  engine::FieldRecord& f = t.field.rec[field];
  const PrintItem& it = L.items[item];
  // A rule item its band already printed: no head move either.
  if (it.data_style == 99) return;
  if (f.Tsuzuri[0] == '0') return;
  if (f.DataStyle == 3 && L.bitmap_print == 0) {
    engine::EngineLog(8, "Skip Bitmap FieldType 3  %.32s\r\n", f.Name);
    return;
  }
  if (IsRule(f) && L.line_print == 0) {
    engine::EngineLog(8, "Skip Line & Box as FieldType 4 and 5  %.32s\r\n", f.Name);
    return;
  }
  if (f.DataStyle == 0 && (StartsWith(f.Name, "*fText") || StartsWith(f.Name, "*Text")) &&
      L.text_print == 0) {
    engine::EngineLog(8, "Skip Text as FieldType 7  %.32s\r\n", f.Name);
    return;
  }
  std::string text = SlotText(slot);
  if (text.empty()) return;
  const bool image = f.DataStyle == 2 || f.DataStyle == 3;
  if (f.DataStyle == 2 && CheckBarcodeData(item, field, slot, 0) < 0) return;
  SetFieldCharAttr(f);
  if (!IsRule(f) && !image && f.Direction != 0) {
    VerticalPiece(f, field, slot, item);
    return;
  }
  if (image) {
    FieldImageOut(field, item);
    return;
  }
  // A text or rule field's commands are the writer's own: gathered into few writes.
  Gathering gathering;
  int half = 0, full = 0, gap = 0, fraction = 0, offset_x = 0, offset_y = 0;
  if (!IsRule(f)) {
    if (p.double_width) f.YokoBaiNum = 2;
    if (p.double_height) f.TateBaiNum = 2;
    half = CellX(f.Size, 0) * std::max(1, f.YokoBaiNum);
    if (f.YokoBaiNum == 1 && f.YokoBaiDen == 2) half /= 2;
    // An ESC/P half-width kanji takes FS T's 2 dots beside its half cell (the full width
    // above already holds FS S's 2): lay the field out at what the printer advances, or
    // each character lands 2 dots further on.
    if (Escp() && p.half_width && !p.half_size) half = (CellX(f.Size, 0) + 1) / 2;
    full = 2 * half;
    const int height = CellY(f.Size, 1) * std::max(1, f.TateBaiNum);
    engine::GetFieldMojikanPitch(false, field, slot, &text, it.right - it.x, half, full, height,
                                 &gap, &fraction, &offset_x, &offset_y);
  }
  const engine::PageRecord& page = t.page;
  const int x = it.x + Across(page.AdjustX) + offset_x + Across(t.adjust_x);
  const int y = it.y + Down(page.AdjustY) + Down(t.adjust_y);
  if (!(IsRule(f) && p.unit_end_x == x && p.current_y == y))
    Control().Pctl_POS(item, field, x, y, 0);
  p.last_x = x;
  if (p.half_size) gap /= 2, fraction /= 2;
  if (IsRule(f)) {
    if (p.print_dir == 0) Send(Escp() ? std::string{"\x1bU\x01", 3} : std::string{"\x1b>"});
    // The band's columns are the items' (no adjustment): its later runs go to their printer
    // columns by this offset, as its first went to x.
    Bands().column_offset = it.x - x;
    p.unit_end_x = p.head_column = FieldLineLPCtrl(field, item);
    return;
  }
  std::string out = text;
  Glyphs().field_kanji = HasKanji(text);
  PoutputText(field, item, half, full, gap, fraction, f.Direction, f.Rotation, out.data(), 0);
}

void AttrReset() {
  // The page's pictures and barcode widths are done with.
  ResetDotFields();
  const PrinterControl& c = Control();
  c.Pctl_Bold(0);
  c.Pctl_FontOption(0);
  if (CourierKey() != -1) c.Pctl_Font(0);
  c.Pctl_Decorate(1, 0, 0, 0, 0, 0);
  c.Pctl_AttrEnd();
  c.Pctl_Pica();
}

void PassBegin() {
  g_text.last_mode = 999;
  g_text.advance = g_text.fraction = 0;
  g_text.elite = false;
}

void Convert(int count) {
  // The barcode width table first: it measures in 1/400 inch.
  GetBarcodeSize(count);
  engine::EngineLog(8, "Entrance of Convert400toXXX\r\n");
  engine::EngineTables& t = engine::Tables();
  count = std::min(count, t.field.count);
  for (int i = 0; i < count; ++i) {
    engine::FieldRecord& f = t.field.rec[i];
    if (f.DataStyle == 2) continue;
    const bool vertical = f.Direction != 0;
    f.EndPos = (IsRule(f) || !vertical) ? Across(f.EndPos) : Down(f.EndPos);
    f.X = Across(f.X);
    f.Y = Down(f.Y);
    if (f.DataStyle != 0 && f.DataStyle != 1)
      f.Size = f.DataStyle == 3 ? Across(f.Size) : Down(f.Size);
  }
  DotLayerState& L = Layer();
  if (L.masks_converted) return;
  for (int m = 0; m < t.mask.count && t.mask.rec; ++m) {
    engine::MaskRecord& r = t.mask.rec[m];
    r.X1 = Across(r.X1), r.Y1 = Down(r.Y1), r.X2 = Across(r.X2), r.Y2 = Down(r.Y2);
  }
  L.masks_converted = true;
}

// The rebuild runs in measure mode; the print pass after it does not.
bool Rebuild() {
  // [DotPrinter] Point 105 or 108 is every text's size, forced before the occurrences of
  // repeated fields take their own entries: one whose data carries a size keeps it.
  const int point = Printer().point;
  engine::EngineTables& t = engine::Tables();
  if ((point == 105 || point == 108) && t.field.rec)
    for (int i = 0; i < t.field.count; ++i) {
      engine::FieldRecord& f = t.field.rec[i];
      if (f.DataStyle == 0 || f.DataStyle == 1) f.Size = point;
    }
  Printer().measure = true;
  const bool built = RebuildField(Conv400To180, BuildPrinterPieces);
  Printer().measure = false;
  return built;
}

}  // namespace

const DotWriterHooks& DotTextHooks() {
  static const DotWriterHooks h = [] {
    DotWriterHooks x;
    x.D_FieldSubXXXX = FieldSub;
    x.Poutput_Text = PoutputText;
    x.Rebuild_FIELD = Rebuild;
    x.Convert400toXXX = Convert;
    x.FieldPassBegin = PassBegin;
    x.FieldAttrReset = AttrReset;
    x.PutBitmapImage = PutBitmapImage;
    x.PutBarcodeImage = PutBarcodeImage;
    return x;
  }();
  return h;
}

void ResetDotText() { g_text = TextState{}; }

}  // namespace dotimpact

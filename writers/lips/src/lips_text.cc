// The text of Text, fText, Field and mField items: every character with its own position
// command (so the engine's pitch and its fractional carry are followed exactly), size, pitch,
// typeface and rotation only when they change, vertical forms of punctuation and small kana
// in vertical writing, user-defined characters as glyph rasters.
//
// Units: positions in dots (1/300 inch, or the dialect's resolution); item coordinates in
// 1/400 inch through Dots; character sizes through FormDots.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "engine/raster_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/writer.h"
#include "lips/lips_binding.h"
#include "lips/vector.h"
#include "lips_internal.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/field_text.h"

namespace lips {
namespace {

enum Kind { kText = 0, kField = 1, kFText = 2, kMField = 3 };

// What the text output reads of one item, whatever its kind.
struct Item {
  int kind = kText;
  int index = 0;
  int x = 0, y = 0, end = 0, size = 0;
  int tate_num = 1, tate_den = 1, yoko_num = 1, yoko_den = 1;
  int rotation = 0, font = 0, vertical = 0, full = 0, align = 0;
  int32_t colour_row = -1;
  int bold = 0, italic = 0, outline = 0, shadow = 0, meido = 0;
  int both = 0, han_font = 0;  // outline with shadow (the member after Shadow), half-width font
  bool ocrb() const { return han_font == 1; }
};

struct TextState {
  int shift = -1;
  int size_v = -1, size_h = -1;
  bool size_reset = false;
  int rotation = -1;
  // Attribute memory of the last item.
  int mem_sv = 0, mem_sh = 0, mem_size = 0, mem_rotation = 0, mem_font = 0, mem_full = -1,
      mem_palette = -1;
  bool mem_valid = false;
  TextAttrs mem_attrs;  // the decorations of the last item, where a dialect's block holds them
  int mem_ocrb = 0;
  bool ocrb_loaded = false;  // the OCR-B font was designated for a Courier-mode item
  int last_kind = -1;
  int use_ibm_ext = -1;
};
TextState& T() {
  static TextState s;
  return s;
}

int Den(int d) { return d == 0 ? 1 : d; }

void SelectShiftState(int n) {
  TextState& t = T();
  if (n == t.shift) return;
  t.shift = n;
  switch (n) {
    case 1:
      Emit("\x0E");
      break;
    case 2:
      EmitEsc("n");
      break;
    case 3:
      EmitEsc("o");
      break;
    default:
      Emit("\x0F");
      break;
  }
}

void DesignateG0(int k) {
  std::string s = "\x1B(";
  if (k >= 0x30 && k <= 0x7E) {
    s.push_back(static_cast<char>(k));
  } else {
    if (k > 0xFF) {
      s.push_back(static_cast<char>(0x20 + ((k & 0xF00) >> 8)));
      k &= 0xFF;
    }
    if (k > 0x0F) {
      s.push_back(static_cast<char>(0x20 + ((k & 0xF0) >> 4)));
      k &= 0x0F;
    }
    s.push_back(static_cast<char>(0x30 + k));
  }
  Emit(s);
}

void SendSize(int v, int h) {
  if (!(v == 100 && h == 100)) {
    v = std::min(v / 4, 200);
    h = std::min(h / 4, 200);
  }
  EmitEsc("[%d;%d B", v, h);
}

void SetCharSizeLIPS(int v, int h) {
  TextState& t = T();
  if (t.size_reset) t.size_v = t.size_h = -1, t.size_reset = false;
  if (v == t.size_v && h == t.size_h) return;
  t.size_v = v, t.size_h = h;
  SelectShiftState(2);
  SendSize(v, h);
  SelectShiftState(0);
  SendSize(v, h);
}

void SetCharPitchLIPS(int size, int a, int b) {
  if (size == 0) {
    EmitEsc("[?0 K");
    return;
  }
  int s = a == 10 && b == 10 ? size : 4 * size;
  EmitEsc("[?%d K", s ? 72000 / s : 0);
}

void SetCharHeightLIPS(int size, int a, int b) {
  int s = a == 10 && b == 10 ? size : 4 * size;
  EmitEsc("[%d C", FormDots(s, 1));
}

void SetTypefaceLIPS(int t, int p) { EmitEsc("[%d;%dy", t, p); }

void SetCharRotationLIPS(int r) {
  if (r == T().rotation) return;
  T().rotation = r;
  EmitEsc("[%d&t", r);
}

int Typeface(int font) {
  static const int kFace[] = {80, 81, 80, 3, 80, 80, 80, 80};
  return font >= 0 && font <= 7 ? kFace[font] : 80;
}

// The [LIPS4] (or the dialect's) Courier and FixedSizeOCRB settings.
OcrbSettings Ocrb() {
  if (const auto get = Dialect().ocrb_settings) return get();
  return {Settings().courier, Settings().fixed_size_ocrb != 0};
}

void SelectOcrBFont() {
  SelectShiftState(0);
  EmitEsc("PzA2032.OCR_B");
  EmitEsc("\\");
  T().ocrb_loaded = true;
}

// The OCR-B font of fixed size is in use: its own pitch and height, and positions and sizes
// fitted to it.
bool FixedOcrb() { return T().ocrb_loaded && Ocrb().fixed; }

// The fixed OCR-B pitch and height; turned: at 90 or 270 degrees (a Field also half-width).
void FixedOcrbPitch(bool turned) {
  if (turned) {
    SetCharPitchLIPS(120, 10, 10);
    SetCharHeightLIPS(48, 10, 10);
  } else {
    SetCharPitchLIPS(60, 10, 10);
    SetCharHeightLIPS(96, 10, 10);
  }
}

}  // namespace

void DesignateSetsLIPS() {
  SelectShiftState(0);
  DesignateG0('J');
  DesignateG0('I');
  SelectShiftState(2);
  DesignateG0('J');
}

namespace {

void ClearMemory() {
  TextState& t = T();
  t.mem_sv = t.mem_sh = t.mem_size = t.mem_rotation = t.mem_font = 0;
  t.mem_full = t.mem_palette = -1;
  t.mem_valid = false;
  t.mem_attrs = TextAttrs{};
}

// The start of a text pass: the font designation and the decoration definition, or the
// dialect's; the attribute memory forgotten, so the pass's first item sends its block.
void BeginTextPass() {
  if (const auto begin = Dialect().pass_begin) {
    begin();
    T().shift = -1;  // its designations leave the shift state unknown: the first item sends it
  } else {
    DesignateSetsLIPS();
    InitDecorationLIPS();
  }
  ClearMemory();
}

void SendAttributes(const Item& it, int sv, int sh, int palette);

TextAttrs AttrsOf(const Item& it) {
  TextAttrs a;
  a.bold = it.bold, a.italic = it.italic, a.outline = it.outline, a.shadow = it.shadow;
  a.both = it.both, a.meido = it.meido, a.vertical = it.vertical, a.han_font = it.han_font;
  return a;
}

// The attribute commands of an item, sent only when something differs from the last item;
// the decorations after them in every case (or, in a dialect's block, with them).
void SetAttributes(const Item& it) {
  TextState& t = T();
  const bool block = Dialect().item_attrs != nullptr;
  bool resend = false;
  if (!it.ocrb() && t.ocrb_loaded) {
    // Back from the OCR-B font: the character sets designated again.
    BeginTextPass();
    t.ocrb_loaded = false;
    resend = true;
  }
  if (it.ocrb() && Ocrb().courier != 0) {
    SelectOcrBFont();
    if (Ocrb().fixed) {
      // The font of fixed size takes no size, pitch, typeface or rotation.
      if (ColourOn()) TextColorLIPS(0, -1);
      if (!block) SetCharDecorationLIPS(it.bold, it.italic, it.outline, it.shadow, it.meido);
      return;
    }
    resend = true;
  }
  int sv = it.tate_num * 10 / Den(it.tate_den), sh = it.yoko_num * 10 / Den(it.yoko_den);
  int palette = ColourOn() ? PaletteOf(it.colour_row) : -1;
  bool same = t.mem_valid && t.mem_sv == sv && t.mem_sh == sh && t.mem_size == it.size &&
              t.mem_rotation == it.rotation && t.mem_font == it.font &&
              t.mem_ocrb == it.ocrb() && (it.kind != kField || t.mem_full == it.full) &&
              t.mem_palette == palette && (!block || t.mem_attrs == AttrsOf(it));
  t.mem_sv = sv, t.mem_sh = sh, t.mem_size = it.size, t.mem_rotation = it.rotation;
  t.mem_font = it.font, t.mem_palette = palette, t.mem_valid = true;
  t.mem_ocrb = it.ocrb();
  t.mem_attrs = AttrsOf(it);
  if (it.kind == kField) t.mem_full = it.full;
  if (!same || resend) SendAttributes(it, sv, sh, palette);
  if (!block) SetCharDecorationLIPS(it.bold, it.italic, it.outline, it.shadow, it.meido);
}

void SendAttributes(const Item& it, int sv, int sh, int palette) {
  const LipsDialect& d = Dialect();
  SelectShiftState(0);
  bool turned = (it.rotation == 90 || it.rotation == 270) && (it.kind != kField || !it.full);
  if (turned) {
    SetCharPitchLIPS(it.size, sv, sh);
    SetCharHeightLIPS(it.size / 2, sv, sh);
  } else {
    SetCharPitchLIPS(it.size / 2, sv, sh);
    SetCharHeightLIPS(it.size, sv, sh);
  }
  SetTypefaceLIPS(it.ocrb() ? 3 : Typeface(it.font), 10);
  if (d.charset_attrs) d.charset_attrs(AttrsOf(it));
  SelectShiftState(2);
  SetCharPitchLIPS(it.size, sv, sh);
  SetCharHeightLIPS(it.size, sv, sh);
  SetTypefaceLIPS(Typeface(it.font), 10);
  if (d.charset_attrs) d.charset_attrs(AttrsOf(it));
  if (d.item_attrs) d.item_attrs(AttrsOf(it));
  SetCharRotationLIPS(it.rotation);
  if (ColourOn()) TextColorLIPS(0, palette);
}

bool IsGaijiLead(unsigned char lead) {
  TextState& t = T();
  if (lead >= 0xF0 && lead <= 0xF9) return true;
  return t.use_ibm_ext != 0 && ((lead >= 0xED && lead <= 0xEF) || (lead >= 0xFA && lead <= 0xFC));
}

// style: the item's bold, so a bold field's glyph is as heavy as its other characters.
void PutGaijiGlyph(int x, int y, int height, int width, int code, int font, int style) {
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0, status = 0;
  void* block = engine::RenderGaijiGlyph(Dots(height), Dots(width), code, &bits, &row_bytes, &rows,
                                         &bytes, &status, font, style);
  if (!block || !bits) return;
  if (!MoveToLIPS(x, y)) {
    engine::GMemFree(block);
    return;
  }
  if (const auto header = Dialect().raster_header)
    header(static_cast<long>(rows) * row_bytes, row_bytes, rows);
  else
    EmitEsc("[%ld;%d;%d;%d;%d;;%d;%d;%d;%d.r", static_cast<long>(rows) * row_bytes, row_bytes, 300,
            0, rows, 1, 0, 1, 0);
  for (int r = 0; r < rows; ++r)
    engine::EscBuffWrite(row_bytes, bits + static_cast<size_t>(r) * row_bytes);
  engine::GMemFree(block);
}

int TateKind(int kind) {
  switch (kind) {
    case kField:
      return engine::kTateField;
    case kFText:
      return engine::kTateFText;
    case kMField:
      return engine::kTateMField;
    default:
      return engine::kTateText;
  }
}

void AdjustRotatedOrigin(int angle, int* ox, int* oy, int w2, int h) {
  if (angle == 270)
    *ox += w2 / 13;
  else if (angle == 90)
    ;
  else if (angle == 180)
    *oy += h / 10;
  else
    *oy -= h / 10;
}

// A character of the fixed OCR-B font sits dx left and dy higher than the item's own size
// would put it (at 270 degrees where it is).
void FitToFixedOcrb(int rotation, int dx, int dy, int* x, int* y) {
  if (rotation == 180) {
    *x -= dx;
  } else if (rotation == 90) {
    *x -= dx;
    *y -= dy;
  } else if (rotation == 0) {
    *y -= dy;
  }
}

// "出力文字列(Text)=[%s] ﾊﾟﾚｯﾄ=[%d]" and its twins by kind, or the dialect's line without palette.
void LogTextString(const Item& it, const std::string& text) {
  static const char* const kKinds[] = {"(Text)", "(Field)", "(fText)", "(mField)"};
  const char* label = "\x8F\x6F\x97\xCD\x95\xB6\x8E\x9A\x97\xF1";  // 出力文字列
  if (Dialect().log_without_palette) {
    engine::EngineLog(5, "%s=[%s]\r\n", label, text.c_str());
    return;
  }
  const char* kind = it.kind >= 0 && it.kind <= 3 ? kKinds[it.kind] : "";
  engine::EngineLog(5, "%s%s=[%s] \xCA\xDF\xDA\xAF\xC4=[%d]\r\n", label, kind, text.c_str(),
                    ColourOn() ? PaletteOf(it.colour_row) : -1);
}

// One item's text from (x, y) + offsets: per character a position command and its bytes.
// The characters go as Shift-JIS bytes, so a control byte of the data, or one after a lead
// byte, would reach the printer as a command: the text goes blanked (wc::BlankUnsendable).
// The single-byte set's pitch and height for the size pair P = (p1, p2) in percent: on its
// side (pitch of the size, height of half of it) or upright, then the size pair, swapped for
// a character turned on its side.
void SingleByteCell(int size, int p1, int p2, bool on_side, bool swap) {
  SelectShiftState(0);
  SetCharPitchLIPS(on_side ? size : size / 2, p1 / 10, p2 / 10);
  SetCharHeightLIPS(on_side ? size / 2 : size, p1 / 10, p2 / 10);
  if (swap)
    SetCharSizeLIPS(p2, p1);
  else
    SetCharSizeLIPS(p1, p2);
}

void PutTextString(const Item& it, int w1, int w2, int gap, int fraction, const std::string& data,
                   int x_offset, int y_offset, int glyph_h, int glyph_w) {
  std::string text = data;
  wc::BlankUnsendable(&text);
  TextState& t = T();
  if (t.use_ibm_ext < 0)
    t.use_ibm_ext = plat::GetProfileInt(
        "QZREPORT.INI", Dialect().ini_section ? Dialect().ini_section : "LIPS4", "UseIbmExt", 0);
  LogTextString(it, text);
  t.size_reset = it.kind != t.last_kind;
  t.last_kind = it.kind;
  int v = it.tate_num * 100 / Den(it.tate_den), r = it.yoko_num * 100 / Den(it.yoko_den);
  const bool fixed = FixedOcrb();
  if (fixed) v = r = 100, glyph_h = glyph_w = 40;
  int h = FormDots(it.size, 1) * it.tate_num / Den(it.tate_den);
  int x = Dots(it.x) + x_offset;
  int y = Dots(it.y) + h + y_offset;
  bool side = it.rotation == 90 || it.rotation == 270;
  int p1 = side ? r : v, p2 = side ? v : r;
  SetCharSizeLIPS(p1, p2);

  int sx = 0, dx = 0, sy = -(h / 10);
  switch (it.rotation) {
    case 90:
      if (it.vertical)
        sx = it.full ? w2 : w2 / 2, dx = w2;
      else
        sx = w1 - w1 / 10, dx = w2 - w2 / 10;
      sy = 0;
      break;
    case 180:
      sx = it.vertical ? w2 / 2 : w1, dx = w2, sy = -h + h / 10;
      break;
    case 270:
      sx = 0, dx = w2 / 13, sy = -h;
      break;
    default:
      break;
  }
  int gap2 = it.kind == kField && it.align == 4 ? gap : 2 * gap;
  int f2 = it.kind == kField && it.align == 4 ? fraction : 2 * fraction;
  int carry = 0, sum = 0;
  int dbl_v = -1, dbl_h = -1;
  SelectShiftState(0);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      unsigned char lead = c, trail = static_cast<unsigned char>(text[i + 1]);
      const int kept_x = x, kept_y = y;
      if (fixed) FitToFixedOcrb(it.rotation, w2 - 40, h - 40, &x, &y);
      if (it.vertical) SwapVerticalJisPair(&lead, &trail);
      int angle = 0, ox = 0, oy = 0, resize = 0;
      int turned = engine::GetTateCharRotate(TateKind(it.kind), it.index, &angle, &ox, &oy, &resize,
                                             w2, h, lead, trail);
      int qv = resize ? p2 : p1, qh = resize ? p1 : p2;
      if (qv != dbl_v || qh != dbl_h || resize) {
        SelectShiftState(2);
        SetCharSizeLIPS(qv, qh);
        dbl_v = qv, dbl_h = qh;
      }
      SelectShiftState(2);
      bool placed;  // a character off the page is left out
      if (turned) {
        AdjustRotatedOrigin(angle, &ox, &oy, w2, h);
        SetCharRotationLIPS(angle);
        placed = MoveToLIPS(x + ox, y + oy);
      } else {
        SetCharRotationLIPS(it.rotation);
        placed = MoveToLIPS(x + dx, y + sy);
      }
      if (placed && IsGaijiLead(lead))
        PutGaijiGlyph(x, y - h, glyph_h, glyph_w, lead * 256 + trail, it.font, it.bold);
      else if (placed)
        Emit(std::string{static_cast<char>(lead), static_cast<char>(trail)});
      x = kept_x, y = kept_y;
      // Vertical writing advances by the height and the gap, as horizontal writing by the
      // width and the gap.
      int step = (it.vertical ? h + gap : w2 + gap2) + carry;
      (it.vertical ? y : x) += step;
      sum += it.vertical ? fraction : f2;
      if (sum > 199999)
        carry = 2, sum -= 200000;
      else if (sum > 99999)
        carry = 1, sum -= 100000;
      else
        carry = 0;
      ++i;
      continue;
    }
    const int kept_x = x, kept_y = y;
    if (fixed) FitToFixedOcrb(it.rotation, w1 - 20, h - 40, &x, &y);
    int angle = 0, ox = 0, oy = 0, resize = 0;
    int turned = engine::GetTateCharRotate(TateKind(it.kind), it.index, &angle, &ox, &oy, &resize,
                                           w1, h, c, 0);
    int lift = it.vertical * it.full * w2 / 4;
    SelectShiftState(0);
    bool placed;
    if (turned) {
      // A character turned on its side takes the turned cell, and the item's own after it.
      if (resize) SingleByteCell(it.size, p1, p2, true, true);
      AdjustRotatedOrigin(angle, &ox, &oy, w2, h);
      SetCharRotationLIPS(angle);
      placed = MoveToLIPS(x + ox + lift, y + oy);
    } else {
      SetCharRotationLIPS(it.rotation);
      SetCharSizeLIPS(p1, p2);
      placed = MoveToLIPS(x + sx + lift, y + sy);
    }
    if (placed) Emit(std::string(1, static_cast<char>(c)));
    if (turned && resize) SingleByteCell(it.size, p1, p2, side, false);
    x = kept_x, y = kept_y;
    int step = (it.vertical ? h + gap : w1 + gap) + carry;
    (it.vertical ? y : x) += step;
    sum += fraction;
    if (sum > 99999)
      carry = 1, sum -= 100000;
    else
      carry = 0;
  }
}

bool HasDoubleByte(const char* s) {
  for (; *s; ++s)
    if (plat::IsLeadByte(static_cast<unsigned char>(*s))) return true;
  return false;
}

template <typename R>
void Decorations(const R& r, Item* it) {
  it->bold = r.Bold, it->italic = r.Italic, it->outline = r.OutLine, it->shadow = r.Shadow;
  it->meido = r.Meido;
}

template <typename R>
Item TextItemOf(const R& r, int kind, int index) {
  Item it;
  it.kind = kind, it.index = index;
  it.x = r.X, it.y = r.Y, it.end = r.EndPos, it.size = r.Size;
  it.tate_num = r.TateBaiNum, it.tate_den = r.TateBaiDen;
  it.yoko_num = r.YokoBaiNum, it.yoko_den = r.YokoBaiDen;
  it.rotation = r.Rotation, it.font = r.ZenFont, it.vertical = r.Direction != 0;
  it.full = HasDoubleByte(r.Text) ? 1 : 0;
  it.colour_row = r.ColourKey;
  it.both = r.Spare18, it.han_font = r.HanFont;
  Decorations(r, &it);
  return it;
}

template <typename R>
Item FieldItemOf(const R& f, int kind, int index) {
  Item it;
  it.kind = kind, it.index = index;
  it.x = f.X, it.y = f.Y, it.end = f.EndPos, it.size = f.Size;
  it.tate_num = f.TateBaiNum, it.tate_den = f.TateBaiDen;
  it.yoko_num = f.YokoBaiNum, it.yoko_den = f.YokoBaiDen;
  it.rotation = f.Rotation, it.font = f.ZenFont, it.vertical = f.Direction != 0;
  it.full = f.HanZen != 0 ? 1 : 0;
  it.align = f.Hensyu;
  it.colour_row = f.ColourKey;
  it.both = f.Spare21, it.han_font = f.HanFont;
  Decorations(f, &it);
  return it;
}

void Metrics(const Item& it, int* w1, int* w2, int* h) {
  *h = FormDots(it.size, 1) * it.tate_num / Den(it.tate_den);
  *w1 = FormDots(it.size, 0) * it.yoko_num / Den(it.yoko_den);
  *w2 = 2 * *w1;
}

void Glyph(const Item& it, int* gh, int* gw) {
  *gh = engine::ConvFormTo400(it.size, 1) * it.tate_num / Den(it.tate_den);
  *gw = engine::ConvFormTo400(it.size, 1) * it.yoko_num / Den(it.yoko_den);
}

template <typename R>
int WriteTexts(const engine::Table<R>& t, int kind, bool masked) {
  if (!t.rec || t.count <= 0) return -1;
  BeginTextPass();
  const engine::PageRecord& page = engine::Tables().page;
  for (int i = 0; i < t.count; ++i) {
    const R& r = t.rec[i];
    if constexpr (requires { r.Tsuzuri; }) {
      if (masked && !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    }
    Item it = TextItemOf(r, kind, i);
    SetAttributes(it);
    if (FixedOcrb()) FixedOcrbPitch(it.rotation == 90 || it.rotation == 270);
    int w1, w2, h;
    Metrics(it, &w1, &w2, &h);
    int extent = Dots(it.end - (it.vertical ? it.y : it.x));
    int gap = 0, fraction = 0;
    engine::GetTextMojikanPitch(kind == kFText, i, r.Text, extent, w1, w2, it.vertical ? h : 0,
                                &gap, &fraction);
    int gh, gw;
    Glyph(it, &gh, &gw);
    PutTextString(it, w1, w2, gap, fraction, r.Text, Dots(page.AdjustX), Dots(page.AdjustY), gh,
                  gw);
  }
  if (const auto end = Dialect().pass_end) end();
  return 0;
}

// One Field or mField occurrence.
void FieldOccurrence(const Item& base, const std::string& data, int slot, int repeat, int pitch,
                     int dir, int ratio_part) {
  Item it = base;
  SetAttributes(it);
  if (FixedOcrb()) FixedOcrbPitch((it.rotation == 90 || it.rotation == 270) && !it.full);
  int w1, w2, h;
  Metrics(it, &w1, &w2, &h);
  std::string text = wc::CutFieldText(data);
  int extent = Dots(it.end - (it.vertical ? it.y : it.x));
  if (it.vertical) w1 = h;
  int gap = 0, fraction = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(it.kind == kMField, it.index, slot, &text, extent, w1, w2, h, &gap,
                               &fraction, &ox, &oy);
  if (it.kind == kField)
    engine::MaskFieldText(engine::Tables().field.rec[it.index], &text, w1, w2, gap, fraction);
  const engine::EngineTables& t = engine::Tables();
  int ax = t.page.AdjustX + t.adjust_x, ay = t.page.AdjustY + t.adjust_y;
  int shift = repeat > 0 ? pitch * repeat + ratio_part : 0;
  (dir ? ay : ax) += shift;
  int gh, gw;
  Glyph(it, &gh, &gw);
  PutTextString(it, w1, w2, gap, fraction, text, Dots(ax) + ox, Dots(ay) + oy, gh, gw);
}

}  // namespace

// A position left of or above the page's origin is never sent: the parameters of the command
// are unsigned, and a printer may read "-111" as 111 or drop the command and print at the
// last position. The caller leaves its object out.
bool MoveToLIPS(int x, int y) {
  if (x < 0 || y < 0) {
    engine::EngineLog(1, "<MoveToLIPS> position x=[%d] y=[%d] off the page, left out\r\n", x, y);
    return false;
  }
  EmitEsc("[%d;%df", y, x);
  return true;
}

void SwapVerticalJisPair(unsigned char* lead, unsigned char* trail) {
  static const uint16_t kPairs[][2] = {
      {0x2122, 0x2846}, {0x2123, 0x2847}, {0x2124, 0x2E21}, {0x2125, 0x2E22}, {0x213C, 0x284A},
      {0x2141, 0x284D}, {0x214A, 0x2852}, {0x214B, 0x2853}, {0x214C, 0x2854}, {0x214D, 0x2855},
      {0x214E, 0x2856}, {0x214F, 0x2857}, {0x2150, 0x2858}, {0x2151, 0x2859}, {0x2152, 0x285A},
      {0x2153, 0x285B}, {0x2154, 0x285C}, {0x2155, 0x285D}, {0x2156, 0x285E}, {0x2157, 0x285F},
      {0x2158, 0x2860}, {0x2159, 0x2861}, {0x215A, 0x2862}, {0x215B, 0x2863}, {0x2161, 0x2864},
      {0x2421, 0x2865}, {0x2423, 0x2866}, {0x2425, 0x2867}, {0x2427, 0x2868}, {0x2429, 0x2869},
      {0x2443, 0x286E}, {0x2463, 0x286A}, {0x2465, 0x286B}, {0x2467, 0x286C}, {0x246E, 0x286D},
      {0x2521, 0x286F}, {0x2523, 0x2870}, {0x2525, 0x2871}, {0x2527, 0x2872}, {0x2529, 0x2873},
      {0x2543, 0x2878}, {0x2563, 0x2874}, {0x2565, 0x2875}, {0x2567, 0x2876}, {0x256E, 0x2877},
      {0x2575, 0x2879}, {0x2576, 0x287A}};
  int jis = plat::SjisToJis(*lead, *trail);
  if (jis < 0x2122 || jis > 0x2576) return;
  for (const auto& p : kPairs) {
    if (p[0] != jis) continue;
    int sjis = plat::JisToSjis(p[1]);
    *lead = static_cast<unsigned char>(sjis >> 8);
    *trail = static_cast<unsigned char>(sjis);
    return;
  }
}

// ﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]: the log line of a field occurrence; a
// multi-line field's begins with "M".
#define LIPS_FIELD_LOG                                                                    \
  "\xCC\xA8\xB0\xD9\xC4\xDE\x8F\x6F\x97\xCD  \xCC\xA8\xB0\xD9\xC4\xDE\x96\xBC=[%s] " \
  "\xD8\xCB\xDF\xB0\xC4IDX=[%d]\r\n"

void D_FieldBeginLIPS() { BeginTextPass(); }

// The UseIbmExt setting stays: it is read once per load.
void ResetTextStateLIPS() {
  const int use_ibm_ext = T().use_ibm_ext;
  T() = TextState{};
  T().use_ibm_ext = use_ibm_ext;
}

void D_FieldEndLIPS() {}

void D_FieldSubLIPS(int field, int slot, int repeat) {
  const engine::Table<engine::FieldRecord>& t = engine::Tables().field;
  const engine::EngineState& st = engine::State();
  if (!t.rec || field < 0 || field >= t.count || !st.pFieldBuff || slot < 0 ||
      slot >= st.slot_total || !st.pFieldBuff[slot])
    return;
  const engine::FieldRecord& f = t.rec[field];
  engine::EngineLog(5, LIPS_FIELD_LOG, f.Name, repeat);
  const char* s = st.pFieldBuff[slot]->str;
  FieldOccurrence(FieldItemOf(f, kField, field), s ? s : "", slot, repeat, f.RepeatPitch,
                  f.RepeatDir, repeat > 0 ? engine::ScaleByFieldRatio(f, repeat) : 0);
}

void D_MFieldSubLIPS(int mfield, int slot, int repeat) {
  const engine::Table<engine::MFieldRecord>& t = engine::Tables().mfield;
  const engine::EngineState& st = engine::State();
  if (!t.rec || mfield < 0 || mfield >= t.count || !st.mfield_buffers || slot < 0 ||
      slot >= st.mfield_total)
    return;
  const engine::MFieldRecord& m = t.rec[mfield];
  engine::EngineLog(5, "M" LIPS_FIELD_LOG, m.Name, repeat);
  const char* s = st.mfield_buffers[slot].str;
  FieldOccurrence(FieldItemOf(m, kMField, mfield), s ? s : "", slot, repeat, m.RepeatPitch,
                  m.RepeatDir, 0);
}

int WritePageTexts() { return WriteTexts(engine::Tables().text, kText, true); }
int WriteFormTexts() { return WriteTexts(engine::Tables().ftext, kFText, false); }

}  // namespace lips

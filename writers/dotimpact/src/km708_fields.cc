// The KM708A's field output through the dot layer: which occurrences print, where they
// start, texts in the printer's resident fonts character by character, rules and boxes, the
// printer's Code 39, and the printer-control primitives the layer calls.
//
// Control bytes never reach the printer: in a text a blank stands in their place (and a lead
// byte without its trail byte), and a barcode holding one is refused as bad data.
#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "dotimpact/dot_glyphs.h"
#include "dotimpact/dot_layer.h"
#include "engine/barcode_field.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/writer.h"
#include "km708_internal.h"
#include "platform/sjis.h"

namespace km708 {

namespace {

const Km708Font& RowOf(const Km708FontRows& rows, int size) {
  for (int i = 0; i < rows.count; ++i)
    if (size <= rows.rows[i].up_to) return rows.rows[i];
  return rows.rows[rows.count - 1];
}

bool IsRule(const engine::FieldRecord& f) { return f.DataStyle == 4 || f.DataStyle == 5; }
bool StartsWith(const char* name, const char* prefix) {
  return strncmp(name, prefix, strlen(prefix)) == 0;
}
int Ratio(int num, int den) { return den != 0 ? num / den : num; }
bool TrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool UserDefined(int code) { return code >= 0xF040 && code <= 0xF9FC; }
std::string Two(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// The print adjustment and the form adjustment, 1/400 inch, as dots.
int AdjustX() {
  const engine::EngineTables& t = engine::Tables();
  return Model().conv(t.page.AdjustX) + Model().conv(t.adjust_x);
}
int AdjustY() {
  const engine::EngineTables& t = engine::Tables();
  return Model().conv(t.page.AdjustY) + Model().conv(t.adjust_y);
}

// The masks are in dots; so is a barcode, placed in dots, though its item's x and (across)
// right end are still in 1/400 inch.
bool Masked(const dotimpact::PrintItem& it, const engine::FieldRecord& f) {
  const engine::EngineTables& t = engine::Tables();
  const bool barcode = f.DataStyle == 2;
  const int x = barcode ? Model().conv(it.x) : it.x;
  const int right = barcode && f.Direction == 0 ? Model().conv(it.right) : it.right;
  for (int m = 0; m < t.mask.count && t.mask.rec; ++m) {
    const engine::MaskRecord& r = t.mask.rec[m];
    if (strncmp(r.Tsuzuri, "0", sizeof r.Tsuzuri) == 0) continue;
    if (x > r.X1 && right < r.X2 && it.y > r.Y1 && it.y < r.Y2) return true;
  }
  return false;
}

void SetFieldFontAttr(const engine::FieldRecord& f) {
  // The KM708A keeps the printer's own attributes: of the five hooks only the emphasis
  // keeps a state, and none sends a byte.
  Pctl_Emphasis(f.DataStyle == 0 || f.DataStyle == 10 ? f.Spare15 : 0);
}

void GetFieldPrintPos(const dotimpact::PrintItem& it, const engine::FieldRecord& f, int* x, int* y,
                      int full_pitch) {
  if (f.DataStyle == 2 || f.DataStyle == 3 || f.Direction != 0) {
    *x = it.x, *y = it.y;
  } else {
    *x = f.X, *y = f.Y;
  }
  if (f.Rotation == 270) *y += full_pitch;
}

}  // namespace

int CurrentFont() { return K().font; }

int GetFontAreaKM(int field, int full_width, const char* /*text*/, int /*mode*/, int* height,
                  int* width) {
  engine::EngineLog(8, "Entrance of GetFontAreaKM\n");
  *height = *width = 0;
  const engine::EngineTables& t = engine::Tables();
  if (field < 0 || field >= t.field.count || !t.field.rec) return 0;
  const engine::FieldRecord& f = t.field.rec[field];
  const Km708Model& model = Model();
  const Km708Font* row = nullptr;
  if (full_width == 1)
    row = &RowOf(model.full, f.Size);
  else if (full_width == 0)
    row = &RowOf(f.HanZen == 1 ? model.half1 : model.half0, f.Size);
  if (!row) return 0;
  K().font = row->font;
  *height = row->height;
  *width = row->width;
  return 1;
}

void Pctl_Emphasis(int on) { K().emphasis = on != 0; }
bool EmphasisOn() { return K().emphasis; }

void Pctl_POS(int /*item*/, int field, int x, int y, int /*zero*/) {
  Km708State& k = K();
  k.remembered_y = k.current_y = y;
  const engine::EngineTables& t = engine::Tables();
  if (field >= 0 && field < t.field.count && t.field.rec && IsRule(t.field.rec[field])) return;
  Csi(std::to_string(y) + ";" + std::to_string(x) + ";1H");
}

void Pctl_Kanji(int lead, int trail) {
  int jis = 0;
  if (plat::IsLeadByte(static_cast<unsigned char>(lead)) &&
      TrailByte(static_cast<unsigned char>(trail)))
    jis = plat::SjisToJis(lead, trail);
  engine::EscBuffPutByte((jis >> 8) & 0xFF);
  engine::EscBuffPutByte(jis & 0xFF);
}

void Pctl_BarCode(int /*item*/, int /*resolution*/, int /*zero*/, int field) {
  const engine::EngineTables& t = engine::Tables();
  if (field < 0 || field >= t.field.count || !t.field.rec || !t.field_slot_start) return;
  const engine::FieldRecord& f = t.field.rec[field];
  const std::string data = dotimpact::SlotText(t.field_slot_start[field]);
  int code = f.ZenFont == 11 ? K().bar_type_c39 : 25;
  if (code == 0) code = 36;
  if (code != 24 && code != 36 && code != 37) {
    engine::EngineLog(1, "Illegal BarCode Type, Abort BarCode Print\r\n");
    // The label prints without it; the application hears of the field it lost.
    engine::SetErrStatus(paxabi::kBarcodeOutsideStandard, data.c_str());
    return;
  }
  if (f.Direction == 0) {
    Csi("7l");
  } else {
    Csi("7h");
    Csi("5E");
  }
  Csi(std::to_string(code) + ";1;" + std::to_string(f.Size) + ";0;1D");
  engine::PutCommand(data);
  EtxCr();
}

int AdvanceCharPitch(int last, int index) {
  Km708State& k = K();
  k.x_offset += k.half_pitch;
  if (!k.horizontal || index == last) return 0;
  k.x_offset += k.gap;
  k.fraction += k.gap_fraction;
  if (k.fraction > 99999) {
    ++k.x_offset;
    k.fraction -= 100000;
    return k.gap + 1;
  }
  return k.gap;
}

void Poutput_Text(int field, int item, int half_pitch, int full_pitch, int gap, int gap_fraction,
                  int direction, int /*rotation*/, char* text, int blanks) {
  const engine::EngineTables& t = engine::Tables();
  if (field < 0 || field >= t.field.count || !t.field.rec || !text) return;
  const engine::FieldRecord& f = t.field.rec[field];
  std::string s = text;
  if (blanks == 1) {
    const int keta = f.Keta > 0 ? f.Keta : 0;
    if (s.empty() || !plat::IsLeadByte(static_cast<unsigned char>(s[0]))) {
      s.assign(static_cast<size_t>(keta), ' ');
    } else {
      // Full-width blanks; an odd byte count ends in a half-width one, never a lone lead byte.
      s.clear();
      for (int i = 0; i + 1 < keta; i += 2) s += "\x81\x40";
      if (keta % 2) s += ' ';
    }
  }
  engine::EngineLog(8, "Entrance of PoutputLM()\n");
  engine::EngineLog(8, "Entrance of Poutput_Text FldIdx=%d, Key=%d, \r\n", field, item);
  Km708State& k = K();
  k.x_offset = k.fraction = 0;
  k.half_pitch = half_pitch, k.full_pitch = full_pitch;
  k.horizontal = direction == 0;
  const std::string m = std::to_string(Ratio(f.YokoBaiNum, f.YokoBaiDen));
  const std::string n = std::to_string(Ratio(f.TateBaiNum, f.TateBaiDen));
  if (k.horizontal) {
    Csi("7l");
    Csi("0E");
  }
  const int length = static_cast<int>(s.size());
  const bool spread = f.Hensyu == 4 && k.horizontal;
  int previous = 0;  // 0 none, 1 single-byte, 2 double-byte
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool pair =
        plat::IsLeadByte(c) && i + 1 < length && TrailByte(static_cast<unsigned char>(s[i + 1]));
    int h = 0, w = 0;
    if (!pair) {
      // 0x80, 0xA0 and 0xFD..0xFF are no character of the code page: blanks, like control
      // bytes, never bytes of the data outside the printer's text.
      const bool none = c == 0x80 || c == 0xA0 || c >= 0xFD;
      const unsigned char out = c < 0x20 || c == 0x7F || none || plat::IsLeadByte(c) ? ' ' : c;
      dotimpact::HanZenCell() = out;
      dotimpact::HanToZenJis(out);
      k.gap = spread ? 2 * gap : gap;
      k.gap_fraction = spread ? 2 * gap_fraction : gap_fraction;
      const int space = AdvanceCharPitch(length - 1, i);
      GetFontAreaKM(field, 0, text, 0, &h, &w);
      if (previous != 1) Csi(Two(k.font) + ";" + m + ";" + n + ";" + std::to_string(space) + ";0D");
      engine::EscBuffPutByte(out);
      previous = 1;
      continue;
    }
    const unsigned char trail = static_cast<unsigned char>(s[i + 1]);
    const int code = c << 8 | trail;
    GetFontAreaKM(field, 1, text, 0, &h, &w);
    if (previous != 2)
      Csi(Two(k.font) + ";" + m + ";" + n + (Model().kanji_spacing ? ";0;0D" : ";0D"));
    int jis = plat::SjisToJis(c, trail);
    if (UserDefined(code)) {
      dotimpact::DrawGlyphChar(jis);
      jis = 0;
    }
    const int hi = jis >> 8, lo = jis & 0xFF;
    // A user-defined character (no resident glyph) leaves its cell blank, as does a pair
    // outside the table: the full-width blank keeps the characters after it in place.
    if (hi < 0x21 || hi > 0x7E || lo < 0x21 || lo > 0x7E) jis = 0x2121;
    engine::EscBuffPutByte(jis >> 8);
    engine::EscBuffPutByte(jis & 0xFF);
    previous = 2;
    ++i;
    k.x_offset += full_pitch;
    if (k.horizontal && i < length - 1) {
      k.x_offset += 2 * gap;
      k.fraction += gap_fraction;
      if (k.fraction > 99999) k.x_offset += 2, k.fraction -= 100000;
    }
  }
  k.current_x += k.x_offset;
}

void D_FieldSubKM(int field, int slot, int /*repeat*/, int item) {
  const engine::EngineTables& t = engine::Tables();
  const dotimpact::DotLayerState& L = dotimpact::Layer();
  if (field < 0 || field >= t.field.count || item < 0 || item >= L.item_count) return;
  engine::EngineLog(8, "Entrance of D_FieldSubXXXX\r\n");
  const engine::FieldRecord& f = t.field.rec[field];
  const dotimpact::PrintItem& it = L.items[item];
  if (f.Tsuzuri[0] == '0') return;
  if (Masked(it, f)) return;
  const char* name = f.Name;
  if (!IsRule(f) && f.Direction == 1) {
    engine::EngineLog(8, "Skip \x8F\x63\x88\xF3\x8E\x9A %.32s\r\n", name);
    return;
  }
  if (f.DataStyle == 3) {
    engine::EngineLog(8, "Skip Bitmap FieldType 3  %.32s\r\n", name);
    return;
  }
  if (IsRule(f) && L.line_print == 0) {
    engine::EngineLog(8, "Skip Line & Box as FieldType 4 and 5  %.32s\r\n", name);
    return;
  }
  if (f.DataStyle == 0 && (StartsWith(name, "*fText") || StartsWith(name, "*Text")) &&
      L.text_print == 0) {
    engine::EngineLog(8, "Skip Text as FieldType 7  %.32s\r\n", name);
    return;
  }
  std::string text = dotimpact::SlotText(slot);
  if (text.empty()) return;
  Km708State& k = K();
  if (f.DataStyle == 2) {
    engine::BarcodeCheck how;
    how.quiet = it.band != 0;
    how.code39_length = k.check_bar_length == 1;
    how.refuse_controls = true;
    if (engine::CheckBarcodeData(field, slot, how) == -1) return;
  }
  SetFieldFontAttr(f);
  int half = 0, full = 0, gap = 0, fraction = 0, offset_x = 0, offset_y = 0;
  if (!IsRule(f)) {
    bool doubles = false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
        doubles = true;
        break;
      }
    }
    int h = 0, w = 0;
    GetFontAreaKM(field, f.HanZen, text.c_str(), 0, &h, &w);
    half = doubles ? w / 2 : w;
    full = 2 * half;
    half = Ratio(half * f.YokoBaiNum, f.YokoBaiDen);
    if (f.DataStyle != 2)
      engine::GetFieldMojikanPitch(false, field, slot, &text, it.right - it.x, half, full, 0, &gap,
                                   &fraction, &offset_x, &offset_y);
  }
  int x = 0, y = 0;
  GetFieldPrintPos(it, f, &x, &y, full);
  if (IsRule(f)) x = it.x, y = it.y;
  const bool overlay_kept = k.form_overlay == 1 && !k.fixed_parts;
  if (overlay_kept && StartsWith(name, "*f")) return;
  // A barcode's x is still in 1/400 inch (the conversion leaves it for the data check):
  // placed in dots like every other position.
  if (f.DataStyle == 2) x = Model().conv(x);
  const int X = x + AdjustX() + offset_x, Y = y + AdjustY();
  if (!(IsRule(f) && k.last_right == X && k.current_y == Y)) Pctl_POS(item, field, X, Y, 0);
  k.current_x = X;
  k.last_right = f.DataStyle == 2 ? Model().conv(it.right) : it.right;
  if (overlay_kept && (f.DataStyle == 0 || f.DataStyle == 1)) {
    std::vector<char> blank(text.begin(), text.end());
    blank.push_back('\0');
    Poutput_Text(field, item, half, full, gap, fraction, f.Direction, f.Rotation, blank.data(), 1);
    Pctl_POS(item, field, X, Y, 0);
  }
  std::vector<char> out(text.begin(), text.end());
  out.push_back('\0');
  switch (f.DataStyle) {
    case 2:
      Pctl_BarCode(item, 400, 0, field);
      break;
    case 4:
      Pctl_Line(field, item, 0, X, Y);
      break;
    case 5:
      Pctl_Box(field, item, 0, X, Y);
      break;
    default:
      Poutput_Text(field, item, half, full, gap, fraction, f.Direction, f.Rotation, out.data(), 0);
  }
}

}  // namespace km708

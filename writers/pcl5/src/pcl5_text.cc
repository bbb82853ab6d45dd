// The PCL5 writer's texts: the form's and the page's Text records, every field and multi-line
// field occurrence. Each string is laid out one character at a time with the engine's pitch and
// its 1/100000-dot carry; a character goes out in a resident PCL font (Shift-JIS parsing for the
// Japanese typefaces) when the printer can draw it as it is, else as a glyph image
// (pcl5_raster.cc).
//
// The text cache keeps the parsing mode, symbol set, typeface and size last sent, so a run of
// resident-font characters sends only the cursor, the stroke and style and the character; a
// double-byte character always sends its font command.
//
// Field texts are cut to 512 bytes on a copy, at a character boundary: the data slot is the
// caller's and stays whole. A character whose cursor would lie left of or above the page's
// origin is left out: a signed PCL cursor value is a relative move, not a place.
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/field_output.h"
#include "engine/text_placement.h"
#include "pcl5_internal.h"
#include "pcl5_texts.h"
#include "platform/sjis.h"
#include "writercommon/field_text.h"

namespace pcl5 {
namespace {

enum Kind { kText = 0, kField = 1, kFText = 2, kMField = 3 };

struct DbcsRow {
  const char* face;
  const char* vertical_face;
  int typeface;
};
// By double-byte font number; numbers outside the table take row 0.
const DbcsRow kDbcsFonts[] = {
    {kFaceMincho, kFaceMinchoV, 28752},
    {kFaceGothic, kFaceGothicV, 28825},
    {"", "", 28752},
    {"", "", 28752},
};
struct SbcsRow {
  const char* face;
  int typeface;
};
// By single-byte font number - 100. Wingdings has no resident typeface: it takes Courier's,
// as every other row does (the layout never gives 105).
const SbcsRow kSbcsFonts[] = {
    {"", 4099},       {"Courier New", 4099}, {"Arial", 4099}, {"Times New Roman", 4099},
    {"Symbol", 4099}, {"Wingdings", 4099},
};

const DbcsRow& Dbcs(int font) {
  return kDbcsFonts[font >= 0 && font < static_cast<int>(std::size(kDbcsFonts)) ? font : 0];
}
const SbcsRow& Sbcs(int font) {
  const int n = font - 100;
  return kSbcsFonts[n >= 0 && n < static_cast<int>(std::size(kSbcsFonts)) ? n : 1];
}

int Den(int d) { return d == 0 ? 1 : d; }

// What the string writer reads of a Text, fText, Field or mField record.
struct Item {
  int size = 0, hn = 1, hd = 1, wn = 1, wd = 1;
  int x = 0, y = 0, end = 0, direction = 0;
  int bold = 0, italic = 0, rotation = 0, zen_font = 0, han_font = 0, layout = 0;
  int han_zen = 0;
};

template <class R>
Item Common(const R& r) {
  Item it;
  it.size = r.Size, it.hn = r.TateBaiNum, it.hd = Den(r.TateBaiDen);
  it.wn = r.YokoBaiNum, it.wd = Den(r.YokoBaiDen);
  it.x = r.X, it.y = r.Y, it.end = r.EndPos, it.direction = r.Direction;
  it.bold = r.Bold, it.italic = r.Italic, it.rotation = r.Rotation;
  it.zen_font = r.ZenFont, it.han_font = r.HanFont == 1 ? 1 : 0;
  return it;
}

bool ItemOf(int kind, int index, Item* it) {
  return engine::VisitTextObject(kind, index, [it](const auto& r) {
    using R = std::decay_t<decltype(r)>;
    *it = Common(r);
    if constexpr (requires { r.Hensyu; }) it->layout = r.Hensyu;
    if constexpr (std::is_same_v<R, engine::MFieldRecord>) it->han_zen = r.HanZen;
  });
}

struct Sizes {
  int w1, w2, h;
};
Sizes SizesOf(const Item& it) {
  Sizes s;
  s.w1 = engine::ConvFormTo300(it.size, 0) * it.wn / it.wd;
  s.w2 = 2 * s.w1;
  s.h = engine::ConvFormTo300(it.size, 1) * it.hn / it.hd;
  return s;
}

bool HasDoubleByte(const char* s) {
  for (; *s; ++s)
    if (plat::IsLeadByte(static_cast<unsigned char>(*s))) return true;
  return false;
}

// Code page 932's single-byte characters: ASCII and the half-width katakana. Any other byte
// (a lead byte, 0x80, 0xA0, 0xFD-0xFF) starts a two-byte character.
bool SingleByte(unsigned char b) { return b < 0x80 || (b >= 0xA1 && b <= 0xDF); }
bool HalfKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }
bool AsciiAlnum(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool Cursor(int x, int y) {
  if (x < 0 || y < 0) {
    Log(5, kLogOffPage, x, y);
    return false;
  }
  PutPcl5Command(wc::CommandText() << "\x1b*p" << x << 'x' << y << 'Y');
  return true;
}

void SelectTextParsingPCL5(int mode) {
  if (W().parse_mode == mode) return;
  Esc(mode == 2 ? "&t31P" : "&t1P");
  W().parse_mode = mode;
}

void SelectSymbolSetPCL5(const std::string& name) {
  if (W().symbol_set == name) return;
  Esc("(" + name);
  W().symbol_set = name;
}

void FontByHeight(int typeface, int size) {
  WriterState& w = W();
  if (w.typeface == typeface && w.font_size == size) return;
  Esc(Fmt("(s%ldt%2.2fv0P", static_cast<long>(typeface), size * 72.0 / 300.0));
  w.typeface = typeface, w.font_size = size;
}

void FontByPitch(int typeface, int size) {
  WriterState& w = W();
  if (w.typeface == typeface && w.font_size == size) return;
  Esc(Fmt("(s%dt%2.2fh0P", typeface, 300.0 / size));
  w.typeface = typeface, w.font_size = size;
}

void StrokeAndStyle(int bold, int italic) {
  PutPcl5Command(wc::CommandText() << "\x1b(s" << 3 * bold << 'b' << italic << 'S');
}

}  // namespace

void ResetTextCachePCL5() {
  WriterState& w = W();
  w.parse_mode = w.typeface = w.font_size = kCacheUnset;
  w.symbol_set.assign(256, ' ');
}

void PutSbcsCharPCL5(int x, int y, int h, int w, int bold, int italic, int font, int rotation,
                     int direction, int byte) {
  LeaveHPGL2();
  const bool dbcs_font = font < 100;
  const char* face;
  int typeface, mode, size;
  const char* symbol_set;
  if (dbcs_font) {
    const DbcsRow& r = Dbcs(font);
    face = direction == 1 ? r.vertical_face : r.face;
    typeface = r.typeface, mode = 2, size = 2 * w, symbol_set = "19K";
  } else {
    const SbcsRow& r = Sbcs(font);
    face = r.face, typeface = r.typeface, mode = 1, size = w, symbol_set = "19U";
  }
  const auto b = static_cast<unsigned char>(byte);
  if (b == 0x20) return;
  if (h <= 0 || w <= 0) return;  // no cell: nothing a printer could draw
  if (W().text_image || !AsciiAlnum(b) || 2 * (h / 2) != 2 * w || rotation != 0 || direction != 0) {
    FontImagePrint(x, y + (dbcs_font ? 0 : static_cast<int>(h * 0.2)), h, w, bold, italic, rotation,
                   direction, face, b, 0);
    return;
  }
  if (!Cursor(x, y - (dbcs_font ? static_cast<int>(h * 0.2) : static_cast<int>(h * 0.1)))) return;
  SelectTextParsingPCL5(mode);
  SelectSymbolSetPCL5(symbol_set);
  if (dbcs_font)
    FontByHeight(typeface, size);
  else
    FontByPitch(typeface, size);
  StrokeAndStyle(bold, italic);
  const char c = static_cast<char>(b);
  engine::EscBuffWrite(1, &c);
}

void PutDbcsCharPCL5(int x, int y, int h, int w, int bold, int italic, int font, int rotation,
                     int direction, int lead, int trail) {
  LeaveHPGL2();
  const DbcsRow& r = Dbcs(font);
  const char* face = direction == 1 ? r.vertical_face : r.face;
  if (h <= 0 || w <= 0) return;
  if (h != w || rotation != 0 || direction != 0 || bold != 0 || italic != 0 ||
      (lead >= 0xF0 && trail >= 0x40)) {
    FontImagePrint(x, y, h, w, bold, italic, rotation, direction, face, lead, trail);
    return;
  }
  if (x < 0 || y - static_cast<int>(h * 0.2) < 0) {
    Log(5, kLogOffPage, x, y);
    return;
  }
  SelectTextParsingPCL5(2);
  SelectSymbolSetPCL5("19K");
  const int d = static_cast<int>(h * 720 / 300);
  PutPcl5Command(wc::CommandText() << "\x1b(s" << r.typeface << "t0b0s" << wc::Fixed{d / 10.0, 1}
                                   << "v0P");
  W().typeface = r.typeface;
  W().font_size = static_cast<int>(d / 10.0 * 300 / 72);
  Cursor(x, y - static_cast<int>(h * 0.2));
  const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  engine::EscBuffWrite(2, bytes);
}

// One string of a record: kind 0 Text, 1 Field, 2 fText, 3 mField. The last two values are
// only logged.
// Any byte from 0x80 but the katakana goes out with the next as a double-byte character:
// the text goes blanked (wc::BlankUnsendable), so an unused byte such as 0xA0 before a control
// byte never sends that control byte to the printer.
void PutStrProc(int kind, int index, int w1, int w2, int p, int f, const std::string& data,
                int x_adjust, int y_adjust, int h_dot, int w_dot) {
  std::string text = data;
  wc::BlankUnsendable(&text);
  Log(5, kLogPutStr, kind, index, w1, w2);
  Log(5, kLogPutStrPitch, p, f);
  Log(5, kLogPutStrAdjust, x_adjust, y_adjust, h_dot, w_dot);
  Item it;
  if (!ItemOf(kind, index, &it)) return;
  const int h = engine::ConvFormTo300(it.size, 1) * it.hn / it.hd;
  const int cw = engine::ConvFormTo300(it.size, 1) * it.wn / it.wd;
  int x = To300(it.x) + x_adjust;
  int y = To300(it.y) + h + y_adjust;
  const bool vertical = it.direction == 1;
  int has_dbcs = 0;
  if (kind == kText || kind == kFText)
    has_dbcs = HasDoubleByte(text.c_str()) ? 1 : 0;
  else if (kind == kMField)
    has_dbcs = it.han_zen != 0 ? 1 : 0;
  const bool narrow = it.layout == 4;  // kind 4 spaces full-width characters by one pitch
  long sum = 0;
  int carry = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    if (!SingleByte(b)) {
      if (i + 1 >= n) break;  // a lead byte without its trail byte prints nothing
      PutDbcsCharPCL5(x, y, h, cw, it.bold, it.italic, it.zen_font, it.rotation, it.direction, b,
                      s[i + 1]);
      if (vertical) {
        y += h + p + carry;
        sum += f;
      } else {
        x += (narrow ? w2 + p : w2 + 2 * p) + carry;
        sum += narrow ? f : 2L * f;
      }
      if (sum >= 2L * engine::kPitchFraction)
        carry = 2, sum -= 2L * engine::kPitchFraction;
      else if (sum >= engine::kPitchFraction)
        carry = 1, sum -= engine::kPitchFraction;
      else
        carry = 0;
      i += 2;
      continue;
    }
    const int dx = vertical ? has_dbcs * w2 / 4 : 0;
    const int dy = it.han_font ? -(h / 5) : 0;
    const int font = it.han_font && !HalfKana(b) ? 101 : it.zen_font;
    PutSbcsCharPCL5(x + dx, y + dy, h, cw / 2, it.bold, it.italic, font, it.rotation, it.direction,
                    b);
    if (vertical)
      y += h + p + carry;
    else
      x += w1 + p + carry;
    sum += f;
    if (sum >= engine::kPitchFraction)
      carry = 1, sum -= engine::kPitchFraction;
    else
      carry = 0;
    ++i;
  }
}

namespace {

template <class R>
void WriteTexts(const engine::Table<R>& t, int kind) {
  if (!t.rec) return;
  const engine::PageRecord& page = engine::Tables().page;
  for (int i = 0; i < t.count; ++i) {
    const R& r = t.rec[i];
    if constexpr (requires { r.Tsuzuri; }) {
      if (!engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    }
    const Item it = Common(r);
    const Sizes z = SizesOf(it);
    char text[sizeof r.Text + 1];
    memcpy(text, r.Text, sizeof r.Text);
    text[sizeof r.Text] = '\0';
    Log(5, kind == kText ? kLogText : kLogFText, text, z.w1, z.w2, z.h);
    const int length = To300(it.direction ? it.end - it.y : it.end - it.x);
    if (kind == kText) Log(5, kLogTextLength, it.x, it.end, length);
    int p = 0, f = 0;
    engine::GetTextMojikanPitch(kind == kFText, i, text, length, z.w1, z.w2, z.h, &p, &f);
    Log(5, kLogTextPitch, p, f, static_cast<int>(strlen(text)));
    PutStrProc(kind, i, z.w1, z.w2, p, f, text, To300(page.AdjustX), To300(page.AdjustY), z.h,
               z.w2);
  }
}

// One Field or mField occurrence; `shift` is the repeat offset in dots.
void Occurrence(int kind, int index, int slot, const char* data, int shift, int repeat_dir) {
  Item it;
  if (!ItemOf(kind, index, &it)) return;
  std::string text = wc::CutFieldText(data ? data : "");
  Sizes z = SizesOf(it);
  const int length = To300(it.direction ? it.end - it.y : it.end - it.x);
  if (it.direction) z.w1 = z.h;
  int p = 0, f = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(kind == kMField, index, slot, &text, length, z.w1, z.w2, z.h, &p, &f,
                               &ox, &oy);
  if (kind == kField)
    engine::MaskFieldText(engine::Tables().field.rec[index], &text, z.w1, z.w2, p, f);
  const engine::EngineTables& t = engine::Tables();
  int x = To300(t.page.AdjustX + t.adjust_x) + ox;
  int y = To300(t.page.AdjustY + t.adjust_y) + oy;
  (repeat_dir ? y : x) += shift;
  PutStrProc(kind, index, z.w1, z.w2, p, f, text, x, y, z.h, z.w2);
}

}  // namespace

void Form_Write_Text() { WriteTexts(engine::Tables().ftext, kFText); }
void Write_Text() { WriteTexts(engine::Tables().text, kText); }

void D_FieldSubPCL5(int field, int slot, int repeat) {
  const engine::Table<engine::FieldRecord>& t = engine::Tables().field;
  const engine::EngineState& st = engine::State();
  if (!t.rec || field < 0 || field >= t.count || !st.pFieldBuff || !st.pFieldBuff[slot]) return;
  const engine::FieldRecord& r = t.rec[field];
  Log(5, kLogField, std::string(r.Name, strnlen(r.Name, sizeof r.Name)).c_str(), repeat);
  int shift = 0;
  if (r.RpCnt != 0)
    shift = repeat * To300(r.RepeatPitch) + To300(engine::ScaleByFieldRatio(r, repeat));
  Occurrence(kField, field, slot, st.pFieldBuff[slot]->str, shift, r.RepeatDir);
}

// The repeat offset of a multi-line field is its repeat pitch alone: the record keeps no
// fraction of a pitch that a ratio term could read.
void D_MFieldSubPCL5(int mfield, int slot, int repeat) {
  const engine::Table<engine::MFieldRecord>& t = engine::Tables().mfield;
  const engine::EngineState& st = engine::State();
  if (!t.rec || mfield < 0 || mfield >= t.count || !st.mfield_buffers) return;
  const engine::MFieldRecord& r = t.rec[mfield];
  Log(5, kLogMField, std::string(r.Name, strnlen(r.Name, sizeof r.Name)).c_str(), repeat);
  const int shift = r.RpCnt != 0 ? repeat * To300(r.RepeatPitch) : 0;
  Occurrence(kMField, mfield, slot, st.mfield_buffers[slot].str, shift, r.RepeatDir);
}

}  // namespace pcl5

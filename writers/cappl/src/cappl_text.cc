// Texts, form texts, fields and multi-line fields of the CAPPL writer: each object's cell
// measures and pitch, then the one text routine TextOutCAPPL, which sends the font, cell,
// angle, pitch, writing mode and the five attributes only when they change, and the
// characters by one of three roads: every character placed (vertical, turned, spaced or mixed
// text), a run of double-byte characters, or a run of single-byte ones.
//
// Field texts are cut on a copy at a character boundary; a control byte, a byte that is no
// character and a lead byte without its trail byte print as a blank, so no byte of the data
// ever reaches the printer as a command.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "abi/form_units.h"
#include "cappl_internal.h"
#include "cappl_texts.h"
#include "engine/field_output.h"
#include "engine/text_placement.h"
#include "platform/sjis.h"
#include "writercommon/char_pitch.h"
#include "writercommon/field_text.h"
#include "writercommon/zen_forms.h"

namespace cappl {
namespace {

enum Kind { kText = 0, kField = 1, kFText = 2, kMField = 3 };
enum Attr { kMeido = 0, kOutLine, kBold, kItalic, kShadow };

struct TextObj {
  int font = 0, size = 0, vnum = 1, vden = 1, hnum = 1, hden = 1, end = 0, vertical = 0;
  int x = 0, y = 0, rotation = 0, hensyu = 0, full = 0;
  int attr[5] = {};
};

template <class R>
TextObj Common(const R& r) {
  TextObj o;
  o.font = r.ZenFont, o.size = r.Size, o.end = r.EndPos, o.vertical = r.Direction != 0;
  o.vnum = r.TateBaiNum, o.vden = r.TateBaiDen, o.hnum = r.YokoBaiNum, o.hden = r.YokoBaiDen;
  o.x = r.X, o.y = r.Y, o.rotation = r.Rotation;
  o.attr[kMeido] = r.Meido != 0, o.attr[kOutLine] = r.OutLine != 0, o.attr[kBold] = r.Bold != 0;
  o.attr[kItalic] = r.Italic != 0, o.attr[kShadow] = r.Shadow != 0;
  return o;
}

int Scale(int v, int num, int den) {
  return static_cast<int>(static_cast<long long>(v) * num / (den == 0 ? 1 : den));
}

// The cell measures of an object (dots): Q the full width, P the height, O the height before
// a turn by 90 or 270 exchanges P and Q, hw the half-width advance.
struct Cells {
  int P, Q, O, hw, fw, gh, gw;
};
Cells CellsOf(const TextObj& o) {
  Cells c;
  const int full = engine::ConvFormTo400(o.size, 1), half = engine::ConvFormTo400(o.size, 0);
  c.Q = Scale(full, o.hnum, o.hden);
  c.P = Scale(full, o.vnum, o.vden);
  c.O = c.P;
  c.gh = c.P, c.gw = c.Q;
  c.hw = Scale(half, o.hnum, o.hden);
  c.fw = 2 * c.hw;
  if (o.rotation == 90 || o.rotation == 270) std::swap(c.P, c.Q);
  return c;
}

bool HasDoubleByte(const char* s) {
  for (; *s; ++s)
    if (plat::IsLeadByte(static_cast<unsigned char>(*s)) && s[1]) return true;
  return false;
}

// --- The vertical-writing lists --------------------------------------------------------------

bool InUprightList(int jis) {
  return jis == 0x2144 || jis == 0x2145 || (jis >= 0x214A && jis <= 0x215B);
}
bool InRotatedList(int jis) {
  static const int kCodes[] = {0x2131, 0x2132, 0x213D, 0x213E, 0x2142, 0x2143,
                               0x215D, 0x2161, 0x2162, 0x2163, 0x2164, 0x2165,
                               0x2166, 0x222A, 0x222B, 0x222C, 0x222D};
  for (int c : kCodes)
    if (c == jis) return true;
  return false;
}

// --- Attributes ------------------------------------------------------------------------------

struct AttrCommands {
  std::string setup, on, off;
};
const AttrCommands& AttrOf(int a) {
  static const AttrCommands kAttrs[5] = {
      {std::string("\x1bu9\xB8"), "\x1bu81", "\x1bu80"},
      {std::string("\x1buD\x00\x02\x01", 6), "\x1buC1", "\x1buC0"},
      {std::string("\x1buE\x00\x00\x80\x05", 7), "\x1b!", "\x1b\x22"},
      {std::string("\x1bu7\x01\x01\x0F", 6), "\x1bu61", "\x1bu60"},
      {std::string("\x1buB\x30\x00\xFF\xD3\x80\x08\x00\x02\x01", 12), "\x1buA1", "\x1buA0"},
  };
  return kAttrs[a];
}

// "F5" and "D8" are parameter commands; "D8" is nine bytes as the printer takes it.
std::string CharsetCommand(int code) {
  return std::string(
             "\x1b[1\x00\x03"
             "F5",
             7) +
         static_cast<char>(code);
}
const std::string kD8(
    "\x1b[1\x00\x03"
    "D8\x02\x00",
    9);

// The commands of one text, each sent when its value differs from the last sent.
class Sender {
 public:
  explicit Sender(TextState& s) : s_(s) {}
  void Font(int font) {
    if (font == s_.font) return;
    s_.font = font;
    // One digit: a font number of two digits sends its first.
    std::string digits = std::to_string(font < 0 ? 0 : font);
    Cmd(std::string("\x1b@C") + digits[0]);
  }
  void Cell(int w, int h) {
    if (w == s_.cell_w && h == s_.cell_h) return;
    s_.cell_w = w, s_.cell_h = h;
    Cmd(std::string("\x1bu3") + U16(w) + U16(h));
    s_.angle = s_.vertical = s_.pitch = -1;
  }
  void Angle(int a) {
    if (a == s_.angle) return;
    s_.angle = a;
    Cmd(std::string("\x1buH") + U16(a));
  }
  void Mode(int vertical) {
    if (vertical == s_.vertical) return;
    s_.vertical = vertical;
    Cmd(vertical ? "\x1bt" : "\x1bK");
  }
  void Pitch(int n) {
    if (n == s_.pitch) return;
    s_.pitch = n;
    Cmd(std::string("\x1bu1") + U16(n));
  }
  void Charset(int code) {
    if (code == s_.charset) return;
    s_.charset = code;
    Cmd(CharsetCommand(code));
  }
  void Attributes(const int* values) {
    for (int a = 0; a < 5; ++a) {
      if (values[a] == s_.attr[a]) continue;
      if (values[a] && !s_.setup_sent[a]) {
        if (a == kMeido && W().text_bright) Cmd(kD8);
        Cmd(AttrOf(a).setup);
        s_.setup_sent[a] = true;
      }
      Cmd(values[a] ? AttrOf(a).on : AttrOf(a).off);
      s_.attr[a] = values[a];
    }
  }

 private:
  TextState& s_;
};

void Position(int x, int y) { Cmd(PositionCommand(x, y)); }

bool ValidTrail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The text with every byte that is no character replaced by a blank: control bytes, 0x7F,
// the single bytes code page 932 leaves undefined and a lead byte without a trail byte.
std::string Printable(const std::string& in) {
  std::string s = in;
  for (size_t i = 0; i < s.size(); ++i) {
    const int b = static_cast<unsigned char>(s[i]);
    if (plat::IsLeadByte(static_cast<unsigned char>(b))) {
      if (i + 1 < s.size() && ValidTrail(static_cast<unsigned char>(s[i + 1]))) {
        ++i;
        continue;
      }
      s[i] = ' ';
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD) s[i] = ' ';
  }
  return s;
}

// A single-byte character sent in the printer's half-width set, or as its full-width form.
void SingleByte(int b) {
  if (W().use_han_font) {
    const char bytes[2] = {0, static_cast<char>(b)};
    Bytes(bytes, 2);
    return;
  }
  const int zen = b >= 0xA1 && b <= 0xDF ? engine::HanKanaToZen(b) : wc::AsciiToZen(b);
  PutJisChar(zen >> 8, zen & 0xFF);
}

void TextOutCAPPL(int kind, int index, const TextObj& o, int hw, int fw, int e, int f,
                  const std::string& raw, int dx, int dy, int gh, int gw) {
  WriterState& w = W();
  TextState& st = w.text;
  Log(5, kLogText, raw.c_str());
  if (kind != st.kind) {
    st = TextState{};
    st.kind = kind;
    if (!w.use_han_font) {
      st.charset = w.kanji_code;
      Cmd(CharsetCommand(w.kanji_code));
    }
  }
  Sender send(st);
  const std::string text = Printable(raw);
  const Cells c = CellsOf(o);
  const int P = c.P, Q = c.Q, O = c.O;
  const int a = o.rotation, v = o.vertical;
  int x = o.x + dx, y = o.y + O + dy;

  // Offsets by angle and direction.
  int sx = 0, dx2 = 0, sy = 0, dy2 = 0;
  switch (a) {
    case 90:
      sx = v ? fw / 2 : hw, dx2 = v ? 0 : fw;
      break;
    case 180:
      sx = v ? fw / 2 : hw, dx2 = fw, sy = -O, dy2 = v ? 0 : -O;
      break;
    case 270:
      dx2 = v ? fw : 0, sy = -O, dy2 = -O;
      break;
    default:
      dy2 = v ? -O : 0;
      break;
  }
  // The single-byte cell X x Y and its shifts W, B.
  int X = 0, Y = 0, Wsh = 0, Bsh = 0;
  const bool quarter = a == 90 || a == 270;
  if (w.use_han_font) {
    X = quarter ? P / 2 : P;
    Y = quarter ? Q : Q / 2;
  } else if (quarter) {
    X = P / 2;
    Y = static_cast<int>(Q * 1.3);
    Bsh = static_cast<int>((Y - Q) / 2.0) * (a == 270 ? -1 : 1);
  } else {
    X = P;
    Y = static_cast<int>(Q / 2.0 * 1.3);
    Wsh = static_cast<int>((Y - Q / 2.0) / 2.0) * (a == 0 ? -1 : 1);
  }
  const int sbw = w.use_han_font ? 2 * Y : Y;  // the single-byte cell's width as sent

  wc::PitchCarry pc;
  const bool spread = o.hensyu == 4;
  auto advance = [&](bool dbcs) {
    if (v)
      y += O + e + pc.carry;
    else
      x += (dbcs ? fw + (spread ? e : 2 * e) : hw + e) + pc.carry;
    if (dbcs)
      pc.Add((v || spread) ? f : 2LL * f, 2);
    else
      pc.Add(f, 1);
  };

  send.Attributes(o.attr);

  int doubles = 0, singles = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size())
      ++doubles, ++i;
    else
      ++singles;
  }
  const bool general = v || a != 0 || e != 0 || f != 0 || (doubles > 0 && singles > 0);

  if (!general && doubles > 0) {
    send.Font(o.font);
    send.Cell(Q, P);
    send.Angle(0);
    send.Mode(0);
    send.Pitch(Q);
    Position(x, y);
    if (w.use_han_font) send.Charset(w.kanji_code);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      const int b1 = static_cast<unsigned char>(text[i]),
                b2 = static_cast<unsigned char>(text[i + 1]);
      if (b1 >= 0xF0 && b1 <= 0xF9) {
        PutGaijiImage(x, y - O, gh, gw, (b1 << 8) | b2);
        x += fw;
        Position(x, y);
        continue;
      }
      PutJisChar(b1, b2);
      x += fw;
    }
    return;
  }
  if (!general) {
    send.Font(o.font);
    send.Cell(sbw, X);
    send.Angle(0);
    send.Mode(0);
    send.Pitch(w.use_han_font ? 2 * Y : Q / 2);
    Position(x + Wsh, y + Bsh);
    if (w.use_han_font) send.Charset(1);
    for (char ch : text) SingleByte(static_cast<unsigned char>(ch));
    return;
  }

  const int turned = ((a - 90) % 360 + 360) % 360;
  for (size_t i = 0; i < text.size();) {
    const int b1 = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(static_cast<unsigned char>(b1)) && i + 1 < text.size()) {
      const int b2 = static_cast<unsigned char>(text[i + 1]);
      i += 2;
      if (b1 == 0x81 && b2 == 0x40) {
        advance(true);
        continue;
      }
      send.Font(o.font);
      const int jis = plat::SjisToJis(b1, b2);
      const bool listed = v && jis >= 0x2122 && jis <= 0x2576;
      if (listed && InRotatedList(jis)) {
        send.Cell(P, Q);
        send.Angle(turned);
        send.Mode(0);
      } else {
        if (listed && InUprightList(jis))
          send.Cell(P, Q);
        else
          send.Cell(Q, P);
        send.Angle(v ? turned : a);
        send.Mode(v);
      }
      Position(x + dx2, y + dy2);
      if (w.use_han_font) send.Charset(w.kanji_code);
      if (b1 >= 0xF0 && b1 <= 0xF9) {
        send.Mode(0);
        PutGaijiImage(x, y - O, gh, gw, (b1 << 8) | b2);
      } else {
        PutJisChar(b1, b2);
      }
      advance(true);
      continue;
    }
    ++i;
    if (b1 == 0x20) {
      advance(false);
      continue;
    }
    send.Font(o.font);
    int angle = 0, rx = 0, ry = 0, swapped = 0;
    const int listed =
        engine::GetTateCharRotate(kind, index, &angle, &rx, &ry, &swapped, hw, O, b1, 0);
    const int cw = w.use_han_font ? 2 * Y : Y;
    int ox = sx, oy = sy;
    if (listed && swapped) {
      send.Cell(w.use_han_font ? 2 * X : X, Y);
      send.Angle(angle);
    } else {
      send.Cell(cw, X);
      send.Angle(a);
    }
    if (listed) ox = rx, oy = ry;
    send.Mode(0);
    Position(x + v * o.full * fw / 4 + ox + Wsh, y + oy + Bsh);
    if (w.use_han_font) send.Charset(1);
    SingleByte(b1);
    advance(false);
  }
}

template <class R>
void TextObjects(const engine::Table<R>& t, int kind, bool masked) {
  const engine::PageRecord& p = engine::Tables().page;
  W().text.kind = -1;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const R& r = t.rec[i];
    if constexpr (std::is_same_v<R, engine::TextRecord>) {
      if (masked && (!r.Printable || !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)))
        continue;
    }
    TextObj o = Common(r);
    const std::string text(r.Text, strnlen(r.Text, sizeof r.Text));
    o.full = HasDoubleByte(text.c_str());
    const Cells c = CellsOf(o);
    const int extent = o.vertical ? o.end - o.y : o.end - o.x;
    int e = 0, f = 0;
    engine::GetTextMojikanPitch(kind == kFText, i, text.c_str(), extent, c.hw, c.fw, c.O, &e, &f);
    TextOutCAPPL(kind, i, o, c.hw, c.fw, e, f, text, p.AdjustX, p.AdjustY, c.gh, c.gw);
  }
}

// The slot's text as it may be sent: cut on a copy at a character boundary, control bytes as
// blanks; the slot keeps what the application gave.
std::string SlotText(const char* s) {
  return s ? wc::SendableFieldText(s, wc::kFieldTextMax + 1) : "";
}

}  // namespace

void ResetTextState() { W().text = TextState{}; }

void PutJisChar(int lead, int trail) {
  const int code = lead * 256 + trail;
  int jis = 0;
  // The IBM extensions by the printer's own rule; the rest as code page 932 converts them,
  // which has no code for a pair outside the double-byte ranges (a blank then).
  if ((code >= 0xFA40 && code <= 0xFCFC) ||
      (plat::IsLeadByte(static_cast<unsigned char>(lead)) && ValidTrail(trail)))
    jis = plat::SjisToJis(lead, trail);
  if (jis == 0) jis = 0x2121;
  const char bytes[2] = {static_cast<char>(jis >> 8), static_cast<char>(jis & 0xFF)};
  Bytes(bytes, 2);
}

void D_TextCAPPL() { TextObjects(engine::Tables().text, kText, true); }
void Form_Write_TextCAPPL() { TextObjects(engine::Tables().ftext, kFText, false); }
void D_FieldBeginCAPPL() { W().text.kind = -1; }

void D_FieldSubCAPPL(int field, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.field.rec || field < 0 || field >= t.field.count) return;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return;
  const engine::FieldRecord& r = t.field.rec[field];
  Log(5, kLogField, r.Name, repeat);
  std::string text = SlotText(st.pFieldBuff[slot]->str);
  TextObj o = Common(r);
  o.hensyu = r.Hensyu, o.full = r.HanZen == 1;
  const Cells c = CellsOf(o);
  const int hw = o.vertical ? c.O : c.hw;
  const int extent = o.vertical ? r.EndPos - r.Y : r.EndPos - r.X;
  int e = 0, f = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, extent, hw, c.fw, c.O, &e, &f, &ox, &oy);
  engine::MaskFieldText(r, &text, hw, c.fw, e, f);
  int x0 = t.page.AdjustX + t.adjust_x + ox, y0 = t.page.AdjustY + t.adjust_y + oy;
  if (r.RpCnt > 0) {
    const long long off =
        static_cast<long long>(r.RepeatPitch) * repeat + engine::ScaleByFieldRatio(r, repeat);
    (r.RepeatDir ? y0 : x0) += static_cast<int>(std::clamp<long long>(off, -kMaxCoord, kMaxCoord));
  }
  TextOutCAPPL(kField, field, o, hw, c.fw, e, f, text, x0, y0, c.gh, c.gw);
}

void D_MFieldSubCAPPL(int mfield, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.mfield.rec || mfield < 0 || mfield >= t.mfield.count) return;
  if (!st.mfield_buffers || slot < 0 || slot >= st.mfield_total) return;
  const engine::MFieldRecord& r = t.mfield.rec[mfield];
  Log(5, kLogMField, r.Name, repeat);
  std::string text = SlotText(st.mfield_buffers[slot].str);
  TextObj o = Common(r);
  o.hensyu = r.Hensyu, o.full = r.HanZen == 1;
  const Cells c = CellsOf(o);
  const int hw = o.vertical ? c.O : c.hw;
  const int extent = o.vertical ? r.EndPos - r.Y : r.EndPos - r.X;
  int e = 0, f = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(true, mfield, slot, &text, extent, hw, c.fw, c.O, &e, &f, &ox, &oy);
  int x0 = t.page.AdjustX + t.adjust_x + ox, y0 = t.page.AdjustY + t.adjust_y + oy;
  if (r.RpCnt > 0) {
    const long long off = static_cast<long long>(r.RepeatPitch) * repeat;
    (r.RepeatDir ? y0 : x0) += static_cast<int>(std::clamp<long long>(off, -kMaxCoord, kMaxCoord));
  }
  TextOutCAPPL(kMField, mfield, o, hw, c.fw, e, f, text, x0, y0, c.gh, c.gw);
}

}  // namespace cappl

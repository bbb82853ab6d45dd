// SATO texts: the page's Text objects, the form's fText objects (into the overlay) and every
// text field occurrence, in the printer's resident fonts. Each character gets its own
// position commands, so the pitch the engine computes to fill the object holds exactly: the
// fraction of a dot (1/100000 dot) is carried from character to character. In vertical
// writing the printer's vertical kanji command is used, and the characters of the turn tables
// (long vowel mark, dashes, brackets) are turned by rotation commands around their cell.
//
// Control bytes (below 0x20, 0x7F) and a lead byte without its trail byte never reach the
// printer: a blank stands in their place, so a text can never end a command or start one.
#include <cstring>

#include "engine/field_output.h"
#include "engine/text_placement.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "sato_internal.h"
#include "writercommon/field_text.h"

namespace sato {
namespace {

struct Turn {
  int code, angle;
};
// Characters printed turned in vertical writing: double-byte ones by JIS code (prolonged
// sound mark, em dash, hyphen, parentheses, tortoise-shell, square and lenticular brackets,
// minus sign), one-byte ones by byte (the last three: half-width full stop and corner
// brackets).
constexpr Turn kSatoTurnTableJ[] = {
    {0x213C, 270}, {0x213D, 90},  {0x213E, 90},  {0x214A, 270}, {0x214B, 270}, {0x214C, 270},
    {0x214D, 270}, {0x214E, 270}, {0x214F, 270}, {0x215A, 270}, {0x215B, 270}, {0x215D, 270},
};
constexpr Turn kSatoTurnTableA[] = {
    {'(', 270}, {')', 270}, {'-', 90},  {':', 90},  {'<', 270},  {'=', 90},   {'>', 270},
    {'[', 270}, {']', 270}, {'{', 270}, {'}', 270}, {0xA1, 180}, {0xA2, 270}, {0xA3, 270},
};

template <size_t N>
int TurnAngle(const Turn (&table)[N], int code) {
  for (const Turn& t : table)
    if (t.code == code) return t.angle;
  return 0;
}

bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The text as the printer may take it: control bytes and broken double-byte characters
// become blanks.
std::string PrintableText(std::string_view in) {
  std::string out(in);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (plat::IsLeadByte(c)) {
      if (i + 1 < out.size() && IsTrailByte(static_cast<unsigned char>(out[i + 1]))) {
        ++i;
        continue;
      }
      out[i] = ' ';
    } else if (c < 0x20 || c == 0x7F) {
      out[i] = ' ';
    }
  }
  return out;
}

bool HasDoubleByte(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i]))) return true;
  return false;
}

int Quotient(int num, int den) {
  const int q = den > 0 ? num / den : num;
  return q > 0 ? q : 0;
}

// The font and the cell of one text: c the half width, d the full width, l the height.
struct Cell {
  const char* font = "20";
  bool kanji = false;
  int c = 0, d = 0, l = 0, vm = 1, hm = 1;
};

Cell ChooseCell(const std::string& text, int size, int v_num, int v_den, int h_num, int h_den,
                bool halve_font20) {
  Cell cell;
  cell.kanji = HasDoubleByte(text);
  int hm = Quotient(h_num, h_den);
  int vm = Quotient(v_num, v_den);
  if (vm == 0) vm = 1;
  if (cell.kanji) {
    if (hm == 0) hm = 1;
    const int unit = size >= 56 ? 24 : 16;
    cell.font = size >= 56 ? "9" : "8";
    cell.d = hm * unit;
    cell.l = vm * unit;
    cell.c = cell.d / 2;
  } else {
    int w = 5, h = 9;
    if (size >= 114)
      cell.font = "24", w = h = 48;
    else if (size >= 56)
      cell.font = "22", w = h = 24;
    else if (size >= 40)
      cell.font = "21", w = h = 17;
    hm /= 2;
    if (hm == 0) hm = 1;
    if (halve_font20 && w == 5) {
      hm /= 2;
      if (hm == 0) hm = 1;
    }
    cell.c = cell.d = hm * w;
    cell.l = vm * h;
  }
  cell.vm = vm, cell.hm = hm;
  return cell;
}

// What PutSatoText needs of the object.
struct TextObject {
  int x = 0, y = 0;  // 1/400 inch
  bool vertical = false;
  int angle = 0;
  bool suffix_d = false;  // the kanji suffix flag: ESC K font D, else B
};

int NormalAngle(int angle) { return angle == 90 || angle == 180 || angle == 270 ? angle : 0; }

// Advances of a one-byte and of a double-byte character along the writing direction.
void Advances(const Cell& cell, const TextObject& o, int* one, int* two) {
  const bool sideways = o.angle == 90 || o.angle == 270;
  if (o.vertical != sideways) {
    *one = *two = cell.l;
  } else {
    *one = cell.c;
    *two = cell.d;
  }
}

// The offsets of a turned character of cell width w and height h.
void TurnedOffsets(int n, int angle, int w, int h, int* dx, int* dy, int* step) {
  const bool side = angle == 90 || angle == 270;
  *dx = *dy = 0;
  *step = n;
  if (n == 4) {
    *step = 0;
    if (w < h) *dy = (h - w) / 2;
    return;
  }
  if (w < h) {
    if (n == 1) *dx = 0, *dy = side ? h : w + (h - w) / 2;
    if (n == 2) {
      if (side)
        *dx = h, *dy = w + (h - w) / 2;
      else
        *dx = w, *dy = h;
    }
    if (n == 3) {
      if (side)
        *dx = w, *dy = 0;
      else
        *dx = h, *dy = (h - w) / 2;
    }
  } else if (h < w) {
    if (n == 1) *dx = 0, *dy = side ? h : w;
    if (n == 2) {
      if (side)
        *dx = h, *dy = w;
      else
        *dx = w, *dy = h;
    }
    if (n == 3) *dx = side ? w : h, *dy = 0;
  } else {
    if (n == 1) *dx = 0, *dy = w;
    if (n == 2) *dx = w, *dy = h;
    if (n == 3) *dx = h, *dy = 0;
  }
}

void TurnedOffsetsHalfInKanji(int n, int c, int h, int* dx, int* dy, int* step) {
  *step = n;
  *dx = *dy = 0;
  if (n == 1) *dy = c;
  if (n == 2) *dx = c + c / 2, *dy = h;
  if (n == 3) *dx = h;
  if (n == 4) *dx = c / 2, *step = 0;
}

int TurnStep(int angle, int rotation) {
  const int sum = angle + rotation;
  return sum > 360 ? sum / 90 - 4 : sum / 90;
}

void PutSatoText(const TextObject& o, const Cell& cell, int e, int f, const std::string& text,
                 int x0, int y0) {
  WriterState& w = W();
  const bool K = cell.kanji, V = o.vertical;
  const int R = NormalAngle(o.angle);
  const int c = cell.c, d = cell.d, l = cell.l;
  // The engine's pitch is per half-width cell in horizontal writing, where a double-byte
  // character spans two cells: it gets the pitch twice, a one-byte character once (half of
  // the double-byte one). In vertical writing every character is one step: one pitch each.
  // (One pitch for a double-byte character and half of it for a one-byte one would crowd a
  // kanji text to the left of its field: half the spacing the form was laid out with.)
  const int he = e, hf = f;
  if (!V) {
    const long long P = 2 * (static_cast<long long>(e) * engine::kPitchFraction + f);
    e = static_cast<int>(P / engine::kPitchFraction);
    f = static_cast<int>(P % engine::kPitchFraction);
  }
  if (DetailLog())
    engine::EngineLog(5,
                      "\x8F\x6F\x97\xCD\x95\xB6\x8E\x9A\x97\xF1"
                      "=[%s]\r\n",
                      text.c_str());
  engine::EngineLog(5, "MR410 Pit[%d,%d] : Han[%d,%d]\r\n", e, f, he, hf);
  int x = std::max(1, Dots(o.x) + x0), y = std::max(1, Dots(o.y) + y0);

  int ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
  switch (R) {
    case 0:
      ox1 = K && V ? c / 2 : 0;
      break;
    case 90:
      if (K)
        oy1 = d - (V ? c : c / 2);
      else
        oy1 = c < l ? c + (l - c) / 2 : c;
      oy2 = d < l ? d + (l - d) / 2 : d;
      break;
    case 180:
      ox1 = K && V ? c + c / 2 : c;
      oy1 = l, ox2 = d, oy2 = l;
      break;
    case 270:
      ox1 = l;
      if (K)
        oy1 = V ? 0 : c / 2;
      else
        oy1 = c < l ? (l - c) / 2 : 0;
      ox2 = l;
      oy2 = d < l ? (l - d) / 2 : 0;
      break;
  }
  int adv1 = 0, adv2 = 0;
  Advances(cell, o, &adv1, &adv2);

  if (w.use_ibm_ext < 0)
    w.use_ibm_ext = plat::GetProfileInt("QZREPORT.INI", "MR410", "UseIbmExt", 0);
  if (cell.vm != w.enlarge_v || cell.hm != w.enlarge_h) {
    Pctl_Enlarge(cell.hm, cell.vm);
    w.enlarge_v = cell.vm, w.enlarge_h = cell.hm;
  }
  if (R != w.text_rotation) {
    Pctl_Rotate(R / 90);
    w.text_rotation = R;
  }
  const char* s = o.suffix_d ? "D" : "B";
  if (K) Pctl_KanjiCode(1);
  // A turned character of a cell whose magnifications differ swaps them while it prints.
  auto swaps = [&](int angle) {
    return !(w.enlarge_v == 1 && w.enlarge_h == 1) && w.enlarge_v != w.enlarge_h && angle != 180;
  };
  int sum = 0, k = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    const bool two = plat::IsLeadByte(ch) && i + 1 < text.size();
    if (!two) {
      const int A = V ? TurnAngle(kSatoTurnTableA, ch) : 0;
      int n = 0, dx = 0, dy = 0;
      if (A) {
        const int t = TurnStep(A, R);
        if (K)
          TurnedOffsetsHalfInKanji(t, c, l, &dx, &dy, &n);
        else
          TurnedOffsets(t, A, c, l, &dx, &dy, &n);
        Pctl_VPos(std::max(1, y + dy));
        Pctl_HPos(std::max(1, x + dx));
        if (swaps(A)) Pctl_Enlarge(cell.vm, cell.hm);
      } else {
        Pctl_VPos(y + oy1);
        Pctl_HPos(x + ox1);
      }
      int advance = adv1;
      if (K && V) advance = n % 2 == 0 ? l : c;
      if (ch != ' ') {
        if (A) Pctl_Rotate(n);
        if (!K)
          Pctl_Font(cell.font);
        else if (!V)
          Pctl_KanjiHorz(cell.font, s);
        else
          Pctl_KanjiVert(cell.font, s);
        Send(std::string_view(text.data() + i, 1));
        if (A) {
          Pctl_Rotate(R / 90);
          if (swaps(A)) Pctl_Enlarge(cell.hm, cell.vm);
        }
      }
      (V ? y : x) += advance + he + k;
      sum += hf;
      if (sum > engine::kPitchFraction - 1) {
        sum -= engine::kPitchFraction;
        k = 1;
      } else {
        k = 0;
      }
      continue;
    }
    const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
    ++i;
    if (!(ch == 0x81 && trail == 0x40)) {
      unsigned char code[2] = {ch, trail};
      const bool user_defined = ch >= 0xF0 && ch <= 0xF9;
      const bool ibm =
          w.use_ibm_ext != 0 && ((ch >= 0xED && ch <= 0xEF) || (ch >= 0xFA && ch <= 0xFC));
      if (user_defined || ibm) code[0] = 0x81, code[1] = 0x48;
      int A = 0;
      if (V) {
        const int jis = plat::SjisToJis(code[0], code[1]);
        if (jis >= 0x2122 && jis <= 0x2576) A = TurnAngle(kSatoTurnTableJ, jis);
      }
      int n = 0, dx = 0, dy = 0;
      if (A) {
        TurnedOffsets(TurnStep(A, R), A, d, l, &dx, &dy, &n);
        Pctl_VPos(std::max(1, y + dy));
        Pctl_HPos(std::max(1, x + dx));
        if (swaps(A)) Pctl_Enlarge(cell.vm, cell.hm);
        Pctl_Rotate(n);
        Pctl_KanjiHorz(cell.font, s);
      } else {
        Pctl_VPos(y + oy2);
        Pctl_HPos(x + ox2);
        if (V)
          Pctl_KanjiVert(cell.font, s);
        else
          Pctl_KanjiHorz(cell.font, s);
      }
      Send(std::string_view(reinterpret_cast<const char*>(code), 2));
      if (A) {
        Pctl_Rotate(R / 90);
        if (swaps(A)) Pctl_Enlarge(cell.hm, cell.vm);
      }
    }
    (V ? y : x) += adv2 + e + k;
    sum += f;
    if (sum >= 2 * engine::kPitchFraction) {
      sum -= 2 * engine::kPitchFraction;
      k = 2;
    } else if (sum >= engine::kPitchFraction) {
      sum -= engine::kPitchFraction;
      k = 1;
    } else {
      k = 0;
    }
  }
  if (K) Pctl_KanjiCode(0);
}

// The rotation a text pass left is put back before the pass ends.
void EndTextPass() {
  if (W().text_rotation != 0) Pctl_Rotate(0);
  W().text_rotation = 0;
}

// Text and fText records share their layout up to the text (engine/tables.h).
template <class R>
void OneText(const R& r, bool is_ftext, int index, int angle) {
  const std::string text = PrintableText(std::string_view(r.Text, strnlen(r.Text, sizeof r.Text)));
  const Cell cell =
      ChooseCell(text, r.Size, r.TateBaiNum, r.TateBaiDen, r.YokoBaiNum, r.YokoBaiDen, false);
  TextObject o;
  o.x = r.X, o.y = r.Y, o.vertical = r.Direction != 0, o.angle = angle, o.suffix_d = r.Bold != 0;
  int length = Dots(o.vertical ? r.EndPos - r.Y : r.EndPos - r.X);
  if (cell.font[0] == '2' && cell.font[1] == '0') length /= 4;
  int adv1 = 0, adv2 = 0;
  Advances(cell, o, &adv1, &adv2);
  int e = 0, f = 0;
  engine::GetTextMojikanPitch(is_ftext, index, text.c_str(), length, adv1, adv2, adv2, &e, &f);
  if (e < 0) e = f = 0;
  PutSatoText(o, cell, e, f, text, Dots(AdjustX()), Dots(AdjustY()));
}

}  // namespace

void Write_TextSATO() {
  const engine::Table<engine::TextRecord>& t = engine::Tables().text;
  W().text_rotation = 0;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::TextRecord& r = t.rec[i];
    if (!engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    OpenBlock();
    OneText(r, false, i, r.Rotation);
  }
  EndTextPass();
}

void Form_Write_TextSATO() {
  const engine::Table<engine::FTextRecord>& t = engine::Tables().ftext;
  W().text_rotation = 0;
  for (int i = 0; t.rec && i < t.count; ++i) {
    OpenBlock();
    OneText(t.rec[i], true, i, t.rec[i].Rotation);
  }
  EndTextPass();
}

void D_FieldSubSATO(int field, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (field < 0 || field >= t.field.count || !t.field.rec) return;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total || !st.pFieldBuff[slot] ||
      !st.pFieldBuff[slot]->str)
    return;
  const engine::FieldRecord& r = t.field.rec[field];
  OpenBlock();
  // The slot stays as it is: a copy is cut (at a character boundary) and cleaned.
  std::string text = PrintableText(wc::CutFieldText(st.pFieldBuff[slot]->str));
  W().text_rotation = 0;
  const Cell cell = ChooseCell(text, r.Size, r.TateBaiNum, r.TateBaiDen, r.YokoBaiNum, r.YokoBaiDen,
                               r.HanZen == 1);
  TextObject o;
  o.x = r.X, o.y = r.Y, o.vertical = r.Direction != 0, o.angle = r.Rotation,
  o.suffix_d = r.Bold != 0;
  int length = Dots(o.vertical ? r.EndPos - r.Y : r.EndPos - r.X);
  if (cell.font[0] == '2' && cell.font[1] == '0') length /= 4;
  int adv1 = 0, adv2 = 0;
  Advances(cell, o, &adv1, &adv2);
  int e = 0, f = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, length, adv1, adv2, cell.l, &e, &f, &ox,
                               &oy);
  if (e < 0) e = f = 0;
  engine::MaskFieldText(r, &text, adv1, adv2, e, f);
  int x0 = Dots(AdjustX()) + ox, y0 = Dots(AdjustY()) + oy;
  if (r.RpCnt > 0)
    (r.RepeatDir ? y0 : x0) +=
        Dots(r.RepeatPitch) * repeat + Dots(engine::ScaleByFieldRatio(r, repeat));
  PutSatoText(o, cell, e, f, PrintableText(text), x0, y0);
  EndTextPass();
}

}  // namespace sato

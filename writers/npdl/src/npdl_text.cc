// Texts and fields of the NPDL writer. Page texts and fields go through one text core that
// places every character itself (rotation, vertical writing, half-width scaling, pitch with a
// carried fraction, Courier, skipped blanks, user-defined characters as rasters); form texts
// are printed in the printer's text mode at 1/240 inch inside the form registration.
//
// Texts are cut on a copy at 512 bytes, at a character boundary, and no byte below 0x20 and
// no 0x7F is ever sent as a character: they advance like a blank.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/field_output.h"
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "engine/text_placement.h"
#include "npdl_internal.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/char_pitch.h"
#include "writercommon/field_text.h"
#include "writercommon/zen_forms.h"

namespace npdl {
namespace {

// Turns the form's text records and the running field buffers into character commands for the
// printer. The printing entry points all copy a record into an Item and derive cell sizes, pitch
// and the bottom edge of the first cell. Page texts, fields and mfields then send every attribute
// anew and share TextStringOutNPDL, which positions in 1/400 inch and takes X and Y as arguments.
// Form texts send only attributes that differ from the cache, and FTextStringOutNPDL starts from
// the position FTextMoveTo left in WriterState. ReadTextSettings must have run before a text core
// reads the settings, so both call it first.
enum Kind { kText = 0, kField = 1, kFText = 2, kMField = 3 };

// The attributes of a Text, Field or mField the text core reads.
struct Item {
  // V is 1 for vertical writing and A the rotation in degrees. vn/vd scales the height and hn/hd
  // the width: 2/1 and 1/1 give a character twice as high. DB is recomputed from the string for
  // page texts.
  int V = 0, A = 0, vn = 1, vd = 1, hn = 1, hd = 1, K = 0, DB = 0, B = 0, CF = 0, TF = 0;
  int D[7] = {};
  int bold = 0, bright = 0, logic = 0, OM = 0;
  // The end is measured along the writing direction, so the room for the text is end - y when V is
  // set and end - x otherwise.
  int x = 0, y = 0, end = 0;
};

// A record with no ratio has a zero denominator; taking it as 1 keeps the cell size divisions
// defined.
int Den(int d) { return d == 0 ? 1 : d; }

template <class R>
void Common(const R& r, Item* o) {
  o->V = r.Direction, o->A = r.Rotation;
  o->vn = r.TateBaiNum, o->vd = Den(r.TateBaiDen), o->hn = r.YokoBaiNum, o->hd = Den(r.YokoBaiDen);
  o->B = r.Size, o->CF = r.HanFont, o->TF = r.ZenFont;
  o->bold = r.Bold, o->bright = r.Meido;
  o->x = r.X, o->y = r.Y, o->end = r.EndPos;
}

// The seven decorations are the seven style switches from Bold on: Bold, Italic, OutLine,
// Shadow and the three flags the record keeps after Shadow (Text and fText Spare18-20, Field
// and mField Spare21-23), as the RPDL writer reads them. The first, Bold, is also the bold
// option of user-defined characters.
template <class R>
void Decorations(const R& r, int s1, int s2, int s3, Item* o) {
  const int d[7] = {r.Bold, r.Italic, r.OutLine, r.Shadow, s1, s2, s3};
  std::copy(d, d + 7, o->D);
}

// Field and mField share their format block; the drawing logic is the first kept number
// after the size (Field token 14; a Text's token 11).
template <class R>
void FieldItem(const R& r, Item* o) {
  Common(r, o);
  Decorations(r, r.Spare21, r.Spare22, r.Spare23, o);
  o->K = r.Hensyu, o->DB = r.HanZen, o->logic = r.Spare14;
}

bool ItemOf(int kind, int index, Item* o) {
  return engine::VisitTextObject(kind, index, [o](const auto& r) {
    using R = std::decay_t<decltype(r)>;
    // Only Field and mField records have Hensyu, so its presence picks the branch at compile time
    // and each branch may name members the other record types lack.
    if constexpr (requires { r.Hensyu; }) {
      FieldItem(r, o);
    } else {
      Common(r, o);
      Decorations(r, r.Spare18, r.Spare19, r.Spare20, o);
      // The form reader leaves Spare24 0 (a Text line's token 24 is not read), so forms
      // print character by character; the one-pass output is for records that set it.
      if constexpr (std::is_same_v<R, engine::TextRecord>) o->logic = r.Spare11, o->OM = r.Spare24;
    }
  });
}

bool Lead(unsigned char c) { return plat::IsLeadByte(c); }
// A byte that is sent as a character: never a control byte or DEL.
bool Printable(int c) { return c >= 0x20 && c != 0x7F; }

// Half-width kana (0xA1 to 0xDF) and ASCII have separate conversions; either result is one 16-bit
// code, sent high byte first.
void PutZen(int c) {
  const int zen = c >= 0xA1 && c <= 0xDF ? engine::HanKanaToZen(c) : wc::AsciiToZen(c);
  engine::EscBuffPutJis(zen >> 8, zen & 0xFF);
}

const char* CourierName(int value) {
  static const char* const kNames[5] = {"1-000", "1-001", "1-002", "1-003", "1-004"};
  // A setting outside 0 to 4 falls back to the third name, the same one the default setting of 2
  // selects.
  return kNames[value >= 0 && value <= 4 ? value : 2];
}

// Size and ratio of a single-byte character turned by 90 or 270 degrees.
void HalfWidthScaling(int B, int vn, int vd, int hn, int hd) {
  Pctl_POINT(B / 2);
  // When the width ratio is twice the height ratio, as with 2/1 over 1/1, the half-width cell has
  // become square, so the full-width form fits it by size alone and needs no stretching.
  if (static_cast<double>(hn) / hd / (static_cast<double>(vn) / vd) == 2.0) {
    Pctl_POINT(B * (vn / vd));
    Pctl_BAI(1, 1, 1, 1);
    return;
  }
  struct Row {
    int vn, vd, hn, hd, size_x2, a, b, c, d;  // size in half B
  };
  // The first four numbers are the item's ratios, then come the size code and the ratio to send.
  // For B = 120, ratios 1/1 and 1/2 pick size 30 with 1/1 and 4/1: a glyph 30 by 120, the turned
  // cell of a half-width character at half width.
  static const Row kRows[] = {
      {1, 2, 1, 2, -4, 1, 1, 2, 1}, {1, 1, 1, 2, -4, 1, 1, 4, 1}, {1, 1, 1, 1, 1, 1, 1, 2, 1},
      {1, 1, 3, 1, 1, 3, 1, 2, 1},  {1, 1, 4, 1, 2, 2, 1, 1, 1},  {1, 1, 6, 1, 2, 3, 1, 1, 1},
      {1, 1, 8, 1, 2, 4, 1, 1, 1},  {2, 1, 1, 1, 1, 1, 1, 4, 1},  {2, 1, 2, 1, 2, 1, 1, 2, 1},
      {2, 1, 3, 1, 1, 3, 1, 4, 1},  {2, 1, 6, 1, 2, 3, 1, 2, 1},  {2, 1, 8, 1, 2, 4, 1, 2, 1},
      {3, 1, 1, 1, 1, 1, 1, 6, 1},  {3, 1, 2, 1, 2, 1, 1, 3, 1},  {3, 1, 3, 1, 1, 3, 1, 6, 1},
      {3, 1, 4, 1, 2, 2, 1, 3, 1},  {3, 1, 8, 1, 2, 4, 1, 3, 1},  {4, 1, 1, 1, 1, 1, 1, 8, 1},
      {4, 1, 2, 1, 2, 1, 1, 4, 1},  {4, 1, 3, 1, 1, 3, 1, 8, 1},  {4, 1, 4, 1, 2, 2, 1, 4, 1},
      {4, 1, 6, 1, 2, 3, 1, 4, 1},  {6, 1, 1, 1, 1, 1, 1, 8, 1},  {6, 1, 2, 1, 2, 1, 1, 6, 1},
      {6, 1, 3, 1, 3, 1, 1, 4, 1},  {6, 1, 4, 1, 4, 1, 1, 3, 1},  {6, 1, 6, 1, 2, 3, 1, 6, 1},
      {6, 1, 8, 1, 2, 4, 1, 6, 1},  {8, 1, 1, 1, 1, 1, 1, 8, 1},  {8, 1, 2, 1, 2, 1, 1, 8, 1},
      {8, 1, 3, 1, 3, 1, 1, 4, 1},  {8, 1, 4, 1, 4, 1, 1, 4, 1},  {8, 1, 6, 1, 2, 3, 1, 6, 1},
      {8, 1, 8, 1, 8, 1, 1, 2, 1},
  };
  // Rows match on the exact numbers, not on the value: 2/2 is not found as 1/1.
  for (const Row& r : kRows) {
    if (r.vn != vn || r.vd != vd || r.hn != hn || r.hd != hd) continue;
    // size_x2: -4 is B / 4, 1 is B / 2, 2 is B, 3 is 1.5 B, 4 is 2 B, 8 is 4 B.
    int size = B;
    switch (r.size_x2) {
      case -4: size = B / 4; break;
      case 1: size = B / 2; break;
      case 3: size = static_cast<int>(1.5 * B); break;
      case 4: size = 2 * B; break;
      case 8: size = 4 * B; break;
      default: break;
    }
    Pctl_POINT(size);
    Pctl_BAI(r.a, r.b, r.c, r.d);
    return;
  }
  // A ratio outside the table prints unscaled at the item's own size.
  Pctl_POINT(B);
  Pctl_BAI(1, 1, 1, 1);
}

// Sends everything without consulting or updating the attribute cache, so it does not depend on
// what the previous text or field left behind.
void FieldAttrNPDL(const Item& o) {
  Pctl_SYOTAI(o.TF, o.CF);
  Pctl_POINT(o.B);
  // Brightness 100 overrides the record's own drawing logic with 1, the value D_FieldEndNPDL also
  // restores.
  Pctl_LOG(o.bright == 100 ? 1 : o.logic);
  Pctl_ACCENT(o.bold);
  Pctl_BRIGHT(o.bright);
  Pctl_DEC(0, o.D[0], o.D[1], o.D[2], o.D[3], o.D[4], o.D[5], o.D[6]);
}

void TextAttrResetNPDL() { D_FieldEndNPDL(); }

std::string CutCopy(const char* s, size_t room) {
  if (!s) return "";
  // The length search is bounded by the record's array as well as the text limit, so a text that
  // fills its array without a closing zero byte is not read past its end.
  return wc::CutFieldText(std::string_view(s, strnlen(s, std::min(room, wc::kFieldTextMax + 1))));
}

// X is the left and Y the bottom edge of the first cell; P1 is the whole extra pitch and P2 its
// fraction. The string is classified first, then either handed to the printer in one run or placed
// character by character. Vertical fields pass ht as hw.
void TextStringOutNPDL(int kind, int index, int X, int Y, int hw, int fw, int ht, int P1, int P2,
                       const std::string& text, int sv, int sh, int em) {
  Item o;
  if (!ItemOf(kind, index, &o)) return;
  ReadTextSettings();
  const WriterState& w = W();
  const bool ibm = w.use_ibm_ext != 0, ignore = w.ignore_space != 0;
  bool any_lead = false, any_single = false, any_gaiji = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no partner and counts as a single byte, here and in the
    // output loop.
    if (Lead(c) && i + 1 < text.size()) {
      any_lead = true;
      if (IsUserDefined(c) || (ibm && ((c >= 0xED && c <= 0xEF) || (c >= 0xFA && c <= 0xFC))))
        any_gaiji = true;
      ++i;
    } else {
      any_single = true;
    }
  }
  // Page texts have no HanZen value, so a string with any double-byte character turns on the
  // centring of its half-width ones.
  if (kind == kText) o.DB = any_lead ? 1 : 0;
  int ox = 0, oxr = 0, oy = 0, T = 0;
  // A turned glyph extends from its position in another direction, so the start moves to the
  // corner from which it covers the same cell. At 180 degrees with fw 48 and ht 50 that is 48
  // right and 50 up. T marks the quarter turns.
  switch (o.A) {
    case 90: ox = fw / 2, oxr = fw, T = 1; break;
    case 180: ox = hw, oxr = fw, oy = -ht; break;
    case 270: oy = -ht, T = 1; break;
    default: break;
  }
  const bool vertical = o.V == 1;
  // A full-width character spans two half-width columns and takes the pitch twice: with P1 = 3 it
  // advances fw + 6, just as two single bytes advance 2 * (hw + 3). Vertical writing and K = 4
  // count one pitch per character.
  const int FP = vertical ? P1 : (o.K == 4 ? P1 : 2 * P1);
  const int FF = vertical ? P2 : (o.K == 4 ? P2 : 2 * P2);
  // One pass: the printer lays out a plain upright run itself.
  if (o.OM == 1 && !any_gaiji && !(any_lead && any_single) && o.V == 0 && o.A == 0 && em >= 40 &&
      P1 == 0 && o.CF == 0 && o.vn == o.vd) {
    // Strings mixing single and double bytes do not get here, so the loop can rely on one kind
    // throughout.
    Pctl_ALADOF();
    Pctl_POS(X + oxr, Y + oy);
    Pctl_CPYPOS('B', 'A');
    Pctl_POINT(o.B);
    Pctl_KYOKO();
    Pctl_BAI(o.hn, o.hd, o.vn, o.vd);
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (any_lead && i + 1 < text.size()) {
        engine::EscBuffPutJis(c, static_cast<unsigned char>(text[i + 1]));
        ++i;
      } else {
        // The printer advances by itself in this mode, so a control byte must become a blank;
        // dropping it would pull the rest of the run to the left.
        engine::EscBuffPutWord(Printable(c) ? c : ' ');
      }
    }
    Pctl_CR();
    Pctl_ALADOF();
    return;
  }
  int B = o.B, vn = o.vn, vd = o.vd, hn = o.hn, hd = o.hd;
  const int cm = o.CF == 1 ? CourierModeNPDL(text) : -1;
  if (cm == 4) {
    // Courier setting 4 prints at a fixed size of 120 with no scaling, while hw, fw and ht keep
    // the record's values so the advance is unchanged. Y moves up so the tops still line up: with
    // ht 100 and sv 67 it rises by 33.
    B = 120, vn = vd = hn = hd = 1;
    em = engine::ConvFormTo400(120, 1);
    sv = sh = em;
    Y -= ht - sv;
  }
  // Read after CourierModeNPDL, which stores the setting in courier_value.
  const int cv = W().courier_value;
  // Denominators are never 0 here, so the zeros match no real ratio and the first comparison
  // always sends one.
  int last[4] = {0, 0, 0, 0}, last_point = B;
  wc::PitchCarry pc;
  bool run = false;
  // For a character on its side the two ratios trade places: 2/1 and 1/1 go out as 1/1 and 2/1.
  // That branch sends every time because HalfWidthScaling sends ratios of its own without
  // recording them in last.
  auto ratio = [&](int swap, int angle_item) {
    if (swap == 0 && angle_item != 90 && angle_item != 270) {
      const int r[4] = {vn, vd, hn, hd};
      if (!std::equal(r, r + 4, last)) Pctl_BAI(vn, vd, hn, hd), std::copy(r, r + 4, last);
    } else {
      Pctl_BAI(hn, hd, vn, vd);
      const int r[4] = {hn, hd, vn, vd};
      std::copy(r, r + 4, last);
    }
  };
  auto point = [&](int size) { Pctl_POINT(size), last_point = size; };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (Lead(c) && i + 1 < text.size()) {
      const unsigned char t2 = static_cast<unsigned char>(text[i + 1]);
      i += 2;
      bool turned_by_table = false;
      // A full-width blank (0x8140) is only skipped as output; the position still advances below,
      // and the next character sends its own position.
      if (!(c == 0x81 && t2 == 0x40 && ignore)) {
        int found = 0, angle = 0, dx = 0, dy = 0, swap = 0;
        if (vertical && IsTateRotatedJis(c, t2)) {
          Pctl_KTATE();
          found = 1, turned_by_table = true;
          struct RotRow {
            int item, ch, xf, yf;
          };
          // The sent angle is the item's rotation less 90 degrees, and the factors pick the
          // matching corner as ox and oy do above: an upright item sends 270 and starts one ht
          // higher.
          static const RotRow kRot[4] = {{0, 270, 0, -1}, {90, 0, 0, 0}, {180, 90, 1, 0},
                                         {270, 180, 1, -1}};
          for (const RotRow& r : kRot)
            if (r.item == o.A) dx = fw * r.xf, dy = ht * r.yf, angle = r.ch;
        } else {
          found = engine::GetTateCharRotate(kind, index, &angle, &dx, &dy, &swap, fw, ht, c, t2);
        }
        ratio(swap, o.A);
        if (found)
          Pctl_POS(X + dx, Y + dy), Pctl_ALADON(0, o.V, angle);
        else
          Pctl_POS(X + oxr, Y + oy), Pctl_ALADON(0, o.V, o.A);
        point(B);
        const bool gaiji =
            IsUserDefined(c) || (ibm && ((c >= 0xED && c <= 0xEF) || (c >= 0xFA && c <= 0xFC)));
        if (gaiji) {
          // The raster is placed as an image, so character placement is switched off first; the
          // next character that is sent turns it on again.
          Pctl_ALADOF();
          // The raster fills the character's cell: left at X, top one height above the baseline.
          GaijiOutNPDL(X, Y - ht, sv, sh, c * 256 + t2, em, 1, o.TF, o.D[0]);
        } else {
          engine::EscBuffPutJis(c, t2);
        }
      }
      (vertical ? Y : X) += (vertical ? ht : fw) + FP + pc.carry;
      // The fraction is added after the move, so a carry it produces shifts the following
      // character, not this one.
      pc.Add(FF, 2);
      if (turned_by_table) Pctl_KYOKO();
      // A double-byte character ends a Courier run, so the next single byte selects the Courier
      // font and size again.
      run = false;
      continue;
    }
    ++i;
    const bool is_last = i >= text.size();
    const bool blank = c == ' ' || !Printable(c);
    // Control bytes are never sent. Spaces are dropped only when blanks are ignored and the font
    // is not Courier. Either way the position advances.
    if (!(blank && (ignore || !Printable(c)) && (o.CF == 0 || !Printable(c)))) {
      int angle = 0, dx = 0, dy = 0, swap = 0;
      const int found = engine::GetTateCharRotate(kind, index, &angle, &dx, &dy, &swap, hw, ht, c, 0);
      ratio(swap, o.A);
      const int db = swap ? -1 : o.DB;
      if (!found) {
        if (o.A == 90 || o.A == 270) {
          HalfWidthScaling(B, vn, vd, hn, hd);
        } else {
          point(B);
          Pctl_BAI(vn / vd, 1, hn / hd, 1);
        }
        // HalfWidthScaling may have sent another size, but the Courier selection below must carry
        // the item's own.
        last_point = B;
        // In vertical writing a half-width character is centred in the full-width column: it is fw
        // / 2 wide, so it moves by fw / 4, or 12 for fw = 48. In horizontal writing V is 0 and the
        // term vanishes.
        Pctl_POS(X + ox + (o.V * db * fw) / 4, Y + oy);
        Pctl_ALADON(0, o.V, o.A);
      } else {
        if (o.CF == 0)
          Pctl_POS(X + dx + (o.V * db * fw) / 4, Y + dy);
        else
          Pctl_POS(X + dx + (o.V * db * hw) / 4, static_cast<int>(Y + dy / 1.5));
        Pctl_ALADON(0, o.V, angle);
      }
      // Upright single bytes go out as they are. On a quarter turn they go out in full-width form,
      // the one HalfWidthScaling's sizes and ratios are made for.
      if (o.CF == 0) {
        if (T == 0)
          engine::EscBuffPutWord(c);
        else
          PutZen(c);
      } else {
        // Only the first byte of a run selects the font. The whole run is shifted left by hw / 7,
        // 4 units for hw = 28, and up by ht / 15 in setting 4, so the position has to be sent
        // again.
        if (!run) {
          Pctl_PAIKA();
          FS(Fmt("07S1-%04d", last_point));
          FS(o.CF == 1 ? Fmt("06F%s", CourierName(cv)) : std::string("06F1-000"));
          X -= hw / 7;
          if (cv == 4) Y -= ht / 15;
          Pctl_POS(X + ox + (o.V * db * fw) / 4, Y + oy);
          run = true;
        }
        engine::EscBuffPutByte(c);
      }
    }
    if (is_last) {
      Pctl_KYOKO();
      break;
    }
    if (Lead(static_cast<unsigned char>(text[i]))) {
      Pctl_KYOKO();
      // Takes back the shift made at the start of the run, so the double-byte characters that
      // follow stand in their normal columns. A run that reaches the end of the string needs no
      // such step, as X and Y are local.
      if (run && o.CF != 0) {
        X += hw / 7;
        if (cv == 4) Y += ht / 15;
        Pctl_POS(X, Y);
        Pctl_ALADON(0, o.V, o.A);
      }
      run = false;
    }
    (vertical ? Y : X) += (vertical ? ht : hw) + P1 + pc.carry;
    pc.Add(P2, 1);
  }
  Pctl_ALADOF();
}

// --- Form texts, in the printer's text mode at 1/240 inch ------------------------------------

void FTextMoveTo(int x, int y) {
  Pctl_POS(x, y);
  Pctl_CPYPOS('B', 'A');
  WriterState& w = W();
  // The state must follow every move: FTextStringOutNPDL counts on from fx240, and a user-defined
  // character is placed from fy120.
  w.fx = x, w.fy = y, w.fx240 = engine::Conv400To240(x), w.fy120 = engine::Conv400To120(y);
}

void FTextPosReset() {
  Pctl_POS(0, 0);
  Pctl_CPYPOS('B', 'A');
  WriterState& w = W();
  w.fx = w.fy = w.fx240 = w.fy120 = 0;
}

// Tracks only the horizontal position, in 1/240 inch like its size arguments; the line stays where
// FTextMoveTo put it. S collects the pitch fraction in 1/100000 of a unit.
void FTextStringOutNPDL(int hw, int fw, int P1, int P2, const std::string& text, int sv, int sh,
                        int em, int courier, int size, int typeface, int d1) {
  ReadTextSettings();
  WriterState& w = W();
  const bool ibm = w.use_ibm_ext != 0, ignore = w.ignore_space != 0;
  int X = w.fx240, S = 0;
  // Characters smaller than 24 units start further left by half of what they lack: em 16 with sh
  // 16 gives -4 for a full-width and -2 for a half-width character. The max guards the division
  // when em is 0.
  const int ok = em < 24 ? -((24 - em) / 2 * (sh / std::max(em, 1))) : 0;
  const int os = em < 24 ? -(((12 - em / 2) / 2) * (sh / std::max(em, 1))) : 0;
  bool run = false;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (Lead(c) && i + 1 < text.size()) {
      const unsigned char t2 = static_cast<unsigned char>(text[i + 1]);
      i += 2;
      const bool last = i >= text.size();
      if (!(c == 0x81 && t2 == 0x40 && ignore)) {
        const bool gaiji =
            IsUserDefined(c) || (ibm && ((c >= 0xED && c <= 0xEF) || (c >= 0xFA && c <= 0xFC)));
        if (gaiji) {
          GaijiOutNPDL(X, w.fy120, Conv240To400(sv), Conv240To400(sh), c * 256 + t2,
                       Conv240To400(em), 0, typeface, d1);
        } else {
          if (em < 24) Pctl_CR(), Pctl_HPOS_TEXT(X + ok);
          engine::EscBuffPutJis(c, t2);
        }
      }
      if (P1 < 0 || fw < 24) Pctl_CR();
      if (!last) {
        X += fw + 2 * P1;
        S += 2 * P2;
        // Two fractions are added per full-width character, so up to two units can carry. With P2
        // = 75000, S reaches 150000, adding 1 and leaving 50000; the next step reaches 200000,
        // adding 2 and leaving 0.
        if (S > 199999) X += 2, S -= 200000;
        else if (S > 99999) X += 1, S -= 100000;
        // Small characters are not moved here because they send their shifted position right
        // before they print.
        if (em >= 24) Pctl_HPOS_TEXT(X);
      }
      run = false;
      continue;
    }
    ++i;
    const bool last = i >= text.size();
    const bool skip = !Printable(c) || (c == ' ' && ignore && courier == 0);
    if (!skip) {
      if (courier == 0) {
        if (em / 2 < 12) Pctl_CR(), Pctl_HPOS_TEXT(X + os);
        engine::EscBuffPutWord(c);
      } else {
        if (!run) {
          Pctl_PAIKA();
          FS(Fmt("07S1-%04d", size));
          FS(courier == 1 ? Fmt("06F%s", CourierName(w.courier_value)) : std::string("06F1-000"));
          X -= engine::Conv400To240(hw / 7);
          Pctl_HPOS_TEXT(X);
          // Setting 4 lowers or raises the run through this command, so each way out of the run
          // sets it back to 0.
          if (w.courier_value == 4) Pctl_FS_t(sv / 15);
          run = true;
        }
        engine::EscBuffPutByte(c);
        Pctl_CR();
      }
    }
    if (P1 < 0 || hw < 12) Pctl_CR();
    if (last) {
      Pctl_KYOKO();
      Pctl_FS_t(0);
      break;
    }
    if (Lead(static_cast<unsigned char>(text[i]))) {
      Pctl_KYOKO();
      X += engine::Conv400To240(hw / 8);
      Pctl_HPOS_TEXT(X);
      Pctl_FS_t(0);
      run = false;
    }
    X += hw + P1;
    S += P2;
    // One fraction is added per single byte, so with P2 below 100000 at most one unit carries.
    if (S > 99999) X += 1, S -= 100000;
    if (courier != 0 || em / 2 >= 12) Pctl_HPOS_TEXT(X);
  }
  Pctl_CR();
}

// Sends only what differs from the cache, which therefore has to match the printer: code that
// sends one of these commands between form texts must update the cache or clear it.
void FTextAttrNPDL(const Item& o) {
  AttrCache& c = W().cache;
  if (o.TF != c.typeface || o.CF != c.courier) {
    Pctl_SYOTAI(o.TF, o.CF);
    c.typeface = o.TF, c.courier = o.CF;
  }
  if (o.B != c.size) Pctl_POINT(o.B), c.size = o.B;
  if (o.bright != c.bright) Pctl_BRIGHT(o.bright), c.bright = o.bright;
  if (o.bold != c.bold) Pctl_ACCENT(o.bold), c.bold = o.bold;
  const int r[4] = {o.vn, o.vd, o.hn, o.hd};
  if (!std::equal(r, r + 4, c.ratio)) {
    Pctl_BAI(o.vn, o.vd, o.hn, o.hd);
    std::copy(r, r + 4, c.ratio);
  }
  if (!std::equal(o.D, o.D + 7, c.dec)) {
    Pctl_DEC(0, o.D[0], o.D[1], o.D[2], o.D[3], o.D[4], o.D[5], o.D[6]);
    std::copy(o.D, o.D + 7, c.dec);
  }
}

}  // namespace

void ReadTextSettings() {
  WriterState& w = W();
  // use_ibm_ext doubles as the mark that the settings were read; ResetNpdlWriter puts it back to
  // -1, and the next text reads the profile again.
  if (w.use_ibm_ext >= 0) return;
  w.use_ibm_ext = plat::GetProfileInt("QZREPORT.INI", "NPDL2", "UseIbmExt", 0);
  w.ignore_space = plat::GetProfileInt("QZREPORT.INI", "NPDL2", "IgnoreSpace", 1);
  w.courier_setting = plat::GetProfileInt("QZREPORT.INI", "NPDL2", "Courier", 2);
}

bool IsUserDefined(int lead) { return lead >= 0xF0 && lead <= 0xF9; }

// Returns -1 for a text without single bytes, since Courier applies to nothing in it, and then
// leaves courier_value alone. Otherwise it stores the setting there for the text cores.
int CourierModeNPDL(const std::string& text) {
  ReadTextSettings();
  bool single = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size())
      ++i;
    else
      single = true;
  }
  if (!single) return -1;
  W().courier_value = W().courier_setting;
  return W().courier_setting;
}

bool IsTateRotatedJis(int lead, int trail) {
  static const int kCodes[] = {0x2122, 0x2123, 0x213C, 0x2141, 0x2421, 0x2423, 0x2425, 0x2427,
                               0x2429, 0x2443, 0x2463, 0x2465, 0x2467, 0x246E, 0x2521, 0x2523,
                               0x2525, 0x2527, 0x2529, 0x2543, 0x2563, 0x2565, 0x2567, 0x256E,
                               0x2575, 0x2576};
  const int jis = plat::SjisToJis(lead, trail);
  // These bounds are the first and last entries of the list. A code added outside them is never
  // found unless the bounds are widened too.
  if (jis < 0x2122 || jis > 0x2576) return false;
  if (jis >= 0x214A && jis <= 0x215B) return true;
  return std::find(std::begin(kCodes), std::end(kCodes), jis) != std::end(kCodes);
}

// With in400 set to 1, x and y are the raster's top left corner in 1/400 inch. Otherwise x is in
// 1/240 and y in 1/120 inch at the bottom of the character, and both are converted and y raised by
// em.
void GaijiOutNPDL(int x, int y, int sv, int sh, int code, int em, int in400, int typeface,
                  int d1) {
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0, status = 0;
  void* block =
      engine::RenderGaijiGlyph(sv, sh, code, &bits, &row_bytes, &rows, &bytes, &status, typeface, d1);
  // A glyph that cannot be rendered prints nothing; the block is released on this path as well as
  // after output.
  if (!block || !bits || status != 0 || row_bytes <= 0 || rows <= 0) {
    engine::GMemFree(block);
    return;
  }
  if (in400 != 1) x = Conv240To400(x), y = Conv120To400(y) - em;
  // The command announces the exact number of raster bytes that follow: 6 bytes per row and 48
  // rows make a width of 48 dots and a length of 288. The rows sent next must add up to that
  // length.
  Send(Fmt("%ce%d,%d.%ci%d,%d,0,1/1,1/1,%ld,400.", kFS, x, y, kFS, row_bytes * 8, rows,
           static_cast<long>(row_bytes) * rows));
  for (int r = 0; r < rows; ++r) Bytes(bits + static_cast<size_t>(r) * row_bytes, row_bytes);
  engine::GMemFree(block);
}

int TextsOutNPDL() {
  const engine::EngineTables& t = engine::Tables();
  if (!t.text.rec || t.text.count <= 0) return -1;
  Pctl_KYOKO();
  for (int i = 0; i < t.text.count; ++i) {
    const engine::TextRecord& r = t.text.rec[i];
    if (!r.Printable || !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    Item o;
    ItemOf(kText, i, &o);
    FieldAttrNPDL(o);
    // The full width is taken as twice the rounded half width, not from em, so double-byte
    // characters stay aligned with pairs of single bytes. Multiplying before dividing keeps ratios
    // such as 3/2 exact until the last step: 33 becomes 49.
    const int hw = engine::ConvFormTo400(o.B, 0) * o.hn / o.hd, fw = 2 * hw;
    const int em = engine::ConvFormTo400(o.B, 1);
    const int ht = em * o.vn / o.vd;
    const std::string text = CutCopy(r.Text, sizeof r.Text);
    int p1 = 0, p2 = 0;
    engine::GetTextMojikanPitch(false, i, text.c_str(), o.V ? o.end - o.y : o.end - o.x, hw, fw, ht,
                                &p1, &p2);
    TextStringOutNPDL(kText, i, o.x + t.page.AdjustX, o.y + ht + t.page.AdjustY, hw, fw, ht, p1,
                      p2, text, em * o.vn / o.vd, em * o.hn / o.hd, em);
  }
  TextAttrResetNPDL();
  return 0;
}

void D_FieldBeginNPDL() { Pctl_KYOKO(); }

// Also closes the page texts through TextAttrResetNPDL, so texts and fields leave the printer with
// the same attributes.
void D_FieldEndNPDL() {
  Pctl_LOG(1);
  Pctl_ACCENT(0);
  Pctl_SYOTAI(0, 0);
  Pctl_DEC(1, 0, 0, 0, 0, 0, 0, 0);
  Pctl_ALADOF();
  Pctl_PAIKA();
}

void D_FieldSubNPDL(int field, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  Item o;
  if (!ItemOf(kField, field, &o)) return;
  // A slot outside the buffers, or one without a buffer, prints nothing.
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total || !st.pFieldBuff[slot]) return;
  const engine::FieldRecord& f = t.field.rec[field];
  std::string text = CutCopy(st.pFieldBuff[slot]->str, wc::kFieldTextMax + 1);
  FieldAttrNPDL(o);
  int hw = engine::ConvFormTo400(o.B, 0) * o.hn / o.hd;
  const int fw = 2 * hw, em = engine::ConvFormTo400(o.B, 1), ht = em * o.vn / o.vd;
  int length = o.end - o.x;
  // Vertical characters advance by their height, so the height stands in for the half width. fw
  // was computed before and keeps the real column width.
  if (o.V) hw = ht, length = o.end - o.y;
  int p1 = 0, p2 = 0, dx = 0, dy = 0;
  // The pitch calculation and the masking both receive the text by pointer and may change it, so
  // the string is printed only after both.
  engine::GetFieldMojikanPitch(false, field, slot, &text, length, hw, fw, ht, &p1, &p2, &dx, &dy);
  engine::MaskFieldText(f, &text, hw, fw, p1, p2);
  int X = o.x + dx + t.page.AdjustX + t.adjust_x;
  int Y = o.y + ht + dy + t.page.AdjustY + t.adjust_y;
  // Each repetition moves by the pitch along the repeat direction, plus a correction scaled from
  // the field's ratio; repetition 0 has no pitch offset.
  if (f.RpCnt > 0) (f.RepeatDir ? Y : X) += f.RepeatPitch * repeat + engine::ScaleByFieldRatio(f, repeat);
  TextStringOutNPDL(kField, field, X, Y, hw, fw, ht, p1, p2, text, em * o.vn / o.vd,
                    em * o.hn / o.hd, em);
}

// Follows the field path, but does no masking and adds no ratio correction to the repeat offset.
void D_MFieldSubNPDL(int mfield, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  Item o;
  if (!ItemOf(kMField, mfield, &o)) return;
  if (!st.mfield_buffers || slot < 0 || slot >= st.mfield_total) return;
  const engine::MFieldRecord& m = t.mfield.rec[mfield];
  std::string text = CutCopy(st.mfield_buffers[slot].str, wc::kFieldTextMax + 1);
  FieldAttrNPDL(o);
  int hw = engine::ConvFormTo400(o.B, 0) * o.hn / o.hd;
  const int fw = 2 * hw, em = engine::ConvFormTo400(o.B, 1), ht = em * o.vn / o.vd;
  int length = o.end - o.x;
  if (o.V) hw = ht, length = o.end - o.y;
  int p1 = 0, p2 = 0, dx = 0, dy = 0;
  engine::GetFieldMojikanPitch(true, mfield, slot, &text, length, hw, fw, ht, &p1, &p2, &dx, &dy);
  int X = o.x + dx + t.page.AdjustX + t.adjust_x;
  int Y = o.y + ht + dy + t.page.AdjustY + t.adjust_y;
  if (m.RpCnt > 0) (m.RepeatDir ? Y : X) += m.RepeatPitch * repeat;
  TextStringOutNPDL(kMField, mfield, X, Y, hw, fw, ht, p1, p2, text, em * o.vn / o.vd,
                    em * o.hn / o.hd, em);
}

void FTextsOutNPDL() {
  const engine::EngineTables& t = engine::Tables();
  if (!t.ftext.rec || t.ftext.count <= 0) return;
  Pctl_KYOKO();
  Pctl_LINE_PITCH(0);
  const int dx = t.page.AdjustX, dy = t.page.AdjustY;
  for (int i = 0; i < t.ftext.count; ++i) {
    const engine::FTextRecord& r = t.ftext.rec[i];
    Item o;
    ItemOf(kFText, i, &o);
    FTextAttrNPDL(o);
    // Cell sizes and pitch are in 1/240 inch because the text core counts in them, while
    // FTextMoveTo below takes 1/400 inch.
    const int hw = engine::ConvFormTo240(o.B, 0) * o.hn / o.hd, fw = 2 * hw;
    const int ht = engine::ConvFormTo240(o.B, 1) * o.vn / o.vd;
    const std::string text = CutCopy(r.Text, sizeof r.Text);
    int p1 = 0, p2 = 0;
    engine::GetTextMojikanPitch(true, i, text.c_str(), engine::Conv400To240(o.end - o.x), hw, fw,
                                ht, &p1, &p2);
    // The call is needed for every Courier text, not only for setting 4, because it also stores
    // the courier_value that FTextStringOutNPDL reads.
    if (o.CF == 1 && CourierModeNPDL(text) == 4) {
      // The cache holds what the printer has, so the next form text sends its own ratio.
      Pctl_BAI(1, 1, 1, 1);
      std::fill(std::begin(W().cache.ratio), std::end(W().cache.ratio), 1);
      FTextMoveTo(o.x + dx, o.y + dy + engine::ConvFormTo400(120, 1));
      FTextStringOutNPDL(hw, fw, p1, p2, text, 40, 40, 40, o.CF, 120, o.TF, o.D[0]);
      continue;
    }
    FTextMoveTo(o.x + dx, o.y + dy + engine::ConvFormTo400(o.B, 1) * o.vn / o.vd);
    const int e = engine::ConvFormTo240(o.B, 1);
    FTextStringOutNPDL(hw, fw, p1, p2, text, e * o.vn / o.vd, e * o.hn / o.hd, e, o.CF, o.B, o.TF,
                       o.D[0]);
    if (o.vn != o.vd) FTextPosReset();
  }
  // These closing commands bypass the cache; Page_OutNPDL clears it before the page's own output.
  Pctl_DEC(1, 0, 0, 0, 0, 0, 0, 0);
  Pctl_ACCENT(0);
  Pctl_PAIKA();
}

}  // namespace npdl

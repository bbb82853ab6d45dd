// Texts and fields of the FM-LBP writer: the per-object set-up through the cache (font,
// attributes, character size, rotation), the cell measures, and the text routine, which places
// every character itself with ECMA-48 positions, switches the one-byte and two-byte sets with
// ISO 2022 designations and writes vertically.
//
// Texts are cut on a copy at 512 bytes, at a character boundary, and no byte below 0x20 and no
// 0x7F is sent as a character (ESC or FS in data would be a command): a blank stands in its
// place. A size ratio with 0 in it counts as 1/1.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "abi/form_units.h"
#include "engine/field_output.h"
#include "engine/text_placement.h"
#include "fmlbp_internal.h"
#include "fmlbp_texts.h"
#include "platform/sjis.h"
#include "writercommon/field_text.h"
#include "writercommon/text_setup.h"

namespace fmlbp {
namespace {

// Turns text and field records into printer commands. Each record becomes an Item, whose set-up
// goes through the shared cache before its cells are measured, its character pitch is fetched and
// FmSetPos places the pen. FmTextOut then walks the bytes, sending each character and moving the
// pen in WriterState by cell, gap and carried fraction. The pen and the cache outlive an object,
// so the position must be set before FmTextOut runs, and the cache must match what the printer
// last received.
enum Kind { kText = 0, kField = 1, kFText = 2, kMField = 3 };

struct Item {
  wc::TextSetup setup;
  int vertical = 0, x = 0, y = 0, end = 0, hensyu = 0, bold = 0;
};

void Ratio(int* num, int* den) {
  if (*num == 0 || *den == 0) *num = *den = 1;
}

// Reads the members that text and field records share. The ratios must pass through Ratio before
// the percentages are worked out, or a zero denominator would divide by zero.
template <class R>
Item Common(const R& r) {
  Item o;
  wc::TextSetup& s = o.setup;
  s.typeface = r.ZenFont, s.ank = r.HanFont, s.size = r.Size, s.rotation = r.Rotation;
  s.vn = r.TateBaiNum, s.vd = r.TateBaiDen, s.hn = r.YokoBaiNum, s.hd = r.YokoBaiDen;
  Ratio(&s.vn, &s.vd);
  Ratio(&s.hn, &s.hd);
  // Whole percent, rounded down: 3/2 gives 150 and 1/3 gives 33. The cell measures use the
  // fractions themselves, so they don't inherit this rounding.
  s.vscale = s.vn * 100 / s.vd, s.hscale = s.hn * 100 / s.hd;
  o.vertical = r.Direction, o.x = r.X, o.y = r.Y, o.end = r.EndPos, o.bold = r.Bold;
  return o;
}

template <class R>
Item TextItem(const R& r) {
  Item o = Common(r);
  // The order matters: AttributeCommands reads bold at index 0 and italic at index 1. FieldItem
  // must keep the same order although its spare members have other names.
  const int d[8] = {r.Bold, r.Italic, r.OutLine, r.Shadow, r.Spare18, r.Spare19, r.Spare20, r.Meido};
  std::copy(d, d + 8, o.setup.dec);
  return o;
}

template <class R>
Item FieldItem(const R& r) {
  Item o = Common(r);
  const int d[8] = {r.Bold, r.Italic, r.OutLine, r.Shadow, r.Spare21, r.Spare22, r.Spare23, r.Meido};
  std::copy(d, d + 8, o.setup.dec);
  o.hensyu = r.Hensyu;
  return o;
}

void FontCommands(const wc::TextSetup& s) {
  Fs("&" + FsNumber(s.size, false) + FsNumber(s.size, true));
  Fs(s.typeface != 0 ? "(aq" : "(ap");
  Send(Fmt("%cQ1 |", kESC));
}

// The attribute reset, then bold and italic; the other six values have no command.
void AttributeCommands(const wc::TextSetup& s) {
  Send(Fmt("%c*p%c[0m", kFS, kESC));
  if (s.dec[0] != 0) Fs("*q");
  if (s.dec[1] != 0) Fs("*s");
}

void SizeCommands(const wc::TextSetup& s) {
  Fs("'" + FsNumber(s.vscale, false) + FsNumber(s.hscale, true));
  Send(Fmt("%c[100;%d B", kESC, s.hscale));
}

// The four callbacks are handed over with the shared cache, so any code that changes the printer's
// state directly must also correct the cache, as the end of FmTextOut does for rotation.
void SetUp(const Item& o) {
  static const wc::TextSetupCommands kCommands = {FontCommands, AttributeCommands, SizeCommands,
                                                  RotationCommand};
  wc::ApplyTextSetup(o.setup, &W().cache, kCommands);
}

struct Cells {
  int hw = 0, fw = 0, height = 0, extent = 0, glyph_h = 0, glyph_w = 0;
};

Cells FmCellMeasures(const Item& o) {
  const wc::TextSetup& s = o.setup;
  Cells c;
  const int full_size = engine::ConvFormTo400(s.size, 1);
  // Integer dots, rounded down: a half width of 25 at 3/2 gives 37. The full cell is then twice
  // that, 74, so two one-byte cells span exactly one two-byte cell.
  c.hw = engine::ConvFormTo400(s.size, 0) * s.hn / s.hd;
  c.fw = 2 * c.hw;
  c.height = s.vn * full_size / s.vd;
  // In vertical text a one-byte character advances by the full height, so hw is replaced, while fw
  // keeps the horizontal width worked out before. The extent runs from the start to EndPos along
  // the writing direction.
  if (o.vertical) {
    c.extent = o.end - o.y;
    c.hw = c.height;
  } else {
    c.extent = o.end - o.x;
  }
  c.glyph_h = full_size * s.vn / s.vd;
  c.glyph_w = full_size * s.hn / s.hd;
  return c;
}

bool Lead(unsigned char c) { return plat::IsLeadByte(c); }

struct TextArgs {
  Cells c;
  int e = 0, f = 0, kind = 0, index = 0;
  bool spread = false;
};

// The carry of a fraction sum (1/100000 dot): one dot, or two after a two-byte advance.
void Carry(int* pos, int* sum, bool two_byte) {
  // One branch at most runs: after a two-byte advance a sum of 250000 moves two dots and leaves
  // 50000, and 150000 moves one and also leaves 50000.
  if (two_byte && *sum > 199999) {
    *pos += 2, *sum -= 200000;
  } else if (*sum > 99999) {
    *pos += 1, *sum -= 100000;
  }
}

// ank 1 to 4 designates the two-byte set, any other value the one-byte set. FmTextOut sends this
// when a one-byte run ends, before a two-byte character or at the end of the text.
void Designation(int ank) { Esc(ank >= 1 && ank <= 4 ? "$@" : "(H"); }

void FmTextOut(const Item& o, const TextArgs& a, const std::string& text) {
  WriterState& w = W();
  const bool v = o.vertical == 1;
  const int ank = o.setup.ank, rotation = o.setup.rotation;
  const Cells& c = a.c;
  int sum = 0;
  // True while the one-byte set is still designated from the character before, so a run of
  // one-byte characters sends its designation once.
  bool one_byte = false;
  if (v) Send(Fmt("%cQ0 q", kESC));
  Send(Fmt("%cQ d", kESC));
  for (size_t i = 0; i < text.size();) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no trail byte and falls through to the one-byte path, so
    // text[i + 1] is never read past the end.
    if (Lead(ch) && i + 1 < text.size()) {
      const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
      i += 2;
      // Lead bytes 0xF0 to 0xF9 are user-defined characters, sent as rasters at the current
      // position. The pen still advances below even if GaijiOut draws nothing, so later characters
      // keep their places.
      if (ch >= 0xF0 && ch <= 0xF9) {
        GaijiOut(c.glyph_h, c.glyph_w, ch << 8 | trail, 0, 0);
      } else {
        Esc("$@");
        engine::EscBuffPutJis(ch, trail);
      }
      if (i >= text.size()) break;
      if (v) {
        w.y += a.e;
        sum += a.f;
        int carry = 0;
        Carry(&carry, &sum, true);
        w.y += c.height + carry;
        Vpa(w.y);
        Hpa(w.x);
      } else {
        // A two-byte character normally takes two gaps, one per half cell, but only one when
        // spread. With e = 3 and fw = 40 the pen moves 46 dots, or 43 when spread, before any
        // carry.
        w.x += a.spread ? a.e : 2 * a.e;
        sum += a.spread ? a.f : 2 * a.f;
        int carry = 0;
        Carry(&carry, &sum, true);
        w.x += c.fw + carry;
        Hpa(w.x);
      }
      continue;
    }
    ++i;
    const bool last = i >= text.size();
    int angle = 0, dx = 0, dy = 0, swapped = 0;
    bool listed = false;
    if (v) {
      // Asks whether this one-byte character needs special placing in vertical text. A listed
      // character is either rotated (angle not 0) or shifted by dx and dy, and whichever was done
      // is undone before the pen advances.
      listed = engine::GetTateCharRotate(a.kind, a.index, &angle, &dx, &dy, &swapped, c.hw,
                                         c.height, ch, 0) != 0;
      if (listed) {
        if (angle != 0)
          Fs("J");
        else
          FmSetPos(w.x + dx, w.y + dy);
      }
    }
    if (!one_byte) Esc("(H");
    engine::EscBuffPutByte(ch);
    // The last character needs no advance, and a shift is left as it is because the next object
    // sets its own position. A rotation is printer state, so it is put back here.
    if (last) {
      if (listed && angle != 0) RotationCommand(rotation);
      Designation(ank);
      break;
    }
    // The same test as at the head of the loop, so one_byte is false whenever the two-byte branch
    // is entered.
    const bool next_two_byte = Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    if (v) {
      if (listed) {
        if (angle != 0)
          RotationCommand(rotation);
        else
          FmSetPos(w.x - dx, w.y - dy);
      }
      w.y += a.e;
      sum += a.f;
      w.y += c.height;
      if (next_two_byte) {
        Hpa(w.x);
        Designation(ank);
      }
      one_byte = !next_two_byte;
      Carry(&w.y, &sum, false);
      Vpa(w.y);
      Hpa(w.x);
    } else {
      w.x += a.e;
      sum += a.f;
      w.x += c.hw;
      if (next_two_byte) Designation(ank);
      one_byte = !next_two_byte;
      Carry(&w.x, &sum, false);
      Hpa(w.x);
    }
  }
  engine::EscBuffPutByte(kCR);
  if (v) {
    Fs("K");
    // The printer's rotation is off now: the next object's own rotation is sent again.
    w.cache.rotation = 0;
  }
}

// A text object (page text or form text) at its place.
template <class R>
void OneText(const R& r, bool form, int index) {
  const std::string text = wc::SendableFieldText(r.Text, sizeof r.Text);
  // Returns before SetUp, so an empty text sends nothing and leaves the cache and pen alone.
  if (text.empty()) return;
  const Item o = TextItem(r);
  SetUp(o);
  TextArgs a;
  a.c = FmCellMeasures(o);
  a.kind = form ? kFText : kText, a.index = index;
  engine::GetTextMojikanPitch(form, index, text.c_str(), a.c.extent, a.c.hw, a.c.fw, a.c.height,
                              &a.e, &a.f);
  const engine::PageRecord& p = engine::Tables().page;
  FmSetPos(o.x + p.AdjustX, o.y + p.AdjustY);
  FmTextOut(o, a, text);
}

// A field or mField occurrence (multi true: mField kind 3, no masks), its repeat's offset
// along the repeat direction given.
template <class R>
void FieldOut(const R& f, bool multi, int index, int slot, const char* data, int repeat_offset) {
  const engine::EngineTables& t = engine::Tables();
  std::string text = wc::SendableFieldText(data, wc::kFieldTextMax + 1);
  const Item o = FieldItem(f);
  SetUp(o);
  TextArgs a;
  a.c = FmCellMeasures(o);
  a.kind = multi ? kMField : kField, a.index = index;
  int dx = 0, dy = 0;
  engine::GetFieldMojikanPitch(multi, index, slot, &text, a.c.extent, a.c.hw, a.c.fw, a.c.height,
                               &a.e, &a.f, &dx, &dy);
  // The pitch call gets the text by pointer and may rewrite it, so it is filtered again.
  text = wc::SendableFieldText(text.c_str(), text.size() + 1);
  a.spread = o.hensyu == 4;
  // Page and engine adjustments and the pitch call's own offset add up; the repeat offset then
  // goes to y when RepeatDir is set, otherwise to x.
  int x = o.x + t.page.AdjustX + t.adjust_x + dx;
  int y = o.y + t.page.AdjustY + t.adjust_y + dy;
  (f.RepeatDir ? y : x) += repeat_offset;
  FmSetPos(x, y);
  if constexpr (std::is_same_v<R, engine::FieldRecord>)
    engine::MaskFieldText(f, &text, a.c.hw, a.c.fw, a.e, a.f);
  FmTextOut(o, a, text);
}

}  // namespace

void TextsOut() {
  const auto& t = engine::Tables().text;
  for (int i = 0; t.rec && i < t.count; ++i) {
    // The table index i is passed on, not a count of printed texts, because the pitch and rotation
    // lookups use it to find the record.
    const engine::TextRecord& r = t.rec[i];
    if (!r.Printable || !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    OneText(r, false, i);
  }
}

// Form texts are printed without the Printable and part-mask tests that page texts go through.
void FTextsOut() {
  const auto& t = engine::Tables().ftext;
  for (int i = 0; t.rec && i < t.count; ++i) OneText(t.rec[i], true, i);
}

void D_FieldSubFMLBP(int field, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.field.rec || field < 0 || field >= t.field.count) return;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total || !st.pFieldBuff[slot]) return;
  const engine::FieldRecord& f = t.field.rec[field];
  // Name may fill its array without a terminator, so its length is bounded by the array size.
  engine::EngineLog(5, kLogField, std::string(f.Name, strnlen(f.Name, sizeof f.Name)).c_str(),
                    repeat);
  // Without repeats (RpCnt 0) the offset is 0 whatever repeat says. Otherwise a pitch of 50 at
  // repeat 2 gives 100, plus the ratio correction.
  const int offset = f.RpCnt != 0 ? f.RepeatPitch * repeat + engine::ScaleByFieldRatio(f, repeat) : 0;
  FieldOut(f, false, field, slot, st.pFieldBuff[slot]->str, offset);
}

void D_MFieldSubFMLBP(int mfield, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.mfield.rec || mfield < 0 || mfield >= t.mfield.count) return;
  if (!st.mfield_buffers || slot < 0 || slot >= st.mfield_total) return;
  const engine::MFieldRecord& f = t.mfield.rec[mfield];
  engine::EngineLog(5, kLogMField, std::string(f.Name, strnlen(f.Name, sizeof f.Name)).c_str(),
                    repeat);
  // The mField buffers are records rather than pointers, so the slot needs no null test, and the
  // repeat offset is the plain pitch times repeat, with no ratio correction.
  FieldOut(f, true, mfield, slot, st.mfield_buffers[slot].str, f.RpCnt != 0 ? f.RepeatPitch * repeat : 0);
}

}  // namespace fmlbp

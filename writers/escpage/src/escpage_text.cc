// Texts, fields and user-defined characters of the ESC/Page writer. Every text object ends in
// the one string writer PutTextESCPAGE, which places each character by absolute position,
// sets its size, rotation, typeface and character set, sends it as JIS bytes, and draws
// user-defined and IBM-extension characters as glyph images.
//
// Field texts are cut on a copy, at a character boundary; glyph rows go out from the glyph's
// own block; no byte below 0x20 and no 0x7F is ever sent as text (they advance like a blank).
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/field_output.h"
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "engine/text_placement.h"
#include "escpage_internal.h"
#include "escpage_texts.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/char_pitch.h"
#include "writercommon/field_text.h"
#include "writercommon/zen_forms.h"

namespace escpage {
namespace {

// Font number of the object to typeface.
int Typeface(int font) {
  // Font 1 gives typeface 9, font 3 gives 2, and the other numbers, in or out of the table, give
  // 10. The half-width-font branch of PutTextESCPAGE asks for entry 3 directly, so changing that
  // entry changes ASCII there too.
  static const int kTable[8] = {10, 9, 10, 2, 10, 10, 10, 10};
  return font >= 0 && font < 8 ? kTable[font] : 10;
}

// The 45 JIS codes whose vertical forms the printer holds in character set 2;2.
bool IsVerticalVariantCode(int jis) {
  static const int kCodes[] = {0x2122, 0x2123, 0x213C, 0x2141, 0x2161, 0x2421, 0x2423, 0x2425,
                               0x2427, 0x2429, 0x2443, 0x2463, 0x2465, 0x2467, 0x246E, 0x2521,
                               0x2523, 0x2525, 0x2527, 0x2529, 0x2543, 0x2563, 0x2565, 0x2567,
                               0x256E, 0x2575, 0x2576};
  // This run holds 18 codes, which with the 27 listed above make the 45.
  if (jis >= 0x214A && jis <= 0x215B) return true;
  for (int c : kCodes)
    if (c == jis) return true;
  return false;
}

int AsciiToZen(int c) { return wc::AsciiToZen(c); }

// Scale multiplies before it divides, so the fraction is cut off once at the end: 25 at 3/2 is 75
// / 2 = 37.
struct Ratio {
  int num, den;
};
// A size ratio; a denominator of 0 counts as 1.
int Scale(int v, Ratio r) { return v * r.num / (r.den == 0 ? 1 : r.den); }

// The members of Text, fText, Field and mField the string writer reads.
struct TextObject {
  int font = 0, size = 0;
  Ratio v{1, 1}, h{1, 1};
  int end = 0, vertical = 0, x = 0, y = 0, lightness = 0, bold = 0, italic = 0, rotation = 0;
  int half_font = 0, align = 0, half_align = 0;
};

// Works for the four record types because they use the same member names; what some of them lack
// is added in Object.
template <class R>
TextObject Common(const R& r) {
  TextObject o;
  o.font = r.ZenFont, o.size = r.Size;
  o.v = {r.TateBaiNum, r.TateBaiDen}, o.h = {r.YokoBaiNum, r.YokoBaiDen};
  o.end = r.EndPos, o.vertical = r.Direction, o.x = r.X, o.y = r.Y;
  o.lightness = r.Meido, o.bold = r.Bold, o.italic = r.Italic, o.rotation = r.Rotation;
  o.half_font = r.HanFont == 1 ? 1 : 0;
  return o;
}

// Copies the record behind kind and index into o. The requires tests are settled at compile time
// for each record type, so align and half_align stay 0 where the record has no such member.
bool Object(int kind, int index, TextObject* o) {
  return engine::VisitTextObject(kind, index, [o](const auto& r) {
    *o = Common(r);
    if constexpr (requires { r.Hensyu; }) o->align = r.Hensyu;
    // Field and mField: how far right of the column single-byte characters stand in
    // vertical writing, in quarters of a full-width cell (0, 1 or 2; a damaged form's other
    // values are kept within them, never multiplied past an int); Text and fText have none.
    if constexpr (requires { r.HanZen; }) o->half_align = std::clamp(r.HanZen, 0, 2);
  });
}

struct Cells {
  int half, full, height, glyph_w, glyph_h;
};
// full is twice the already rounded half, so two single-byte cells fill one double-byte cell
// exactly. glyph_w instead starts from the character height and takes the horizontal ratio, so it
// can differ from full by rounding or by the shape of the font size.
Cells CellsOf(const TextObject& o) {
  Cells c;
  c.half = Scale(engine::ConvFormTo300(o.size, 0), o.h);
  c.full = 2 * c.half;
  c.height = Scale(engine::ConvFormTo300(o.size, 1), o.v);
  c.glyph_w = Scale(engine::ConvFormTo300(o.size, 1), o.h);
  c.glyph_h = c.height;
  return c;
}

// Sent once before an object's string. PutTextESCPAGE sends roF again for turned characters, but
// italic, weight and shade are not repeated there, so they must be set here first.
void SetCharAttr(const TextObject& o) {
  GsCmd("slF", static_cast<long long>(o.italic) * 330);  // a stored page may hold any value
  GsCmd("weF", o.bold);
  GsCmd("roF", o.rotation);
  if (o.lightness == 100) {
    GsCmd("spE", 1, 0, 0);
    GsCmd("owE", 1);
  } else {
    GsCmd("spE", 1, 0, 100);
    GsCmd("owE", 0);
  }
}

// Draws one glyph as a 1-bit image with x, y as its upper left corner, in 300 dpi dots. A glyph
// that cannot be rendered sends nothing, and the caller still advances, leaving a gap of one
// character.
void PutGaijiImage(int x, int y, int gh, int gw, int code, int font, int bold) {
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0, status = 0;
  void* block = engine::RenderGaijiGlyph(gh, gw, code, &bits, &row_bytes, &rows, &bytes, &status,
                                         font, bold);
  if (!block || !bits || status != 0 || row_bytes <= 0 || rows <= 0) {
    engine::GMemFree(block);
    return;
  }
  GsCmd("drE", 0, 300, 300);
  GsCmd("X", x);
  GsCmd("Y", y);
  // The width is given in whole bytes of dots, so it agrees with the data length: 6 bytes a row
  // and 48 rows announce 288 bytes, 48 by 48 dots.
  GsCmd("bi{I", static_cast<long>(row_bytes) * rows, row_bytes * 8, rows, 0);
  Bytes(bits, static_cast<size_t>(row_bytes) * static_cast<size_t>(rows));
  // bits is not freed by itself; block is the one allocation released, and only after the rows
  // have been written.
  engine::GMemFree(block);
}

// The setting is read at the first text and kept in the writer state, so a change in the profile
// shows only after ResetEscPageWriter puts back -1.
bool UseIbmExt() {
  WriterState& w = W();
  if (w.use_ibm_ext < 0)
    w.use_ibm_ext = plat::GetProfileInt("QZREPORT.INI", w.section, "UseIbmExt", 0);
  return w.use_ibm_ext != 0;
}

// The last size and rotation sent within one string.
struct Sent {
  int w = 0, h = 0, rot = 0;
  // Leaves the rotation alone: a caller that sends its own roF must store the angle in rot, or the
  // next All would compare with an old value and could skip a needed command.
  void Sizes(int nw, int nh) {
    if (nw != w) GsCmd("wmF", nw), w = nw;
    if (nh != h) GsCmd("hmF", nh), h = nh;
  }
  // One difference resends all three values. After a character turned to 90 in a string of
  // rotation 0, the next upright one therefore gets its sizes and roF 0 again.
  void All(int nw, int nh, int r) {
    if (nw == w && nh == h && r == rot) return;
    GsCmd("wmF", nw), GsCmd("hmF", nh), GsCmd("roF", r);
    w = nw, h = nh, rot = r;
  }
};

}  // namespace

// Walks the string one character at a time: character set, size and rotation, position, typeface,
// then the code or glyph image, then the advance. x0 and y0 are offsets already in 300 dpi dots,
// half and full the cell widths, pitch the extra space per character and fraction its remainder.
void PutTextESCPAGE(int kind, int index, int half, int full, int pitch, int fraction,
                    const std::string& text, int x0, int y0, int gh, int gw) {
  TextObject o;
  if (!Object(kind, index, &o)) return;
  if (W().log_palette) {
    // kind indexes this list directly, so its order must match the TextKind values.
    static const char* const kTexts[] = {kLogTextCpn4, kLogFieldTextCpn4, kLogFTextCpn4,
                                         kLogMFieldTextCpn4};
    Log(5, kTexts[kind], text.c_str(), W().log_palette(kind, index));
  } else {
    Log(5, kLogText, text.c_str());
  }
  const int W0 = Scale(engine::ConvFormTo300(o.size, 1), o.h);
  const int H0 = Scale(engine::ConvFormTo300(o.size, 1), o.v);
  const int V = H0;
  const int R = o.rotation;
  const bool vertical = o.vertical != 0;
  const bool hf = o.half_font == 1;
  const int A = o.half_align;
  // y starts one character height below the object's top, because characters are placed by the
  // bottom of their cell; glyph images, placed by their top, get y - V.
  int x = To300(o.x) + x0, y = V + To300(o.y) + y0;
  // From here on the local W hides the function W(), so writer state must be reached before this
  // line or through a helper such as UseIbmExt.
  int W = W0, H = H0;
  if (R == 90 || R == 270) std::swap(W, H);
  // A double-byte character counts as two columns and gets twice the pitch, except with align 4,
  // where it gets one. With half 20, full 40 and pitch 3 it moves 46 dots, as two single-byte ones
  // do, but 43 with align 4.
  const int P2 = o.align == 4 ? pitch : 2 * pitch;
  const int F2 = vertical ? fraction : (o.align == 4 ? fraction : 2 * fraction);
  const int c = half, d = full;
  // Offsets by rotation: double-byte, single-byte, single-byte sizes, half-width-font extra.
  int dbx = 0, dby = 0, sbx = 0, sby = 0, sw = W0 / 2, sh = H0, hx = 0, hy = -V / 5;
  // The starting point goes round the cell with the rotation: bottom left at 0, bottom right at
  // 90, top right at 180, top left at 270. Single-byte characters use d / 2 in vertical writing
  // because vertical fields pass the cell height as half.
  switch (R) {
    case 90:
      dbx = d, sbx = vertical ? d / 2 : c, sw = H0, sh = W0 / 2, hx = -c / 5, hy = 0;
      break;
    case 180:
      dbx = d, dby = -V, sbx = vertical ? d / 2 : c, sby = -V, hx = 0, hy = V / 5;
      break;
    case 270:
      dby = -V, sby = -V, sw = H0, sh = W0 / 2, hx = c / 5, hy = 0;
      break;
    default:
      break;
  }
  const bool ibm = UseIbmExt();
  Sent sent;
  wc::PitchCarry pc;
  // The step uses the carry left by earlier characters, and only then is this character's own
  // fraction added. Vertical writing moves down one height for both character widths.
  auto advance = [&](bool dbcs) {
    if (vertical)
      y += V + pitch + pc.carry;
    else
      x += (dbcs ? d + P2 : c + pitch) + pc.carry;
    pc.Add(dbcs ? F2 : fraction, dbcs ? 2 : 1);
  };
  for (size_t i = 0; i < text.size();) {
    const int b1 = static_cast<unsigned char>(text[i]);
    // A lead byte that ends the text has no partner and takes the single-byte path, where a byte
    // such as 0x82 is not printable and only advances.
    if (plat::IsLeadByte(static_cast<unsigned char>(b1)) && i + 1 < text.size()) {
      const int b2 = static_cast<unsigned char>(text[i + 1]);
      i += 2;
      const int code = (b1 << 8) | b2;
      // The full-width blank needs no commands, since each printed character is placed by absolute
      // position.
      if (code == 0x8140) {
        advance(true);
        continue;
      }
      // Sent for each character because a half-width-font character before it may have left
      // another set selected.
      GsCmd("ssF", 1, 2);
      const bool variant = vertical && IsVerticalVariantCode(plat::SjisToJis(b1, b2));
      int angle = 0, dx = 0, dy = 0, swap = 0, rotated = 0;
      if (variant)
        GsCmd("ssF", 2, 2);
      else
        rotated = engine::GetTateCharRotate(kind, index, &angle, &dx, &dy, &swap, d, V, b1, b2);
      // The engine's dx and dy replace the offsets by rotation here, and swap exchanges width and
      // height for a character lying on its side.
      if (rotated) {
        sent.Sizes(swap ? H : W, swap ? W : H);
        GsCmd("roF", angle);
        sent.rot = angle;
        GsCmd("X", x + dx);
        GsCmd("Y", y + dy);
      } else {
        sent.All(W, H, R);
        GsCmd("X", x + dbx);
        GsCmd("Y", y + dby);
      }
      GsCmd("tfF", Typeface(o.font));
      // User-defined codes are drawn with font 0 and no bold, IBM extensions with the object's
      // own. With UseIbmExt off, the extension codes go out as JIS characters like the rest.
      if (b1 >= 0xF0 && b1 <= 0xF9)
        PutGaijiImage(x, y - V, gh, gw, code, 0, 0);
      else if (ibm && ((b1 >= 0xED && b1 <= 0xEF) || (b1 >= 0xFA && b1 <= 0xFC)))
        PutGaijiImage(x, y - V, gh, gw, code, o.font, o.bold);
      else
        engine::EscBuffPutJis(b1, b2);
      advance(true);
      // Leaves the vertical set again, so that it covers this one character.
      if (variant) GsCmd("ssF", 1, 2);
      continue;
    }
    ++i;
    // A blank, a control byte, 0x7F or a byte with no character of its own advances only.
    const bool kana = b1 >= 0xA1 && b1 <= 0xDF;
    const bool printable = (b1 >= 0x21 && b1 <= 0x7E) || kana;
    if (!printable) {
      advance(false);
      continue;
    }
    int angle = 0, dx = 0, dy = 0, swap = 0;
    int rotated = engine::GetTateCharRotate(kind, index, &angle, &dx, &dy, &swap, c, V, b1, 0);
    // With half_align 1 and a full cell of 48 dots the character stands 12 dots to the right, with
    // 2 it stands 24.
    const int shift = vertical ? A * d / 4 : 0;
    if (rotated) {
      sent.Sizes(swap ? sh : sw, swap ? sw : sh);
      GsCmd("roF", angle);
      sent.rot = angle;
      int ex = 0, ey = 0;
      // The correction for the half-width font follows the angle: with V at 48 it is 12 dots up at
      // 0 and 12 down at 180, while at 90 and 270 it moves sideways by a quarter of the half cell.
      if (hf) {
        if (angle == 90) ex = -c / 4;
        else if (angle == 180) ey = V / 4;
        else if (angle == 270) ex = c / 4;
        else ey = -V / 4;
      }
      GsCmd("X", x + dx + ex + shift);
      GsCmd("Y", y + dy + ey);
    } else {
      sent.All(sw, sh, R);
      GsCmd("X", x + sbx + (hf ? hx : 0) + shift);
      GsCmd("Y", y + sby + (hf ? hy : 0));
    }
    // With the half-width font the byte itself is sent, in a set chosen by kana or ASCII.
    // Otherwise the character becomes its full-width form, squeezed to half width by sw: 'A' goes
    // out as 0x8260.
    if (hf) {
      if (kana) {
        GsCmd("ssF", 264, 1);
        GsCmd("tfF", 0);
      } else {
        GsCmd("ssF", 8, 1);
        GsCmd("tfF", Typeface(3));
      }
      const uint8_t byte = static_cast<uint8_t>(b1);
      Bytes(&byte, 1);
    } else {
      GsCmd("ssF", 1, 2);
      GsCmd("tfF", Typeface(o.font));
      int zen = kana ? engine::HanKanaToZen(b1) : AsciiToZen(b1);
      engine::EscBuffPutJis(zen >> 8, zen & 0xFF);
    }
    advance(false);
  }
}

namespace {

// Page and form texts share this loop. The print and part tests are compiled for TextRecord alone,
// so masked has no effect on fTexts.
template <class R>
void TextObjects(const TextSink& sink, const engine::Table<R>& t, int kind, bool masked) {
  const engine::PageRecord& p = engine::Tables().page;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const R& r = t.rec[i];
    if constexpr (std::is_same_v<R, engine::TextRecord>) {
      if (masked && (!r.Printable || !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)))
        continue;
    }
    TextObject o = Common(r);
    if (sink.attributes) {
      SetCharAttr(o);
      if (W().text_colour) W().text_colour(kind, i);
    }
    Cells cells = CellsOf(o);
    // The room runs along the writing direction, from the object's start to its end position; the
    // engine spreads the characters over it and returns pitch and fraction in p1 and p2.
    int length = To300(o.vertical ? o.end - o.y : o.end - o.x);
    int p1 = 0, p2 = 0;
    // The length is bounded by the array, so a text that fills it without a terminator is not read
    // past its end.
    std::string text(r.Text, strnlen(r.Text, sizeof r.Text));
    engine::GetTextMojikanPitch(kind == kFText, i, text.c_str(), length, cells.half, cells.full,
                                cells.height, &p1, &p2);
    sink.put(kind, i, cells.half, cells.full, p1, p2, text, To300(p.AdjustX), To300(p.AdjustY),
             cells.glyph_h, cells.glyph_w);
  }
}

constexpr TextSink kEscPageSink{PutTextESCPAGE, true};

}  // namespace

int AsciiToZenESCPAGE(int c) { return AsciiToZen(c); }

// These two send no pmP or tsE around the loop; a caller with its own sink adds what framing it
// needs.
void PageTextsWith(const TextSink& sink) { TextObjects(sink, engine::Tables().text, kText, true); }
void FormTextsWith(const TextSink& sink) {
  TextObjects(sink, engine::Tables().ftext, kFText, false);
}

void D_TextESCPAGE() {
  const auto& t = engine::Tables().text;
  // An empty table sends nothing, not even the tsE pair.
  if (t.count <= 0) return;
  Gs("1pmP");
  GsCmd("tsE", 1);
  TextObjects(kEscPageSink, t, kText, true);
  GsCmd("tsE", 0);
}

void Form_Write_TextESCPAGE() {
  const auto& t = engine::Tables().ftext;
  if (t.count <= 0) return;
  Gs("1pmP");
  GsCmd("tsE", 1);
  TextObjects(kEscPageSink, t, kFText, false);
  GsCmd("tsE", 0);
}

// The tsE 1 sent here stays in force for the fields that follow until D_FieldEndESCPAGE sends tsE
// 0, so the two must be called as a pair.
void D_FieldBeginESCPAGE() {
  Gs("1pmP");
  GsCmd("tsE", 1);
}

void D_FieldEndESCPAGE() { GsCmd("tsE", 0); }

namespace {

// The slot's text, cut on a copy at a character boundary: the slot keeps what the
// application gave.
std::string SlotText(const char* s) {
  if (!s) return "";
  // Reads at most one byte beyond the limit, enough to tell an overlong text from one that just
  // fits, without searching further for a terminator.
  return wc::CutFieldText(std::string_view(s, strnlen(s, wc::kFieldTextMax + 1)));
}

}  // namespace

void D_FieldSubESCPAGE(int field, int slot, int repeat) {
  D_FieldSubWith(kEscPageSink, field, slot, repeat);
}

void D_MFieldSubESCPAGE(int mfield, int slot, int line) {
  D_MFieldSubWith(kEscPageSink, mfield, slot, line);
}

// An index outside its table prints nothing. The text is then copied, spaced, masked and placed in
// that order, as masking needs the pitches, and the sink gets the result.
void D_FieldSubWith(const TextSink& sink, int field, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.field.rec || field < 0 || field >= t.field.count) return;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return;
  const engine::FieldRecord& f = t.field.rec[field];
  Log(5, kLogField, f.Name, repeat);
  std::string text = SlotText(st.pFieldBuff[slot]->str);
  TextObject o;
  Object(kField, field, &o);
  if (sink.attributes) {
    SetCharAttr(o);
    if (W().text_colour) W().text_colour(kField, field);
  }
  Cells cells = CellsOf(o);
  const int full = cells.full;
  int half = cells.half, length;
  if (o.vertical) {
    length = To300(f.EndPos - f.Y);
    // In a column each character takes one height, so the height stands in for the half width when
    // the pitch is worked out.
    half = cells.height;
  } else {
    length = To300(f.EndPos - f.X);
  }
  int p1 = 0, p2 = 0, dx = 0, dy = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, length, half, full, cells.height, &p1,
                               &p2, &dx, &dy);
  engine::MaskFieldText(f, &text, half, full, p1, p2);
  // The adjustments are converted to dots first; dx and dy from the pitch calculation are added as
  // they come.
  int x0 = To300(t.page.AdjustX + t.adjust_x) + dx;
  int y0 = To300(t.page.AdjustY + t.adjust_y) + dy;
  // The pitch is converted before it is multiplied, so successive repeats lie the same number of
  // dots apart, apart from the ratio term. RepeatDir chooses down or across.
  if (f.RpCnt > 0) {
    int off = To300(f.RepeatPitch) * repeat + To300(engine::ScaleByFieldRatio(f, repeat));
    (f.RepeatDir ? y0 : x0) += off;
  }
  sink.put(kField, field, half, 2 * cells.half, p1, p2, text, x0, y0, cells.glyph_h,
                 cells.glyph_w);
}

// Follows the steps of D_FieldSubWith, with the mField buffers and without the masking step.
void D_MFieldSubWith(const TextSink& sink, int mfield, int slot, int line) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.mfield.rec || mfield < 0 || mfield >= t.mfield.count) return;
  if (!st.mfield_buffers || slot < 0 || slot >= st.mfield_total) return;
  const engine::MFieldRecord& m = t.mfield.rec[mfield];
  Log(5, kLogMField, m.Name, line);
  std::string text = SlotText(st.mfield_buffers[slot].str);
  TextObject o;
  Object(kMField, mfield, &o);
  if (sink.attributes) {
    SetCharAttr(o);
    if (W().text_colour) W().text_colour(kMField, mfield);
  }
  Cells cells = CellsOf(o);
  int half = cells.half, length;
  if (o.vertical) {
    length = To300(m.EndPos - m.Y);
    half = cells.height;
  } else {
    length = To300(m.EndPos - m.X);
  }
  int p1 = 0, p2 = 0, dx = 0, dy = 0;
  engine::GetFieldMojikanPitch(true, mfield, slot, &text, length, half, cells.full, cells.height,
                               &p1, &p2, &dx, &dy);
  const int ax = t.page.AdjustX + t.adjust_x, ay = t.page.AdjustY + t.adjust_y;
  // Here the product is formed first and converted together with the adjustment, so rounding does
  // not add up from line to line. Without repeats the term is 0 and the else branch below gives
  // the plain position.
  const int term = m.RpCnt > 0 ? m.RepeatPitch * line : 0;
  int x0, y0;
  if (m.RpCnt > 0 && m.RepeatDir) {
    x0 = To300(ax) + dx;
    y0 = To300(ay + term) + dy;
  } else {
    x0 = To300(ax + term) + dx;
    y0 = To300(ay) + dy;
  }
  sink.put(kMField, mfield, half, 2 * cells.half, p1, p2, text, x0, y0, cells.glyph_h,
                 cells.glyph_w);
}

}  // namespace escpage

// Texts and fields of the RPDL writer: the character attributes through the cache, the cell
// metrics, the start offset and baseline, and the string itself in the printer's kanji and
// ANK modes, vertical writing and glyph images.
//
// Texts are cut on a copy at 512 bytes, at a character boundary, and no byte below 0x20 and
// no 0x7F is ever sent as a character (ESC in data would be a command): it goes as a blank.
// A size ratio with 0 in it counts as 1/1.
//
// Printer-pitch mode (an item's printer-pitch flag, at 400 dpi, horizontal): the printer
// spaces the characters itself by the pitch commands sent before the string (ESC US for kanji
// and for ANK), so no position goes between them. The flag and the pitch value are the kept
// tokens of the form line (Text 28 and 29, fText 27 and 28, Field 72 and 73, mField 38 and
// 39: the value is the kept length the paper reduction scales); a field's HanZen is its
// half-pitch flag. The engine's records are read only: an item that would start left of the
// page prints that call without the mode, and a spread item's pitch is taken for that call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/field_output.h"
#include "engine/status.h"
#include "engine/text_placement.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "rpdl_internal.h"
#include "writercommon/field_text.h"
#include "writercommon/text_setup.h"

namespace rpdl {
namespace {

enum Kind { kText = 0, kField = 1, kFText = 2, kMField = 3 };

struct Item {
  int typeface = 0, ank = 0, size = 0, rotation = 0;
  int dec[8] = {};
  int vn = 1, vd = 1, hn = 1, hd = 1;
  int vertical = 0, x = 0, y = 0, end = 0, hensyu = 0, bold = 0;
  bool printer_pitch = false, half_pitch = false;
  int pitch_value = 0;  // device units; a negative one counts as 0
};

// The printer-pitch flag and pitch value of each kind of record (fields: and the half-pitch
// flag).
void PrinterPitch(const engine::TextRecord& r, Item* o) {
  o->printer_pitch = r.Spare28 != 0, o->pitch_value = std::max(0, r.Spare29);
}
void PrinterPitch(const engine::FTextRecord& r, Item* o) {
  o->printer_pitch = r.Spare27 != 0, o->pitch_value = std::max(0, r.Spare28);
}
void PrinterPitch(const engine::FieldRecord& r, Item* o) {
  o->printer_pitch = r.Spare72 != 0, o->pitch_value = std::max(0, r.Spare73);
  o->half_pitch = r.HanZen != 0;
}
void PrinterPitch(const engine::MFieldRecord& r, Item* o) {
  o->printer_pitch = r.Spare38 != 0, o->pitch_value = std::max(0, r.Spare39);
  o->half_pitch = r.HanZen != 0;
}

void Ratio(int* num, int* den) {
  if (*num == 0 || *den == 0) *num = *den = 1;
}

template <class R>
void Common(const R& r, Item* o) {
  o->typeface = r.ZenFont, o->ank = r.HanFont, o->size = r.Size, o->rotation = r.Rotation;
  o->vn = r.TateBaiNum, o->vd = r.TateBaiDen, o->hn = r.YokoBaiNum, o->hd = r.YokoBaiDen;
  Ratio(&o->vn, &o->vd);
  Ratio(&o->hn, &o->hd);
  o->vertical = r.Direction, o->x = r.X, o->y = r.Y, o->end = r.EndPos, o->bold = r.Bold;
  PrinterPitch(r, o);
}

template <class R>
void TextDecorations(const R& r, Item* o) {
  const int d[8] = {r.Bold, r.Italic, r.OutLine, r.Shadow, r.Spare18, r.Spare19, r.Spare20, r.Meido};
  std::copy(d, d + 8, o->dec);
}

template <class R>
void FieldDecorations(const R& r, Item* o) {
  const int d[8] = {r.Bold, r.Italic, r.OutLine, r.Shadow, r.Spare21, r.Spare22, r.Spare23, r.Meido};
  std::copy(d, d + 8, o->dec);
  o->hensyu = r.Hensyu;
}

void ApplyTextAttr(const Item& o) {
  static const wc::TextSetupCommands kCommands = {
      [](const wc::TextSetup& s) { Pctl_SYOTAI_POINT(s.typeface, s.size, s.ank, s.rotation); },
      [](const wc::TextSetup& s) { Pctl_DEC(1, s.dec); },
      [](const wc::TextSetup& s) { Pctl_BAI(s.vn, s.vd, s.hn, s.hd, s.rotation); }, Pctl_KAITEN};
  wc::TextSetup s;
  s.typeface = o.typeface, s.ank = o.ank, s.size = o.size, s.rotation = o.rotation;
  std::copy(o.dec, o.dec + 8, s.dec);
  s.vn = o.vn, s.vd = o.vd, s.hn = o.hn, s.hd = o.hd;
  s.vscale = o.vn / o.vd, s.hscale = o.hn / o.hd;  // the printer's scales are whole multiples
  wc::ApplyTextSetup(s, &W().cache, kCommands);
}

struct Metrics {
  int half = 0, full = 0, height = 0, length = 0, frac = 0;
};

Metrics CalcTextMetrics(const Item& o) {
  Metrics m;
  if (o.hn == 1 && o.hd == 2) {
    m.full = FormToDeviceUnit(o.size, 0);
    m.half = m.full / 2;
    if (m.full % 2 != 0) m.half = m.full / 2 + 1, m.frac = 49999;
  } else {
    m.half = FormToDeviceUnit(o.size, 0) * (o.hn / o.hd);
    m.full = 2 * m.half;
  }
  m.height = FormToDeviceUnit(o.size, 1) * o.vn / o.vd;
  if (o.vertical) {
    m.length = ToDeviceUnit(o.end - o.y);
    m.half = m.height;
  } else {
    m.length = ToDeviceUnit(o.end - o.x);
  }
  return m;
}

bool Lead(unsigned char c) { return plat::IsLeadByte(c); }

void FullWidthBlank() {
  engine::EscBuffPutByte(0x81);
  engine::EscBuffPutByte(0x40);
}

// The text as it may be sent: at most 512 bytes, whole characters, no control bytes.
std::string Sendable(const char* s, size_t room) { return wc::SendableFieldText(s, room); }

bool IsUserDefined(int lead) {
  if (lead >= 0xF0 && lead <= 0xF9) return true;
  return W().use_ibm_ext != 0 && ((lead >= 0xED && lead <= 0xEF) || (lead >= 0xFA && lead <= 0xFC));
}

void ReadTextSettings() {
  WriterState& w = W();
  if (w.use_ibm_ext >= 0) return;
  w.use_ibm_ext = plat::GetProfileInt("QZREPORT.INI", "TAVEL", "UseIbmExt", 0);
  char buf[256] = {};
  plat::GetProfileStr("QZREPORT.INI", "TAVEL", "Font0", "", buf, sizeof buf);
  w.font0 = buf;
  plat::GetProfileStr("QZREPORT.INI", "TAVEL", "Font1", "", buf, sizeof buf);
  w.font1 = buf;
}

bool AnkFace(int ank) { return (ank >= 1 && ank <= 4) || ank == 6; }

struct StringArgs {
  Metrics m;
  int p1 = 0, p2 = 0, spread = 0, baseline = 0, gh = 0, gw = 0, kind = 0, index = 0;
  bool printer_pitch = false;  // the printer spaces the characters: no positions between them
};

void Carry(int* pos, int* sum, bool twice) {
  if (twice && *sum > 199999) {
    *pos += 2, *sum -= 200000;
  } else if (*sum > 99999) {
    *pos += 1, *sum -= 100000;
  }
}

void TextStringOut(const Item& o, const StringArgs& a, const std::string& text) {
  WriterState& w = W();
  Log(5, kLogString, text.c_str(), a.printer_pitch ? 1 : 0, w.dpi240);
  ReadTextSettings();
  const bool vertical = o.vertical != 0;
  if (vertical) Pctl_TATE_ON();
  const bool font = !(o.typeface == 0 ? w.font0 : w.font1).empty();
  const int half = a.m.half, full = a.m.full, height = a.m.height;
  bool run = false;
  int sum = 0;
  auto close_run = [&] {
    if (AnkFace(o.ank))
      Pctl_KANJIIN(o.rotation, half, height);
    else
      Pctl_HANKAKU_OUT(o.rotation, o.size, height, o.typeface);
    run = false;
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (Lead(c) && i + 1 < text.size()) {
      const unsigned char t = static_cast<unsigned char>(text[i + 1]);
      i += 2;
      if (font || IsUserDefined(c)) {
        if (a.printer_pitch) FullWidthBlank();  // the printer's own position moves on
        GaijiOut(w.x - full / 2, w.y - a.baseline, a.gh, a.gw, c * 256 + t, o.typeface, o.bold);
      } else {
        engine::EscBuffPutByte(c), engine::EscBuffPutByte(t);
      }
      if (i >= text.size()) break;
      const bool next_lead = Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
      if (!vertical) {
        w.x += a.spread ? a.p1 : 2 * a.p1;
        sum += a.spread ? a.p2 : 2 * a.p2;
        w.x += next_lead ? full : half + half / 2;
        Carry(&w.x, &sum, true);
        if (!a.printer_pitch) Pctl_HPOS(w.x);
      } else {
        w.y += a.p1 + height;
        sum += a.p2;
        Carry(&w.y, &sum, true);
        Pctl_VPOS(w.y);
      }
      continue;
    }
    ++i;
    const bool last = i >= text.size();
    int angle = 0, dx = 0, dy = 0, swapped = 0;
    bool listed = false;
    if (font) {
      if (a.printer_pitch) FullWidthBlank();
      GaijiOut(w.x - half / 2, w.y - a.baseline, a.gh, a.gw, c * 256, o.typeface, o.bold);
    } else if (vertical) {
      listed = engine::GetTateCharRotate(a.kind, a.index, &angle, &dx, &dy, &swapped, half, height,
                                         c, 0) != 0;
      if (listed) {
        if (angle != 0)
          Pctl_KAITEN(angle);
        else
          SetTextPos(w.x + dx, w.y + dy);
      }
    }
    if (!run && !font) {
      if (AnkFace(o.ank))
        Pctl_KANJIOUT(o.rotation, half, height, o.hn, o.vn);
      else
        Pctl_HANKAKU_IN(o.rotation, o.size, height, o.typeface);
      run = true;
    }
    if (!font) engine::EscBuffPutByte(c);
    if (last) {
      if (listed && angle != 0) Pctl_KAITEN(o.rotation);
      close_run();
      break;
    }
    const bool next_lead = Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    if (!vertical) {
      w.x += a.p1;
      sum += a.p2;
      if (next_lead) {
        w.x += half + half / 2;
        close_run();
      } else {
        w.x += half;
        run = run || !font;
      }
      Carry(&w.x, &sum, false);
      if (!a.printer_pitch) Pctl_HPOS(w.x);
    } else {
      if (listed) {
        if (angle != 0)
          Pctl_KAITEN(o.rotation);
        else
          SetTextPos(w.x - dx, w.y - dy);
      }
      w.y += a.p1 + height;
      sum += a.p2;
      if (next_lead) {
        Pctl_HPOS(w.x);
        close_run();
      }
      Carry(&w.y, &sum, false);
      Pctl_VPOS(w.y);
    }
  }
  Pctl_CR();
  if (vertical) Pctl_TATE_OFF();
}

bool HasDoubleByte(const std::string& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (Lead(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) return true;
  }
  return false;
}

// The start offset s to the centre of the first character's cell, and the fallback b that
// takes its place when s would start the item left of the page (printer-pitch mode only).
// `pitch` is the item's pitch value for this call.
struct Start {
  int s = 0, b = 0;
};
Start StartOffset(const Item& o, const Metrics& m, const std::string& text, bool field,
                  int pitch) {
  Start st;
  if (o.vertical) {
    if (field) st.s = o.half_pitch ? m.height / 2 : m.height / 4;
    else st.s = HasDoubleByte(text) ? m.full / 2 : m.half / 4;
    st.b = st.s;
    return st;
  }
  const bool first_lead = !text.empty() && Lead(static_cast<unsigned char>(text[0])) && text.size() > 1;
  const bool pp = o.printer_pitch && !W().dpi240;
  const int p = field && o.half_pitch ? pitch / 2 : pitch;
  const int em_half = FormToDeviceUnit(o.size, 0);
  if (first_lead) {
    st.b = m.full / 2;
    st.s = pp ? -p - (m.full - 2 * em_half) / 8 : st.b;
  } else {
    st.b = m.half / 2;
    st.s = pp ? -p / 2 - (m.half - em_half) / 8 : st.b;
  }
  return st;
}

// The printer-pitch mode of an item that prints in it: its x is the printer's (the start x
// and b), the pitch the characters advance by is the pitch value, and the printer is told
// its kanji and ANK pitch. P is twice the value (the value itself with the half-pitch flag).
void PrinterPitchOn(const Item& o, const Metrics& m, int start_x, int pitch, StringArgs* a) {
  W().x = start_x;
  a->p1 = pitch, a->p2 = 0;
  const int P = o.half_pitch ? pitch : 2 * pitch;
  const double scale = static_cast<double>(o.hn) / o.hd;
  Pctl_PITCH(static_cast<int>(std::trunc((m.full + P) / scale)));
  Pctl_KANJIOUT(o.rotation, m.half, m.height, o.hn, o.vn);
  Pctl_PITCH(static_cast<int>(std::trunc((m.half + P / 2) / scale)));
  Pctl_KANJIIN(o.rotation, m.half, m.height);
  a->printer_pitch = true;
}

// After the string: the printer's own pitch back to 0 for kanji and ANK.
void PrinterPitchOff(const Item& o, const Metrics& m) {
  Pctl_PITCH(0);
  Pctl_KANJIOUT(o.rotation, m.half, m.height, o.hn, o.vn);
  Pctl_PITCH(0);
  Pctl_KANJIIN(o.rotation, m.half, m.height);
}

// Whether the item prints in printer-pitch mode: flagged, horizontal, at 400 dpi, and not
// starting left of the page (x is its start in device units before s).
bool InPrinterPitch(const Item& o, int x, const Start& st) {
  return o.printer_pitch && !o.vertical && !W().dpi240 && x + st.s >= 0;
}

int Baseline(const Item& o) {
  const int u = FormToDeviceUnit(o.size, 1) * o.vn / o.vd;
  return static_cast<int>(std::trunc(u * static_cast<double>(W().adjust_percent) / 100.0));
}

StringArgs Args(const Item& o, const Metrics& m, int kind, int index) {
  StringArgs a;
  a.m = m, a.kind = kind, a.index = index;
  a.baseline = Baseline(o);
  a.gh = FormToDeviceUnit(o.size, 1) * o.vn / o.vd;
  a.gw = FormToDeviceUnit(o.size, 1) * o.hn / o.hd;
  return a;
}

}  // namespace

void SetTextPos(int x, int y) { wc::SetTextPos(x, y, Pctl_POS, &W().x, &W().y); }

namespace {

// One Text or fText from its record.
template <class R>
void TextOut(const R& r, bool form_text, int index) {
  const engine::EngineTables& t = engine::Tables();
  Item o;
  Common(r, &o);
  TextDecorations(r, &o);
  const std::string text = Sendable(r.Text, sizeof r.Text);
  if (text.empty()) return;
  ApplyTextAttr(o);
  const Metrics m = CalcTextMetrics(o);
  StringArgs a = Args(o, m, form_text ? kFText : kText, index);
  engine::GetTextMojikanPitch(form_text, index, text.c_str(), m.length, m.half, m.full, m.height,
                              &a.p1, &a.p2);
  const Start start = StartOffset(o, m, text, false, o.pitch_value);
  const int x0 = ToDeviceUnit(o.x + t.page.AdjustX);
  const int y0 = ToDeviceUnit(o.y + t.page.AdjustY) + a.baseline;
  const bool pp = InPrinterPitch(o, x0, start);
  SetTextPos(x0 + (pp ? start.s : start.b), y0);
  if (pp) PrinterPitchOn(o, m, x0 + start.b, o.pitch_value, &a);
  TextStringOut(o, a, text);
  if (pp) PrinterPitchOff(o, m);
}

}  // namespace

void TextsOut() {
  const engine::EngineTables& t = engine::Tables();
  if (!t.text.rec) return;
  for (int i = 0; i < t.text.count; ++i) {
    const engine::TextRecord& r = t.text.rec[i];
    if (!r.Printable || !engine::PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    TextOut(r, false, i);
  }
}

void FTextsOut() {
  const engine::EngineTables& t = engine::Tables();
  if (!t.ftext.rec) return;
  for (int i = 0; i < t.ftext.count; ++i) TextOut(t.ftext.rec[i], true, i);
}

void D_FieldSubRPDL(int field, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.field.rec || field < 0 || field >= t.field.count) return;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total || !st.pFieldBuff[slot]) return;
  const engine::FieldRecord& f = t.field.rec[field];
  Log(5, kLogField, std::string(f.Name, strnlen(f.Name, sizeof f.Name)).c_str(), repeat);
  Item o;
  Common(f, &o);
  FieldDecorations(f, &o);
  std::string text = Sendable(st.pFieldBuff[slot]->str, wc::kFieldTextMax + 1);
  ApplyTextAttr(o);
  const Metrics m = CalcTextMetrics(o);
  StringArgs a = Args(o, m, kField, field);
  int dx = 0, dy = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, m.length, m.half, m.full, m.height, &a.p1,
                               &a.p2, &dx, &dy);
  text = Sendable(text.c_str(), text.size() + 1);
  a.p2 += m.frac;
  a.spread = o.hensyu == 4 ? 1 : 0;
  // A spread field's pitch value is half its pitch, from its start offset on.
  const int pitch = a.spread ? a.p1 / 2 : o.pitch_value;
  const Start start = StartOffset(o, m, text, true, pitch);
  const int page_x = ToDeviceUnit(o.x + t.page.AdjustX);
  const bool pp = InPrinterPitch(o, page_x + dx, start);
  int x0 = ToDeviceUnit(o.x + t.page.AdjustX + t.adjust_x) + dx;
  int y0 = ToDeviceUnit(o.y + t.page.AdjustY + t.adjust_y) + a.baseline + dy;
  if (f.RpCnt != 0)
    (f.RepeatDir ? y0 : x0) += ToDeviceUnit(f.RepeatPitch * repeat + engine::ScaleByFieldRatio(f, repeat));
  SetTextPos(x0 + (pp ? start.s : start.b), y0);
  engine::MaskFieldText(f, &text, m.half, m.full, a.p1, a.p2);
  if (pp) PrinterPitchOn(o, m, page_x + start.b, pitch, &a);
  TextStringOut(o, a, text);
  if (pp) PrinterPitchOff(o, m);
}

void D_MFieldSubRPDL(int mfield, int slot, int repeat) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  if (!t.mfield.rec || mfield < 0 || mfield >= t.mfield.count) return;
  if (!st.mfield_buffers || slot < 0 || slot >= st.mfield_total) return;
  const engine::MFieldRecord& f = t.mfield.rec[mfield];
  Log(5, kLogMField, std::string(f.Name, strnlen(f.Name, sizeof f.Name)).c_str(), repeat);
  Item o;
  Common(f, &o);
  FieldDecorations(f, &o);
  std::string text = Sendable(st.mfield_buffers[slot].str, wc::kFieldTextMax + 1);
  ApplyTextAttr(o);
  const Metrics m = CalcTextMetrics(o);
  StringArgs a = Args(o, m, kMField, mfield);
  int dx = 0, dy = 0;
  engine::GetFieldMojikanPitch(true, mfield, slot, &text, m.length, m.half, m.full, m.height, &a.p1,
                               &a.p2, &dx, &dy);
  text = Sendable(text.c_str(), text.size() + 1);
  a.p2 += m.frac;
  // The start offset takes the record's pitch value; a spread line's is half its pitch after.
  const Start start = StartOffset(o, m, text, true, o.pitch_value);
  const int page_x = ToDeviceUnit(o.x + t.page.AdjustX);
  const bool pp = InPrinterPitch(o, page_x + dx, start);
  a.spread = o.hensyu == 4 ? 1 : 0;
  const int pitch = a.spread ? a.p1 / 2 : o.pitch_value;
  int x0 = ToDeviceUnit(o.x + t.page.AdjustX + t.adjust_x) + dx;
  int y0 = ToDeviceUnit(o.y + t.page.AdjustY + t.adjust_y) + a.baseline + dy;
  if (f.RpCnt != 0) (f.RepeatDir ? y0 : x0) += ToDeviceUnit(f.RepeatPitch * repeat);
  SetTextPos(x0 + (pp ? start.s : start.b), y0);
  if (pp) PrinterPitchOn(o, m, page_x + start.b, pitch, &a);
  TextStringOut(o, a, text);
  if (pp) PrinterPitchOff(o, m);
}

}  // namespace rpdl

// Character placement inside a field or text object: the Keta rule, the six alignment kinds
// and the pitch arithmetic every writer shares, mask blanking and Move objects. The vertical
// writing table and the katakana table are in vertical_writing.cc.
//
// Pitch is kept as P1 whole units plus P2 / 100000 of a unit added after each character gap,
// so a writer can place N characters with an exact running fraction instead of accumulating
// rounding error.
#include "engine/text_placement.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "platform/sjis.h"

namespace engine {
namespace {

bool Lead(const char* t, size_t i) {
  return plat::IsLeadByte(static_cast<unsigned char>(t[i])) && t[i + 1] != '\0';
}

// Half-width and full-width characters of a whole text (a lone lead byte at the end counts
// as one half-width character).
void CountChars(const char* text, int* half, int* full) {
  for (size_t i = 0; text[i];) {
    if (Lead(text, i)) {
      ++*full;
      i += 2;
    } else {
      ++*half;
      ++i;
    }
  }
}

bool IsBlankAt(std::string_view t, size_t i, size_t* width) {
  if (t[i] == ' ') {
    *width = 1;
    return true;
  }
  if (i + 1 < t.size() && static_cast<unsigned char>(t[i]) == 0x81 &&
      static_cast<unsigned char>(t[i + 1]) == 0x40) {
    *width = 2;
    return true;
  }
  return false;
}

// A blank is " " or the full-width "\x81\x40": a text whose first byte is neither ' ' nor 0x81
// has no leading blank, one whose last byte is neither ' ' nor 0x40 no trailing one.
void TrimLead(std::string* t) {
  if (t->empty() || ((*t)[0] != ' ' && static_cast<unsigned char>((*t)[0]) != 0x81)) return;
  t->erase(0, static_cast<size_t>(CountLeadBlanks(t->c_str())));
}
void TrimTrail(std::string* t) {
  size_t n = strnlen(t->data(), t->size());  // the blanks are counted up to the first zero byte
  if (n == 0 || ((*t)[n - 1] != ' ' && (*t)[n - 1] != '\x40')) return;
  t->resize(t->size() - static_cast<size_t>(CountTrailBlanks(t->c_str())));
}

int Gaps(int keta, bool vertical, bool hanzen) {
  if (!hanzen) return keta - 1;
  return vertical ? keta / 2 - 1 : (keta / 2) * 2 - 2;
}

void Divide(int all, int gaps, int* p1, int* p2) { DivIntFrac(all, gaps, p1, p2); }

// The Field view of an mField for the alignment rules: only the members they read.
FieldRecord MFieldAsField(const MFieldRecord& m) {
  FieldRecord f{};
  f.Keta = m.Keta;
  f.Hensyu = m.Hensyu;
  f.DataStyle = m.DataStyle;
  f.RpCnt = m.RpCnt;
  f.Direction = m.Direction;
  f.HanZen = m.HanZen;
  f.MinusFlg = m.MinusFlg;
  return f;
}

// Offsets that centre the text's characters in the extent.
void Centre(bool vertical, int extent, int half, int full, int half_adv, int full_adv, int height,
            int p1, int p2, int* offset_x, int* offset_y) {
  if (vertical) {
    long long g = half + full - 1;
    long long v =
        extent - static_cast<long long>(height) * (half + full) - g * p1 - g * p2 / kPitchFraction;
    *offset_y = static_cast<int>(v / 2);
  } else {
    long long u = (half > 0 ? half - 1 : 0) + (full > 0 ? 2 * full - 2 : 0);
    long long v = extent - static_cast<long long>(half_adv) * half -
                  static_cast<long long>(full_adv) * full - p1 * u - p2 * u / kPitchFraction;
    *offset_x = static_cast<int>(v / 2);
  }
}

}  // namespace

int CountKetaBytes(const FieldRecord& field, const char* text, int* half, int* full) {
  if (!text) return 0;
  int h = half ? *half : 0, f = full ? *full : 0;
  size_t i = 0;
  while (text[i]) {
    if (Lead(text, i)) {
      if (h + 2 * f + 2 > field.Keta) break;
      ++f;
      i += 2;
    } else {
      if (h + 2 * f + 1 > field.Keta) break;
      ++h;
      ++i;
    }
  }
  if (half) *half = h;
  if (full) *full = f;
  return static_cast<int>(i);
}

int CountKetaBytesRight(const FieldRecord& field, const char* text, int* half, int* full) {
  if (!text) return 0;
  std::string_view t(text);
  int keta = std::max(0, field.Keta);
  int keep = static_cast<int>(t.size());
  if (keep > keta) {
    keep = keta;
    // The last Keta bytes would begin on a trail byte: that character stays out.
    if (keep > 0 && plat::SjisIsTrailAt(t, t.size() - static_cast<size_t>(keep))) --keep;
  }
  int h = 0, f = 0;
  CountChars(text + t.size() - keep, &h, &f);
  if (half) *half += h;
  if (full) *full += f;
  return keep;
}

int CountTrailBlanks(std::string_view t) {
  // Walk forward so that a trail byte 0x40 after a lead byte 0x81 is read as one character.
  size_t run_start = t.size();
  for (size_t i = 0; i < t.size();) {
    size_t w = 1;
    if (IsBlankAt(t, i, &w)) {
      if (run_start == t.size()) run_start = i;
    } else {
      w = plat::IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size() ? 2 : 1;
      run_start = t.size();
    }
    i += w;
  }
  return static_cast<int>(t.size() - run_start);
}
int CountTrailBlanks(const char* text) { return text ? CountTrailBlanks(std::string_view(text)) : 0; }

int CountLeadBlanks(std::string_view t) {
  size_t i = 0, w = 1;
  while (i < t.size() && IsBlankAt(t, i, &w)) i += w;
  return static_cast<int>(i);
}
int CountLeadBlanks(const char* text) { return text ? CountLeadBlanks(std::string_view(text)) : 0; }

namespace {

// The pitch of a field's Keta cells over its extent (every kind but 4): returns what is left
// of the extent beside the cells, which may be negative.
long long KetaPitch(const FieldRecord& f, int extent, int half_adv, int height, int* p1, int* p2) {
  const bool vertical = f.Direction != 0;
  const bool hanzen = f.HanZen != 0;
  const int keta = std::max(0, f.Keta);
  long long used = vertical ? static_cast<long long>(height) * keta / (hanzen ? 2 : 1)
                            : static_cast<long long>(half_adv) * keta;
  long long all = extent - used;
  if (all < 0 && f.MinusFlg == 0 && !Build().field.negative_pitch) all = 0;
  Divide(static_cast<int>(all), Gaps(keta, vertical, hanzen), p1, p2);
  return all;
}

// A negative pitch with MinusFlg: a whole unit less and the fraction made positive.
void BorrowForNegativePitch(const FieldRecord& f, long long all, int* p1, int* p2) {
  if (all < 0 && f.MinusFlg != 0) {
    *p1 -= 1;
    *p2 += kPitchFraction;
  }
}

// `edit` is the Edit formula of a Field (null for an mField).
void PlaceFieldText(const FieldRecord& f, const char* edit, std::string* text, int extent,
                    int half_adv, int full_adv, int height, int* p1, int* p2, int* offset_x,
                    int* offset_y, int* lead_blanks) {
  const bool vertical = f.Direction != 0;
  const bool hanzen = f.HanZen != 0;
  const int keta = std::max(0, f.Keta);
  int kind = f.Hensyu;
  if (kind == 0 && f.DataStyle == 1) kind = 1;

  long long all = kind != 4 ? KetaPitch(f, extent, half_adv, height, p1, p2) : 0;
  auto stars = [&] { return std::string(static_cast<size_t>(keta), '*'); };
  if (f.DataStyle == 1 && !text->empty() && (*text)[0] == '*') *text = stars();

  // CountKetaBytes(text) >= its size: every byte takes one cell (a full-width character two
  // bytes and two cells, a lone lead byte at the end one), so the whole text fits exactly
  // when its bytes are no more than Keta, up to a zero byte inside it, where the count stops.
  auto fits = [&] {
    return text->empty() || (static_cast<long long>(text->size()) <= f.Keta &&
                             memchr(text->data(), '\0', text->size()) == nullptr);
  };
  auto cut_or_stars = [&] {
    if (f.DataStyle == 0)
      text->resize(static_cast<size_t>(CountKetaBytes(f, text->c_str(), nullptr, nullptr)));
    else
      *text = stars();
  };

  switch (kind) {
    case 2:
      if (f.DataStyle == 0)
        text->resize(static_cast<size_t>(CountKetaBytes(f, text->c_str(), nullptr, nullptr)));
      TrimLead(text);
      if (f.DataStyle != 0 && !fits()) *text = stars();
      break;
    case 3: {
      TrimTrail(text);
      TrimLead(text);
      if (!fits()) {
        cut_or_stars();
        break;
      }
      int h = 0, u = 0;
      CountChars(text->c_str(), &h, &u);
      Centre(vertical, extent, h, u, half_adv, full_adv, height, *p1, *p2, offset_x, offset_y);
      break;
    }
    case 4: {
      TrimTrail(text);
      TrimLead(text);
      if (!fits()) cut_or_stars();
      int h = 0, u = 0;
      CountChars(text->c_str(), &h, &u);
      if (h + u == 0) break;
      if (h + u == 1) {
        Centre(vertical, extent, h, u, half_adv, full_adv, height, *p1, *p2, offset_x, offset_y);
        break;
      }
      long long used =
          vertical ? static_cast<long long>(height) * (h + u)
                   : static_cast<long long>(half_adv) * h + static_cast<long long>(full_adv) * u;
      all = extent - used;
      if (all < 0 && f.MinusFlg == 0) all = 0;
      Divide(static_cast<int>(all), h + u - 1, p1, p2);
      // The dot text output adds the spacing twice after each character.
      if (Build().field.dot_text_layout && !vertical) *p1 /= 2, *p2 /= 2;
      break;
    }
    case 1:
    case 5: {
      // A FORMAT( edit formula lays out its own blanks: kind 5 keeps them.
      if (kind == 1 ||
          plat::SjisUpper(edit ? std::string_view(edit, strnlen(edit, sizeof f.Edit)) : "")
                  .find("FORMAT(") == std::string::npos)
        TrimTrail(text);
      TrimLead(text);
      if (!fits()) {
        if (f.DataStyle != 0)
          *text = stars();
        else
          text->erase(0, text->size() - static_cast<size_t>(CountKetaBytesRight(f, text->c_str(),
                                                                                nullptr, nullptr)));
      }
      if (vertical) {
        int h = 0, u = 0;
        CountChars(text->c_str(), &h, &u);
        int want = hanzen ? keta / 2 : keta;
        if (h + u < want) text->insert(0, static_cast<size_t>(want - h - u), ' ');
      } else if (static_cast<int>(text->size()) < keta) {
        const size_t fill = static_cast<size_t>(keta) - text->size();
        if (lead_blanks)
          *lead_blanks = static_cast<int>(fill);
        else
          text->insert(0, fill, ' ');
      }
      break;
    }
    default:  // 0: left as it is; unknown kinds likewise
      break;
  }
  if (all < 0 && Build().field.dot_text_layout) {
    *p1 = *p2 = 0;
    return;
  }
  BorrowForNegativePitch(f, all, p1, p2);
}

// The dot layout's copy of an aligned text into the data slot of the field's own index.
void AlignedTextToSlot(const FieldRecord& f, int index, const std::string& text) {
  if (f.Hensyu == 0 && f.DataStyle != 1) return;
  EngineState& st = State();
  if (!st.pFieldBuff || index < 0 || index >= st.slot_total || !st.pFieldBuff[index]->str) return;
  const size_t len = std::min(text.size(), static_cast<size_t>(std::max(0, st.slot_len)));
  memmove(st.pFieldBuff[index]->str, text.data(), len);
  st.pFieldBuff[index]->str[len] = '\0';
}

// The dot layer's vertical item outside its pass: only the asterisks of a "*" numeric field.
bool VerticalOutsidePass(const FieldRecord& f, std::string* text) {
  auto outside = Build().field.vertical_outside_pass;
  if (!outside || !outside()) return false;
  if (f.DataStyle == 1 && !text->empty() && (*text)[0] == '*')
    *text = std::string(static_cast<size_t>(std::max(0, f.Keta)), '*');
  return true;
}

// Kinds 0 and 1 of a horizontal character field, on a view: trims and the right-aligning
// blanks (counted) only move the view's ends. false: the text needs PlaceFieldText.
bool PlaceFieldTextInView(const FieldRecord& f, std::string_view* text, int extent, int half_adv,
                          int height, int* p1, int* p2, int* lead_blanks) {
  if (f.Direction != 0 || f.DataStyle != 0 || (f.Hensyu != 0 && f.Hensyu != 1) ||
      std::memchr(text->data(), '\0', text->size()))
    return false;
  std::string_view t = *text;
  if (f.Hensyu == 1) {
    // As TrimTrail and TrimLead; the text fits when its bytes are no more than Keta.
    if (!t.empty() && (t.back() == ' ' || t.back() == '\x40'))
      t.remove_suffix(static_cast<size_t>(CountTrailBlanks(t)));
    if (!t.empty() && (t[0] == ' ' || static_cast<unsigned char>(t[0]) == 0x81))
      t.remove_prefix(static_cast<size_t>(CountLeadBlanks(t)));
    if (static_cast<long long>(t.size()) > f.Keta) return false;
  }
  long long all = KetaPitch(f, extent, half_adv, height, p1, p2);
  if (f.Hensyu == 1 && static_cast<int>(t.size()) < f.Keta)
    *lead_blanks = f.Keta - static_cast<int>(t.size());
  BorrowForNegativePitch(f, all, p1, p2);
  *text = t;
  return true;
}

}  // namespace

void GetFieldMojikanPitch(bool is_mfield, int index, int, std::string* text, int extent,
                          int half_adv, int full_adv, int height, int* p1, int* p2, int* offset_x,
                          int* offset_y, int* lead_blanks) {
  if (lead_blanks) *lead_blanks = 0;
  const EngineTables& t = Tables();
  // The dot layout's offsets start at 0, also for a vertical item that is only starred.
  const bool dot = Build().field.dot_text_layout;
  if (dot && !is_mfield) *offset_x = *offset_y = 0;
  if (!is_mfield && index >= 0 && index < t.field.count && t.field.rec &&
      VerticalOutsidePass(t.field.rec[index], text))
    return;
  *p1 = *p2 = 0;
  // A field is read in place (this runs for every field of every page); a multi-line field
  // is seen through its field form.
  if (is_mfield) {
    if (index < 0 || index >= t.mfield.count || !t.mfield.rec) return;
    PlaceFieldText(MFieldAsField(t.mfield.rec[index]), nullptr, text, extent, half_adv,
                   full_adv, height, p1, p2, offset_x, offset_y, lead_blanks);
    return;
  }
  if (index < 0 || index >= t.field.count || !t.field.rec) return;
  const FieldRecord& f = t.field.rec[index];
  PlaceFieldText(f, f.Edit, text, extent, half_adv, full_adv, height, p1, p2, offset_x,
                 offset_y, lead_blanks);
  if (dot) AlignedTextToSlot(f, index, *text);
}

void GetFieldMojikanPitch(int index, std::string_view* text, std::string* made, int extent,
                          int half_adv, int full_adv, int height, int* p1, int* p2, int* offset_x,
                          int* offset_y, int* lead_blanks) {
  *lead_blanks = 0;
  const EngineTables& t = Tables();
  if (index < 0 || index >= t.field.count || !t.field.rec) {
    *p1 = *p2 = 0;
    return;
  }
  const FieldRecord& f = t.field.rec[index];
  const bool dot = Build().field.dot_text_layout || Build().field.vertical_outside_pass;
  if (!dot) {
    *p1 = *p2 = 0;
    if (PlaceFieldTextInView(f, text, extent, half_adv, height, p1, p2, lead_blanks)) return;
  }
  made->assign(*text);
  GetFieldMojikanPitch(false, index, 0, made, extent, half_adv, full_adv, height, p1, p2,
                       offset_x, offset_y, lead_blanks);
  *text = *made;
}

void GetTextMojikanPitch(bool is_ftext, int index, const char* text, int extent, int half_adv,
                         int full_adv, int vertical_adv, int* p1, int* p2) {
  *p1 = *p2 = 0;
  const EngineTables& t = Tables();
  int direction = 0, minus = 0;
  if (is_ftext) {
    if (index < 0 || index >= t.ftext.count || !t.ftext.rec) return;
    // A build whose form texts never write vertically lays them out horizontally.
    direction = Build().form_load.upright_form_texts ? 0 : t.ftext.rec[index].Direction;
    minus = t.ftext.rec[index].MinusFlg;
  } else {
    if (index < 0 || index >= t.text.count || !t.text.rec) return;
    direction = t.text.rec[index].Direction;
    minus = t.text.rec[index].MinusFlg;
  }
  if (!text) text = "";
  EngineLog(5, " [GetTextMojikanPitch()] Str[%s] \r\n", text);
  int h = 0, f = 0;
  CountChars(text, &h, &f);
  long long all = direction != 0 ? extent - static_cast<long long>(vertical_adv) * (h + f)
                                 : extent - static_cast<long long>(half_adv) * h -
                                       static_cast<long long>(full_adv) * f;
  if (all < 0 && minus == 0) all = 0;
  if (direction != 0) {
    Divide(static_cast<int>(all), h + f - 1, p1, p2);
  } else {
    size_t n = strlen(text);
    bool last_full = n >= 2 && plat::SjisIsTrailAt(std::string_view(text, n), n - 1);
    Divide(static_cast<int>(all), h + 2 * f - (last_full ? 2 : 1), p1, p2);
  }
  if (all < 0 && minus != 0) {
    *p1 -= 1;
    *p2 += kPitchFraction;
  }
  EngineLog(5, " [GetTextMojikanPitch()] MinusFlg[%d], AllPitch[%d] P1[%d] P2[%ld]\r\n", minus,
            static_cast<int>(all), *p1, static_cast<long>(*p2));
}

void MaskReferencedText(const FieldRecord& field, std::string* text, int half, int full, int p1,
                        int p2) {
  int refs = std::min(field.MaskRefCount, kMaxMaskRefs);
  if (refs <= 0 || text->empty()) return;
  const Table<MaskRecord>& masks = Tables().mask;
  if (!masks.rec) return;
  const bool vertical = field.Direction != 0;
  const bool no_fraction = field.BarcodeAdjust != -1;
  const int full_step = no_fraction ? full + field.BarcodeAdjust
                        : vertical  ? full + p1
                                    : full + 2 * p1;
  const int half_step = vertical ? full + p1 : half + p1;
  for (int r = 0; r < refs; ++r) {
    int n = field.MaskRefs[r];
    if (n < 1 || n > masks.count) continue;
    const MaskRecord& m = masks.rec[n - 1];
    if (!PartMaskPrints(m.Tsuzuri, sizeof m.Tsuzuri)) continue;
    const int lo = vertical ? m.Y1 : m.X1, hi = vertical ? m.Y2 : m.X2;
    long long pos = vertical ? field.Y : field.X;
    long long frac = 0;
    for (size_t i = 0; i < text->size();) {
      const bool wide = Lead(text->c_str(), i);
      const int width = vertical ? full : wide ? full : half;
      if (pos <= hi && pos + width > lo) {
        if (wide)
          text->replace(i, 2, "\x81\x40");
        else
          (*text)[i] = ' ';
      }
      pos += wide ? full_step : half_step;
      if (!no_fraction) {
        frac += vertical ? p2 : wide ? 2LL * p2 : p2;
        while (frac >= kPitchFraction) {
          frac -= kPitchFraction;
          ++pos;
        }
        while (frac <= -kPitchFraction) {
          frac += kPitchFraction;
          --pos;
        }
      }
      i += wide ? 2 : 1;
    }
  }
}

void MoveFieldData(int part) {
  EngineState& st = State();
  const EngineTables& t = Tables();
  if (!t.move.rec || !st.pFieldBuff || !st.mfield_buffers || !t.field_slot_start ||
      !t.mfield_slot_start)
    return;
  for (int i = 0; i < t.move.count; ++i) {
    const MoveRecord& mv = t.move.rec[i];
    if (part < 0 || part >= static_cast<int>(sizeof mv.Tsuzuri) || mv.Tsuzuri[part] != '1')
      continue;
    std::string src_name(mv.SourceField, strnlen(mv.SourceField, sizeof mv.SourceField));
    std::string dst_name(mv.TargetMField, strnlen(mv.TargetMField, sizeof mv.TargetMField));
    int f = FindFieldByName(src_name.c_str());
    int m = FindMFieldByName(dst_name.c_str());
    if (f < 0 || m < 0) continue;
    int frp = std::max(0, t.field.rec[f].RpCnt), mrp = std::max(0, t.mfield.rec[m].RpCnt);
    if (frp != mrp) continue;  // occurrences that do not pair up are left alone
    for (int k = 0; k <= frp; ++k) {
      int slot = t.field_slot_start[f] + k;
      int buffer = t.mfield_slot_start[m] + k;
      if (slot < 0 || slot >= SlotsInUse() || buffer < 0 || buffer >= st.mfield_total) continue;
      char* src = st.pFieldBuff[slot]->str;
      int len = static_cast<int>(strlen(src));
      if (mv.Start < 1 || len < mv.Start || mv.Length <= 0) continue;
      int from = mv.Start - 1;
      int to = std::min(len, from + mv.Length);
      std::string_view sv(src, static_cast<size_t>(len));
      std::string copy;
      if (plat::SjisIsTrailAt(sv, static_cast<size_t>(from))) {
        // The character the range begins inside stays in the source.
        copy = " ";
        ++from;
      }
      if (to > from && to < len && plat::SjisIsTrailAt(sv, static_cast<size_t>(to))) --to;
      if (to > from) copy.append(src + from, static_cast<size_t>(to - from));
      char* dst = st.mfield_buffers[buffer].str;
      CopyTextMB(dst, static_cast<size_t>(st.slot_len) + 1, copy.c_str());
      if (to > from) BlankOutMB(src + from, to - from);
    }
  }
}

}  // namespace engine

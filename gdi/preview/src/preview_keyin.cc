// Key-in: the user moves between the input fields of the shown page, types and edits their
// texts (Shift-JIS aware: a double-byte character is never split), and the page is computed
// again; on the last page the grand totals (SUM, MAX, MIN, AVG, COUNT of a repeated field)
// are computed from the pages of the page store that its run of continued pages spans. Changed pages are marked dirty and edited
// and written back before the page changes.
//
// Each change draws the fields again from the engine's slots over the before-field bitmap,
// then the current occurrence once more in [Emulate] FieldActiveColor over its area as
// [Emulate] FieldInputStyle leaves it (put back, inverted, or as drawn); leaving key-in draws
// the fields again without it. The caret is drawn over the canvas, never into the page. The
// drawing threads are stopped before any slot changes, so no thread reads a slot being
// edited.
//
// Totals over pages (gdipreview/grand_totals.h) are computed on the last page only: the
// pages before it keep the totals they were composed with.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/formula_binding.h"
#include "engine/report_error.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "gdiout/gdi_writer.h"
#include "gdipreview/grand_totals.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "writercommon/unformat.h"
#include "platform/sjis.h"
#include "preview_texts.h"
#include "preview_view.h"

namespace preview {

namespace {

engine::EngineTables& T() { return engine::Tables(); }

std::string Bounded(const char* s, size_t room) { return s ? std::string(s, strnlen(s, room)) : ""; }

bool ReportMode() { return T().subform.count > 0; }

bool InputField(int i) {
  const engine::FieldRecord& f = T().field.rec[i];
  return f.Lock == 0 && f.DataStyle != 3 && f.Tsuzuri[0] == '1' && f.Printable != 0 &&
         (f.Flg & 1) == 0;
}
bool NumericField(int i) { return T().field.rec[i].DataStyle == 1; }

engine::FieldSlot* Slot(int field, int occ) { return OccurrenceSlot(field, occ); }
std::string SlotText(int field, int occ) { return OccurrenceText(field, occ); }
void SetSlotText(int field, int occ, const std::string& text) { SetOccurrenceText(field, occ, text); }
bool HoldsData(const engine::FieldSlot* s) { return s && (s->ResultExist || (s->str && *s->str)); }

struct Box {
  int x = 0, y = 0, w = 0, h = 0, half = 1, cell_h = 1;
  bool vertical = false;
};

Box RecordGeometry(const engine::FieldRecord& f, int occ);

// GetKeyInFieldGeometry: the occurrence's box in page pixels, with its slot's attribute
// entries (X, Y, Size, ...) applied to the record as for its drawing, and the record put back.
Box Geometry(int field, int occ) {
  engine::FieldRecord& rec = T().field.rec[field];
  const engine::FieldSlot* s = Slot(field, occ);
  if (!s || !s->Attrs || s->AttrCount <= 0) return RecordGeometry(rec, occ);
  const engine::FieldRecord saved = rec;
  const int slot = OccurrenceSlotIndex(field, occ);
  for (int a = 0; a < s->AttrCount; ++a) {
    char entry[sizeof s->Attrs[a] + 1] = {};
    memcpy(entry, s->Attrs[a], sizeof s->Attrs[a]);
    engine::ApplyAttrEntry(field, slot, entry);
  }
  Box b = RecordGeometry(rec, occ);
  rec = saved;
  return b;
}

Box RecordGeometry(const engine::FieldRecord& f, int occ) {
  int ox = 0, oy = 0;
  gdi::ContentOrigin(&ox, &oy);
  // The print adjustment moves the page's drawing, and the field adjustment its fields.
  int rx = f.X + T().page.AdjustX + T().adjust_x - ox;
  int ry = f.Y + T().page.AdjustY + T().adjust_y - oy;
  if (occ > 0) (f.RepeatDir != 0 ? ry : rx) += f.RepeatPitch * occ + engine::ScaleByFieldRatio(f, occ);
  Box b;
  b.x = gdi::ToDeviceX(rx);
  b.y = gdi::ToDeviceY(ry);
  int yn = f.YokoBaiNum > 0 ? f.YokoBaiNum : 1, yd = f.YokoBaiDen > 0 ? f.YokoBaiDen : 1;
  int tn = f.TateBaiNum > 0 ? f.TateBaiNum : 1, td = f.TateBaiDen > 0 ? f.TateBaiDen : 1;
  b.half = std::max(1, gdi::CharSizeToDeviceX(0, f.Size) * yn / yd);
  b.cell_h = std::max(1, gdi::CharSizeToDeviceY(1, f.Size) * tn / td);
  b.vertical = f.Direction != 0;
  if (b.vertical) {
    b.w = b.cell_h;
    b.h = gdi::ToDeviceY(f.EndPos - f.Y) + 1;
  } else {
    b.w = gdi::ToDeviceX(f.EndPos - f.X) + 3;
    b.h = b.cell_h;
  }
  b.w = std::max(b.w, b.half);
  b.h = std::max(b.h, 1);
  return b;
}

void Dirty() {
  View& v = V();
  v.dirty[static_cast<size_t>(v.shown)] = 1;
  v.edited[static_cast<size_t>(v.shown)] = 1;
}

// The view scrolled, each way, just far enough that the current occurrence is inside the
// canvas with [Emulate] InputScrollMargin pixels to spare (its start first when it is wider
// than the canvas).
void ScrollToCurrent() {
  View& v = V();
  if (!v.win || v.ki_field < 0 || v.ki_field >= T().field.count) return;
  const Box b = Geometry(v.ki_field, v.ki_occ);
  const int m = v.set.input_scroll_margin;
  auto follow = [&](plat::ui::Axis a, int start, int size) {
    if (!v.win->ScrollEnabled(a)) return;
    int pos = v.win->ScrollPos(a), view = v.win->ViewSize(a);
    int want = pos;
      if (start + size + m > pos + view) want = start + size + m - view;
    if (start - m < want) want = start - m;
    if (want != pos) v.win->SetScrollPos(a, std::max(0, want));
  };
  follow(plat::ui::Axis::kHorizontal, b.x, b.w);
  follow(plat::ui::Axis::kVertical, b.y, b.h);
}

// The fields drawn again from the slots over the page without them (the overlay follows in
// the canvas).
void Redraw() {
  View& v = V();
  RedrawFields();
  if (v.key_in) ScrollToCurrent();
  if (v.win) v.win->Redraw();
}

bool TotalsApply() {
  View& v = V();
  static const int no_recalc =
      plat::GetProfileInt("QZREPORT.INI", "Emulate", "NoRecalcMode1", 0);
  engine::EngineState& st = engine::State();
  // The engine counts the pages of a run (1, 2, ...): any count is a run, not only its
  // first page.
  bool overflow = st.overflow_p != 0 || T().page.NextFormMode == 1;
  return no_recalc == 0 && v.set.multi_page && overflow && v.count >= 2 && !ReportMode();
}

void FirstInputField(int* field) {
  for (int i = 0; i < T().field.count; ++i)
    if (InputField(i)) {
      *field = i;
      return;
    }
  *field = -1;
}

// Committing a change of field: the page computed again, then the new field current.
void Commit(int field, int occ, bool move) {
  View& v = V();
  StopDrawing();
  if (!ReportMode()) PreviewFormatNumber(-1);
  // The totals across the pages are the preview's own (PreviewRecalcTotals).
  gdi::SetPreviewRecalc(true);
  engine::CalcFieldFormulas();
  if (move) PreviewRecalcTotals();
  engine::EditFieldFormulas();
  gdi::SetPreviewRecalc(false);
  v.ki_field = field;
  v.ki_occ = occ;
  v.ki_cursor = 0;
  if (!ReportMode()) PreviewFormatNumber(field);
  if (T().field.rec[field].Hensyu == 1) {
    std::string t = SlotText(field, occ);
    size_t lead = t.find_first_not_of(' ');
    SetSlotText(field, occ, lead == std::string::npos ? "" : t.substr(lead));
  }
  Redraw();
}

// KeyInMoveField: 0 left, 1 right, 2 down, 3 up.
void Move(int dir) {
  View& v = V();
  const engine::FieldRecord& cur = T().field.rec[v.ki_field];
  if (NumericField(v.ki_field) && !HoldsData(Slot(v.ki_field, v.ki_occ)) && !ReportMode())
    SetSlotText(v.ki_field, v.ki_occ, "0");
  const bool horizontal = cur.RepeatDir == 0;
  int occ = v.ki_occ;
  if (dir == 0 && horizontal && occ > 0) return Commit(v.ki_field, occ - 1, true);
  if (dir == 1 && horizontal && occ + 1 <= cur.RpCnt) return Commit(v.ki_field, occ + 1, true);
  if (dir == 2 && !horizontal && occ + 1 <= cur.RpCnt) return Commit(v.ki_field, occ + 1, true);
  if (dir == 3 && !horizontal && occ > 0) return Commit(v.ki_field, occ - 1, true);
  // Among the other input fields' occurrences by their top-left corners: a key of (group,
  // distance, tie-break), the smallest wins. Left and right prefer the same row.
  Box c = Geometry(v.ki_field, v.ki_occ);
  int best_f = -1, best_o = 0;
  long long best[3] = {0, 0, 0};
  for (int i = 0; i < T().field.count; ++i) {
    if (i == v.ki_field || !InputField(i)) continue;
    for (int k = 0; k <= std::max(T().field.rec[i].RpCnt, 0); ++k) {
      Box b = Geometry(i, k);
      long long key[3];
      bool ok = true;
      if (dir == 0 && b.y == c.y && b.x < c.x) key[0] = 0, key[1] = -b.x, key[2] = 0;
      else if (dir == 0 && b.y < c.y) key[0] = 1, key[1] = c.y - b.y, key[2] = -b.x;
      else if (dir == 1 && b.y == c.y && b.x > c.x) key[0] = 0, key[1] = b.x, key[2] = 0;
      else if (dir == 1 && b.y > c.y) key[0] = 1, key[1] = b.y - c.y, key[2] = b.x;
      else if (dir == 2 && b.y > c.y) key[0] = 0, key[1] = b.y - c.y, key[2] = std::abs(b.x - c.x);
      else if (dir == 3 && b.y < c.y) key[0] = 0, key[1] = c.y - b.y, key[2] = std::abs(b.x - c.x);
      else ok = false;
      if (ok && (best_f < 0 || std::lexicographical_compare(key, key + 3, best, best + 3))) {
        best_f = i, best_o = k;
        std::copy(key, key + 3, best);
      }
    }
  }
  if (best_f < 0) {
    // Right without a target keeps the field current, committed as a move to it would be.
    if (dir == 1) return Commit(v.ki_field, v.ki_occ, true);
    plat::ui::Beep();
    return;
  }
  Commit(best_f, best_o, true);
}

// KeyInInsertChar: one character (1 or 2 bytes) at the cursor.
void InsertChar(const std::string& ch) {
  View& v = V();
  std::string t = SlotText(v.ki_field, v.ki_occ);
  const int k = T().field.rec[v.ki_field].Keta;
  int c = v.ki_cursor;
  const int len = static_cast<int>(t.size()), n = static_cast<int>(ch.size());
  if ((c >= k && len >= k) || (v.ki_insert && len >= k)) return;
  StopDrawing();
  Dirty();
  auto lead_at = [&](int at) {
    return at < static_cast<int>(t.size()) && plat::IsLeadByte(static_cast<unsigned char>(t[at])) &&
           at + 1 < static_cast<int>(t.size());
  };
  auto put = [&](int at, char b) {
    if (at < static_cast<int>(t.size())) t[at] = b;
    else t.push_back(b);
  };
  if (v.ki_insert) {
    if (len + n > k) return plat::ui::Beep();
    t.insert(static_cast<size_t>(std::min(c, len)), ch);
    c += n;
    if (c >= k) c -= n;
  } else if (n == 1) {
    if (c >= k) return plat::ui::Beep();
    if (lead_at(c)) t.erase(static_cast<size_t>(c), 1);
    put(c, ch[0]);
    if (c + 1 < k) ++c;
  } else {
    if (c + 1 >= k) return plat::ui::Beep();
    if (lead_at(c)) {
      put(c, ch[0]);
      put(c + 1, ch[1]);
      if (c + 2 < k) c += 2;
    } else {
      put(c, ch[0]);
      ++c;
      if (lead_at(c)) t.erase(static_cast<size_t>(c), 1);
      put(c, ch[1]);
      ++c;
      if (c >= k) c -= 2;
    }
  }
  if (static_cast<int>(t.size()) > k) t.resize(plat::SjisCutLength(t, static_cast<size_t>(k)));
  v.ki_cursor = std::min(c, static_cast<int>(t.size()));
  SetSlotText(v.ki_field, v.ki_occ, t);
  Redraw();
}

// Bytes of the character before the cursor (2 after a double-byte character).
int CharBefore(const std::string& t, int c) {
  if (c <= 0) return 0;
  return c >= 2 && plat::SjisIsTrailAt(t, static_cast<size_t>(c - 1)) ? 2 : 1;
}
int CharAt(const std::string& t, int c) {
  if (c >= static_cast<int>(t.size())) return 0;
  return plat::IsLeadByte(static_cast<unsigned char>(t[c])) && c + 1 < static_cast<int>(t.size()) ? 2 : 1;
}

}  // namespace

void PreviewFormatNumber(int field) {
  int d = -1;
  for (int i = 0; i < T().field.count; ++i) {
    if ((field >= 0 && i != field) || !NumericField(i)) continue;
    const engine::FieldRecord& f = T().field.rec[i];
    // The decimals of the edit formula's FORMAT( picture, for the whole-page pass only.
    if (field == -1) d = wc::FormatDecimals(Bounded(f.Edit, sizeof f.Edit));
    for (int k = 0; k <= std::max(f.RpCnt, 0); ++k) {
      std::string t = SlotText(i, k);
      if (t.empty()) continue;
      SetSlotText(i, k, wc::UnformatNumber(t, d, MinusMarks()));
    }
  }
}

int PreviewRecalcTotals() {
  View& v = V();
  if (!TotalsApply() || v.shown != v.count) return 0;
  int changed = RecalcGrandTotals(Store(), v.count);
  if (changed > 0) Dirty();
  return changed;
}

void RecalcLastPage() {
  View& v = V();
  if (!v.set.data_input || v.shown != v.count) return;
  // A report job with its calculation off (CALC 0) computes nothing: the last page keeps its
  // texts as composed, its number texts unstripped.
  if (ReportMode() && engine::State().calc_switch == 0) return;
  PreviewFormatNumber(-1);
  engine::CalcFieldFormulas();
  const bool recalc = gdi::PreviewRecalc();
  gdi::SetPreviewRecalc(true);
  // The fields computed from a total follow the totals over the pages (which stay as made).
  if (PreviewRecalcTotals() > 0) engine::CalcFieldFormulas();
  engine::EditFieldFormulas();
  gdi::SetPreviewRecalc(recalc);
}

void RecalcShownPage() {
  View& v = V();
  if (!v.set.data_input) return;
  PreviewFormatNumber(-1);
  const bool recalc = gdi::PreviewRecalc();
  gdi::SetPreviewRecalc(true);
  engine::CalcFieldFormulas();
  engine::EditFieldFormulas();
  gdi::SetPreviewRecalc(recalc);
}

bool StartKeyIn() {
  View& v = V();
  if (!v.set.data_input || v.key_in) return false;
  if (T().field.count <= 0) {
    engine::ReportError(nullptr, text::kNoFields, "Paxmere for Report", 0x10);
    return false;
  }
  int first = -1;
  FirstInputField(&first);
  if (first < 0) {
    engine::ReportError(nullptr, text::kNoInputFields, "Paxmere for Report", 0x10);
    return false;
  }
  StopDrawing();
  v.key_in = true;
  v.ki_insert = false;
  if (!ReportMode()) PreviewFormatNumber(-1);
  gdi::SetPreviewRecalc(true);
  engine::CalcFieldFormulas();
  engine::EditFieldFormulas();
  gdi::SetPreviewRecalc(false);
  v.ki_field = first;
  v.ki_occ = 0;
  v.ki_cursor = 0;
  if (v.win) {
    v.win->SetTextInput(true);
    v.win->FocusCanvas();
  }
  Redraw();
  return true;
}

void EndKeyIn() {
  View& v = V();
  if (!v.key_in) return;
  if (v.win) v.win->SetTextInput(false);
  v.key_in = false;
  SaveIfDirty(v.shown);
  if (v.win) {
    RedrawFields();  // without the highlight
    v.win->Redraw();
    v.win->FocusCanvas();
  }
}

void KeyInCommit(const std::string& text) {
  View& v = V();
  if (!v.key_in) return;
  for (size_t i = 0; i < text.size();) {
    size_t n = plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (static_cast<unsigned char>(text[i]) >= 0x20) InsertChar(text.substr(i, n));
    i += n;
  }
}

bool KeyInKey(unsigned key, unsigned modifiers, bool press) {
  View& v = V();
  if (!v.key_in) return false;
  if (key == plat::ui::kKeyShiftL || key == plat::ui::kKeyShiftR) return false;
  if (!press) return false;
  using plat::ui::Axis;
  using plat::ui::ScrollStep;
  if (modifiers & plat::ui::kShiftMask) {
    auto scroll = [&](Axis a, ScrollStep s) {
      if (v.win && v.win->ScrollEnabled(a)) v.win->Scroll(a, s);
      return true;
    };
    switch (key) {
      case plat::ui::kKeyLeft: return scroll(Axis::kHorizontal, ScrollStep::kLineBack);
      case plat::ui::kKeyRight: return scroll(Axis::kHorizontal, ScrollStep::kLineOn);
      case plat::ui::kKeyUp: return scroll(Axis::kVertical, ScrollStep::kLineBack);
      case plat::ui::kKeyDown: return scroll(Axis::kVertical, ScrollStep::kLineOn);
      default: break;
    }
  }
  std::string t = SlotText(v.ki_field, v.ki_occ);
  const int k = T().field.rec[v.ki_field].Keta;
  int& c = v.ki_cursor;
  switch (key) {
    case plat::ui::kKeyBackSpace:
      if (c > 0) {
        StopDrawing();
        int n = CharBefore(t, c);
        t.erase(static_cast<size_t>(c - n), static_cast<size_t>(n));
        c -= n;
        Dirty();
        SetSlotText(v.ki_field, v.ki_occ, t);
        Redraw();
      }
      return true;
    case plat::ui::kKeyDelete:
      if (int n = CharAt(t, c)) {
        StopDrawing();
        t.erase(static_cast<size_t>(c), static_cast<size_t>(n));
        Dirty();
        SetSlotText(v.ki_field, v.ki_occ, t);
        Redraw();
      }
      return true;
    case plat::ui::kKeyInsert:
      v.ki_insert = !v.ki_insert;
      if (v.win) v.win->Redraw();
      return true;
    case plat::ui::kKeyLeft:
      if (c > 0) {
        c -= CharBefore(t, c);
        if (v.win) v.win->Redraw();
      } else {
        Move(0);
      }
      return true;
    case plat::ui::kKeyRight: {
      int n = CharAt(t, c);
      if (n && c + n < k) {
        c += n;
        if (v.win) v.win->Redraw();
      } else {
        Move(1);
      }
      return true;
    }
    case plat::ui::kKeyReturn:
    case plat::ui::kKeyKpEnter: Move(1); return true;
    case plat::ui::kKeyDown: Move(2); return true;
    case plat::ui::kKeyUp: Move(3); return true;
    case plat::ui::kKeyEscape: EndKeyIn(); return true;
    default: return false;
  }
}

void KeyInClick(int x, int y) {
  View& v = V();
  if (!v.key_in) return;
  for (int i = 0; i < T().field.count; ++i) {
    if (!InputField(i)) continue;
    for (int k = 0; k <= std::max(T().field.rec[i].RpCnt, 0); ++k) {
      Box b = Geometry(i, k);
      if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return Commit(i, k, false);
    }
  }
}

void DrawKeyInField(plat::DeviceContext* target) {
  View& v = V();
  if (!v.key_in || !target || v.ki_field < 0 || v.ki_field >= T().field.count) return;
  const int slot = OccurrenceSlotIndex(v.ki_field, v.ki_occ);
  if (slot < 0) return;
  const Box b = Geometry(v.ki_field, v.ki_occ);
  const plat::DeviceContext* before = v.before_fields.get();
  const int style = v.set.field_input_style;
  if (before && style < 2 && before->width() == target->width() &&
      before->height() == target->height()) {
    // The area as it was before the field data; style 1 inverts it.
    cairo_surface_flush(before->surface());
    cairo_t* cr = cairo_create(target->surface());
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, before->surface(), 0, 0);
    cairo_paint(cr);
    if (style == 1) {
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(target->surface());
  }
  gdi::DrawScreenOccurrence(target, v.ki_field, slot, v.ki_occ);
}

void KeyInOverlay(cairo_t* cr) {
  View& v = V();
  if (!v.key_in || v.ki_field < 0 || v.ki_field >= T().field.count) return;
  Box b = Geometry(v.ki_field, v.ki_occ);
  std::string t = SlotText(v.ki_field, v.ki_occ);
  int chars = 0;  // characters before the cursor: a double-byte character counts once
  for (int i = 0; i < v.ki_cursor && i < static_cast<int>(t.size()); i += CharAt(t, i) ? CharAt(t, i) : 1)
    ++chars;
  int w = CharAt(t, v.ki_cursor) == 2 ? 2 * b.half : b.half;
  int h = v.ki_insert ? std::max(1, b.cell_h / 2) : b.cell_h;
  int cx = b.vertical ? b.x : b.x + v.ki_cursor * b.half;
  int cy = b.vertical ? b.y + chars * b.cell_h : b.y;
  if (v.ki_insert) (b.vertical ? cx : cy) += b.cell_h - h;
  // The input method's conversion window goes to the caret, below the current character.
  if (v.win) v.win->SetTextCursor(cx, b.vertical ? cy : b.y, b.vertical ? b.cell_h : w, b.cell_h);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_rectangle(cr, cx, cy, b.vertical ? b.cell_h : w, b.vertical ? std::min(h, b.cell_h) : h);
  cairo_fill(cr);
}

}  // namespace preview

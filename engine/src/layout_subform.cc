// SubForms and Records: the commands SUBF, RECS, RECX, SUBX and CHKS, the set-up after a form
// read, the room test with its pitch modes, the continuation of a full SubForm into its link,
// the building of linked SubForms, the growing fields and the lookup of one field occurrence
// per placed Record. The page objects are the engine tables; a Record is placed by copying
// the objects of its template area at the running offset (CopyParts).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/form.h"
#include "engine/formula_binding.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/work_tables.h"
#include "layout_state.h"
#include "link_fields.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {

namespace {

bool SubFormUsed() { return State().layout_page_pending; }

SubFormRecord* CurrentSubForm() { return SubFormAt(Layout().current_subform - 1); }

int Trunc(double v) {
  if (!(v > -kMaxOffset && v < kMaxOffset)) return v > 0 ? kMaxOffset : -kMaxOffset;
  return static_cast<int>(v);
}

// A malformed form may carry any 32-bit number; the layout's own records are brought into the
// range its arithmetic is made for, with status -30 and a log line.
void SanitizeLayoutRecords() {
  EngineTables& t = Tables();
  bool bad = false;
  auto clamp = [&](int32_t& v, int lo, int hi) {
    if (v < lo || v > hi) {
      v = v < lo ? lo : hi;
      bad = true;
    }
  };
  for (int i = 0; i < t.subform.count; ++i) {
    SubFormRecord& s = t.subform.rec[i];
    for (int32_t* v : {&s.X1, &s.Y1, &s.X2, &s.Y2, &s.StartOffset, &s.FrameRadius})
      clamp(*v, -kMaxCoord, kMaxCoord);
  }
  for (int i = 0; i < t.record.count; ++i) {
    RecordRecord& r = t.record.rec[i];
    for (int32_t* v : {&r.X1, &r.Y1, &r.X2, &r.Y2}) clamp(*v, -kMaxCoord, kMaxCoord);
    clamp(r.PitchCount, -kMaxCoord / 100, kMaxCoord / 100);
    clamp(r.LineSpacing, -1000, 1000);
    if (r.FrameRadius > static_cast<uint32_t>(kMaxCoord)) {
      r.FrameRadius = kMaxCoord;
      bad = true;
    }
  }
  for (int i = 0; i < t.rensya.count; ++i) {
    RensyaInfRecord& r = t.rensya.rec[i];
    for (int32_t* v :
         {&r.XPitch, &r.YPitch, &r.TX1, &r.TY1, &r.TX2, &r.TY2, &r.AX1, &r.AY1, &r.AX2, &r.AY2})
      clamp(*v, -kMaxCoord, kMaxCoord);
  }
  if (bad) {
    EngineLog(1, "<InitReportLayout> layout coordinates out of range were limited\r\n");
    SetErrStatus(paxabi::kFormRead, "(SubForm/Record/RensyaInf)");
  }
}

// Objects of a kind lying in a region, by the layout's own rules: Lines (and Boxes unless
// the all-include flag holds) also when they reach into it.
template <typename Fn>
void ForObjectsIn(const Rect& g, bool skip_edge, bool skip_copied, Fn fn) {
  EngineTables& t = Tables();
  const bool whole_boxes = Layout().all_include;
  for (int i = 0; i < t.line.count; ++i) {
    LineRecord& l = t.line.rec[i];
    if ((skip_edge && l.IsSubFormEdge) || (skip_copied && l.Added == kByRecord)) continue;
    Rect out;
    if (IsRectInRegion(GetLineRect(i), g, &out)) fn(l.Tsuzuri, sizeof l.Tsuzuri, &l.Printable);
  }
  for (int i = 0; i < t.box.count; ++i) {
    BoxRecord& b = t.box.rec[i];
    if ((skip_edge && b.IsSubFormEdge) || (skip_copied && b.Added == kByRecord)) continue;
    Rect out;
    if (IsRectInRegion(GetBoxRect(i), g, whole_boxes ? nullptr : &out))
      fn(b.Tsuzuri, sizeof b.Tsuzuri, &b.Printable);
  }
  for (int i = 0; i < t.bitmap.count; ++i) {
    BitmapRecord& b = t.bitmap.rec[i];
    if (skip_copied && b.Added == kByRecord) continue;
    if (IsRectInRegion(GetBitmapRect(i), g, nullptr)) fn(b.Tsuzuri, sizeof b.Tsuzuri, &b.Printable);
  }
  for (int i = 0; i < t.text.count; ++i) {
    TextRecord& x = t.text.rec[i];
    if (skip_copied && x.Added == kByRecord) continue;
    if (IsRectInRegion(GetTextRect(i), g, nullptr)) fn(x.Tsuzuri, sizeof x.Tsuzuri, &x.Printable);
  }
  for (int i = 0; i < t.field.count; ++i) {
    FieldRecord& f = t.field.rec[i];
    if (skip_copied && f.Added == kByRecord) continue;
    if (IsRectInRegion(GetFieldRect(i), g, nullptr)) fn(f.Tsuzuri, sizeof f.Tsuzuri, &f.Printable);
  }
}

Rect SubFormArea(const SubFormRecord& s) { return {s.X1, s.Y1, s.X2, s.Y2}; }

Rect RecordArea(const RecordRecord& r, const SubFormRecord& s) {
  return {s.X1 + r.X1, s.Y1 + r.Y1, s.X1 + r.X2, s.Y1 + r.Y2};
}

void HideRecordAreaObjects(int s) {
  const SubFormRecord* sf = SubFormAt(s);
  if (!sf) return;
  const bool single = SingleMaskPart();
  for (int r = 0; r < Tables().record.count; ++r) {
    const RecordRecord& rec = Tables().record.rec[r];
    if (rec.Owner != s) continue;
    ForObjectsIn(RecordArea(rec, *sf), true, true, [&](char* mask, size_t room, uint8_t* p) {
      if (single) SetMask(mask, room, '0');
      *p = 0;
    });
  }
}

void MarkSubFormEdgeObjects(int s) {
  EngineTables& t = Tables();
  const SubFormRecord& sf = t.subform.rec[s];
  const Rect g = SubFormArea(sf);
  const bool down = sf.Direction != 0;
  auto near_edge = [&](int a, int b) {
    return down ? Near(a, sf.Y1, 20) || Near(a, sf.Y2, 20) || Near(b, sf.Y1, 20) ||
                      Near(b, sf.Y2, 20)
                : Near(a, sf.X1, 20) || Near(a, sf.X2, 20) || Near(b, sf.X1, 20) ||
                      Near(b, sf.X2, 20);
  };
  for (int i = 0; i < t.line.count; ++i) {
    LineRecord& l = t.line.rec[i];
    if (!IsRectInRegion(GetLineRect(i), g, nullptr)) continue;
    bool ok = down ? l.X1 == l.X2 && near_edge(l.Y1, l.Y2) : l.Y1 == l.Y2 && near_edge(l.X1, l.X2);
    if (!ok) continue;
    l.IsSubFormEdge = 1;
    l.OwnerSubForm = s;
  }
  for (int i = 0; i < t.box.count; ++i) {
    BoxRecord& b = t.box.rec[i];
    if (!IsRectInRegion(GetBoxRect(i), g, nullptr)) continue;
    if (!(down ? near_edge(b.Y1, b.Y2) : near_edge(b.X1, b.X2))) continue;
    b.IsSubFormEdge = 1;
    b.OwnerSubForm = s;
  }
}

void SetLinkLevel(int origin, int s, int depth) {
  EngineTables& t = Tables();
  if (depth > t.subform.count) return;
  const SubFormRecord& from = t.subform.rec[s];
  for (int i = 0; i < t.subform.count; ++i) {
    SubFormRecord& sf = t.subform.rec[i];
    if (!NameEqual(sf.Name, sizeof sf.Name, from.LinkName, sizeof from.LinkName)) continue;
    if (sf.OriginNumber == origin + 1) continue;  // a cycle of links ends here
    sf.OriginNumber = origin + 1;
    if (sf.LinkName[0]) SetLinkLevel(origin, i, depth + 1);
  }
}

int FindSubFormByLink(const SubFormRecord& from, int except) {
  const Table<SubFormRecord>& t = Tables().subform;
  for (int i = 0; i < t.count; ++i) {
    if (i == except) continue;
    if (NameEqual(t.rec[i].Name, sizeof t.rec[i].Name, from.LinkName, sizeof from.LinkName))
      return i;
  }
  return -1;
}

void SetDirectionOffset(const SubFormRecord& s, int offset, double exact) {
  LayoutState& L = Layout();
  L.offset_x = L.offset_y = 0;
  L.exact_x = L.exact_y = 0;
  if (s.Direction != 0) {
    L.offset_y = offset;
    L.exact_y = exact;
  } else {
    L.offset_x = offset;
    L.exact_x = exact;
  }
}

// Copies the layout of SubForm o into the current SubForm at (x, y).
bool DuplicateSubFormRecords(int o, int x, int y, const char* name) {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  const SubFormRecord* src = SubFormAt(o);
  SubFormRecord* dst = CurrentSubForm();
  if (!src || !dst) return false;
  const SubFormRecord S = *src;
  int n = 0;
  for (int r = 0; r < t.record.count; ++r) n += t.record.rec[r].Owner == o;
  if (n > 0) {
    if (!ExpandTable(t.record, n)) return false;
    const int end = t.record.count;
    for (int r = 0; r < end; ++r) {
      if (t.record.rec[r].Owner != o) continue;
      RecordRecord& c = t.record.rec[t.record.count];
      c = t.record.rec[r];
      c.Owner = L.current_subform - 1;
      ++t.record.count;
      if (name && NameEqualNoCase(c.Name, sizeof c.Name, name)) L.current_record = t.record.count;
    }
  }
  dst = CurrentSubForm();
  SetDirectionOffset(*dst, dst->StartOffset, dst->StartOffset);
  if (!CopyParts(1, SubFormArea(S), x - S.X1, y - S.Y1, false)) {
    SetErrStatus(paxabi::kNoMemory, "");
    return false;
  }
  HideRecordAreaObjects(L.current_subform - 1);
  return true;
}

bool ResolveSubLinks() {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  for (int p = 0; p < t.subform.count; ++p) {
    if (!t.subform.rec[p].LinkName[0]) continue;
    int j = FindSubFormByLink(t.subform.rec[p], -1);
    if (j < 0 || t.subform.rec[j].OnDemand) continue;
    L.current_subform = j + 1;
    if (t.subform.rec[p].OriginNumber == 0) t.subform.rec[p].OriginNumber = p + 1;
    const SubFormRecord J = t.subform.rec[j];
    if (!DuplicateSubFormRecords(J.OriginNumber - 1, J.X1, J.Y1, nullptr)) return false;
    const SubFormRecord* o = SubFormAt(t.subform.rec[p].OriginNumber - 1);
    if (!o) continue;
    SubFormRecord& jj = t.subform.rec[j];
    jj.CurrentOffset = jj.StartOffset = o->StartOffset;
    jj.ExactOffset = o->StartOffset;
    EngineLog(8, "SUBLINK [%s] --> [%s], Offset=[%d], OrgIdx=[%d]", t.subform.rec[p].Name, jj.Name,
              jj.StartOffset, t.subform.rec[p].OriginNumber);
  }
  return true;
}

int ContinueSubForm(const char* name, int mode) {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  SubFormRecord* cur = CurrentSubForm();
  if (!cur || !cur->LinkName[0]) return 0;
  // A link that names no SubForm is no continuation: the Record answers -133 as without a
  // link, which is what a caller's page break waits for.
  int i = FindSubFormByLink(*cur, L.current_subform - 1);
  if (i < 0) return 0;
  if (mode < 0) return 1;
  const int o = t.subform.rec[i].OriginNumber;
  cur->Continuation = i + 1;
  L.current_subform = i + 1;
  if (const SubFormRecord* head = SubFormAt(o - 1))
    t.subform.rec[i].StartOffset = head->StartOffset;
  const SubFormRecord I = t.subform.rec[i];
  if (I.OnDemand) {
    if (o <= 0) return 0;
    return DuplicateSubFormRecords(o - 1, I.X1, I.Y1, name) ? 1 : 0;
  }
  SetDirectionOffset(I, I.StartOffset, I.StartOffset);
  for (int r = t.record.count - 1; r >= 0; --r) {
    const RecordRecord& rec = t.record.rec[r];
    if (rec.Owner == i && NameEqualNoCase(rec.Name, sizeof rec.Name, name)) {
      L.current_record = r + 1;
      break;
    }
  }
  return 1;
}

int FindRecord(const char* name, int owner) {
  const Table<RecordRecord>& t = Tables().record;
  for (int r = t.count - 1; r >= 0; --r)
    if ((owner < 0 || t.rec[r].Owner == owner) &&
        NameEqualNoCase(t.rec[r].Name, sizeof t.rec[r].Name, name))
      return r;
  return -1;
}

}  // namespace

double GetRecordPitch(int record, int subform_number) {
  const RecordRecord* r = RecordAt(record);
  const SubFormRecord* s = SubFormAt(subform_number - 1);
  if (!r || !s) return 0;
  switch (r->PitchMode) {
    case 6:
      return r->PitchCount * 66.66666666666667;
    case 8:
      return r->PitchCount * 50.0;
    default:  // 0, and modes the designer never writes: the Record's own size
      return s->Direction != 0 ? r->Y2 - r->Y1 : r->X2 - r->X1;
  }
}

void MarkSubFormObjects(int s, char c) {
  const SubFormRecord* sf = SubFormAt(s);
  if (!sf || !sf->OnDemand) return;
  const bool single = SingleMaskPart();
  ForObjectsIn(SubFormArea(*sf), true, false, [&](char* mask, size_t room, uint8_t* p) {
    if (single) SetMask(mask, room, c);
    *p = c == '1' ? 1 : 0;
  });
  // Masks lie wholly inside too.
  EngineTables& t = Tables();
  for (int i = 0; i < t.mask.count; ++i) {
    MaskRecord& m = t.mask.rec[i];
    if (!IsRectInRegion(GetMaskRect(i), SubFormArea(*sf), nullptr)) continue;
    if (single) SetMask(m.Tsuzuri, sizeof m.Tsuzuri, c);
    m.Printable = c == '1' ? 1 : 0;
  }
}

void ApplyPendingGrowth() {
  LayoutState& L = Layout();
  if (L.pending_growth == 0) return;
  ReLocationLine();
  SubFormRecord* s = CurrentSubForm();
  if (s && s->Direction != 0) {
    L.offset_y += L.pending_growth;
    L.exact_y += L.pending_growth;
    s->CurrentOffset = L.offset_y;
    s->ExactOffset = L.exact_y;
  }
  L.pending_growth = 0;
}

void SelectSubForm(const char* name) {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  int i = -1;
  for (int k = 0; k < t.subform.count; ++k)
    if (NameEqualNoCase(t.subform.rec[k].Name, sizeof t.subform.rec[k].Name, name)) {
      i = k;
      break;
    }
  // A SubForm that overflowed on this page goes on where its chain last continued: one that
  // overflowed again would otherwise start its continuation over the Records placed there.
  for (int hops = 0; i >= 0 && i < t.subform.count && t.subform.rec[i].Continuation != 0 &&
                     hops < t.subform.count;
       ++hops)
    i = t.subform.rec[i].Continuation - 1;
  if (i >= 0 && i < t.subform.count) {
    if (t.line.count == t.own2.Line && t.box.count == t.own2.Box && t.text.count == t.own2.Text &&
        t.field.count == t.own2.Field && t.record.count == t.own2.Record) {
      if (!ResolveSubLinks()) return;
    }
    MarkSubFormObjects(i, '1');
    L.current_subform = i + 1;
    L.current_record = 0;
    L.offset_x = L.offset_y = 0;
    L.exact_x = L.exact_y = 0;
    const SubFormRecord& s = t.subform.rec[i];
    if (s.CurrentOffset == -1) {
      SetDirectionOffset(s, s.StartOffset, s.StartOffset);
      HideRecordAreaObjects(i);
    } else {
      SetDirectionOffset(s, s.CurrentOffset, s.ExactOffset);
      L.pattern_position = s.PatternPosition;
    }
  } else if (name && *name) {
    SetErrStatus(paxabi::kNoSuchSubForm, "");
    return;
  }
  State().layout_page_pending = true;
}

void SelectRecord(const char* name, int mode, bool quiet) {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  if (!CurrentSubForm()) return SetErrStatus(paxabi::kRecordWithoutSubForm, "");
  ApplyPendingGrowth();
  double reserved = 0;
  for (const std::string& n : L.reserved) {
    int r = FindRecord(n.c_str(), -1);
    // The first Record of that name in table order.
    for (int k = 0; k < t.record.count; ++k)
      if (NameEqualNoCase(t.record.rec[k].Name, sizeof t.record.rec[k].Name, n.c_str())) {
        r = k;
        break;
      }
    if (r >= 0) reserved += GetRecordPitch(r, L.current_subform);
  }
  L.reserved.clear();
  int r = FindRecord(name, L.current_subform - 1);
  if (r < 0) r = FindRecord(name, -1);
  if (r < 0) return SetErrStatus(paxabi::kNoSuchRecord, "");
  if (mode <= 0) {
    const SubFormRecord& s = *CurrentSubForm();
    double p = GetRecordPitch(r, L.current_subform);
    bool down = s.Direction != 0;
    int end = Trunc(((down ? L.exact_y : L.exact_x) + reserved) + p + (down ? s.Y1 : s.X1));
    if (end > (down ? s.Y2 : s.X2)) {
      if (quiet || !ContinueSubForm(name, mode)) return SetErrStatus(paxabi::kRecordDoesNotFit, "");
      r = L.current_record - 1;
    }
  }
  if (mode < 0) {
    State().status = 0;
    return;
  }
  const RecordRecord* rec = RecordAt(r);
  SubFormRecord* sp = CurrentSubForm();
  if (!rec || !sp) return SetErrStatus(paxabi::kRecordDoesNotFit, "");
  EngineLog(7, "RecordIndex Org=[%d], New=[%d]\r\n", L.current_record, r + 1);
  L.current_record = r + 1;
  if (rec->Alternate) {
    if (sp->LastRecord != r + 1) L.pattern_position = rec->PatternLength;
    if (--L.pattern_position < 0) L.pattern_position = rec->PatternLength - 1;
  }
  const RecordRecord R = *rec;
  const SubFormRecord S = *sp;
  const bool down = S.Direction != 0;
  const Rect g = RecordArea(R, S);
  const int dx = down ? 0 : L.offset_x - R.X1;
  const int dy = down ? L.offset_y - R.Y1 : 0;
  EngineLog(8, "CopyParts(0, %d,%d,%d,%d, %d,%d)\r\n", g.x1, g.y1, g.x2, g.y2, dx, dy);
  if (!CopyParts(0, g, dx, dy, quiet)) return SetErrStatus(paxabi::kNoMemory, "");
  L.record_top = S.Y1 + L.offset_y;
  L.record_bottom = L.record_top + R.Y2 - R.Y1;
  const double p = GetRecordPitch(r, L.current_subform);
  SubFormRecord& s = *CurrentSubForm();
  if (down) {
    L.exact_y += p;
    L.offset_y = Trunc(L.exact_y);
    EngineLog(8, "INCH (%d/%d) Y=[%f] (%d)", R.PitchCount, R.PitchMode, L.exact_y, L.offset_y);
    s.CurrentOffset = L.offset_y;
    s.ExactOffset = L.exact_y;
    L.record_extent = R.Y2 - R.Y1 + 1;
  } else {
    L.exact_x += p;
    L.offset_x = Trunc(L.exact_x);
    s.CurrentOffset = L.offset_x;
    s.ExactOffset = L.exact_x;
    L.record_extent = R.X2 - R.X1 + 1;
  }
  s.LastRecord = L.current_record;
  L.pending_growth = 0;
  ++L.records_placed;
}

namespace {

// --- Commands -------------------------------------------------------------------------------

void DoSubf(const Command& cmd) { SelectSubForm(cmd.args.empty() ? "" : cmd.args[0].c_str()); }

void DoRecs(const Command& cmd) {
  SelectRecord(cmd.args[0].c_str(), atoi(cmd.args[1].c_str()), false);
}

void DoRecx(const Command&) { Layout().current_record = 0; }

void DoSubx(const Command&) {
  LayoutState& L = Layout();
  if (L.pending_growth != 0 && CurrentSubForm()) ApplyPendingGrowth();
  L.pending_growth = 0;
  L.current_record = 0;
  L.current_subform = 0;
  L.offset_x = L.offset_y = 0;
  L.exact_x = L.exact_y = 0;
}

void DoChks(const Command& cmd) {
  const char* name = cmd.args[0].c_str();
  if (FindRecord(name, -1) < 0) return SetErrStatus(paxabi::kNoSuchRecord, "");
  try {
    Layout().reserved.push_back(name);
  } catch (...) {
    SetErrStatus(paxabi::kNoMemory, "");
  }
}

// --- Growing fields ---------------------------------------------------------------------------

void CopyToSameNamedFields(int f, int slot) {
  EngineTables& t = Tables();
  EngineState& st = State();
  const LayoutState& L = Layout();
  const SubFormRecord* s = CurrentSubForm();
  if (!s || L.current_record != 0 || !s->LinkName[0]) return;
  const FieldRecord& src = t.field.rec[f];
  const char* text = st.in_slots[slot]->str;
  for (int i = 0; i < t.field.count; ++i) {
    if (i == f || !NameEqual(t.field.rec[i].Name, sizeof src.Name, src.Name, sizeof src.Name))
      continue;
    int to = t.field_slot_start[i];
    if (to < 0 || to >= st.slot_total || to == slot) continue;
    snprintf(st.in_slots[to]->str, static_cast<size_t>(st.slot_len) + 1, "%s", text);
  }
}

// Where the first delimiter of the list in use lies in text (whole characters stepped, the
// entries tried in list order at each position): its position, or npos. A back delimiter at
// the very start is passed over: it already starts this piece, and cutting there would cut an
// empty piece and leave the text as it was, forever.
size_t FindDelimiter(const std::string& text, const std::vector<LinkDelimiter>& list,
                     const LinkDelimiter** hit) {
  auto step = [&](size_t p) {
    return plat::IsLeadByte(static_cast<unsigned char>(text[p])) && p + 1 < text.size() ? 2 : 1;
  };
  size_t p = 0;
  if (list.front().kind == kDelimiterBack && !text.empty()) p = step(0);
  for (; p < text.size(); p += step(p))
    for (const LinkDelimiter& d : list)
      if (!(p == 0 && d.kind == kDelimiterBack) && text.compare(p, d.bytes.size(), d.bytes) == 0) {
        *hit = &d;
        return p;
      }
  return std::string::npos;
}

// Cuts the text into pieces that each go into field f, at most 99: at the first delimiter of
// the loaded list when it lies within the digit count, else at the digit count.
std::vector<std::string> SplitFieldLines(const std::string& text, const FieldRecord& f,
                                         std::string* remainder) {
  const std::vector<LinkDelimiter>& list = LoadedLinkDelimiters();
  const size_t keta = f.Keta > 0 ? static_cast<size_t>(f.Keta) : 0;
  std::vector<std::string> pieces;
  std::string rest = text;
  while (pieces.size() < 99 && !rest.empty()) {
    int half = 0, full = 0;
    const int room = CountKetaBytes(f, rest.c_str(), &half, &full);
    const LinkDelimiter* d = nullptr;
    const size_t c = list.empty() ? std::string::npos : FindDelimiter(rest, list, &d);
    if (c != std::string::npos) {
      const size_t len = d->bytes.size();
      if (d->kind == kDelimiterPlain && c <= keta) {
        pieces.push_back(rest.substr(0, c));
        rest.erase(0, c + len);
        continue;
      }
      if (d->kind == kDelimiterFront && c + len <= keta && c + len < rest.size()) {
        pieces.push_back(rest.substr(0, c + len));
        rest.erase(0, c + len);
        continue;
      }
      if (d->kind == kDelimiterBack && c <= keta) {
        pieces.push_back(rest.substr(0, c));
        rest.erase(0, c);
        continue;
      }
    }
    if (room <= 0 || static_cast<size_t>(room) >= rest.size()) break;
    pieces.push_back(rest.substr(0, static_cast<size_t>(room)));
    rest.erase(0, static_cast<size_t>(room));
  }
  *remainder = rest;
  return pieces;
}

void StoreSubFormFieldData(int f, int slot) {
  if (!SubFormUsed()) return;  // every data line of a form without the layout
  EngineTables& t = Tables();
  EngineState& st = State();
  LayoutState& L = Layout();
  if (f < 0 || f >= t.field.count || slot < 0 || slot >= st.slot_total) return;
  const FieldRecord& fr = t.field.rec[f];
  if (!fr.Name[0]) return;
  if (!NameEqual(fr.Name, sizeof fr.Name, fr.LinkField, sizeof fr.LinkField))
    return CopyToSameNamedFields(f, slot);
  std::string text(st.in_slots[slot]->str);
  if (text.empty()) return;
  std::string rest;
  SetLinkDelimiters(IniLinkDelimiterText().c_str());
  std::vector<std::string> pieces = SplitFieldLines(text, fr, &rest);
  FreeLinkDelimiters();
  if (pieces.empty() || (pieces.size() == 1 && rest.empty())) return;
  if (!rest.empty()) pieces.push_back(rest);
  const int n = static_cast<int>(pieces.size());
  snprintf(st.in_slots[slot]->str, static_cast<size_t>(st.slot_len) + 1, "%s", pieces[0].c_str());
  if (!ExpandFieldTables(n - 1, n - 1, 0)) return SetErrStatus(paxabi::kNoMemory, "");
  const Rect rc = GetFieldRect(f);
  const RecordRecord* rec = RecordAt(L.current_record - 1);
  // A growing field outside a Record (or a Record without a spacing) takes one field height.
  int spacing = rec && rec->LineSpacing > 0 ? rec->LineSpacing : 10;
  const int64_t height = static_cast<int64_t>(rc.y2) + 1 - rc.y1;
  const int p = static_cast<int>(std::clamp<int64_t>(height * spacing / 10, 0, kMaxCoord / 100));
  const FieldRecord src = t.field.rec[f];
  const int base = t.field.count;
  for (int k = 1; k < n; ++k) {
    FieldRecord& c = t.field.rec[base + k - 1];
    c = src;
    c.RpCnt = 0;  // one slot per copy: the line it shows
    c.LinkDelimiters = nullptr;
    c.LayoutBuffer1 = c.LayoutBuffer2 = nullptr;
    c.Y += k * p;
    if (c.Direction != 0) c.EndPos += k * p;
    c.CopyArea[1] += k * p;
    c.CopyArea[3] += k * p;
    c.SourceIndex = src.SourceIndex;
    c.Added = src.Added == kOwn ? static_cast<uint8_t>(kByRecord) : src.Added;
  }
  t.field.count += n - 1;
  t.slot_count += n - 1;
  if (Build().layout.label_field_count) WorkTables().label_fields += n - 1;
  RecomputeFieldSlotsFrom(base);
  for (int k = 1; k < n; ++k) {
    int to = t.field_slot_start[base + k - 1];
    if (to >= 0 && to < st.slot_total)
      snprintf(st.in_slots[to]->str, static_cast<size_t>(st.slot_len) + 1, "%s",
               pieces[static_cast<size_t>(k)].c_str());
  }
  L.pending_growth = std::max(L.pending_growth, (n - 1) * p);
}

}  // namespace

// --- Record occurrences --------------------------------------------------------------------

namespace {
int g_ref_cur = -1;  // the field whose formula is computed, while a pass runs (-1: none)
}  // namespace

// The fields of one name in the Record occurrences of the page. With cur (the field whose
// formula is computed) in a Record occurrence that holds the name: that one field. Otherwise
// those placed since the previous occurrence of cur's own name (a footer reaches the details
// since the previous footer; without cur, every occurrence of the page): wanted -1 gives the
// last, else the wanted-th (0-based). Returns the number counted.
int GetRefRecord(const char* name, int cur, int wanted, int* out) {
  const EngineTables& t = Tables();
  const EngineState& st = State();
  if (!name || !t.field.rec) return 0;
  if (cur >= t.field.count) cur = -1;
  const int rec = cur >= 0 ? t.field.rec[cur].CopyNumber : -1;
  auto named = [&](int i) {
    return NameEqual(t.field.rec[i].Name, sizeof t.field.rec[i].Name, name, strlen(name));
  };
  bool met = false;
  for (int i = 0; i < t.field.count; ++i) {
    const FieldRecord& f = t.field.rec[i];
    if (f.CopiedAway || !named(i)) continue;
    met = true;
    if (f.CopyState == 0 && f.CopyNumber == 0) return 0;
    if (f.CopyNumber == rec) {
      if (out) *out = i;
      return 1;
    }
  }
  if (!met) return 0;
  int prev = 0;
  if (cur >= 0) {
    const FieldRecord& c = t.field.rec[cur];
    for (int i = 0; i < t.field.count; ++i) {
      const FieldRecord& f = t.field.rec[i];
      if (i == cur || f.CopiedAway || f.CopyNumber == 0) continue;
      if (f.CopyNumber >= rec) break;
      if (NameEqual(f.Name, sizeof f.Name, c.Name, sizeof c.Name)) prev = f.CopyNumber;
    }
  }
  int count = 0;
  for (int i = 0; i < t.field.count; ++i) {
    const FieldRecord& f = t.field.rec[i];
    if (i == cur || f.CopiedAway || f.CopyNumber == 0 || !named(i)) continue;
    if ((rec != -1 && f.CopyNumber > rec) || f.CopyNumber < prev) continue;
    if (st.trace_level != 0) {
      const int slot = t.field_slot_start ? t.field_slot_start[i] : -1;
      const char* text = slot >= 0 && slot < SlotsInUse() && st.pFieldBuff && st.pFieldBuff[slot]
                             ? st.pFieldBuff[slot]->str
                             : "";
      EngineLog(7,
                "Name=[%s],Index=[%d](\x8C\xB3),[%d](\x8E\x51\x8F\xC6),\xDA\xBA\xB0\xC4\xDE=[%"
                "d],[%d],Str=[%s]\r\n",
                name, cur, i, rec, f.CopyNumber, text ? text : "");
    }
    if (wanted == -1) {
      if (out) *out = i;
    } else if (count == wanted) {
      if (out) *out = i;
      ++count;
      break;
    }
    ++count;
  }
  EngineLog(7, "<GetRefRecord..> RecCnt=[%d], FieldName=[%s]\r\n", count, name);
  return count;
}

// The field lookup by name while the layout is in use (lifecycle.cc asks through a weak
// reference): from the latest Record copy on while a Record is current, the occurrence the
// formula pass points at, or the field of the computed field's own Record occurrence. -2: not
// narrowed, the caller searches the whole table.
int LayoutFindFieldByName(const char* name) {
  if (!SubFormUsed() || !name) return -2;  // every field call of a form without the layout
  const LayoutState& L = Layout();
  const EngineTables& t = Tables();
  if (L.ref_record >= 0) {
    int out = -1;
    if (GetRefRecord(name, g_ref_cur, L.ref_record, &out) > 0 && out >= 0) return out;
    return -2;
  }
  // A formula of a Record occurrence reads the fields of that occurrence.
  if (g_ref_cur >= 0 && g_ref_cur < t.field.count && t.field.rec[g_ref_cur].CopyNumber > 0) {
    int out = -1;
    if (GetRefRecord(name, g_ref_cur, -1, &out) == 1 && out >= 0 &&
        t.field.rec[out].CopyNumber == t.field.rec[g_ref_cur].CopyNumber)
      return out;
  }
  if (L.current_record > 0 && L.first_copied_field > 0) {
    // Every field call of a Record looks here, past the Record's other fields: names equal
    // without case have equal lengths and equal first and last bytes with ASCII letters
    // upper-cased (a lead byte is never a letter, a trail byte compared as it is agrees
    // upper-cased too), so most fields are passed over before the full comparison. The first
    // byte goes before the length: a shorter name ends in a NUL there, which no name starts
    // with. Equal bytes are equal without case, and the caller's name mostly is the field's.
    const std::string_view want(name);
    const size_t n = want.size();
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (int i = L.first_copied_field; i < t.field.count; ++i) {
      const char* have = t.field.rec[i].Name;
      if (n > 0 && up(have[0]) != up(want[0])) continue;
      if (strnlen(have, sizeof t.field.rec[i].Name) != n) continue;
      if (n > 0 && up(have[n - 1]) != up(want[n - 1])) continue;
      if (memcmp(have, want.data(), n) == 0 ||
          plat::SjisEqualNoCase(std::string_view(have, n), want))
        return i;
    }
  }
  return -2;
}

namespace {

// --- Set-up ------------------------------------------------------------------------------------

void AllocInit4Report() {
  LayoutState& L = Layout();
  L = LayoutState{};
  L.current_subform = -1;
  L.slot_start_cap = Tables().field_slot_start ? Tables().counts.Field + 1 : 0;
  L.mslot_start_cap = Tables().mfield_slot_start ? Tables().counts.mField + 1 : 0;
  EngineLog(8, "<AllocInit4Report> nSubForm=[%d], SubForm=[%lx]\r\n", Tables().counts.SubForm,
            reinterpret_cast<unsigned long>(Tables().subform.rec));
  EngineLog(8, "<AllocInit4Report> nRecord=[%d], RecInfo=[%lx]\r\n", Tables().counts.Record,
            reinterpret_cast<unsigned long>(Tables().record.rec));
}

void InitReportLayout() {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  L.all_include = plat::GetProfileInt("QZREPORT.INI", "ReportWriter", "AllIncludeBox", 0) != 0;
  L.current_subform = -1;
  L.current_record = 0;
  L.records_placed = 0;
  L.pending_growth = 0;
  L.first_copied_field = 0;
  L.reserved.clear();
  L.ref_record = -2;
  g_ref_cur = -1;
  ForgetCopyCandidates();
  SanitizeLayoutRecords();
  FigureToForm();
  DeriveRensyaCounts();
  if (t.rensya.count > 0 && !SaveRensyaOriginals()) {
    SetErrStatus(paxabi::kNoMemory, "");
  }
  for (int i = 0; i < t.subform.count; ++i) {
    MarkSubFormObjects(i, '0');
    if (t.subform.rec[i].EdgeLines) MarkSubFormEdgeObjects(i);
  }
  for (int i = 0; i < t.subform.count; ++i)
    if (t.subform.rec[i].LinkName[0] && t.subform.rec[i].OriginNumber == 0) SetLinkLevel(i, i, 0);
  SaveOwnMarks();
  // The Rensya save above holds the SubForms as read; origin numbers belong to the form too.
  if (Rensya().originals_saved)
    for (int i = 0; i < t.subform.count && i < static_cast<int>(Rensya().subforms.size()); ++i)
      Rensya().subforms[static_cast<size_t>(i)] = t.subform.rec[i];
}

void RestoreAfterLayoutPage() {
  Layout().current_record = 0;
  RestoreFormParts();
  Rensya().copies_made = 0;
  Rensya().saved_fields = 0;
  RestoreFormOriginals();
  ResetSubFormState();
  ReloadFormAfterPage();
}

void ClearRecordSelection() { Layout().current_record = 0; }

void ResetRensyaPage() {
  Rensya().copies_made = 0;
  Rensya().saved_fields = 0;
}

bool FormulaSubFormUsed() { return SubFormUsed(); }
int FormulaRecordCount(int field, int cur) {
  const EngineTables& t = Tables();
  if (field < 0 || field >= t.field.count) return 0;
  const FieldRecord& f = t.field.rec[field];
  std::string name(f.Name, strnlen(f.Name, sizeof f.Name));
  return GetRefRecord(name.c_str(), cur, -1, nullptr);
}
void FormulaPointRecord(int index, int cur) {
  Layout().ref_record = index;
  g_ref_cur = cur;
}
void FormulaResetRecord(int cur) {
  Layout().ref_record = -2;
  g_ref_cur = cur;
}

void DoGetv(const Command& cmd) {
  int kind = cmd.args.empty() ? 0 : atoi(cmd.args[0].c_str());
  if (kind == 0) State().status = Rensya().copies_made;
  if (kind == 1) State().status = Rensya().saved_fields;
}

const FormulaLayoutHooks kFormulaHooks = [] {
  FormulaLayoutHooks h;
  h.subform_used = FormulaSubFormUsed;
  h.record_count = FormulaRecordCount;
  h.point_record = FormulaPointRecord;
  h.reset_record_index = FormulaResetRecord;
  return h;
}();

}  // namespace

// Installs the layout's verbs, services and form-read hook (done at load; tests that replace
// the verb actions call it again).
void RegisterReportLayout() {
  SetVerbAction(kVerbSUBF, DoSubf);
  SetVerbAction(kVerbRECS, DoRecs);
  SetVerbAction(kVerbRECX, DoRecx);
  SetVerbAction(kVerbSUBX, DoSubx);
  SetVerbAction(kVerbCHKS, DoChks);
  SetVerbAction(kVerbGETV, DoGetv);
  EngineServices& s = detail::g_services;
  s.store_subform_field_data = StoreSubFormFieldData;
  s.restore_after_layout_page = RestoreAfterLayoutPage;
  s.rensya_output = RensyaOutput;
  s.rensya_in_progress = [] { return Rensya().copies_made > 0; };
  s.rensya_copy_index = [] { return Rensya().copies_made; };
  s.clear_rensya_fields = ClearRensyaFields;
  s.alloc_init_report = AllocInit4Report;
  s.forget_rensya_originals = ForgetRensyaOriginals;
  s.layout_last_processing = LayoutLastProcessing;
  s.add_subform_frame = AddSubFormFrame;
  s.remake_data_4_tuzuri = RemakeData4Tuzuri;
  s.clear_record_selection = ClearRecordSelection;
  s.form_copy_exe = FormCopyExe;
  s.restore_object_masks = RestoreObjectMasks;
  s.restore_form_parts = RestoreFormParts;
  s.reset_rensya_page = ResetRensyaPage;
  s.restore_form_originals = RestoreFormOriginals;
  s.reset_subform_state = ResetSubFormState;
  s.reload_form_after_page = ReloadFormAfterPage;
  s.test_print_subform_frames = TestPrintSubFormFrames;
  s.undo_test_print_frames = UndoTestPrintFrames;
  FormReadHooks hooks = GetFormReadHooks();
  hooks.init_report_layout = InitReportLayout;
  SetFormReadHooks(hooks);
  SetFormulaLayoutHooks(&kFormulaHooks);
}


}  // namespace engine

// The printing pass: every report record in order goes through one step that decides which
// groups end and start, prints page-start records, group headers, the detail records and the
// group footers, and ends pages (a record that finds no room moves whole to the next page, the
// finished page's fields outside records then read the record before it). Records are selected
// and fields sent with printapi's ordinary calls.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "driver.h"
#include "engine.h"
#include "report/filesort.h"
#include "report/loaders.h"
#include "report/settings_path.h"

namespace rrt {

namespace {

bool Stopped(ReportForm& f) { return f.stop != 0; }

int Filter(int st) {
  for (int v : S().ignored)
    if (v == st) return 0;
  return st;
}

// Removes marker runs from text and returns the attribute texts they held.
std::vector<std::string> TakeMarkers(std::string& text) {
  std::vector<std::string> out;
  const std::string& h = S().marker_head;
  const std::string& t = S().marker_tail;
  if (h.empty()) return out;
  if (t.empty()) {
    size_t at = MbcsFind(text, h);
    if (at != std::string::npos) {
      std::string a = text.substr(at + h.size());
      if (!a.empty()) out.push_back(a);
      text.resize(at);
    }
    return out;
  }
  // Markers begin only on a character boundary: a trail byte is never one.
  for (size_t at; (at = MbcsFind(text, h)) != std::string::npos;) {
    size_t end = MbcsFind(text, t, at + h.size());
    if (end == std::string::npos) break;
    std::string a = text.substr(at + h.size(), end - at - h.size());
    if (!a.empty()) out.push_back(a);
    text.erase(at, end + t.size() - at);
  }
  return out;
}

// The expanding fields of a record that are output, with their texts (markers removed, empty
// texts left out), for KySetRecordEx and KyCheckSpaceEx: at most 256 fields, and texts that
// together fit the one 64 KB buffer the calls share.
struct ExpandingFields {
  std::vector<std::string> keep;
  std::vector<const char*> names, texts;
  int count() const { return static_cast<int>(names.size()); }
};
void CollectExpanding(ReportForm& f, RecordNode* rec, ExpandingFields* out) {
  constexpr size_t kMaxFields = 256, kTextBuffer = 65536;
  size_t bytes = 0;
  for (FieldNode* n : rec->fields) {
    if (!n->expanding || (n->flg & 0x01) || out->names.size() >= kMaxFields) continue;
    std::string text = FieldOutputText(f, n, kWork);
    TakeMarkers(text);
    if (text.empty()) continue;
    if (bytes + text.size() + 1 > kTextBuffer) break;
    bytes += text.size() + 1;
    out->keep.push_back(std::move(text));
    out->names.push_back(n->name.c_str());
  }
  for (const std::string& t : out->keep) out->texts.push_back(t.c_str());
}

// Selects sub when it is not the selected one; false when it found no room.
bool SelectSubform(ReportForm& f, SubformNode* sub) {
  if (sub == f.sel_subform || !f.has_subforms) return true;
  int st = D().KySetSubForm(f.session, sub && !sub->synthetic ? sub->name.c_str() : "");
  f.sel_subform = sub;
  f.sel_record = nullptr;
  return st == 0 ? true : (f.overflow = true, false);
}

// Record selection; false when the record found no room.
bool Select(ReportForm& f, RecordNode* rec, FieldNode* field, int mode, bool via_ex) {
  if (Stopped(f)) return true;
  if (!SelectSubform(f, rec ? rec->subform : field ? field->subform : nullptr)) return false;
  if (field && rec == f.sel_record && f.sel_any) return true;
  if (!rec || (!f.has_records && !rec->synthetic)) {
    f.sel_record = rec;
    f.sel_any = true;
    return true;
  }
  int st = 0;
  if (rec->synthetic) {
    if (rec->subform->rows >= rec->subform->row_limit) return f.overflow = true, false;
    ++rec->subform->rows;
  } else if (!via_ex) {
    st = D().KySetRecord(f.session, rec->name.c_str(), mode);
  } else {
    ExpandingFields x;
    CollectExpanding(f, rec, &x);
    st = DrvKySetRecordEx(f.session, rec->name.c_str(), mode, x.count(), x.names.data(),
                          x.texts.data());
  }
  f.sel_record = rec;
  f.sel_any = true;
  if (st != 0) return f.overflow = true, false;
  return true;
}

// Announces a record that is to follow in the same step; its answer is not used.
void AnnounceRecord(ReportForm& f, RecordNode* rec) {
  if (Stopped(f) || !rec || rec->synthetic || !f.has_records) return;
  SelectSubform(f, rec->subform);
  ExpandingFields x;
  CollectExpanding(f, rec, &x);
  DrvKyCheckSpaceEx(f.session, rec->name.c_str(), x.count(), x.names.data(), x.texts.data());
}

bool SendField(ReportForm& f, FieldNode* n) {
  int occ = f.reading_saved ? kSaved : kWork;
  if (n->flg & 0x01) {
    for (int r = 0; r <= n->rpcnt; ++r) n->repeat = r, FieldOutputText(f, n, occ);
    n->repeat = 0;
    return true;
  }
  if (!Select(f, n->record, n, 0, false)) return false;
  if (Stopped(f)) return true;
  bool detail = n->record && (n->record->flags & 0x02);
  // With the output off a text is wanted only for the attributes its markers hold.
  const bool need_text = !E().output_off || !S().marker_head.empty();
  for (int r = 0; r <= n->rpcnt; ++r) {
    n->repeat = r;
    std::string text;
    if (need_text) text = FieldOutputText(f, n, occ);
    else ComputeOwnValue(f, n);
    if (detail && (n->flg & 0x80) && !n->started && !f.suppress_reset) {
      bool same = true;
      if (n->calc_mask) {
        same = SameCell(f, occ, kSaved, n, r, false);
      }
      if (same) continue;
    }
    std::vector<std::string> attrs;
    if (n->record) attrs = CellAttrs(f, occ, n, r);
    else if (static_cast<size_t>(r) < n->attr_cur.size())
      attrs = f.reading_saved ? n->attr_saved[r] : n->attr_cur[r];
    for (std::string& a : TakeMarkers(text)) attrs.push_back(a);
    int row = f.synthetic ? f.synthetic->rows : 0;
    for (const std::string& a : attrs) {
      if (n->row_field) D().KyAttributen(f.session, n->name.c_str(), row, a.c_str());
      else if (n->rpcnt > 0) D().KyAttributen(f.session, n->name.c_str(), r + 1, a.c_str());
      else D().KyAttribute(f.session, n->name.c_str(), a.c_str());
    }
    if (E().output_off) continue;
    if (n->head()) text = HeadPiece(n, text);
    if (text.empty() && (n->flg & 0x42)) text = " ";
    if (n->row_field) D().KysOutn(f.session, n->name.c_str(), row, text.c_str());
    else if (n->rpcnt <= 0) D().KysOut(f.session, n->name.c_str(), text.c_str());
    else D().KysOutn(f.session, n->name.c_str(), r + 1, text.c_str());
  }
  n->repeat = 0;
  return true;
}

void ResetPageState(ReportForm& f) {
  for (auto& r : f.records)
    if (r->flags & 0x40C) r->printed = false;
  for (auto& s : f.subforms) s->rows = 0;
  f.page_top = f.suppress_reset = true;
  f.page_output = false;
  f.sel_subform = nullptr, f.sel_record = nullptr, f.sel_any = false;
}

namespace {

// A form of printapi for the pages that follow, and its form information: its title and its
// next-form name count from here on (a continuation form may name one of its own, and the
// report form names its own again when the pages come back to it).
int SwitchForm(ReportForm& f, const char* path, int mode) {
  int st = D().KySetForm(f.session, path, mode);
  FormInfo info{};
  if (st == 0) st = D().KyGetFormInfo(f.session, &info);
  if (st == 0) {
    f.title.assign(info.Title, strnlen(info.Title, sizeof info.Title));
    f.next_form.assign(info.NextForm, strnlen(info.NextForm, sizeof info.NextForm));
  }
  return st;
}

}  // namespace

void EndReportPage(ReportForm& f, bool overflow, bool reaccumulate, bool is_final) {
  f.reading_saved = overflow;
  f.next_p_zero = f.group_break;
  bool first_report_page = f.pages == 0;
  // Every field outside records, of the form or of a subform, prints on the pages its Flg
  // bits 0x30 choose.
  auto on_this_page = [&](const FieldNode* n) {
    int m = n->flg & 0x30;
    bool grand = n->grand_sum;
    return m == 0 || ((m & 0x10) && (grand ? first_report_page : f.group_first_page)) ||
           ((m & 0x20) && (grand ? is_final : f.group_break));
  };
  for (FieldNode* n : f.form_fields)
    if (on_this_page(n)) SendField(f, n);
  for (auto& sp : f.subforms)
    for (FieldNode* n : sp->fields)
      if (on_this_page(n)) SendField(f, n);
  f.reading_saved = false;
  f.next_p_zero = false;
  // After an overflow only what came with the moving record stays: the head of each chain,
  // in front of the saved one.
  auto restart_chains = [&](FieldNode* n) {
    for (size_t r = 0; r < n->attr_cur.size(); ++r) {
      std::vector<std::string>& c = n->attr_cur[r];
      size_t saved = overflow && r < n->attr_saved.size() ? n->attr_saved[r].size() : c.size();
      c.resize(c.size() - std::min(saved, c.size()));
    }
  };
  for (FieldNode* n : f.form_fields) restart_chains(n);
  for (auto& sp : f.subforms)
    for (FieldNode* n : sp->fields) restart_chains(n);
  if (!Stopped(f)) {
    if (f.has_subforms) D().KySetSubForm(f.session, "");
    if (f.group_break && !S().form_break_command.empty())
      D().KyComout(f.session, S().form_break_command.c_str());
    int st = Filter(D().KyEndPage(f.session));
    if (st != 0) f.stop = st;
  }
  if (!Stopped(f)) {
    if (f.group_break) {
      bool banner = false;
      if (f.banner_due && !f.banner_due->banner.empty()) {
        int result = 0;
        const char* path = report::GetSearchPath(f.banner_due->banner.c_str(), &result);
        int st = D().KySetForm(f.session, path && result >= 0 ? path : f.banner_due->banner.c_str(), 0);
        if (st == 0) st = D().KySeqOut(f.session, " ");
        if (st == 0) st = Filter(D().KyEndPage(f.session));
        if (st != 0) f.stop = st;
        banner = true;
      }
      if (!Stopped(f) && (f.continuation || banner)) {
        if (int st = SwitchForm(f, f.path.c_str(), 5); st != 0) f.stop = st;
        f.continuation = false;
        if (f.synthetic) f.synthetic->row_limit = f.synthetic_limit;
      }
    } else if ((S().link_form_mode == 0 || f.overflow) && !f.next_form.empty()) {
      std::string next = CompletePath(f.path, f.next_form);
      int result = 0;
      const char* path = report::GetSearchPath(next.c_str(), &result);
      f.next_form.clear();
      if (int st = SwitchForm(f, path && result >= 0 ? path : next.c_str(), 7); st != 0)
        f.stop = st;
      else if (int limit = ContinuationRowLimit(f))
        f.synthetic->row_limit = limit;
      f.continuation = true;
    } else if (S().link_form_mode != 0 && !f.overflow && f.continuation) {
      if (int st = SwitchForm(f, f.path.c_str(), 5); st != 0) f.stop = st;
      f.continuation = false;
    }
  }
  if (f.reset_pending) ResetScope(f, kReset, reaccumulate), f.reset_pending = false;
  ResetScope(f, kPage, reaccumulate);
  ResetPageState(f);
  f.overflow = false;
  ++f.pages;
  if (f.group_break) {
    ++f.page_group;
    f.page_in_group = 0;
    f.group_first_page = true;
    f.group_break = false;
    f.banner_due = nullptr;
  } else {
    ++f.page_in_group;
    f.group_first_page = false;
  }
}

bool Printable(ReportForm& f, RecordNode* r, bool data_check) {
  if (Stopped(f) || (r->flags & 0x100)) return false;
  if (r->flags & 0x02) {
    bool any = false;
    for (FieldNode* n : r->fields) any |= !(n->flg & 0x01);
    if (r->fields.empty() ? !S().empty_record_output : !any) return false;
  }
  if ((r->flags & 0x80) && data_check) {
    bool data = false;
    for (FieldNode* n : r->fields)
      for (int i = 0; i <= n->rpcnt && !data; ++i) data |= CellHasData(f, kWork, n, i);
    if (!data) return false;
  }
  return true;
}

void PageStartRecords(ReportForm& f, bool repeated);

void NewPageInStep(ReportForm& f, bool overflow, bool reaccumulate) {
  EndReportPage(f, overflow, reaccumulate, false);
  PageStartRecords(f, true);
}

// Prints one non-detail record; false when it found no room (its accumulation rolled back).
bool PrintRecord(ReportForm& f, RecordNode* r, int mode) {
  for (FieldNode* n : r->fields) ComputeSummaryFormulas(f, n);
  bool all[4] = {true, true, true, true};
  AccumulateFields(f, r->targets, all);
  if (Printable(f, r, true)) {
    if (!Select(f, r, nullptr, mode, true)) return RollBack(f, r->targets), false;
    for (FieldNode* n : r->fields)
      if (!SendField(f, n)) return RollBack(f, r->targets), false;
  }
  f.suppress_reset = !(S().suppress_mode && !r->name.empty() && r->name[0] == '@');
  r->printed = true;
  f.page_output = true;
  f.page_top = false;
  return true;
}

// Prints r, moving it to a new page once when it finds no room; a "!" record ends the page
// after it. True when r moved: the rest of its step is then placed without a room test.
bool PrintOrMove(ReportForm& f, RecordNode* r, int mode, bool overflow_on_move) {
  bool moved = false;
  if (!PrintRecord(f, r, mode)) {
    NewPageInStep(f, overflow_on_move, false);
    if (!PrintRecord(f, r, 1)) f.stop = f.stop ? f.stop : kNoRow;
    moved = true;
  }
  if (!r->name.empty() && r->name[0] == '!') NewPageInStep(f, false, false);
  return moved;
}

long GroupCount(ReportForm& f, size_t l) {
  Level& lv = f.levels[l];
  if (f.streaming) return lv.running;
  return static_cast<size_t>(lv.ordinal) < lv.sizes.size() ? lv.sizes[lv.ordinal] : 0;
}

bool FooterWanted(ReportForm& f, size_t l) {
  RecordNode* ftr = f.levels[l].ftr;
  return ftr && (GroupCount(f, l) > 1 || !(ftr->flags & 0x40) || f.collapsed);
}

void PageStartRecords(ReportForm& f, bool repeated) {
  for (RecordNode* r : f.page_headers) PrintOrMove(f, r, 1, false);
  for (RecordNode* r : f.page_and_group)
    if (r->flags & 0x04) PrintOrMove(f, r, 1, false);
  if (!repeated) return;
  for (size_t l = 0; l < f.levels.size(); ++l) {
    Level& lv = f.levels[l];
    if (lv.hdr && !lv.hdr->printed) {
      bool rep = lv.hdr->flags & 0x200;
      bool want = S().break_header_output_mode ? rep : (!lv.ended && rep) || (f.footers_first && lv.ended);
      if (want) PrintOrMove(f, lv.hdr, 1, false);
    }
    if (f.footers_first && FooterWanted(f, l) && !lv.ftr->printed) PrintOrMove(f, lv.ftr, 1, false);
  }
}

void GroupStartStep(ReportForm& f) {
  for (Level& lv : f.levels)
    if (lv.ended_prev && lv.ftr) lv.ftr->printed = false;
  // Off the page top, every record of this step is announced before the first prints, so
  // that printapi can move the group to the next page whole.
  if (!f.page_top) {
    std::vector<RecordNode*> follow;
    for (RecordNode* r : f.page_and_group)
      if (!r->printed) follow.push_back(r);
    for (size_t l = 0; l < f.levels.size(); ++l) {
      Level& lv = f.levels[l];
      if (!(lv.ended_prev || f.first_record)) continue;
      if (lv.hdr) follow.push_back(lv.hdr);
      if (f.footers_first && FooterWanted(f, l)) follow.push_back(lv.ftr);
    }
    if (f.collapsed) {
      for (Level& lv : f.levels)
        if (lv.ended_prev && lv.ftr) {
          follow.push_back(lv.ftr);
          break;
        }
    } else {
      SubformNode* sub = !follow.empty() ? follow.front()->subform : nullptr;
      for (auto& sp : f.subforms)
        if (!sub || sp.get() == sub)
          for (RecordNode* d : sp->details) follow.push_back(d);
    }
    for (RecordNode* r : follow) AnnounceRecord(f, r);
  }
  // After a move to a new page, a header that the new page's repeated headers printed
  // already is not printed twice.
  bool forced = false;
  auto print = [&](RecordNode* r) {
    bool ok = PrintRecord(f, r, forced || f.page_top ? 1 : 0);
    if (!ok) {
      forced = true;
      NewPageInStep(f, !f.first_record, true);
      if (!r->printed && !PrintRecord(f, r, 1)) f.stop = f.stop ? f.stop : kNoRow;
    }
    if (!r->name.empty() && r->name[0] == '!') NewPageInStep(f, false, false);
  };
  for (RecordNode* r : f.page_and_group)
    if (!r->printed) print(r);
  for (size_t l = 0; l < f.levels.size(); ++l) {
    Level& lv = f.levels[l];
    if (!(lv.ended_prev || f.first_record)) continue;
    if (lv.hdr && !lv.hdr->printed) print(lv.hdr);
    if (f.footers_first && FooterWanted(f, l)) print(lv.ftr);
  }
}

bool OnlyAtBreak(ReportForm& f, FieldNode* n, bool last) {
  if (!(n->flg & 0x100)) return true;
  if (last) return true;
  bool any_footer = false;
  for (Level& lv : f.levels) any_footer |= lv.ftr != nullptr;
  for (Level& lv : f.levels)
    if ((!any_footer || lv.ftr) && lv.key->changed) return true;
  return false;
}

void DetailStep(ReportForm& f, bool last) {
  if (f.collapsed) return;
  for (int guard = 0; guard < 4 && !Stopped(f); ++guard) {
    bool moved = false;
    for (auto& sp : f.subforms) {
      bool any_output = false;
      if (!f.page_top)
        for (size_t i = 1; i < sp->details.size(); ++i)
          if (!sp->details[i]->printed && Printable(f, sp->details[i], true))
            AnnounceRecord(f, sp->details[i]);
      for (size_t i = 0; i < sp->details.size() && !moved; ++i) {
        RecordNode* r = sp->details[i];
        if (r->printed || !Printable(f, r, true)) continue;
        bool ok = Select(f, r, nullptr, f.page_top ? 1 : 0, i == 0 && !r->synthetic);
        for (FieldNode* n : r->fields)
          if (ok && OnlyAtBreak(f, n, last)) ok = SendField(f, n);
        if (!ok) {
          NewPageInStep(f, true, true);
          moved = true;
          break;
        }
        r->printed = true, any_output = true;
        f.page_output = true;
        f.page_top = false;
        if (!r->name.empty() && r->name[0] == '!') NewPageInStep(f, false, false);
      }
      if (moved) break;
      if (!any_output && S().force_record_output && !sp->details.empty() &&
          Printable(f, sp->details[0], false)) {
        RecordNode* r = sp->details[0];
        if (Select(f, r, nullptr, f.page_top ? 1 : 0, true))
          for (FieldNode* n : r->fields) SendField(f, n);
        r->printed = true;
        // Output like any other: the page it stands on is ended, also as the report's last.
        f.page_output = true;
        f.page_top = false;
      }
    }
    if (!moved) break;
    if (guard == 3) f.stop = kNoRow;  // a record larger than an empty page
  }
  f.suppress_reset = false;
  f.page_top = false;
}

void FooterStep(ReportForm& f, bool last) {
  bool forced = false;
  for (size_t l = f.levels.size(); l-- > 0;) {
    Level& lv = f.levels[l];
    if (!last && !lv.ended) continue;
    FieldNode* key = lv.key;
    // Placed without a room test when the record's flag 0x01 asks for it, or once a record
    // of this step has moved to a new page.
    if (FooterWanted(f, l))
      forced |= PrintOrMove(f, lv.ftr, forced ? 1 : lv.ftr->flags & 0x01, false);
    if (key->comment_rec)
      forced |= PrintOrMove(f, key->comment_rec, forced ? 1 : key->comment_rec->flags & 0x01, false);
    if (key->blank_rec) PrintRecord(f, key->blank_rec, 0);
  }
}

void ReportEndStep(ReportForm& f) {
  bool forced = false;
  for (RecordNode* r : f.report_end)
    if (!(r->flags & 0x100) && (f.ended_records > 1 || !(r->flags & 0x40) || f.collapsed))
      forced |= PrintOrMove(f, r, forced ? 1 : r->flags & 0x01, false);
}

// Most records bring no attributes: copying lists of empty lists is left out.
bool NoAttributes(const std::vector<std::vector<std::string>>& cells) {
  for (const auto& c : cells)
    if (!c.empty()) return false;
  return true;
}

bool KeyChanged(ReportForm& f, FieldNode* n) {
  return n->level >= 0 && AnyKeyChanged(f, kNext, n);
}

}  // namespace

int ProcessRecord(ReportForm& f, long index, bool last) {
  if (f.first_call) {
    f.first_call = false;
    if (f.footers_first) {
      // footers first: the inner-to-outer list runs the other way
    }
    f.first_record = f.page_start_due = f.headers_due = true;
    ResetPageState(f);
    f.group_first_page = true;
    f.pages = f.page_in_group = f.page_group = 0;
    for (auto& n : f.fields) {
      n->changed = n->started = false;
      n->attr_cur.assign(n->count(), {});
      n->attr_saved.assign(n->count(), {});
    }
    for (Level& l : f.levels) l.ordinal = 0, l.running = 0, l.ended_prev = false;
    if (index >= 0) SetProgressRange(f, EndedCount(f));
    ClearOcc(f, kSaved);
    MoveOcc(f, kNext, kFetched);
    for (size_t l = 0; l < f.levels.size(); ++l) ResetStreamingGroup(f, l);
    ResetScope(f, kPage, false);
    ResetScope(f, kReset, false);
    return 0;
  }
  // The progress text is made only for a box that shows it.
  if (index >= 0 && f.progress &&
      Progress(f, "Page " + std::to_string(f.pages + 1) + ": record " + std::to_string(index) +
                      " of " + std::to_string(EndedCount(f)),
               static_cast<int>(index))) {
    D().KyAbortDoc(f.session);
    return f.stop = kCancelled;
  }
  MoveOcc(f, kWork, kSaved);
  ClearChanged(f, kWork);
  MoveOcc(f, kWork, kNext);
  ClearChanged(f, kNext);
  MoveOcc(f, kNext, kFetched);
  for (auto& up : f.fields) {
    FieldNode* n = up.get();
    if (n->level < 0) continue;
    if (!n->record) {
      if (!NoAttributes(n->attr_cur) || !NoAttributes(n->attr_saved) ||
          n->attr_saved.size() != n->attr_cur.size())
        n->attr_saved = n->attr_cur;
      for (int r = 0; r <= n->rpcnt; ++r) {
        std::vector<std::string> given = CellAttrs(f, kWork, n, r);
        n->attr_cur[r].insert(n->attr_cur[r].begin(), given.begin(), given.end());
        if (S().form_output_mode && CellHasData(f, kWork, n, r)) f.page_output = true;
      }
    }
    n->started = n->changed;
    n->changed = KeyChanged(f, n);
  }
  if (f.cascade_started) {
    bool on = false;
    for (Level& l : f.levels) {
      on |= l.key->started;
      if (on) l.key->started = true;
    }
  }
  for (auto& up : f.fields)
    if (up->head()) {
      bool any = false;
      for (FieldNode* m = up.get(); m; m = m->next_link) any |= m->started;
      if (any)
        for (FieldNode* m = up.get(); m; m = m->next_link) m->started = true;
    }
  AccumulateDetail(f, f.streaming, f.streaming, true);
  for (Level& l : f.levels) ++l.running;
  for (auto& r : f.records)
    if (r->flags & 0x40C) r->printed = false;
  if (f.page_start_due) {
    PageStartRecords(f, false);
    f.page_start_due = false;
  }
  if (f.headers_due) {
    GroupStartStep(f);
    f.headers_due = false;
  }
  for (auto& sp : f.subforms)
    for (RecordNode* r : sp->details) r->printed = false;
  DetailStep(f, last);
  bool any_ended = false, outer = false;
  for (Level& l : f.levels) {
    l.changed = KeyChanged(f, l.key);
    l.ended = outer = outer || l.changed;
    any_ended |= l.ended;
  }
  if (last)
    for (Level& l : f.levels) l.ended = true;
  f.headers_due = any_ended;
  if ((any_ended || last) && !f.footers_first) FooterStep(f, last);
  bool page_break = false;
  for (auto& up : f.fields) {
    FieldNode* n = up.get();
    if (n->level < 0 || !n->changed) continue;
    if (!n->banner.empty() || (n->flg & 0x08)) {
      page_break = true;
      if (!f.any_page_no || (n->flg & 0x400)) {
        f.group_break = true;
        if (!n->banner.empty()) f.banner_due = n;
      }
    }
    if (n->flg & 0x04) f.suppress_reset = true;
    if (n->flg & 0x200) f.reset_pending = true;
  }
  if (!f.has_details) page_break = true;
  if (page_break && !last) {
    f.page_start_due = true;
    EndReportPage(f, false, false, false);
  } else if (page_break && last && !f.has_details) {
    f.page_output = true;
  } else if (f.reset_pending && !page_break) {
    ResetScope(f, kReset, false);
    f.reset_pending = false;
  }
  for (size_t l = 0; l < f.levels.size(); ++l) {
    Level& lv = f.levels[l];
    lv.ended_prev = lv.ended;
    if (lv.ended) {
      // The pseudo-field's group is the whole report: the report-end record still reads it.
      if (lv.key->level >= 0) ResetStreamingGroup(f, l);
      ++lv.ordinal;
      lv.running = 0;
    }
  }
  MoveOcc(f, kSaved, kWork);
  f.first_record = false;
  if (last) {
    if (f.page_output || f.pages) ReportEndStep(f);
    if (f.page_output) {
      f.group_break = true;
      f.banner_due = nullptr;
      EndReportPage(f, false, false, true);
    }
  }
  return f.stop;
}

namespace {

// Modes 6 and 7: one record per group end that has a footer, with the group's summaries
// computed into it, then sorted again by the fields' second sort orders.
int CollapsePass(ReportForm& f) {
  std::vector<FieldNode*> own;
  for (auto& n : f.fields)
    if (n->level >= 0 && n->calc_mask && (!n->record || (n->record->flags & 0x02)))
      own.push_back(n.get());
  BeginRewrite(f);
  const size_t n = EndedCount(f);
  for (Level& l : f.levels) l.ordinal = 0;
  for (size_t i = 0; i < n; ++i) {
    if (f.progress && Progress(f, "Collapsing record " + std::to_string(i + 1) + " of " +
                                      std::to_string(n),
                               static_cast<int>(i))) {
      EndRewrite(f);
      return kCancelled;
    }
    const bool last = i + 1 == n;
    FetchEnded(f, i, kWork);
    if (!last) FetchEnded(f, i + 1, kNext);
    for (FieldNode* x : own) ComputeSummaryFormulas(f, x);
    bool outer = false, write = false;
    for (Level& l : f.levels) {
      bool changed = !last && l.key->level >= 0 &&
                     !SameCell(f, kWork, kNext, l.key, 0, true);
      l.ended = last || (outer = outer || changed);
      if (l.ended && l.ftr) {
        write = true;
        for (FieldNode* x : l.ftr->fields) ComputeSummaryFormulas(f, x);
      }
    }
    if (write) KeepRewritten(f);
    for (Level& l : f.levels)
      if (l.ended) ++l.ordinal;
  }
  EndRewrite(f);
  f.ended_records = static_cast<long>(EndedCount(f));
  for (FieldNode* x : own) x->computed = true;
  for (Level& l : f.levels)
    if (l.ftr)
      for (FieldNode* x : l.ftr->fields) x->computed = x->calc_mask != 0;
  for (auto& x : f.fields) x->order = x->order2;
  BuildSortKeys(f);
  for (Level& l : f.levels) l.ordinal = 0, l.ended = false;
  return SortEnded(f, true);
}

}  // namespace

int PrintReportForm(ReportForm& f) {
  int st = 0;
  if (f.ended_records == 0) return 0;
  if (f.streaming) {
    st = ProcessRecord(f, -1, true);
  } else {
    if (Progress(f, "Sorting " + std::to_string(EndedCount(f)) + " records", 0)) {
      D().KyAbortDoc(f.session);
      return kCancelled;
    }
    if (int s = SortEnded(f, f.sorted); s < 0) {
      D().KyAbortDoc(f.session);
      return f.stop = s;
    }
    int pass = GroupPrePass(f);
    if (pass >= 0 && f.collapsed) pass = CollapsePass(f);
    if (pass < 0) {
      D().KyAbortDoc(f.session);
      return f.stop = pass;
    }
    for (Level& l : f.levels) l.ordinal = 0;
    const size_t count = EndedCount(f);
    for (size_t i = 0; i <= count && !Stopped(f); ++i) {
      bool read = i < count;
      if (read) FetchEnded(f, i, kFetched);
      ProcessRecord(f, static_cast<long>(i), !read);
    }
    st = f.stop;
  }
  if (st != 0 && st != f.stop) D().KyAbortDoc(f.session);
  return st;
}

}  // namespace rrt

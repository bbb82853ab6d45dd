// Opening and closing a report form: printapi loads the form (mode 5), the engine reads its
// fields, subforms and records through the information calls and builds its nodes, the name
// table, the synthetic detail subform, the break levels, the sort keys and the cell layout of
// the report record's six occurrences.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "driver.h"
#include "engine.h"
#include "report/kyqutils.h"
#include "report/loaders.h"

namespace rrt {

namespace {

// Fields, subforms and records draw from this one counter. It is not reset between forms, so the
// ids made from it do not repeat from one form to the next.
long g_node_number = 0;

// Eight upper-case digits padded with zeros: 26 becomes "0000001A".
std::string Hex(long n) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08lX", n);
  return buf;
}

// Null becomes an empty string. The length comes from MbcsSafeLength instead of a plain cut at 31
// bytes, which could split a double-byte character.
std::string Cut31(const char* s) {
  std::string t = s ? s : "";
  t.resize(MbcsSafeLength(t.data(), t.size(), 31));
  return t;
}

// Copies one printapi field into a node owned by f.fields. The level tells where it belongs: -1
// for the "*" field, 0 for the form, 2 for a subform and 3 for a record.
FieldNode* NewField(ReportForm& f, const FieldInfo& fi, int level) {
  auto n = std::make_unique<FieldNode>();
  n->number = static_cast<int>(++g_node_number);
  n->id = Hex(n->number), n->link_id = n->id + "-L", n->attr_id = n->id + "-A";
  n->name = UpperCase(Cut31(fi.Name));
  n->flg = fi.Flg, n->order = fi.Flg2, n->order2 = fi.Spare69;
  // A negative repeat count is treated as no repetition.
  n->rpcnt = std::max(0, fi.RpCnt), n->rpid = fi.RpID, n->keta = fi.Keta, n->keta2 = fi.Spare70;
  n->typ = fi.Typ, n->kind = fi.Kind;
  auto txt = [](const char* s) { return std::string(s ? s : ""); };
  n->lnk = txt(fi.LinkField), n->rec = txt(fi.Rec), n->cal = txt(fi.Calc), n->edt = txt(fi.Edit);
  n->hdr = txt(fi.Hdr), n->com = txt(fi.Com);
  n->level = level;
  // Space for the value: type 1 gets at least 30, so a keta of 12 gives 30 and one of 40 gives 40.
  // Type 3 gets a fixed 260, and other types the larger of keta and keta2.
  n->storage = n->typ == 1 ? std::max(n->keta, 30)
               : n->typ == 3 ? 260
                             : std::max(n->keta, n->keta2);
  // The plain pointer is taken before ownership moves into f.fields. It stays valid when that
  // vector grows, because only the unique_ptr is moved, not the node.
  FieldNode* p = n.get();
  f.fields.push_back(std::move(n));
  // Each field from level -1 up can be found by its name and by its id. Fields of lower levels
  // stay out of the table.
  if (level >= -1) {
    HalAddObject(f.names, p->name.c_str(), HAL_KEY_SZ, p, 0);
    HalAddObject(f.names, p->id.c_str(), HAL_KEY_SZ, p, 0);
  }
  // This registration is what lets KysOut recognise a picture field of a report form.
  if (level >= 0 && p->typ == 3) RegisterPictureField(p->name);
  return p;
}

// The fields printapi knows of one part of the form (a count, then the records).
std::vector<FieldInfo> FieldsOf(int session, const char* subform, const char* record) {
  // The first call, without a buffer, gives the count. The second fills the buffer, and its answer
  // is clamped to 0..n, so a negative answer gives an empty list, whereas ReadFields returns it as
  // an error.
  int n = D().KyGetFieldInfo(session, subform, record, nullptr);
  std::vector<FieldInfo> info(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) {
    int m = D().KyGetFieldInfo(session, subform, record, info.data());
    info.resize(static_cast<size_t>(std::clamp(m, 0, n)));
  }
  return info;
}

}  // namespace

// Asks printapi for the row count in the form its session has loaded now. The node cannot tell,
// since BuildSyntheticDetail set its rpcnt to 0. The first row field is matched by name without
// regard to case; an RpCnt of 9 gives 10 rows, and 0 means no limit was found.
int ContinuationRowLimit(const ReportForm& f) {
  if (!f.synthetic) return 0;
  const RecordNode* rows = nullptr;
  for (const RecordNode* r : f.synthetic->details)
    if (r->synthetic) rows = r;
  if (!rows || rows->fields.empty()) return 0;
  for (const FieldInfo& fi : FieldsOf(f.session, nullptr, nullptr))
    if (fi.Name && strcasecmp(fi.Name, rows->fields.front()->name.c_str()) == 0)
      return fi.RpCnt + 1;
  return 0;
}

void RegisterPictureFieldsOfForm(int session) {
  // A printapi without these information calls leaves the form's picture fields unregistered, and
  // the form is used all the same.
  if (!D().KyGetFieldInfo || !D().KyGetSubFormName || !D().KyGetRecordInfo) return;
  auto add = [](const std::vector<FieldInfo>& fields) {
    for (const FieldInfo& fi : fields)
      if (fi.Typ == 3) RegisterPictureField(fi.Name ? fi.Name : "");
  };
  // Fields are held at three places, so the form, each subform outside its records, and each
  // record are asked in turn.
  add(FieldsOf(session, nullptr, nullptr));
  int nsub = D().KyGetSubFormName(session, nullptr);
  std::vector<SubFormInfo> subs(static_cast<size_t>(std::max(nsub, 0)));
  if (nsub <= 0 || D().KyGetSubFormName(session, subs.data()) < 0) return;
  for (const SubFormInfo& sf : subs) {
    std::string name = Cut31(sf.Name);
    add(FieldsOf(session, name.c_str(), nullptr));
    int nrec = D().KyGetRecordInfo(session, name.c_str(), nullptr);
    std::vector<RecordInfo> recs(static_cast<size_t>(std::max(nrec, 0)));
    // A subform without records, or one whose records cannot be read, does not stop the search of
    // the others.
    if (nrec <= 0 || D().KyGetRecordInfo(session, name.c_str(), recs.data()) < 0) continue;
    for (const RecordInfo& ri : recs) {
      std::string record = Cut31(ri.Name);
      add(FieldsOf(session, name.c_str(), record.c_str()));
    }
  }
}

namespace {

// Appends the new nodes to out and returns 0, or the negative printapi status, which makes
// OpenReportForm fail.
int ReadFields(ReportForm& f, const char* subform, const char* record, int level,
               std::vector<FieldNode*>* out) {
  int n = D().KyGetFieldInfo(f.session, subform, record, nullptr);
  if (n < 0) return n;
  std::vector<FieldInfo> info(n);
  if (n > 0) {
    int m = D().KyGetFieldInfo(f.session, subform, record, info.data());
    if (m < 0) return m;
    // The second answer may be smaller than the count, and only the records filled in are used.
    n = std::min(n, m);
  }
  for (int i = 0; i < n; ++i) out->push_back(NewField(f, info[i], level));
  return 0;
}

void BuildRecordLists(ReportForm& f) {
  for (auto& sp : f.subforms)
    for (RecordNode* r : sp->records) {
      // The flags are tested one by one, so a record with 0x12 is both a detail and a report-end
      // record.
      if (r->flags & 0x02) sp->details.push_back(r);
      if (r->flags & 0x10) f.report_end.push_back(r);
    }
}

// The page and group records, after BuildBreakLevels has marked the break headers 0x400: a
// record that is a level's header never also prints as a group record (flag 8), which printed
// it twice.
void BuildPageRecordLists(ReportForm& f) {
  for (auto& sp : f.subforms)
    for (RecordNode* r : sp->records) {
      // The mask covers 4, 8 and 0x400 together, and the comparisons are exact. Flags 0x06 give 4,
      // a page header; flags 0x404 match none of the tests, so a break header is left out of both
      // lists.
      int m = r->flags & 0x40C;
      if (m == 4) f.page_headers.push_back(r);
      if (m == 12) f.page_and_group.push_back(r);
    }
  // The second pass puts the pure group records after all records that are both page and group,
  // across the subforms.
  for (auto& sp : f.subforms)
    for (RecordNode* r : sp->records)
      if ((r->flags & 0x40C) == 8) f.page_and_group.push_back(r);
}

// Fields repeated in one RpID with no detail record are driven row by row through a record
// of their own.
void BuildSyntheticDetail(ReportForm& f) {
  // One real detail record anywhere in the form is enough to make the synthetic one unnecessary.
  for (auto& sp : f.subforms)
    if (!sp->details.empty()) return;
  std::map<int, int> counts;
  std::vector<int> order;
  for (auto& n : f.fields)
    if (n->rpcnt > 0 && n->rpid >= 1 && n->rpid <= 127) {
      // The id is noted when its count goes from 0 to 1, so order holds the ids as they first
      // appear. The strict comparison below then gives a tie to the earlier one: with three fields
      // each in RpID 5 and RpID 2, the id seen first wins.
      if (!counts[n->rpid]++) order.push_back(n->rpid);
    }
  int best = 0, best_n = 0;
  for (int id : order)
    if (counts[id] > best_n) best = id, best_n = counts[id];
  if (!best) {
    f.has_details = false;
    return;
  }
  // The first field of the chosen group supplies both the subform and the row count for the whole
  // group.
  FieldNode* first = nullptr;
  for (auto& n : f.fields)
    if (n->rpcnt > 0 && n->rpid == best) {
      first = n.get();
      break;
    }
  SubformNode* sub = first->subform;
  // Fields placed directly on the form have no subform, so one is made to carry the record.
  if (!sub) {
    auto s = std::make_unique<SubformNode>();
    s->synthetic = true;
    s->id = Hex(++g_node_number), s->attr_id = s->id + "-A";
    sub = s.get();
    f.subforms.push_back(std::move(s));
  }
  auto r = std::make_unique<RecordNode>();
  r->flags = 2, r->synthetic = true, r->subform = sub;
  r->id = Hex(++g_node_number), r->attr_id = r->id + "-A";
  // The repeat count excludes the first row: 19 gives 20 rows. It has to be read before the loop
  // below sets rpcnt to 0.
  sub->row_limit = first->rpcnt + 1;
  sub->rows = 0;
  RecordNode* rp = r.get();
  sub->records.push_back(rp);
  sub->details.push_back(rp);
  f.records.push_back(std::move(r));
  for (auto& n : f.fields)
    if (n->rpcnt > 0 && n->rpid == best) {
      // The field leaves its former lists before it is assigned to the new record; otherwise it
      // would belong to two places. The old subform and record pointers are therefore used before
      // they are overwritten.
      auto drop = [&](std::vector<FieldNode*>& v) { v.erase(std::remove(v.begin(), v.end(), n.get()), v.end()); };
      drop(f.form_fields);
      if (n->subform) drop(n->subform->fields);
      if (n->record) drop(n->record->fields);
      // From here on the field counts as an ordinary record field at level 3, and row_field marks
      // its origin.
      n->record = rp, n->subform = sub, n->rpcnt = 0, n->rpid = 0, n->row_field = true;
      n->level = 3;
      rp->fields.push_back(n.get());
    }
  f.synthetic = sub;
  f.synthetic_limit = sub->row_limit;
}

void BuildBreakLevels(ReportForm& f) {
  std::vector<FieldNode*> keys;
  for (auto& n : f.fields) {
    if (n->level == -64) continue;
    if (!n->hdr.empty()) n->hdr_rec = FindRecord(f, n->hdr);
    if (!n->rec.empty()) n->ftr_rec = FindRecord(f, n->rec);
    // A field is a candidate if it has a header or footer record, a sort order, or a negative
    // level such as that of the "*" field.
    if (n->hdr_rec || n->ftr_rec || n->order != 0 || n->level < 0) keys.push_back(n.get());
  }
  // The sign of the order is ignored here, and the sort is stable, so equal orders keep form order
  // and fields with order 0 come outermost.
  std::stable_sort(keys.begin(), keys.end(), [](FieldNode* a, FieldNode* b) {
    return std::abs(a->order) < std::abs(b->order);
  });
  // Trailing keys with no header, footer or 0x0C flag are cut off, but one lying between others is
  // kept. If A has a header, B only an order, C a footer and D only an order, the levels are A, B
  // and C. The "*" field counts because its flags 5 & 0x0C give 4.
  size_t last = 0;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i]->hdr_rec || keys[i]->ftr_rec || (keys[i]->flg & 0x0C)) last = i + 1;
  f.levels.clear();
  for (size_t i = 0; i < last; ++i) {
    Level l;
    l.key = keys[i], l.hdr = keys[i]->hdr_rec, l.ftr = keys[i]->ftr_rec;
    f.levels.push_back(std::move(l));
  }
  // A record used by an inner level belongs to it alone.
  for (size_t i = f.levels.size(); i-- > 0;)
    for (size_t j = 0; j < i; ++j) {
      // The outer level keeps its key and loses only the pointer to the shared record.
      if (f.levels[i].hdr && f.levels[j].hdr == f.levels[i].hdr) f.levels[j].hdr = nullptr;
      if (f.levels[i].ftr && f.levels[j].ftr == f.levels[i].ftr) f.levels[j].ftr = nullptr;
    }
  // The mark is read by BuildPageRecordLists, which therefore has to run later.
  for (Level& l : f.levels)
    if (l.hdr) l.hdr->flags |= 0x400;
}

}  // namespace

void SetProgressRange(ReportForm& f, size_t count) {
  if (!f.progress) return;
  // The range starts at 0, so 100 items give 0 to 99; a count of 0 gives an empty range instead of
  // -1.
  f.progress_max = count ? static_cast<int>(count - 1) : 0;
  report::CallVtSetProgressMinMax(0, f.progress_max);
}

// Returns true when the progress box reports a break, and false when the form has no box.
bool Progress(ReportForm& f, const std::string& message, int position, bool grow) {
  if (!f.progress) return false;
  if (grow && position >= f.progress_max) {
    // For work of unknown length the range grows by half: at position 100 the maximum becomes 150,
    // and at 150 it becomes 225.
    f.progress_max = position + position / 2;
    report::CallVtSetProgressMinMax(0, f.progress_max);
  }
  report::CallVtSetProgressMessage(message.c_str());
  report::CallVtSetProgressPosition(position, 0);
  if (position <= 1) report::CallVtPaintProgressBox();
  return report::CallVtIsProgressBreak() != 0;
}

// Both names and ids are keys of this table. NewField stores the names in upper case, and the name
// is passed on here as given.
FieldNode* FindField(ReportForm& f, const char* name) {
  return static_cast<FieldNode*>(HalGetObject(f.names, name, HAL_KEY_SZ));
}
FieldNode* FindField(ReportForm& f, const std::string& name) { return FindField(f, name.c_str()); }

// Upper-case names are compared, and the first match in subform order wins. Synthetic records are
// skipped, since they have no name and would answer to an empty one.
RecordNode* FindRecord(ReportForm& f, const std::string& name) {
  std::string up = UpperCase(name);
  for (auto& sp : f.subforms)
    for (RecordNode* r : sp->records)
      if (!r->synthetic && UpperCase(r->name) == up) return r;
  return nullptr;
}

void BuildSortKeys(ReportForm& f) {
  f.sort_keys.clear();
  // Unlike the break keys, sort keys need an order and a level of 0 or more, so the "*" field is
  // left out. The sign of the order stays in the node.
  for (auto& n : f.fields)
    if (n->order != 0 && n->level >= 0) f.sort_keys.push_back(n.get());
  std::stable_sort(f.sort_keys.begin(), f.sort_keys.end(), [](FieldNode* a, FieldNode* b) {
    return std::abs(a->order) < std::abs(b->order);
  });
}

// The form is built apart from the engine state and installed only at the end, so a failed open
// leaves no half-built form behind. The reason is left in e.status, which KySetForm returns to its
// caller.
ReportForm* OpenReportForm(const std::string& path, bool sorted, bool collapsed,
                           bool streaming_allowed) {
  EngineState& e = E();
  e.status = 0;
  auto form = std::make_unique<ReportForm>();
  ReportForm& f = *form;
  f.path = path, f.sorted = sorted, f.collapsed = collapsed;
  f.streaming_allowed = streaming_allowed;
  f.names = HalCreate(0);
  if (!f.names) {
    e.status = -540;
    return nullptr;
  }
  // Common way out after the name table exists: the progress box is hidden and the record and
  // table are released by hand, while the unique_ptr frees the nodes.
  auto fail = [&](int st) -> ReportForm* {
    e.status = st;
    if (f.progress) report::CallVtHideProgressBox();
    DestroyRecord(f);
    HalDelete(f.names);
    return nullptr;
  };
  if (e.session < 0 || !D().bound) return fail(kNoSession);
  f.session = e.session;
  if (S().progress) {
    report::CallVtShowProgressBox(nullptr);
    report::CallVtSetProgressCaption("Report");
    report::CallVtSetProgressMessage("Opening the report form");
    f.progress = true;
  }
  // printapi gets mode 5 whatever mode the application chose, because sorting and collapsing are
  // kept as settings of the engine's form. Any status other than 0 ends the open.
  if (int st = D().KySetForm(f.session, path.c_str(), 5); st != 0) return fail(st);
  // Without a formula library no formula of the report could run: the open fails with a
  // status of its own instead of answering 0 while outputs go to printapi.
  if (!report::LoadFormulaLibrary(S().use_mpl ? 1 : 0)) {
    Log(10, "reportrt: no formula library could be loaded for [%s]\r\n", path.c_str());
    return fail(kNoFormulaLibrary);
  }
  FormInfo info{};
  if (int st = D().KyGetFormInfo(f.session, &info); st != 0) return fail(st);
  // The length is bounded by the array size, so a title that fills its array without a terminating
  // zero is still read correctly.
  f.title.assign(info.Title, strnlen(info.Title, sizeof info.Title));
  f.next_form.assign(info.NextForm, strnlen(info.NextForm, sizeof info.NextForm));
  if (f.progress) report::CallVtSetProgressCaption(f.title.empty() ? path.c_str() : f.title.c_str());

  FieldInfo star{};
  // A field that is not in the form itself. It is created first and has order 0, so the stable
  // sort in BuildBreakLevels keeps it ahead of the other keys.
  star.Name = "*", star.Flg = 5, star.Keta = 1, star.Typ = 0;
  NewField(f, star, -1);
  if (int st = ReadFields(f, nullptr, nullptr, 0, &f.form_fields); st < 0) return fail(st);
  int nsub = D().KyGetSubFormName(f.session, nullptr);
  if (nsub < 0) return fail(nsub);
  std::vector<SubFormInfo> subs(nsub);
  if (nsub > 0) D().KyGetSubFormName(f.session, subs.data());
  // Set from printapi's count, so a subform made later by BuildSyntheticDetail does not count.
  f.has_subforms = nsub > 0;
  for (int i = 0; i < nsub; ++i) {
    auto s = std::make_unique<SubformNode>();
    s->name = Cut31(subs[i].Name);
    s->id = Hex(++g_node_number), s->attr_id = s->id + "-A";
    s->link_name = subs[i].LinkName ? subs[i].LinkName : "";
    s->width = subs[i].Width, s->height = subs[i].Height;
    s->flags = static_cast<int>(subs[i].StoredValue);
    SubformNode* sp = s.get();
    f.subforms.push_back(std::move(s));
    std::vector<FieldNode*> own;
    if (int st = ReadFields(f, sp->name.c_str(), nullptr, 2, &own); st < 0) return fail(st);
    for (FieldNode* n : own) n->subform = sp, sp->fields.push_back(n);
    int nrec = D().KyGetRecordInfo(f.session, sp->name.c_str(), nullptr);
    if (nrec < 0) return fail(nrec);
    std::vector<RecordInfo> recs(nrec);
    if (nrec > 0) D().KyGetRecordInfo(f.session, sp->name.c_str(), recs.data());
    if (nrec > 0) f.has_records = true;
    for (int j = 0; j < nrec; ++j) {
      auto r = std::make_unique<RecordNode>();
      r->name = Cut31(recs[j].Name);
      r->id = Hex(++g_node_number), r->attr_id = r->id + "-A";
      r->flags = recs[j].Flags, r->width = recs[j].Width, r->height = recs[j].Height;
      r->subform_no = recs[j].Owner, r->subform = sp;
      RecordNode* rp = r.get();
      f.records.push_back(std::move(r));
      sp->records.push_back(rp);
      std::vector<FieldNode*> rf;
      if (int st = ReadFields(f, sp->name.c_str(), rp->name.c_str(), 3, &rf); st < 0)
        return fail(st);
      for (FieldNode* n : rf) {
        n->subform = sp, n->record = rp;
        rp->fields.push_back(n);
        // A field of a record is not also a field of its subform outside records.
      }
    }
  }
  // Links are resolved after all subforms have been read, because one may name a subform that
  // comes later. A subform linked to itself is ignored, and if several share the name the last one
  // is taken.
  for (auto& s : f.subforms) {
    if (s->link_name.empty()) continue;
    for (auto& t : f.subforms)
      if (t.get() != s.get() && UpperCase(t->name) == UpperCase(s->link_name)) s->continued = t.get();
  }
  // Bit 0 on any subform: footers first; bit 1 clear on any: a key change cascades.
  for (auto& s : f.subforms) {
    if (s->flags & 1) f.footers_first = true;
    if (!(s->flags & 2)) f.cascade_started = true;
  }
  // The detail lists have to be filled first, since BuildSyntheticDetail does nothing once it
  // finds a detail record.
  BuildRecordLists(f);
  BuildSyntheticDetail(f);
  // A false set by BuildSyntheticDetail stands; otherwise the value is worked out from the
  // finished detail lists.
  if (f.has_details) {
    bool any = false;
    for (auto& s : f.subforms) any |= !s->details.empty();
    f.has_details = any;
  }
  ResolveLinkChains(f);
  BuildBreakLevels(f);
  BuildPageRecordLists(f);
  BuildSortKeys(f);
  // This 0x400 is a field flag and has nothing to do with the mark that BuildBreakLevels puts on
  // records.
  for (auto& n : f.fields) f.any_page_no |= n->level >= 0 && (n->flg & 0x400);
  if (int st = CompileFormulas(f); st < 0) return fail(st);
  if (int st = BuildRecord(f); st < 0) return fail(st);
  if (int st = PlaceSummaryReferences(f); st < 0) return fail(st);
  for (int s = kGrand; s <= kReset; ++s) ResetScope(f, s, false);
  f.page_start = e.page_start = 1;
  f.page_step = e.page_step = 1;
  // Ownership passes to the engine state; the returned pointer is good until CloseReportForm.
  e.form = std::move(form);
  return e.form.get();
}

// Ends the open form by printing or aborting it, adds its pages to the counters and frees it.
// Without a form it answers 0, and an abort also answers 0.
int CloseReportForm(bool print) {
  EngineState& e = E();
  if (!e.form) return 0;
  int r = 0;
  ReportForm& f = *e.form;
  if (print) {
    r = PrintReportForm(f);
  } else if (!f.stop && D().KyAbortDoc) {
    D().KyAbortDoc(f.session);
  }
  // The pages are added after printing, when their number is final, and those of an aborted form
  // count too.
  e.serial_pages += f.pages;
  e.form_pages = f.pages;
  e.session_pages += f.pages;
  e.group_page_total += f.pages;
  // page_group counts the groups whose last page has ended; the last page of a report ends
  // its group too, so a group is still open only when the last page end was not a break.
  e.form_group_pages = f.pages ? f.page_group + (f.group_first_page ? 0 : 1) : 0;
  if (f.progress) report::CallVtHideProgressBox();
  // The record and the name table are released while the form still exists; f refers to the object
  // that reset destroys.
  DestroyRecord(f);
  HalDelete(f.names);
  e.form.reset();
  return r;
}

}  // namespace rrt

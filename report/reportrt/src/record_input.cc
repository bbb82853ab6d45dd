// Record input: field values and attributes of the report record being described, the record
// end that moves it on (printed at once when streaming, kept for the sort when buffered), the
// report variables, link chains, and the attribute keywords that steer the report.
#include <algorithm>
#include <cstring>

#include "driver.h"
#include "engine.h"
#include "platform/sjis.h"
#include "report/loaders.h"

namespace rrt {

namespace {

// Names are keyed by their first 31 bytes in upper case, so two names that differ only in case or
// beyond that point meet in the same entry. Every lookup here has to build its key the same way.
std::string Cut31Upper(const std::string& name) {
  return UpperCase(name.substr(0, MbcsSafeLength(name.data(), name.size(), 31)));
}

// Collects the fields from head along next_link. The cap of 256 ends the walk even if the links
// were to form a ring; ResolveLinkChains refuses to make one.
std::vector<FieldNode*> Chain(FieldNode* head) {
  std::vector<FieldNode*> c;
  for (FieldNode* m = head; m && c.size() < 256; m = m->next_link) c.push_back(m);
  return c;
}

// The earliest delimiter at or after pos; ties go to the earlier table entry.
bool FindDelimiter(const std::string& text, size_t pos, const std::string& table, size_t* at,
                   char* kind, size_t* len) {
  bool found = false;
  for (size_t i = pos; i < text.size() && !found;) {
    // The table is a run of entries, each a kind byte (C, N or P), the delimiter's bytes and a
    // NUL. A NUL where a kind should stand, or the end of the table, ends it. The closing NUL is
    // required, as the next entry is found one past it.
    for (size_t e = 0; e < table.size() && table[e];) {
      char k = table[e];
      size_t b = e + 1, z = table.find('\0', b);
      std::string bytes = table.substr(b, z - b);
      if (!bytes.empty() && text.compare(i, bytes.size(), bytes) == 0) {
        *at = i, *kind = k, *len = bytes.size();
        found = true;
        break;
      }
      e = z + 1;
    }
    // Steps over a double-byte character whole, so its second byte can't be mistaken for a
    // delimiter.
    if (!found) i += plat::IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  return found;
}

}  // namespace

// Cuts text into one piece per width, starting a new piece at each delimiter and wherever a width
// is full. With widths 4 and 4 and "ab-cd", a '-' of kind C gives "ab" and "cd", kind N "ab-" and
// "cd", kind P "ab" and "-cd". The pieces are offsets into text as it stands on return, since C
// delimiters are erased from it, so callers must cut from that same string and not from their
// original.
std::vector<Piece> SplitLinkedText(std::string& text, const std::vector<int>& widths,
                                   bool last_expands, const std::string& delimiters) {
  const size_t count = widths.size();
  std::vector<Piece> pieces(count);
  if (!count) return pieces;
  // An expanding last piece is left out of the layout; the closing loop hands it all the remaining
  // text, with the delimiters in it untouched.
  const size_t limit = last_expands ? count - 1 : count;
  size_t piece = 0, seg_start = 0, scan = 0;
  while (scan < text.size() && piece < limit) {
    size_t at = 0, len = 0, seg_end, next_start, next_scan;
    char kind = 0;
    if (!FindDelimiter(text, scan, delimiters, &at, &kind, &len)) {
      seg_end = next_start = next_scan = text.size();
    } else if (kind == 'C') {
      text.erase(at, len);
      seg_end = next_start = next_scan = at;
    } else if (kind == 'N') {
      seg_end = next_start = next_scan = at + len;
    } else {  // P: the delimiter begins the next segment
      seg_end = next_start = at;
      // The scan resumes behind the delimiter although the segment starts on it; otherwise the
      // same one would be found again forever.
      next_scan = at + len;
    }
    size_t cur = seg_start;
    bool laid = false;
    // Lays one segment over as many pieces as it needs. Widths 3 and 5 with "abcdefg" give "abc"
    // and "defg". A width of 0 yields an empty piece and moves on.
    while (piece < limit) {
      size_t width = static_cast<size_t>(std::max(0, widths[piece]));
      pieces[piece].start = cur;
      if (seg_end - cur <= width) {
        pieces[piece++].end = seg_end;
        laid = true;
        break;
      }
      cur += MbcsSafeLength(text.data() + cur, seg_end - cur, width);
      pieces[piece++].end = cur;
    }
    if (!laid) {  // the pieces ran out inside this segment: the rest starts where they ended
      seg_start = cur;
      break;
    }
    seg_start = next_start;
    scan = next_scan;
  }
  // If the text ran out first, these pieces come out empty at its end. If the pieces ran out and
  // the last doesn't expand, nothing is left to fill here and the surplus text is dropped.
  for (; piece < count; ++piece) {
    pieces[piece].start = std::min(seg_start, text.size());
    pieces[piece].end = text.size();
  }
  return pieces;
}

// Works on a copy because the split may erase delimiters. An expanding field gets its whole text
// back unsplit; another gets the part up to its first delimiter or its keta.
std::string HeadPiece(const FieldNode* n, const std::string& text) {
  std::string t = text;
  auto p = SplitLinkedText(t, {n->keta}, n->expanding, S().delimiters);
  return t.substr(p[0].start, p[0].end - p[0].start);
}

// Turns the link names into next_link and prev_link. Meant to run once per form: a second run
// would widen self-linked fields and add up the chain storage again.
void ResolveLinkChains(ReportForm& f) {
  for (auto& up : f.fields) {
    FieldNode* n = up.get();
    if (n->typ != 0 || n->lnk.empty() || n->level < 0) continue;
    FieldNode* t = FindField(f, Cut31Upper(n->lnk));
    if (!t || t->level < 0) continue;
    // A field linked to itself has no successor but grows instead: keta 10 and keta2 30 give
    // max(20, 30) = 30 for both keta and storage.
    if (t == n) {
      n->expanding = true;
      int len = std::max(2 * n->keta, n->keta2);
      if (S().birch && n->keta2 == 0) len = std::max(len, S().max_field_len);
      n->storage = n->keta = len;
      continue;
    }
    bool loop = false;
    // If n can already be reached from t, linking n to t would close a ring, so the link is
    // refused.
    for (FieldNode* m = t; m; m = m->next_link)
      if (m == n) {
        loop = true;
        break;
      }
    if (loop) {
      Log(10, "[%s] and [%s] recursive linked. ignored!!", n->name.c_str(), t->name.c_str());
      continue;
    }
    n->next_link = t;
    t->prev_link = n;
  }
  // Needs all links in place, hence a second pass. The head's storage grows by that of its
  // followers because it holds the whole text before it is split.
  for (auto& up : f.fields)
    if (up->head())
      for (FieldNode* m = up->next_link; m; m = m->next_link) up->storage += m->storage;
}

void DistributeToChain(ReportForm& f, FieldNode* head, const std::string& value, int r) {
  std::string text = value.substr(0, 32767);
  std::vector<FieldNode*> chain = Chain(head);
  std::vector<int> widths;
  for (FieldNode* m : chain) widths.push_back(m->keta);
  auto pieces = SplitLinkedText(text, widths, chain.back()->expanding, S().delimiters);
  for (size_t i = 0; i < chain.size(); ++i) {
    FieldNode* m = chain[i];
    std::string piece = text.substr(pieces[i].start, pieces[i].end - pieces[i].start);
    // A member with fewer repeats than the head takes the piece in its last one: r 4 with rpcnt 2
    // goes to cell 2.
    int mr = std::min(r, m->rpcnt);
    bool all_space = S().link_field_all_space && m->record && (m->record->flags & 0x80);
    if (all_space && piece.find_first_not_of(' ') == std::string::npos) piece.clear();
    if (i == 0) {
      SetLinkText(f, kInput, m, mr, piece);
      // The head's cell otherwise keeps the full value that StoreFieldValue put there, with its
      // own piece held only as link text. In these two modes the piece replaces it.
      if (all_space || S().link_field_ref_mode) StoreText(f, m, kInput, mr, piece);
    } else {
      if (static_cast<int>(piece.size()) > m->storage)
        Log(10, "reportrt: -560 [%s]\r\n", m->name.c_str());
      StoreText(f, m, kInput, mr, piece);
    }
  }
}

// Variables have no repeats, so any repeat but 0 is refused. An empty text removes the variable
// instead of storing an empty one.
int SetVariable(const std::string& name, const void* value, int type, int repeat) {
  if (repeat != 0) return kStoreFailed;
  std::string key = Cut31Upper(name);
  std::string text = TypedValueToText(value, type);
  if (text.empty()) E().variables.erase(key);
  else E().variables[key] = text;
  return 0;
}

void RegisterPictureField(const std::string& name) {
  E().picture_fields.insert(Cut31Upper(name));
}

bool IsPictureField(const std::string& name) {
  const auto& t = E().picture_fields;
  return !t.empty() && t.count(Cut31Upper(name)) != 0;
}

void ClearPictureFields(bool delete_files) {
  E().picture_fields.clear();
  if (delete_files) report::CallDeleteImageFiles();
}

namespace {

// Cut31Upper's key looked up from a buffer of its own: a value a field, no string made; a
// name met before is answered from the form's list of the last ones.
FieldNode* FindNamedField(ReportForm& f, const std::string& name) {
  const size_t kept = f.named.size();
  for (size_t k = 0; k < kept; ++k) {
    // The search starts behind the last hit, so a caller that stores its fields in the same order
    // for each record finds each at the first probe.
    const size_t i = (f.named_next + k) % kept;
    // Compares the name as the caller wrote it, so "abc" and "ABC" take a slot each, both pointing
    // to the same field.
    if (f.named[i].node && f.named[i].name == name) {
      f.named_next = (i + 1) % kept;
      return f.named[i].node;
    }
  }
  char key[32];
  const int n = MbcsSafeLength(name.data(), static_cast<int>(name.size()), 31);
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    key[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // The second byte of a double-byte character may fall in the range a to z and must be copied
    // unchanged, or the key would no longer match.
    if (plat::IsLeadByte(c) && i + 1 < n) ++i, key[i] = name[i];
  }
  key[n] = 0;
  FieldNode* found = FindField(f, key);
  // Only names that were found are remembered, each new one overwriting the oldest slot.
  if (found) {
    ReportForm::NamedField& slot = f.named[f.named_fill++ % kept];
    slot.name = name;
    slot.node = found;
  }
  return found;
}

}  // namespace

// Returns 1 when stored, or 0 with the reason in the engine's status. For a numeric field, value
// must point to data of the given type: text for 2, a double for 4 and 5, a 32-bit integer for 10;
// other types store 0.
int StoreFieldValue(ReportForm& f, const std::string& name, const void* value, int type,
                    int repeat) {
  FieldNode* n = FindNamedField(f, name);
  if (!n || n->level < 0) return E().status = kUnknownField, 0;
  // Callers count repeats from 1, with 0 also meaning the first, while cells count from 0. As
  // rpcnt is the highest cell index, rpcnt 2 accepts repeats up to 3.
  int r = repeat > 0 ? repeat - 1 : 0;
  if (r > n->rpcnt) return E().status = kStoreFailed, 0;
  if (n->numeric()) {
    Num v;
    switch (type) {
      case 2: v = NumFromText(static_cast<const char*>(value)); break;
      case 4:
      case 5: v = NumFromDouble(*static_cast<const double*>(value)); break;
      case 10: v = NumFromLong(*static_cast<const int32_t*>(value)); break;
      default: v = NumFromLong(0);
    }
    // Empty text is passed on as null, which keeps a number that was not given apart from a real
    // 0.
    bool empty = type == 2 && !*static_cast<const char*>(value);
    SetCellNumber(f, kInput, n, r, empty ? nullptr : &v);
    return 1;
  }
  std::string text = TypedValueToText(value, type);
  if (S().link_field_cut_space && n->record && (n->record->flags & 0x80) &&
      (n->expanding || n->head())) {
    text.resize(std::min<size_t>(text.size(), 32767));
    TrimBlanks(text, false);
  }
  if (static_cast<int>(text.size()) > n->storage)
    Log(10, "reportrt: -560 [%s] data longer than the field\r\n", n->name.c_str());
  StoreText(f, n, kInput, r, text);
  // Must follow the StoreText above, since the split may replace the head's cell with its own
  // piece.
  if (type == 2 && n->typ == 0 && n->head()) DistributeToChain(f, n, text, r);
  return 1;
}

namespace {

// True when records must be kept before printing. A sort, for one, needs every record before the
// first can be printed.
bool DecideBuffered(ReportForm& f) {
  if ((f.sorted && !f.sort_keys.empty()) || f.collapsed) return true;
  for (auto& n : f.fields) {
    if (n->level < 0) continue;
    int flags = n->record ? n->record->flags : 0;
    if (n->group_sum && (f.footers_first || (!f.streaming_allowed && (!n->record || (flags & 0x40E)))))
      return true;
    if (n->grand_sum && !f.streaming_allowed && (!n->record || !(flags & 0x10))) return true;
  }
  if (f.footers_first)
    for (Level& l : f.levels)
      if (l.ftr && (l.ftr->flags & 0x40)) return true;
  return false;
}

// Only records with flag 0x02 are emptied; the input of the others stays and carries over into the
// next record. Attributes are cleared for all.
void ClearDetailInput(ReportForm& f) {
  for (auto& sp : f.subforms)
    for (RecordNode* r : sp->records)
      if (r->flags & 0x02) ClearRecordData(f, kInput, r);
  ClearAttrs(f, kInput);
}

}  // namespace

int EndReportRecord(ReportForm& f) {
  // The mode is fixed at the first ended record, so a sort order set after that no longer switches
  // a streaming report to buffering.
  if (!f.mode_decided) {
    f.mode_decided = true;
    f.streaming = !DecideBuffered(f);
  }
  // Has to come before the input is cleared, and the formulas below then run on the moved values.
  if (!MoveOcc(f, kWork, kInput)) return E().status = kMoveFailed, 0;
  ClearDetailInput(f);
  for (FieldNode* n : f.calculated)
    for (int r = 0; r <= n->rpcnt; ++r) {
      n->repeat = r;
      ExecuteFormula(f, n, n->calc_code, true, nullptr);
    }
  // The loop leaves repeat at each field's last cell, so it is set back to the first.
  for (FieldNode* n : f.calculated) n->repeat = 0;
  ++f.ended_records;
  if (f.streaming) {
    MoveOcc(f, kFetched, kWork);
    if (int st = ProcessRecord(f, -1, false); st < 0) return E().status = st, 0;
  } else {
    AccumulateDetail(f, true, false, false);
    if (int st = KeepEnded(f); st < 0) return E().status = st, 0;
  }
  // A cancel in the progress box comes after the record is kept (or printed): the records
  // ended so far, this one included, are what a later KyPrint prints.
  if (Progress(f, std::to_string(f.ended_records) + " records", static_cast<int>(f.ended_records),
               true))
    return E().status = kCancelled, 0;
  return 1;
}

// KyTest with a report form open: 30 records; every fifth one changes the digit the fields are
// filled with (one digit for numeric fields, 255 for the others), so groups change too.
int WriteTestRecords(ReportForm& f) {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    // Records 0 to 4 are filled with '0', 5 to 9 with '1', and so on up to '5' for 25 to 29.
    if (i % 5 == 0) text.assign(255, static_cast<char>('0' + (i / 5) % 10));
    std::string digit = text.substr(0, 1);
    for (auto& up : f.fields) {
      FieldNode* n = up.get();
      if (n->level < 0) continue;
      const std::string& v = n->numeric() ? digit : text;
      if (n->rpcnt == 0) StoreFieldValue(f, n->name, v.c_str(), 2, 0);
      else
        for (int r = 1; r <= n->rpcnt + 1; ++r) StoreFieldValue(f, n->name, v.c_str(), 2, r);
    }
    if (!EndReportRecord(f)) return 0;
  }
  return 1;
}

// ---- attribute keywords ----

namespace {

struct Item {
  std::string key, value;
  size_t start, end;  // the item's bytes, its separator included
};

// Splits "key=value,..." at commas outside parentheses: "A=1,B=(2,3)" gives A with "1" and B with
// "(2,3)". Parentheses don't nest; the first ')' closes. Text without an '=' is no item: it joins
// the next key, or ends the scan when no '=' follows.
std::vector<Item> Items(const std::string& text) {
  std::vector<Item> items;
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    size_t j = eq + 1;
    bool paren = false;
    while (j < text.size()) {
      if (paren) {
        if (text[j] == ')') paren = false;
      } else if (text[j] == '(') {
        paren = true;
      } else if (text[j] == ',') {
        break;
      }
      j += plat::IsLeadByte(static_cast<unsigned char>(text[j])) && j + 1 < text.size() ? 2 : 1;
    }
    Item it;
    it.key = text.substr(i, eq - i);
    it.value = text.substr(eq + 1, j - eq - 1);
    TrimBlanks(it.key, true), TrimBlanks(it.value, true);
    it.key.resize(MbcsSafeLength(it.key.data(), it.key.size(), 31));
    it.value.resize(MbcsSafeLength(it.value.data(), it.value.size(), 259));
    it.start = i, it.end = j < text.size() ? j + 1 : j;
    items.push_back(it);
    i = it.end;
  }
  return items;
}

// Takes every item of key out of text; the last value counts.
bool TakeOut(std::string& text, const char* key, std::string* value) {
  bool found = false;
  for (;;) {
    bool again = false;
    for (const Item& it : Items(text))
      if (strcasecmp(it.key.c_str(), key) == 0) {
        *value = it.value;
        found = again = true;
        text.erase(it.start, it.end - it.start);
        break;
      }
    if (!again) break;
  }
  return found;
}

}  // namespace

// A name is tried as a field first, then as a record. Known keywords are taken out of the text and
// acted on; for a field, what remains becomes an attribute of the addressed input cell.
int SetReportAttribute(ReportForm& f, const std::string& raw_name, const std::string& raw,
                       int repeat) {
  std::string name = Cut31Upper(raw_name);
  std::string text = raw;
  FieldNode* n = FindField(f, name);
  std::string v;
  if (!n) {
    RecordNode* rec = FindRecord(f, name);
    if (!rec) return E().status = kUnknownRecord, 0;
    if (TakeOut(text, "Print", &v) && !v.empty()) {
      // The bits 0x80 and 0x100 exclude each other here: 0 sets the second, 2 the first, and 1
      // clears both.
      if (v[0] == '0') rec->flags = (rec->flags | 0x100) & ~0x80;
      if (v[0] == '1') rec->flags &= ~0x180;
      if (v[0] == '2') rec->flags = (rec->flags | 0x80) & ~0x100;
    }
    return 1;
  }
  if (TakeOut(text, "ORDER", &v)) {
    if (v.empty()) {
      if (n->level < 0)
        for (auto& x : f.fields) x->order = 0;
      else
        n->order = 0;
    } else if (n->level >= 0) {
      // ASC and DESC only change the sign, so a field with order 0 stays unsorted until it is
      // given a number. Order 2 becomes -2 under DESC.
      if (strcasecmp(v.c_str(), "ASC") == 0) n->order = std::abs(n->order);
      else if (strcasecmp(v.c_str(), "DESC") == 0) n->order = -std::abs(n->order);
      else if (atoi(v.c_str()) != 0) n->order = atoi(v.c_str());
    }
    BuildSortKeys(f);
  }
  if (n->level >= 0) {
    if (TakeOut(text, "Alias", &v)) {
      // A name other than the field's own means it was reached by an alias, which is dropped; the
      // real name stays registered. The new alias is added only if no field answers to it yet.
      if (name != n->name) HalDelObject(f.names, name.c_str(), HAL_KEY_SZ);
      std::string alias = Cut31Upper(v);
      if (!alias.empty() && !FindField(f, alias))
        HalAddObject(f.names, alias.c_str(), HAL_KEY_SZ, n, 0);
    }
    if (TakeOut(text, "Blank", &v)) n->blank_rec = v.empty() ? nullptr : FindRecord(f, v);
    if (TakeOut(text, "Comment", &v)) n->comment_rec = v.empty() ? nullptr : FindRecord(f, v);
    // set_on_one tells which digit sets the bit: PageNo=1 sets 0x400, but Print=1 clears 0x01. Any
    // other value is taken out and ignored.
    auto flag = [&](const char* key, int bit, bool set_on_one) {
      if (!TakeOut(text, key, &v) || v.empty() || !isdigit(static_cast<unsigned char>(v[0])))
        return;
      if (v[0] == '1') set_on_one ? n->flg |= bit : n->flg &= ~bit;
      if (v[0] == '0') set_on_one ? n->flg &= ~bit : n->flg |= bit;
    };
    flag("PageNo", 0x400, true);
    // Recomputed over all fields, as switching one off must not hide another that is still on.
    f.any_page_no = false;
    for (auto& x : f.fields) f.any_page_no |= x->level >= 0 && (x->flg & 0x400);
    flag("Print", 0x01, false);
    flag("FF", 0x08, true);
    if (TakeOut(text, "BANNER", &v)) n->banner = v.empty() ? "" : CompletePath(f.path, v);
  }
  TrimBlanks(text, true);
  // Taking out the last item leaves the comma before it behind.
  if (!text.empty() && text.back() == ',') text.pop_back();
  if (!text.empty() && n->level >= 0) {
    int r = repeat > 0 ? repeat - 1 : 0;
    // The keywords above have already taken effect when a repeat out of range is refused here.
    if (r > n->rpcnt) return E().status = kStoreFailed, 0;
    AddCellAttr(f, kInput, n, r, text);
  }
  return 1;
}

}  // namespace rrt

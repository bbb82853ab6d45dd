// The report record: $RECORD-DATA of the record store, whose six occurrences hold the values
// of every field, and the ended records kept in sort objects made from it. Every other part of
// the engine reads and writes values through here.
//
// How a value lives in one data block (so that a record read back from a sort object is the
// record that was ended):
// - a number is the number routines' bytes followed by one byte that is 1 when the field holds
//   data, so an empty number stays distinct from zero;
// - a text is written zero-terminated whatever the store's string mode, so its trailing blanks
//   are its own bytes;
// - an attribute chain is a number in /AttrGroup/: 0 none, else the chain's index + 1 in the
//   report's list of chains (freed when the report closes).
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "report/loaders.h"

namespace rrt {

namespace {

constexpr const char* kRecordName = "$RECORD-DATA";
constexpr const char* kDataGroup = "/DataGroup/";
constexpr const char* kAttrGroup = "/AttrGroup/";

// The store's texts are blank-padded or zero-terminated by a setting of the process; the
// report's own texts are always written zero-terminated, and the mode is put back after.
class ZeroTerminated {
 public:
  ZeroTerminated() : blank_(DslStrLenZ("a ", 2) == 1) {
    if (blank_) DslStrMode(1);
  }
  ~ZeroTerminated() {
    if (blank_) DslStrMode(0);
  }

 private:
  bool blank_;
};

struct Subs {
  int32_t v[3];
};

Subs Element(const FieldNode* n, int occ, int r) {
  return n->rpcnt ? Subs{{2, occ, r}} : Subs{{1, occ, 0}};
}

Subs Occurrence(int occ) { return Subs{{1, occ, 0}}; }

int NumBytes() { return report::NumSize(); }

const char* DataKey(const FieldNode* n) { return n->data_key ? n->data_key : n->id.c_str(); }
const char* LinkKey(const FieldNode* n) { return n->link_key ? n->link_key : n->link_id.c_str(); }
const char* AttrKey(const FieldNode* n) { return n->attr_key ? n->attr_key : n->attr_id.c_str(); }

// A number's room in the record: the largest number of any kind, so the field holds every
// kind whichever the number library was set to, then the data byte.
constexpr int kNumRoom = 24;
static_assert(kNumRoom <= static_cast<int>(sizeof(Num::b)));

const char* KeyName(const FieldNode* n) { return n->head() ? LinkKey(n) : DataKey(n); }

std::string ReadText(ReportForm& f, const char* name, int width, const Subs& s) {
  f.scratch.resize(static_cast<size_t>(width) + 1);
  if (!DslGetData(f.record, name, s.v, f.scratch.data(), -1, 1)) return "";
  return std::string(f.scratch.data(), strnlen(f.scratch.data(), static_cast<size_t>(width)));
}

bool ReadNumber(ReportForm& f, const FieldNode* n, const Subs& s, Num* out) {
  unsigned char buf[kNumRoom + 1] = {};
  *out = Num{};
  if (!DslGetData(f.record, DataKey(n), s.v, buf, -1, 1)) return false;
  memcpy(out->b, buf, kNumRoom);
  return buf[kNumRoom] != 0;
}

int TextWidth(const FieldNode* n) { return std::max(n->storage, 1); }
int LinkWidth(const FieldNode* n) { return std::max(n->keta, 1); }

void Touch(ReportForm& f, int occ) {
  if (occ == kWork || occ == kSaved) f.saved_is_work = false;
}

// Writes one element; in the working and next occurrences, whose changed flags are read, the
// flag stays what the last move made it.
void Write(ReportForm& f, int occ, const char* name, const Subs& s, const void* data) {
  int status = 0;
  bool keep = (occ == kWork || occ == kNext) && DslGetStatus(f.record, name, s.v, &status, 1);
  Touch(f, occ);
  ZeroTerminated zero;
  DslSetData(f.record, name, s.v, data, -1, 1);
  if (keep) DslSetStatus(f.record, name, s.v, 256 | status, 1);
}

void WriteText(ReportForm& f, int occ, const char* name, int width, const Subs& s,
               const std::string& text) {
  f.scratch.assign(static_cast<size_t>(width) + 1, '\0');
  int n = MbcsSafeLength(text.data(), static_cast<int>(text.size()), width);
  memcpy(f.scratch.data(), text.data(), static_cast<size_t>(n));
  Write(f, occ, name, s, f.scratch.data());
}

int Offset(ReportForm& f, const std::string& name, int rpcnt) {
  Subs s = rpcnt ? Subs{{2, 0, 0}} : Subs{{1, 0, 0}};
  int off = -1;
  if (!DslGetFieldOffset(f.record, kRecordName, name.c_str(), s.v, &off)) return -1;
  return off;
}

FLDDEF Def(const std::string& name, int level, int repeat, int type, int dsplen, int decimals) {
  FLDDEF d{};
  snprintf(d.name, sizeof d.name, "%s", name.c_str());
  d.level = level, d.repeat = repeat, d.type = type, d.dsplen = dsplen, d.decimals = decimals;
  d.value = const_cast<char*>("");
  return d;
}

// The fields of $RECORD-DATA in their nesting: /DataGroup/ with the fields outside subforms,
// then per subform a group with its fields and per record a group with the record's fields;
// /AttrGroup/ the same with attribute identifiers.
std::vector<FLDDEF> Definitions(ReportForm& f) {
  std::vector<FieldNode*> outside;
  for (auto& n : f.fields)
    if (n->level >= 0 && !n->record && !n->subform) outside.push_back(n.get());
  std::vector<FLDDEF> defs;
  for (bool attr : {false, true}) {
    auto field = [&](FieldNode* n, int level) {
      if (attr) {
        defs.push_back(Def(n->attr_id, level, n->rpcnt, DSL_ULONG, 10, 0));
      } else if (n->numeric()) {
        defs.push_back(Def(n->id, level, n->rpcnt, DSL_BINARY, kNumRoom + 1,
                           -1 - report::NumType()));
      } else {
        defs.push_back(Def(n->id, level, n->rpcnt, DSL_STRING, TextWidth(n), 0));
        if (n->head()) defs.push_back(Def(n->link_id, level, n->rpcnt, DSL_STRING, LinkWidth(n), 0));
      }
    };
    defs.push_back(Def(attr ? kAttrGroup : kDataGroup, 1, 0, DSL_GROUP, 0, 0));
    for (FieldNode* n : outside) field(n, 2);
    for (auto& sp : f.subforms) {
      defs.push_back(Def(attr ? sp->attr_id : sp->id, 2, 0, DSL_GROUP, 0, 0));
      for (auto& n : f.fields)
        if (n->level >= 0 && n->subform == sp.get() && !n->record) field(n.get(), 3);
      for (RecordNode* rp : sp->records) {
        defs.push_back(Def(attr ? rp->attr_id : rp->id, 3, 0, DSL_GROUP, 0, 0));
        for (auto& n : f.fields)
          if (n->level >= 0 && n->record == rp) field(n.get(), 4);
      }
    }
  }
  return defs;
}

std::vector<std::string> Chain(ReportForm& f, uint32_t head) {
  if (head == 0 || head > f.chains.size()) return {};
  return f.chains[head - 1];
}

uint32_t ReadHead(ReportForm& f, const FieldNode* n, const Subs& s) {
  uint32_t head = 0;
  if (!DslGetData(f.record, AttrKey(n), s.v, &head, -1, 1)) return 0;
  return head;
}

// The working occurrence as one data block, added to a sort object.
int AddWorkRecord(ReportForm& f, FslObject* o) {
  f.scratch.resize(static_cast<size_t>(f.block_size));
  Subs s = Occurrence(kWork);
  if (!DslGetData(f.record, f.root_key, s.v, f.scratch.data(), -1, 1)) return kRecordRead;
  if (FslAddRecord(o, f.scratch.data()) != 1) return kSortRefused;
  return 0;
}

void DropOrder(ReportForm& f) {
  if (f.order) FslDeleteIndex(f.order);
  f.order = nullptr;
  f.fetched = nullptr;
}

}  // namespace

int BuildRecord(ReportForm& f) {
  ZeroTerminated zero;  // the texts' initial values are zero bytes
  if (!DslCreate(&f.record, kRecordName, 5, 0, 0)) return f.record = nullptr, kRecordCreate;
  std::vector<FLDDEF> defs = Definitions(f);
  for (const FLDDEF& d : defs)
    if (!DslAddField(f.record, &d, 1)) return kRecordExtend;
  if (!DslBuild(f.record)) return kRecordBuild;
  DslFieldInfo info{};
  if (!DslGetFieldInfo(f.record, kRecordName, &info) || info.element_size <= 0) return kRecordBuild;
  f.block_size = info.element_size;
  auto identity = [&](const std::string& name) {
    DslFieldInfo i{};
    return DslGetFieldInfo(f.record, name.c_str(), &i) ? i.identity : nullptr;
  };
  f.root_key = identity(kRecordName);
  f.data_group_key = identity(kDataGroup);
  f.data_group_offset = Offset(f, kDataGroup, 0);
  if (!f.root_key || !f.data_group_key || f.data_group_offset < 0) return kRecordBuild;
  for (auto& n : f.fields) {
    if (n->level < 0) continue;
    n->data_key = identity(n->id);
    n->attr_key = identity(n->attr_id);
    if (n->head()) n->link_key = identity(n->link_id);
    n->offset = Offset(f, n->id, n->rpcnt);
    if (n->head()) n->link_offset = Offset(f, n->link_id, n->rpcnt);
    if (n->offset < 0 || (n->head() && n->link_offset < 0)) return kRecordBuild;
  }
  f.ended = FslCreateFromDSL(f.record, kRecordName, 0);
  if (!f.ended) return kSortObject;
  return 0;
}

ReportForm::~ReportForm() { DestroyRecord(*this); }

void DestroyRecord(ReportForm& f) {
  DropOrder(f);
  if (f.rewritten) FslDeleteObject(f.rewritten);
  if (f.ended) FslDeleteObject(f.ended);
  f.rewritten = f.ended = nullptr;
  if (f.record) DslDestroy(&f.record);
  f.record = nullptr;
  f.root_key = kRecordName;
  f.data_group_key = kDataGroup;
  f.data_group_offset = 0;
  f.fetched = nullptr;
  for (auto& n : f.fields) n->data_key = n->link_key = n->attr_key = nullptr;
  f.chains.clear();
  f.kept = f.rewritten_count = 0;
}

std::string CellText(ReportForm& f, int occ, const FieldNode* n, int r) {
  if (n->numeric()) return "";
  return ReadText(f, DataKey(n), TextWidth(n), Element(n, occ, r));
}

bool CellNumber(ReportForm& f, int occ, const FieldNode* n, int r, Num* out) {
  if (!n->numeric()) return *out = NumFromLong(0), false;
  bool has = ReadNumber(f, n, Element(n, occ, r), out);
  if (!has) *out = NumFromLong(0);
  return has;
}

bool CellHasData(ReportForm& f, int occ, const FieldNode* n, int r) {
  if (n->numeric()) {
    Num v;
    return ReadNumber(f, n, Element(n, occ, r), &v);
  }
  return !CellText(f, occ, n, r).empty();
}

void SetCellText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  if (n->numeric()) return;
  WriteText(f, occ, DataKey(n), TextWidth(n), Element(n, occ, r), text);
}

void SetCellNumber(ReportForm& f, int occ, const FieldNode* n, int r, const Num* value) {
  if (!n->numeric()) return;
  unsigned char buf[kNumRoom + 1] = {};
  Num v = value ? *value : NumFromLong(0);
  memcpy(buf, v.b, kNumRoom);
  buf[kNumRoom] = value ? 1 : 0;
  Write(f, occ, DataKey(n), Element(n, occ, r), buf);
}

void SetLinkText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  if (!n->head()) return;
  WriteText(f, occ, LinkKey(n), LinkWidth(n), Element(n, occ, r), text);
}

bool KeyChangedAt(ReportForm& f, int occ, const FieldNode* n, int r) {
  int status = 0;
  Subs s = Element(n, occ, r);
  return DslGetStatus(f.record, KeyName(n), s.v, &status, 1) && (status & 1);
}

bool CellChanged(ReportForm& f, int occ, const FieldNode* n, int r) {
  int status = 0;
  Subs s = Element(n, occ, r);
  return DslGetStatus(f.record, DataKey(n), s.v, &status, 1) && (status & 1);
}

bool SameCell(ReportForm& f, int a, int b, const FieldNode* n, int r, bool key) {
  if (n->numeric()) {
    Num x, y;
    bool hx = ReadNumber(f, n, Element(n, a, r), &x), hy = ReadNumber(f, n, Element(n, b, r), &y);
    return hx == hy && (!hx || memcmp(x.b, y.b, kNumRoom) == 0);
  }
  bool link = key && n->head();
  const char* name = link ? LinkKey(n) : DataKey(n);
  int width = link ? LinkWidth(n) : TextWidth(n);
  return ReadText(f, name, width, Element(n, a, r)) == ReadText(f, name, width, Element(n, b, r));
}

std::vector<std::string> CellAttrs(ReportForm& f, int occ, const FieldNode* n, int r) {
  return Chain(f, ReadHead(f, n, Element(n, occ, r)));
}

// A chain may be shared by several occurrences after a move: a new attribute makes a new chain.
void AddCellAttr(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  Subs s = Element(n, occ, r);
  std::vector<std::string> chain = Chain(f, ReadHead(f, n, s));
  chain.push_back(text);
  f.chains.push_back(std::move(chain));
  Touch(f, occ);
  uint32_t head = static_cast<uint32_t>(f.chains.size());
  DslSetData(f.record, AttrKey(n), s.v, &head, -1, 1);
}

void ClearRecordData(ReportForm& f, int occ, const RecordNode* r) {
  Subs s = Occurrence(occ);
  Touch(f, occ);
  DslSetData(f.record, r->id.c_str(), s.v, nullptr, -1, 1);
}

void ClearAttrs(ReportForm& f, int occ) {
  Subs s = Occurrence(occ);
  Touch(f, occ);
  DslSetData(f.record, kAttrGroup, s.v, nullptr, -1, 1);
}

// A record fetched from the sort object is moved on from there: the fetched occurrence is
// only ever read by a move, so it is copied once instead of twice. Putting the saved
// occurrence back into an unchanged working one changes nothing.
bool MoveOcc(ReportForm& f, int dst, int src) {
  Subs d = Occurrence(dst), s = Occurrence(src);
  if (dst == kFetched) f.fetched = nullptr;
  DslSetStatus(f.record, f.root_key, d.v, 0, 1);
  if (f.saved_is_work && ((dst == kWork && src == kSaved) || (dst == kSaved && src == kWork)))
    return true;
  Touch(f, dst);
  // Until the report's first attribute every chain head is 0: the data alone moves.
  const char* what = f.chains.empty() ? f.data_group_key : f.root_key;
  const unsigned char* from = static_cast<const unsigned char*>(f.fetched);
  if (from && f.chains.empty()) from += f.data_group_offset;
  ZeroTerminated zero;
  bool ok = src == kFetched && from
                ? DslSetData(f.record, what, d.v, from, -1, 1) == 1
                : DslMoveTo(f.record, what, s.v, f.record, what, d.v, 1) == 1;
  if (ok && dst == kSaved && src == kWork) f.saved_is_work = true;
  return ok;
}

void ClearChanged(ReportForm& f, int occ) {
  Subs s = Occurrence(occ);
  DslSetStatus(f.record, f.root_key, s.v, 0, 1);
}

void MarkAllChanged(ReportForm& f, int occ) {
  Subs s = Occurrence(occ);
  DslSetStatus(f.record, f.root_key, s.v, 1, 1);
}

void ClearOcc(ReportForm& f, int occ) {
  Subs s = Occurrence(occ);
  Touch(f, occ);
  DslSetData(f.record, f.root_key, s.v, nullptr, -1, 1);
  DslSetStatus(f.record, f.root_key, s.v, 0, 1);
}

int KeepEnded(ReportForm& f) {
  int st = AddWorkRecord(f, f.ended);
  if (st == 0) ++f.kept;
  return st;
}

size_t EndedCount(const ReportForm& f) { return f.kept; }

void FetchEnded(ReportForm& f, size_t i, int occ) {
  const void* data = f.order ? FslGetRecordOfIndex(f.order, static_cast<int>(i)) : nullptr;
  Subs s = Occurrence(occ);
  if (occ == kFetched) f.fetched = nullptr;
  if (!data) {
    ClearOcc(f, occ);
    return;
  }
  if (occ == kFetched) {
    f.fetched = data;
    return;
  }
  Touch(f, occ);
  ZeroTerminated zero;
  DslSetData(f.record, f.root_key, s.v, data, -1, 1);
}

// The sort keys as filesort keys at their offsets in the data block: a number as a double (or
// numlib's decimal), a text as the store compares it; equal keys keep the input order.
int SortEnded(ReportForm& f, bool sort) {
  DropOrder(f);
  if (!f.ended) return kSortObject;
  std::vector<FslKeyDesc> keys;
  if (sort) {
    const bool decimal = report::NumType() != 0;
    for (FieldNode* k : f.sort_keys) {
      FslKeyDesc d{};
      d.descending = k->order < 0;
      if (k->numeric()) {
        d.offset = k->offset;
        d.type = decimal ? DSL_BINARY : DSL_DOUBLE;
        d.decimals = decimal ? -1 - report::NumType() : 0;
        d.dsplen = NumBytes();
      } else {
        d.offset = k->head() ? k->link_offset : k->offset;
        d.type = DSL_STRING;
        d.dsplen = k->head() ? LinkWidth(k) : TextWidth(k);
      }
      keys.push_back(d);
    }
  }
  f.order = FslCreateIndex(f.ended, keys.empty() ? nullptr : keys.data(),
                           static_cast<int>(keys.size()));
  return f.order ? 0 : kSortObject;
}

void BeginRewrite(ReportForm& f) {
  if (f.rewritten) FslDeleteObject(f.rewritten);
  f.rewritten = FslCreateFromDSL(f.record, kRecordName, 0);
  f.rewritten_count = 0;
}

int KeepRewritten(ReportForm& f) {
  if (!f.rewritten) return kSortObject;
  int st = AddWorkRecord(f, f.rewritten);
  if (st == 0) ++f.rewritten_count;
  return st;
}

void EndRewrite(ReportForm& f) {
  DropOrder(f);
  if (!f.rewritten) return;
  FslDeleteObject(f.ended);
  f.ended = f.rewritten;
  f.rewritten = nullptr;
  f.kept = f.rewritten_count;
  SortEnded(f, false);
}

}  // namespace rrt

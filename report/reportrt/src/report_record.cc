// The report record: $RECORD-DATA of the record store lays out one occurrence's data block,
// and the engine keeps the six occurrences of that block in arrays of its own, with one
// changed flag a value; the ended records are kept in sort objects made from the store's
// record. Every other part of the engine reads and writes values through here.
//
// Why the values do not live in the store: a record passes four moves of every value, a key
// test of every field and a dozen reads and writes each way through the printing pass; by name
// through the store's exports each of those was a hash look-up, a subscript walk and a status
// call. Here every value is an offset fixed when the record is built, and a move is one
// comparison a value and one copy of the block.
//
// How a value lives in one data block (so that a record read back from a sort object is the
// record that was ended):
// - a number is the number routines' bytes followed by one byte that is 1 when the field holds
//   data, so an empty number stays distinct from zero;
// - a text is its bytes followed by zeros to the field's width whatever the store's string
//   mode, so its trailing blanks are its own bytes and two texts are equal when their bytes
//   are (the store writes them so in its zero-terminated mode, which it used to be switched to
//   for every write);
// - an attribute chain is a number in /AttrGroup/: 0 none, else the chain's index + 1 in the
//   report's list of chains (freed when the report closes).
// The changed flag of a value is what the store's status bit 0 was: a move into an
// occurrence sets it where the value differed; a write into the working or the next
// occurrence leaves it as the last move made it, elsewhere a write that changes the value
// sets it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine.h"
#include "report/loaders.h"

namespace rrt {

namespace {

constexpr const char* kRecordName = "$RECORD-DATA";
constexpr const char* kDataGroup = "/DataGroup/";
constexpr const char* kAttrGroup = "/AttrGroup/";
constexpr int kOccurrences = 6;

// The store's texts are blank-padded or zero-terminated by a setting of the process; the
// record is built in the zero-terminated mode (its texts' initial values are zero bytes), and
// the mode is put back after.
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

int NumBytes() { return report::NumSize(); }

// A number's room in the record: the largest number of any kind, so the field holds every
// kind whichever the number library was set to, then the data byte.
constexpr int kNumRoom = 24;
static_assert(kNumRoom <= static_cast<int>(sizeof(Num::b)));

int TextWidth(const FieldNode* n) { return std::max(n->storage, 1); }
int LinkWidth(const FieldNode* n) { return std::max(n->keta, 1); }

unsigned char* Block(ReportForm& f, int occ) {
  return f.occ_data.data() + static_cast<size_t>(occ) * static_cast<size_t>(f.block_size);
}
unsigned char* Flags(ReportForm& f, int occ) {
  return f.occ_changed.data() + static_cast<size_t>(occ) * static_cast<size_t>(f.block_size);
}

// Whether the record has the field's values (a node of no record, or a record not built,
// has none: it reads as empty and takes no writes, as an unknown name of the store did).
// A repeat index outside the field's repeats is refused as the store refused its subscript;
// a field without repeats has its one element whatever the index.
bool Laid(const FieldNode* n, int& r) {
  if (!n->rpcnt) r = 0;
  return n->offset >= 0 && n->elem > 0 && r >= 0 && r <= n->rpcnt;
}

int DataAt(const FieldNode* n, int r) { return n->offset + r * n->elem; }
int LinkAt(const FieldNode* n, int r) { return n->link_offset + r * n->link_elem; }
int AttrAt(const FieldNode* n, int r) { return n->attr_offset + r * 4; }

void Touch(ReportForm& f, int occ) {
  if (occ == kWork || occ == kSaved) f.saved_is_work = false;
}

// Whether n bytes differ, a word at a time (the last word overlapping the one before): values
// are a few dozen bytes, where a call of memcmp costs more than the comparison.
inline uint64_t Word(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
inline uint32_t Half(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
[[gnu::always_inline]] inline bool Differs(const unsigned char* a, const unsigned char* b, int n) {
  if (n >= 8) {
    for (int i = 0; i + 8 <= n; i += 8)
      if (Word(a + i) != Word(b + i)) return true;
    return (n & 7) && Word(a + n - 8) != Word(b + n - 8);
  }
  if (n >= 4) return Half(a) != Half(b) || Half(a + n - 4) != Half(b + n - 4);
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

// Writes size bytes at off of occ; in the working and next occurrences, whose changed flags
// are read, the flag stays what the last move made it.
void Write(ReportForm& f, int occ, int off, const void* data, int size, bool keep_flag) {
  Touch(f, occ);
  unsigned char* d = Block(f, occ) + off;
  if (!Differs(d, static_cast<const unsigned char*>(data), size)) return;
  if (!keep_flag) Flags(f, occ)[off] = 1;
  memcpy(d, data, static_cast<size_t>(size));
}

bool KeepsFlags(int occ) { return occ == kWork || occ == kNext; }

// Copies the bytes [lo, hi) of src into occ; every value in the range that differs is marked
// changed. The range is compared 32 bytes at a time and only the values under a stretch that
// differs are compared one by one (a move changes a few values of many).
std::vector<ReportForm::Cell>::const_iterator FirstCellAt(const ReportForm& f, int lo) {
  return std::lower_bound(f.cells.begin(), f.cells.end(), lo,
                          [](const ReportForm::Cell& x, int v) { return x.off < v; });
}

// A whole stretch compared at once, without a branch a word.
[[gnu::always_inline]] inline bool Differs32(const unsigned char* a, const unsigned char* b) {
  return ((Word(a) ^ Word(b)) | (Word(a + 8) ^ Word(b + 8)) | (Word(a + 16) ^ Word(b + 16)) |
          (Word(a + 24) ^ Word(b + 24))) != 0;
}

void CopyRange(ReportForm& f, int occ, const unsigned char* src, int lo, int hi) {
  constexpr int kStretch = 32;
  unsigned char* d = Block(f, occ);
  // Only the working, next and saved occurrences' flags are ever read (which values a record
  // changed): the input and fetched ones take the bytes alone.
  if (occ != kWork && occ != kNext && occ != kSaved) {
    if (d + lo != src + lo) memmove(d + lo, src + lo, static_cast<size_t>(hi - lo));
    return;
  }
  unsigned char* flags = Flags(f, occ);
  // Moves and clears of the data group, the most of them, start at a cell found once.
  auto c = lo == f.data_lo ? f.cells.cbegin() + static_cast<std::ptrdiff_t>(f.data_cell)
           : lo == 0       ? f.cells.cbegin()
                           : FirstCellAt(f, lo);
  for (int x = lo; x < hi; x += kStretch) {
    int n = std::min(kStretch, hi - x);
    if (n == kStretch ? !Differs32(d + x, src + x) : !Differs(d + x, src + x, n)) continue;
    while (c != f.cells.end() && c->off + c->size <= x) ++c;
    for (auto k = c; k != f.cells.end() && k->off < x + n && k->off < hi; ++k)
      if (!flags[k->off] && Differs(d + k->off, src + k->off, k->size)) flags[k->off] = 1;
  }
  if (d + lo != src + lo) memmove(d + lo, src + lo, static_cast<size_t>(hi - lo));
}

std::string ReadText(ReportForm& f, int occ, int off, int size) {
  const char* p = reinterpret_cast<const char*>(Block(f, occ) + off);
  return std::string(p, strnlen(p, static_cast<size_t>(size)));
}

bool ReadNumber(ReportForm& f, const FieldNode* n, int occ, int r, Num* out) {
  *out = Num{};
  const unsigned char* p = Block(f, occ) + DataAt(n, r);
  memcpy(out->b, p, kNumRoom);
  return p[kNumRoom] != 0;
}

void WriteText(ReportForm& f, int occ, int off, int size, int width, const std::string& text) {
  f.scratch.assign(static_cast<size_t>(size), '\0');
  int n = MbcsSafeLength(text.data(), static_cast<int>(text.size()), width);
  memcpy(f.scratch.data(), text.data(), static_cast<size_t>(n));
  Write(f, occ, off, f.scratch.data(), size, KeepsFlags(occ));
}

// The offset of a field's element r in one occurrence's block (-1 when the store has none).
int Offset(ReportForm& f, const std::string& name, int rpcnt, int r) {
  int32_t s[3] = {rpcnt ? 2 : 1, 0, r};
  int off = -1;
  if (!DslGetFieldOffset(f.record, kRecordName, name.c_str(), s, &off)) return -1;
  return off;
}

// A field's element size, and whether its elements 0 to rpcnt lie one after the other at off.
int ElementSize(ReportForm& f, const std::string& name, int rpcnt, int off) {
  DslFieldInfo info{};
  if (!DslGetFieldInfo(f.record, name.c_str(), &info) || info.element_size <= 0) return -1;
  if (rpcnt && Offset(f, name, rpcnt, rpcnt) != off + rpcnt * info.element_size) return -1;
  return info.element_size;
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

uint32_t ReadHead(ReportForm& f, const FieldNode* n, int occ, int r) {
  uint32_t head = 0;
  memcpy(&head, Block(f, occ) + AttrAt(n, r), sizeof head);
  return head;
}

// The working occurrence as one data block, added to a sort object.
int AddWorkRecord(ReportForm& f, FslObject* o) {
  if (FslAddRecord(o, Block(f, kWork)) != 1) return kSortRefused;
  return 0;
}

void DropOrder(ReportForm& f) {
  if (f.order) FslDeleteIndex(f.order);
  f.order = nullptr;
  f.fetched = nullptr;
}

// The byte range of a group of the record in one occurrence; false when the store has none.
bool GroupRange(ReportForm& f, const std::string& name, int* lo, int* hi) {
  int off = Offset(f, name, 0, 0);
  int size = off < 0 ? -1 : ElementSize(f, name, 0, off);
  if (size < 0 || off + size > f.block_size) return false;
  *lo = off, *hi = off + size;
  return true;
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
  // Every occurrence starts as the store's initial block.
  f.init_block.assign(static_cast<size_t>(f.block_size) + 1, 0);
  int32_t first[2] = {1, 0};
  if (!DslGetData(f.record, kRecordName, first, f.init_block.data(), -1, 1)) return kRecordBuild;
  f.init_block.resize(static_cast<size_t>(f.block_size));
  f.occ_data.clear();
  for (int i = 0; i < kOccurrences; ++i)
    f.occ_data.insert(f.occ_data.end(), f.init_block.begin(), f.init_block.end());
  f.occ_changed.assign(f.occ_data.size(), 0);
  if (!GroupRange(f, kDataGroup, &f.data_lo, &f.data_hi) ||
      !GroupRange(f, kAttrGroup, &f.attr_lo, &f.attr_hi))
    return kRecordBuild;
  f.cells.clear();
  auto cells = [&](int off, int size, int rpcnt) {
    for (int r = 0; r <= rpcnt; ++r) f.cells.push_back({off + r * size, size});
  };
  for (auto& n : f.fields) {
    if (n->level < 0) continue;
    n->offset = Offset(f, n->id, n->rpcnt, 0);
    n->attr_offset = Offset(f, n->attr_id, n->rpcnt, 0);
    if (n->offset < 0 || n->attr_offset < 0) return kRecordBuild;
    n->elem = ElementSize(f, n->id, n->rpcnt, n->offset);
    int attr = ElementSize(f, n->attr_id, n->rpcnt, n->attr_offset);
    bool fits = n->numeric() ? n->elem == kNumRoom + 1 : n->elem >= TextWidth(n.get());
    if (!fits || attr != 4) return kRecordBuild;
    cells(n->offset, n->elem, n->rpcnt);
    cells(n->attr_offset, 4, n->rpcnt);
    if (n->head()) {
      n->link_offset = Offset(f, n->link_id, n->rpcnt, 0);
      if (n->link_offset < 0) return kRecordBuild;
      n->link_elem = ElementSize(f, n->link_id, n->rpcnt, n->link_offset);
      if (n->link_elem < LinkWidth(n.get())) return kRecordBuild;
      cells(n->link_offset, n->link_elem, n->rpcnt);
    }
  }
  // A conditional copy reads its original's values.
  for (auto& c : f.copies) {
    const FieldNode* o = c->original;
    c->offset = o->offset, c->link_offset = o->link_offset, c->attr_offset = o->attr_offset;
    c->elem = o->elem, c->link_elem = o->link_elem;
  }
  for (auto& rp : f.records)
    if (!GroupRange(f, rp->id, &rp->data_lo, &rp->data_hi)) rp->data_lo = rp->data_hi = 0;
  std::sort(f.cells.begin(), f.cells.end(),
            [](const ReportForm::Cell& x, const ReportForm::Cell& y) { return x.off < y.off; });
  for (const ReportForm::Cell& c : f.cells)
    if (c.off < 0 || c.off + c.size > f.block_size) return kRecordBuild;
  f.data_cell = static_cast<size_t>(FirstCellAt(f, f.data_lo) - f.cells.begin());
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
  f.occ_data.clear(), f.occ_changed.clear(), f.init_block.clear(), f.cells.clear();
  f.block_size = 0;
  f.fetched = nullptr;
  f.chains.clear();
  f.kept = f.rewritten_count = 0;
}

std::string CellText(ReportForm& f, int occ, const FieldNode* n, int r) {
  if (n->numeric() || !Laid(n, r)) return "";
  return ReadText(f, occ, DataAt(n, r), n->elem);
}

bool CellNumber(ReportForm& f, int occ, const FieldNode* n, int r, Num* out) {
  if (!n->numeric() || !Laid(n, r)) return *out = NumFromLong(0), false;
  bool has = ReadNumber(f, n, occ, r, out);
  if (!has) *out = NumFromLong(0);
  return has;
}

bool CellHasData(ReportForm& f, int occ, const FieldNode* n, int r) {
  if (!Laid(n, r)) return false;
  if (n->numeric()) return Block(f, occ)[DataAt(n, r) + kNumRoom] != 0;
  return Block(f, occ)[DataAt(n, r)] != 0;
}

void SetCellText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  if (n->numeric() || !Laid(n, r)) return;
  WriteText(f, occ, DataAt(n, r), n->elem, TextWidth(n), text);
}

void SetCellNumber(ReportForm& f, int occ, const FieldNode* n, int r, const Num* value) {
  if (!n->numeric() || !Laid(n, r)) return;
  unsigned char buf[kNumRoom + 1] = {};
  Num v = value ? *value : NumFromLong(0);
  memcpy(buf, v.b, kNumRoom);
  buf[kNumRoom] = value ? 1 : 0;
  Write(f, occ, DataAt(n, r), buf, kNumRoom + 1, KeepsFlags(occ));
}

void SetLinkText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  if (!n->head() || !Laid(n, r)) return;
  WriteText(f, occ, LinkAt(n, r), n->link_elem, LinkWidth(n), text);
}

bool CellChanged(ReportForm& f, int occ, const FieldNode* n, int r) {
  if (!Laid(n, r)) return false;
  return Flags(f, occ)[DataAt(n, r)] != 0;
}

bool SameCell(ReportForm& f, int a, int b, const FieldNode* n, int r, bool key) {
  if (!Laid(n, r)) return true;
  if (n->numeric()) {
    Num x, y;
    bool hx = ReadNumber(f, n, a, r, &x), hy = ReadNumber(f, n, b, r, &y);
    return hx == hy && (!hx || memcmp(x.b, y.b, kNumRoom) == 0);
  }
  bool link = key && n->head();
  int off = link ? LinkAt(n, r) : DataAt(n, r);
  int size = link ? n->link_elem : n->elem;
  // Texts are zero-filled after their bytes: equal texts are equal bytes.
  return memcmp(Block(f, a) + off, Block(f, b) + off, static_cast<size_t>(size)) == 0;
}

std::vector<std::string> CellAttrs(ReportForm& f, int occ, const FieldNode* n, int r) {
  if (!Laid(n, r)) return {};
  return Chain(f, ReadHead(f, n, occ, r));
}

// A chain may be shared by several occurrences after a move: a new attribute makes a new chain.
void AddCellAttr(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  if (!Laid(n, r)) return;
  std::vector<std::string> chain = Chain(f, ReadHead(f, n, occ, r));
  chain.push_back(text);
  f.chains.push_back(std::move(chain));
  uint32_t head = static_cast<uint32_t>(f.chains.size());
  Write(f, occ, AttrAt(n, r), &head, sizeof head, false);
}

void ClearRecordData(ReportForm& f, int occ, const RecordNode* r) {
  Touch(f, occ);
  CopyRange(f, occ, f.init_block.data(), r->data_lo, r->data_hi);
}

void ClearAttrs(ReportForm& f, int occ) {
  Touch(f, occ);
  CopyRange(f, occ, f.init_block.data(), f.attr_lo, f.attr_hi);
}

// A record fetched from the sort object is moved on from there: the fetched occurrence is
// only ever read by a move, so it is copied once instead of twice. Putting the saved
// occurrence back into an unchanged working one changes nothing.
bool MoveOcc(ReportForm& f, int dst, int src) {
  if (dst == kFetched) f.fetched = nullptr;
  ClearChanged(f, dst);
  if (f.saved_is_work && ((dst == kWork && src == kSaved) || (dst == kSaved && src == kWork)))
    return true;
  Touch(f, dst);
  const unsigned char* from = src == kFetched && f.fetched
                                  ? static_cast<const unsigned char*>(f.fetched)
                                  : Block(f, src);
  // Until the report's first attribute every chain head is 0: the data alone moves.
  if (f.chains.empty()) CopyRange(f, dst, from, f.data_lo, f.data_hi);
  else CopyRange(f, dst, from, 0, f.block_size);
  if (dst == kSaved && src == kWork) f.saved_is_work = true;
  return true;
}

void ClearChanged(ReportForm& f, int occ) {
  memset(Flags(f, occ), 0, static_cast<size_t>(f.block_size));
}

void MarkAllChanged(ReportForm& f, int occ) {
  memset(Flags(f, occ), 1, static_cast<size_t>(f.block_size));
}

void ClearOcc(ReportForm& f, int occ) {
  Touch(f, occ);
  memcpy(Block(f, occ), f.init_block.data(), static_cast<size_t>(f.block_size));
  ClearChanged(f, occ);
}

int KeepEnded(ReportForm& f) {
  int st = AddWorkRecord(f, f.ended);
  if (st == 0) ++f.kept;
  return st;
}

size_t EndedCount(const ReportForm& f) { return f.kept; }

void FetchEnded(ReportForm& f, size_t i, int occ) {
  const void* data = f.order ? FslGetRecordOfIndex(f.order, static_cast<int>(i)) : nullptr;
  if (occ == kFetched) f.fetched = nullptr;
  if (!data) {
    ClearOcc(f, occ);
    return;
  }
  // Records are read in the index's order, which is not their order in the object's file:
  // the next one's block is brought towards the cache while this one is worked on.
  if (const void* next = FslGetRecordOfIndex(f.order, static_cast<int>(i + 1)))
    for (int off = 0; off < f.block_size; off += 64)
      __builtin_prefetch(static_cast<const char*>(next) + off);
  if (occ == kFetched) {
    f.fetched = data;
    return;
  }
  Touch(f, occ);
  CopyRange(f, occ, static_cast<const unsigned char*>(data), 0, f.block_size);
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

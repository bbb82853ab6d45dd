// The report record: the values of every field in the six occurrences, the ended records
// and their order. Every other part of the engine reads and writes values through here.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine.h"
#include "report/filesort.h"
#include "report/loaders.h"

namespace rrt {

namespace {

Cell& At(ReportForm& f, int occ, const FieldNode* n, int r) { return f.occ[occ][n->slot + r]; }
Cell& LinkAt(ReportForm& f, int occ, const FieldNode* n, int r) {
  return f.occ[occ][n->link_slot + r];
}
Cell& KeyAt(ReportForm& f, int occ, const FieldNode* n, int r) {
  return n->head() ? LinkAt(f, occ, n, r) : At(f, occ, n, r);
}

bool Same(const Cell& a, const Cell& b) {
  return a.has == b.has && a.text == b.text &&
         (!a.has || memcmp(a.num.b, b.num.b, sizeof a.num.b) == 0);
}

// Per cell: a flag byte (1 data, 2 a number follows, 4 attributes follow), then the number's
// bytes or the text's length (4 bytes) and bytes, then the attribute count and texts.
std::string EncodeRecord(const std::vector<Cell>& cells) {
  std::string out;
  out.reserve(cells.size() * 2);
  auto put_len = [&](size_t n) {
    uint32_t v = static_cast<uint32_t>(n);
    out.append(reinterpret_cast<const char*>(&v), 4);
  };
  const int num_size = sizeof(Num::b);
  for (const Cell& c : cells) {
    bool num = c.has && c.text.empty();
    char flags = static_cast<char>((c.has ? 1 : 0) | (num ? 2 : 0) | (c.attrs.empty() ? 0 : 4));
    out += flags;
    if (c.has) {
      if (num) {
        out.append(reinterpret_cast<const char*>(c.num.b), num_size);
      } else {
        put_len(c.text.size());
        out += c.text;
      }
    }
    if (!c.attrs.empty()) {
      put_len(c.attrs.size());
      for (const std::string& a : c.attrs) put_len(a.size()), out += a;
    }
  }
  return out;
}

void DecodeRecord(const std::string& in, std::vector<Cell>* cells) {
  size_t i = 0;
  auto get_len = [&] {
    uint32_t v = 0;
    if (i + 4 <= in.size()) memcpy(&v, in.data() + i, 4);
    i += 4;
    return std::min<size_t>(v, in.size() - std::min(i, in.size()));
  };
  for (Cell& c : *cells) {
    char flags = i < in.size() ? in[i] : 0;
    ++i;
    c.has = flags & 1;
    c.text.clear();
    c.num = Num{};
    c.attrs.clear();
    if (c.has) {
      if (flags & 2) {
        if (i + sizeof(Num::b) <= in.size()) memcpy(c.num.b, in.data() + i, sizeof(Num::b));
        i += sizeof(Num::b);
      } else {
        size_t n = get_len();
        c.text.assign(in, std::min(i, in.size()), n);
        i += n;
      }
    }
    if (flags & 4) {
      size_t count = get_len();
      for (size_t k = 0; k < count && i < in.size(); ++k) {
        size_t n = get_len();
        c.attrs.emplace_back(in, std::min(i, in.size()), n);
        i += n;
      }
    }
  }
}

}  // namespace

void LayoutRecord(ReportForm& f) {
  int slot = 0;
  for (auto& n : f.fields) {
    if (n->level < 0) continue;
    n->slot = slot;
    slot += n->count();
    if (n->head()) {
      n->link_slot = slot;
      slot += n->count();
    }
  }
  f.cells = slot;
  for (auto& o : f.occ) o.assign(slot, Cell{});
}

std::string CellText(ReportForm& f, int occ, const FieldNode* n, int r) {
  return At(f, occ, n, r).text;
}

bool CellNumber(ReportForm& f, int occ, const FieldNode* n, int r, Num* out) {
  const Cell& c = At(f, occ, n, r);
  *out = c.has ? c.num : NumFromLong(0);
  return c.has;
}

bool CellHasData(ReportForm& f, int occ, const FieldNode* n, int r) {
  return At(f, occ, n, r).has;
}

void SetCellText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  Cell& c = At(f, occ, n, r);
  c.text = text, c.has = !text.empty();
}

void SetCellNumber(ReportForm& f, int occ, const FieldNode* n, int r, const Num* value) {
  Cell& c = At(f, occ, n, r);
  c.text.clear();
  c.num = value ? *value : NumFromLong(0);
  c.has = value != nullptr;
}

void SetLinkText(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  Cell& c = LinkAt(f, occ, n, r);
  c.text = text, c.has = !text.empty();
}

void ClearCell(ReportForm& f, int occ, const FieldNode* n, int r) {
  Cell& c = At(f, occ, n, r);
  c.text.clear(), c.has = false, c.num = Num{};
  if (n->head()) LinkAt(f, occ, n, r) = Cell{};
}

bool KeyChangedAt(ReportForm& f, int occ, const FieldNode* n, int r) {
  return KeyAt(f, occ, n, r).changed;
}

bool CellChanged(ReportForm& f, int occ, const FieldNode* n, int r) {
  return At(f, occ, n, r).changed;
}

bool SameCell(ReportForm& f, int a, int b, const FieldNode* n, int r, bool key) {
  return key ? Same(KeyAt(f, a, n, r), KeyAt(f, b, n, r)) : Same(At(f, a, n, r), At(f, b, n, r));
}

std::vector<std::string> CellAttrs(ReportForm& f, int occ, const FieldNode* n, int r) {
  return At(f, occ, n, r).attrs;
}

void AddCellAttr(ReportForm& f, int occ, const FieldNode* n, int r, const std::string& text) {
  At(f, occ, n, r).attrs.push_back(text);
}

void ClearAttrs(ReportForm& f, int occ) {
  for (Cell& c : f.occ[occ]) c.attrs.clear();
}

void MoveOcc(ReportForm& f, int dst, int src) {
  std::vector<Cell>& d = f.occ[dst];
  const std::vector<Cell>& s = f.occ[src];
  for (size_t i = 0; i < d.size(); ++i) {
    const Cell& a = s[i];
    Cell& b = d[i];
    bool same = Same(a, b);
    b.text = a.text, b.num = a.num, b.has = a.has, b.attrs = a.attrs;
    b.changed = !same;
  }
}

void ClearChanged(ReportForm& f, int occ) {
  for (Cell& c : f.occ[occ]) c.changed = false;
}

void MarkAllChanged(ReportForm& f, int occ) {
  for (Cell& c : f.occ[occ]) c.changed = true;
}

void ClearOcc(ReportForm& f, int occ) {
  for (Cell& c : f.occ[occ]) c = Cell{};
}

int KeepEnded(ReportForm& f) {
  f.buffered.push_back(EncodeRecord(f.occ[kWork]));
  return 0;
}

size_t EndedCount(const ReportForm& f) { return f.buffered.size(); }

void FetchEnded(ReportForm& f, size_t i, int occ) {
  DecodeRecord(f.buffered[f.index[i]], &f.occ[occ]);
}

void BeginRewrite(ReportForm& f) { f.rewritten.clear(); }

int KeepRewritten(ReportForm& f) {
  f.rewritten.push_back(EncodeRecord(f.occ[kWork]));
  return 0;
}

void EndRewrite(ReportForm& f) {
  f.buffered.swap(f.rewritten);
  f.rewritten.clear();
  f.index.resize(f.buffered.size());
  std::iota(f.index.begin(), f.index.end(), 0);
}

void DestroyRecord(ReportForm& f) {
  f.buffered.clear();
  f.rewritten.clear();
}

namespace {

const Cell& KeyCell(const std::vector<Cell>& rec, const FieldNode* k) {
  return rec[k->head() ? k->link_slot : k->slot];
}

// The index over the ended records: input order, or stably sorted by the sort keys.
// The ended records' keys sorted by a filesort sort object: a 4-byte record number as the
// header, then one fixed field per key (a number as a double, or numlib's decimal; a text
// zero-filled to the longest one), descending keys by the key's own flag. The sort is stable
// (ties keep the input order). False when filesort cannot make the object or the index.
bool SortWithFilesort(ReportForm& f, const std::vector<std::vector<Cell>>& keys) {
  const bool decimal = report::NumType() != 0;
  const int num_size = decimal ? report::NumSize() : 8;
  std::vector<FslKeyDesc> desc;
  int offset = 0;
  for (size_t j = 0; j < f.sort_keys.size(); ++j) {
    FieldNode* k = f.sort_keys[j];
    FslKeyDesc d{};
    d.descending = k->order < 0;
    d.offset = offset;
    if (k->numeric()) {
      d.type = decimal ? DSL_BINARY : DSL_DOUBLE;
      d.decimals = decimal ? -1 : 0;
      d.size = d.dsplen = num_size;
    } else {
      size_t longest = 1;
      for (const auto& r : keys) longest = std::max(longest, r[j].text.size());
      if (longest > 65536) return false;
      d.type = DSL_STRING;
      d.size = d.dsplen = static_cast<int32_t>(longest);
    }
    offset += d.size;
    desc.push_back(d);
  }
  if (num_size <= 0 || num_size > static_cast<int>(sizeof(Num::b))) return false;
  FslObject* o = FslCreateObject(nullptr, offset, 4);  // the data length, behind the header
  if (!o) return false;
  std::vector<unsigned char> rec(4 + static_cast<size_t>(offset));
  bool ok = true;
  for (size_t i = 0; i < keys.size() && ok; ++i) {
    std::fill(rec.begin(), rec.end(), 0);
    int32_t number = static_cast<int32_t>(i);
    memcpy(rec.data(), &number, 4);
    for (size_t j = 0; j < desc.size(); ++j) {
      unsigned char* at = rec.data() + 4 + desc[j].offset;
      const Cell& c = keys[i][j];
      if (desc[j].type == DSL_STRING) {
        memcpy(at, c.text.data(), c.text.size());
      } else {
        Num n = c.has ? c.num : NumFromLong(0);
        if (decimal) {
          memcpy(at, n.b, static_cast<size_t>(num_size));
        } else {
          double v = NumToDouble(n);
          memcpy(at, &v, 8);
        }
      }
    }
    ok = FslAddRecord(o, rec.data()) == 1;
  }
  FslIndex* x = ok ? FslCreateIndex(o, desc.data(), static_cast<int>(desc.size())) : nullptr;
  if (x && FslGetRecordCount(x) == static_cast<int>(keys.size())) {
    for (size_t p = 0; p < keys.size(); ++p) {
      int32_t number;
      memcpy(&number, FslGetHeaderOfIndex(x, static_cast<int>(p)), 4);
      f.index[p] = static_cast<size_t>(number);
    }
  } else {
    ok = false;
  }
  FslDeleteObject(o);
  return ok;
}

}  // namespace

void SortEnded(ReportForm& f, bool sort) {
  f.index.resize(f.buffered.size());
  std::iota(f.index.begin(), f.index.end(), 0);
  if (!sort || f.sort_keys.empty()) return;
  // The keys of every record, decoded once.
  std::vector<std::vector<Cell>> keys(f.buffered.size());
  std::vector<Cell> cells(f.cells);
  for (size_t i = 0; i < f.buffered.size(); ++i) {
    DecodeRecord(f.buffered[i], &cells);
    for (FieldNode* k : f.sort_keys) keys[i].push_back(KeyCell(cells, k));
  }
  if (SortWithFilesort(f, keys)) return;
  auto cmp = [&](size_t a, size_t b) {
    for (size_t j = 0; j < f.sort_keys.size(); ++j) {
      FieldNode* k = f.sort_keys[j];
      const Cell& x = keys[a][j];
      const Cell& y = keys[b][j];
      int c = k->numeric() ? NumCmp(x.has ? x.num : NumFromLong(0), y.has ? y.num : NumFromLong(0))
                           : x.text.compare(y.text);
      if (c) return k->order < 0 ? c > 0 : c < 0;
    }
    return false;
  };
  std::stable_sort(f.index.begin(), f.index.end(), cmp);
}


}  // namespace rrt

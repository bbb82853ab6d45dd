// Sort objects and indexes: records appended through a 32 KiB write buffer into a temporary
// file (created exclusively 0600 and unlinked at once, so it goes when it is closed), one
// read-only mapping of the whole file redone when an index is built after appends, and
// indexes of record numbers sorted by key descriptors, searched, selected and hidden.
//
// Invariants: the view covers `mapped` records and an index only ever holds record numbers
// below that; every key and piece lies inside the record it is read from (checked when the
// key is completed, never at compare time); addresses handed out point into the view.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "fsl_internal.h"
#include "platform/export.h"
#include "platform/file_io.h"
#include "platform/tempfile.h"
#include "report/loaders.h"
#include "report/position_sort.h"
#include "report/startup.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace fsl {
namespace {

constexpr int kBufferBytes = 32768;

FslObject* g_objects = nullptr;

void Unmap(FslObject* o) {
  if (o->view) munmap(const_cast<unsigned char*>(o->view), o->view_size);
  o->view = nullptr;
  o->view_size = 0;
  o->mapped = 0;
}

void Free(FslObject* o) {
  for (FslIndex* i = o->indexes; i;) {
    FslIndex* next = i->next;
    delete i;
    i = next;
  }
  Unmap(o);
  if (o->fd >= 0) close(o->fd);
  delete o;
}

bool Unlink(FslObject* o) {
  for (FslObject** link = &g_objects; *link; link = &(*link)->next)
    if (*link == o) {
      *link = o->next;
      return true;
    }
  return false;
}

// The temporary file "FS....TMP", in the temporary folder or else the current one; it is
// unlinked at once and lives as long as its descriptor.
int OpenTempFile() {
  for (const char* dir : {"", "."}) {
    plat::TempFile t = plat::CreateTempFile("FS", ".TMP", dir);
    if (t.fd < 0) continue;
    unlink(t.path.c_str());
    return t.fd;
  }
  return -1;
}

bool WriteBuffer(FslObject* o) {
  if (o->buffered == 0) return true;
  if (o->records > INT_MAX - o->buffered) return false;
  off_t at = static_cast<off_t>(o->records) * o->slot;
  size_t bytes = static_cast<size_t>(o->buffered) * static_cast<size_t>(o->slot);
  if (!plat::PWriteAll(o->fd, static_cast<uint64_t>(at), o->buffer.data(), bytes)) return false;
  o->records += o->buffered;
  o->buffered = 0;
  return true;
}

bool Remap(FslObject* o) {
  Unmap(o);
  o->changed = false;
  if (o->records == 0) return true;
  size_t size = static_cast<size_t>(o->records) * static_cast<size_t>(o->slot);
  // Every record is read at least once, by the index's keys, so the whole file is mapped at
  // once rather than fault by fault (its pages were just written: they are in memory).
  void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, o->fd, 0);
  if (p == MAP_FAILED) {
    o->changed = true;
    return false;
  }
  o->view = static_cast<const unsigned char*>(p);
  o->view_size = size;
  o->mapped = o->records;
  return true;
}

bool LiveIndex(const FslIndex* x) {
  for (FslObject* o = g_objects; o; o = o->next)
    for (FslIndex* i = o->indexes; i; i = i->next)
      if (i == x) return true;
  return false;
}

template <typename T>
T Read(const unsigned char* p) { return report::ReadStored<T>(p); }

// One key value against another: a decimal number of numlib by numlib (or as a double when it
// is not loaded), every other type as the record store orders it.
int CompareValue(const FslKeyDesc& k, const unsigned char* a, const unsigned char* b) {
  if (k.type == DSL_BINARY && k.decimals < 0) {
    if (report::NumberLibraryBound()) return report::NumComp(a, b);
    return report::CompareFloating(Read<double>(a), Read<double>(b));
  }
  return report::CompareStored(k.type, k.size, a, b, DslStrCmpZ);
}

const unsigned char* RecordData(const FslIndex* x, int32_t number) {
  const FslObject* o = x->object;
  return o->view + static_cast<size_t>(number) * static_cast<size_t>(o->slot) + static_cast<size_t>(o->header);
}

// Sort keys as bytes whose memcmp order is the index order: a text as the store compares it
// (its length without trailing blanks or beyond a zero byte, then the fill byte: DslStrCpyZ
// makes exactly that), numbers big-endian with the sign flipped, floating values by their
// ordered bits (minus zero as zero, every NaN after every number), a descending key inverted,
// and the record number last. Sorting them touches a compact array instead of comparing
// records spread over the whole mapping. A decimal number of numlib has no such form.
bool Encodable(const FslIndex* x) {
  for (const FslKeyDesc& k : x->keys)
    if (k.type == DSL_BINARY && k.decimals < 0) return false;
  return true;
}

void PutBig(unsigned char* out, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) out[i] = static_cast<unsigned char>(v & 0xFF);
}

void Encode(const FslKeyDesc& k, const unsigned char* v, unsigned char* out) {
  switch (k.type) {
    case DSL_STRING:
      DslStrCpyZ(reinterpret_cast<char*>(out), k.size, reinterpret_cast<const char*>(v), k.size);
      break;
    case DSL_FLOAT: {
      float f = Read<float>(v);
      uint32_t b;
      if (f != f) b = 0xFFFFFFFFu;
      else {
        if (f == 0) f = 0;
        memcpy(&b, &f, 4);
        b = (b & 0x80000000u) ? ~b : b | 0x80000000u;
      }
      PutBig(out, b, 4);
      break;
    }
    case DSL_DOUBLE:
    case DSL_EXTEND: {
      double d = Read<double>(v);
      uint64_t b;
      if (d != d) b = ~uint64_t{0};
      else {
        if (d == 0) d = 0;
        memcpy(&b, &d, 8);
        b = (b >> 63) ? ~b : b | (uint64_t{1} << 63);
      }
      PutBig(out, b, 8);
      break;
    }
    case DSL_SMALL: PutBig(out, static_cast<uint8_t>(Read<int8_t>(v)) ^ 0x80u, 1); break;
    case DSL_USMALL: PutBig(out, Read<uint8_t>(v), 1); break;
    case DSL_SHORT: PutBig(out, static_cast<uint16_t>(Read<int16_t>(v)) ^ 0x8000u, 2); break;
    case DSL_USHORT: PutBig(out, Read<uint16_t>(v), 2); break;
    case DSL_LONG: PutBig(out, static_cast<uint32_t>(Read<int32_t>(v)) ^ 0x80000000u, 4); break;
    case DSL_ULONG: PutBig(out, Read<uint32_t>(v), 4); break;
    default: memcpy(out, v, static_cast<size_t>(k.size)); break;
  }
  if (k.descending)
    for (int i = 0; i < k.size; ++i) out[i] = static_cast<unsigned char>(~out[i]);
}

// The encoded keys are distinct (each ends with its record number) and their byte order is
// the index order, so a radix sort from the last byte to the first gives the order a sort by
// memcmp gives, in passes over the keys instead of n log n comparisons; a byte every key
// shares costs its count and no pass.
constexpr size_t kRadixWidth = 48;  // encoded keys wider than this are sorted by comparisons

void RadixOrder(const unsigned char* base, size_t width, std::vector<int32_t>& order) {
  const size_t n = order.size();
  if (n < 2) return;
  std::vector<int32_t> other(n);
  for (size_t b = width; b-- > 0;) {
    size_t count[257] = {};
    for (size_t j = 0; j < n; ++j) ++count[base[j * width + b] + 1];
    if (count[base[b] + 1] == n) continue;
    for (int v = 0; v < 256; ++v) count[v + 1] += count[v];
    for (size_t j = 0; j < n; ++j) {
      const int32_t e = order[j];
      other[count[base[static_cast<size_t>(e) * width + b]]++] = e;
    }
    order.swap(other);
  }
}

bool SortSelection(FslIndex* x) {
  if (x->keys.empty()) {
    std::sort(x->numbers.begin(), x->numbers.begin() + x->selected);
    return true;
  }
  if (Encodable(x)) {
    size_t width = 4;
    for (const FslKeyDesc& k : x->keys) width += static_cast<size_t>(k.size);
    size_t n = static_cast<size_t>(x->selected);
    std::vector<unsigned char> encoded(n * width);
    for (size_t j = 0; j < n; ++j) {
      const unsigned char* r = RecordData(x, x->numbers[j]);
      unsigned char* out = encoded.data() + j * width;
      for (const FslKeyDesc& k : x->keys) {
        Encode(k, r + k.offset, out);
        out += k.size;
      }
      PutBig(out, static_cast<uint32_t>(x->numbers[j]), 4);
    }
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // A radix sort counts every byte of every key; wide keys (long texts) are left to
    // comparisons, which stop at the first byte that differs.
    const unsigned char* base = encoded.data();
    if (width <= kRadixWidth) RadixOrder(base, width, order);
    else
      std::sort(order.begin(), order.end(), [base, width](int32_t a, int32_t b) {
        return memcmp(base + static_cast<size_t>(a) * width, base + static_cast<size_t>(b) * width,
                      width) < 0;
      });
    std::vector<int32_t> sorted(n);
    for (size_t j = 0; j < n; ++j) sorted[j] = x->numbers[static_cast<size_t>(order[j])];
    std::copy(sorted.begin(), sorted.end(), x->numbers.begin());
    return true;
  }
  report::SortPositions(x->numbers.data(), x->numbers.data() + x->selected, [x](int32_t a, int32_t b) {
    const unsigned char* ra = RecordData(x, a);
    const unsigned char* rb = RecordData(x, b);
    for (const FslKeyDesc& k : x->keys) {
      int c = CompareValue(k, ra + k.offset, rb + k.offset);
      if (c != 0) return k.descending ? -c : c;
    }
    return 0;
  });
  return true;
}

void SelectAll(FslIndex* x) {
  x->numbers.resize(static_cast<size_t>(x->object->mapped));
  std::iota(x->numbers.begin(), x->numbers.end(), 0);
  x->selected = x->object->mapped;
  x->built = true;
}

// The search value against the record at a position, in index order: negative when the
// value goes before it. keys: how many of the index's keys take part.
int CompareSearch(const FslIndex* x, int position, size_t keys) {
  const unsigned char* r = RecordData(x, x->numbers[static_cast<size_t>(position)]);
  const unsigned char* s = x->search.data();
  for (size_t i = 0; i < keys; ++i) {
    const FslKeyDesc& k = x->keys[i];
    int c = k.descending ? CompareValue(k, r + k.offset, s) : CompareValue(k, s, r + k.offset);
    if (c != 0) return c;
    s += k.size;
  }
  return 0;
}

// The first position whose record is not before the search value (last: the first one after
// it); found when an equal record exists.
int Search(const FslIndex* x, bool last, size_t keys, bool* found) {
  int lo = 0, hi = x->selected;
  while (lo < hi) {
    int m = lo + (hi - lo) / 2;
    int c = CompareSearch(x, m, keys);
    if (c > 0 || (last && c == 0)) lo = m + 1;
    else hi = m;
  }
  if (last) {
    *found = lo > 0 && CompareSearch(x, lo - 1, keys) == 0;
    return *found ? lo - 1 : lo;
  }
  *found = lo < x->selected && CompareSearch(x, lo, keys) == 0;
  return lo;
}

// The text a record's value is matched as.
std::string ValueText(int type, int dsplen, int decimals, const unsigned char* v, int size) {
  char buf[512];
  int w = dsplen < 0 ? 0 : std::min(dsplen, 400);
  int prec = decimals < 0 ? 0 : std::min(decimals, 60);
  switch (type) {
    case DSL_STRING: {
      int n = DslStrLenZ(reinterpret_cast<const char*>(v), std::min(dsplen, size));
      return std::string(reinterpret_cast<const char*>(v), static_cast<size_t>(n));
    }
    case DSL_GROUP:
    case DSL_BINARY: {
      size_t n = static_cast<size_t>(std::min(dsplen, size));
      const void* z = memchr(v, 0, n);
      return std::string(reinterpret_cast<const char*>(v), z ? static_cast<const unsigned char*>(z) - v : n);
    }
    case DSL_FLOAT: snprintf(buf, sizeof buf, "%*.*f", w, prec, static_cast<double>(Read<float>(v))); break;
    case DSL_DOUBLE: snprintf(buf, sizeof buf, "%*.*f", w, prec, Read<double>(v)); break;
    case DSL_EXTEND: snprintf(buf, sizeof buf, "%*.*Lf", w, prec, static_cast<long double>(Read<double>(v))); break;
    default: {
      int64_t n = 0;
      switch (type) {
        case DSL_SMALL: n = Read<int8_t>(v); break;
        case DSL_USMALL: n = Read<uint8_t>(v); break;
        case DSL_SHORT: n = Read<int16_t>(v); break;
        case DSL_USHORT: n = Read<uint16_t>(v); break;
        case DSL_LONG: n = Read<int32_t>(v); break;
        default: n = Read<uint32_t>(v); break;
      }
      if (decimals >= 1) snprintf(buf, sizeof buf, "%*.*f", w, prec, static_cast<double>(n) / std::pow(10.0, decimals));
      else snprintf(buf, sizeof buf, "%*lld", w, static_cast<long long>(n));
    }
  }
  std::string t = buf;
  if (static_cast<int>(t.size()) > w) t.erase(0, t.size() - static_cast<size_t>(w));
  return t;
}

void Start() { report::LoadNumberLibrary(); }

}  // namespace

void UnloadBtrieve();

namespace {
void End() {
  while (g_objects) {
    FslObject* o = g_objects;
    g_objects = o->next;
    Free(o);
  }
  UnloadBtrieve();
  report::FreeNumberLibrary();
}

struct Hooks {
  Hooks() { report::SetLibHooks({&Start, &End}); }
} g_hooks;
}  // namespace

bool LiveObject(const FslObject* x) {
  for (FslObject* o = g_objects; o; o = o->next)
    if (o == x) return true;
  return false;
}

int SizeOfType(int type, int dsplen) {
  switch (type) {
    case DSL_FLOAT: case DSL_LONG: case DSL_ULONG: return 4;
    case DSL_DOUBLE: case DSL_EXTEND: return 8;
    case DSL_SMALL: case DSL_USMALL: return 1;
    case DSL_SHORT: case DSL_USHORT: return 2;
    default: return dsplen;
  }
}

bool CompleteValue(const FslObject* o, const char* member, const int32_t* subs, int32_t* type,
                   int32_t* offset, int32_t* size, int32_t* dsplen, int32_t* decimals,
                   int record_length) {
  if (o->handle && member && *member) {
    int off = 0;
    DslFieldInfo info{};
    if (!DslGetFieldOffset(o->handle, o->field.c_str(), member, subs, &off) ||
        !DslGetFieldInfo(o->handle, member, &info))
      return false;
    *offset = off;
    *type = info.type;
    *size = info.element_size;
    *dsplen = info.dsplen;
    *decimals = info.decimals;
  } else {
    if (*type < 0 || *type >= 12) return false;
    *size = SizeOfType(*type, *dsplen);
  }
  if (record_length < 0) return true;
  return *offset >= 0 && *size > 0 && static_cast<int64_t>(*offset) + *size <= record_length;
}

}  // namespace fsl

using report::Guarded;

extern "C" {

PAXMERE_EXPORT FslObject* FslCreateObject(const FslFieldEntry* entries, int n, int header) {
  return Guarded([&]() -> FslObject* {
    if (header < 0) return nullptr;
    int64_t length = 0;
    if (entries) {
      for (int i = 0; i < n; ++i) {
        if (entries[i].offset < 0 || entries[i].length < 0) return nullptr;
        length += entries[i].length;
      }
    } else {
      length = n;
    }
    int64_t slot = length + header;
    if (length < 0 || slot <= 0 || slot > INT_MAX / 2) return nullptr;
    auto* o = new (std::nothrow) FslObject;
    if (!o) return nullptr;
    o->slot = static_cast<int>(slot);
    o->header = header;
    o->capacity = fsl::kBufferBytes / o->slot + 1;
    o->buffer.assign(static_cast<size_t>(o->capacity) * static_cast<size_t>(o->slot), 0);
    if (entries && n > 0) o->entries.assign(entries, entries + n);
    o->fd = fsl::OpenTempFile();
    if (o->fd < 0) {
      delete o;
      return nullptr;
    }
    o->next = fsl::g_objects;
    fsl::g_objects = o;
    return o;
  }, static_cast<FslObject*>(nullptr));
}

PAXMERE_EXPORT int FslDeleteObject(FslObject* o) {
  return Guarded([&]() -> int {
    if (!o || !fsl::Unlink(o)) return 0;
    fsl::Free(o);
    return 1;
  }, 0);
}

PAXMERE_EXPORT int FslAddRecord(FslObject* o, const void* record) {
  return Guarded([&]() -> int {
    if (!o || !record || !fsl::LiveObject(o)) return 0;
    if (o->buffered == o->capacity && !fsl::WriteBuffer(o)) return 0;
    unsigned char* slot = o->buffer.data() + static_cast<size_t>(o->buffered) * static_cast<size_t>(o->slot);
    const unsigned char* src = static_cast<const unsigned char*>(record);
    if (o->entries.empty()) {
      memcpy(slot, src, static_cast<size_t>(o->slot));
    } else {
      memcpy(slot, src, static_cast<size_t>(o->header));
      unsigned char* out = slot + o->header;
      for (const FslFieldEntry& e : o->entries) {
        memcpy(out, src + o->header + e.offset, static_cast<size_t>(e.length));
        out += e.length;
      }
    }
    ++o->buffered;
    o->changed = true;
    return 1;
  }, 0);
}

PAXMERE_EXPORT FslIndex* FslCreateIndex(FslObject* o, const FslKeyDesc* keys, int n) {
  return Guarded([&]() -> FslIndex* {
    if (!o || !fsl::LiveObject(o)) return nullptr;
    auto x = std::make_unique<FslIndex>();
    x->object = o;
    if (keys && n > 0) x->keys.assign(keys, keys + n);
    int length = o->slot - o->header;
    for (FslKeyDesc& k : x->keys)
      if (!fsl::CompleteValue(o, k.member, k.subscripts, &k.type, &k.offset, &k.size, &k.dsplen,
                              &k.decimals, length))
        return nullptr;
    if (!fsl::WriteBuffer(o)) return nullptr;
    if (o->records > 0 && o->changed && !fsl::Remap(o)) return nullptr;
    if (o->mapped > 0) {
      fsl::SelectAll(x.get());
      if (!fsl::SortSelection(x.get())) return nullptr;
    }
    FslIndex* out = x.release();
    out->next = o->indexes;
    o->indexes = out;
    return out;
  }, static_cast<FslIndex*>(nullptr));
}

PAXMERE_EXPORT int FslDeleteIndex(FslIndex* x) {
  return Guarded([&]() -> int {
    if (!x || !fsl::LiveIndex(x)) return 0;
    for (FslIndex** link = &x->object->indexes; *link; link = &(*link)->next)
      if (*link == x) {
        *link = x->next;
        delete x;
        return 1;
      }
    return 0;
  }, 0);
}

PAXMERE_EXPORT int FslSetIndexMode(FslIndex* x, int mode) {
  if (!x || !fsl::LiveIndex(x)) return 0;
  if (mode == -1) mode = x->mode ? 0 : 1;
  if (mode != 0 && mode != 1) return 0;
  x->mode = mode;
  return 1;
}

PAXMERE_EXPORT int FslGetIndexMode(FslIndex* x) { return x && fsl::LiveIndex(x) ? x->mode : 0; }

PAXMERE_EXPORT int FslSelectReset(FslIndex* x) {
  return Guarded([&]() -> int {
    if (!x || !fsl::LiveIndex(x) || !x->built) return 0;
    if (x->selected == x->object->mapped) return 1;
    // The records the current view covers, which may be more than when the index was built.
    fsl::SelectAll(x);
    return fsl::SortSelection(x) ? 1 : 0;
  }, 0);
}

PAXMERE_EXPORT int FslSearchRecord(FslIndex* x, int* position, const void* value) {
  return Guarded([&]() -> int {
    if (!x || !fsl::LiveIndex(x) || !x->built || !value || x->keys.empty()) return 0;
    size_t total = 0;
    for (const FslKeyDesc& k : x->keys) total += static_cast<size_t>(k.size);
    x->search.assign(static_cast<const unsigned char*>(value), static_cast<const unsigned char*>(value) + total);
    bool found = false;
    int p = fsl::Search(x, false, x->keys.size(), &found);
    if (position) *position = p;
    return found ? 1 : 0;
  }, 0);
}

PAXMERE_EXPORT int FslSelectRecord(FslIndex* x, const char* pattern, const char* member,
                                   const int32_t* subs) {
  return Guarded([&]() -> int {
    if (!x || !fsl::LiveIndex(x) || !x->built) return -1;
    FslObject* o = x->object;
    int32_t type = 0, offset = 0, size = 0, dsplen = 0, decimals = 0;
    bool first_key = false;
    if (o->handle && member && *member) {
      if (!fsl::CompleteValue(o, member, subs, &type, &offset, &size, &dsplen, &decimals, o->slot - o->header))
        return -1;
      first_key = !x->keys.empty() && x->keys[0].offset == offset && x->keys[0].size == size &&
                  x->keys[0].type == type;
    } else {
      if (x->keys.empty()) return -1;  // no value to match
      const FslKeyDesc& k = x->keys[0];
      type = k.type, offset = k.offset, size = k.size, dsplen = k.dsplen, decimals = k.decimals;
      first_key = true;
    }
    const char* pat = pattern ? pattern : "";
    std::string want(pat, static_cast<size_t>(DslStrLenZ(pat, INT_MAX)));
    // A literal beginning on an ascending or descending first STRING key: start at the first
    // candidate and stop behind the last one.
    std::string literal;
    if (type == DSL_STRING && first_key) literal = want.substr(0, want.find_first_of("*?"));
    int start = 0;
    if (!literal.empty()) {
      const FslKeyDesc& k = x->keys[0];
      x->search.assign(static_cast<size_t>(k.size), 0);
      memcpy(x->search.data(), literal.data(), std::min(literal.size(), x->search.size()));
      bool found = false;
      if (!k.descending) {
        start = fsl::Search(x, false, 1, &found);
      } else {
        size_t last = std::min(literal.size(), x->search.size()) - 1;
        if (x->search[last] == 0xFF) {
          start = 0;
        } else {
          ++x->search[last];
          start = fsl::Search(x, true, 1, &found);
          if (found) ++start;
        }
      }
    }
    int m = 0;
    for (int p = start; p < x->selected; ++p) {
      const unsigned char* v = fsl::RecordData(x, x->numbers[static_cast<size_t>(p)]) + offset;
      std::string text = fsl::ValueText(type, dsplen, decimals, v, size);
      if (Like(want.c_str(), text.c_str()) == 1) {
        std::swap(x->numbers[static_cast<size_t>(p)], x->numbers[static_cast<size_t>(m)]);
        ++m;
      } else if (!literal.empty() && text.compare(0, literal.size(), literal) != 0) {
        break;
      }
    }
    x->selected = m;
    return m;
  }, -1);
}

PAXMERE_EXPORT int FslHideRecord(FslIndex* x, int position) {
  if (!x || !fsl::LiveIndex(x) || !x->built || position < 0 || position >= x->selected) return 0;
  auto first = x->numbers.begin() + position;
  std::rotate(first, first + 1, x->numbers.begin() + x->selected);
  --x->selected;
  return 1;
}

PAXMERE_EXPORT const void* FslGetHeaderOfIndex(FslIndex* x, int position) {
  if (!x || !fsl::LiveIndex(x) || !x->built || position < 0 || position >= x->selected) return nullptr;
  if (x->mode == 1) position = x->selected - 1 - position;
  const FslObject* o = x->object;
  return o->view + static_cast<size_t>(x->numbers[static_cast<size_t>(position)]) * static_cast<size_t>(o->slot);
}

PAXMERE_EXPORT const void* FslGetRecordOfIndex(FslIndex* x, int position) {
  const unsigned char* h = static_cast<const unsigned char*>(FslGetHeaderOfIndex(x, position));
  return h ? h + x->object->header : nullptr;
}

PAXMERE_EXPORT int FslGetRecordLength(FslIndex* x) {
  return x && fsl::LiveIndex(x) ? x->object->slot - x->object->header : 0;
}
PAXMERE_EXPORT int FslGetHeaderLength(FslIndex* x) { return x && fsl::LiveIndex(x) ? x->object->header : 0; }
PAXMERE_EXPORT int FslGetRecordCount(FslIndex* x) { return x && fsl::LiveIndex(x) ? x->selected : 0; }

PAXMERE_EXPORT FslObject* FslCreateFromDSL(DslHandle* h, const char* name, int header) {
  return Guarded([&]() -> FslObject* {
    DslFieldInfo info{};
    if (!h || !DslGetFieldInfo(h, name, &info) || info.type != DSL_GROUP || info.element_size <= 0)
      return nullptr;
    FslObject* o = FslCreateObject(nullptr, info.element_size, header);
    if (!o) return nullptr;
    o->handle = h;
    o->info = info;
    o->field = name ? name : "";
    return o;
  }, static_cast<FslObject*>(nullptr));
}

PAXMERE_EXPORT int FslMoveRecord(FslIndex* x, int first, const int32_t* subs, int n) {
  return Guarded([&]() -> int {
    if (!x || !fsl::LiveIndex(x) || !x->object->handle) return 0;
    FslObject* o = x->object;
    int32_t list[1 + 8] = {};
    if (subs) {
      int k = std::clamp(subs[0], 0, 8);
      list[0] = k;
      for (int i = 0; i < k; ++i) list[1 + i] = subs[1 + i];
    } else {
      list[0] = std::clamp(o->info.dim_count, 0, 8);
    }
    if (n <= 0) n = std::min(x->selected, o->info.repeat + 1);
    int stored = 0;
    for (int i = 0; i < n; ++i) {
      const void* data = FslGetRecordOfIndex(x, first + i);
      if (!data || !DslSetData(o->handle, o->field.c_str(), list, data, -1, 1)) break;
      ++stored;
      if (list[0] > 0) ++list[list[0]];
    }
    return stored;
  }, 0);
}

}  // extern "C"

// The array operations on the elements of one array field: DslShiftData, DslExchgData,
// DslSelectData and DslSortData.
//
// Invariants: the field's own subscript is the start and every count is checked against the
// repeat before a byte moves; element numbers read from a caller's index array are checked
// against the repeat before they address anything; every store and clear goes through the
// element writer. Sorting orders element numbers by a total order (keys, then the number), so
// the result is the one the order defines whatever sort runs it.
#include <climits>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "dsl_record.h"
#include "dsl_store.h"
#include "platform/export.h"
#include "report/position_sort.h"
#include "report/recordstore.h"

namespace dsl {
namespace {

const void* P(const void* p) { return p; }

// Element 0 of an array field in the addressed enclosing elements, and the start subscript.
struct Array {
  DslHandle* h;
  Field* f;
  // base_offset and base_slot belong to element 0 even when the caller's subscript names a later
  // element, so data(i) and status(i) take absolute element numbers. last is the highest element
  // number, not a count: a repeat of 9 means elements 0 to 9.
  int base_offset, base_slot, start, last;  // last: the repeat
  unsigned char* data(int i) const { return h->data + base_offset + i * f->element_size; }
  unsigned char* status(int i) const { return h->status + base_slot + i * f->slots_per_element; }
};

// For kNoField the field pointer in Array is null, so callers trace the name they were given; for
// the other results it is set and a.f->name can be read.
enum class Lookup { kOk, kNoField, kNoArray, kBadSubscripts };

// subs holds a count and then that many subscripts. A null list, or one that stops at the
// enclosing dimensions, starts at element 0; only a full list supplies the field's own subscript.
Lookup OpenArray(DslHandle* h, const char* name, const int32_t* subs, Array* a) {
  a->h = h;
  a->f = FindField(h, name);
  if (!a->f) return Lookup::kNoField;
  if (a->f->repeat == 0) return Lookup::kNoArray;
  int off, slot;
  if (!ElementAddress(a->f, subs, &off, &slot)) return Lookup::kBadSubscripts;
  int k = subs ? subs[0] : 0;
  a->start = k == a->f->dim_count ? subs[k] : 0;
  // ElementAddress answers for the start element, so the start is taken back out to reach element
  // 0. With 10-byte elements, start 3 and offset 130, the base is 100 and data(5) lands on 150.
  a->base_offset = off - a->start * a->f->element_size;
  a->base_slot = slot - a->start * a->f->slots_per_element;
  a->last = a->f->repeat;
  return Lookup::kOk;
}

// Element i takes the bytes at src (one element), or its initial value when src is null.
void Store(const Array& a, int i, const unsigned char* src) {
  Cursor c{a.data(i), a.status(i), src};
  // The source is a fixed-width image of an element. group_copy makes the writer step a full
  // element width past each string; without it a zero byte in one string would empty the strings
  // that follow.
  c.group_copy = true;
  StoreRun(a.f, 1, c);
}

// Only the value travels. The element is copied out first so that the writer does not read from
// the record it is changing, and the target's status byte follows from its own old value, not from
// the source's status.
void Move(const Array& a, int to, int from) {
  std::vector<unsigned char> copy(a.data(from), a.data(from) + a.f->element_size);
  Store(a, to, copy.data());
}

enum class KeyFault { kNone, kNoField, kBadSubscript, kNoMember };

// Fills a key's type, size and offset from its member; the member is the array field itself
// or a field that has the array field among its dimensions.
KeyFault CompleteKey(DslHandle* h, const Field* array, DslSortKey* key) {
  Field* m = FindField(h, key->member);
  if (!m) return KeyFault::kNoField;
  // The unsigned comparison also refuses a negative subscript, which turns into a very large
  // number.
  if (static_cast<uint32_t>(key->member_subscript) > static_cast<uint32_t>(m->repeat))
    return KeyFault::kBadSubscript;
  int sub = key->member_subscript;
  // When the key is the array field itself, the element being compared already supplies the
  // subscript, so the key's own one is dropped after its range check.
  if (m == array) {
    sub = 0;
  } else {
    bool inside = false;
    for (int i = 0; i < m->dim_count; ++i) inside |= m->dims[i] == array;
    if (!inside) return KeyFault::kNoMember;
  }
  // The caller's key is changed in place, and only once every check has passed.
  key->type = m->type;
  key->size = m->element_size;
  // The offset is relative to the start of one array element, so that adding it to data(i) reaches
  // the member in element i. With the array at 100, a 4-byte member at 112 and subscript 2, it is
  // 2 * 4 + 112 - 100 = 20.
  key->offset = sub * m->element_size + m->data_offset - array->data_offset;
  return KeyFault::kNone;
}

const char* KeyFaultText(KeyFault f) {
  switch (f) {
    case KeyFault::kNoField: return "no field name";
    case KeyFault::kBadSubscript: return "out of dimension range";
    default: return "no member field";
  }
}

}  // namespace
}  // namespace dsl

using dsl::Array;
using dsl::Lookup;
using dsl::P;
using dsl::Trace;

extern "C" {

// Shifts the elements from the start subscript to the end of the array by k places, upwards for k
// above 0 and downwards below it; the places left free get the initial value and elements before
// the start stay put. A k of 0 succeeds without a change.
PAXMERE_EXPORT int DslShiftData(DslHandle* h, const char* name, const int32_t* subs, int k) {
  try {
    if (!h || !dsl::Live(h) || !h->data) return 0;
    Array a;
    switch (dsl::OpenArray(h, name, subs, &a)) {
      case Lookup::kNoField:
        Trace(true, "DslShiftData(%p, <\"%s\">, %p, %d) ... no field name", P(h), name ? name : "", P(subs), k);
        return 0;
      case Lookup::kNoArray:
        Trace(true, "DslShiftData(%p, <\"%s\">, %p, %d) ... no array field", P(h), a.f->name, P(subs), k);
        return 0;
      case Lookup::kBadSubscripts:
        Trace(true, "DslShiftData(%p, \"%s\", <%p>, %d) ... out of dimension range", P(h), a.f->name, P(subs), k);
        return 0;
      case Lookup::kOk: break;
    }
    // Widened before negating, because the lowest int has no positive counterpart in 32 bits.
    int64_t m = k < 0 ? -static_cast<int64_t>(k) : k;
    int s = a.start, r = a.last, c = r - s + 1;
    // A shift may be as long as the range but no longer. With start 2 and last 9 there are 8
    // elements, so k runs from -8 to 8, and either end clears the whole range.
    if (m + s > r + 1) {
      Trace(true, "DslShiftData(%p, \"%s\", %p, <%d>) ... invalid array counts", P(h), a.f->name, P(subs), k);
      return 0;
    }
    if (k < 0) {
      // Runs upwards so that each source is read before it is overwritten. With start 2, last 9
      // and k -3, elements 2 to 6 take 5 to 9, then 7 to 9 are cleared.
      if (m < c)
        for (int i = s; i <= r - m; ++i) dsl::Move(a, i, i + static_cast<int>(m));
      for (int i = m < c ? r - static_cast<int>(m) + 1 : s; i <= r; ++i) dsl::Store(a, i, nullptr);
    } else if (k > 0) {
      // Runs downwards for the same reason: with start 2, last 9 and k 3, elements 9 to 5 take 6
      // to 2, then 2 to 4 are cleared.
      for (int i = r; i >= s + k; --i) dsl::Move(a, i, i - k);
      for (int i = s; i < s + k && i <= r; ++i) dsl::Store(a, i, nullptr);
    }
    Trace(false, "DslShiftData(%p, \"%s\", %p, %d)", P(h), a.f->name, P(subs), k);
    return 1;
  } catch (...) {
    return 0;
  }
}

// Moves a block of d elements from the start subscript so that it stands before the element now
// numbered c; the elements between close up. It does not swap two blocks.
PAXMERE_EXPORT int DslExchgData(DslHandle* h, const char* name, const int32_t* subs, int c, int d) {
  try {
    if (!h || !dsl::Live(h) || !h->data) return 0;
    Array a;
    switch (dsl::OpenArray(h, name, subs, &a)) {
      case Lookup::kNoField:
        Trace(true, "DslExchgData(%p, <\"%s\">, %p, %d, %d) ... no field name", P(h), name ? name : "", P(subs), c, d);
        return 0;
      case Lookup::kNoArray:
        Trace(true, "DslExchgData(%p, <\"%s\">, %p, %d, %d) ... no array field", P(h), a.f->name, P(subs), c, d);
        return 0;
      case Lookup::kBadSubscripts:
        Trace(true, "DslExchgData(%p, \"%s\", <%p>, %d, %d) ... out of dimension range", P(h), a.f->name, P(subs), c, d);
        return 0;
      case Lookup::kOk: break;
    }
    // The sums are formed in 64 bits so that a large c or d cannot wrap past the range checks.
    int64_t f = a.start, r = a.last, c64 = c, d64 = d;
    if (d < 0 || f + d64 > r + 1) {
      Trace(true, "DslExchgData(%p, \"%s\", %p, %d, <%d>) ... invalid array counts", P(h), a.f->name, P(subs), c, d);
      return 0;
    }
    // A target above the start may lie one place further than c + d would otherwise allow, because
    // the block's removal frees room below it. With last 9 and d 1, c may be 10, which makes the
    // block the last element.
    if (c < 0 || !(c64 + d64 <= r + 1 || (c64 > f && c64 + d64 - 1 <= r + 1))) {
      Trace(true, "DslExchgData(%p, \"%s\", %p, <%d>, %d) ... invalid destination position", P(h), a.f->name, P(subs), c, d);
      return 0;
    }
    if (d > 0 && c64 < f + d64 && f < c64 + d64) {
      Trace(true, "DslExchgData(%p, \"%s\", %p, <%d>, %d) ... overlapped exchange area", P(h), a.f->name, P(subs), c, d);
      return 0;
    }
    if (d > 0) {
      size_t z = static_cast<size_t>(a.f->element_size);
      // The elements lie side by side, so one copy takes the whole block before closing the gap
      // overwrites it.
      std::vector<unsigned char> block(a.data(static_cast<int>(f)), a.data(static_cast<int>(f)) + z * static_cast<size_t>(d));
      int fi = static_cast<int>(f), ri = static_cast<int>(r);
      for (int i = fi; i + d <= ri; ++i) dsl::Move(a, i, i + d);  // close the gap
      for (int i = ri - d + 1; i <= ri; ++i) dsl::Store(a, i, nullptr);
      // Closing the gap moved everything above the block down by d, so a target above it drops by
      // d as well. For A B C D E F with start 1, d 2 and c 4, the closed row is A D E F, w is 2,
      // and the result is A D B C E F.
      int w = c < fi ? c : c - d;
      for (int i = ri; i >= w + d; --i) dsl::Move(a, i, i - d);  // open it at the target
      for (int j = 0; j < d; ++j) dsl::Store(a, w + j, block.data() + z * static_cast<size_t>(j));
    }
    Trace(false, "DslExchgData(%p, \"%s\", %p, %d, %d)", P(h), a.f->name, P(subs), c, d);
    return 1;
  } catch (...) {
    return 0;
  }
}

// Filters a list of element numbers by matching the key member, as text, against the pattern. The
// hits are brought to the front of the list and *count becomes their number; the record is not
// changed. Failures found by the checks leave *count as it was.
PAXMERE_EXPORT int DslSelectData(DslHandle* h, const char* name, const int32_t* subs, int32_t* index,
                                 int* count, DslSortKey* key, const char* pattern) {
  try {
    if (!h || !dsl::Live(h) || !h->data || !index || !count || !key) return 0;
    const char* kname = key->member ? key->member : "";
    const char* pat = pattern ? pattern : "";
    Array a;
    switch (dsl::OpenArray(h, name, subs, &a)) {
      case Lookup::kNoField:
        Trace(true, "DslSelectData(%p, <\"%s\">, %p, %p, %d, \"%s\", \"%s\") ... no field name", P(h), name ? name : "", P(subs), P(index), *count, kname, pat);
        return 0;
      case Lookup::kNoArray:
        Trace(true, "DslSelectData(%p, <\"%s\">, %p, %p, %d, \"%s\", \"%s\") ... no array field", P(h), a.f->name, P(subs), P(index), *count, kname, pat);
        return 0;
      case Lookup::kBadSubscripts:
        Trace(true, "DslSelectData(%p, \"%s\", <%p>, %p, %d, \"%s\", \"%s\") ... out of dimension range", P(h), a.f->name, P(subs), P(index), *count, kname, pat);
        return 0;
      case Lookup::kOk: break;
    }
    dsl::KeyFault fault = dsl::CompleteKey(h, a.f, key);
    if (fault != dsl::KeyFault::kNone) {
      Trace(true, "DslSelectData(%p, \"%s\", %p, %p, %d, <\"%s\">, \"%s\") ... %s", P(h), a.f->name, P(subs), P(index), *count, kname, pat, dsl::KeyFaultText(fault));
      return 0;
    }
    dsl::Field* m = dsl::FindField(h, key->member);
    // The list is read from index[start], not index[0], so it must reach that far. An incoming
    // *count limits the entries only when it is above 0 and smaller than the range; otherwise the
    // range up to the last element is used.
    int s = a.start, n = a.last - s + 1;
    if (*count > 0 && *count < n) n = *count;
    std::string want(pat, static_cast<size_t>(dsl::StrLenZ(pat, INT_MAX)));
    // One buffer, sized for a single converted value of the member, serves every entry.
    std::vector<char> text(dsl::ConvertedSize(m->shape, dsl::kString, 1));
    int matched = 0;
    for (int j = 0; j < n; ++j) {
      int32_t e = index[s + j];
      if (e < 0 || e > a.last) continue;  // not an element of this array: nothing to read
      const unsigned char* v = a.data(e) + key->offset;
      if (!dsl::ConvertData(m->shape, dsl::kString, text.data(), m->type, v, 1, dsl::kRead, nullptr,
                            static_cast<size_t>(key->size)))
        continue;
      text[static_cast<size_t>(dsl::StrLenZ(text.data(), static_cast<int>(strlen(text.data()))))] = 0;
      if (Like(want.c_str(), text.data()) == 1) {
        // Hits keep their order, but the others may change theirs. If 7 and 9 match in 4, 7, 2, 9,
        // the list becomes 7, 4, 2, 9 and then 7, 9, 2, 4, with a count of 2.
        std::swap(index[s + j], index[s + matched]);
        ++matched;
      }
    }
    *count = matched;
    Trace(false, "DslSelectData(%p, \"%s\", %p, %p, %d, \"%s\", \"%s\")", P(h), a.f->name, P(subs), P(index), n, kname, pat);
    return 1;
  } catch (...) {
    return 0;
  }
}

// With an index list, sorts the element numbers in it and leaves the record alone; without one,
// rearranges the elements themselves.
PAXMERE_EXPORT int DslSortData(DslHandle* h, const char* name, const int32_t* subs, int32_t* index,
                               int count, DslSortKey* keys, int key_count) {
  try {
    if (!h || !dsl::Live(h) || !h->data) return 0;
    Array a;
    switch (dsl::OpenArray(h, name, subs, &a)) {
      case Lookup::kNoField:
        Trace(true, "DslSortData(%p, <\"%s\">, %p, %p, %d, %p, %d) ... no field name", P(h), name ? name : "", P(subs), P(index), count, P(keys), key_count);
        return 0;
      case Lookup::kNoArray:
        Trace(true, "DslSortData(%p, <\"%s\">, %p, %p, %d, %p, %d) ... no array field", P(h), a.f->name, P(subs), P(index), count, P(keys), key_count);
        return 0;
      case Lookup::kBadSubscripts:
        Trace(true, "DslSortData(%p, \"%s\", <%p>, %p, %d, %p, %d) ... out of dimension range", P(h), a.f->name, P(subs), P(index), count, P(keys), key_count);
        return 0;
      case Lookup::kOk: break;
    }
    // No keys is a valid call: every comparison then ties.
    if (!keys || key_count < 0) key_count = 0;
    for (int k = 0; k < key_count; ++k) {
      dsl::KeyFault fault = dsl::CompleteKey(h, a.f, &keys[k]);
      if (fault != dsl::KeyFault::kNone) {
        Trace(true, "DslSortData(%p, \"%s\", %p, %p, %d, <\"%s\">, <%d>) ... %s", P(h), a.f->name, P(subs), P(index), count, keys[k].member ? keys[k].member : "", k, dsl::KeyFaultText(fault));
        return 0;
      }
    }
    int s = a.start, n = a.last - s + 1;
    if (count > 0 && count < n) n = count;
    std::vector<int32_t> own;
    int32_t* order = index ? index + s : nullptr;
    if (order) {
      // The whole list is checked before sorting, since the comparison turns each number into an
      // address. One bad entry fails the call with the list still in its old order, whereas
      // DslSelectData passes over such entries.
      for (int j = 0; j < n; ++j)
        if (order[j] < 0 || order[j] > a.last) {  // not an element of this array
          Trace(true, "DslSortData(%p, \"%s\", %p, %p, %d, %p, %d) ... sort error", P(h), a.f->name, P(subs), P(index), n, P(keys), key_count);
          return 0;
        }
    } else {
      own.resize(static_cast<size_t>(n));
      std::iota(own.begin(), own.end(), s);
      order = own.data();
    }
    report::SortPositions(order, order + n, [&](int32_t x, int32_t y) {
      const unsigned char* px = a.data(x);
      const unsigned char* py = a.data(y);
      for (int k = 0; k < key_count; ++k) {
        const DslSortKey& key = keys[k];
        // The first key that differs decides; later keys only break ties, and a descending key
        // turns the sign.
        int c = report::CompareStored(key.type, key.size, px + key.offset, py + key.offset, dsl::StrCmpZ);
        if (c != 0) return key.descending ? -c : c;
      }
      return 0;
    });
    if (!index) {
      size_t z = static_cast<size_t>(a.f->element_size);
      // The writes below overwrite elements still needed as sources, so they read from a copy. The
      // copy begins at the start element, hence order[j] - s: with start 2 and order 4, 2, 3,
      // element 2 takes slot 2 of the copy, the old element 4.
      std::vector<unsigned char> copy(a.data(s), a.data(s) + z * static_cast<size_t>(n));
      for (int j = 0; j < n; ++j)
        dsl::Store(a, s + j, copy.data() + z * static_cast<size_t>(order[j] - s));
    }
    Trace(false, "DslSortData(%p, \"%s\", %p, %p, %d, %p, %d)", P(h), a.f->name, P(subs), P(index), n, P(keys), key_count);
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

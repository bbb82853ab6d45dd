// Storing and reading values: the one element writer that keeps the status bytes (bit 0 the
// value changed, bit 2 set/cleared flipped, bit 3 set by a write; bits 0 to 2 sticky), and
// DslSetData, DslGetData, DslClear and DslIsClrData over it.
#include <cstring>
#include <string>

#include "dsl_record.h"
#include "dsl_store.h"
#include "dsl_settings.h"
#include "platform/export.h"
#include "report/recordstore.h"
#include "report/startup.h"

namespace dsl {

// Writes n elements of f at the cursor and leaves the cursor behind them, so that consecutive
// fields continue where the last one stopped. A null source stores initial values. Returns the
// field after f and its members.
Field* StoreRun(Field* f, int n, Cursor& c) {
  if (f->type == kGroup) {
    // Set for good on this cursor: members of a group are laid out at fixed widths, so a short
    // string must not end the source.
    c.group_copy = true;
    Field* after = AfterMembers(f);
    for (int e = 0; e < n; ++e) {
      // Each group element walks the same member list again, with repeat + 1 elements per member.
      // A group moves neither cursor pointer itself; its members do.
      Field* m = f->next;
      while (m && m->level > f->level) m = StoreRun(m, m->repeat + 1, c);
    }
    return after;
  }
  size_t z = static_cast<size_t>(f->element_size);
  for (int e = 0; e < n; ++e) {
    int bits;
    bool diff;
    if (!c.src) {
      // The comparison has to come before the copy, or the changed bit could never be set.
      diff = z && memcmp(c.data, f->init.data(), z) != 0;
      if (z) memcpy(c.data, f->init.data(), z);
      bits = 0;
    } else if (f->type == kString) {
      const char* s = reinterpret_cast<const char*>(c.src);
      char* d = reinterpret_cast<char*>(c.data);
      diff = StrCmpZ(s, static_cast<int>(z), d, static_cast<int>(z)) != 0;
      StrCpyZ(d, static_cast<int>(z), s, static_cast<int>(z));
      // Outside a group copy the source is one running text, and a zero byte ends it. The source
      // then stays on an empty element, so the rest of the run is emptied: "ABCDEF" into three
      // 4-byte elements gives "ABCD", "EF" and "".
      if (!c.group_copy && memchr(c.src, 0, z)) {
        c.empty.assign(z, '\0');
        c.src = reinterpret_cast<const unsigned char*>(c.empty.data());
      } else if (c.src != reinterpret_cast<const unsigned char*>(c.empty.data())) {
        c.src += z;
      }
      bits = 8;
    } else {
      diff = z && memcmp(c.data, c.src, z) != 0;
      // memmove, because the source may overlap the element being written.
      if (z) memmove(c.data, c.src, z);
      c.src += z;
      bits = 8;
    }
    if (diff) bits |= 1;
    // From status 0, a write that changes the value gives 8 + 1, plus 4 for the flip of bit 3, so
    // 13. Resetting that element to a different initial value drops bit 3 and leaves 5.
    unsigned char old = *c.status;
    *c.status = static_cast<unsigned char>(bits | (((bits ^ old) & 8) ? 4 : 0) | (old & ~8));
    c.data += z;
    ++c.status;
  }
  return f->next;
}

// Members follow their group in the field list with a higher level. The stored link is used once
// the owner marks its members known; until then the list is walked to the first field at the
// group's level or above.
Field* AfterMembers(Field* f) {
  if (f->type != kGroup) return f->next;
  if (f->owner && f->owner->members_known) return f->after;
  Field* after = f->next;
  while (after && after->level > f->level) after = after->next;
  return after;
}

namespace {

// Checks n elements of f (a group: all its members' elements) against their initial values
// and returns the field after f and its members.
Field* CheckClear(Field* f, int n, const unsigned char*& data, bool& clear) {
  if (f->type == kGroup) {
    Field* after = AfterMembers(f);
    for (int e = 0; e < n; ++e) {
      Field* m = f->next;
      while (m && m->level > f->level) m = CheckClear(m, m->repeat + 1, data, clear);
    }
    return after;
  }
  size_t z = static_cast<size_t>(f->element_size);
  // No early exit on a difference: data must still pass over every element to stay in step with
  // the fields that follow.
  for (int e = 0; e < n; ++e, data += z)
    if (z && memcmp(data, f->init.data(), z) != 0) clear = false;
  return f->next;
}

// An integer field with decimals goes through the converter even when the caller's type is the
// same.
bool NeedsConversion(const Field* f, int type) {
  return type != f->type || (IsIntegerType(f->type) && f->decimals > 0);
}

const void* P(const void* p) { return p; }

}  // namespace
}  // namespace dsl

using dsl::Field;
using dsl::Trace;
using dsl::P;

extern "C" {

// Stores a run of values. Type -1 means the field's own type, and null data resets the run to its
// initial values.
PAXMERE_EXPORT int DslSetData(DslHandle* h, const char* name, const int32_t* subs, const void* data,
                              int type, int count) {
  if (!h || !dsl::Live(h) || !h->data) return 0;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslSetData(%p, <\"%s\">, %p, %p, %d, %d) ... no field name", P(h), name, P(subs), data, type, count);
    return 0;
  }
  int off, slot, n;
  if (!dsl::ElementRun(f, subs, count, &off, &slot, &n)) {
    Trace(true, "DslSetData(%p, \"%s\", <%p>, %p, %d, %d) ... out of dimension range", P(h), f->name, P(subs), data, type, count);
    return 0;
  }
  if (type == -1) type = f->type;
  // In check mode the caller must name the field's exact type; otherwise any type in the table is
  // taken and converted where needed.
  if ((dsl::StoreSettings().check_mode && type != f->type) || type < 0 || type >= dsl::kTypeCount) {
    Trace(true, "DslSetData(%p, \"%s\", %p, %p, <%d>, %d) ... data type mismatch", P(h), f->name, P(subs), data, type, count);
    return 0;
  }
  dsl::Cursor c{h->data + off, h->status + slot, static_cast<const unsigned char*>(data)};
  void* converted = nullptr;
  // Binary and group fields, and types up to kBinary, take the caller's bytes as they are, so that
  // data must already have the field's layout.
  if (data && type > dsl::kBinary && f->type != dsl::kGroup && f->type != dsl::kBinary &&
      dsl::NeedsConversion(f, type)) {
    dsl::ConvertStatus st;
    // The whole run is converted before the first element is stored, so a refused value leaves the
    // record untouched.
    converted = dsl::ConvertData(f->shape, f->type, nullptr, type, data, n, dsl::kWrite, &st);
    if (!converted) {
      // A value the field cannot hold is refused, never stored cut.
      Trace(true, "DslSetData(%p, \"%s\", %p, %p, %d, %d) ... %s", P(h), f->name, P(subs), data, type, n,
            st == dsl::ConvertStatus::kOverflow ? "data overflow" : "memory allocate error");
      return 0;
    }
    c.src = static_cast<const unsigned char*>(converted);
  }
  dsl::StoreRun(f, n, c);
  dsl::FreeData(converted);
  Trace(false, "DslSetData(%p, \"%s\", %p, %p, %d, %d)", P(h), f->name, P(subs), data, type, n);
  return 1;
}

// Reads a run of values into dst, or into a buffer from the converter when dst is null, and
// returns where they are; null means failure.
PAXMERE_EXPORT void* DslGetData(DslHandle* h, const char* name, const int32_t* subs, void* dst, int type,
                                int count) {
  if (!h || !dsl::Live(h) || !h->data) return nullptr;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslGetData(%p, <\"%s\">, %p, %p, %d, %d) ... no field name", P(h), name, P(subs), dst, type, count);
    return nullptr;
  }
  int off, slot, n;
  if (!dsl::ElementRun(f, subs, count, &off, &slot, &n)) {
    Trace(true, "DslGetData(%p, \"%s\", <%p>, %p, %d, %d) ... out of dimension range", P(h), f->name, P(subs), dst, type, count);
    return nullptr;
  }
  if (type == -1) type = f->type;
  if ((dsl::StoreSettings().check_mode && type != f->type) || type < 0 || type >= dsl::kTypeCount) {
    Trace(true, "DslGetData(%p, \"%s\", %p, %p, <%d>, %d) ... data type mismatch", P(h), f->name, P(subs), dst, type, count);
    return nullptr;
  }
  void* out;
  if (!dst || dsl::NeedsConversion(f, type)) {
    dsl::ConvertStatus st;
    out = dsl::ConvertData(f->shape, type, dst, f->type, h->data + off, n, dsl::kRead, &st,
                           static_cast<size_t>(n) * static_cast<size_t>(f->element_size));
    if (!out) {
      Trace(true, "DslGetData(%p, \"%s\", %p, %p, %d, %d) ... %s", P(h), f->name, P(subs), dst, type, n,
            st == dsl::ConvertStatus::kOverflow ? "data overflow" : "memory allocate error");
      return nullptr;
    }
  } else {
    size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(f->element_size);
    memcpy(dst, h->data + off, bytes);
    // Strings are copied at full width with one zero byte after the whole run, so dst needs one
    // byte more than the data: 3 elements of 10 bytes take 31.
    if (f->type == dsl::kString) static_cast<unsigned char*>(dst)[bytes] = 0;
    out = dst;
  }
  Trace(false, "DslGetData(%p, \"%s\", %p, %p, %d, %d)", P(h), f->name, P(subs), dst, type, n);
  return out;
}

// Puts every field back to its initial value; a nonzero reset also forgets the status and
// attribute bytes.
PAXMERE_EXPORT int DslClear(DslHandle* h, int reset) {
  if (!h || !dsl::Live(h) || !h->data) return 0;
  dsl::Cursor c{h->data, h->status, nullptr};
  dsl::StoreRun(h->root, h->root->repeat + 1, c);
  // This must follow the store, which itself sets status bits. Without reset, the status still
  // shows which values the clearing changed.
  if (reset) {
    if (h->slot_count) memset(h->status, 0, static_cast<size_t>(h->slot_count));
    if (h->attr) memset(h->attr, 0, static_cast<size_t>(h->slot_count) * static_cast<size_t>(h->atr_size));
  }
  Trace(false, "DslClear(%p, %d)", P(h), reset);
  return 1;
}

// Answers 1 when the run holds its initial values, judged by the data and not by the status bytes.
// A 0 means either a difference or a failed call.
PAXMERE_EXPORT int DslIsClrData(DslHandle* h, const char* name, const int32_t* subs, int count) {
  if (!h || !dsl::Live(h) || !h->data) return 0;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslIsClrData(%p, <\"%s\">, %p, %d) ... no field name", P(h), name, P(subs), count);
    return 0;
  }
  int off, slot, n;
  if (!dsl::ElementRun(f, subs, count, &off, &slot, &n)) {
    Trace(true, "DslIsClrData(%p, \"%s\", <%p>, %d) ... out of dimension range", P(h), f->name, P(subs), count);
    return 0;
  }
  const unsigned char* data = h->data + off;
  bool clear = true;
  dsl::CheckClear(f, n, data, clear);
  return clear ? 1 : 0;
}

}  // extern "C"

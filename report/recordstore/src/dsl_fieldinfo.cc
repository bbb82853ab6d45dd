// Field queries (structure of a built record) and the status and attribute bytes of its
// elements. Every subscript is checked before a byte is read or written.
#include <cstring>

#include "dsl_record.h"
#include "platform/export.h"
#include "report/recordstore.h"
#include "report/startup.h"

namespace dsl {
namespace {

// Gives the trace calls the void pointer that %p requires in a variable argument list.
const void* Sub(const int32_t* s) { return s; }

}  // namespace
}  // namespace dsl

using dsl::Field;
using dsl::Trace;

extern "C" {

PAXMERE_EXPORT int DslGetFieldInfo(DslHandle* h, const char* name, DslFieldInfo* out) {
  if (!h || !dsl::Live(h) || !out) return 0;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslGetFieldInfo(%p, <\"%s\">, %p) ... no field name", static_cast<void*>(h), name, static_cast<void*>(out));
    return 0;
  }
  memset(out, 0, sizeof *out);
  // A pointer to the record's own name, not a copy, so it must not be used after the record is
  // destroyed.
  out->identity = f->name;
  out->level = f->level;
  out->repeat = f->repeat;
  out->type = f->type;
  out->dsplen = f->dsplen;
  out->decimals = f->decimals;
  out->flag = f->flag;
  out->element_size = f->element_size;
  out->slots_per_element = f->slots_per_element;
  out->dim_count = f->dim_count;
  // Each dimension is reported as the repeat of the field that causes it. A repeat of 4 means five
  // elements, as the slot arithmetic in DslGetChanged shows.
  for (int i = 0; i < f->dim_count; ++i) out->dims[i] = f->dims[i]->repeat;
  Trace(false, "DslGetFieldInfo(%p, \"%s\", %p)", static_cast<void*>(h), name ? name : "", static_cast<void*>(out));
  return 1;
}

// Gives the distance in bytes from the start of a group element to a member element inside it.
// subs[0] is the number of subscripts and the subscripts follow it; null means none.
PAXMERE_EXPORT int DslGetFieldOffset(DslHandle* h, const char* group, const char* member,
                                     const int32_t* subs, int* offset) {
  if (!h || !dsl::Live(h) || !offset) return 0;
  Field* g = dsl::FindField(h, group);
  if (!g) {
    Trace(true, "DslGetFieldOffset(%p, <\"%s\">, \"%s\", %p, %p) .. no field name", static_cast<void*>(h), group, member ? member : "", dsl::Sub(subs), static_cast<void*>(offset));
    return 0;
  }
  Field* m = dsl::FindField(h, member);
  if (!m) {
    Trace(true, "DslGetFieldOffset(%p, \"%s\", <\"%s\">, %p, %p) ... no field name", static_cast<void*>(h), g->name, member ? member : "", dsl::Sub(subs), static_cast<void*>(offset));
    return 0;
  }
  // Membership is judged by position: the member's first byte must lie within the group's first
  // element. This accepts members at any depth.
  if (m->data_offset < g->data_offset || m->data_offset >= g->data_offset + g->element_size) {
    Trace(true, "DslGetFieldOffset(%p, \"%s\", <\"%s\">, %p, %p) ... no member field", static_cast<void*>(h), g->name, m->name, dsl::Sub(subs), static_cast<void*>(offset));
    return 0;
  }
  int moff, mslot, goff, gslot;
  if (!dsl::ElementAddress(m, subs, &moff, &mslot)) {
    Trace(true, "DslGetFieldOffset(%p, \"%s\", <\"%s\">, <%p>, %p) ... out of dimension range", static_cast<void*>(h), g->name, m->name, dsl::Sub(subs), static_cast<void*>(offset));
    return 0;
  }
  int32_t cut[1 + dsl::kMaxDims] = {};
  int k = subs ? subs[0] : 0;
  // The group has fewer dimensions than a member that repeats inside it, so only the leading
  // subscripts apply to it. With a group of one dimension and subs {2, 3, 1}, the member uses 3
  // and 1 while cut becomes {1, 3}, which picks the group element holding that member.
  if (k > g->dim_count) k = g->dim_count;
  cut[0] = k;
  for (int i = 0; i < k; ++i) cut[1 + i] = subs[1 + i];
  if (!dsl::ElementAddress(g, cut, &goff, &gslot)) {
    Trace(true, "DslGetFieldOffset(%p, <\"%s\">, \"%s\", <%p>, %p) ... out of dimension range", static_cast<void*>(h), g->name, m->name, dsl::Sub(subs), static_cast<void*>(offset));
    return 0;
  }
  *offset = moff - goff;
  return 1;
}

// Returns the number of names and writes them only if out is given. Call it with a null out first
// to learn the size, since the array's capacity is not passed in. A field that is not a group
// yields just itself.
PAXMERE_EXPORT int DslEnumFields(DslHandle* h, const char* name, const char** out) {
  if (!h || !dsl::Live(h)) return 0;
  Field* f = dsl::FindField(h, name);
  if (!f) return 0;
  int n = 0;
  if (f->type != DSL_GROUP) {
    if (out) out[0] = f->name;
    n = 1;
  } else {
    // The fields form one flat list with members right after their group, so the first level not
    // deeper than the group's ends it. For levels 1, 2, 3, 2, 1 the first field yields three
    // names, nested ones included.
    for (Field* m = f->next; m && m->level > f->level; m = m->next) {
      if (out) out[n] = m->name;
      ++n;
    }
  }
  Trace(false, "DslEnumFields(%p, \"%s\", \"%p\") = %d", static_cast<void*>(h), name ? name : "", static_cast<void*>(out), n);
  return n;
}

// Null stands both for an unknown field and for one without a parent; the trace line is the same
// for both.
PAXMERE_EXPORT const char* DslGetParent(DslHandle* h, const char* name) {
  if (!h || !dsl::Live(h)) return nullptr;
  Field* f = dsl::FindField(h, name);
  const char* parent = f && f->parent ? f->parent->name : nullptr;
  if (parent) Trace(false, "DslGetParent(%p, \"%s\") = \"%s\"", static_cast<void*>(h), name ? name : "", parent);
  else Trace(true, "DslGetParent(%p, \"%s\") = (null)", static_cast<void*>(h), name ? name : "");
  return parent;
}

PAXMERE_EXPORT int DslIsGroup(DslHandle* h, const char* group, const char* member) {
  if (!h || !dsl::Live(h)) return 0;
  Field* g = dsl::FindField(h, group);
  if (!g) {
    Trace(true, "DslIsGroup(%p, <\"%s\">, \"%s\") .. no field name", static_cast<void*>(h), group, member ? member : "");
    return 0;
  }
  Field* m = dsl::FindField(h, member);
  if (!m) {
    Trace(true, "DslIsGroup(%p, \"%s\", <\"%s\">) ... no field name", static_cast<void*>(h), g->name, member ? member : "");
    return 0;
  }
  // The same position test as in DslGetFieldOffset. For a group at 40 with elements of 20 bytes,
  // offsets 40 to 59 are inside and 60 is not.
  bool in = m->data_offset >= g->data_offset && m->data_offset < g->data_offset + g->element_size;
  Trace(false, "DslIsGroup(%p, \"%s\", \"%s\") = %s", static_cast<void*>(h), g->name, m->name, in ? "TRUE" : "FALSE");
  return in ? 1 : 0;
}

// Combines the status bytes of all slots in the run with OR, so a bit is set if any slot has it: 2
// and 8 give 10.
PAXMERE_EXPORT int DslGetStatus(DslHandle* h, const char* name, const int32_t* subs, int* status, int count) {
  if (!h || !dsl::Live(h) || !h->status) return 0;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslGetStatus(%p, <\"%s\">, %p, %d) ... no field name", static_cast<void*>(h), name, dsl::Sub(subs), count);
    return 0;
  }
  int off, slot, n;
  if (!dsl::ElementRun(f, subs, count, &off, &slot, &n)) {
    Trace(true, "DslGetStatus(%p, \"%s\", <%p>, %d) ... out of dimension range", static_cast<void*>(h), f->name, dsl::Sub(subs), count);
    return 0;
  }
  int bytes = n * f->slots_per_element, v = 0;
  // Stops early at 15, when the four low bits are all set.
  for (int i = 0; i < bytes && v != 15; ++i) v |= h->status[slot + i];
  if (status) *status = v;
  Trace(false, "DslGetStatus(%p, \"%s\", %p, %d) = %d", static_cast<void*>(h), f->name, dsl::Sub(subs), n, v);
  return 1;
}

PAXMERE_EXPORT int DslSetStatus(DslHandle* h, const char* name, const int32_t* subs, int value, int count) {
  if (!h || !dsl::Live(h) || !h->status) return 0;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslSetStatus(%p, <\"%s\">, %p, %d, %d) ... no field name", static_cast<void*>(h), name, dsl::Sub(subs), value, count);
    return 0;
  }
  int off, slot, n;
  if (!dsl::ElementRun(f, subs, count, &off, &slot, &n)) {
    Trace(true, "DslSetStatus(%p, \"%s\", <%p>, %d, %d) ... out of dimension range", static_cast<void*>(h), f->name, dsl::Sub(subs), value, count);
    return 0;
  }
  for (int i = 0; i < n * f->slots_per_element; ++i) {
    unsigned char& b = h->status[slot + i];
    // Below 256, bit 8 of the old status survives: with 10 stored, a value of 0 leaves 8 and a
    // value of 1 gives 9. From 256 up, the low byte replaces everything, so 256 clears the status
    // completely.
    b = value < 256 ? static_cast<unsigned char>(value | (b & 8)) : static_cast<unsigned char>(value & 0xFF);
  }
  Trace(false, "DslSetStatus(%p, \"%s\", %p, %d, %d)", static_cast<void*>(h), f->name, dsl::Sub(subs), value, count);
  return 1;
}

PAXMERE_EXPORT void* DslGetAttribute(DslHandle* h, const char* name, const int32_t* subs, void* dst, int count) {
  if (!h || !dsl::Live(h) || !h->attr) return nullptr;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslGetAttribute(%p, <\"%s\">, %p, %p, %d) ... no field name", static_cast<void*>(h), name, dsl::Sub(subs), dst, count);
    return nullptr;
  }
  int off, slot, n;
  if (!dsl::ElementRun(f, subs, count, &off, &slot, &n)) {
    Trace(true, "DslGetAttribute(%p, \"%s\", <%p>, %p, %d) ... out of dimension range", static_cast<void*>(h), f->name, dsl::Sub(subs), dst, count);
    return nullptr;
  }
  // Each slot has atr_size bytes, stored one after another. Three elements of 2 slots with 4 bytes
  // each need 24 bytes, and a buffer passed in dst must hold that many.
  size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(f->slots_per_element) * static_cast<size_t>(h->atr_size);
  void* out = dst ? dst : dsl::TempAlloc(bytes);
  if (!out) {
    Trace(true, "DslGetAttribute(%p, \"%s\", %p, %p, %d) ... memory allocate error", static_cast<void*>(h), f->name, dsl::Sub(subs), dst, count);
    return nullptr;
  }
  memcpy(out, h->attr + static_cast<size_t>(slot) * static_cast<size_t>(h->atr_size), bytes);
  Trace(false, "DslGetAttribute(%p, \"%s\", %p, %p, %d)", static_cast<void*>(h), f->name, dsl::Sub(subs), dst, count);
  return out;
}

// Writes the same atr_size bytes to every slot of the run; bytes points at one attribute, not at
// an array of them. Null writes zeros.
PAXMERE_EXPORT int DslSetAttribute(DslHandle* h, const char* name, const int32_t* subs, const void* bytes, int count) {
  if (!h || !dsl::Live(h) || !h->attr) return 0;
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslSetAttribute(%p, <\"%s\">, %p, %p, %d) ... no field name", static_cast<void*>(h), name, dsl::Sub(subs), bytes, count);
    return 0;
  }
  int off, slot, n;
  if (!dsl::ElementRun(f, subs, count, &off, &slot, &n)) {
    Trace(true, "DslSetAttribute(%p, \"%s\", <%p>, %p, %d) ... out of dimension range", static_cast<void*>(h), f->name, dsl::Sub(subs), bytes, count);
    return 0;
  }
  size_t size = static_cast<size_t>(h->atr_size);
  std::vector<unsigned char> zero(size, 0);
  const unsigned char* src = bytes ? static_cast<const unsigned char*>(bytes) : zero.data();
  for (int i = 0; i < n * f->slots_per_element; ++i) {
    unsigned char* a = h->attr + static_cast<size_t>(slot + i) * size;
    // Only a slot whose attribute really differs gets bit 2 in its status, so writing an equal
    // value does not make DslGetChanged report it.
    if (memcmp(a, src, size) != 0) {
      memcpy(a, src, size);
      h->status[slot + i] |= 2;
    }
  }
  Trace(false, "DslSetAttribute(%p, \"%s\", %p, %p, %d)", static_cast<void*>(h), f->name, dsl::Sub(subs), bytes, count);
  return 1;
}

// Reports the first slot with a change bit and clears those bits, so repeated calls step through
// all changes until null is returned. subs, if given, must have room for the count and kMaxDims
// subscripts.
PAXMERE_EXPORT const char* DslGetChanged(DslHandle* h, int32_t* subs, int* status) {
  if (!h || !dsl::Live(h) || !h->status) return nullptr;
  int slot = -1;
  for (int i = 0; i < h->slot_count; ++i)
    if (h->status[i] & 7) {
      slot = i;
      break;
    }
  if (slot < 0) {
    Trace(false, "DslGetChanged(%p, %p, %p) = (null)", static_cast<void*>(h), static_cast<void*>(subs), static_cast<void*>(status));
    return nullptr;
  }
  if (status) *status = h->status[slot];
  // Keeps bit 8, which is not among the bits searched for above. The caller's copy is taken on the
  // line before, since the change bits are lost here.
  h->status[slot] &= 8;
  int count = 0, base = 0;
  Field* found = nullptr;
  Field* f = h->root;
  while (f) {
    // From here the slot number is turned back into a field and its subscripts, going down from
    // the root. base is the first slot of the field or group element being looked at.
    int covers = (f->repeat + 1) * f->slots_per_element;
    if (slot >= base + covers) {  // skip the field with all its members
      base += covers;
      Field* m = f->next;
      while (m && m->level > f->level) m = m->next;
      f = m;
      continue;
    }
    if (f->repeat != 0 && f->slots_per_element > 0) {
      // Example: base 10, repeat 4 and 2 slots per element cover slots 10 to 19. Slot 17 gives
      // index 3 and moves base to 16, where the chosen element begins. If this is a group, its
      // members are then measured from 16.
      int idx = (slot - base) / f->slots_per_element;
      if (subs && count < dsl::kMaxDims) subs[1 + count] = idx;
      // Counted even when subs is null or full; the number stored in subs[0] is limited to
      // kMaxDims below. Fields with repeat 0 add no subscript.
      ++count;
      base += idx * f->slots_per_element;
    }
    if (f->type != DSL_GROUP) {
      found = f;
      break;
    }
    f = f->next;  // enter the group
  }
  if (subs) subs[0] = count < dsl::kMaxDims ? count : dsl::kMaxDims;
  const char* name = found ? found->name : nullptr;
  Trace(false, "DslGetChanged(%p, %p, %p) = \"%s\"", static_cast<void*>(h), static_cast<void*>(subs), static_cast<void*>(status), name ? name : "");
  return name;
}

}  // extern "C"

// Moving and comparing values between fields and records: DslMoveTo (raw when the two fields
// have the same shape, by conversion into an elementary field, by member names into a
// group), DslCompare and DslCmpData.
//
// Invariants: both element runs are addressed and checked before a byte moves; the source run
// is copied aside first, so a move inside one record never reads what it already overwrote;
// every store goes through the element writer, so the status bytes show what changed.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dsl_record.h"
#include "dsl_store.h"
#include "platform/export.h"
#include "report/recordstore.h"

namespace dsl {
namespace {

const void* P(const void* p) { return p; }

int PairOf(int type) { return (type - kSmall) / 2; }  // SMALL/USMALL, SHORT/USHORT, LONG/ULONG

bool Compatible(const Field* a, const Field* b, bool for_move) {
  switch (a->type) {
    case kGroup:
    case kBinary: return a->type == b->type && a->element_size == b->element_size;
    case kString: return b->type == kString && (!for_move || a->element_size == b->element_size);
    case kFloat:
    case kDouble:
    case kExtend: return a->type == b->type;
    default:
      return IsIntegerType(b->type) && PairOf(a->type) == PairOf(b->type) &&
             a->shape.scale == b->shape.scale;
  }
}

int Depth(const Field* f, const Field* top) {
  int d = 0;
  for (; f && f != top; f = f->parent) ++d;
  return d;
}

// The two fields have the same shape: compatible tops and, for groups, members that pair up
// one to one (same nesting, repeat and size, and with names the same name).
bool ExactMatch(const Field* a, const Field* b, bool names) {
  if (a == b) return true;  // one field of one record (a move between occurrences)
  if (!Compatible(a, b, names)) return false;
  if (a->type != kGroup) return true;
  const Field* ma = a->next;
  const Field* mb = b->next;
  for (;;) {
    bool ina = ma && ma->level > a->level, inb = mb && mb->level > b->level;
    if (!ina || !inb) return ina == inb;
    if (!Compatible(ma, mb, true) || ma->repeat != mb->repeat ||
        ma->element_size != mb->element_size || Depth(ma, a) != Depth(mb, b) ||
        (names && strcmp(ma->name, mb->name) != 0))
      return false;
    ma = ma->next;
    mb = mb->next;
  }
}

// n elements of the elementary field d, stored from n elements of s by conversion.
bool ConvertMove(const Field* s, const unsigned char* src, Field* d, Cursor& c, int n) {
  if (s->type == kGroup) return false;
  size_t sz = static_cast<size_t>(s->element_size), dz = static_cast<size_t>(d->element_size);
  std::vector<unsigned char> out(dz * static_cast<size_t>(n));
  bool raw = false;
  switch (d->type) {
    case kBinary:
      if (s->type != kBinary || sz != dz) return false;
      raw = true;
      break;
    case kString:
      if (s->type == kBinary) return false;
      if (s->type == kString) {
        if (sz == dz) {
          raw = true;
          break;
        }
        memset(out.data(), FillByte(), out.size());
        for (int i = 0; i < n; ++i)
          memcpy(out.data() + dz * i, src + sz * i, std::min(sz, dz));
        break;
      }
      // A number as its text, right-aligned: a longer text keeps its last characters.
      // Blanks lead a shorter one (a zero fill would make the number an empty text).
      for (int i = 0; i < n; ++i) {
        std::vector<char> text(ConvertedSize(s->shape, kString, 1));
        if (!ConvertData(s->shape, kString, text.data(), s->type, src + sz * i, 1, kRead)) return false;
        size_t len = strlen(text.data());
        unsigned char* o = out.data() + dz * i;
        if (len >= dz) {
          memcpy(o, text.data() + (len - dz), dz);
        } else {
          memset(o, FillByte() ? FillByte() : ' ', dz - len);
          memcpy(o + (dz - len), text.data(), len);
        }
      }
      break;
    case kFloat:
    case kDouble:
    case kExtend:
      if (s->type == kBinary) return false;
      if (s->type == d->type) {
        raw = true;
        break;
      }
      if (!ConvertData(s->shape, d->type, out.data(), s->type, src, n, kRead, nullptr,
                       sz * static_cast<size_t>(n)))
        return false;
      break;
    default:  // the integer types
      if (s->type == kBinary) return false;
      if (IsIntegerType(s->type) && PairOf(s->type) == PairOf(d->type) && s->shape.scale == d->shape.scale) {
        raw = true;
        break;
      }
      for (int i = 0; i < n; ++i) {
        double v;
        if (!ConvertData(s->shape, kDouble, &v, s->type, src + sz * i, 1, kRead, nullptr, sz) ||
            !ConvertData(d->shape, d->type, out.data() + dz * i, kDouble, &v, 1, kWrite))
          return false;
      }
  }
  if (raw) memcpy(out.data(), src, out.size());
  c.src = out.data();
  c.group_copy = true;
  StoreRun(d, n, c);
  return true;
}

struct Side {
  DslHandle* h;
  Field* f;
  int offset, slot;
};

// A member of the destination group found in the source group: a field of that name inside
// sg with no array group between it and sg (so its place follows from its offset).
Field* SourceMember(DslHandle* sh, Field* sg, const char* name) {
  Field* m = FindField(sh, name);
  if (!m || m == sg) return nullptr;
  for (Field* p = m->parent; p; p = p->parent) {
    if (p == sg) return m;
    if (p->repeat != 0) return nullptr;
  }
  return nullptr;
}

// Moves the members of one element of the destination group dg (at doff, dslot) from one
// element of the source group sg (at soff). -1 when a conversion failed, else the number of
// members moved.
int MoveMembers(DslHandle* sh, Field* sg, int soff, DslHandle* dh, Field* dg, int doff, int dslot) {
  int moved = 0;
  for (Field* m = dg->next; m && m->level > dg->level;) {
    if (m->type == kGroup && m->repeat == 0) {  // its members are visited instead
      m = m->next;
      continue;
    }
    Field* s = SourceMember(sh, sg, m->name);
    if (!s) {
      m = AfterMembers(m);
      continue;
    }
    int n = std::min(s->repeat, m->repeat) + 1;
    int so = soff + s->data_offset - sg->data_offset;
    int mo = doff + m->data_offset - dg->data_offset;
    int ms = dslot + m->first_slot - dg->first_slot;
    if (m->type == kGroup) {
      for (int e = 0; e < n; ++e) {
        int r = MoveMembers(sh, s, so + e * s->element_size, dh, m, mo + e * m->element_size,
                            ms + e * m->slots_per_element);
        if (r < 0) return -1;
        moved += r;
        if (r == 0) break;
      }
    } else {
      std::vector<unsigned char> copy(sh->data + so, sh->data + so + static_cast<size_t>(s->element_size) * n);
      Cursor c{dh->data + mo, dh->status + ms, nullptr};
      if (!ConvertMove(s, copy.data(), m, c, n)) return -1;
      ++moved;
    }
    m = AfterMembers(m);
  }
  return moved;
}

// Looks a field up and addresses its run; 0 no field, -1 bad subscripts, 1 found.
int Address(DslHandle* h, const char* name, const int32_t* subs, Side* side, int* n) {
  side->h = h;
  side->f = FindField(h, name);
  if (!side->f) return 0;
  return ElementRun(side->f, subs, 0, &side->offset, &side->slot, n) ? 1 : -1;
}

bool Usable(DslHandle* h) { return h && Live(h) && h->data; }

}  // namespace
}  // namespace dsl

using dsl::Field;
using dsl::P;
using dsl::Trace;

extern "C" {

PAXMERE_EXPORT int DslMoveTo(DslHandle* sh, const char* sname, const int32_t* ssubs, DslHandle* dh,
                             const char* dname, const int32_t* dsubs, int count) {
  try {
    if (!dsl::Usable(sh) || !dsl::Usable(dh)) return 0;
    dsl::Side s, d;
    int ns = 0, nd = 0;
    int rs = dsl::Address(sh, sname, ssubs, &s, &ns);
    if (rs == 0) {
      Trace(true, "DslMoveTo(%p, <\"%s\">, %p, %p, \"%s\", %p, %d) ... no field name", P(sh), sname ? sname : "", P(ssubs), P(dh), dname ? dname : "", P(dsubs), count);
      return 0;
    }
    int rd = dsl::Address(dh, dname, dsubs, &d, &nd);
    if (rd == 0) {
      Trace(true, "DslMoveTo(%p, \"%s\", %p, %p, <\"%s\">, %p, %d) ... no field name", P(sh), s.f->name, P(ssubs), P(dh), dname ? dname : "", P(dsubs), count);
      return 0;
    }
    if (rs < 0 || rd < 0) return 0;
    int n = std::min(ns, nd);
    if (count > 0) n = std::min(n, count);
    bool moved = false;
    // The source run is copied aside: source and destination may be one record.
    size_t bytes = static_cast<size_t>(s.f->element_size) * static_cast<size_t>(n);
    std::vector<unsigned char> copy(sh->data + s.offset, sh->data + s.offset + bytes);
    dsl::Cursor c{dh->data + d.offset, dh->status + d.slot, copy.data()};
    if (dsl::ExactMatch(s.f, d.f, true)) {
      // Elements are taken one by one: a terminated text empties only its own element.
      c.group_copy = true;
      dsl::StoreRun(d.f, n, c);
      moved = n > 0;
    } else if (d.f->type != dsl::kGroup) {
      moved = dsl::ConvertMove(s.f, copy.data(), d.f, c, n);
    } else {
      for (int e = 0; e < n; ++e) {
        int r = dsl::MoveMembers(sh, s.f, s.offset + e * s.f->element_size, dh, d.f,
                                 d.offset + e * d.f->element_size, d.slot + e * d.f->slots_per_element);
        if (r < 0) {
          moved = false;
          break;
        }
        if (r > 0) moved = true;
        if (r == 0 && e == 0) break;
      }
    }
    Trace(!moved, "DslMoveTo(%p, \"%s\", %p, %p, \"%s\", %p, %d)", P(sh), s.f->name, P(ssubs), P(dh), d.f->name, P(dsubs), n);
    return moved ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DslCompare(DslHandle* ha, const char* na, const int32_t* sa, DslHandle* hb,
                              const char* nb, const int32_t* sb, int count, int* result) {
  if (!dsl::Usable(ha) || !dsl::Usable(hb) || !result) return 0;
  dsl::Side a, b;
  int ra_n = 0, rb_n = 0;
  int ra = dsl::Address(ha, na, sa, &a, &ra_n);
  if (ra == 0) {
    Trace(true, "DslCompare(%p, <\"%s\">, %p, %p, \"%s\", %p, %d) ... no field name", P(ha), na ? na : "", P(sa), P(hb), nb ? nb : "", P(sb), count);
    return 0;
  }
  int rb = dsl::Address(hb, nb, sb, &b, &rb_n);
  if (rb == 0) {
    Trace(true, "DslCompare(%p, \"%s\", %p, %p, <\"%s\">, %p, %d) ... no field name", P(ha), a.f->name, P(sa), P(hb), nb ? nb : "", P(sb), count);
    return 0;
  }
  if (ra < 0 || rb < 0) return 0;
  int n = std::min(ra_n, rb_n);
  if (count > 0) n = std::min(n, count);
  if (!dsl::ExactMatch(a.f, b.f, false)) {
    Trace(true, "DslCompare(%p, \"%s\", %p, %p, <\"%s\">, %p, %d) ... mismatch data type", P(ha), a.f->name, P(sa), P(hb), b.f->name, P(sb), n);
    return 0;
  }
  const unsigned char* pa = ha->data + a.offset;
  const unsigned char* pb = hb->data + b.offset;
  int za = a.f->element_size, zb = b.f->element_size;
  int r = 0;
  if (za == zb) {
    size_t bytes = static_cast<size_t>(za) * static_cast<size_t>(n);
    int c = bytes ? memcmp(pa, pb, bytes) : 0;
    r = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    for (int i = 0; i < n && r == 0; ++i)
      r = dsl::StrCmpZ(reinterpret_cast<const char*>(pa + za * i), za,
                       reinterpret_cast<const char*>(pb + zb * i), zb);
  }
  *result = r;
  Trace(false, "DslCompare(%p, \"%s\", %p, %p, \"%s\", %p, %d) = %d", P(ha), a.f->name, P(sa), P(hb), b.f->name, P(sb), n, r);
  return 1;
}

PAXMERE_EXPORT int DslCmpData(DslHandle* h, const char* name, const int32_t* subs, const char* text,
                              int* result) {
  if (!dsl::Usable(h) || !result) return 0;
  const char* shown = text ? text : "";
  Field* f = dsl::FindField(h, name);
  if (!f) {
    Trace(true, "DslCmpData(%p, <\"%s\">, %p, \"%s\") ... no field name", P(h), name ? name : "", P(subs), shown);
    return 0;
  }
  if (f->type != dsl::kString) {
    Trace(true, "DslCmpData(%p, <\"%s\">, %p, \"%s\") ... no string type field", P(h), f->name, P(subs), shown);
    return 0;
  }
  int off, slot;
  if (!dsl::ElementAddress(f, subs, &off, &slot)) {
    Trace(true, "DslCmpData(%p, \"%s\", <%p>, \"%s\") ... out of dimension range", P(h), f->name, P(subs), shown);
    return 0;
  }
  *result = dsl::StrCmpZ(reinterpret_cast<const char*>(h->data + off), f->element_size, shown, INT_MAX);
  Trace(false, "DslCmpData(%p, \"%s\", %p, \"%s\") = %d", P(h), f->name, P(subs), shown, *result);
  return 1;
}

}  // extern "C"

// Record handles: creation, fields, the layout of the data and status areas, field lookup,
// element addresses, handles made from record definitions (kinds 0, 1 and 2), the lock of a
// shared block and the trace hook.
//
// Invariants: every subscript is checked against its dimension before a byte is touched; a
// kind-2 record joins a shared block only when the block's header states this record's exact
// layout (size, slots and a hash over the fields), so a block made for another definition is
// refused instead of read out of bounds.
#include "dsl_record.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsl_settings.h"
#include "platform/export.h"
#include "platform/sjis.h"
#include "report/loaders.h"
#include "report/recordstore.h"
#include "report/startup.h"

namespace dsl {

void CopyName(char* dst, const char* src) {
  memset(dst, 0, 20);
  if (!src) return;
  size_t n = plat::SjisCutLength(std::string_view(src, strnlen(src, 20)), 16);
  memcpy(dst, src, n);
}

namespace {

DslHandle* g_handles = nullptr;

// The bucket of a name (in-process only): one division per name, not one per character.
int Hash(const char* name) {
  uint32_t h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = (h ^ *p) * 16777619u;
  return static_cast<int>(h % kBuckets);
}

int SignificantBits(int n) {
  int b = 0;
  while (n > 0) ++b, n >>= 1;
  return b;
}

void FreeFields(DslHandle* h) {
  for (Field* f = h->root; f;) {
    Field* next = f->next;
    delete f;
    f = next;
  }
  h->root = h->last = nullptr;
}

void FreeAreas(DslHandle* h) {
  h->block.reset();
  h->local_data.clear();
  h->local_status.clear();
  h->local_attr.clear();
  h->data = h->status = h->attr = nullptr;
  h->sorted.clear();
  std::fill(std::begin(h->buckets), std::end(h->buckets), nullptr);
}

void Unlink(DslHandle* h) {
  for (DslHandle** link = &g_handles; *link; link = &(*link)->next)
    if (*link == h) {
      *link = h->next;
      return;
    }
}

void DestroyHandle(DslHandle* h) {
  Unlink(h);
  FreeAreas(h);
  FreeFields(h);
  memset(h->tag, 0, sizeof h->tag);
  delete h;
}

uint32_t LayoutHash(const DslHandle* h) {
  uint32_t x = 2166136261u;  // FNV-1a over the fields' layout
  auto mix = [&](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) x = (x ^ static_cast<const unsigned char*>(p)[i]) * 16777619u;
  };
  for (const Field* f = h->root; f; f = f->next) {
    mix(f->name, strlen(f->name));
    int v[6] = {f->level, f->repeat, f->type, f->dsplen, f->decimals, f->element_size};
    mix(v, sizeof v);
  }
  return x;
}

// Every element of f: its byte offset and status slot.
template <typename Fn>
void ForEachElement(const Field* f, Fn fn) {
  int idx[kMaxDims] = {};
  for (;;) {
    int off = f->data_offset, slot = f->first_slot;
    for (int i = 0; i < f->dim_count; ++i) {
      off += idx[i] * f->dims[i]->element_size;
      slot += idx[i] * f->dims[i]->slots_per_element;
    }
    fn(off, slot);
    int d = f->dim_count - 1;
    while (d >= 0 && idx[d] == f->dims[d]->repeat) idx[d--] = 0;
    if (d < 0) return;
    ++idx[d];
  }
}

// A display length past the record limit is refused before its initial value (one element)
// and the text buffer of its conversion (twice that for BINARY) are allocated.
bool ValidDef(const FLDDEF& d) {
  return d.type >= 0 && d.type < kTypeCount &&
         (d.type == kGroup || (d.dsplen > 0 && d.dsplen <= kMaxRecordBytes));
}

Field* NewField(DslHandle* h, const FLDDEF& d) {
  if (!ValidDef(d)) return nullptr;
  auto f = std::make_unique<Field>();
  CopyName(f->name, d.name);
  f->level = d.level < 1 ? 1 : d.level;
  f->repeat = d.repeat < 0 ? 0 : d.repeat;
  f->type = d.type;
  f->dsplen = d.dsplen;
  f->decimals = d.decimals;
  f->flag = d.flag;
  f->owner = h;
  f->shape = MakeShape(d.type, d.dsplen, d.decimals);
  int size = d.type == kGroup ? 0 : f->shape.element_size;
  f->init.assign(static_cast<size_t>(size), 0);
  if (d.type == kBinary && d.decimals < 0) {
    // A decimal number of numlib; a field too small to hold one is refused.
    int n = report::NumSize();
    if (size < n) return nullptr;
    report::NumZero(f->init.data());
  } else if (d.type != kGroup && d.type != kBinary) {
    // Converted into a buffer of the conversion's own size (a text ends in a zero byte the
    // element has no room for), then one element's bytes kept.
    std::vector<unsigned char> tmp(ConvertedSize(f->shape, d.type, 1), 0);
    ConvertStatus st;
    if (!ConvertData(f->shape, d.type, tmp.data(), kString, d.value ? d.value : "", 1, kWrite, &st))
      return nullptr;  // an initial value its field cannot hold
    memcpy(f->init.data(), tmp.data(), f->init.size());
  }
  return f.release();
}

bool Fill(DslHandle* h, RecordDefinition* def, int base, int depth) {
  if (depth > kMaxOpenGroups) return false;  // a definition that includes itself
  for (FLDDEF* f = DslFirstFldDef(def); f; f = DslNextFldDef(f)) {
    FLDDEF copy = *f;
    int level = f->level < 1 ? 1 : f->level;
    if (level > INT_MAX - base) return false;  // an included level nested past int
    copy.level = level + base;
    if (!DslAddField(h, &copy, 1)) return false;
    if (f->type == kGroup && f->value && *f->value) {
      std::string included = f->value;
      RecordDefinition* inc = nullptr;
      if (!DslOpenRecDef(&inc, included.c_str())) return false;
      if (!Fill(h, inc, copy.level, depth + 1)) return false;
    }
  }
  return true;
}

}  // namespace

bool Live(const DslHandle* h) {
  for (DslHandle* p = g_handles; p; p = p->next)
    if (p == h) return true;
  return false;
}

void Trace(bool failed, const char* format, ...) {
  if (!DebugHookLoaded()) return;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  DebugNotify(2, failed ? 1 : 0, text);
}

bool ElementAddress(const Field* f, const int32_t* subscripts, int* offset, int* slot) {
  int count = subscripts ? subscripts[0] : 0;
  if (count < 0 || count > f->dim_count) return false;
  int off = f->data_offset, s = f->first_slot;
  for (int i = 0; i < count; ++i) {
    uint32_t sub = static_cast<uint32_t>(subscripts[1 + i]);
    if (sub > static_cast<uint32_t>(f->dims[i]->repeat)) return false;  // negatives too
    off += static_cast<int>(sub) * f->dims[i]->element_size;
    s += static_cast<int>(sub) * f->dims[i]->slots_per_element;
  }
  *offset = off;
  *slot = s;
  return true;
}

bool ElementRun(const Field* f, const int32_t* subs, int count, int* offset, int* slot, int* n) {
  if (!ElementAddress(f, subs, offset, slot)) return false;
  int remain = 1;
  if (f->repeat != 0) {
    int k = subs ? subs[0] : 0;
    int own = k == f->dim_count ? subs[k] : 0;  // the field's own subscript, when given
    remain = f->repeat - own + 1;
  }
  *n = count <= 0 || count > remain ? remain : count;
  return true;
}

Field* FindField(DslHandle* h, const char* name) {
  if (!name || !*name) return h->root;
  Field* head = h->buckets[Hash(name)];
  if (head && head->chain_length <= h->threshold) {
    for (Field* f = head; f; f = f->chain_next) {
      if (f->name == name) return f;  // a field's identity (DslGetFieldInfo) as its name
      int c = strcmp(f->name, name);
      if (c == 0) return f;
      if (c > 0) return nullptr;
    }
    return nullptr;
  }
  auto it = std::lower_bound(h->sorted.begin(), h->sorted.end(), name,
                             [](const Field* f, const char* n) { return strcmp(f->name, n) < 0; });
  return it != h->sorted.end() && strcmp((*it)->name, name) == 0 ? *it : nullptr;
}

void ClearRecord(DslHandle* h, bool reset) {
  for (Field* f = h->root; f; f = f->next) {
    if (f->type == kGroup || f->init.empty()) continue;
    ForEachElement(f, [&](int off, int) {
      memcpy(h->data + off, f->init.data(), f->init.size());
    });
  }
  if (reset) {
    if (h->status && h->slot_count) memset(h->status, 0, static_cast<size_t>(h->slot_count));
    if (h->attr) memset(h->attr, 0, static_cast<size_t>(h->slot_count) * static_cast<size_t>(h->atr_size));
  }
}

void DestroyAllHandles() {
  while (g_handles) DestroyHandle(g_handles);
}

}  // namespace dsl

using dsl::Field;
using dsl::Trace;
using dsl::CopyName;

extern "C" {

PAXMERE_EXPORT int DslCreate(DslHandle** out, const char* name, int repeat, int atr_size, int kind) {
  report::EnsureStarted();
  if (!out) return 0;
  *out = nullptr;
  auto* h = new (std::nothrow) DslHandle;
  if (!h) return 0;
  CopyName(h->name, name ? name : "");
  h->kind = kind;
  h->atr_size = atr_size < 0 ? 0 : atr_size;
  h->next = dsl::g_handles;
  dsl::g_handles = h;
  FLDDEF root{};
  CopyName(root.name, h->name);
  root.repeat = repeat;
  root.type = dsl::kGroup;
  root.flag = kind;
  if (!DslAddField(h, &root, 1)) {
    h->kind = 0;
    dsl::DestroyHandle(h);
    Trace(true, "DslCreate(%p, \"%s\", %d, %d, %d)", static_cast<void*>(nullptr), name ? name : "", repeat, atr_size, kind);
    return 0;
  }
  h->root->level = 0;
  *out = h;
  Trace(false, "DslCreate(%p, \"%s\", %d, %d, %d)", static_cast<void*>(h), h->name, repeat, atr_size, kind);
  return 1;
}

PAXMERE_EXPORT int DslAddField(DslHandle* h, const FLDDEF* defs, int count) {
  if (!h || !dsl::Live(h) || (!defs && count > 0)) return 0;
  Field* old_last = h->last;
  int old_count = h->field_count;
  for (int i = 0; i < count; ++i) {
    Field* f = dsl::NewField(h, defs[i]);
    if (!f) {
      Field* extra = old_last ? old_last->next : h->root;
      while (extra) {
        Field* next = extra->next;
        delete extra;
        extra = next;
      }
      if (old_last) old_last->next = nullptr;
      else h->root = nullptr;
      h->last = old_last;
      h->field_count = old_count;
      Trace(true, "DslAddField(%p, {FLDDEF}, %d) = 0", static_cast<void*>(h), count);
      return 0;
    }
    if (h->last) h->last->next = f;
    else h->root = f;
    h->last = f;
    ++h->field_count;
  }
  h->members_known = false;
  Trace(false, "DslAddField(%p, {FLDDEF}, %d) = 1", static_cast<void*>(h), count);
  return 1;
}

PAXMERE_EXPORT int DslBuild(DslHandle* h) {
  if (!h || !dsl::Live(h)) return 0;
  dsl::FreeAreas(h);
  h->threshold = 1 + dsl::SignificantBits(h->field_count);
  h->data_size = h->slot_count = 0;
  int placed = 0;
  std::vector<Field*> open;
  std::vector<int64_t> open_elements;  // each open group's elements in the whole record
  bool ok = true, too_large = false;
  // Sizes are summed in 64 bits: a group's element and the record only grow, so when the
  // record's totals stay within kMaxRecordBytes every group's sizes fit in int too.
  int64_t data_size = 0, slot_count = 0;
  // Every element a walk over the whole record visits: each field's and each group's
  // repeats multiplied through its groups. Groups with no bytes cost no storage, so the
  // areas' limits alone let a clear or a copy loop for ever over empty elements.
  int64_t walked = 0;
  auto add = [&](int64_t bytes, int64_t slots) {
    data_size += bytes, slot_count += slots;
    if (data_size > dsl::kMaxRecordBytes || slot_count > dsl::kMaxRecordBytes) {
      too_large = true;
      return;
    }
    for (Field* o : open) {
      o->element_size += static_cast<int>(bytes);
      o->slots_per_element += static_cast<int>(slots);
    }
    h->data_size = static_cast<int>(data_size);
    h->slot_count = static_cast<int>(slot_count);
  };
  auto close = [&](Field* g) {
    add(int64_t{g->element_size} * g->repeat, int64_t{g->slots_per_element} * g->repeat);
  };
  for (Field* f = h->root; f && ok && !too_large; f = f->next) {
    while (!open.empty() && open.back()->level >= f->level) {
      Field* g = open.back();
      open.pop_back();
      open_elements.pop_back();
      close(g);
    }
    // The enclosing count was checked when its group was placed, so this stays below 2^58.
    int64_t elements = (open_elements.empty() ? 1 : open_elements.back()) * (int64_t{f->repeat} + 1);
    walked += elements;
    if (walked > dsl::kMaxRecordBytes) {
      too_large = true;
      break;
    }
    f->dim_count = 0;
    for (Field* g : open)
      if (g->repeat != 0) {
        if (f->dim_count == dsl::kMaxDims) ok = false;
        else f->dims[f->dim_count++] = g;
      }
    if (f->repeat != 0) {
      if (f->dim_count == dsl::kMaxDims) ok = false;
      else f->dims[f->dim_count++] = f;
    }
    f->parent = open.empty() ? nullptr : open.back();
    f->data_offset = h->data_size;
    f->first_slot = h->slot_count;
    if (f->type == dsl::kGroup) {
      f->dsplen = f->decimals = f->element_size = f->slots_per_element = 0;
      f->shape = dsl::MakeShape(dsl::kGroup, 0, 0, 0);
      if (open.size() == static_cast<size_t>(dsl::kMaxOpenGroups)) ok = false;
      open.push_back(f);
      open_elements.push_back(elements);
    } else {
      f->element_size = f->shape.element_size;
      f->slots_per_element = 1;
      add(int64_t{f->element_size} * (int64_t{f->repeat} + 1), int64_t{f->repeat} + 1);
    }
    // Hash chain in name order (after equal names), and the name-sorted array.
    Field** link = &h->buckets[dsl::Hash(f->name)];
    Field* head = *link;
    int chain = head ? head->chain_length : 0;
    while (*link && strcmp((*link)->name, f->name) <= 0) link = &(*link)->chain_next;
    f->chain_next = *link;
    *link = f;
    h->buckets[dsl::Hash(f->name)]->chain_length = chain + 1;
    auto pos = std::upper_bound(h->sorted.begin(), h->sorted.end(), f,
                                [](const Field* a, const Field* b) { return strcmp(a->name, b->name) < 0; });
    h->sorted.insert(pos, f);
    f->defno = placed++;
  }
  while (ok && !too_large && !open.empty()) {
    Field* g = open.back();
    open.pop_back();
    close(g);
  }
  if (!too_large && int64_t{h->slot_count} * h->atr_size > dsl::kMaxRecordBytes) too_large = true;
  for (Field* f = h->root; f; f = f->next)
    if (f->type == dsl::kGroup) f->shape.element_size = f->element_size;  // its size is known now
  // The field after each group's members, found once here rather than by every copy of the
  // group (a nested group is copied once an element of every group around it).
  std::vector<Field*> groups;
  for (Field* f = h->root;; f = f->next) {
    while (!groups.empty() && (!f || groups.back()->level >= f->level)) {
      groups.back()->after = f;
      groups.pop_back();
    }
    if (!f) break;
    if (f->type == dsl::kGroup) groups.push_back(f);
  }
  h->members_known = true;
  if (!ok) {
    dsl::FreeAreas(h);
    Trace(true, "DslBuild(%p) ... record too deep", static_cast<void*>(h));
    return 0;
  }
  if (too_large) {
    // Refused as a record that cannot be allocated, before any area is.
    dsl::FreeAreas(h);
    h->data_size = h->slot_count = 0;
    Trace(true, "DslBuild(%p) ... memory allocate error", static_cast<void*>(h));
    return 0;
  }
  dsl::Settings& s = dsl::StoreSettings();
  if (h->data_size > s.largest_record) s.largest_record = h->data_size;
  size_t data = static_cast<size_t>(h->data_size), slots = static_cast<size_t>(h->slot_count);
  bool joined = false;
  if (h->kind == 2) {
    size_t need = sizeof(dsl::BlockHeader) + data + slots;
    bool created = false;
    h->block = dsl::SharedBlock::Open(h->name, need, &created);
    if (!h->block || !h->block->Lock(-1)) {
      dsl::FreeAreas(h);
      Trace(true, "DslBuild(%p) ... memory allocate error", static_cast<void*>(h));
      return 0;
    }
    dsl::BlockHeader want{{'D', 'S', 'L', 'B'}, static_cast<uint32_t>(data), static_cast<uint32_t>(slots),
                          dsl::LayoutHash(h)};
    unsigned char* base = h->block->data();
    if (created) {
      memcpy(base, &want, sizeof want);
    } else {
      dsl::BlockHeader have{};
      bool fits = h->block->size() >= need;
      if (fits) memcpy(&have, base, sizeof have);
      if (!fits || memcmp(&have, &want, sizeof want) != 0) {
        h->block->Unlock();
        dsl::FreeAreas(h);
        Trace(true, "DslBuild(%p) ... shared block of another layout", static_cast<void*>(h));
        return 0;
      }
      joined = true;
    }
    h->data = base + sizeof(dsl::BlockHeader);
    h->status = h->data + data;
  } else {
    // A built record is told by its areas' addresses, so a record of its root alone (no
    // bytes, no slots) still gets one byte of each.
    h->local_data.assign(std::max<size_t>(data, 1), 0);
    h->local_status.assign(std::max<size_t>(slots, 1), 0);
    h->data = h->local_data.data();
    h->status = h->local_status.data();
  }
  size_t attr = slots * static_cast<size_t>(h->atr_size);
  if (attr) {
    h->local_attr.assign(attr, 0);
    h->attr = h->local_attr.data();
  }
  if (!joined) dsl::ClearRecord(h, true);
  if (h->block) h->block->Unlock();
  Trace(false, "DslBuild(%p)", static_cast<void*>(h));
  return 1;
}

PAXMERE_EXPORT int DslDestroy(DslHandle** ph) {
  if (!ph || !*ph) {
    Trace(true, "DslDestroy(null)");
    return 0;
  }
  DslHandle* h = *ph;
  if (!dsl::Live(h)) {
    Trace(true, "DslDestroy(%p)", static_cast<void*>(h));
    return 0;
  }
  if (h->kind == 1 || h->kind == 2) {
    Trace(true, "DslDestroy(%p) ... handle is not local. cannot destroy", static_cast<void*>(h));
    return 0;
  }
  dsl::DestroyHandle(h);
  *ph = nullptr;
  Trace(false, "DslDestroy(%p)", static_cast<void*>(h));
  return 1;
}

PAXMERE_EXPORT int DslGetHandleEx(DslHandle** ph, const char* name, int repeat, int atr_size, int kind) {
  try {
    report::EnsureStarted();
    dsl::LoadDebugHookOnce();
    if (!ph || !name) return 0;
    if (*ph && dsl::Live(*ph) && plat::SjisEqualNoCase((*ph)->name, name)) return 1;
    *ph = nullptr;
    RecordDefinition* def = nullptr;
    if (!DslOpenRecDef(&def, name)) {
      Trace(true, "DslGetHandle(%p, <\"%s\">, %d) ... no record name", static_cast<void*>(nullptr), name, kind);
      return 0;
    }
    void** slot = kind == 1 ? &def->process_handle : kind == 2 ? &def->shared_handle : nullptr;
    if (slot && *slot && dsl::Live(static_cast<DslHandle*>(*slot))) {
      *ph = static_cast<DslHandle*>(*slot);
      Trace(false, "DslGetHandle(%p, \"%s\", %d)", *slot, name, kind);
      return 1;
    }
    DslHandle* h = nullptr;
    if (!DslCreate(&h, def->name, repeat < 0 ? def->repeat : repeat,
                   atr_size < 0 ? def->atr_size : atr_size, kind))
      return 0;
    if (!dsl::Fill(h, def, 0, 0) || !DslBuild(h)) {
      h->kind = 0;
      DslDestroy(&h);
      Trace(true, "DslGetHandle(%p, \"%s\", %d)", static_cast<void*>(nullptr), name, kind);
      return 0;
    }
    if (slot) {
      *slot = h;
      dsl::DebugNotify(1, 0, h);
    }
    *ph = h;
    Trace(false, "DslGetHandle(%p, \"%s\", %d)", static_cast<void*>(h), name, kind);
    return 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DslGetHandle(DslHandle** ph, const char* name, int kind) {
  return DslGetHandleEx(ph, name, -1, -1, kind);
}

// Answers from the list of live handles, so no pointer is ever read.
PAXMERE_EXPORT int DslIsHandle(const void* p) { return p && dsl::Live(static_cast<const DslHandle*>(p)) ? 1 : 0; }

PAXMERE_EXPORT int DslLock(DslHandle* h) {
  if (!h || !dsl::Live(h)) return 0;
  bool ok = !h->block || h->block->Lock(-1);
  Trace(!ok, "DslLock(%p)=%s", static_cast<void*>(h), ok ? "TRUE" : "FALSE");
  return ok ? 1 : 0;
}

PAXMERE_EXPORT int DslUnlock(DslHandle* h) {
  if (!h || !dsl::Live(h)) return 0;
  bool ok = !h->block || h->block->Unlock();
  Trace(!ok, "DslUnlock(%p)=%s", static_cast<void*>(h), ok ? "TRUE" : "FALSE");
  return ok ? 1 : 0;
}

}  // extern "C"

// Making and freeing the engine tables. Every table is one engine memory block sized from
// the count block; a new block is zeroed. A job that sets its form before every page frees
// and makes tables of the same sizes each time: the blocks of the last tables are kept from
// DeAlloc to the next AllocInitialize and taken again where the size is the same, uncleared
// (a table's records past its count are never read: every record is written whole before
// it counts, by the reader, the form cache and the layout's copies alike), which saves
// clearing a few hundred KB for each page.
// Records may own blocks (a field's delimiter list and layout buffers, a QR code's lists);
// records copied by the report layout may share such a pointer, which is harmless here
// because a block that was already freed is no longer ours and GMemFree ignores it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "form_internal.h"
#include "platform/memory.h"

namespace engine {

namespace {

// The blocks of the tables DeAlloc freed last, owning nothing (FreeOwnedBlocks ran): rec and
// cap of each table, the first-slot tables and the Hdr and Com arrays.
EngineTables* g_kept = nullptr;
// Entries of the kept Hdr and Com arrays known null (FreeOwnedBlocks cleared them).
int32_t g_kept_hdr_com_null = 0;
// The tables AllocFormTables made last own no block yet: new blocks are zeroed and kept ones
// had every record's blocks freed up to the capacity. Only a read stores blocks into tables
// (the reader and the form cache, after its reset; the layout and the print manager copy
// records of a form read); the read that follows takes this, so its reset need not look
// through every record again.
bool g_made_owning_nothing = false;

EngineTables& Kept() {
  if (!g_kept) g_kept = new EngineTables;
  return *g_kept;
}

// Whether p is a kept block of exactly bytes.
bool Fits(const void* p, size_t bytes) { return p && plat::MemSize(p) == bytes; }

template <typename T>
bool Make(Table<T>& t, Table<T>& kept, int32_t records) {
  t = Table<T>{};
  if (records <= 0) return true;
  const size_t bytes = sizeof(T) * static_cast<size_t>(records);
  // A kept block the layout grew (the same form set again) is taken too, its capacity still
  // the counted one: the growth that follows finds the room in place and clears what lies
  // past the capacity, as it clears a grown block's new records.
  if (kept.cap >= records && Fits(kept.rec, sizeof(T) * static_cast<size_t>(kept.cap))) {
    t.rec = kept.rec;
    kept = Table<T>{};
  } else {
    t.rec = static_cast<T*>(GMemAllocZeroed(bytes));
  }
  if (!t.rec) return false;
  t.cap = records;
  return true;
}

template <typename T>
void Drop(Table<T>& t) {
  GMemFree(t.rec);
  t = Table<T>{};
}

// A first-slot table of entries ints, all 0.
int32_t* MakeInts(int32_t*& kept, int32_t entries) {
  const size_t bytes = sizeof(int32_t) * static_cast<size_t>(entries);
  if (!Fits(kept, bytes)) return static_cast<int32_t*>(GMemAllocZeroed(bytes));
  int32_t* block = kept;
  kept = nullptr;
  memset(block, 0, bytes);
  return block;
}

}  // namespace

// Frees what records own, leaving the tables themselves.
void FreeOwnedBlocks(EngineTables& t) {
  // Every record written: the layout's copies past the count may hold blocks, but a table it
  // grew is untouched behind what it wrote. Most records hold none, so the free is called
  // only for a pointer.
  // Locals: the frees cannot move the tables, and the scans run over every record.
  FieldRecord* const fields = t.field.rec;
  int32_t written = fields ? t.field.cap : 0;
  if (fields && t.field_written >= 0)
    written = std::min(written, std::max(t.field_written, t.field.count));
  t.field_written = -1;
  // One test for a record's three pointers, and for four records at a time: the scan passes
  // over every record of the table (330 for a form of 40 rows of 8 fields), most own nothing.
  auto owned = [](const FieldRecord& f) {
    return reinterpret_cast<uintptr_t>(f.LinkDelimiters) |
           reinterpret_cast<uintptr_t>(f.LayoutBuffer1) |
           reinterpret_cast<uintptr_t>(f.LayoutBuffer2);
  };
  auto free_owned = [&](FieldRecord* from, FieldRecord* to) {
    for (; from < to; ++from) {
      if (owned(*from) == 0) continue;
      GMemFree(from->LinkDelimiters);
      GMemFree(from->LayoutBuffer1);
      GMemFree(from->LayoutBuffer2);
      from->LinkDelimiters = nullptr;
      from->LayoutBuffer1 = from->LayoutBuffer2 = nullptr;
    }
  };
  FieldRecord* f = fields;
  FieldRecord* const end = fields ? fields + (written > 0 ? written : 0) : nullptr;
  for (; end - f >= 4; f += 4)
    if ((owned(f[0]) | owned(f[1]) | owned(f[2]) | owned(f[3])) != 0) free_owned(f, f + 4);
  free_owned(f, end);
  for (int32_t i = 0; t.qrcode.rec && i < t.qrcode.cap; ++i) {
    QRCodeRecord& q = t.qrcode.rec[i];
    // A sheet dropped unprinted leaves its copies' pictures: they are ours to delete.
    for (int32_t k = 0; q.CopyPictures && k < q.CopyPictureCount; ++k)
      if (q.CopyPictures[k][0]) unlink(LocalFilePath(q.CopyPictures[k]).c_str());
    GMemFree(q.FieldList);
    GMemFree(q.CopyPictures);
    q.FieldList = nullptr;
    q.CopyPictures = nullptr;
    q.FieldCount = q.CopyPictureCount = 0;
  }
  // The arrays have an entry for every record the table can hold, most of them never filled.
  const int32_t filled = std::min(t.hdr_com_size, t.hdr_com_filled);
  for (char** texts : {t.hdr, t.com}) {
    for (int32_t i = 0, n = texts ? filled : 0; i < n; ++i) {
      if (!texts[i]) continue;
      GMemFree(texts[i]);
      texts[i] = nullptr;
    }
  }
  t.hdr_com_filled = 0;
}

namespace {
// Calls f(table) for each of the nineteen tables.
template <typename F>
void EachTable(EngineTables& t, F&& f) {
  EachTablePair(t, t, [&](auto& table, auto&) { f(table); });
}

// Frees the table blocks of t (nothing records own).
void DropBlocks(EngineTables& t) {
  GMemFree(t.hdr);
  GMemFree(t.com);
  t.hdr = t.com = nullptr;
  t.hdr_com_size = 0;
  EachTable(t, [](auto& table) { Drop(table); });
  GMemFree(t.field_slot_start);
  GMemFree(t.mfield_slot_start);
  t.field_slot_start = t.mfield_slot_start = nullptr;
}

// Frees what records own and keeps the blocks of t's tables for the next tables made, each in
// place of the block kept before for that table.
void FreeTablesOnly(EngineTables& t) {
  FreeOwnedBlocks(t);
  EngineTables& kept = Kept();
  auto keep = [](auto*& from, auto*& into) {
    if (!from) return;
    if (into && into != from) GMemFree(into);
    into = from;
    from = nullptr;
  };
  EachTablePair(t, kept, [&](auto& from, auto& into) {
    if (!from.rec) return;
    const int32_t cap = from.cap;
    keep(from.rec, into.rec);
    into.cap = cap;
    into.count = 0;
    from = {};
  });
  keep(t.field_slot_start, kept.field_slot_start);
  keep(t.mfield_slot_start, kept.mfield_slot_start);
  if (t.hdr || t.com) {
    g_kept_hdr_com_null = t.hdr && t.com ? t.hdr_com_size : 0;
    keep(t.hdr, kept.hdr);
    keep(t.com, kept.com);
  }
  t.hdr_com_size = 0;
  // A block two tables pointed at (a table lent another's records) is kept once. Nearly every
  // table has a block (the spare records), so the blocks seen go into a small open-addressed
  // set rather than a list searched for each: 23 pointers at most in 64 places.
  const void* seen[64] = {};
  auto once = [&](auto*& p) {
    if (!p) return;
    size_t at = (reinterpret_cast<uintptr_t>(p) >> 4) & 63;
    while (seen[at] && seen[at] != p) at = (at + 1) & 63;
    if (seen[at]) {
      p = nullptr;
    } else {
      seen[at] = p;
    }
  };
  EachTable(kept, [&](auto& table) {
    once(table.rec);
    if (!table.rec) table.cap = 0;
  });
  once(kept.field_slot_start);
  once(kept.mfield_slot_start);
  once(kept.hdr);
  once(kept.com);
}
}  // namespace

void DropKeptTables() {
  if (!g_kept) return;
  // At process exit the block registry is emptied before the back-end's detach runs: blocks
  // that can no longer be freed stay where they are, reachable, rather than dropped.
  bool ours = true;
  auto check = [&](const void* p) { ours &= !p || plat::MemIsOurs(p); };
  EachTable(*g_kept, [&](auto& table) { check(table.rec); });
  for (const void* p : {static_cast<const void*>(g_kept->field_slot_start),
                        static_cast<const void*>(g_kept->mfield_slot_start),
                        static_cast<const void*>(g_kept->hdr), static_cast<const void*>(g_kept->com)})
    check(p);
  if (!ours) return;
  DropBlocks(*g_kept);
  delete g_kept;
  g_kept = nullptr;
}

bool MakeHdrComArrays(EngineTables& t) {
  size_t bytes = sizeof(char*) * static_cast<size_t>(t.field.cap);
  EngineTables& kept = Kept();
  bool cleared = false;
  if (Fits(kept.hdr, bytes) && Fits(kept.com, bytes)) {
    t.hdr = kept.hdr;
    t.com = kept.com;
    kept.hdr = kept.com = nullptr;
    cleared = bytes == sizeof(char*) * static_cast<size_t>(g_kept_hdr_com_null);
  } else {
    t.hdr = static_cast<char**>(GMemAlloc(bytes));
    t.com = static_cast<char**>(GMemAlloc(bytes));
  }
  g_kept_hdr_com_null = 0;
  if (!t.hdr || !t.com) {
    GMemFree(t.hdr);
    GMemFree(t.com);
    t.hdr = t.com = nullptr;
    return false;
  }
  if (!cleared) {
    memset(t.hdr, 0, bytes);
    memset(t.com, 0, bytes);
  }
  t.hdr_com_size = t.field.cap;
  t.hdr_com_filled = 0;  // every entry null, cleared or known so
  return true;
}

bool TakeTablesOwnNothing() {
  const bool none = g_made_owning_nothing;
  g_made_owning_nothing = false;
  return none;
}

bool AllocFormTables(const FormCounts& c) {
  EngineTables& t = Tables();
  FreeTablesOnly(t);
  g_made_owning_nothing = true;
  t.loaded = false;
  const int32_t* all = &c.Box;
  bool sound = true;
  for (int i = 0; i < 19; ++i)
    if (all[i] < 0 || all[i] > kMaxTableRecords + kSpareRecords) sound = false;
  if (!sound) {
    DropKeptTables();
    return false;
  }
  t.counts = c;
  EngineTables& k = Kept();
  bool ok = true;
  // Every table is attempted even after a failure, as the lifecycle requires.
  ok &= Make(t.line, k.line, c.Line);
  ok &= Make(t.text, k.text, c.Text);
  ok &= Make(t.box, k.box, c.Box + kSpareRecords);
  ok &= Make(t.bitmap, k.bitmap, c.Bitmap);
  ok &= Make(t.mask, k.mask, c.Mask);
  ok &= Make(t.move, k.move, c.Move);
  ok &= Make(t.mfield, k.mfield, c.mField);
  ok &= Make(t.fline, k.fline, c.fLine);
  ok &= Make(t.fline2, k.fline2, c.fLine);
  ok &= Make(t.ftext, k.ftext, c.fText);
  ok &= Make(t.fbox, k.fbox, c.fBox);
  ok &= Make(t.fbox2, k.fbox2, c.fBox);
  ok &= Make(t.qrcode, k.qrcode, c.QRCode);
  ok &= Make(t.ffield, k.ffield, c.fField);
  ok &= Make(t.field, k.field, c.Field);
  ok &= Make(t.paintptn, k.paintptn, c.Paintptn);
  ok &= Make(t.subform, k.subform, c.SubForm);
  ok &= Make(t.record, k.record, c.Record);
  ok &= Make(t.rensya, k.rensya, c.RensyaInf);
  t.field_slot_start = MakeInts(k.field_slot_start, c.Field + 1);
  t.mfield_slot_start = MakeInts(k.mfield_slot_start, c.mField + 1);
  ok &= t.field_slot_start != nullptr && t.mfield_slot_start != nullptr;
  // The Hdr and Com arrays stay kept: the reader makes them at its first Field line.
  char** hdr = k.hdr;
  char** com = k.com;
  k.hdr = k.com = nullptr;
  DropBlocks(k);
  k.hdr = hdr;
  k.com = com;
  return ok;
}

void FreeFormTables() {
  EngineTables& t = Tables();
  FreeTablesOnly(t);
  g_made_owning_nothing = false;
  FieldNamesChanged();
  PageRecord page = t.page;  // a static record: it outlives the tables
  t = EngineTables{};
  t.page = page;
}

}  // namespace engine

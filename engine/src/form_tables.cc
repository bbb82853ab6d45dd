// Making and freeing the engine tables. Every table is one engine memory block sized from
// the count block; records are zeroed when made so the spare room never holds stale bytes.
// Records may own blocks (a field's delimiter list and layout buffers, a QR code's lists);
// records copied by the report layout may share such a pointer, which is harmless here
// because a block that was already freed is no longer ours and GMemFree ignores it.
#include <unistd.h>

#include <cstring>

#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "form_internal.h"

namespace engine {

EngineTables& Tables() {
  static EngineTables t;
  return t;
}

namespace {

template <typename T>
bool Make(Table<T>& t, int32_t records) {
  t = Table<T>{};
  if (records <= 0) return true;
  t.rec = static_cast<T*>(GMemAllocZeroed(sizeof(T) * static_cast<size_t>(records)));
  if (!t.rec) return false;
  t.cap = records;
  return true;
}

template <typename T>
void Drop(Table<T>& t) {
  GMemFree(t.rec);
  t = Table<T>{};
}

int32_t* MakeInts(int32_t entries) {
  return static_cast<int32_t*>(GMemAllocZeroed(sizeof(int32_t) * static_cast<size_t>(entries)));
}

}  // namespace

// Frees what records own, leaving the tables themselves.
void FreeOwnedBlocks(EngineTables& t) {
  for (int32_t i = 0; t.field.rec && i < t.field.cap; ++i) {
    FieldRecord& f = t.field.rec[i];
    GMemFree(f.LinkDelimiters);
    GMemFree(f.LayoutBuffer1);
    GMemFree(f.LayoutBuffer2);
    f.LinkDelimiters = nullptr;
    f.LayoutBuffer1 = f.LayoutBuffer2 = nullptr;
  }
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
  for (int32_t i = 0; i < t.hdr_com_size; ++i) {
    if (t.hdr) {
      GMemFree(t.hdr[i]);
      t.hdr[i] = nullptr;
    }
    if (t.com) {
      GMemFree(t.com[i]);
      t.com[i] = nullptr;
    }
  }
}

namespace {
void FreeTablesOnly(EngineTables& t) {
  FreeOwnedBlocks(t);
  GMemFree(t.hdr);
  GMemFree(t.com);
  t.hdr = t.com = nullptr;
  t.hdr_com_size = 0;
  Drop(t.line);
  Drop(t.text);
  Drop(t.box);
  Drop(t.bitmap);
  Drop(t.mask);
  Drop(t.move);
  Drop(t.mfield);
  Drop(t.fline);
  Drop(t.fline2);
  Drop(t.ftext);
  Drop(t.fbox);
  Drop(t.fbox2);
  Drop(t.qrcode);
  Drop(t.ffield);
  Drop(t.field);
  Drop(t.paintptn);
  Drop(t.subform);
  Drop(t.record);
  Drop(t.rensya);
  GMemFree(t.field_slot_start);
  GMemFree(t.mfield_slot_start);
  t.field_slot_start = t.mfield_slot_start = nullptr;
}
}  // namespace

bool MakeHdrComArrays(EngineTables& t) {
  size_t bytes = sizeof(char*) * static_cast<size_t>(t.field.cap);
  t.hdr = static_cast<char**>(GMemAlloc(bytes));
  t.com = static_cast<char**>(GMemAlloc(bytes));
  if (!t.hdr || !t.com) {
    GMemFree(t.hdr);
    GMemFree(t.com);
    t.hdr = t.com = nullptr;
    return false;
  }
  memset(t.hdr, 0, bytes);
  memset(t.com, 0, bytes);
  t.hdr_com_size = t.field.cap;
  return true;
}

bool AllocFormTables(const FormCounts& c) {
  EngineTables& t = Tables();
  FreeTablesOnly(t);
  t.loaded = false;
  const int32_t* all = &c.Box;
  for (int i = 0; i < 19; ++i)
    if (all[i] < 0 || all[i] > kMaxTableRecords + kSpareRecords) return false;
  t.counts = c;
  bool ok = true;
  // Every table is attempted even after a failure, as the lifecycle requires.
  ok &= Make(t.line, c.Line);
  ok &= Make(t.text, c.Text);
  ok &= Make(t.box, c.Box + kSpareRecords);
  ok &= Make(t.bitmap, c.Bitmap);
  ok &= Make(t.mask, c.Mask);
  ok &= Make(t.move, c.Move);
  ok &= Make(t.mfield, c.mField);
  ok &= Make(t.fline, c.fLine);
  ok &= Make(t.fline2, c.fLine);
  ok &= Make(t.ftext, c.fText);
  ok &= Make(t.fbox, c.fBox);
  ok &= Make(t.fbox2, c.fBox);
  ok &= Make(t.qrcode, c.QRCode);
  ok &= Make(t.ffield, c.fField);
  ok &= Make(t.field, c.Field);
  ok &= Make(t.paintptn, c.Paintptn);
  ok &= Make(t.subform, c.SubForm);
  ok &= Make(t.record, c.Record);
  ok &= Make(t.rensya, c.RensyaInf);
  t.field_slot_start = MakeInts(c.Field + 1);
  t.mfield_slot_start = MakeInts(c.mField + 1);
  ok &= t.field_slot_start != nullptr && t.mfield_slot_start != nullptr;
  return ok;
}

void FreeFormTables() {
  EngineTables& t = Tables();
  FreeTablesOnly(t);
  FieldNamesChanged();
  PageRecord page = t.page;  // a static record: it outlives the tables
  t = EngineTables{};
  t.page = page;
}

}  // namespace engine

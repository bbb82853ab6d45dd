// The parsed-form cache: what the counting and the reading pass made of a form file, kept
// per back-end load and keyed by the file's identity, size and change times (FormFileId), the
// engine build and, for the reading pass, the font check. A job that sets its form before
// every page then pays for a stat of the file in each pass instead of a read. Times
// younger than the last look at the contents prove nothing (CachedFile), so such a file is
// compared with the kept contents before its pass is reused.
//
// A snapshot holds the records the reading pass stored (not the spare room after them) and,
// apart, the blocks they own, so that a copy owns blocks of its own and freeing the tables
// never touches the cache. The reading pass's lines whose effect does not come from the
// file alone are kept as text and run again over the copy (IsSideLineKind). Tables of other
// capacities than the snapshot's (a READ into tables sized for another form) are read the
// long way, since a full table must report as it always did.
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "engine/build.h"
#include "engine/memory_blocks.h"
#include "form_internal.h"
#include "platform/memory.h"

namespace engine {

namespace {

// Forms a job alternates between (a cover page, continuation forms, merge forms).
constexpr size_t kCachedForms = 8;

template <typename T>
struct TableCopy {
  int32_t cap = 0;
  std::vector<T> records;  // the stored ones only
};

// A copy of an engine block (its whole size), or an empty vector for none.
std::vector<char> BlockBytes(const void* block) {
  if (!block) return {};
  size_t n = plat::MemSize(block);
  const char* p = static_cast<const char*>(block);
  return std::vector<char>(p, p + n);
}

// A new engine block with bytes; *ok false when it could not be made.
void* NewBlock(const std::vector<char>& bytes, bool* ok) {
  if (bytes.empty()) return nullptr;
  void* p = GMemAlloc(bytes.size());
  if (!p) {
    *ok = false;
    return nullptr;
  }
  memcpy(p, bytes.data(), bytes.size());
  return p;
}

struct FieldBlocks {
  std::vector<char> link_delimiters, hdr, com;
};

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// File times advance in clock ticks, not nanoseconds: a file rewritten within a tick of the
// last look keeps its times. Times older by more than a tick than the moment the contents
// were last compared prove the contents unchanged since; anything younger is compared byte
// by byte. A file system that keeps times to the nanosecond stamps them from the kernel's
// tick (at most 10 ms); one that keeps whole seconds, or two (FAT), gets 3 s.
constexpr int64_t kFineSlackNs = 100'000'000;
constexpr int64_t kCoarseSlackNs = 3'000'000'000;

int64_t TimeSlackNs(const FormFileId& id) {
  const bool fine = id.mtime_ns % 1000000000 != 0 || id.ctime_ns % 1000000000 != 0;
  return fine ? kFineSlackNs : kCoarseSlackNs;
}

}  // namespace

// The file a cached pass was made from, with its contents for when its times prove nothing.
struct CachedFile {
  FormFileId id;
  std::string image;
  int64_t verified_ns = 0;  // when image was last known to be the file's contents

  void Take(const FormFileId& file, const char* bytes, size_t size) {
    id = file;
    image.assign(bytes, size);
    verified_ns = NowNs();
  }

  // Whether the file identified by file still holds image: its times alone prove it, or they
  // are too close to the last comparison and the open file fd (-1: not open) holds it. Leaves
  // the file offset alone.
  bool Holds(const FormFileId& file, int fd) {
    if (!(id == file)) return false;
    const int64_t slack = TimeSlackNs(file);
    if (file.mtime_ns < verified_ns - slack && file.ctime_ns < verified_ns - slack) return true;
    if (fd < 0) return false;
    const int64_t now = NowNs();
    std::string now_bytes(image.size(), '\0');
    size_t got = 0;
    while (got < now_bytes.size()) {
      ssize_t n = pread(fd, now_bytes.data() + got, now_bytes.size() - got,
                        static_cast<off_t>(got));
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    if (now_bytes != image) return false;
    verified_ns = now;
    return true;
  }
};

struct ReadSnapshot {
  CachedFile file;
  const EngineBuild* build = nullptr;
  bool check_font = true;

  TableCopy<LineRecord> line;
  TableCopy<TextRecord> text;
  TableCopy<BoxRecord> box;
  TableCopy<BitmapRecord> bitmap;
  TableCopy<MaskRecord> mask;
  TableCopy<MoveRecord> move;
  TableCopy<MFieldRecord> mfield;
  TableCopy<FLineRecord> fline, fline2;
  TableCopy<FTextRecord> ftext;
  TableCopy<FBoxRecord> fbox, fbox2;
  TableCopy<QRCodeRecord> qrcode;
  TableCopy<FFieldRecord> ffield;
  TableCopy<FieldRecord> field;
  TableCopy<PaintptnRecord> paintptn;
  TableCopy<SubFormRecord> subform;
  TableCopy<RecordRecord> record;
  TableCopy<RensyaInfRecord> rensya;

  std::vector<FieldBlocks> field_blocks;  // one per stored Field record
  std::vector<std::vector<char>> qr_lists;  // one per stored QRCode record
  bool hdr_com = false;                   // the pass made the Hdr and Com arrays
  std::vector<int32_t> field_slot_start, mfield_slot_start;
  int32_t slot_count = 0, merge_fields = 0, adjust_x = 0, adjust_y = 0;
  std::vector<FormSideLine> side;

  // Calls f(snapshot table, engine table) for each of the nineteen tables.
  template <typename F, typename Tables>
  static void EachTable(ReadSnapshot& s, Tables& t, F&& f) {
    EachTablePair(s, t, f);
  }
};

namespace {

struct TallyEntry {
  CachedFile file;
  const EngineBuild* build = nullptr;
  FormTally tally;
};

struct Cache {
  std::vector<TallyEntry> tallies;
  std::vector<std::unique_ptr<ReadSnapshot>> reads;
};
// Made on first use and freed by DropFormCache, never by a static destructor: the unload
// hook that drops it runs after this file's statics are gone.
Cache* g_cache = nullptr;
Cache& TheCache() {
  if (!g_cache) g_cache = new Cache;
  return *g_cache;
}

// Puts v at the end of list (the newest), dropping the oldest beyond kCachedForms.
template <typename V, typename Same>
void KeepNewest(std::vector<V>& list, V v, Same same) {
  for (size_t i = 0; i < list.size(); ++i)
    if (same(list[i])) {
      list.erase(list.begin() + static_cast<long>(i));
      break;
    }
  if (list.size() >= kCachedForms) list.erase(list.begin());
  list.push_back(std::move(v));
}

bool CapsMatch(const ReadSnapshot& s, const EngineTables& t) {
  bool same = true;
  ReadSnapshot::EachTable(const_cast<ReadSnapshot&>(s), t,
                          [&](const auto& copy, const auto& table) { same &= copy.cap == table.cap; });
  return same && (!s.hdr_com || !t.hdr || t.hdr_com_size == t.field.cap);
}

}  // namespace

bool IsSideLineKind(Kind kind) {
  return kind == Kind::Page || kind == Kind::NewAdjust || kind == Kind::BarcodeElement ||
         kind == Kind::Image;
}

bool CachedTally(const FormFileId& id, int fd, FormTally* tally) {
  for (TallyEntry& e : TheCache().tallies)
    if (e.build == &Build() && e.file.Holds(id, fd)) {
      *tally = e.tally;
      return true;
    }
  return false;
}

void KeepTally(const FormFileId& id, const char* image, size_t size, const FormTally& tally) {
  try {
    TallyEntry entry;
    entry.file.Take(id, image, size);
    entry.build = &Build();
    entry.tally = tally;
    const EngineBuild* build = entry.build;
    KeepNewest(TheCache().tallies, std::move(entry), [&](const TallyEntry& e) {
      return e.file.id.local == id.local && e.build == build;
    });
  } catch (...) {
    // Not kept: the next load counts again.
  }
}

namespace {
uint64_t g_copies = 0;
}  // namespace

uint64_t FormCacheCopies() { return g_copies; }

const ReadSnapshot* FindReadSnapshot(const FormFileId& id, int fd, bool check_font,
                                     const EngineTables& t) {
  for (const auto& s : TheCache().reads)
    if (s->build == &Build() && s->check_font == check_font && CapsMatch(*s, t) &&
        s->file.Holds(id, fd)) {
      ++g_copies;
      return s.get();
    }
  return nullptr;
}

void KeepReadSnapshot(const FormFileId& id, const char* image, size_t size, bool check_font,
                      const EngineTables& t, std::vector<FormSideLine> side) {
  // Blocks that only later steps make (layout buffers, QR copy pictures) are never kept.
  for (int32_t i = 0; i < t.field.count; ++i)
    if (t.field.rec[i].LayoutBuffer1 || t.field.rec[i].LayoutBuffer2) return;
  for (int32_t i = 0; i < t.qrcode.count; ++i)
    if (t.qrcode.rec[i].CopyPictures) return;
  try {
    auto s = std::make_unique<ReadSnapshot>();
    s->file.Take(id, image, size);
    s->build = &Build();
    s->check_font = check_font;
    ReadSnapshot::EachTable(*s, t, [](auto& copy, const auto& table) {
      copy.cap = table.cap;
      if (table.rec && table.count > 0) copy.records.assign(table.rec, table.rec + table.count);
    });
    s->field_blocks.resize(static_cast<size_t>(t.field.count));
    for (int32_t i = 0; i < t.field.count; ++i) {
      FieldRecord& f = s->field.records[static_cast<size_t>(i)];
      FieldBlocks& b = s->field_blocks[static_cast<size_t>(i)];
      b.link_delimiters = BlockBytes(f.LinkDelimiters);
      f.LinkDelimiters = nullptr;
      if (t.hdr && i < t.hdr_com_size) b.hdr = BlockBytes(t.hdr[i]);
      if (t.com && i < t.hdr_com_size) b.com = BlockBytes(t.com[i]);
    }
    s->hdr_com = t.field.count > 0 && t.hdr && t.com;
    s->qr_lists.resize(static_cast<size_t>(t.qrcode.count));
    for (int32_t i = 0; i < t.qrcode.count; ++i) {
      QRCodeRecord& q = s->qrcode.records[static_cast<size_t>(i)];
      s->qr_lists[static_cast<size_t>(i)] = BlockBytes(q.FieldList);
      q.FieldList = nullptr;
    }
    if (t.field_slot_start)
      s->field_slot_start.assign(t.field_slot_start, t.field_slot_start + t.field.count);
    if (t.mfield_slot_start)
      s->mfield_slot_start.assign(t.mfield_slot_start, t.mfield_slot_start + t.mfield.count);
    s->slot_count = t.slot_count;
    s->merge_fields = t.merge_fields;
    s->adjust_x = t.adjust_x;
    s->adjust_y = t.adjust_y;
    s->side = std::move(side);
    const std::string local = id.local;
    const EngineBuild* build = s->build;
    KeepNewest(TheCache().reads, std::move(s), [&](const std::unique_ptr<ReadSnapshot>& e) {
      return e->file.id.local == local && e->build == build && e->check_font == check_font;
    });
  } catch (...) {
    // Not kept: the next load reads the file again.
  }
}

bool RestoreReadSnapshot(const ReadSnapshot& snap, EngineTables& t) {
  ReadSnapshot& s = const_cast<ReadSnapshot&>(snap);
  bool ok = true;
  // As the reading pass makes them at its first Field line.
  if (s.hdr_com && !(t.hdr && t.com) && !MakeHdrComArrays(t)) return false;
  ReadSnapshot::EachTable(s, t, [](const auto& copy, auto& table) {
    if (!copy.records.empty())
      memcpy(static_cast<void*>(table.rec), copy.records.data(),
             copy.records.size() * sizeof(copy.records[0]));
    table.count = static_cast<int32_t>(copy.records.size());
  });
  for (int32_t i = 0; i < t.field.count; ++i) {
    const FieldBlocks& b = s.field_blocks[static_cast<size_t>(i)];
    t.field.rec[i].LinkDelimiters = static_cast<char*>(NewBlock(b.link_delimiters, &ok));
    if (t.hdr && i < t.hdr_com_size) {
      t.hdr[i] = static_cast<char*>(NewBlock(b.hdr, &ok));
      t.com[i] = static_cast<char*>(NewBlock(b.com, &ok));
      if (i >= t.hdr_com_filled) t.hdr_com_filled = i + 1;
    }
  }
  for (int32_t i = 0; i < t.qrcode.count; ++i)
    t.qrcode.rec[i].FieldList = static_cast<int32_t*>(NewBlock(s.qr_lists[static_cast<size_t>(i)], &ok));
  if (!s.field_slot_start.empty())
    memcpy(t.field_slot_start, s.field_slot_start.data(),
           s.field_slot_start.size() * sizeof(int32_t));
  if (!s.mfield_slot_start.empty())
    memcpy(t.mfield_slot_start, s.mfield_slot_start.data(),
           s.mfield_slot_start.size() * sizeof(int32_t));
  t.slot_count = s.slot_count;
  t.merge_fields = s.merge_fields;
  t.adjust_x = s.adjust_x;
  t.adjust_y = s.adjust_y;
  if (ok) return true;
  // Nothing is left counted that the reading pass would not have finished.
  FreeOwnedBlocks(t);
  ReadSnapshot::EachTable(s, t, [](const auto&, auto& table) { table.count = 0; });
  t.slot_count = t.merge_fields = 0;
  return false;
}

const std::vector<FormSideLine>& SnapshotSideLines(const ReadSnapshot& snap) { return snap.side; }

void DropFormCache() {
  delete g_cache;
  g_cache = nullptr;
}

}  // namespace engine

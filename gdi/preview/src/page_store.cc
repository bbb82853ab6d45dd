// The page store and the print-marks file (layouts: gdipreview/page_store.h).
//
// Each page record is built in memory and written with one positioned write, so a short write
// leaves the pages before it whole and turns the store off. Every count and offset read back
// is checked against the file and the engine's room before use (Damaged marks the place): the
// file sits in the temporary folder and a cut-short record must load as empty slots, never
// read past a buffer.
#include "gdipreview/page_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/file_io.h"
#include "platform/sjis.h"

namespace preview {

namespace {

constexpr int kValueBytes = 28;
constexpr int kAttrBytes = 256;
constexpr int kHeadBytes = 4 + 4 + 9 * 4 + 2 * 4;  // slot count, form number, counts, links
constexpr int kCountsAt = 8;                        // the 9 counts follow count and form
constexpr int kLinksAt = 8 + 36;
// Attribute entries of one slot: the engine keeps one per item; more is damage.
constexpr uint32_t kMaxAttrs = 4096;
constexpr uint64_t kMaxStore = 0xFFFFFFFFull;  // offsets are 32-bit

void Damaged(const char* what, long long value) {
  engine::EngineLog(1, "<ReadPreviewPage> damaged page store: %s (%lld)\r\n", what, value);
}

void Put32(std::string* out, uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  out->append(b, 4);
}
void Set32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool PreadAll(int fd, void* data, size_t size, uint64_t at) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, static_cast<off_t>(at));
    if (n <= 0) return false;
    p += n;
    at += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Records as the engine holds them, with the pointers a record owns cleared.
template <class R>
void PutRecords(std::string* out, const engine::Table<R>& t, void (*clear)(R*) = nullptr) {
  for (int i = 0; i < t.count; ++i) {
    R r = t.rec[i];
    if (clear) clear(&r);
    out->append(reinterpret_cast<const char*>(&r), sizeof r);
  }
}
void ClearField(engine::FieldRecord* r) {
  r->LinkDelimiters = nullptr;
  r->LayoutBuffer1 = r->LayoutBuffer2 = nullptr;
}

// Reads back count records into a table; the pointers of the records in place are kept
// (they are blocks the table owns and frees). False when the file ends first.
template <class R>
bool GetRecords(int fd, uint64_t* at, engine::Table<R>* t, int count, void (*keep)(R*, const R&)) {
  std::vector<R> recs(static_cast<size_t>(count));
  if (count > 0 && !PreadAll(fd, recs.data(), sizeof(R) * recs.size(), *at)) return false;
  *at += sizeof(R) * recs.size();
  for (int i = 0; i < count; ++i) {
    R old = t->rec[i];
    t->rec[i] = recs[static_cast<size_t>(i)];
    if (keep) keep(&t->rec[i], old);
  }
  t->count = count;
  return true;
}
void KeepField(engine::FieldRecord* r, const engine::FieldRecord& old) {
  r->LinkDelimiters = old.LinkDelimiters;
  r->LayoutBuffer1 = old.LayoutBuffer1;
  r->LayoutBuffer2 = old.LayoutBuffer2;
}
void KeepQr(engine::QRCodeRecord* r, const engine::QRCodeRecord& old) {
  r->FieldList = old.FieldList;
  r->CopyPictures = old.CopyPictures;
}

int SlotCount() {
  engine::EngineState& st = engine::State();
  return st.pFieldBuff ? engine::SlotsInUse() : 0;
}

}  // namespace

int StoreSlotWidth(int max_field_len) { return std::max(max_field_len, 256) + 1; }

PageStore::~PageStore() {
  if (fd_ >= 0) close(fd_);
  if (colour_fd_ >= 0) close(colour_fd_);
}

void PageStore::SetColourPath(const std::string& path) {
  if (path == colour_path_) return;
  if (colour_fd_ >= 0) close(colour_fd_);
  colour_fd_ = -1;
  colour_off_ = false;
  colour_end_ = 0;
  colour_path_ = path;
}

// The form's palette and colour rows as a block at the end of the colour file: its offset,
// or -1 when it could not be written (the colour file is then off for the job).
int64_t PageStore::AppendColours() {
  if (colour_off_ || colour_path_.empty()) return -1;
  if (colour_fd_ < 0) {
    colour_fd_ = open(colour_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                      0600);
    if (colour_fd_ < 0) {
      engine::EngineLog(1, "<SavePreviewPage> open(%s) failed\r\n", colour_path_.c_str());
      colour_off_ = true;
      return -1;
    }
    colour_end_ = 0;
  }
  std::string block;
  for (const engine::Rgb& c : engine::ColourPalette().palette) {
    block.push_back(static_cast<char>(c.r));
    block.push_back(static_cast<char>(c.g));
    block.push_back(static_cast<char>(c.b));
  }
  const int rows = engine::ColourRowCount(), width = engine::ColourPageCount();
  Put32(&block, static_cast<uint32_t>(rows));
  Put32(&block, static_cast<uint32_t>(width));
  for (int r = 0; r < rows; ++r)
    for (int p = 0; p < width; ++p) Put32(&block, static_cast<uint32_t>(engine::ColourOf(r, p)));
  const uint64_t at = colour_end_;
  if (at + block.size() > kMaxStore || !plat::PWriteAll(colour_fd_, at, block.data(), block.size())) {
    engine::EngineLog(1, "<SavePreviewPage> colour file write failed: colours are off\r\n");
    colour_off_ = true;
    return -1;
  }
  colour_end_ = at + block.size();
  return static_cast<int64_t>(at);
}

// Page n's colours back into the engine's colour module; a page of a form without colour
// rows, or a block that cannot be read whole, leaves the module without rows (the rows of
// another form would colour the page wrongly).
void PageStore::ReadColours(int page) {
  const int64_t at = colours_[static_cast<size_t>(page - 1)];
  if (at < 0 || colour_fd_ < 0) {
    engine::FreeColorIndex();
    return;
  }
  constexpr size_t kPaletteBytes = 3 * engine::kPaletteEntries;
  uint8_t head[kPaletteBytes + 8];
  bool ok = PreadAll(colour_fd_, head, sizeof head, static_cast<uint64_t>(at));
  const uint32_t rows = ok ? Get32(head + kPaletteBytes) : 0;
  const uint32_t width = ok ? Get32(head + kPaletteBytes + 4) : 0;
  // Never more than the file holds: the counts come from a file in the temporary folder.
  const uint64_t bytes = 4ull * rows * width;
  ok = ok && width >= 1 && width <= (1u << 16) && rows <= (1u << 24) &&
       static_cast<uint64_t>(at) + sizeof head + bytes <= colour_end_;
  std::vector<uint8_t> raw(ok ? static_cast<size_t>(bytes) : 0);
  ok = ok && (raw.empty() || PreadAll(colour_fd_, raw.data(), raw.size(), at + sizeof head));
  if (!ok) {
    Damaged("colour block", at);
    engine::FreeColorIndex();
    return;
  }
  engine::Rgb palette[engine::kPaletteEntries];
  for (int i = 0; i < engine::kPaletteEntries; ++i)
    palette[i] = {head[3 * i], head[3 * i + 1], head[3 * i + 2]};
  std::vector<std::vector<int32_t>> table(rows, std::vector<int32_t>(width));
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t p = 0; p < width; ++p)
      table[r][p] = static_cast<int32_t>(Get32(raw.data() + 4 * (static_cast<size_t>(r) * width + p)));
  if (!engine::RestoreColourRows(palette, static_cast<int>(width), table))
    engine::EngineLog(1, "<ReadPreviewPage> no memory for the page's colours\r\n");
}

void PageStore::SetPath(const std::string& path, int max_field_len) {
  if (path != path_) Close(true);
  path_ = path;
  slot_width_ = StoreSlotWidth(max_field_len);
}

bool PageStore::OpenFile() {
  if (fd_ >= 0) return true;
  if (off_ || path_.empty()) return false;
  // printapi made the file (exclusively, 0600); a store of our own is made the same way.
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    engine::EngineLog(1, "<SavePreviewPage> open(%s) failed\r\n", path_.c_str());
    off_ = true;
    return false;
  }
  end_ = 0;
  return true;
}

bool PageStore::Write(uint64_t at, const std::string& bytes) {
  if (at + bytes.size() > kMaxStore || !plat::PWriteAll(fd_, at, bytes.data(), bytes.size())) {
    engine::EngineLog(1, "<SavePreviewPage> write failed: the store is off\r\n");
    off_ = true;
    return false;
  }
  return true;
}

// The slots of the engine's page from slot-offset table position on: offsets relative to the
// start of the slots; the caller rebases them.
std::string PageStore::SlotBytes(int count) const {
  engine::EngineState& st = engine::State();
  std::string out;
  out.reserve(static_cast<size_t>(count) * (slot_width_ + kValueBytes));
  for (int i = 0; i < count; ++i) {
    const engine::FieldSlot* s = st.pFieldBuff[i];
    std::string text(static_cast<size_t>(slot_width_), '\0');
    if (s && s->str) {
      size_t n = plat::SjisCutLength(std::string_view(s->str, strnlen(s->str, st.slot_len + 1)),
                                     static_cast<size_t>(slot_width_ - 1));
      memcpy(text.data(), s->str, n);
    }
    out += text;
    uint64_t bits = 0;
    int32_t flag = 0, next = 0, attrs = 0, replay = 0;
    if (s) {
      memcpy(&bits, &s->Value, sizeof bits);
      flag = s->ResultExist;
      next = s->NextInput;
      attrs = s->Attrs ? std::clamp<int32_t>(s->AttrCount, 0, kMaxAttrs) : 0;
      replay = s->Replay;
    }
    Put32(&out, static_cast<uint32_t>(flag));
    Put32(&out, static_cast<uint32_t>(bits));
    Put32(&out, static_cast<uint32_t>(bits >> 32));
    Put32(&out, static_cast<uint32_t>(next));
    Put32(&out, static_cast<uint32_t>(attrs));
    Put32(&out, static_cast<uint32_t>(replay));
    Put32(&out, 0);
    for (int a = 0; a < attrs; ++a) {
      char entry[kAttrBytes] = {};
      memcpy(entry, s->Attrs[a], strnlen(s->Attrs[a], kAttrBytes - 1));
      out.append(entry, kAttrBytes);
    }
  }
  return out;
}

int PageStore::Append(int form_number, bool new_form) {
  if (!OpenFile()) return 0;
  engine::EngineTables& t = engine::Tables();
  const int n = SlotCount();
  new_form = new_form || offsets_.empty() || form_number != last_form_;
  const uint64_t at = end_;
  std::string rec;
  Put32(&rec, static_cast<uint32_t>(n));
  Put32(&rec, static_cast<uint32_t>(form_number));
  const int32_t counts[9] = {t.line.count, t.box.count,  t.text.count,  t.bitmap.count,
                             t.field.count, t.slot_count, t.fline.count, t.fbox.count,
                             t.ftext.count};
  for (int32_t c : counts) Put32(&rec, new_form ? static_cast<uint32_t>(c) : 0);
  uint32_t counts_at = new_form ? static_cast<uint32_t>(at + kCountsAt) : counts_at_;
  Put32(&rec, counts_at);
  Put32(&rec, tables_at_);
  const size_t table_at = rec.size();
  rec.append(4 * static_cast<size_t>(n), '\0');
  std::string slots = SlotBytes(n);
  // Slot offsets: each slot's size is its text, its values and its attribute entries.
  {
    uint64_t pos = at + rec.size();
    size_t p = 0;
    for (int i = 0; i < n; ++i) {
      Set32(&rec, table_at + 4 * static_cast<size_t>(i), static_cast<uint32_t>(pos));
      uint32_t attrs = Get32(reinterpret_cast<const uint8_t*>(slots.data()) + p + slot_width_ + 16);
      size_t size = static_cast<size_t>(slot_width_) + kValueBytes + attrs * kAttrBytes;
      p += size;
      pos += size;
    }
  }
  rec += slots;
  uint32_t tables_at = tables_at_;
  if (new_form) {
    tables_at = static_cast<uint32_t>(at + rec.size());
    rec.append(reinterpret_cast<const char*>(&t.page), sizeof t.page);
    PutRecords(&rec, t.line);
    PutRecords(&rec, t.box);
    PutRecords(&rec, t.text);
    PutRecords(&rec, t.bitmap);
    PutRecords(&rec, t.field, ClearField);
    PutRecords(&rec, t.fline);
    PutRecords(&rec, t.fbox);
    PutRecords(&rec, t.ftext);
    Put32(&rec, static_cast<uint32_t>(t.qrcode.count));
    for (int i = 0; i < t.qrcode.count; ++i) {
      engine::QRCodeRecord q = t.qrcode.rec[i];
      std::vector<int32_t> list;
      for (int k = 0; q.FieldList && k <= q.FieldCount && k < 1024; ++k) {
        list.push_back(q.FieldList[k]);
        if (q.FieldList[k] < 0) break;
      }
      q.FieldList = nullptr;
      q.CopyPictures = nullptr;
      rec.append(reinterpret_cast<const char*>(&q), sizeof q);
      Put32(&rec, static_cast<uint32_t>(list.size()));
      for (int32_t v : list) Put32(&rec, static_cast<uint32_t>(v));
    }
    Set32(&rec, kLinksAt + 4, tables_at);
  }
  if (!Write(at, rec)) return 0;
  end_ = at + rec.size();
  int64_t colours = -1;
  if (!colour_path_.empty()) {
    if (!new_form) colours = colours_.back();
    else if (engine::ColourRowCount() > 0) colours = AppendColours();
  }
  colours_.push_back(colours);
  offsets_.push_back(static_cast<uint32_t>(at));
  forms_.push_back(form_number);
  // The engine counts the pages of a run from 1 (0: no run).
  continues_.push_back(engine::State().overflow_p > 1 ? 1 : 0);
  counts_at_ = counts_at;
  tables_at_ = tables_at;
  last_form_ = form_number;
  return pages();
}

int PageStore::Rewrite(int page) {
  if (page < 1 || page > pages() || fd_ < 0 || off_) return 0;
  const uint64_t at = offsets_[static_cast<size_t>(page - 1)];
  uint8_t head[kHeadBytes];
  if (!PreadAll(fd_, head, sizeof head, at)) return 0;
  const int stored = static_cast<int>(std::min<uint32_t>(Get32(head), 1u << 24));
  // The slots are rewritten in place (the header is not): the engine's slots of the page are
  // the stored ones, as the page is shown with its own form loaded.
  int n = std::min(stored, SlotCount());
  std::string slots = SlotBytes(n);
  // Where the record's slots end: its own tables when it started a form, else the next record.
  uint64_t next = static_cast<size_t>(page) < offsets_.size() ? offsets_[static_cast<size_t>(page)]
                                                             : end_;
  if (Get32(head + kLinksAt) == at + kCountsAt) next = Get32(head + kLinksAt + 4);
  std::vector<uint8_t> table(4 * static_cast<size_t>(stored));
  if (stored > 0 && !PreadAll(fd_, table.data(), table.size(), at + kHeadBytes)) return 0;
  // Each slot goes to its own offset; attribute entries beyond what the slot had room for
  // are dropped rather than written over the next slot.
  size_t p = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t slot_at = Get32(table.data() + 4 * i);
    uint64_t limit = i + 1 < stored ? Get32(table.data() + 4 * (i + 1)) : next;
    uint32_t attrs = Get32(reinterpret_cast<const uint8_t*>(slots.data()) + p + slot_width_ + 16);
    size_t size = static_cast<size_t>(slot_width_) + kValueBytes + attrs * kAttrBytes;
    std::string one = slots.substr(p, size);
    p += size;
    if (slot_at + one.size() > limit) {
      uint64_t room = limit > slot_at + slot_width_ + kValueBytes
                          ? (limit - slot_at - slot_width_ - kValueBytes) / kAttrBytes
                          : 0;
      one.resize(static_cast<size_t>(slot_width_) + kValueBytes + room * kAttrBytes);
      Set32(&one, static_cast<size_t>(slot_width_) + 16, static_cast<uint32_t>(room));
    }
    if (!Write(slot_at, one)) return 0;
  }
  return 1;
}

bool PageStore::SlotText(int page, int slot, std::string* text) const {
  text->clear();
  if (page < 1 || page > pages() || fd_ < 0 || slot < 0) return false;
  const uint64_t at = offsets_[static_cast<size_t>(page - 1)];
  uint8_t word[4];
  if (!PreadAll(fd_, word, 4, at) || static_cast<uint32_t>(slot) >= Get32(word)) return false;
  if (!PreadAll(fd_, word, 4, at + kHeadBytes + 4ull * static_cast<uint64_t>(slot))) return false;
  std::vector<char> buf(static_cast<size_t>(slot_width_));
  if (!PreadAll(fd_, buf.data(), buf.size(), Get32(word))) return false;
  text->assign(buf.data(), strnlen(buf.data(), buf.size()));
  return true;
}

int PageStore::FormNumber(int page) const {
  return page >= 1 && page <= pages() ? forms_[static_cast<size_t>(page - 1)] : 0;
}

int PageStore::RunStart(int page) const {
  if (page < 1 || page > pages()) return 0;
  while (page > 1 && continues_[static_cast<size_t>(page - 1)]) --page;
  return page;
}

PageStore::ReadResult PageStore::Read(int page, int loaded_form, bool force_tables,
                                      bool* tables_read, int* table_number) {
  *tables_read = false;
  *table_number = 0;
  if (page < 1 || page > pages() || fd_ < 0) return kNoPage;
  engine::EngineState& st = engine::State();
  engine::EngineTables& t = engine::Tables();
  const uint64_t at = offsets_[static_cast<size_t>(page - 1)];
  uint8_t head[kHeadBytes];
  if (!PreadAll(fd_, head, sizeof head, at)) {
    Damaged("page record head", static_cast<long long>(at));
    return kNoPage;
  }
  const uint32_t stored = Get32(head);
  const int form = static_cast<int>(Get32(head + 4));
  const uint32_t counts_at = Get32(head + kLinksAt), tables_at = Get32(head + kLinksAt + 4);
  const bool want_tables = force_tables || form != loaded_form;
  int32_t counts[9] = {};
  if (want_tables) {
    uint8_t raw[36];
    if (!PreadAll(fd_, raw, sizeof raw, counts_at)) {
      Damaged("form counts", counts_at);
      return kNoPage;
    }
    for (int i = 0; i < 9; ++i) counts[i] = static_cast<int32_t>(Get32(raw + 4 * i));
    // A page composed with more records than the tables now hold (a report page of more
    // record copies) gets the room, but only for records the file holds: a damaged count
    // never becomes an allocation.
    uint64_t bytes = sizeof t.page;
    const uint64_t sizes[9] = {sizeof(engine::LineRecord),   sizeof(engine::BoxRecord),
                               sizeof(engine::TextRecord),   sizeof(engine::BitmapRecord),
                               sizeof(engine::FieldRecord),  0,
                               sizeof(engine::FLineRecord),  sizeof(engine::FBoxRecord),
                               sizeof(engine::FTextRecord)};
    for (int i = 0; i < 9; ++i) bytes += counts[i] > 0 ? sizes[i] * counts[i] : 0;
    const bool held = static_cast<uint64_t>(tables_at) + bytes <= end_ &&
                      (counts[5] <= 0 || static_cast<uint64_t>(counts[5]) <= end_ / kValueBytes);
    if (int grow = held ? engine::ReserveTableRoom(counts) : 0) {
      *table_number = grow;
      return kTableTooSmall;
    }
    // The tables are only replaced when every one fits the room the engine has.
    const int caps[9] = {t.line.cap, t.box.cap,  t.text.cap,  t.bitmap.cap, t.field.cap,
                         st.slot_total, t.fline.cap, t.fbox.cap, t.ftext.cap};
    const int numbers[9] = {1, 2, 3, 4, 5, 5, 6, 7, 8};
    for (int i = 0; i < 9; ++i) {
      if (counts[i] < 0 || counts[i] > caps[i]) {
        *table_number = numbers[i];
        return kTableTooSmall;
      }
    }
  }

  // The page's own slot count before its slots: a page of more record copies than the page
  // shown before it has more slots in use.
  if (want_tables) t.slot_count = counts[5];
  // Slots: every current attribute block goes first; a slot the file does not hold whole
  // is empty, and so is every slot after it.
  const int room = SlotCount();
  const int n = static_cast<int>(std::min<uint64_t>(stored, static_cast<uint64_t>(room)));
  for (int i = 0; i < room; ++i) {
    engine::FieldSlot* s = st.pFieldBuff[i];
    if (s && s->Attrs) {
      engine::GMemFree(s->Attrs);
      s->Attrs = nullptr;
    }
    if (s) s->AttrCount = 0;
  }
  std::vector<uint8_t> table(4 * static_cast<size_t>(n));
  bool cut = n > 0 && !PreadAll(fd_, table.data(), table.size(), at + kHeadBytes);
  std::vector<char> text(static_cast<size_t>(slot_width_));
  const size_t text_room = static_cast<size_t>(st.slot_len);
  for (int i = 0; i < room; ++i) {
    engine::FieldSlot* s = st.pFieldBuff[i];
    engine::FieldSlot* in = st.in_slots ? st.in_slots[i] : nullptr;
    if (!s) continue;
    uint8_t values[kValueBytes];
    uint64_t slot_at = cut || i >= n ? 0 : Get32(table.data() + 4 * i);
    if (!cut && i < n &&
        (!PreadAll(fd_, text.data(), text.size(), slot_at) ||
         !PreadAll(fd_, values, sizeof values, slot_at + text.size()))) {
      Damaged("slot cut short", i);
      cut = true;
    }
    if (cut || i >= n) {
      if (s->str) s->str[0] = '\0';
      if (in && in->str) in->str[0] = '\0';
      s->ResultExist = 0;
      s->Value = 0;
      continue;
    }
    std::string_view tv(text.data(), strnlen(text.data(), text.size()));
    size_t len = plat::SjisCutLength(tv, text_room);
    if (s->str) {
      memcpy(s->str, tv.data(), len);
      s->str[len] = '\0';
    }
    if (in && in->str) {
      memcpy(in->str, tv.data(), len);
      in->str[len] = '\0';
    }
    s->ResultExist = static_cast<int32_t>(Get32(values));
    uint64_t bits = Get32(values + 4) | static_cast<uint64_t>(Get32(values + 8)) << 32;
    memcpy(&s->Value, &bits, sizeof bits);
    s->NextInput = static_cast<int32_t>(Get32(values + 12));
    uint32_t attrs = Get32(values + 16);
    s->Replay = static_cast<int32_t>(Get32(values + 20));
    if (attrs > kMaxAttrs) {
      Damaged("attribute count", attrs);
      attrs = 0;
    }
    if (attrs > 0) {
      auto* block = static_cast<char(*)[kAttrBytes]>(engine::GMemAlloc(attrs * kAttrBytes));
      if (block && PreadAll(fd_, block, attrs * kAttrBytes, slot_at + text.size() + kValueBytes)) {
        for (uint32_t a = 0; a < attrs; ++a) block[a][kAttrBytes - 1] = '\0';
        s->Attrs = block;
        s->AttrCount = static_cast<int32_t>(attrs);
      } else {
        engine::GMemFree(block);
      }
    }
  }

  if (want_tables) {
    uint64_t p = tables_at;
    engine::PageRecord saved = t.page;
    bool ok = PreadAll(fd_, &t.page, sizeof t.page, p);
    p += sizeof t.page;
    ok = ok && GetRecords<engine::LineRecord>(fd_, &p, &t.line, counts[0], nullptr);
    ok = ok && GetRecords<engine::BoxRecord>(fd_, &p, &t.box, counts[1], nullptr);
    ok = ok && GetRecords<engine::TextRecord>(fd_, &p, &t.text, counts[2], nullptr);
    ok = ok && GetRecords<engine::BitmapRecord>(fd_, &p, &t.bitmap, counts[3], nullptr);
    ok = ok && GetRecords<engine::FieldRecord>(fd_, &p, &t.field, counts[4], KeepField);
    ok = ok && GetRecords<engine::FLineRecord>(fd_, &p, &t.fline, counts[6], nullptr);
    ok = ok && GetRecords<engine::FBoxRecord>(fd_, &p, &t.fbox, counts[7], nullptr);
    ok = ok && GetRecords<engine::FTextRecord>(fd_, &p, &t.ftext, counts[8], nullptr);
    uint8_t word[4];
    ok = ok && PreadAll(fd_, word, 4, p);
    p += 4;
    uint32_t qr = ok ? Get32(word) : 0;
    if (ok && qr <= static_cast<uint32_t>(t.qrcode.cap)) {
      for (uint32_t i = 0; ok && i < qr; ++i) {
        engine::QRCodeRecord q{};
        ok = PreadAll(fd_, &q, sizeof q, p) && PreadAll(fd_, word, 4, p + sizeof q);
        p += sizeof q + 4 + 4ull * (ok ? Get32(word) : 0);
        if (!ok) break;
        KeepQr(&q, t.qrcode.rec[i]);
        t.qrcode.rec[i] = q;
      }
      if (ok) t.qrcode.count = static_cast<int32_t>(qr);
    }
    if (!ok) {
      Damaged("form tables", tables_at);
      t.page = saved;
    }
    if (!colour_path_.empty()) ReadColours(page);
    t.slot_count = counts[5];
    // Each Field's first slot: the running sum of RpCnt + 1 over the records before it.
    if (t.field_slot_start) {
      int32_t next = 0;
      for (int i = 0; i < t.field.count; ++i) {
        t.field_slot_start[i] = next;
        next += std::max(t.field.rec[i].RpCnt, 0) + 1;
      }
      t.field_slot_start[t.field.count] = next;
    }
    *tables_read = ok;
  }
  return kRead;
}

bool PageStore::WriteIndex() {
  if (fd_ < 0 || off_) return false;
  std::string index;
  for (uint32_t o : offsets_) Put32(&index, o);
  if (!Write(end_, index)) return false;
  return ftruncate(fd_, static_cast<off_t>(end_ + index.size())) == 0;
}

void PageStore::Close(bool keep) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!keep && !path_.empty()) unlink(path_.c_str());
  if (colour_fd_ >= 0) close(colour_fd_);
  colour_fd_ = -1;
  if (!keep && !colour_path_.empty()) unlink(colour_path_.c_str());
  colour_off_ = false;
  colour_end_ = 0;
  colours_.clear();
  offsets_.clear();
  forms_.clear();
  continues_.clear();
  end_ = 0;
  off_ = false;
  counts_at_ = tables_at_ = 0;
  last_form_ = -1;
}

bool WritePrintMarks(const std::string& path, const std::vector<uint8_t>& print,
                     const std::vector<uint8_t>& edited) {
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string bytes(print.begin(), print.end());
  bytes.append(edited.begin(), edited.end());
  bool ok = plat::WriteAll(fd, bytes.data(), bytes.size());
  return close(fd) == 0 && ok;
}

std::vector<uint8_t> ReadPrintMarks(const std::string& path, int pages) {
  std::vector<uint8_t> marks(static_cast<size_t>(std::max(pages, 0)), 1);
  int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return marks;
  std::vector<uint8_t> raw(marks.size());
  ssize_t got = marks.empty() ? 0 : read(fd, raw.data(), raw.size());
  close(fd);
  for (ssize_t i = 0; i < got; ++i) marks[static_cast<size_t>(i)] = raw[i] != 0 && raw[i] != '0';
  return marks;
}

}  // namespace preview

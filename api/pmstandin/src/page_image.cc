// Page images: the tables are written as their pinned record images (tables.h fixes every
// size and offset) with every pointer member zeroed, numbers little-endian; reading checks
// every count and length against the bytes there are before anything is made.
#include "page_image.h"

#include <cstring>
#include <vector>

#include "abi/comout_reader.h"
#include "abi/field_slot.h"
#include "platform/memory.h"
#include "store.h"

namespace pmstandin {

namespace {

using namespace engine;

// The two magics keep the parts apart: BuildPage refuses a form part given as a page part and the
// other way round.
constexpr uint32_t kFormMagic = 0x31464D50;  // "PMF1"
constexpr uint32_t kPageMagic = 0x31504D50;  // "PMP1"
// BuildPage refuses a longer text or a higher attribute count. At 256 bytes an attribute, one slot
// can bring at most 4096 * 256 = 1048576 attribute bytes.
constexpr uint32_t kMaxText = 65536;
constexpr uint32_t kMaxAttrs = 4096;

// The order of v is the order of the counts in the stored form, so BuildPage depends on it: there
// n[6] is Field, n[7] Bitmap and n[10] Slots. A change here makes stored documents unreadable.
uint16_t CountOf(const PmCounts& c, int i) {
  const uint16_t v[12] = {c.Line,  c.fLine,  c.Box,    c.fBox, c.Text,  c.fText,
                          c.Field, c.Bitmap, c.mField, c.Mask, c.Slots, c.Move};
  return v[i];
}

// A table that is missing although its count is not 0 is written as zero bytes. The part then
// keeps the length its counts promise, and the tables after it stay where BuildPage looks for
// them.
template <typename T>
void PutRecords(std::string* out, const T* rec, int n) {
  if (n > 0 && rec)
    out->append(reinterpret_cast<const char*>(rec), sizeof(T) * static_cast<size_t>(n));
  else if (n > 0)
    out->append(sizeof(T) * static_cast<size_t>(n), '\0');
}

}  // namespace

// Writes magic, twelve counts, page record, barcode numbers, form name and then the tables, with
// no offsets stored: BuildPage finds each table by adding up the sizes before it, so both must
// keep the same order. Bitmaps come before fields here, unlike in the counts.
bool SerializeForm(const PmCounts& c, const PmTableSet& set, std::string* out) {
  if (!set.page) return false;
  out->clear();
  PutU32(out, kFormMagic);
  for (int i = 0; i < 12; ++i) PutU32(out, CountOf(c, i));
  out->append(reinterpret_cast<const char*>(set.page), sizeof(PageRecord));
  for (int i = 0; i < kBarcodeElementInts; ++i)
    PutU32(out, set.barcode ? static_cast<uint32_t>(set.barcode[i]) : 0);
  // The name takes exactly 256 bytes in the file, padded with zeros; strnlen keeps the read inside
  // the array when no zero ends it.
  std::string form(set.form, strnlen(set.form, sizeof set.form));
  form.resize(256, '\0');
  out->append(form);
  PutRecords(out, set.line, c.Line);
  PutRecords(out, set.fline, c.fLine);
  PutRecords(out, set.box, c.Box);
  PutRecords(out, set.fbox, c.fBox);
  PutRecords(out, set.text, c.Text);
  PutRecords(out, set.ftext, c.fText);
  PutRecords(out, set.bitmap, c.Bitmap);
  // Kept as an offset because the append that follows may move the string's buffer; the loop takes
  // the address only afterwards.
  size_t field_at = out->size();
  PutRecords(out, set.field, c.Field);
  for (int f = 0; f < c.Field; ++f) {
    // The owned blocks stay with the page that made them.
    char* rec = out->data() + field_at + sizeof(FieldRecord) * static_cast<size_t>(f);
    constexpr size_t kPointer = sizeof(void*);
    // Addresses mean nothing to the process that reads the document, so they are cleared in the
    // written copy while the caller's records keep theirs. The second call clears two pointers in
    // a row, starting at LayoutBuffer1.
    memset(rec + offsetof(FieldRecord, LinkDelimiters), 0, kPointer);
    memset(rec + offsetof(FieldRecord, LayoutBuffer1), 0, 2 * kPointer);
  }
  PutRecords(out, set.mfield, c.mField);
  PutRecords(out, set.mask, c.Mask);
  PutRecords(out, set.move, c.Move);
  return true;
}

// Writes the values of one page: part mask, slots, then mfield texts, each text with its length in
// front and no ending zero. A null mask becomes "1", and at most 30 characters of a given one are
// kept, the limit BuildPage accepts.
bool SerializePage(const PmCounts& c, const PmTableSet& set, const char* mask, std::string* out) {
  out->clear();
  PutU32(out, kPageMagic);
  std::string m = mask ? std::string(mask, strnlen(mask, 30)) : "1";
  PutU32(out, static_cast<uint32_t>(m.size()));
  out->append(m);
  PutU32(out, c.Slots);
  for (int i = 0; i < c.Slots; ++i) {
    // A missing slot is still written, with empty text, result 0, value 0 and no attributes,
    // because slots are found by position and skipping one would shift those after it.
    const FieldSlot* s = set.out_slots ? set.out_slots[i] : nullptr;
    std::string text = s && s->str ? s->str : "";
    PutU32(out, static_cast<uint32_t>(text.size()));
    out->append(text);
    PutU32(out, s ? static_cast<uint32_t>(s->ResultExist) : 0);
    double v = s ? s->Value : 0.0;
    out->append(reinterpret_cast<const char*>(&v), sizeof v);
    uint32_t attrs = s && s->Attrs && s->AttrCount > 0 ? static_cast<uint32_t>(s->AttrCount) : 0;
    PutU32(out, attrs);
    if (attrs) out->append(reinterpret_cast<const char*>(s->Attrs), attrs * 256u);
  }
  uint32_t mslots =
      set.mfield_texts && set.mfield_slots > 0 ? static_cast<uint32_t>(set.mfield_slots) : 0;
  PutU32(out, mslots);
  for (uint32_t i = 0; i < mslots; ++i) {
    std::string text = set.mfield_texts[i] ? set.mfield_texts[i] : "";
    PutU32(out, static_cast<uint32_t>(text.size()));
    out->append(text);
  }
  return true;
}

namespace {

// Places blocks in one arena, 16-byte aligned.
struct Layout {
  size_t size = 0;
  // Only offsets are handed out, since the arena is allocated once the total is known. With size
  // 20, Add(8) returns 32 and leaves size at 40.
  size_t Add(size_t n) {
    size_t at = (size + 15) & ~size_t{15};
    size = at + n;
    return at;
  }
};

}  // namespace

// Works in three passes: check both parts and sum up the sizes, lay out and allocate one arena,
// then copy and set the pointers. The outputs are written only after the allocation, so a false
// result leaves them untouched and nothing to free. On success everything in set lies in the
// arena, the input buffers are no longer needed, and one MemFree of pointers->arena releases it
// all.
bool BuildPage(const uint8_t* form, size_t form_size, const uint8_t* page, size_t page_size,
               PmCounts* counts, PmTableSet* set, PmPointerBlock* pointers, PmKindBlock* kind,
               char* part_flags, size_t extra, void** extra_at, bool reprint) {
  Reader f(form, form_size);
  uint32_t magic = 0, n[12] = {};
  if (!f.U32(&magic) || magic != kFormMagic) return false;
  // The limit makes the casts to uint16_t in the counts below lossless.
  for (uint32_t& v : n)
    if (!f.U32(&v) || v > 65535) return false;
  const uint8_t* page_rec = f.Take(sizeof(PageRecord));
  int32_t barcode[kBarcodeElementInts];
  for (int32_t& b : barcode) {
    uint32_t v;
    if (!f.U32(&v)) return false;
    b = static_cast<int32_t>(v);
  }
  const uint8_t* name = f.Take(256);
  const size_t sizes[11] = {sizeof(LineRecord),   sizeof(FLineRecord), sizeof(BoxRecord),
                            sizeof(FBoxRecord),   sizeof(TextRecord),  sizeof(FTextRecord),
                            sizeof(BitmapRecord), sizeof(FieldRecord), sizeof(MFieldRecord),
                            sizeof(MaskRecord),   sizeof(MoveRecord)};
  // This follows the order of the tables in the file, hence n[7] before n[6], which puts the
  // fields at tables[7]. n[10] is left out because slots have no table in the form; their number
  // comes from the page part.
  const uint32_t counts_of[11] = {n[0], n[1], n[2], n[3], n[4], n[5],
                                  n[7], n[6], n[8], n[9], n[11]};
  const uint8_t* tables[11];
  for (int i = 0; i < 11; ++i) {
    tables[i] = f.Take(sizes[i] * counts_of[i]);
    // A null for an empty table is no error.
    if (!tables[i] && counts_of[i]) return false;
  }
  if (!page_rec || !name) return false;

  Reader p(page, page_size);
  uint32_t mask_len = 0, slots = 0;
  // At most 30 mask bytes leave the last of the 31 in the buffer as the ending zero.
  if (!p.U32(&magic) || magic != kPageMagic || !p.U32(&mask_len) || mask_len > 30) return false;
  char mask[31] = {};
  if (!p.Bytes(mask, mask_len) || !p.U32(&slots) || slots > 65535) return false;
  struct SlotData {
    const uint8_t* text;
    uint32_t len, result, attrs;
    double value;
    const uint8_t* attr;
  };
  std::vector<SlotData> data(slots);
  size_t text_bytes = 0, attr_bytes = 0;
  // Nothing is copied yet: the entries point into the page part, and the sums size the arena. Each
  // text counts one byte more for the zero it gets there.
  for (auto& d : data) {
    if (!p.U32(&d.len) || d.len > kMaxText || (!(d.text = p.Take(d.len)) && d.len)) return false;
    if (!p.U32(&d.result) || !p.Bytes(&d.value, sizeof d.value) || !p.U32(&d.attrs) ||
        d.attrs > kMaxAttrs)
      return false;
    d.attr = p.Take(static_cast<size_t>(d.attrs) * 256);
    if (!d.attr && d.attrs) return false;
    text_bytes += d.len + 1;
    attr_bytes += static_cast<size_t>(d.attrs) * 256;
  }
  uint32_t mslots = 0;
  if (!p.U32(&mslots) || mslots > 65535) return false;
  std::vector<std::pair<const uint8_t*, uint32_t>> mtexts(mslots);
  for (auto& m : mtexts) {
    if (!p.U32(&m.second) || m.second > kMaxText || (!(m.first = p.Take(m.second)) && m.second))
      return false;
    text_bytes += m.second + 1;
  }
  uint32_t fields = n[6];
  // A stored page holds a slot for every repeat of every field: fields that claim more are a
  // damaged document (their first-slot numbers would point past the slots, or wrap).
  uint64_t slots_claimed = 0;
  for (uint32_t i = 0; i < fields; ++i) {
    FieldRecord fr;
    // Copied out because a record in the file bytes need not be aligned for FieldRecord.
    memcpy(&fr, tables[7] + i * sizeof(FieldRecord), sizeof fr);
    // A field takes one slot more than its RpCnt, so RpCnt 3 claims 4 slots; a negative RpCnt
    // counts as 0. The start numbers below must use the same rule.
    slots_claimed += static_cast<uint64_t>(fr.RpCnt > 0 ? fr.RpCnt : 0) + 1;
  }
  if (slots_claimed > slots) return false;

  Layout lay;
  size_t at_page = lay.Add(sizeof(PageRecord));
  size_t at_tables[11];
  for (int i = 0; i < 11; ++i) at_tables[i] = lay.Add(sizes[i] * counts_of[i]);
  size_t at_barcode = lay.Add(sizeof barcode);
  size_t at_ptrs = lay.Add(sizeof(FieldSlot*) * slots);
  size_t at_slots = lay.Add(sizeof(FieldSlot) * slots);
  size_t at_texts = lay.Add(text_bytes);
  size_t at_attrs = lay.Add(attr_bytes);
  size_t at_start = lay.Add(sizeof(int32_t) * (fields + 1));
  size_t at_mptrs = lay.Add(sizeof(char*) * mslots);
  size_t at_extra = lay.Add(extra);
  constexpr size_t kMarkBlock = 28;  // byte 26: the page's bitmap fields print again
  // A page without slots gets no mark block, and its commands pointer stays null.
  reprint = reprint && slots > 0;
  size_t at_mark = lay.Add(reprint ? kMarkBlock : 0);
  auto* arena = static_cast<uint8_t*>(plat::MemAlloc(lay.size + 16, true));
  if (!arena) return false;
  memcpy(arena + at_page, page_rec, sizeof(PageRecord));
  for (int i = 0; i < 11; ++i)
    if (counts_of[i]) memcpy(arena + at_tables[i], tables[i], sizes[i] * counts_of[i]);
  memcpy(arena + at_barcode, barcode, sizeof barcode);
  auto** ptrs = reinterpret_cast<FieldSlot**>(arena + at_ptrs);
  auto* recs = reinterpret_cast<FieldSlot*>(arena + at_slots);
  char* texts = reinterpret_cast<char*>(arena + at_texts);
  uint8_t* attrs = arena + at_attrs;
  for (uint32_t i = 0; i < slots; ++i) {
    const SlotData& d = data[i];
    if (d.len) memcpy(texts, d.text, d.len);
    texts[d.len] = '\0';
    recs[i].str = texts;
    texts += d.len + 1;
    recs[i].ResultExist = static_cast<int32_t>(d.result);
    recs[i].Value = d.value;
    recs[i].AttrCount = static_cast<int32_t>(d.attrs);
    if (d.attrs) {
      memcpy(attrs, d.attr, static_cast<size_t>(d.attrs) * 256);
      recs[i].Attrs = reinterpret_cast<char(*)[256]>(attrs);
      attrs += static_cast<size_t>(d.attrs) * 256;
    }
    ptrs[i] = &recs[i];
  }
  auto** mptrs = reinterpret_cast<char**>(arena + at_mptrs);
  // The texts cursor runs on from the slot loop: both kinds of text share the block that
  // text_bytes was summed for.
  for (uint32_t i = 0; i < mslots; ++i) {
    if (mtexts[i].second) memcpy(texts, mtexts[i].first, mtexts[i].second);
    texts[mtexts[i].second] = '\0';
    mptrs[i] = texts;
    texts += mtexts[i].second + 1;
  }
  auto* start = reinterpret_cast<int32_t*>(arena + at_start);
  const auto* field_recs = reinterpret_cast<const FieldRecord*>(arena + at_tables[7]);
  int32_t next = 0;
  // Fields with RpCnt 0, 3 and 1 start at slots 0, 1 and 5, and the extra last entry holds the
  // total, 7. The check of slots_claimed keeps these numbers within the slots.
  for (uint32_t i = 0; i < fields; ++i) {
    start[i] = next;
    next += (field_recs[i].RpCnt > 0 ? field_recs[i].RpCnt : 0) + 1;
  }
  start[fields] = next;

  *counts = PmCounts{
      static_cast<uint16_t>(n[0]), static_cast<uint16_t>(n[1]),  static_cast<uint16_t>(n[2]),
      static_cast<uint16_t>(n[3]), static_cast<uint16_t>(n[4]),  static_cast<uint16_t>(n[5]),
      static_cast<uint16_t>(n[6]), static_cast<uint16_t>(n[7]),  static_cast<uint16_t>(n[8]),
      static_cast<uint16_t>(n[9]), static_cast<uint16_t>(slots), static_cast<uint16_t>(n[11])};
  memset(set, 0, sizeof *set);
  set->page = reinterpret_cast<PageRecord*>(arena + at_page);
  set->line = reinterpret_cast<LineRecord*>(arena + at_tables[0]);
  set->fline = reinterpret_cast<FLineRecord*>(arena + at_tables[1]);
  set->box = reinterpret_cast<BoxRecord*>(arena + at_tables[2]);
  set->fbox = reinterpret_cast<FBoxRecord*>(arena + at_tables[3]);
  set->text = reinterpret_cast<TextRecord*>(arena + at_tables[4]);
  set->ftext = reinterpret_cast<FTextRecord*>(arena + at_tables[5]);
  set->bitmap = reinterpret_cast<BitmapRecord*>(arena + at_tables[6]);
  set->field = reinterpret_cast<FieldRecord*>(arena + at_tables[7]);
  set->mfield = reinterpret_cast<MFieldRecord*>(arena + at_tables[8]);
  set->mask = reinterpret_cast<MaskRecord*>(arena + at_tables[9]);
  set->move = reinterpret_cast<MoveRecord*>(arena + at_tables[10]);
  set->out_slots = ptrs;
  set->slot_start = start;
  set->barcode = reinterpret_cast<int32_t*>(arena + at_barcode);
  set->mfield_texts = mptrs;
  set->mfield_slots = static_cast<int32_t>(mslots);
  memcpy(set->form, name, 255);
  set->form[255] = '\0';
  memset(pointers, 0, sizeof *pointers);
  pointers->arena = arena;
  if (reprint) {
    arena[at_mark + 26] = 1;
    pointers->commands = reinterpret_cast<const char*>(arena + at_mark);
  }
  memset(kind, 0, sizeof *kind);
  kind->slots = static_cast<uint16_t>(slots);
  if (part_flags) {
    // The caller's buffer needs at least 31 bytes.
    memset(part_flags, 0, 31);
    memcpy(part_flags, mask, mask_len);
  }
  if (extra_at) *extra_at = arena + at_extra;
  return true;
}

namespace {
constexpr int kHead = 16;
}

bool IsImageFile(int fd) {
  uint8_t head[kHead];
  return ReadAt(fd, 0, head, kHead) && memcmp(head, "#PMDOC", 6) == 0;
}

namespace {

// Page count and index offset of a sound head; false otherwise.
bool ImageIndex(int fd, uint32_t* pages, uint32_t* index) {
  uint8_t head[kHead];
  uint64_t size = FileSize(fd);
  if (!ReadAt(fd, 0, head, kHead) || memcmp(head, "#PMDOC", 6) != 0) return false;
  *pages = LeU32(head + 8);
  *index = LeU32(head + 12);
  // The order matters: the first test keeps size - *index from wrapping, and the 64-bit product
  // keeps a huge page count from passing as a small one.
  return *index <= size && static_cast<uint64_t>(*pages) * 12 <= size - *index;
}

}  // namespace

// Pages count from 1. An index entry names two records, because a page without a form of its own
// uses the form in an earlier page's record; the page data always comes from its own record.
bool ReadImageParts(int fd, int page, std::vector<uint8_t>* form, std::vector<uint8_t>* data) {
  uint32_t pages = 0, index = 0;
  if (!ImageIndex(fd, &pages, &index) || page < 1 || static_cast<uint32_t>(page) > pages)
    return false;
  uint8_t entry[12];
  if (!ReadAt(fd, index + 12u * static_cast<uint32_t>(page - 1), entry, 12)) return false;
  uint32_t at = LeU32(entry), form_at = LeU32(entry + 4);
  // The index offset is the upper limit, as the records lie before it. For a record at 16 with a
  // 100-byte form, the page length is at 16 + 4 + 100 = 120 and its bytes start at 124.
  auto part = [&](uint64_t off, bool second, std::vector<uint8_t>* out) {
    uint8_t len[4];
    if (off + 4 > index || !ReadAt(fd, off, len, 4)) return false;
    uint64_t n = LeU32(len);
    if (second) {
      off += 4 + n;
      if (off + 4 > index || !ReadAt(fd, off, len, 4)) return false;
      n = LeU32(len);
    }
    // Tested before the resize, so a damaged length cannot ask for more memory than the records
    // take up.
    if (n > index - off - 4) return false;
    out->resize(n);
    return ReadAt(fd, off + 4, out->data(), n);
  };
  // An empty form means the entry points to a record that carries none, so the page cannot be
  // built.
  return part(form_at, false, form) && !form->empty() && part(at, true, data);
}

bool ImagePrintFlags(int fd, std::string* flags) {
  uint32_t pages = 0, index = 0;
  if (!ImageIndex(fd, &pages, &index)) return false;
  std::vector<uint8_t> bits((pages + 7) / 8);
  if (!bits.empty() && !ReadAt(fd, index + 12ull * pages, bits.data(), bits.size())) return false;
  flags->clear();
  // The highest bit comes first: page 10 has i = 9, which is mask 0x40 in byte 1.
  for (uint32_t i = 0; i < pages; ++i)
    flags->push_back(bits[i / 8] & (0x80 >> (i % 8)) ? '1' : '0');
  return true;
}

// Unreadable flags give an empty text, which MarkedForReprint takes as no page marked.
std::string ReprintFlags(int fd) {
  std::string flags;
  bool ok = IsImageFile(fd) ? ImagePrintFlags(fd, &flags) : paxabi::ComoutPrintFlags(fd, &flags);
  return ok ? flags : std::string();
}

bool MarkedForReprint(int fd, int page) {
  std::string flags = ReprintFlags(fd);
  return page >= 1 && static_cast<size_t>(page) <= flags.size() &&
         flags[static_cast<size_t>(page - 1)] == '1';
}

// Rebuilds the page and places a DocFilePage in the same arena, so it lives exactly as long as the
// tables it points to. KyPmConvertPM2ZEV finds it through pointers->form and checks form_len and
// the magic.
bool ReadDocFilePage(int fd, int page, PmPageHeader* header, PmPointerBlock* pointers,
                     PmKindBlock* kind) {
  std::vector<uint8_t> form, data;
  if (!ReadImageParts(fd, page, &form, &data)) return false;
  DocFilePage d{};
  void* at = nullptr;
  if (!BuildPage(form.data(), form.size(), data.data(), data.size(), &d.counts, &d.set, pointers,
                 kind, d.part_flags, sizeof(DocFilePage), &at, MarkedForReprint(fd, page)))
    return false;
  d.magic = DocFilePage::kMagic;
  memcpy(at, &d, sizeof d);
  memset(header, 0, sizeof *header);
  header->fields = d.counts.Field;
  header->form_len = sizeof(DocFilePage);
  pointers->form = static_cast<const uint8_t*>(at);
  // The address also goes into the kind block, for DocFilePageOf. This must follow BuildPage,
  // which clears that block; memcpy is used because the offset need not be aligned for a pointer.
  memcpy(kind->spare + 6, &at, sizeof at);
  return true;
}

// The spare bytes must hold zeros or the address of a page whose arena is not yet freed, because
// the magic is read through that address.
const DocFilePage* DocFilePageOf(const PmKindBlock* kind) {
  if (!kind) return nullptr;
  void* at = nullptr;
  memcpy(&at, kind->spare + 6, sizeof at);
  const auto* d = static_cast<const DocFilePage*>(at);
  return d && d->magic == DocFilePage::kMagic ? d : nullptr;
}

}  // namespace pmstandin

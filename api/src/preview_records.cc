// Byte layouts of the preview work files (see preview_records.h).
#include "preview_records.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "debug_log.h"
#include "platform/byte_reader.h"
#include "platform/file_io.h"
#include "platform/sjis.h"

namespace printapi {

// Only logs: the caller must still return its own failure or end-of-reading result after this.
void WorkFileCorrupt(const char* what, long long value) {
  LogF(1, "preview work file damaged: %s [%lld]\r\n", what, value);
}

// Grows the record with zeros when the number would end past it, which is how the two-number
// IntRecord gets from 8 to 12 bytes. Shifting out the low byte first fixes the byte order whatever
// the host uses.
void PutU32(std::string* rec, size_t at, uint32_t value) {
  if (rec->size() < at + 4) rec->resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i)
    (*rec)[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void PutI32(std::string* rec, size_t at, int32_t value) {
  PutU32(rec, at, static_cast<uint32_t>(value));
}

std::string TextRecord(int code, const std::string& text, size_t min_size) {
  // The 2 extra bytes are the code and the closing zero: "abc" with min_size 0 gives 5 bytes. A
  // larger min_size leaves zero fill after the text, so numbers can be put at fixed offsets behind
  // it.
  std::string rec(std::max(min_size, text.size() + 2), '\0');
  rec[0] = static_cast<char>(code);
  rec.replace(1, text.size(), text);
  return rec;
}

std::string IntRecord(int code, int32_t a) {
  std::string rec(8, '\0');
  rec[0] = static_cast<char>(code);
  PutI32(&rec, 4, a);
  return rec;
}

std::string IntRecord(int code, int32_t a, int32_t b) {
  std::string rec = IntRecord(code, a);
  PutI32(&rec, 8, b);
  return rec;
}

std::string OneByteRecord(int code) { return std::string(1, static_cast<char>(code)); }

void PutF64(std::string* rec, size_t at, double value) {
  uint64_t bits;
  // Copies the bit pattern rather than converting the number; the low word goes first, so the
  // eight bytes are little-endian as a whole.
  memcpy(&bits, &value, sizeof bits);
  PutU32(rec, at, static_cast<uint32_t>(bits));
  PutU32(rec, at + 4, static_cast<uint32_t>(bits >> 32));
}

void PutSlot(std::string* rec, size_t at, const std::string& text, size_t room) {
  size_t n = plat::SjisCutLength(text, room);
  if (rec->size() < at + n) rec->resize(at + n, '\0');
  rec->replace(at, n, text, 0, n);
}

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
  // shift into the sign of an int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t RecordView::Int(size_t at) const { return plat::ByteReader(data_, size_).S32(at); }

double RecordView::Real(size_t at) const { return plat::ByteReader(data_, size_).F64(at); }

std::string RecordView::Text(size_t at, size_t room) const {
  if (at >= size_) return "";
  size_t max = size_ - at;
  if (room != 0 && room < max) max = room;
  const char* p = reinterpret_cast<const char*>(data_ + at);
  // Stops at the first zero or at max, so a text without its zero is never read past the record.
  // In a 40-byte record, Text(36) looks at 4 bytes at most.
  return std::string(p, strnlen(p, max));
}

namespace {

// Offsets of the value in the field records, by code (5 to 14).
size_t ValueAt(int code) {
  // These offsets must match the ones Play reads in preview_replay.cc. Codes from 10 up hold the
  // repetition at 32, which moves the value to 36; the doubles of 13 and 14 sit at 40, leaving 36
  // to 39 zero.
  switch (code) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return 32;
    case 10:
    case 11:
    case 12:
      return 36;
    default:  // 13, 14
      return 40;
  }
}

std::string FieldHead(int code, const char* name, int repeat, size_t size) {
  std::string rec(size, '\0');
  rec[0] = static_cast<char>(code);
  // A null name is recorded as an empty one. The slot is already zero, so a name shorter than the
  // room ends in a zero.
  PutSlot(&rec, kRecordNameAt, name ? name : "", kRecordNameRoom);
  if (code >= 10) PutU32(&rec, 32, static_cast<uint32_t>(repeat));
  return rec;
}

}  // namespace

std::string TextFieldRecord(int code, const char* name, int repeat, const std::string& text) {
  size_t at = ValueAt(code);
  // Within the record buffer whatever the text: the field calls send at most 511 bytes.
  std::string t = text.substr(0, kMaxRecordBytes - at - 4);
  // Code 5 gets 32 + 1 closing zero, code 10 gets 36 + 4. With the cut above, the longest code 10
  // text is 2048 - 36 - 4 = 2008 bytes, which makes a record of exactly 2048.
  std::string rec = FieldHead(code, name, repeat, (code == 5 ? 33 : 40) + t.size());
  rec.replace(at, t.size(), t);
  return rec;
}

std::string IntFieldRecord(int code, const char* name, int repeat, int32_t value) {
  std::string rec = FieldHead(code, name, repeat, code >= 10 ? 40 : 36);
  PutU32(&rec, ValueAt(code), static_cast<uint32_t>(value));
  return rec;
}

std::string RealFieldRecord(int code, const char* name, int repeat, double value) {
  // The double takes 8 bytes after its offset: 40 + 8 with a repetition, 32 + 8 without.
  std::string rec = FieldHead(code, name, repeat, code >= 10 ? 48 : 40);
  PutF64(&rec, ValueAt(code), value);
  return rec;
}

// --- Function file ------------------------------------------------------------------------

namespace {

// Bytes read (short at the end of the file), -1 on an error.
ssize_t ReadFull(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t got = 0;
  // read may deliver less than asked or be interrupted by a signal, so it is repeated. The count
  // reached at the end of the file lets Next tell a clean end (0) from a cut record.
  while (got < size) {
    ssize_t n = read(fd, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Unlike ReadFull, reaching the end of the file early is a failure here. The offset is explicit,
// so the descriptor's own position plays no part.
bool PreadFull(int fd, void* data, size_t size, uint64_t offset) {
  char* p = static_cast<char*>(data);
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, p + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool FunctionFile::Open(int fd) {
  Close();
  fd_ = fd;
  pos_ = 0;
  return fd_ >= 0;
}

bool FunctionFile::Append(const std::string& record) {
  if (fd_ < 0) return false;
  uint8_t head[4];
  uint32_t n = static_cast<uint32_t>(record.size());
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(n >> (8 * i));
  // Records are always appended at the end, even after a replay moved the read position.
  if (lseek(fd_, 0, SEEK_END) < 0) return false;
  bool ok = plat::WriteAll(fd_, head, 4) && plat::WriteAll(fd_, record.data(), record.size());
  // Put back even after a failed write, so that the next Next goes on from pos_ and not from the
  // end of the file.
  lseek(fd_, static_cast<off_t>(pos_), SEEK_SET);
  return ok;
}

bool FunctionFile::Rewind() { return Seek(0); }

// The offset must be the start of a record's length word, such as a value Position returned. pos_
// stays as it was when the seek fails.
bool FunctionFile::Seek(uint64_t offset) {
  if (fd_ < 0 || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  pos_ = offset;
  return true;
}

int FunctionFile::Next(std::vector<uint8_t>* buf) {
  if (fd_ < 0) return 0;
  uint8_t head[4];
  ssize_t n = ReadFull(fd_, head, 4);
  if (n == 0) return 0;
  if (n != 4) {
    WorkFileCorrupt("record length cut short", n);
    return -1;
  }
  uint32_t len = GetU32(head);
  // Checked before the buffer is resized. A record has at least its code byte, so a length of 0 is
  // damage too.
  if (len == 0 || len > kMaxRecordBytes) {
    WorkFileCorrupt("record length", len);
    return -1;
  }
  buf->resize(len);
  if (ReadFull(fd_, buf->data(), len) != static_cast<ssize_t>(len)) {
    WorkFileCorrupt("record cut short", len);
    return -1;
  }
  // Moves only after a whole record was read: an 8-byte record advances it by 12. After damage it
  // still marks the start of the bad record.
  pos_ += 4 + len;
  return 1;
}

void FunctionFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pos_ = 0;
}

// --- Field file ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kPageHeadSkip = 4 + 44;  // form number, table counts and offsets
// Seven words are stored for each entry, but only the first five are kept in FieldEntry.
constexpr size_t kEntryValues = 7;

uint64_t FileSize(int fd) {
  off_t end = lseek(fd, 0, SEEK_END);
  // A failed seek counts as an empty file, so the size checks of the callers refuse it.
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

}  // namespace

bool ReadFieldPageOffsets(int fd, int page_count, std::vector<uint32_t>* offsets) {
  // Sized and zeroed before anything can fail, so the caller can index it by page even after
  // false.
  offsets->assign(static_cast<size_t>(page_count > 0 ? page_count : 0), 0);
  if (page_count <= 0) return true;
  uint64_t size = FileSize(fd);
  uint64_t table = 4ull * static_cast<uint64_t>(page_count);
  if (size < table) {
    WorkFileCorrupt("field file shorter than its page table", static_cast<long long>(size));
    return false;
  }
  std::vector<uint8_t> raw(table);
  // The table is the last 4 * page_count bytes: for 3 pages in a file of 1000 bytes it starts at
  // 988.
  if (!PreadFull(fd, raw.data(), raw.size(), size - table)) return false;
  for (size_t i = 0; i < offsets->size(); ++i) (*offsets)[i] = GetU32(raw.data() + 4 * i);
  return true;
}

bool ReadFieldPage(int fd, uint32_t offset, int field_len, FieldPage* page) {
  page->entries.clear();
  const uint64_t size = FileSize(fd);
  const uint64_t slot = static_cast<uint64_t>(field_len) + 1;
  uint8_t word[4];
  if (!PreadFull(fd, word, 4, offset)) return false;
  uint32_t n = GetU32(word);
  // Every entry takes at least its text slot and its values: a count the rest of the file
  // cannot hold is damage, not a reason to allocate.
  uint64_t least = static_cast<uint64_t>(n) * (slot + 4 * kEntryValues);
  // First entry: past the count, the skipped head and one word per entry. For offset 100 and n = 2
  // that is 100 + 4 + 48 + 8 = 160.
  uint64_t at = static_cast<uint64_t>(offset) + 4 + kPageHeadSkip + 4ull * n;
  // The order matters: at > size is ruled out first, so the unsigned size - at cannot wrap.
  if (at > size || least > size - at) {
    WorkFileCorrupt("field entry count", n);
    return false;
  }
  std::vector<char> text(slot);
  page->entries.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    FieldEntry& e = page->entries[i];
    if (!PreadFull(fd, text.data(), slot, at)) return false;
    e.text.assign(text.data(), strnlen(text.data(), slot));
    at += slot;
    uint8_t values[4 * kEntryValues];
    if (!PreadFull(fd, values, sizeof values, at)) return false;
    at += sizeof values;
    for (int v = 0; v < 5; ++v) e.values[v] = static_cast<int32_t>(GetU32(values + 4 * v));
    uint32_t k = e.values[4] > 0 ? static_cast<uint32_t>(e.values[4]) : 0;
    // A negative count was already taken as 0. The min keeps the subtraction from wrapping when at
    // has passed the end. On false the page may be partly filled and must not be used.
    if (k > kMaxAttrTexts || k * kAttrTextBytes > size - std::min(size, at)) {
      WorkFileCorrupt("attribute count", k);
      return false;
    }
    e.attrs.resize(k);
    for (uint32_t a = 0; a < k; ++a) {
      char attr[kAttrTextBytes];
      if (!PreadFull(fd, attr, sizeof attr, at)) return false;
      at += sizeof attr;
      // Keeps all 256 bytes, padding included, so the string's size is not the length of its text.
      e.attrs[a].assign(attr, sizeof attr);
    }
  }
  return true;
}

std::string WriteFieldPage(const FieldPage& page, int field_len) {
  const size_t slot = static_cast<size_t>(field_len) + 1;
  const uint32_t n = static_cast<uint32_t>(page.entries.size());
  std::string out;
  PutU32(&out, 0, n);
  out.resize(4 + kPageHeadSkip + 4ull * n, '\0');
  for (const FieldEntry& e : page.entries) {
    std::string t(slot, '\0');
    // Copies at most field_len bytes, so the slot's last byte stays zero.
    t.replace(0, std::min(e.text.size(), slot - 1), e.text, 0, slot - 1);
    out += t;
    size_t at = out.size();
    out.resize(at + 4 * kEntryValues, '\0');
    int32_t values[5];
    memcpy(values, e.values, sizeof values);
    // The count comes from attrs, not from values[4], so a changed list still matches the texts
    // written after it.
    values[4] = static_cast<int32_t>(e.attrs.size());
    for (int v = 0; v < 5; ++v)
      PutU32(&out, at + 4 * static_cast<size_t>(v), static_cast<uint32_t>(values[v]));
    for (const std::string& a : e.attrs) {
      std::string padded(kAttrTextBytes, '\0');
      padded.replace(0, std::min(a.size(), kAttrTextBytes), a, 0, kAttrTextBytes);
      out += padded;
    }
  }
  return out;
}

}  // namespace printapi

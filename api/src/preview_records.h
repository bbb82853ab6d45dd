// The byte layouts of the preview: ApiCallRecords, the function work file (length-prefixed
// records), the print-flag file and the field file the previewer writes. Every number is
// 32-bit little-endian and every layout is read and written here through explicit byte
// helpers, never as a struct, so the files keep their layout on any build. Every length,
// count and offset read back from a work file is checked before use (WorkFileCorrupt marks
// the place): a work file lives in the temporary folder and may have been damaged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace printapi {

// The session's record buffer: no record is longer.
constexpr size_t kMaxRecordBytes = 2048;
// Field-name slot of the field records: bytes 1..31 (a 31-character name fills it without
// its zero; the value starts at 32 in every field record, so the name is read bounded).
constexpr size_t kRecordNameAt = 1;
constexpr size_t kRecordNameRoom = 31;
// Closed pages of one preview. The system's fixed table held 10,000; ours grows, up to a
// bound that keeps the page table and the flag buffers small (4 bytes and 2 bytes a page).
constexpr int kMaxPreviewPages = 1000000;
// The field file: MaxFieldLen is taken as at least this, and an attribute text is 256 bytes.
constexpr int kMinFieldFileLen = 256;
constexpr size_t kAttrTextBytes = 256;
// Attribute texts of one field entry: the engine keeps one per attribute item and
// occurrence; more than this can only come from a damaged file.
constexpr uint32_t kMaxAttrTexts = 4096;

void PutU32(std::string* rec, size_t at, uint32_t value);
void PutI32(std::string* rec, size_t at, int32_t value);
void PutF64(std::string* rec, size_t at, double value);
// Copies text into [at, at + room) of rec (zero-filled by the caller), cut at room bytes
// without splitting a double-byte character.
void PutSlot(std::string* rec, size_t at, const std::string& text, size_t room);
uint32_t GetU32(const uint8_t* p);

// A record of code and a zero-terminated text at 1, at least min_size bytes.
std::string TextRecord(int code, const std::string& text, size_t min_size);
// The records of one or two numbers: the code, the numbers at 4 and 8 (8 or 12 bytes).
std::string IntRecord(int code, int32_t a);
std::string IntRecord(int code, int32_t a, int32_t b);
// A record of its code alone.
std::string OneByteRecord(int code);

// Read access to one record, bounded by its length: a field outside the record reads as 0
// or "".
class RecordView {
 public:
  RecordView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int code() const { return size_ > 0 ? data_[0] : 0; }
  size_t size() const { return size_; }
  int32_t Int(size_t at) const;
  double Real(size_t at) const;
  // The zero-terminated text at at, at most room bytes (0: up to the end of the record).
  std::string Text(size_t at, size_t room = 0) const;

 private:
  const uint8_t* data_;
  size_t size_;
};

// The record of a field-output call (codes 5 to 14): name at 1, for the repeat forms the
// repetition at 32, then the value (text, int or double) at the code's offset.
std::string TextFieldRecord(int code, const char* name, int repeat, const std::string& text);
std::string IntFieldRecord(int code, const char* name, int repeat, int32_t value);
std::string RealFieldRecord(int code, const char* name, int repeat, double value);

// The function work file: an open descriptor, records appended, read back in order.
class FunctionFile {
 public:
  ~FunctionFile() { Close(); }
  bool Open(int fd);  // takes ownership
  bool is_open() const { return fd_ >= 0; }
  // Writes the length and the record; false on a short write.
  bool Append(const std::string& record);
  bool Rewind();
  bool Seek(uint64_t offset);
  uint64_t Position() const { return pos_; }
  // Reads the next record into buf. 1 read, 0 end of file, -1 damaged (a length of 0 or
  // above kMaxRecordBytes, or a record cut short).
  int Next(std::vector<uint8_t>* buf);
  void Close();

 private:
  int fd_ = -1;
  uint64_t pos_ = 0;
};

// One page block of the field file.
struct FieldEntry {
  std::string text;
  int32_t values[5] = {};          // ResultExist, the double's two words, NextInput, the count k
  std::vector<std::string> attrs;  // k texts of kAttrTextBytes bytes (zero-padded)
};
struct FieldPage {
  std::vector<FieldEntry> entries;
};

// The page offsets at the end of a field file of page_count pages; false when the file is
// shorter than that.
bool ReadFieldPageOffsets(int fd, int page_count, std::vector<uint32_t>* offsets);
// Reads the page block at offset with text slots of field_len + 1 bytes. False for a block
// that does not fit the file or whose counts are not plausible.
bool ReadFieldPage(int fd, uint32_t offset, int field_len, FieldPage* page);
// The block as the previewer writes it (form number 0, skipped parts zero).
std::string WriteFieldPage(const FieldPage& page, int field_len);

// Logs one damaged work-file value (one place to break on in a debugger).
void WorkFileCorrupt(const char* what, long long value);

}  // namespace printapi

// The preview's page store: every composed page of a multi-page preview is kept as a page
// record in a work file ([Emulate] FieldTemp) so that the window can show it again, key-in can
// change it and the print API can print the changed data later. A page is kept as its field
// slots plus, when it starts a new form, the form tables it was composed with; never as a
// picture. The print-marks file ([Emulate] PreviewTemp) is here too.
//
// Page record, little-endian (offsets are 32-bit: a store stops growing at 4 GiB):
//   int32 slot count, int32 form number,
//   9 x int32 form counts (Line, Box, Text, Bitmap, Field, slots, fLine, fBox, fText; all zero
//     unless the page starts a new form),
//   2 x int32 form links (offset of the counts block of this page's form, offset of its
//     table block),
//   slot count x int32 slot offsets,
//   per slot: the text (slot width bytes, zero-padded), 28 value bytes (value flag, the
//     double's 8 bytes, next input, attribute count, replay word, 0), 256 bytes per attribute,
//   only when the page starts a new form: the Page record, the Line, Box, Text, Bitmap,
//     Field, fLine, fBox and fText records, an int32 QRCode count, and per QRCode its record
//     and an int32 list length with that many int32 list entries.
// The colour file ([Emulate] ColorTemp, only with ScreenColor "PCOLOR"): per page that starts
// a new form while the engine has colour rows, one block: the 16 palette entries (red, green,
// blue bytes), int32 row count, int32 entries per row (page parts), the rows' int32 palette
// numbers. A page without a new form uses the block of the page before it; a page of a form
// without colour rows has none.
// The table records are the engine's pinned records as they are in memory, pointers zeroed:
// only the process that wrote the store reads its tables back. The slots, which the print
// API reads after a print answer, have a fixed layout, and WriteIndex appends the page
// offsets to the end of the file for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace preview {

// Text bytes of a slot in the store: MaxFieldLen + 1, never less than 257 (the print API
// reads slots of at least 257 bytes).
int StoreSlotWidth(int max_field_len);

class PageStore {
 public:
  PageStore() = default;
  ~PageStore();
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // The work file to use; the store is created (truncated) by the first Append.
  void SetPath(const std::string& path, int max_field_len);
  const std::string& path() const { return path_; }
  // The colour file, "" for none (no PCOLOR). Made (truncated) by the first block written.
  void SetColourPath(const std::string& path);

  // SavePreviewPage(-1): the engine's current page appended. new_form: the page starts a new
  // form even when its form number is the last one's (report mode, repeated-copy records).
  // The new page count, or 0 when the store is off (not creatable, or a write failed).
  int Append(int form_number, bool new_form);
  // SavePreviewPage(n): the slots of stored page n rewritten in place from the engine. 1 done,
  // 0 failed (unknown page, store off, short write).
  int Rewrite(int page);

  enum ReadResult { kRead = 0, kNoPage = -1, kTableTooSmall = -2 };
  // Loads stored page n into the engine's slots (both arrays) and, when it was composed with
  // another form than the one loaded (loaded_form) or force_tables, the form tables and,
  // with a colour file, the colours of its form (none when it had none; a block that cannot
  // be read leaves none either). A
  // record cut short loads its missing slots empty. kTableTooSmall: a stored table needs
  // more records than the engine has room for (table_number: 1 Line, 2 Box, 3 Text,
  // 4 Bitmap, 5 Field / slots, 6 fLine, 7 fBox, 8 fText); nothing of the tables is changed.
  ReadResult Read(int page, int loaded_form, bool force_tables, bool* tables_read,
                  int* table_number);
  // The text of slot i of stored page n, read through the page's slot-offset table. False
  // when the page or the slot is not in the store.
  bool SlotText(int page, int slot, std::string* text) const;
  // The form number stored with page n (0 for an unknown page).
  int FormNumber(int page) const;
  // The first page of the run of continued pages (POVF 1) that page n ends or belongs to: the
  // engine's running totals restart after each run. n itself when it starts one; 0 for an
  // unknown page.
  int RunStart(int page) const;

  // Appends the page offsets (one int32 per page) to the end of the file, where the print
  // API looks for them; later appends overwrite them. False when the store is off.
  bool WriteIndex();
  // Closes the file, deleting it unless keep. The page count returns to 0.
  void Close(bool keep);

  int pages() const { return static_cast<int>(offsets_.size()); }
  bool on() const { return !off_; }
  uint64_t size() const { return end_; }

 private:
  bool OpenFile();
  bool Write(uint64_t at, const std::string& bytes);
  std::string SlotBytes(int count) const;
  int64_t AppendColours();
  void ReadColours(int page);

  std::string path_;
  int slot_width_ = 257;
  int fd_ = -1;
  bool off_ = false;
  uint64_t end_ = 0;               // end of the page records
  std::vector<uint32_t> offsets_;  // per page, in page order
  std::vector<int32_t> forms_;     // form number per page
  std::vector<uint8_t> continues_;  // per page: it continues the run of the page before
  uint32_t counts_at_ = 0, tables_at_ = 0;  // the links of the last page
  int last_form_ = -1;
  std::string colour_path_;
  int colour_fd_ = -1;
  bool colour_off_ = false;
  uint64_t colour_end_ = 0;
  std::vector<int64_t> colours_;  // per page: its colour block, -1 none
};

// The print-marks file: page-count print marks (1 print) then page-count edited marks.
bool WritePrintMarks(const std::string& path, const std::vector<uint8_t>& print,
                     const std::vector<uint8_t>& edited);
// The first pages bytes as print marks: 0 and "0" are 0, anything else 1; bytes the file
// does not hold (or no file) are 1.
std::vector<uint8_t> ReadPrintMarks(const std::string& path, int pages);

}  // namespace preview

// The Comout document's pictures and its job end: each page's picture files (Bitmap objects
// stored once per document, picture-field files every time) with the page's picture index,
// and at the job end the optional cluster block, the page index, the lines no page wrote,
// the page flags and the trailer; "#" then marks the document complete.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "comout_internal.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/print_manager.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {

// The document record of the job being stored, where the print-manager client offers it
// (for the cluster block); 0 when it has none.
int PmReadCurrentRecord(uint8_t* record, int size) __attribute__((weak));

namespace {

bool ReadPicture(const std::string& name, std::string* out) {
  std::string path = ComoutResolve(name);
  if (path.empty()) path = name;
  std::vector<uint8_t> bytes;
  if (ReadWholeFileLarge(path.c_str(), &bytes) != 0) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// Callers with fewer than four values rely on printf ignoring surplus arguments. The widths pad
// but never cut: 120 becomes 0000000120, and the largest uint32_t, 4294967295, fills ten columns
// exactly, so offset and size columns keep one length.
std::string Format(const char* fmt, long long a, long long b, long long c = 0, long long d = 0) {
  char buf[96];
  snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

}  // namespace

// Works for the last entry of c.pages, so the page must be added before this call. The picture
// bytes go out first and the index after them, because a row needs the offset at which its picture
// landed.
void PutComoutBitmaps(int file) {
  ComoutState& c = Comout();
  if (c.pages.empty()) return;
  const EngineTables& t = Tables();
  const EngineState& st = State();
  struct ObjectPicture {
    uint32_t offset, size;
    int object;
  };
  std::vector<ObjectPicture> objects;
  // Emptied for each page so that the index lists this page's field pictures alone; c.pictures
  // stays, as later pages refer to the copies in it.
  c.field_pictures.clear();
  bool failed = false;
  for (int i = 0; !failed && t.bitmap.rec && i < t.bitmap.count; ++i) {
    const BitmapRecord& b = t.bitmap.rec[i];
    std::string name(b.FileName, strnlen(b.FileName, sizeof b.FileName));
    if (name.empty()) continue;
    std::string path = ComoutResolve(name);
    if (path.empty()) path = name;
    const ComoutStored* stored = nullptr;
    // Compared by resolved path, so two bitmap records whose names lead to the same file share one
    // stored copy.
    for (const ComoutStored& p : c.pictures)
      if (p.path == path) stored = &p;
    if (!stored) {
      std::string bytes;
      if (!ReadPicture(name, &bytes)) continue;  // a file that does not open is skipped
      if (!ComoutWrite(file, bytes)) {
        failed = true;
        break;
      }
      // Recorded only after the write succeeded and before c.offset moves on; c.offset has to stay
      // equal to the place where the next write lands.
      c.pictures.push_back({path, c.offset, static_cast<uint32_t>(bytes.size())});
      c.offset += static_cast<uint32_t>(bytes.size());
      stored = &c.pictures.back();
    }
    // Offset and size are copied out because a later push_back may move the elements of
    // c.pictures.
    objects.push_back({stored->offset, stored->size, i});
  }
  for (int f = 0; !failed && t.field.rec && f < t.field.count; ++f) {
    const FieldRecord& r = t.field.rec[f];
    if (r.DataStyle != 3) continue;
    int first = t.field_slot_start ? t.field_slot_start[f] : f;
    for (int k = 0; k <= (r.RpCnt > 0 ? r.RpCnt : 0); ++k) {
      int slot = first + k;
      if (slot < 0 || slot >= SlotsInUse() || !st.pFieldBuff || !st.pFieldBuff[slot]) continue;
      const char* text = st.pFieldBuff[slot]->str;
      if (!text || !*text) continue;
      std::string bytes;
      if (!ReadPicture(text, &bytes)) continue;
      if (!ComoutWrite(file, bytes)) {
        failed = true;
        // Leaves the repeat loop only; the failed flag then ends the field loop.
        break;
      }
      c.field_pictures.push_back({c.offset, static_cast<uint32_t>(bytes.size()), f, k});
      c.offset += static_cast<uint32_t>(bytes.size());
    }
  }
  if (failed) {
    if (State().status == 0) SetErrStatus(paxabi::kPmDocumentMake, "");
    return;
  }
  if (objects.empty() && c.field_pictures.empty()) return;
  // Two objects and one field picture give the first row 00002,00001; bitmap record 3, stored at
  // 120 with 45 bytes, gives 0000000120,0000000045,00003.
  std::string index = Format("%05lld,%05lld\r\n", static_cast<long long>(objects.size()),
                             static_cast<long long>(c.field_pictures.size()));
  for (const ObjectPicture& o : objects)
    index += Format("%010lld,%010lld,%05lld\r\n", o.offset, o.size, o.object);
  for (const ComoutFieldPicture& p : c.field_pictures)
    index += Format("%010lld,%010lld,%05lld,%05lld\r\n", p.offset, p.size, p.field, p.repeat);
  uint32_t at = c.offset;
  if (!ComoutWrite(file, index)) {
    if (State().status == 0) SetErrStatus(paxabi::kPmDocumentMake, "");
    return;
  }
  c.pages.back().picture_index = at;
  c.offset += static_cast<uint32_t>(index.size());
}

// Each row is an offset in hex, sixteen bytes and a line end. A size of 20 gives the rows 0000 and
// 0010, the second filled up with twelve 00, so record is not read past size.
int PutClusterInfo(int file, const uint8_t* record, size_t size) {
  std::string out;
  char line[8];
  for (size_t row = 0; row * 16 < size; ++row) {
    snprintf(line, sizeof line, "%04X", static_cast<unsigned>(row * 16));
    out += line;
    for (size_t i = row * 16; i < row * 16 + 16; ++i) {
      snprintf(line, sizeof line, " %02X", i < size ? record[i] : 0);
      out += line;
    }
    out += "\r\n";
  }
  out.append(2580, ' ');
  out += "#OW-CLUSTER-INFO#";
  if (!ComoutWrite(file, out)) return 0;
  Comout().offset += static_cast<uint32_t>(out.size());
  return 1;
}

// Returns the document's size, or 0 with the status set; a failure returns before the pages and
// lines are cleared.
uint32_t WritePmTemporary(int file) {
  ComoutState& c = Comout();
  auto fail = [&]() -> uint32_t {
    SetErrStatus(paxabi::kPmDocumentWrite, "");
    return 0;
  };
  char cluster[64] = {};
  plat::GetProfileStr("QZRPRMNG.INI", "PrintManage", "AddClusteringData", "", cluster,
                      sizeof cluster);
  if (plat::SjisEqualNoCase(cluster, "True")) {
    uint8_t record[kDocRecordSize] = {};
    // A weak function has a null address when nothing defines it, so the address is tested before
    // the call.
    if (!PmReadCurrentRecord || PmReadCurrentRecord(record, kDocRecordSize) != 0) return fail();
    if (!PutClusterInfo(file, record, kDocRecordSize)) return fail();
  }
  // Taken after the cluster block, which moves c.offset when it is written.
  const uint32_t index_at = c.offset;
  std::string out;
  for (const ComoutPage& p : c.pages) {
    out += Format("%010lld,%010lld,", p.cmd_offset, p.cmd_size);
    out += p.form_read ? "1," : "0,";
    out += Format("%010lld,%010lld,", p.form_offset, p.form_size);
    out += Format("%010lld\r\n", p.picture_index, 0);
  }
  std::string left;
  // Each line keeps a closing NUL, which the byte count includes: the lines AB and C give count 2
  // and size 5.
  for (const std::string& l : c.lines) {
    left += l;
    left.push_back('\0');
  }
  out += Format("%010lld,%010lld\r\n", static_cast<long long>(c.lines.size()),
                static_cast<long long>(left.size()));
  out += left;
  out.append(c.pages.size(), SpoolMethod() == 2 ? '1' : '0');
  out += "\r\n";
  // The page count and the index offset come last, in twelve bytes each, so a reader can find the
  // index from the file's end.
  out += Format("%010lld\r\n", static_cast<long long>(c.pages.size()), 0);
  out += Format("%010lld\r\n", index_at, 0);
  if (!ComoutWrite(file, out)) return fail();
  c.offset += static_cast<uint32_t>(out.size());
  // Done after the other writes have succeeded, so a failed job end leaves the first byte as it
  // was. pwrite does not move the file position, and the byte is replaced, so the size stays the
  // same.
  if (pwrite(file, "#", 1, 0) != 1) return fail();
  const uint32_t size = c.offset;
  c.pages.clear();
  c.pictures.clear();
  c.forms.clear();
  c.field_pictures.clear();
  c.lines.clear();
  c.ignore.clear();
  c.ignore_loaded = false;
  c.first_unkept = 0;
  c.current_form = -1;
  c.store_form = false;
  c.form_to_store.clear();
  c.page_open = false;
  return size;
}

}  // namespace engine

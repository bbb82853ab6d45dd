// Reprint of stored documents: KyPrintStart4PM. A document the print manager keeps is read
// page by page through its document store (DADE32.DLL) and fed to the session's back-end
// again: a page image goes back through PM_SetDataPtrs / PM_PutOnePage, a Comout page is
// replayed line by line through the ordinary calls (ReplayStoredPage). The pages come from
// the document file itself (the temporary source) or through ZUDERA32.DLL's document
// interface (the document-file source).
//
// Every number taken from the document file for the print-flag selection is checked against
// the file's size before it is used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "abi/comout_reader.h"
#include "abi/field_slot.h"
#include "abi/print_manager_blocks.h"
#include "call_frame.h"
#include "debug_log.h"
#include "platform/export.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "pm_bridge.h"
#include "pm_texts.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "printapi/printers_ports.h"
#include "session.h"
#include "spool_client.h"
#include "printapi/pm_calls.h"

extern "C" {
void KySetDocName2(int handle, const char* name);
int KySetSpoolFileName2(int handle, const char* name);
}

namespace printapi {

namespace {

using engine::PmCounts;
using engine::PmKindBlock;
using engine::PmPageHeader;
using engine::PmPointerBlock;
using engine::PmTableSet;

extern "C" {
using OpenDocFileFn = int (*)(const char* host, const char* doc_file, int mode);
using ReadDocFileFn = int (*)(const char* host, int document, int page, PmPageHeader* header,
                              PmPointerBlock* pointers, engine::PmKindBlock* kind);
using CloseDocFileFn = void (*)(const char* host, int document);
using GetPrintFlagFn = int (*)(const char* host, const char* doc_file, char* flags);
using ConvertPM2ZEVFn = int (*)(PmPageHeader* header, engine::PmCounts* counts,
                                PmPointerBlock* pointers, PmTableSet* set, void* work);
using FieldConvertPM2ZEVExFn = int (*)(engine::PmCounts* counts, PmTableSet* set,
                                       engine::PmKindBlock* kind, char* part_flags);
}

constexpr const char* kPm = "QZRPRMNG.INI";
constexpr int kDocInfoSize = 336;
constexpr int kSato = 29;
constexpr size_t kMaxLine = 10479;   // a replayed command line's room
constexpr int kMaxDocFlags = 65535;  // page flags a document file may carry
constexpr int kAdjustOutOfRange = -40;  // as KyAdjust answers a sum past the bound

// --- DocInfo, read and written at its byte offsets ------------------------------------------
struct DocInfo {
  uint8_t* p;
  int32_t I32(int at) const {
    return static_cast<int32_t>(p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) |
                                (static_cast<uint32_t>(p[at + 3]) << 24));
  }
  int16_t I16(int at) const { return static_cast<int16_t>(p[at] | (p[at + 1] << 8)); }
  int U16(int at) const { return p[at] | (p[at + 1] << 8); }
  uint8_t U8(int at) const { return p[at]; }
  void SetU8(int at, uint8_t v) { p[at] = v; }
  void SetI16(int at, int v) {
    p[at] = static_cast<uint8_t>(v & 0xFF);
    p[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
  void SetU32(int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
  }
  std::string Text(int at, int room) const {
    const char* s = reinterpret_cast<const char*>(p + at);
    return std::string(s, strnlen(s, static_cast<size_t>(room)));
  }
  int x() const { return I32(0); }
  int y() const { return I32(4); }
  int copy() const { return U8(8); }
  int tray() const { return U8(9); }
  int reduce() const { return U8(10); }
  int layout_check() const { return U8(11); }
  int x_resolution() const { return U16(16); }
  int y_resolution() const { return U16(18); }
  int reg() const { return I16(20); }
  int total() const { return I32(24); }
  int manage() const { return U8(28); }
  int timing() const { return U8(29); }
  int range_mode() const { return U8(30); }
  int copy_unit() const { return U8(31); }
  std::string form() const { return Text(32, 256); }
  int manage_paper() const { return I32(288); }
  int range_end() const { return I32(296); }
  int manage_number() const { return I32(300); }
  int doc_file_source() const { return I32(324); }
  int flag_selection() const { return I32(332); }
};

struct Reprint {
  int handle = 0;
  DocInfo info{nullptr};
  int fd = -1;
  plat::ModuleHandle dade = nullptr;
  engine::KyPmReadFromTemporaryEx2Fn read = nullptr;
  // The document-file source: the client library's document interface.
  plat::ModuleHandle zudera = nullptr;
  ReadDocFileFn read_doc = nullptr;
  int doc = 0;
  std::string host;
  int read_failure = -10;  // what a failed page read ends the call with
  std::vector<int> pages;  // the selection (Reg not 0)
  int reg = 0, start = 0, end = 0, total = 0;
  int keep_copies = 1;
  int read_mode = 0;
  bool comout_seen = false;
  // Page images: the previous stored page, for the form-changed test.
  bool have_prev = false;
  engine::PageRecord prev_page{};
  std::vector<engine::FLineRecord> prev_fline;
  std::vector<engine::FBoxRecord> prev_fbox;
  std::vector<engine::FTextRecord> prev_ftext;
  // Comout pages: the previous form bytes and the last page's picture files.
  std::string prev_form;
  bool have_prev_form = false;
  std::vector<std::string> picture_files;
  void* notify = nullptr;
  int index = 0;
};

// [LastPage] Command: read once per process; one flag per entry, set per document.
struct LastPageCommands {
  bool read = false;
  std::vector<std::string> list;
  std::vector<bool> flags;
};
LastPageCommands& LastPage() {
  static LastPageCommands l;
  return l;
}

// [RePrintField]: the pictures a page marked for it prints again, BmpField1 .. BmpFieldCnt
// (each cut to 255 bytes). Page images read them once per process; Comout pages at each page.
// A form holds far fewer fields than this; the bound only keeps a wild BmpFieldCnt from
// asking for millions of keys.
constexpr int kMaxReprintFields = 999;
std::vector<std::string> ReadReprintFields() {
  int n = plat::GetProfileInt(kPm, "RePrintField", "BmpFieldCnt", 0);
  if (n < 0) n = 0;
  if (n > kMaxReprintFields) n = kMaxReprintFields;
  std::vector<std::string> out;
  for (int k = 1; k <= n; ++k) {
    char key[32], buf[256] = {};
    snprintf(key, sizeof key, "BmpField%d", k);
    plat::GetProfileStr(kPm, "RePrintField", key, "", buf, sizeof buf);
    out.emplace_back(buf);
  }
  return out;
}
const std::vector<std::string>& ImageReprintFields() {
  static const std::vector<std::string> fields = ReadReprintFields();
  return fields;
}
std::string ReprintFieldName(int k) {
  char name[32];
  snprintf(name, sizeof name, kOwReprintBmp, k);
  return name;
}

Reprint*& Current() {
  static Reprint* r = nullptr;
  return r;
}

// ZUDERA32.DLL as a print-server process keeps it for its progress notices: loaded by the
// first reprint that needs it, released by KyQuit.
struct SpoolInfoClient {
  plat::ModuleHandle module = nullptr;
  engine::KyPmSetSpoolInfoFn set = nullptr;
};
SpoolInfoClient& SpoolInfo() {
  static SpoolInfoClient c;
  return c;
}

// Progress notices. A print-server process with KyPmSetSpoolInfo bound tells the print
// manager directly; otherwise there is no window layer to carry WM_COPYDATA to notifyWindow
// here, so the notice is logged. The back-end keeps the callbacks after the reprint call:
// in job spool mode the job's last byte count comes at the KyQuit that ends it, and it goes
// the same way while the library is held.
void Notice(int kind, uint32_t value, int user) {
  if (SpoolInfo().set) {
    SpoolInfo().set("localhost", kind, user, static_cast<int>(value));
    return;
  }
  LogF(5, "[KyPrintStart4PM] Notice Kind=[%d], Value=[%u], Idx=[%d]\r\n", kind, value, user);
}
extern "C" void JobStartNotice(uint32_t job, int user) { Notice(1, job, user); }
extern "C" void BytesNotice(uint32_t bytes, int user) { Notice(2, bytes, user); }

bool ReadFlags(Reprint& r) {
  struct stat st {};
  if (fstat(r.fd, &st) != 0) return false;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint8_t head[36] = {};
  if (size < 36 || pread(r.fd, head, 36, 0) != 36) return false;
  std::vector<int> selected;
  if (paxabi::IsComoutFile(r.fd)) {
    std::string flags;
    if (!paxabi::ComoutPrintFlags(r.fd, &flags)) return false;
    for (size_t i = 0; i < flags.size(); ++i)
      if (flags[i] == '0') selected.push_back(static_cast<int>(i + 1));
  } else {
    uint32_t c =
        head[8] | (head[9] << 8) | (head[10] << 16) | (static_cast<uint32_t>(head[11]) << 24);
    uint32_t ix =
        head[12] | (head[13] << 8) | (head[14] << 16) | (static_cast<uint32_t>(head[15]) << 24);
    uint64_t at = static_cast<uint64_t>(ix) + 12ull * c, bytes = (c + 7ull) / 8;
    if (c == 0 || c > 65535 || at > size || bytes > size - at) return false;
    std::vector<uint8_t> bits(bytes);
    if (pread(r.fd, bits.data(), bytes, static_cast<off_t>(at)) != static_cast<ssize_t>(bytes))
      return false;
    for (uint32_t i = 0; i < c; ++i)
      if (!(bits[i / 8] & (0x80 >> (i % 8)))) selected.push_back(static_cast<int>(i + 1));
  }
  r.pages = selected;
  r.reg = 123;
  r.info.SetI16(20, 123);
  r.start = 1;
  r.end = static_cast<int>(selected.size());
  return true;
}

struct PageRead {
  PmPageHeader header{};
  PmCounts counts{};
  PmPointerBlock pointers{};
  PmTableSet set{};
  PmKindBlock kind{};
  char part_flags[32] = {};
  std::vector<std::unique_ptr<char[]>> texts;  // page numbers and pictures put into the slots
  std::shared_ptr<void> keep;                  // the buffers of a converted page
  ~PageRead() { plat::MemFree(pointers.arena); }
};

// One page from the source of this call; constant is 0 for the last-page command look-up.
bool ReadPage(Reprint& r, int page, bool last, PageRead* out, int constant = 1) {
  if (r.read_doc) {
    int got = r.read_doc(r.host.c_str(), r.doc, page, &out->header, &out->pointers, &out->kind);
    if (got < 0) r.read_failure = got;
    return got >= 0;
  }
  if (!r.read) return false;
  return r.read(r.fd, &out->header, &out->counts, &out->pointers, &out->set, &out->kind, constant,
                page, out->part_flags, r.read_mode, last ? 1 : 0) != 0;
}

// The commands of [LastPage] Command that the document's last page holds: sent before the
// page end of a range that stops short of the last page.
void FindLastPageCommands(Reprint& r) {
  LastPageCommands& l = LastPage();
  if (!l.read) {
    l.read = true;
    char buf[512] = {};
    plat::GetProfileStr(kPm, "LastPage", "Command", "", buf, sizeof buf);
    std::string all = buf;
    for (size_t at = 0; !all.empty() && at <= all.size();) {
      size_t comma = all.find(',', at);
      std::string e = all.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      if (e.size() > 255) e.resize(255);
      l.list.push_back(e);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    l.flags.assign(l.list.size(), false);
  }
  if (l.list.empty()) return;
  PageRead last;
  int failure = r.read_failure;
  bool got = ReadPage(r, r.total, false, &last, 0);
  r.read_failure = failure;  // a failed look-up only leaves the commands unsent
  if (!got) return;
  l.flags.assign(l.list.size(), false);
  const char* c = last.pointers.commands;
  for (size_t at = 0; c && at < last.header.command_len;) {
    size_t n = strnlen(c + at, last.header.command_len - at);
    std::string line(c + at, n);
    at += n + 1;
    // The first entry equal to the line, flagged or not: an entry listed twice is sent once.
    for (size_t i = 0; i < l.list.size(); ++i)
      if (plat::SjisEqualNoCase(l.list[i], line)) {
        l.flags[i] = true;
        break;
      }
  }
}

std::string FormatManageDate(const uint8_t* rec, int at) {
  auto u16 = [&](int o) { return rec[at + o] | (rec[at + o + 1] << 8); };
  char buf[64];
  snprintf(buf, sizeof buf, "%4d/%02d/%02d %02d:%02d:%02d", u16(0), u16(2), u16(6), u16(8), u16(10),
           u16(12));
  return buf;
}

// The management page: the document record's fields into the management form's fields.
void WriteManageData(Reprint& r) {
  int h = r.handle;
  if (KySetForm(h, r.info.form().c_str(), 1) < 0) return;
  SendCommand("/{GETP}/");
  if (r.info.manage_paper() != -1 && Session().engine_page)
    static_cast<engine::PageRecord*>(const_cast<void*>(Session().engine_page))->Size =
        r.info.manage_paper();
  uint8_t rec[engine::kDocRecordSize] = {};
  auto read = r.dade ? reinterpret_cast<engine::KyPmReadManageDataFn>(
                           plat::ModuleSymbol(r.dade, "KyPmReadManageData"))
                     : nullptr;
  if (r.read_doc) {
    // The document-file source: the copy of the record that follows DocInfo.
    memcpy(rec, r.info.p + kDocInfoSize, sizeof rec);
  } else if (!read || read(rec, r.info.manage_number()) < 0) {
    if (Session().entries.DeAlloc) Session().entries.DeAlloc();
    return;
  }
  auto text = [&](int at, int room) {
    const char* s = reinterpret_cast<const char*>(rec + at);
    return std::string(s, strnlen(s, static_cast<size_t>(room)));
  };
  auto u16 = [&](int at) { return rec[at] | (rec[at + 1] << 8); };
  auto i32 = [&](int at) {
    return static_cast<int>(rec[at] | (rec[at + 1] << 8) | (rec[at + 2] << 16) |
                            (static_cast<uint32_t>(rec[at + 3]) << 24));
  };
  const struct {
    const char* name;
    int at, room;
  } texts[] = {{kOwDocName, 356, 81},  {kOwComputer, 518, 81}, {kOwUser, 437, 81},
               {kOwPrinter, 855, 256}, {kOwGroup, 1111, 256},  {kOwDocFile, 100, 256},
               {kOwFormFile, 599, 256}};
  for (const auto& t : texts) KysOut(h, t.name, text(t.at, t.room).c_str());
  KyiOut(h, kOwState, u16(4));
  KyiOut(h, kOwPages, u16(6));
  const char* dates[] = {kOwSpoolStart, kOwSpoolEnd, kOwPrintStart, kOwPrintEnd, kOwUpdated};
  for (int i = 0; i < 5; ++i) KysOut(h, dates[i], FormatManageDate(rec, 16 + 16 * i).c_str());
  KyiOut(h, kOwNumber, i32(1388));
  KyiOut(h, kOwPaperSize, i32(1392));
  KyiOut(h, kOwOrientation, i32(1396));
  KyiOut(h, kOwParts, u16(14));
  KysOut(h, kOwPaperCode, text(1972, 21).c_str());
  KyiOut(h, kOwDocSize, i32(96));
  KyiOut(h, kOwCopies, i32(2007));
  CallFunc4PM(2, -1, nullptr, nullptr, 0);
}

// Page numbers into the page image's own fields, and, on a page the library marked for it
// (byte 26 of the pointer block's first block), the re-print pictures into theirs.
void SetPageNumberFields(PageRead& pr, int total, int page) {
  static const char* kTotal[] = {kOwTotalPages, kDollarTotalPages};
  static const char* kPage[] = {kOwPageNumber, kDollarPageNumber};
  const bool marked = pr.pointers.commands && pr.pointers.commands[26] != 0;
  const std::vector<std::string>* pictures = marked ? &ImageReprintFields() : nullptr;
  const engine::FieldRecord* f = pr.set.field;
  for (int i = 0; f && i < pr.counts.Field; ++i) {
    std::string name(f[i].Name, strnlen(f[i].Name, sizeof f[i].Name));
    std::string value;
    bool found = false;
    for (const char* n : kTotal)
      if (plat::SjisEqualNoCase(name, n)) value = std::to_string(total), found = true;
    for (const char* n : kPage)
      if (plat::SjisEqualNoCase(name, n)) value = std::to_string(page), found = true;
    for (size_t k = 0; !found && pictures && k < pictures->size(); ++k)
      if (plat::SjisEqualNoCase(name, ReprintFieldName(static_cast<int>(k) + 1)))
        value = (*pictures)[k], found = true;
    if (!found || !pr.set.out_slots || !pr.set.slot_start) continue;
    int slot = pr.set.slot_start[i];
    if (slot < 0 || slot >= pr.counts.Slots) continue;
    engine::FieldSlot* s = pr.set.out_slots[slot];
    // The stored text has the room of its own length: the value gets a text of its own.
    pr.texts.push_back(std::make_unique<char[]>(value.size() + 1));
    memcpy(pr.texts.back().get(), value.c_str(), value.size() + 1);
    s->str = pr.texts.back().get();
  }
}

bool FormChanged(Reprint& r, const PageRead& pr, bool first) {
  const engine::PageRecord& p = *pr.set.page;
  bool changed = first || !r.have_prev;
  if (!changed) {
    const engine::PageRecord& q = r.prev_page;
    changed = p.Size != q.Size || p.Landscape != q.Landscape || p.ReduceKind != q.ReduceKind ||
              p.Tray != q.Tray || p.AdjustX != q.AdjustX || p.AdjustY != q.AdjustY ||
              p.PaperLength != q.PaperLength || p.PaperWidth != q.PaperWidth ||
              p.Duplex != q.Duplex || p.Binding != q.Binding;
  }
  auto differs = [](const auto& prev, const auto* now, int n) {
    return static_cast<int>(prev.size()) != n ||
           (n > 0 && memcmp(prev.data(), now, sizeof(prev[0]) * static_cast<size_t>(n)) != 0);
  };
  if (!changed)
    changed = differs(r.prev_fline, pr.set.fline, pr.counts.fLine) ||
              differs(r.prev_fbox, pr.set.fbox, pr.counts.fBox) ||
              differs(r.prev_ftext, pr.set.ftext, pr.counts.fText);
  r.prev_page = p;
  r.have_prev = true;
  r.prev_fline.assign(pr.set.fline, pr.set.fline + pr.counts.fLine);
  r.prev_fbox.assign(pr.set.fbox, pr.set.fbox + pr.counts.fBox);
  r.prev_ftext.assign(pr.set.ftext, pr.set.ftext + pr.counts.fText);
  return changed;
}

int PutPageImage(Reprint& r, PageRead& pr, bool first, int page) {
  int changed = FormChanged(r, pr, first) ? 1 : 0;
  engine::PageRecord& p = *pr.set.page;
  const DocInfo& in = r.info;
  if (in.tray() != 255) p.Tray = in.tray();
  if (in.reduce() != 255) p.ReduceKind = in.reduce();
  // The document's adjustment adds to the stored page's in 64 bits; a sum the form reader
  // would refuse is refused here too (a wrapped value would move the page anywhere).
  int64_t ax = int64_t{p.AdjustX} + in.x(), ay = int64_t{p.AdjustY} + in.y();
  if (ax < -engine::kMaxCoord || ax > engine::kMaxCoord || ay < -engine::kMaxCoord ||
      ay > engine::kMaxCoord) {
    LogF(1, "KyPrintStart4PM: page %d adjustment %lld,%lld out of range", page,
             static_cast<long long>(ax), static_cast<long long>(ay));
    return kAdjustOutOfRange;
  }
  p.AdjustX = static_cast<int32_t>(ax);
  p.AdjustY = static_cast<int32_t>(ay);
  if (in.copy() != 255 && in.copy() != 0 && in.copy_unit() == 2) {
    if (Session().kind != kSato || r.read_doc) p.Copies = in.copy();
  } else if (in.copy_unit() == 1) {
    p.Copies = 1;
  }
  // DocInfo's page count in both sources: only the document-file source's Comout pages count
  // the pages of the document record (r.total there).
  SetPageNumberFields(pr, r.info.total(), page);
  if (CallFunc4PM(1, 0, &pr.set, reinterpret_cast<char*>(&pr.counts), 0) < 0) return -11;
  uint32_t mask = 0;
  for (int k = 0; k < 30 && pr.part_flags[k]; ++k)
    if (pr.part_flags[k] == '1') mask |= 1u << k;
  r.info.SetU32(12, mask);
  if (CallFunc4PM(2, changed, &pr.set, reinterpret_cast<char*>(static_cast<uintptr_t>(mask)),
                  r.info.layout_check()) < 0)
    return -12;
  return 0;
}

// --- Comout pages -----------------------------------------------------------------------------

std::string TempFolder() {
  std::string t = plat::TempDir();
  return t.empty() ? "." : t;
}

std::string PictureExtension(const uint8_t* b, size_t n) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return ".BMP";
  if (n >= 44 && b[0] == 1 && memcmp(b + 41, "EMF", 3) == 0) return ".EMF";
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return ".JPG";
  if (n >= 8 && memcmp(b, kPng, 8) == 0) return ".PNG";
  return ".BMP";
}

// A new file of the picture's bytes; "" when it cannot be made (bounded attempts).
std::string WritePicture(const char* prefix, const uint8_t* bytes, size_t n) {
  plat::TempFile f = plat::CreateTempFile(prefix, PictureExtension(bytes, n), TempFolder());
  if (f.fd < 0) return "";
  bool ok = write(f.fd, bytes, n) == static_cast<ssize_t>(n);
  close(f.fd);
  if (!ok) {
    unlink(f.path.c_str());
    return "";
  }
  return f.path;
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void DeletePictures(Reprint& r) {
  for (const std::string& f : r.picture_files) unlink(f.c_str());
  r.picture_files.clear();
}

int ReplayStoredPage(Reprint& r, PageRead& pr, bool last, int page) {
  int h = r.handle;
  const DocInfo& in = r.info;
  int copies = in.copy_unit() == 2 ? in.copy() : 1;
  std::string form(
      reinterpret_cast<const char*>(pr.pointers.form ? pr.pointers.form : (const uint8_t*)""),
      pr.pointers.form ? pr.header.form_len : 0);
  plat::TempFile ff = plat::CreateTempFile("FRM", ".TMP", TempFolder());
  if (ff.fd < 0) return -1;
  bool wrote = write(ff.fd, form.data(), form.size()) == static_cast<ssize_t>(form.size());
  close(ff.fd);
  if (!wrote) {
    unlink(ff.path.c_str());
    return -1;
  }
  // Pictures of the page: object pictures with their Bitmap numbers, field pictures with
  // their field and repeat numbers.
  struct Pic {
    std::string file;
    int a, b;
  };
  std::vector<Pic> objects, fields;
  if (const uint8_t* op = pr.pointers.object_pictures) {
    uint32_t n = pr.header.object_pictures;
    const uint8_t* bytes = op + 8 * n;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t size = Le32(op + 4 * i);
      objects.push_back(
          {WritePicture("IMG", bytes, size), static_cast<int>(Le32(op + 4 * (n + i))), 0});
      bytes += size;
    }
  }
  if (const uint8_t* fp = pr.pointers.field_pictures) {
    uint32_t n = pr.header.field_pictures;
    const uint8_t* bytes = fp + 12 * n;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t size = Le32(fp + 4 * i);
      fields.push_back({WritePicture("IMG", bytes, size), static_cast<int>(Le32(fp + 4 * (n + i))),
                        static_cast<int>(Le32(fp + 4 * (2 * n + i)))});
      bytes += size;
    }
  }
  for (const Pic& p : objects) r.picture_files.push_back(p.file);
  for (const Pic& p : fields) r.picture_files.push_back(p.file);
  char buf[64];
  snprintf(buf, sizeof buf, "/{OWLK %d}/", in.layout_check());
  KyComout(h, buf);
  bool same_form = r.have_prev_form && r.prev_form == form && Session().kind != kSato;
  int status = 0;
  const char* cmd = pr.pointers.commands;
  size_t len = pr.header.command_len;
  size_t at = 0;
  bool first = true;
  while (cmd && at < len) {
    size_t n = strnlen(cmd + at, len - at);
    std::string line(cmd + at, n > kMaxLine ? kMaxLine : n);
    at += n + 1;
    bool form_load = false;
    bool is_read = line.size() > 6 && line.compare(0, 2, "/{") == 0 &&
                   plat::SjisEqualNoCase(line.substr(2, 4), "READ");
    if (is_read) form_load = true;
    if (first && !is_read && pr.header.form_read == 0) form_load = true;
    first = false;
    for (const Pic& p : objects)
      CallFunc4PM(11, p.a, const_cast<char*>(p.file.c_str()), nullptr, 0);
    if (form_load && !same_form) {
      KySetForm(h, ff.path.c_str(), 5);
      if (in.x() || in.y()) {
        snprintf(buf, sizeof buf, "/{ADJ2 %d,%d}/", in.x(), in.y());
        KyComout(h, buf);
      }
      SendCommand("/{GETP}/");
      same_form = true;  // loaded now: later READ lines of the page are not sent
      if (is_read) continue;
    } else if (is_read) {
      continue;
    }
    if (plat::SjisEqualNoCase(line, "/{EOFD}/")) {
      if (in.tray() != 255) {
        snprintf(buf, sizeof buf, "/{TRAY %d}/", in.tray());
        KyComout(h, buf);
      }
      if (copies != 255 && r.keep_copies == 0) {
        snprintf(buf, sizeof buf, "/{COPY %d}/", copies);
        KyComout(h, buf);
      }
      for (const Pic& p : fields)
        CallFunc4PM(12, p.a, nullptr, const_cast<char*>(p.file.c_str()), 0);
      if (Session().kind == kSato && copies > 1 && copies != 255) {
        snprintf(buf, sizeof buf, "/{SPRO 16 %d}/", copies);
        KyComout(h, buf);
      }
      LastPageCommands& lp = LastPage();
      for (size_t i = 0; i < lp.list.size() && i < lp.flags.size(); ++i)
        if (lp.flags[i]) {
          KyComout(h, lp.list[i].c_str());
          lp.flags[i] = false;
        }
      std::string t = std::to_string(r.total), pg = std::to_string(page);
      KysOut(h, kOwTotalPages, t.c_str());
      KysOut(h, kDollarTotalPages, t.c_str());
      KysOut(h, kOwPageNumber, pg.c_str());
      KysOut(h, kDollarPageNumber, pg.c_str());
      // The page's character of the library's re-print flag text (one a page, NUL-ended).
      const char* marks = pr.pointers.reprint_flags;
      const size_t upto = page >= 1 ? static_cast<size_t>(page) : 0;
      if (marks && upto && strnlen(marks, upto) == upto && marks[upto - 1] == '1') {
        std::vector<std::string> pictures = ReadReprintFields();
        for (size_t k = 0; k < pictures.size(); ++k)
          KysOut(h, ReprintFieldName(static_cast<int>(k) + 1).c_str(), pictures[k].c_str());
      }
    }
    KyComout(h, line.c_str());
    if (plat::SjisEqualNoCase(line, "/{EOFD}/")) {
      status = BackStatus();
      if (status != 0) break;
    }
  }
  if (!last) DeletePictures(r);
  unlink(ff.path.c_str());
  r.prev_form = form;
  r.have_prev_form = true;
  return status;
}

// Whether the pages printed take in every page of the document.
bool CoversDocument(const Reprint& r) {
  if (r.reg == 0 || r.info.range_mode()) return r.end == r.total;
  std::vector<bool> seen(static_cast<size_t>(r.total > 0 ? r.total : 0) + 1, false);
  for (int p : r.pages)
    if (p >= 1 && p <= r.total) seen[static_cast<size_t>(p)] = true;
  for (int p = 1; p <= r.total; ++p)
    if (!seen[static_cast<size_t>(p)]) return false;
  return true;
}

// A page image of the document-file source comes as the library's own bytes: it makes the
// engine's tables of them again, into slot buffers of ours (MaxFieldLen, output and input
// halves of one buffer per slot) and a Page record of ours.
struct Converted {
  std::vector<engine::FieldSlot> out, in;
  std::vector<engine::FieldSlot*> out_ptrs, in_ptrs;
  std::vector<std::vector<char>> buffers;
  std::vector<int32_t> first_slot;
  alignas(8) uint8_t page[500] = {};
};

int ConvertStoredPage(Reprint& r, PageRead& pr) {
  auto convert = reinterpret_cast<ConvertPM2ZEVFn>(plat::ModuleSymbol(r.dade, "KyPmConvertPM2ZEV"));
  auto fields = reinterpret_cast<FieldConvertPM2ZEVExFn>(
      plat::ModuleSymbol(r.dade, "KyPmFieldConvertPM2ZEVEx"));
  size_t slots = pr.kind.slots;
  int max_len = plat::GetProfileInt("QZREPORT.INI", "Memory", "MaxFieldLen", 256);
  if (max_len <= 0 || max_len > 65535) max_len = 256;
  auto c = std::make_shared<Converted>();
  c->out.assign(slots, engine::FieldSlot{});
  c->in.assign(slots, engine::FieldSlot{});
  for (size_t i = 0; i < slots; ++i) {
    c->buffers.emplace_back(2 * static_cast<size_t>(max_len) + 2, '\0');
    c->out[i].str = c->buffers.back().data();
    c->in[i].str = c->buffers.back().data() + max_len;
    c->out_ptrs.push_back(&c->out[i]);
    c->in_ptrs.push_back(&c->in[i]);
  }
  pr.set.out_slots = c->out_ptrs.data();
  pr.set.in_slots = c->in_ptrs.data();
  static_assert(sizeof(engine::PageRecord) <= sizeof c->page);
  pr.set.page = reinterpret_cast<engine::PageRecord*>(c->page);
  uint8_t work[36] = {};
  memcpy(work + 16, &pr.pointers.convert_arg, 4);
  if (!convert || convert(&pr.header, &pr.counts, &pr.pointers, &pr.set, work) == 0) return -17;
  // First slot of each field: every field takes 1 + its RpCnt slots.
  int32_t at = 0;
  for (int i = 0; pr.set.field && i < pr.counts.Field; ++i) {
    c->first_slot.push_back(at);
    at += 1 + (pr.set.field[i].RpCnt > 0 ? pr.set.field[i].RpCnt : 0);
  }
  c->first_slot.push_back(at);
  pr.set.slot_start = c->first_slot.data();
  if (!fields || fields(&pr.counts, &pr.set, &pr.kind, pr.part_flags) == 0) return -18;
  pr.counts.Slots = static_cast<uint16_t>(slots);
  pr.keep = c;
  return 0;
}

// Steps shared by both sources: the range, the copy passes over the positions, the
// management pages and the end of a Comout document.
int Loops(Reprint& r);

// Page-list texts handed over for index -2: a handle each, taken by the call that uses it.
struct PageListTable {
  std::vector<std::pair<int, std::string>> texts;
  int next = 1;
};
PageListTable& PageLists() {
  static PageListTable t;
  return t;
}
constexpr size_t kMaxPageLists = 64;  // more unused handles than that is a caller's leak

bool TakePageList(int handle, std::string* text) {
  auto& t = PageLists().texts;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].first == handle) {
      *text = t[i].second;
      t.erase(t.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

// The document-file source: the pages come through ZUDERA32.DLL's document interface.
int ReprintDocumentFile(Reprint& r, const char* doc_file, const char* kind, const char* port,
                        const char* doc_name, int index) {
  r.total = r.info.total();
  r.reg = r.info.reg();
  r.host = r.info.Text(304, 20);
  r.keep_copies = 0;
  if (r.reg != 0) {
    // The index argument is the page-list text: here a handle of KyPmPageListHandle.
    std::string list;
    if (!TakePageList(index, &list) || !ParsePageList(list, r.total, &r.pages)) return -1;
  }
  r.zudera = plat::LoadModule("ZUDERA32.DLL", reinterpret_cast<const void*>(&Current));
  r.dade = plat::LoadModule("DADE32.DLL", reinterpret_cast<const void*>(&Current));
  if (!r.zudera || !r.dade) return -99;
  auto sym = [&](const char* name) { return plat::ModuleSymbol(r.zudera, name); };
  auto open_doc = reinterpret_cast<OpenDocFileFn>(sym("KyPmOpenDocFile"));
  auto close_doc = reinterpret_cast<CloseDocFileFn>(sym("KyPmCloseDocFile"));
  auto get_flags = reinterpret_cast<GetPrintFlagFn>(sym("KyPmGetPrintFlag"));
  r.read_doc = reinterpret_cast<ReadDocFileFn>(sym("KyPmReadDocFile"));
  if (!open_doc || !close_doc || !get_flags || !r.read_doc) return -99;
  if (CallFunc4PM(5, 0, nullptr, nullptr, 0) < 0) return -2;
  if (KySetPrinter(r.handle, kind ? kind : "", port ? port : "") < 0) return -3;
  r.index = index;
  if (CallFunc4PM(4, 0, reinterpret_cast<void*>(&JobStartNotice), nullptr, index) < 0) return -4;
  KySetDocName2(r.handle, doc_name ? doc_name : "");
  if (r.total < 0 || r.total > 65535) return -6;
  // The library is not told the buffer's size: room for the most pages a document has.
  std::string flags(static_cast<size_t>(kMaxDocFlags) + 1, '\0');
  if (get_flags(r.host.c_str(), doc_file ? doc_file : "", flags.data()) < 0) return -7;
  r.pages.clear();
  for (int i = 0; i < r.total && flags[static_cast<size_t>(i)]; ++i)
    if (flags[static_cast<size_t>(i)] == '0') r.pages.push_back(i + 1);
  r.reg = 123;
  r.info.SetI16(20, 123);
  r.start = 1;
  r.end = static_cast<int>(r.pages.size());
  // Comout pages count the pages of the document record that follows DocInfo.
  const uint8_t* rec = r.info.p + kDocInfoSize;
  r.total = rec[6] | (rec[7] << 8);
  if (r.info.manage() && (r.info.timing() & 1)) WriteManageData(r);
  r.doc = open_doc(r.host.c_str(), doc_file ? doc_file : "", -1);
  int result = Loops(r);
  close_doc(r.host.c_str(), r.doc);
  if (r.info.manage() && (r.info.timing() & 2)) WriteManageData(r);
  return result;
}

int Loops(Reprint& r) {
  if (r.info.range_mode()) {
    r.end = r.info.range_end();
    if (r.info.range_mode() == 2) r.info.SetU8(11, 1);
    r.start = 1;
  }
  auto page_at = [&](int pos) {
    if (r.reg == 0 || r.info.range_mode()) return pos;
    return pos >= 1 && pos <= static_cast<int>(r.pages.size())
               ? r.pages[static_cast<size_t>(pos - 1)]
               : 0;
  };
  // The document-file source prints its management pages around the document's opening.
  if (!r.read_doc && r.info.manage() && (r.info.timing() & 1)) {
    PageRead first;
    if (!ReadPage(r, page_at(r.start), false, &first)) return -6;
    WriteManageData(r);
  }
  int passes =
      r.info.copy_unit() == 1 && r.info.copy() != 255 && r.info.copy() >= 2 ? r.info.copy() : 1;
  int result = 0;
  bool stop = false;
  for (int pass = 0; pass < passes && !stop; ++pass) {
    for (int pos = r.start; pos <= r.end && !stop; ++pos) {
      int page = page_at(pos);
      bool last = pos == r.end;
      PageRead pr;
      if (!ReadPage(r, page, last, &pr)) {
        result = r.read_failure;
        stop = true;
        break;
      }
      if (pr.kind.slots == 0 && pr.pointers.commands) {
        r.comout_seen = true;
        if (last && !CoversDocument(r)) FindLastPageCommands(r);
        result = ReplayStoredPage(r, pr, last, page);
        if (r.read_doc && result < 0) stop = true;
      } else if (!r.comout_seen) {
        int rr = r.read_doc ? ConvertStoredPage(r, pr) : 0;
        if (rr >= 0) rr = PutPageImage(r, pr, pos == r.start, page);
        if (rr < 0) {
          result = rr;
          stop = true;
        }
      }
    }
  }
  if (!r.read_doc && r.info.manage() && (r.info.timing() & 2)) WriteManageData(r);
  if (r.comout_seen) {
    KyComout(r.handle, "/{RENSYA OUTPUT}/");
    if (plat::GetProfileInt(kPm, "PrintManage", "FinalCmdOut", 0) != 0) {
      PageRead fin;
      if (ReadPage(r, -1, false, &fin)) {
        const char* c = fin.pointers.commands;
        size_t len = fin.header.command_len, at = 0;
        while (c && at < len) {
          size_t n = strnlen(c + at, len - at);
          std::string line(c + at, n);
          at += n + 1;
          if (line.empty()) continue;
          KyComout(r.handle, line.c_str());
          if (Session().status < 0) {
            result = -13;
            break;
          }
        }
      }
    }
    DeletePictures(r);
  }
  return result;
}

int Run(Reprint& r, const char* doc_file, const char* kind, const char* port, const char* doc_name,
        int index) {
  KySession& s = Session();
  bool pdf = index == -1 && kind && plat::SjisEqualNoCase(kind, "PDF");
  std::string out_port = port ? port : "";
  // Web mode: the pages go to the spool file the form text names, not to a port.
  bool web = plat::SjisEqualNoCase(plat::ProfileString(kPm, "PrintManage", "VarnbyForWEB"), "True");
  std::string resolution;
  if (web) {
    out_port.clear();
    int x = r.info.x_resolution(), y = r.info.y_resolution();
    if (kind && plat::SjisEqualNoCase(kind, "PRINTER") && x != 0)
      resolution = y != 0 ? "/{RESO " + std::to_string(x) + "," + std::to_string(y) + "}/"
                          : "/{RESO " + std::to_string(x) + "}/";
  }
  r.total = r.info.total();
  r.reg = r.info.reg();
  if (r.reg != 0 && index != -2) {
    char* text = ReadPartialPages(r.reg);
    if (!text) return -1;
    std::string list = text;
    plat::MemFree(text);
    if (!ParsePageList(list, r.total, &r.pages)) return -1;
    if (web) r.end = static_cast<int>(r.pages.size());
    if (r.info.copy() == 255) {
      r.info.SetU8(8, 1);
    } else {
      r.keep_copies = 0;
    }
  } else if (index == -2) {
    // The page-list text comes in the int start: as a handle of KyPmPageListHandle, since no
    // address fits in an int on this system.
    std::string list;
    if (!TakePageList(r.start, &list) || !ParsePageList(list, r.total, &r.pages)) return -1;
    r.end = static_cast<int>(r.pages.size());
    r.start = 1;
    r.read_mode = 2144;
    r.keep_copies = 0;
  }
  r.notify = nullptr;
  r.index = index;
  // Opened as any outside file is: a FIFO is not waited on (nor read, in place of a document).
  r.fd = plat::OpenRegularFile(doc_file, nullptr, s.viewer_mode ? 0 : O_RDWR);
  if (r.fd < 0) return -1;
  if (r.info.flag_selection()) ReadFlags(r);
  if (CallFunc4PM(5, 0, nullptr, nullptr, 0) < 0) return -2;
  if (KySetPrinter(r.handle, kind ? kind : "", out_port.c_str()) < 0) return -3;
  if (web) {
    KyComout(r.handle, "/{SPLM 2}/");
    KySetSpoolFileName2(r.handle, r.info.form().c_str());
    if (!resolution.empty()) KyComout(r.handle, resolution.c_str());
  }
  if (pdf) {
    KySetSpoolFileName2(r.handle, out_port.c_str());
  } else if (CallFunc4PM(4, 0, reinterpret_cast<void*>(&JobStartNotice),
                         reinterpret_cast<char*>(&BytesNotice), index) < 0) {
    return -4;
  }
  KySetDocName2(r.handle, doc_name ? doc_name : "");
  r.dade = plat::LoadModule("DADE32.DLL", reinterpret_cast<const void*>(&Current));
  if (!r.dade) return -5;
  r.read = reinterpret_cast<engine::KyPmReadFromTemporaryEx2Fn>(
      plat::ModuleSymbol(r.dade, "KyPmReadFromTemporaryEx2"));
  if (s.server_mode && plat::GetProfileInt(kPm, "PrintManage", "NewSetSpoolInfo", 0) != 0 &&
      !SpoolInfo().module) {
    SpoolInfoClient& c = SpoolInfo();
    c.module = plat::LoadModule("ZUDERA32.DLL", reinterpret_cast<const void*>(&Current));
    if (!c.module) return -5;
    printapi::AtSessionQuit(&printapi::ReleaseReprintClient);
    if (auto init = reinterpret_cast<engine::KyPmInitFn>(plat::ModuleSymbol(c.module, "KyPmInit")))
      init();
    c.set = reinterpret_cast<engine::KyPmSetSpoolInfoFn>(
        plat::ModuleSymbol(c.module, "KyPmSetSpoolInfo"));
  }
  return Loops(r);
}

}  // namespace

}  // namespace printapi

using namespace printapi;

extern "C" PAXMERE_EXPORT int KyPrintStart4PM(int handle, char* doc_file, int start, int end,
                                              char* kind, char* port, void* notify_window,
                                              char* doc_name, int index, void* doc_info) {
  return Guard([&] {
    if (RemoteMode())
      return KyPrintStart4PMRemote(
          handle, doc_file, start, end, kind, port,
          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(notify_window)), doc_name, index,
          doc_info);
    uint8_t zero[kDocInfoSize] = {};
    Reprint r;
    r.info.p = doc_info ? static_cast<uint8_t*>(doc_info) : zero;
    // The temporary source's two lines: the first runs on into the second, and neither ends
    // a line of its own, as the system wrote them. The document-file source writes neither.
    if (!r.info.doc_file_source()) {
      LogF(2,
           "KyPrintStart4PM(%d, \"%s\", %d(Start), %d(End), \"%s\", \"%s\", %lX, \"%s\", "
           "%d(Idx),...",
           handle, doc_file ? doc_file : "", start, end, kind ? kind : "", port ? port : "",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(notify_window)),
           doc_name ? doc_name : "", index);
      LogF(2, kDocInfoLog, r.info.copy(), r.info.tray(), r.info.reg(), r.info.copy_unit());
    }
    KySession& s = Session();
    r.handle = s.handle;
    r.start = start;
    r.end = end;
    s.reprint = true;
    Current() = &r;
    int result = 0;
    try {
      result = r.info.doc_file_source()
                   ? ReprintDocumentFile(r, doc_file, kind, port, doc_name, index)
                   : Run(r, doc_file, kind, port, doc_name, index);
    } catch (...) {
      result = -10;
    }
    if (r.dade) plat::FreeModule(r.dade);
    if (r.zudera) plat::FreeModule(r.zudera);
    if (r.fd >= 0) close(r.fd);
    Current() = nullptr;
    s.reprint = false;
    return result;
  });
}

// A page-list text for KyPrintStart4PM with index -2 (its start argument) or for the
// document-file source (its index argument): the handle stands where the text's address
// stood. Each handle serves one call; -1 when the table is full.
extern "C" PAXMERE_EXPORT int KyPmPageListHandle(const char* text) {
  return Guard([&] {
    PageListTable& t = PageLists();
    if (!text || t.texts.size() >= kMaxPageLists) return -1;
    int h = t.next;
    t.next = t.next >= 0x7FFFFFF0 ? 1 : t.next + 1;
    t.texts.emplace_back(h, text);
    return h;
  });
}

namespace printapi {

void ReleaseReprintClient() {
  SpoolInfoClient& c = SpoolInfo();
  if (!c.module) return;
  if (auto quit = reinterpret_cast<engine::KyPmQuitFn>(plat::ModuleSymbol(c.module, "KyPmQuit")))
    quit();
  plat::FreeModule(c.module);
  c = SpoolInfoClient{};
}

}  // namespace printapi

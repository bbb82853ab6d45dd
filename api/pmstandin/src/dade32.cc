// DADE32.DLL of the stand-in print manager: the document store. Management records are kept
// one file per document number in the document folder; document files are made there too.
// Page images are stored in our own form (page_image.cc): a 16-byte head ("#PMDOC", the page
// count at byte 8, the page-index offset at byte 12), one record per page (form part and page
// part, each with its u32 length), then the page index (12 bytes a page: page record offset,
// offset of the record that carries its form, 0) and one print-flag bit per page. Comout
// documents are written by the engine itself and only read here (comout_reader.cc).
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "comout_reader.h"
#include "engine/print_manager.h"
#include "page_image.h"
#include "platform/export.h"
#include "platform/memory.h"
#include "platform/tempfile.h"
#include "store.h"

PAXMERE_FILE_VERSION("1.0.0.0")

using namespace engine;
using namespace pmstandin;

namespace {

constexpr int kHead = 16;
constexpr uint32_t kMaxPages = 65535;

struct Writing {
  uint64_t next = 0;  // end of what is written
  uint32_t form_at = 0;
  std::vector<std::pair<uint32_t, uint32_t>> index;  // page record, its form's record
};
std::map<int, Writing>& Files() {
  static std::map<int, Writing> files;
  return files;
}

bool WriteAll(int fd, uint64_t at, const void* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w =
        pwrite(fd, static_cast<const char*>(p) + done, n - done, static_cast<off_t>(at + done));
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool Converted(const std::string& bytes, PmConverted* out) {
  if (!out) return false;
  out->data = plat::MemAlloc(bytes.size() ? bytes.size() : 1, false);
  if (!out->data) return false;
  memcpy(out->data, bytes.data(), bytes.size());
  out->size = static_cast<uint32_t>(bytes.size());
  return true;
}

template <typename F>
int Safe(int failed, F&& f) {
  try {
    return f();
  } catch (...) {
    return failed;
  }
}

}  // namespace

extern "C" {

PAXMERE_EXPORT int KyPmCreateManageData(uint8_t* record) {
  return Safe(-1, [&] {
    if (!record) return -1;
    int number = NextNumber();
    return WriteRecord(number, record) ? number : -1;
  });
}

PAXMERE_EXPORT int KyPmCreateTemporaryFile(char* name) {
  return Safe(-1, [&] {
    plat::TempFile f = plat::CreateTempFile("PMD", ".DAT", DocumentFolder());
    if (f.fd < 0) return -1;
    if (name) {
      size_t n = f.path.size() < 299 ? f.path.size() : 299;
      memcpy(name, f.path.data(), n);
      name[n] = '\0';
    }
    Files()[f.fd] = Writing{};
    return f.fd;
  });
}

PAXMERE_EXPORT int KyPmWrite2Temporary(int fd, const PmConverted* form, const PmConverted* info,
                                       const PmConverted* page) {
  (void)info;
  return Safe(0, [&] {
    auto it = Files().find(fd);
    if (it == Files().end() || !page || !page->data) return 0;
    Writing& w = it->second;
    if (w.index.size() >= kMaxPages) return 0;
    if (w.next == 0) {
      uint8_t head[kHead] = {'#', 'P', 'M', 'D', 'O', 'C', 0, 0};
      if (!WriteAll(fd, 0, head, kHead)) return 0;
      w.next = kHead;
    }
    std::string rec;
    uint32_t form_size = form && form->data ? form->size : 0;
    if (w.index.empty() && form_size == 0) return 0;  // the first page carries its form
    PutU32(&rec, form_size);
    if (form_size) rec.append(static_cast<const char*>(form->data), form_size);
    PutU32(&rec, page->size);
    rec.append(static_cast<const char*>(page->data), page->size);
    uint32_t at = static_cast<uint32_t>(w.next);
    if (!WriteAll(fd, w.next, rec.data(), rec.size())) return 0;
    if (form_size) w.form_at = at;
    w.index.push_back({at, w.form_at});
    w.next += rec.size();
    return 1;
  });
}

PAXMERE_EXPORT int KyPmWriteEndTemp(int fd) {
  return Safe(0, [&] {
    auto it = Files().find(fd);
    if (it == Files().end()) return 0;
    Writing& w = it->second;
    std::string tail;
    for (auto& e : w.index) {
      PutU32(&tail, e.first);
      PutU32(&tail, e.second);
      PutU32(&tail, 0);
    }
    tail.append((w.index.size() + 7) / 8, '\0');  // every page to be printed
    std::string head;
    PutU32(&head, static_cast<uint32_t>(w.index.size()));
    PutU32(&head, static_cast<uint32_t>(w.next));
    bool ok = WriteAll(fd, w.next, tail.data(), tail.size()) && WriteAll(fd, 8, head.data(), 8);
    Files().erase(it);
    return ok ? 1 : 0;
  });
}

PAXMERE_EXPORT int KyPmGetManageDataCount(void) {
  return Safe(-1, [&] { return static_cast<int>(DocumentNumbers().size()); });
}

PAXMERE_EXPORT int KyPmDeleteManageData(int number) {
  return Safe(-1, [&] { return DeleteDocument(number) ? 0 : -1; });
}

PAXMERE_EXPORT int KyPmReadManageData(uint8_t* record, int number) {
  return Safe(-1, [&] { return record && ReadRecord(number, record) ? 0 : -1; });
}

PAXMERE_EXPORT int KyPmUpdateManageData(const uint8_t* record, int number, uint32_t) {
  return Safe(-1, [&] {
    uint8_t old[kDocRecordSize];
    if (!record || !ReadRecord(number, old)) return -1;
    return WriteRecord(number, record) ? 0 : -1;
  });
}

PAXMERE_EXPORT int KyPmConvertZEV2PM(int, const PmCounts* counts, PmConverted* form,
                                     const PmTableSet* set, PmConverted* info) {
  return Safe(0, [&] {
    if (!counts || !set || !form) return 0;
    if (info) *info = PmConverted{};
    std::string bytes;
    return SerializeForm(*counts, *set, &bytes) && Converted(bytes, form) ? 1 : 0;
  });
}

PAXMERE_EXPORT int KyPmFieldConvertZEV2PMEx(const PmCounts* counts, const PmTableSet* set,
                                            PmConverted* page, const char* mask) {
  return Safe(0, [&] {
    if (!counts || !set || !page) return 0;
    std::string bytes;
    return SerializePage(*counts, *set, mask, &bytes) && Converted(bytes, page) ? 1 : 0;
  });
}

PAXMERE_EXPORT int KyPmReadFromTemporaryEx2(int fd, PmPageHeader* header, PmCounts* counts,
                                            PmPointerBlock* pointers, PmTableSet* set,
                                            PmKindBlock* kind, int, int page, char* part_flags, int,
                                            int) {
  return Safe(0, [&] {
    if (!header || !counts || !pointers || !set || !kind) return 0;
    if (IsComoutFile(fd))
      return ReadComoutPage(fd, page, header, pointers, kind, part_flags) ? 1 : 0;
    uint8_t head[kHead];
    uint64_t size = FileSize(fd);
    if (!ReadAt(fd, 0, head, kHead) || memcmp(head, "#PMDOC", 6) != 0) return 0;
    uint32_t pages = LeU32(head + 8), index = LeU32(head + 12);
    if (page < 1 || static_cast<uint32_t>(page) > pages || index > size ||
        static_cast<uint64_t>(pages) * 12 > size - index)
      return 0;
    uint8_t entry[12];
    if (!ReadAt(fd, index + 12u * (page - 1), entry, 12)) return 0;
    uint32_t at = LeU32(entry), form_at = LeU32(entry + 4);
    auto part = [&](uint64_t off, bool second, std::vector<uint8_t>* out) {
      uint8_t len[4];
      if (off + 4 > index || !ReadAt(fd, off, len, 4)) return false;
      uint64_t n = LeU32(len);
      if (second) {
        off += 4 + n;
        if (off + 4 > index || !ReadAt(fd, off, len, 4)) return false;
        n = LeU32(len);
      }
      if (n > index - off - 4) return false;
      out->resize(n);
      return ReadAt(fd, off + 4, out->data(), n);
    };
    std::vector<uint8_t> form, data;
    if (!part(form_at, false, &form) || form.empty() || !part(at, true, &data)) return 0;
    memset(header, 0, sizeof *header);
    return BuildPage(form.data(), form.size(), data.data(), data.size(), counts, set, pointers,
                     kind, part_flags)
               ? 1
               : 0;
  });
}

// The conversions of the document-file source: not built in the stand-in.
PAXMERE_EXPORT int KyPmConvertPM2ZEV(void*, void*, void*, void*, void*) { return 0; }
PAXMERE_EXPORT int KyPmFieldConvertPM2ZEVEx(void*, void*, void*, void*) { return 0; }

}  // extern "C"

// DADE32.DLL of the stand-in print manager: the document store. Management records are kept
// one file per document number in the document folder; document files are made there too.
// Page images are stored in our own form (page_image.cc): a 16-byte head ("#PMDOC", the page
// count at byte 8, the page-index offset at byte 12), one record per page (form part and page
// part, each with its u32 length), then the page index (12 bytes a page: page record offset,
// offset of the record that carries its form, 0) and one print-flag bit per page. Comout
// documents are written by the engine itself and only read here (comout_reader.cc).
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "abi/comout_reader.h"
#include "abi/field_slot.h"
#include "abi/print_manager_blocks.h"
#include "page_image.h"
#include "platform/export.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/profile.h"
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
      if (!plat::PWriteAll(fd, 0, head, kHead)) return 0;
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
    if (!plat::PWriteAll(fd, w.next, rec.data(), rec.size())) return 0;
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
    bool ok = plat::PWriteAll(fd, w.next, tail.data(), tail.size()) && plat::PWriteAll(fd, 8, head.data(), 8);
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
    if (paxabi::IsComoutFile(fd))
      return paxabi::ReadComoutPage(fd, page, header, pointers, kind, part_flags,
                                    ReprintFlags(fd))
                 ? 1
                 : 0;
    std::vector<uint8_t> form, data;
    if (!ReadImageParts(fd, page, &form, &data)) return 0;
    memset(header, 0, sizeof *header);
    return BuildPage(form.data(), form.size(), data.data(), data.size(), counts, set, pointers,
                     kind, part_flags, 0, nullptr, MarkedForReprint(fd, page))
               ? 1
               : 0;
  });
}

// The conversions of the document-file source: the page that KyPmReadDocFile rebuilt goes to
// the caller's table set (its Page record into the caller's record) and slots.
PAXMERE_EXPORT int KyPmConvertPM2ZEV(PmPageHeader* header, PmCounts* counts,
                                     PmPointerBlock* pointers, PmTableSet* set, void*) {
  return Safe(0, [&] {
    if (!header || !counts || !pointers || !set || !set->page || !pointers->form ||
        header->form_len != sizeof(DocFilePage))
      return 0;
    DocFilePage d;
    memcpy(&d, pointers->form, sizeof d);
    if (d.magic != DocFilePage::kMagic) return 0;
    memcpy(set->page, d.set.page, sizeof(engine::PageRecord));
    PmTableSet out = d.set;
    out.page = set->page;
    out.out_slots = set->out_slots;
    out.in_slots = set->in_slots;
    out.slot_start = set->slot_start;
    *set = out;
    uint16_t slots = counts->Slots;
    *counts = d.counts;
    counts->Slots = slots;  // the caller sets the slot count once the slots are filled
    return 1;
  });
}

// The slot texts (bounded by MaxFieldLen, the room the caller gave), results and attributes,
// and the page-part flag text.
PAXMERE_EXPORT int KyPmFieldConvertPM2ZEVEx(PmCounts* counts, PmTableSet* set, PmKindBlock* kind,
                                            char* part_flags) {
  return Safe(0, [&] {
    const DocFilePage* d = DocFilePageOf(kind);
    if (!counts || !set || !d) return 0;
    int max_len = plat::GetProfileInt("QZREPORT.INI", "Memory", "MaxFieldLen", 256);
    if (max_len <= 0 || max_len > 65535) max_len = 256;
    int n = std::min<int>(kind->slots, d->counts.Slots);
    for (int i = 0; set->out_slots && d->set.out_slots && i < n; ++i) {
      engine::FieldSlot* to = set->out_slots[i];
      const engine::FieldSlot* from = d->set.out_slots[i];
      if (!to || !from) continue;
      if (to->str) {
        size_t len = from->str ? strnlen(from->str, static_cast<size_t>(max_len)) : 0;
        if (len) memcpy(to->str, from->str, len);
        to->str[len] = '\0';
      }
      to->ResultExist = from->ResultExist;
      to->Value = from->Value;
      to->AttrCount = from->AttrCount;
      to->Attrs = from->Attrs;  // in the read's arena, which lives as long as the page
    }
    if (part_flags) {
      memset(part_flags, 0, 31);
      memcpy(part_flags, d->part_flags, strnlen(d->part_flags, 30));
    }
    return 1;
  });
}

}  // extern "C"

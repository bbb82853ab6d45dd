// Comout documents as the engine writes them: "#COMOUT\0", per page the command block, the
// form copy, the pictures and their index, then the page index, the left-over lines, the
// page flags and the trailer (page count and page-index offset, ten digits and CR LF each).
// Nothing in the file is trusted: every number is read as exactly its digits, and every
// offset and size must lie inside the file before a byte is read. printapi (the print-flag
// selection of a reprint) and the print manager's stand-in read the documents here.
#include "abi/comout_reader.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace paxabi {

namespace {

// Exactly n bytes at offset, or false.
bool ReadAt(int fd, uint64_t offset, void* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, static_cast<char*>(out) + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

uint64_t FileSize(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void PutLe32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

constexpr int kIndexEntry = 58;
constexpr int kTrailer = 24;
constexpr uint64_t kMaxBlock = 256u << 20;  // no page block of a document is larger

// Exactly n decimal digits at p.
bool Digits(const char* p, int n, uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(p[i] - '0');
  }
  *out = v;
  return true;
}

struct Doc {
  int fd;
  uint64_t size;
  uint64_t pages = 0, index = 0;
};

bool Inside(const Doc& d, uint64_t off, uint64_t n) {
  return off <= d.size && n <= d.size - off && n <= kMaxBlock;
}

bool Trailer(Doc* d) {
  char t[kTrailer];
  if (d->size < 8 + kTrailer || !ReadAt(d->fd, d->size - kTrailer, t, kTrailer)) return false;
  if (!Digits(t, 10, &d->pages) || t[10] != '\r' || t[11] != '\n') return false;
  if (!Digits(t + 12, 10, &d->index) || t[22] != '\r' || t[23] != '\n') return false;
  return d->pages > 0 && Inside(*d, d->index, d->pages * kIndexEntry);
}

struct Entry {
  uint64_t cmd, cmd_size, form_read, form, form_size, pics;
};

bool ReadEntry(const Doc& d, uint64_t page, Entry* e) {
  char b[kIndexEntry];
  if (!ReadAt(d.fd, d.index + (page - 1) * kIndexEntry, b, kIndexEntry)) return false;
  return Digits(b, 10, &e->cmd) && b[10] == ',' && Digits(b + 11, 10, &e->cmd_size) &&
         b[21] == ',' && Digits(b + 22, 1, &e->form_read) && b[23] == ',' &&
         Digits(b + 24, 10, &e->form) && b[34] == ',' && Digits(b + 35, 10, &e->form_size) &&
         b[45] == ',' && Digits(b + 46, 10, &e->pics) && b[56] == '\r' && b[57] == '\n' &&
         Inside(d, e->cmd, e->cmd_size) && Inside(d, e->form, e->form_size);
}

struct Picture {
  uint64_t off, size, number, repeat;
};

bool ReadPictures(const Doc& d, uint64_t at, std::vector<Picture>* objects,
                  std::vector<Picture>* fields) {
  if (at == 0) return true;
  char h[13];  // "%05d,%05d\r\n"
  uint64_t no = 0, nf = 0;
  if (!Inside(d, at, 13) || !ReadAt(d.fd, at, h, 13) || !Digits(h, 5, &no) || h[5] != ',' ||
      !Digits(h + 6, 5, &nf) || h[11] != '\r' || h[12] != '\n')
    return false;
  uint64_t pos = at + 13;
  if (!Inside(d, pos, no * 29 + nf * 35)) return false;
  for (uint64_t i = 0; i < no; ++i, pos += 29) {
    char b[29];
    Picture p{};
    if (!ReadAt(d.fd, pos, b, 29) || !Digits(b, 10, &p.off) || !Digits(b + 11, 10, &p.size) ||
        !Digits(b + 22, 5, &p.number) || !Inside(d, p.off, p.size))
      return false;
    objects->push_back(p);
  }
  for (uint64_t i = 0; i < nf; ++i, pos += 35) {
    char b[35];
    Picture p{};
    if (!ReadAt(d.fd, pos, b, 35) || !Digits(b, 10, &p.off) || !Digits(b + 11, 10, &p.size) ||
        !Digits(b + 22, 5, &p.number) || !Digits(b + 28, 5, &p.repeat) || !Inside(d, p.off, p.size))
      return false;
    fields->push_back(p);
  }
  return true;
}

// The pictures block: sizes, numbers (and repeats), then the bytes.
bool PutPictures(const Doc& d, const std::vector<Picture>& list, bool repeats, uint8_t* out) {
  size_t head = list.size() * (repeats ? 12 : 8);
  uint8_t* bytes = out + head;
  for (size_t i = 0; i < list.size(); ++i) {
    PutLe32(out + 4 * i, static_cast<uint32_t>(list[i].size));
    PutLe32(out + 4 * (list.size() + i), static_cast<uint32_t>(list[i].number));
    if (repeats) PutLe32(out + 4 * (2 * list.size() + i), static_cast<uint32_t>(list[i].repeat));
    if (!ReadAt(d.fd, list[i].off, bytes, list[i].size)) return false;
    bytes += list[i].size;
  }
  return true;
}

size_t PicturesSize(const std::vector<Picture>& list, bool repeats) {
  size_t n = list.size() * (repeats ? 12 : 8);
  for (const Picture& p : list) n += p.size;
  return n;
}

}  // namespace

bool IsComoutFile(int fd) {
  char head[8];
  if (!ReadAt(fd, 0, head, 8)) return false;
  // Letters in any case: the print manager compares the head without regard to case.
  return (head[0] == '#' || head[0] == ' ') && strncasecmp(head + 1, "COMOUT", 6) == 0 &&
         head[7] == '\0';
}

int ComoutPageCount(int fd) {
  Doc d{fd, FileSize(fd)};
  return Trailer(&d) && d.pages < 65536 ? static_cast<int>(d.pages) : -1;
}

bool ComoutPrintFlags(int fd, std::string* flags) {
  // The flag characters: one per page, just before the trailer and its CR LF.
  Doc d{fd, FileSize(fd)};
  if (!Trailer(&d) || d.pages > 65535 || d.size < d.pages + kTrailer + 2) return false;
  flags->assign(d.pages, '\0');
  return ReadAt(fd, d.size - d.pages - kTrailer - 2, flags->data(), d.pages);
}

bool ReadComoutPage(int fd, int page, engine::PmPageHeader* header,
                    engine::PmPointerBlock* pointers, engine::PmKindBlock* kind, char* part_flags,
                    std::string_view reprint_flags) {
  Doc d{fd, FileSize(fd)};
  if (!Trailer(&d)) return false;
  Entry e{};
  std::vector<Picture> objects, fields;
  if (page == -1) {
    // The left-over lines: "%010d,%010d\r\n" (count, bytes) after the page index.
    uint64_t at = d.index + d.pages * kIndexEntry;
    char b[23];
    uint64_t count = 0, bytes = 0;
    if (!Inside(d, at, 23) || !ReadAt(fd, at, b, 23) || !Digits(b, 10, &count) ||
        !Digits(b + 11, 10, &bytes) || !Inside(d, at + 23, bytes))
      return false;
    e.cmd = at + 23;
    e.cmd_size = bytes;
  } else {
    if (page < 1 || static_cast<uint64_t>(page) > d.pages || !ReadEntry(d, page, &e)) return false;
    if (!ReadPictures(d, e.pics, &objects, &fields)) return false;
  }
  size_t obj_size = PicturesSize(objects, false), fld_size = PicturesSize(fields, true);
  size_t total =
      e.cmd_size + 2 + e.form_size + 1 + obj_size + fld_size + reprint_flags.size() + 1 + 64;
  auto* arena = static_cast<uint8_t*>(plat::MemAlloc(total, true));
  if (!arena) return false;
  uint8_t* cmd = arena;
  uint8_t* form = cmd + e.cmd_size + 2;
  uint8_t* obj = form + e.form_size + 1;
  uint8_t* fld = obj + obj_size;
  char* marks = reinterpret_cast<char*>(fld + fld_size);
  bool ok = ReadAt(fd, e.cmd, cmd, e.cmd_size) && ReadAt(fd, e.form, form, e.form_size) &&
            PutPictures(d, objects, false, obj) && PutPictures(d, fields, true, fld);
  if (!ok) {
    plat::MemFree(arena);
    return false;
  }
  memset(header, 0, sizeof *header);
  header->command_len = static_cast<uint32_t>(e.cmd_size);
  header->form_len = static_cast<uint32_t>(e.form_size);
  header->object_pictures = static_cast<uint32_t>(objects.size());
  header->field_pictures = static_cast<uint32_t>(fields.size());
  header->form_read = static_cast<uint32_t>(e.form_read);
  memset(pointers, 0, sizeof *pointers);
  pointers->commands = reinterpret_cast<const char*>(cmd);
  pointers->form = form;
  pointers->object_pictures = obj;
  pointers->field_pictures = fld;
  if (!reprint_flags.empty()) {
    memcpy(marks, reprint_flags.data(), reprint_flags.size());
    marks[reprint_flags.size()] = '\0';
    pointers->reprint_flags = marks;
  }
  pointers->arena = arena;
  memset(kind, 0, sizeof *kind);
  if (part_flags) {
    memset(part_flags, 0, 31);
    part_flags[0] = '1';
  }
  return true;
}

}  // namespace paxabi

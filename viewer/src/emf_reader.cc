// The reader of the four document kinds. A container (plain or inflated from its zlib form)
// is extracted page by page at Open: each page's head is read, its EMF size checked against
// the page limit and the bytes left in the file, and the EMF copied to its page file in
// pieces. A compressed page file is read into memory whole, and every offset and length of
// its index is checked at Open, so that extracting a page later reads only bytes of the file.
#include "emf_reader.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "emf_limits.h"
#include "platform/byte_reader.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/tempfile.h"

namespace emfv {

namespace {

// Reads exactly size bytes at the file position; false on an error or the end of the file.
// *got (when given) is the number of bytes read.
bool ReadFull(int fd, void* data, size_t size, size_t* got = nullptr) {
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(data);
  while (done < size) {
    ssize_t n = read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (got) *got = done;
  return done == size;
}

uint64_t FileSize(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t Position(int fd) {
  off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

// Every refusal of a document passes here (a place to break), with a line saying why.
int Refuse(int code, const char* what) {
  char line[160];
  snprintf(line, sizeof line, "[emfviewer] %s (%d)", what, code);
  plat::Log(line, 8);
  return code;
}

// Inflates one zlib stream read in pieces of kZlibPiece through `in` (answering the bytes
// read, 0 at the end, -1 on an error) into `out`. At most `limit` inflated bytes are taken.
// True only when the stream ended properly: a damaged or cut stream fails.
bool Inflate(const std::function<long(uint8_t*, size_t)>& in,
             const std::function<bool(const uint8_t*, size_t)>& out, uint64_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  uint8_t src[kZlibPiece], dst[kZlibPiece];
  uint64_t total = 0;
  int ret = Z_OK;
  bool ok = true;
  while (ok && ret != Z_STREAM_END) {
    long n = in(src, sizeof src);
    if (n < 0) ok = false;
    if (n <= 0) break;  // at the end of the input the stream must have ended
    zs.next_in = src;
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = dst;
      zs.avail_out = sizeof dst;
      ret = inflate(&zs, Z_SYNC_FLUSH);
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
        ok = false;
        break;
      }
      size_t produced = sizeof dst - zs.avail_out;
      total += produced;
      if (total > limit || (produced && !out(dst, produced))) {
        ok = false;
        break;
      }
      if (ret == Z_BUF_ERROR && zs.avail_in) {  // no progress with input left: damaged
        ok = false;
        break;
      }
    } while (ret != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
  }
  inflateEnd(&zs);
  return ok && ret == Z_STREAM_END;
}

// A zlib stream's two-byte head: deflate with a 32K window (0x78, the only one the writer
// makes), the check bits right and no preset dictionary.
bool ZlibHead(const uint8_t* head, size_t size) {
  return size >= 2 && head[0] == 0x78 && ((head[0] << 8) | head[1]) % 31 == 0 && !(head[1] & 0x20);
}

// The start of a container without header text: the page count, 4 reserved bytes, the first
// page record and EMF size, then the EMF's header record (type 1, " EMF" at its byte 40).
bool ContainerShape(const uint8_t* head, size_t size) {
  plat::ByteReader r(head, size);
  constexpr size_t emf = 8 + kPageHeadSize;
  return r.Has(emf, 44) && r.U32(emf) == 1 && memcmp(head + emf + 40, " EMF", 4) == 0;
}

}  // namespace

int DetectKind(const uint8_t* head, size_t size) {
  if (size >= 44 && head[0] == 1 && memcmp(head + 41, "EMF", 3) == 0) return kEmfKindPlain;
  // A container whose page count has the low byte 0x78 begins like a zlib stream too (376
  // pages: 78 01 is a valid zlib head); its first page's metafile header tells it apart.
  if (size >= 1 && head[0] == 0x78 && ZlibHead(head, size) && !ContainerShape(head, size))
    return kEmfKindCompressed;
  if (size >= 8 && strncasecmp(reinterpret_cast<const char*>(head), "#SQZEMF#", 8) == 0)
    return kEmfKindPageFile;
  return kEmfKindContainer;
}

EmfPageInfo PageInfoFromRecord(const uint8_t* record) {
  plat::ByteReader r(record, kPageRecordSize);
  EmfPageInfo info{};
  int32_t* ints[] = {&info.Resolution,  &info.Paper,     &info.Landscape, &info.FreeWidth,
                     &info.LengthLines, &info.Reduction, &info.Tray,      &info.Duplex,
                     &info.Extra[0],    &info.Extra[1],  &info.Extra[2],  &info.Extra[3],
                     &info.Extra[4]};
  for (size_t i = 0; i < 13; ++i) *ints[i] = r.S32(4 + 4 * i);
  info.Doubles[0] = r.F64(56);
  info.Doubles[1] = r.F64(64);
  return info;
}

// The page files go to the folder that is current when the reader is made: a later change
// of the process's folder does not move them.
EmfFileReader::EmfFileReader() {
  std::vector<char> buf(4096);
  if (getcwd(buf.data(), buf.size())) temp_dir_ = buf.data();
}

EmfFileReader::~EmfFileReader() { Close(); }

void EmfFileReader::SetTempDirectory(const std::string& path) {
  temp_dir_ = path.empty() ? "." : plat::WinPathToLocal(path);
}

std::string EmfFileReader::PagePath(int page) const {
  char name[32];
  snprintf(name, sizeof name, "~tmpEMF%04d.tmp", page);
  return plat::JoinPath(temp_dir_, name);
}

std::string EmfFileReader::InflatedPath() const { return plat::JoinPath(temp_dir_, "emf_tmp.tmp"); }

int EmfFileReader::Open(const std::string& path) {
  Close();
  int fd = plat::OpenRegularFile(plat::FindNoCase(plat::WinPathToLocal(path)).c_str());
  if (fd < 0) return Refuse(kEmfErrOpen, "the document cannot be opened");
  uint8_t head[kProbeSize];
  size_t got = 0;
  ReadFull(fd, head, sizeof head, &got);
  kind_ = DetectKind(head, got);
  plain_ = kind_ == kEmfKindPlain;
  int result;
  if (kind_ == kEmfKindPageFile) {
    result = OpenPageFile(fd);
    close(fd);
  } else if (kind_ == kEmfKindCompressed) {
    // The inflated copy is removed from the folder at once: its descriptor is all the reader
    // needs, and nothing is left behind whatever happens next.
    std::string copy = InflatedPath();
    int tmp = plat::CreateExclusive(copy);
    if (tmp >= 0) unlink(copy.c_str());
    lseek(fd, 0, SEEK_SET);
    bool ok =
        tmp >= 0 && Inflate([fd](uint8_t* p, size_t n) -> long { return read(fd, p, n); },
                            [tmp](const uint8_t* p, size_t n) { return plat::WriteAll(tmp, p, n); },
                            UINT64_MAX);
    close(fd);
    if (!ok) {
      if (tmp >= 0) close(tmp);
      return Refuse(kEmfErrInflate, "the compressed container does not inflate");
    }
    lseek(tmp, 0, SEEK_SET);
    result = OpenStream(tmp, kind_);
    close(tmp);
  } else {
    lseek(fd, 0, SEEK_SET);
    result = OpenStream(fd, kind_);
    close(fd);
  }
  if (result < 0) Close();
  return result;
}

int EmfFileReader::OpenStream(int fd, int kind) {
  uint64_t size = FileSize(fd);
  int32_t count = 1;
  if (kind != kEmfKindPlain) {
    uint8_t block[kProbeSize];
    size_t got = 0;
    if (pread(fd, block, 1, 0) != 1) return Refuse(kEmfErrRead, "the container is empty");
    uint64_t count_at = 0;
    if (block[0] == '#') {
      // The header text runs to the next '#', searched from byte 1 on, block by block.
      uint64_t at = 1;
      for (bool found = false; !found;) {
        lseek(fd, static_cast<off_t>(at), SEEK_SET);
        ReadFull(fd, block, sizeof block, &got);
        if (const void* hash = memchr(block, '#', got)) {
          count_at = at + static_cast<size_t>(static_cast<const uint8_t*>(hash) - block) + 1;
          found = true;
        } else if (got < sizeof block) {
          return Refuse(kEmfErrRead, "the header text has no closing '#'");
        }
        at += got;
      }
    }
    uint8_t field[8];
    lseek(fd, static_cast<off_t>(count_at), SEEK_SET);
    if (!ReadFull(fd, field, sizeof field)) return Refuse(kEmfErrRead, "no page count");
    count = plat::ByteReader(field, sizeof field).S32(0);
    if (count == 0 && size > count_at + 8) {
      // The count stands in the last 8 bytes; the pages still follow the count field. A
      // container that ends with its count field holds no page: the GDI back-end leaves
      // that when its first page could not be appended.
      if (size < count_at + 16) return Refuse(kEmfErrRead, "no page count at the end");
      if (pread(fd, field, sizeof field, static_cast<off_t>(size - 8)) != 8)
        return Refuse(kEmfErrRead, "no page count at the end");
      count = plat::ByteReader(field, sizeof field).S32(0);
    }
    lseek(fd, static_cast<off_t>(count_at + 8), SEEK_SET);
  }
  if (count < 0 || count > kMaxPages) return Refuse(kEmfErrBadFile, "page count out of range");
  pages_.reserve(static_cast<size_t>(count));
  std::vector<uint8_t> piece;
  for (int i = 0; i < count; ++i) {
    EmfPageInfo info{};
    uint64_t n = size;
    if (kind == kEmfKindPlain) {
      info.Resolution = 400;
    } else {
      uint8_t page_head[kPageHeadSize];
      if (!ReadFull(fd, page_head, sizeof page_head)) return Refuse(kEmfErrRead, "page head cut");
      info = PageInfoFromRecord(page_head);
      n = plat::ByteReader(page_head, sizeof page_head).U32(kPageRecordSize);
    }
    if (n > kMaxEmfSize) return Refuse(kEmfErrBadFile, "page metafile above the page limit");
    if (n > size - Position(fd)) return Refuse(kEmfErrRead, "page metafile cut");
    std::string page_path = PagePath(i);
    int out = plat::CreateExclusive(page_path);
    if (out < 0) return Refuse(kEmfErrTempOpen, "page file cannot be created");
    pages_.push_back(info);
    extracted_.push_back(true);
    piece.resize(static_cast<size_t>(std::min<uint64_t>(n, kCopyPiece)));
    for (uint64_t left = n; left > 0;) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
      if (!ReadFull(fd, piece.data(), take)) {
        close(out);
        return Refuse(kEmfErrRead, "page metafile cut");
      }
      if (!plat::WriteAll(out, piece.data(), take)) {
        close(out);
        return Refuse(kEmfErrTempWrite, "page file cannot be written");
      }
      left -= take;
    }
    if (close(out) != 0) return Refuse(kEmfErrTempWrite, "page file cannot be written");
  }
  return static_cast<int>(pages_.size());
}

int EmfFileReader::OpenPageFile(int fd) {
  uint64_t size = FileSize(fd);
  if (size > kMaxPageFileImage) return Refuse(kEmfErrOpen, "compressed page file too large");
  image_.assign(static_cast<size_t>(size), 0);
  if (pread(fd, image_.data(), image_.size(), 0) != static_cast<ssize_t>(image_.size()))
    return Refuse(kEmfErrOpen, "compressed page file cannot be read");
  plat::ByteReader r(image_.data(), image_.size());
  uint32_t index = size >= 4 ? r.U32(size - 4) : 0;
  if (size < 4 || !r.Has(index, 4) || memcmp(image_.data() + index, "IDX", 4) != 0)
    return Refuse(kEmfErrOpen, "no IDX tag at the index offset");
  int32_t count = index >= 8 ? r.S32(index - 8) : 0;
  if (count < 0) return Refuse(kEmfErrOpen, "negative page count");
  if (count > kMaxPages) return Refuse(kEmfErrBadFile, "page count out of range");
  if (!r.Fits(index + size_t{4}, static_cast<size_t>(count), 4))
    return Refuse(kEmfErrOpen, "page index past the end of the file");
  for (int32_t i = 0; i < count; ++i) {
    uint32_t block = r.U32(index + 4 + 4 * static_cast<size_t>(i));
    uint32_t length = r.Has(block, 16) ? r.U32(block + size_t{12}) : 0;
    if (!r.ok() || !r.Has(block + size_t{16}, length))
      return Refuse(kEmfErrOpen, "page block past the end of the file");
    blocks_.push_back(block);
  }
  EmfPageInfo unread{};
  unread.Resolution = -1;
  pages_.assign(static_cast<size_t>(count), unread);
  extracted_.assign(static_cast<size_t>(count), false);
  return count;
}

bool EmfFileReader::ExtractPage(int page) {
  std::string path = PagePath(page);
  int out = plat::CreateExclusive(path);
  if (out < 0) return false;
  plat::ByteReader r(image_.data(), image_.size());
  size_t block = blocks_[static_cast<size_t>(page)];
  size_t length = r.U32(block + 12);  // checked at Open
  const uint8_t* data = image_.data() + block + 16;
  size_t fed = 0;
  uint8_t page_head[kPageHeadSize];
  size_t head_got = 0;
  bool ok = Inflate(
      [&](uint8_t* p, size_t n) -> long {
        size_t take = std::min(n, length - fed);
        memcpy(p, data + fed, take);
        fed += take;
        return static_cast<long>(take);
      },
      [&](const uint8_t* p, size_t n) {
        // The first 100 bytes are the page head, the rest the page's metafile.
        size_t to_head = std::min(n, kPageHeadSize - head_got);
        memcpy(page_head + head_got, p, to_head);
        head_got += to_head;
        return n == to_head || plat::WriteAll(out, p + to_head, n - to_head);
      },
      kPageHeadSize + uint64_t{kMaxEmfSize});
  ok = ok && head_got == kPageHeadSize;
  if (close(out) != 0) ok = false;
  if (!ok) {
    unlink(path.c_str());
    pages_[static_cast<size_t>(page)].Resolution = -1;
    Refuse(0, "page of the compressed page file does not inflate");
    return false;
  }
  pages_[static_cast<size_t>(page)] = PageInfoFromRecord(page_head);
  extracted_[static_cast<size_t>(page)] = true;
  return true;
}

void EmfFileReader::Close() {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (extracted_[i]) unlink(PagePath(static_cast<int>(i)).c_str());
  pages_.clear();
  extracted_.clear();
  blocks_.clear();
  image_.clear();
  image_.shrink_to_fit();
}

EmfPageInfo* EmfFileReader::GetPageRecord(int page) {
  if (page < 0 || page >= PageCount()) return nullptr;
  return &pages_[static_cast<size_t>(page)];
}

std::string EmfFileReader::PageFileName(int page) {
  if (page < 0 || page >= PageCount()) return "";
  if (!extracted_[static_cast<size_t>(page)] && !ExtractPage(page)) return "";
  return PagePath(page);
}

char* EmfFileReader::GetPageFileName(int page, char* buffer, int size) {
  if (!buffer || size < 0 || page < 0 || page >= PageCount()) return nullptr;
  std::string name = PageFileName(page);
  if (name.size() > static_cast<size_t>(size)) return nullptr;
  memcpy(buffer, name.data(), name.size());
  if (name.size() < static_cast<size_t>(size)) buffer[name.size()] = '\0';
  return buffer;
}

}  // namespace emfv

// The page settings leave the library by address: their layout is the interface.
static_assert(sizeof(EmfPageInfo) == 72);
static_assert(offsetof(EmfPageInfo, Duplex) == 28);
static_assert(offsetof(EmfPageInfo, Extra) == 32);
static_assert(offsetof(EmfPageInfo, Doubles) == 56);

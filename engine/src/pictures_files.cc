// The picture code's files: the engine's temporary names (also used by spooling, QR codes and
// the PostScript writer), saving memory pictures to temporary files, the job's lists of
// temporary pictures, whole-file reads, fill-pattern files and the built-in sample picture.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "abi/status.h"
#include "engine_parts.h"
#include "engine/bmp_reader.h"
#include "engine/engine.h"
#include "engine/picture_output.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/engine_limits.h"
#include "pictures_internal.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/tempfile.h"

namespace engine {
namespace {

// The lists are emptied from a static destructor at unload, which may run after they are
// gone: the flag (constant-initialised, never destroyed) says whether they still live.
bool g_lists_alive = false;

struct TempLists {
  std::vector<std::string> a, b;
  TempLists() { g_lists_alive = true; }
  // Whichever static goes first at unload, the job's temporary pictures go with the lists.
  ~TempLists() {
    for (auto* list : {&a, &b})
      for (const std::string& f : *list) unlink(f.c_str());
    g_lists_alive = false;
  }
};
TempLists& Lists() {
  static TempLists lists;
  return lists;
}
std::vector<std::string>& ListA() { return Lists().a; }
std::vector<std::string>& ListB() { return Lists().b; }

// fd and st: a regular file opened by plat::OpenRegularFile.
int ReadFd(int fd, const struct stat& st, std::vector<uint8_t>* out, bool large) {
  if (st.st_size == 0 && large) return 99;
  if (static_cast<unsigned long long>(st.st_size) > kMaxPictureFileBytes) return 12;
  try {
    out->resize(static_cast<size_t>(st.st_size));
  } catch (...) {
    return 12;
  }
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out->resize(done);  // a file that shrank while read keeps what was there
  return 0;
}

int ReadNamed(const char* name, std::vector<uint8_t>* out, bool large) {
  out->clear();
  if (!name || !*name) return 1;
  std::string local = LocalFilePath(name);
  // Only regular files are pictures: a device or a pipe named in field data is not read.
  struct stat st;
  int fd = plat::OpenRegularFile(local.c_str(), &st);
  if (fd < 0) return 1;
  int rc = ReadFd(fd, st, out, large);
  close(fd);
  return rc;
}

bool EndsWithNoCase(const char* name, const char* ext) {
  size_t n = strlen(name), e = strlen(ext);
  return n >= e && strcasecmp(name + n - e, ext) == 0;
}

}  // namespace

int CreateTempPictureFile(const char* prefix, const char* ext, std::string* path,
                          const char* folder) {
  std::string dir = folder && *folder ? folder : plat::TempDir();
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir += '/';
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm lt;
  localtime_r(&tv.tv_sec, &lt);
  unsigned n = static_cast<unsigned>(lt.tm_hour * 360000 + lt.tm_min * 6000 + lt.tm_sec * 100 +
                                     tv.tv_usec / 1000);
  // The numbering only moves on while a name is taken; a folder that refuses every name (no
  // such folder, no write permission) would otherwise be tried for ever.
  for (int i = 0; i < kTempNameTries; ++i, ++n) {
    char number[16];
    snprintf(number, sizeof number, "%X", n);
    std::string candidate = dir + (prefix ? prefix : "") + number + (ext ? ext : "");
    if (candidate.size() >= static_cast<size_t>(kTempNameRoom)) break;
    int fd = plat::CreateExclusive(candidate);
    if (fd >= 0) {
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  path->clear();
  SetErrStatus(paxabi::kFileCreate, dir.c_str());
  return -1;
}

char* MakeTempFileName(char* buffer, const char* prefix, const char* ext) {
  if (!buffer) return nullptr;
  std::string folder;
  if (prefix && strcmp(prefix, "PDF") == 0 && buffer[0]) {
    folder = LocalFilePath(buffer);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder = plat::DirName(folder);
  }
  std::string path;
  int fd = CreateTempPictureFile(prefix, ext, &path, folder.c_str());
  if (fd < 0) {
    buffer[0] = '\0';
    return nullptr;
  }
  close(fd);
  snprintf(buffer, kTempNameRoom, "%s", path.c_str());
  return buffer;
}

static int SaveMemoryBlock(char* name, void* block, const char* prefix) {
  size_t size = block ? plat::MemSize(block) : 0;
  if (size == 0) return 0;  // no engine block, or an empty one
  const char* dot = strrchr(name, '.');
  std::string path;
  int fd = CreateTempPictureFile(prefix, dot ? dot : "", &path);
  if (fd < 0) return 0;
  const bool written = plat::WriteAll(fd, block, size);
  bool closed = close(fd) == 0;
  if (!written || !closed) {
    unlink(path.c_str());
    return 0;
  }
  snprintf(name, kPictureNameRoom, "%s", path.c_str());
  return 1;
}

int SaveMemoryMetafile(char* name, void* block) {
  if (!name || !(EndsWithNoCase(name, ".WMF") || EndsWithNoCase(name, ".EMF"))) return 0;
  return SaveMemoryBlock(name, block, "#VMF");
}

int SaveMemoryTiff(char* name, void* block) {
  if (!name || !(EndsWithNoCase(name, ".TIF") || EndsWithNoCase(name, ".TIFF"))) return 0;
  if (!SaveMemoryBlock(name, block, "#VTF")) return 0;
  // Kept until the job's pictures go: a writer may look the picture up again by this name,
  // and a name freed now could be handed out again for another picture.
  AddTempPicture(0, name);
  return 1;
}

void AddTempPicture(int kind, const std::string& path) {
  (kind == 1 ? ListA() : ListB()).push_back(path);
}

void DeleteTempPictures() {
  if (!g_lists_alive) return;  // never used, or already destroyed at unload
  for (auto* list : {&ListA(), &ListB()}) {
    for (const std::string& f : *list) unlink(f.c_str());
    list->clear();
    list->shrink_to_fit();
  }
}

const std::vector<std::string>& TempPicturesA() { return ListA(); }
const std::vector<std::string>& TempPicturesB() { return ListB(); }

int ReadWholeFile(const char* name, std::vector<uint8_t>* out) {
  int rc = ReadNamed(name, out, false);
  return rc == 99 ? 0 : rc;
}

int ReadWholeFileLarge(const char* name, std::vector<uint8_t>* out) {
  return ReadNamed(name, out, true);
}

void LoadPatternFiles() { LoadPatternFiles(0, Tables().paintptn.count); }

void LoadPatternFiles(int first, int count) {
  const Table<PaintptnRecord>& t = Tables().paintptn;
  if (first < 0 || count < 0) return;
  const int end = count > t.count - first ? t.count : first + count;
  for (int i = first; i < end && t.rec; ++i) {
    const PaintptnRecord& r = t.rec[i];
    if (!(r.Width < 9 || r.Height < 9 || r.Number > 16)) continue;
    char name[sizeof r.FileName + 1] = {};
    memcpy(name, r.FileName, sizeof r.FileName);
    std::string local = LocalFilePath(name);
    FILE* f = plat::OpenRegularStream(local.c_str());
    if (!f) continue;
    uint8_t bits[kMaxPatternBytes] = {};
    int groups = r.Width > 0 ? r.Width / 8 : 0;
    int bytes = 0;
    char line[kPatternLineRoom + 2];
    for (int row = 0; row < r.Height && fgets(line, sizeof line, f); ++row) {
      // The rest of a longer line is not a further row.
      if (!strchr(line, '\n')) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
      }
      size_t len = strcspn(line, "\r\n");
      for (int g = 0; g < groups; ++g) {
        // A pattern holds at most 128 bytes; the rest of a larger one is dropped.
        if (bytes >= kMaxPatternBytes) break;
        uint8_t v = 0;
        for (int b = 0; b < 8; ++b) {
          size_t at = static_cast<size_t>(g) * 8 + b;
          if (at < len && line[at] == '1') v |= static_cast<uint8_t>(0x80 >> b);
        }
        bits[bytes++] = v;
      }
    }
    fclose(f);
    if (Output().pattern) Output().pattern(r.Number, r.Width, r.Height, bits, bytes);
  }
}

const std::vector<uint8_t>& SamplePicture() {
  // 592 x 256 dots: a frame, both diagonals and a band of stripes, so a test print shows
  // where and how large each picture prints.
  static const std::vector<uint8_t> sample = [] {
    MonoImage im;
    im.Reset(592, 256);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 592; ++x) {
        bool frame = x < 4 || x >= 588 || y < 4 || y >= 252;
        int dx = x * 256 / 592;
        bool diagonal = std::abs(dx - y) < 2 || std::abs(dx - (255 - y)) < 2;
        bool band = y >= 112 && y < 144 && (x / 8) % 2 == 0;
        if (frame || diagonal || band) im.SetBlack(x, y);
      }
    }
    return EncodeEngineBmp(im);
  }();
  return sample;
}

}  // namespace engine

namespace engine {
namespace {
// The lifecycle deletes the job's temporary pictures at module attach and detach.
}  // namespace

void InstallPictureFiles() { detail::g_services.delete_temp_pictures = &DeleteTempPictures; }
}  // namespace engine

// Loading a form definition file: the name goes through the search path, the file is read
// whole into one block (with a terminating zero so no scan can run past it), and split into
// lines of at most 510 bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "form_internal.h"
#include "platform/file_io.h"
#include "platform/lasterror.h"
#include "platform/paths.h"

namespace engine {

namespace {

std::string& CurrentPath() {
  static std::string path;
  return path;
}

void FileError(const char* fmt, const char* path, long err) {
  char detail[600];
  snprintf(detail, sizeof detail, fmt, path, err);
  SetErrStatus(paxabi::kFormRead, detail);
}
}  // namespace

const std::string& CurrentFormFile() { return CurrentPath(); }

namespace {
// Where each form name was last found on disk. The case-insensitive match walks folders
// entry by entry; a job names the same few forms on every page, so a name is matched once
// per load of the back-end and the match is kept while it still opens.
struct LocalMemo {
  std::string name, local;
};
// Freed by ForgetFormLocations, never by a static destructor (see DropFormCache).
std::vector<LocalMemo>* g_memos = nullptr;
std::vector<LocalMemo>& LocalMemos() {
  if (!g_memos) g_memos = new std::vector<LocalMemo>;
  return *g_memos;
}
constexpr size_t kLocalMemos = 16;

// The file the last OpenFormFile found and what its stat gave, and whether the next look may
// take them (KeepFormLookForRead).
struct FormLook {
  bool usable = false;
  std::string local;
  struct stat st {};
};
// Freed by ForgetFormLocations, never by a static destructor, as g_memos.
FormLook* g_look_block = nullptr;
FormLook& Look() {
  if (!g_look_block) g_look_block = new FormLook;
  return *g_look_block;
}

// Finds path's local file, the remembered match first, then a fresh match: 0 with *local
// (the remembered text, valid until the next look) and *st, else the errno of the last look.
int FindFormPath(const char* path, const std::string** local, struct stat* st) {
  auto& memos = LocalMemos();
  for (size_t i = 0; i < memos.size(); ++i) {
    if (memos[i].name != path) continue;
    // The READ's name may be spelt otherwise (upper-cased) and still be found at that file.
    if (Look().usable && memos[i].local == Look().local) {
      *local = &memos[i].local;
      *st = Look().st;
      return 0;
    }
    if (stat(memos[i].local.c_str(), st) == 0) {
      *local = &memos[i].local;
      return 0;
    }
    memos.erase(memos.begin() + static_cast<long>(i));
    break;
  }
  std::string found = LocalFilePath(path);
  if (stat(found.c_str(), st) != 0) return errno;
  if (memos.size() >= kLocalMemos) memos.erase(memos.begin());
  memos.push_back({path, std::move(found)});
  *local = &memos.back().local;
  return 0;
}

void FillId(const std::string& local, const struct stat& st, FormFileId* id) {
  id->local = local;
  id->dev = static_cast<uint64_t>(st.st_dev);
  id->ino = static_cast<uint64_t>(st.st_ino);
  id->size = static_cast<int64_t>(st.st_size);
  id->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}
}  // namespace

void KeepFormLookForRead() {
  FormLook& look = Look();
  look.usable = !look.local.empty();
}
void EndFormLook() {
  if (g_look_block) g_look_block->usable = false;
}

void ForgetFormLocations() {
  delete g_memos;
  g_memos = nullptr;
  delete g_look_block;
  g_look_block = nullptr;
}

int OpenFormFile(const char* name, int* fd_out, FormFileId* id, const FormFileKnown& known) {
  *fd_out = -1;
  int code = 0;
  // The search's answer stays as it is until the next search: no copy of it is needed here.
  const char* resolved = GetSearchPath(name ? name : "", &code);
  const char* path = resolved ? resolved : "";
  const std::string* found = nullptr;
  struct stat st {};
  int err = FindFormPath(path, &found, &st);
  Look().usable = false;
  Look().local.clear();
  // A folder does not open as a file on Windows either; nor is a pipe or device waited on.
  if (err == 0 && !S_ISREG(st.st_mode)) err = EACCES;
  int fd = -1;
  if (err == 0) {
    const std::string& local = *found;
    FillId(local, st, id);
    // A file whose identity tells what was made of it needs no opening.
    if (!(known && st.st_size <= kMaxFormFile && known(*id))) {
      fd = plat::OpenRegularFile(local.c_str(), &st);
      if (fd < 0)
        err = errno;
      else
        FillId(local, st, id);  // the file opened, should it have been replaced meanwhile
    }
  }
  if (err != 0) {
    FileError("File=[%s], Error=[%ld]", path, static_cast<long>(plat::ErrnoToWin(err)));
    return 0;
  }
  // The log names the file taken: the name as given, or the file a match of another case found.
  if (*found == plat::WinPathToLocal(path))
    CurrentPath() = path;
  else
    CurrentPath() = *found;
  ResetEngineStatus();

  if (st.st_size > kMaxFormFile) {
    if (fd >= 0) close(fd);
    SetErrStatus(paxabi::kNoMemory, nullptr);
    return 0;
  }
  Look().local = *found;
  Look().st = st;
  *fd_out = fd;
  return 1;
}

void CloseFormFile(int fd) {
  if (fd >= 0) close(fd);
}

int ReadOpenedFormFile(int fd, const FormFileId& id, char** image, size_t* size) {
  if (image) *image = nullptr;
  if (size) *size = 0;
  size_t bytes = static_cast<size_t>(id.size);
  char* block = static_cast<char*>(GMemAlloc2(bytes + 1));
  if (!block) {
    close(fd);
    SetErrStatus(paxabi::kNoMemory, nullptr);
    return 0;
  }
  size_t got = 0;
  int err = 0;
  while (got < bytes) {
    ssize_t n = read(fd, block + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got < bytes) {
    GMemFree(block);
    FileError("Read Error File=[%s], Error=[%ld]", CurrentPath().c_str(),
              static_cast<long>(err ? plat::ErrnoToWin(err) : 0));
    return 0;
  }
  block[bytes] = 0;
  if (image)
    *image = block;
  else
    GMemFree(block);
  if (size) *size = bytes;
  return 1;
}

int LoadFormFile(const char* name, char** image, size_t* size) {
  if (image) *image = nullptr;
  if (size) *size = 0;
  int fd = -1;
  FormFileId id;
  // The second reads of a form (its colour rows, a merge form, the form of an adjust file)
  // keep what the call's first read found: a value limited there (-30) is still the answer.
  const int found = EngineStatus();
  if (!OpenFormFile(name, &fd, &id)) return 0;
  if (found != 0) State().status = found;
  return ReadOpenedFormFile(fd, id, image, size);
}

void FreeFormFile(char* image) { GMemFree(image); }

size_t GetFormLine(const char* image, size_t size, size_t pos, char* line, bool* too_long) {
  size_t end = pos;
  while (end < size && image[end] != '\n') ++end;
  size_t next = end < size ? end + 1 : end;
  size_t len = FormLineContent(image + pos, end - pos);
  bool over = len > static_cast<size_t>(kMaxFormLine);
  if (over) len = kMaxFormLine;
  memcpy(line, image + pos, len);
  line[len] = 0;
  if (too_long) *too_long = over;
  return next;
}

}  // namespace engine

// Temporary files created exclusively, and whole-file writes that rename into place.
#include "platform/tempfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "process_state.h"

namespace plat {

std::string TempDir() {
  const char* t = getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

namespace {
int CreateExclusiveWithMode(const std::string& path, mode_t mode) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) SetLastError(ErrnoToWin(errno));
  return fd;
}

uint32_t NextUnique() {
  // Start from a random point so two processes seldom race for the same name; a clash only
  // costs another try because creation is exclusive.
  static std::atomic<uint32_t> counter{static_cast<uint32_t>(std::random_device{}())};
  return counter.fetch_add(1);
}

TempFile CreateNamed(const std::string& folder, const std::string& prefix,
                     const std::string& ext, mode_t mode) {
  // 65536 names per prefix, as Windows has; try them all before giving up.
  for (int attempt = 0; attempt < 65536; ++attempt) {
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", NextUnique() & 0xFFFF);
    std::string path = JoinPath(folder, prefix + hex + ext);
    int fd = CreateExclusiveWithMode(path, mode);
    if (fd >= 0) return {fd, path};
    if (errno != EEXIST) break;
  }
  return {};
}
}  // namespace

int CreateExclusive(const std::string& path) { return CreateExclusiveWithMode(path, 0600); }

TempFile CreateTempFile(const std::string& prefix, const std::string& ext,
                        const std::string& dir) {
  return CreateNamed(dir.empty() ? TempDir() : WinPathToLocal(dir), prefix, ext, 0600);
}

bool WriteFileAtomic(const std::string& path, const std::string& data, int mode) {
  TempFile tmp = CreateWorkFile(path);
  if (tmp.fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(tmp.fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ErrnoToWin(errno));
      close(tmp.fd);
      unlink(tmp.path.c_str());
      return false;
    }
    done += n;
  }
  fchmod(tmp.fd, mode);
  bool ok = fsync(tmp.fd) == 0;
  ok = close(tmp.fd) == 0 && ok;
  if (!ok) {
    SetLastError(ErrnoToWin(errno));
    unlink(tmp.path.c_str());
    return false;
  }
  return CommitWorkFile(tmp.path, path, true);
}

namespace {

constexpr char kWorkExt[] = ".part";

std::string FolderOf(const std::string& path) {
  std::string dir = DirName(path);
  return dir.empty() ? "." : dir;
}

// The writer's process id of a work file name ".<name>.<pid>-<4 hex>.part"; 0 for any other
// name.
pid_t WriterOf(const std::string& name) {
  const size_t ext = sizeof kWorkExt - 1;
  if (name.size() < 1 + ext + 7 || name[0] != '.' ||
      name.compare(name.size() - ext, ext, kWorkExt) != 0)
    return 0;
  size_t end = name.size() - ext;  // past the 4 hex digits
  size_t dash = end - 5;
  if (name[dash] != '-') return 0;
  for (size_t i = dash + 1; i < end; ++i)
    if (!isxdigit(static_cast<unsigned char>(name[i]))) return 0;
  size_t dot = name.rfind('.', dash);
  if (dot == std::string::npos || dot == 0 || dot + 1 == dash || dash - dot > 11) return 0;
  long long pid = 0;
  for (size_t i = dot + 1; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

void RemoveStaleWorkFiles(const std::string& dir) { RemoveFilesOfGoneWriters(dir, WriterOf); }

void RemoveFilesOfGoneWriters(const std::string& dir, pid_t (*writer_of)(const std::string&)) {
  std::string folder = dir.empty() ? "." : WinPathToLocal(dir);
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const pid_t self = getpid();
  const uid_t uid = geteuid();
  while (dirent* e = readdir(d)) {
    pid_t writer = writer_of(e->d_name);
    if (writer == 0 || writer == self) continue;
    // Gone when there is no such process or it is a zombie (it ended, its parent has not
    // reaped it yet: it writes nothing more); a process of another user is alive.
    if (!ProcessGone(static_cast<int>(writer))) continue;
    struct stat sb;
    if (fstatat(dirfd(d), e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sb.st_mode) ||
        sb.st_uid != uid)
      continue;
    unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

void SkipSyncIn(const std::string& folder) {
  PaxProcessState* st = PaxProcessStateGet();
  std::lock_guard<std::mutex> hold(st->unsynced_lock);
  st->unsynced_folder = folder;
}

bool SyncWorkFile(int fd, const std::string& path) {
  PaxProcessState* st = PaxProcessStateGet();
  {
    std::lock_guard<std::mutex> hold(st->unsynced_lock);
    if (!st->unsynced_folder.empty() && DirName(path) == st->unsynced_folder) return true;
  }
  return fsync(fd) == 0;
}

std::string MakePrivateFolder(const std::string& prefix) {
  char pid[16];
  snprintf(pid, sizeof pid, "%x_", static_cast<unsigned>(getpid()));
  std::string pattern = JoinPath(TempDir(), prefix + pid + "XXXXXX");
  if (!mkdtemp(pattern.data())) {
    SetLastError(ErrnoToWin(errno));
    return "";
  }
  return pattern;
}

void RemoveStalePrivateFolders(const std::string& prefix) {
  const std::string dir = TempDir();
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const uid_t uid = geteuid();
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    size_t at = prefix.size(), end = name.find('_', at);
    if (end == std::string::npos || end == at || end - at > 8 || name.size() != end + 7) continue;
    bool hex = true;
    for (size_t i = at; i < end; ++i) hex = hex && isxdigit(static_cast<unsigned char>(name[i]));
    if (!hex) continue;
    const int pid = static_cast<int>(strtoul(name.substr(at, end - at).c_str(), nullptr, 16));
    if (pid == getpid() || !ProcessGone(pid)) continue;
    struct stat sb;
    if (fstatat(dirfd(d), e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(sb.st_mode) ||
        sb.st_uid != uid)
      continue;
    int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (DIR* inner = fdopendir(fd)) {
      while (dirent* f = readdir(inner)) {
        if (!strcmp(f->d_name, ".") || !strcmp(f->d_name, "..")) continue;
        unlinkat(fd, f->d_name, 0);
      }
      closedir(inner);
    } else {
      close(fd);
    }
    unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR);
  }
  closedir(d);
}

int UserFileMode() {
  // /proc tells the umask as it is; umask(2) can only tell it by setting it, which another
  // thread creating a file meanwhile would feel.
  unsigned mask = 0;
  bool known = false;
  if (FILE* f = fopen("/proc/self/status", "re")) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      if (sscanf(line, "Umask: %o", &mask) == 1) {
        known = true;
        break;
      }
    }
    fclose(f);
  }
  if (!known) {
    mode_t old = umask(077);
    umask(old);
    mask = old;
  }
  return static_cast<int>(0666 & ~mask);
}

TempFile CreateWorkFile(const std::string& final_path, FileFor who) {
  std::string folder = FolderOf(final_path);
  RemoveStaleWorkFiles(folder);
  // The mode is given here, not at the rename: a work file keeps its mode under its final name.
  // A user's file is created 0666 and open(2) applies the umask as it is at that moment, so
  // the umask is never read (a read of /proc a file) and no thread's change of it is missed.
  return CreateNamed(WinPathToLocal(folder),
                     "." + BaseName(final_path) + "." + std::to_string(getpid()) + "-", kWorkExt,
                     who == FileFor::kUser ? 0666 : 0600);
}

bool CommitWorkFile(const std::string& work_path, const std::string& final_path, bool replace,
                    bool keep_work_on_exists) {
  if (replace) {
    if (rename(work_path.c_str(), final_path.c_str()) == 0) return true;
  } else {
    // Never over a file another process has put under the name: RENAME_NOREPLACE where the
    // file system has it, else a hard link, which fails the same way.
    if (renameat2(AT_FDCWD, work_path.c_str(), AT_FDCWD, final_path.c_str(),
                  RENAME_NOREPLACE) == 0)
      return true;
    if (errno == EINVAL || errno == ENOSYS) {
      if (link(work_path.c_str(), final_path.c_str()) == 0) {
        unlink(work_path.c_str());
        return true;
      }
    }
  }
  int err = errno;
  SetLastError(ErrnoToWin(err));
  if (!(keep_work_on_exists && err == EEXIST)) unlink(work_path.c_str());
  errno = err;
  return false;
}

std::string UnusedName(const std::string& prefix, const std::string& ext, const std::string& dir) {
  std::string folder = dir.empty() ? TempDir() : WinPathToLocal(dir);
  // A folder that is not there is no place for the file (errno says why).
  struct stat sb;
  int rc = stat(folder.c_str(), &sb);
  if (rc != 0 || !S_ISDIR(sb.st_mode)) {
    if (rc == 0) errno = ENOTDIR;
    SetLastError(ErrnoToWin(errno));
    return "";
  }
  for (int attempt = 0; attempt < 65536; ++attempt) {
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", NextUnique() & 0xFFFF);
    std::string path = JoinPath(folder, prefix + hex + ext);
    errno = 0;
    if (lstat(path.c_str(), &sb) == 0) continue;
    if (errno == ENOENT) return path;
    SetLastError(ErrnoToWin(errno));
    return "";
  }
  errno = EEXIST;
  SetLastError(kErrAlreadyExists);
  return "";
}

}  // namespace plat

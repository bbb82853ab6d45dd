// The query-utilities wrappers. Each entry is bound by name when the library loads; a wrapper
// whose entry is null takes the fallback of the table it mirrors. The file fallbacks keep
// their descriptors behind small checked handles: an unknown handle fails, never crashes.
#include "platform/file_io.h"
#include "report/kyqutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/lasterror.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "platform/ui.h"
#include "report/startup.h"

namespace report {

// The position of a name here is its index in g_lib.entries, and the Entry enum below counts in
// the same order. LoadKyqUtilsFrom looks names up by this index and the wrappers fetch by the
// enum, so a name added, moved or removed in one list needs the same change in the other. Out of
// step, a wrapper would call some other function through the wrong signature.
const char* const kKyqUtilsNames[kKyqUtilsEntries] = {
    "VtInitRemote", "VtQuitRemote", "VtIsRemoteMode", "VtMessageBox", "VtMessageBeep",
    "VtInputBox", "VtLogonBox", "VtShowProgressBox", "VtHideProgressBox", "VtPaintProgressBox",
    "VtSetProgressCaption", "VtSetProgressMinMax", "VtSetProgressPosition",
    "VtSetProgressMessage", "VtIsProgressBreak", "VtGetPrivateProfileInt",
    "VtGetPrivateProfileString", "VtGetPrivateProfileSection", "VtGetPrivateProfileSectionNames",
    "VtWritePrivateProfileString", "VtWritePrivateProfileSection", "VtCloseHandle",
    "VtCreateFile", "VtReadFile", "VtWriteFile", "VtGetFileSize", "VtSetFilePointer",
    "VtSetEndOfFile", "VtDeleteFile", "VtGetTempPath", "VtGetTempFileName",
    "VtGetWindowsDirectory", "VtGetSystemDirectory", "VtGetRemoteFileName", "VtDebugInit",
    "VtDebugQuit", "VtDebugOutput", "PwCreate", "PwDestroy", "PwExecute", "PwSetPageImage",
    "PwSetEditImage", "PwGetPrintFlag"};

namespace {

// Indexes into kKyqUtilsNames and g_lib.entries, counted from 0: eCloseHandle is 21, and
// "VtCloseHandle" is the name at index 21.
enum Entry {
  eInitRemote, eQuitRemote, eIsRemoteMode, eMessageBox, eMessageBeep, eInputBox, eLogonBox,
  eShowProgressBox, eHideProgressBox, ePaintProgressBox, eSetProgressCaption,
  eSetProgressMinMax, eSetProgressPosition, eSetProgressMessage, eIsProgressBreak,
  eGetPrivateProfileInt, eGetPrivateProfileString, eGetPrivateProfileSection,
  eGetPrivateProfileSectionNames, eWritePrivateProfileString, eWritePrivateProfileSection,
  eCloseHandle, eCreateFile, eReadFile, eWriteFile, eGetFileSize, eSetFilePointer,
  eSetEndOfFile, eDeleteFile, eGetTempPath, eGetTempFileName, eGetWindowsDirectory,
  eGetSystemDirectory, eGetRemoteFileName, eDebugInit, eDebugQuit, eDebugOutput, ePwCreate,
  ePwDestroy, ePwExecute, ePwSetPageImage, ePwSetEditImage, ePwGetPrintFlag
};

// Does nothing; only its address matters. It lies inside this module, and the platform calls that
// load a library or find the install folder take it as their reference point.
void Anchor() {}

// A null module means no library is loaded. The entries are then null too, so the wrappers can be
// called before any load and simply take their fallbacks. Nothing locks this state: load and free
// it while no other thread is inside a wrapper.
struct Library {
  plat::ModuleHandle module = nullptr;
  void* entries[kKyqUtilsEntries] = {};
} g_lib;

// F has to be spelled exactly as the library's function is declared, since the cast checks
// nothing. A null entry stays null, which is what lets each wrapper test and fetch in one
// condition.
template <typename F>
F Entry(int i) {
  return reinterpret_cast<F>(g_lib.entries[i]);
}

// Box texts the library would have shown, for the log (level 1 carries what a user saw).
void LogBox(const char* what, const char* caption) {
  plat::Log(std::string("[") + what + "] " + (caption ? caption : "") +
                ": no query-utilities library, answered as cancelled",
            1);
}

// Handles of the file fallbacks: 0x4000 and up, so that no small integer or null is one.
constexpr intptr_t kFirstHandle = 0x4000;
// Guards both g_files and g_next_handle.
std::mutex g_files_lock;
std::map<intptr_t, int> g_files;
// Counts up and never goes back, so a closed handle's number is not given to a later file, as the
// kernel does with descriptors. The first file gets 0x4000, the next 0x4001, even if the first was
// closed in between.
intptr_t g_next_handle = kFirstHandle;

// Gives -1 for a handle that is not in the table. The lock covers the lookup alone, so a slow read
// does not hold up other files; in return, a caller must not close a handle while another call is
// still using it.
int FdOf(VtHandle h) {
  std::lock_guard<std::mutex> g(g_files_lock);
  auto it = g_files.find(reinterpret_cast<intptr_t>(h));
  return it == g_files.end() ? -1 : it->second;
}

// For files expected to exist: after the path is converted, the name is matched without regard to
// case, as Windows would. A null name is treated as an empty one.
std::string LocalName(const char* name) {
  return plat::FindNoCase(plat::WinPathToLocal(name ? name : ""));
}

// For "/tmp/" (5 characters), a size of 6 copies the text and returns 5; a size of 5 leaves the
// buffer untouched and returns 6. A caller can thus tell success by a result smaller than the size
// it passed, and may pass a null buffer to ask for the size.
uint32_t CopyOut(const std::string& text, char* buffer, uint32_t size) {
  // Windows: the length without the NUL when it fits, else the size needed with it.
  if (!buffer || size <= text.size()) return static_cast<uint32_t>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<uint32_t>(text.size());
}

}  // namespace

// Once a library is loaded, a further call answers 1 and keeps it, whatever name is given. Loads
// are not counted, so a single FreeKyqUtils undoes them all. Entries are looked up one by one, and
// a missing one does not fail the load.
int LoadKyqUtilsFrom(const char* name) {
  if (g_lib.module) return 1;
  plat::ModuleHandle m = plat::LoadModule(name, reinterpret_cast<const void*>(&Anchor));
  if (!m) return 0;
  g_lib.module = m;
  for (int i = 0; i < kKyqUtilsEntries; ++i) g_lib.entries[i] = plat::ModuleSymbol(m, kKyqUtilsNames[i]);
  return 1;
}

int LoadKyqUtils() { return LoadKyqUtilsFrom("KYQUTILS.DLL"); }

// The order matters: the progress box is hidden while its entry can still be called, then the
// module is freed, then the table is cleared.
void FreeKyqUtils() {
  if (!g_lib.module) return;
  CallVtHideProgressBox();
  plat::FreeModule(g_lib.module);
  // Without this the wrappers would jump into unloaded code. Clearing the module also lets a later
  // LoadKyqUtilsFrom load again.
  g_lib = Library{};
}

int CallVtInitRemote(void* p) {
  if (auto f = Entry<int (*)(void*)>(eInitRemote)) return f(p);
  return 0;
}

int CallVtIsRemoteMode() {
  if (auto f = Entry<int (*)()>(eIsRemoteMode)) return f();
  return 0;
}

// This box has a real fallback in the platform's own message box, which gets no owner and sees
// null texts as empty ones.
int CallVtMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  if (auto f = Entry<int (*)(void*, const char*, const char*, unsigned)>(eMessageBox))
    return f(owner, text, caption, type);
  return plat::MessageBox(text ? text : "", caption ? caption : "", type);
}

int CallVtMessageBeep(unsigned type) {
  if (auto f = Entry<int (*)(unsigned)>(eMessageBeep)) return f(type);
  return 1;  // MessageBeep succeeds; there is no speaker to sound
}

// With no library, value is left as the caller had it, so the result has to be checked before
// value is taken as an answer.
int CallVtInputBox(void* owner, const char* caption, const char* prompt, char* value, int type) {
  if (auto f = Entry<int (*)(void*, const char*, const char*, char*, int)>(eInputBox))
    return f(owner, caption, prompt, value, type);
  LogBox("InputBox", caption);
  return 0;
}

// Only the caption reaches the log when the library is absent. The user, password and database
// buffers are neither read nor changed, and 0 is the answer.
int CallVtLogonBox(void* owner, const char* caption, char* user, char* password, char* database,
                   const char* database_list, int flags) {
  if (auto f = Entry<int (*)(void*, const char*, char*, char*, char*, const char*, int)>(eLogonBox))
    return f(owner, caption, user, password, database, database_list, flags);
  LogBox("LogonBox", caption);
  return 0;
}

// The progress fallbacks here and below are silent: no box, no log line, and 0 where a result is
// due.
int CallVtShowProgressBox(void* owner) {
  if (auto f = Entry<int (*)(void*)>(eShowProgressBox)) return f(owner);
  return 0;
}

// FreeKyqUtils calls this too, whether or not a box is showing.
void CallVtHideProgressBox() {
  if (auto f = Entry<void (*)()>(eHideProgressBox)) f();
}

void CallVtPaintProgressBox() {
  if (auto f = Entry<void (*)()>(ePaintProgressBox)) f();
}

int CallVtSetProgressCaption(const char* text) {
  if (auto f = Entry<int (*)(const char*)>(eSetProgressCaption)) return f(text);
  return 0;
}

int CallVtSetProgressMinMax(int minimum, int maximum) {
  if (auto f = Entry<int (*)(int, int)>(eSetProgressMinMax)) return f(minimum, maximum);
  return 0;
}

int CallVtSetProgressPosition(int position, int mode) {
  if (auto f = Entry<int (*)(int, int)>(eSetProgressPosition)) return f(position, mode);
  return 0;
}

int CallVtSetProgressMessage(const char* text) {
  if (auto f = Entry<int (*)(const char*)>(eSetProgressMessage)) return f(text);
  return 0;
}

int CallVtIsProgressBreak() {
  if (auto f = Entry<int (*)()>(eIsProgressBreak)) return f();
  return 0;
}

// The arguments follow the Windows order with the file last, while the platform's profile
// functions take the file first.
unsigned CallVtGetPrivateProfileInt(const char* section, const char* key, int def,
                                    const char* file) {
  if (auto f = Entry<unsigned (*)(const char*, const char*, int, const char*)>(eGetPrivateProfileInt))
    return f(section, key, def, file);
  // A negative value survives the unsigned result: -1 comes back as 0xFFFFFFFF, which is -1 again
  // once stored in an int.
  return static_cast<unsigned>(plat::GetProfileInt(file, section, key, def));
}

unsigned CallVtGetPrivateProfileString(const char* section, const char* key, const char* def,
                                       char* buffer, unsigned size, const char* file) {
  if (auto f = Entry<unsigned (*)(const char*, const char*, const char*, char*, unsigned,
                                  const char*)>(eGetPrivateProfileString))
    return f(section, key, def, buffer, size, file);
  return static_cast<unsigned>(
      plat::GetProfileStr(file, section, key, def, buffer, static_cast<int>(size)));
}

// Keys A=1 and B=2 give "A=1", NUL, "B=2", NUL, NUL and a result of 8, the final NUL not counted.
// A section without keys gives a single NUL and 0.
unsigned CallVtGetPrivateProfileSection(const char* section, char* buffer, unsigned size,
                                        const char* file) {
  if (auto f = Entry<unsigned (*)(const char*, char*, unsigned, const char*)>(eGetPrivateProfileSection))
    return f(section, buffer, size, file);
  if (!buffer || size == 0 || !section || !file) return 0;
  // "key=value" lines, each ended by a NUL, the list by one more; a cut list gives size - 2.
  std::string path = file;
  size_t pos = 0;
  for (const std::string& key : plat::ProfileKeys(path, section)) {
    std::string line = key + "=" + plat::ProfileString(path, section, key);
    // The 2 stands for the line's own NUL and the one that ends the list. With pos at 4, the line
    // "B=2" needs 4 + 3 + 2 = 9 bytes, so a buffer of 9 takes it and one of 8 does not.
    if (pos + line.size() + 2 > size) {
      buffer[size - 1] = 0;
      if (size >= 2) buffer[size - 2] = 0;
      return size >= 2 ? size - 2 : 0;
    }
    memcpy(buffer + pos, line.c_str(), line.size() + 1);
    pos += line.size() + 1;
  }
  // In range because the test above left one byte free after each line, and a size of 0 was turned
  // away at the start.
  buffer[pos] = 0;
  return static_cast<unsigned>(pos);
}

// A null section is the Windows way to ask GetPrivateProfileString for the list of section names,
// so the fallback passes one on.
unsigned CallVtGetPrivateProfileSectionNames(char* buffer, unsigned size, const char* file) {
  if (auto f = Entry<unsigned (*)(char*, unsigned, const char*)>(eGetPrivateProfileSectionNames))
    return f(buffer, size, file);
  return static_cast<unsigned>(
      plat::GetProfileStr(file, nullptr, nullptr, nullptr, buffer, static_cast<int>(size)));
}

int CallVtWritePrivateProfileString(const char* section, const char* key, const char* value,
                                    const char* file) {
  if (auto f = Entry<int (*)(const char*, const char*, const char*, const char*)>(
          eWritePrivateProfileString))
    return f(section, key, value, file);
  return plat::WriteProfileStr(file, section, key, value) ? 1 : 0;
}

// The old section is deleted first, by a write with a null key, so keys that text does not mention
// are gone afterwards.
int CallVtWritePrivateProfileSection(const char* section, const char* text, const char* file) {
  if (auto f = Entry<int (*)(const char*, const char*, const char*)>(eWritePrivateProfileSection))
    return f(section, text, file);
  if (!section || !file) return 0;
  // The section's keys are replaced by the "key=value" lines of text (NUL-separated).
  if (!plat::WriteProfileStr(file, section, nullptr, nullptr)) return 0;
  // Puts the empty section back, so that a null or empty text leaves a section without keys rather
  // than no section.
  if (!plat::ProfileAddSection(file, section)) return 0;
  // Each step skips one line and its NUL; an empty line ends the list, so text must close with two
  // NULs.
  for (const char* p = text; p && *p; p += strlen(p) + 1) {
    std::string line = p;
    // The first '=' splits the line, so "A=1=2" stores "1=2" under A. A line without one is passed
    // over, not treated as an error.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (!plat::WriteProfileStr(file, section, line.substr(0, eq).c_str(),
                               line.substr(eq + 1).c_str()))
      return 0;
  }
  return 1;
}

// Lookup, close and erase happen under one lock. If two threads close the same handle, the second
// finds nothing and fails, instead of closing a descriptor number that may already belong to
// another file.
int CallVtCloseHandle(VtHandle handle) {
  if (auto f = Entry<int (*)(VtHandle)>(eCloseHandle)) return f(handle);
  std::lock_guard<std::mutex> g(g_files_lock);
  auto it = g_files.find(reinterpret_cast<intptr_t>(handle));
  if (it == g_files.end()) {
    plat::SetLastError(plat::kErrInvalidHandle);
    return 0;
  }
  close(it->second);
  g_files.erase(it);
  return 1;
}

// The fallback uses name, access and disposition only; sharing, security, flags and templ have no
// effect there. The result on failure is kVtInvalidHandle, not null.
VtHandle CallVtCreateFile(const char* name, uint32_t access, uint32_t sharing, void* security,
                          uint32_t disposition, uint32_t flags, VtHandle templ) {
  if (auto f = Entry<VtHandle (*)(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t,
                                  VtHandle)>(eCreateFile))
    return f(name, access, sharing, security, disposition, flags, templ);
  // Anything without the generic write bit opens read-only, including an access of 0.
  int mode = (access & kVtGenericWrite) ? ((access & kVtGenericRead) ? O_RDWR : O_WRONLY)
                                        : O_RDONLY;
  // O_EXCL makes kVtCreateNew fail on an existing file. Truncating an existing file goes without
  // O_CREAT, so a missing one is an error and not created. An unknown disposition is refused
  // before any file is touched.
  switch (disposition) {
    case kVtCreateNew: mode |= O_CREAT | O_EXCL; break;
    case kVtCreateAlways: mode |= O_CREAT | O_TRUNC; break;
    case kVtOpenExisting: break;
    case kVtOpenAlways: mode |= O_CREAT; break;
    case kVtTruncateExisting: mode |= O_TRUNC; break;
    default:
      plat::SetLastError(plat::kErrInvalidParameter);
      return kVtInvalidHandle;
  }
  // A file that may be created keeps the caller's spelling; the search that ignores case is only
  // for dispositions that need an existing file.
  std::string path = (mode & O_CREAT) ? plat::WinPathToLocal(name ? name : "") : LocalName(name);
  // A file the caller names is the caller's (a CSV, a returned spool file): the umask gives
  // its mode, as open(2) does. Written in place, not through a work file: the handle reads,
  // seeks and keeps what an existing file holds.
  int fd = open(path.c_str(), mode | O_CLOEXEC, 0666);
  if (fd < 0) {
    plat::SetLastError(plat::ErrnoToWin(errno));
    return kVtInvalidHandle;
  }
  std::lock_guard<std::mutex> g(g_files_lock);
  intptr_t h = g_next_handle++;
  g_files[h] = fd;
  return reinterpret_cast<VtHandle>(h);
}

// Reading at the end of the file is a success with *done at 0, as on Windows. With 10 bytes left
// and a count of 16, the loop collects 10, then reads 0 and stops: *done is 10 and the result 1.
int CallVtReadFile(VtHandle handle, void* buffer, uint32_t count, uint32_t* done, void* overlapped) {
  if (auto f = Entry<int (*)(VtHandle, void*, uint32_t, uint32_t*, void*)>(eReadFile))
    return f(handle, buffer, count, done, overlapped);
  // Cleared before anything can fail, so a failed call reports 0 bytes, even when part of the data
  // had been read.
  if (done) *done = 0;
  int fd = FdOf(handle);
  if (fd < 0) return plat::SetLastError(plat::kErrInvalidHandle), 0;
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = read(fd, static_cast<char*>(buffer) + total, count - total);
    // A signal can interrupt read before any data arrives; that is no error, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return plat::SetLastError(plat::ErrnoToWin(errno)), 0;
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (done) *done = total;
  return 1;
}

// All or nothing for the caller: *done is either count or 0, never a part.
int CallVtWriteFile(VtHandle handle, const void* buffer, uint32_t count, uint32_t* done,
                    void* overlapped) {
  if (auto f = Entry<int (*)(VtHandle, const void*, uint32_t, uint32_t*, void*)>(eWriteFile))
    return f(handle, buffer, count, done, overlapped);
  if (done) *done = 0;
  int fd = FdOf(handle);
  if (fd < 0) return plat::SetLastError(plat::kErrInvalidHandle), 0;
  if (!plat::WriteAll(fd, buffer, count)) return 0;  // the last error says why
  if (done) *done = count;
  return 1;
}

// The size is split in two halves: 5 GiB is 0x140000000, so *high gets 1 and the result is
// 0x40000000. With a null high, just the low 32 bits are reported.
uint32_t CallVtGetFileSize(VtHandle handle, uint32_t* high) {
  if (auto f = Entry<uint32_t (*)(VtHandle, uint32_t*)>(eGetFileSize)) return f(handle, high);
  int fd = FdOf(handle);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    plat::SetLastError(plat::kErrInvalidHandle);
    return 0xFFFFFFFFu;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<uint32_t>(size >> 32);
  return static_cast<uint32_t>(size);
}

uint32_t CallVtSetFilePointer(VtHandle handle, int32_t distance, int32_t* high, uint32_t method) {
  if (auto f = Entry<uint32_t (*)(VtHandle, int32_t, int32_t*, uint32_t)>(eSetFilePointer))
    return f(handle, distance, high, method);
  int fd = FdOf(handle);
  int whence = method == kVtFileBegin ? SEEK_SET : method == kVtFileCurrent ? SEEK_CUR
             : method == kVtFileEnd   ? SEEK_END : -1;
  // If both the handle and the method are bad, the handle decides the error.
  if (fd < 0 || whence < 0) {
    plat::SetLastError(fd < 0 ? plat::kErrInvalidHandle : plat::kErrInvalidParameter);
    return 0xFFFFFFFFu;
  }
  // With high given, distance is the low half of a 64-bit offset and goes through uint32_t so that
  // its sign does not spill into the upper half. A *high of 0 with a distance of -1 means
  // 4294967295 forward; with high null, -1 means one byte back.
  int64_t off = high ? (static_cast<int64_t>(*high) << 32) | static_cast<uint32_t>(distance)
                     : static_cast<int64_t>(distance);
  off_t pos = lseek(fd, off, whence);
  if (pos < 0) {
    plat::SetLastError(plat::ErrnoToWin(errno));
    return 0xFFFFFFFFu;
  }
  if (high) *high = static_cast<int32_t>(static_cast<uint64_t>(pos) >> 32);
  return static_cast<uint32_t>(pos);
}

int CallVtSetEndOfFile(VtHandle handle) {
  if (auto f = Entry<int (*)(VtHandle)>(eSetEndOfFile)) return f(handle);
  int fd = FdOf(handle);
  if (fd < 0) return plat::SetLastError(plat::kErrInvalidHandle), 0;
  // A seek by 0 from the current place only asks for the position. The file is then cut there, or
  // extended with zeros if the position lies past its end.
  off_t pos = lseek(fd, 0, SEEK_CUR);
  return pos >= 0 && ftruncate(fd, pos) == 0 ? 1 : 0;
}

int CallVtDeleteFile(const char* name) {
  if (auto f = Entry<int (*)(const char*)>(eDeleteFile)) return f(name);
  std::string path = LocalName(name);
  if (unlink(path.c_str()) != 0) return plat::SetLastError(plat::ErrnoToWin(errno)), 0;
  return 1;
}

uint32_t CallVtGetTempPath(uint32_t size, char* buffer) {
  if (auto f = Entry<uint32_t (*)(uint32_t, char*)>(eGetTempPath)) return f(size, buffer);
  std::string dir = plat::TempDir();
  // The path ends in a separator, as GetTempPath's does on Windows, so callers can append a file
  // name directly.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return CopyOut(dir, buffer, size);
}

// The call has no size argument: buffer must hold 260 bytes, the Windows MAX_PATH, and longer
// paths are cut to fit. The result is the number in the name, or 0 on failure.
uint32_t CallVtGetTempFileName(const char* folder, const char* prefix, uint32_t unique,
                               char* buffer) {
  if (auto f = Entry<uint32_t (*)(const char*, const char*, uint32_t, char*)>(eGetTempFileName))
    return f(folder, prefix, unique, buffer);
  if (!buffer) return 0;
  std::string dir = plat::WinPathToLocal(folder ? folder : "");
  std::string pre = std::string(prefix ? prefix : "").substr(0, 3);
  if (unique != 0) {
    // A given number only forms the name; the file is not created (as GetTempFileNameA).
    char name[32];
    // Only the low 16 bits count: prefix "abc" with 0x12345 gives "abc2345.TMP" and a result of
    // 0x2345.
    snprintf(name, sizeof name, "%s%04X.TMP", pre.c_str(), unique & 0xFFFFu);
    std::string path = plat::JoinPath(dir, name);
    snprintf(buffer, 260, "%s", path.c_str());
    return unique & 0xFFFFu;
  }
  // With a unique of 0 the file is really created. It stays on disk after its descriptor is
  // closed, which keeps the name taken until the caller opens or deletes it.
  plat::TempFile t = plat::CreateTempFile(pre, ".TMP", dir);
  if (t.fd < 0) return 0;
  close(t.fd);
  snprintf(buffer, 260, "%s", t.path.c_str());
  std::string base = plat::BaseName(t.path);
  // The number is read back from the name, taking the four characters after the prefix as
  // hexadecimal: "abc1F2E.TMP" gives 0x1F2E.
  return static_cast<uint32_t>(strtoul(base.substr(pre.size(), 4).c_str(), nullptr, 16));
}

// The home folder plays the part of the Windows folder. Buffer comes before size here, the reverse
// of CallVtGetTempPath.
uint32_t CallVtGetWindowsDirectory(char* buffer, uint32_t size) {
  if (auto f = Entry<uint32_t (*)(char*, uint32_t)>(eGetWindowsDirectory)) return f(buffer, size);
  return CopyOut(plat::HomeDir(), buffer, size);
}

uint32_t CallVtGetSystemDirectory(char* buffer, uint32_t size) {
  if (auto f = Entry<uint32_t (*)(char*, uint32_t)>(eGetSystemDirectory)) return f(buffer, size);
  // The folder our libraries are installed in stands for the system folder.
  return CopyOut(plat::InstallDir(reinterpret_cast<const void*>(&Anchor)), buffer, size);
}

// The debug wrappers never call the library: debug-log messages that reach the remote server
// are dropped.
int CallVtDebugInit(void*) { return 0; }
void CallVtDebugQuit(void*, void*) {}
int CallVtDebugOutput(void*, void*, void*) { return 0; }

// The Pw wrappers hand their arguments on untouched. Without the library, create and destroy
// answer 0, while the calls that follow answer -1.
int CallPwCreate(void* a, void* b, void* c, void* d, void* e, void* f, void* g) {
  if (auto fn = Entry<int (*)(void*, void*, void*, void*, void*, void*, void*)>(ePwCreate))
    return fn(a, b, c, d, e, f, g);
  return 0;
}

int CallPwDestroy(void* a) {
  if (auto fn = Entry<int (*)(void*)>(ePwDestroy)) return fn(a);
  return 0;
}

int CallPwExecute(void* a, void* b) {
  if (auto fn = Entry<int (*)(void*, void*)>(ePwExecute)) return fn(a, b);
  return -1;
}

int CallPwSetPageImage(void* a, void* b, void* c, void* d, void* e) {
  if (auto fn = Entry<int (*)(void*, void*, void*, void*, void*)>(ePwSetPageImage))
    return fn(a, b, c, d, e);
  return -1;
}

int CallPwSetEditImage(void* a, void* b, void* c, void* d, void* e, void* f, void* g) {
  if (auto fn = Entry<int (*)(void*, void*, void*, void*, void*, void*, void*)>(ePwSetEditImage))
    return fn(a, b, c, d, e, f, g);
  return -1;
}

int CallPwGetPrintFlag(void* a, void* b) {
  if (auto fn = Entry<int (*)(void*, void*)>(ePwGetPrintFlag)) return fn(a, b);
  return -1;
}

}  // namespace report

// What the files of the ini cache share: the cached file, its sections and entries, the text
// rules (blanks, upper-casing for lookups, unquoting) and the two seams the tests turn: the
// tick source of the change check and the write call of the write-back.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/hashtable.h"

namespace inicache {

struct IniEntry {
  std::string key;                   // empty for a keyless (comment) line
  std::optional<std::string> value;  // none: nothing stored yet
  char quote = 0;                    // 0, '"' or '\''
  bool dirty = false;                // set by a write call since the file was read
};

struct IniSection {
  std::string name;  // as first met
  HalTable* keys = nullptr;
  std::vector<std::unique_ptr<IniEntry>> entries;
  bool replaced = false;  // WriteIniSection or ClearIniSection: the body is ours
  ~IniSection();
};

// What identifies the disk file's contents at the last read or write. The access time is left
// out on purpose: every reader changes it.
struct FileStamp {
  bool exists = false;
  int64_t size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

struct IniFile {
  std::string key;   // full path in lower case: the cache key
  std::string path;  // the local path used for file operations
  uint32_t last_check = 0;
  FileStamp stamp;
  bool changed = false;
  bool memory_only = false;
  bool cleared_all = false;  // ClearIniSection(null): sections not in memory go too
  HalTable* sections = nullptr;
  std::vector<std::unique_ptr<IniSection>> order;
  ~IniFile();
};

// Text rules.
std::string_view Trim(std::string_view s);
std::string LookupKey(std::string_view name);  // upper-cased copy to a NUL, full-width letters too
// Trims value and takes off one pair of surrounding quotes; the quote character or 0.
std::string Unquote(std::string_view raw, char* quote);

// Model edits (false: out of memory).
IniSection* FindSection(IniFile& f, std::string_view name);
IniSection* AddSection(IniFile& f, std::string_view name);
IniEntry* FindEntry(IniSection& s, std::string_view key);
IniEntry* AddEntry(IniSection& s, std::string_view key);
void ClearSection(IniSection& s);
// Parses text into f; preset is the current section at the start (null: none). dirty marks
// every entry it sets as a change to write back.
void Parse(IniFile& f, std::string_view text, const char* preset, bool dirty);

FileStamp StampOf(int fd);
FileStamp StampOfPath(const std::string& path);

// Merges the file's changes into what is on disk now and replaces the file atomically; every
// line the cache did not change stays as it is. false with nothing on disk changed.
bool WriteBack(IniFile& f);
// The entry's line in the file, or nullopt when it writes none.
std::optional<std::string> EntryLine(const IniEntry& e);

// Seams for tests.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);  // null: the platform's tick count
uint32_t Now();
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteCall(WriteCall call);  // null: write(2)
ssize_t CallWrite(int fd, const void* data, size_t size);

// Drops every cached file (library unload; tests between cases). false when a write-back
// failed.
bool DropAll();

}  // namespace inicache

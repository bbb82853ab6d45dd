// Windows profile (ini) files: case-insensitive sections and keys, bytes passed through
// unchanged (Shift-JIS), the file's own line ends kept, and every byte of the file that a
// write does not touch written back as it was. Names are resolved by ResolveSettingsFile.
//
// The functions mirror the Windows private-profile calls the system makes, with their
// results: lengths without the terminating zero, texts cut at the buffer size.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Copies the value of key into buf (at most size-1 bytes, never half a double-byte
// character) and returns its length. Absent key: the default (null = "") with trailing
// blanks removed. section null: the names of all sections, key null: the names of the keys
// of section, each zero-terminated, the list ending with one more zero; a list cut at the
// buffer returns size-2. size 0 returns 0.
int GetProfileStr(const char* file, const char* section, const char* key, const char* def,
                  char* buf, int size);

// Leading blanks, an optional sign and decimal digits; the default only when the key is
// absent: a present value with no digits (empty, "x", "-") is 0.
int GetProfileInt(const char* file, const char* section, const char* key, int def);

// Sets key=value, creating the file and the section when needed. value null deletes the key,
// key null deletes the whole section. Returns false (with LastError) when the file cannot be
// written. The file is replaced atomically under an advisory lock.
bool WriteProfileStr(const char* file, const char* section, const char* key, const char* value);

// C++ conveniences over the same files.
std::optional<std::string> ProfileValue(const std::string& file, const std::string& section,
                                        const std::string& key);
std::string ProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& def = "");
std::vector<std::string> ProfileSections(const std::string& file);
std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section);
// Whether a section header exists, even one with no keys.
bool ProfileHasSection(const std::string& file, const std::string& section);
// Writes an empty section header when none exists.
bool ProfileAddSection(const std::string& file, const std::string& section);

// Keys kept per process. The hand-over of a job between the libraries of one process (the
// print API and the back-end it loads) goes through a settings file that other processes
// write too. WriteProfileStrForProcess writes the key as WriteProfileStr does and keeps the
// value for this process: from then on the reads of that key by every library of the process
// answer it, whatever another process writes to the file, until this process writes the key
// again (through either call; a deleted key or section reads as absent). The value is kept
// even when the file cannot be written. Lists of keys and sections still come from the file.
bool WriteProfileStrForProcess(const char* file, const char* section, const char* key,
                               const char* value);
// Keeps a value (null: absent) for this process without writing the file.
void KeepProfileValueForProcess(const char* file, const char* section, const char* key,
                                const char* value);
// Every kept key is read from its file again.
void ReleaseProfileValuesForProcess();

// Redirection of this module's profile calls to another folder (viewer mode): a call whose
// whole file name matches one of the lists (without regard to case) uses "<dir>/<name>"
// instead. Each library holds its own copy of this layer, so a redirection set in one library
// changes that library's calls only, as an import rewrite does on Windows. Null removes it.
struct ProfileRedirect {
  std::string dir;
  std::vector<std::string> string_reads;  // GetProfileStr, ProfileValue, ProfileString, lists
  std::vector<std::string> int_reads;     // GetProfileInt
  std::vector<std::string> writes;        // WriteProfileStr, ProfileAddSection
  std::vector<std::string> opens;         // data files: RedirectedOpenPath
};
void SetProfileRedirect(const ProfileRedirect* redirect);
// A data file this module opens by path: with a redirection whose opens list names the path's
// last bytes (without regard to case), "<dir>/<name>"; otherwise the path unchanged.
std::string RedirectedOpenPath(const std::string& path);

// One job step reads its settings as of one moment: while a scope lives on the calling thread,
// this library's reads check each file against the disk (inode, size, modification time), and
// the environment that names the settings folder, once instead of at every key. A write
// through this layer, from any library of the process, is still seen by the next read; a
// change by another process is seen from the next scope on. Scopes nest; the outermost one
// counts.
class ProfileReadScope {
 public:
  ProfileReadScope();
  ~ProfileReadScope();
  ProfileReadScope(const ProfileReadScope&) = delete;
  ProfileReadScope& operator=(const ProfileReadScope&) = delete;
};

// "True"/"ON"/"Yes" (any case) and non-zero numbers are true.
bool IsTrueText(const std::string& text);

}  // namespace plat

// The settings store (see settings_store.h). Booleans are written "True"/"False" and read as
// true only for "TRUE" in any case; the search path's switch is written "TRUE"/"FALSE".
#include "setuptool/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/file_io.h"
#include "platform/module.h"
#include "platform/tempfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "setuptool/registry_ops.h"

namespace setuptool {
namespace {

// The registry and the profile both use this section name for the search path, so the getters that
// fall back from one to the other depend on it staying the same in both.
constexpr const char* kSearchSection = "SearchPath";
constexpr const char* kBuiltInPin = "7315";  // the default of the tool's PIN setting

struct Program {
  std::string path;
  bool debug = false;
};
// Holds the one program path and debug flag that SetProgramPath, ReadDebugMode, WriteLog and the
// INI and log names share. Being a local static, it is built on first use, so a call made during
// static initialisation still finds it constructed.
Program& Own() {
  static Program p;
  return p;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out;
}

std::string FormatColor(int r, int g, int b) {
  // Three ints of up to 11 characters each, two commas and the terminator need 36 bytes, so the
  // text is never truncated.
  char text[48];
  snprintf(text, sizeof text, "%d,%d,%d", r, g, b);
  return text;
}

// The colour reading: fields 0 .. 2 strictly whole numbers, the low eight bits of each.
bool ParseColor(const std::string& text, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Zeroed first so that a failed reading leaves defined values: "10,x,30" returns false with r =
  // 10, g = 0 and b = 0. Fields after the third are ignored.
  r = g = b = 0;
  std::vector<std::string> f = SplitFields(text);
  uint8_t* out[3] = {&r, &g, &b};
  for (size_t i = 0; i < 3; ++i) {
    if (i >= f.size()) return false;
    // Values outside a byte wrap instead of failing: 256 becomes 0 and -1 becomes 255.
    std::optional<int32_t> v = StrictInteger(f[i]);
    if (!v) return false;
    *out[i] = static_cast<uint8_t>(*v & 0xFF);
  }
  return true;
}

bool TakeFields(const std::string& text, std::string* const* out, size_t n) {
  // Clearing all outputs first means a short value leaves no stale text behind: "x" read for two
  // fields gives "x" and "", and returns false.
  for (size_t i = 0; i < n; ++i) out[i]->clear();
  std::vector<std::string> f = SplitFields(text);
  for (size_t i = 0; i < n; ++i) {
    if (i >= f.size()) return false;
    *out[i] = f[i];
  }
  return true;
}

}  // namespace

// --- profile operations ------------------------------------------------------------------

std::string ReadString(const std::string& file, const std::string& section,
                       const std::string& key, const std::string& def) {
  std::optional<std::string> v = plat::ProfileValue(file, section, key);
  // The default stands in only for an absent value; one that is present but empty stays empty.
  std::string text = v ? *v : def;
  // The limit applies to the default as well. The cut position comes from SjisCutLength because a
  // Shift-JIS character may take two bytes, and a plain cut at kMaxValueBytes could split one.
  text.resize(plat::SjisCutLength(text, kMaxValueBytes));
  return text;
}

bool ReadBool(const std::string& file, const std::string& section, const std::string& key,
              bool def) {
  // The default counts only when the key is absent. Any other text, such as "1" or "yes", reads as
  // false even if def is true.
  return SameText(ReadString(file, section, key, def ? "TRUE" : "FALSE"), "TRUE");
}

int32_t ReadInteger(const std::string& file, const std::string& section, const std::string& key,
                    int32_t def) {
  // The default serves twice: as text when the key is absent, and as the result when the stored
  // text is no whole number, so "12abc" gives def.
  std::optional<int32_t> v = StrictInteger(ReadString(file, section, key, std::to_string(def)));
  return v ? *v : def;
}

void WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& text) {
  plat::WriteProfileStr(file.c_str(), section.c_str(), key.c_str(), text.c_str());
}

void WriteBool(const std::string& file, const std::string& section, const std::string& key,
               bool value) {
  WriteString(file, section, key, value ? "True" : "False");
}

void WriteInteger(const std::string& file, const std::string& section, const std::string& key,
                  int32_t value) {
  WriteString(file, section, key, std::to_string(value));
}

void EraseSection(const std::string& file, const std::string& section) {
  // A null key with null text asks for the whole section to go, the same convention as the Windows
  // profile call.
  plat::WriteProfileStr(file.c_str(), section.c_str(), nullptr, nullptr);
}

std::vector<std::string> ReadSection(const std::string& section) {
  return plat::ProfileKeys("WIN.INI", section);
}

// Splits on the separator outside double quotes and drops the quotes. The text a, "b, c", gives
// three fields: "a", "b, c" and an empty one. Empty text still gives one empty field, so the list
// is never empty.
std::vector<std::string> SplitFields(std::string_view text, char separator) {
  std::vector<std::string> list;
  std::string field;
  bool quoted = false, had_quote = false;
  auto finish = [&] {
    if (!had_quote) {
      // Only fields without quotes are trimmed, so quoted blanks survive. The unsigned casts
      // matter: Shift-JIS bytes from 0x80 up would be negative as signed chars and would be
      // trimmed as if they were blanks.
      size_t a = 0, b = field.size();
      while (a < b && static_cast<unsigned char>(field[a]) <= 32) ++a;
      while (b > a && static_cast<unsigned char>(field[b - 1]) <= 32) --b;
      field = field.substr(a, b - a);
    }
    list.push_back(field);
    field.clear();
    had_quote = false;
  };
  // Going byte by byte cannot mistake half a character for a comma or a quote, since Shift-JIS
  // trail bytes start at 0x40, above both.
  for (char c : text) {
    if (c == separator && !quoted) {
      finish();
    } else if (c == '"') {
      if (quoted) {
        quoted = false;
      } else {
        quoted = had_quote = true;
        // Removes the one space that usually follows a separator, as in a, "b". It acts on any
        // opening quote, so x "y" becomes xy.
        if (!field.empty() && field.back() == ' ') field.pop_back();
      }
    } else {
      field.push_back(c);
    }
  }
  // The last field has no separator after it, so it is closed here; an unclosed quote also runs up
  // to this point.
  finish();
  return list;
}

std::optional<int32_t> StrictInteger(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over by hand.
  if (first != last && *first == '+') ++first;
  int32_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  // Requiring end to reach last rejects trailing characters such as "12 "; ec catches overflow and
  // text with no digits. Leading blanks fail too, so a colour like "1, 2, 3" is readable only
  // because SplitFields has trimmed its fields.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return v;
}

// LoadedIdentity folds names with SjisUpper, so the two must agree on which letters are equal.
bool SameText(std::string_view a, std::string_view b) { return plat::SjisEqualNoCase(a, b); }

bool InstallDefaultsFile() {
  // A file that already resolves counts as success and is never overwritten.
  if (plat::FileExists(plat::ResolveSettingsFile(kDefaultsIni))) return true;
  // The function passes its own address, which lies inside the module this code is linked into.
  std::string shipped = plat::InstalledDataFile(kDefaultsIni, reinterpret_cast<const void*>(&InstallDefaultsFile));
  if (shipped.empty()) return false;
  std::string bytes;
  // The shipped file is read completely before anything is written, so a failed read leaves no
  // partial copy in the home directory.
  if (!plat::ReadRegularFile(shipped.c_str(), &bytes)) return false;
  return plat::WriteFileAtomic(plat::JoinPath(plat::HomeDir(), kDefaultsIni), bytes, 0644);
}

// --- the key table -----------------------------------------------------------------------

const std::vector<KeyDef>& KeyTable() {
  // settings_keys.def is expanded here into rows and again below into accessors, so a new key
  // needs just one entry there. A PIN row has a null default because its default is found at run
  // time. The table is built once and lives until the program ends, so references to its rows stay
  // valid.
  static const std::vector<KeyDef> table = {
#define KEY_STR(sec, secid, key, keyid, def) {#sec, #key, KeyType::kString, def},
#define KEY_PIN(sec, secid, key, keyid) {#sec, #key, KeyType::kString, nullptr},
#define KEY_INT(sec, secid, key, keyid, def) {#sec, #key, KeyType::kInteger, #def},
#define KEY_BOOL(sec, secid, key, keyid, def) {#sec, #key, KeyType::kBool, def ? "TRUE" : "FALSE"},
#define KEY_COLOR(sec, secid, key, keyid) {#sec, #key, KeyType::kColor, "0,0,0"},
#define KEY_PAIR(sec, secid, key, keyid, def) {#sec, #key, KeyType::kPair, def},
#define KEY_FOUR(sec, secid, key, keyid, def) {#sec, #key, KeyType::kFour, def},
#include "settings_keys.def"
#undef KEY_STR
#undef KEY_PIN
#undef KEY_INT
#undef KEY_BOOL
#undef KEY_COLOR
#undef KEY_PAIR
#undef KEY_FOUR
  };
  return table;
}

// Without a program path there is no INI to ask, so the built-in value is used directly. Otherwise
// the INI is read on every call, which makes SetProgramPath a prerequisite for seeing its value.
std::string DefaultSecurePin() {
  return OwnIniPath().empty() ? kBuiltInPin
                              : ReadString(OwnIniPath(), "Default", "SecurePrintPIN", kBuiltInPin);
}

std::string DefaultText(const KeyDef& k) { return k.def ? k.def : DefaultSecurePin(); }

// Returns the value as its typed getter understands it, not the raw text: a stored "+5" comes back
// as "5", a boolean "yes" as "False", a colour "256,1,2" as "0,1,2". Only colours, pairs and fours
// can yield nullopt; strings, integers and booleans always give text.
std::optional<std::string> ReadKeyText(const KeyDef& k) {
  std::string def = DefaultText(k);
  switch (k.type) {
    case KeyType::kString:
      return ReadString(kMainIni, k.section, k.key, def);
    case KeyType::kInteger:
      // The default is dereferenced unchecked, so each KEY_INT entry needs a plain decimal
      // literal: the table stores its spelling, and neither a macro name nor 0x10 would parse.
      return std::to_string(ReadInteger(kMainIni, k.section, k.key, *StrictInteger(def)));
    // The exact comparison with "TRUE" matches the spelling KEY_BOOL puts in the table.
    case KeyType::kBool:
      return std::string(ReadBool(kMainIni, k.section, k.key, def == "TRUE") ? "True" : "False");
    case KeyType::kColor: {
      uint8_t r, g, b;
      if (!ParseColor(ReadString(kMainIni, k.section, k.key, def), r, g, b)) return std::nullopt;
      return FormatColor(r, g, b);
    }
    case KeyType::kPair:
    case KeyType::kFour: {
      size_t n = k.type == KeyType::kPair ? 2 : 4;
      std::vector<std::string> f = SplitFields(ReadString(kMainIni, k.section, k.key, def));
      if (f.size() < n) return std::nullopt;
      // Surplus fields are dropped, so a pair stored as "a,b,c" reads as "a,b".
      f.resize(n);
      return Join(f);
    }
  }
  return std::nullopt;
}

// The text is stored as given, without checking it against the key's type.
void WriteKeyText(const KeyDef& k, const std::string& text) {
  WriteString(kMainIni, k.section, k.key, text);
}

// The accessors, each a fixed binding of the table's row.
#define KEY_STR(sec, secid, key, keyid, def)                                    \
  std::string Get##secid##keyid() { return ReadString(kMainIni, #sec, #key, def); } \
  void Set##secid##keyid(const std::string& value) { WriteString(kMainIni, #sec, #key, value); }
#define KEY_PIN(sec, secid, key, keyid)                                                   \
  std::string Get##secid##keyid() { return ReadString(kMainIni, #sec, #key, DefaultSecurePin()); } \
  void Set##secid##keyid(const std::string& value) { WriteString(kMainIni, #sec, #key, value); }
#define KEY_INT(sec, secid, key, keyid, def)                                    \
  int32_t Get##secid##keyid() { return ReadInteger(kMainIni, #sec, #key, def); } \
  void Set##secid##keyid(int32_t value) { WriteInteger(kMainIni, #sec, #key, value); }
#define KEY_BOOL(sec, secid, key, keyid, def)                               \
  bool Get##secid##keyid() { return ReadBool(kMainIni, #sec, #key, def); } \
  void Set##secid##keyid(bool value) { WriteBool(kMainIni, #sec, #key, value); }
// An absent key reads as 0,0,0 and returns true; false means that stored text could not be parsed.
#define KEY_COLOR(sec, secid, key, keyid)                                                 \
  bool Get##secid##keyid(uint8_t& r, uint8_t& g, uint8_t& b) {                            \
    return ParseColor(ReadString(kMainIni, #sec, #key, "0,0,0"), r, g, b);                \
  }                                                                                       \
  void Set##secid##keyid(uint8_t r, uint8_t g, uint8_t b) {                               \
    WriteString(kMainIni, #sec, #key, FormatColor(r, g, b));                              \
  }
// The default replaces an absent key only. A stored value with too few fields is not completed
// from it; the getter returns false and leaves the rest empty.
#define KEY_PAIR(sec, secid, key, keyid, def)                                              \
  bool Get##secid##keyid(std::string& a, std::string& b) {                                 \
    std::string* out[] = {&a, &b};                                                         \
    return TakeFields(ReadString(kMainIni, #sec, #key, def), out, 2);                      \
  }                                                                                        \
  void Set##secid##keyid(const std::string& a, const std::string& b) {                    \
    WriteString(kMainIni, #sec, #key, a + "," + b);                                        \
  }
#define KEY_FOUR(sec, secid, key, keyid, def)                                                \
  bool Get##secid##keyid(std::string& a, std::string& b, std::string& c, std::string& d) {   \
    std::string* out[] = {&a, &b, &c, &d};                                                   \
    return TakeFields(ReadString(kMainIni, #sec, #key, def), out, 4);                        \
  }                                                                                          \
  void Set##secid##keyid(const std::string& a, const std::string& b, const std::string& c,   \
                         const std::string& d) {                                             \
    WriteString(kMainIni, #sec, #key, a + "," + b + "," + c + "," + d);                      \
  }
#include "settings_keys.def"
#undef KEY_STR
#undef KEY_PIN
#undef KEY_INT
#undef KEY_BOOL
#undef KEY_COLOR
#undef KEY_PAIR
#undef KEY_FOUR

bool GetKankyoDispPreviewBtn() { return ReadBool(kMainIni, "Kankyo", "DispPreviewBtn", true); }
std::string GetVersionValue(const std::string& key) {
  return ReadString(kMainIni, "Version", key, "");
}

// --- search path -------------------------------------------------------------------------

bool GetSearchPathUsed() {
  // The machine-wide registry value decides whenever it exists, even if the profile says
  // otherwise; the profile is only the fallback.
  if (RegValueExists(kSearchSection, "Used", RegRoot::kLocalMachine))
    return RegReadBool(kSearchSection, "Used", false);
  return ReadBool(kMainIni, kSearchSection, "Used", false);
}

void SetSearchPathUsed(bool used) {
  const char* text = used ? "TRUE" : "FALSE";
  // Both stores get the same text, so the getter's fallback agrees with the registry.
  RegWriteString(kSearchSection, "Used", text, RegRoot::kLocalMachine);
  WriteString(kMainIni, kSearchSection, "Used", text);
}

std::string GetSearchPathPath() {
  // Existence decides, not content: an empty registry value still hides the profile's path. This
  // is tested separately from "Used", so the two settings may come from different stores.
  if (RegValueExists(kSearchSection, "Path", RegRoot::kLocalMachine))
    return RegReadString(kSearchSection, "Path", "", RegRoot::kLocalMachine);
  return ReadString(kMainIni, kSearchSection, "Path", "");
}

void SetSearchPathPath(const std::string& path) {
  RegWriteString(kSearchSection, "Path", path, RegRoot::kLocalMachine);
  WriteString(kMainIni, kSearchSection, "Path", path);
}

std::string GetUserSearchPath() {
  // The user's own path has no fallback to the machine's value or the profile, and an absent value
  // looks the same as an empty one.
  if (!RegValueExists(kSearchSection, "Path", RegRoot::kCurrentUser)) return "";
  return RegReadString(kSearchSection, "Path", "", RegRoot::kCurrentUser);
}

void SetUserSearchPath(const std::string& path) {
  RegWriteString(kSearchSection, "Path", path, RegRoot::kCurrentUser);
}

// --- the diagnostic log ------------------------------------------------------------------

std::string WithExtension(const std::string& path, const char* ext) {
  if (path.empty()) return "";
  // The dot is sought in the last component only, so the dot in /opt/v1.2/tool is left alone and
  // the result is /opt/v1.2/tool.INI.
  std::string base = plat::BaseName(path);
  size_t dot = base.rfind('.');
  if (dot == std::string::npos) return path + ext;
  // For /opt/a.b/tool.exe the sizes are 17 - 8 + 4 = 13, which keeps /opt/a.b/tool and drops the
  // old extension.
  return path.substr(0, path.size() - base.size() + dot) + ext;
}

// Call this before ReadDebugMode: the INI and log names derive from the path. Setting it does not
// refresh the debug flag.
void SetProgramPath(const std::string& path) { Own().path = path; }
std::string OwnIniPath() { return WithExtension(Own().path, ".INI"); }
std::string LogPath() { return WithExtension(Own().path, ".Log"); }

void ReadDebugMode() {
  // The flag is kept from this one reading, so later INI edits have no effect until the next call.
  // Before the first call it is false and WriteLog does nothing.
  Own().debug = !OwnIniPath().empty() && ReadInteger(OwnIniPath(), "Application", "DebugMode", 0) != 0;
}
bool DebugMode() { return Own().debug; }

void WriteLog(const std::string& text) {
  if (!Own().debug) return;
  std::string path = LogPath();
  if (path.empty()) return;
  // 0600: the log names the user's printers and files.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // With O_NOFOLLOW the open also fails if the log's name is a symbolic link. The line is then
  // dropped silently, so logging trouble never reaches the caller.
  if (fd < 0) return;
  // The line ending is added first so that text and ending go out in a single WriteAll call on the
  // appending descriptor.
  std::string line = text + "\r\n";
  plat::WriteAll(fd, line.data(), line.size());
  close(fd);
}

// --- one page's edit ---------------------------------------------------------------------

namespace {

// The names as SameText compares them, each after its length so no two triples meet.
std::string LoadedIdentity(const std::string& file, const std::string& section,
                           const std::string& key) {
  // For a.ini, S and K the identity is 5:A.INI1:S1:K. Without the lengths, "ab" with "c" and "a"
  // with "bc" would run together into the same text.
  std::string id;
  for (const std::string* part : {&file, &section, &key}) {
    id += std::to_string(part->size());
    id += ':';
    id += plat::SjisUpper(*part);
  }
  return id;
}

}  // namespace

// Returns null for a value never loaded. The pointer refers into loaded_, so do not keep it across
// a Remember, which may move the elements.
const PageEdit::Loaded* PageEdit::Find(const std::string& file, const std::string& section,
                                       const std::string& key) const {
  auto it = first_.find(LoadedIdentity(file, section, key));
  return it == first_.end() ? nullptr : &loaded_[it->second];
}

void PageEdit::Remember(Loaded loaded) {
  // The index is taken before push_back, so it is the new entry's position. emplace keeps an
  // existing entry, so when a value is loaded twice the first text shown remains the one Save
  // compares with.
  first_.emplace(LoadedIdentity(loaded.file, loaded.section, loaded.key), loaded_.size());
  loaded_.push_back(std::move(loaded));
}

std::string PageEdit::Load(const KeyDef& k, bool* readable) {
  std::optional<std::string> text = ReadKeyText(k);
  // The caller may pass null if it does not need to know whether the default was substituted.
  if (readable) *readable = text.has_value();
  // A value the getter cannot take shows its default; saving that default back unchanged
  // leaves the file's own text.
  std::string shown = text ? *text : DefaultText(k);
  Remember({kMainIni, k.section, k.key, shown});
  return shown;
}

std::string PageEdit::LoadText(const std::string& file, const std::string& section,
                               const std::string& key) {
  // An absent key and an empty one both load as "", so saving "" back does not create the key.
  std::string text = ReadString(file, section, key, "");
  Remember({file, section, key, text});
  return text;
}

// The text should have the form ReadKeyText produces. The comparison is exact, so a boolean shown
// as "True" but saved as "TRUE" counts as changed.
bool PageEdit::Save(const KeyDef& k, const std::string& text) {
  return SaveText(kMainIni, k.section, k.key, text);
}

bool PageEdit::SaveText(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& text) {
  const Loaded* l = Find(file, section, key);
  // Compares with what the page showed, not with the file: a colour stored as "256,0,0" shows as
  // "0,0,0", and saving that leaves the file alone. A value never loaded is always written. True
  // means a write was issued, not that it succeeded.
  if (l && l->shown == text) return false;
  WriteString(file, section, key, text);
  return true;
}

// The store cuts and compares text as Shift-JIS, so UTF-8 literals have to be converted before
// they meet it.
std::string Sjis(const char* utf8) { return plat::Utf8ToSjis(utf8); }

}  // namespace setuptool

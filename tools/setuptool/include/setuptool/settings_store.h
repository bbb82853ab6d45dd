// The settings tool's store: the profile operations with the tool's encodings, the field
// splitter, the key table of QZREPORT.INI with a getter and setter per key, the form search
// path (registry first), the diagnostic log, and the edit of one page, which writes back only
// what the user changed.
//
// Nothing is cached: a getter reads the file at every call and a setter writes at once.
// Texts are Shift-JIS bytes, passed through unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace setuptool {

// The print API's names of the settings files; the profile layer finds other spellings.
constexpr const char* kMainIni = "QZREPORT.INI";
constexpr const char* kDefaultsIni = "QZRDEFLT.INI";
constexpr size_t kMaxValueBytes = 2046;

// A settings folder without QZRDEFLT.INI gets the install's default one (the system's printer
// kinds and driver lists), so a fresh install offers its kinds; an existing file is never
// touched. False when there was none and the default could not be copied.
bool InstallDefaultsFile();

// --- profile operations ------------------------------------------------------------------
// A string value cut to 2046 bytes (never inside a double-byte character), or def when absent.
std::string ReadString(const std::string& file, const std::string& section,
                       const std::string& key, const std::string& def);
// True exactly when the text is "TRUE" in any case; absent: def.
bool ReadBool(const std::string& file, const std::string& section, const std::string& key,
              bool def);
// A signed 32-bit decimal text (nothing after the digits); anything else, or absent: def.
int32_t ReadInteger(const std::string& file, const std::string& section, const std::string& key,
                    int32_t def);
void WriteString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& text);
void WriteBool(const std::string& file, const std::string& section, const std::string& key,
               bool value);  // "True" / "False"
void WriteInteger(const std::string& file, const std::string& section, const std::string& key,
                  int32_t value);
void EraseSection(const std::string& file, const std::string& section);
// The key names of a section of WIN.INI, in file order.
std::vector<std::string> ReadSection(const std::string& section);

// Fields at each separator outside double quotes. Quotes are dropped; a blank just before an
// opening quote is dropped; a field that held no quote loses bytes <= 32 at both ends.
std::vector<std::string> SplitFields(std::string_view text, char separator = ',');
// A whole decimal number of 32 bits and nothing else.
std::optional<int32_t> StrictInteger(std::string_view text);

// --- the key table -----------------------------------------------------------------------
enum class KeyType { kString, kInteger, kBool, kColor, kPair, kFour };
struct KeyDef {
  const char* section;
  const char* key;
  KeyType type;
  const char* def;  // the absent-key value as text, as it is handed to the profile function
};
const std::vector<KeyDef>& KeyTable();
// The default of [ORVEX8000PS] EFPasswd, from the tool's own settings file ("7315").
std::string DefaultSecurePin();
// The absent-key text of a row (the PIN row's default is read from the tool's settings).
std::string DefaultText(const KeyDef& k);
// The value of a key as its setter would write it back: the getter's reading, formatted.
// nullopt when the getter fails (a colour, pair or four-text value with too few fields, a
// colour field that is no number).
std::optional<std::string> ReadKeyText(const KeyDef& k);
// Writes the text as the key's value (the setter's write).
void WriteKeyText(const KeyDef& k, const std::string& text);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// Getter and setter per key: Get/Set + section + key, blanks and hyphens dropped.
#define KEY_STR(sec, secid, key, keyid, def) \
  std::string Get##secid##keyid();           \
  void Set##secid##keyid(const std::string& value);
#define KEY_PIN(sec, secid, key, keyid) KEY_STR(sec, secid, key, keyid, "")
#define KEY_INT(sec, secid, key, keyid, def) \
  int32_t Get##secid##keyid();               \
  void Set##secid##keyid(int32_t value);
#define KEY_BOOL(sec, secid, key, keyid, def) \
  bool Get##secid##keyid();                   \
  void Set##secid##keyid(bool value);
#define KEY_COLOR(sec, secid, key, keyid)            \
  bool Get##secid##keyid(uint8_t& r, uint8_t& g, uint8_t& b); \
  void Set##secid##keyid(uint8_t r, uint8_t g, uint8_t b);
#define KEY_PAIR(sec, secid, key, keyid, def)              \
  bool Get##secid##keyid(std::string& a, std::string& b); \
  void Set##secid##keyid(const std::string& a, const std::string& b);
#define KEY_FOUR(sec, secid, key, keyid, def)                                             \
  bool Get##secid##keyid(std::string& a, std::string& b, std::string& c, std::string& d); \
  void Set##secid##keyid(const std::string& a, const std::string& b, const std::string& c, \
                         const std::string& d);
#include "../../src/settings_keys.def"
#undef KEY_STR
#undef KEY_PIN
#undef KEY_INT
#undef KEY_BOOL
#undef KEY_COLOR
#undef KEY_PAIR
#undef KEY_FOUR

// Read-only keys.
bool GetKankyoDispPreviewBtn();
std::string GetVersionValue(const std::string& key);

// --- form search path: the machine's registry copy first, then QZREPORT.INI ------------
bool GetSearchPathUsed();
void SetSearchPathUsed(bool used);  // "TRUE"/"FALSE" to both
std::string GetSearchPathPath();
void SetSearchPathPath(const std::string& path);
std::string GetUserSearchPath();  // the user's registry copy only
void SetUserSearchPath(const std::string& path);

// --- the diagnostic log ------------------------------------------------------------------
// The path with its extension (after the last dot of the file name) replaced, or added.
std::string WithExtension(const std::string& path, const char* ext);
// The program's own settings file and log: the program's path with ".INI" and ".Log".
void SetProgramPath(const std::string& path);
std::string OwnIniPath();
std::string LogPath();
// Debug mode: [Application] DebugMode of the own settings file, read once (at start-up).
void ReadDebugMode();
bool DebugMode();
// Appends text and CR LF to the log while debug mode is on; never fails outward.
void WriteLog(const std::string& text);

// --- one page's edit ---------------------------------------------------------------------
// A page shows what it loads and saves what the user leaves: a key is written back only
// when its value differs from the one the page loaded, so a save on a fresh install writes
// nothing, and a value the tool could not read (an integer with letters, a colour with two
// fields) keeps the file's text unless the user set a new one.
class PageEdit {
 public:
  // Loads a key of the table: the text the page shows, as the setter would write it (the
  // key's default when the getter cannot read the file's value; readable says which).
  std::string Load(const KeyDef& k, bool* readable = nullptr);
  // Loads any key of any file as a string (the driver lists of QZRDEFLT.INI).
  std::string LoadText(const std::string& file, const std::string& section,
                       const std::string& key);
  // The value the page holds at save time: written only when it differs from what the page
  // showed (or when this edit never loaded the key). True when written.
  bool Save(const KeyDef& k, const std::string& text);
  bool SaveText(const std::string& file, const std::string& section, const std::string& key,
                const std::string& text);

 private:
  struct Loaded {
    std::string file, section, key;
    std::string shown;
  };
  const Loaded* Find(const std::string& file, const std::string& section,
                     const std::string& key) const;
  void Remember(Loaded loaded);
  std::vector<Loaded> loaded_;
  // The first load of each key by its folded names: a page loads and saves every key of the
  // table, and a scan of the loads at each save was quadratic.
  std::unordered_map<std::string, size_t> first_;
};

// A text written in the source (UTF-8) as the tool holds it (Shift-JIS).
std::string Sjis(const char* utf8);

// The one case-insensitive comparison of Shift-JIS texts: single-byte letters only, never a
// trail byte.
bool SameText(std::string_view a, std::string_view b);

}  // namespace setuptool

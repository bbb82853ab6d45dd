// Fuzz target for the settings reader: any bytes as a settings file (QZREPORT.INI, WIN.INI,
// the ODBC driver's odbcdrv.ini, the registry files and every other profile read go through
// it). Every section, key and value is read, lists are read into buffers of every small size,
// the registry's keys and values are read from the same bytes, and a key written afterwards
// reads back while the keys the write did not touch keep their values. Nothing may crash, leak
// or read outside the data.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "testing/fuzz.h"
#include "testing/fuzz_files.h"

namespace {

// A list read into a buffer of size bytes: never more than size-1 bytes before the end mark.
void ReadList(const char* file, const char* section, int size) {
  std::vector<char> buf(static_cast<size_t>(size) + 1, '\x7f');
  int n = plat::GetProfileStr(file, section, nullptr, "", buf.data(), size);
  if (n < 0 || (size > 0 && n >= size) || (size == 0 && n != 0)) abort();
  if (buf[static_cast<size_t>(size)] != '\x7f') abort();  // wrote past the buffer
}

std::string Home() {
  static std::string dir = [] {
    std::string d = paxfuzz::Folder("profilefuzz");
    setenv("PAXMERE_HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Home() + "/QZREPORT.INI";
  if (!paxfuzz::PlaceFile(path, data, size)) return 0;
  const char* file = "QZREPORT.INI";

  std::vector<std::string> sections = plat::ProfileSections(file);
  for (int n : {0, 1, 2, 3, 8, 64}) ReadList(file, nullptr, n);
  struct Entry {
    std::string section, key;
    std::optional<std::string> value;
  };
  std::vector<Entry> before;
  for (size_t s = 0; s < sections.size() && s < 64; ++s) {
    const std::string& sec = sections[s];
    plat::ProfileHasSection(file, sec);
    for (int n : {1, 2, 5, 64}) ReadList(file, sec.c_str(), n);
    std::vector<std::string> keys = plat::ProfileKeys(file, sec);
    for (size_t k = 0; k < keys.size() && k < 64; ++k) {
      before.push_back({sec, keys[k], plat::ProfileValue(file, sec, keys[k])});
      char small[4], big[512];
      int n = plat::GetProfileStr(file, sec.c_str(), keys[k].c_str(), "", small, sizeof small);
      if (n < 0 || n >= static_cast<int>(sizeof small)) abort();
      plat::GetProfileStr(file, sec.c_str(), keys[k].c_str(), "", big, sizeof big);
      plat::GetProfileInt(file, sec.c_str(), keys[k].c_str(), -1);
    }
  }
  // The ODBC driver's reads of its data source section.
  char buf[512];
  plat::GetProfileStr(file, "SQLite 3", "SQL_ROWSET_SIZE", "", buf, sizeof buf);
  plat::GetProfileInt(file, "SQLite 3", "SQL_EXTENDED_FETCH", -1);

  // The registry kept in a settings file: every key's values, strings and numbers.
  const std::string reg = plat::RegistryFile(plat::RegRoot::CurrentUser);
  if (paxfuzz::PlaceFile(reg, data, size)) {
    std::vector<std::string> keys = plat::RegEnumKeys(plat::RegRoot::CurrentUser, "");
    for (size_t k = 0; k < keys.size() && k < 16; ++k) {
      plat::RegEnumKeys(plat::RegRoot::CurrentUser, keys[k]);
      std::vector<std::string> values = plat::RegEnumValues(plat::RegRoot::CurrentUser, keys[k]);
      for (size_t v = 0; v < values.size() && v < 16; ++v) {
        plat::RegGetString(plat::RegRoot::CurrentUser, keys[k], values[v]);
        plat::RegGetDword(plat::RegRoot::CurrentUser, keys[k], values[v]);
      }
    }
  }

  // A key of a section the input does not name reads back after its write, and the values
  // the write did not touch are kept.
  const char* sec = "Fuzz\x01Section";
  if (!plat::WriteProfileStr(file, sec, "Key", "value 1")) return 0;
  if (plat::ProfileString(file, sec, "Key") != "value 1") abort();
  for (const Entry& e : before) {
    if (plat::SjisEqualNoCase(e.section, sec)) continue;
    std::optional<std::string> v = plat::ProfileValue(file, e.section, e.key);
    // A key of a repeated section name or a repeated key reads as the first one: compare
    // only what was readable before.
    if (e.value && v != e.value) abort();
  }
  // Deleting the section leaves it absent.
  plat::WriteProfileStr(file, sec, nullptr, nullptr);
  if (plat::ProfileHasSection(file, sec)) abort();
  return 0;
}

// The paper-source map (see writercommon/paper_source.h).
#include "writercommon/paper_source.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/profile.h"

namespace wc {
namespace {
// Looks up paper-source settings in one ini file, under keys numbered from PaperDev0. A single
// tray's text is fetched directly, while the tables come from walking the keys in order, with the
// caller's default row standing in when the walk yields nothing. The tray map is a fixed-size copy
// of such a table, made once and then indexed by tray.
constexpr const char* kSourceIni = "qzrsrcdv.ini";
}  // namespace

std::string PaperDevKey(int tray) { return "PaperDev" + std::to_string(tray); }

// A missing key and a stored "none" both return "" with the flag set; a negative tray returns ""
// with the flag clear.
std::string PaperSourceDevice(const char* section, int tray, bool* none) {
  if (none) *none = false;
  if (tray < 0) return "";
  char buf[256] = {};
  plat::GetProfileStr(kSourceIni, section, PaperDevKey(tray).c_str(), "none", buf, sizeof buf);
  std::string out = buf;
  if (out != "none") return out;
  if (none) *none = true;
  return "";
}

namespace {

// The leading decimal number of a text; 0 when there is none, clamped to int.
int LeadingNumber(const char* s) {
  // Parsing stops at the first non-digit, so "12a" gives 12; clamping comes before the cast
  // because long may be wider than int.
  const long v = strtol(s, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// The key's value, or kSourceDeviceAbsent when the key is missing (or, read as a text, holds
// "Empty").
int PaperDevValue(const char* section, const char* key, PaperDevValues values) {
  if (values == PaperDevValues::kNumbers) return SourceDeviceNumber(section, key);
  static const char kMissing[] = "Empty";
  char buf[256] = {};
  plat::GetProfileStr(kSourceIni, section, key, kMissing, buf, sizeof buf);
  return strcmp(buf, kMissing) == 0 ? kSourceDeviceAbsent : LeadingNumber(buf);
}

}  // namespace

PaperDevTable ReadPaperDevTable(const char* section, int keys, const std::vector<int>& default_row,
                                const std::function<void(const char* key, int value)>& read,
                                PaperDevValues values) {
  PaperDevTable table;
  for (int n = 0; n < keys; ++n) {
    const std::string key = PaperDevKey(n);
    int v = PaperDevValue(section, key.c_str(), values);
    // The first gap ends the table: with keys 0, 1 and 3 present, only two codes are kept.
    if (v == kSourceDeviceAbsent) break;
    if (read) read(key.c_str(), v);
    table.codes.push_back(v);
  }
  // Default codes are not passed to the read callback.
  if (table.codes.empty()) {
    table.codes = default_row;
    table.defaulted = true;
  }
  return table;
}

TrayMap ReadTrayMap(const char* section, const std::vector<int>& default_row,
                    const std::function<void(const char* key, int value)>& read, bool* defaulted) {
  TrayMap map;
  for (int& e : map.codes) e = -1;
  PaperDevTable t = ReadPaperDevTable(section, kTrayMapEntries, default_row, read);
  if (defaulted) *defaulted = t.defaulted;
  map.keys_read = static_cast<int>(t.codes.size());
  // The default row may be longer than the map, hence the second bound.
  for (int n = 0; n < map.keys_read && n < kTrayMapEntries; ++n)
    map.codes[n] = t.codes[static_cast<size_t>(n)];
  return map;
}

int TrayMapEntry(const TrayMap& map, int tray) {
  // Out-of-range trays share entry 0: after three codes, tray 5 gets codes[0].
  const int idx = tray < 0 || tray >= kTrayMapEntries || tray > map.keys_read ? 0 : tray;
  return map.codes[idx];
}

int SourceDeviceNumber(const char* section, const char* key, int absent) {
  return plat::GetProfileInt(kSourceIni, section, key, absent);
}

std::string SourceDeviceText(const char* section, const char* key) {
  char buf[256] = {};
  plat::GetProfileStr(kSourceIni, section, key, "", buf, sizeof buf);
  return buf;
}

}  // namespace wc

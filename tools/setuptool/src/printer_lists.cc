// Printer kinds, ports, printers and drivers (see printer_lists.h). Each enumeration's start,
// call, result and end go to the diagnostic log.
#include "setuptool/printer_lists.h"

#include <stdexcept>
#include <vector>

#include "platform/sjis.h"
#include "setuptool/settings_store.h"

namespace setuptool {
namespace {

// The NUL-terminated strings in the first n bytes.
std::vector<std::string> Strings(const std::vector<char>& buffer, int n) {
  std::vector<std::string> out;
  // The API's result is taken as a byte count but limited to the buffer; zero or a negative code
  // such as kNotBound yields no strings.
  size_t end = n > 0 ? std::min(static_cast<size_t>(n), buffer.size()) : 0;
  size_t at = 0;
  while (at < end) {
    size_t len = 0;
    while (at + len < end && buffer[at + len] != '\0') ++len;
    // Empty strings are skipped and do not end the scan: the six bytes A,0,0,B,C,0 give "A" and
    // "BC".
    if (len > 0) out.emplace_back(buffer.data() + at, len);
    at += len + 1;
  }
  return out;
}

}  // namespace

// The first missing number ends the list. A row with fewer than two fields returns false with the
// earlier rows still in the list, so the caller decides whether to keep or clear them.
bool Get_PrinterKind(StringList& list) {
  WriteLog("Get_PrinterKind Start");
  list.clear();
  for (int n = 0;; ++n) {
    std::string value = ReadString(kDefaultsIni, "PrinterKind", std::to_string(n), "");
    if (value.empty()) break;
    std::vector<std::string> f = SplitFields(value);
    if (f.size() < 2) return false;
    list.push_back({f[0], f[1]});
  }
  WriteLog("Get_PrinterKind End");
  return true;
}

bool GetVersionEntry(int index, std::string& file, std::string& key) {
  std::string value = ReadString(kDefaultsIni, "Version32", std::to_string(index), "");
  // False means the end of the list and leaves both outputs untouched, unlike the malformed row
  // below, which clears them and throws.
  if (value.empty()) return false;
  file.clear();
  key.clear();
  std::vector<std::string> f = SplitFields(value);
  // Not the end of the list: the caller stops with an error and keeps the rows before.
  if (f.size() < 2)
    throw std::runtime_error(std::string(kDefaultsIni) + " [Version32] " + std::to_string(index) +
                             plat::Utf8ToSjis(" に、ﾌｧｲﾙ名とｷｰ名がありません。"));
  file = f[0];
  key = f[1];
  return true;
}

void GetDriverNames(const std::string& section, const std::string& kind, StringList& list) {
  list.clear();
  std::string value = ReadString(kDefaultsIni, section, kind, "");
  if (value.empty()) return;
  for (const std::string& name : SplitFields(value)) {
    bool have = false;
    // A name that SameText finds already listed is dropped, so the first spelling stays.
    for (const ListEntry& e : list) have = have || SameText(e.text, name);
    if (!have) list.push_back({name, std::nullopt});
  }
}

void SetDriverNames(const std::string& section, const std::string& kind, const StringList& list) {
  std::string joined;
  bool started = false;
  for (const ListEntry& e : list) {
    // Only the empty entries before the first name are skipped; later ones keep their place, so
    // "", A, "", B is written as "A,,B".
    if (!started && e.text.empty()) continue;  // no leading comma
    joined += (started ? "," : "") + e.text;
    started = true;
  }
  WriteString(kDefaultsIni, section, kind, joined);
}

std::string GetDefaultKind(const std::string& section) {
  return ReadString(kDefaultsIni, section, "Default", "");
}

void SetDefaultKind(const std::string& section, const std::string& kind) {
  WriteString(kDefaultsIni, section, "Default", kind);
}

void Get_PortName(QzrComp& api, StringList& list) {
  WriteLog("Get_PortName Start");
  list.clear();
  WriteLog("KyEnumPorts");
  std::vector<char> buffer(kPortBuffer);
  short count = 0;
  int n = api.KyEnumPorts(buffer.data(), kPortBuffer, &count);
  // The default entry goes in whatever the call returned, so the list has an item 0 even when no
  // port could be read.
  list.push_back({kDefaultEntrySjis, std::nullopt});
  WriteLog("KyEnumPorts=[" + std::to_string(n) + "]");
  for (const std::string& name : Strings(buffer, n)) list.push_back({name, std::nullopt});
  WriteLog("Get_PortName End");
}

// Appends without clearing, because its callers have already put the PrinterPorts names in the
// list. A result above size is taken as the size needed, and the call is repeated with a buffer
// that large.
void Get_EnumPrintersTS(QzrComp& api, int size, StringList& list) {
  WriteLog("Get_EnumPrintersTS Start");
  WriteLog("KyEnumPrintersTS");
  // At least one byte is allocated, so the API gets a real pointer even for size 0.
  std::vector<char> buffer(static_cast<size_t>(std::max(size, 1)));
  short count = 0;
  int n = api.KyEnumPrintersTS(buffer.data(), size, &count, 1);
  WriteLog("KyEnumPrintersTS=[" + std::to_string(n) + "]");
  if (n > size) {
    Get_EnumPrintersTS(api, n, list);
  } else {
    for (const std::string& entry : Strings(buffer, n)) {
      std::vector<std::string> f = SplitFields(entry);
      if (f.size() >= 2) list.push_back({f[0], f[1]});
    }
  }
  WriteLog("Get_EnumPrintersTS End");
}

void Get_PrinrterName(QzrComp& api, StringList& list) {
  WriteLog("Get_PrinrterName Start");
  list.clear();
  for (const std::string& name : ReadSection("PrinterPorts")) list.push_back({name, std::nullopt});
  Get_EnumPrintersTS(api, kPortBuffer, list);
  list.insert(list.begin(), {kDefaultEntrySjis, std::nullopt});
  WriteLog("Get_PrinrterName End");
}

void GetImagePrinterNames(QzrComp& api, StringList& list) {
  list.clear();
  for (const std::string& name : ReadSection("PrinterPorts")) list.push_back({name, std::nullopt});
  Get_EnumPrintersTS(api, kPortBuffer, list);
  // The system's own virtual printers are not image printers.
  for (const char* name : {"Paxmere Printer", "zev", "Borland BFW Printer"}) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (SameText(it->text, name)) {
        // The erase invalidates the iterator, so the loop has to stop here; one entry is removed
        // per name.
        list.erase(it);
        break;
      }
    }
  }
}

int FindDriverEntry(const StringList& list, const std::string& driver) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].attached && SameText(*list[i].attached, driver)) return static_cast<int>(i);
  return -1;
}

// Gives one row per driver, with the printers that share it joined in the text: "A,drv" and
// "B,drv" become text "A,B" with "drv" attached. The retry with a larger buffer clears the list
// again, so nothing is doubled.
void Get_PrinterDriver(QzrComp& api, int size, StringList& list) {
  WriteLog("Get_PrinterDriver Start");
  list.clear();
  WriteLog("KyEnumDrivers");
  std::vector<char> buffer(static_cast<size_t>(std::max(size, 1)));
  short count = 0;
  int n = api.KyEnumDrivers(buffer.data(), size, &count);
  WriteLog("KyEnumDrivers=[" + std::to_string(n) + "]");
  if (n > size) {
    Get_PrinterDriver(api, n, list);
  } else {
    for (const std::string& entry : Strings(buffer, n)) {
      std::vector<std::string> f = SplitFields(entry);
      if (f.size() < 2) continue;
      int at = FindDriverEntry(list, f[1]);
      if (at < 0)
        list.push_back({f[0], f[1]});
      else
        list[static_cast<size_t>(at)].text += "," + f[0];
    }
  }
  WriteLog("Get_PrinterDriver End");
}

// The nickname is emptied when the file yields none, while the fonts are appended to whatever the
// list already holds.
void GetPPDInfo(QzrComp& api, const std::string& file, std::string& nickname, StringList& list) {
  std::vector<char> buffer(kPpdBuffer);
  int32_t count = 0;  // the print API fills 16 bits of it
  int n = api.KyEnumPPDFileData(file.c_str(), "NickName", "Main", buffer.data(), kPpdBuffer, &count);
  std::vector<std::string> nick = Strings(buffer, n);
  nickname = n > 0 && count > 0 && !nick.empty() ? nick[0] : "";
  // Count and buffer are reset so that a second call which fills neither cannot pass off the
  // nickname's data as fonts.
  count = 0;
  std::fill(buffer.begin(), buffer.end(), '\0');
  n = api.KyEnumPPDFileData(file.c_str(), "Font", "Option", buffer.data(), kPpdBuffer, &count);
  if (n > 0 && count > 0)
    for (const std::string& font : Strings(buffer, n)) list.push_back({font, std::nullopt});
}

}  // namespace setuptool

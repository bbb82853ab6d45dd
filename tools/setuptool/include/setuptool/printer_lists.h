// The lists the settings pages pick from: printer kinds, version entries and driver lists of
// QZRDEFLT.INI, and the ports, printers, drivers and PPD data the print API reports. Entries
// may carry an attached string (a kind name, a driver name) that travels with them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "setuptool/qzr_comp.h"

namespace setuptool {

// "デフォルト" in Shift-JIS: the first entry of the port and printer lists.
constexpr const char* kDefaultEntrySjis = "\x83\x66\x83\x74\x83\x48\x83\x8B\x83\x67";
constexpr int kPortBuffer = 20480;
constexpr int kPpdBuffer = 8192;

struct ListEntry {
  std::string text;
  std::optional<std::string> attached;
  bool operator==(const ListEntry&) const = default;
};
using StringList = std::vector<ListEntry>;

// Fails (false) at a [PrinterKind] value of fewer than two fields; the kinds before it stay.
bool Get_PrinterKind(StringList& list);
// False at the first absent or empty key; std::runtime_error (a Shift-JIS text) at a value of
// fewer than two fields.
bool GetVersionEntry(int index, std::string& file, std::string& key);
void GetDriverNames(const std::string& section, const std::string& kind, StringList& list);
void SetDriverNames(const std::string& section, const std::string& kind, const StringList& list);
std::string GetDefaultKind(const std::string& section);
void SetDefaultKind(const std::string& section, const std::string& kind);

void Get_PortName(QzrComp& api, StringList& list);
void Get_PrinrterName(QzrComp& api, StringList& list);
void GetImagePrinterNames(QzrComp& api, StringList& list);
void Get_EnumPrintersTS(QzrComp& api, int size, StringList& list);
void Get_PrinterDriver(QzrComp& api, int size, StringList& list);
int FindDriverEntry(const StringList& list, const std::string& driver);
void GetPPDInfo(QzrComp& api, const std::string& file, std::string& nickname, StringList& list);

}  // namespace setuptool

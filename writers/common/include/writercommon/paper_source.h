// The paper-source map of QZRSRCDV.INI: one section per printer, "PaperDev<n>" keys giving
// tray n's paper device, and the number and text maps of the same sections. The page printers
// read the tray table once a job (numbers, with a default row of their family's when no key is
// set); the job-ticket printers ask for one tray's device name when they need it.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace wc {

// "PaperDev<n>".
std::string PaperDevKey(int tray);

// The device of tray in section (at most 255 bytes); "" for a negative tray, a missing key or
// the text "none" (the default). `none`, when given, tells whether it read "none" (a key set
// but empty gives "" too, and is no "none").
std::string PaperSourceDevice(const char* section, int tray, bool* none = nullptr);

// The numbers of [section] PaperDev0, PaperDev1, ... up to the first key that is missing (at
// most `keys` of them); each value read is handed to `read` with its key, for the writer's log.
// When not even PaperDev0 is set: the family's default row, `defaulted` set.
// kNumbers reads each key as the profile reader's integer; kTexts reads its text and takes
// the leading decimal number. Either way a key that is set but empty or without a number is 0
// and the table goes on after it; with kTexts the text "Empty" counts as missing.
struct PaperDevTable {
  std::vector<int> codes;
  bool defaulted = false;
};
enum class PaperDevValues { kNumbers, kTexts };
PaperDevTable ReadPaperDevTable(const char* section, int keys, const std::vector<int>& default_row,
                                const std::function<void(const char* key, int value)>& read,
                                PaperDevValues values = PaperDevValues::kNumbers);

// The integer tray map of a page printer: 32 entries, -1 where no key was read; the table
// above, or the family's default row when no key is set.
constexpr int kTrayMapEntries = 32;
struct TrayMap {
  int codes[kTrayMapEntries];
  int keys_read = 0;
};
TrayMap ReadTrayMap(const char* section, const std::vector<int>& default_row,
                    const std::function<void(const char* key, int value)>& read, bool* defaulted);
// The entry of a tray; entry 0 for a tray past the keys read, and never one outside the map.
int TrayMapEntry(const TrayMap& map, int tray);

// The number maps of the same file (trays, bins, staples, punches by the system's number):
// the key's integer, or `absent` when the key is missing or, as the profile reader has it,
// its value has no number.
constexpr int kSourceDeviceAbsent = -999;
int SourceDeviceNumber(const char* section, const char* key, int absent = kSourceDeviceAbsent);
// A text map of the same file: the key's text (at most 255 bytes), "" when missing.
std::string SourceDeviceText(const char* section, const char* key);

}  // namespace wc

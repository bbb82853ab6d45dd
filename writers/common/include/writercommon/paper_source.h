// The paper-source map of QZRSRCDV.INI: one section per printer, "PaperDev<n>" naming the
// paper device of tray n for the printer's job ticket, and the number and text maps of the
// same sections. The page printers read it here.
#pragma once
#include <string>

namespace wc {

// The device of tray in section (at most 255 bytes); "" for a negative tray, a missing key or
// the text "none" (the default).
std::string PaperSourceDevice(const char* section, int tray);

// The number maps of the same file (trays, bins, staples, punches by the system's number):
// the key's integer, or `absent` when the key is missing (a value that is no number reads 0,
// as the profile reader has it).
constexpr int kSourceDeviceAbsent = -999;
int SourceDeviceNumber(const char* section, const char* key, int absent = kSourceDeviceAbsent);
// A text map of the same file: the key's text (at most 255 bytes), "" when missing.
std::string SourceDeviceText(const char* section, const char* key);

}  // namespace wc

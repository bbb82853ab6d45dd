// The paper-source map of QZRSRCDV.INI: one section per printer, "PaperDev<n>" naming the
// paper device of tray n for the printer's job ticket. The page printers read it here.
#pragma once
#include <string>

namespace wc {

// The device of tray in section (at most 255 bytes); "" for a negative tray, a missing key or
// the text "none" (the default).
std::string PaperSourceDevice(const char* section, int tray);

}  // namespace wc

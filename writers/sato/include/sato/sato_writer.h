// The SATO label writer (satoout): every page part becomes one label, a block ESC A .. ESC Z of
// absolutely placed commands; the form's fixed objects are stored once as the printer's
// overlay (ESC &) and called by every label (ESC /).
#pragma once
#include <string>

#include "engine/writer.h"

namespace sato {

// The operation table of the writer (with its "/{SATOCUT}/" row).
const engine::WriterOps& SatoWriterOps();
// Back to the state of a fresh load (tests).
void ResetSatoWriter();

// The EAN/UPC modulo-10 check digit appended to digits (weights 3 and 1, the rightmost data
// digit weighted 3).
std::string AddJanCheckDigit(const std::string& digits);

}  // namespace sato

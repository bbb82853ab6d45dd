// The PRESCRIBE writer (300 dpi): ASCII commands between "!R!" and "EXIT;", the overlay form
// held as the printer macro ZEV, and the texts through the ESC/Page field operations with a
// string writer of its own.
#pragma once
#include <string>

#include "engine/writer.h"

namespace prescribe {

// The writer's operation table (prescribeout's descriptor names it).
const engine::WriterOps& PrescribeWriterOps();

// The kanji shift codes of an emulation mode (11, 13, 14, 15); null for the others, which
// send Shift-JIS text as it is.
struct ShiftCodes {
  const char* in;
  const char* out;
};
const ShiftCodes* KanjiShiftCodes(int mode);

// One TEXT command per piece: a text split after each quote, each piece delimited by the
// other quote.
void PutTextCommandPRESCRIBE(const std::string& text);

// The cassette code of a logical tray (QZRSRCDV.INI [PRESCRIBE2] PaperDev0..31).
void GetPaperSourceInfo();
int GetPaperSource(int tray);

// Forgets the settings read at the back-end start and the job's switch state (tests that run
// several loads in one process).
void ResetPrescribeWriter();

}  // namespace prescribe

// The CAPPL writer (400 dpi): the printer switched into CAPPL and back with its emulation
// switch, byte-coded parameter commands for the page set-up, vector mode for rules and boxes,
// text by position, cell and character set, and every picture, barcode, QR code and
// user-defined character as an ESC "w" raster.
#pragma once

#include "engine/writer.h"

namespace cappl {

// The writer's operation table (capplout's descriptor names it).
const engine::WriterOps& CapplWriterOps();

// The paper-source number of a logical tray (QZRSRCDV.INI [CAPPL] PaperDev0..31); -1 none.
void GetPaperSourceInfo();
int GetPaperSource(int tray);

// Forgets the settings read at the back-end start and the job's switch and text state (tests
// that run several loads in one process).
void ResetCapplWriter();

}  // namespace cappl

// The NPDL writer (400 dpi): its operation table for the engine, the tray map and the state
// that tests of several loads in one process forget.
#pragma once
#include "engine/writer.h"

namespace npdl {

// The writer's operation table (npdlout's descriptor names it).
const engine::WriterOps& NpdlWriterOps();

// The printer hopper of an engine tray (QZRSRCDV.INI [NPDL2] PaperDev0..31; 0, 1, 2, 3 when
// no key is set; entry 0 past the keys read).
int GetPaperSource(int tray);

// Forgets the settings read at the back-end start and the job state.
void ResetNpdlWriter();

}  // namespace npdl

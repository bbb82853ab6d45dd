// The document frame of the PostScript output: the DSC header, the procedure set "QZRPS97",
// the document setup, and per page the page size and the page coordinate system.
#pragma once
#include <string>

#include "pswriter/ps_output.h"

namespace ps {

struct PsClock {
  int weekday;  // 0 = Sunday
  int month;    // 0 = January
  int day, hour, minute, second, year;
};

// Header lines 1 to 6 and the prolog. An empty title gives the system's default title.
void PutDscHeader(PsLineOut& out, const std::string& userName, const std::string& title,
                  const PsClock& now);
void PutPsProlog(PsLineOut& out);
// traySwitch: 1 True, 0 False, -1 Ignore.
void PutPsSetup(PsLineOut& out, int hwResolution, int traySwitch, bool colourMode = false);

// The page size sent for a paper of width x height points and a reduce kind (1 print on B4,
// 2 print on A4, 3 A3 to A4, 4 B4 to A4).
void PutPageSize(PsLineOut& out, int width, int height, int reduceKind);
// Rotation for landscape, the binding shift (1/400 inch), the reduce scaling and the device
// matrix of the resolution.
void PutPageMatrix(PsLineOut& out, int width, int height, bool landscape, int reduceKind,
                   int shiftX, int shiftY, int resolution);
// The trailer of a document in job spool mode.
void PutPsTrailer(PsLineOut& out, int pageCount);

}  // namespace ps

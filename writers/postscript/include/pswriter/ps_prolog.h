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
// A paper line (JPP) makes the header DSC 3.0 with that line second.
void PutDscHeader(PsLineOut& out, const std::string& userName, const std::string& title,
                  const PsClock& now, const std::string& paperLine = "");
// The JPP model's paper line: the paper's width less an inch and its height, in points,
// truncated; paper numbers 0 to 6 from their sizes in millimetres (exchanged in landscape),
// any other the free size (width in 0.1 mm, length in lines of 1/6 inch).
std::string JppPaperLine(int paperNumber, bool landscape, int freeWidth, int freeLength);
// psout's setup: the page-device policies, the colour model in colour mode, the resolution
// and the tray switch, bracketed by "gs" and "gr" for the JPP model.
void PutPsModelSetup(PsLineOut& out, bool jpp, int pageSizePolicy, bool colourMode,
                     int hwResolution, int traySwitch);
void PutPsProlog(PsLineOut& out);
// traySwitch: 1 True, 0 False, -1 Ignore.
void PutPsSetup(PsLineOut& out, int hwResolution, int traySwitch, bool colourMode = false);

// The page size sent for a paper of width x height points and a reduce kind (1 print on B4,
// 2 print on A4, 3 A3 to A4, 4 B4 to A4).
void PutPageSize(PsLineOut& out, int width, int height, int reduceKind);
// Rotation for landscape, the binding shift (1/400 inch), the reduce scaling and the device
// matrix of the resolution.
// bindingShift: a line written where the image shift goes (psout's binding shift), or "".
void PutPageMatrix(PsLineOut& out, int width, int height, bool landscape, int reduceKind,
                   int shiftX, int shiftY, int resolution, const std::string& bindingShift = "");
// The trailer of a document in job spool mode.
void PutPsTrailer(PsLineOut& out, int pageCount);

}  // namespace ps

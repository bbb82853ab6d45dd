// Dot-image mode of gdiout: pages as bit-image bands of an ESC/P or PC-PR201 printer.
#pragma once

namespace gdi {

// SetDotImageMode: dot-image mode on in every case; "ESCP" or "PR201" (any case) selects the
// printer kind and answers 0, any other name keeps the kind and answers 1.
int SetDotImageModeName(const char* mode);
// The page resolution of the printer kind.
int DotImageResolution();
// Which kinds of objects the page draws: every kind unless in dot-image mode, where the
// [DotPrinter] switches (read once a load) decide.
enum class DotObjects { kAll, kTexts, kLines, kPictures };
bool DotObjectsPrint(DotObjects kind);
// The current page drawn and its bands put into the print buffer (-10 without memory).
void DotImagePageOut();
// Job end: the PC-PR201 parameter reset and the cut sheet's paper out.
void DotImageJobEnd();

}  // namespace gdi

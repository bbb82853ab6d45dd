// Dot-image mode: a page bitmap (at the dot printer's resolution) turned into the 24-pin
// bit-image commands of an ESC/P or PC-PR201 printer, band by band: white stretches skipped
// with position commands, blank bands held back so that a cut sheet ends with a form feed,
// continuous forms given their page length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "gdiout/gdi_writer.h"

namespace gdi {

enum class DotPrinter { kEscp = 0, kPr201 = 1 };

// The resolution pages are drawn at: 180 dots per inch for ESC/P, 160 for PC-PR201.
int DotPrinterDpi(DotPrinter kind);

struct DotImageSettings {
  bool erase_white = true;        // [Emulate] EraseWhite
  bool use_page_size = false;     // [DotPrinter] UsePageSize (ESC/P continuous forms)
  bool cut_sheet_feeder = true;   // [DotPrinter] CutSheetFeeder
  int use_page_size_pr201 = 0;    // [DotPrinter] UsePageSizePR201
  int page_line = 0;              // [DotPrinter] PageLine
  bool print_dir = true;          // [DotPrinter] PrintDir non-zero: bidirectional
  // [DotPrinter] TextPrint, LinePrint, BitmapPrint: 0 leaves that kind of object off the
  // page (the form's texts, its lines and boxes, its pictures); fields always print.
  bool text_print = true, line_print = true, bitmap_print = true;
};

// What lasts as long as the library: the first cut sheet, PC-PR201 output started, the
// PC-PR201 page format loaded.
struct DotImageState {
  bool first_sheet_sent = false;
  bool pr201_started = false;
  bool page_format_loaded = false;
};

using DotBytes = std::function<void(const uint8_t* data, size_t size)>;

// One band: `rows` rows (at most 24; missing rows are white) of `width` dots, `stride` bytes a
// row, most significant bit first, 1 = black. Appends its commands to out; the number of bytes
// appended (0 when no dot is black).
size_t EncodeDotBand(DotPrinter kind, bool erase_white, const uint8_t* bits, int stride,
                     int width, int rows, std::vector<uint8_t>* out);

// The page: free_size with its continuous length in lines of 1/6 inch.
struct DotPage {
  const PageBitmap* bitmap = nullptr;
  bool free_size = false;
  int continuous_length = 0;
  // The emphasis layer (its pictures): each band of it with ink goes out first, and the head
  // comes back to the band's start for the page's own pass.
  const PageBitmap* emphasis = nullptr;
};
// The page's commands to out. False (nothing sent) when the buffers cannot be had.
bool DotImageSpooling(DotPrinter kind, const DotImageSettings& set, DotImageState* state,
                      const DotPage& page, const DotBytes& out);
// The PC-PR201 page-format sequence.
void LoadPR201PageFormat(int length, int lines, const DotBytes& out);
// Job end: the PC-PR201 parameter reset (reset on, PC-PR201 output started) and the cut
// sheet's paper out (PC-PR201 with the cut-sheet feeder). True when it sent something.
bool DotParameterReset(DotPrinter kind, bool reset, const DotImageState& state,
                       const DotBytes& out);
bool DotCutSheetPaperOut(DotPrinter kind, const DotImageSettings& set, const DotBytes& out);

}  // namespace gdi

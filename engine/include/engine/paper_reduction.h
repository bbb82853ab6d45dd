// Paper reduction: a form designed for one paper printed on another. Around each page the
// page loops save the coordinates of every object, scale them by the ratio between the two
// papers' printable areas, print, and put them back ([Printer] ReduceSize, ReduceFunc).
#pragma once

namespace engine {

// Reads [Printer] ReduceSize and ReduceFunc (the page loops call it before the pages).
void GetReduceSizeInfo();
// The ratio for form paper s with printer-side reduction k, continuous-paper width (0.1 mm)
// and length (1/6 inch); also sets the centring offsets. 1.0 = no reduction.
double GetPaperSizeTransfer(int s, int k, int width, int length);
// x scaled by the current ratio, truncated, then rounded up to a multiple of n.
int RoundUpScaled(int x, int n);
void SizeSave();
void SizeExc();
void SizeRestore();
void SizeFree();

// What the page loops see of the reduction (tests).
struct ReductionState {
  int target = -1;               // target paper code, -1 = off
  double width = 0, height = 0;  // target continuous paper, inches
  bool engine_func = true;       // ReduceFunc lets the engine reduction replace ReduceKind
  bool form_resize = false;      // ReduceFunc "2" (newer build): the form's reduce type picks
  double ratio = 1.0;
  int offset_x = 0, offset_y = 0;  // centring, 1/400 inch
};
const ReductionState& Reduction();

// The printer-side reductions of the Page line's reduce kind: the paper the page goes out on
// and its scale in percent (1: B4 88 %, 2: A4 70 %, 3: A4 67 %, 4: A4 80 %, 5: A4 50 %).
// False for kind 0 (no reduction) and kinds past the table.
struct ReduceKindPaper {
  int paper;  // paper number (2 A4, 5 B4)
  int scale;  // percent
};
bool ReduceKindTarget(int kind, ReduceKindPaper* out);

// Installs the five steps into the engine services (by FillEngineServices).
void InstallPaperReduction();

}  // namespace engine

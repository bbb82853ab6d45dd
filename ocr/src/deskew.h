// A scanned page is rarely square on the glass: before either engine looks at it, lone noise
// dots are cleaned away and a page tilted by more than a trace is turned straight, so that
// ruled lines run along rows and columns and text lines lie level.
#pragma once
#include "scan_image.h"

namespace formocr {

// Lone black dots (no black among the eight neighbours) become paper, and a paper dot
// between black on all four sides becomes black (a speck in a rule).
void Despeckle(ScanImage* image);

// The page's tilt in degrees, from the rows of its black runs: the angle, within 3 degrees
// either way, at which the dots line up into the sharpest rows (positive: lines fall to the
// right). 0 for a page with too little on it to tell.
double EstimateSkewDegrees(const ScanImage& image);

// How a turned dot is taken from the tilted page. kNearest: the dot it comes from, as text
// wants it. kKeepThin: black when any of the four dots around where it comes from is black.
// A tilted 1-dot rule is a staircase whose steps never fall where a turn's sampling steps:
// taken dot by dot it comes back as short pieces alternating between two rows; taken with
// its neighbours one row of it stays whole (the rule a dot thicker), which the line finder
// needs.
enum class Sampling { kNearest, kKeepThin };

// Turns the page straight about its centre when the tilt is at least kMinDeskewDegrees;
// the size stays, corners that come from outside are paper. Returns the angle removed, 0 when
// the page was left as it is.
constexpr double kMinDeskewDegrees = 0.05;
double Deskew(ScanImage* image, Sampling sampling = Sampling::kNearest);

// Both, in that order: what the operations do to a page before the engines see it. Both
// operations turn by the same angle about the same centre, so their positions agree.
void StraightenScan(ScanImage* image, Sampling sampling = Sampling::kNearest);

}  // namespace formocr

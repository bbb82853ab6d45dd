// Playing Windows metafiles (WMF, with or without the placeable head, and EMF) with cairo.
// One player for every part that draws a metafile: the engine's picture conversion, the
// screen back-end and the metafile viewer. Records are read by explicit little-endian
// readers; a record whose size or counts do not fit the data ends the play (what was drawn
// so far stays), never a read past the data.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace metafile {

enum class Kind { kUnknown, kWmf, kEmf };

Kind Detect(const uint8_t* data, size_t size);

// Whether every record of the metafile lies inside the data, with a sound size, up to its end
// record (and, for an EMF, the header's byte count within the data). The player draws what
// comes before damage; a picture road asks this first, since a cut picture is unreadable.
bool Whole(const uint8_t* data, size_t size);

// Plays the metafile so that its picture frame (EMF: the header frame; WMF: the placeable
// head's box, else the window of its records, else default_w x default_h logical units)
// fills the rectangle (x, y, w, h) of cr's user space. False when the data is no metafile
// the player reads; records it does not know are skipped.
bool Play(cairo_t* cr, const uint8_t* data, size_t size, double x, double y, double w, double h,
          int default_w = 0, int default_h = 0);

// The picture as 1-bit rows: width x height dots, stride bytes a row, rows top-down, MSB
// leftmost, 1 = black (a dot darker than half). The metafile fills (0, 0, fill_w, fill_h);
// dots beyond stay white.
struct MonoRaster {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bits;
};
bool RenderMono(const uint8_t* data, size_t size, int width, int height, int fill_w, int fill_h,
                MonoRaster* out);

}  // namespace metafile

// The record readers of the two metafile formats; each plays into a Canvas it makes.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace metafile {

bool PlayWmf(cairo_t* cr, const uint8_t* data, size_t size, double x, double y, double w, double h,
             int default_w, int default_h);
bool PlayEmf(cairo_t* cr, const uint8_t* data, size_t size, double x, double y, double w, double h);

}  // namespace metafile

// The glyphs are drawn, not loaded: the program carries no image files.
#include "glyphs.h"

#include <cmath>

namespace logwin {
namespace {

// Draws the window's small images with cairo. A drawing function makes an ARGB surface, paints it
// through a context, destroys the context and hands the surface to this helper, which copies it
// into a pixbuf and releases it. The caller therefore gets a pixbuf of its own to unref, and
// nothing is kept between calls.
GdkPixbuf* Finish(cairo_surface_t* surface, int w, int h) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, w, h);
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace

GdkPixbuf* ButtonGlyph(Glyph glyph, bool disabled) {
  const int size = 24;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_set_line_width(cr, 2);
  // Replaces the given colour with one grey when disabled. The disk's label sets its white
  // directly, so it stays visible against the grey.
  auto ink = [&](double r, double g, double b) {
    if (disabled)
      cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    else
      cairo_set_source_rgb(cr, r, g, b);
  };
  switch (glyph) {
    case Glyph::kSave:  // a disk with its label and shutter
      ink(0.1, 0.25, 0.6);
      cairo_rectangle(cr, 3, 3, 18, 18);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, 6, 4, 12, 7);
      cairo_fill(cr);
      ink(0.3, 0.3, 0.3);
      cairo_rectangle(cr, 8, 15, 8, 5);
      cairo_fill(cr);
      break;
    case Glyph::kClear:  // a cross
      ink(0.75, 0.1, 0.1);
      cairo_set_line_width(cr, 3);
      cairo_move_to(cr, 5, 5);
      cairo_line_to(cr, 19, 19);
      cairo_move_to(cr, 19, 5);
      cairo_line_to(cr, 5, 19);
      cairo_stroke(cr);
      break;
    case Glyph::kFind:  // a magnifier
      ink(0.2, 0.2, 0.2);
      cairo_arc(cr, 10, 10, 6, 0, 2 * M_PI);
      cairo_stroke(cr);
      // The circle is already stroked at width 2, so the thicker pen touches the handle alone.
      cairo_set_line_width(cr, 3);
      cairo_move_to(cr, 14.5, 14.5);
      cairo_line_to(cr, 21, 21);
      cairo_stroke(cr);
      break;
    case Glyph::kOption:  // a form with check marks
      ink(0.2, 0.45, 0.2);
      cairo_rectangle(cr, 4, 3, 16, 18);
      cairo_stroke(cr);
      for (int row = 0; row < 3; ++row) {
        // The rows sit at y = 8, 13 and 18. Their lines gather in one path that the single stroke
        // after the loop draws.
        double y = 8 + row * 5;
        cairo_move_to(cr, 7, y);
        cairo_line_to(cr, 9, y + 2);
        cairo_line_to(cr, 12, y - 2);
        cairo_move_to(cr, 13, y);
        cairo_line_to(cr, 18, y);
      }
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      break;
  }
  cairo_destroy(cr);
  return Finish(s, size, size);
}

GdkPixbuf* FontMark(bool truetype) {
  const int w = 16, h = 12;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  if (truetype) {
    // Two overlapping T's, the second offset as the mark is usually drawn.
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_move_to(cr, 1, 2);
    cairo_line_to(cr, 9, 2);
    cairo_move_to(cr, 5, 2);
    cairo_line_to(cr, 5, 10);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 6, 4);
    cairo_line_to(cr, 15, 4);
    cairo_move_to(cr, 10.5, 4);
    cairo_line_to(cr, 10.5, 12);
    cairo_stroke(cr);
  } else {
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, 2.5, 1.5, 11, 9);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return Finish(s, w, h);
}

GdkPixbuf* ColorSwatch(double r, double g, double b) {
  const int w = 20, h = 12;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  // Keeps the rectangle as the current path, so the black stroke below follows the same outline; a
  // plain fill would leave nothing to stroke.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return Finish(s, w, h);
}

}  // namespace logwin

/* The second peer of pdfout_bench: the same invoice page content drawn on a cairo PDF surface.
 *
 * pdfout_cairo <pages> <out.pdf>: A4 pages with a rounded frame, a title, 41 row lines and
 * 40 rows of 8 Japanese and numeric cells, in IPA Mincho through cairo's text API (cairo
 * embeds a subset of the font and always compresses its streams). */
#include <cairo-pdf.h>
#include <cairo.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static const double kDot = 72.0 / 400.0; /* one engine dot in points */
static const int kX[8] = {200, 500, 1300, 1700, 1950, 2250, 2600, 2900};

static void Cell(int page, int row, int column, char* out, size_t size) {
  int qty = row % 9 + 1, unit = 100 + row * 10;
  switch (column) {
    case 0: snprintf(out, size, "%d", row + 1); break;
    case 1: snprintf(out, size, "商品名サンプル%d", (page * 7 + row) % 100); break;
    case 2: snprintf(out, size, "A-%d", 1000 + row); break;
    case 3: snprintf(out, size, "%d", qty); break;
    case 4: snprintf(out, size, "%d", unit); break;
    case 5: snprintf(out, size, "%d", qty * unit); break;
    case 6: snprintf(out, size, "%d", qty * unit / 10); break;
    default: snprintf(out, size, "%d", qty * unit * 11 / 10); break;
  }
}

static void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int pages = atoi(argv[1]);
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[2], 595.276, 841.89);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "IPAMincho", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  char text[64];
  for (int p = 0; p < pages; ++p) {
    cairo_set_line_width(cr, 8 * kDot);
    RoundRect(cr, 150 * kDot, 150 * kDot, 3010 * kDot, 4400 * kDot, 40 * kDot);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 28);
    cairo_move_to(cr, 1200 * kDot, 250 * kDot);
    cairo_show_text(cr, "請求書");
    cairo_set_line_width(cr, 2 * kDot);
    for (int r = 0; r <= 40; ++r) {
      double y = (500 + r * 100) * kDot;
      cairo_move_to(cr, 150 * kDot, y);
      cairo_line_to(cr, 3160 * kDot, y);
    }
    cairo_stroke(cr);
    cairo_set_font_size(cr, 9);
    for (int r = 0; r < 40; ++r) {
      double y = (570 + r * 100) * kDot;
      for (int c = 0; c < 8; ++c) {
        Cell(p, r, c, text, sizeof text);
        cairo_move_to(cr, kX[c] * kDot, y);
        cairo_show_text(cr, text);
      }
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  int failed = cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return failed;
}

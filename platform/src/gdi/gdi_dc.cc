// Device contexts over cairo: the surfaces, pens, brushes, shapes and the raster operations.
//
// Shapes keep GDI's pixel rules where a page compares against another printer's output:
// a line's pixels sit on the grid (the path runs through pixel centres), the end point of
// LineTo is not drawn, a rectangle's right and bottom edges are exclusive. 1-bit images draw
// without antialiasing, so every pixel is either ink or paper.
//
// cairo has no raster operations. On an image surface BlitMono combines the bits with the
// page pixel by pixel; on a vector surface the same operation is a mask painted in the
// operation's colour (and, for a copy, the rectangle's paper colour under it).
//
// A 1-bit page is an A1 surface, a 32nd of an RGB24 page's memory to clear, draw and read
// back (mono_page.h): a set bit is ink, a clear one paper. Ink paints OVER, paper CLEARs;
// with antialiasing off every pixel is one or the other, the same pixels an RGB24 page
// thresholded at "not white" gives. What draws in colours of its own (a colour picture, a cairo drawing) draws on an
// RGB24 copy of its rectangle, which goes back as ink wherever it is not white.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "glyph_cache.h"
#include "mono_page.h"
#include "pdf_pages.h"
#include "platform/draw_recorder.h"
#include "platform/gdi.h"

namespace plat {

namespace {

// The largest page cairo's image surfaces take (a signed 16-bit extent in pixman).
constexpr int kMaxImageSide = 32767;

}  // namespace

bool SinkWrite(void* closure, const unsigned char* data, unsigned int length) {
  auto* dc = static_cast<DeviceContext*>(closure);
  if (dc->sink_failed_ || !dc->sink_ || !*dc->sink_) return false;
  if (!(*dc->sink_)(data, length)) dc->sink_failed_ = true;
  return !dc->sink_failed_;
}

namespace {
cairo_status_t SinkWriteC(void* closure, const unsigned char* data, unsigned int length) {
  return SinkWrite(closure, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

std::unique_ptr<DeviceContext> DeviceContext::CreateImage(SurfaceKind kind, int width, int height,
                                                          int dpi_x, int dpi_y) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      dpi_x <= 0 || dpi_y <= 0)
    return nullptr;
  if (kind == SurfaceKind::kPdf || kind == SurfaceKind::kPostScript) return nullptr;
  std::unique_ptr<DeviceContext> dc(new DeviceContext());
  dc->kind_ = kind;
  dc->width_ = width, dc->height_ = height, dc->dpi_x_ = dpi_x, dc->dpi_y_ = dpi_y;
  dc->surface_ = cairo_image_surface_create(
      kind == SurfaceKind::kMono ? CAIRO_FORMAT_A1 : CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(dc->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  dc->StartImage();
  return dc;
}

void DeviceContext::StartImage(bool blank) {
  cr_ = cairo_create(surface_);
  if (kind_ == SurfaceKind::kMono) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  if (blank) return;
  // Every pixel paper: 0 is paper on a 1-bit page, 0xFF bytes white on RGB24.
  cairo_surface_flush(surface_);
  memset(cairo_image_surface_get_data(surface_), kind_ == SurfaceKind::kMono ? 0 : 0xFF,
         static_cast<size_t>(cairo_image_surface_get_stride(surface_)) * height_);
  cairo_surface_mark_dirty(surface_);
}

std::unique_ptr<DeviceContext> DeviceContext::ReuseImage(std::unique_ptr<DeviceContext> dc,
                                                         SurfaceKind kind, int width,
                                                         int height, int dpi_x, int dpi_y) {
  if (!dc || dc->rec_ || dc->vector() || !dc->surface_ || dc->kind_ != kind ||
      dc->width_ != width || dc->height_ != height || dc->dpi_x_ != dpi_x ||
      dc->dpi_y_ != dpi_y || cairo_surface_status(dc->surface_) != CAIRO_STATUS_SUCCESS) {
    dc.reset();
    return CreateImage(kind, width, height, dpi_x, dpi_y);
  }
  // A new context over the old pixels: every setting as a new page has it.
  std::unique_ptr<DeviceContext> fresh(new DeviceContext());
  fresh->kind_ = kind;
  fresh->width_ = width, fresh->height_ = height, fresh->dpi_x_ = dpi_x, fresh->dpi_y_ = dpi_y;
  fresh->surface_ = dc->surface_;
  dc->surface_ = nullptr;
  fresh->glyph_cache_ = std::move(dc->glyph_cache_);
  fresh->cairo_glyphs_ = dc->cairo_glyphs_;
  const bool blank = dc->blank_;
  dc.reset();
  fresh->StartImage(blank);
  return fresh;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateVector(SurfaceKind kind, ByteSink sink,
                                                           int width, int height, int dpi_x,
                                                           int dpi_y) {
  if (width <= 0 || height <= 0 || dpi_x <= 0 || dpi_y <= 0 || !sink) return nullptr;
  if (kind != SurfaceKind::kPdf && kind != SurfaceKind::kPostScript &&
      kind != SurfaceKind::kCairoPdf)
    return nullptr;
  std::unique_ptr<DeviceContext> dc(new DeviceContext());
  dc->kind_ = kind;
  dc->width_ = width, dc->height_ = height, dc->dpi_x_ = dpi_x, dc->dpi_y_ = dpi_y;
  dc->sink_ = std::make_unique<ByteSink>(std::move(sink));
  if (kind == SurfaceKind::kPdf) {
    dc->pdf_ = std::make_unique<PdfPages>(dc->sink_.get(), width, height, dpi_x, dpi_y);
    // cr_ keeps the drawing state (matrix, path, clip, fonts) on a surface that is never
    // painted: what would be painted goes to pdf_. A recording surface has no bounds to cut
    // the clip to and gives fonts the options of a vector surface (no hinting).
    dc->surface_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    if (cairo_surface_status(dc->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
    dc->cr_ = cairo_create(dc->surface_);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(dc->cr_, fo);
    cairo_font_options_destroy(fo);
    if (!dc->ok()) return nullptr;
    return dc;
  }
  double w_pt = width * 72.0 / dpi_x, h_pt = height * 72.0 / dpi_y;
  dc->surface_ = kind == SurfaceKind::kCairoPdf
                     ? cairo_pdf_surface_create_for_stream(SinkWriteC, dc.get(), w_pt, h_pt)
                     : cairo_ps_surface_create_for_stream(SinkWriteC, dc.get(), w_pt, h_pt);
  if (cairo_surface_status(dc->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Fixed metadata: the same pages make the same bytes.
  if (kind == SurfaceKind::kCairoPdf) {
    cairo_pdf_surface_set_metadata(dc->surface_, CAIRO_PDF_METADATA_CREATE_DATE, "");
    cairo_pdf_surface_set_metadata(dc->surface_, CAIRO_PDF_METADATA_CREATOR, "Paxmere");
  }
  dc->cr_ = cairo_create(dc->surface_);
  cairo_scale(dc->cr_, 72.0 / dpi_x, 72.0 / dpi_y);
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateRecording(DrawRecorder* recorder, int width,
                                                              int height, int dpi_x, int dpi_y) {
  if (!recorder || width <= 0 || height <= 0 || dpi_x <= 0 || dpi_y <= 0) return nullptr;
  // A one-pixel surface carries the fonts; nothing is painted on it.
  std::unique_ptr<DeviceContext> dc = CreateImage(SurfaceKind::kRgb, 1, 1, dpi_x, dpi_y);
  if (!dc) return nullptr;
  dc->rec_ = recorder;
  dc->width_ = width, dc->height_ = height;
  return dc;
}

DeviceContext::~DeviceContext() {
  if (font_face_) cairo_font_face_destroy(static_cast<cairo_font_face_t*>(font_face_));
  if (cr_) cairo_destroy(cr_);
  if (surface_) {
    // An unfinished document goes nowhere: the sink sees no more bytes.
    if (!finished_) sink_failed_ = true;
    cairo_surface_destroy(surface_);
  }
}

bool DeviceContext::ok() const {
  return cr_ && !sink_failed_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && (!pdf_ || pdf_->ok());
}

int DeviceContext::GetDeviceCaps(int index) const {
  switch (index) {
    case kHorzRes:
    case kPhysicalWidth:
      return width_;
    case kVertRes:
    case kPhysicalHeight:
      return height_;
    case kLogPixelsX:
      return dpi_x_;
    case kLogPixelsY:
      return dpi_y_;
    case kBitsPixel:
      return kind_ == SurfaceKind::kMono ? 1 : kind_ == SurfaceKind::kGrey ? 8 : 24;
    case kPlanes:
      return 1;
    case kNumColors:
      return kind_ == SurfaceKind::kMono ? 2 : kind_ == SurfaceKind::kGrey ? 256 : -1;
    case kRasterCaps:
      return kRasterCapsBits;
    default:
      return 0;
  }
}

void DeviceContext::ApplyColor(Rgb c) {
  paint_ = c;
  // Nothing is painted on a kPdf context's own surface: pdf_ takes the colour from paint_.
  if (pdf_) return;
  // A 1-bit page has ink and paper only: anything not white is ink.
  if (kind_ == SurfaceKind::kMono) {
    cairo_set_operator(cr_, c == kWhite ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    return;
  }
  cairo_set_source_rgb(cr_, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       (c & 0xFF) / 255.0);
}

void DeviceContext::SetViewportOrg(int x, int y) {
  if (!cr_) return;
  cairo_translate(cr_, x - org_x_, y - org_y_);
  org_x_ = x, org_y_ = y;
}

void DeviceContext::SetClipRect(int left, int top, int right, int bottom) {
  if (rec_) {
    bool none = right <= left || bottom <= top;
    int ox = none ? 0 : org_x_, oy = none ? 0 : org_y_;
    rec_->Clip(*this, left + ox, top + oy, right + ox, bottom + oy);
    return;
  }
  cairo_reset_clip(cr_);
  const bool none = right <= left || bottom <= top;
  if (pdf_) {
    if (none)
      pdf_->Clip(0, 0, 0, 0);
    else
      pdf_->Clip(left + org_x_, top + org_y_, right + org_x_, bottom + org_y_);
  }
  if (none) return;
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  cairo_clip(cr_);
}

void DeviceContext::FillPath(cairo_t* cr) {
  if (!pdf_) return cairo_fill(cr);
  pdf_->Fill(cr, paint_);
  cairo_new_path(cr);
}

void DeviceContext::StrokePath(cairo_t* cr) {
  if (!pdf_) return cairo_stroke(cr);
  pdf_->Stroke(cr, paint_);
  cairo_new_path(cr);
}

void DeviceContext::StrokeWithPen() {
  if (pen_.style == PenStyle::kNull) {
    cairo_new_path(cr_);
    return;
  }
  double w = std::max(1, pen_.width);
  cairo_set_line_width(cr_, w);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  // The dash runs of the cosmetic pens, longer with a wider pen.
  static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                      kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  const double* runs = nullptr;
  int n = 0;
  switch (pen_.style) {
    case PenStyle::kDash: runs = kDash, n = 2; break;
    case PenStyle::kDot: runs = kDot, n = 2; break;
    case PenStyle::kDashDot: runs = kDashDot, n = 4; break;
    case PenStyle::kDashDotDot: runs = kDashDotDot, n = 6; break;
    default: break;
  }
  if (runs) {
    double scaled[6];
    for (int i = 0; i < n; ++i) scaled[i] = runs[i] * w;
    cairo_set_dash(cr_, scaled, n, 0);
  } else {
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
  ApplyColor(pen_.color);
  StrokePath(cr_);
}

void DeviceContext::MoveTo(int x, int y) { cur_x_ = x, cur_y_ = y; }

void DeviceContext::LineTo(int x, int y) {
  if (!ok()) return;
  if (rec_) {
    rec_->Line(*this, cur_x_ + org_x_, cur_y_ + org_y_, x + org_x_, y + org_y_);
    cur_x_ = x, cur_y_ = y;
    return;
  }
  int dx = x - cur_x_, dy = y - cur_y_;
  if (dx != 0 || dy != 0) {
    // Pixels from the start up to, not including, the end point: the path runs from the
    // near edge of the first pixel to the near edge of the end pixel, through pixel centres
    // across the line (an even width lies on the pixel edges).
    double len = std::hypot(dx, dy), ux = dx / len, uy = dy / len;
    double off = (std::max(1, pen_.width) % 2) ? 0.5 : 0.0;
    cairo_new_path(cr_);
    cairo_move_to(cr_, cur_x_ + off - ux * off, cur_y_ + off - uy * off);
    cairo_line_to(cr_, x + off - ux * off, y + off - uy * off);
    StrokeWithPen();
  }
  cur_x_ = x, cur_y_ = y;
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
  if (!ok()) return;
  if (rec_) return rec_->Rectangle(*this, left + org_x_, top + org_y_, right + org_x_, bottom + org_y_);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (!brush_.null) FillRect(left, top, right, bottom, brush_.color);
  if (pen_.style == PenStyle::kNull || right - left < 1 || bottom - top < 1) return;
  // The frame lies inside the rectangle, as an inside-frame pen draws it.
  double w = std::max(1, pen_.width);
  double inset = w / 2.0;
  cairo_rectangle(cr_, left + inset, top + inset, std::max(0.0, right - left - w),
                  std::max(0.0, bottom - top - w));
  StrokeWithPen();
}

void DeviceContext::RoundRect(int left, int top, int right, int bottom, int corner_w,
                              int corner_h) {
  if (!ok()) return;
  if (rec_)
    return rec_->RoundRect(*this, left + org_x_, top + org_y_, right + org_x_, bottom + org_y_,
                           corner_w, corner_h);
  double w = std::max(1, pen_.width), inset = pen_.style == PenStyle::kNull ? 0 : w / 2.0;
  double x0 = left + inset, y0 = top + inset, x1 = right - inset, y1 = bottom - inset;
  double rx = std::min(corner_w / 2.0, (x1 - x0) / 2), ry = std::min(corner_h / 2.0, (y1 - y0) / 2);
  if (rx <= 0 || ry <= 0) {
    Rectangle(left, top, right, bottom);
    return;
  }
  auto path = [&] {
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, x1 - rx, y0 + ry);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, -M_PI / 2, 0);
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, x1 - rx, y1 - ry);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, 0, M_PI / 2);
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, x0 + rx, y1 - ry);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, M_PI / 2, M_PI);
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, x0 + rx, y0 + ry);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, M_PI, 3 * M_PI / 2);
    cairo_restore(cr_);
    cairo_close_path(cr_);
  };
  if (!brush_.null) {
    path();
    ApplyColor(brush_.color);
    FillPath(cr_);
  }
  if (pen_.style != PenStyle::kNull) {
    path();
    StrokeWithPen();
  }
}

void DeviceContext::Polygon(const int* xy, int points) {
  if (!ok() || !xy || points < 2) return;
  if (rec_) {
    std::vector<int> moved(xy, xy + 2 * points);
    for (int i = 0; i < points; ++i) moved[2 * i] += org_x_, moved[2 * i + 1] += org_y_;
    return rec_->Polygon(*this, moved.data(), points);
  }
  auto path = [&] {
    cairo_new_path(cr_);
    for (int i = 0; i < points; ++i) cairo_line_to(cr_, xy[2 * i] + 0.5, xy[2 * i + 1] + 0.5);
    cairo_close_path(cr_);
  };
  if (!brush_.null) {
    path();
    ApplyColor(brush_.color);
    FillPath(cr_);
  }
  path();
  StrokeWithPen();
}

void DeviceContext::FillRect(int left, int top, int right, int bottom, Rgb color) {
  if (!ok() || right <= left || bottom <= top) return;
  if (rec_) return rec_->Fill(*this, left + org_x_, top + org_y_, right + org_x_, bottom + org_y_, color);
  cairo_new_path(cr_);
  ApplyColor(color);
  // Our PDF pages take a rectangle of a moved page without a round of cairo's path.
  if (pdf_) {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (pdf_->FillRect(left, top, right, bottom, m, cairo_get_fill_rule(cr_), paint_)) return;
  }
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  FillPath(cr_);
}

void DeviceContext::PatBlt(int x, int y, int w, int h, Rop rop) {
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  switch (rop) {
    case kWhiteness: FillRect(x, y, x + w, y + h, kWhite); break;
    case kBlackness: FillRect(x, y, x + w, y + h, kBlack); break;
    case kPatCopy:
      if (!brush_.null) FillRect(x, y, x + w, y + h, brush_.color);
      break;
    default: break;
  }
}

namespace {

bool BitAt(const MonoBits& s, int x, int y) {
  return (s.bits[static_cast<size_t>(y) * s.stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

uint32_t Pixel(Rgb c) { return 0xFF000000u | c; }

}  // namespace

void DeviceContext::BlitMono(int x, int y, int dst_w, int dst_h, const MonoBits& src, Rop rop) {
  if (!ok() || !src.bits || src.width <= 0 || src.height <= 0 || dst_w <= 0 || dst_h <= 0 ||
      src.stride < (src.width + 7) / 8)
    return;
  if (rec_)
    rec_->Mono(*this, x + org_x_, y + org_y_, dst_w, dst_h, src, rop);
  else if (vector())
    MaskBlit(x, y, dst_w, dst_h, src, rop);
  else
    PixelBlit(x, y, dst_w, dst_h, src, rop);
}

void DeviceContext::PixelBlit(int x, int y, int dst_w, int dst_h, const MonoBits& src, Rop rop) {
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  if (!data) return;
  // Pixels of the surface: the viewport origin moves the picture.
  x += org_x_, y += org_y_;
  // The clip in device pixels (the extents of the clip region; only rectangles are set).
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  cx0 += org_x_, cx1 += org_x_, cy0 += org_y_, cy1 += org_y_;
  int x0 = std::max({x, 0, static_cast<int>(std::floor(cx0))});
  int y0 = std::max({y, 0, static_cast<int>(std::floor(cy0))});
  int x1 = std::min({x + dst_w, width_, static_cast<int>(std::ceil(cx1))});
  int y1 = std::min({y + dst_h, height_, static_cast<int>(std::ceil(cy1))});
  auto mono = [&](Rgb c) { return kind_ == SurfaceKind::kMono && c != kWhite ? kBlack : c; };
  uint32_t set_px = 0, clear_px = 0;
  bool set_keep = false, clear_keep = false;
  switch (rop) {
    case kSrcCopy: set_px = Pixel(mono(text_color_)), clear_px = Pixel(mono(bk_color_)); break;
    case kNotSrcCopy: set_px = Pixel(mono(bk_color_)), clear_px = Pixel(mono(text_color_)); break;
    case kSrcAnd: set_px = Pixel(mono(text_color_)), clear_keep = true; break;
    case kBrushWhereSet:
      set_px = Pixel(mono(brush_.null ? kBlack : brush_.color)), clear_keep = true;
      break;
    default: return;
  }
  if (kind_ == SurfaceKind::kMono) {
    // SRCAND's ink over anything stays ink, its paper keeps the page.
    const bool set_a = (set_px & 0xFFFFFF) != 0xFFFFFF;
    const bool clear_a = (clear_px & 0xFFFFFF) != 0xFFFFFF;
    if (rop == kSrcAnd && !set_a) set_keep = true;
    for (int py = y0; py < y1; ++py) {
      int sy = static_cast<int>(static_cast<int64_t>(py - y) * src.height / dst_h);
      uint8_t* row = data + static_cast<size_t>(py) * stride;
      for (int px = x0; px < x1; ++px) {
        int sx = static_cast<int>(static_cast<int64_t>(px - x) * src.width / dst_w);
        bool set = BitAt(src, sx, sy);
        if (set ? set_keep : clear_keep) continue;
        SetMonoInk(row, px, set ? set_a : clear_a);
      }
    }
    cairo_surface_mark_dirty_rectangle(surface_, x0, y0, std::max(0, x1 - x0),
                                       std::max(0, y1 - y0));
    return;
  }
  for (int py = y0; py < y1; ++py) {
    int sy = static_cast<int>(static_cast<int64_t>(py - y) * src.height / dst_h);
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * stride);
    for (int px = x0; px < x1; ++px) {
      int sx = static_cast<int>(static_cast<int64_t>(px - x) * src.width / dst_w);
      bool set = BitAt(src, sx, sy);
      if (set ? set_keep : clear_keep) continue;
      uint32_t v = set ? set_px : clear_px;
      // SRCAND keeps what is darker: ink over ink stays ink.
      if (rop == kSrcAnd) v &= row[px];
      row[px] = v;
    }
  }
  cairo_surface_mark_dirty_rectangle(surface_, x0, y0, std::max(0, x1 - x0),
                                     std::max(0, y1 - y0));
}

void DeviceContext::MaskBlit(int x, int y, int dst_w, int dst_h, const MonoBits& src, Rop rop) {
  if (pdf_) {
    Rgb ink = text_color_;
    switch (rop) {
      case kSrcCopy:
      case kNotSrcCopy: FillRect(x, y, x + dst_w, y + dst_h, bk_color_); break;
      case kSrcAnd: break;
      case kBrushWhereSet: ink = brush_.null ? kBlack : brush_.color; break;
      default: return;
    }
    // SRCAND over the page is a multiply, which black ink makes a plain paint.
    pdf_->Mask(x + org_x_, y + org_y_, dst_w, dst_h, src, rop == kNotSrcCopy, ink,
               rop == kSrcAnd && ink != kBlack);
    return;
  }
  // The set bits as an A8 mask of the source's own size, scaled without smoothing.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, src.width, src.height);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  bool invert = rop == kNotSrcCopy;
  unsigned char* m = cairo_image_surface_get_data(mask);
  int ms = cairo_image_surface_get_stride(mask);
  for (int sy = 0; sy < src.height; ++sy)
    for (int sx = 0; sx < src.width; ++sx)
      m[static_cast<size_t>(sy) * ms + sx] = (BitAt(src, sx, sy) != invert) ? 0xFF : 0;
  cairo_surface_mark_dirty(mask);
  Rgb ink = kBlack, paper = kWhite;
  bool fill_paper = false;
  switch (rop) {
    case kSrcCopy: ink = text_color_, paper = bk_color_, fill_paper = true; break;
    case kNotSrcCopy: ink = text_color_, paper = bk_color_, fill_paper = true; break;  // mask inverted
    case kSrcAnd: ink = text_color_; break;
    case kBrushWhereSet: ink = brush_.null ? kBlack : brush_.color; break;
    default:
      cairo_surface_destroy(mask);
      return;
  }
  if (fill_paper) FillRect(x, y, x + dst_w, y + dst_h, paper);
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, static_cast<double>(dst_w) / src.width, static_cast<double>(dst_h) / src.height);
  ApplyColor(ink);
  // SRCAND darkens what is under it: a multiply, which is the AND of black and white.
  if (rop == kSrcAnd) cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(mask);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_mask(cr_, p);
  cairo_pattern_destroy(p);
  cairo_restore(cr_);
  cairo_surface_destroy(mask);
}

bool DeviceContext::SetPageSize(int width, int height) {
  if (!vector() || width <= 0 || height <= 0) return false;
  double w_pt = width * 72.0 / dpi_x_, h_pt = height * 72.0 / dpi_y_;
  if (pdf_)
    pdf_->SetPageSize(width, height);
  else if (kind_ == SurfaceKind::kCairoPdf)
    cairo_pdf_surface_set_size(surface_, w_pt, h_pt);
  else
    cairo_ps_surface_set_size(surface_, w_pt, h_pt);
  width_ = width;
  height_ = height;
  return ok();
}

bool DeviceContext::EndPage() {
  if (!vector()) return ok();
  if (pdf_) return ok() && pdf_->EndPage();
  cairo_show_page(cr_);
  return ok();
}

bool DeviceContext::Finish() {
  if (finished_) return ok();
  if (pdf_) {
    finished_ = true;
    return pdf_->Finish();
  }
  cairo_surface_flush(surface_);
  cairo_surface_finish(surface_);
  finished_ = true;
  return !sink_failed_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

namespace {

// One A1 row into bits, the first pixel the highest of its byte: each byte's bits reversed,
// eight bytes a step, a word of paper (most of a page) one test. clear: the row is left paper.
inline uint64_t ReverseBitsOfBytes(uint64_t v) {
  v = (v >> 1 & 0x5555555555555555ull) | (v & 0x5555555555555555ull) << 1;
  v = (v >> 2 & 0x3333333333333333ull) | (v & 0x3333333333333333ull) << 2;
  return (v >> 4 & 0x0F0F0F0F0F0F0F0Full) | (v & 0x0F0F0F0F0F0F0F0Full) << 4;
}

void PackInkRow(unsigned char* px, int width, uint8_t* out, bool clear) {
  const int bytes = (width + 7) / 8;
  int b = 0;
  for (; b + 8 <= bytes; b += 8) {
    uint64_t v;
    memcpy(&v, px + b, 8);
    if (v == 0) continue;
    v = ReverseBitsOfBytes(v);
    memcpy(out + b, &v, 8);
    if (clear) memset(px + b, 0, 8);
  }
  for (; b < bytes; ++b) {
    if (!px[b]) continue;
    out[b] = static_cast<uint8_t>(ReverseBitsOfBytes(px[b]));
    if (clear) px[b] = 0;
  }
  // Bits past the row's last pixel are never ink.
  if (width % 8) out[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
}

}  // namespace

std::vector<uint8_t> DeviceContext::MonoRows(int* stride) const {
  int s = (width_ + 15) / 16 * 2;
  if (stride) *stride = s;
  std::vector<uint8_t> rows;
  if (vector() || !surface_) return rows;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int ss = cairo_image_surface_get_stride(surface_);
  rows.assign(static_cast<size_t>(s) * height_, 0);
  if (kind_ == SurfaceKind::kMono) {
    // Only read: the page is left as it is.
    auto* page = const_cast<unsigned char*>(data);
    for (int y = 0; y < height_; ++y)
      PackInkRow(page + static_cast<size_t>(y) * ss, width_, rows.data() + static_cast<size_t>(y) * s,
                 false);
    return rows;
  }
  for (int y = 0; y < height_; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * ss);
    for (int x = 0; x < width_; ++x)
      if ((row[x] & 0xFFFFFF) != 0xFFFFFF) rows[static_cast<size_t>(y) * s + x / 8] |= 0x80 >> (x & 7);
  }
  return rows;
}

std::vector<uint8_t> DeviceContext::TakeMonoRows(int* stride) {
  if (kind_ != SurfaceKind::kMono || !surface_ || rec_) return MonoRows(stride);
  int s = (width_ + 15) / 16 * 2;
  if (stride) *stride = s;
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int ss = cairo_image_surface_get_stride(surface_);
  std::vector<uint8_t> rows(static_cast<size_t>(s) * height_, 0);
  for (int y = 0; y < height_; ++y)
    PackInkRow(data + static_cast<size_t>(y) * ss, width_, rows.data() + static_cast<size_t>(y) * s,
               true);
  cairo_surface_mark_dirty(surface_);
  blank_ = true;
  return rows;
}

std::vector<uint8_t> DeviceContext::GreyRows() const {
  std::vector<uint8_t> rows;
  if (vector() || !surface_) return rows;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int ss = cairo_image_surface_get_stride(surface_);
  rows.resize(static_cast<size_t>(width_) * height_);
  if (kind_ == SurfaceKind::kMono) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        rows[static_cast<size_t>(y) * width_ + x] = MonoInk(data + static_cast<size_t>(y) * ss, x) ? 0 : 255;
    return rows;
  }
  for (int y = 0; y < height_; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * ss);
    for (int x = 0; x < width_; ++x) {
      uint32_t p = row[x];
      // ITU-R BT.601 weights, in integers.
      rows[static_cast<size_t>(y) * width_ + x] = static_cast<uint8_t>(
          (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
    }
  }
  return rows;
}

}  // namespace plat

namespace plat {

void DeviceContext::StretchRgb(int x, int y, int dst_w, int dst_h, const uint32_t* pixels,
                               int width, int height, int stride) {
  if (!cr_ || !pixels || width <= 0 || height <= 0 || dst_w <= 0 || dst_h <= 0) return;
  if (rec_) return rec_->Colour(*this, x + org_x_, y + org_y_, dst_w, dst_h, pixels, width, height, stride);
  if (pdf_)
    return pdf_->Image(x + org_x_, y + org_y_, dst_w, dst_h, pixels, width, height, stride, false);
  // A surface of its own: a vector page holds it (by reference) until the page is written.
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  unsigned char* data = cairo_image_surface_get_data(img);
  const int ds = cairo_image_surface_get_stride(img);
  for (int row = 0; row < height; ++row)
    memcpy(data + static_cast<size_t>(row) * ds,
           reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * stride,
           static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(img);
  auto paint = [&](cairo_t* cr) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, dst_w, dst_h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(dst_w) / width, static_cast<double>(dst_h) / height);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  if (kind_ == SurfaceKind::kMono)
    OnRgbCopy(x, y, dst_w, dst_h, paint);
  else
    paint(cr_);
  cairo_surface_destroy(img);
}

void DeviceContext::DrawInto(int x, int y, int w, int h, const std::function<void(cairo_t*)>& draw) {
  if (!cr_ || w <= 0 || h <= 0) return;
  if (rec_) return RecordDrawing(x, y, w, h, draw);
  if (pdf_) return DrawPicture(x, y, w, h, draw);
  auto clipped = [&](cairo_t* cr) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    draw(cr);
    cairo_restore(cr);
  };
  if (kind_ == SurfaceKind::kMono)
    OnRgbCopy(x, y, w, h, clipped);
  else
    clipped(cr_);
}

template <typename Draw>
void DeviceContext::OnRgbCopy(int x, int y, int w, int h, const Draw& draw) {
  // The rectangle in pixels of the surface, inside the clip: nothing outside it can change.
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  const int x0 = std::max({x + org_x_, 0, static_cast<int>(std::floor(cx0 + org_x_))});
  const int y0 = std::max({y + org_y_, 0, static_cast<int>(std::floor(cy0 + org_y_))});
  const int x1 = std::min({x + w + org_x_, width_, static_cast<int>(std::ceil(cx1 + org_x_))});
  const int y1 = std::min({y + h + org_y_, height_, static_cast<int>(std::ceil(cy1 + org_y_))});
  if (x1 <= x0 || y1 <= y0) return;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, x1 - x0, y1 - y0);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return;
  }
  cairo_surface_flush(surface_);
  unsigned char* page = cairo_image_surface_get_data(surface_);
  const int ps = cairo_image_surface_get_stride(surface_);
  unsigned char* rgb = cairo_image_surface_get_data(copy);
  const int rs = cairo_image_surface_get_stride(copy);
  for (int py = y0; py < y1; ++py) {
    const unsigned char* a = page + static_cast<size_t>(py) * ps;
    auto* row = reinterpret_cast<uint32_t*>(rgb + static_cast<size_t>(py - y0) * rs);
    for (int px = x0; px < x1; ++px) row[px - x0] = MonoInk(a, px) ? 0xFF000000u : 0xFFFFFFFFu;
  }
  cairo_surface_mark_dirty(copy);
  cairo_t* cr = cairo_create(copy);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, org_x_ - x0, org_y_ - y0);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  for (int py = y0; py < y1; ++py) {
    unsigned char* a = page + static_cast<size_t>(py) * ps;
    const auto* row = reinterpret_cast<const uint32_t*>(rgb + static_cast<size_t>(py - y0) * rs);
    for (int px = x0; px < x1; ++px) SetMonoInk(a, px, (row[px - x0] & 0xFFFFFF) != 0xFFFFFF);
  }
  cairo_surface_destroy(copy);
  cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
}

}  // namespace plat

namespace plat {

// A recording context has no pixels to hand a cairo drawing: the drawing is made on a
// picture of its own (at most kMaxRecordedSide pixels a side, its size scaled down to that)
// and recorded as a colour picture of the rectangle.
void DeviceContext::RecordDrawing(int x, int y, int w, int h,
                                  const std::function<void(cairo_t*)>& draw) {
  constexpr int kMaxRecordedSide = 2000;
  double scale = std::min(1.0, static_cast<double>(kMaxRecordedSide) / std::max(w, h));
  int pw = std::max(1, static_cast<int>(w * scale)), ph = std::max(1, static_cast<int>(h * scale));
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  cairo_t* cr = cairo_create(img);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, static_cast<double>(pw) / w, static_cast<double>(ph) / h);
  cairo_translate(cr, -x, -y);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(img);
  rec_->Colour(*this, x + org_x_, y + org_y_, w, h,
               reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(img)), pw, ph,
               cairo_image_surface_get_stride(img));
  cairo_surface_destroy(img);
}

}  // namespace plat

namespace plat {

// A cairo drawing on a page of our own PDF: drawn on a picture of the rectangle's pixels
// (inside the page and the clip) with its transparency, so what lies under it shows.
void DeviceContext::DrawPicture(int x, int y, int w, int h,
                                const std::function<void(cairo_t*)>& draw) {
  int x0 = std::max(0, x + org_x_), y0 = std::max(0, y + org_y_);
  int x1 = std::min(width_, x + org_x_ + w), y1 = std::min(height_, y + org_y_ + h);
  int clip[4];
  if (pdf_->clip(clip)) {
    x0 = std::max(x0, clip[0]), y0 = std::max(y0, clip[1]);
    x1 = std::min(x1, clip[2]), y1 = std::min(y1, clip[3]);
  }
  if (x1 <= x0 || y1 <= y0) return;
  // A whole 600 dpi page is 35 M dots (139 MB as ARGB): a larger drawing is drawn smaller.
  constexpr double kMaxPictureDots = 16e6;
  const double dots = static_cast<double>(x1 - x0) * (y1 - y0);
  const double scale = dots > kMaxPictureDots ? std::sqrt(kMaxPictureDots / dots) : 1.0;
  const int pw = std::max(1, static_cast<int>((x1 - x0) * scale));
  const int ph = std::max(1, static_cast<int>((y1 - y0) * scale));
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  cairo_t* cr = cairo_create(img);
  cairo_scale(cr, static_cast<double>(pw) / (x1 - x0), static_cast<double>(ph) / (y1 - y0));
  cairo_translate(cr, org_x_ - x0, org_y_ - y0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(img);
  pdf_->Image(x0, y0, x1 - x0, y1 - y0,
              reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(img)), pw, ph,
              cairo_image_surface_get_stride(img), true);
  cairo_surface_destroy(img);
}

}  // namespace plat

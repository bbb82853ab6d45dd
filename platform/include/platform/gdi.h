// The drawing layer that stands in for GDI: device contexts on cairo surfaces (page images in
// 1-bit, 8-bit grey or RGB, and PDF or PostScript pages), pens, brushes, the raster operations
// the back-ends use, and text through fontconfig and FreeType with the Windows Japanese faces
// mapped to the installed IPA / Noto CJK fonts.
//
// Coordinates are device pixels at the context's resolution, y down, as on a Windows device
// context in MM_TEXT. A vector context scales its pixels to points, so what it draws is
// resolution-independent but lands where the same drawing lands on an image of that
// resolution. Only what gdiout calls is here.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace plat {

using Rgb = uint32_t;  // 0x00RRGGBB
constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb MakeRgb(int r, int g, int b) {
  return static_cast<Rgb>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// kPdf: PDF pages written by this layer (text as fonts of the faces' outlines, shapes, pictures;
// a cairo drawing, DrawInto, as a picture at the page's resolution). kCairoPdf: PDF pages on
// cairo's own surface, for pages a cairo drawing fills whole, whose vectors it keeps.
enum class SurfaceKind { kMono, kGrey, kRgb, kPdf, kPostScript, kCairoPdf };

// GetDeviceCaps indexes, with the Windows numbers.
enum DeviceCap : int {
  kHorzRes = 8,
  kVertRes = 10,
  kBitsPixel = 12,
  kPlanes = 14,
  kNumColors = 24,
  kRasterCaps = 38,
  kLogPixelsX = 88,
  kLogPixelsY = 90,
  kPhysicalWidth = 110,
  kPhysicalHeight = 111,
  kPhysicalOffsetX = 112,
  kPhysicalOffsetY = 113,
};
// RASTERCAPS bits this layer offers: BITBLT, STRETCHBLT, DIBTODEV, STRETCHDIB.
constexpr int kRasterCapsBits = 0x1 | 0x800 | 0x200 | 0x2000;

enum class PenStyle { kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4, kNull = 5 };
struct Pen {
  PenStyle style = PenStyle::kSolid;
  int width = 1;  // pixels; 0 draws one pixel wide, as a cosmetic pen
  Rgb color = kBlack;
};
struct Brush {
  bool null = false;  // NULL_BRUSH: shapes are not filled
  Rgb color = kWhite;
};

// Raster operations of BitBlt / PatBlt, with the Windows codes.
enum Rop : uint32_t {
  kSrcCopy = 0xCC0020,
  kNotSrcCopy = 0x330008,
  kSrcAnd = 0x8800C6,
  kPatCopy = 0xF00021,
  kWhiteness = 0xFF0062,
  kBlackness = 0x000042,
  // Set source bits take the brush colour, clear bits leave the page (DSPDxax).
  kBrushWhereSet = 0xE20746,
};

// A 1-bit picture: rows top-down, `stride` bytes each, the first pixel in the high bit,
// 1 = set (ink). The engine's raster blocks have this layout.
struct MonoBits {
  const uint8_t* bits = nullptr;
  int width = 0, height = 0, stride = 0;
};

// A logical font. Heights are pixels of the cell (a negative height names the character
// height without internal leading, as in GDI); width 0 keeps the face's proportions.
struct LogFont {
  int height = 0;
  int width = 0;
  int escapement = 0;  // tenths of a degree, anticlockwise
  int weight = 400;    // 700 and above is bold
  bool italic = false;
  bool underline = false;
  // Shift-JIS face name ("ＭＳ 明朝"); a leading "@" names its vertical form, whose
  // double-byte characters lie turned a quarter anticlockwise (their vertical substitutes
  // where the face has them), so that text at escapement 2700 shows them upright.
  std::string face;
};

struct TextMetrics {
  int height = 0, ascent = 0, descent = 0, internal_leading = 0, ave_char_width = 0,
      max_char_width = 0;
};

// The installed family that stands for a face name (Shift-JIS or UTF-8): the Windows mincho
// faces map to IPAMincho, the gothic faces to IPAGothic (their proportional forms likewise);
// fontconfig falls back to Noto CJK when the IPA fonts are missing. An empty face is gothic.
std::string FontFamilyFor(std::string_view face);

// Where the bytes of a vector surface go; false stops the output (the context fails).
using ByteSink = std::function<bool(const unsigned char* data, size_t size)>;

class DrawRecorder;  // platform/draw_recorder.h
class GlyphCache;    // a 1-bit page's glyphs (gdi_text.cc)
class PdfPages;      // kPdf's own PDF writer (pdf_pages.h)

class DeviceContext {
 public:
  // An image page of width x height pixels at dpi_x x dpi_y, filled white. Null when cairo
  // cannot make it (size 0, too large or out of memory).
  static std::unique_ptr<DeviceContext> CreateImage(SurfaceKind kind, int width, int height,
                                                    int dpi_x, int dpi_y);
  // The next page of a series of image pages: dc's pixels cleared to white under a context as
  // CreateImage makes it, when dc has that kind, size and resolution (no new surface to
  // allocate and fault in); otherwise CreateImage's. dc is taken either way.
  static std::unique_ptr<DeviceContext> ReuseImage(std::unique_ptr<DeviceContext> dc,
                                                   SurfaceKind kind, int width, int height,
                                                   int dpi_x, int dpi_y);
  // A PDF or PostScript document whose pages are width x height pixels at dpi; its bytes go
  // to sink as cairo writes them. The first page is open; EndPage closes it, Finish ends the
  // document.
  static std::unique_ptr<DeviceContext> CreateVector(SurfaceKind kind, ByteSink sink, int width,
                                                     int height, int dpi_x, int dpi_y);
  // A page of width x height pixels at dpi whose drawing goes to recorder (not owned; a
  // metafile page) instead of pixels. Fonts and text metrics work as on any context.
  static std::unique_ptr<DeviceContext> CreateRecording(DrawRecorder* recorder, int width,
                                                        int height, int dpi_x, int dpi_y);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  SurfaceKind kind() const { return kind_; }
  bool vector() const {
    return kind_ == SurfaceKind::kPdf || kind_ == SurfaceKind::kPostScript ||
           kind_ == SurfaceKind::kCairoPdf;
  }
  // False once cairo reported an error or the sink refused bytes; nothing more is drawn.
  bool ok() const;
  int GetDeviceCaps(int index) const;

  void SelectPen(const Pen& pen) { pen_ = pen; }
  void SelectBrush(const Brush& brush) { brush_ = brush; }
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }
  Rgb text_color() const { return text_color_; }
  Rgb bk_color() const { return bk_color_; }
  bool bk_opaque() const { return bk_opaque_; }
  void SetTextColor(Rgb c) { text_color_ = c; }
  void SetBkColor(Rgb c) { bk_color_ = c; }
  void SetBkOpaque(bool opaque) { bk_opaque_ = opaque; }
  // Where the drawing's (0, 0) lies on the page, in pixels (SetViewportOrgEx): everything
  // drawn after it moves by that much.
  void SetViewportOrg(int x, int y);
  // Clip to a rectangle (right and bottom exclusive); an empty one clears the clip.
  void SetClipRect(int left, int top, int right, int bottom);

  void MoveTo(int x, int y);
  // Draws from the current position to (x, y) with the pen, end point excluded as in GDI.
  void LineTo(int x, int y);
  // Filled with the brush, framed with the pen; right and bottom exclusive.
  void Rectangle(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int corner_w, int corner_h);
  void Polygon(const int* xy, int points);
  // The rectangle filled with a colour, no frame.
  void FillRect(int left, int top, int right, int bottom, Rgb color);
  // PATCOPY (the brush), WHITENESS or BLACKNESS over the rectangle.
  void PatBlt(int x, int y, int w, int h, Rop rop);
  // A 1-bit picture stretched to dst_w x dst_h at (x, y). SRCCOPY: set bits in the text
  // colour, clear bits in the background colour; NOTSRCCOPY: the other way round; SRCAND:
  // set bits in the text colour, clear bits leave the page; kBrushWhereSet: set bits in the
  // brush colour, clear bits leave the page. On an image surface the bits are combined
  // pixel by pixel; on a vector surface the picture is a mask painted in the colour.
  void BlitMono(int x, int y, int dst_w, int dst_h, const MonoBits& src, Rop rop);

  // A colour picture (rows top-down, `stride` bytes each, 0x00RRGGBB pixels) stretched to
  // dst_w x dst_h at (x, y), as StretchDIBits with SRCCOPY: every dot of it covers the page.
  void StretchRgb(int x, int y, int dst_w, int dst_h, const uint32_t* pixels, int width,
                  int height, int stride);
  // Draws with the cairo context of the page, in device pixels (a metafile player), inside
  // the rectangle (x, y, w, h), which clips; the context's state is restored afterwards.
  void DrawInto(int x, int y, int w, int h, const std::function<void(cairo_t*)>& draw);

  // A 1-bit page copies the glyphs cairo drew once for each font (the same pixels, without
  // cairo's cost for each text); true: cairo draws every text itself, as the tests compare.
  void UseCairoGlyphs(bool on);
  void SelectFont(const LogFont& font);
  const LogFont& font() const { return font_; }
  // Shift-JIS text with its cell's top-left at (x, y) (TA_TOP | TA_LEFT), turned by the
  // font's escapement around that point. advances: one per character (a double-byte character
  // is one), in pixels; empty: the face's own advances. False when no face could be opened.
  bool TextOut(int x, int y, std::string_view sjis, const std::vector<int>& advances = {});
  // Characters of the font, each drawn as TextOut draws it alone at its own (x, y), in order:
  // a field's characters at the places its pitch gives them, in one call. code: the
  // Shift-JIS character (one byte, or lead << 8 | trail).
  struct PlacedChar {
    int x, y;
    uint32_t code;
  };
  void TextOutEach(const PlacedChar* chars, size_t n);
  TextMetrics GetTextMetrics();
  // Width of the text in the face's own advances, pixels.
  int TextExtent(std::string_view sjis);

  // Vector pages: the size of the page being started (before anything is drawn on it) and of
  // the pages after it. False for an image page or a size of 0.
  bool SetPageSize(int width, int height);
  // Vector pages: closes the page (the next drawing starts a new one). Image pages: nothing.
  bool EndPage();
  // Ends a vector document: every byte reaches the sink. False on any error on the way.
  bool Finish();

  // Image pages: rows of 1 bit (1 = not white, rows padded to 16 bits), of 8-bit grey, or the
  // surface itself (a 1-bit page's is A8, 0xFF ink and 0 paper; the others RGB24).
  std::vector<uint8_t> MonoRows(int* stride) const;
  // A 1-bit page's MonoRows, leaving the page white, so that ReuseImage need not clear it:
  // the page's last call before ReuseImage (nothing drawn after it counts).
  std::vector<uint8_t> TakeMonoRows(int* stride);
  std::vector<uint8_t> GreyRows() const;
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  DeviceContext() = default;
  void ApplyColor(Rgb c);
  void StrokeWithPen();
  void PixelBlit(int x, int y, int dst_w, int dst_h, const MonoBits& src, Rop rop);
  // One double-byte character of an "@" face at pen_x of the run; answers its advance.
  double VerticalGlyph(cairo_t* cr, struct _cairo_scaled_font* sf, const std::string& utf8,
                       uint32_t code, int advance, double pen_x, double cell, double ascent,
                       Rgb ink, const Rgb* background);
  // cr's path filled or stroked in the last colour ApplyColor set (kPdf: written as PDF).
  void FillPath(cairo_t* cr);
  void StrokePath(cairo_t* cr);
  // Glyphs in the text colour; sjis: each glyph's character code (kPdf's text search), or null.
  template <typename Glyph>
  void ShowGlyphs(cairo_t* cr, const Glyph* glyphs, int n, const uint32_t* sjis);
  // kPdf: a cairo drawing as a picture of the rectangle at the page's resolution.
  void DrawPicture(int x, int y, int w, int h, const std::function<void(cairo_t*)>& draw);
  void MaskBlit(int x, int y, int dst_w, int dst_h, const MonoBits& src, Rop rop);
  void RecordDrawing(int x, int y, int w, int h, const std::function<void(cairo_t*)>& draw);
  // The glyphs of a text (user space of the page's context) onto a 1-bit page, inside clip
  // (left, top, right, bottom in pixels), as ink or as paper.
  template <typename Glyph>
  void OwnGlyphs(struct _cairo_scaled_font* font, const Glyph* glyphs, size_t count,
                 const struct _cairo_matrix& to_page, const int clip[4], bool ink);
  void ClipPixels(int clip[4]);
  // TextOut of a font and characters the glyph cache knows (own: a 1-bit page's own glyph
  // copies); false (nothing drawn) otherwise.
  bool KnownText(int x, int y, std::string_view sjis, const std::vector<int>& advances, bool own);
  // An image page's context over its surface, cleared (blank: TakeMonoRows left it white).
  void StartImage(bool blank = false);
  // A 1-bit page: draw(cr) on an RGB24 copy of the rectangle (user space as the page's), put
  // back as ink wherever it is not white.
  template <typename Draw>
  void OnRgbCopy(int x, int y, int w, int h, const Draw& draw);

  DrawRecorder* rec_ = nullptr;
  SurfaceKind kind_ = SurfaceKind::kRgb;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<PdfPages> pdf_;  // kPdf: cr_ keeps the state, pdf_ takes what is painted
  Rgb paint_ = kBlack;             // ApplyColor's last colour
  bool sink_failed_ = false;
  bool finished_ = false;
  int width_ = 0, height_ = 0, dpi_x_ = 0, dpi_y_ = 0;
  Pen pen_;
  Brush brush_;
  Rgb text_color_ = kBlack, bk_color_ = kWhite;
  bool bk_opaque_ = false;
  int cur_x_ = 0, cur_y_ = 0;
  int org_x_ = 0, org_y_ = 0;
  LogFont font_;
  void* font_face_ = nullptr;  // cairo_font_face_t of font_, owned
  std::unique_ptr<GlyphCache> glyph_cache_;  // kept by ReuseImage for the next page
  bool cairo_glyphs_ = false;
  LogFont metrics_font_;  // GetTextMetrics' last font and answer
  TextMetrics metrics_;
  bool metrics_known_ = false;
  bool blank_ = false;  // TakeMonoRows left the page white
  friend bool SinkWrite(void*, const unsigned char*, unsigned int);
};

}  // namespace plat

// A PDF document written by the drawing layer itself, page by page, for the printer road:
// what a device context paints on a PDF page goes here as PDF operators, in device pixels.
//
// cairo's PDF surface records every drawing call of a page and analyses, subsets and writes
// it at the page's end; a form page of a few thousand one-character texts spends most of its
// time there. This writer appends each call's operators to the page's content as it comes
// and keeps nothing else of the page.
//
// Text goes out in the face's own TrueType outlines where the face has them: a subset of the
// font file (the glyphs used, their numbers kept) as a CID font, written at the document's
// end, which every renderer draws as it draws the face itself. A face that is bold or slanted
// by synthesis (its outlines are not the file's) or has no TrueType outlines goes out as
// Type 3 fonts whose glyphs are the outlines cairo's FreeType back-end gives, at 1000 units an
// em, 256 glyphs a font, each outline written once a document. Either way nothing depends on
// the host's fonts; widths and ToUnicode maps (for text search) close the document.
//
// The page's content is one Flate stream; the device context's pixels (y down) are mapped to
// points by one matrix at its start. Pictures are image XObjects, the same bytes written once
// a document. A clip is one q ... Q level, so that changing it restores the state under it.
#pragma once
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"

struct libdeflate_compressor;

namespace plat {

// The page's operators: a form page appends some 20,000 pieces of a few bytes each, which
// std::string's checks and calls would cost more than the bytes.
class OpText {
 public:
  OpText() { bytes_.resize(1 << 16); }
  void operator+=(char c) {
    if (size_ == bytes_.size()) Grow(1);
    bytes_[size_++] = c;
  }
  template <size_t N>
  void operator+=(const char (&s)[N]) {
    append(s, N - 1);
  }
  void operator+=(std::string_view s) { append(s.data(), s.size()); }
  __attribute__((always_inline)) void append(const char* p, size_t n) {
    std::memcpy(Room(n), p, n);
    size_ += n;
  }
  // Room for n more bytes at the end, to write in place; Commit counts those written.
  __attribute__((always_inline)) char* Room(size_t n) {
    if (bytes_.size() - size_ < n) Grow(n);
    return bytes_.data() + size_;
  }
  void Commit(size_t n) { size_ += n; }
  const char* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  void Grow(size_t n) { bytes_.resize(std::max(bytes_.size() * 2, size_ + n)); }
  std::vector<char> bytes_;
  size_t size_ = 0;
};

class PdfPages {
 public:
  // Pages of width x height pixels at dpi_x x dpi_y; bytes go to sink (not owned) as they are
  // made, the header at once.
  PdfPages(ByteSink* sink, int width, int height, int dpi_x, int dpi_y);
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  // False once the sink refused bytes or a stream could not be made.
  bool ok() const { return !failed_; }
  // The size of the page being drawn and of the pages after it.
  void SetPageSize(int width, int height);

  // cr's current path (user space of cr) filled (non-zero winding) or stroked with cr's line
  // width, dash, cap and join, in colour.
  void Fill(cairo_t* cr, Rgb colour);
  void Stroke(cairo_t* cr, Rgb colour);
  // The rectangle (right and bottom exclusive) filled as Fill fills cr's path of
  // cairo_rectangle, when the matrix to_device only moves by whole pixels; false otherwise
  // (nothing written).
  bool FillRect(int left, int top, int right, int bottom, const cairo_matrix_t& to_device,
                cairo_fill_rule_t rule, Rgb colour);
  // The clip of what follows, device pixels; an empty rectangle lifts it.
  void Clip(int left, int top, int right, int bottom);
  // The clip now (left, top, right, bottom); false when there is none.
  bool clip(int out[4]) const {
    for (int k = 0; k < 4; ++k) out[k] = clip_[k];
    return clip_on_;
  }
  // Glyphs of cr's scaled font at their positions in cr's user space. sjis: the character
  // code of each glyph (for the fonts' ToUnicode maps), or null.
  // synthetic: the face is made bold or slanted (its glyphs go out as outlines).
  void Glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int n, const uint32_t* sjis, Rgb colour,
              bool synthetic);
  // The same with the scaled font and the matrix of user space to the page given; origins:
  // for each glyph the matrix's x0 and y0 in place of to_device's (texts of one font and turn
  // at their own places), or null.
  void Glyphs(cairo_scaled_font_t* font, const cairo_matrix_t& to_device,
              const cairo_glyph_t* glyphs, int n, const uint32_t* sjis, Rgb colour,
              bool synthetic, const double* origins = nullptr);
  // A 1-bit picture as a mask over (x, y, w, h) device pixels: its set bits (its clear ones
  // when invert) painted in colour; multiply: painted as a multiply (SRCAND).
  void Mask(double x, double y, double w, double h, const MonoBits& src, bool invert, Rgb colour,
            bool multiply);
  // A colour picture over (x, y, w, h) device pixels: 0x00RRGGBB pixels, or with alpha
  // premultiplied ARGB (cairo's ARGB32), whose transparent dots leave the page.
  void Image(double x, double y, double w, double h, const uint32_t* pixels, int width,
             int height, int stride, bool alpha);

  // Whether anything was drawn on the page being drawn.
  bool drawn() const { return drawn_; }
  // Writes the page; the next drawing starts a new one.
  bool EndPage();
  // Writes the last page (when drawn, or when the document has none), the fonts and the
  // trailer. Nothing is written after it.
  bool Finish();

 private:
  struct GlyphEntry {
    int font = 0;  // index in fonts_
    uint16_t code = 0;
  };
  // A font of the document: Type 3 (codes of one byte) or a TrueType subset (cid: two-byte
  // codes, the glyph numbers).
  struct Type3Font {
    int object = 0;
    int page_mark = -1;  // the last page whose resources name it
    bool cid = false;
    cairo_scaled_font_t* source = nullptr;  // cid: the face whose tables are read (not owned)
    std::string base_name;
    std::vector<int> procs;  // the glyphs' objects, by code
    std::vector<int> widths;  // by code; cid: -1 for a glyph not used
    std::vector<uint32_t> unicode;  // 0: not known
    double bbox[4] = {0, 0, 0, 0};
  };
  struct Face {
    cairo_scaled_font_t* outlines = nullptr;  // the face at 1000 units, unhinted
    // By glyph index: font << 16 | code, plus 1 (0: not met yet); past kDirectGlyphs a map.
    std::vector<uint32_t> direct;
    std::unordered_map<unsigned long, GlyphEntry> glyphs;
    int last_font = -1;  // the font its new glyphs go to
    int cid_font = -1;   // its TrueType subset, when it has one
  };
  // The glyph indices of the CJK faces stay under 2^16.
  static constexpr unsigned long kDirectGlyphs = 1 << 16;
  struct ImageEntry {
    int object = 0;
    int page_mark = -1;
  };

  void Out(const char* data, size_t size);
  void Out(const std::string& s) { Out(s.data(), s.size()); }
  int NewObject();
  void BeginObject(int object);
  // A stream object of bytes, Flate-compressed (dict: the dictionary's other entries).
  void StreamObject(int object, const std::string& dict, const uint8_t* data, size_t size,
                    bool deflate);
  bool Deflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
  Face& FaceOf(cairo_font_face_t* face, bool synthetic);
  void WriteTrueType(const Type3Font& f, int index);
  GlyphEntry GlyphOf(Face& face, unsigned long index, uint32_t sjis);
  GlyphEntry NewGlyph(Face& face, unsigned long index, uint32_t sjis);
  GlyphEntry Remember(Face& face, unsigned long index, GlyphEntry entry);
  // Text operators go in one text object until something else is drawn; glyphs on one line
  // (the same text matrix but for where it starts) go in one TJ array.
  void CloseArray() {
    if (tj_string_) content_ += '>', tj_string_ = false;
    if (tj_open_) content_ += "]TJ\n", tj_open_ = false;
  }
  void EndText() {
    if (!in_text_) return;
    CloseArray();
    content_ += "ET\n";
    in_text_ = false;
    tj_line_ = false;
  }
  void UseFont(int font);
  int ImageObject(const std::string& dict, const std::string& bytes, const std::string* smask);
  void UseImage(ImageEntry& image);
  void SetFill(Rgb c);
  void SetStroke(Rgb c);
  void Path(cairo_t* cr, const cairo_matrix_t* to_device);
  // v as NumTo writes it, into the content; a page writes the same few numbers (a field's
  // pitch, a row's step) over and over, so the last texts are kept by value.
  void Num(double v);
  void Started() {
    drawn_ = true;
    EndText();
  }

  ByteSink* sink_;
  bool failed_ = false;
  bool finished_ = false;
  uint64_t offset_ = 0;
  std::vector<uint64_t> offsets_;  // by object number; [0] unused
  std::vector<int> pages_;         // page objects
  int pages_object_ = 0, info_object_ = 0, catalog_object_ = 0;
  int dpi_x_, dpi_y_;
  int width_, height_;  // the page being drawn, pixels

  OpText content_;  // the page's operators after its matrix
  bool drawn_ = false;
  bool clipped_ = false;
  bool clip_on_ = false;  // the clip, kept for the next page
  int clip_[4] = {0, 0, 0, 0};
  // The graphics state the content has set (known: valid), and the one under the clip's q.
  struct State {
    Rgb fill = kBlack, stroke = kBlack;
    double width = 1;
    std::string dash;  // "[] 0"
    int cap = 0, join = 0;
  } state_, outer_;
  std::string page_fonts_, page_images_;  // the page's resource entries
  bool page_multiply_ = false;
  bool in_text_ = false;
  int text_font_ = -1;  // the font Tf set (the graphics state's; -1 unknown)
  double text_size_ = 0;  // and its size, pixels an em
  // The last scaled font met (referenced, so the pointer stays its own) and what follows
  // from it: its face, its font matrix and that matrix's inverse.
  cairo_scaled_font_t* last_scaled_ = nullptr;
  Face* last_face_ = nullptr;
  cairo_matrix_t last_fm_{}, last_inv_{};
  // The last user-to-page matrix's linear part for that font, the font size it gives (0: not
  // known) and its text matrix.
  double last_m_[4] = {0, 0, 0, 0};
  double last_size_ = 0;
  double next_linear_[4] = {0, 0, 0, 0};
  // The last text matrix's first four numbers (the font's matrix over its size, so that
  // lines move by pixels: "0 -75 Td"), as written, and the inverse of that part.
  double last_linear_[4] = {0, 0, 0, 0};
  double linear_inverse_[4] = {0, 0, 0, 0};
  std::string linear_text_;
  struct NumSlot {
    uint64_t bits = 0;
    uint8_t size = 0;  // 0: empty
    char text[23];
  };
  NumSlot num_slots_[64];
  // The line of the text object: where its text matrix or the last Td set the line's start
  // (pixels, as the written numbers put it) and how far the text position has moved along
  // it (ems).
  bool tj_line_ = false, tj_open_ = false, tj_string_ = false;
  double tj_origin_[2] = {0, 0};
  double tj_x_ = 0;
  int multiply_object_ = 0;

  std::unordered_map<cairo_font_face_t*, Face> faces_;
  std::vector<Type3Font> fonts_;
  std::unordered_map<std::string, ImageEntry> images_;  // by dictionary and bytes' digest
  std::string last_dict_, last_bytes_;  // the last picture without a soft mask
  ImageEntry* last_image_ = nullptr;
  cairo_surface_t* scratch_surface_ = nullptr;
  cairo_t* scratch_ = nullptr;  // outlines are read through it
  libdeflate_compressor* deflate_ = nullptr;
  std::vector<uint8_t> packed_;
};

}  // namespace plat

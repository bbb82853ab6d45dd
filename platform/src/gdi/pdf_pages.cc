// The printer road's own PDF writer (pdf_pages.h): objects go to the sink as they are made,
// their offsets kept for the cross-reference table at the end.
#include "pdf_pages.h"

#include <cairo-ft.h>
#include <libdeflate.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sjis.h"

namespace plat {

namespace {

// v with at most `decimals` decimals, trailing zeros cut, and a space after it: every glyph
// of a page costs two of these.
template <typename Out>
void NumTo(Out& s, double v, int decimals = 3) {
  static const double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  static const long long kTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  // Past 1e12 a coordinate is garbage anyway; it is written as 0 rather than overflow.
  if (!(std::fabs(v) < 1e12)) v = 0;
  char buf[40];
  char* p = buf;
  // Whole numbers (most moves of a form's lines) without the fraction's steps.
  const auto whole = static_cast<long long>(v);
  if (static_cast<double>(whole) == v) {
    p = std::to_chars(p, buf + sizeof buf, whole).ptr;
    *p++ = ' ';
    s.append(buf, static_cast<size_t>(p - buf));
    return;
  }
  const double scaled = v * kScale[decimals];
  long long r = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  const bool negative = r < 0;
  if (negative) r = -r;
  const long long unit = decimals == 3 ? 1000 : kTen[decimals];
  const long long integral = r / unit;
  long long fraction = r % unit;
  int digits = decimals;
  while (digits > 0 && fraction % 10 == 0) fraction /= 10, --digits;
  // A value that rounds to 0 is "0", without a sign.
  if (negative && (integral != 0 || digits > 0)) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, integral).ptr;
  if (digits > 0) {
    *p = '.';
    for (int i = digits; i > 0; --i) p[i] = static_cast<char>('0' + fraction % 10), fraction /= 10;
    p += digits + 1;
  }
  *p++ = ' ';
  s.append(buf, static_cast<size_t>(p - buf));
}

// The nearest whole number (halves away from zero), without a call into libm; a value past
// 2^62 (garbage) is 0.
inline double Rounded(double v) {
  if (!(std::fabs(v) < 4.6e18)) return 0;
  return static_cast<double>(static_cast<long long>(v < 0 ? v - 0.5 : v + 0.5));
}

template <typename Out>
void IntTo(Out& s, long long v) {
  char buf[24];
  s.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// The Unicode scalar of one Shift-JIS character code (one byte, or lead << 8 | trail); 0 when
// it has none.
uint32_t UnicodeOf(uint32_t sjis) {
  if (sjis == 0) return 0;
  std::string bytes;
  if (sjis > 0xFF) bytes += static_cast<char>(sjis >> 8);
  bytes += static_cast<char>(sjis & 0xFF);
  const std::string u = SjisToUtf8(bytes);
  if (u.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(u.data());
  if (p[0] < 0x80) return p[0];
  if ((p[0] & 0xE0) == 0xC0 && u.size() >= 2) return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  if ((p[0] & 0xF0) == 0xE0 && u.size() >= 3)
    return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  if ((p[0] & 0xF8) == 0xF0 && u.size() >= 4)
    return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
  return 0;
}

template <typename Out>
void HexTo(Out& s, unsigned v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) s += kHex[(v >> (4 * i)) & 0xF];
}

// A name as PDF writes it: letters, digits and a few marks; the rest left out.
std::string PdfName(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '_' || *p == '+')
      out += *p;
  return out.empty() ? "Font" : out;
}

// The operators of a cairo path into out; point(x, y) writes each point.
template <typename Out, typename Point>
void PathOperators(const cairo_path_t* path, Out& out, const Point& point) {
  if (path->status != CAIRO_STATUS_SUCCESS) return;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    const int points = d->header.type == CAIRO_PATH_CURVE_TO   ? 3
                       : d->header.type == CAIRO_PATH_CLOSE_PATH ? 0
                                                                 : 1;
    for (int k = 1; k <= points; ++k) point(d[k].point.x, d[k].point.y);
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: out += "m\n"; break;
      case CAIRO_PATH_LINE_TO: out += "l\n"; break;
      case CAIRO_PATH_CURVE_TO: out += "c\n"; break;
      case CAIRO_PATH_CLOSE_PATH: out += "h\n"; break;
    }
  }
}

// The ToUnicode map of the known codes (digits: hex digits a code), a hundred codes a block
// as CMaps allow.
std::string ToUnicodeCMap(const std::vector<uint32_t>& unicode, const std::vector<int>& known,
                          int digits) {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
  cmap += digits == 4 ? "<0000><FFFF>\n" : "<00><FF>\n";
  cmap += "endcodespacerange\n";
  for (size_t at = 0; at < known.size(); at += 100) {
    const size_t end = std::min(known.size(), at + 100);
    IntTo(cmap, static_cast<long long>(end - at));
    cmap += " beginbfchar\n";
    for (size_t k = at; k < end; ++k) {
      cmap += '<';
      HexTo(cmap, known[k], digits);
      cmap += "><";
      uint32_t u = unicode[known[k]];
      if (u > 0xFFFF) {
        u -= 0x10000;
        HexTo(cmap, 0xD800 + (u >> 10), 4);
        HexTo(cmap, 0xDC00 + (u & 0x3FF), 4);
      } else {
        HexTo(cmap, u, 4);
      }
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  return cmap;
}

// Two independent 64-bit digests of the bytes: a picture met again is the same picture.
std::string DigestOf(const std::string& bytes) {
  uint64_t fnv = 1469598103934665603ull;
  for (unsigned char c : bytes) fnv = (fnv ^ c) * 1099511628211ull;
  const uint64_t h = std::hash<std::string>{}(bytes);
  std::string d(16, '\0');
  std::memcpy(d.data(), &fnv, 8);
  std::memcpy(d.data() + 8, &h, 8);
  return d;
}

}  // namespace

PdfPages::PdfPages(ByteSink* sink, int width, int height, int dpi_x, int dpi_y)
    : sink_(sink), dpi_x_(dpi_x), dpi_y_(dpi_y), width_(width), height_(height) {
  offsets_.push_back(0);
  catalog_object_ = NewObject();
  pages_object_ = NewObject();
  info_object_ = NewObject();
  // The binary comment marks the file as binary for any transport that would guess.
  static const char kHeader[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  Out(kHeader, sizeof kHeader - 1);
}

PdfPages::~PdfPages() {
  if (last_scaled_) cairo_scaled_font_destroy(last_scaled_);
  for (auto& [key, face] : faces_)
    if (face.outlines) cairo_scaled_font_destroy(face.outlines);
  if (scratch_) cairo_destroy(scratch_);
  if (scratch_surface_) cairo_surface_destroy(scratch_surface_);
  if (deflate_) libdeflate_free_compressor(deflate_);
}

void PdfPages::Out(const char* data, size_t size) {
  if (failed_ || finished_) return;
  if (!sink_ || !*sink_ || !(*sink_)(reinterpret_cast<const unsigned char*>(data), size)) {
    failed_ = true;
    return;
  }
  offset_ += size;
}

int PdfPages::NewObject() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size() - 1);
}

void PdfPages::BeginObject(int object) {
  offsets_[object] = offset_;
  std::string head;
  IntTo(head, object);
  head += " 0 obj\n";
  Out(head);
}

bool PdfPages::Deflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  // The fastest level: a form page's operators compress about as well at level 1 as at 6,
  // in a quarter of the time.
  if (!deflate_) deflate_ = libdeflate_alloc_compressor(1);
  if (!deflate_) return false;
  out->resize(libdeflate_zlib_compress_bound(deflate_, size));
  const size_t n = libdeflate_zlib_compress(deflate_, data, size, out->data(), out->size());
  if (n == 0) return false;
  out->resize(n);
  return true;
}

void PdfPages::StreamObject(int object, const std::string& dict, const uint8_t* data,
                            size_t size, bool deflate) {
  if (deflate && !Deflate(data, size, &packed_)) {
    failed_ = true;
    return;
  }
  const uint8_t* body = deflate ? packed_.data() : data;
  const size_t length = deflate ? packed_.size() : size;
  BeginObject(object);
  std::string head = "<<";
  head += dict;
  head += deflate ? "/Filter/FlateDecode/Length " : "/Length ";
  IntTo(head, static_cast<long long>(length));
  head += ">>\nstream\n";
  Out(head);
  Out(reinterpret_cast<const char*>(body), length);
  static const char kTail[] = "\nendstream\nendobj\n";
  Out(kTail, sizeof kTail - 1);
}

void PdfPages::SetPageSize(int width, int height) {
  if (width > 0 && height > 0) width_ = width, height_ = height;
}

void PdfPages::Num(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  NumSlot& slot = num_slots_[(bits * 0x9E3779B97F4A7C15ull) >> 58];
  if (slot.size && slot.bits == bits) {
    // The whole slot in one fixed move; only its text counts.
    std::memcpy(content_.Room(sizeof slot.text), slot.text, sizeof slot.text);
    return content_.Commit(slot.size);
  }
  const size_t at = content_.size();
  NumTo(content_, v);
  const size_t size = content_.size() - at;
  if (size > sizeof slot.text) return;
  slot.bits = bits, slot.size = static_cast<uint8_t>(size);
  std::memcpy(slot.text, content_.data() + at, size);
}

void PdfPages::SetFill(Rgb c) {
  if (state_.fill == c) return;
  state_.fill = c;
  Num((c >> 16 & 0xFF) / 255.0), Num((c >> 8 & 0xFF) / 255.0), Num((c & 0xFF) / 255.0);
  content_ += "rg\n";
}

void PdfPages::SetStroke(Rgb c) {
  if (state_.stroke == c) return;
  state_.stroke = c;
  Num((c >> 16 & 0xFF) / 255.0), Num((c >> 8 & 0xFF) / 255.0), Num((c & 0xFF) / 255.0);
  content_ += "RG\n";
}

void PdfPages::Path(cairo_t* cr, const cairo_matrix_t* to_device) {
  cairo_path_t* path = cairo_copy_path(cr);
  PathOperators(path, content_, [&](double x, double y) {
    if (to_device) cairo_matrix_transform_point(to_device, &x, &y);
    Num(x), Num(y);
  });
  cairo_path_destroy(path);
}

void PdfPages::Fill(cairo_t* cr, Rgb colour) {
  if (failed_) return;
  Started();
  SetFill(colour);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  Path(cr, &m);
  content_ += cairo_get_fill_rule(cr) == CAIRO_FILL_RULE_EVEN_ODD ? "f*\n" : "f\n";
}

bool PdfPages::FillRect(int left, int top, int right, int bottom, const cairo_matrix_t& m,
                        cairo_fill_rule_t rule, Rgb colour) {
  // cairo keeps a path in 24.8 fixed point: whole pixels well inside it come back as they went.
  constexpr double kExact = 1 << 22;
  const double x0 = left + m.x0, y0 = top + m.y0, x1 = right + m.x0, y1 = bottom + m.y0;
  if (!(m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == Rounded(m.x0) &&
        m.y0 == Rounded(m.y0) && std::fabs(x0) < kExact && std::fabs(y0) < kExact &&
        std::fabs(x1) < kExact && std::fabs(y1) < kExact))
    return false;
  if (failed_) return true;
  Started();
  SetFill(colour);
  // What cairo_copy_path gives of cairo_rectangle: four corners, the close and its move.
  Num(x0), Num(y0), content_ += "m\n";
  Num(x1), Num(y0), content_ += "l\n";
  Num(x1), Num(y1), content_ += "l\n";
  Num(x0), Num(y1), content_ += "l\nh\n";
  Num(x0), Num(y0), content_ += "m\n";
  content_ += rule == CAIRO_FILL_RULE_EVEN_ODD ? "f*\n" : "f\n";
  return true;
}

void PdfPages::Stroke(cairo_t* cr, Rgb colour) {
  if (failed_) return;
  Started();
  SetStroke(colour);
  const double width = cairo_get_line_width(cr);
  if (state_.width != width) {
    state_.width = width;
    Num(width);
    content_ += "w\n";
  }
  std::string dash = "[";
  const int n = cairo_get_dash_count(cr);
  double offset = 0;
  if (n > 0) {
    std::vector<double> runs(n);
    cairo_get_dash(cr, runs.data(), &offset);
    for (double r : runs) NumTo(dash, r);
  }
  dash += "] ";
  NumTo(dash, offset);
  if (state_.dash != dash) {
    state_.dash = dash;
    content_ += dash;
    content_ += "d\n";
  }
  const int cap = cairo_get_line_cap(cr) == CAIRO_LINE_CAP_ROUND    ? 1
                  : cairo_get_line_cap(cr) == CAIRO_LINE_CAP_SQUARE ? 2
                                                                    : 0;
  const int join = cairo_get_line_join(cr) == CAIRO_LINE_JOIN_ROUND   ? 1
                   : cairo_get_line_join(cr) == CAIRO_LINE_JOIN_BEVEL ? 2
                                                                      : 0;
  if (state_.cap != cap) state_.cap = cap, IntTo(content_, cap), content_ += " J\n";
  if (state_.join != join) state_.join = join, IntTo(content_, join), content_ += " j\n";
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0) {
    // Only moved: the pen's width and dashes are the same in device pixels.
    Path(cr, &m);
    content_ += "S\n";
    return;
  }
  content_ += "q ";
  Num(m.xx), Num(m.yx), Num(m.xy), Num(m.yy), Num(m.x0), Num(m.y0);
  content_ += "cm\n";
  Path(cr, nullptr);
  content_ += "S\nQ\n";
}

void PdfPages::Clip(int left, int top, int right, int bottom) {
  if (failed_) return;
  EndText();
  if (clipped_) {
    content_ += "Q\n";
    state_ = outer_;
    clipped_ = false;
    text_font_ = -1;
  }
  clip_on_ = right > left && bottom > top;
  if (!clip_on_) return;
  clip_[0] = left, clip_[1] = top, clip_[2] = right, clip_[3] = bottom;
  outer_ = state_;
  content_ += "q ";
  IntTo(content_, left), content_ += ' ';
  IntTo(content_, top), content_ += ' ';
  IntTo(content_, right - left), content_ += ' ';
  IntTo(content_, bottom - top);
  content_ += " re W n\n";
  clipped_ = true;
}

PdfPages::Face& PdfPages::FaceOf(cairo_font_face_t* font_face, bool synthetic) {
  auto it = faces_.find(font_face);
  if (it != faces_.end()) return it->second;
  Face& face = faces_[font_face];
  // The outlines at 1000 units an em, unhinted: the glyph space of the Type 3 fonts.
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, 1000, 1000);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(font_face, &size, &identity, fo);
  cairo_font_options_destroy(fo);
  if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(sf);
    return face;
  }
  face.outlines = sf;
  // A face of TrueType outlines drawn as its file has them goes out as a subset of the file.
  FT_Face ft = synthetic ? nullptr : cairo_ft_scaled_font_lock_face(sf);
  if (ft) {
    FT_ULong glyf = 0, loca = 0;
    if (FT_IS_SFNT(ft) && ft->num_glyphs > 0 && ft->num_glyphs < 65535 &&
        FT_Load_Sfnt_Table(ft, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &glyf) == 0 &&
        FT_Load_Sfnt_Table(ft, FT_MAKE_TAG('l', 'o', 'c', 'a'), 0, nullptr, &loca) == 0 &&
        glyf > 0 && loca > 0) {
      Type3Font f;
      f.object = NewObject();
      f.cid = true;
      f.source = sf;
      f.base_name = PdfName(FT_Get_Postscript_Name(ft));
      f.widths.assign(ft->num_glyphs, -1);
      f.unicode.assign(ft->num_glyphs, 0);
      fonts_.push_back(std::move(f));
      face.cid_font = static_cast<int>(fonts_.size() - 1);
    }
    cairo_ft_scaled_font_unlock_face(sf);
  }
  if (!scratch_) {
    scratch_surface_ = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    scratch_ = cairo_create(scratch_surface_);
  }
  return face;
}

PdfPages::GlyphEntry PdfPages::GlyphOf(Face& face, unsigned long index, uint32_t sjis) {
  GlyphEntry e;
  uint32_t packed = 0;
  if (index < kDirectGlyphs) {
    if (index < face.direct.size()) packed = face.direct[index];
  } else {
    auto known = face.glyphs.find(index);
    if (known != face.glyphs.end()) packed = (known->second.font << 16 | known->second.code) + 1;
  }
  if (!packed) return NewGlyph(face, index, sjis);
  e.font = static_cast<int>((packed - 1) >> 16), e.code = static_cast<uint16_t>((packed - 1) & 0xFFFF);
  // A glyph first met without its character (the second glyph of a character) learns it.
  if (sjis) {
    Type3Font& f = fonts_[e.font];
    if (!f.unicode[e.code]) f.unicode[e.code] = UnicodeOf(sjis);
  }
  return e;
}

PdfPages::GlyphEntry PdfPages::NewGlyph(Face& face, unsigned long index, uint32_t sjis) {
  if (face.cid_font >= 0) {
    Type3Font& f = fonts_[face.cid_font];
    // A glyph number past the file's is its missing glyph.
    const unsigned long gid = index < f.widths.size() ? index : 0;
    cairo_glyph_t g{gid, 0, 0};
    cairo_text_extents_t te;
    cairo_scaled_font_glyph_extents(face.outlines, &g, 1, &te);
    f.widths[gid] = static_cast<int>(std::lround(te.x_advance));
    if (!f.unicode[gid]) f.unicode[gid] = UnicodeOf(sjis);
    GlyphEntry entry{face.cid_font, static_cast<uint16_t>(gid)};
    return Remember(face, index, entry);
  }
  if (face.last_font < 0 || fonts_[face.last_font].procs.size() >= 256) {
    Type3Font f;
    f.object = NewObject();
    FT_Face ft = cairo_ft_scaled_font_lock_face(face.outlines);
    f.base_name = PdfName(ft ? FT_Get_Postscript_Name(ft) : nullptr);
    if (ft) cairo_ft_scaled_font_unlock_face(face.outlines);
    fonts_.push_back(std::move(f));
    face.last_font = static_cast<int>(fonts_.size() - 1);
  }
  Type3Font& f = fonts_[face.last_font];
  cairo_glyph_t g{index, 0, 0};
  cairo_text_extents_t te;
  cairo_scaled_font_glyph_extents(face.outlines, &g, 1, &te);
  const int width = static_cast<int>(std::lround(te.x_advance));
  // The outline, y turned up as glyph space has it.
  cairo_set_scaled_font(scratch_, face.outlines);
  cairo_new_path(scratch_);
  cairo_glyph_path(scratch_, &g, 1);
  cairo_path_t* path = cairo_copy_path(scratch_);
  cairo_new_path(scratch_);
  std::string ops;
  double box[4] = {0, 0, 0, 0};
  bool any = false;
  PathOperators(path, ops, [&](double x, double down) {
    const double y = -down;
    if (!any || x < box[0]) box[0] = x;
    if (!any || y < box[1]) box[1] = y;
    if (!any || x > box[2]) box[2] = x;
    if (!any || y > box[3]) box[3] = y;
    any = true;
    NumTo(ops, x, 1), NumTo(ops, y, 1);
  });
  cairo_path_destroy(path);
  std::string proc;
  IntTo(proc, width);
  proc += " 0 ";
  for (int k = 0; k < 4; ++k)
    NumTo(proc, k < 2 ? std::floor(box[k]) : std::ceil(box[k]), 0);
  proc += "d1\n";
  if (any) proc += ops + "f\n";
  const int object = NewObject();
  StreamObject(object, "", reinterpret_cast<const uint8_t*>(proc.data()), proc.size(), true);
  if (any) {
    if (f.procs.empty() || box[0] < f.bbox[0]) f.bbox[0] = box[0];
    if (f.procs.empty() || box[1] < f.bbox[1]) f.bbox[1] = box[1];
    if (f.procs.empty() || box[2] > f.bbox[2]) f.bbox[2] = box[2];
    if (f.procs.empty() || box[3] > f.bbox[3]) f.bbox[3] = box[3];
  }
  GlyphEntry entry{face.last_font, static_cast<uint16_t>(f.procs.size())};
  f.procs.push_back(object);
  f.widths.push_back(width);
  f.unicode.push_back(UnicodeOf(sjis));
  return Remember(face, index, entry);
}

PdfPages::GlyphEntry PdfPages::Remember(Face& face, unsigned long index, GlyphEntry entry) {
  const uint32_t packed = (static_cast<uint32_t>(entry.font) << 16 | entry.code) + 1;
  if (index < kDirectGlyphs) {
    if (index >= face.direct.size()) face.direct.resize(index + 1, 0);
    face.direct[index] = packed;
  } else {
    face.glyphs.emplace(index, entry);
  }
  return entry;
}

void PdfPages::UseFont(int font) {
  Type3Font& f = fonts_[font];
  const int page = static_cast<int>(pages_.size());
  if (f.page_mark == page) return;
  f.page_mark = page;
  page_fonts_ += "/F";
  IntTo(page_fonts_, font);
  page_fonts_ += ' ';
  IntTo(page_fonts_, f.object);
  page_fonts_ += " 0 R";
}

void PdfPages::Glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int n, const uint32_t* sjis,
                      Rgb colour, bool synthetic) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  Glyphs(cairo_get_scaled_font(cr), m, glyphs, n, sjis, colour, synthetic);
}

void PdfPages::Glyphs(cairo_scaled_font_t* sf, const cairo_matrix_t& m,
                      const cairo_glyph_t* glyphs, int n, const uint32_t* sjis, Rgb colour,
                      bool synthetic, const double* origins) {
  if (failed_ || n <= 0) return;
  if (sf != last_scaled_) {
    if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) return;
    Face& face = FaceOf(cairo_scaled_font_get_font_face(sf), synthetic);
    if (!face.outlines) return;
    cairo_matrix_t fm, inv;
    cairo_scaled_font_get_font_matrix(sf, &fm);
    inv = fm;
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
    cairo_scaled_font_reference(sf);
    if (last_scaled_) cairo_scaled_font_destroy(last_scaled_);
    last_scaled_ = sf, last_face_ = &face, last_fm_ = fm, last_inv_ = inv, last_size_ = 0;
  }
  Face& face = *last_face_;
  // Text space is an em, y up; the font matrix takes an em to user space (y down), m user
  // space to the page's pixels. The texts of a page come in a few sizes and turns: what the
  // last one's matrix gave is kept.
  const double m_linear[4] = {m.xx, m.yx, m.xy, m.yy};
  if (std::memcmp(m_linear, last_m_, sizeof m_linear) != 0 || !last_size_) {
    cairo_matrix_t a;
    cairo_matrix_multiply(&a, &last_fm_, &m);
    // The em's height on the page is the font size; the text matrix keeps the rest.
    // Rounded as Tf writes it, so that the positions below are the ones the file gives.
    last_size_ = Rounded(std::hypot(a.xy, a.yy) * 1000) / 1000;
    if (!(last_size_ > 1e-9 && last_size_ < 1e9)) return (void)(last_size_ = 0);
    next_linear_[0] = a.xx / last_size_, next_linear_[1] = a.yx / last_size_;
    next_linear_[2] = -a.xy / last_size_, next_linear_[3] = -a.yy / last_size_;
    std::memcpy(last_m_, m_linear, sizeof m_linear);
  }
  const double size = last_size_;
  drawn_ = true;
  if (!in_text_) content_ += "BT\n", in_text_ = true, tj_line_ = false;
  const double* linear = next_linear_;
  if (std::memcmp(linear, last_linear_, sizeof last_linear_) != 0 || linear_text_.empty()) {
    const double det = linear[0] * linear[3] - linear[1] * linear[2];
    if (!(std::fabs(det) > 1e-12)) return;
    std::memcpy(last_linear_, linear, sizeof last_linear_);
    linear_inverse_[0] = linear[3] / det, linear_inverse_[1] = -linear[1] / det;
    linear_inverse_[2] = -linear[2] / det, linear_inverse_[3] = linear[0] / det;
    linear_text_.clear();
    for (int k = 0; k < 4; ++k) NumTo(linear_text_, linear[k], 6);
    CloseArray();
    tj_line_ = false;
  }
  if (colour != state_.fill) {
    CloseArray();
    SetFill(colour);
  }
  for (int i = 0; i < n; ++i) {
    // A glyph met before with its character known: straight from the table.
    const unsigned long index = glyphs[i].index;
    const uint32_t packed = index < face.direct.size() ? face.direct[index] : 0;
    GlyphEntry e;
    if (packed && (!sjis || fonts_[(packed - 1) >> 16].unicode[(packed - 1) & 0xFFFF])) {
      e.font = static_cast<int>((packed - 1) >> 16), e.code = static_cast<uint16_t>((packed - 1) & 0xFFFF);
    } else {
      e = GlyphOf(face, index, sjis ? sjis[i] : 0);
    }
    if (failed_) return;
    const double x0 = origins ? origins[2 * i] : m.x0, y0 = origins ? origins[2 * i + 1] : m.y0;
    const double dx = m.xx * glyphs[i].x + m.xy * glyphs[i].y + x0;
    const double dy = m.yx * glyphs[i].x + m.yy * glyphs[i].y + y0;
    // The glyph's place from the line's start in text space: off the line (v) it starts a
    // new line, along it (u, in ems) a TJ number moves to it.
    const double px = dx - tj_origin_[0], py = dy - tj_origin_[1];
    const double tu = linear_inverse_[0] * px + linear_inverse_[2] * py;
    const double tv = linear_inverse_[1] * px + linear_inverse_[3] * py;
    double u = tu / size;
    // The line's start is where its rounded numbers put it, up to half a thousandth of a
    // pixel from the glyph's own place: within a thousandth the glyph is on the line.
    const bool on_line = tj_line_ && size == text_size_ && std::fabs(tv) < 1e-3;
    if (e.font != text_font_ || size != text_size_) {
      CloseArray();
      text_font_ = e.font, text_size_ = size;
      UseFont(e.font);
      content_ += "/F";
      IntTo(content_, e.font);
      content_ += ' ';
      Num(size);
      content_ += "Tf\n";
    }
    if (!on_line) {
      CloseArray();
      if (tj_line_) {
        // The next line from this one's start, in text space: a form's columns and rows
        // move by whole pixels. The start kept is where the written numbers put it.
        const double rx = Rounded(tu * 1000) / 1000, ry = Rounded(tv * 1000) / 1000;
        Num(rx), Num(ry);
        content_ += "Td\n";
        tj_origin_[0] += linear[0] * rx + linear[2] * ry;
        tj_origin_[1] += linear[1] * rx + linear[3] * ry;
      } else {
        const double rx = Rounded(dx * 1000) / 1000, ry = Rounded(dy * 1000) / 1000;
        content_ += linear_text_;
        Num(rx), Num(ry);
        content_ += "Tm\n";
        tj_origin_[0] = rx, tj_origin_[1] = ry;
        tj_line_ = true;
      }
      tj_x_ = 0;
      const double qx = dx - tj_origin_[0], qy = dy - tj_origin_[1];
      u = (linear_inverse_[0] * qx + linear_inverse_[2] * qy) / size;
    }
    if (!tj_open_) content_ += '[', tj_open_ = true;
    // The gap to this glyph in thousandths of an em (a TJ number moves left); the position
    // kept is the one the rounded number gives, so rounding never adds up along a line.
    const double adjust = Rounded((tj_x_ - u) * 10000) / 10;
    if (adjust != 0) {
      if (tj_string_) content_ += '>', tj_string_ = false;
      Num(adjust);
      tj_x_ -= adjust / 1000;
    }
    if (!tj_string_) content_ += '<', tj_string_ = true;
    const Type3Font& f = fonts_[e.font];
    static const char kHex[] = "0123456789ABCDEF";
    char* hex = content_.Room(4);
    if (f.cid) *hex++ = kHex[e.code >> 12 & 0xF], *hex++ = kHex[e.code >> 8 & 0xF];
    hex[0] = kHex[e.code >> 4 & 0xF], hex[1] = kHex[e.code & 0xF];
    content_.Commit(f.cid ? 4 : 2);
    tj_x_ += f.widths[e.code] / 1000.0;
  }
}

int PdfPages::ImageObject(const std::string& dict, const std::string& bytes,
                          const std::string* smask) {
  // A pattern's tile comes many times in a row: the last one is kept as it was.
  ImageEntry* known = nullptr;
  if (smask == nullptr && last_image_ && dict == last_dict_ && bytes == last_bytes_)
    known = last_image_;
  if (!known) {
    std::string key = dict;
    key += '\0';
    key += DigestOf(bytes);
    if (smask) key += DigestOf(*smask);
    known = &images_[key];
  }
  ImageEntry& entry = *known;
  if (!entry.object) {
    std::string full = dict;
    if (smask) {
      const int mask = NewObject();
      std::string mask_dict = dict.substr(0, dict.find("/ColorSpace"));
      mask_dict += "/ColorSpace/DeviceGray/BitsPerComponent 8";
      StreamObject(mask, mask_dict, reinterpret_cast<const uint8_t*>(smask->data()),
                   smask->size(), true);
      full += "/SMask ";
      IntTo(full, mask);
      full += " 0 R";
    }
    entry.object = NewObject();
    StreamObject(entry.object, full, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                 true);
  }
  const int page = static_cast<int>(pages_.size());
  if (entry.page_mark != page) {
    entry.page_mark = page;
    page_images_ += "/I";
    IntTo(page_images_, entry.object);
    page_images_ += ' ';
    IntTo(page_images_, entry.object);
    page_images_ += " 0 R";
  }
  if (!smask && last_image_ != &entry) last_dict_ = dict, last_bytes_ = bytes, last_image_ = &entry;
  return entry.object;
}

void PdfPages::Mask(double x, double y, double w, double h, const MonoBits& src, bool invert,
                    Rgb colour, bool multiply) {
  if (failed_ || w <= 0 || h <= 0 || src.width <= 0 || src.height <= 0) return;
  const size_t row = (static_cast<size_t>(src.width) + 7) / 8;
  std::string bytes(row * src.height, '\0');
  for (int r = 0; r < src.height; ++r)
    std::memcpy(&bytes[r * row], src.bits + static_cast<size_t>(r) * src.stride, row);
  std::string dict = "/Type/XObject/Subtype/Image/Width ";
  IntTo(dict, src.width);
  dict += "/Height ";
  IntTo(dict, src.height);
  // A mask paints where its sample is 0 unless decoded the other way: a set bit is ink.
  dict += invert ? "/ImageMask true/Decode[0 1]" : "/ImageMask true/Decode[1 0]";
  const int object = ImageObject(dict, bytes, nullptr);
  if (failed_) return;
  Started();
  SetFill(colour);
  content_ += "q ";
  if (multiply) {
    if (!multiply_object_) {
      multiply_object_ = NewObject();
      BeginObject(multiply_object_);
      Out("<</Type/ExtGState/BM/Multiply>>\nendobj\n");
    }
    page_multiply_ = true;
    content_ += "/Gm gs ";
  }
  Num(w), content_ += "0 0 ", Num(-h), Num(x), Num(y + h);
  content_ += "cm /I";
  IntTo(content_, object);
  content_ += " Do Q\n";
}

void PdfPages::Image(double x, double y, double w, double h, const uint32_t* pixels, int width,
                     int height, int stride, bool alpha) {
  if (failed_ || w <= 0 || h <= 0 || width <= 0 || height <= 0 || !pixels) return;
  const size_t count = static_cast<size_t>(width) * height;
  std::string rgb(count * 3, '\0'), a;
  if (alpha) a.assign(count, '\0');
  bool opaque = true, empty = true;
  for (int r = 0; r < height; ++r) {
    const auto* p = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                      static_cast<size_t>(r) * stride);
    char* out = &rgb[static_cast<size_t>(r) * width * 3];
    for (int c = 0; c < width; ++c) {
      uint32_t v = p[c];
      unsigned al = alpha ? v >> 24 : 255;
      if (alpha) {
        a[static_cast<size_t>(r) * width + c] = static_cast<char>(al);
        if (al != 255) opaque = false;
        if (al != 0) empty = false;
        // Premultiplied: the colour is the dot's over its alpha.
        if (al != 0 && al != 255) {
          auto un = [al](unsigned ch) { return std::min(255u, (ch * 255 + al / 2) / al); };
          v = un(v >> 16 & 0xFF) << 16 | un(v >> 8 & 0xFF) << 8 | un(v & 0xFF);
        }
      }
      out[3 * c] = static_cast<char>(v >> 16 & 0xFF);
      out[3 * c + 1] = static_cast<char>(v >> 8 & 0xFF);
      out[3 * c + 2] = static_cast<char>(v & 0xFF);
    }
  }
  if (alpha && empty) return;
  std::string dict = "/Type/XObject/Subtype/Image/Width ";
  IntTo(dict, width);
  dict += "/Height ";
  IntTo(dict, height);
  dict += "/ColorSpace/DeviceRGB/BitsPerComponent 8";
  const int object = ImageObject(dict, rgb, alpha && !opaque ? &a : nullptr);
  if (failed_) return;
  Started();
  content_ += "q ";
  Num(w), content_ += "0 0 ", Num(-h), Num(x), Num(y + h);
  content_ += "cm /I";
  IntTo(content_, object);
  content_ += " Do Q\n";
}

bool PdfPages::EndPage() {
  if (failed_ || finished_) return false;
  EndText();
  if (clipped_) content_ += "Q\n";
  // Pixels, y down, to points, y up.
  std::string stream;
  stream.reserve(content_.size() + 64);
  NumTo(stream, 72.0 / dpi_x_, 6);
  stream += "0 0 ";
  NumTo(stream, -72.0 / dpi_y_, 6);
  stream += "0 ";
  NumTo(stream, height_ * 72.0 / dpi_y_, 4);
  stream += "cm\n";
  stream.append(content_.data(), content_.size());
  // The page's operators go as they are (about 21 KB a form page): deflating them cost the
  // road more than placing the page's texts. What comes once a document (fonts, pictures,
  // glyph procedures) stays compressed.
  const int contents = NewObject();
  StreamObject(contents, "", reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), false);
  const int page = NewObject();
  BeginObject(page);
  std::string dict = "<</Type/Page/Parent ";
  IntTo(dict, pages_object_);
  dict += " 0 R/MediaBox[0 0 ";
  NumTo(dict, width_ * 72.0 / dpi_x_, 4);
  NumTo(dict, height_ * 72.0 / dpi_y_, 4);
  dict += "]/Resources<<";
  if (!page_fonts_.empty()) dict += "/Font<<" + page_fonts_ + ">>";
  if (!page_images_.empty()) dict += "/XObject<<" + page_images_ + ">>";
  if (page_multiply_) {
    dict += "/ExtGState<</Gm ";
    IntTo(dict, multiply_object_);
    dict += " 0 R>>";
  }
  dict += ">>/Contents ";
  IntTo(dict, contents);
  dict += " 0 R>>\nendobj\n";
  Out(dict);
  pages_.push_back(page);
  content_.clear();
  page_fonts_.clear();
  page_images_.clear();
  page_multiply_ = false;
  drawn_ = false;
  clipped_ = false;
  text_font_ = -1;
  state_ = State();
  // The clip stays from page to page, as the context's own does.
  if (clip_on_) Clip(clip_[0], clip_[1], clip_[2], clip_[3]);
  return !failed_;
}

namespace {

// A table of the font file; empty when it has none.
std::string SfntTable(FT_Face ft, const char tag[5]) {
  const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(ft, t, 0, nullptr, &length) != 0 || length == 0 || length > (1u << 30))
    return {};
  std::string bytes(length, '\0');
  if (FT_Load_Sfnt_Table(ft, t, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0)
    return {};
  return bytes;
}

uint32_t Be16(const std::string& b, size_t at) {
  return at + 2 <= b.size() ? (static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]))
                            : 0;
}
uint32_t Be32(const std::string& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
void PutBe16(std::string& b, uint32_t v) { b += static_cast<char>(v >> 8), b += static_cast<char>(v); }
void PutBe32(std::string& b, uint32_t v) { PutBe16(b, v >> 16), PutBe16(b, v & 0xFFFF); }

// The subset tag of font k: six capitals, the same for the same k.
std::string SubsetTag(int k) {
  std::string tag(6, 'A');
  for (int i = 5; i >= 0 && k > 0; --i, k /= 26) tag[i] = static_cast<char>('A' + k % 26);
  return tag;
}

// A TrueType file of the used glyphs: glyph numbers kept (every other glyph empty), the
// components of composite glyphs kept with them, the hinting tables as they are. Empty when a
// table the renderers need is missing or damaged.
std::string TrueTypeSubset(FT_Face ft, const std::vector<int>& widths) {
  std::string head = SfntTable(ft, "head"), hhea = SfntTable(ft, "hhea"),
              maxp = SfntTable(ft, "maxp"), hmtx = SfntTable(ft, "hmtx"),
              loca = SfntTable(ft, "loca");
  // The glyphs are read one by one: a CJK face's glyf is megabytes, a job uses a few hundred.
  const FT_ULong glyf_tag = FT_MAKE_TAG('g', 'l', 'y', 'f');
  FT_ULong glyf_size = 0;
  if (FT_Load_Sfnt_Table(ft, glyf_tag, 0, nullptr, &glyf_size) != 0) glyf_size = 0;
  auto glyph_bytes = [&](size_t from, size_t to) {
    std::string bytes(to - from, '\0');
    FT_ULong length = to - from;
    if (FT_Load_Sfnt_Table(ft, glyf_tag, static_cast<FT_Long>(from),
                           reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0)
      bytes.clear();
    return bytes;
  };
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || hmtx.empty() || glyf_size == 0)
    return {};
  const size_t glyphs = Be16(maxp, 4);
  const bool long_loca = Be16(head, 50) != 0;
  if (glyphs == 0 || loca.size() < (glyphs + 1) * (long_loca ? 4 : 2)) return {};
  auto offset = [&](size_t g) {
    return long_loca ? Be32(loca, 4 * g) : 2 * Be16(loca, 2 * g);
  };
  std::vector<bool> keep(glyphs, false);
  std::vector<std::string> kept(glyphs);
  std::vector<size_t> todo = {0};
  for (size_t g = 0; g < widths.size() && g < glyphs; ++g)
    if (widths[g] >= 0) todo.push_back(g);
  while (!todo.empty()) {
    const size_t g = todo.back();
    todo.pop_back();
    if (g >= glyphs || keep[g]) continue;
    keep[g] = true;
    const size_t from = offset(g), to = offset(g + 1);
    if (to <= from || to > glyf_size) continue;
    const std::string& glyph = kept[g] = glyph_bytes(from, to);
    if (glyph.size() < 10 || static_cast<int16_t>(Be16(glyph, 0)) >= 0) continue;
    // A composite glyph: each component's glyph number, then its arguments and scale.
    for (size_t at = 10; at + 4 <= glyph.size();) {
      const uint32_t flags = Be16(glyph, at);
      todo.push_back(Be16(glyph, at + 2));
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
      if (!(flags & 0x0020)) break;
    }
  }
  std::string new_glyf, new_loca;
  for (size_t g = 0; g < glyphs; ++g) {
    PutBe32(new_loca, static_cast<uint32_t>(new_glyf.size()));
    if (!keep[g] || kept[g].empty()) continue;
    new_glyf += kept[g];
    while (new_glyf.size() % 4) new_glyf += '\0';
  }
  PutBe32(new_loca, static_cast<uint32_t>(new_glyf.size()));
  head[8] = head[9] = head[10] = head[11] = 0;  // checkSumAdjustment: not kept
  head[50] = 0, head[51] = 1;                   // long offsets in loca
  struct Table {
    const char* tag;
    std::string bytes;
  };
  // In the tags' order, as the table directory wants them.
  std::vector<Table> tables = {{"cvt ", SfntTable(ft, "cvt ")}, {"fpgm", SfntTable(ft, "fpgm")},
                               {"glyf", std::move(new_glyf)},   {"head", std::move(head)},
                               {"hhea", std::move(hhea)},       {"hmtx", std::move(hmtx)},
                               {"loca", std::move(new_loca)},   {"maxp", std::move(maxp)},
                               {"prep", SfntTable(ft, "prep")}};
  std::erase_if(tables, [](const Table& t) { return t.bytes.empty(); });
  const uint32_t n = static_cast<uint32_t>(tables.size());
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  std::string out;
  PutBe32(out, 0x00010000);
  PutBe16(out, n), PutBe16(out, power * 16), PutBe16(out, log2), PutBe16(out, n * 16 - power * 16);
  uint32_t at = 12 + 16 * n;
  std::string body;
  for (const Table& t : tables) {
    std::string padded = t.bytes;
    while (padded.size() % 4) padded += '\0';
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4) sum += Be32(padded, i);
    out.append(t.tag, 4);
    PutBe32(out, sum), PutBe32(out, at), PutBe32(out, static_cast<uint32_t>(t.bytes.size()));
    at += static_cast<uint32_t>(padded.size());
    body += padded;
  }
  return out + body;
}

}  // namespace

void PdfPages::WriteTrueType(const Type3Font& f, int index) {
  FT_Face ft = cairo_ft_scaled_font_lock_face(f.source);
  if (!ft) {
    failed_ = true;
    return;
  }
  const std::string file = TrueTypeSubset(ft, f.widths);
  const double upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
  const std::string hhea = SfntTable(ft, "hhea"), head = SfntTable(ft, "head");
  cairo_ft_scaled_font_unlock_face(f.source);
  if (file.empty()) {
    failed_ = true;
    return;
  }
  auto em = [&](uint32_t v) { return static_cast<int16_t>(v) * 1000.0 / upem; };
  const std::string name = SubsetTag(index) + "+" + f.base_name;
  const int font_file = NewObject();
  std::string dict = "/Length1 ";
  IntTo(dict, static_cast<long long>(file.size()));
  StreamObject(font_file, dict, reinterpret_cast<const uint8_t*>(file.data()), file.size(), true);
  const int descriptor = NewObject();
  BeginObject(descriptor);
  std::string d = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[";
  for (size_t at : {36, 38, 40, 42}) NumTo(d, std::floor(em(Be16(head, at))), 0);
  d += "]/ItalicAngle 0/Ascent ";
  NumTo(d, std::round(em(Be16(hhea, 4))), 0);
  d += "/Descent ";
  NumTo(d, std::round(em(Be16(hhea, 6))), 0);
  d += "/CapHeight ";
  NumTo(d, std::round(em(Be16(hhea, 4))), 0);
  d += "/StemV 80/FontFile2 ";
  IntTo(d, font_file);
  d += " 0 R>>\nendobj\n";
  Out(d);
  // The widths of the glyphs used, a run of neighbours an entry.
  const int cid_font = NewObject();
  BeginObject(cid_font);
  d = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
  IntTo(d, descriptor);
  d += " 0 R/CIDToGIDMap/Identity/DW 1000/W[";
  for (size_t g = 0; g < f.widths.size(); ++g) {
    if (f.widths[g] < 0) continue;
    IntTo(d, static_cast<long long>(g));
    d += '[';
    for (; g < f.widths.size() && f.widths[g] >= 0; ++g) IntTo(d, f.widths[g]), d += ' ';
    d += ']';
  }
  d += "]>>\nendobj\n";
  Out(d);
  std::vector<int> known;
  for (size_t c = 0; c < f.unicode.size(); ++c)
    if (f.unicode[c] && f.widths[c] >= 0) known.push_back(static_cast<int>(c));
  const std::string cmap = ToUnicodeCMap(f.unicode, known, 4);
  const int to_unicode = NewObject();
  StreamObject(to_unicode, "", reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size(), true);
  BeginObject(f.object);
  d = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[";
  IntTo(d, cid_font);
  d += " 0 R]/ToUnicode ";
  IntTo(d, to_unicode);
  d += " 0 R>>\nendobj\n";
  Out(d);
}

bool PdfPages::Finish() {
  if (finished_) return !failed_;
  if (drawn_ || pages_.empty()) EndPage();
  for (size_t index = 0; index < fonts_.size(); ++index) {
    const Type3Font& f = fonts_[index];
    if (f.cid) {
      WriteTrueType(f, static_cast<int>(index));
      continue;
    }
    std::vector<int> known;
    for (size_t c = 0; c < f.unicode.size(); ++c)
      if (f.unicode[c]) known.push_back(static_cast<int>(c));
    const std::string cmap = ToUnicodeCMap(f.unicode, known, 2);
    const int to_unicode = NewObject();
    StreamObject(to_unicode, "", reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size(), true);
    BeginObject(f.object);
    std::string d = "<</Type/Font/Subtype/Type3/Name/" + f.base_name + "/BaseFont/" + f.base_name;
    d += "/FontBBox[";
    NumTo(d, std::floor(f.bbox[0]), 0), NumTo(d, std::floor(f.bbox[1]), 0);
    NumTo(d, std::ceil(f.bbox[2]), 0), NumTo(d, std::ceil(f.bbox[3]), 0);
    d += "]/FontMatrix[0.001 0 0 0.001 0 0]/Resources<<>>/CharProcs<<";
    for (size_t c = 0; c < f.procs.size(); ++c) {
      d += "/g";
      IntTo(d, static_cast<long long>(c));
      d += ' ';
      IntTo(d, f.procs[c]);
      d += " 0 R";
    }
    d += ">>/Encoding<</Type/Encoding/Differences[0";
    for (size_t c = 0; c < f.procs.size(); ++c) d += "/g", IntTo(d, static_cast<long long>(c));
    d += "]>>/FirstChar 0/LastChar ";
    IntTo(d, static_cast<long long>(f.procs.size()) - 1);
    d += "/Widths[";
    for (int w : f.widths) IntTo(d, w), d += ' ';
    d += "]/ToUnicode ";
    IntTo(d, to_unicode);
    d += " 0 R>>\nendobj\n";
    Out(d);
  }
  BeginObject(pages_object_);
  std::string kids = "<</Type/Pages/Count ";
  IntTo(kids, static_cast<long long>(pages_.size()));
  kids += "/Kids[";
  for (size_t i = 0; i < pages_.size(); ++i) {
    IntTo(kids, pages_[i]);
    kids += " 0 R ";
    // Kept short: a long job's list goes out as it grows.
    if (kids.size() > (1 << 16)) Out(kids), kids.clear();
  }
  kids += "]>>\nendobj\n";
  Out(kids);
  BeginObject(catalog_object_);
  std::string catalog = "<</Type/Catalog/Pages ";
  IntTo(catalog, pages_object_);
  catalog += " 0 R>>\nendobj\n";
  Out(catalog);
  BeginObject(info_object_);
  Out("<</Creator(Paxmere)/Producer(Paxmere)>>\nendobj\n");
  const uint64_t xref = offset_;
  std::string table = "xref\n0 ";
  IntTo(table, static_cast<long long>(offsets_.size()));
  table += "\n0000000000 65535 f \n";
  for (size_t i = 1; i < offsets_.size(); ++i) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offsets_[i]));
    table.append(entry, 20);
    if (table.size() > (1 << 16)) Out(table), table.clear();
  }
  table += "trailer\n<</Size ";
  IntTo(table, static_cast<long long>(offsets_.size()));
  table += "/Root ";
  IntTo(table, catalog_object_);
  table += " 0 R/Info ";
  IntTo(table, info_object_);
  table += " 0 R>>\nstartxref\n";
  IntTo(table, static_cast<long long>(xref));
  table += "\n%%EOF\n";
  Out(table);
  finished_ = true;
  return !failed_;
}

}  // namespace plat

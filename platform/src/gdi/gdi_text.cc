// Text of the device contexts: logical fonts matched through fontconfig to the installed
// faces (the Windows Japanese faces to IPA, and Noto CJK where IPA is missing), drawn by
// cairo's FreeType backend so that vector pages carry real, searchable text.
//
// cairo loads the face itself from the matched pattern: no FreeType object of ours lives in
// cairo's caches, so nothing cairo keeps points back into a back-end that has been unloaded.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "glyph_cache.h"
#include "pdf_pages.h"
#include "platform/draw_recorder.h"
#include "platform/gdi.h"
#include "platform/sjis.h"

namespace plat {

std::string FontFamilyFor(std::string_view face) {
  std::string utf8 = SjisToUtf8Strict(face).value_or(std::string(face));
  // Face names as the forms and the settings write them, full-width letters included.
  static const std::pair<const char*, const char*> kAliases[] = {
      {"ＭＳ 明朝", "IPAMincho"},        {"MS Mincho", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS PMincho", "IPAPMincho"},
      {"ＭＳ ゴシック", "IPAGothic"},    {"MS Gothic", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
      {"明朝", "IPAMincho"},             {"ゴシック", "IPAGothic"},
  };
  for (auto [from, to] : kAliases)
    if (utf8 == from) return to;
  return utf8.empty() ? "IPAGothic" : utf8;
}

namespace {

// The serif or sans CJK family that stands in when the IPA family is not installed.
const char* FallbackFor(const std::string& family) {
  return family.find("Mincho") != std::string::npos ? "Noto Serif CJK JP" : "Noto Sans CJK JP";
}

// A face name beginning with "@" names the face's vertical form.
bool VerticalFace(std::string_view face) { return !face.empty() && face[0] == '@'; }
std::string_view PlainFace(std::string_view face) {
  return VerticalFace(face) ? face.substr(1) : face;
}

cairo_font_face_t* MatchFace(const std::string& plain, int weight, bool italic);

// fontconfig's weight of a logical font's: 700 and above bold, 500 to 699 medium (the nearest
// face fontconfig has: a medium one where the family holds it, else the regular one), below
// that regular.
int FcWeightOf(int weight) {
  return weight >= 700 ? FC_WEIGHT_BOLD : weight >= 500 ? FC_WEIGHT_MEDIUM : FC_WEIGHT_REGULAR;
}

// The faces matched so far, by face name, weight and slant: a text that alternates between
// a full-width and a half-width face would otherwise ask fontconfig again at every character.
// The cache holds one reference of each face and drops them when this module goes.
struct FaceCache {
  std::mutex lock;
  std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> faces;
  ~FaceCache() {
    for (auto& [key, face] : faces) cairo_font_face_destroy(face);
  }
};

cairo_font_face_t* OpenFace(const LogFont& font) {
  static FaceCache cache;
  const std::string plain(PlainFace(font.face));
  const auto key = std::make_tuple(plain, FcWeightOf(font.weight), font.italic);
  std::lock_guard<std::mutex> hold(cache.lock);
  auto it = cache.faces.find(key);
  if (it == cache.faces.end()) {
    cairo_font_face_t* face = MatchFace(plain, std::get<1>(key), font.italic);
    if (!face) return nullptr;
    // A form names a handful of faces; a runaway set of names is not kept for ever.
    if (cache.faces.size() >= 64) {
      for (auto& [k, f] : cache.faces) cairo_font_face_destroy(f);
      cache.faces.clear();
    }
    it = cache.faces.emplace(key, face).first;
  }
  return cairo_font_face_reference(it->second);
}

cairo_font_face_t* MatchFace(const std::string& plain, int weight, bool italic) {
  std::string family = FontFamilyFor(plain);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // A Western face ("Courier New") is matched by its own name, fontconfig's aliases included;
  // asking for Japanese coverage too would always pick a Japanese family.
  bool western = !plain.empty() && family == plain &&
                 std::all_of(plain.begin(), plain.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!western) {
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(FallbackFor(family)));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  }
  FcPatternAddInteger(pat, FC_WEIGHT, weight);
  if (italic) FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ITALIC);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return nullptr;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  return face;
}

// One Shift-JIS character at a time: its bytes and its UTF-8 form.
struct SjisChar {
  size_t pos, len;
};
std::vector<SjisChar> SplitChars(std::string_view s) {
  std::vector<SjisChar> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    out.push_back({i, n});
    i += n;
  }
  return out;
}

// HarfBuzz fonts for the vertical forms, one for each font file met so far: a font made
// afresh for every character also builds its shaping plan afresh. They stand on FreeType
// faces of our own, opened from the same file as cairo's face (so the same default
// character map), on a library of our own; nothing of them lives in cairo's caches, and the
// lock covers every FreeType call on that library. Which glyph a character takes does not
// depend on the size, so the faces are not sized.
struct ShapeFonts {
  std::mutex lock;
  FT_Library library = nullptr;
  bool tried = false;
  std::map<std::pair<std::string, FT_Long>, hb_font_t*> fonts;
  void Clear() {
    for (auto& [key, font] : fonts) hb_font_destroy(font);
    fonts.clear();
  }
  ~ShapeFonts() {
    Clear();
    if (library) FT_Done_FreeType(library);
  }
  // The font of the file `ft` was opened from; null when it cannot be had.
  hb_font_t* Of(FT_Face ft) {
    const char* path = ft->stream ? static_cast<const char*>(ft->stream->pathname.pointer) : nullptr;
    if (!path || !*path) return nullptr;
    if (!tried) {
      tried = true;
      if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    if (!library) return nullptr;
    auto key = std::make_pair(std::string(path), ft->face_index);
    auto known = fonts.find(key);
    if (known != fonts.end()) return known->second;
    FT_Face own = nullptr;
    if (FT_New_Face(library, path, ft->face_index, &own) != 0) return nullptr;
    hb_font_t* font = hb_ft_font_create_referenced(own);
    FT_Done_Face(own);  // the font holds its own reference
    // A form names a handful of faces; a runaway set is not kept for ever.
    if (fonts.size() >= 16) Clear();
    return fonts.emplace(std::move(key), font).first->second;
  }
};

// The glyph of a character in the face's vertical form (its "vert" substitute where the face
// has one), through HarfBuzz on the scaled font's FreeType face; 0 when there is none.
unsigned long VerticalGlyphIndex(cairo_scaled_font_t* sf, const std::string& utf8) {
  static ShapeFonts shape;
  FT_Face ft = cairo_ft_scaled_font_lock_face(sf);
  if (!ft) return 0;
  std::lock_guard<std::mutex> hold(shape.lock);
  hb_font_t* kept = shape.Of(ft);
  hb_font_t* font = kept ? kept : hb_ft_font_create_referenced(ft);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, utf8.data(), static_cast<int>(utf8.size()), 0, -1);
  hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
  hb_buffer_set_script(buf, HB_SCRIPT_HAN);
  hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
  hb_feature_t vert;
  hb_feature_from_string("vert", -1, &vert);
  hb_shape(font, buf, &vert, 1);
  unsigned int n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  unsigned long glyph = n > 0 ? info[0].codepoint : 0;
  hb_buffer_destroy(buf);
  if (!kept) hb_font_destroy(font);
  cairo_ft_scaled_font_unlock_face(sf);
  return glyph;
}

}  // namespace

template <typename Glyph>
void DeviceContext::ShowGlyphs(cairo_t* cr, const Glyph* glyphs, int n, const uint32_t* sjis) {
  if (pdf_) return pdf_->Glyphs(cr, glyphs, n, sjis, paint_, font_.weight >= 700 || font_.italic);
  cairo_show_glyphs(cr, glyphs, n);
}

double DeviceContext::VerticalGlyph(cairo_t* cr, cairo_scaled_font_t* sf, const std::string& utf8,
                                    uint32_t code, int advance, double pen_x, double cell,
                                    double ascent, Rgb ink, const Rgb* background) {
  unsigned long index = VerticalGlyphIndex(sf, utf8);
  cairo_glyph_t* g = nullptr;
  int ng = 0;
  if (index == 0 && cairo_scaled_font_text_to_glyphs(sf, 0, 0, utf8.data(),
                                                      static_cast<int>(utf8.size()), &g, &ng,
                                                      nullptr, nullptr, nullptr) ==
                        CAIRO_STATUS_SUCCESS &&
      ng > 0)
    index = g[0].index;
  if (g) cairo_glyph_free(g);
  cairo_glyph_t glyph{index, 0, 0};
  cairo_text_extents_t te;
  cairo_glyph_extents(cr, &glyph, 1, &te);
  // The cell along the run is the glyph's own advance unless the caller gives one.
  const double adv = advance >= 0 ? advance : te.x_advance;
  if (background) {
    cairo_rectangle(cr, pen_x, 0, adv, cell);
    ApplyColor(*background);
    FillPath(cr);
  }
  cairo_save(cr);
  cairo_translate(cr, pen_x + adv / 2, cell / 2);
  cairo_rotate(cr, -M_PI / 2);
  glyph.x = -te.x_advance / 2;
  glyph.y = ascent - cell / 2;
  ApplyColor(ink);
  ShowGlyphs(cr, &glyph, 1, &code);
  cairo_restore(cr);
  return adv;
}

void DeviceContext::SelectFont(const LogFont& font) {
  // The page's texts select the same few fonts over and over: nothing to copy then.
  if (font_face_ && font.height == font_.height && font.width == font_.width &&
      font.escapement == font_.escapement && font.weight == font_.weight &&
      font.italic == font_.italic && font.underline == font_.underline && font.face == font_.face)
    return;
  bool same_face = font_face_ && font.face == font_.face && font.weight == font_.weight &&
                   font.italic == font_.italic;
  font_ = font;
  if (same_face) return;
  if (font_face_) cairo_font_face_destroy(static_cast<cairo_font_face_t*>(font_face_));
  font_face_ = OpenFace(font);
}

namespace {

// Selects the face and its font matrix; answers the em size. A positive height is the cell
// (ascent + descent), a negative one the em; a width is the advance of a half-width
// character (half an em in the Japanese faces).
double UseFont(cairo_t* cr, void* face, const LogFont& font) {
  cairo_set_font_face(cr, static_cast<cairo_font_face_t*>(face));
  double h = std::abs(font.height);
  if (h == 0) h = 12;
  double size = h;
  if (font.height > 0) {
    cairo_set_font_size(cr, 1000);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    double cell = fe.ascent + fe.descent;
    if (cell > 0) size = h * 1000 / cell;
  }
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, font.width > 0 ? font.width * 2.0 : size, size);
  cairo_set_font_matrix(cr, &m);
  return size;
}

}  // namespace

GlyphCache::~GlyphCache() {
  Clear();
  if (last_scaled_) cairo_scaled_font_destroy(last_scaled_);
}

bool GlyphCache::KnownFont(const LogFont& font, cairo_scaled_font_t** scaled,
                           double* ascent) const {
  const LogFont& k = last_font_;
  if (!last_scaled_ || k.height != font.height || k.width != font.width ||
      k.escapement != font.escapement || k.weight != font.weight || k.italic != font.italic ||
      k.face != font.face)
    return false;
  *scaled = last_scaled_, *ascent = last_ascent_;
  return true;
}

void GlyphCache::RememberFont(const LogFont& font, cairo_scaled_font_t* scaled, double ascent) {
  if (scaled == last_scaled_ && KnownFont(font, &scaled, &ascent)) return;
  cairo_scaled_font_reference(scaled);
  if (last_scaled_) cairo_scaled_font_destroy(last_scaled_);
  last_font_ = font, last_scaled_ = scaled, last_ascent_ = ascent;
}

void GlyphCache::Clear() {
  for (auto& entry : fonts_) cairo_scaled_font_destroy(entry.first);
  fonts_.clear();
  bytes_ = 0;
}

GlyphCache::Font& GlyphCache::Of(cairo_scaled_font_t* font) {
  auto known = fonts_.find(font);
  if (known == fonts_.end()) {
    known = fonts_.emplace(font, Font()).first;
    cairo_scaled_font_reference(font);
  }
  return known->second;
}

const CharGlyph* GlyphCache::Char(cairo_scaled_font_t* font, uint32_t code) {
  auto known = fonts_.find(font);
  if (known == fonts_.end()) return nullptr;
  auto c = known->second.chars.find(code);
  return c == known->second.chars.end() ? nullptr : &c->second;
}

void GlyphCache::RememberChar(cairo_scaled_font_t* font, uint32_t code, CharGlyph glyph) {
  if (bytes_ + sizeof glyph > kMaxBytes) Clear();
  Of(font).chars.emplace(code, glyph);
  bytes_ += sizeof glyph + sizeof code;
}

const GlyphImage* GlyphCache::Get(cairo_scaled_font_t* font, unsigned long index) {
  auto known = fonts_.find(font);
  if (known != fonts_.end()) {
    auto g = known->second.images.find(index);
    if (g != known->second.images.end()) return &g->second;
  }
  // The glyph's box on the device: its extents through the font's turn and scale, with room
  // for the rounding.
  cairo_glyph_t glyph{index, 0, 0};
  cairo_text_extents_t te;
  cairo_scaled_font_glyph_extents(font, &glyph, 1, &te);
  cairo_matrix_t ctm;
  cairo_scaled_font_get_ctm(font, &ctm);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool first = true;
  for (double u : {te.x_bearing, te.x_bearing + te.width})
    for (double v : {te.y_bearing, te.y_bearing + te.height}) {
      double dx = u, dy = v;
      cairo_matrix_transform_distance(&ctm, &dx, &dy);
      if (first || dx < x0) x0 = dx;
      if (first || dx > x1) x1 = dx;
      if (first || dy < y0) y0 = dy;
      if (first || dy > y1) y1 = dy;
      first = false;
    }
  constexpr int kPad = 3;
  const int ox = kPad - static_cast<int>(std::floor(x0)), oy = kPad - static_cast<int>(std::floor(y0));
  const int w = static_cast<int>(std::ceil(x1) - std::floor(x0)) + 2 * kPad;
  const int h = static_cast<int>(std::ceil(y1) - std::floor(y0)) + 2 * kPad;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  cairo_matrix_t at = ctm;
  at.x0 = ox, at.y0 = oy;
  cairo_set_matrix(cr, &at);
  cairo_set_scaled_font(cr, font);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_show_glyphs(cr, &glyph, 1);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(s);
  GlyphImage image;
  const unsigned char* px = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; drawn && y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(y) * stride + x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right >= 0) {
    image.dx = left - ox, image.dy = top - oy;
    image.w = right - left + 1, image.h = bottom - top + 1;
    image.chunks = (image.w + GlyphImage::kChunk - 1) / GlyphImage::kChunk;
    image.bits.resize(static_cast<size_t>(image.chunks) * image.h);
    for (int y = 0; y < image.h; ++y)
      for (int x = 0; x < image.w; ++x)
        if (px[static_cast<size_t>(top + y) * stride + left + x])
          image.bits[static_cast<size_t>(y) * image.chunks + x / GlyphImage::kChunk] |=
              uint64_t{1} << (x % GlyphImage::kChunk);
  }
  cairo_surface_destroy(s);
  if (!drawn) return nullptr;
  const size_t size = image.bits.size() * sizeof(uint64_t) + sizeof image;
  if (bytes_ + size > kMaxBytes) Clear();
  bytes_ += size;
  return &Of(font).images.emplace(index, std::move(image)).first->second;
}

void DeviceContext::UseCairoGlyphs(bool on) { cairo_glyphs_ = on; }

template <typename Glyph>
void DeviceContext::OwnGlyphs(cairo_scaled_font_t* font, const Glyph* glyphs, size_t count,
                              const cairo_matrix_t& to_page, const int clip[4], bool ink) {
  if (!glyph_cache_) glyph_cache_ = std::make_unique<GlyphCache>();
  cairo_surface_flush(surface_);
  unsigned char* page = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  int x0 = clip[2], y0 = clip[3], x1 = clip[0], y1 = clip[1];
  for (size_t k = 0; k < count; ++k) {
    const cairo_glyph_t& g = glyphs[k];
    const GlyphImage* image = glyph_cache_->Get(font, g.index);
    if (!image || image->bits.empty()) continue;
    double dx = g.x, dy = g.y;
    cairo_matrix_transform_point(&to_page, &dx, &dy);
    if (!(std::fabs(dx) < 1e8 && std::fabs(dy) < 1e8)) continue;
    const int left = static_cast<int>(std::floor(dx + 0.5)) + image->dx;
    const int top = static_cast<int>(std::floor(dy + 0.5)) + image->dy;
    const int cx0 = std::max(left, clip[0]), cx1 = std::min(left + image->w, clip[2]);
    const int cy0 = std::max(top, clip[1]), cy1 = std::min(top + image->h, clip[3]);
    if (cx0 >= cx1 || cy0 >= cy1) continue;
    constexpr int kChunk = GlyphImage::kChunk;
    for (int c = 0; c < image->chunks; ++c) {
      // The chunk's pixels inside the clip, and where they land: a byte and a shift of 0-7.
      const int p = left + c * kChunk;
      const int lo = std::max(0, cx0 - p), hi = std::min(kChunk, cx1 - p);
      if (hi <= lo) continue;
      const uint64_t keep = ((uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
      const int byte = p < 0 ? 0 : p >> 3;
      const int down = p < 0 ? -p : 0, up = p < 0 ? 0 : p & 7;
      const bool whole = byte + 8 <= stride;
      for (int y = cy0; y < cy1; ++y) {
        const uint64_t v = (image->bits[static_cast<size_t>(y - top) * image->chunks + c] & keep)
                               >> down << up;
        if (!v) continue;
        unsigned char* to = page + static_cast<size_t>(y) * stride + byte;
        if (whole) {
          uint64_t a;
          std::memcpy(&a, to, 8);
          a = ink ? a | v : a & ~v;
          std::memcpy(to, &a, 8);
          continue;
        }
        // The row's last bytes: only those the glyph reaches (inside the page).
        for (int k = 0; k < 8 && (v >> (8 * k)); ++k) {
          const auto b = static_cast<uint8_t>(v >> (8 * k));
          to[k] = static_cast<uint8_t>(ink ? to[k] | b : to[k] & ~b);
        }
      }
    }
    x0 = std::min(x0, cx0), y0 = std::min(y0, cy0), x1 = std::max(x1, cx1), y1 = std::max(y1, cy1);
  }
  if (x1 > x0 && y1 > y0) cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
}

// The clip of an image page in its pixels (only the viewport origin moves the drawing outside
// a text, and the clip is a rectangle of whole pixels).
void DeviceContext::ClipPixels(int clip[4]) {
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  clip[0] = std::max(0, static_cast<int>(std::floor(cx0 + org_x_ + 0.5)));
  clip[1] = std::max(0, static_cast<int>(std::floor(cy0 + org_y_ + 0.5)));
  clip[2] = std::min(width_, static_cast<int>(std::floor(cx1 + org_x_ + 0.5)));
  clip[3] = std::min(height_, static_cast<int>(std::floor(cy1 + org_y_ + 0.5)));
}

// A text of the font the last text took whose characters that font met before: the same
// glyphs in the same scaled font, without setting the font up and looking its characters up
// again. A 1-bit page copies them itself; a surface cairo draws itself gets them from cairo.
// False (nothing drawn) when the font or a character is new: drawn the whole way, which
// learns it.
bool DeviceContext::KnownText(int x, int y, std::string_view sjis, const std::vector<int>& advances,
                              bool own) {
  cairo_scaled_font_t* sf = nullptr;
  double ascent = 0;
  if (!glyph_cache_ || !glyph_cache_->KnownFont(font_, &sf, &ascent)) return false;
  // Most texts of a form page are a character or two: a longer one takes the heap.
  constexpr size_t kOnStack = 32;
  cairo_glyph_t stack_glyphs[kOnStack];
  uint32_t stack_codes[kOnStack];
  std::vector<cairo_glyph_t> heap_glyphs;
  std::vector<uint32_t> heap_codes;
  cairo_glyph_t* glyphs = stack_glyphs;
  uint32_t* codes = stack_codes;
  if (sjis.size() > kOnStack) {
    heap_glyphs.resize(sjis.size()), heap_codes.resize(sjis.size());
    glyphs = heap_glyphs.data(), codes = heap_codes.data();
  }
  size_t n = 0;
  double pen_x = 0;
  for (size_t at = 0, i = 0; at < sjis.size(); ++i) {
    const size_t len =
        IsLeadByte(static_cast<unsigned char>(sjis[at])) && at + 1 < sjis.size() ? 2 : 1;
    const uint32_t code = len == 2 ? static_cast<uint8_t>(sjis[at]) << 8 | static_cast<uint8_t>(sjis[at + 1])
                                   : static_cast<uint8_t>(sjis[at]);
    at += len;
    const CharGlyph* known = glyph_cache_->Char(sf, code);
    if (!known) return false;
    glyphs[n] = {known->index, pen_x, ascent};
    codes[n++] = code;
    pen_x += i < advances.size() ? advances[i] : known->advance;
  }
  if (!own && !pdf_) {
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    if (font_.escapement != 0) cairo_rotate(cr_, -font_.escapement * M_PI / 1800.0);
    cairo_set_scaled_font(cr_, sf);
    ApplyColor(text_color_);
    ShowGlyphs(cr_, glyphs, static_cast<int>(n), nullptr);
    cairo_restore(cr_);
    return true;
  }
  // The matrix TextOut's translate and turn give the page's context, made by the same steps.
  cairo_matrix_t to_page, step;
  cairo_get_matrix(cr_, &to_page);
  // The translation by (x, y), in cairo_matrix_multiply's own steps and order (the 1-bit
  // page's glyph copies round these very numbers as cairo does).
  to_page.x0 = x * to_page.xx + y * to_page.xy + to_page.x0;
  to_page.y0 = x * to_page.yx + y * to_page.yy + to_page.y0;
  if (font_.escapement != 0) {
    cairo_matrix_init_rotate(&step, -font_.escapement * M_PI / 1800.0);
    cairo_matrix_multiply(&to_page, &step, &to_page);
  }
  // Our PDF pages take the glyphs with that matrix, without a round of cairo's state.
  if (pdf_) {
    pdf_->Glyphs(sf, to_page, glyphs, static_cast<int>(n), codes, text_color_,
                 font_.weight >= 700 || font_.italic);
    return true;
  }
  int clip[4];
  ClipPixels(clip);
  OwnGlyphs(sf, glyphs, n, to_page, clip, text_color_ != kWhite);
  return true;
}

bool DeviceContext::TextOut(int x, int y, std::string_view sjis, const std::vector<int>& advances) {
  if (!ok() || !font_face_) return false;
  if (sjis.empty()) return true;
  if (rec_) {
    rec_->Text(*this, x + org_x_, y + org_y_, sjis, advances);
    return true;
  }
  // A 1-bit page's text of a font and characters it drew before, with nothing but glyphs.
  if (kind_ == SurfaceKind::kMono && !cairo_glyphs_ && !bk_opaque_ && !font_.underline &&
      !VerticalFace(font_.face) && KnownText(x, y, sjis, advances, true))
    return ok();
  const bool plain_cairo = kind_ != SurfaceKind::kMono && !bk_opaque_ && !font_.underline &&
                           !VerticalFace(font_.face);
  if (plain_cairo && KnownText(x, y, sjis, advances, false)) return ok();
  // The clip in pixels of the page, for the glyphs a 1-bit page copies itself (the clip is a
  // rectangle of whole pixels, and only the viewport origin moves the drawing so far).
  int clip[4] = {0, 0, width_, height_};
  const bool own = kind_ == SurfaceKind::kMono && !cairo_glyphs_;
  if (own) ClipPixels(clip);
  cairo_save(cr_);
  double em = UseFont(cr_, font_face_, font_);
  cairo_font_options_t* fo = cairo_font_options_create();
  if (kind_ == SurfaceKind::kMono) cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  if (pdf_) cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr_, fo);
  cairo_font_options_destroy(fo);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  cairo_translate(cr_, x, y);
  if (font_.escapement != 0) cairo_rotate(cr_, -font_.escapement * M_PI / 1800.0);
  cairo_scaled_font_t* sf = cairo_get_scaled_font(cr_);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<uint32_t> codes;  // kPdf: each glyph's character
  double pen_x = 0;
  std::vector<SjisChar> chars = SplitChars(sjis);
  const bool vertical_face = VerticalFace(font_.face);
  if ((own || plain_cairo) && !glyph_cache_) glyph_cache_ = std::make_unique<GlyphCache>();
  for (size_t i = 0; i < chars.size(); ++i) {
    const std::string_view one = sjis.substr(chars[i].pos, chars[i].len);
    // A 1-bit page knows the glyph and advance of a character it met before in this font.
    const uint32_t code = one.size() == 2 ? static_cast<uint8_t>(one[0]) << 8 | static_cast<uint8_t>(one[1])
                                          : static_cast<uint8_t>(one[0]);
    const CharGlyph* known =
        own && !(vertical_face && chars[i].len == 2) ? glyph_cache_->Char(sf, code) : nullptr;
    if (known) {
      glyphs.push_back({known->index, pen_x, fe.ascent});
      if (pdf_) codes.push_back(code);
      if (bk_opaque_) {
        double w = i < advances.size() ? advances[i] : known->advance;
        cairo_rectangle(cr_, pen_x, 0, w, fe.ascent + fe.descent);
        ApplyColor(bk_color_);
        FillPath(cr_);
      }
      pen_x += i < advances.size() ? advances[i] : known->advance;
      continue;
    }
    std::string utf8 = SjisToUtf8(one);
    if (vertical_face && chars[i].len == 2) {
      // The vertical form lies on its side in the run, as the "@" faces draw it: turned a
      // quarter anticlockwise and centred in its cell, so that at escapement 2700 it stands.
      double adv = VerticalGlyph(cr_, sf, utf8, code, i < advances.size() ? advances[i] : -1,
                                 pen_x, fe.ascent + fe.descent, fe.ascent, text_color_,
                                 bk_opaque_ ? &bk_color_ : nullptr);
      pen_x += adv;
      continue;
    }
    cairo_glyph_t* g = nullptr;
    int ng = 0;
    if (cairo_scaled_font_text_to_glyphs(sf, pen_x, fe.ascent, utf8.data(),
                                         static_cast<int>(utf8.size()), &g, &ng, nullptr,
                                         nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
      for (int k = 0; k < ng; ++k) glyphs.push_back(g[k]);
      if (pdf_)
        for (int k = 0; k < ng; ++k) codes.push_back(k == 0 ? code : 0);
      cairo_text_extents_t te;
      cairo_glyph_extents(cr_, g, ng, &te);
      double own = te.x_advance;
      if (glyph_cache_ && ng == 1 && (plain_cairo || (kind_ == SurfaceKind::kMono && !cairo_glyphs_)))
        glyph_cache_->RememberChar(sf, code, {g[0].index, own});
      if (bk_opaque_) {
        double w = i < advances.size() ? advances[i] : own;
        cairo_rectangle(cr_, pen_x, 0, w, fe.ascent + fe.descent);
        ApplyColor(bk_color_);
        FillPath(cr_);
      }
      pen_x += i < advances.size() ? advances[i] : own;
      cairo_glyph_free(g);
    }
  }
  ApplyColor(text_color_);
  if (own) {
    cairo_matrix_t to_page;
    cairo_get_matrix(cr_, &to_page);
    OwnGlyphs(sf, glyphs.data(), glyphs.size(), to_page, clip, text_color_ != kWhite);
    glyph_cache_->RememberFont(font_, sf, fe.ascent);
  } else {
    ShowGlyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()), pdf_ ? codes.data() : nullptr);
    if (plain_cairo) glyph_cache_->RememberFont(font_, sf, fe.ascent);
  }
  if (font_.underline) {
    cairo_set_line_width(cr_, std::max(1.0, em / 20));
    cairo_move_to(cr_, 0, fe.ascent + em / 10);
    cairo_line_to(cr_, pen_x, fe.ascent + em / 10);
    StrokePath(cr_);
  }
  cairo_restore(cr_);
  return ok();
}

void DeviceContext::TextOutEach(const PlacedChar* chars, size_t n) {
  auto one = [&](const PlacedChar& c) {
    const char bytes[2] = {static_cast<char>(c.code >> 8), static_cast<char>(c.code)};
    TextOut(c.x, c.y, c.code > 0xFF ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1));
  };
  // Our PDF pages take the characters of a font the page met before straight from the glyph
  // cache, as KnownText would one by one; anything else goes through TextOut.
  cairo_scaled_font_t* sf = nullptr;
  double ascent = 0;
  auto known_font = [&] {
    return pdf_ && !rec_ && !bk_opaque_ && !font_.underline && !VerticalFace(font_.face) &&
           glyph_cache_ && ok() && font_face_ && glyph_cache_->KnownFont(font_, &sf, &ascent);
  };
  bool fast = known_font();
  const std::unordered_map<uint32_t, CharGlyph>* font_chars = fast ? glyph_cache_->CharsOf(sf) : nullptr;
  cairo_matrix_t page{}, turn{};
  if (fast) {
    cairo_get_matrix(cr_, &page);
    if (font_.escapement != 0) cairo_matrix_init_rotate(&turn, -font_.escapement * M_PI / 1800.0);
  }
  const bool synthetic = font_.weight >= 700 || font_.italic;
  // The glyphs known so far go to the page in one call: each with its own matrix's origin,
  // the matrices' other numbers being the same.
  constexpr size_t kBatch = 64;
  cairo_glyph_t glyphs[kBatch];
  uint32_t codes[kBatch];
  double origins[2 * kBatch];
  cairo_matrix_t linear{};
  size_t batched = 0;
  auto send = [&] {
    if (batched) pdf_->Glyphs(sf, linear, glyphs, static_cast<int>(batched), codes, text_color_,
                              synthetic, origins);
    batched = 0;
  };
  for (size_t i = 0; i < n; ++i) {
    const PlacedChar& c = chars[i];
    const CharGlyph* known = nullptr;
    if (fast && c.code != 0 && font_chars) {
      auto at = font_chars->find(c.code);
      if (at != font_chars->end()) known = &at->second;
    }
    if (!known) {
      send();
      one(c);
      // TextOut learnt the character (and the font): the rest may take the short road again.
      if (fast || i + 1 < n) {
        fast = known_font();
        font_chars = fast ? glyph_cache_->CharsOf(sf) : nullptr;
        if (fast) {
          cairo_get_matrix(cr_, &page);
          if (font_.escapement != 0)
            cairo_matrix_init_rotate(&turn, -font_.escapement * M_PI / 1800.0);
        }
      }
      continue;
    }
    // KnownText's matrix and glyph, made by the same steps.
    cairo_matrix_t to_page = page;
    to_page.x0 = c.x * page.xx + c.y * page.xy + page.x0;
    to_page.y0 = c.x * page.yx + c.y * page.yy + page.y0;
    if (font_.escapement != 0) cairo_matrix_multiply(&to_page, &turn, &to_page);
    if (batched == kBatch) send();
    if (batched == 0) linear = to_page;
    glyphs[batched] = {known->index, 0, ascent};
    codes[batched] = c.code;
    origins[2 * batched] = to_page.x0, origins[2 * batched + 1] = to_page.y0;
    ++batched;
  }
  send();
}

TextMetrics DeviceContext::GetTextMetrics() {
  TextMetrics tm;
  if (!cr_ || !font_face_) return tm;
  // The metrics follow from the face, size and weight alone (escapement and underline aside).
  const LogFont& k = metrics_font_;
  if (metrics_known_ && k.height == font_.height && k.width == font_.width &&
      k.weight == font_.weight && k.italic == font_.italic && k.face == font_.face)
    return metrics_;
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  double em = UseFont(cr_, font_face_, font_);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr_, "x", &te);
  tm.ascent = static_cast<int>(std::lround(fe.ascent));
  tm.descent = static_cast<int>(std::lround(fe.descent));
  tm.height = tm.ascent + tm.descent;
  tm.internal_leading = std::max(0, tm.height - static_cast<int>(std::lround(em)));
  tm.ave_char_width = static_cast<int>(std::lround(te.x_advance));
  tm.max_char_width = static_cast<int>(std::lround(fe.max_x_advance));
  cairo_restore(cr_);
  metrics_font_ = font_, metrics_ = tm, metrics_known_ = true;
  return tm;
}

int DeviceContext::TextExtent(std::string_view sjis) {
  if (!cr_ || !font_face_ || sjis.empty()) return 0;
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  UseFont(cr_, font_face_, font_);
  cairo_text_extents_t te;
  std::string utf8 = SjisToUtf8(sjis);
  cairo_text_extents(cr_, utf8.c_str(), &te);
  cairo_restore(cr_);
  return static_cast<int>(std::lround(te.x_advance));
}

}  // namespace plat

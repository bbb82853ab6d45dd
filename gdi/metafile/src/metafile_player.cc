// The drawing side of the metafile player: GDI's device-context state as metafiles use it
// (objects, pens and brushes, fill mode, window and viewport, world transform, paths) over
// cairo, and the entry points Play, RenderMono and Detect.
//
// Coordinates go logical -> world transform -> window/viewport -> the picture frame mapped
// onto the destination rectangle, as one cairo matrix. Filling follows GDI's pixel rule
// (a dot is inside when its centre is); one-dot outlines are drawn through dot centres so
// they land on whole dots with antialiasing off. On an A8 target (RenderMono) every colour
// becomes its darkness and shapes replace what is under them, as they would on paper, with
// antialiasing off; other targets keep the caller's antialiasing.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <algorithm>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "canvas.h"
#include "metafile/metafile.h"
#include "records.h"

namespace metafile {
namespace {

bool IsA8(cairo_t* cr) {
  cairo_surface_t* s = cairo_get_target(cr);
  return cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8;
}

double Lum(uint32_t c) {
  return ((c & 0xFF) * 0.299 + ((c >> 8) & 0xFF) * 0.587 + ((c >> 16) & 0xFF) * 0.114) / 255.0;
}

}  // namespace

Canvas::Canvas(cairo_t* cr, double fx, double fy, double fw, double fh, bool frame_is_logical,
               bool window_frame, double x, double y, double w, double h)
    : cr_(cr),
      fx_(fx),
      fy_(fy),
      fw_(fw == 0 ? 1 : fw),
      fh_(fh == 0 ? 1 : fh),
      frame_logical_(frame_is_logical),
      window_frame_(window_frame),
      x_(x),
      y_(y),
      w_(w),
      h_(h) {
  cairo_get_matrix(cr_, &base_);
  a8_ = IsA8(cr_);
  // A mask of whole dots wants no partial ones; on a colour target the caller's antialiasing
  // stays, so a rule thinner than a screen pixel (a page shown reduced) still shows.
  if (a8_) {
    saved_antialias_ = cairo_get_antialias(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  }
}

Canvas::~Canvas() {
  if (path_) cairo_path_destroy(path_);
  for (size_t i = 0; i < saved_.size(); ++i) cairo_restore(cr_);
  cairo_set_matrix(cr_, &base_);
  if (a8_) cairo_set_antialias(cr_, saved_antialias_);
}

cairo_matrix_t Canvas::Total(bool shift) const {
  cairo_matrix_t m, d, f, t;
  const DcState& s = dc_;
  cairo_matrix_init(&m, s.world.m11, s.world.m12, s.world.m21, s.world.m22, s.world.dx, s.world.dy);
  double sx = 1, sy = 1, ox = 0, oy = 0;
  double fx = fx_, fy = fy_, fw = fw_, fh = fh_;
  if (frame_logical_) {
    // WMF: the window (when the records set one and no placeable box fixes the frame) is the
    // picture's frame; viewports do not apply to a picture played into a rectangle.
    if (window_frame_ && s.win_ext_set)
      fx = s.win_org_x, fy = s.win_org_y, fw = s.win_ext_x, fh = s.win_ext_y;
  } else if (s.map_mode == 7 || s.map_mode == 8) {
    sx = s.vp_ext_x / (s.win_ext_x == 0 ? 1 : s.win_ext_x);
    sy = s.vp_ext_y / (s.win_ext_y == 0 ? 1 : s.win_ext_y);
    ox = s.vp_org_x - s.win_org_x * sx;
    oy = s.vp_org_y - s.win_org_y * sy;
  } else {
    ox = s.vp_org_x - s.win_org_x;
    oy = s.vp_org_y - s.win_org_y;
  }
  if (fw == 0) fw = 1;
  if (fh == 0) fh = 1;
  cairo_matrix_init(&d, sx, 0, 0, sy, ox, oy);
  cairo_matrix_multiply(&m, &m, &d);
  double kx = w_ / fw, ky = h_ / fh;
  cairo_matrix_init(&f, kx, 0, 0, ky, x_ - fx * kx, y_ - fy * ky);
  cairo_matrix_multiply(&m, &m, &f);
  if (shift) {
    cairo_matrix_init_translate(&t, 0.5, 0.5);
    cairo_matrix_multiply(&m, &m, &t);
  }
  cairo_matrix_multiply(&m, &m, &base_);
  return m;
}

void Canvas::Begin(bool shift) {
  if (!in_path_) cairo_new_path(cr_);
  cairo_matrix_t m = Total(shift && !in_path_);
  cairo_set_matrix(cr_, &m);
}

void Canvas::Paint(uint32_t color) {
  if (a8_) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1.0 - Lum(color));
  } else {
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr_, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         ((color >> 16) & 0xFF) / 255.0);
  }
}

double Canvas::PenWidth() const {
  cairo_matrix_t m = Total(false);
  double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  // Scale of the caller's own user space relative to device dots.
  double base = std::sqrt(std::fabs(base_.xx * base_.yy - base_.xy * base_.yx));
  double dot = base > 0 ? 1.0 / base : 1.0;
  double w = dc_.pen.width * scale / (base > 0 ? base : 1.0);
  return w < dot ? dot : w;
}

void Canvas::Finish(bool fill, bool stroke) {
  cairo_set_matrix(cr_, &base_);
  if (in_path_) return;  // collected for FillPath / StrokePath
  if (fill && !dc_.brush.null) {
    cairo_set_fill_rule(cr_, dc_.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    Paint(dc_.brush.color);
    if (stroke && !dc_.pen.null) {
      cairo_fill_preserve(cr_);
    } else {
      cairo_fill(cr_);
    }
  }
  if (stroke && !dc_.pen.null) {
    Paint(dc_.pen.color);
    cairo_set_line_width(cr_, PenWidth());
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
  }
  cairo_new_path(cr_);
}

void Canvas::Save() {
  cairo_save(cr_);
  saved_.push_back(dc_);
}

void Canvas::Restore(int relative) {
  // Negative: that many levels back; positive: the absolute level (1 = first save).
  int target = relative < 0 ? static_cast<int>(saved_.size()) + relative : relative - 1;
  if (target < 0 || target >= static_cast<int>(saved_.size())) return;
  dc_ = saved_[static_cast<size_t>(target)];
  for (size_t i = static_cast<size_t>(target); i < saved_.size(); ++i) cairo_restore(cr_);
  saved_.resize(static_cast<size_t>(target));
}

int Canvas::CreateLowest(const Object& o) {
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].type == Object::kFree) {
      objects_[i] = o;
      return static_cast<int>(i);
    }
  }
  if (objects_.size() >= kMaxObjects) return -1;
  objects_.push_back(o);
  return static_cast<int>(objects_.size() - 1);
}

void Canvas::CreateAt(uint32_t index, const Object& o) {
  if (index >= kMaxObjects) return;
  if (index >= objects_.size()) objects_.resize(index + 1);
  objects_[index] = o;
}

void Canvas::Select(uint32_t index) {
  if (index >= objects_.size()) return;
  const Object& o = objects_[index];
  if (o.type == Object::kPen) dc_.pen = o.pen;
  if (o.type == Object::kBrush) dc_.brush = o.brush;
  if (o.type == Object::kFont) dc_.font = o.font;
}

void Canvas::SelectStock(uint32_t stock) {
  switch (stock) {
    case 0:
      dc_.brush = {false, 0xFFFFFF};
      break;  // WHITE_BRUSH
    case 1:
      dc_.brush = {false, 0xC0C0C0};
      break;
    case 2:
      dc_.brush = {false, 0x808080};
      break;
    case 3:
      dc_.brush = {false, 0x404040};
      break;
    case 4:
      dc_.brush = {false, 0x000000};
      break;  // BLACK_BRUSH
    case 5:
      dc_.brush.null = true;
      break;  // NULL_BRUSH
    case 6:
      dc_.pen = {false, 0, 0xFFFFFF};
      break;  // WHITE_PEN
    case 7:
      dc_.pen = {false, 0, 0x000000};
      break;  // BLACK_PEN
    case 8:
      dc_.pen.null = true;
      break;  // NULL_PEN
    default:
      break;
  }
}

void Canvas::Delete(uint32_t index) {
  if (index < objects_.size()) objects_[index] = Object{};
}

void Canvas::MoveTo(Point p) {
  dc_.cur = p;
  if (in_path_) {
    Begin(false);
    cairo_move_to(cr_, p.x, p.y);
    cairo_set_matrix(cr_, &base_);
  }
}

void Canvas::LineTo(Point p) {
  Begin(true);
  if (!in_path_ || !cairo_has_current_point(cr_)) cairo_move_to(cr_, dc_.cur.x, dc_.cur.y);
  cairo_line_to(cr_, p.x, p.y);
  dc_.cur = p;
  Finish(false, true);
}

void Canvas::Polyline(const std::vector<Point>& pts) {
  if (pts.size() < 2) return;
  Begin(true);
  cairo_move_to(cr_, pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
  Finish(false, true);
}

void Canvas::PolylineTo(const std::vector<Point>& pts) {
  if (pts.empty()) return;
  Begin(true);
  if (!in_path_ || !cairo_has_current_point(cr_)) cairo_move_to(cr_, dc_.cur.x, dc_.cur.y);
  for (const Point& p : pts) cairo_line_to(cr_, p.x, p.y);
  dc_.cur = pts.back();
  Finish(false, true);
}

void Canvas::Polylines(const std::vector<std::vector<Point>>& polys) {
  for (const auto& p : polys) Polyline(p);
}

void Canvas::Polygons(const std::vector<std::vector<Point>>& polys) {
  Begin(false);
  for (const auto& poly : polys) {
    if (poly.size() < 2) continue;
    cairo_move_to(cr_, poly[0].x, poly[0].y);
    for (size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr_, poly[i].x, poly[i].y);
    cairo_close_path(cr_);
  }
  Finish(true, true);
}

void Canvas::Bezier(const std::vector<Point>& pts, bool from_current) {
  size_t i = 0;
  Begin(true);
  if (from_current) {
    if (!in_path_ || !cairo_has_current_point(cr_)) cairo_move_to(cr_, dc_.cur.x, dc_.cur.y);
  } else {
    if (pts.empty()) return Finish(false, false);
    cairo_move_to(cr_, pts[0].x, pts[0].y);
    i = 1;
  }
  for (; i + 3 <= pts.size(); i += 3)
    cairo_curve_to(cr_, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
  if (from_current && i > 0) dc_.cur = pts[i - 1];
  Finish(false, true);
}

void Canvas::Rectangle(double l, double t, double r, double b) {
  Begin(false);
  cairo_rectangle(cr_, l, t, r - l, b - t);
  Finish(true, true);
}

void Canvas::Ellipse(double l, double t, double r, double b) {
  double rx = (r - l) / 2, ry = (b - t) / 2;
  if (rx == 0 || ry == 0) return;
  Begin(false);
  cairo_save(cr_);
  cairo_translate(cr_, l + rx, t + ry);
  cairo_scale(cr_, rx, ry);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr_);
  cairo_restore(cr_);
  Finish(true, true);
}

void Canvas::RoundRect(double l, double t, double r, double b, double cw, double ch) {
  double rx = std::fabs(cw) / 2, ry = std::fabs(ch) / 2;
  if (rx == 0 || ry == 0) return Rectangle(l, t, r, b);
  if (rx > (r - l) / 2) rx = (r - l) / 2;
  if (ry > (b - t) / 2) ry = (b - t) / 2;
  Begin(false);
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr_);
  };
  cairo_new_sub_path(cr_);
  corner(r - rx, t + ry, -M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, M_PI / 2);
  corner(l + rx, t + ry, M_PI);
  cairo_close_path(cr_);
  Finish(true, true);
}

// --- Text -------------------------------------------------------------------------------
// Glyph outlines come from FreeType faces found through a fontconfig configuration of our own,
// and are filled as cairo paths: no cairo font cache holds anything of ours, and text draws
// the same way on a 1-bit raster and on a viewer's colour surface.

// The Windows Japanese faces pictures name, and the installed fonts that stand for them.
static std::string FamilyFor(const std::string& face) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"ＭＳ 明朝", "IPAMincho"},        {"MS Mincho", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS PMincho", "IPAPMincho"},
      {"ＭＳ ゴシック", "IPAGothic"},    {"MS Gothic", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
  };
  for (auto [from, to] : kAliases)
    if (face == from) return to;
  return face.empty() ? "IPAGothic" : face;
}

namespace {

struct TextFaces {
  FT_Library lib = nullptr;
  FcConfig* config = nullptr;
  bool tried = false;
  // The face each name asked for led to, and one face a font file: a metafile may name any
  // number of faces, which all end in the few files installed, so each file is opened (and
  // mapped) once; past 64 names the names are forgotten, not the files.
  std::map<std::string, FT_Face> faces;
  std::map<std::pair<std::string, int>, FT_Face> files;
  ~TextFaces() {
    for (auto& [file, face] : files)
      if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
    if (config) FcConfigDestroy(config);
  }
  FT_Face Open(const std::string& family, bool bold, bool italic) {
    if (!tried) {
      tried = true;
      if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
      config = FcInitLoadConfigAndFonts();
    }
    if (!lib || !config) return nullptr;
    std::string key = family + (bold ? "/b" : "") + (italic ? "/i" : "");
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    if (bold) FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (italic) FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ITALIC);
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      auto [at, added] =
          files.try_emplace({reinterpret_cast<const char*>(file), index}, nullptr);
      if (added &&
          FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &at->second) != 0)
        at->second = nullptr;
      face = at->second;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    if (faces.size() >= 64) faces.clear();
    faces[key] = face;
    return face;
  }
};

TextFaces& Faces() {
  static TextFaces faces;
  return faces;
}

// One glyph outline into the current path: font units, scaled and flipped by the caller's
// matrix. Quadratic segments become cubic ones.
struct OutlineSink {
  cairo_t* cr;
  double lx = 0, ly = 0;
};
int OutMove(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  cairo_close_path(s->cr);
  cairo_move_to(s->cr, to->x, to->y);
  s->lx = to->x, s->ly = to->y;
  return 0;
}
int OutLine(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  cairo_line_to(s->cr, to->x, to->y);
  s->lx = to->x, s->ly = to->y;
  return 0;
}
int OutConic(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  double c1x = s->lx + 2.0 / 3 * (c->x - s->lx), c1y = s->ly + 2.0 / 3 * (c->y - s->ly);
  double c2x = to->x + 2.0 / 3 * (c->x - to->x), c2y = to->y + 2.0 / 3 * (c->y - to->y);
  cairo_curve_to(s->cr, c1x, c1y, c2x, c2y, to->x, to->y);
  s->lx = to->x, s->ly = to->y;
  return 0;
}
int OutCubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  cairo_curve_to(s->cr, a->x, a->y, b->x, b->y, to->x, to->y);
  s->lx = to->x, s->ly = to->y;
  return 0;
}

// The code points of UTF-8 text (bad bytes skipped).
std::vector<uint32_t> CodePoints(const std::string& u) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < u.size();) {
    unsigned char c = static_cast<unsigned char>(u[i]);
    int n = c < 0x80             ? 1
            : (c & 0xE0) == 0xC0 ? 2
            : (c & 0xF0) == 0xE0 ? 3
            : (c & 0xF8) == 0xF0 ? 4
                                 : 0;
    if (n == 0 || i + n > u.size()) {
      ++i;
      continue;
    }
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(u[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

void Canvas::ClipRect(double l, double t, double r, double b) {
  if (in_path_) return;
  cairo_matrix_t m = Total(false);
  cairo_set_matrix(cr_, &m);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, l, t, r - l, b - t);
  cairo_set_matrix(cr_, &base_);
  cairo_clip(cr_);
}

void Canvas::Picture(double x, double y, double w, double h, const std::vector<uint32_t>& px,
                     int pw, int ph, bool and_op) {
  if (in_path_ || pw <= 0 || ph <= 0 || w == 0 || h == 0 ||
      px.size() < static_cast<size_t>(pw) * ph)
    return;
  // On an A8 target a dot's darkness is its alpha; on colour targets the dots themselves.
  cairo_surface_t* img =
      cairo_image_surface_create(a8_ ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_RGB24, pw, ph);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int row = 0; row < ph; ++row)
    for (int col = 0; col < pw; ++col) {
      uint32_t c = px[static_cast<size_t>(row) * pw + col];
      unsigned char* at = data + static_cast<size_t>(row) * stride;
      if (a8_)
        at[col] = static_cast<unsigned char>(std::lround(255 * (1.0 - Lum(c))));
      else
        reinterpret_cast<uint32_t*>(at)[col] = c & 0xFFFFFF;
    }
  cairo_surface_mark_dirty(img);
  cairo_save(cr_);
  cairo_matrix_t m = Total(false);
  cairo_set_matrix(cr_, &m);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, w / pw, h / ph);
  if (a8_) {
    // A copy replaces the darkness under it; SRCAND only adds its dark dots.
    cairo_set_operator(cr_, and_op ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(img);
    cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
    if (and_op) {
      cairo_mask(cr_, mask);
    } else {
      cairo_set_source(cr_, mask);
      cairo_paint(cr_);
    }
    cairo_pattern_destroy(mask);
  } else {
    cairo_set_operator(cr_, and_op ? CAIRO_OPERATOR_MULTIPLY : CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr_, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
  }
  cairo_restore(cr_);
  cairo_surface_destroy(img);
}

void Canvas::Text(Point ref, const std::string& utf8) {
  if (utf8.empty() || in_path_) return;
  const Font& f = dc_.font;
  FT_Face face = Faces().Open(FamilyFor(f.face), f.weight >= 600, f.italic);
  if (!face || face->units_per_EM == 0) return;
  cairo_matrix_t m = Total(false);
  double px = ref.x, py = ref.y;
  cairo_matrix_transform_point(&m, &px, &py);
  double sx = std::hypot(m.xx, m.yx), sy = std::hypot(m.xy, m.yy);
  // A positive height is the cell (ascent and descent); a negative one the character alone.
  double cell = static_cast<double>(face->ascender - face->descender);
  double em = f.height < 0   ? -f.height * sy
              : f.height > 0 ? f.height * sy * face->units_per_EM / (cell > 0 ? cell : 1)
                             : 12 * sy;
  double ex = f.width > 0 ? 2 * f.width * sx : em;
  if (!(em > 0.5) || em > 1e5 || !(ex > 0.1) || ex > 1e5) return;
  double kx = ex / face->units_per_EM, ky = em / face->units_per_EM;
  std::vector<uint32_t> cps = CodePoints(utf8);
  double advance = 0;  // font units
  for (uint32_t cp : cps)
    if (FT_Load_Char(face, cp, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0)
      advance += face->glyph->advance.x;
  double ox = (dc_.text_align & 6) == 6 ? -advance / 2 : (dc_.text_align & 2) ? -advance : 0;
  double oy = (dc_.text_align & 24) == 24 ? 0
              : (dc_.text_align & 8)      ? face->descender
                                          : face->ascender;  // font units, y up
  cairo_save(cr_);
  // The place and the sizes above are device units already (Total holds the caller's base
  // transform): the glyphs are laid out from the identity, not from the base once more.
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_translate(cr_, px, py);
  cairo_rotate(cr_, -f.escapement * M_PI / 1800.0);
  cairo_scale(cr_, kx, -ky);  // font units, y up, from the baseline
  cairo_translate(cr_, ox, -oy);
  FT_Outline_Funcs funcs{&OutMove, &OutLine, &OutConic, &OutCubic, 0, 0};
  double pen = 0;
  for (uint32_t cp : cps) {
    if (FT_Load_Char(face, cp, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) continue;
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      cairo_save(cr_);
      cairo_translate(cr_, pen, 0);
      OutlineSink sink{cr_};
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
      cairo_close_path(cr_);
      cairo_restore(cr_);
    }
    pen += face->glyph->advance.x;
  }
  cairo_set_matrix(cr_, &base_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  Paint(dc_.text_color);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Canvas::BeginPath() {
  if (path_) cairo_path_destroy(path_);
  path_ = nullptr;
  cairo_new_path(cr_);
  in_path_ = true;
}

void Canvas::EndPath() {
  if (!in_path_) return;
  cairo_set_matrix(cr_, &base_);
  path_ = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  in_path_ = false;
}

void Canvas::CloseFigure() {
  if (in_path_ && cairo_has_current_point(cr_)) cairo_close_path(cr_);
}

void Canvas::FillPath(bool stroke_too) {
  if (!path_) return;
  cairo_set_matrix(cr_, &base_);
  cairo_new_path(cr_);
  cairo_append_path(cr_, path_);
  cairo_path_destroy(path_);
  path_ = nullptr;
  Finish(true, stroke_too);
}

void Canvas::StrokePath() {
  if (!path_) return;
  cairo_set_matrix(cr_, &base_);
  cairo_new_path(cr_);
  cairo_append_path(cr_, path_);
  cairo_path_destroy(path_);
  path_ = nullptr;
  Finish(false, true);
}

Kind Detect(const uint8_t* data, size_t size) {
  if (!data) return Kind::kUnknown;
  if (size >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 &&
      memcmp(data + 40, " EMF", 4) == 0)
    return Kind::kEmf;
  if (size >= 22 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A)
    return Kind::kWmf;
  // A bare WMF head: type 1 (memory) or 2 (disk), a head of 9 words.
  if (size >= 18 && (data[0] == 1 || data[0] == 2) && data[1] == 0 && data[2] == 9 && data[3] == 0)
    return Kind::kWmf;
  return Kind::kUnknown;
}

bool Whole(const uint8_t* data, size_t size) {
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
           static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
  };
  switch (Detect(data, size)) {
    case Kind::kEmf: {
      // Records of (type, byte size), the size a multiple of 4; EMR_EOF (14) ends them.
      if (size < 52 || le32(48) > size) return false;
      for (size_t at = 0; at + 8 <= size;) {
        const uint32_t type = le32(at), bytes = le32(at + 4);
        if (bytes < 8 || bytes % 4 != 0 || bytes > size - at) return false;
        if (type == 14) return true;
        at += bytes;
      }
      return false;
    }
    case Kind::kWmf: {
      // After the head (and the placeable head before it), records of a size in 16-bit
      // words and a function; function 0 ends them.
      size_t at = data[0] == 0xD7 ? 22 : 0;
      if (size < at + 18) return false;
      const size_t head_words = static_cast<size_t>(data[at + 2]) | data[at + 3] << 8;
      at += head_words * 2;
      while (at + 6 <= size) {
        const uint64_t bytes = 2ull * le32(at);
        const unsigned function = static_cast<unsigned>(data[at + 4]) | data[at + 5] << 8;
        if (bytes < 6 || bytes > size - at) return false;
        if (function == 0) return true;
        at += static_cast<size_t>(bytes);
      }
      return false;
    }
    default:
      return false;
  }
}

bool Play(cairo_t* cr, const uint8_t* data, size_t size, double x, double y, double w, double h,
          int default_w, int default_h) {
  switch (Detect(data, size)) {
    case Kind::kEmf:
      return PlayEmf(cr, data, size, x, y, w, h);
    case Kind::kWmf:
      return PlayWmf(cr, data, size, x, y, w, h, default_w, default_h);
    default:
      return false;
  }
}

bool RenderMono(const uint8_t* data, size_t size, int width, int height, int fill_w, int fill_h,
                MonoRaster* out) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  if (Detect(data, size) == Kind::kUnknown) return false;
  out->width = width, out->height = height;
  out->stride = (width + 7) / 8;
  out->bits.assign(static_cast<size_t>(out->stride) * height, 0);
  // cairo's image surfaces stop at 32,767 dots a side: larger pictures are drawn in tiles,
  // the whole metafile played into each.
  const int kTile = 4096;
  for (int ty = 0; ty < height; ty += kTile) {
    for (int tx = 0; tx < width; tx += kTile) {
      int tw = std::min(kTile, width - tx), th = std::min(kTile, height - ty);
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, tw, th);
      if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
      }
      cairo_t* cr = cairo_create(s);
      cairo_translate(cr, -tx, -ty);
      bool ok = Play(cr, data, size, 0, 0, fill_w, fill_h, fill_w, fill_h);
      cairo_destroy(cr);
      cairo_surface_flush(s);
      if (!ok) {
        cairo_surface_destroy(s);
        return false;
      }
      const uint8_t* px = cairo_image_surface_get_data(s);
      int src_stride = cairo_image_surface_get_stride(s);
      for (int y = 0; y < th; ++y) {
        const uint8_t* row = px + static_cast<size_t>(y) * src_stride;
        uint8_t* dst = out->bits.data() + static_cast<size_t>(ty + y) * out->stride;
        for (int x = 0; x < tw; ++x)
          if (row[x] >= 128) dst[(tx + x) / 8] |= static_cast<uint8_t>(0x80 >> ((tx + x) % 8));
      }
      cairo_surface_destroy(s);
    }
  }
  return true;
}

}  // namespace metafile

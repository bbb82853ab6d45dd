// The drawing state a metafile's records act on (GDI's device context as far as metafiles
// use it) and the drawing primitives, over cairo. The record readers of WMF and EMF both
// drive one Canvas.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace metafile {

struct Point {
  double x, y;
};

struct Pen {
  bool null = false;
  double width = 0;  // logical units; 0 = one device dot
  uint32_t color = 0;
};
struct Brush {
  bool null = false;
  uint32_t color = 0xFFFFFF;
};

struct Font {
  double height = 0;   // logical units; negative: character height, positive: cell height
  double width = 0;    // average character width; 0 = the face's own
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = 400;
  bool italic = false;
  std::string face;  // UTF-8
};

// Objects made by records: their table slot holds one of these.
struct Object {
  enum Type { kFree, kPen, kBrush, kFont, kOther } type = kFree;
  Pen pen;
  Brush brush;
  Font font;
};

struct Xform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

struct DcState {
  Pen pen;
  Brush brush;
  bool winding = false;  // poly fill mode: false = alternate (even-odd)
  int map_mode = 1;      // MM_TEXT
  double win_org_x = 0, win_org_y = 0, win_ext_x = 1, win_ext_y = 1;
  double vp_org_x = 0, vp_org_y = 0, vp_ext_x = 1, vp_ext_y = 1;
  bool win_ext_set = false;
  Xform world;
  Point cur{0, 0};
  Font font;
  uint32_t text_color = 0;
  int text_align = 0;  // TA_ flags: 2 right, 6 centre, 8 bottom, 24 baseline
};

// Objects a metafile may make: more than any real picture uses, few enough that a lying
// handle count cannot exhaust memory.
constexpr size_t kMaxObjects = 65536;

class Canvas {
 public:
  // The picture frame (fx, fy, fw, fh) is mapped onto the destination rectangle (x, y, w, h)
  // of cr's user space. EMF: the frame is in device units after window and viewport. WMF
  // (frame_is_logical): the frame is in logical units; with window_frame the window the
  // records set replaces it.
  Canvas(cairo_t* cr, double fx, double fy, double fw, double fh, bool frame_is_logical,
         bool window_frame, double x, double y, double w, double h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  DcState& dc() { return dc_; }
  void Save();
  void Restore(int relative);

  // Object table: create into the lowest free slot (WMF) or a given slot (EMF).
  int CreateLowest(const Object& o);
  void CreateAt(uint32_t index, const Object& o);
  void Select(uint32_t index);
  void SelectStock(uint32_t stock);
  void Delete(uint32_t index);

  void MoveTo(Point p);
  void LineTo(Point p);
  void Polyline(const std::vector<Point>& pts);
  void PolylineTo(const std::vector<Point>& pts);
  void Polygons(const std::vector<std::vector<Point>>& polys);
  void Polylines(const std::vector<std::vector<Point>>& polys);
  void Bezier(const std::vector<Point>& pts, bool from_current);
  void Rectangle(double l, double t, double r, double b);
  void Ellipse(double l, double t, double r, double b);
  void RoundRect(double l, double t, double r, double b, double cw, double ch);

  // Text at the reference point, placed by the text alignment, in the selected font.
  void Text(Point ref, const std::string& utf8);

  // A picture (pixels 0x00RRGGBB, rows top-down) stretched over the rectangle (x, y, w, h) in
  // logical units. SRCAND (and_op) darkens what is under it; anything else copies.
  void Picture(double x, double y, double w, double h, const std::vector<uint32_t>& px, int pw,
               int ph, bool and_op);
  // Narrows the clip to the rectangle; RestoreDC widens it again.
  void ClipRect(double l, double t, double r, double b);

  void BeginPath();
  void EndPath();
  void CloseFigure();
  void FillPath(bool stroke_too);
  void StrokePath();

 private:
  cairo_matrix_t Total(bool shift) const;  // logical -> cr's device space
  void Begin(bool shift);                  // a new shape in logical units
  void Finish(bool fill, bool stroke);
  void Paint(uint32_t color);
  double PenWidth() const;

  cairo_t* cr_;
  double fx_, fy_, fw_, fh_;
  bool frame_logical_;
  bool window_frame_;
  double x_, y_, w_, h_;
  cairo_matrix_t base_;
  bool a8_ = false;
  cairo_antialias_t saved_antialias_ = CAIRO_ANTIALIAS_DEFAULT;
  DcState dc_;
  std::vector<DcState> saved_;  // each with a cairo_save of the clip
  std::vector<Object> objects_;
  bool in_path_ = false;
  cairo_path_t* path_ = nullptr;
};

}  // namespace metafile

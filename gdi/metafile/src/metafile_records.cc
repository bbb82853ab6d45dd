// The record readers: WMF (16-bit records, with or without the placeable head) and EMF.
// Every record's size is checked against the data left and every count against the record's
// own size before a parameter is read (Params returns 0 past its end and marks the record
// bad); a record that lies about its size ends the play.
#include <iconv.h>

#include <cstdint>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "records.h"

namespace metafile {
namespace {

// Bounded little-endian reads of one record's parameters.
class Params {
 public:
  Params(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t size() const { return n_; }
  bool ok() const { return ok_; }
  // A read past the end yields 0 through Bad() and the caller goes on, so a short record acts as
  // if its missing fields were zero unless the handler tests ok().
  int16_t S16(size_t at) {
    if (at + 2 > n_) return Bad();
    return static_cast<int16_t>(p_[at] | p_[at + 1] << 8);
  }
  uint16_t U16(size_t at) { return static_cast<uint16_t>(S16(at)); }
  uint8_t U8(size_t at) {
    if (at + 1 > n_) return static_cast<uint8_t>(Bad());
    return p_[at];
  }
  uint32_t U32(size_t at) {
    if (at + 4 > n_) return static_cast<uint32_t>(Bad());
    // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved
    // up 24 bits would not fit an int.
    return p_[at] | p_[at + 1] << 8 | p_[at + 2] << 16 | static_cast<uint32_t>(p_[at + 3]) << 24;
  }
  int32_t S32(size_t at) { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) {
    uint32_t u = U32(at);
    float f;
    memcpy(&f, &u, 4);
    // An infinity or NaN becomes 0 here, so it cannot spread through the world transform into the
    // cairo matrix.
    return std::isfinite(f) ? f : 0.0f;
  }
  // Whether count items of item bytes fit from at on.
  bool Fits(size_t at, size_t count, size_t item) {
    // Dividing the room left, rather than multiplying count by item, keeps a huge count from
    // overflowing, and testing at first keeps n_ - at from wrapping. With n_ = 20, at = 4 and item
    // = 4, up to 4 items fit. item must not be 0.
    if (at > n_ || count > (n_ - at) / item) {
      ok_ = false;
      return false;
    }
    return true;
  }

 private:
  int Bad() {
    ok_ = false;
    return 0;
  }
  const uint8_t* p_;
  size_t n_;
  // Nothing sets this back to true, so a handler can read several fields and test ok() once before
  // it draws.
  bool ok_ = true;
};

// There is no bounds check here: the caller must already know that four bytes are left, as the
// loops in PlayWmf and PlayEmf do before they read a record's head.
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Only the low four bits of the style choose the line kind. Apart from the null pen, every style
// becomes a solid line, since nothing of a dash pattern is kept. The mask on the colour leaves red
// in the low byte, as Paint expects.
Pen MakePen(uint32_t style, double width, uint32_t color) {
  return Pen{(style & 0x0F) == 5, width, color & 0xFFFFFF};  // PS_NULL
}
Brush MakeBrush(uint32_t style, uint32_t color) {
  return Brush{style == 1, color & 0xFFFFFF};  // BS_NULL; hatches fill solid
}

// Text of the records: 8-bit text is Shift-JIS (the system's code page), wide text UTF-16.
std::string SjisToUtf8(const uint8_t* p, size_t n) {
  // Three output bytes for each input byte are enough for the widest case, a one-byte half-width
  // katakana, which takes three bytes in UTF-8.
  std::string in(reinterpret_cast<const char*>(p), n), out(n * 3 + 4, '\0');
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char* src = in.data();
  char* dst = out.data();
  size_t left = n, room = out.size();
  while (left > 0) {
    if (iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1)) break;
    // Only a bad sequence (EILSEQ) or one cut off at the end (EINVAL) is stepped over and the
    // conversion resumed; another error ends it with the text converted so far.
    if (errno != EILSEQ && errno != EINVAL) break;
    ++src, --left;  // a byte that is no character is skipped
  }
  iconv_close(cd);
  // iconv counted room down as it wrote, so what is left is the unused tail to cut off.
  out.resize(out.size() - room);
  return out;
}

std::string Utf16ToUtf8(Params& p, size_t at, size_t chars) {
  std::string out;
  // The whole field must fit the record, even when a zero unit would end the text earlier;
  // otherwise the result is empty and the record is marked bad.
  if (!p.Fits(at, chars, 2)) return out;
  for (size_t i = 0; i < chars; ++i) {
    uint32_t c = p.U16(at + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
      uint32_t lo = p.U16(at + 2 * i + 2);
      // A surrogate pair joins into one code point and takes up two units, hence the extra step of
      // i. For example 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (lo >= 0xDC00 && lo < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00), ++i;
    }
    if (c == 0) break;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6), out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The bytes of a record's parameters from at, count bytes (empty when they do not fit).
std::string Bytes8(Params& p, size_t at, size_t count) {
  std::string s;
  if (!p.Fits(at, count, 1)) return s;
  for (size_t i = 0; i < count; ++i) s += static_cast<char>(p.U8(at + i));
  return s;
}

// Points are row vectors, so the order of the arguments matters: scaling by 2 and then moving by
// 10 takes x = 3 to 16, the other way round to 26. The result is built in a separate Xform, so a
// caller may assign it over one of the arguments.
Xform Compose(const Xform& a, const Xform& b) {  // a, then b
  Xform r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

// --- WMF ------------------------------------------------------------------------------------

std::vector<Point> WmfPoints(Params& p, size_t at, size_t n) {
  std::vector<Point> pts;
  // The check comes before the reserve, so the memory asked for is bounded by the record's real
  // size and not by the count it claims.
  if (!p.Fits(at, n, 4)) return pts;
  pts.reserve(n);
  for (size_t i = 0; i < n; ++i)
    pts.push_back({double(p.S16(at + 4 * i)), double(p.S16(at + 4 * i + 2))});
  return pts;
}

// Applies one record to the canvas and returns false only for the end record; functions not listed
// are skipped and the play goes on. Parameters mostly come in reverse order, y before x and bottom
// before left, so the offsets run backwards in the calls. Point lists are the exception, with x
// first.
bool WmfRecord(Canvas& c, uint16_t fn, Params& p) {
  DcState& dc = c.dc();
  switch (fn) {
    case 0x0000:
      return false;  // META_EOF
    case 0x0103:
      dc.map_mode = p.S16(0);
      break;
    case 0x0106:
      dc.winding = p.S16(0) == 2;
      break;
    case 0x020B:
      dc.win_org_y = p.S16(0), dc.win_org_x = p.S16(2);
      break;
    case 0x020C:
      dc.win_ext_y = p.S16(0), dc.win_ext_x = p.S16(2);
      // From here on Total takes the window as the picture's frame, unless a placeable head has
      // fixed it. The map mode and viewport values are stored too, but Total does not use them for
      // WMF.
      dc.win_ext_set = true;
      break;
    case 0x020D:
      dc.vp_org_y = p.S16(0), dc.vp_org_x = p.S16(2);
      break;
    case 0x020E:
      dc.vp_ext_y = p.S16(0), dc.vp_ext_x = p.S16(2);
      break;
    case 0x001E:
      c.Save();
      break;
    case 0x0127:
      // A negative count goes back that many levels and a positive one names a level. A 0, which a
      // short record would also give, leaves Restore without a valid level and changes nothing.
      c.Restore(p.S16(0));
      break;
    case 0x02FA: {  // CREATEPENINDIRECT: style, width (x, y), colour
      Object o;
      o.type = Object::kPen;
      o.pen = MakePen(p.U16(0), p.S16(2), p.U32(6));
      // The record carries no slot number: later select and delete records count on the object
      // having gone into the lowest free slot.
      c.CreateLowest(o);
      break;
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT: style, colour, hatch
      Object o;
      o.type = Object::kBrush;
      o.brush = MakeBrush(p.U16(0), p.U32(2));
      c.CreateLowest(o);
      break;
    }
    case 0x02FB: {  // CREATEFONTINDIRECT: LOGFONT with an 8-bit face name
      Object o;
      o.type = Object::kFont;
      o.font.height = p.S16(0), o.font.width = p.S16(2), o.font.escapement = p.S16(4);
      o.font.weight = p.S16(8), o.font.italic = p.U8(10) != 0;
      std::string face;
      // The loop stops at the record's end as well as at 32 bytes, so a record that stores only
      // the used part of the name is not marked bad.
      for (size_t i = 18; i < p.size() && i < 18 + 32; ++i) {
        uint8_t ch = p.U8(i);
        if (!ch) break;
        face += static_cast<char>(ch);
      }
      o.font.face = SjisToUtf8(reinterpret_cast<const uint8_t*>(face.data()), face.size());
      c.CreateLowest(o);
      break;
    }
    case 0x0209:
      dc.text_color = p.U32(0) & 0xFFFFFF;
      break;
    case 0x012E:
      dc.text_align = p.U16(0);
      break;
    case 0x0521: {  // TEXTOUT: length, string (padded to even), y, x
      size_t n = p.U16(0);
      std::string text = Bytes8(p, 2, n);
      // The string is padded to whole words, so the position after it depends on its length: 5
      // characters take 6 bytes, which puts y at 8 and x at 10.
      size_t at = 2 + (n + 1) / 2 * 2;
      double y = p.S16(at), x = p.S16(at + 2);
      if (p.ok())
        c.Text({x, y}, SjisToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      break;
    }
    case 0x0A32: {  // EXTTEXTOUT: y, x, length, options, [rectangle], string
      double y = p.S16(0), x = p.S16(2);
      size_t n = p.U16(4);
      // Either of these two option bits means that a rectangle of four 16-bit values stands before
      // the string, moving its start from 8 to 16.
      size_t at = (p.U16(6) & 0x0006) ? 16 : 8;
      std::string text = Bytes8(p, at, n);
      if (p.ok())
        c.Text({x, y}, SjisToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      break;
    }
    case 0x00F7:
    case 0x01F9:
    case 0x0142:
    case 0x06FF: {
      // Leaving these out would shift the number of each object created later: if a palette takes
      // slot 0, the next pen must land in slot 1. Selecting such a slot changes nothing, because
      // Select acts only on pens, brushes and fonts.
      Object o;
      o.type = Object::kOther;  // palettes, pattern brushes, regions: a slot only
      c.CreateLowest(o);
      break;
    }
    case 0x012D:
      c.Select(p.U16(0));
      break;
    case 0x01F0:
      c.Delete(p.U16(0));
      break;
    case 0x0214:
      c.MoveTo({double(p.S16(2)), double(p.S16(0))});
      break;
    case 0x0213:
      c.LineTo({double(p.S16(2)), double(p.S16(0))});
      break;
    case 0x041B:
      c.Rectangle(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
      break;
    case 0x0418:
      c.Ellipse(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
      break;
    case 0x061C:
      c.RoundRect(p.S16(10), p.S16(8), p.S16(6), p.S16(4), p.S16(2), p.S16(0));
      break;
    case 0x0324:
    case 0x0325: {  // POLYGON, POLYLINE
      size_t n = static_cast<size_t>(p.U16(0));
      std::vector<Point> pts = WmfPoints(p, 2, n);
      if (!p.ok()) break;
      if (fn == 0x0324) {
        c.Polygons({pts});
      } else {
        c.Polyline(pts);
      }
      break;
    }
    case 0x0538: {  // POLYPOLYGON: count, counts, points
      size_t polys = p.U16(0);
      // The table of counts has to fit before the start of the points, which follows it directly,
      // can be relied on.
      if (!p.Fits(2, polys, 2)) break;
      std::vector<std::vector<Point>> all;
      size_t at = 2 + 2 * polys;
      // The loop ends at the first list that does not fit, and the test after it then drops the
      // whole record rather than drawing part of it.
      for (size_t i = 0; i < polys && p.ok(); ++i) {
        size_t n = p.U16(2 + 2 * i);
        all.push_back(WmfPoints(p, at, n));
        at += 4 * n;
      }
      // All rings go into one path and are filled together, so under the even-odd rule an inner
      // ring cuts a hole. Drawn one by one, it would be painted over the outer ring instead.
      if (p.ok()) c.Polygons(all);
      break;
    }
    default:
      break;  // text, bitmaps, palettes, clipping: not drawn
  }
  return true;
}

// --- EMF ------------------------------------------------------------------------------------

std::vector<Point> EmfPoints(Params& p, size_t at, size_t n, bool small) {
  std::vector<Point> pts;
  // The small records hold 16-bit coordinates, 4 bytes a point; the others hold 32-bit ones, 8
  // bytes a point.
  size_t item = small ? 4 : 8;
  if (!p.Fits(at, n, item)) return pts;
  pts.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (small) {
      pts.push_back({double(p.S16(at + 4 * i)), double(p.S16(at + 4 * i + 2))});
    } else {
      pts.push_back({double(p.S32(at + 8 * i)), double(p.S32(at + 8 * i + 4))});
    }
  }
  return pts;
}

// Poly-poly records: count of polygons at 16, total points at 20, counts, then points
// (offsets relative to the parameters, which start after type and size).
std::vector<std::vector<Point>> EmfPolys(Params& p, bool small) {
  std::vector<std::vector<Point>> all;
  size_t polys = p.U32(16), total = p.U32(20);
  if (!p.Fits(24, polys, 4)) return all;
  size_t at = 24 + 4 * polys, used = 0;
  for (size_t i = 0; i < polys && p.ok(); ++i) {
    size_t n = p.U32(24 + 4 * i);
    // used never exceeds total, so the subtraction cannot wrap. With a total of 10 and counts 4
    // and 7, the first leaves 6 and the second is refused. The total is only the record's own
    // claim; EmfPoints still checks each list against the data.
    if (n > total - used) {
      // An offset beyond the end can never fit, which makes this a way to set the flag from
      // outside the class.
      p.Fits(p.size() + 1, 1, 1);  // marks the record bad
      break;
    }
    used += n;
    all.push_back(EmfPoints(p, at, n, small));
    at += n * (small ? 4 : 8);
  }
  return all;
}

// The largest picture a record may unpack: a page at 600 dots per inch and some more.
constexpr size_t kMaxDibPixels = size_t{64} << 20;

// A BI_RGB device-independent bitmap of 1, 4, 8, 24 or 32 bits: its header at `info`
// (info_size bytes with the palette), its bits at `bits`; the pixels top-down as 0x00RRGGBB.
// False when the bitmap is of another kind or its parts do not fit the record.
bool DibPixels(Params& p, size_t info, size_t info_size, size_t bits, size_t bits_size,
               std::vector<uint32_t>* px, int* w, int* h) {
  // The 40 bytes asked for cover all the header fields read below, up to the colour count at
  // offset 32.
  if (info_size < 40 || !p.Fits(info, info_size, 1) || !p.Fits(bits, bits_size, 1)) return false;
  int32_t width = p.S32(info + 4), height = p.S32(info + 8);
  int bit_count = p.U16(info + 14);
  uint32_t compression = p.U32(info + 16), used = p.U32(info + 32);
  size_t header = p.U32(info);
  if (compression != 0 || width <= 0 || height == 0 || height == INT32_MIN || header < 40 ||
      header > info_size)
    return false;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 && bit_count != 32)
    return false;
  // A negative height says that the rows are stored from the top down; a positive one, from the
  // bottom up.
  bool top_down = height < 0;
  size_t rows = static_cast<size_t>(top_down ? -static_cast<int64_t>(height) : height);
  size_t cols = static_cast<size_t>(width);
  // This also limits the memory: one-bit dots grow to four bytes each, so the cap of 64 Mi pixels
  // still means up to 256 MiB. Dividing avoids an overflow in cols * rows.
  if (cols > kMaxDibPixels / rows) return false;
  // Rows are padded to a multiple of 4 bytes: 10 dots of 24 bits make 240 bits, or 30 bytes, and
  // (240 + 31) / 32 * 4 gives 32.
  size_t row_bytes = (cols * bit_count + 31) / 32 * 4;
  if (row_bytes * rows > bits_size) return false;
  std::vector<uint32_t> palette;
  if (bit_count <= 8) {
    // A count of 0, or one at or above the full size, means the full table; a 4-bit picture that
    // names 5 colours has just 5 entries.
    size_t n = used != 0 && used < (1u << bit_count) ? used : (1u << bit_count);
    // The table starts after the header's own stated length, not at a fixed 40, and must lie
    // within info_size as well as within the record.
    if (!p.Fits(info + header, n, 4) || header + 4 * n > info_size) return false;
    for (size_t i = 0; i < n; ++i) palette.push_back(p.U32(info + header + 4 * i) & 0xFFFFFF);
  }
  px->assign(cols * rows, 0xFFFFFF);
  for (size_t r = 0; r < rows; ++r) {
    // Output row 0 is the top one, so a bottom-up picture of 3 rows reads stored row 2 first.
    size_t src = bits + (top_down ? r : rows - 1 - r) * row_bytes;
    uint32_t* out = px->data() + r * cols;
    for (size_t x = 0; x < cols; ++x) {
      uint32_t v = 0;
      switch (bit_count) {
        // The leftmost dot sits in the highest bit: x = 3 is found by shifting right by 4. In the
        // 4-bit case the even dot is the high half of the byte.
        case 1: v = (p.U8(src + x / 8) >> (7 - x % 8)) & 1; break;
        case 4: v = (p.U8(src + x / 2) >> (x % 2 ? 0 : 4)) & 0xF; break;
        case 8: v = p.U8(src + x); break;
        case 24:
          v = p.U8(src + 3 * x) | p.U8(src + 3 * x + 1) << 8 | p.U8(src + 3 * x + 2) << 16;
          break;
        default: v = p.U32(src + 4 * x) & 0xFFFFFF; break;
      }
      // An index beyond a shortened palette gives black rather than a read outside the table.
      out[x] = bit_count <= 8 ? (v < palette.size() ? palette[v] : 0) : v;
    }
  }
  *w = width, *h = static_cast<int>(rows);
  return p.ok();
}

// The EMF counterpart of WmfRecord, with the same meaning of the result. Here x comes before y,
// and creating records name their own slot, so objects go through CreateAt instead of
// CreateLowest.
bool EmfRecord(Canvas& c, uint32_t type, Params& p) {
  DcState& dc = c.dc();
  switch (type) {
    case 14:
      return false;  // EMR_EOF
    case 9:
      dc.win_ext_x = p.S32(0), dc.win_ext_y = p.S32(4), dc.win_ext_set = true;
      break;
    case 10:
      dc.win_org_x = p.S32(0), dc.win_org_y = p.S32(4);
      break;
    case 11:
      dc.vp_ext_x = p.S32(0), dc.vp_ext_y = p.S32(4);
      break;
    case 12:
      dc.vp_org_x = p.S32(0), dc.vp_org_y = p.S32(4);
      break;
    case 17:
      // Total scales by the window and viewport extents only in modes 7 and 8; in the others it
      // applies just the difference of the origins.
      dc.map_mode = p.S32(0);
      break;
    case 19:
      dc.winding = p.S32(0) == 2;
      break;
    case 27:
      c.MoveTo({double(p.S32(0)), double(p.S32(4))});
      break;
    case 54:
      c.LineTo({double(p.S32(0)), double(p.S32(4))});
      break;
    case 33:
      c.Save();
      break;
    case 34:
      c.Restore(p.S32(0));
      break;
    case 35:
    case 36: {
      Xform xf{p.F32(0), p.F32(4), p.F32(8), p.F32(12), p.F32(16), p.F32(20)};
      // Type 35 has no mode field and simply replaces the transform, as mode 4 does. In mode 2 the
      // new matrix acts on points before the current one, in mode 3 after it; mode 1 resets and
      // ignores the matrix read. An unknown mode leaves the transform as it was.
      uint32_t mode = type == 35 ? 4 : p.U32(24);
      if (mode == 1) dc.world = Xform{};
      if (mode == 2) dc.world = Compose(xf, dc.world);
      if (mode == 3) dc.world = Compose(dc.world, xf);
      if (mode == 4) dc.world = xf;
      break;
    }
    case 37: {
      uint32_t ih = p.U32(0);
      // The high bit marks a stock object, which has no slot in the table: 0x80000005 selects
      // stock number 5, the null brush.
      if (ih & 0x80000000u) {
        c.SelectStock(ih & 0x7FFFFFFFu);
      } else {
        c.Select(ih);
      }
      break;
    }
    case 38: {  // CREATEPEN: handle, style, width (x, y), colour
      Object o;
      o.type = Object::kPen;
      o.pen = MakePen(p.U32(4), p.S32(8), p.U32(16));
      // A slot in use is overwritten, and an index at or above kMaxObjects is dropped.
      c.CreateAt(p.U32(0), o);
      break;
    }
    case 39: {  // CREATEBRUSHINDIRECT: handle, style, colour, hatch
      Object o;
      o.type = Object::kBrush;
      o.brush = MakeBrush(p.U32(4), p.U32(8));
      c.CreateAt(p.U32(0), o);
      break;
    }
    case 95: {  // EXTCREATEPEN: handle, bitmap offsets, style, width, brush style, colour
      Object o;
      o.type = Object::kPen;
      o.pen = MakePen(p.U32(20), p.U32(24), p.U32(32));
      c.CreateAt(p.U32(0), o);
      break;
    }
    case 82: {  // EXTCREATEFONTINDIRECTW: handle, LOGFONTW
      Object o;
      o.type = Object::kFont;
      o.font.height = p.S32(4), o.font.width = p.S32(8), o.font.escapement = p.S32(12);
      o.font.weight = p.S32(20), o.font.italic = p.U8(24) != 0;
      // The name follows the 4-byte handle and 28 bytes of numeric font fields. If its 32 units do
      // not all fit, the name is empty and FamilyFor falls back to its default face.
      o.font.face = Utf16ToUtf8(p, 32, 32);
      c.CreateAt(p.U32(0), o);
      break;
    }
    case 24:
      dc.text_color = p.U32(0) & 0xFFFFFF;
      break;
    case 22:
      dc.text_align = static_cast<int>(p.U32(0));
      break;
    case 83:
    case 84: {  // EXTTEXTOUTA / W: bounds, mode, scales, then the EMRTEXT
      double x = p.S32(28), y = p.S32(32);
      size_t n = p.U32(36), off = p.U32(40);
      // The offset counts from the start of the record, while Params begins after the 8 bytes of
      // type and size. An offset of 76 is therefore 68 here, and one below 8 would wrap round.
      if (off < 8) break;
      std::string text;
      if (type == 84) {
        text = Utf16ToUtf8(p, off - 8, n);
      } else {
        std::string raw = Bytes8(p, off - 8, n);
        text = SjisToUtf8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
      }
      if (p.ok()) c.Text({x, y}, text);
      break;
    }
    case 93:
    case 94:
    case 49: {
      // Taking the slot drops any earlier object under the same handle, so a later select does not
      // pick up a stale pen or brush.
      Object o;
      o.type = Object::kOther;
      c.CreateAt(p.U32(0), o);
      break;
    }
    case 40:
      // Select copied the pen, brush or font into the drawing state, so deleting one that is in
      // use does not change what is drawn next.
      c.Delete(p.U32(0));
      break;
    case 30:  // INTERSECTCLIPRECT: right and bottom exclusive
      // The new rectangle only narrows the clip in force. As the clip is part of the cairo state,
      // a Restore to an earlier level brings the wider one back.
      c.ClipRect(p.S32(0), p.S32(4), p.S32(8), p.S32(12));
      break;
    case 81: {  // STRETCHDIBITS: bounds, destination, source, the DIB, usage, operation, size
      uint32_t off_bmi = p.U32(40), cb_bmi = p.U32(44), off_bits = p.U32(48), cb_bits = p.U32(52);
      // A usage other than 0 means the colour table does not hold plain RGB values, so such a
      // bitmap is left out.
      if (!p.ok() || off_bmi < 8 || off_bits < 8 || p.U32(56) != 0) break;
      std::vector<uint32_t> px;
      int w = 0, h = 0;
      if (!DibPixels(p, off_bmi - 8, cb_bmi, off_bits - 8, cb_bits, &px, &w, &h)) break;
      // The source rectangle of the picture (from its bottom row for a bottom-up DIB).
      int sx = p.S32(24), sy = p.S32(28), sw = p.S32(32), sh = p.S32(36);
      bool bottom_up = p.S32(off_bmi - 8 + 8) > 0;
      // Written as w - sw and h - sh because sx + sw could overflow with values taken from the
      // record. After this test the row copies below stay inside px.
      if (sw <= 0 || sh <= 0 || sx < 0 || sy < 0 || sx > w - sw || sy > h - sh) break;
      // For a bottom-up bitmap sy counts from the bottom row, but px is already top-down: with h =
      // 100, sy = 10 and sh = 30 the part starts at row 60.
      int top = bottom_up ? h - sy - sh : sy;
      std::vector<uint32_t> part(static_cast<size_t>(sw) * sh);
      for (int r = 0; r < sh; ++r)
        memcpy(&part[static_cast<size_t>(r) * sw], &px[static_cast<size_t>(top + r) * w + sx],
               static_cast<size_t>(sw) * 4);
      // The operation 0x8800C6 (SRCAND) darkens what is there; each other one is drawn as a plain
      // copy. If the destination size is missing from a short record it reads as 0, and Picture
      // then draws nothing.
      c.Picture(p.S32(16), p.S32(20), p.S32(64), p.S32(68), part, sw, sh,
                p.U32(60) == 0x8800C6);
      break;
    }
    case 42:
      c.Ellipse(p.S32(0), p.S32(4), p.S32(8), p.S32(12));
      break;
    case 43:
      c.Rectangle(p.S32(0), p.S32(4), p.S32(8), p.S32(12));
      break;
    case 44:
      c.RoundRect(p.S32(0), p.S32(4), p.S32(8), p.S32(12), p.S32(16), p.S32(20));
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89: {
      bool small = type >= 85;
      uint32_t kind = small ? type - 83 : type;  // 85 -> 2 ... 89 -> 6
      std::vector<Point> pts = EmfPoints(p, 20, p.U32(16), small);
      if (!p.ok()) break;
      // Kinds 2, 3 and 4 bring their own first point and leave the current position alone; 5 and 6
      // start from the current position and move it to their end.
      if (kind == 2) c.Bezier(pts, false);
      if (kind == 3) c.Polygons({pts});
      if (kind == 4) c.Polyline(pts);
      if (kind == 5) c.Bezier(pts, true);
      if (kind == 6) c.PolylineTo(pts);
      break;
    }
    case 7:
    case 8:
    case 90:
    case 91: {
      bool small = type >= 90;
      auto polys = EmfPolys(p, small);
      if (!p.ok()) break;
      if (type == 7 || type == 90) {
        // Each line is stroked as a path of its own, whereas the polygons below share one path and
        // one fill.
        c.Polylines(polys);
      } else {
        c.Polygons(polys);
      }
      break;
    }
    case 59:
      // Until EndPath, line and shape calls only add to the path, while text, pictures and clip
      // rectangles are ignored. FillPath and StrokePath use up the finished path, so a second one
      // without a new path draws nothing.
      c.BeginPath();
      break;
    case 60:
      c.EndPath();
      break;
    case 61:
      c.CloseFigure();
      break;
    case 62:
      c.FillPath(false);
      break;
    case 63:
      c.FillPath(true);
      break;
    case 64:
      c.StrokePath();
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// Finds the picture's frame, then hands the records one by one to WmfRecord. The result is false
// only when the heads do not fit, before anything is drawn; a broken record later ends the loop,
// what was drawn stays, and the result is true.
bool PlayWmf(cairo_t* cr, const uint8_t* data, size_t size, double x, double y, double w, double h,
             int default_w, int default_h) {
  size_t pos = 0;
  // Without a placeable head the default size serves as the frame until a record sets the window
  // extent.
  double fx = 0, fy = 0, fw = default_w > 0 ? default_w : 1, fh = default_h > 0 ? default_h : 1;
  bool placeable = size >= 22 && Le32(data) == 0x9AC6CDD7u;
  if (placeable) {
    Params head(data, 22);
    fx = head.S16(6), fy = head.S16(8);
    fw = head.S16(10) - fx, fh = head.S16(12) - fy;
    pos = 22;
  }
  if (size < pos + 18) return false;
  size_t head_words = static_cast<size_t>(data[pos + 2] | data[pos + 3] << 8);
  if (head_words < 9 || head_words * 2 > size - pos) return false;
  pos += head_words * 2;
  Canvas canvas(cr, fx, fy, fw, fh, true, !placeable, x, y, w, h);
  // pos never passes size, since each step is checked against the data left, so the subtraction
  // cannot wrap. Six bytes are the smallest record: a 4-byte size and a 2-byte function.
  while (size - pos >= 6) {
    size_t words = Le32(data + pos);
    // Sizes are in 16-bit words and include the record's own head. Refusing fewer than 3 also
    // ensures progress, as a size of 0 would repeat forever.
    if (words < 3 || words > (size - pos) / 2) break;
    uint16_t fn = static_cast<uint16_t>(data[pos + 4] | data[pos + 5] << 8);
    Params p(data + pos + 6, words * 2 - 6);
    if (!WmfRecord(canvas, fn, p)) break;
    pos += words * 2;
  }
  return true;
}

bool PlayEmf(cairo_t* cr, const uint8_t* data, size_t size, double x, double y, double w,
             double h) {
  if (size < 88) return false;
  // Unlike the Params of later records, this one starts at the very beginning of the data, so its
  // offsets include the type and size fields.
  Params head(data, size < 108 ? size : 108);
  size_t head_size = head.U32(4);
  if (head_size < 88 || head_size > size) return false;
  double bl = head.S32(8), bt = head.S32(12), br = head.S32(16), bb = head.S32(20);
  double fl = head.S32(24), ft = head.S32(28), fr = head.S32(32), fb = head.S32(36);
  double dev_x = head.S32(72), dev_y = head.S32(76), mm_x = head.S32(80), mm_y = head.S32(84);
  double fx, fy, fw, fh;
  if (fr > fl && fb > ft && dev_x > 0 && dev_y > 0 && mm_x > 0 && mm_y > 0) {
    // The frame is in 0.01 mm: into reference-device dots.
    double kx = dev_x / (mm_x * 100), ky = dev_y / (mm_y * 100);
    // For a device 4800 dots and 200 mm wide, kx is 4800 / 20000 = 0.24, so a frame 10000 units
    // (100 mm) wide becomes 2400 dots.
    fx = fl * kx, fy = ft * ky, fw = (fr - fl) * kx, fh = (fb - ft) * ky;
  } else {
    // Used when the frame is empty or the device sizes are unusable; bounds from 0 to 99 make a
    // width of 100.
    fx = bl, fy = bt, fw = br - bl + 1, fh = bb - bt + 1;  // bounds are inclusive
  }
  Canvas canvas(cr, fx, fy, fw, fh, false, false, x, y, w, h);
  // The header is itself the first record, so stepping over its stated size leads to the first one
  // to play.
  size_t pos = head_size;
  while (size - pos >= 8) {
    uint32_t type = Le32(data + pos);
    size_t rsize = Le32(data + pos + 4);
    if (rsize < 8 || rsize % 4 != 0 || rsize > size - pos) break;
    Params p(data + pos + 8, rsize - 8);
    if (!EmfRecord(canvas, type, p)) break;
    pos += rsize;
  }
  return true;
}

}  // namespace metafile

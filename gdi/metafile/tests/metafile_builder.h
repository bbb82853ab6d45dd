// Builds small WMF and EMF pictures record by record, for tests (the player's and those of
// the parts that convert metafiles). Only what the tests draw.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mftest {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits, low byte first. A negative value goes out in two's complement, so -40
// becomes D8 FF; higher bits are dropped without an error.
inline void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
// Low word first, which with Put16 gives little-endian order whatever the host's own byte order.
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}

// Calls append to body_ in play order and return the builder for chaining. Build() adds the
// headers and the end record to copies, so it can be called again.
class Wmf {
 public:
  // placeable: a placeable head with the box (0, 0, w, h).
  Wmf(bool placeable, int w, int h) : placeable_(placeable), w_(w), h_(h) {}
  // The size counts 16-bit words and includes its own two and the function number, hence the 3:
  // one parameter gives 4.
  Wmf& Record(int fn, std::initializer_list<int> params) {
    Put32(body_, static_cast<uint32_t>(3 + params.size()));
    Put16(body_, fn);
    for (int p : params) Put16(body_, p);
    return *this;
  }
  // Same layout as Record, for parameter lists put together at run time.
  Wmf& Raw(int fn, const std::vector<int>& params) {
    Put32(body_, static_cast<uint32_t>(3 + params.size()));
    Put16(body_, fn);
    for (int p : params) Put16(body_, p);
    return *this;
  }
  // WMF parameters run in reverse of the GDI call's order, so y precedes x here, and Rect and
  // Ellipse store bottom, right, top, left.
  Wmf& Window(int x, int y, int w, int h) {
    Record(0x020B, {y, x});
    return Record(0x020C, {h, w});
  }
  // The record carries no handle: an object takes the lowest free slot, so a first Brush is
  // Select(0) and a NullPen after it Select(1).
  Wmf& Brush(uint32_t color) {  // CREATEBRUSHINDIRECT solid
    return Record(0x02FC, {0, int(color & 0xFFFF), int(color >> 16), 0});
  }
  Wmf& NullPen() { return Record(0x02FA, {5, 0, 0, 0, 0}); }
  Wmf& Select(int i) { return Record(0x012D, {i}); }
  Wmf& Rect(int l, int t, int r, int b) { return Record(0x041B, {b, r, t, l}); }
  Wmf& Ellipse(int l, int t, int r, int b) { return Record(0x0418, {b, r, t, l}); }
  Wmf& Polygon(std::initializer_list<std::pair<int, int>> pts) {
    // The point count leads the points, which stay in x, y order; a triangle makes 7 parameters
    // and a size of 10 words.
    std::vector<int> p{static_cast<int>(pts.size())};
    for (auto [x, y] : pts) p.push_back(x), p.push_back(y);
    Put32(body_, static_cast<uint32_t>(3 + p.size()));
    Put16(body_, 0x0324);
    for (int v : p) Put16(body_, v);
    return *this;
  }
  Bytes Build() const {
    Bytes out;
    if (placeable_) {
      Put32(out, 0x9AC6CDD7u);
      Put16(out, 0);
      Put16(out, 0), Put16(out, 0), Put16(out, w_), Put16(out, h_);
      Put16(out, 1440);
      Put32(out, 0);
      Put16(out, 0);  // checksum, not checked by the player
    }
    Bytes rec = body_;
    Put32(rec, 3), Put16(rec, 0);  // META_EOF
    Put16(out, 1), Put16(out, 9), Put16(out, 0x0300);
    // Total size in words: 9 for this header plus the records, end record included. The placeable
    // head is not counted.
    Put32(out, static_cast<uint32_t>(9 + rec.size() / 2));
    Put16(out, 8), Put32(out, 16), Put16(out, 0);
    out.insert(out.end(), rec.begin(), rec.end());
    return out;
  }

 private:
  bool placeable_;
  int w_, h_;
  Bytes body_;
};

// Unlike WMF, sizes here are in bytes, creation records name their handle, and the header needs a
// record count, so each appending method must raise records_.
class Emf {
 public:
  // A picture of w x h device dots on a reference device of 100 dots per mm (so the frame,
  // in 0.01 mm, equals the dots).
  Emf(int w, int h) : w_(w), h_(h) {}
  Emf& Record(uint32_t type, std::initializer_list<uint32_t> params) {
    Put32(body_, type);
    Put32(body_, static_cast<uint32_t>(8 + 4 * params.size()));
    for (uint32_t p : params) Put32(body_, p);
    ++records_;
    return *this;
  }
  Emf& Raw(uint32_t type, const std::vector<uint32_t>& params) {
    Put32(body_, type);
    // 8 bytes for type and size, then 4 for each parameter.
    Put32(body_, static_cast<uint32_t>(8 + 4 * params.size()));
    for (uint32_t p : params) Put32(body_, p);
    ++records_;
    return *this;
  }
  Emf& Brush(uint32_t handle, uint32_t color) { return Record(39, {handle, 0, color, 0}); }
  Emf& Select(uint32_t handle) { return Record(37, {handle}); }
  // The high bit marks a stock object, which needs no creation record.
  Emf& Stock(uint32_t n) { return Record(37, {0x80000000u | n}); }
  Emf& Rect(int l, int t, int r, int b) {
    return Record(43, {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b)});
  }
  Emf& Ellipse(int l, int t, int r, int b) {
    return Record(42, {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b)});
  }
  Emf& Polygon16(std::initializer_list<std::pair<int, int>> pts) {
    Put32(body_, 86);
    // Header, a bounds rectangle (left zero), the count, then 4 bytes a point: 40 for a triangle.
    Put32(body_, static_cast<uint32_t>(8 + 16 + 4 + 4 * pts.size()));
    for (int i = 0; i < 4; ++i) Put32(body_, 0);
    Put32(body_, static_cast<uint32_t>(pts.size()));
    for (auto [x, y] : pts) Put16(body_, x), Put16(body_, y);
    ++records_;
    return *this;
  }
  Bytes Build() const {
    Bytes out;
    Bytes rec = body_;
    Put32(rec, 14), Put32(rec, 20), Put32(rec, 0), Put32(rec, 0), Put32(rec, 20);
    Put32(out, 1), Put32(out, 88);
    // Bounds are inclusive, so a width of 300 ends at 299, while the frame below takes the full
    // 300.
    Put32(out, 0), Put32(out, 0), Put32(out, uint32_t(w_ - 1)), Put32(out, uint32_t(h_ - 1));
    Put32(out, 0), Put32(out, 0), Put32(out, uint32_t(w_)), Put32(out, uint32_t(h_));
    Put32(out, 0x464D4520u);  // " EMF"
    Put32(out, 0x10000);
    Put32(out, static_cast<uint32_t>(88 + rec.size()));
    // The 2 are the header and the end record, neither counted in records_.
    Put32(out, static_cast<uint32_t>(records_ + 2));
    Put16(out, 8), Put16(out, 0);
    Put32(out, 0), Put32(out, 0), Put32(out, 0);
    Put32(out, 1000), Put32(out, 1000), Put32(out, 10), Put32(out, 10);
    out.insert(out.end(), rec.begin(), rec.end());
    return out;
  }

 private:
  int w_, h_;
  int records_ = 0;
  Bytes body_;
};

}  // namespace mftest

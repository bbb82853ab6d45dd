// Writes enhanced metafiles record by record, little-endian, in the published record layouts:
// the header (with its description and the reference device), drawing state, objects,
// shapes, text in UTF-16 and device-independent bitmaps. Coordinates are logical units of a
// reference device that the header names; with map mode MM_TEXT and the world transform the
// caller sets, they are the drawing's own dots.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace metafile {

// Record types used here (the values of the EMF record-type table).
enum EmfType : uint32_t {
  kEmrHeader = 1,
  kEmrPolygon = 3,
  kEmrEof = 14,
  kEmrSetMapMode = 17,
  kEmrSetBkMode = 18,
  kEmrSetPolyFillMode = 19,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrMoveToEx = 27,
  kEmrIntersectClipRect = 30,
  kEmrSaveDc = 33,
  kEmrRestoreDc = 34,
  kEmrSetWorldTransform = 35,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrLineTo = 54,
  kEmrStretchDiBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutW = 84,
};

// Stock objects for SelectObject.
constexpr uint32_t kStockWhiteBrush = 0x80000000u;
constexpr uint32_t kStockNullBrush = 0x80000005u;
constexpr uint32_t kStockBlackPen = 0x80000007u;
constexpr uint32_t kStockNullPen = 0x80000008u;
constexpr uint32_t kStockSystemFont = 0x8000000Du;

struct EmfFont {
  int height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
  bool italic = false, underline = false;
  int charset = 128;  // SHIFTJIS_CHARSET
  std::u16string face;  // at most 31 characters are kept
};

class EmfWriter {
 public:
  // A picture of width x height logical units on a reference device of device_w x device_h
  // dots that measures device_mm_w x device_mm_h millimetres; frame in 0.01 mm (right and
  // bottom inclusive, as the header keeps them). description: its UTF-16 text, zeros
  // included.
  EmfWriter(int width, int height, int device_w, int device_h, int device_mm_w, int device_mm_h,
            int frame_right, int frame_bottom, std::u16string description);

  void SetMapMode(int mode);
  void SetBkMode(int mode);  // 1 transparent, 2 opaque
  void SetPolyFillMode(int mode);
  void SetTextAlign(uint32_t align);
  void SetTextColor(uint32_t rgb);  // 0x00RRGGBB
  void SetBkColor(uint32_t rgb);
  // SetGraphicsMode has no record of its own: a world transform is what it enables.
  void SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy);
  void SaveDc();
  void RestoreDc(int relative = -1);
  void IntersectClipRect(int left, int top, int right, int bottom);

  // Objects live in the handle table slots 1.. that the caller picks.
  void CreatePen(uint32_t handle, int style, int width, uint32_t rgb);
  void CreateBrush(uint32_t handle, int style, uint32_t rgb);  // style 0 solid, 1 null
  void CreateFont(uint32_t handle, const EmfFont& font);
  void SelectObject(uint32_t handle);
  void DeleteObject(uint32_t handle);

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Right and bottom exclusive, as the GDI calls take them.
  void Rectangle(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int corner_w, int corner_h);
  void Polygon(const int* xy, int points);
  // Text at (x, y) in the current alignment; dx: one advance per UTF-16 unit (may be empty:
  // the advances are then left to the player's font).
  void TextOutW(int x, int y, const std::u16string& text, const std::vector<int>& dx);
  // A bottom-up DIB stretched to (x, y, w, h) with a raster operation. bits: rows top-down
  // of `stride` bytes; 1 bit (palette of two RGB entries) or 32 bits (0x00RRGGBB).
  void StretchDib(int x, int y, int w, int h, int src_w, int src_h, int bit_count,
                  const uint8_t* bits, int stride, const uint32_t* palette, int palette_size,
                  uint32_t rop);

  // The finished file: header counts and sizes filled in, the end-of-file record appended.
  std::vector<uint8_t> Finish();
  size_t size() const { return body_.size(); }

 private:
  void Begin(uint32_t type);
  void End();
  void U32(uint32_t v);
  void S32(int v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void Rect(int l, int t, int r, int b);

  std::vector<uint8_t> body_;
  size_t record_start_ = 0;
  uint32_t records_ = 0;
  uint32_t handles_ = 1;
  bool finished_ = false;
};

}  // namespace metafile

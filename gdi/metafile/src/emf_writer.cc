// The EMF writer: every record is its type, its size in bytes (a multiple of 4) and its
// fields; the header's byte, record and handle counts are filled in when the file is done.
#include "metafile/emf_writer.h"

#include <algorithm>
#include <cstring>

namespace metafile {

namespace {

// Adds up as 8 bytes of type and size, two rectangles of 16, and 17 fields of 4 bytes. The
// constructor must write exactly this many bytes before the description, since the header gives
// this as the description's offset.
constexpr size_t kHeaderSize = 108;  // the header with both extensions
constexpr uint32_t kSignature = 0x464D4520u;  // " EMF"

// Swaps red and blue, because a COLORREF keeps red in its lowest byte: 0x112233 becomes 0x332211.
// The top byte is dropped.
uint32_t ColorRef(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Overwrites four bytes that are already there and never grows the buffer, so at + 3 must lie
// inside b.
void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Writes the header as the first record, at offset 0 of body_; the fixed offsets that Finish
// patches depend on that.
EmfWriter::EmfWriter(int width, int height, int device_w, int device_h, int device_mm_w,
                     int device_mm_h, int frame_right, int frame_bottom,
                     std::u16string description) {
  Begin(kEmrHeader);
  // The whole page is the picture: its bounds are the page's dots.
  Rect(0, 0, std::max(width, 1) - 1, std::max(height, 1) - 1);
  Rect(0, 0, frame_right, frame_bottom);
  U32(kSignature);
  U32(0x10000);
  U32(0);  // bytes, at Finish
  U32(0);  // records
  U32(0);  // handles (u16) and the reserved u16
  // Counted in UTF-16 units, not bytes, with embedded zeros included.
  U32(static_cast<uint32_t>(description.size()));
  U32(description.empty() ? 0 : static_cast<uint32_t>(kHeaderSize));
  U32(0);  // palette entries
  S32(device_w), S32(device_h);
  S32(device_mm_w), S32(device_mm_h);
  U32(0), U32(0), U32(0);  // no pixel format, no OpenGL
  // The device size again, in micrometres: 320 mm is written as 320000.
  S32(device_mm_w * 1000), S32(device_mm_h * 1000);
  for (char16_t c : description) {
    body_.push_back(static_cast<uint8_t>(c & 0xFF));
    body_.push_back(static_cast<uint8_t>(c >> 8));
  }
  // An odd number of description units leaves the record 2 bytes short of a multiple of 4, which
  // End pads: 5 units give 118 bytes, stored as 120.
  End();
}

void EmfWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) body_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void EmfWriter::F32(float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  U32(u);
}

void EmfWriter::Rect(int l, int t, int r, int b) { S32(l), S32(t), S32(r), S32(b); }

// Opens a record with a size of 0 that End fills in. Only one start is remembered, so records
// cannot nest: each Begin needs its End before the next Begin.
void EmfWriter::Begin(uint32_t type) {
  record_start_ = body_.size();
  U32(type);
  U32(0);
}

// Pads first and measures afterwards, so the stored size includes the padding. A MoveTo comes to 8
// + 8 = 16 bytes.
void EmfWriter::End() {
  while (body_.size() % 4) body_.push_back(0);
  Patch32(body_, record_start_ + 4, static_cast<uint32_t>(body_.size() - record_start_));
  ++records_;
}

// The comma operator runs its operands left to right, so the fields land in the order written
// here; the one-line records below rely on this too.
void EmfWriter::SetMapMode(int mode) { Begin(kEmrSetMapMode), S32(mode), End(); }
void EmfWriter::SetBkMode(int mode) { Begin(kEmrSetBkMode), S32(mode), End(); }
void EmfWriter::SetPolyFillMode(int mode) { Begin(kEmrSetPolyFillMode), S32(mode), End(); }
void EmfWriter::SetTextAlign(uint32_t align) { Begin(kEmrSetTextAlign), U32(align), End(); }
void EmfWriter::SetTextColor(uint32_t rgb) { Begin(kEmrSetTextColor), U32(ColorRef(rgb)), End(); }
void EmfWriter::SetBkColor(uint32_t rgb) { Begin(kEmrSetBkColor), U32(ColorRef(rgb)), End(); }

void EmfWriter::SetWorldTransform(float m11, float m12, float m21, float m22, float dx,
                                  float dy) {
  Begin(kEmrSetWorldTransform);
  F32(m11), F32(m12), F32(m21), F32(m22), F32(dx), F32(dy);
  End();
}

void EmfWriter::SaveDc() { Begin(kEmrSaveDc), End(); }
void EmfWriter::RestoreDc(int relative) { Begin(kEmrRestoreDc), S32(relative), End(); }

void EmfWriter::IntersectClipRect(int left, int top, int right, int bottom) {
  Begin(kEmrIntersectClipRect), Rect(left, top, right, bottom), End();
}

void EmfWriter::CreatePen(uint32_t handle, int style, int width, uint32_t rgb) {
  Begin(kEmrCreatePen);
  U32(handle), S32(style), S32(width), S32(0), U32(ColorRef(rgb));
  End();
  // The table size is the highest handle plus one, as slot 0 is reserved: handles 1 and 3 give 4.
  // DeleteObject does not lower it, and stock objects never pass through here.
  handles_ = std::max(handles_, handle + 1);
}

void EmfWriter::CreateBrush(uint32_t handle, int style, uint32_t rgb) {
  Begin(kEmrCreateBrushIndirect);
  U32(handle), S32(style), U32(ColorRef(rgb)), U32(0);
  End();
  handles_ = std::max(handles_, handle + 1);
}

void EmfWriter::CreateFont(uint32_t handle, const EmfFont& f) {
  Begin(kEmrExtCreateFontIndirectW);
  U32(handle);
  S32(f.height), S32(f.width), S32(f.escapement), S32(f.orientation), S32(f.weight);
  body_.push_back(f.italic ? 1 : 0);
  body_.push_back(f.underline ? 1 : 0);
  body_.push_back(0);  // strike-out
  body_.push_back(static_cast<uint8_t>(f.charset));
  // Output precision, clip precision, quality, and pitch and family, all left at their defaults.
  body_.push_back(0), body_.push_back(0), body_.push_back(0), body_.push_back(0);
  for (size_t i = 0; i < 32; ++i) {
    // The face field is always 32 units; the last one stays 0, so a longer name is cut but still
    // terminated.
    char16_t c = i < 31 && i < f.face.size() ? f.face[i] : 0;
    body_.push_back(static_cast<uint8_t>(c & 0xFF));
    body_.push_back(static_cast<uint8_t>(c >> 8));
  }
  End();
  handles_ = std::max(handles_, handle + 1);
}

void EmfWriter::SelectObject(uint32_t handle) { Begin(kEmrSelectObject), U32(handle), End(); }
void EmfWriter::DeleteObject(uint32_t handle) { Begin(kEmrDeleteObject), U32(handle), End(); }

void EmfWriter::MoveTo(int x, int y) { Begin(kEmrMoveToEx), S32(x), S32(y), End(); }
void EmfWriter::LineTo(int x, int y) { Begin(kEmrLineTo), S32(x), S32(y), End(); }

void EmfWriter::Rectangle(int left, int top, int right, int bottom) {
  Begin(kEmrRectangle), Rect(left, top, right, bottom), End();
}

void EmfWriter::RoundRect(int left, int top, int right, int bottom, int corner_w, int corner_h) {
  Begin(kEmrRoundRect), Rect(left, top, right, bottom), S32(corner_w), S32(corner_h), End();
}

void EmfWriter::Polygon(const int* xy, int points) {
  if (!xy || points < 2) return;
  // The bounds start from the first point rather than from 0, so a shape away from the origin gets
  // a tight box: (5, 9) and (2, 4) give 2, 4, 5, 9.
  int l = xy[0], t = xy[1], r = xy[0], b = xy[1];
  for (int i = 1; i < points; ++i) {
    l = std::min(l, xy[2 * i]), r = std::max(r, xy[2 * i]);
    t = std::min(t, xy[2 * i + 1]), b = std::max(b, xy[2 * i + 1]);
  }
  Begin(kEmrPolygon);
  Rect(l, t, r, b);
  S32(points);
  for (int i = 0; i < 2 * points; ++i) S32(xy[i]);
  End();
}

void EmfWriter::TextOutW(int x, int y, const std::u16string& text, const std::vector<int>& dx) {
  if (text.empty()) return;
  constexpr uint32_t kFixed = 76;
  // Rounded up to whole 32-bit words so the advances start aligned: 3 units take 6 bytes and are
  // stored as 8.
  uint32_t string_bytes = static_cast<uint32_t>((text.size() * 2 + 3) / 4 * 4);
  Begin(kEmrExtTextOutW);
  Rect(0, 0, -1, -1);  // bounds: not used by players
  U32(2);              // GM_ADVANCED
  F32(0), F32(0);
  S32(x), S32(y);
  U32(static_cast<uint32_t>(text.size()));
  U32(kFixed);
  U32(0);             // options
  Rect(0, 0, -1, -1);  // no clipping or opaquing rectangle
  // Offset of the advances from the record's start, 76 + 8 = 84 for 3 units. A dx of any other
  // length than the text is left out whole; the test before the advances are written must stay the
  // same as this one.
  U32(dx.size() == text.size() ? kFixed + string_bytes : 0);
  size_t at = body_.size();
  for (char16_t c : text) {
    body_.push_back(static_cast<uint8_t>(c & 0xFF));
    body_.push_back(static_cast<uint8_t>(c >> 8));
  }
  while (body_.size() - at < string_bytes) body_.push_back(0);
  if (dx.size() == text.size())
    for (int d : dx) S32(d);
  End();
}

void EmfWriter::StretchDib(int x, int y, int w, int h, int src_w, int src_h, int bit_count,
                           const uint8_t* bits, int stride, const uint32_t* palette,
                           int palette_size, uint32_t rop) {
  if (!bits || src_w <= 0 || src_h <= 0 || (bit_count != 1 && bit_count != 32)) return;
  constexpr uint32_t kFixed = 80, kInfo = 40;
  const int colours = bit_count == 1 ? 2 : 0;
  const uint32_t bmi = kInfo + 4 * colours;
  // DIB rows fill whole 32-bit words: 1000 dots at 1 bit take 128 bytes.
  const size_t row = (static_cast<size_t>(src_w) * bit_count + 31) / 32 * 4;
  const size_t image = row * src_h;
  // The bytes of a row that hold dots, 125 of those 128. Only these are read from the source, so
  // the caller's stride may be shorter than the DIB row.
  const size_t copy = std::min(row, static_cast<size_t>(bit_count == 1 ? (src_w + 7) / 8 : src_w * 4));
  Begin(kEmrStretchDiBits);
  Rect(x, y, x + w - 1, y + h - 1);
  S32(x), S32(y), S32(0), S32(0), S32(src_w), S32(src_h);
  // Offsets count from the record's start: for 1 bit the info begins at 80, is 40 + 8 = 48 bytes
  // long, and the dots begin at 128.
  U32(kFixed), U32(bmi), U32(kFixed + bmi), U32(static_cast<uint32_t>(image));
  U32(0);  // DIB_RGB_COLORS
  U32(rop);
  S32(w), S32(h);
  // BITMAPINFOHEADER: bottom-up rows.
  U32(kInfo), S32(src_w), S32(src_h);
  // One plane in the low half, the bit count in the high half: 0x00200001 for 32 bits.
  U32(1 | static_cast<uint32_t>(bit_count) << 16);
  U32(0), U32(static_cast<uint32_t>(image)), U32(0), U32(0), U32(colours), U32(0);
  // No ColorRef here: palette entries store blue first, which is what 0x00RRGGBB gives in
  // little-endian. Entries the caller does not supply become black.
  for (int i = 0; i < colours; ++i) U32(i < palette_size && palette ? palette[i] & 0xFFFFFF : 0);
  // A positive height means the bottom row comes first, so the top-down source is walked
  // backwards.
  for (int r = src_h - 1; r >= 0; --r) {
    const uint8_t* src = bits + static_cast<size_t>(r) * stride;
    body_.insert(body_.end(), src, src + copy);
    body_.insert(body_.end(), row - copy, 0);
  }
  End();
}

// Closes the file on the first call; later calls return the same bytes again. Add no records after
// it, since the end record and the header counts are already in place.
std::vector<uint8_t> EmfWriter::Finish() {
  if (!finished_) {
    Begin(kEmrEof);
    // No palette entries, their offset, and the record's own size repeated as its last field: 8 +
    // 12 = 20.
    U32(0), U32(16), U32(20);
    End();
    finished_ = true;
    // Patched after End, so the byte and record counts include the end-of-file record.
    Patch32(body_, 48, static_cast<uint32_t>(body_.size()));
    Patch32(body_, 52, records_);
    Patch32(body_, 56, handles_ & 0xFFFF);
  }
  return body_;
}

}  // namespace metafile

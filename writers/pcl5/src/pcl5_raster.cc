// The PCL5 writer's pixels: pictures, QR codes and barcodes as 300-dpi raster rows, and the
// glyph images of characters no resident font prints, rendered at 600 dpi through the
// platform's GDI stand-in, turned and scaled by AffineTransfer, sent as 600-dpi raster rows.
//
// Glyphs are kept by face, size, weight, italic and code, so a page of repeated characters
// renders each once, and again as sent (turned, scaled, with their row commands), so it is
// turned once too; each cache is dropped whole when it passes kGlyphCacheBytes.
//
// Sizes that leave no row or no row byte (a picture narrower than 8 dots, a glyph of no
// rows) and glyphs past the 16-bit sizes of the turn are left out with a log line: the rest of
// the page still prints.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "pcl5_internal.h"
#include "pcl5_texts.h"
#include "platform/gdi.h"

namespace pcl5 {
namespace {

// Glyphs of a few hundred characters in a dozen sizes stay; a page of thousands of sizes
// (a stress form) starts the cache afresh rather than growing without bound.
constexpr size_t kGlyphCacheBytes = 16u << 20;
// A glyph side (600-dpi pixels) past this is no character: over 6 inches.
constexpr int kMaxGlyphPixels = 4096;

using GlyphKey = std::tuple<std::string, int, int, int, int, int, int>;
struct GlyphCache {
  std::map<GlyphKey, std::shared_ptr<const GlyphBits>> glyphs;
  size_t bytes = 0;
};
GlyphCache& Cache() {
  static GlyphCache c;
  return c;
}

void EndRaster() { engine::EscBuffWrite(4, "\x1b*rC"); }

// The code the face draws: one byte, or lead and trail.
std::string CodeText(int lead, int trail) {
  std::string s(1, static_cast<char>(lead));
  if (trail) s += static_cast<char>(trail);
  return s;
}

bool UserDefined(int lead, int trail) { return lead >= 0xF0 && lead <= 0xF9 && trail >= 0x40; }

// A user-defined character is drawn from the faces that hold them ([GaijiFontName] and the font
// map), as every writer draws it; the bold strokes of "ＭＳ " faces are added the same way.
std::shared_ptr<GlyphBits> UserDefinedGlyph(int height, int cell_width, int bold, const char* face,
                                            int lead, int trail, bool ms_face, int* status) {
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0;
  const int font_index = strstr(face, kFaceGothic + 5) ? 1 : 0;  // "ゴシック"
  void* block = engine::RenderGaijiGlyph(height, cell_width, lead << 8 | trail, &bits, &row_bytes,
                                         &rows, &bytes, status, font_index, ms_face ? 0 : bold);
  if (!block || *status != 0 || row_bytes <= 0 || rows <= 0) {
    engine::GMemFree(block);
    if (*status == 0) *status = -3;
    return nullptr;
  }
  auto g = std::make_shared<GlyphBits>();
  g->bits.assign(bits, bits + static_cast<size_t>(row_bytes) * rows);
  engine::GMemFree(block);
  g->width = row_bytes * 8, g->height = rows, g->bytes = row_bytes * rows;
  if (bold && ms_face) {
    // Three more strokes, one to three pixels right, as the face is drawn over itself.
    std::vector<uint8_t> once = g->bits;
    for (int shift = 1; shift <= 3; ++shift)
      for (int r = 0; r < rows; ++r) {
        const uint8_t* src = once.data() + static_cast<size_t>(r) * row_bytes;
        uint8_t* dst = g->bits.data() + static_cast<size_t>(r) * row_bytes;
        for (int x = g->width - 1; x >= shift; --x)
          if (src[(x - shift) / 8] & (0x80 >> ((x - shift) % 8))) dst[x / 8] |= 0x80 >> (x % 8);
      }
  }
  return g;
}

std::shared_ptr<GlyphBits> Render(int height, int cell_width, int bold, int italic,
                                  const char* face, int lead, int trail, int* status) {
  const bool ms_face = strstr(face, kFaceMsMark) != nullptr;
  if (trail && UserDefined(lead, trail))
    return UserDefinedGlyph(height, cell_width, bold, face, lead, trail, ms_face, status);
  plat::LogFont lf;
  lf.height = height;
  lf.width = 0;
  lf.weight = bold == 1 ? 700 : 400;
  lf.italic = italic == 1;
  // The face alone picks Shift-JIS or ANSI characters here: the stand-in matches the installed
  // font by the face name.
  lf.face = face;
  int row_bytes;
  if (cell_width / height != 1) {
    auto probe = plat::DeviceContext::CreateImage(plat::SurfaceKind::kMono, 16, 16, 600, 600);
    if (!probe) {
      *status = -2;
      return nullptr;
    }
    probe->SelectFont(lf);
    const plat::TextMetrics tm = probe->GetTextMetrics();
    lf.width = static_cast<int>(static_cast<long long>(tm.ave_char_width) * cell_width / height);
    const double k = italic == 1 ? 1.2 : 1.0;
    const int units = static_cast<int>(cell_width * k / 16);
    row_bytes = 2 * (cell_width % 16 != 0 ? units + 1 : units);
  } else {
    row_bytes = 2 * ((height + 15) / 16);
  }
  if (row_bytes <= 0 || row_bytes * 8 > 2 * kMaxGlyphPixels) {
    *status = -3;
    return nullptr;
  }
  // Glyph pixels become 1 bits: MonoRows sets a bit for every dot that is not paper, so the
  // character is drawn in ink on paper (the 1 bits of white text on black in a Windows bitmap).
  auto dc =
      plat::DeviceContext::CreateImage(plat::SurfaceKind::kMono, row_bytes * 8, height, 600, 600);
  if (!dc) {
    *status = -2;
    return nullptr;
  }
  // The bitmap starts as paper, so an opaque background would paint paper on paper: without
  // it the character draws the same bits, and a 1-bit page spares a fill through cairo.
  dc->SetTextColor(plat::kBlack);
  dc->SetBkColor(plat::kWhite);
  dc->SetBkOpaque(false);
  dc->SelectFont(lf);
  const std::string code = CodeText(lead, trail);
  dc->TextOut(0, 0, code);
  if (bold != 0 && ms_face)
    for (int x = 1; x <= 3; ++x) dc->TextOut(x, 0, code);
  int stride = 0;
  std::vector<uint8_t> rows = dc->MonoRows(&stride);
  if (rows.empty() || stride < row_bytes) {
    *status = -3;
    return nullptr;
  }
  auto g = std::make_shared<GlyphBits>();
  g->width = row_bytes * 8, g->height = height, g->bytes = row_bytes * height;
  g->bits.resize(static_cast<size_t>(g->bytes));
  for (int r = 0; r < height; ++r)
    memcpy(g->bits.data() + static_cast<size_t>(r) * row_bytes,
           rows.data() + static_cast<size_t>(r) * stride, static_cast<size_t>(row_bytes));
  return g;
}

}  // namespace

std::shared_ptr<const GlyphBits> GetFontimage(int height, int cell_width, int bold, int italic,
                                              int /*escapement*/, const char* face, int lead,
                                              int trail, int* status) {
  int dummy;
  if (!status) status = &dummy;
  *status = 0;
  if (!face) face = "";
  Log(5, kLogGetFontimage, face);
  if (height <= 0 || cell_width <= 0 || height > kMaxGlyphPixels || cell_width > kMaxGlyphPixels) {
    *status = -3;
    return nullptr;
  }
  GlyphCache& c = Cache();
  GlyphKey key{face, height, cell_width, bold, italic, lead, trail};
  if (auto it = c.glyphs.find(key); it != c.glyphs.end()) {
    ++W().glyph_hits;
    return it->second;
  }
  ++W().glyph_misses;
  std::shared_ptr<GlyphBits> g =
      Render(height, cell_width, bold, italic, face, lead, trail, status);
  if (!g) return nullptr;
  if (c.bytes + g->bits.size() > kGlyphCacheBytes) c.glyphs.clear(), c.bytes = 0;
  c.bytes += g->bits.size();
  c.glyphs.emplace(std::move(key), g);
  return g;
}

GlyphCacheCounts GlyphCacheStats() { return {W().glyph_hits, W().glyph_misses}; }

bool AffineTransfer(const uint8_t* bits, int sw, int sh, long* bytes, int* dw, int* dh, int angle,
                    std::vector<uint8_t>* out) {
  Log(5, kLogAffine, sw, sh, static_cast<int>(*bytes), *dw, *dh, angle);
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return false;
  if (sw <= 0 || sh <= 0 || *dw <= 0 || *dh <= 0 || !bits) return false;
  // Widths, heights and byte counts of the turn are 16-bit: a larger glyph is no character
  // the turn can hold.
  const long dst_bytes = static_cast<long>((*dw + 7) / 8) * *dh;
  if (sw > 0xFFFF || sh > 0xFFFF || *bytes > 0xFFFF || *dw > 0xFFFF || *dh > 0xFFFF ||
      dst_bytes > 0xFFFF) {
    Log(1, kLogAffineTooLarge, sw, sh, *bytes, *dw, *dh);
    return false;
  }
  const long stride = *bytes / sh;
  if (stride * 8 < sw) return false;
  const int DW = *dw, DH = *dh;
  const int out_stride = (DW + 7) / 8;
  out->assign(static_cast<size_t>(dst_bytes) + 10, 0);
  // Each source row depends on the target row alone and each source column on the target
  // column alone, or the other way round for the quarter turns: both are computed once a side,
  // by the same floating-point products as the table of the turn, and the pixels are looked
  // up from them. -1 marks a source place outside the bitmap (a blank pixel).
  std::vector<long> by_row(static_cast<size_t>(DH)), by_col(static_cast<size_t>(DW));
  auto row_offset = [&](int row) { return row < 0 || row >= sh ? -1L : row * stride; };
  auto col_index = [&](int col) { return col < 0 || col >= sw ? -1L : static_cast<long>(col); };
  for (int i = 0; i < DH; ++i) {
    const double a = static_cast<double>(i);
    switch (angle) {
      case 0:
        by_row[i] = row_offset(static_cast<int>(a * sh / DH));
        break;
      case 180:
        by_row[i] = row_offset(sh - 1 - static_cast<int>(a * sh / DH));
        break;
      case 90:
        by_row[i] = col_index(sw - 1 - static_cast<int>(a * sw / DH));
        break;
      default:  // 270
        by_row[i] = col_index(static_cast<int>(a * sw / DH));
        break;
    }
  }
  for (int j = 0; j < DW; ++j) {
    const double b = static_cast<double>(j);
    switch (angle) {
      case 0:
        by_col[j] = col_index(static_cast<int>(b * sw / DW));
        break;
      case 180:
        by_col[j] = col_index(sw - 1 - static_cast<int>(b * sw / DW));
        break;
      case 90:
        by_col[j] = row_offset(static_cast<int>(b * sh / DW));
        break;
      default:  // 270
        by_col[j] = row_offset(sh - 1 - static_cast<int>(b * sh / DW));
        break;
    }
  }
  const bool quarter = angle == 90 || angle == 270;  // by_row holds columns, by_col rows
  for (int i = 0; i < DH; ++i) {
    if (by_row[i] < 0) continue;
    uint8_t* dst = out->data() + static_cast<size_t>(i) * out_stride;
    if (quarter) {
      const uint8_t* column = bits + by_row[i] / 8;
      const int mask = 0x80 >> (by_row[i] % 8);
      for (int j = 0; j < DW; ++j)
        if (by_col[j] >= 0 && (column[by_col[j]] & mask)) dst[j / 8] |= 0x80 >> (j % 8);
    } else {
      const uint8_t* row = bits + by_row[i];
      for (int j = 0; j < DW; ++j)
        if (by_col[j] >= 0 && (row[by_col[j] / 8] & (0x80 >> (by_col[j] % 8))))
          dst[j / 8] |= 0x80 >> (j % 8);
    }
  }
  *bytes = dst_bytes;
  Log(5, kLogAffineExit, DW, DH, *bytes);
  return true;
}

void D_BitmapPCL5(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                  int count, int last_bytes, int block_bytes) {
  Log(5, kLogBitmap, x, y, width, height);
  Log(5, kLogBitmapBlocks, count, last_bytes, block_bytes);
  LeaveHPGL2();
  const int rb = width / 8;
  if (rb == 0) {
    Log(1, kLogBitmapNarrow, width);
    return;
  }
  if (!blocks || count <= 0) return;
  const int full_rows = block_bytes / rb, last_rows = last_bytes / rb;
  Esc("*t300R");
  Esc("*r0F");
  Esc(Fmt("*p%dx%dY", To300(x), To300(y)));
  Esc(Fmt("*r%dS", static_cast<int>(width)));
  Esc("*r1A");
  Esc("*b0M");
  const std::string row_command = Fmt("\x1b*b%ldW", static_cast<long>(rb));
  for (int b = 0; b < count; ++b) {
    if (!blocks[b]) continue;
    const int rows = b == count - 1 ? last_rows : full_rows;
    for (int r = 0; r < rows; ++r) {
      PutPcl5Command(row_command);
      engine::EscBuffWrite(rb, blocks[b] + static_cast<size_t>(r) * rb);
    }
  }
  EndRaster();
}

namespace {

// A glyph ready to send: its rows (turned and scaled where it was) with every command after the
// cursor, so that a character met again costs one write.
struct PreparedGlyph {
  int rows = 0;
  std::string tail;
};
// The face is kept by its number in `faces` (a page names two or three), so that the key of a
// character met again is compared as integers.
struct PreparedKey {
  int face, h, w, bold, italic, rotation, direction, lead, trail;
  bool operator==(const PreparedKey&) const = default;
};
struct PreparedKeyHash {
  size_t operator()(const PreparedKey& k) const {
    uint64_t v = 0;
    for (int part : {k.face, k.h, k.w, k.bold, k.italic, k.rotation, k.direction, k.lead, k.trail})
      v = (v ^ static_cast<uint32_t>(part)) * 0x100000001B3ull;
    return static_cast<size_t>(v ^ (v >> 29));
  }
};
// Faces past this start the cache afresh, as its bytes do: only the writer's font tables name
// faces, a dozen at most.
constexpr size_t kMaxPreparedFaces = 64;
struct PreparedCache {
  std::unordered_map<PreparedKey, std::shared_ptr<const PreparedGlyph>, PreparedKeyHash> glyphs;
  std::vector<std::string> faces;
  size_t bytes = 0;
  void Clear() {
    glyphs.clear();
    faces.clear();
    bytes = 0;
  }
  int FaceNumber(const char* face) {
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i] == face) return static_cast<int>(i);
    if (faces.size() >= kMaxPreparedFaces) Clear();
    faces.emplace_back(face);
    return static_cast<int>(faces.size() - 1);
  }
};
PreparedCache& Prepared() {
  static PreparedCache c;
  return c;
}

std::shared_ptr<const PreparedGlyph> Prepare(int h, int w, int bold, int italic, int rotation,
                                             int direction, const char* face, int lead, int trail) {
  int status = 0;
  std::shared_ptr<const GlyphBits> g =
      GetFontimage(2 * h, trail ? 2 * w : 4 * w, bold, italic, 0, face, lead, trail, &status);
  if (!g || status != 0) {
    Log(5, kLogFontImageError, status != 0 ? status : -3);
    return nullptr;
  }
  const uint8_t* bits = g->bits.data();
  long bytes = g->bytes;
  int width = g->width, rows = g->height;
  std::vector<uint8_t> turned;
  if (rotation != 0 || direction != 0) {
    int tw = 2 * w, th = 2 * h;
    int angle = rotation;
    if (trail && direction == 1) angle = rotation == 0 ? 270 : rotation - 90;
    if (!AffineTransfer(bits, width, rows, &bytes, &tw, &th, angle, &turned)) {
      Log(5, kLogTransferError);
      return nullptr;
    }
    bits = turned.data(), width = tw, rows = th;
    bytes = static_cast<long>((tw + 7) / 8) * th;
  }
  if (rows <= 0 || bytes / rows <= 0) {
    Log(1, kLogNoRows, h);
    return nullptr;
  }
  const long rb = bytes / rows;
  auto p = std::make_shared<PreparedGlyph>();
  p->rows = rows;
  std::string& t = p->tail;
  const std::string row_command = Fmt("\x1b*b%ldW", rb);
  t.reserve(20 + static_cast<size_t>(rows) * (row_command.size() + static_cast<size_t>(rb)));
  t += Fmt("\x1b*r%dS", width);
  t += "\x1b*r1A\x1b*b0M";
  for (int r = 0; r < rows; ++r) {
    t += row_command;
    t.append(reinterpret_cast<const char*>(bits) + static_cast<size_t>(r) * rb,
             static_cast<size_t>(rb));
  }
  t += "\x1b*rC";
  return p;
}

}  // namespace

void FontImagePrint(int x, int y, int h, int w, int bold, int italic, int rotation, int direction,
                    const char* face, int lead, int trail) {
  if (!face) face = "";
  if (engine::State().trace_level != 0)
    Log(5, kLogFontImage, h, w, bold, italic, rotation, face, lead, trail,
        CodeText(lead, trail).c_str());
  PreparedCache& c = Prepared();
  const PreparedKey key{c.FaceNumber(face), h, w, bold, italic, rotation, direction, lead, trail};
  const PreparedGlyph* p;
  if (auto it = c.glyphs.find(key); it != c.glyphs.end()) {
    ++W().glyph_hits;
    p = it->second.get();
  } else {
    std::shared_ptr<const PreparedGlyph> made =
        Prepare(h, w, bold, italic, rotation, direction, face, lead, trail);
    if (!made) return;
    if (c.bytes + made->tail.size() > kGlyphCacheBytes) c.Clear();
    c.bytes += made->tail.size();
    p = made.get();
    PreparedKey at = key;
    at.face = c.FaceNumber(face);  // the cache may have started afresh
    c.glyphs.emplace(at, std::move(made));
  }
  const int top = y - p->rows / 2;
  if (x < 0 || top < 0) {
    Log(5, kLogOffPage, x, top);
    return;
  }
  // The raster's resolution, presentation and cursor as one write, then the glyph's own bytes.
  wc::CommandText head;
  head << "\x1b*t600R\x1b*r0F\x1b*p" << x << 'x' << top << 'Y';
  engine::EscBuffWrite(static_cast<int>(head.view().size()), head.view().data());
  engine::EscBuffWrite(static_cast<int>(p->tail.size()), p->tail.data());
}

void FreeGlyphCache() {
  Cache().glyphs.clear();
  Cache().bytes = 0;
  Prepared().Clear();
}

}  // namespace pcl5

// Pictures and barcodes as 24-row bit-image bands. A barcode is redrawn from its module
// pattern: every run is widened to the dot width of its class (1 to 4 modules) so that the
// barcode fills its field at the printer's resolution; a turned barcode's columns are stored
// and each band prints 24 of them as rows.
#include <algorithm>
#include <cstring>
#include <string>

#include "dotimpact/dot_fields.h"
#include "dotimpact/dot_columns.h"
#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/barcode_field.h"
#include "engine/tables.h"
#include "graphics_bytes.h"
#include "platform/profile.h"

namespace dotimpact {
namespace {

BandState g_bands;

const PrintItem* BandItem(int unit) {
  const DotLayerState& L = Layer();
  return L.items && unit >= 0 && unit < L.item_count ? &L.items[unit] : nullptr;
}

bool FourWidthKind(int kind) { return kind == 13 || kind == 14 || kind == 16 || kind > 16; }

bool AdjustOn(const engine::FieldRecord& f) {
  if (f.BarcodeAdjust == 1) return true;
  return f.BarcodeAdjust == -1 && plat::GetProfileInt("QZREPORT.INI", "Barcode", "Adjust", 0) == 1;
}

// Bit `i` of a most-significant-first bit string.
bool Module(const uint8_t* p, int i) { return (p[i >> 3] >> (7 - (i & 7))) & 1; }

// The widths from the narrow sizes (or, for the four-width kinds, the module measure), every
// class of bars and spaces `grow` dots wider.
void Widths(int kind, const int* extra, int adjust, int grow) {
  int more[8];
  for (int i = 0; i < 8; ++i) more[i] = extra[i] + grow;
  SetBarModuleWidth(kind, g_bands.narrow_bar, g_bands.narrow_bar, more, adjust, g_bands.density);
}

// The widths of the pattern's run classes fitted to target dots (LpBar()): the narrow widths
// (or the width table's entry), then without the adjustment up to three widening rounds and,
// for the UPC kinds, the extra widths.
void FitPattern(const uint8_t* pattern, int modules, int kind, int target, int adjust,
                const DotBarcodeSize* entry) {
  LpBarState& s = LpBar();
  // Runs by class; a run longer than 4 modules takes the class-4 width.
  std::fill(std::begin(s.bar_runs), std::end(s.bar_runs), 0);
  std::fill(std::begin(s.space_runs), std::end(s.space_runs), 0);
  for (int i = 0; i < modules;) {
    const bool bar = Module(pattern, i);
    int j = i;
    while (j < modules && Module(pattern, j) == bar) ++j;
    int* runs = bar ? s.bar_runs : s.space_runs;
    runs[std::min(j - i, 4) - 1] += 1;
    i = j;
  }

  g_bands.narrow_bar = g_bands.narrow_space = std::max(1, target / modules);
  // The width table's narrow widths; the total is always this pattern's own, so the bit image
  // carries exactly the columns sent.
  if (entry) g_bands.narrow_bar = entry->narrow_bar, g_bands.narrow_space = entry->narrow_space;
  s.module_measure = static_cast<int>(static_cast<long long>(target) * 10 / modules);
  int extra[8] = {};
  int grow = 0;
  Widths(kind, extra, adjust, grow);
  if (!adjust) {
    for (int round = 0; round < 3; ++round) {
      if (s.total <= 0 || target / s.total < 1 || target % s.total < 1) break;
      ++g_bands.narrow_bar, ++g_bands.narrow_space;
      if (FourWidthKind(kind)) s.module_measure += 10;
      Widths(kind, extra, adjust, grow);
    }
    if (kind > 16) {
      // The extra widths in the order of their parameters 15, 11, 14, 10, 13, 9, 12, 8: the
      // space and the bar of class 4, then 3, 2 and 1, one dot at a time. After the eighth
      // every class is one dot wider: the round is taken as one dot more for bars and spaces
      // alike (widening the spaces alone would unbalance the bars and spaces of every class).
      static constexpr int kOrder[8] = {7, 3, 6, 2, 5, 1, 4, 0};
      for (int step = 0; step < 4096 && s.total < target && target - s.total >= 5; ++step) {
        if (step % 8 == 0 && step > 0) {
          ++grow;
          std::fill(std::begin(extra), std::end(extra), 0);
        }
        ++extra[kOrder[step % 8]];
        Widths(kind, extra, adjust, grow);
      }
    }
  }
}

}  // namespace

BandState& Bands() { return g_bands; }

int FittedColumns(const uint8_t* pattern, int modules, int kind, int target, int field) {
  const engine::EngineTables& t = engine::Tables();
  if (!pattern || modules <= 0 || target <= 0 || !t.field.rec || field < 0 ||
      field >= t.field.count)
    return 0;
  const int adjust = AdjustOn(t.field.rec[field]) ? 1 : 0;
  FitPattern(pattern, modules, kind, target, adjust, adjust ? BarcodeSizeOf(field) : nullptr);
  return LpBar().total;
}

int DesignedNarrow(const uint8_t* pattern, int modules, int kind, int target) {
  if (!pattern || modules <= 0 || target <= 0) return 0;
  FitPattern(pattern, modules, kind, target, 0, nullptr);
  return g_bands.narrow_bar;
}

void BitmapBandOut(int unit, int width, uint8_t* const* blocks, int count, int block_bytes,
                   int row_bytes, int rows_per_block, int last_bytes) {
  const PrintItem* item = BandItem(unit);
  if (!item || !blocks || count <= 0 || width <= 0 || row_bytes <= 0 || rows_per_block <= 0) return;
  block_bytes = std::min(block_bytes, rows_per_block * row_bytes);
  const long total_rows = static_cast<long>(count - 1) * rows_per_block +
                          std::clamp(last_bytes, 0, block_bytes) / row_bytes;
  const long first = static_cast<long>(item->band) * 24;
  if (total_rows - first <= 0) return;
  const int rows = static_cast<int>(std::min<long>(24, total_rows - first));
  const uint8_t* row[24] = {};
  for (int r = 0; r < rows; ++r) {
    const long y = first + r, block = y / rows_per_block, at = (y % rows_per_block) * row_bytes;
    // A row the block does not hold whole stays blank.
    const long room = block == count - 1 ? std::min(last_bytes, block_bytes) : block_bytes;
    row[r] = blocks[block] && at + row_bytes <= room ? blocks[block] + at : nullptr;
  }
  width = std::min(width, gfx::MaxColumns());
  const int inked = std::min(width, row_bytes * 8);
  std::string data(static_cast<size_t>(width) * 3, '\0');
  PackDotColumns(!gfx::Pr201(), row, rows, inked, reinterpret_cast<uint8_t*>(data.data()));
  gfx::BitImageStart(width);
  gfx::SendLong(data);
}

bool BarcodeBandOut(int unit, int field, const uint8_t* pattern, int modules, int kind,
                    bool measure) {
  const PrintItem* item = BandItem(unit);
  const engine::EngineTables& t = engine::Tables();
  if (!item || !pattern || modules <= 0 || !t.field.rec || field < 0 || field >= t.field.count)
    return false;
  const engine::FieldRecord& f = t.field.rec[field];
  LpBarState& s = LpBar();
  const double per_unit = gfx::Pr201() ? 0.4 : 0.45;
  s.bar_height_value = static_cast<int>(item->size * 0.45);
  SetBarHeight(field);
  g_bands.target_width = static_cast<int>(s.bar_length * per_unit);
  if (item->band == 0 && !measure) g_bands.printed_columns = 0;

  const int adjust = AdjustOn(f) ? 1 : 0;
  FitPattern(pattern, modules, kind, g_bands.target_width, adjust,
             adjust ? BarcodeSizeOf(field) : nullptr);
  if (measure) return true;
  if (s.total <= 0 || s.total > gfx::MaxColumns()) return false;

  const bool turned = item->direction == 1;
  const int height_rows = static_cast<int>(item->size * 0.45);
  const int rows = turned ? 24 : std::clamp(height_rows - item->band * 24, 0, 24);
  uint8_t ink[3];
  gfx::TopRows(rows, ink);
  g_bands.stored_pattern.assign(static_cast<size_t>(s.total), 0);
  std::string data;
  if (!turned) {
    data.reserve(static_cast<size_t>(s.total) * 3);
    gfx::BitImageStart(s.total);
  }
  size_t column = 0;
  for (int i = 0; i < modules;) {
    const bool bar = Module(pattern, i);
    int j = i;
    while (j < modules && Module(pattern, j) == bar) ++j;
    const int cls = std::min(j - i, 4) - 1;
    const int w = bar ? s.bar[cls] : s.space[cls];
    for (int c = 0; c < w && column < g_bands.stored_pattern.size(); ++c, ++column) {
      g_bands.stored_pattern[column] = bar ? 255 : 0;
      if (turned) continue;
      for (uint8_t b : ink) data.push_back(static_cast<char>(bar ? b : 0));
      ++g_bands.printed_columns;
    }
    i = j;
  }
  if (!turned) {
    gfx::SendLong(data);
    return true;
  }
  const int length = std::min(static_cast<int>(item->size * 0.45), gfx::MaxColumns());
  if (length <= 0) return true;
  gfx::BitImageStart(length);
  BarcodeBandTail(unit, length);
  return true;
}

int BarcodeBandTail(int unit, int length) {
  const PrintItem* item = BandItem(unit);
  if (!item || length <= 0) return 0;
  uint8_t column[3] = {};
  const size_t first = static_cast<size_t>(std::max(item->band, 0)) * 24;
  for (int r = 0; r < 24; ++r) {
    const size_t k = first + r;
    if (k < g_bands.stored_pattern.size() && g_bands.stored_pattern[k])
      column[r >> 3] |= gfx::RowBit(r);
  }
  std::string data;
  data.reserve(static_cast<size_t>(length) * 3);
  for (int i = 0; i < length; ++i) data.append(reinterpret_cast<const char*>(column), 3);
  gfx::SendLong(data);
  g_bands.printed_columns += length;
  return length;
}

int CheckBarcodeData(int unit, int field, int slot, int quiet) {
  const PrintItem* item = BandItem(unit);
  engine::BarcodeCheck how;
  how.quiet = quiet != 0 || (item && item->band != 0);
  how.code39_length = how.code39_length_always = true;
  how.refuse_controls = true;
  return engine::CheckBarcodeData(field, slot, how);
}

int PutBitmapImage(int item, int field, int x, int y, int height, int row_width, uint8_t** blocks,
                   int count, const int* sizes) {
  (void)field, (void)x, (void)y;
  Layer().picture_height = height;
  Layer().picture_width = row_width;
  if (Printer().measure || !sizes) return 0;
  BitmapBandOut(item, row_width, blocks, count, sizes[0], sizes[1], sizes[2], sizes[3]);
  return 0;
}

int PutBarcodeImage(int item, int field, int x, int far_edge, int y, int zen_font, int row_bytes,
                    int width, int height, const uint8_t* image, int quiet) {
  (void)x, (void)far_edge, (void)y, (void)height, (void)quiet;
  if (!image || width <= 0 || row_bytes * 8 < width) return 0;
  BarcodeBandOut(item, field, image, width, zen_font, Printer().measure);
  return 0;
}

}  // namespace dotimpact

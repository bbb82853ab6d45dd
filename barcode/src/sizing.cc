// Sizing: every element gets a whole number of dots, chosen so that the pattern fills the
// requested width as closely as whole dots allow, with wide elements kept between two and
// three narrow widths (2n < w <= 3n).
#include "sizing.h"

#include "barlib_limits.h"

namespace barlib {
namespace {

constexpr int kModules[8] = {1, 2, 3, 4, 1, 2, 3, 4};

bool IsSpace(uint8_t code) { return code >= 4; }

int SizeModules(const Pattern& p, Variant variant, int width, bool one_row, Sizing* out) {
  long m = 0, spaces = 0;
  for (uint8_t c : p.codes) {
    m += kModules[c & 7];
    spaces += IsSpace(c);
  }
  int extra = variant == Variant::kEx ? 1 : 0;
  long room = width - (extra ? spaces : 0);
  long u = one_row ? 1 : (m > 0 ? room / m : 0);
  if (u <= 0) return 3;
  out->widths.resize(p.codes.size());
  for (size_t i = 0; i < p.codes.size(); ++i) {
    uint8_t c = p.codes[i];
    out->widths[i] = static_cast<int>(u * kModules[c & 7] + (IsSpace(c) ? extra : 0));
  }
  out->out_width = static_cast<int>(m * u + (extra ? spaces : 0));
  out->def_width = static_cast<int>(m);
  out->narrow = static_cast<int>(u);
  out->wide = 0;
  return 0;
}

// The search for n and w: start above the even share and step w (then n) down until the
// pattern fits the room, never letting w fall to 2n or below.
bool SearchTwoWidths(long room, long narrow_count, long wide_count, long divisor, long* n_out,
                     long* w_out) {
  long n = (divisor > 0 ? room / divisor : 0) + 2;
  long w = 3 * n;
  for (;;) {
    if (n <= 0) return false;
    if (w <= 2 * n) {
      --n;
      w = 3 * n;
    } else if (w * wide_count + n * narrow_count <= room) {
      break;
    } else {
      --w;
    }
  }
  *n_out = n;
  *w_out = w;
  return true;
}

int SizeTwoWidths(const Pattern& p, Variant variant, int width, bool one_row, Sizing* out) {
  out->widths.resize(p.codes.size());
  if (variant == Variant::kPlain || one_row) {
    long narrow = 0, wide = 0;
    for (uint8_t c : p.codes) (c == kNarrowBar || c == kNarrowSpace) ? ++narrow : ++wide;
    long n = 1, w = 3;
    if (!one_row && !SearchTwoWidths(width, narrow, wide, narrow + 3 * wide, &n, &w)) return 3;
    for (size_t i = 0; i < p.codes.size(); ++i) {
      uint8_t c = p.codes[i];
      out->widths[i] = static_cast<int>((c == kNarrowBar || c == kNarrowSpace) ? n : w);
    }
    out->out_width = static_cast<int>(w * wide + n * narrow);
    out->def_width = static_cast<int>(narrow + 3 * wide);
    out->narrow = static_cast<int>(n);
    out->wide = static_cast<int>(w);
    return 0;
  }
  // GetBarCodeEx: gaps count as narrow, and spaces and wide elements get extra dots.
  long narrow = 0, wide = 0, extra = 0;
  for (size_t i = 0; i < p.codes.size(); ++i) {
    uint8_t c = p.codes[i];
    if (c == kGap) {
      ++narrow, ++extra;
    } else if (c == kWideBar || c == kWideSpace) {
      ++wide, ++extra;
    } else {
      ++narrow;
    }
    if ((i % 2) == 1 && c != kGap) ++extra;
  }
  long n = 0, w = 0;
  if (!SearchTwoWidths(width - extra, narrow, wide, narrow + 3 * wide + extra, &n, &w)) return 3;
  for (size_t i = 0; i < p.codes.size(); ++i) {
    long v = 0;
    switch (p.codes[i]) {
      case kNarrowBar:
        v = n;
        break;
      case kWideBar:
        v = w + 1;
        break;
      case kNarrowSpace:
        v = n + 1;
        break;
      case kWideSpace:
        v = w + 2;
        break;
      default:
        v = n + 1;
        break;
    }
    out->widths[i] = static_cast<int>(v);
  }
  out->out_width = static_cast<int>(extra + w * wide + n * narrow);
  out->def_width = static_cast<int>(narrow + 3 * wide + extra);
  out->narrow = static_cast<int>(n);
  out->wide = static_cast<int>(w);
  return 0;
}

int SizeFromTable(const Pattern& p, const int32_t table[10], Sizing* out) {
  long sum = 0;
  out->widths.resize(p.codes.size());
  for (size_t i = 0; i < p.codes.size(); ++i) {
    int v = table[p.codes[i]];
    // A negative width cannot be drawn; a sum past the bitmap limit cannot be allocated.
    if (v < 0 || v > (1 << 20)) return 1;
    out->widths[i] = v;
    sum += v;
    if (sum > (1L << 24)) return 1;
  }
  out->out_width = out->def_width = static_cast<int>(sum);
  out->narrow = out->wide = 2;
  return 0;
}

int SizePostal(int dpi, int tenth_points, Sizing* out) {
  int p = tenth_points < 80 ? 80 : tenth_points > 115 ? 115 : tenth_points;
  // An element is 0.6 mm at 10 points and scales with the size; 3402 / 14400000 per tenth
  // point is the system's own rounding of 0.006 mm / 25.4 mm per inch.
  double exact = static_cast<double>(p) * dpi * 3402.0 / 14400000.0;
  // No drawable bitmap is that large; refused before 133 * e overflows.
  if (exact > (1 << 20)) return 2;
  int e = static_cast<int>(exact);
  if (e <= 0) {
    out->out_width = out->def_width = static_cast<int>(kPostalElements * exact);
    out->narrow = static_cast<int>(6 * exact);  // the caller reports it as nOutHeight
    return 3;
  }
  out->widths.assign(kPostalElements, e);
  out->out_width = out->def_width = kPostalElements * e;
  out->narrow = e;
  out->wide = 0;
  out->postal_element = e;
  return 0;
}

}  // namespace

int SizeElements(const Pattern& pattern, Variant variant, int width, int height, bool one_row,
                 const int32_t element_widths[10], Sizing* out) {
  if (pattern.type == 9) return SizePostal(width, height, out);
  if (variant == Variant::kEx2) return SizeFromTable(pattern, element_widths, out);
  if (IsModuleType(pattern.type)) return SizeModules(pattern, variant, width, one_row, out);
  return SizeTwoWidths(pattern, variant, width, one_row, out);
}

}  // namespace barlib

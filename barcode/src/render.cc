// Layout and painting of a sized pattern. Sizes and positions follow the system's rules for
// each symbology family; everything is laid out unturned and mapped to the turned bitmap by
// one exact rotation, so bars, guards and glyphs stay aligned at every module width.
#include "render.h"

#include <algorithm>
#include <cstring>

namespace barlib {
namespace {

// Turns element codes and their widths into black rectangles and character cells, then into pixels
// or vector items. PlanDrawing sums the widths into positions, sizes the text, reserves side room
// and fills the Plan in unturned coordinates. Paint and Record both read that Plan and apply the
// same angle, one clearing bits in a surface, the other appending to lists. Plan.bars is ordered:
// the bars of equal height come first and guard extensions after them, because Paint copies the
// first uniform_bars entries by whole rows.
struct Group {
  int first = 0;  // element range [first, last)
  int last = 0;
  int digits = 0;
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Text sizes are products of settings and arguments of any size: truncated like the rest,
// but held within 2^28 dots, so that a size, the room it makes and a pattern of a drawable
// width (kMaxBitmapSide) add up without overflowing into a wrong sign.
int Truncate(double v) {
  constexpr double kLimit = 1 << 28;
  // The limits are tested before the cast because converting a double outside the range of int is
  // undefined. The cast drops the fraction toward zero.
  return v >= kLimit    ? static_cast<int>(kLimit)
         : v <= -kLimit ? -static_cast<int>(kLimit)
                        : static_cast<int>(v);
}

// Clears (blackens) bits [x0, x1) of one row; x0 and x1 already clipped.
void ClearSpan(uint8_t* row, int x0, int x1) {
  if (x0 >= x1) return;
  // The most significant bit is the leftmost pixel. For [5, 18), first is 0x07 in byte 0, byte 1
  // is cleared whole and last is 0xC0 in byte 2: 3 + 8 + 2 = 13 pixels.
  int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  uint8_t first = static_cast<uint8_t>(0xFF >> (x0 & 7));
  uint8_t last = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    // Both ends lie in one byte, so only the overlap of the masks may go: [2, 5) gives 0x3F & 0xF8
    // = 0x38.
    row[b0] &= static_cast<uint8_t>(~(first & last));
    return;
  }
  row[b0] &= static_cast<uint8_t>(~first);
  if (b1 > b0 + 1) std::memset(row + b0 + 1, 0, b1 - b0 - 1);
  row[b1] &= static_cast<uint8_t>(~last);
}

// Exact rotation of an unturned rectangle: 90 counter-clockwise (the pattern starts at the
// bottom), 270 clockwise (it starts at the top).
BarRect Turn(const Plan& plan, const BarRect& r) {
  // Edges swap roles so that right and bottom stay exclusive. In a 100 x 40 plan, {10, 0, 13, 30}
  // becomes {0, 87, 30, 90} at 90 and {10, 10, 40, 13} at 270.
  if (plan.angle == 90) return {r.top, plan.width - r.right, r.bottom, plan.width - r.left};
  if (plan.angle == 270) return {plan.height - r.bottom, r.left, plan.height - r.top, r.right};
  return r;
}

// Clips to the surface first; a rectangle wholly outside becomes empty and draws nothing.
void FillRect(const Surface& s, BarRect r) {
  r.left = Clamp(r.left, 0, s.width);
  r.right = Clamp(r.right, 0, s.width);
  r.top = Clamp(r.top, 0, s.height);
  r.bottom = Clamp(r.bottom, 0, s.height);
  for (int y = r.top; y < r.bottom; ++y)
    ClearSpan(s.bits + static_cast<size_t>(y) * s.stride, r.left, r.right);
}

// Spreads the digits of text, starting at from, over the width of the group's elements and centres
// each in its slot. A text that ends early leaves the last slots empty without moving the others.
// x must reach g.last: for a shorter pattern PlanDrawing's span gives 0, the text height becomes 0
// and no group is placed.
void PlaceGroup(const Plan& plan, FontRun& font, bool font_ok, const std::vector<int>& x, int room,
                const Group& g, const std::string& text, size_t from, int top,
                std::vector<Cell>* cells) {
  int gx = room + x[g.first];
  int gw = x[g.last] - x[g.first];
  for (int i = 0; i < g.digits && from + i < text.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(text[from + i]);
    int cw = font_ok ? font.Advance(ch) : plan.char_v;
    // Multiplying before dividing keeps rounding from adding up: 100 dots for 6 digits start at 0,
    // 16, 33, 50, 66 and 83.
    cells->push_back({gx + gw * i / g.digits + (gw / g.digits - cw) / 2, top, ch});
  }
}

}  // namespace

std::string PrintedText(const Pattern& p, const TextSettings& s, int code128_check_code) {
  std::string t = p.text;
  auto drop_ends = [&t] { t = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string(); };
  switch (p.type) {
    case 0:
    case 1:
      if (s.del_start_end) drop_ends();
      break;
    case 2:
      if (s.del_start_end) {
        // The ends go first, so that the check character is then the last one: "*ABL*" becomes
        // "ABL", then "AB". With the stars kept, the check is the last but one and "*AB*" remains.
        drop_ends();
        if (s.del_check && !t.empty()) t.pop_back();
      } else if (s.del_check && t.size() >= 2) {
        t.erase(t.size() - 2, 1);
      }
      break;
    case 3:
    case 4:
    case 7:
    case 8:
      if (s.del_check && !t.empty()) t.pop_back();
      break;
    case 6:
      // Only a check byte that was really appended is removed, never a data character.
      if (s.del_check && code128_check_code == 1 && p.check != 0 && !t.empty()) t.pop_back();
      break;
    default:
      break;
  }
  return t;
}

// Needs a pattern and a sizing with a width for each element code. The order matters: text height
// fixes where the bars end, and the first digit's width fixes the side room that shifts all bars.
void PlanDrawing(const DrawRequest& r, Plan* plan) {
  const Pattern& p = *r.pattern;
  const Sizing& sz = *r.sizing;
  std::vector<int> x(sz.widths.size() + 1, 0);
  // x[i] is the left edge of element i and the extra last entry is the total, so x[b] - x[a] is
  // the width of elements [a, b).
  for (size_t i = 0; i < sz.widths.size(); ++i) x[i + 1] = x[i] + sz.widths[i];
  const int total = x.back();
  const bool postal = p.type == 9;
  const int e = sz.postal_element;
  auto span = [&x](int a, int b) { return b < static_cast<int>(x.size()) ? x[b] - x[a] : 0; };

  plan->angle = r.one_row ? 0 : r.angle;
  plan->bars.clear();
  plan->cells.clear();
  bool text = !r.one_row && r.char_width > 0 && r.char_height > 0;
  std::string printed;
  int h = 0, v = 0, pitch = 0, gap = 0;
  if (text) {
    const TextSettings& ts = CachedTextSettings();
    printed = PrintedText(p, ts, r.code128_check_code);
    const double ratio = ts.char_ratio / 100.0;
    const double vh = 100.0 / ts.char_vh_ratio;
    const int c = static_cast<int>(printed.size());
    switch (p.type) {
      case 3:
        // The narrower half decides, so the digits fit under both. With 84 dots in each half and a
        // ratio of 1, h is 84 / 6 - 1 = 13.
        h = Truncate(std::min(span(3, 27) * ratio, span(32, 56) * ratio) / 6) - 1;
        break;
      case 4:
        h = Truncate(std::min(span(3, 19) * ratio, span(24, 40) * ratio) / 4);
        break;
      case 7:
        h = Truncate(std::min(span(7, 27) * ratio, span(32, 52) * ratio) / 5) - 1;
        break;
      case 8:
        h = Truncate(span(3, 27) * ratio / 6) - 1;
        break;
      case 9:
        pitch = total / 30;
        h = Truncate(total * ratio / 30);
        // Integer division comes first, so the gap moves in steps of 2: 203 gives 8 * 2 = 16.
        gap = r.postal_dpi / 25 * 2;
        break;
      default:
        if (c == 0) break;
        if (ts.char_width == 1 || ts.char_width == 2) {
          pitch = ts.char_width == 1
                      ? Truncate(static_cast<double>(r.height) * ts.char_width_ratio / 100)
                      : r.char_width;
          // The product is formed in 64 bits because count times pitch can exceed int. A row that
          // is too wide loses its excess evenly: 10 characters at 20 on 155 dots are 45 over, so
          // the pitch drops by 4 to 16. The division truncates, so the row may still stick out by
          // a few dots.
          const long long row = static_cast<long long>(c) * pitch;
          if (row > total) pitch -= static_cast<int>((row - total) / c);
          h = Truncate(pitch * ratio);
        } else {
          pitch = total / c;
          h = p.type == 6 ? Truncate(total * ratio / (c + 3)) : Truncate(total * ratio / c) - 1;
        }
        break;
    }
    if (h < 0) h = 0;
    // Sized from the pattern alone, a short text on a wide pattern can come out as tall as
    // the barcode and leave no bars at all; such a text is held at half the height.
    if (p.type != 9 && h >= r.height) h = r.height / 2;
    v = Truncate(vh * h);
  }
  plan->char_h = h;
  plan->char_v = v;
  const bool cells = text && h > 0 && v > 0 && !printed.empty();
  plan->font_ok = cells && plan->font.Select(r.face, h, v);

  // Room for the digits JAN-13 and UPC print outside the pattern.
  int room_l = 0, room_r = 0, first_w = v;
  if (cells && (p.type == 3 || p.type == 7 || p.type == 8)) {
    if (plan->font_ok) first_w = plan->font.Advance(static_cast<unsigned char>(printed[0]));
    // The room is one and a half digits wide: a digit of 10 dots gets 15, leaving 5 between it and
    // the bars. JAN-13 has an outside digit on the left only.
    room_l = first_w + first_w / 2;
    if (p.type != 3) room_r = room_l;
  }
  plan->width = total + room_l + room_r;
  if (r.one_row) {
    plan->height = 1;
  } else if (postal) {
    plan->height = 6 * e + (text ? h + gap : 0);
  } else {
    plan->height = r.height;
  }
  const int H = plan->height;
  // Without text the bars still stop char_height above the bottom, leaving that strip blank. The
  // clamp below turns an oversized char_height into no bars and a negative one into full height.
  int bar_bottom = postal ? 6 * e : text ? H - h : H - r.char_height;
  if (r.one_row) bar_bottom = 1;
  bar_bottom = Clamp(bar_bottom, 0, H);

  // Bars: elements at even positions.
  if (postal) {
    // With e = 10 the bars are 60 high and a third is 20: upper bars cover 0-40, lower 20-60,
    // timing 20-40. In a one-row plan the third is 0, so all kinds fill the row.
    const int third = bar_bottom / 3;
    for (size_t i = 0; i < p.codes.size(); i += 2) {
      int y0 = 0, y1 = bar_bottom;
      switch (p.codes[i]) {
        case kUpperBar:
          y1 = bar_bottom - third;
          break;
        case kLowerBar:
          y0 = third;
          break;
        case kTimingBar:
          y0 = third, y1 = bar_bottom - third;
          break;
        case kPostalSpace:
          continue;
        default:
          break;
      }
      if (y1 > y0) plan->bars.push_back({x[i], y0, x[i + 1], y1});
    }
    plan->uniform_bars = 0;
  } else {
    // Bars of zero width are left out, so an index into plan->bars is not an element index.
    for (size_t i = 0; i < p.codes.size(); i += 2)
      if (sz.widths[i] > 0) plan->bars.push_back({room_l + x[i], 0, room_l + x[i + 1], bar_bottom});
    plan->uniform_bars = bar_bottom > 0 ? static_cast<int>(plan->bars.size()) : 0;
  }

  if (!cells) return;
  const int top = H - h;

  // Guard bars reach down to half the text height.
  std::vector<Group> guards;
  switch (p.type) {
    case 3:
      guards = {{0, 3}, {28, 31}, {56, 59}};
      break;
    case 4:
      guards = {{0, 3}, {20, 23}, {40, 43}};
      break;
    case 7:
      guards = {{0, 7}, {27, 32}, {52, 59}};
      break;
    case 8:
      guards = {{0, 3}, {27, 33}};
      break;
    default:
      break;
  }
  // With a height of 100 and h = 20, plain bars end at 80 and guards at 90, beside text that
  // occupies 80-100.
  const int guard_bottom = Clamp(r.height - h / 2, 0, H);
  for (const Group& g : guards) {
    // Only even elements are bars. The extensions start exactly where the bars end and are
    // appended after the uniform ones, whose count must stay valid.
    for (int i = g.first; i < g.last && i < static_cast<int>(p.codes.size()); ++i) {
      if (i % 2 == 0 && guard_bottom > bar_bottom)
        plan->bars.push_back({room_l + x[i], bar_bottom, room_l + x[i + 1], guard_bottom});
    }
  }

  FontRun& font = plan->font;
  const bool ok = plan->font_ok;
  switch (p.type) {
    case 3:
      plan->cells.push_back({0, top, static_cast<unsigned char>(printed[0])});
      PlaceGroup(*plan, font, ok, x, room_l, {3, 27, 6}, printed, 1, top, &plan->cells);
      PlaceGroup(*plan, font, ok, x, room_l, {32, 56, 6}, printed, 7, top, &plan->cells);
      break;
    case 4:
      PlaceGroup(*plan, font, ok, x, room_l, {3, 19, 4}, printed, 0, top, &plan->cells);
      PlaceGroup(*plan, font, ok, x, room_l, {24, 40, 4}, printed, 4, top, &plan->cells);
      break;
    case 7:
      plan->cells.push_back({0, top, static_cast<unsigned char>(printed[0])});
      PlaceGroup(*plan, font, ok, x, room_l, {7, 27, 5}, printed, 1, top, &plan->cells);
      PlaceGroup(*plan, font, ok, x, room_l, {32, 52, 5}, printed, 6, top, &plan->cells);
      // Absent when the check digit was removed from the text; its room on the right stays.
      if (printed.size() > 11)
        plan->cells.push_back(
            {room_l + total + first_w / 2, top, static_cast<unsigned char>(printed[11])});
      break;
    case 8:
      plan->cells.push_back({0, top, static_cast<unsigned char>(printed[0])});
      PlaceGroup(*plan, font, ok, x, room_l, {3, 27, 6}, printed, 1, top, &plan->cells);
      if (printed.size() > 7)
        plan->cells.push_back(
            {room_l + total + first_w / 2, top, static_cast<unsigned char>(printed[7])});
      break;
    default: {
      const int c = static_cast<int>(printed.size());
      // d centres a character of width v in its pitch and base centres the whole row. With a width
      // of 300 and 10 characters at pitch 20, v = 12, the first cell is at 50 + 4 = 54.
      const int d = (pitch - v) / 2;
      const int base = (plan->width - c * pitch) / 2;
      for (int i = 0; i < c; ++i)
        plan->cells.push_back({base + i * pitch + d, top, static_cast<unsigned char>(printed[i])});
      break;
    }
  }
}

void Paint(const Plan& plan, const Surface& s) {
  size_t k = 0;
  // The common case: every bar spans the same rows, so one row (unturned) or one row
  // template (turned) is built and copied.
  if (plan.uniform_bars > 0) {
    const int bottom = plan.bars[0].bottom;
    if (plan.angle == 0) {
      for (int i = 0; i < plan.uniform_bars; ++i)
        ClearSpan(s.bits, Clamp(plan.bars[i].left, 0, s.width),
                  Clamp(plan.bars[i].right, 0, s.width));
      for (int y = 1; y < std::min(bottom, s.height); ++y)
        std::memcpy(s.bits + static_cast<size_t>(y) * s.stride, s.bits, s.stride);
    } else {
      // The template must be copied while row 0 is still blank. Turned, all bars cover the same
      // columns, so only the rows differ: with height 40 and bottom 30 these are columns 0-30 at
      // 90 and 10-40 at 270.
      std::vector<uint8_t> row(s.bits, s.bits + s.stride);
      BarRect cols = Turn(plan, {0, 0, 1, bottom});
      ClearSpan(row.data(), Clamp(cols.left, 0, s.width), Clamp(cols.right, 0, s.width));
      for (int i = 0; i < plan.uniform_bars; ++i) {
        BarRect t = Turn(plan, plan.bars[i]);
        for (int y = Clamp(t.top, 0, s.height); y < Clamp(t.bottom, 0, s.height); ++y)
          std::memcpy(s.bits + static_cast<size_t>(y) * s.stride, row.data(), s.stride);
      }
    }
    k = plan.uniform_bars;
  }
  // Guard extensions and postal bars, whose heights differ from the uniform ones, are filled one
  // by one.
  for (; k < plan.bars.size(); ++k) FillRect(s, Turn(plan, plan.bars[k]));

  if (!plan.font_ok) return;
  FontRun& font = const_cast<FontRun&>(plan.font);
  for (const Cell& cell : plan.cells) {
    const Glyph* g = font.Get(cell.ch);
    if (!g) continue;
    const int row_bytes = (g->width + 7) / 8;
    const int ux0 = cell.x + g->left;
    if (plan.angle == 0 && ux0 >= 0 && ux0 + g->width <= s.width) {
      // Unturned and whole within the row: whole glyph bytes, shifted into place.
      const int shift = ux0 & 7, first = ux0 >> 3;
      for (int gy = 0; gy < g->rows; ++gy) {
        const int uy = cell.y + g->top + gy;
        if (uy < 0 || uy >= s.height) continue;
        uint8_t* row = s.bits + static_cast<size_t>(uy) * s.stride;
        const uint8_t* src = g->bits.data() + static_cast<size_t>(gy) * row_bytes;
        for (int k = 0; k < row_bytes; ++k) {
          if (!src[k]) continue;
          row[first + k] &= static_cast<uint8_t>(~(src[k] >> shift));
          // The bits shifted out on the right go into the next byte: at ux0 = 13 the shift is 5,
          // so 3 bits land in byte 1 and 5 in byte 2. The stride test keeps a glyph in the row's
          // last byte from writing past the row.
          if (shift && first + k + 1 < s.stride)
            row[first + k + 1] &= static_cast<uint8_t>(~(src[k] << (8 - shift)));
        }
      }
      continue;
    }
    // Turned glyphs and those cut by a side edge go pixel by pixel, clipped first to the plan and
    // then to the surface.
    for (int gy = 0; gy < g->rows; ++gy) {
      const int uy = cell.y + g->top + gy;
      if (uy < 0 || uy >= plan.height) continue;
      for (int gx = 0; gx < g->width; ++gx) {
        if (!((g->bits[static_cast<size_t>(gy) * row_bytes + (gx >> 3)] >> (7 - (gx & 7))) & 1))
          continue;
        const int ux = cell.x + g->left + gx;
        if (ux < 0 || ux >= plan.width) continue;
        int dx = ux, dy = uy;
        // This is Turn applied to a single pixel, so glyphs stay in line with the bars.
        if (plan.angle == 90) dx = uy, dy = plan.width - 1 - ux;
        if (plan.angle == 270) dx = plan.height - 1 - uy, dy = ux;
        if (dx < 0 || dx >= s.width || dy < 0 || dy >= s.height) continue;
        s.bits[static_cast<size_t>(dy) * s.stride + (dx >> 3)] &=
            static_cast<uint8_t>(~(0x80 >> (dx & 7)));
      }
    }
  }
}

// Appends to both lists without clearing them, one text piece per character. Unlike Paint it does
// not look at font_ok, so the text is recorded even when no font could be selected. The escapement
// is in tenths of a degree: 90 gives 900.
void Record(const Plan& plan, std::vector<BarRect>* bars, std::vector<BarTextPiece>* texts) {
  for (const BarRect& r : plan.bars) bars->push_back(Turn(plan, r));
  for (const Cell& c : plan.cells) {
    BarTextPiece t{};
    t.x = c.x;
    t.y = c.y;
    if (plan.angle == 90) t.x = c.y, t.y = plan.width - 1 - c.x;
    if (plan.angle == 270) t.x = plan.height - c.y, t.y = c.x;
    t.nCharWidth = plan.char_v;
    t.nCharHeight = plan.char_h;
    t.nEscapement = plan.angle * 10;
    t.szChar[0] = static_cast<char>(c.ch);
    texts->push_back(t);
  }
}

}  // namespace barlib

// Text of the GDI writer: the characters of a field or text placed one by one (PlaceCharacters:
// the cell plus the pitch, with its fractional carry), each drawn in its cell (DrawCharacter:
// the origin moved for the text angle, as GDI turns text about its starting point), with the
// rules of vertical writing and rotated text (VerticalCharRule: turned characters, the
// vertical "@" form of the face), in one of four looks (DrawTextPiece).
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/gaiji.h"
#include "engine/text_placement.h"
#include "gdi_state.h"
#include "platform/sjis.h"

namespace gdi {
namespace {

// Turn tables: the characters with a rule of their own in vertical writing and rotated text,
// with T (1: turned with the writing).
struct Turn {
  uint16_t code;
  uint8_t turned;
};
constexpr Turn kDoubleTurns[] = {
    {0x8150, 1}, {0x8151, 1}, {0x815B, 1}, {0x815C, 1}, {0x815D, 1}, {0x8160, 1}, {0x8169, 1},
    {0x816A, 1}, {0x816B, 1}, {0x816C, 1}, {0x816D, 1}, {0x816E, 1}, {0x816F, 1}, {0x8170, 1},
    {0x8171, 1}, {0x8172, 1}, {0x8173, 1}, {0x8174, 1}, {0x8175, 1}, {0x8176, 1}, {0x8177, 1},
    {0x8178, 1}, {0x8179, 1}, {0x817A, 1}, {0x817C, 1}, {0x8183, 1}, {0x8184, 1}, {0x8141, 0},
    {0x8142, 0}, {0x8143, 0}, {0x8144, 0}, {0x8146, 0}, {0x8147, 0}, {0x8161, 0}, {0x8162, 0},
    {0x8163, 0}, {0x8164, 0}, {0x8165, 0}, {0x8166, 0}, {0x8167, 0}, {0x8168, 0}, {0x8181, 0},
    {0x8182, 0}, {0x8185, 0}, {0x8186, 0}, {0x81A8, 0}, {0x81A9, 0}, {0x81AA, 0}, {0x81AB, 0},
    {0x8342, 0}, {0x8344, 0}, {0x8346, 0}, {0x8362, 0}, {0x8383, 0}, {0x8385, 0}, {0x8387, 0},
    {0x8340, 0}, {0x8348, 0}, {0x8395, 0}, {0x838E, 0}, {0x8396, 0}, {0x829F, 0}, {0x82A1, 0},
    {0x82A3, 0}, {0x82A5, 0}, {0x82A7, 0}, {0x82C1, 0}, {0x82E1, 0}, {0x82E3, 0}, {0x82E5, 0},
    {0x82EC, 0},
};
constexpr Turn kSingleTurns[] = {
    {'[', 1},  {']', 1},  {'.', 1},  {',', 1},  {0xA1, 0}, {0xA4, 0}, {0xA2, 1},
    {0xA3, 1}, {'(', 1},  {')', 1},  {'-', 1},  {':', 1},  {';', 1},  {'{', 1},
    {'}', 1},  {'\'', 0}, {'"', 0},  {0xDE, 0}, {0xDF, 0}, {0xB0, 1}, {'=', 0},
};

// T of a character, -1 when it has no rule.
int TurnOf(const std::string& ch) {
  if (ch.size() == 2) {
    uint16_t code = static_cast<uint16_t>(static_cast<uint8_t>(ch[0]) << 8 | static_cast<uint8_t>(ch[1]));
    for (const Turn& t : kDoubleTurns)
      if (t.code == code) return t.turned;
  } else if (ch.size() == 1) {
    for (const Turn& t : kSingleTurns)
      if (t.code == static_cast<uint8_t>(ch[0])) return t.turned;
  }
  return -1;
}

// The face of a full-width face number and of a half-width one (the full-width face when the
// half-width list names none): a face the lists leave empty falls back to face 0.
const std::string& ZenFace(int face) {
  const Settings& s = J().set;
  return face >= 0 && face < 5 && !s.zen_faces[face].empty() ? s.zen_faces[face] : s.zen_faces[0];
}
const std::string& HanFace(int han, int zen) {
  const Settings& s = J().set;
  return han >= 1 && han <= 5 && !s.han_faces[han].empty() ? s.han_faces[han] : ZenFace(zen);
}

// The font of the surface's cache slot: what a cell asks for (width l and height m of the
// cell in pixels, the angle) as a logical font. The cell is a full-width one; a half-width
// character of it advances by half.
struct FontRequest {
  std::string face;
  int width = 0, height = 0, angle = 0;
  bool bold = false, italic = false;
  bool operator==(const FontRequest&) const = default;
};

// A font that is not bold is asked for at medium weight: the font mapper takes a medium face
// where the family has one, else the regular one.
int FontWeight(bool bold) { return bold ? 700 : 500; }

void SelectFieldFont(const FontRequest& r) {
  Job& j = J();
  plat::LogFont f;
  // Sizes below 1 pixel become 1. The width is that of a half-width character.
  f.height = -std::max(1, r.height);
  f.width = std::max(1, std::max(1, r.width) / 2);
  f.escapement = r.angle * 10;
  f.weight = FontWeight(r.bold);
  f.italic = r.italic;
  f.face = r.face;
  j.dc->SelectFont(f);
}

// A character kept for sorted text: where and in what it is drawn.
struct SortedPiece {
  int x, y;
  std::string ch;
  plat::LogFont font;
  bool white, outline, shadow;
  plat::Rgb colour;
};
bool g_sorting = false;
std::vector<SortedPiece> g_sorted;
TextExtent* g_extent = nullptr;

// The cell in dots, l wide and m high: a device-dot cell as it is, else its 1/400 inch
// rounded; on a fax, or the fax server's printer, of unequal resolutions the width is taken
// vertically too.
void CellDots(const TextRun& r, int* l, int* m) {
  const Job& j = J();
  if (r.device_dots) {
    *l = r.cell.fullWidth, *m = r.cell.height;
    return;
  }
  const bool fax_cell =
      (j.set.output == kOutputFax || j.set.fax_server_printer) && j.res_x != j.res_y;
  *l = fax_cell ? ToDeviceYRound(r.cell.fullWidth) : ToDeviceXRound(r.cell.fullWidth);
  *m = ToDeviceYRound(r.cell.height);
}

// The piece at (x, y) of n bytes in the run's cell widens the recorded extent: w is the
// full-width character's width, h the height, both in pixels; the start moves back by the
// piece's size for the turned angles.
void WidenExtent(int x, int y, size_t n, const TextRun& r) {
  TextExtent& e = *g_extent;
  int w = 0, h = 0;
  CellDots(r, &w, &h);
  const bool dbl = n >= 2;
  const int along = static_cast<int>(static_cast<long long>(w) * static_cast<long long>(n) / 2);
  switch (r.angle) {
    case 90: y -= dbl ? w : w / 2; break;
    case 180: x -= dbl ? w : w / 2, y -= h; break;
    case 270: x -= dbl ? h : h / 2; break;
    default: break;
  }
  e.left = std::min(e.left, x), e.top = std::min(e.top, y);
  switch (r.angle) {
    case 90:
      e.right = std::max(e.right, x + h), e.bottom = std::max(e.bottom, y + along);
      break;
    case 270:
      e.bottom = std::max(e.bottom, y + along);
      e.right = std::max(e.right, x + (dbl ? h : h / 2));
      break;
    default:
      e.right = std::max(e.right, x + along), e.bottom = std::max(e.bottom, y + h);
  }
}

// One character in its look: plain, white (the background colour), outlined or shadowed.
void DrawTextPiece(int x, int y, const std::string& ch, const TextRun& r) {
  plat::DeviceContext* dc = J().dc;
  if (g_extent) WidenExtent(x, y, ch.size(), r);
  if (g_sorting) {
    g_sorted.push_back({x, y, ch, dc->font(), r.white, r.outline, r.shadow, r.color});
    return;
  }
  const plat::Rgb bg = plat::kWhite;
  dc->SetTextColor(r.white ? bg : r.color);
  // The shadow width: [Emulate] ShadowWidth whole millimetres, at least 3 pixels.
  const int sw = std::max(3, static_cast<int>(J().set.shadow_mm * J().dots_per_mm_x));
  if (r.outline) {
    for (int i = 0; i < (r.shadow ? sw : 1); ++i)
      for (auto [dx, dy] : {std::pair{0, 1}, {1, 0}, {2, 1}, {1, 2}, {2, 2}})
        dc->TextOut(x + i + dx, y + i + dy, ch);
    dc->SetTextColor(bg);
    dc->TextOut(x + 1, y + 1, ch);
  } else if (r.shadow) {
    for (int i = 0; i < sw; ++i) dc->TextOut(x + i, y + i, ch);
    dc->SetTextColor(bg);
    dc->TextOut(x, y, ch);
  } else {
    dc->TextOut(x, y, ch);
  }
}

// The text cell's top-left at (x, y) turned by `angle`: where TextOut must start so that the
// baseline sits an eighth of the cell height m above its bottom.
void DrawAt(int x, int y, int m, int angle, const std::string& ch, const TextRun& r) {
  const int d = m - m / 8 - J().dc->GetTextMetrics().ascent;
  switch (angle) {
    case 90: x += d; break;
    case 180: y -= d; break;
    case 270: x -= d; break;
    default: y += d;
  }
  DrawTextPiece(x, y, ch, r);
}

bool SingleByte(const std::string& ch) { return ch.size() == 1; }

// The rules of a character of vertical writing or rotated text (l, m: the cell's width and
// height as the font takes them). True when it selected a font of its own (the caller then
// selects the slot's again); it may move the character.
bool VerticalCharRule(const std::string& ch, int* x, int* y, int l, int m, const TextRun& r,
                      const FontRequest& slot) {
  const Settings& s = J().set;
  if (!r.vertical && r.angle == 0) return false;
  if (s.new_tate_270 && r.vertical && r.angle == 270) return false;
  const int t = TurnOf(ch);
  if (t < 0) return false;
  const bool single = SingleByte(ch);
  const bool upright = s.tate_rotate && r.vertical && r.angle == 0;
  if (upright && !single && t == 0) return false;
  const bool turned = !s.brackets_rotate && t == 1;
  const int draw_angle = turned ? 0 : r.angle;
  auto move_for_angle = [&] {
    switch (r.angle) {
      case 90: *y -= l; break;
      case 180: *x -= single ? l / 2 : l, *y -= m; break;
      case 270: *x -= single ? m / 2 : m; break;
      default: break;
    }
  };
  FontRequest f = slot;
  if (!r.vertical && turned) {
    move_for_angle();
    f.angle = 0;
    f.width = r.angle == 180 ? l : m;
    f.height = r.angle == 180 ? m : l;
    SelectFieldFont(f);
    DrawAt(*x, *y, f.height, 0, ch, r);
    return true;
  }
  if (r.vertical) {
    move_for_angle();
    if (draw_angle == 0 && !upright) *x += single ? m / 2 : m;
    if (draw_angle == 270) *x += single ? l / 2 : l;
    f.face = "@" + slot.face;
    f.angle = (draw_angle + 270) % 360;
    if (single && turned) {
      f.width = 2 * l, f.height = m / 2;
    } else if (single) {
      f.width = 2 * slot.width, f.height = slot.height / 2;
    } else if (upright) {
      f.width = l, f.height = m, f.angle = 0;
    }
    if (draw_angle == 180) *y += l;
    if (draw_angle == 270) *y += m;
    SelectFieldFont(f);
    DrawAt(*x, *y, f.height, f.angle, ch, r);
    return true;
  }
  f.angle = draw_angle;
  SelectFieldFont(f);
  DrawAt(*x, *y, f.height, f.angle, ch, r);
  return true;
}

// User-defined characters (0xF040-0xF9FC) have no glyph in any installed face: they are
// drawn from the engine's glyph outline (the font map's face and code, else the
// [GaijiFontName] face), filled in the text colour in the l x m cell at (x, y), turned by the
// text angle about that point. Another code that the font map names is drawn from the map's
// face and code. True when the character was drawn here.
bool DrawUserCharacter(int x, int y, int l, int m, const std::string& ch, const TextRun& r) {
  if (ch.size() != 2) return false;
  unsigned char code[2] = {static_cast<unsigned char>(ch[0]), static_cast<unsigned char>(ch[1])};
  const int c = code[0] << 8 | code[1];
  const int font_index = r.face == 1 ? 1 : 0;
  plat::DeviceContext* dc = J().dc;
  if (c < 0xF040 || c > 0xF9FC) {
    engine::GaijiFont font;
    if (engine::GaijiFontMap().empty() || !engine::MapGaijiCode(&font, code, font_index))
      return false;
    plat::LogFont f = dc->font();
    f.face = font.face;
    dc->SelectFont(f);
    DrawAt(x, y, m, r.angle, std::string(reinterpret_cast<char*>(code), 2), r);
    return true;
  }
  std::vector<engine::GaijiPathOp> path;
  if (engine::GaijiGlyphOutline(m, l, c, font_index, r.bold != 0, &path) != 0) return true;
  if (path.empty()) return true;
  const int side = std::max(l, m);
  const plat::Rgb ink = r.white ? plat::kWhite : r.color;
  dc->DrawInto(x - side, y - side, 2 * side, 2 * side, [&](cairo_t* cr) {
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -r.angle * 3.14159265358979323846 / 180);
    for (const engine::GaijiPathOp& o : path) {
      if (o.op == 'M') cairo_move_to(cr, o.x[0], o.y[0]);
      else if (o.op == 'L') cairo_line_to(cr, o.x[0], o.y[0]);
      else cairo_curve_to(cr, o.x[0], o.y[0], o.x[1], o.y[1], o.x[2], o.y[2]);
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, (ink >> 16 & 0xFF) / 255.0, (ink >> 8 & 0xFF) / 255.0,
                         (ink & 0xFF) / 255.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  });
  return true;
}

// One character with its cell's top-left at (x, y) in pixels, the cell l wide and m high.
// The cell of a character turned by the text angle (l and m exchanged at 90 and 270) and the
// origin moved to where GDI starts the turned text.
void TurnCell(int* x, int* y, int* l, int* m, bool single, const TextRun& r) {
  if (J().set.new_tate_270 && r.vertical && r.angle == 270 && single) *l *= 2;
  if (r.angle == 90 || r.angle == 270) std::swap(*l, *m);
  switch (r.angle) {
    case 90: *y += *l; break;
    case 180: *x += single ? *l / 2 : *l, *y += *m; break;
    case 270: *x += single ? *m / 2 : *m; break;
    default: break;
  }
}

void DrawCharacter(int x, int y, int l, int m, const std::string& ch, const TextRun& r) {
  const bool single = SingleByte(ch);
  TurnCell(&x, &y, &l, &m, single, r);
  FontRequest slot{ZenFace(r.face), l, m, r.angle, r.bold != 0, r.italic != 0};
  if (single) {
    if (r.angle == 90 || r.angle == 270) slot.width *= 2, slot.height /= 2;
    // Half-width characters in the half-width face, when the object names one.
    if (static_cast<uint8_t>(ch[0]) < 0xA0) slot.face = HanFace(r.han_face, r.face);
  }
  SelectFieldFont(slot);
  J().dc->SetBkOpaque(false);
  if (!single && DrawUserCharacter(x, y, l, m, ch, r)) return;
  if (!VerticalCharRule(ch, &x, &y, l, m, r, slot)) DrawAt(x, y, slot.height, r.angle, ch, r);
}

// A blank's piece in a recorded extent: where DrawCharacter would draw it, without drawing.
void BlankExtent(int x, int y, int l, int m, size_t n, const TextRun& r) {
  TurnCell(&x, &y, &l, &m, n == 1, r);
  WidenExtent(x, y, n, r);
}

}  // namespace

void SortText(bool on) {
  g_sorting = on;
  g_sorted.clear();
}

void FlushSortedText() {
  plat::DeviceContext* dc = J().dc;
  std::vector<SortedPiece> pieces;
  pieces.swap(g_sorted);
  g_sorting = false;
  if (!dc) return;
  // The heights are negative (character heights): the smaller cell sorts first.
  auto key = [](const SortedPiece& p) {
    return std::make_tuple(std::abs(p.font.height), p.font.width, std::cref(p.font.face),
                           p.font.weight, p.font.italic, p.font.escapement, p.white, p.outline,
                           p.shadow, p.colour, p.x);
  };
  std::stable_sort(pieces.begin(), pieces.end(),
                   [&](const SortedPiece& a, const SortedPiece& b) { return key(a) < key(b); });
  const SortedPiece* last = nullptr;
  for (const SortedPiece& p : pieces) {
    const plat::LogFont& f = p.font;
    if (!last || f.height != last->font.height || f.width != last->font.width ||
        f.face != last->font.face || f.weight != last->font.weight ||
        f.italic != last->font.italic || f.escapement != last->font.escapement)
      dc->SelectFont(f);
    TextRun look;
    look.white = p.white, look.outline = p.outline, look.shadow = p.shadow, look.color = p.colour;
    DrawTextPiece(p.x, p.y, p.ch, look);
    last = &p;
  }
}

void RecordTextExtent(TextExtent* extent) { g_extent = extent; }

void DrawText(const TextRun& r) {
  Job& j = J();
  if (!j.dc || r.text.empty()) return;
  const Settings& s = j.set;
  int l = 0, m = 0;
  CellDots(r, &l, &m);
  const std::string& t = r.text;
  int doubles = 0;
  for (size_t i = 0; i < t.size(); ++i)
    if (plat::IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) ++doubles, ++i;
  // Upright horizontal text in the plain look (most of a form's characters) takes a short
  // road: the run's two fonts (full- and half-width face) made once, selected only when the
  // face changes, each drawn where DrawCharacter would draw it.
  const bool plain = !r.vertical && r.angle == 0 && !r.outline && !r.shadow && !g_sorting;
  const bool gaiji_map = !engine::GaijiFontMap().empty();
  plat::DeviceContext* dc = j.dc;
  plat::LogFont fonts[2];
  int ascents[2] = {0, 0};
  bool made[2] = {false, false};
  int selected = -1;  // the font of `fonts` the context has now; -1: another
  bool look_set = false;
  // The characters of the selected font not drawn yet: one call draws them.
  // (Kept from run to run: a job draws its runs one at a time.)
  static std::vector<plat::DeviceContext::PlacedChar> pending;
  pending.clear();
  auto flush = [&] {
    if (!pending.empty()) dc->TextOutEach(pending.data(), pending.size());
    pending.clear();
  };
  // A device-dot run starts where its start point falls and advances in dots.
  long long x = r.device_dots ? ToDeviceX(r.x) : r.x, y = r.device_dots ? ToDeviceY(r.y) : r.y;
  long long frac = 0;
  for (size_t i = 0; i < t.size();) {
    const bool dbl = plat::IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size();
    const size_t n = dbl ? 2 : 1;
    const std::string_view ch(t.data() + i, n);
    // A blank leaves no ink: nothing is drawn for it, but a viewer's field rectangle holds
    // it as it holds a letter (a field of blanks still has its place).
    if (ch != " " && ch != "\x81\x40") {
      long long cx = x;
      // Half-width characters among full-width ones in vertical writing stand a quarter of
      // their width to the right.
      if (!dbl && r.vertical && doubles > 0 && !(s.new_tate_270 && r.angle == 270))
        cx += r.cell.halfWidth / 4;
      const int code = dbl ? static_cast<uint8_t>(ch[0]) << 8 | static_cast<uint8_t>(ch[1]) : 0;
      // User-defined characters and those the font map names go the whole way.
      if (plain && !(dbl && ((code >= 0xF040 && code <= 0xF9FC) || gaiji_map))) {
        const int which = !dbl && static_cast<uint8_t>(ch[0]) < 0xA0 ? 1 : 0;
        if (!made[which]) {
          plat::LogFont& f = fonts[which];
          f.height = -std::max(1, m);
          f.width = std::max(1, std::max(1, l) / 2);
          f.weight = FontWeight(r.bold != 0);
          f.italic = r.italic != 0;
          f.face = which ? HanFace(r.han_face, r.face) : ZenFace(r.face);
          made[which] = true;
        }
        if (selected != which) {
          flush();
          dc->SelectFont(fonts[which]);
          ascents[which] = dc->GetTextMetrics().ascent;
          selected = which;
        }
        if (!look_set) {
          dc->SetBkOpaque(false);
          dc->SetTextColor(r.white ? plat::kWhite : r.color);
          look_set = true;
        }
        // ToDeviceX and ToDeviceY, without a call for each character.
        const int px =
            r.device_dots ? static_cast<int>(cx) : ToDeviceAt(static_cast<int>(cx), j.res_x);
        const int py =
            (r.device_dots ? static_cast<int>(y) : ToDeviceAt(static_cast<int>(y), j.res_y)) + m -
            m / 8 - ascents[which];
        if (g_extent) WidenExtent(px, py, n, r);
        pending.push_back({px, py, dbl ? static_cast<uint32_t>(code) : static_cast<uint8_t>(ch[0])});
      } else {
        flush();
        DrawCharacter(r.device_dots ? static_cast<int>(cx) : ToDeviceX(static_cast<int>(cx)),
                      r.device_dots ? static_cast<int>(y) : ToDeviceY(static_cast<int>(y)), l, m,
                      std::string(ch), r);
        selected = -1, look_set = false;
      }
    } else if (g_extent) {
      long long cx = x;
      if (!dbl && r.vertical && doubles > 0 && !(s.new_tate_270 && r.angle == 270))
        cx += r.cell.halfWidth / 4;
      BlankExtent(r.device_dots ? static_cast<int>(cx) : ToDeviceX(static_cast<int>(cx)),
                  r.device_dots ? static_cast<int>(y) : ToDeviceY(static_cast<int>(y)), l, m, n, r);
    }
    long long dx = 0, dy = 0;
    if (dbl) {
      frac += (r.vertical || r.spread) ? r.pitch_frac : 2LL * r.pitch_frac;
      if (r.vertical) dy = r.pitch + r.cell.height;
      else dx = r.spread ? r.cell.fullWidth + r.pitch : r.cell.fullWidth + 2LL * r.pitch;
    } else {
      frac += r.pitch_frac;
      if (r.vertical) dy = r.pitch + r.cell.height;
      else dx = r.cell.halfWidth + r.pitch;
    }
    // A whole unit carried (most steps carry none: nothing to divide).
    if (frac >= engine::kPitchFraction || frac <= -engine::kPitchFraction) {
      (r.vertical ? dy : dx) += static_cast<int>(frac / engine::kPitchFraction);
      frac %= engine::kPitchFraction;
    }
    x += dx, y += dy;
    i += n;
  }
  flush();
}

}  // namespace gdi

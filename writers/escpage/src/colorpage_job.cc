// The colour ESC/Page writer's job and drawing: the [CPN4] settings, the colour adjustments,
// the palette registered at every set-up and eject, the colour selections of lines, boxes,
// texts and bit images, and the page order (boxes before lines while colour is on).
//
// Page items select a registered palette entry by number; overlay items are recorded in the
// macro, which outlives the palette, so they set their colour by value.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/barcode_field.h"
#include "engine/colour.h"
#include "engine/field_output.h"
#include "engine/paint_field.h"
#include "engine/pictures.h"
#include "engine/text_placement.h"
#include "engine/underline.h"
#include "escpage/colorpage_writer.h"
#include "escpage_internal.h"
#include "escpage_texts.h"
#include "platform/profile.h"

namespace escpage {
namespace {

// Lays colour over the base ESC/Page writer: its operation table is copied and the set-up, eject,
// overlay, page, box and colour picture entries are replaced, while lines, texts and bit images
// get their colour through hooks placed in the shared writer state by InitPrinterCPN4. One
// ColourState carries the settings, the adjusted palette, the COLR hold and the raster row. The
// settings must be read first; STD_InitCPN4 then decides the colour switch and registers the
// palette, and the drawing steps turn an item's colour row into a palette number. With the switch
// off, the hooks send nothing and boxes take the base writer's route.
constexpr const char* kCpn4Ini = "QZREPORT.INI";
constexpr const char* kCpn4 = "CPN4";

struct ColourState {
  Cpn4Settings settings;
  // Filled by RegisterPaletteCPN4 and zero until then, so a colour taken from it earlier would be
  // black.
  Rgb3 rgb[engine::kPaletteEntries] = {};  // the palette adjusted
  // A COLR with a value since the form was read: STD_Init keeps the switch it set.
  bool switch_held = false;
  // Colour row of the raster to be drawn, set through SetRasterColourRow and read by BitmapColour;
  // it holds until the next call.
  int32_t raster_row = -1;
};
ColourState& C() {
  static ColourState state;
  return state;
}

// An absent key reads as an empty string, which matches neither MONO nor FALSE, so the switches
// tested with it default to on.
std::string Cpn4Text(const char* key) {
  char buf[64] = {};
  plat::GetProfileStr(kCpn4Ini, kCpn4, key, "", buf, sizeof buf);
  return buf;
}
int Cpn4Int(const char* key, int def) { return plat::GetProfileInt(kCpn4Ini, kCpn4, key, def); }

// The gamma tables: g x 10 of 2-9, 12, 14, 16 and 18.
struct GammaTables {
  // Indexed by g itself. Rows for a g that is not built stay zero, so GammaLookup must admit just
  // the values listed in the constructor.
  uint8_t t[19][256] = {};
  GammaTables() {
    // Entries are 255 x (v / 255) ^ (g / 10) rounded down; the 1e-9 keeps a whole result that was
    // computed a hair low from losing 1. For g 14, v 128 gives 97.16, stored as 97.
    for (int g : {2, 3, 4, 5, 6, 7, 8, 9, 12, 14, 16, 18})
      for (int v = 0; v < 256; ++v)
        t[g][v] = static_cast<uint8_t>(std::floor(255.0 * std::pow(v / 255.0, g / 10.0) + 1e-9));
  }
};

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Opens or closes the bracket around colour commands. Callers pair the two calls and send nothing
// but colour commands between them.
void Frame(bool open) {
  const uint8_t bytes[4] = {0x1B, 'z', static_cast<uint8_t>(open ? 0xD0 : 0x00), 0x01};
  Bytes(bytes, sizeof bytes);
}
void Text(const std::string& t) { Bytes(t.data(), t.size()); }

bool ColourOn() { return engine::ColourSwitch() != 0; }

// Overlay items are looked up at position 0, as they belong to no single page; page items use the
// current stack position.
int PaletteOf(int32_t row, bool overlay) {
  if (!ColourOn()) return -1;
  return engine::ColourOf(row, overlay ? 0 : engine::StackPosition());
}

// A page item selects a registered entry; the number goes as it is.
void SelectPageColour(int n) {
  Frame(true);
  Text(Fmt("Cd,%d,%d*", 0, n));
  Frame(false);
}

// An overlay item sets the entry's value; a number past the palette sets nothing.
void SetOverlayColour(int n) {
  if (n < 0 || n >= engine::kPaletteEntries) return;
  const ColourState& c = C();
  Frame(true);
  // Both sources are filled by RegisterPaletteCPN4, so the palette has to be registered before the
  // overlay is recorded.
  if (c.settings.rgb_to_cmyk) {
    const engine::Cmyk& k = engine::CmykPaletteArea()[n];
    Text(Fmt("Cc,%d,%d,%d,%d*", k.c, k.m, k.y, k.k));
  } else {
    Text(Fmt("Cb,%d,%d,%d*", c.rgb[n].r, c.rgb[n].g, c.rgb[n].b));
  }
  Frame(false);
}

void Select(int n, bool overlay) { overlay ? SetOverlayColour(n) : SelectPageColour(n); }

// Works out the whole adjusted palette as RGB and CMYK, then sends one of the two forms in a
// single bracket. Both copies are kept because SetOverlayColour sends values from them later.
void RegisterPaletteCPN4() {
  ColourState& c = C();
  const engine::ColorPaletteData& palette = engine::ColourPalette();
  // The form's colours stay as read: adjusting them in place would compound page by page.
  engine::Cmyk* area = engine::CmykPaletteArea();
  for (int i = 0; i < engine::kPaletteEntries; ++i) {
    const engine::Rgb& e = palette.palette[i];
    c.rgb[i] = AdjustRGB({e.r, e.g, e.b});
    const Cmyk4 k = RgbToCmyk(c.rgb[i]);
    area[i] = {static_cast<uint8_t>(k.c), static_cast<uint8_t>(k.m), static_cast<uint8_t>(k.y),
               static_cast<uint8_t>(k.k)};
  }
  Frame(true);
  for (int i = 0; i < engine::kPaletteEntries; ++i) {
    if (c.settings.rgb_to_cmyk) {
      const engine::Cmyk& k = area[i];
      Log(5, kLogPaletteCmyk, i, k.c, k.m, k.y, k.k);
      Text(Fmt("Cf,%d,%d,%d,%d,%d*", i, k.c, k.m, k.y, k.k));
    } else {
      const Rgb3& v = c.rgb[i];
      Log(5, kLogPaletteRgb, i, v.r, v.g, v.b);
      Text(Fmt("Ce,%d,%d,%d,%d*", i, v.r, v.g, v.b));
    }
  }
  Frame(false);
}

// --- The colour steps of the shared operations --------------------------------------------

void LineColour(bool overlay, int index) {
  if (!ColourOn()) return;
  const engine::EngineTables& t = engine::Tables();
  // Without a record table the row is -1, which avoids indexing a null pointer.
  int32_t row = overlay ? (t.fline.rec ? t.fline.rec[index].ColourKey : -1)
                        : (t.line.rec ? t.line.rec[index].ColourKey : -1);
  Select(PaletteOf(row, overlay), overlay);
  GsCmd("owE", 1);
}

void TextColour(int kind, int index) {
  if (!ColourOn()) return;
  int32_t row = -1;
  engine::VisitTextObject(kind, index, [&row](const auto& r) { row = r.ColourKey; });
  Select(PaletteOf(row, kind == kFText), kind == kFText);
  GsCmd("owE", 1);
}

// A raster without a colour row (a QR code) prints in the colour in effect.
void BitmapColour() {
  if (!ColourOn()) return;
  const int n = PaletteOf(C().raster_row, false);
  if (n >= 0) SelectPageColour(n);
}

void SetRasterColourRowCPN4(int32_t row) { C().raster_row = row; }

// Gives the log a palette number without sending anything. The line cases index the tables
// directly, so the index must be that of a loaded row.
int LogPalette(int what, int index) {
  const engine::EngineTables& t = engine::Tables();
  switch (what) {
    case kLogSubjectLine:
      return PaletteOf(t.line.rec[index].ColourKey, false);
    case kLogSubjectFLine:
      return PaletteOf(t.fline.rec[index].ColourKey, true);
    case kLogSubjectBitmap:
      return PaletteOf(C().raster_row, false);
  }
  // A text object; fText too names its entry for the current page.
  int32_t row = -1;
  if (!engine::VisitTextObject(what, index, [&row](const auto& r) { row = r.ColourKey; }))
    return -1;
  return PaletteOf(row, false);
}

// --- Boxes ----------------------------------------------------------------------------------

struct ColourBox {
  // Both callers fill this by position, so a change in the field order must be made there too; the
  // fields are all int and a mix-up would still compile.
  int X1, Y1, X2, Y2, Corners, CornerSize, CornerCut, Paint, Frame, Tint;
  int LineType, LineWidth, WidthDirect, cap, overwrite;
  int line_palette, fill_palette;
};

void DrawColourBox(const ColourBox& b, bool overlay) {
  if (!overlay) GsCmd("owE", b.overwrite);
  LinePattern(b.LineType);
  LineWidth(b.WidthDirect, b.LineWidth, b.cap);
  const bool outline = b.Frame != 0;
  // With neither fill nor frame nothing is drawn, though the line pattern and width have already
  // been sent.
  if (b.Paint == 0 && !outline) return;
  // Paint 17 is the tinted fill and sends the complement of the tint: 30 goes out as 70. Other
  // values go out as the pattern number.
  if (b.Paint == 17)
    GsCmd("spE", 0, 0, 100 - b.Tint);
  else
    GsCmd("spE", 0, 1, b.Paint);
  int x1 = X300(b.X1), y1 = Y300(b.Y1), x2 = X300(b.X2), y2 = Y300(b.Y2);
  int r = To300(b.CornerSize);
  // Corners 0 and an uncut 15 are shapes PutRect can draw, with radius 0 and r; other corner
  // values, or a cut corner, need the RoundBox routines.
  const bool plain = b.Corners == 0, round = b.Corners == 15 && b.CornerCut == 0;
  // Fill entry 16 lies one past the palette's 0 to 15 and leaves the fill out, while the frame is
  // still drawn. The fill goes before the frame so that it cannot cover it.
  if (b.Paint != 0 && b.fill_palette != 16) {
    GsCmd("dmG", 1);
    Select(b.fill_palette, overlay);
    if (plain || round)
      PutRect(x1, y1, x2, y2, plain ? 0 : r);
    else
      RoundBoxFilled(x1, y1, x2, y2, b.Corners, r, outline, b.CornerCut, b.LineWidth);
  }
  if (outline) {
    GsCmd("dmG", 0);
    Select(b.line_palette, overlay);
    if (plain || round)
      PutRect(x1, y1, x2, y2, plain ? 0 : r);
    else
      RoundBoxOutline(x1, y1, x2, y2, b.Corners, r, b.CornerCut, b.LineWidth);
  }
}

void Write_BoxColorCPN4() {
  EachBox(engine::Tables().box, kLogBox, [](const engine::BoxRecord& b) {
    Log(5, kLogBox2Cpn4, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint,
        PaletteOf(b.FrameColourKey, false), PaletteOf(b.FillColourKey, false));
    // The initialiser follows ColourBox's field order; Spare3 supplies the line cap and Spare12
    // the overwrite value.
    DrawColourBox({b.X1, b.Y1, b.X2, b.Y2, b.Corners, b.CornerSize, b.CornerCut, b.Paint, b.Frame,
                   b.Tint, b.LineType, b.LineWidth, b.WidthDirect, b.Spare3, b.Spare12,
                   PaletteOf(b.FrameColourKey, false), PaletteOf(b.FillColourKey, false)},
                  false);
  });
}

void Form_Write_BoxColorCPN4() {
  EachBox(engine::Tables().fbox, kLogFormBox, [](const engine::FBoxRecord& b) {
    Log(5, kLogFormBox2Cpn4, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint,
        PaletteOf(b.FrameColourKey, true), PaletteOf(b.FillColourKey, true));
    // The two zeros are cap and overwrite; DrawColourBox sends no overwrite command for overlay
    // boxes anyway.
    DrawColourBox({b.X1, b.Y1, b.X2, b.Y2, b.Corners, b.CornerSize, b.CornerCut, b.Paint, b.Frame,
                   b.Tint, b.LineType, b.LineWidth, b.WidthDirect, 0, 0,
                   PaletteOf(b.FrameColourKey, true), PaletteOf(b.FillColourKey, true)},
                  true);
  });
}

void Write_BoxCPN4() { ColourOn() ? Write_BoxColorCPN4() : Write_BoxESCPAGE(); }
void Form_Write_BoxCPN4() { ColourOn() ? Form_Write_BoxColorCPN4() : Form_Write_BoxESCPAGE(); }

// --- Job and page ---------------------------------------------------------------------------

// The back-end's start: the colour module's printer setting ([ColorPrinter]
// StretchByWindowsAPI, which the picture stretch reads), then [CPN4], then [ESCPAGE].
int InitPrinterCPN4() {
  engine::GetColorPrinterInfo();
  WriterState& w = W();
  // The shared state is set up before the base InitPrinter is called, so that call already finds
  // this writer's section, limits and hooks.
  w.section = kCpn4;
  w.end_room = 64;
  w.duplex_setup = false;
  w.line_colour = LineColour;
  w.text_colour = TextColour;
  w.bitmap_colour = BitmapColour;
  w.log_palette = LogPalette;
  ReadCpn4Settings();
  C().switch_held = false;
  return EscPageWriterOps().InitPrinterXXXX();
}

void STD_InitCPN4() {
  EscPageWriterOps().STD_Init();
  ColourState& c = C();
  const bool form_colour = engine::FormColourFlag() != 0;
  // Colour needs both the setting and a form with colour. After a COLR the switch it left is a
  // further condition: COLR 0 keeps colour off here, but COLR 1 cannot bring it on when PrintMode
  // is MONO.
  int32_t on = c.settings.colour && form_colour ? 1 : 0;
  if (c.switch_held) on = on && engine::ColourSwitch() != 0 ? 1 : 0;
  engine::SetColourSwitch(on);
  if (on) RegisterPaletteCPN4();
}

void D_EjectCPN4() {
  EscPageWriterOps().D_Eject();
  // Registration follows the eject, so that the next page's items find the entries they select by
  // number.
  if (ColourOn()) RegisterPaletteCPN4();
}

void FormRegistStartCPN4() {
  // What is sent between bmM and emM is recorded as the overlay, so page items must stay out of
  // this stretch.
  GsCmd("bmM", 0);
  if (ColourOn()) {
    Form_Write_BoxCPN4();
    Form_Write_LineESCPAGE();
  } else {
    Form_Write_LineESCPAGE();
    Form_Write_BoxCPN4();
  }
  Form_Write_TextESCPAGE();
  Gs("emM");
}

void Page_OutCPN4() {
  GsCmd("amM", 1, 0, 0);
  // With colour on, the filled shapes (boxes, then paint fields) go down before the underlines and
  // lines, so a fill does not land on a line already drawn. Without colour the order is reversed;
  // texts and images come last either way.
  if (ColourOn()) {
    Write_BoxCPN4();
    engine::PaintField();
    engine::DrawUnderLine();
    Write_LineESCPAGE();
  } else {
    engine::DrawUnderLine();
    engine::PaintField();
    Write_LineESCPAGE();
    Write_BoxCPN4();
  }
  PageTextsAndImages();
}

// A new form drops the hold, so the next STD_Init decides from the setting and the form's flag
// alone.
void FormLoadedCPN4() { C().switch_held = false; }

// "/{COLR n}/": colour output on (n not 0) or off for the form's pages; a form without colour
// rows stays without colour.
void OnColr(const engine::Command& cmd) {
  // A COLR without an argument changes nothing, not even the hold; text that is no number parses
  // as 0 and turns colour off. The palette is not sent here: the next STD_Init or D_Eject does
  // that if the switch is on.
  if (cmd.args.empty()) return;
  int32_t v = static_cast<int32_t>(strtol(cmd.args[0].c_str(), nullptr, 10));
  if (v != 0 && engine::FormColourFlag() == 0) v = 0;
  engine::SetColourSwitch(v);
  C().switch_held = true;
}

const engine::VerbOverride kColourVerbs[] = {
    {engine::kVerbCOLR, OnColr, engine::VerbOrder::kInstead},
};

}  // namespace

const Cpn4Settings& Cpn4() { return C().settings; }

void ReadCpn4Settings() {
  Cpn4Settings& s = C().settings;
  s.colour = strcasecmp(Cpn4Text("PrintMode").c_str(), "MONO") != 0;
  s.bitmap_colour = strcasecmp(Cpn4Text("BitmapColorPrint").c_str(), "FALSE") != 0;
  s.rgb_to_cmyk = strcasecmp(Cpn4Text("ConvertRGBtoCMYK").c_str(), "FALSE") != 0;
  // The numbers are stored unchecked and their users sort them out: a compression outside 1-3
  // sends plain data, and a gamma without a table changes nothing.
  s.dither = Cpn4Int("DizzaPattern", 0);
  s.matching_speed = Cpn4Int("MatchingSpeed", 0);
  s.bright = Cpn4Int("Bright", 0);
  s.contrast = Cpn4Int("Contrast", 0);
  s.gamma = Cpn4Int("GammaAdjust", 10);
  s.matching = Cpn4Int("ColorMatching", 3);
  s.compression = Cpn4Int("BitmapCompression", 0);
  Log(5, kLogInitCpn4, s.colour ? 1 : 0, s.bitmap_colour ? 1 : 0, s.rgb_to_cmyk ? 1 : 0, s.dither);
  Log(5, kLogInitCpn4b, s.bright, s.contrast, s.gamma, s.matching, s.matching_speed, s.compression);
}

Rgb3 AdjustBright(int bright, Rgb3 in) {
  // The division drops the remainder towards zero: 50 adds 16, -50 takes off 16, and -2 to 2
  // change nothing.
  const int d = bright / 3;
  return {Clamp(in.r + d), Clamp(in.g + d), Clamp(in.b + d)};
}

Rgb3 AdjustContrast(int contrast, Rgb3 in) {
  // Channels are pushed away from the pixel's weighted grey. With contrast 50, (200, 100, 50) has
  // l 123 and becomes (238, 89, 14). The weights add up to 1001, but the division drops the
  // excess, so a neutral grey stays as it is.
  const int l = (290 * in.r + 606 * in.g + 105 * in.b) / 1000;
  auto one = [&](int v) { return Clamp(v + (v - l) * contrast / 100); };
  return {one(in.r), one(in.g), one(in.b)};
}

int GammaLookup(int g, int v) {
  static const GammaTables tables;
  v = Clamp(v);
  // Above 10 only even tables exist, so an odd value takes the one below: 15 uses 14, while 11
  // becomes 10 and leaves v unchanged.
  if (g > 10) g = g / 2 * 2;
  if ((g >= 2 && g <= 9) || g == 12 || g == 14 || g == 16 || g == 18) return tables.t[g][v];
  return v;
}

// Shared by the palette and the pictures, so both get the same adjustment. The steps clamp to
// 0-255, so changing their order would change the result.
Rgb3 AdjustRGB(Rgb3 in) {
  const Cpn4Settings& s = C().settings;
  if (s.bright != 0) in = AdjustBright(s.bright, in);
  if (s.contrast != 0) in = AdjustContrast(s.contrast, in);
  if (s.gamma != 10)
    in = {GammaLookup(s.gamma, in.r), GammaLookup(s.gamma, in.g), GammaLookup(s.gamma, in.b)};
  return in;
}

Cmyk4 RgbToCmyk(Rgb3 in) {
  // Pure black becomes black ink alone. Without this case it would follow the rule below and mix
  // all four inks, as (1, 1, 1) does with {170, 170, 170, 63}.
  if (in.r == 0 && in.g == 0 && in.b == 0) return {0, 0, 0, 255};
  const int c = 255 - in.r, m = 255 - in.g, y = 255 - in.b;
  // A quarter of the ink common to all three moves to black, and gamma 1.4 thins the rest: (100,
  // 50, 200) has inks 155, 205 and 55, k is 13, and the result is {112, 171, 20, 13}.
  const int k = std::min(c, std::min(m, y)) / 4;
  return {GammaLookup(14, c - k), GammaLookup(14, m - k), GammaLookup(14, y - k), k};
}

const engine::WriterOps& ColorPageWriterOps() {
  static const engine::WriterOps ops = [] {
    // Entries not replaced below remain the base writer's. The table is built once, at the first
    // call.
    engine::WriterOps o = EscPageWriterOps();
    o.InitPrinterXXXX = InitPrinterCPN4;
    o.STD_Init = STD_InitCPN4;
    o.D_Eject = D_EjectCPN4;
    o.FormRegistStart = FormRegistStartCPN4;
    o.Page_Out = Page_OutCPN4;
    o.Write_Box = Write_BoxCPN4;
    o.SetRasterColourRow = SetRasterColourRowCPN4;
    o.D_Bitmap2 = D_Bitmap2CPN4;
    o.FormLoaded = FormLoadedCPN4;
    o.verbs = kColourVerbs;
    o.verb_count = static_cast<int>(sizeof kColourVerbs / sizeof kColourVerbs[0]);
    return o;
  }();
  return ops;
}

}  // namespace escpage

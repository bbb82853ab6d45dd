// The texts of the PRESCRIBE writer: the string writer of the ESC/Page field operations, with
// the font, spacing and decoration caches, the TypeBank faces, the placement in the turned
// page, bold as four strikes, and the glyph images of user-defined characters.
//
// Characters drawn as glyph images travel in the TEXT command as full-width blanks, so the
// printer's own glyph for the code does not print under the image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "engine/text_placement.h"
#include "escpage_internal.h"
#include "escpage_texts.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "prescribe_internal.h"
#include "writercommon/char_pitch.h"

namespace prescribe {
namespace {

// The kanji name goes into SKFT, the kana name into AKFT and the half name into SFNT, so a face
// set has to be complete.
struct Faces {
  const char *kanji, *kana, *half;
};
// Font numbers other than 0 and 1 take font 0's faces.
const Faces& FacesOf(int font) {
  static const Faces k0{"TypeBankM-M", "TypeBankM-M-Kana", "TypeBankM-M-Hankaku"};
  static const Faces k1{"TypeBankG-B", "TypeBankG-B-Kana", "TypeBankG-B-Hankaku"};
  return font == 1 ? k1 : k0;
}
// The number the half-width font is downloaded as: 1000 for font 0, 1001 for any other.
int HalfFontNumber(int font) { return font == 0 ? 1000 : 1001; }

// Width and length in dots of the printable page by size number (A4 outside the table).
void PrintableSize(int size, int* w, int* l) {
  static const int kSizes[9][2] = {{1123, 1631}, {1631, 2362}, {2362, 3395},
                                   {3391, 4843}, {2031, 2923}, {2919, 4182},
                                   {2433, 3183}, {3391, 4843}, {3391, 4843}};
  const int s = size >= 0 && size <= 8 ? size : 2;
  *w = kSizes[s][0];
  *l = kSizes[s][1];
}

// The last values sent; -1 (or a negative real) = nothing sent yet.
struct TextCache {
  // Four groups, each compared and updated on its own: kanji font (kf to kratio), kanji spacing
  // (kd, kp, kfr), half-width font (hf to hratio), half-width spacing (sd, sp, sfr), followed by
  // the decoration. The kind tells which sort of text the values belong to.
  int kind = -1;
  int kf = -1, kfont = -1, kitalic = -1;
  double kratio = -1;
  int kd = -1, kp = -1, kfr = -1;
  int hf = -1, hfont = -1, hitalic = -1;
  double hratio = -1;
  int sd = -1, sp = -1, sfr = -1;
  int italic = -1, outline = -1, shadow = -1;
};
TextCache& Cache() {
  static TextCache c;
  return c;
}

// The record fields PutTextPRESCRIBE needs, whatever record type they came from. The scale
// fractions default to 1/1.
struct Obj {
  int font = 0, size = 0, vnum = 1, vden = 1, hnum = 1, hden = 1;
  int end = 0, vertical = 0, x = 0, y = 0, lightness = 0, bold = 0, italic = 0;
  int outline = 0, shadow = 0, rotation = 0, align = 0;
};

template <class R>
Obj Common(const R& r) {
  Obj o;
  o.font = r.ZenFont, o.size = r.Size;
  o.vnum = r.TateBaiNum, o.vden = r.TateBaiDen, o.hnum = r.YokoBaiNum, o.hden = r.YokoBaiDen;
  o.end = r.EndPos, o.vertical = r.Direction, o.x = r.X, o.y = r.Y;
  o.lightness = r.Meido, o.bold = r.Bold, o.italic = r.Italic;
  o.outline = r.OutLine, o.shadow = r.Shadow, o.rotation = r.Rotation;
  return o;
}

bool ObjectOf(int kind, int index, Obj* o) {
  return engine::VisitTextObject(kind, index, [o](const auto& r) {
    *o = Common(r);
    // Record types without Hensyu keep align 0 and so get the doubled kanji pitch further down.
    if constexpr (requires { r.Hensyu; }) o->align = r.Hensyu;
  });
}

// Multiplies in 64 bits before dividing, then truncates; a zero denominator counts as 1. A size of
// 42 at 3/2 gives 63.
int Scale(int v, int num, int den) {
  return static_cast<int>(static_cast<long long>(v) * num / (den == 0 ? 1 : den));
}

double Clamp(double r) { return std::clamp(r, 0.3, 3.0); }

bool UseIbmExt() {
  WriterState& w = W();
  // Read at the first text and kept; InitPrinterPRESCRIBE2 sets it back to -1, so the next job
  // reads the setting again.
  if (w.use_ibm_ext < 0)
    w.use_ibm_ext = plat::GetProfileInt("QZREPORT.INI", "PRESCRIBE2", "UseIbmExt", 0);
  return w.use_ibm_ext != 0;
}

// Whether a double-byte character is drawn as a glyph image, and with which font and weight.
bool DrawnAsGlyph(int lead, bool ibm, int mode, bool* own_font) {
  *own_font = false;
  // These lead bytes are drawn with or without the IBM setting, and own_font stays false, so the
  // caller renders them with font 0 and no bold.
  if (lead >= 0xF0 && lead <= 0xF9) return true;
  if (!ibm) return false;
  *own_font = true;
  // Mode 12 leaves 0xFA to 0xFC to the printer's own font. own_font is already true here even when
  // the result is false, so it counts only together with a true result.
  return (lead >= 0xED && lead <= 0xEF) || (mode != 12 && lead >= 0xFA && lead <= 0xFC);
}

// Characters of a Shift-JIS text, double-byte ones whole (a lone lead byte at the end is one).
std::vector<std::string> Chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = plat::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Single bytes become two-byte codes, high byte first, so a turned line consists of double-byte
// characters alone. 0xA1 to 0xDF is half-width kana and has its own conversion.
std::string Widened(const std::vector<std::string>& chars) {
  std::string out;
  for (const std::string& c : chars) {
    if (c.size() == 2) {
      out += c;
      continue;
    }
    const int b = static_cast<unsigned char>(c[0]);
    const int zen =
        b >= 0xA1 && b <= 0xDF ? engine::HanKanaToZen(b) : escpage::AsciiToZenESCPAGE(b);
    out += static_cast<char>(zen >> 8);
    out += static_cast<char>(zen & 0xFF);
  }
  return out;
}

std::string Joined(std::vector<std::string> chars, bool reversed) {
  // Turning whole characters around, not bytes, keeps lead and trail bytes in order. The vector is
  // taken by value, so the caller's stays as it was.
  if (reversed) std::reverse(chars.begin(), chars.end());
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

// Draws one character as raster rows at (x, y). The block is released on both ways out, and after
// the last row, since bits is read until then.
void PutGaijiImagePRESCRIBE(int x, int y, int gh, int gw, int code, int font, int bold) {
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0, status = 0;
  void* block =
      engine::RenderGaijiGlyph(gh, gw, code, &bits, &row_bytes, &rows, &bytes, &status, font, bold);
  // A failed or empty rendering sends nothing; the character's place stays blank because the text
  // carried a full-width blank there.
  if (!block || !bits || status != 0 || row_bytes <= 0 || rows <= 0) {
    engine::GMemFree(block);
    return;
  }
  Cmd(Fmt("MAP %d,%d;", x, y));
  Cmd(Fmt("RVCD %d;", 0));
  const std::string head = Fmt("%d,", row_bytes);
  for (int r = 0; r < rows; ++r) {
    Bytes(head.data(), head.size());
    Bytes(bits + static_cast<size_t>(r) * static_cast<size_t>(row_bytes),
          static_cast<size_t>(row_bytes));
    Bytes(";", 1);
  }
  Cmd("ENDR;");
  engine::GMemFree(block);
}

// (px, py) of a text in the page turned by `angle`, at the baseline of a font F high.
void PlaceTextPRESCRIBE(int angle, int x, int y, int dx, int dy, int landscape, int F, int* px,
                        int* py) {
  int wp = 0, lp = 0;
  PrintableSize(engine::Tables().page.Size, &wp, &lp);
  const int ax = x + dx, ay = y + dy;
  // Shifts by (dx, dy) first, then turns. On A4 portrait, 2362 by 3395 dots, the point (300, 500)
  // at 90 degrees becomes px 3395 - 500 = 2895 and py 300. Landscape swaps the two page sides.
  // Whatever the angle, py is then raised by 6 percent of F: F 240 takes off 14 dots.
  switch (angle) {
    case 90:
      *px = (landscape ? wp : lp) - ay, *py = ax;
      break;
    case 180:
      *px = (landscape ? lp : wp) - ax, *py = (landscape ? wp : lp) - ay;
      break;
    case 270:
      *px = ay, *py = (landscape ? lp : wp) - ax;
      break;
    default:
      *px = ax, *py = ay;
  }
  *py -= static_cast<int>(F / 100.0 * 6);
}

constexpr escpage::TextSink kSink{PutTextPRESCRIBE, false};

}  // namespace

void ResetTextCaches() { Cache() = TextCache{}; }

// Sends one text of object (kind, index). It works out the cell, sends the font, spacing and
// decoration commands whose values changed, places the text for its angle and direction, strikes
// it once or four times, puts direction and shade back, and last draws the glyph images over the
// blanks left for them.
void PutTextPRESCRIBE(int kind, int index, int half, int full, int pitch, int fraction,
                      const std::string& text_in, int x0, int y0, int gh, int gw) {
  const bool ibm = UseIbmExt();
  Log(5, escpage::kLogText, text_in.c_str());
  Obj o;
  if (!ObjectOf(kind, index, &o)) return;
  WriterState& w = W();
  TextCache& c = Cache();
  // A change of kind forgets what was sent and repeats the basic set-up. The entry points below
  // set kind to -1 to force this after other commands have changed the printer's state.
  if (kind != c.kind) {
    c = TextCache{};
    c.kind = kind;
    Cmd(Fmt("GPAT %0.2f;", 0.0));
    Cmd(Fmt("SIMG %d;", 4));
  }
  const int Wd = Scale(engine::ConvFormTo300(o.size, 1), o.hnum, o.hden);
  const int Hd = Scale(engine::ConvFormTo300(o.size, 1), o.vnum, o.vden);
  const int V = Hd;
  const bool vertical = o.vertical != 0;
  // Angles other than 90, 180 and 270 print unturned.
  const int R = o.rotation == 90 || o.rotation == 180 || o.rotation == 270 ? o.rotation : 0;
  const int L0 = To300(vertical ? o.end - o.y : o.end - o.x);
  // Y is the lower edge of the character cell, one height V below the record's position. The
  // turned placements pass -V and the glyph images use gy - V to get back to the top.
  const int X = To300(o.x) + x0, Y = V + To300(o.y) + y0;
  // Has to come before the ratio below, which divides by the cell height.
  if (Wd == 0 || Hd == 0) return;

  // Glyph-image characters go as full-width blanks.
  const int mode = w.emulation_mode;
  // The blanks go into this copy only; text_in keeps the real codes, which the image loop at the
  // end needs.
  std::vector<std::string> chars = Chars(text_in);
  int singles = 0;
  for (std::string& ch : chars) {
    bool own = false;
    if (ch.size() == 2 && DrawnAsGlyph(static_cast<unsigned char>(ch[0]), ibm, mode, &own))
      ch = "\x81\x40";
    if (ch.size() == 1) ++singles;
  }
  const bool first_db = !chars.empty() && chars.front().size() == 2;
  const bool last_db = !chars.empty() && chars.back().size() == 2;

  int A = Wd, B = Hd;
  if (vertical) std::swap(A, B);
  int hb, wb;
  // A half-width character is half a cell along the line, so a turned one halves the height
  // instead of the width. For a cell of 100 by 100, unturned horizontal text gets hb 100 and wb
  // 50, ratio 1.0; at 90 degrees it gets hb 50 and wb 100, ratio 4.0, which Clamp cuts to 3.0.
  if (R == 90 || R == 270 || (vertical && R == 0))
    hb = B / 2, wb = A;
  else
    hb = B, wb = A / 2;
  int D, S, Pd, Fd;
  if (!vertical) {
    D = full, S = half;
    // A double-byte character spans two half-width places and so takes the pitch twice, except
    // with align 4. Fractions are in 1/100000 dot: full 40, pitch 3 and fraction 50000 advance 40
    // + 6 + 1 = 47 dots.
    Pd = o.align == 4 ? pitch : 2 * pitch;
    Fd = o.align == 4 ? fraction : 2 * fraction;
  } else {
    // Down a vertical line both widths of character advance by the cell height plus a single
    // pitch.
    D = S = V, Pd = pitch, Fd = fraction;
  }
  const int Ps = pitch, Fs = fraction;

  // Decoration.
  const int italic = o.italic ? 1 : 0, outline = o.outline ? 1 : 0, shadow = o.shadow ? 1 : 0;
  if (italic != c.italic || outline != c.outline || shadow != c.shadow) {
    // DCT 0 clears the former decoration before the combined code goes out; italic with shadow is
    // 128 + 2 = 130.
    Cmd(Fmt("DCT %d;", 0));
    const int code = (italic ? 128 : 0) + outline + (shadow ? 2 : 0);
    if (code != 0) Cmd(Fmt("DCT %d;", code));
    c.outline = outline, c.shadow = shadow;
  }
  const Faces& faces = FacesOf(o.font);
  // Tenths of a point from 300-dpi dots: 100 dots give 240, sent as 24.00.
  const int F = B * 720 / 300;
  const double kratio = Clamp(static_cast<double>(A) / B);
  if (F != c.kf || kratio != c.kratio || o.font != c.kfont || italic != c.kitalic) {
    Cmd(Fmt("SKFT '%s',%0.2f,%0.1f,%0.1f;", faces.kanji, F / 10.0, kratio, italic * 0.5));
    Cmd(Fmt("AKFT '%s';", faces.kana));
    c.kf = F, c.kratio = kratio, c.kfont = o.font, c.kitalic = italic;
    // A new kanji font makes the remembered spacing void, so SKCS follows even when the advance is
    // unchanged. The half-width font does the same for SCS.
    c.kd = c.kp = c.kfr = -1;
  }
  if (D != c.kd || Pd != c.kp || Fd != c.kfr) {
    const double adv = D + Pd + Fd / 100000.0;
    Cmd(Fmt("SKCS %0.2f,%0.2f;", adv, adv));
    c.kd = D, c.kp = Pd, c.kfr = Fd;
  }
  const int Fh = hb * 720 / 300;
  const double hratio = hb > 0 ? Clamp(2.0 * wb / hb) : 1.0;
  if (Fh != c.hf || hratio != c.hratio || o.font != c.hfont || italic != c.hitalic) {
    const int number = HalfFontNumber(o.font);
    // The number is used again for each size and ratio, so the old font is deleted before the new
    // one takes its place.
    Cmd(Fmt("DELF %d;", number));
    Cmd(Fmt("SFNT '%s',%0.2f,%d,%d,%0.1f,%0.1f;", faces.half, Fh / 10.0, number, 277, hratio,
            italic * 0.5));
    c.hf = Fh, c.hratio = hratio, c.hfont = o.font, c.hitalic = italic;
    c.sd = c.sp = c.sfr = -1;
  }
  if (S != c.sd || Ps != c.sp || Fs != c.sfr) {
    Cmd(Fmt("SCS %0.2f;", S + Ps + Fs / 100000.0));
    c.sd = S, c.sp = Ps, c.sfr = Fs;
  }
  // Set after the font checks without affecting them, as they compare kitalic and hitalic, their
  // own copies.
  c.italic = italic;

  // Position and direction.
  const int hd = static_cast<int>((Pd + Fd / 100000.0) / 2);
  // Half the extra pitch, hd for double-byte and hs for single-byte characters. Mode 12 moves the
  // start back by it: a pitch of 7 dots gives 3.
  const int hs = static_cast<int>((Ps + Fs / 100000.0) / 2);
  const bool e12 = mode == 12, ta = w.text_adjust != 0;
  const int land = engine::Tables().page.Landscape;
  int L = L0, px = 0, py = 0;
  bool kwm = false;
  int pdir = 0;
  bool reversed = false, widened = false;
  // The E12 centring of a turned cell; with TextAdjust only the pitch half stays.
  auto centre = [&] {
    // Other modes are not shifted. With TextAdjust the half cell is added back, which leaves px
    // less by hd and py unchanged.
    if (!e12) return;
    px -= A / 2 + hd;
    py -= B / 2;
    if (ta) px += A / 2, py += B / 2;
  };
  // Each angle and direction picks a print direction, whether KWM V turns the characters, whether
  // the string is sent back to front, and whether single bytes are widened. Position and string
  // order belong together: a reversed string starts at the far end of the text, so its length L
  // comes off px.
  switch (R) {
    case 90:
      widened = true;
      if (vertical) {
        pdir = 90, reversed = true;
        PlaceTextPRESCRIBE(90, X, Y, full, -V, land, F, &px, &py);
        // PlaceTextPRESCRIBE took y0 off px as part of the position, but here the offset must
        // count the other way. Adding it twice turns -y0 into +y0; the 180-degree placements do
        // the same with x0.
        px += 2 * y0 - L;
        if (e12) px -= hd;
      } else {
        kwm = true;
        if (e12 && ta)
          px = X - hd, py = Y;
        else if (e12)
          px = X - A / 2 - hd, py = Y - B / 2;
        else
          px = X, py = Y;
        // This case does not go through PlaceTextPRESCRIBE and so makes the 6 percent baseline
        // correction itself.
        py -= static_cast<int>(F / 100.0 * 6);
      }
      break;
    case 180:
      reversed = true;
      if (vertical) {
        kwm = true, pdir = 90, widened = true;
        PlaceTextPRESCRIBE(90, X, Y, full, -V, land, F, &px, &py);
        px += 2 * y0 - L;
        centre();
      } else {
        pdir = 180;
        PlaceTextPRESCRIBE(180, X, Y, 0, -V, land, F, &px, &py);
        px += 2 * x0 - L;
        // The string is reversed, so its last character is printed first and decides which half
        // pitch applies.
        if (e12) px -= last_db ? hd : hs;
      }
      break;
    case 270:
      widened = true;
      if (vertical) {
        pdir = 270;
        PlaceTextPRESCRIBE(270, X, Y, 0, -V, land, F, &px, &py);
        if (e12) px -= first_db ? hd : hs;
      } else {
        kwm = true, pdir = 180, reversed = true;
        PlaceTextPRESCRIBE(180, X, Y, 0, -V, land, F, &px, &py);
        // Widening makes the line longer, so L grows by the share of single bytes: L 200 with 4
        // singles in 10 bytes becomes 280. The test for empty text avoids dividing by zero.
        if (!text_in.empty())
          L += static_cast<int>(static_cast<long long>(L) * singles /
                                static_cast<long long>(text_in.size()));
        px += 2 * x0 - L;
        centre();
      }
      break;
    default:
      if (vertical) {
        kwm = true, pdir = 270, widened = true;
        PlaceTextPRESCRIBE(270, X, Y, 0, -V, land, F, &px, &py);
        centre();
      } else {
        PlaceTextPRESCRIBE(0, X, Y, 0, 0, land, F, &px, &py);
        if (e12) px -= first_db ? hd : hs;
      }
  }
  if (kwm) Cmd(Fmt("KWM %c;", 'V'));
  if (pdir != 0) Cmd(Fmt("PDIR %d;", pdir));
  Cmd(Fmt("MAP %d,%d;", px, py));
  std::string sent =
      widened ? Widened(reversed ? std::vector<std::string>(chars.rbegin(), chars.rend()) : chars)
              : Joined(chars, reversed);
  if (o.lightness != 0) Cmd(Fmt("GPAT %0.2f;", o.lightness / 100.0));
  PutTextCommandPRESCRIBE(sent);
  if (o.bold) {
    // Three more strikes, each a step further along the line of the text.
    const bool by_b = !vertical && (R == 90 || R == 270);
    // One 44th of the cell along the line: 88 dots give strikes at 2, 4 and 6. Below 44 dots the
    // step is 0 and the strikes fall on the same spot.
    const int step = (by_b ? B : A) / 44;
    int sx = 0, sy = 0;
    switch (R) {
      case 90:
        vertical ? sx = 1 : sy = 1;
        break;
      case 180:
        vertical ? sy = -1 : sx = -1;
        break;
      case 270:
        vertical ? sx = -1 : sy = -1;
        break;
      default:
        vertical ? sy = 1 : sx = 1;
    }
    for (int u = 1; u <= 3; ++u) {
      Cmd(Fmt("MAP %d,%d;", px + sx * step * u, py + sy * step * u));
      PutTextCommandPRESCRIBE(sent);
    }
  }
  // Later texts of the same kind rely on the GPAT 0.00 sent at the change of kind, so a shaded
  // text has to put it back.
  if (o.lightness != 0) {
    Cmd(Fmt("FILL %d;", 1));
    Cmd(Fmt("GPAT %0.2f;", 0.0));
  }
  // Direction and character mode are not cached, so they are reset here; the images below also use
  // unturned page coordinates.
  if (pdir != 0) Cmd(Fmt("PDIR %d;", 0));
  if (kwm) Cmd(Fmt("KWM %c;", 'H'));

  // Glyph images along the text in its first order.
  int gx = X, gy = Y;
  wc::PitchCarry pc;
  // Goes through text_in in its original order, even where the sent string was reversed or
  // widened, and steps over ordinary characters only to keep the position.
  for (size_t i = 0; i < text_in.size();) {
    const int b1 = static_cast<unsigned char>(text_in[i]);
    const bool dbcs = plat::IsLeadByte(static_cast<unsigned char>(b1)) && i + 1 < text_in.size();
    if (dbcs) {
      const int b2 = static_cast<unsigned char>(text_in[i + 1]);
      bool own = false;
      if (DrawnAsGlyph(b1, ibm, mode, &own))
        PutGaijiImagePRESCRIBE(gx, gy - V, gh, gw, (b1 << 8) | b2, own ? o.font : 0,
                               own ? o.bold : 0);
    }
    i += dbcs ? 2 : 1;
    // These advances have to match the spacing sent with SKCS and SCS, or the images drift away
    // from their blanks. The carry is read before Add, so a fraction takes effect from a later
    // character on.
    if (vertical)
      gy += V + pitch + pc.carry;
    else
      gx += (dbcs ? D + Pd : S + Ps) + pc.carry;
    pc.Add(dbcs ? Fd : Fs, 2);
  }
}

void D_TextPRESCRIBE() {
  if (engine::Tables().text.count <= 0) return;
  // Page_OutPRESCRIBE writes lines and boxes just before this, and those send their own GPAT and
  // SIMG, so the text set-up must be sent again.
  Cache().kind = -1;
  escpage::PageTextsWith(kSink);
}

void Form_Write_TextPRESCRIBE() {
  if (engine::Tables().ftext.count <= 0) return;
  // Forces the full set-up into the macro being recorded, so its texts do not depend on values
  // sent outside it.
  Cache().kind = -1;
  escpage::FormTextsWith(kSink);
}

void D_FieldBeginPRESCRIBE() { Cache().kind = -1; }

// The shared field code does the layout and calls back PutTextPRESCRIBE through kSink for the
// strings it places.
void D_FieldSubPRESCRIBE(int field, int slot, int repeat) {
  escpage::D_FieldSubWith(kSink, field, slot, repeat);
}

void D_MFieldSubPRESCRIBE(int mfield, int slot, int line) {
  escpage::D_MFieldSubWith(kSink, mfield, slot, line);
}

}  // namespace prescribe

// Text drawing: one text of a field, multi-line field, text or form text becomes PDF text
// operators. Four methods, chosen by the settings and the text: the width method (a plain
// one-kind horizontal text spread to its field with Tc), the character method (every
// character its own text block: half-width font switches, rotation, vertical text), the run
// method (runs of one kind as hexadecimal strings) and run method 2 (runs with explicit
// positions). The Shift-JIS bytes go into the file as they are, under the RKSJ encodings.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdfwriter/pdf_writer.h"
#include "platform/sjis.h"
#include "writercommon/format.h"

namespace pdf {

using wc::AppendOctal;
using wc::Fmt;

namespace {

struct Char {
  size_t at;
  size_t len;  // 1 or 2
  int code;
};

void SplitInto(std::string_view text, std::vector<Char>* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      out->push_back({i, 2, c << 8 | static_cast<unsigned char>(text[i + 1])});
      i += 2;
    } else {
      out->push_back({i, 1, c});
      i += 1;
    }
  }
}

std::vector<Char> Split(std::string_view text) {
  std::vector<Char> out;
  SplitInto(text, &out);
  return out;
}


bool Rotated90(int rotation) { return rotation == 90 || rotation == 270; }

// The fraction accumulator of the advances: whole dots that the pitch fraction adds up to.
int TakeExtra(long long& frac) {
  if (frac >= 200000) {
    frac -= 200000;
    return 2;
  }
  if (frac >= 100000) {
    frac -= 100000;
    return 1;
  }
  return 0;
}

// A running text position. The advances of many magnified characters add up past any int,
// so they are summed in 64 bits and kept within 2^28 dots: beyond that the text is far off
// the page, and the page arithmetic on the position (offsets, heights) still fits an int.
constexpr int kMaxRun = 1 << 28;
int RunOn(double v) {
  if (!(v > -kMaxRun)) return -kMaxRun;
  if (!(v < kMaxRun)) return kMaxRun;
  return static_cast<int>(v);
}

// Moves (x, y) past one character as the character method does.
inline void Advance(const PdfTextArgs& a, bool dbl, long long& frac, int& x, int& y, int h) {
  long long dx = 0, dy = 0;
  if (dbl) {
    frac += (a.vertical || a.spread) ? a.pitchFraction : 2LL * a.pitchFraction;
    if (a.vertical)
      dy = 0LL + a.pitch + h;
    else
      dx = a.spread ? 0LL + a.fullWidth + a.pitch : 0LL + a.fullWidth + 2LL * a.pitch;
  } else {
    frac += a.pitchFraction;
    if (a.vertical)
      dy = 0LL + a.pitch + h;
    else
      dx = 0LL + a.halfWidth + a.pitch;
  }
  // Vertical text advances downwards, so its extra dots go to y for both kinds.
  int extra = TakeExtra(frac);
  if (a.vertical)
    dy += extra;
  else
    dx += extra;
  x = RunOn(static_cast<double>(x + dx));
  y = RunOn(static_cast<double>(y + dy));
}

int Scale(int num, int den) {
  return den > 0 ? static_cast<int>(static_cast<long long>(num) * 100 / den) : 100;
}

std::string_view BlockOpen() {
  return Settings().newTextDrawMethod ? "/Span BMC\r\nBT\r\n" : "BT\r\n";
}
std::string_view BlockClose() {
  return Settings().newTextDrawMethod ? "ET\r\nEMC\r\n" : "ET\r\n";
}

// The character method's inner loop writes a block per character; its pieces go into a small
// buffer through these, and the block into the text with one append.
char* Put(char* p, std::string_view s) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());  // an empty view may hold no address
  return p + s.size();
}
char* PutInt(char* p, int v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  if (v < 0) *p++ = '-';
  char digits[10];
  char* e = digits + sizeof digits;
  char* d = e;
  while (u >= 100) {
    unsigned pair = (u % 100) * 2;
    u /= 100;
    *--d = kPairs[pair + 1];
    *--d = kPairs[pair];
  }
  if (u >= 10) {
    *--d = kPairs[u * 2 + 1];
    *--d = kPairs[u * 2];
  } else {
    *--d = static_cast<char>('0' + u);
  }
  std::memcpy(p, d, static_cast<size_t>(e - d));
  return p + (e - d);
}
char* PutOctal(char* p, unsigned char c) {
  p[0] = '\\';
  p[1] = static_cast<char>('0' + (c >> 6));
  p[2] = static_cast<char>('0' + ((c >> 3) & 7));
  p[3] = static_cast<char>('0' + (c & 7));
  return p + 4;
}
// PdfEscapeString of one character (one byte, or a lead byte and its trail).
char* PutEscapedChar(char* p, const char* c, size_t len) {
  unsigned char b = static_cast<unsigned char>(c[0]);
  if (len == 2) {
    unsigned char t = static_cast<unsigned char>(c[1]);
    if (t >= 0x80) {
      p[0] = static_cast<char>(b);
      p[1] = static_cast<char>(t);
      return p + 2;
    }
    return PutOctal(PutOctal(p, b), t);
  }
  if ((b >= 0x21 && b <= 0x2F) || b == '\\' || b == '<' || b == '>') return PutOctal(p, b);
  *p = static_cast<char>(b);
  return p + 1;
}

// Step 3: user-defined characters drawn as images at their cells, then blanked in the text.
int DrawGaiji(const PdfTextArgs& a, std::string& text, bool* drawn) {
  const int mode = Settings().gaijiToImage;
  *drawn = false;
  if (mode != 1 && mode != 2) return 1;
  std::vector<Char> chars = Split(text);
  bool any = false;
  for (const Char& c : chars) any = any || (c.len == 2 && IsGaiji(c.code));
  if (!any) return 1;
  int x = a.x, y = a.y;
  long long frac = 0;
  for (size_t k = 0; k < chars.size(); ++k) {
    const Char& c = chars[k];
    if (c.len == 2 && IsGaiji(c.code)) {
      // External: the page's image of the character, collected before the page object; one
      // the collection did not foresee (a multi-line field, text linked in from another
      // field) is drawn in line rather than lost.
      int image = mode == 2 ? PdfGaijiImageFor(c.code, a.fullWidth, a.height, a.bold, a.face) : 0;
      if (image == 0) {
        if (!PdfInlineGaiji(c.code, x, y, a.fullWidth, a.height, a.bold, a.face)) return 0;
      } else if (!PdfPutText(Fmt("q\r\n0 g\r\n%d 0 0 %d %d %d cm\r\n/gai%d Do\r\nQ\r\n",
                                 a.fullWidth, a.height, PdfX(x), PdfY(y) - a.height, image))) {
        return 0;
      }
      text[c.at] = '\x81';
      text[c.at + 1] = '\x40';
      *drawn = true;
    }
    if (k + 1 < chars.size()) Advance(a, c.len == 2, frac, x, y, a.height);
  }
  return 1;
}

// The show operator of a text whose blanks (half- and full-width) are not drawn: a viewer
// that substitutes the non-embedded Japanese font draws a box for a blank glyph. A blank
// becomes a TJ adjustment of its own advance (its width, 500 or 1000, plus the character
// spacing tc at font size fs; in vertical writing every glyph advances 1000 downwards), so the
// characters after it stand where they stood; blanks at the end are left out. A text without
// blanks keeps its one Tj; an all-blank text gives "".
std::string ShowText(std::string_view text, bool hex, double tc, double fs, bool vertical = false) {
  std::vector<Char> chars = Split(text);
  auto blank = [](const Char& c) { return c.code == 0x20 || c.code == 0x8140; };
  size_t end = chars.size();
  while (end > 0 && blank(chars[end - 1])) --end;
  if (end == 0) return "";
  auto str = [&](std::string_view part) {
    return hex ? "<" + PdfHexString(part) + ">" : "(" + PdfEscapeString(part) + ")";
  };
  bool any = false;
  for (size_t k = 0; k < end; ++k) any = any || blank(chars[k]);
  if (!any && end == chars.size()) return str(text) + " Tj";
  std::string out = "[";
  double adjust = 0;
  for (size_t k = 0; k < end;) {
    if (blank(chars[k])) {
      adjust += (vertical ? -1000 : chars[k].len == 2 ? 1000 : 500) + (fs > 0 ? tc * 1000 / fs : 0);
      ++k;
      continue;
    }
    size_t e = k;
    while (e < end && !blank(chars[e])) ++e;
    if (adjust != 0) out += Fmt("%.6g", -adjust);
    adjust = 0;
    out += str(text.substr(chars[k].at, chars[e - 1].at + chars[e - 1].len - chars[k].at));
    k = e;
  }
  return out + "] TJ";
}

// Width method; returns 1 drawn, 0 failed, -1 not applicable (with *height for the rest).
int WidthMethod(const PdfTextArgs& a, std::string_view text, int single, int dbl, int* height) {
  PdfTextState& ts = Doc().stream.text;
  double hmag = a.hMagDen ? static_cast<double>(a.hMagNum) / a.hMagDen : 1;
  double vmag = a.vMagDen ? static_cast<double>(a.vMagNum) / a.vMagDen : 1;
  double sx = a.size * hmag * 400 / 720, sy = a.size * vmag * 400 / 720;
  if (sy <= 0 || sx <= 0 || vmag == 0 || hmag == 0) return -1;
  double nominal = sx / 2 * a.digits;
  double available = a.endX - a.x;
  if (std::abs(static_cast<long long>(nominal) - static_cast<long long>(available)) >=
      static_cast<long long>(sx)) {
    *height = static_cast<int>(sy);
    return -1;
  }
  int n = single > 0 ? single : dbl;
  std::string out;
  double tc = 0;
  bool spread = nominal < available && a.digits > 1 && n > 1;
  if (spread) tc = (available - nominal) / (n - 1) / (hmag / vmag);
  out += (spread && std::isfinite(tc)) ? Fmt("%f Tc\r\n", tc) : std::string("0 Tc\r\n");
  int font = PdfFontResourceNumber(a.face, 0, a.bold, a.italic, 0);
  int sizeKey = static_cast<int>(std::lround(sy * 1000));
  int scaleKey = static_cast<int>(std::lround(sx * 100 / sy * 1000));
  if (ts.font != font || ts.size != sizeKey || ts.scaling != scaleKey || ts.render != a.render ||
      ts.fullWidth != -2) {
    out += Fmt("/F%d %f Tf %f Tz %d Tr\r\n", font, sy, sx * 100 / sy, a.render);
    ts = PdfTextState{.font = font,
                      .size = sizeKey,
                      .scaling = scaleKey,
                      .render = a.render,
                      .fullWidth = -2,
                      .colour = ts.colour};
  }
  int isy = static_cast<int>(sy);
  std::string show = ShowText(text, false, spread && std::isfinite(tc) ? tc : 0, sy);
  if (!show.empty())
    out += Fmt("%d %d Td %s\r\n", PdfX(a.x), PdfY(a.y + isy) + isy / 8, show);
  out += BlockClose();
  return PdfPutText(out);
}

int DrawTextRuns(const PdfTextArgs& a, std::string_view text) {
  const PdfGeometry& g = Doc().geometry;
  int font = PdfFontResourceNumber(a.face, 0, a.bold, a.italic, 0);
  double m = 2.0 * a.halfWidth;
  double h = a.height;
  std::vector<PdfCharPos> pos = PdfCharPositions(a);
  std::vector<Char> chars = Split(text);
  std::string out = "BT\r\n";
  out += Fmt("/F%d %.5g Tf %.5g Tz", font, m, h > 0 ? m * 100 / h : 100.0);
  out += a.render == 1 ? " 1 Tr\r\n" : " 0 Tr\r\n";
  out += "ET\r\n";
  double shift = 0;
  bool narrowed = false;
  for (size_t k = 0; k < chars.size();) {
    bool dbl = chars[k].len == 2;
    size_t e = k;
    while (e < chars.size() && (chars[e].len == 2) == dbl) ++e;
    size_t n = e - k;
    std::string_view run =
        text.substr(chars[k].at, chars[e - 1].at + chars[e - 1].len - chars[k].at);
    bool narrow = Doc().page.narrowing && dbl && n >= 2;
    if (narrow && !narrowed) {
      narrowed = true;
      shift += m / 8;
    }
    out += "BT\r\n";
    double tc = 0;
    if (n == 1) {
      out += "0 Tc\r\n";
    } else {
      tc = (pos[e - 1].x - pos[k].x) / static_cast<double>(n - 1) - (dbl ? m : m / 2);
      if (narrow) tc -= m / 4;
      out += Fmt("%.5g Tc\r\n", tc);
    }
    double px = g.offsetX + pos[k].x - shift;
    double py = g.offsetY + g.pageHeight - pos[k].y - h + h / 8;
    std::string show = ShowText(run, dbl, tc, m);
    if (!show.empty()) out += Fmt("%.5g %.5g Td\r\n%s\r\n", px, py, show);
    out += "ET\r\n";
    if (Doc().page.narrowing && dbl) shift += (n - 1) * m / 4;
    k = e;
  }
  PdfForgetTextState();
  return PdfPutText(out);
}

}  // namespace

namespace {


}  // namespace

namespace {
// PdfEscapeString's bytes appended to out.
void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      unsigned char t = static_cast<unsigned char>(text[++i]);
      if (t >= 0x80) {
        out += static_cast<char>(c);
        out += static_cast<char>(t);
      } else {
        AppendOctal(out, c);
        AppendOctal(out, t);
      }
    } else if ((c >= 0x21 && c <= 0x2F) || c == '\\' || c == '<' || c == '>') {
      AppendOctal(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
}
}  // namespace

std::string PdfEscapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendEscaped(out, text);
  return out;
}

std::string PdfHexString(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

void CountTextBytes(std::string_view text, int* single, int* dbl) {
  int s = 0, d = 0;
  for (size_t i = 0; i < text.size();) {
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      ++d;
      i += 2;
    } else {
      ++s;
      i += 1;
    }
  }
  *single = s;
  *dbl = d;
}

std::string PdfTextColor(bool white) {
  return white ? "0 0 0 rg\r\n0 0 0 RG\r\n1 G\r\n1 g\r\n"
               : "1 1 1 rg\r\n1 1 1 RG\r\n0 G\r\n0 g\r\n";
}

void PdfForgetTextState() {
  int colour = Doc().stream.text.colour;
  Doc().stream.text = PdfTextState();
  Doc().stream.text.colour = colour;
}

std::vector<PdfCharPos> PdfCharPositions(const PdfTextArgs& a) {
  std::vector<PdfCharPos> pos;
  std::vector<Char> chars = Split(a.text);
  double x = a.x;
  long long frac = 0;
  int pending = 0;  // extra dots of the previous character, added to this one's advance
  for (const Char& c : chars) {
    pos.push_back({x, static_cast<double>(a.y)});
    bool dbl = c.len == 2;
    double step =
        dbl ? 2.0 * a.halfWidth + (a.spread ? a.pitch : 2 * a.pitch) : a.halfWidth + a.pitch;
    frac += dbl && !a.spread ? 2LL * a.pitchFraction : a.pitchFraction;
    x += step + pending;
    pending = TakeExtra(frac);
  }
  return pos;
}

int PdfDrawText(const PdfTextArgs& in) {
  PdfReadTextMethods();
  const PdfSettings& cfg = Settings();
  PdfDocumentState& d = Doc();
  PdfTextState& ts = d.stream.text;
  // The arguments and the text are copied into buffers kept from call to call: a page has
  // hundreds of texts.
  static PdfTextArgs a;
  a = in;
  size_t nul = a.text.find('\0');
  if (nul != std::string::npos) a.text.resize(nul);
  if (a.rotation != 90 && a.rotation != 180 && a.rotation != 270) a.rotation = 0;
  a.bold = a.bold ? 1 : 0;
  a.italic = a.italic ? 1 : 0;
  int single = 0, dbl = 0;
  CountTextBytes(a.text, &single, &dbl);
  if (a.text.empty()) return 1;
  const bool half = single > 0 && a.halfWidthFont;

  static std::string text;  // user-defined characters become blanks in this copy only
  text.assign(a.text);
  bool gaijiDrawn = false;
  if (!DrawGaiji(a, text, &gaijiDrawn)) return 0;

  int colour = a.white ? 1 : 0;
  if (ts.colour != colour) {
    if (!PdfPutText(PdfTextColor(a.white))) return 0;
    ts.colour = colour;
  }

  const bool one11 = a.hMagNum == a.hMagDen && a.vMagNum == a.vMagDen;
  if (cfg.newTextDrawMethod2 && !a.vertical && a.rotation == 0 && !gaijiDrawn && !half && one11) {
    a.text = text;
    return DrawTextRuns(a, text);
  }
  const std::string_view open = BlockOpen(), close = BlockClose();
  if (!PdfPutText(open)) return 0;

  int h = a.height;
  if (!a.vertical && a.rotation == 0 && !a.spread && !half && (single == 0 || dbl == 0)) {
    int r = WidthMethod(a, text, single, dbl, &h);
    if (r >= 0) return r;
  }

  const int fw = a.fullWidth;
  const bool rot90 = Rotated90(a.rotation);
  if (ts.fullWidth != fw || ts.height != h || ts.face != a.face || ts.render != a.render ||
      ts.bold != a.bold || ts.italic != a.italic || ts.vertical != (a.vertical ? 1 : 0) ||
      ts.half != (half ? 1 : 0) || ts.rotation != a.rotation) {
    int size = rot90 ? fw : h;
    int scaling = rot90 ? Scale(h, fw) : Scale(fw, h);
    int font = PdfFontResourceNumber(a.face, a.vertical, a.bold, a.italic, half);
    if (!PdfPutText(Fmt("/F%d %d Tf %d Tz %d Tr\r\n", font, size, scaling, a.render))) return 0;
    ts = PdfTextState{
        font,         size,       scaling, a.render, a.face,   a.bold, a.italic, a.vertical ? 1 : 0,
        half ? 1 : 0, a.rotation, fw,      h,        ts.colour};
  }

  const int S = h / 8, U = fw / 2, q = a.halfWidth / 4, w4 = fw / 4;
  const bool nvf = a.vertical && cfg.newVerticalFont;
  int x = a.x, y = a.y;
  if (nvf) {
    x += U;
    y += S - h;
  }
  const PdfGeometry& g = d.geometry;
  // One character list and one output text for every call: the character method writes a
  // text block per character, and a page has thousands.
  static std::vector<Char> chars;
  SplitInto(text, &chars);
  static std::string out;
  out.clear();

  if (!cfg.newTextDrawMethod || half || a.rotation != 0) {
    // Character method.
    long long frac = 0;
    bool prevDbl = false, switched = false;
    const int fullFont = PdfFontResourceNumber(a.face, a.vertical, a.bold, a.italic, 0);
    const int halfFont = PdfFontResourceNumber(a.face, a.vertical, a.bold, a.italic, half);
    // The first character's block was opened above. A blank (half- or full-width) draws no
    // ink: its block is left out unless it switches the font, so a viewer that substitutes
    // the non-embedded font has no glyph to draw a box for.
    bool blockOpen = true;
    for (size_t k = 0; k < chars.size(); ++k) {
      const Char& c = chars[k];
      const bool isDbl = c.len == 2;
      std::string_view pre = blockOpen ? std::string_view() : open;
      const size_t mark = out.size();
      if (isDbl) {
        bool afterSingle = k > 0 && !prevDbl;
        if ((half && (k == 0 || afterSingle)) || (rot90 && afterSingle)) {
          int size = rot90 ? fw : h, scaling = rot90 ? Scale(h, fw) : Scale(fw, h);
          out += Fmt("%s/F%d %d Tf %d Tz %d Tr 0 Tc\r\n", pre, fullFont, size, scaling, a.render);
          pre = {};
          switched = true;
        }
      } else if (rot90 && (k == 0 || prevDbl)) {
        out += Fmt("%s/F%d %d Tf %d Tz %d Tr 0 Tc\r\n", pre, halfFont, U, Scale(h, nvf ? w4 : U),
                   a.render);
        pre = {};
        switched = true;
      } else if (!rot90 && half && k > 0 && prevDbl) {
        out += Fmt("%s/F%d %d Tf %d Tz %d Tr 0 Tc\r\n", pre, halfFont, h, Scale(fw, h), a.render);
        pre = {};
        switched = true;
      }
      const bool blank = c.code == 0x20 || c.code == 0x8140;
      if (blank && out.size() == mark) {
        if (k + 1 < chars.size()) Advance(a, isDbl, frac, x, y, h);
        prevDbl = isDbl;
        continue;
      }
      const int X = x + g.offsetX, T = g.pageHeight + g.offsetY;
      const int Xp = (a.vertical && dbl > 0) ? X + q : X;
      int px = X, py = T - y - h + S;
      switch (a.rotation) {
        case 0:
          px = isDbl ? X : (nvf ? Xp - (dbl > 0 ? h : fw) / 4 : Xp);
          py = T - y - h + S;
          break;
        case 90:
          if (nvf) {
            px = isDbl ? X - U : X - (dbl > 0 ? w4 : U);
            py = T - y - 2 * h + S + h / 2;
          } else {
            px = isDbl ? X + fw : X + U;
            py = isDbl ? T - y - h : T - y - h + S + q;
          }
          break;
        case 180:
          if (nvf) {
            px = isDbl ? X : X - (dbl > 0 ? 0 : w4);
            py = T - y - 2 * h + S;
          } else {
            px = isDbl ? X + fw : X + U;
            py = T - y - S;
          }
          break;
        case 270:
          if (nvf) {
            px = isDbl ? X + U : X + (dbl > 0 ? w4 : 0);
            py = T - y - 2 * h + S + h / 2;
          } else {
            px = X;
            py = isDbl ? T - y : T - y - q + S;
          }
          break;
      }
      // "<pre>[matrix ]px py Td|Tm (<escaped>) Tj\r\n", one per rotation.
      static constexpr std::string_view kMatrix[4] = {"", "0 1 -1 0 ", "-1 0 -0 -1 ", "0 -1 1 0 "};
      char block[96];  // pre 15, matrix 11, two numbers 22, the rest 14, escapes 8, close 9
      char* p = Put(block, pre);
      p = Put(p, kMatrix[a.rotation / 90]);
      p = PutInt(p, px);
      *p++ = ' ';
      p = PutInt(p, py);
      p = Put(p, a.rotation == 0 ? std::string_view(" Td (") : std::string_view(" Tm ("));
      p = PutEscapedChar(p, text.data() + c.at, c.len);
      p = Put(p, ") Tj\r\n");
      p = Put(p, close);
      out.append(block, static_cast<size_t>(p - block));
      blockOpen = false;
      if (k + 1 < chars.size()) Advance(a, isDbl, frac, x, y, h);
      prevDbl = isDbl;
    }
    if (blockOpen) out += close;
    // A font switched inside the text is not the one the text state remembers.
    if (switched || (rot90 && single > 0)) ts.font = -1, ts.fullWidth = -1;
    return PdfPutText(out);
  }

  // Run method.
  PdfLog("QZREPORT.INI -> NewTextDrawMethod=True", 5);
  for (size_t k = 0; k < chars.size();) {
    bool isDbl = chars[k].len == 2;
    size_t e = k;
    while (e < chars.size() && (chars[e].len == 2) == isDbl) ++e;
    const int n = static_cast<int>(e - k);
    std::string_view run = std::string_view(text).substr(
        chars[k].at, chars[e - 1].at + chars[e - 1].len - chars[k].at);
    double tc = a.pitch + a.pitchFraction / 100000.0;
    if (a.vertical) tc = -tc;
    if (isDbl) tc *= 2;
    const int X = x + g.offsetX, T = g.pageHeight + g.offsetY;
    // The run's blanks, and the blank that used to follow every run, are not drawn.
    std::string show = ShowText(run, true, tc, h, a.vertical);
    out += Fmt("%s%f Tc\r\n", k == 0 ? "" : open, tc);
    if (!show.empty()) out += Fmt("%d %d Td %s\r\n", X, T - y - h + S, show);
    out += close;
    if (a.vertical)
      y = RunOn(y + static_cast<double>(n) * h + std::trunc(n * std::fabs(tc)));
    else
      x = RunOn(x + std::trunc(n * tc) + static_cast<double>(n) * (isDbl ? fw : a.halfWidth));
    k = e;
  }
  return PdfPutText(out);
}

}  // namespace pdf

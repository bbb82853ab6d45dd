// Text drawing: one text of a field, multi-line field, text or form text becomes PDF text
// operators. Four methods, chosen by the settings and the text: the width method (a plain
// one-kind horizontal text spread to its field with Tc), the character method (every
// character its own text block: half-width font switches, rotation, vertical text), the run
// method (runs of one kind as hexadecimal strings) and run method 2 (runs with explicit
// positions). The Shift-JIS bytes go into the file as they are, under the RKSJ encodings.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "pdfwriter/pdf_writer.h"
#include "platform/sjis.h"
#include "writercommon/format.h"
#include "writercommon/put_numbers.h"

namespace pdf {

using wc::Put;
using wc::PutInt;
using wc::PutPair;

using wc::AppendInt;
using wc::AppendOctal;
using wc::AppendReal;
using wc::Fmt;

namespace {

struct Char {
  size_t at;
  size_t len;  // 1 or 2
  int code;
};

void SplitInto(std::string_view text, std::vector<Char>* out) {
  // At most a character a byte: sized once, filled through a pointer, cut to length.
  if (out->size() < text.size()) out->resize(text.size());
  Char* p = out->data();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      *p++ = {i, 2, c << 8 | static_cast<unsigned char>(text[i + 1])};
      i += 2;
    } else {
      *p++ = {i, 1, c};
      i += 1;
    }
  }
  out->resize(static_cast<size_t>(p - out->data()));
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

// Moves (x, y) past one character as the character method does; the steps of both kinds
// are worked out once per text.
class Stepper {
 public:
  Stepper(const PdfTextPlace& a, int h)
      : vertical_(a.vertical),
        fracDbl_((a.vertical || a.spread) ? 0LL + a.pitchFraction : 2LL * a.pitchFraction),
        fracSgl_(a.pitchFraction),
        stepDbl_(a.vertical ? 0LL + a.pitch + h
                 : a.spread ? 0LL + a.fullWidth + a.pitch
                            : 0LL + a.fullWidth + 2LL * a.pitch),
        stepSgl_(a.vertical ? 0LL + a.pitch + h : 0LL + a.halfWidth + a.pitch),
        fractions_(fracDbl_ != 0 || fracSgl_ != 0) {}

  // Horizontal text whose y is within the run's range: only x moves (y would stay as it is).
  // Unclamped: the caller knows x stays within the run's range (StaysInRange).
  template <bool kClamped = true>
  void AdvanceX(bool dbl, int& x) {
    long long step = dbl ? stepDbl_ : stepSgl_;
    if (fractions_) {
      frac_ += dbl ? fracDbl_ : fracSgl_;
      step += TakeExtra(frac_);
    }
    x = kClamped ? RunOn(x + step) : static_cast<int>(x + step);
  }

  // AdvanceX over n single-byte blanks. Without clamping and with a fraction of 0 to 2 dots a
  // step, the extra dots of the n steps are those of the summed fraction: after each step
  // the kept fraction is below 100000 again, so n steps take (frac + n * fraction) / 100000.
  template <bool kClamped>
  void SkipBlanks(int n, int& x) {
    if (kClamped || fracSgl_ < 0 || fracSgl_ >= 200000 || frac_ < 0 || frac_ >= 100000) {
      while (n-- > 0) AdvanceX<kClamped>(false, x);
      return;
    }
    const long long sum = frac_ + fracSgl_ * n;
    frac_ = sum % 100000;
    x = static_cast<int>(x + stepSgl_ * n + sum / 100000);
  }

  // Whether x stays strictly within the run's range over `steps` advances: each moves it by
  // at most its step and the two extra dots of the fractions.
  bool StaysInRange(int x, size_t steps) const {
    constexpr size_t kMaxSteps = size_t{1} << 20;  // keeps the product far inside 63 bits
    if (steps >= kMaxSteps) return false;
    const long long most = std::max(std::llabs(stepDbl_), std::llabs(stepSgl_)) + 2;
    if (most >= kMaxRun) return false;
    return std::llabs(x) + static_cast<long long>(steps) * most < kMaxRun;
  }

  void Advance(bool dbl, int& x, int& y) {
    long long step = dbl ? stepDbl_ : stepSgl_;
    if (fractions_) {
      frac_ += dbl ? fracDbl_ : fracSgl_;
      step += TakeExtra(frac_);
    }
    // Vertical text advances downwards, so its extra dots go to y for both kinds.
    long long nx = x, ny = y;
    (vertical_ ? ny : nx) += step;
    x = RunOn(nx);
    y = RunOn(ny);
  }

 private:
  static int RunOn(long long v) {
    return v <= -kMaxRun ? -kMaxRun : v >= kMaxRun ? kMaxRun : static_cast<int>(v);
  }
  const bool vertical_;
  const long long fracDbl_, fracSgl_, stepDbl_, stepSgl_;
  const bool fractions_;  // without pitch fractions no extra dot ever adds up
  long long frac_ = 0;
};

int Scale(int num, int den) {
  return den > 0 ? static_cast<int>(static_cast<long long>(num) * 100 / den) : 100;
}

}  // namespace


namespace {

// A text block's open and close; tagged with [PDF] NewTextDrawMethod.
std::string_view BlockOpen(bool tagged) { return tagged ? "/Span BMC\r\nBT\r\n" : "BT\r\n"; }
std::string_view BlockClose(bool tagged) { return tagged ? "ET\r\nEMC\r\n" : "ET\r\n"; }

// The character method's pieces, written straight into the text's buffer
// (writercommon/put_numbers.h).
inline char* PutOpen(char* p, bool tagged) {
  return tagged ? Put(p, "/Span BMC\r\nBT\r\n") : Put(p, "BT\r\n");
}
inline char* PutClose(char* p, bool tagged) {
  return tagged ? Put(p, "ET\r\nEMC\r\n") : Put(p, "ET\r\n");
}
// "/F<font> <size> Tf <scaling> Tz <render> Tr"
char* PutFont(char* p, int font, int size, int scaling, int render) {
  p = PutInt(Put(p, "/F"), font);
  *p++ = ' ';
  p = PutInt(p, size);
  p = PutInt(Put(p, " Tf "), scaling);
  p = PutInt(Put(p, " Tz "), render);
  return Put(p, " Tr");
}
inline char* PutOctal(char* p, unsigned char c) {
  p[0] = '\\';
  p[1] = static_cast<char>('0' + (c >> 6));
  p[2] = static_cast<char>('0' + ((c >> 3) & 7));
  p[3] = static_cast<char>('0' + (c & 7));
  return p + 4;
}
// PdfEscapeString of one character (one byte, or a lead byte and its trail).
inline char* PutEscapedChar(char* p, const char* c, size_t len) {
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

// Step 3: user-defined characters drawn as images at their cells, then blanked in a copy of
// the text (*blanked, which *text then views).
int DrawGaiji(const PdfTextPlace& a, int mode, std::string_view* textIn, std::string* blanked,
              bool* drawn) {
  *drawn = false;
  if (mode != 1 && mode != 2) return 1;
  std::vector<Char> chars = Split(*textIn);
  bool any = false;
  for (const Char& c : chars) any = any || (c.len == 2 && IsGaiji(c.code));
  if (!any) return 1;
  blanked->assign(*textIn);
  std::string& text = *blanked;
  int x = a.x, y = a.y;
  Stepper step(a, a.height);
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
    if (k + 1 < chars.size()) step.Advance(c.len == 2, x, y);
  }
  if (*drawn) *textIn = text;
  return 1;
}

// The show operator of a text whose blanks (half- and full-width) are not drawn: a viewer
// that substitutes the non-embedded Japanese font draws a box for a blank glyph. A blank
// becomes a TJ adjustment of its own advance (its width, 500 or 1000, plus the character
// spacing tc at font size fs; in vertical writing every glyph advances 1000 downwards), so the
// characters after it stand where they stood; blanks at the end are left out. A text without
// blanks keeps its one Tj; an all-blank text gives "".
void AppendHex(std::string& out, std::string_view text);
void AppendEscaped(std::string& out, std::string_view text);

inline bool IsBlank(const Char& c) { return c.code == 0x20 || c.code == 0x8140; }

// How many of chars[0, count) are drawn: trailing blanks are not. 0: nothing to show.
inline size_t InkEnd(const Char* chars, size_t count) {
  while (count > 0 && IsBlank(chars[count - 1])) --count;
  return count;
}

char* PutHex(char* p, std::string_view text);
char* PutEscaped(char* p, std::string_view text);

// "%.<kPrecision>g" texts of the numbers written in one place lately, by the value's bits:
// the rows of a page repeat their y in every column, and the blank runs of texts a few
// spacings. 64 entries, one per six bits of a multiplicative hash.
template <int kPrecision>
class RealGTable {
 public:
  char* Put(char* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Entry& e = entries_[(bits * 0x9E3779B97F4A7C15ULL) >> 58];
    if (e.len == 0 || e.bits != bits) {
      char text[wc::kRealGRoom];
      const size_t n = static_cast<size_t>(wc::PutRealG(text, v, kPrecision) - text);
      if (n > sizeof e.text) {
        std::memcpy(p, text, n);
        return p + n;
      }
      e.bits = bits;
      e.len = n;
      std::memcpy(e.text, text, n);
    }
    // The text's own bytes and no more (the caller's room may end there): two overlapping
    // moves of 8 or 4 bytes, or bytes one by one.
    const size_t n = e.len;
    if (n >= 8) {
      std::memcpy(p, e.text, 8);
      std::memcpy(p + n - 8, e.text + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(p, e.text, 4);
      std::memcpy(p + n - 4, e.text + n - 4, 4);
    } else {
      for (size_t i = 0; i < n; ++i) p[i] = e.text[i];
    }
    return p + n;
  }

 private:
  struct Entry {
    uint64_t bits = 0;
    size_t len = 0;  // 0: empty (no number's text is)
    char text[16];
  };
  Entry entries_[64] = {};
};

// The most PutShow writes for count characters of bytes bytes: every byte escaped (4), a
// spacing number a character, brackets and operator.
constexpr size_t ShowRoom(size_t bytes, size_t count) {
  return 8 + 4 * bytes + wc::kRealGRoom * count;
}

// Writes a text's show operator at p: "(...) Tj", or "[...] TJ" with its blanks as spacing;
// trailing blanks are not drawn. The characters of text are chars[0, count) (their offsets
// into text), of which the first end = InkEnd(chars, count) are drawn (end > 0). p has
// ShowRoom of the characters' bytes and count.
char* PutShow(char* p, std::string_view text, const Char* chars, size_t count, size_t end,
              bool hex, double tc, double fs, bool vertical = false) {
  auto blank = IsBlank;
  auto str = [&](std::string_view part) {
    if (hex) {
      *p++ = '<';
      p = PutHex(p, part);
      *p++ = '>';
    } else {
      *p++ = '(';
      p = PutEscaped(p, part);
      *p++ = ')';
    }
  };
  bool any = false;
  for (size_t k = 0; k < end && !any; ++k) any = blank(chars[k]);
  if (!any && end == count) {
    str(text.substr(chars[0].at, chars[count - 1].at + chars[count - 1].len - chars[0].at));
    return Put(p, " Tj");
  }
  static RealGTable<6> spacings;
  *p++ = '[';
  double adjust = 0;
  for (size_t k = 0; k < end;) {
    if (blank(chars[k])) {
      adjust += (vertical ? -1000 : chars[k].len == 2 ? 1000 : 500) + (fs > 0 ? tc * 1000 / fs : 0);
      ++k;
      continue;
    }
    size_t e = k;
    while (e < end && !blank(chars[e])) ++e;
    if (adjust != 0) p = spacings.Put(p, -adjust);
    adjust = 0;
    str(text.substr(chars[k].at, chars[e - 1].at + chars[e - 1].len - chars[k].at));
    k = e;
  }
  return Put(p, "] TJ");
}

// PutShow appended to out.
void AppendShowText(std::string& out, std::string_view text, const Char* chars, size_t count,
                    size_t end, bool hex, double tc, double fs, bool vertical = false) {
  const size_t at = out.size();
  const size_t bytes = chars[count - 1].at + chars[count - 1].len - chars[0].at;
  out.resize(at + ShowRoom(bytes, count));
  char* e = PutShow(out.data() + at, text, chars, count, end, hex, tc, fs, vertical);
  out.resize(static_cast<size_t>(e - out.data()));
}

std::string ShowText(std::string_view text, bool hex, double tc, double fs, bool vertical = false) {
  static std::vector<Char> chars;
  SplitInto(text, &chars);
  std::string out;
  if (size_t end = InkEnd(chars.data(), chars.size()))
    AppendShowText(out, text, chars.data(), chars.size(), end, hex, tc, fs, vertical);
  return out;
}

// "<x> <y> Td <show>\r\n": a text's position and its show operator.
void AppendPlaced(std::string& out, int x, int y, std::string_view show) {
  AppendInt(out, x);
  out += ' ';
  AppendInt(out, y);
  out += " Td ";
  out += show;
  out += "\r\n";
}

// The width method's measures of a text: its magnifications and the cell size in dots.
struct WidthFit {
  double hmag, vmag, sx, sy, nominal, available;
};

// Whether the width method applies: the text's nominal width (half a cell a digit) is
// within one cell of the field's. When it is not, *height may become the height the other
// methods draw the text at. Tried for most texts of a page and seldom true, so it is apart
// from the drawing.
inline bool WidthFits(const PdfTextPlace& a, WidthFit* w, int* height) {
  w->hmag = a.hMagDen ? static_cast<double>(a.hMagNum) / a.hMagDen : 1;
  w->vmag = a.vMagDen ? static_cast<double>(a.vMagNum) / a.vMagDen : 1;
  w->sx = a.size * w->hmag * 400 / 720;
  w->sy = a.size * w->vmag * 400 / 720;
  if (w->sy <= 0 || w->sx <= 0 || w->vmag == 0 || w->hmag == 0) return false;
  w->nominal = w->sx / 2 * a.digits;
  w->available = a.endX - a.x;
  if (std::abs(static_cast<long long>(w->nominal) - static_cast<long long>(w->available)) >=
      static_cast<long long>(w->sx)) {
    *height = static_cast<int>(w->sy);
    return false;
  }
  return true;
}

// WidthFits of the last text asked, kept: the occurrences of a field down a column ask the
// same (only y differs).
struct WidthFitAsked {
  bool valid = false;
  int hMagNum, hMagDen, vMagNum, vMagDen, size, digits, endX, x;
  bool fits;
  int height;  // the height it set, or -1
  WidthFit w;
} g_widthFit;

// The measures when the width method applies, else null.
const WidthFit* WidthFitsKept(const PdfTextPlace& a, int* height) {
  WidthFitAsked& k = g_widthFit;
  if (!(k.valid && k.hMagNum == a.hMagNum && k.hMagDen == a.hMagDen && k.vMagNum == a.vMagNum &&
        k.vMagDen == a.vMagDen && k.size == a.size && k.digits == a.digits && k.endX == a.endX &&
        k.x == a.x)) {
    int set = -1;
    k.fits = WidthFits(a, &k.w, &set);
    k = {true, a.hMagNum, a.hMagDen, a.vMagNum, a.vMagDen, a.size, a.digits, a.endX, a.x,
         k.fits, set, k.w};
  }
  if (k.height >= 0) *height = k.height;
  return k.fits ? &k.w : nullptr;
}

// Width method, for a text that WidthFits; returns 1 drawn, 0 failed.
// The text of the last number written in one place, kept: a column's texts repeat their
// spacing, sizes and left edge. kConv and kPrecision as printf's "%.*f" / "%.*g".
template <char kConv, int kPrecision>
struct RealMemo {
  double value = 0;
  std::string text;
  bool valid = false;
  std::string_view Text(double v) {
    if (!valid || std::memcmp(&v, &value, sizeof v) != 0) {
      text.clear();
      AppendReal(text, v, kConv, kPrecision);
      value = v, valid = true;
    }
    return text;
  }
  void Append(std::string& out, double v) { out += Text(v); }
  char* Put(char* p, double v) {
    const std::string_view t = Text(v);
    std::memcpy(p, t.data(), t.size());
    return p + t.size();
  }
};

int WidthMethod(const PdfTextPlace& a, std::string_view text, std::string_view open, int single,
                int dbl, const WidthFit& w) {
  PdfTextState& ts = Doc().stream.text;
  const double hmag = w.hmag, vmag = w.vmag, sx = w.sx, sy = w.sy;
  const double nominal = w.nominal, available = w.available;
  int n = single > 0 ? single : dbl;
  // Scratch kept between texts (a report page has hundreds of fields).
  static std::string out;
  static std::vector<Char> chars;
  static RealMemo<'f', 6> spacing, size, scaling;
  out.assign(open);
  double tc = 0;
  bool spread = nominal < available && a.digits > 1 && n > 1;
  if (spread) tc = (available - nominal) / (n - 1) / (hmag / vmag);
  if (spread && std::isfinite(tc)) {
    spacing.Append(out, tc);
    out += " Tc\r\n";
  } else {
    out += "0 Tc\r\n";
  }
  int font = PdfFontResourceNumber(a.face, 0, a.bold, a.italic, 0);
  int sizeKey = static_cast<int>(std::lround(sy * 1000));
  int scaleKey = static_cast<int>(std::lround(sx * 100 / sy * 1000));
  if (ts.font != font || ts.size != sizeKey || ts.scaling != scaleKey || ts.render != a.render ||
      ts.fullWidth != -2) {
    out += "/F";
    AppendInt(out, font);
    out += ' ';
    size.Append(out, sy);
    out += " Tf ";
    scaling.Append(out, sx * 100 / sy);
    out += " Tz ";
    AppendInt(out, a.render);
    out += " Tr\r\n";
    ts = PdfTextState{.font = font,
                      .size = sizeKey,
                      .scaling = scaleKey,
                      .render = a.render,
                      .fullWidth = -2,
                      .colour = ts.colour};
  }
  int isy = static_cast<int>(sy);
  SplitInto(text, &chars);
  if (size_t ink = InkEnd(chars.data(), chars.size())) {
    AppendInt(out, PdfX(a.x));
    out += ' ';
    AppendInt(out, PdfY(a.y + isy) + isy / 8);
    out += " Td ";
    AppendShowText(out, text, chars.data(), chars.size(), ink, false,
                   spread && std::isfinite(tc) ? tc : 0, sy);
    out += "\r\n";
  }
  out += BlockClose(Settings().newTextDrawMethod);
  return PdfPutText(out);
}

void CharPositionsInto(const PdfTextPlace& a, const std::vector<Char>& chars,
                       std::vector<PdfCharPos>* pos);

char* BufferRoom(size_t n);

int DrawTextRuns(const PdfTextPlace& a, std::string_view text) {
  const PdfGeometry& g = Doc().geometry;
  int font = PdfFontResourceNumber(a.face, 0, a.bold, a.italic, 0);
  double m = 2.0 * a.halfWidth;
  double h = a.height;
  // Scratch kept between texts: a page draws thousands, and allocating for each cost more
  // than writing it.
  static std::vector<Char> chars;
  static std::vector<PdfCharPos> pos;
  SplitInto(text, &chars);
  CharPositionsInto(a, chars, &pos);
  // A run a character at the most: its block, spacing and position (~140) and its show.
  char* const start = BufferRoom(128 + chars.size() * 160 + ShowRoom(text.size(), chars.size()));
  if (!start) return 0;
  char* p = start;
  // The font block and the column's x and spacing repeat from text to text down a page.
  static RealMemo<'g', 5> size, scale, spacing[2], left;
  static RealGTable<5> rows;
  p = Put(p, "BT\r\n/F");
  p = PutInt(p, font);
  *p++ = ' ';
  p = size.Put(p, m);
  p = Put(p, " Tf ");
  p = scale.Put(p, h > 0 ? m * 100 / h : 100.0);
  p = a.render == 1 ? Put(p, " Tz 1 Tr\r\nET\r\n") : Put(p, " Tz 0 Tr\r\nET\r\n");
  double shift = 0;
  bool narrowed = false;
  for (size_t k = 0; k < chars.size();) {
    bool dbl = chars[k].len == 2;
    size_t e = k;
    while (e < chars.size() && (chars[e].len == 2) == dbl) ++e;
    size_t n = e - k;
    bool narrow = Doc().page.narrowing && dbl && n >= 2;
    if (narrow && !narrowed) {
      narrowed = true;
      shift += m / 8;
    }
    double tc = 0;
    if (n == 1) {
      p = Put(p, "BT\r\n0 Tc\r\n");
    } else {
      tc = (pos[e - 1].x - pos[k].x) / static_cast<double>(n - 1) - (dbl ? m : m / 2);
      if (narrow) tc -= m / 4;
      p = Put(p, "BT\r\n");
      p = spacing[dbl].Put(p, tc);
      p = Put(p, " Tc\r\n");
    }
    if (size_t ink = InkEnd(&chars[k], n)) {
      double px = g.offsetX + pos[k].x - shift;
      double py = g.offsetY + g.pageHeight - pos[k].y - h + h / 8;
      p = left.Put(p, px);
      *p++ = ' ';
      p = rows.Put(p, py);
      p = Put(p, " Td\r\n");
      p = PutShow(p, text, &chars[k], n, ink, dbl, tc, m);
      p = Put(p, "\r\n");
    }
    p = Put(p, "ET\r\n");
    if (Doc().page.narrowing && dbl) shift += (n - 1) * m / 4;
    k = e;
  }
  PdfForgetTextState();
  return PdfPutBytes(start, static_cast<size_t>(p - start));
}

}  // namespace

namespace {
char* PutHex(char* p, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    *p++ = kHex[c >> 4];
    *p++ = kHex[c & 15];
  }
  return p;
}

// PdfEscapeString's bytes at p (room: 4 a byte).
char* PutEscaped(char* p, std::string_view text) {
  auto octal = [&p](unsigned char c) {
    p[0] = '\\';
    p[1] = static_cast<char>('0' + (c >> 6));
    p[2] = static_cast<char>('0' + ((c >> 3) & 7));
    p[3] = static_cast<char>('0' + (c & 7));
    p += 4;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      unsigned char t = static_cast<unsigned char>(text[++i]);
      if (t >= 0x80) {
        *p++ = static_cast<char>(c);
        *p++ = static_cast<char>(t);
      } else {
        octal(c);
        octal(t);
      }
    } else if ((c >= 0x21 && c <= 0x2F) || c == '\\' || c == '<' || c == '>') {
      octal(c);
    } else {
      *p++ = static_cast<char>(c);
    }
  }
  return p;
}

void AppendHex(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + text.size() * 2);
  PutHex(out.data() + at, text);
}

void AppendEscaped(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + text.size() * 4);
  char* e = PutEscaped(out.data() + at, text);
  out.resize(static_cast<size_t>(e - out.data()));
}
}  // namespace

std::string PdfEscapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendEscaped(out, text);
  return out;
}

std::string PdfHexString(std::string_view text) {
  std::string out;
  AppendHex(out, text);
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

namespace {
void CharPositionsInto(const PdfTextPlace& a, const std::vector<Char>& chars,
                       std::vector<PdfCharPos>* out) {
  // Sized once, filled through a pointer, cut to length (as SplitInto).
  std::vector<PdfCharPos>& pos = *out;
  if (pos.size() < chars.size()) pos.resize(chars.size());
  PdfCharPos* at = pos.data();
  double x = a.x;
  long long frac = 0;
  int pending = 0;  // extra dots of the previous character, added to this one's advance
  for (const Char& c : chars) {
    *at++ = {x, static_cast<double>(a.y)};
    bool dbl = c.len == 2;
    double step =
        dbl ? 2.0 * a.halfWidth + (a.spread ? a.pitch : 2 * a.pitch) : a.halfWidth + a.pitch;
    frac += dbl && !a.spread ? 2LL * a.pitchFraction : a.pitchFraction;
    x += step + pending;
    pending = TakeExtra(frac);
  }
  pos.resize(chars.size());
}
}  // namespace

std::vector<PdfCharPos> PdfCharPositions(const PdfTextArgs& a) {
  std::vector<PdfCharPos> pos;
  CharPositionsInto(a, Split(a.text), &pos);
  return pos;
}

namespace {

// Lead bytes of double-byte characters, as plat::IsLeadByte tells them, by table.
constexpr auto kLeadBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = plat::IsLeadByte(static_cast<unsigned char>(c));
  return t;
}();

// The text up to its first NUL, and its single- and double-byte characters, in one pass.
std::string_view Measure(std::string_view text, int* single, int* dbl) {
  int s = 0, d = 0;
  const size_t n = text.size();
  size_t i = 0;
  // Eight single-byte characters at a time while no byte is NUL or 0x80 and above: a NUL
  // byte borrows in v - 0x01...01, so either sets a top bit.
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kTops = 0x8080808080808080ULL;
  for (uint64_t v; i + 8 <= n; i += 8, s += 8) {
    std::memcpy(&v, text.data() + i, 8);
    if (((v - kOnes) | v) & kTops) break;
  }
  while (i < n && text[i] != '\0') {
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n && text[i + 1] != '\0') {
      ++d;
      i += 2;
    } else {
      ++s;
      ++i;
    }
  }
  *single = s;
  *dbl = d;
  return text.substr(0, i);
}

// The character method's blocks of one text, written from p on; returns the end. Plain is
// the common case (no rotation, no half-width font): no font switches, no matrix.
struct CharBlocks {
  std::string_view text;
  bool tagged, half, rot90, nvf, vertical;
  int rotation, dbl, h, fw, S, U, q, w4, T, offsetX, render;
  int fullFont, halfFont, fullSize, fullScaling, halfScaling;
  bool switched = false;

  template <bool kPlain>
  char* Write(Stepper step, int x, int y, char* p) {
    // "[matrix ]px py Td|Tm (", one per rotation.
    static constexpr std::string_view kMatrix[4] = {"", "0 1 -1 0 ", "-1 0 -0 -1 ", "0 -1 1 0 "};
    const std::string_view matrix = kPlain ? std::string_view() : kMatrix[rotation / 90];
    // The first character's block was opened before. A blank (half- or full-width) draws no
    // ink: its block is left out unless it switches the font, so a viewer that substitutes
    // the non-embedded font has no glyph to draw a box for.
    bool blockOpen = true, prevDbl = false;
    // The y of the blocks of a horizontal text stays the same: its digits are made once.
    char pyText[16] = {};
    int pyDone = 0;
    size_t pyLen = 0;  // 0 until made
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      const bool isDbl = plat::IsLeadByte(b) && i + 1 < n;
      const size_t len = isDbl ? 2 : 1;
      const bool first = i == 0, more = i + len < n;
      const char* const c = text.data() + i;
      i += len;
      int fontSwitch = 0;  // 1 full-width font, 2 half-width font
      int switchSize = 0, switchScaling = 0;
      if constexpr (!kPlain) {
        if (isDbl) {
          bool afterSingle = !first && !prevDbl;
          if ((half && (first || afterSingle)) || (rot90 && afterSingle)) {
            fontSwitch = 1;
            switchSize = fullSize;
            switchScaling = fullScaling;
          }
        } else if (rot90 && (first || prevDbl)) {
          fontSwitch = 2;
          switchSize = U;
          switchScaling = halfScaling;
        } else if (!rot90 && half && !first && prevDbl) {
          fontSwitch = 2;
          switchSize = h;
          switchScaling = halfScaling;
        }
      }
      if (fontSwitch) {
        if (!blockOpen) p = PutOpen(p, tagged);
        p = PutFont(p, fontSwitch == 1 ? fullFont : halfFont, switchSize, switchScaling, render);
        p = Put(p, " 0 Tc\r\n");
        blockOpen = true;
        switched = true;
      } else if (isDbl ? (b == 0x81 && static_cast<unsigned char>(c[1]) == 0x40) : b == 0x20) {
        if (more) step.Advance(isDbl, x, y);
        prevDbl = isDbl;
        continue;
      }
      const int X = x + offsetX;
      const int Xp = (vertical && dbl > 0) ? X + q : X;
      int px = X, py = T - y - h + S;
      switch (kPlain ? 0 : rotation) {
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
      // "<open>[matrix ]px py Td|Tm (<escaped>) Tj\r\n<close>"
      if (!blockOpen) p = PutOpen(p, tagged);
      if (!matrix.empty()) {
        std::memcpy(p, matrix.data(), matrix.size());
        p += matrix.size();
      }
      p = PutInt(p, px);
      *p++ = ' ';
      if (pyLen == 0 || py != pyDone) {
        pyLen = static_cast<size_t>(PutInt(pyText, py) - pyText);
        pyDone = py;
      }
      std::memcpy(p, pyText, sizeof pyText);  // the buffer has room past the digits
      p += pyLen;
      p = (kPlain || rotation == 0) ? Put(p, " Td (") : Put(p, " Tm (");
      p = PutEscapedChar(p, c, len);
      p = PutClose(Put(p, ") Tj\r\n"), tagged);
      blockOpen = false;
      if (more) step.Advance(isDbl, x, y);
      prevDbl = isDbl;
    }
    return blockOpen ? PutClose(p, tagged) : p;
  }
};

// The character method's blocks of a horizontal text with neither rotation nor a half-width
// font, untagged (the common case): every block stands on the same y, so what lies between
// the x digits and the character (" <y> Td (") is made once per text, and what follows the
// character (") Tj", the close and the open of the next block) is one fixed piece. The open
// after the last block is dropped again. The text's first block was opened before; a text
// of blanks only is closed as it was opened.

template <bool kClamped>
char* HorizontalBlocksOf(std::string_view text, int lead, Stepper step, int x, int offsetX,
                         int py, char* p) {
  static constexpr char kTail[] = ") Tj\r\nET\r\nBT\r\n";
  constexpr size_t kOpenLen = 4;  // "BT\r\n"
  char mid[32] = {' '};
  const size_t midLen = static_cast<size_t>(Put(PutInt(mid + 1, py), " Td (") - mid);
  bool drawn = false;
  step.SkipBlanks<kClamped>(lead, x);
  const char* c = text.data();
  const char* const end = c + text.size();
  while (c < end) {
    const unsigned char b = static_cast<unsigned char>(*c);
    if (b == 0x20) {
      // A run of single-byte blanks (a field's fill before a right-aligned value) only moves
      // x, a blank at a time as below.
      do {
        step.AdvanceX<kClamped>(false, x);
      } while (++c < end && *c == ' ');
      continue;
    }
    const bool isDbl = kLeadBytes[b] && c + 1 < end;
    if (isDbl && b == 0x81 && static_cast<unsigned char>(c[1]) == 0x40) {
      step.AdvanceX<kClamped>(true, x);
      c += 2;
      continue;
    }
    p = PutInt(p, x + offsetX);
    std::memcpy(p, mid, sizeof mid);  // the buffer has room past the piece
    p = PutEscapedChar(p + midLen, c, isDbl ? 2 : 1);
    p = Put(p, kTail);
    drawn = true;
    step.AdvanceX<kClamped>(isDbl, x);
    c += isDbl ? 2 : 1;
  }
  return drawn ? p - kOpenLen : PutClose(p, false);
}

// A text far from the run's limits (every text on a page) advances without clamping. lead:
// single-byte blanks before the text.
char* HorizontalBlocks(std::string_view text, int lead, Stepper step, int x, int offsetX, int py,
                       char* p) {
  return step.StaysInRange(x, text.size() + static_cast<size_t>(lead))
             ? HorizontalBlocksOf<false>(text, lead, step, x, offsetX, py, p)
             : HorizontalBlocksOf<true>(text, lead, step, x, offsetX, py, p);
}

// The output of one text, written in one piece: a page has hundreds of texts and the
// character method writes a block per character.
class TextBuffer {
 public:
  // The start of at least n bytes (their contents not kept), or null when memory is short.
  char* Room(size_t n) {
    if (n > size_) {
      std::unique_ptr<char[]> more(new (std::nothrow) char[n]);
      if (!more) return nullptr;
      data_ = std::move(more);
      size_ = n;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// What PdfDrawText keeps between texts (a page has hundreds): the text with its counted blanks
// put in, the text with its user-defined characters blanked, the output of one text. At
// namespace scope, so no use pays for a guard.
std::string g_padded;
std::string g_blanked;
TextBuffer g_buffer;
char* BufferRoom(size_t n) { return g_buffer.Room(n); }

// The most one character adds in the character method: a font switch (block open 15, font
// line 65) and its block (matrix 11, two numbers 22, operators 12, escapes 8, close 9).
constexpr size_t kCharRoom = 192;
// The opening of a text (block open and font line, 75) and the close after the last blank.
constexpr size_t kOpenRoom = 128;

// The font line of a text's blocks, written where the stream's text state differs; bold,
// italic and rotation as PdfDrawText makes them (0 or 1, a multiple of 90).
char* PutTextState(char* p, PdfTextState& ts, const PdfTextPlace& a, int bold, int italic,
                   int rotation, int h, bool half) {
  const int fw = a.fullWidth;
  if (ts.fullWidth == fw && ts.height == h && ts.face == a.face && ts.render == a.render &&
      ts.bold == bold && ts.italic == italic && ts.vertical == (a.vertical ? 1 : 0) &&
      ts.half == (half ? 1 : 0) && ts.rotation == rotation)
    return p;
  const bool rot90 = Rotated90(rotation);
  int size = rot90 ? fw : h;
  int scaling = rot90 ? Scale(h, fw) : Scale(fw, h);
  int font = PdfFontResourceNumber(a.face, a.vertical, bold, italic, half);
  p = Put(PutFont(p, font, size, scaling, a.render), "\r\n");
  ts = PdfTextState{font,     size, scaling, a.render, a.face,    bold, italic, a.vertical ? 1 : 0,
                    half ? 1 : 0, rotation, fw, h, ts.colour};
  return p;
}

// Most texts of a page: horizontal and unrotated, no half-width font, drawn by the character
// method under the usual settings, and neither drawn by the width method nor measured by it
// to another height. For them this writes what PdfDrawText below writes, without the
// measures that the other methods need. -1: not such a text.
int DrawPlainText(const PdfSettings& cfg, const PdfTextPlace& in, std::string_view inText) {
  if (cfg.newTextDrawMethod || cfg.newTextDrawMethod2 || cfg.gaijiToImage == 1 ||
      cfg.gaijiToImage == 2 || in.vertical || in.halfWidthFont || in.rotation == 90 ||
      in.rotation == 180 || in.rotation == 270 || !(in.y > -kMaxRun && in.y < kMaxRun))
    return -1;
  int h = in.height;
  if (!in.spread && (WidthFitsKept(in, &h) || h != in.height)) return -1;
  std::string_view text = inText;
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  const int lead = std::max(0, in.leadBlanks);
  if (text.empty() && lead == 0) return 1;

  PdfDocumentState& d = Doc();
  PdfTextState& ts = d.stream.text;
  const int colour = in.white ? 1 : 0;
  if (ts.colour != colour) {
    if (!PdfPutText(PdfTextColor(in.white))) return 0;
    ts.colour = colour;
  }
  char* const start = g_buffer.Room(kOpenRoom + kCharRoom * text.size());
  if (!start) return 0;
  char* p = PutTextState(PutOpen(start, false), ts, in, in.bold ? 1 : 0, in.italic ? 1 : 0, 0, h,
                         false);
  const PdfGeometry& g = d.geometry;
  p = HorizontalBlocks(text, lead, Stepper(in, h), in.x, g.offsetX,
                       g.pageHeight + g.offsetY - in.y - h + h / 8, p);
  return PdfPutBytes(start, static_cast<size_t>(p - start));
}

// Whether the character method writes a's blocks along one horizontal line (a's rotation
// already 0 or a multiple of 90), where counted blanks are stepped over.
bool CharacterMethodLine(const PdfSettings& cfg, const PdfTextPlace& a, bool half) {
  return !cfg.newTextDrawMethod && a.rotation == 0 && !half && !a.vertical && a.y > -kMaxRun &&
         a.y < kMaxRun;
}

}  // namespace

int PdfDrawText(const PdfTextArgs& a) { return PdfDrawText(a, a.text); }

int PdfDrawText(const PdfTextPlace& in, std::string_view inText) {
  const PdfSettings& cfg = Settings();
  if (!cfg.textMethodsRead) PdfReadTextMethods();
  if (int drawn = DrawPlainText(cfg, in, inText); drawn >= 0) return drawn;
  PdfDocumentState& d = Doc();
  PdfTextState& ts = d.stream.text;
  PdfTextPlace a = in;
  int single = 0, dbl = 0;
  std::string_view text = Measure(inText, &single, &dbl);
  if (a.rotation != 90 && a.rotation != 180 && a.rotation != 270) a.rotation = 0;
  a.bold = a.bold ? 1 : 0;
  a.italic = a.italic ? 1 : 0;
  // The blanks before the text count as its characters; only the character method of a plain
  // horizontal text steps over them where they are not written out.
  int lead = std::max(0, in.leadBlanks);
  single += lead;
  if (text.empty() && lead == 0) return 1;
  const bool half = single > 0 && a.halfWidthFont;
  auto putBlanksInText = [&] {
    g_padded.assign(static_cast<size_t>(lead), ' ');
    g_padded.append(text);
    text = g_padded;
    lead = 0;
  };
  if (lead > 0 && (cfg.newTextDrawMethod2 || cfg.gaijiToImage == 1 || cfg.gaijiToImage == 2 ||
                   !CharacterMethodLine(cfg, a, half)))
    putBlanksInText();

  bool gaijiDrawn = false;
  if (!DrawGaiji(a, cfg.gaijiToImage, &text, &g_blanked, &gaijiDrawn)) return 0;

  int colour = a.white ? 1 : 0;
  if (ts.colour != colour) {
    if (!PdfPutText(PdfTextColor(a.white))) return 0;
    ts.colour = colour;
  }

  const bool one11 = a.hMagNum == a.hMagDen && a.vMagNum == a.vMagDen;
  if (cfg.newTextDrawMethod2 && !a.vertical && a.rotation == 0 && !gaijiDrawn && !half && one11)
    return DrawTextRuns(a, text);
  const bool tagged = cfg.newTextDrawMethod;

  int h = a.height;
  if (!a.vertical && a.rotation == 0 && !a.spread && !half && (single == 0 || dbl == 0)) {
    if (const WidthFit* w = WidthFitsKept(a, &h)) {
      if (lead > 0) putBlanksInText();
      return WidthMethod(a, text, BlockOpen(tagged), single, dbl, *w);
    }
  }

  char* const start = g_buffer.Room(kOpenRoom + kCharRoom * text.size());
  if (!start) return 0;
  char* p = PutOpen(start, tagged);

  const int fw = a.fullWidth;
  const bool rot90 = Rotated90(a.rotation);
  p = PutTextState(p, ts, a, a.bold, a.italic, a.rotation, h, half);

  const PdfGeometry& g = d.geometry;
  if (CharacterMethodLine(cfg, a, half)) {
    const int T = g.pageHeight + g.offsetY;
    p = HorizontalBlocks(text, lead, Stepper(a, h), a.x, g.offsetX, T - a.y - h + h / 8, p);
    return PdfPutBytes(start, static_cast<size_t>(p - start));
  }

  const int S = h / 8, U = fw / 2, q = a.halfWidth / 4, w4 = fw / 4;
  const bool nvf = a.vertical && cfg.newVerticalFont;
  int x = a.x, y = a.y;
  if (nvf) {
    x += U;
    y += S - h;
  }

  // A run advances along the font's writing direction: vertical text is put in runs only in
  // the vertical encoding, else character by character like any text.
  if (!cfg.newTextDrawMethod || half || a.rotation != 0 || (a.vertical && !nvf)) {
    // Character method.
    // Fonts switch inside a text only with half-width characters or a quarter turn.
    const bool switches = half || rot90;
    CharBlocks m{
        .text = text,
        .tagged = tagged,
        .half = half,
        .rot90 = rot90,
        .nvf = nvf,
        .vertical = a.vertical,
        .rotation = a.rotation,
        .dbl = dbl,
        .h = h,
        .fw = fw,
        .S = S,
        .U = U,
        .q = q,
        .w4 = w4,
        .T = g.pageHeight + g.offsetY,
        .offsetX = g.offsetX,
        .render = a.render,
        .fullFont = switches ? PdfFontResourceNumber(a.face, a.vertical, a.bold, a.italic, 0) : 0,
        .halfFont =
            switches ? PdfFontResourceNumber(a.face, a.vertical, a.bold, a.italic, half) : 0,
        .fullSize = rot90 ? fw : h,
        .fullScaling = rot90 ? Scale(h, fw) : Scale(fw, h),
        .halfScaling = rot90 ? Scale(h, nvf ? w4 : U) : Scale(fw, h),
    };
    p = a.rotation == 0 && !half ? m.Write<true>(Stepper(a, h), x, y, p)
                                 : m.Write<false>(Stepper(a, h), x, y, p);
    // A font switched inside the text is not the one the text state remembers.
    if (m.switched || (rot90 && single > 0)) ts.font = -1, ts.fullWidth = -1;
    return PdfPutBytes(start, static_cast<size_t>(p - start));
  }

  // Run method.
  const std::string_view open = BlockOpen(tagged), close = BlockClose(tagged);
  std::string out(start, p);
  PdfLog("QZREPORT.INI -> NewTextDrawMethod=True", 5);
  static std::vector<Char> chars;
  SplitInto(text, &chars);
  for (size_t k = 0; k < chars.size();) {
    bool isDbl = chars[k].len == 2;
    size_t e = k;
    while (e < chars.size() && (chars[e].len == 2) == isDbl) ++e;
    const int n = static_cast<int>(e - k);
    std::string_view run =
        text.substr(chars[k].at, chars[e - 1].at + chars[e - 1].len - chars[k].at);
    double tc = a.pitch + a.pitchFraction / 100000.0;
    // A full-width character takes the pitch twice across a line, once down a column (as
    // the character method steps it).
    if (a.vertical)
      tc = -tc;
    else if (isDbl)
      tc *= 2;
    const int X = x + g.offsetX, T = g.pageHeight + g.offsetY;
    // The run's blanks, and the blank that used to follow every run, are not drawn.
    std::string show = ShowText(run, true, tc, h, a.vertical);
    if (k != 0) out += open;
    AppendReal(out, tc, 'f', 6);
    out += " Tc\r\n";
    if (!show.empty()) AppendPlaced(out, X, T - y - h + S, show);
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

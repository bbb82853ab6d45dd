// Fonts and page resources. Japanese text uses non-embedded Type0 fonts over CID-keyed
// TrueType descendants with the Shift-JIS encodings 90ms-RKSJ-H / -V, so the file carries the
// text as Shift-JIS bytes and the reader supplies the glyphs. Half-width text uses a TrueType
// font described in QZRPDFNT.INI, or a standard Type1 name when the file does not describe
// it. The eight horizontal fonts are written when the document opens; vertical, half-width
// and barcode-text fonts the first time a page needs them.
#include <algorithm>

#include "pdfwriter/pdf_writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/format.h"

namespace pdf {

using wc::Fmt;

namespace {

constexpr const char* kMetricsIni = "QZRPDFNT.INI";
constexpr const char* kStyleSuffix[4] = {"", ",Bold", ",Italic", ",BoldItalic"};
constexpr int kType0Flags[2][4] = {{7, 16391, 71, 16455}, {5, 16389, 69, 16453}};

int Face(int face) { return face == 1 ? 1 : 0; }  // other faces fall back to the first

const std::string& FaceName(int face) {
  const auto& names = Settings().fontName;
  size_t i = static_cast<size_t>(Face(face));
  static const std::string empty;
  return i < names.size() ? names[i] : names.empty() ? empty : names[0];
}

// Bytes that would end or corrupt a PDF name: white space, delimiters and the number sign.
bool NeedsEscape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '#':
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
      return true;
    default:
      return false;
  }
}

// A face name as one PDF name: double-byte characters as "#XX" of their lead byte and of a
// trail byte of 0x80 or above; anything that would break the name (a blank becomes "#20")
// is escaped the same way.
std::string NameText(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (plat::IsLeadByte(c) && i + 1 < name.size()) {
      out += Fmt("#%02X", c);
      unsigned char t = static_cast<unsigned char>(name[++i]);
      if (t >= 0x80 || NeedsEscape(t))
        out += Fmt("#%02X", t);
      else
        out += static_cast<char>(t);
    } else if (NeedsEscape(c)) {
      out += Fmt("#%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool HasDoubleByte(std::string_view s) {
  for (unsigned char c : s)
    if (plat::IsLeadByte(c)) return true;
  return false;
}

bool HasSingleByte(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (plat::IsLeadByte(static_cast<unsigned char>(s[i])))
      ++i;
    else
      return true;
  }
  return false;
}

// -1 a write failed, 0 QZRPDFNT.INI has no such font, 1 written.
int TrueType(int slot, const std::string& section) {
  PdfDocumentState& d = Doc();
  if (!plat::ProfileValue(kMetricsIni, section, "FirstChar")) return 0;
  auto num = [&](const char* key) {
    return plat::GetProfileInt(kMetricsIni, section.c_str(), key, 0);
  };
  auto text = [&](const std::string& key) {
    return plat::ProfileString(kMetricsIni, section, key, "");
  };
  std::string name = NameText(section);
  int n = PdfBeginObjects(2);
  std::string body = "/Type /Font\r\n/Subtype /TrueType\r\n";
  body += Fmt("/Name /%s\r\n/BaseFont /%s\r\n", name, name);
  body += Fmt("/FirstChar %d\r\n/LastChar %d\r\n", num("FirstChar"), num("LastChar"));
  int count = num("WidthCnt");
  if (count <= 0) {
    body += "/Widths [ ]\r\n";  // no widths given: an empty array rather than an open one
  } else {
    body += "/Widths [ ";
    for (int i = 1; i <= count; ++i)
      body += text("Width" + std::to_string(i)) + (i < count ? " \r\n" : " ]\r\n");
  }
  std::string encoding = text("Encoding");
  if (!encoding.empty()) body += Fmt("/Encoding /%s\r\n", NameText(encoding));
  body += Fmt("/FontDescriptor %d 0 R\r\n", n + 1);
  if (!PdfWriteObject(body, true)) return -1;

  std::string desc =
      Fmt("/Type /FontDescriptor\r\n/FontName /%s\r\n/Flags %d\r\n", name, num("Flags"));
  desc += Fmt("/FontBBox [ %s ]\r\n", text("FontBBox"));
  static const char* kKeys[] = {"MissingWidth", "StemV",    "StemH",   "ItalicAngle",
                                "CapHeight",    "XHeight",  "Ascent",  "Descent",
                                "Leading",      "MaxWidth", "AvgWidth"};
  for (const char* key : kKeys) desc += Fmt("/%s %d\r\n", key, num(key));
  if (!PdfWriteObject(desc, true)) return -1;
  if (slot >= 0)
    d.fonts.halfWidth[slot] = n;
  else
    d.fonts.barcode = n;
  return 1;
}

int WriteType1(const std::string& baseFont, const std::string& nameEntry) {
  std::string body = "/Type /Font\r\n/Subtype /Type1\r\n";
  body += Fmt("/Name /%s\r\n/BaseFont /%s\r\n", nameEntry, NameText(baseFont));
  return PdfWriteObject(body, true);
}

int WriteLatin(int style) {
  PdfDocumentState& d = Doc();
  const auto& names = Settings().hanFontName;
  std::string face = names.empty() ? "Courier" : names[0];
  int r = TrueType(style, face + kStyleSuffix[style]);
  if (r < 0) return 0;
  if (r > 0) return 1;
  bool times = plat::SjisEqualNoCase(face, "Times");
  static const char* kSuffix[4] = {"", "-Bold", "-Oblique", "-BoldOblique"};
  static const char* kTimes[4] = {"-Roman", "-Bold", "-Italic", "-BoldItalic"};
  std::string base = face + (times ? kTimes[style] : kSuffix[style]);
  int number = PdfBeginObjects(1);
  int nameNumber = Settings().forEnglish ? 1 + style : 9 + style;
  if (!WriteType1(base, Fmt("F%d", nameNumber))) return 0;
  d.fonts.halfWidth[style] = number;
  return 1;
}

}  // namespace

std::string PdfFontBaseName(int face, int kind) {
  std::string name;
  if (kind == -1) {
    // No barcode face configured: the first Japanese face, so the font still has a name.
    name = Settings().barFontName.empty() ? FaceName(0) : Settings().barFontName;
  } else {
    name = (kind == 1 ? "@" : "") + FaceName(face);
  }
  return NameText(name);
}

int PdfWriteType0Font(int face, int style, int kind) {
  PdfDocumentState& d = Doc();
  face = Face(face);
  style &= 3;
  if (kind == -1) {
    face = 0;
    style = 0;
  }
  std::string base = PdfFontBaseName(face, kind) + kStyleSuffix[style];
  int n = PdfBeginObjects(3);
  bool vertical = kind == 1 && Settings().newVerticalFont;
  std::string font = "/Type /Font\r\n/Subtype /Type0\r\n";
  font += Fmt("/Name /F%d\r\n/BaseFont /%s\r\n", d.fonts.type0Count + 1, base);
  font += Fmt("/DescendantFonts [%d 0 R]\r\n", n + 1);
  font += vertical ? "/Encoding /90ms-RKSJ-V\r\n" : "/Encoding /90ms-RKSJ-H\r\n";
  if (!PdfWriteObject(font, true)) return 0;
  ++d.fonts.type0Count;

  std::string cid = "/Type /Font\r\n/Subtype /CIDFontType2\r\n";
  cid += Fmt("/BaseFont /%s\r\n/WinCharSet 128\r\n/FontDescriptor %d 0 R\r\n", base, n + 2);
  cid +=
      "/CIDSystemInfo\r\n<<\r\n/Registry(Adobe)\r\n/Ordering(Japan1)\r\n/Supplement 2\r\n>>\r\n"
      "/DW 1000\r\n/W [\r\n231 389 500\r\n631 631 500\r\n]\r\n";
  if (!PdfWriteObject(cid, true)) return 0;

  int stem = style == 1 ? 159 : 91;
  std::string desc = Fmt("/Type /FontDescriptor\r\n/FontName /%s\r\n/Flags %d\r\n", base,
                         kType0Flags[face][style]);
  desc += "/FontBBox [ -250 -136 600 864 ]\r\n/MissingWidth 500\r\n";
  desc += Fmt("/StemV %d\r\n/StemH %d\r\n/ItalicAngle %d\r\n", stem, stem, style >= 2 ? -11 : 0);
  desc +=
      "/CapHeight 864\r\n/XHeight 604\r\n/Ascent 864\r\n/Descent -136\r\n/Leading 0\r\n"
      "/MaxWidth 1000\r\n/AvgWidth 500\r\n";
  if (!PdfWriteObject(desc, true)) return 0;

  int index = face * 4 + style;
  if (kind == 0) d.fonts.horizontal[index] = n;
  if (kind == 1) d.fonts.vertical[index] = n;
  if (kind == -1) d.fonts.barcode = n;
  return 1;
}

int PdfWriteDefaultFonts() {
  if (Settings().forEnglish) return 1;
  for (int face = 0; face < 2; ++face)
    for (int style = 0; style < 4; ++style)
      if (!PdfWriteType0Font(face, style, 0)) return 0;
  return 1;
}

int PdfWriteFieldFonts(const bool needed[8]) {
  PdfDocumentState& d = Doc();
  for (int i = 0; i < 8; ++i)
    if (needed[i] && !d.fonts.vertical[i] && !PdfWriteType0Font(i / 4, i % 4, 1)) return 0;
  return 1;
}

int PdfWriteLatinFonts(const bool needed[4]) {
  PdfDocumentState& d = Doc();
  for (int style = 0; style < 4; ++style)
    if (needed[style] && !d.fonts.halfWidth[style] && !WriteLatin(style)) return 0;
  return 1;
}

int PdfWriteTrueTypeFont(int slot, int bold, int italic) {
  std::string section;
  if (slot >= 0) {
    const auto& names = Settings().hanFontName;
    section = (names.empty() ? std::string() : names[0]) +
              kStyleSuffix[(bold ? 1 : 0) + (italic ? 2 : 0)];
  } else {
    section = Settings().barFontName;
  }
  return TrueType(slot >= 0 ? (slot & 3) : -1, section) > 0 ? 1 : 0;
}

int PdfWriteBarcodeFont(int barcodeTextFields) {
  PdfDocumentState& d = Doc();
  d.fonts.barcodeText = barcodeTextFields;
  if (barcodeTextFields <= 0 || d.fonts.barcode) return 1;
  const std::string& bar = Settings().barFontName;
  if (HasDoubleByte(bar) || !HasSingleByte(bar)) return PdfWriteType0Font(0, 0, -1);
  const auto& han = Settings().hanFontName;
  if (!han.empty() && plat::SjisEqualNoCase(bar, han[0])) {
    // The same face as the half-width text: share its style-0 object, writing it when this
    // page is the first to need it.
    if (!d.fonts.halfWidth[0] && !WriteLatin(0)) return 0;
    d.fonts.barcode = d.fonts.halfWidth[0];
    return 1;
  }
  int r = TrueType(-1, bar);
  if (r < 0) return 0;
  if (r > 0) return 1;
  int number = PdfBeginObjects(1);
  if (!WriteType1(bar, NameText(bar))) return 0;
  d.fonts.barcode = number;
  return 1;
}

void PdfAssignFontResources() {
  PdfFontTables& f = Doc().fonts;
  int next = Settings().forEnglish ? 1 : 9;
  for (int i = 0; i < 8; ++i) f.verticalRes[i] = f.vertical[i] ? next++ : 0;
  for (int i = 0; i < 4; ++i) f.halfWidthRes[i] = f.halfWidth[i] ? next++ : 0;
  f.barcodeRes = (f.barcode && f.barcodeText > 0) ? next++ : 0;
}

int PdfWriteResources(int patternCount, int imageCount) {
  PdfDocumentState& d = Doc();
  PdfFontTables& f = d.fonts;
  PdfAssignFontResources();
  bool images = imageCount > 0 || !d.gaijiPage.empty();
  std::string body;
  body.reserve(256);
  body = images ? "/ProcSet [/PDF /Text /ImageB]\r\n" : "/ProcSet [/PDF /Text]\r\n";
  body += "/Font << ";
  // "/F<resource> <object> 0 R " for each font of the page.
  auto font = [&body](int resource, int object) {
    body += "/F";
    wc::AppendInt(body, resource);
    body += ' ';
    wc::AppendInt(body, object);
    body += " 0 R ";
  };
  if (!Settings().forEnglish)
    for (int i = 0; i < 8; ++i) font(i + 1, f.horizontal[i]);
  for (int i = 0; i < 8; ++i)
    if (f.verticalRes[i]) font(f.verticalRes[i], f.vertical[i]);
  for (int i = 0; i < 4; ++i)
    if (f.halfWidthRes[i]) font(f.halfWidthRes[i], f.halfWidth[i]);
  if (f.barcodeRes) font(f.barcodeRes, f.barcode);
  body += ">>\r\n";
  if (patternCount > 0) {
    body += "/Pattern << ";
    for (int p = 1; p <= 12; ++p)
      if (d.patternUsed[p] && d.patternObjects[p])
        body += Fmt("/P%d %d 0 R ", p, d.patternObjects[p]);
    body += ">>\r\n/ColorSpace << /CS1 [/Pattern /DeviceGray] >>\r\n";
  }
  if (images) {
    body += "/XObject <<";
    for (const auto& im : d.pageImages) body += Fmt(" /im%d %d 0 R", im.image, im.object);
    // A character drawn twice is named once: a repeated key would make the dictionary
    // ambiguous.
    std::vector<int> named;
    for (const auto& g : d.gaijiPage) {
      if (std::find(named.begin(), named.end(), g.image) != named.end()) continue;
      named.push_back(g.image);
      body += Fmt(" /gai%d %d 0 R", g.image, g.object);
    }
    body += " >>\r\n";
  }
  return PdfWriteObject(body, true);
}

int PdfFontResourceNumber(int face, int vertical, int bold, int italic, int halfWidth) {
  const PdfFontTables& f = Doc().fonts;
  face = Face(face);
  int b = bold ? 1 : 0, i = italic ? 1 : 0;
  int style = b + 2 * i;
  // A font the page's scan did not write has no number of its own; the horizontal font of
  // the same face and style stands in rather than naming a resource that does not exist.
  if (halfWidth && f.halfWidthRes[style]) return f.halfWidthRes[style];
  if (vertical && f.verticalRes[face * 4 + style]) return f.verticalRes[face * 4 + style];
  // Without the Japanese fonts F1 to F8 would name whatever font the page lists there, or
  // none: the half-width font of the text's style (the page scan wrote it) draws it instead.
  if (Settings().forEnglish && f.halfWidthRes[style]) return f.halfWidthRes[style];
  return face * 4 + 2 * i + b + 1;
}

}  // namespace pdf

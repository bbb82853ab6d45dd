// Every text of a page in one core, PutPsText: characters placed one by one at the engine's
// pitch (whole units plus 1/100000 fractions), the font and its matrix (bold width, italic
// slant, rotation), half-width text in its own font with metrics from QZRPSAFM.DAT, the
// string escapes of HanCodeType, reversed, outlined and shadowed text, and the second pass
// that draws user-defined characters as pictures. The callers: fields, multi-line fields,
// page texts and form texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/writer.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "ps_state.h"
#include "writercommon/char_pitch.h"

namespace ps {
namespace {

// Turns each text of a page into show lines, with PutPsText doing the work for every caller. The
// entry points measure a row's character cell, ask the engine for the pitch, put both into a
// PsTextRun and hand it over. Characters that IsGaijiCode names are passed over in the first pass
// and drawn in a second one walking the same positions: fields run both passes back to back, while
// page and form texts leave the second to PutIbmExtTexts. PsState().textCache remembers the
// colour, font and matrix last written, so a run writes only what changed. That is why the cache
// is reset before page or form texts start.
constexpr const char* kIni = "QZREPORT.INI";
constexpr size_t kFieldCopy = 511;   // a field text is cut to this (a character boundary)
constexpr size_t kMFieldCopy = 255;  // a multi-line field line
constexpr int kMaxRun = 1 << 28;     // a running text position (see the advance below)

bool Kana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
// Tab and half-width kana pass as printable. 0x7F, 0x80 and 0xA0 do not, nor does a lead byte left
// at the end of a text without its second byte.
bool ValidSingle(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == 0x09 || Kana(c); }

std::string CutAtChar(const std::string& text, size_t max) {
  return text.substr(0, plat::SjisCutLength(text, max));
}

// The text output's two settings are the production printer's in xeroxout, [PostScript]'s in
// psout; read once per library life.
const char* TextSettingsSection() { return DeviceOptions() ? "PostScript" : "XEROX DP300"; }

// A negative value means not read yet. Only the word False, in any case, turns the filter off; a
// missing or misspelt setting leaves it on.
int ReadIgnoreCtrlCode() {
  PsWriterState& s = PsState();
  if (s.ignoreCtrlCode < 0) {
    char buf[64] = {};
    plat::GetProfileStr(kIni, TextSettingsSection(), "IgnoreCtrlCode", "True", buf, sizeof buf);
    s.ignoreCtrlCode = plat::SjisEqualNoCase(buf, "False") ? 0 : 1;
  }
  return s.ignoreCtrlCode;
}

int ReadUseIbmExt() {
  PsWriterState& s = PsState();
  if (s.useIbmExt < 0)
    s.useIbmExt = plat::GetProfileInt(kIni, TextSettingsSection(), "UseIbmExt", 0);
  return s.useIbmExt;
}

// Which user-defined characters the second pass draws.
bool DrawnInGaijiPass(int code) {
  if (code >= 0xF040 && code <= 0xF9FF) return true;
  if (PsState().settings.GaijiMode == kGaijiOutline) return IsGaijiCode(code);
  return IsGaijiCode(code) && ReadUseIbmExt() != 0;
}

// An angle other than the three quarter turns counts as upright, so the switches on the result can
// treat 0 as their default case.
int NormRotation(int r) { return r == 90 || r == 180 || r == 270 ? r : 0; }

struct Point {
  int x, y;
};

// The engine point a character is shown at (the table of the text rules).
Point CharPoint(bool dbcs, bool halfFont, bool vertical, int rot, int x, int y, int xv, int W,
                int H, int a) {
  // Two-byte characters. Upright in horizontal writing, the point lies an eighth of the height
  // above the cell's bottom: y 100 and H 40 give 135. In vertical writing it is the middle of the
  // cell's top edge, so W 40 gives x + 20 and y unchanged.
  if (dbcs) {
    if (!vertical) {
      switch (rot) {
        case 90:
          return {x + W - W / 8, y + H};
        case 180:
          return {x + W, y + H / 8};
        case 270:
          return {x + W / 8, y};
        default:
          return {x, y + H - H / 8};
      }
    }
    switch (rot) {
      case 90:
        return {x, y + H - H / 2};
      case 180:
        return {x + W / 2, y + H};
      case 270:
        return {x + W, y + H - H / 2};
      default:
        return {x + W / 2, y};
    }
  }
  // Characters in the half-width font. Only the upright case adds a, the shift that
  // GetAfmCharOffset takes from the font's metrics.
  if (halfFont) {
    switch (rot) {
      case 90:
        return {xv + W / 2, y + H};
      case 180:
        return {xv + W / 2, y + H / 8};
      case 270:
        return {xv, y};
      default:
        return {xv + a, y + H - H / 8};
    }
  }
  // Single-byte characters shown in the full-width font: first for horizontal writing, then, in
  // the switch below, for vertical writing.
  if (!vertical) {
    switch (rot) {
      case 90:
        return {x + W / 2, y + H};
      case 180:
        return {x + W / 2, y + H / 8};
      case 270:
        return {x + W / 8, y};
      default:
        return {x, y + H - H / 8};
    }
  }
  switch (rot) {
    case 90:
      return {xv, y + W / 2};
    case 180:
      return {xv + W / 4, y + H - H / 8};
    case 270:
      return {xv + W / 2, y + W / 2};
    default:
      return {xv + W / 4, y};
  }
}

void SetFont(const std::string& matrix, const std::string& font) {
  PutPsLine(matrix + "/" + font + " MF");
}

}  // namespace

// Takes a Shift-JIS code with the lead byte high. The tests look at whole ranges and do not check
// that the second byte is a legal one.
bool IsGaijiCode(int code) {
  return (code >= 0xF040 && code <= 0xF9FF) || (code >= 0xFA00 && code <= 0xFCFF) ||
         (code >= 0xED00 && code <= 0xEFFF);
}

namespace {
// EscapePsString's bytes appended to out.
void AppendPsEscaped(std::string& out, std::string_view text, int hanCodeType) {
  // Two-byte characters become two octal escapes whatever hanCodeType is. This matters because a
  // second byte may be 0x5C, which a PostScript string would otherwise read as a backslash.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      wc::AppendOctal(out, c);
      wc::AppendOctal(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
      continue;
    }
    // Type 1 replaces single-byte characters with two-byte half-width codes: A (0x41) becomes
    // 0x8540 + 0x20 = 0x8560. The two quote marks become the one-byte codes 1 and 2, and 0xB0
    // shares 0x854C with the minus sign.
    if (hanCodeType == 1) {
      int code = -1;
      if (c == ' ')
        code = 0x8640;
      else if (c == '"')
        code = 0x01;
      else if (c == '\'')
        code = 0x02;
      else if (c >= 0x21 && c <= 0x5F)
        code = 0x8540 + (c - 0x21);
      else if (c >= 0x60 && c <= 0x7E)
        code = 0x8580 + (c - 0x60);
      else if (c == 0x7F)
        code = 0x859F;
      else if (c >= 0xA1 && c <= 0xAF)
        code = 0x859F + (c - 0xA1);
      else if (c == 0xB0)
        code = 0x854C;
      else if (c >= 0xB1 && c <= 0xDF)
        code = 0x85AF + (c - 0xB1);
      // A tab passes PutPsText's control filter but ends here with nothing written; its advance is
      // still made.
      if (code < 0) continue;  // no half-width code: left out
      if (code < 0x100) {
        wc::AppendOctal(out, static_cast<unsigned char>(code));
        continue;
      }
      int hi = code >> 8, lo = code & 0xFF;
      wc::AppendOctal(out, static_cast<unsigned char>(hi));
      // A low byte under 0x80 lies between 0x40 and 0x7E, where the backslash is the only
      // character special to a string. The equals sign meets this case: 0x8540 + 0x1C ends in
      // 0x5C, so the backslash is doubled.
      if (lo >= 0x80) {
        wc::AppendOctal(out, static_cast<unsigned char>(lo));
      } else {
        out.push_back(static_cast<char>(lo));
        if (lo == '\\') out.push_back('\\');
      }
    } else if (hanCodeType == 2) {
      // Type 2 keeps the character's own code. The range 0x21 to 0x2F includes both parentheses,
      // which could end or unbalance the string if written plainly.
      if ((c >= 0x21 && c <= 0x2F) || c == '\\' || c == '<' || c == '>') {
        wc::AppendOctal(out, c);
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
  }
}
}  // namespace

std::string EscapePsString(std::string_view text, int hanCodeType) {
  std::string out;
  AppendPsEscaped(out, text, hanCodeType);
  return out;
}

std::string SelectPsFont(int fontNumber, bool vertical, bool halfWidthFont) {
  PsWriterState& s = PsState();
  // Tested before the half-width choice, so a run with font number -1 gets the bar font even when
  // it asks for half-width text, and no metrics are loaded for it.
  if (fontNumber == -1) return s.settings.BarFontName;
  if (halfWidthFont) {
    // Choosing the half-width font is what loads its metrics. The flag is set even when the table
    // comes back empty, so a missing file is not searched for again at each font change.
    if (!s.hanMetricsLoaded) {
      s.hanMetrics = LoadAfmFile(s.settings.HanFontName[0]);
      s.hanMetricsLoaded = true;
    }
    return s.settings.HanFontName[0];
  }
  if (fontNumber < 0 || fontNumber > 4) fontNumber = 0;
  std::string name = s.settings.FontName[fontNumber];
  char dir = vertical ? 'V' : 'H';
  size_t n = name.size();
  // The writing direction is part of the font name, either as its ending or between two hyphens:
  // for vertical text Name-H becomes Name-V, and Name-H-Rest becomes Name-V-Rest. A name with
  // neither form is returned unchanged.
  if (n >= 2 && name[n - 2] == '-' &&
      (name[n - 1] == 'V' || name[n - 1] == 'v' || name[n - 1] == 'H' || name[n - 1] == 'h')) {
    name[n - 1] = dir;
    return name;
  }
  size_t at = name.find("-V-");
  if (at == std::string::npos) at = name.find("-H-");
  if (at != std::string::npos) name[at + 1] = dir;
  return name;
}

// Returns the six-number matrix as text, for bold runs preceded by a line that sets blw. The pair
// must stay in this order, since SetFont appends the font name directly after the matrix.
std::string MakeFontMatrix(int w, int h, int rotation, bool bold, bool italic) {
  PsWriterState& s = PsState();
  std::string out;
  if (bold) {
    // The stroke is a sixtieth of the larger side and at least 1: 300 gives 5, and 40 would give 0
    // and is raised to 1.
    int blw = (w > h ? w : h) / 60;
    out += Fmt("blw %d def\r\n", blw < 1 ? 1 : blw);
  }
  switch (NormRotation(rotation)) {
    case 90:
      out += Fmt("[0 %d -%d 0 0 0]", w, h);
      break;
    case 180:
      out += Fmt("[-%d 0 0 -%d 0 0]", w, h);
      break;
    case 270:
      out += Fmt("[0 -%d %d 0 0 0]", w, h);
      break;
    default: {
      // Italic affects upright text only; the turned matrices above have no slant. The sine is
      // kept in the writer state and worked out again only when the ItalicAngle setting changes.
      // At 20 degrees a width of 100 gives a slant of 34.
      int slant = 0;
      if (italic) {
        if (s.italicSineAngle != s.settings.ItalicAngle) {
          s.italicSine = std::sin(s.settings.ItalicAngle * 3.1415926535 / 180);
          s.italicSineAngle = s.settings.ItalicAngle;
        }
        slant = static_cast<int>(w * s.italicSine);
      }
      out += Fmt("[%d 0 %d %d 0 0]", w, slant, h);
    }
  }
  return out;
}

int GetAfmCharOffset(const PsAfmTable& metrics, int code, int size) {
  // An empty table, as LoadAfmFile returns on failure, gives no shift, so text is still placed
  // without the metrics file.
  if (metrics.size() != 256 || code < 0 || code > 255) return 0;
  const PsAfmEntry& e = metrics[code];
  if (e.width == 0 || e.present == 0) return 0;
  // Centres the glyph in a half-width cell of 500 thousandths, less half its bearing. Width 300
  // and bearing 40 give 100 - 20 = 80, which at size 50 is a shift of 4 dots. The product is taken
  // in 64 bits so that a large size cannot overflow.
  int t = (500 - e.width) / 2, b = e.bearing / 2;
  return static_cast<int>(static_cast<long long>(t - b) * size / 1000);
}

PsAfmTable LoadAfmFile(const std::string& fontName) {
  // In viewer mode the viewer's folder holds it, as it holds the settings.
  std::string path = plat::RedirectedOpenPath(plat::JoinPath(plat::HomeDir(), "QZRPSAFM.DAT"));
  std::string local = engine::LocalFilePath(path.c_str());
  FILE* f = plat::OpenRegularStream(local.c_str());
  if (!f) return {};
  // The file's numbers are little-endian and signed, and are put together byte by byte so that the
  // host's byte order does not matter.
  auto u16 = [](const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); };
  uint8_t head[4];
  PsAfmTable out;
  if (fread(head, 1, 4, f) == 4) {
    int32_t n = static_cast<int32_t>(head[0] | (head[1] << 8) | (head[2] << 16) |
                                     (static_cast<uint32_t>(head[3]) << 24));
    // A count read from the file is only a promise: reading stops at its real end.
    for (int32_t i = 0; i < n; ++i) {
      // A record is a 256-byte name and a table of 256 entries of 8 bytes, 2304 bytes in all. The
      // extra zero byte here ends a name that fills its whole field.
      char name[257] = {};
      if (fseek(f, 4L + 2304L * i, SEEK_SET) != 0 || fread(name, 1, 256, f) != 256) break;
      if (!plat::SjisEqualNoCase(name, fontName)) continue;
      uint8_t table[2048];
      // The result is sized only after the whole table has been read, so a caller gets either 256
      // entries or none.
      if (fread(table, 1, sizeof table, f) != sizeof table) break;
      out.resize(256);
      for (int c = 0; c < 256; ++c) {
        out[c].bearing = u16(table + 8 * c);
        out[c].width = u16(table + 8 * c + 4);
        out[c].present = u16(table + 8 * c + 6);
      }
      break;
    }
  }
  fclose(f);
  return out;
}

// The flags are cleared along with the tables; otherwise SelectPsFont would take the emptied table
// for a loaded one and not read the file again.
void FreeFontMetrics() {
  PsWriterState& s = PsState();
  s.hanMetrics.clear();
  s.barMetrics.clear();
  s.hanMetricsLoaded = s.barMetricsLoaded = false;
}

int PutPsText(const PsTextRun& run) {
  PsWriterState& s = PsState();
  const PsPage& pg = s.page;
  PsTextCache& cache = s.textCache;
  std::string text = run.text;
  // Replacing with a space, not deleting, keeps the number of characters and so the positions of
  // those that follow. Two-byte characters are stepped over whole, so their second bytes are not
  // tested as characters.
  if (ReadIgnoreCtrlCode()) {
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (plat::IsLeadByte(c) && i + 1 < text.size()) {
        ++i;
        continue;
      }
      if (!ValidSingle(c)) text[i] = ' ';
    }
  }
  int singles = 0, doubles = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      ++doubles;
      ++i;
    } else {
      ++singles;
    }
  }
  // In half mode the font can change within a run: kana and two-byte characters use the full-width
  // font, other single bytes the half-width one. A text with no single bytes stays out of this
  // mode.
  const bool halfMode = singles > 0 && run.halfWidthFont;
  const char* op = run.outline ? "OUT" : run.bold ? "MSB" : "MS";
  const int rot = NormRotation(run.rotation);
  const int W = run.fullWidth, H = run.height;
  const bool side = rot == 90 || rot == 270;
  const std::string zenFont = SelectPsFont(run.fontNumber, run.vertical, false);

  auto zenMatrix = [&](bool kana) {
    // On its side, a single-byte character in the full-width font needs a matrix twice as long and
    // half as wide: with W and H both 40 it is 80 by 20 instead of 40 by 40, before scaling to
    // device dots.
    if (side)
      return kana ? MakeFontMatrix(pg.ScaleDots(2 * H), pg.ScaleDots(W / 2), rot, run.bold,
                                   run.italic)
                  : MakeFontMatrix(pg.ScaleDots(H), pg.ScaleDots(W), rot, run.bold, run.italic);
    return MakeFontMatrix(pg.ScaleDots(W), pg.ScaleDots(H), rot, run.bold, run.italic);
  };
  auto setZen = [&](bool kana) {
    SetFont(zenMatrix(kana), zenFont);
    // At most one of the two flags is set. Both false means that the half-width font is current or
    // that the font has to be chosen again.
    cache.zenFont = !kana;
    cache.kanaFont = kana;
  };
  auto setHan = [&]() {
    std::string m =
        side ? MakeFontMatrix(pg.ScaleDots(2 * H), pg.ScaleDots(W / 2), rot, run.bold, run.italic)
             : MakeFontMatrix(pg.ScaleDots(W), pg.ScaleDots(H), rot, run.bold, run.italic);
    SetFont(m, SelectPsFont(run.fontNumber, run.vertical, true));
    cache.zenFont = cache.kanaFont = false;
  };

  if (!run.gaijiPass) {
    // An outlined run ignores reverse. A reversed run is written in white and ignores its own
    // colour.
    int rev = run.reverse && !run.outline ? 1 : 0;
    if (!rev && !run.colour.empty()) {
      // Colour mode: the text's own colour; the next grey text sets its grey again.
      if (cache.colour != run.colour) PutPsLine(run.colour + " r");
      cache.colour = run.colour;
      cache.reverse = -1;
    } else if (rev != cache.reverse) {
      PutPsLine(rev ? "1 g" : "0 g");
      cache.reverse = rev;
      cache.colour.clear();
    }
    bool differs =
        cache.fullWidth != W || cache.height != H || cache.fontNumber != run.fontNumber ||
        cache.outline != run.outline || cache.bold != run.bold || cache.italic != run.italic ||
        cache.vertical != run.vertical || cache.halfMode != halfMode || cache.rotation != rot;
    if (differs && !side && !text.empty()) {
      unsigned char c0 = static_cast<unsigned char>(text[0]);
      bool firstDbcs = plat::IsLeadByte(c0) && text.size() > 1;
      if (firstDbcs)
        setZen(false);
      else if (halfMode && Kana(c0))
        setZen(true);
      else if (halfMode)
        setHan();
      else
        setZen(false);
    }
    // On its side, the matrix depends on each character, so none is chosen for the run as a whole.
    // With both flags cleared, the first two-byte character in the loop below sets its own.
    if (differs && side) cache.zenFont = cache.kanaFont = false;
    cache.fullWidth = W, cache.height = H, cache.fontNumber = run.fontNumber;
    cache.outline = run.outline, cache.bold = run.bold, cache.italic = run.italic;
    cache.vertical = run.vertical, cache.halfMode = halfMode, cache.rotation = rot;
  }
  int shadowN = 0;
  // A percentage of the larger side, rounded down: 50 dots at 10 percent give 5 steps, while 9
  // dots give 0 and the text is then shown without a shadow.
  if (run.shadow) shadowN = (W > H ? W : H) * s.settings.ShadowWidth / 100;

  int x = run.x, y = run.y;
  long long f = 0;
  bool prevDbcs = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool dbcs = plat::IsLeadByte(c) && i + 1 < text.size();
    size_t len = dbcs ? 2 : 1;
    int code = dbcs ? (c << 8) | static_cast<unsigned char>(text[i + 1]) : c;
    bool last = i + len >= text.size();
    bool gaiji = dbcs && IsGaijiCode(code);
    if (gaiji) {
      // The picture routines get a position with the origin added and the height turned to count
      // upwards from the page's bottom, unlike the engine's y. The advance below is made whether
      // or not anything is drawn, which keeps both passes in step.
      if (run.gaijiPass && DrawnInGaijiPass(code))
        (s.settings.GaijiMode == kGaijiOutline ? PutGaijiOutline : PutGaijiBitmap)(
            x + pg.originX, pg.pageHeight + pg.originY - y, H, W, code, run.fontNumber, run.bold,
            run.colour, run.reverse && !run.outline);
    } else if (!run.gaijiPass) {
      bool halfChar = !dbcs && halfMode && !Kana(c);
      if (dbcs) {
        if ((halfMode && !cache.zenFont && !cache.kanaFont) ||
            (!halfMode && side && !cache.zenFont))
          setZen(false);
      } else if (halfMode && Kana(c)) {
        if (!cache.zenFont && !cache.kanaFont) setZen(true);
      } else if (halfMode) {
        // Font lines are written only on a change, so a row of Latin letters in half mode sets the
        // half-width font once.
        if (cache.zenFont || cache.kanaFont) setHan();
      } else if (side && (prevDbcs || (!cache.zenFont && !cache.kanaFont))) {
        setZen(true);
      }
      // Single bytes in vertical writing move right by a quarter of the half width, 5 dots for 20,
      // but only when the text also holds a two-byte character.
      int xv = !dbcs && run.vertical && doubles > 0 ? x + run.halfWidth / 4 : x;
      int a = 0;
      if (halfChar && rot == 0) a = GetAfmCharOffset(s.hanMetrics, c, W);
      Point p = CharPoint(dbcs, halfChar, run.vertical, rot, x, y, xv, W, H, a);
      // "(<escaped>)x y op", written by hand: one per character of every text.
      std::string show = "(";
      // The half-width font takes the characters' own codes, hence type 2 here; the full-width
      // font follows the HanCodeType setting.
      AppendPsEscaped(show, std::string_view(text).substr(i, len),
                      halfChar ? 2 : s.settings.HanCodeType);
      show += ')';
      wc::AppendInt(show, pg.X(p.x));
      show += ' ';
      wc::AppendInt(show, pg.Y(p.y));
      show += ' ';
      show += op;
      // No shadow width, no shadow: drawn only in white over its own place, the text would
      // leave nothing on the paper.
      if (run.shadow && shadowN > 0) {
        // The show is stored as a procedure and repeated shadowN times, shifted after each copy,
        // then drawn once more on top: in white for plain text, as it is for outlined text. The
        // closing gr undoes the shifts and the white, so the cached colour stays true.
        PutPsLine("gs /spro {" + show + "} def\r\n" +
                  Fmt("1 1 %d {spro -1 1 tr} for\r\n", shadowN) +
                  (run.outline ? "spro gr" : "1 g spro gr"));
      } else {
        PutPsLine(show);
      }
    }
    prevDbcs = dbcs;
    if (!last) {
      if (dbcs && !run.vertical) {
        // In horizontal writing a two-byte character stands for two half-width ones and takes the
        // pitch twice, unless pitchOnce is set.
        if (run.pitchOnce) {
          f += run.pitchFraction;
          x += run.pitch;
        } else {
          f += 2LL * run.pitchFraction;
          x += 2 * run.pitch;
        }
        x += W;
        // Whole dots are carried out of the fraction. With a pitch fraction of 60000, the doubled
        // 120000 adds one dot and leaves 20000 for the next character. Two can be due at once,
        // because the doubled fraction may pass 200000 together with the remainder.
        if (f > 199999) {
          x += 2;
          f -= 200000;
        } else if (f > 99999) {
          x += 1;
          f -= 100000;
        }
      } else if (dbcs) {
        f += run.pitchFraction;
        y += run.pitch + H;
        if (f >= 200000) {
          y += 2;
          f -= 200000;
        } else if (f >= 100000) {
          y += 1;
          f -= 100000;
        }
      } else {
        f += run.pitchFraction;
        if (run.vertical)
          y += run.pitch + H;
        else
          x += run.halfWidth + run.pitch;
        if (f >= 100000) {
          (run.vertical ? y : x) += 1;
          f -= 100000;
        }
      }
      // The advances of many magnified characters add up past any int: one step is far
      // below 2^28 dots, and a position kept within 2^28 is already off any page.
      x = std::clamp(x, -kMaxRun, kMaxRun);
      y = std::clamp(y, -kMaxRun, kMaxRun);
    }
    i += len;
  }
  // A side-turned run may end with the single-byte matrix in force. Spoiling the cached number
  // makes a following run with a font number of 0 to 4 count as different, even if all its
  // attributes are the same.
  if (side && singles > 0 && !run.gaijiPass) cache.fontNumber = -1;
  return 1;
}

namespace {

// Copies what the record types share. Position, pitch, text, colour, pitchOnce and gaijiPass are
// left for the caller to fill in.
template <typename R>
PsTextRun RunOf(const R& r, const wc::CharCell& cell) {
  PsTextRun run;
  run.halfWidth = cell.halfWidth;
  run.fullWidth = cell.fullWidth;
  run.height = cell.height;
  run.vertical = r.Direction != 0;
  run.rotation = r.Rotation;
  run.reverse = r.Meido != 0;
  run.fontNumber = r.ZenFont;
  run.outline = r.OutLine != 0;
  run.bold = r.Bold != 0;
  run.italic = r.Italic != 0;
  run.shadow = r.Shadow != 0;
  run.halfWidthFont = r.HanFont != 0;
  return run;
}

template <typename R>
wc::CharCell CellOf(const R& r) {
  // The cell is measured along the line of writing, so the start passed with EndPos is Y for
  // vertical text and X for horizontal.
  bool vertical = r.Direction != 0;
  return wc::CalcCharPitch(r.Size, r.YokoBaiNum, r.YokoBaiDen, r.TateBaiNum, r.TateBaiDen, vertical,
                           vertical ? r.Y : r.X, r.EndPos);
}

bool HasGaiji(const char* text, size_t room) {
  size_t n = strnlen(text, room);
  // Stepping over the second byte keeps it from being taken for the lead byte of a character that
  // is not there.
  for (size_t i = 0; i + 1 < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!plat::IsLeadByte(c)) continue;
    if (IsGaijiCode((c << 8) | static_cast<unsigned char>(text[i + 1]))) return true;
    ++i;
  }
  return false;
}

template <typename T>
void TextsOf(const engine::Table<T>& table, bool isFText, bool gaijiOnly) {
  for (int i = 0; table.rec && i < table.count; ++i) {
    const T& t = table.rec[i];
    // The part mask is tested only for record types that have one; the other table is compiled
    // without this check. ColourKey below is handled in the same way.
    if constexpr (requires { t.Tsuzuri; }) {
      if (!t.Printable || !engine::PartMaskPrints(t.Tsuzuri, sizeof t.Tsuzuri)) continue;
    }
    std::string text(t.Text, strnlen(t.Text, sizeof t.Text));
    if (text.empty()) continue;
    // The second pass over a page repeats every text's placement, so texts that have nothing for
    // it are dropped before the pitch is worked out.
    if (gaijiOnly && !HasGaiji(t.Text, sizeof t.Text)) continue;
    wc::CharCell cell = CellOf(t);
    int p1 = 0, p2 = 0;
    engine::GetTextMojikanPitch(isFText, i, text.c_str(), cell.extent, cell.halfWidth,
                                cell.fullWidth, cell.height, &p1, &p2);
    PsTextRun run = RunOf(t, cell);
    run.x = t.X;
    run.y = t.Y;
    run.pitch = p1;
    run.pitchFraction = p2;
    run.text = text;
    run.gaijiPass = gaijiOnly;
    if constexpr (requires { t.ColourKey; }) run.colour = ColourOfRow(t.ColourKey);
    PutPsText(run);
  }
}

}  // namespace

// Repeat 0 is the field's own place; later repeats move along RepeatDir. A field or slot out of
// range, or a slot with no text, prints nothing.
void D_FieldSubPS(int field, int slot, int repeat) {
  engine::EngineState& st = engine::State();
  const auto& fields = engine::Tables().field;
  if (field < 0 || field >= fields.count || !fields.rec || !st.pFieldBuff || slot < 0 ||
      slot >= st.slot_total || !st.pFieldBuff[slot] || !st.pFieldBuff[slot]->str)
    return;
  const engine::FieldRecord& r = fields.rec[field];
  std::string text = CutAtChar(st.pFieldBuff[slot]->str, kFieldCopy);
  wc::CharCell cell = CellOf(r);
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, cell.extent, cell.halfWidth,
                               cell.fullWidth, cell.height, &p1, &p2, &ox, &oy);
  // The form's field offset (its AdjtF line) moves every field, as in the PDF writer.
  const engine::EngineTables& t = engine::Tables();
  int x = r.X + t.adjust_x + ox, y = r.Y + t.adjust_y + oy;
  if (repeat > 0) {
    int off = repeat * r.RepeatPitch + engine::ScaleByFieldRatio(r, repeat);
    (r.RepeatDir ? y : x) += off;
  }
  engine::MaskFieldText(r, &text, cell.halfWidth, cell.fullWidth, p1, p2);
  PsTextRun run = RunOf(r, cell);
  run.x = x;
  run.y = y;
  run.pitch = p1;
  run.pitchFraction = p2;
  // The text went by pointer through the pitch and mask calls and may have changed length, so the
  // limit is applied again.
  run.text = CutAtChar(text, kFieldCopy);
  run.pitchOnce = r.Hensyu == 4;
  run.colour = ColourOfRow(r.ColourKey);
  PutPsText(run);
  run.gaijiPass = true;
  PutPsText(run);
}

void D_MFieldSubPS(int mfield, int buffer, int repeat) {
  engine::EngineState& st = engine::State();
  const auto& mf = engine::Tables().mfield;
  if (mfield < 0 || mfield >= mf.count || !mf.rec || !st.mfield_buffers || buffer < 0 ||
      buffer >= st.mfield_total || !st.mfield_buffers[buffer].str)
    return;
  const engine::MFieldRecord& r = mf.rec[mfield];
  std::string all = st.mfield_buffers[buffer].str;
  wc::CharCell cell = CellOf(r);
  bool vertical = r.Direction != 0;
  const engine::EngineTables& t = engine::Tables();
  int x = r.X + t.adjust_x, y = r.Y + t.adjust_y;
  if (repeat > 0) (r.RepeatDir ? y : x) += repeat * r.RepeatPitch;
  size_t from = 0;
  // Allowing from to equal the size lets a text that ends in a line feed finish with one empty
  // row. The loop leaves when no further line feed is found.
  for (int row = 0; from <= all.size(); ++row) {
    size_t nl = all.find('\n', from);
    std::string text = all.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    text = CutAtChar(text, kMFieldCopy);
    int p1 = 0, p2 = 0, ox = 0, oy = 0;
    engine::GetFieldMojikanPitch(true, mfield, buffer, &text, cell.extent, cell.halfWidth,
                                 cell.fullWidth, cell.height, &p1, &p2, &ox, &oy);
    PsTextRun run = RunOf(r, cell);
    // Rows of vertical text run leftwards by the full width, those of horizontal text downwards by
    // the height: row 2 at height 40 starts 80 dots lower. Empty lines print nothing but still use
    // up their row number.
    run.x = (vertical ? x - row * cell.fullWidth : x) + ox;
    run.y = (vertical ? y : y + row * cell.height) + oy;
    run.pitch = p1;
    run.pitchFraction = p2;
    run.text = text;
    run.pitchOnce = r.Hensyu == 4;
    run.colour = ColourOfRow(r.ColourKey);
    if (!text.empty()) {
      PutPsText(run);
      run.gaijiPass = true;
      PutPsText(run);
    }
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
}

void Write_Text() {
  PsState().textCache.Reset();
  TextsOf(engine::Tables().text, false, false);
}

void Form_Write_Text() {
  PsState().textCache.Reset();
  TextsOf(engine::Tables().ftext, true, false);
}

// Form texts come before page texts, so where pictures overlap the page's own lie on top.
// PutPsText does not touch the text cache in this pass, so no reset is made here.
void PutIbmExtTexts() {
  ReadUseIbmExt();
  TextsOf(engine::Tables().ftext, true, true);
  TextsOf(engine::Tables().text, false, true);
}

}  // namespace ps

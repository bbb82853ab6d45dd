// Glyphs of the serial dot printers: a character their fonts lack is drawn 24 x 24 (user
// characters from the system's user-character fonts, the rest by the platform's drawing layer)
// and sent as columns of 3 bytes (24 pins), either defined as a user character (ESC/P 0x777E,
// PC-PR201 0x7620) and printed as that code, or as a bit image. The
// user-character codes are shared with the rule cells, so a definition is reused only while
// no rule cell was downloaded since and the printer was not set up again.
#include "dotimpact/dot_glyphs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "dotimpact/dot_columns.h"
#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_printer.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "printer_bytes.h"

namespace dotimpact {
namespace {
namespace gl {

using bytes::ESC;
using bytes::FS;
using bytes::Send;

// Glyphs() hands this state out. The routines below read vertical, vertical_symbol, field_kanji
// and pos_x from it instead of taking them as arguments, so they must hold the character's values
// before it is put out.
GlyphState g_glyphs;

// Glyphs drawn in this job, by what their drawing depends on (the user-character font map
// only grows, so its size tells a changed map); a page repeats few codes many times.
struct DrawnKey {
  int code, width, height;
  bool vertical;
  size_t map_size;
  bool operator<(const DrawnKey& o) const {
    // A field that changes the drawing must be in both tuples; left out, two different glyphs
    // would compare equal and the wrong image would be sent.
    return std::tie(code, width, height, vertical, map_size) <
           std::tie(o.code, o.width, o.height, o.vertical, o.map_size);
  }
};
constexpr size_t kDrawnMax = 2048;
std::map<DrawnKey, GaijiImage> g_drawn;

// Built-in marks: four rows of 18 bytes (6 columns of 3 bytes each).
struct Builtin {
  int code;
  const char* rows[4];
};
constexpr char kZero[] = "000000000000000000000000000000000000";
constexpr Builtin kBuiltins[] = {
    {0x815B, {kZero, kZero, "6000003FFFFC100000000000000000000000", kZero}},
    {0x8141,
     {kZero, kZero, "000000000000000000000000800000C00000",
      "E000007800007C00003C0000180000000000"}},
    {0x8143,
     {kZero, kZero, "000000000000000000000000000000388000",
      "7D00007E00003C0000000000000000000000"}},
};
const Builtin* FindBuiltin(int code) {
  for (const Builtin& b : kBuiltins)
    if (b.code == code) return &b;
  return nullptr;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
// The column here counts bytes, not dot columns: byte 3 of "6000003F..." is characters 6 and 7,
// 0x3F. A null or too short row reads as blank.
uint8_t RowByte(const char* row, int column) {
  const size_t at = static_cast<size_t>(column) * 2;
  if (!row || strlen(row) < at + 2) return 0;
  return static_cast<uint8_t>(Hex(row[at]) << 4 | Hex(row[at + 1]));
}
// Bit 0 goes to bit 7 and so on: 0x60 becomes 0x06.
uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

bool Pr201() { return Printer().kind == DotPrinterKind::kPr201; }

// Column data in the printer's bit order (PC-PR201: the top pin in bit 0).
void Out(std::string* data, uint8_t b) {
  data->push_back(static_cast<char>(Pr201() ? Reverse(b) : b));
}

// The user character's definition is still the printer's.
bool CacheHolds(int code) {
  // A last_code of 0 means no definition can be relied on. The download count is compared because
  // a rule cell takes the same user-character code and overwrites the glyph.
  return g_glyphs.last_code != 0 && g_glyphs.last_code == code &&
         g_glyphs.rule_downloads == Bands().rule_downloads;
}
// Call it only once the definition is in the printer; it records the download count of that
// moment, and a later rule cell makes CacheHolds fail.
void Remember(int code) {
  g_glyphs.last_code = code;
  g_glyphs.rule_downloads = Bands().rule_downloads;
}

// Upright: each dot column of the image (filler byte left out) packed top row first.
void Transposed(const GaijiImage& g, std::string* data) {
  // The last byte of each image row is filler: a 24-dot image has 4 bytes a row, which gives (4 -
  // 1) * 8 = 24 columns.
  const int columns = std::max(0, g.row_bytes - 1) * 8;
  const uint8_t* rows[kPins] = {};
  // Rows past the 24 pins are left off, and a row that the bits do not fully hold stays null,
  // which PackDotColumns takes as blank.
  for (int r = 0; r < std::min(g.rows, kPins); ++r)
    if (static_cast<size_t>((r + 1) * g.row_bytes) <= g.bits.size())
      rows[r] = g.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(g.row_bytes);
  // Must start zeroed: PackDotColumns ORs dots in and skips blank 8 x 8 cells without writing
  // them.
  std::string packed(static_cast<size_t>(columns) * 3, '\0');
  // The first argument already sets the printer's bit order, so these bytes must not go through
  // Out as well, or PC-PR201 data would be reversed twice.
  PackDotColumns(!Pr201(), rows, kPins, columns, reinterpret_cast<uint8_t*>(packed.data()));
  *data += packed;
}
// Each image row (filler left out) as one column: the image turned a quarter.
void Rows(const GaijiImage& g, bool descending, bool skip_odd, std::string* data) {
  const int bytes_per_row = std::max(0, g.row_bytes - 1);
  for (int i = 0; i < g.rows; ++i) {
    const int r = descending ? g.rows - 1 - i : i;
    // Every second row is dropped, so 24 rows give 12 columns; the 12 blank columns added at the
    // end bring the cell back to 24.
    if (skip_odd && (i & 1)) continue;
    for (int k = 0; k < bytes_per_row; ++k) {
      const size_t at =
          static_cast<size_t>(r) * static_cast<size_t>(g.row_bytes) + static_cast<size_t>(k);
      // A byte the image lacks is sent as 0 rather than left out, so the following bytes keep
      // their place in the 3-byte columns.
      Out(data, at < g.bits.size() ? g.bits[at] : 0);
    }
  }
  if (skip_odd)
    for (int c = 0; c < 12 * 3; ++c) Out(data, 0);
}
// These codes send the top image row as the first column, which mirrors the image about its
// diagonal. The others send the bottom row first, so the top row ends rightmost: a clockwise
// quarter turn.
bool RowsAscending(int code) { return (code >= 0x8141 && code <= 0x8144) || code == 0x8160; }

// A vertical symbol under double height alone, or at half width, fills half a cell: rows 2
// and 3 of its built-in pattern, then 12 blank columns (both printers).
bool BuiltinHalved() {
  const DotPrinterState& p = Printer();
  return g_glyphs.vertical_symbol && ((p.double_height && !p.double_width) || p.half_width);
}

void BuiltinData(int code, std::string* data) {
  const bool halved = BuiltinHalved();
  const Builtin* b = FindBuiltin(code);
  g_glyphs.builtin_printed = true;
  // Both forms give 72 bytes, a full 24-column cell: four rows of 18, or two rows of 18 and 36
  // zeros.
  const int first = halved ? 1 : 0, last = halved ? 2 : 3;
  for (int r = first; r <= last; ++r)
    for (int c = 0; c < 18; ++c) Out(data, b ? RowByte(b->rows[r], c) : 0);
  if (halved)
    for (int c = 0; c < 36; ++c) Out(data, 0);
}

// A cell's data of exactly `columns` columns (never more or less than its command says).
void Fit(std::string* data, int columns) { data->resize(static_cast<size_t>(columns) * 3, '\0'); }

// Goes out in pieces of at most 240 bytes, a whole number of 3-byte columns (80). A 24-column cell
// is 72 bytes and fits in one piece; empty data sends nothing.
void SendData(const std::string& data) {
  for (size_t off = 0; off < data.size(); off += 240)
    bytes::SendBytes(data.data() + off, std::min<size_t>(240, data.size() - off));
}

// The command carries the whole mode byte, so callers change kanji_print_mode first and then call
// this.
void KanjiMode() { Send({FS, '!', static_cast<uint8_t>(Printer().kanji_print_mode)}); }

// The columns of an ESC/P glyph: upright, the built-in pattern, or the image turned.
void EscpData(int code, const GaijiImage& img, bool gaiji, bool builtin, std::string* data) {
  const DotPrinterState& p = Printer();
  const bool vsym = g_glyphs.vertical_symbol, dh = p.double_height, dw = p.double_width;
  // The built-in pattern goes before the image even for a user character. The last case thins the
  // rows for a vertical symbol under double height alone, to fill half a cell as BuiltinData does.
  if (gaiji && !builtin)
    Transposed(img, data);
  else if (builtin)
    BuiltinData(code, data);
  else
    Rows(img, !RowsAscending(code), !RowsAscending(code) && vsym && dh && !dw, data);
}

// Either defines the glyph as a user character and prints that code, or sends it as a bit image.
// The mode bits are those GetGlyphDrawMode builds: 2 asks for the definition, 1 for the built-in
// pattern.
int EscpOut(int code, const GaijiImage& img, int mode) {
  DotPrinterState& p = Printer();
  GlyphState& s = g_glyphs;
  const bool vsym = s.vertical_symbol, kanji = s.field_kanji;
  const bool dh = p.double_height, dw = p.double_width, hw = p.half_width, hs = p.half_size;
  const bool download = mode & 2, builtin = mode & 1;
  const bool flags_zero = !dh && !dw && !hw && !hs && !vsym && !s.vertical;
  const bool gaiji = GetCharKind(code, p.ibm_gaiji) == 2;
  if (vsym && dh) {
    p.kanji_print_mode |= 0x0A;
    KanjiMode();
  }
  // Only a plain, upright character without a built-in pattern reuses the printer's definition;
  // under any flag the data is sent again, since the flags can change its columns.
  const bool reuse = download && flags_zero && !builtin && CacheHolds(code);
  std::string data;
  if (download) {
    if (!reuse) {
      Send({FS, '2', 0x77, 0x7E});
      EscpData(code, img, gaiji, builtin, &data);
      // The definition has no length of its own, so exactly 72 bytes must follow; fewer would make
      // the printer take the next command as dots.
      Fit(&data, 24);
      SendData(data);
    }
    // The head moves and mode changes below must come before the character code, because they
    // apply to the character printed next.
    if (vsym && dh && dw && kanji) Control().Pctl_SetX(12);
    if (vsym && dw) {
      if (builtin && !dh && kanji) Control().Pctl_SetX(12);
      // Takes the low three bits out and leaves 0x08: from mode 0, double height set 0x0A above,
      // and this makes it 0x08. The new mode stays in the printer state after the return.
      p.kanji_print_mode &= ~0x07;
      KanjiMode();
    }
    if (vsym && dh && !dw) {
      p.kanji_print_mode |= 0x08;
      KanjiMode();
    }
    if (vsym && hw) {
      if (builtin && !dh) Control().Pctl_SetX(6);
      p.kanji_print_mode &= ~0x07;
      KanjiMode();
    }
    if (builtin) Send({FS, 'S', 0, 0});
    Send({0x77, 0x7E});
    // Also reached on reuse, where it stores the same code and count again.
    Remember(code);
    return 0;
  }
  // A bit image: the last row of the table that applies.
  int m = 39, n = 24;
  bool blank = false;
  // Each matching line sets all three values, so the order decides. A vertical symbol in a kanji
  // field without size flags ends with m = 40 and n = 36, made of 12 blank columns and the 24 of
  // the glyph.
  if (dw && kanji) m = 39, n = 48, blank = false;
  if (hw) m = 40, n = 36, blank = true;
  if (vsym && !hw && !dw && !kanji) m = 40, n = 24, blank = false;
  if (vsym && !hw && !dw && kanji) m = 40, n = 36, blank = true;
  if (vsym && dw && !hw && kanji) m = 39, n = 36, blank = true;
  if (hs) m = 40, n = 36, blank = true;
  // The last two bytes are the column count, low byte first; the high byte can be 0 because n is
  // at most 48.
  Send({ESC, '*', static_cast<uint8_t>(m), static_cast<uint8_t>(n), 0});
  if (blank) data.assign(12 * 3, '\0');
  EscpData(code, img, gaiji, builtin, &data);
  // n counts the leading blank columns too. For a double-width kanji field n is 48, so the 24
  // glyph columns are followed by 24 blank ones.
  Fit(&data, n);
  SendData(data);
  return 0;
}

// PC-PR201 head offsets of a vertical symbol (later rows of a group win).
int Pr201Offset(int code) {
  const DotPrinterState& p = Printer();
  const bool dh = p.double_height, dw = p.double_width, hw = p.half_width;
  const bool kanji = g_glyphs.field_kanji;
  int o = 0;
  // Every matching line overwrites the one before. For 0x8160 in a kanji field with double width
  // and height, o is 6 and then 12; with double width alone it is 6 and then 10.
  if (code != 0x815B) {
    if (!kanji) {
      o = 2;
      if (hw || (dh && !dw)) o = 0;
      if (dw && dh) o = 3;
    } else {
      if (!hw) o = 6;
      if (hw) o = 0;
      if (dw && !dh) o = 10;
      if (dh && !dw) o = 6;
      if (dh && dw) o = 12;
    }
  } else if (!kanji) {
    // For 0x815B a combination that no line names keeps 0, for example half width alone outside a
    // kanji field.
    if (!dw && !dh && !hw) o = 1;
    if (dw && !dh) o = 3;
    if (dh && !dw) o = 0;
    if (dh && dw) o = 2;
  } else {
    if (dw && !dh && !hw) o = 12;
    if (hw && !dw && !dh) o = 3;
    if (!dw && !hw) o = 5;
    if (dh && dw) o = 12;
  }
  return o;
}

// The kind from GetCharKind picks the source: user characters go upright, ordinary ones are
// turned, and kind 4 takes the built-in pattern whatever the mode says.
void Pr201Download(int code, const GaijiImage& img, int mode, int kind) {
  const bool builtin = mode & 1;
  std::string data;
  if (kind == 1) {
    if (builtin) BuiltinData(code, &data);
  } else if (kind == 2 || kind == 3) {
    if (builtin)
      BuiltinData(code, &data);
    else
      Transposed(img, &data);
  } else if (kind == 4) {
    BuiltinData(code, &data);
  } else {
    Rows(img, !RowsAscending(code), false, &data);
  }
  // Data that came out short or empty is filled with blank columns, so the definition still has
  // its 72 bytes.
  Fit(&data, 24);
  Send({ESC, '+', 0x76, 0x20});
  SendData(data);
  Send({0x04});
}

// A plain download is defined and printed at once. A vertical symbol may be defined first but is
// printed in its own branch, after the scale and head position are set. What is left goes out as a
// bit image at pos_x.
int Pr201Out(int code, const GaijiImage& img, int mode) {
  DotPrinterState& p = Printer();
  GlyphState& s = g_glyphs;
  const bool vsym = s.vertical_symbol;
  const bool dh = p.double_height, dw = p.double_width, hw = p.half_width, hs = p.half_size;
  const bool download = mode & 2, builtin = mode & 1;
  const int kind = GetCharKind(code, p.ibm_gaiji);
  const bool flags_zero = !dh && !dw && !hw && !hs && !vsym && !s.vertical;
  if (download) {
    // Remember is called only when the definition was really sent. For a vertical symbol it also
    // makes the check further down pass, so the glyph is not downloaded twice.
    if (!(flags_zero && !builtin && CacheHolds(code))) {
      Pr201Download(code, img, mode, kind);
      Remember(code);
    }
    // A vertical symbol is printed once, at its place below.
    if (!vsym) {
      Send({0x76, 0x20});
      return 0;
    }
  }
  if (vsym) {
    // Double height decides first: with it the third text is used whether or not double width is
    // set.
    const char* text = !dw && !dh ? "1/1,1/2,H." : dw && !dh ? "1/1,1/1,H." : "2/1,1/1,H.";
    Send(std::string{static_cast<char>(FS), 'm'} + text);
    Control().Pctl_SetX(s.pos_x + Pr201Offset(code));
    if (builtin) {
      // The 0024 is the column count and must agree with the 72 bytes BuiltinData gives; a change
      // to one needs the other changed too.
      Send(std::string("\x1bJ0024", 6));
      std::string data;
      BuiltinData(code, &data);
      SendData(data);
    } else {
      // Reached without a definition when the mode did not ask for a download; the code printed
      // next needs one in the printer.
      if (!CacheHolds(code)) Pr201Download(code, img, mode, kind), Remember(code);
      Send({0x76, 0x20});
    }
    return 0;
  }
  if (!builtin) {
    Control().Pctl_SetX(s.pos_x);
    Send(std::string("\x1bJ0024", 6));
    std::string data;
    Rows(img, !RowsAscending(code), false, &data);
    Fit(&data, 24);
    SendData(data);
  }
  return 0;
}

// --- [Dot Gaiji] and the drawing -------------------------------------------------------------

struct GaijiEntry {
  // One range of character codes, both ends included, with the drawing offset and font size for
  // it. A font_height of 0 means the height asked for.
  uint16_t first, last;
  int x, y, font_width, font_height;
};
struct GaijiTable {
  bool read = false;
  std::vector<GaijiEntry> entries;
  // -1 means the setting has not been read yet; DebugDump reads it on first use and ResetDotGaiji
  // puts it back to -1.
  int debug = -1;
  std::string folder;
};
GaijiTable g_gaiji;

// "%04X-%04X,%d,%d,%d,%d" exactly; anything else is no entry.
bool ParseEntry(const std::string& v, GaijiEntry* e) {
  unsigned first = 0, last = 0;
  int x = 0, y = 0, w = 0, h = 0, used = 0;
  // %n stores how many characters were used and is not counted in the 6; comparing it with the
  // length below rejects text after the last number.
  if (sscanf(v.c_str(), "%4X-%4X,%d,%d,%d,%d%n", &first, &last, &x, &y, &w, &h, &used) != 6)
    return false;
  // %4X also takes fewer digits, so the places of '-' and ',' are checked: "F04-F07E,0,0,0,24"
  // scans but has 'F' at position 4 and is refused.
  if (static_cast<size_t>(used) != v.size() || v.size() < 9 || v[4] != '-' || v[9] != ',')
    return false;
  // Negative sizes are refused here, so a nonzero font_height is positive and DotGaijiImage can
  // use it as a row count.
  if (w < 0 || h < 0 || w > 1000 || h > 1000 || x < -1000 || x > 1000 || y < -1000 || y > 1000)
    return false;
  *e = {static_cast<uint16_t>(first), static_cast<uint16_t>(last), x, y, w, h};
  return true;
}

void ReadTable() {
  if (g_gaiji.read) return;
  // Set before reading, so an empty table is not looked up again for every glyph; ResetDotGaiji
  // clears it.
  g_gaiji.read = true;
  for (int k = 1;; ++k) {
    const std::optional<std::string> v =
        plat::ProfileValue(bytes::kIni, "Dot Gaiji", std::to_string(k));
    // Keys are numbered from 1 without gaps: the first absent or empty one ends the table. A
    // malformed entry is only logged, and reading goes on with the next.
    if (!v || v->empty()) break;
    GaijiEntry e{};
    if (ParseEntry(*v, &e))
      g_gaiji.entries.push_back(e);
    else
      engine::EngineLog(1, "[Dot Gaiji] %d=%s: not \"%%04X-%%04X,%%d,%%d,%%d,%%d\"\r\n", k,
                        v->c_str());
  }
}

void DebugDump(const GaijiImage& g) {
  if (g_gaiji.debug < 0)
    g_gaiji.debug = plat::GetProfileInt(bytes::kIni, bytes::kSection, "GaijiDebug", 0);
  if (g_gaiji.debug == 0) return;
  // The folder is made at the first dump and kept through ResetDotGaiji, so a process goes on
  // using the same one.
  if (g_gaiji.folder.empty()) {
    // The dumps of processes that are gone would stay in the temporary folder for good.
    plat::RemoveStalePrivateFolders("gaiji");
    g_gaiji.folder = plat::MakePrivateFolder("gaiji");
  }
  if (g_gaiji.folder.empty()) return;
  char name[64];
  snprintf(name, sizeof name, "/%04X[%d x %d].bmp", g.code & 0xFFFF, g.width, g.height);
  const std::string path = g_gaiji.folder + name;
  // The same code and size overwrite their earlier dump. O_NOFOLLOW refuses a symbolic link at
  // that name, and 0600 keeps the file to its owner.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string bmp = GaijiBmp(g);
  const ssize_t n = write(fd, bmp.data(), bmp.size());
  (void)n;
  close(fd);
}

// Writes the low byte first whatever the host's byte order, as BMP headers require; Put16 does the
// same.
void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}

}  // namespace gl
}  // namespace

GlyphState& Glyphs() { return gl::g_glyphs; }
// Clearing last_code makes CacheHolds fail, so the next glyph is defined in the printer again; the
// drawn images go as well.
void InvalidateGlyphCache() {
  gl::g_glyphs.last_code = 0;
  gl::g_drawn.clear();
}

// Takes a JIS code, while the functions below take Shift_JIS: 0x213C here is the character 0x815B
// there.
bool IsVerticalSymbol(int jis) {
  return (jis >= 0x2122 && jis <= 0x2125) || (jis >= 0x213C && jis <= 0x213E) || jis == 0x2141 ||
         (jis >= 0x214A && jis <= 0x215B) || jis == 0x215D || jis == 0x2161 || jis == 0x2163 ||
         jis == 0x2164;
}

// Sorts a Shift_JIS code into a kind: 1 for the listed codes, 2 for user characters, 4 for three
// marks, 0 for the rest. The IBM ranges count as kind 2 only when ibm is 1: 0xFA40 gives 2 then,
// and 0 otherwise.
int GetCharKind(int code, int ibm) {
  static constexpr int kSmall[] = {0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3,
                                   0x82E5, 0x82EC, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362,
                                   0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396};
  if (std::find(std::begin(kSmall), std::end(kSmall), code) != std::end(kSmall)) return 1;
  if (code >= 0xF040 && code <= 0xF9FC) return 2;
  if (ibm == 1 && ((code >= 0xFA40 && code <= 0xFC4B) || (code >= 0xED40 && code <= 0xEFFC)))
    return 2;
  if (code == 0x815B || code == 0x8141 || code == 0x8143) return 4;
  return 0;
}

// Returns bit 0 for the built-in pattern and bit 1 for a download. Upright 0x815B at normal size
// gives 1; at double width outside a kanji field it gives 3; a user character such as 0xF040 gives
// 2.
int GetGlyphDrawMode(int code, int direction, int half_width, int vertical_symbol, int double_width,
                     int double_height, int ibm, bool field_kanji) {
  const bool u = code >= 0xF040 && code <= 0xF9FC;
  auto in = [code](std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  bool a = false, b = false;
  if (in({0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7})) {
    a = b = true;
  } else {
    a = in({0x815B, 0x8141, 0x8143});
    // b asks for a download: one of the three marks at double width outside a kanji field, an
    // enlarged upright user character, vertical text that is neither half width nor a symbol, or a
    // vertical symbol at double height.
    b = (a && double_width == 1 && !field_kanji) ||
        (u && direction == 0 && (double_width == 1 || double_height == 1)) ||
        (direction == 1 && half_width == 0 && vertical_symbol == 0) ||
        (direction == 1 && vertical_symbol == 1 && double_height == 1);
  }
  if (in({0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362,
          0x8383, 0x8385, 0x8387, 0x838E}))
    a = b = true;
  bool p = false, g = false;
  // Comes first so that the 0xED40 range gives a plain download whatever a and b are.
  if (ibm == 1 && code >= 0xED40 && code <= 0xEFFC) {
    g = true;
  } else {
    const bool h = ibm == 1 && code >= 0xFA40 && code <= 0xFC4B;
    const bool k = code == 0x8395 || code == 0x8396;
    // User and IBM characters are kept from the built-in pattern and, by the next line, are
    // downloaded at any size and direction.
    p = !u && !h && (a || k);
    g = h || u || b || k;
  }
  return (p ? 1 : 0) | (g ? 2 : 0);
}

// Sends the byte as it stands in the pattern, without the bit reversal that Out applies for
// PC-PR201.
void PutGlyphByte(const char* row, int column) {
  const uint8_t b = gl::RowByte(row, column);
  bytes::SendBytes(&b, 1);
}

namespace {
// The engine's user-character glyph of g->code at (x, y) of g's rows; false when it drew none.
bool SystemGlyph(GaijiImage* g, int font_h, bool square, int x, int y) {
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, size = 0, status = 0;
  void* block = engine::RenderGaijiGlyph(font_h, square ? font_h : g->width, g->code, &bits,
                                         &row_bytes, &rows, &size, &status, 0, 0);
  if (!block || status != 0 || !bits || row_bytes <= 0) {
    engine::GMemFree(block);
    return false;
  }
  // The target has the size DotGaijiImage chose, which can differ from the engine's glyph; hence
  // the copy dot by dot below.
  g->bits.assign(static_cast<size_t>(g->row_bytes) * static_cast<size_t>(g->rows), 0);
  bool ink = false;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < row_bytes * 8; ++c) {
      // The leftmost dot is the top bit: dot 10 is in byte 1 under mask 0x20.
      if (!(bits[static_cast<size_t>(r) * static_cast<size_t>(row_bytes) +
                 static_cast<size_t>(c >> 3)] &
            (0x80u >> (c & 7))))
        continue;
      const int tx = c + x, ty = r + y;
      // Dots the offset moves outside the target are dropped; without this check they would be
      // written past the bits or into a neighbouring row.
      if (tx < 0 || ty < 0 || tx >= g->row_bytes * 8 || ty >= g->rows) continue;
      g->bits[static_cast<size_t>(ty) * static_cast<size_t>(g->row_bytes) +
              static_cast<size_t>(tx >> 3)] |= static_cast<uint8_t>(0x80u >> (tx & 7));
      // Counts only dots that landed, so a glyph that is blank or shifted wholly outside returns
      // false, and the caller draws the character with the mincho face instead.
      ink = true;
    }
  engine::GMemFree(block);
  return ink;
}
}  // namespace

// The caller fills in code, width, height and vertical; bits, row_bytes, rows, size and status
// come back. The engine's user-character glyph is tried first for codes of kind 2, then the
// drawing layer. Status is -2 for a bad size or no drawing surface, -3 for no drawn rows.
bool DotGaijiImage(GaijiImage* g) {
  gl::ReadTable();
  g->status = 0;
  g->bits.clear();
  // Also keeps the division by the height below from dividing by zero.
  if (g->width <= 0 || g->height <= 0 || g->width > 1024 || g->height > 1024) {
    g->status = -2;
    return false;
  }
  int font_h = g->height, font_w = 0, x = 0, y = 0;
  // The first range that holds the code wins, so the order of the entries matters where ranges
  // overlap.
  for (const gl::GaijiEntry& e : gl::g_gaiji.entries)
    if (static_cast<uint16_t>(g->code) >= e.first && static_cast<uint16_t>(g->code) <= e.last) {
      font_h = e.font_height != 0 ? e.font_height : g->height;
      font_w = e.font_width, x = e.x, y = e.y;
      break;
    }
  // Integer division: 24 x 24 gives 1, but so does 36 x 24, which is therefore treated as square;
  // 12 x 24 gives 0 and 48 x 24 gives 2.
  const bool square = g->width / g->height == 1;
  // Rows are rounded up to 16 dots: 24 dots take 4 bytes, the last being the filler that
  // Transposed and Rows leave out. A square glyph is measured by the font height, not the asked
  // width.
  g->row_bytes = square ? 2 * ((font_h + 15) / 16) : 2 * ((g->width + 15) / 16);
  g->rows = font_h;
  // User-defined and IBM-extension characters come from the system's user-character fonts
  // ([GaijiFontName], the SFNT map), as on every other printer.
  if (GetCharKind(g->code, 1) == 2 && SystemGlyph(g, font_h, square, x, y)) {
    g->size = static_cast<int>(g->bits.size());
    gl::DebugDump(*g);
    return true;
  }
  // The Windows mincho faces; "@" names the vertical forms.
  plat::LogFont font;
  font.height = font_h;
  font.width = font_w;
  font.weight = 600;
  font.face = std::string(g->vertical ? "@" : "") + "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";
  auto dc = plat::DeviceContext::CreateImage(plat::SurfaceKind::kMono, g->row_bytes * 8, font_h,
                                             180, 180);
  if (!dc) {
    g->status = -2;
    return false;
  }
  dc->UseCairoGlyphs(true);
  dc->SelectFont(font);
  if (!square) {
    // The font must be selected once already, as its own average width is what gets scaled: an
    // average of 12 becomes 6 for 12 x 24. This replaces a font_width from the table.
    font.width = dc->GetTextMetrics().ave_char_width * g->width / g->height;
    dc->SelectFont(font);
  }
  dc->SetTextColor(plat::kBlack);
  dc->SetBkOpaque(false);
  const char text[2] = {static_cast<char>((g->code >> 8) & 0xFF),
                        static_cast<char>(g->code & 0xFF)};
  dc->TextOut(x, y, std::string_view(text, 2));
  int stride = 0;
  const std::vector<uint8_t> rows = dc->MonoRows(&stride);
  if (rows.empty() || stride <= 0) {
    g->status = -3;
    return false;
  }
  g->bits.assign(static_cast<size_t>(g->row_bytes) * static_cast<size_t>(font_h), 0);
  // The surface's stride may differ from row_bytes, so each row is copied on its own, up to the
  // shorter of the two; the rest stays blank.
  for (int r = 0; r < font_h; ++r)
    for (int k = 0; k < std::min(g->row_bytes, stride); ++k) {
      const size_t from =
          static_cast<size_t>(r) * static_cast<size_t>(stride) + static_cast<size_t>(k);
      if (from < rows.size())
        g->bits[static_cast<size_t>(r) * static_cast<size_t>(g->row_bytes) +
                static_cast<size_t>(k)] = rows[from];
    }
  g->size = static_cast<int>(g->bits.size());
  gl::DebugDump(*g);
  return true;
}

void ResetDotGaiji() {
  // The drawn images depend on the table's offsets and font sizes, which DrawnKey does not hold,
  // so they must go together with the table.
  gl::g_drawn.clear();
  gl::g_gaiji.read = false;
  gl::g_gaiji.entries.clear();
  gl::g_gaiji.debug = -1;
}

std::string GaijiDebugFolder() { return gl::g_gaiji.folder; }

std::string GaijiBmp(const GaijiImage& g) {
  // BMP rows are padded to 4 bytes, unlike the image's 2: a width of 40 gives 8 bytes here against
  // 6 in the image.
  const int row = ((g.width + 31) / 32) * 4;
  const int copy = std::min(((g.width + 15) & ~15) / 8, g.row_bytes);
  const uint32_t image = static_cast<uint32_t>(row * std::max(0, g.height));
  std::string s = "BM";
  // 62 is the 14-byte file header, the 40-byte info header and two 4-byte palette entries; a 24 x
  // 24 glyph adds 4 * 24 = 96, for a file of 158 bytes.
  gl::Put32(&s, 62 + image);
  gl::Put32(&s, 0);
  gl::Put32(&s, 62);
  gl::Put32(&s, 40);
  gl::Put32(&s, static_cast<uint32_t>(g.width));
  gl::Put32(&s, static_cast<uint32_t>(g.height));
  gl::Put16(&s, 1);
  gl::Put16(&s, 1);
  gl::Put32(&s, 0);
  gl::Put32(&s, image);
  gl::Put32(&s, 0);
  gl::Put32(&s, 0);
  gl::Put32(&s, 2);
  gl::Put32(&s, 0);
  gl::Put32(&s, 0);
  gl::Put32(&s, 0x00FFFFFF);
  // A positive height in the header means the bottom row is stored first.
  for (int r = g.height - 1; r >= 0; --r) {
    // Palette entry 0 is black and 1 is white, so set dots are inverted below, and rows or bytes
    // the image lacks stay white.
    std::string line(static_cast<size_t>(row), '\xFF');
    for (int k = 0; k < std::min(copy, row); ++k) {
      const size_t at =
          static_cast<size_t>(r) * static_cast<size_t>(g.row_bytes) + static_cast<size_t>(k);
      if (r < g.rows && at < g.bits.size())
        line[static_cast<size_t>(k)] = static_cast<char>(~g.bits[at]);
    }
    s += line;
  }
  return s;
}

void PutGlyphChar(int field, int jis) {
  // A code of 0 repeats the character set last.
  if (jis != 0) gl::g_glyphs.current_code = plat::JisToSjis(jis);
  GlyphCharOut(field, 1, 1, 24, 24, gl::g_glyphs.current_code);
}

// Sends nothing and does not keep the image in g_drawn; what remains is current_code and, when
// switched on, the dump.
void DrawGlyphChar(int jis) {
  if (jis != 0) gl::g_glyphs.current_code = plat::JisToSjis(jis);
  GaijiImage img;
  img.width = img.height = 24, img.code = gl::g_glyphs.current_code;
  DotGaijiImage(&img);
}

int GlyphCharOut(int /*field*/, int /*a*/, int /*b*/, int width, int height, int code) {
  const DotPrinterState& p = Printer();
  const GlyphState& s = gl::g_glyphs;
  const int mode =
      GetGlyphDrawMode(code, s.vertical ? 1 : 0, p.half_width ? 1 : 0, s.vertical_symbol ? 1 : 0,
                       p.double_width ? 1 : 0, p.double_height ? 1 : 0, p.ibm_gaiji, s.field_kanji);
  return GlyphCharOutMode(width, height, code, mode);
}

int GlyphCharOutMode(int width, int height, int code, int mode) {
  // A changed user-character font map: the glyph defined last may no longer be the code's.
  const size_t map_size = engine::GaijiFontMap().size();
  if (map_size != gl::g_glyphs.font_map_size) {
    gl::g_glyphs.font_map_size = map_size;
    gl::g_glyphs.last_code = 0;
  }
  const gl::DrawnKey key{code, width, height, gl::g_glyphs.vertical, map_size};
  auto drawn = gl::g_drawn.find(key);
  if (drawn == gl::g_drawn.end()) {
    // A full map is emptied as a whole. This happens before the new image goes in, so the
    // reference taken below stays valid while the glyph is sent.
    if (gl::g_drawn.size() >= gl::kDrawnMax) gl::g_drawn.clear();
    GaijiImage img;
    img.width = width, img.height = height, img.code = code;
    img.vertical = gl::g_glyphs.vertical;
    // An image that cannot be made gives no data columns; the commands around it still go.
    DotGaijiImage(&img);
    // An image that failed is kept too, so the same glyph is not tried again until the map is
    // cleared or its key changes.
    drawn = gl::g_drawn.emplace(key, std::move(img)).first;
  }
  const GaijiImage& img = drawn->second;
  return gl::Pr201() ? gl::Pr201Out(code, img, mode) : gl::EscpOut(code, img, mode);
}

}  // namespace dotimpact

// User-defined characters: the font map (SFNT commands and the map file), the code
// remapping, and the rendering of one character as a 1-bit glyph through fontconfig and
// FreeType. The system's face names (the Japanese Windows fonts) are matched to the
// installed Japanese fonts; any other name goes to fontconfig as it is.
#include "engine_parts.h"
#include "engine/gaiji.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/build.h"
#include "engine/memory_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "picture_texts.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {
namespace {

constexpr int kMapLineRoom = 100;
constexpr int kFaceRoom = 35;

// The lifecycle frees the map from a static destructor at unload, which may run after this
// state is gone: the flag (constant-initialised, never destroyed) says whether it still lives.
bool g_state_alive = false;

struct GaijiState {
  std::vector<GaijiMapEntry> map;
  bool settings_read = false;
  std::string font0, font1, exchange;
  // The build's faces and weight of the other characters (glyph_font_section).
  bool family_read = false;
  std::string family_font0, family_font1;
  int family_weight = 400;
  GaijiState() { g_state_alive = true; }
  ~GaijiState() { g_state_alive = false; }
};

GaijiState& G() {
  static GaijiState s;
  return s;
}

void CopyFace(char* dst, const std::string& src) { CopyTextMB(dst, kFaceRoom + 1, src.c_str()); }

// --- Fonts ------------------------------------------------------------------------------

struct Fonts {
  FT_Library lib = nullptr;
  FcConfig* config = nullptr;
  bool tried = false;
  std::map<std::string, FT_Face> faces;
  ~Fonts() {
    for (auto& [name, face] : faces)
      if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
    if (config) FcConfigDestroy(config);
  }
};

Fonts& F() {
  static Fonts f;
  return f;
}

// The Windows Japanese faces forms name, and the installed fonts that stand for them.
std::string FamilyFor(const std::string& face_utf8) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"ＭＳ 明朝", "IPAMincho"},
      {"MS Mincho", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"MS PMincho", "IPAPMincho"},
      {"ＭＳ ゴシック", "IPAGothic"},
      {"MS Gothic", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"MS PGothic", "IPAPGothic"},
      {"明朝", "IPAMincho"},
      {"ゴシック", "IPAGothic"},
  };
  for (auto [from, to] : kAliases)
    if (face_utf8 == from) return to;
  return face_utf8.empty() ? "IPAMincho" : face_utf8;
}

FT_Face OpenFace(const std::string& face_sjis) {
  Fonts& f = F();
  if (!f.tried) {
    f.tried = true;
    if (FT_Init_FreeType(&f.lib) != 0) f.lib = nullptr;
    f.config = FcInitLoadConfigAndFonts();
  }
  if (!f.lib || !f.config) return nullptr;
  auto it = f.faces.find(face_sjis);
  if (it != f.faces.end()) return it->second;
  FT_Face face = nullptr;
  std::string family = FamilyFor(plat::SjisToUtf8(face_sjis));
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(f.config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(f.config, pat, &result);
  FcChar8* file = nullptr;
  int index = 0;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (FT_New_Face(f.lib, reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pat);
  f.faces[face_sjis] = face;
  return face;
}

// The Unicode character of a Shift-JIS code (one byte when the second is 0), 0 when none.
uint32_t CodePoint(unsigned char b0, unsigned char b1) {
  std::string sjis;
  sjis += static_cast<char>(b0);
  if (b1) sjis += static_cast<char>(b1);
  std::string u = plat::SjisToUtf8(sjis);
  if (u.empty()) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(u.data());
  if (p[0] < 0x80) return p[0];
  if ((p[0] & 0xE0) == 0xC0 && u.size() >= 2) return (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
  if ((p[0] & 0xF0) == 0xE0 && u.size() >= 3)
    return (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
  if ((p[0] & 0xF8) == 0xF0 && u.size() >= 4)
    return (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
  return 0;
}

// Draws the character into rows (row_bytes a row, h rows), ink as 1 bits, the cell's top at
// row 0 and its baseline at the face's ascent.
bool DrawGlyph(const GaijiFont& font, unsigned char b0, unsigned char b1, uint8_t* rows,
               int row_bytes, int h) {
  FT_Face face = OpenFace(font.face);
  if (!face) return false;
  uint32_t cp = CodePoint(b0, b1);
  FT_UInt glyph = cp ? FT_Get_Char_Index(face, cp) : 0;
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(font.width), static_cast<FT_UInt>(h)) != 0)
    return false;
  if (glyph == 0) return true;  // no such character in the face: the cell stays blank
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return false;
  if (font.weight >= 700 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Embolden(&face->glyph->outline, h * 64 / 24);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  double units = static_cast<double>(face->ascender - face->descender);
  int baseline = units > 0 ? static_cast<int>(h * face->ascender / units + 0.5) : h;
  int left = face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
  for (unsigned y = 0; y < bm.rows; ++y) {
    int ty = top + static_cast<int>(y);
    if (ty < 0 || ty >= h) continue;
    const uint8_t* src = bm.buffer + static_cast<long>(y) * bm.pitch;
    for (unsigned x = 0; x < bm.width; ++x) {
      int tx = left + static_cast<int>(x);
      if (tx < 0 || tx >= row_bytes * 8) continue;
      if ((src[x / 8] >> (7 - x % 8)) & 1)
        rows[static_cast<size_t>(ty) * row_bytes + tx / 8] |=
            static_cast<uint8_t>(0x80 >> (tx % 8));
    }
  }
  return true;
}

void ReadSettings() {
  GaijiState& g = G();
  if (g.settings_read) return;
  char buf[256];
  plat::GetProfileStr("QZREPORT.INI", "GaijiFontName", "Font0", texts::kMinchoFace, buf,
                      sizeof buf);
  g.font0 = buf;
  plat::GetProfileStr("QZREPORT.INI", "GaijiFontName", "Font1", texts::kGothicFace, buf,
                      sizeof buf);
  g.font1 = buf;
  plat::GetProfileStr("QZREPORT.INI", "GaijiFontName", "FontExchange", "", buf, sizeof buf);
  g.exchange = buf;
  g.settings_read = true;
}

void ReadFamilySettings(const char* section) {
  GaijiState& g = G();
  if (g.family_read) return;
  char buf[256];
  plat::GetProfileStr("QZREPORT.INI", section, "Font0", "", buf, sizeof buf);
  g.family_font0 = buf;
  plat::GetProfileStr("QZREPORT.INI", section, "Font1", "", buf, sizeof buf);
  g.family_font1 = buf;
  g.family_weight = plat::GetProfileInt("QZREPORT.INI", section, "FontWeight", 400);
  g.family_read = true;
}

bool InRanges(int code) {
  return (code >= 0xF040 && code <= 0xF9FC) || (code >= 0xFA40 && code <= 0xFCFC) ||
         (code >= 0xED40 && code <= 0xEFFC);
}

// The number of codes an entry maps, taken in 64 bits: an SFNT command's hexadecimal values
// may be anything an int holds, and to - from + 1 of two of them need not fit one. For the
// log lines it is brought into an int.
long long Span(const GaijiMapEntry& e) { return static_cast<long long>(e.to) - e.from + 1; }
int LoggedInt(long long v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

bool HexField(const std::string& line, size_t at, size_t len, int* out) {
  if (line.size() < at + len) return false;
  std::string s = line.substr(at, len);
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 16);
  *out = static_cast<int>(v);
  return end != s.c_str();
}

}  // namespace

const std::vector<GaijiMapEntry>& GaijiFontMap() { return G().map; }

void ResetGaijiSettings() {
  GaijiState& g = G();
  g.settings_read = false;
  g.font0.clear(), g.font1.clear(), g.exchange.clear();
  g.family_read = false;
  g.family_font0.clear(), g.family_font1.clear();
}

void FreeGaijiFontMap() {
  if (!g_state_alive) return;  // never used, or already destroyed at unload
  G().map.clear();
  G().map.shrink_to_fit();
}

void AddGaijiFontMap(const char* command) {
  if (!command) return;
  std::string text = command;
  size_t end = plat::SjisFind(text, "}/");
  size_t pos = 7;
  auto malformed = [&] { EngineLog(1, texts::kSfntParseError, command); };
  auto is_sep = [](char c) { return c == ' ' || c == ','; };
  // The next argument, or false when "}/" (or the end) comes first.
  auto next = [&](std::string* arg) {
    while (pos < text.size() && is_sep(text[pos])) ++pos;
    if (pos >= text.size() || pos >= end) return false;
    size_t start = pos;
    while (pos < text.size() && pos < end && !is_sep(text[pos])) ++pos;
    *arg = text.substr(start, pos - start);
    return !arg->empty();
  };
  std::string a[4];
  for (std::string& s : a)
    if (end == std::string::npos || !next(&s)) return malformed();
  char* stop = nullptr;
  long font = strtol(a[0].c_str(), &stop, 10);
  if (*stop || (font != 0 && font != 1 && font != 99)) return malformed();
  long v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = strtol(a[i + 1].c_str(), &stop, 16);
    if (*stop) return malformed();
  }
  // The face: one separator and an opening quote skipped, then up to '"}/' or '}/'.
  if (pos < end && is_sep(text[pos])) ++pos;
  if (pos < end && text[pos] == '"') ++pos;
  std::string face = text.substr(pos, end - pos);
  if (!face.empty() && face.back() == '"') face.pop_back();
  GaijiMapEntry e{};
  CopyFace(e.face, face);
  e.font = static_cast<int32_t>(font);
  e.from = static_cast<int32_t>(v[0]), e.to = static_cast<int32_t>(v[1]);
  e.assign = static_cast<int32_t>(v[2]);
  G().map.push_back(e);
  EngineLog(5, texts::kSfntAppend, static_cast<int>(G().map.size() - 1), command, e.font, e.from,
            e.to, LoggedInt(Span(e)), e.assign, e.face);
}

void LoadGaijiFontMap() {
  GaijiState& g = G();
  if (!g.map.empty() || g.exchange.empty()) return;
  std::string local = LocalFilePath(g.exchange.c_str());
  FILE* f = plat::OpenRegularStream(local.c_str());
  if (!f) {
    EngineLog(1, texts::kMapOpenFailed, g.exchange.c_str());
    return;
  }
  auto read_line = [&](std::string* out) {
    char buf[kMapLineRoom + 2];
    if (!fgets(buf, sizeof buf, f)) return false;
    if (!strchr(buf, '\n')) {  // the rest of a longer line is dropped
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
    buf[strcspn(buf, "\r\n")] = '\0';
    *out = buf;
    return true;
  };
  std::string line;
  if (!read_line(&line)) {
    EngineLog(1, texts::kMapReadError, g.exchange.c_str());
    fclose(f);
    return;
  }
  int count = atoi(line.c_str());
  EngineLog(5, texts::kMapCount, count, g.exchange.c_str());
  for (int i = 0; i < count; ++i) {
    GaijiMapEntry e{};
    if (!read_line(&line) || line.size() < 23) {
      EngineLog(1, texts::kMapReadError, g.exchange.c_str());
      break;
    }
    e.font = atoi(line.substr(6, 2).c_str());
    HexField(line, 9, 4, &e.from);
    HexField(line, 14, 4, &e.to);
    HexField(line, 19, 4, &e.assign);
    CopyFace(e.face, line.size() > 24 ? line.substr(24) : "");
    g.map.push_back(e);
    EngineLog(5, texts::kMapEntry, i + 1, count, line.c_str(), e.font, e.from, e.to,
              LoggedInt(Span(e)), e.assign, e.face);
  }
  fclose(f);
}

int MapGaijiCode(GaijiFont* font, unsigned char* code, int font_index) {
  int c = code[0] * 256 + code[1];
  for (const GaijiMapEntry& e : G().map) {
    if (e.font != 99 && e.font != font_index) continue;
    if (c < e.assign || c >= e.assign + Span(e)) continue;
    // Both within the entry's range, so from + diff <= to fits an int.
    long long diff = static_cast<long long>(c) - e.assign;
    int mapped = static_cast<int>(e.from + diff);
    font->face = std::string(e.face, strnlen(e.face, sizeof e.face));
    EngineLog(5, texts::kMapFound, e.font, c, e.from, e.to, e.assign, e.face, LoggedInt(diff),
              mapped);
    code[0] = static_cast<unsigned char>((mapped >> 8) & 0xFF);
    code[1] = static_cast<unsigned char>(mapped & 0xFF);
    return 1;
  }
  return 0;
}

void* RenderGaijiGlyph(int h, int w, int code, uint8_t** bits, int* row_bytes, int* rows,
                       int* byte_count, int* status, int font_index, int bold) {
  int dummy;
  if (!status) status = &dummy;
  *status = 0;
  if (!G().settings_read) {
    ReadSettings();
    LoadGaijiFontMap();
  }
  const char* section = Build().glyph_font_section;
  if (section) ReadFamilySettings(section);
  const bool gaiji = InRanges(code);
  if (!gaiji && !section) {
    *status = -1;
    return nullptr;
  }
  if (h <= 0 || w <= 0 || h > kMaxGlyphSide || w > kMaxGlyphSide) {
    *status = -3;
    return nullptr;
  }
  GaijiFont font;
  font.height = h;
  font.weight = bold ? 700 : section ? G().family_weight : 500;
  if (gaiji)
    font.face = font_index == 1 ? G().font1 : G().font0;
  else
    font.face = font_index == 1 ? G().family_font1 : G().family_font0;
  unsigned char bytes[2] = {static_cast<unsigned char>(code >> 8),
                            static_cast<unsigned char>(code)};
  if (gaiji) MapGaijiCode(&font, bytes, font_index);
  int r;
  if (w / h == 1) {
    r = 2 * ((h + 15) / 16);
  } else {
    r = 2 * ((w + 15) / 16);
    // The face made again with its characters w / h of their own width.
    font.width = w;
  }
  size_t total = static_cast<size_t>(r) * h;
  auto* block = static_cast<uint8_t*>(GMemAlloc(total));
  if (!block) {
    *status = -2;
    return nullptr;
  }
  memset(block, 0, total);
  if (!DrawGlyph(font, bytes[0], bytes[1], block, r, h)) {
    GMemFree(block);
    *status = -3;
    return nullptr;
  }
  if (bits) *bits = block;
  if (row_bytes) *row_bytes = r;
  if (rows) *rows = h;
  if (byte_count) *byte_count = static_cast<int>(total);
  return block;
}

namespace {

// FreeType's outline walk into path operations, points from the cell's top-left corner.
struct OutlineSink {
  std::vector<GaijiPathOp>* path;
  double baseline;  // y of the baseline below the cell's top
  double lastX = 0, lastY = 0;
  void Put(char op, std::initializer_list<const FT_Vector*> pts) {
    GaijiPathOp o{op, {}, {}};
    int i = 0;
    for (const FT_Vector* v : pts) {
      o.x[i] = v->x / 64.0;
      o.y[i] = baseline - v->y / 64.0;
      ++i;
    }
    lastX = o.x[i - 1], lastY = o.y[i - 1];
    path->push_back(o);
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Put('M', {to});
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Put('L', {to});
  return 0;
}
// A quadratic piece as the cubic that is the same curve.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  OutlineSink* s = static_cast<OutlineSink*>(user);
  double cx = control->x / 64.0, cy = s->baseline - control->y / 64.0;
  double tx = to->x / 64.0, ty = s->baseline - to->y / 64.0;
  GaijiPathOp o{'C',
                {s->lastX + 2 * (cx - s->lastX) / 3, tx + 2 * (cx - tx) / 3, tx},
                {s->lastY + 2 * (cy - s->lastY) / 3, ty + 2 * (cy - ty) / 3, ty}};
  s->lastX = tx, s->lastY = ty;
  s->path->push_back(o);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Put('C', {c1, c2, to});
  return 0;
}

}  // namespace

int GaijiGlyphOutline(int h, int w, int code, int font_index, int bold,
                      std::vector<GaijiPathOp>* path) {
  path->clear();
  if (!G().settings_read) {
    ReadSettings();
    LoadGaijiFontMap();
  }
  if (!InRanges(code)) return -1;
  if (h <= 0 || w <= 0 || h > kMaxGlyphSide || w > kMaxGlyphSide) return -3;
  GaijiFont font;
  font.face = font_index == 1 ? G().font1 : G().font0;
  unsigned char bytes[2] = {static_cast<unsigned char>(code >> 8),
                            static_cast<unsigned char>(code)};
  MapGaijiCode(&font, bytes, font_index);
  FT_Face face = OpenFace(font.face);
  if (!face) return -3;
  uint32_t cp = CodePoint(bytes[0], bytes[1]);
  FT_UInt glyph = cp ? FT_Get_Char_Index(face, cp) : 0;
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(w), static_cast<FT_UInt>(h)) != 0) return -3;
  if (glyph == 0) return 0;  // no such character in the face: the cell stays blank
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return -3;
  if (bold) FT_Outline_Embolden(&face->glyph->outline, h * 64 / 24);
  double units = static_cast<double>(face->ascender - face->descender);
  OutlineSink sink{path, units > 0 ? h * face->ascender / units : static_cast<double>(h)};
  FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) {
    path->clear();
    return -3;
  }
  return 0;
}

void SfntVerbAction(const Command& cmd) { AddGaijiFontMap(cmd.text.c_str()); }

}  // namespace engine

namespace engine {
namespace {
// The lifecycle frees the font map at module attach and detach.
// "/{SFNT ...}/" adds an entry to the font map.
}  // namespace

void InstallGaiji() {
  detail::g_services.free_gaiji_font_map = &FreeGaijiFontMap;
  SetVerbAction(kVerbSFNT, SfntVerbAction);
}
}  // namespace engine

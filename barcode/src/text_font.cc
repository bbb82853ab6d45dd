// Font lookup and glyph rendering. One fontconfig configuration per process, built from the
// shipped alias file (which includes the system's own configuration when there is one), so
// nothing needs installing into /etc/fonts. Faces are opened once per file; glyphs are
// rendered once per face, size and character and kept, since a form prints the same few
// digits at the same size on every page.
#include "text_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "barlib_limits.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/sjis.h"

namespace barlib {
namespace {

struct FontCache {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  bool tried = false;
  std::map<std::string, FT_Face> faces_by_name;  // requested face name -> face (may be null)
  std::map<std::pair<std::string, int>, FT_Face> faces_by_file;
  std::map<std::tuple<FT_Face, int, int, unsigned char>, std::unique_ptr<Glyph>> glyphs;

  ~FontCache() {
    glyphs.clear();
    for (auto& [key, face] : faces_by_file) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    if (config) FcConfigDestroy(config);
  }

  bool Init() {
    if (tried) return library != nullptr;
    tried = true;
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return false;
    }
    std::string file = FontConfigFile();
    config = FcConfigCreate();
    if (config && !file.empty() &&
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) &&
        FcConfigBuildFonts(config)) {
      return true;
    }
    // Without the alias file the system's configuration still finds the fonts by family.
    if (config) FcConfigDestroy(config);
    config = FcInitLoadConfigAndFonts();
    return true;
  }

  FT_Face Open(const std::string& face_utf8) {
    auto it = faces_by_name.find(face_utf8);
    if (it != faces_by_name.end()) return it->second;
    FT_Face face = nullptr;
    FcPattern* pat = FcPatternCreate();
    if (pat && config) {
      FcPatternAddString(pat, FC_FAMILY,
                         reinterpret_cast<const FcChar8*>(face_utf8.empty() ? "ＭＳ ゴシック"
                                                                            : face_utf8.c_str()));
      FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
      FcConfigSubstitute(config, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult result;
      FcPattern* match = FcFontMatch(config, pat, &result);
      FcChar8* path = nullptr;
      int index = 0;
      if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        auto key = std::make_pair(std::string(reinterpret_cast<char*>(path)), index);
        auto f = faces_by_file.find(key);
        if (f != faces_by_file.end()) {
          face = f->second;
        } else if (FT_New_Face(library, key.first.c_str(), index, &face) == 0) {
          faces_by_file[key] = face;
        } else {
          face = nullptr;
        }
      }
      if (match) FcPatternDestroy(match);
    }
    if (pat) FcPatternDestroy(pat);
    faces_by_name[face_utf8] = face;
    return face;
  }
};

// One cache per process; the engine calls from one thread, the lock only guards tests.
std::mutex g_lock;
FontCache& Cache() {
  static FontCache cache;
  return cache;
}

}  // namespace

std::string FontConfigFile() {
  const void* self = reinterpret_cast<const void*>(&FontConfigFile);
  // lib/paxmere/ of the install or the build tree -> share/paxmere/ of the same tree; a
  // program linking the code statically finds it through the install folder instead.
  for (const std::string& lib_dir : {plat::ModuleDirOf(self), plat::InstallDir(self)}) {
    std::string file =
        plat::JoinPath(plat::DirName(plat::DirName(lib_dir)), "share/paxmere/barcode-fonts.conf");
    if (plat::FileExists(file)) return file;
  }
  return "";
}

bool FontRun::Select(const char* face_sjis, int height, int width) {
  face_ = nullptr;
  height_ = height;
  width_ = width;
  if (height <= 0 || width <= 0 || height > 32767 || width > 32767) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  FontCache& cache = Cache();
  if (!cache.Init()) return false;
  std::string name = face_sjis ? plat::SjisToUtf8(face_sjis) : "";
  FT_Face face = cache.Open(name);
  if (!face || !face->units_per_EM) return false;
  // The cell height is ascent plus descent, as a GDI font height; the character width is
  // the advance of a digit, as the average width of a fixed-pitch GDI font.
  int asc = face->ascender, desc = -face->descender;
  if (asc + desc <= 0) asc = face->units_per_EM, desc = 0;
  y_ppem_ = static_cast<int>(static_cast<long>(height) * face->units_per_EM / (asc + desc));
  int digit_adv = 0;
  if (FT_Load_Char(face, '0', FT_LOAD_NO_SCALE) == 0) digit_adv = face->glyph->advance.x;
  if (digit_adv <= 0) digit_adv = face->units_per_EM / 2;
  x_ppem_ = static_cast<int>(static_cast<long>(width) * face->units_per_EM / digit_adv);
  if (y_ppem_ <= 0 || x_ppem_ <= 0) return false;
  ascent_ = static_cast<int>(static_cast<long>(asc) * y_ppem_ / face->units_per_EM);
  face_ = face;
  return true;
}

const Glyph* FontRun::Get(unsigned char c) {
  if (!face_ || c < 0x20 || c >= 0x7F) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  FontCache& cache = Cache();
  FT_Face face = static_cast<FT_Face>(face_);
  auto key = std::make_tuple(face, x_ppem_, y_ppem_, c);
  auto it = cache.glyphs.find(key);
  if (it != cache.glyphs.end()) return it->second.get();
  if (cache.glyphs.size() >= kMaxCachedGlyphs) cache.glyphs.clear();
  auto g = std::make_unique<Glyph>();
  if (FT_Set_Pixel_Sizes(face, x_ppem_, y_ppem_) == 0 &&
      FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g->width = static_cast<int>(bm.width);
    g->rows = static_cast<int>(bm.rows);
    g->left = slot->bitmap_left;
    g->top = ascent_ - slot->bitmap_top;
    g->advance = static_cast<int>(slot->advance.x >> 6);
    int row_bytes = (g->width + 7) / 8;
    g->bits.resize(static_cast<size_t>(row_bytes) * g->rows);
    for (int y = 0; y < g->rows; ++y) {
      const unsigned char* src = bm.buffer + static_cast<long>(y) * bm.pitch;
      for (int x = 0; x < g->width; ++x) {
        bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[x >> 3] >> (7 - (x & 7))) & 1
                                                       : src[x] >= 128;
        if (ink) g->bits[static_cast<size_t>(y) * row_bytes + (x >> 3)] |= 0x80 >> (x & 7);
      }
    }
  } else {
    g->advance = width_;
  }
  const Glyph* result = g.get();
  cache.glyphs[key] = std::move(g);
  return result;
}

int FontRun::Advance(unsigned char c) {
  const Glyph* g = Get(c);
  return g && g->advance > 0 ? g->advance : width_;
}

}  // namespace barlib

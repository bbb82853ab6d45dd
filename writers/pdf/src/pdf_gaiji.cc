// User-defined characters (Shift-JIS 0xF040 to 0xF9FC). The reader of the PDF has no glyphs
// for them, so each is drawn as a 1-bit image rendered here: the face named by
// [GaijiFontName] Font0 / Font1 is found through fontconfig (which falls back to a Japanese
// face of the same kind, and prefers one that has the character), and FreeType renders the
// glyph into the cell. In-Line mode puts the image into the content; External mode writes
// one image XObject per character, size, weight and face, shared by the whole document.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <mutex>

#include "pdfwriter/pdf_writer.h"
#include "platform/sjis.h"
#include "writercommon/ccitt.h"
#include "writercommon/format.h"

namespace pdf {

using wc::Fmt;

namespace {

uint32_t CodePoint(int code) {
  char sjis[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  std::string utf8 = plat::SjisToUtf8(std::string_view(sjis, 2));
  if (utf8.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(utf8[0]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
  uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
  for (int k = 1; k < len && k < static_cast<int>(utf8.size()); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3F);
  return cp;
}

// The font file for a face name, preferring fonts that hold cp.
bool FindFont(const std::string& sjisName, int face, int bold, uint32_t cp, std::string* file,
              int* index) {
  static std::once_flag once;
  std::call_once(once, [] { FcInit(); });
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  std::string name = plat::SjisToUtf8(sjisName);
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // The Windows faces are Mincho (serif) or Gothic (sans): the generic family of the face
  // number picks a like Japanese face where the named one is not installed.
  FcPatternAddString(pat, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(face == 1 ? "sans-serif" : "serif"));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
  FcCharSet* cs = FcCharSetCreate();
  if (cs && cp) {
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
  }
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  bool ok = false;
  if (match) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      *file = reinterpret_cast<const char*>(path);
      *index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, index);
      ok = true;
    }
    FcPatternDestroy(match);
  }
  if (cs) FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  return ok;
}

void RenderGlyph(const std::string& file, int index, uint32_t cp, int width, int height, int bold,
                 std::vector<uint8_t>& rows, int rowBytes) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return;
  FT_Face ft = nullptr;
  if (!FT_New_Face(lib, file.c_str(), index, &ft)) {
    FT_UInt glyph = FT_Get_Char_Index(ft, cp);
    if (glyph == 0) {
      PdfLog(Fmt("Gaiji glyph not found: U+%04X in [%s]", cp, file), 3);
    } else if (!FT_Set_Pixel_Sizes(ft, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) &&
               !FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT)) {
      if (bold && !(ft->style_flags & FT_STYLE_FLAG_BOLD)) FT_GlyphSlot_Embolden(ft->glyph);
      if (!FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO)) {
        const FT_Bitmap& bm = ft->glyph->bitmap;
        // The cell's top is the font's ascent above the baseline, as a Windows cell is.
        double asc = ft->ascender, desc = -static_cast<double>(ft->descender);
        int baseline = (asc + desc) > 0 ? static_cast<int>(height * asc / (asc + desc)) : height;
        int left = ft->glyph->bitmap_left, top = baseline - ft->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
          int y = top + static_cast<int>(r);
          if (y < 0 || y >= height) continue;
          const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
          for (unsigned c = 0; c < bm.width; ++c) {
            int x = left + static_cast<int>(c);
            if (x < 0 || x >= width) continue;
            if (src[c / 8] & (0x80 >> (c % 8)))
              rows[static_cast<size_t>(y) * rowBytes + x / 8] &=
                  static_cast<uint8_t>(~(0x80 >> (x % 8)));
          }
        }
      }
    }
    FT_Done_Face(ft);
  }
  FT_Done_FreeType(lib);
}

}  // namespace

std::vector<uint8_t> PdfGaijiBitmap(int code, int width, int height, int bold, int face,
                                    int* rowBytes) {
  PdfReadGaijiFonts();
  face = face == 1 ? 1 : 0;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return {};
  int rb = (width + 7) / 8;
  if (rowBytes) *rowBytes = rb;
  // White cell first: a character no installed font holds stays blank rather than failing
  // the page.
  std::vector<uint8_t> rows(static_cast<size_t>(rb) * height, 0xFF);
  uint32_t cp = CodePoint(code);
  std::string file;
  int index = 0;
  if (cp && FindFont(Settings().gaijiFont[face], face, bold, cp, &file, &index))
    RenderGlyph(file, index, cp, width, height, bold, rows, rb);
  // Padding bits right of the width stay white.
  return rows;
}

int PdfInlineGaiji(int code, int x, int y, int width, int height, int bold, int face) {
  int rb = 0;
  std::vector<uint8_t> rows = PdfGaijiBitmap(code, width, height, bold, face, &rb);
  if (rows.empty()) return 1;
  std::string out =
      Fmt("q\r\n0 g\r\n%d 0 0 %d %d %d cm\r\n", width, height, PdfX(x), PdfY(y) - height);
  out += PdfInlineImageHeader(width, height);
  if (!PdfPutText(out) || !PdfPutBytes(rows.data(), rows.size())) return 0;
  return PdfPutText("\rEI\r\nQ\r\n");
}

int PdfGaijiXObject(int code, int width, int height, int bold, int face, int* object, int* image) {
  PdfDocumentState& d = Doc();
  const PdfSettings& cfg = Settings();
  width = (width + 7) / 8 * 8;
  height = (height + 7) / 8 * 8;
  bold = bold ? 1 : 0;
  face = face == 1 ? 1 : 0;
  for (const PdfGaijiImage& g : d.gaijiCache) {
    if (g.code == code && g.width == width && g.height == height && g.bold == bold &&
        g.face == face) {
      *object = g.object;
      *image = g.image;
      return 1;
    }
  }
  int rb = 0;
  std::vector<uint8_t> data = PdfGaijiBitmap(code, width, height, bold, face, &rb);
  if (data.empty()) return 0;
  // Coded as the pictures are (the rows are width / 8 bytes, width being a multiple of 8);
  // a coding that fails abandons the page.
  int k = cfg.bitmapEncode == 4 ? -1 : cfg.bitmapEncode == 3 ? 1 : 0;
  bool coded = cfg.bitmapEncode >= 2 && cfg.bitmapEncode <= 4;
  if (coded) {
    std::vector<uint8_t> out;
    if (rb != width / 8 || !wc::CcittEncodeToVector(width, height, k, data.data(), &out) ||
        out.empty())
      return 0;
    data.swap(out);
  }
  int img = d.gaijiCounter + 1;
  std::string obj;
  int number = PdfTakeObjectNumber();
  obj +=
      Fmt("%d 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Name /gai%d\r\n", number, img);
  obj += Fmt("/Width %d\r\n/Height %d\r\n/BitsPerComponent 1\r\n", width, height);
  if (PdfOneBitGray()) obj += "/ColorSpace /DeviceGray\r\n";
  if (coded) {
    obj += "/Filter /CCITTFaxDecode\r\n";
    obj += Fmt("/DecodeParms << /K %d /Columns %d /Rows %d >>\r\n", k, width, height);
  }
  if (cfg.imageMask) obj += "/ImageMask true\r\n";
  obj += Fmt("/Length %d\r\n>>\r\nstream\r\n", static_cast<long long>(data.size()));
  obj.append(reinterpret_cast<const char*>(data.data()), data.size());
  obj += "\r\nendstream\r\nendobj";
  if (!PdfWriteLine(obj.data(), obj.size())) return 0;
  d.gaijiCache.push_back({code, width, height, bold, face, img, number});
  ++d.gaijiCounter;
  *object = number;
  *image = img;
  return 1;
}

int PdfCollectGaijiChar(int code, int width, int height, int bold, int face) {
  int object = 0, image = 0;
  if (!PdfGaijiXObject(code, width, height, bold, face, &object, &image)) return 0;
  Doc().gaijiPage.push_back({image, object});
  return 1;
}

int PdfGaijiImageFor(int code, int width, int height, int bold, int face) {
  const PdfDocumentState& d = Doc();
  width = (width + 7) / 8 * 8;
  height = (height + 7) / 8 * 8;
  bold = bold ? 1 : 0;
  face = face == 1 ? 1 : 0;
  for (const PdfGaijiImage& g : d.gaijiCache) {
    if (g.code != code || g.width != width || g.height != height || g.bold != bold ||
        g.face != face)
      continue;
    for (const PdfImageRef& ref : d.gaijiPage)
      if (ref.image == g.image) return g.image;
    return 0;
  }
  return 0;
}

}  // namespace pdf

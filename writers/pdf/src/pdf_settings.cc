// The [PDF] section of QZREPORT.INI and [GaijiFontName]. Flags follow the system's rule:
// "True" and "False" in any case set them, any other text leaves them as they were. Lists
// are split at commas with double quotes dropped, at most 20 items.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "pdfwriter/pdf_writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace pdf {
namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "PDF";
constexpr size_t kMaxListItems = 20;
constexpr size_t kMaxFaceNames = 5;

std::string Value(const char* key) { return plat::ProfileString(kIni, kSection, key, ""); }

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> List(const std::string& value) {
  std::vector<std::string> items;
  if (Trim(value).empty()) return items;
  std::string item;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ',') {
      if (items.size() < kMaxListItems) items.push_back(Trim(item));
      item.clear();
    } else if (value[i] != '"') {
      item += value[i];
      // Keep a double-byte character whole: its trail byte may look like a comma or quote.
      if (plat::IsLeadByte(static_cast<unsigned char>(value[i])) && i + 1 < value.size())
        item += value[++i];
    }
  }
  return items;
}

void Flag(const char* key, bool& flag) {
  std::string v = Trim(Value(key));
  if (plat::SjisEqualNoCase(v, "True")) flag = true;
  if (plat::SjisEqualNoCase(v, "False")) flag = false;
}

int Int(const char* key, int def) { return plat::GetProfileInt(kIni, kSection, key, def); }

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

void Faces(const char* key, std::vector<std::string>& names) {
  std::vector<std::string> items = List(Value(key));
  for (size_t i = 0; i < items.size() && i < kMaxFaceNames; ++i) {
    if (items[i].empty()) continue;
    if (names.size() <= i) names.resize(i + 1);
    names[i] = items[i];
  }
}

}  // namespace

PdfSettings& Settings() {
  static PdfSettings s;
  return s;
}

void PdfResetSettings() { Settings() = PdfSettings(); }

void PdfReadOpenSettings() {
  PdfSettings& s = Settings();
  Faces("FontName", s.fontName);
  s.forEnglish = Int("ForEnglish", 0);
  s.directory = Trim(Value("Directory"));
}

void PdfReadPageSettings() {
  PdfSettings& s = Settings();
  Faces("HanFontName", s.hanFontName);
  s.barFontName = Trim(Value("BarFontName"));
  // Not set, or none of the codings: "None", whatever an earlier document used.
  std::string enc = Trim(Value("BitmapEncode"));
  s.bitmapEncode = 1;
  if (plat::SjisEqualNoCase(enc, "G3-1D")) s.bitmapEncode = 2;
  if (plat::SjisEqualNoCase(enc, "G3-2D")) s.bitmapEncode = 3;
  if (plat::SjisEqualNoCase(enc, "G4")) s.bitmapEncode = 4;
  // Fewer than two items: the missing offset is 0.
  std::vector<std::string> adjust = List(Value("Adjust"));
  s.adjustX = adjust.size() > 0 ? std::atoi(adjust[0].c_str()) : 0;
  s.adjustY = adjust.size() > 1 ? std::atoi(adjust[1].c_str()) : 0;
  Flag("UseFlatDecode", s.useFlatDecode);
  // Every document reads the line tables afresh: a key it no longer sets, or sets wrongly,
  // gives the default, not what an earlier document of the process had.
  const PdfSettings defaults;
  std::copy(std::begin(defaults.lineThick), std::end(defaults.lineThick), s.lineThick);
  std::copy(std::begin(defaults.lineDash), std::end(defaults.lineDash), s.lineDash);
  std::vector<std::string> thick = List(Value("LineThick"));
  for (size_t i = 0; i < thick.size() && i < 6; ++i)
    s.lineThick[i + 1] = std::atoi(thick[i].c_str());
  static const size_t kDashItems[6] = {0, 2, 2, 2, 4, 6};
  for (int i = 1; i <= 5; ++i) {
    std::string key = "LineDash" + std::to_string(i);
    std::vector<std::string> items = List(Value(key.c_str()));
    if (items.size() != kDashItems[i]) continue;
    // Only numbers go into the stream: any other text would break the page's content.
    bool ok = true;
    for (const auto& it : items) ok = ok && IsNumber(it);
    if (!ok) continue;
    std::string entry = "[";
    for (size_t k = 0; k < items.size(); ++k) entry += (k ? " " : "") + items[k];
    s.lineDash[i] = entry + "] 0 d";
  }
  s.patternSize = Int("PatternSize", 100);
  if (s.patternSize <= 0) s.patternSize = 100;  // an empty tile would be no pattern at all
  s.barcodeResol = Int("BarcodeResol", 400);
  if (s.barcodeResol <= 0) s.barcodeResol = 400;
  Flag("NewVerticalFont", s.newVerticalFont);
  Flag("UseOptimize", s.useOptimize);
  Flag("JpegDrawUnder", s.jpegDrawUnder);
  std::string gaiji = Trim(Value("GaijiToImage"));
  s.gaijiToImage = plat::SjisEqualNoCase(gaiji, "In-Line")    ? 1
                   : plat::SjisEqualNoCase(gaiji, "External") ? 2
                                                              : 0;
  Flag("InlineFormData", s.inlineFormData);
  Flag("InlineBarcode", s.inlineBarcode);
  Flag("ImageMask", s.imageMask);
  Flag("NoUseDeviceGray", s.noUseDeviceGray);
}

void PdfReadTextMethods() {
  PdfSettings& s = Settings();
  if (s.textMethodsRead) return;
  s.textMethodsRead = true;
  s.newTextDrawMethod = plat::SjisEqualNoCase(Trim(Value("NewTextDrawMethod")), "True");
  s.newTextDrawMethod2 = plat::SjisEqualNoCase(Trim(Value("NewTextDrawMethod2")), "True");
}

void PdfReadGaijiFonts() {
  PdfSettings& s = Settings();
  if (s.gaijiFontsRead) return;
  s.gaijiFontsRead = true;
  for (int i = 0; i < 2; ++i) {
    std::string key = "Font" + std::to_string(i);
    std::string v = Trim(plat::ProfileString(kIni, "GaijiFontName", key, ""));
    if (!v.empty()) s.gaijiFont[i] = v;
  }
}

}  // namespace pdf

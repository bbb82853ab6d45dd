// Settings of the PostScript writer: every key with its default, the model table and its
// lookup and paper sizes from a PPD file.
#include "pswriter/ps_settings.h"

#include <cstdlib>
#include <cstring>

#include "platform/profile.h"
#include "platform/sjis.h"
#include "pswriter/ppd_reader.h"
#include "writercommon/free_size.h"

namespace ps {
namespace {

// Fills PsSettings from the general section of the ini file, then lets the section of certain
// printer models override fonts and resolutions. ReadPsSettings drives this: general keys first,
// then PrinterName, which may replace the caller's model through GetPsModelEntry, then the model's
// own part. The model table is one shared, writable copy of fixed rows, so flags read for the
// default model show through any pointer to its row. Paper sizes are separate: ReadPpdPaperSizes
// fills the kind of table that PaperSizePoints reads.
constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "PostScript";
constexpr const char* kDp300 = "XEROX DP300";

const PsModelRow kModelRows[kPsModelRows] = {
    {0, "Default", {0, 1, 1, 1, 1, 1, 1, 1, 0}},  {1, "DP300", {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {2, "LBP-1060", {0, 0, 1, 0, 0, 0, 0, 1, 0}}, {3, "JPP", {0, 0, 1, 0, 1, 1, 1, 1, 0}},
    {4, "DDP", {0, 0, 1, 0, 0, 0, 0, 0, 0}},      {5, "ORVEX8000", {0, 1, 1, 0, 0, 0, 0, 1, 0}},
};
// ResetPsModelTable restores these rows in place, so pointers from GetPsModelEntry stay valid. A
// row's position must stay equal to its id, since the lookup also uses fixed indexes.
PsModelRow g_models[kPsModelRows] = {kModelRows[0], kModelRows[1], kModelRows[2],
                                     kModelRows[3], kModelRows[4], kModelRows[5]};

// Settings texts are at most 255 bytes (the system's buffers).
std::string Str(const char* section, const char* key, const char* def, int size = 256) {
  std::string buf(static_cast<size_t>(size), '\0');
  int n = plat::GetProfileStr(kIni, section, key, def, buf.data(), size);
  // A length of 0 or less gives an empty text; cast unchecked, a negative one would ask for a huge
  // size.
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}

int Int(const char* section, const char* key, int def) {
  return plat::GetProfileInt(kIni, section, key, def);
}

bool NoCase(const std::string& a, const char* b) { return plat::SjisEqualNoCase(a, b); }

// "True"/"False" (any case); other texts leave the field.
void Flag(const char* key, const char* def, bool& field) {
  std::string v = Str(kSection, key, def);
  if (NoCase(v, "True")) field = true;
  if (NoCase(v, "False")) field = false;
}

// Replaces just the names given: a list of two leaves entries 2 to 4 as they were. The limit
// passed to the split keeps the loop inside the array.
void FontList(const std::string& text, std::array<std::string, 5>& names) {
  std::vector<std::string> items = SplitCommaList(text, names.size());
  for (size_t i = 0; i < items.size(); ++i) names[i] = items[i].substr(0, 255);
}

}  // namespace

PsModelRow* PsModelTable() { return g_models; }

void ResetPsModelTable() {
  for (int i = 0; i < kPsModelRows; ++i) g_models[i] = kModelRows[i];
}

// Never returns null: a null or unknown name gives the default row.
const PsModelRow* GetPsModelEntry(const char* name) {
  std::string n = name ? name : "";
  for (const PsModelRow& row : g_models)
    if (NoCase(n, row.name)) return &row;
  if (NoCase(n, "LBP-1060PS")) return &g_models[2];
  if (NoCase(n, "ORVEX8000PS")) return &g_models[5];
  return &g_models[0];
}

PsPaperSize PaperSizePoints(const PsPaperTable& table, int paperNumber, int freeWidth,
                            int freeLength) {
  // Any other number is a free size: a width of 2100 tenths of a millimetre gives 2100 x 72 / 254
  // = 595 points, and 66 lines give 66 x 72 / 6 = 792.
  if (paperNumber >= 0 && paperNumber <= 6) return table.portrait[paperNumber];
  // 0.1 mm / 254 x 72 and lines of 1/6 inch / 6 x 72, truncated.
  return {static_cast<int>(static_cast<long long>(wc::FreeSizeWidth01mm(freeWidth)) * 72 / 254),
          static_cast<int>(static_cast<long long>(wc::FreeSizeLengthLines(freeLength)) * 72 / 6)};
}

void ReadDefaultModelFlags() {
  static const char* const kFlagKeys[7] = {
      "PageDevicePageSize",         "PageDeviceNumCopies", "PageDeviceInputAttributes",
      "PageDeviceOutputAttributes", "PageDeviceDuplex",    "PageDeviceInputAttributes",
      "PageDeviceMediaColor"};
  PsModelRow& row = g_models[0];
  // Flags 0 and 1 keep their values. Any text other than "False" counts as 1.
  for (int i = 0; i < 7; ++i)
    row.flags[2 + i] =
        NoCase(Str(kSection, kFlagKeys[i], i == 6 ? "False" : "True"), "False") ? 0 : 1;
}

void ReadModelFontSettings(PsSettings& s, const char* section) {
  std::string fonts = Str(section, "FontName", "");
  if (!fonts.empty()) FontList(fonts, s.FontName);
  std::string han = Str(section, "HanFontName", "");
  if (!han.empty()) FontList(han, s.HanFontName);
  s.BarFontName = Str(section, "BarFontName", "");
  // The numbers are replaced even when this section lacks the key, so a general Resolution of 600
  // goes back to 400 here, whereas an empty font list leaves the general fonts.
  s.Resolution = Int(section, "Resolution", 400);
  s.BarcodeResol = Int(section, "BarcodeResol", s.Resolution);
  s.HWResolution = Int(section, "HWResolution", 400);
}

void ReadDp300FontSettings(PsSettings& s) { ReadModelFontSettings(s, kDp300); }

void ReadPsSettings(PsSettings& s, const PsModelRow*& model, bool dp300Fonts) {
  FontList(Str(kSection, "FontName", "Ryumin-Light-RKSJ-H,GothicBBB-Medium-RKSJ-H"), s.FontName);
  FontList(Str(kSection, "HanFontName", "Courier"), s.HanFontName);
  s.HanCodeType = Int(kSection, "HanCodeType", 1);
  std::vector<std::string> adjust = SplitCommaList(Str(kSection, "Adjust", "0,0"));
  // Both values are needed; a single number leaves the old adjustment.
  if (adjust.size() == 2) {
    s.AdjustX = std::atoi(adjust[0].c_str());
    s.AdjustY = std::atoi(adjust[1].c_str());
  }
  s.OutlineWidth = Str(kSection, "OutlineWidth", "1", 10);
  s.Resolution = Int(kSection, "Resolution", 400);
  s.BarcodeResol = Int(kSection, "BarcodeResol", s.Resolution);
  s.HWResolution = Int(kSection, "HWResolution", 400);
  s.BarFontName = Str(kSection, "BarFontName", "");
  s.ItalicAngle = Int(kSection, "ItalicAngle", 10);
  s.ShadowWidth = Int(kSection, "ShadowWidth", 0);
  std::string gaiji = Str(kSection, "GaijiMode", "Bitmap");
  // A word that matches none of the choices leaves the field as it was.
  if (NoCase(gaiji, "Bitmap")) s.GaijiMode = kGaijiBitmap;
  if (NoCase(gaiji, "Outline")) s.GaijiMode = kGaijiOutline;
  std::string enc = Str(kSection, "BitmapEncode", "None");
  if (NoCase(enc, "None")) s.BitmapEncode = kEncodeNone;
  if (NoCase(enc, "G3-1D")) s.BitmapEncode = kEncodeG31D;
  if (NoCase(enc, "G3-2D")) s.BitmapEncode = kEncodeG32D;
  if (NoCase(enc, "G4")) s.BitmapEncode = kEncodeG4;
  Flag("BarcodeToImage", "", s.BarcodeToImage);
  Flag("UsePPDFile", "False", s.UsePPDFile);
  s.PPDFileName = Str(kSection, "PPDFileName", "");
  std::string tray = Str(kSection, "TraySwitch", "Ignore");
  if (NoCase(tray, "True")) s.TraySwitch = 1;
  if (NoCase(tray, "False")) s.TraySwitch = 0;
  // With -1 the document setup sends no TraySwitch line at all.
  if (NoCase(tray, "Ignore")) s.TraySwitch = -1;
  std::vector<std::string> thick = SplitCommaList(Str(kSection, "LineThick", ""), 6);
  // Entry 0 is not set from here: "2,4" sets entries 1 and 2 and leaves the rest.
  for (size_t i = 0; i < thick.size(); ++i) s.LineWidths[i + 1] = std::atoi(thick[i].c_str());
  static const char* const kDashKeys[5] = {"LineDash1", "LineDash2", "LineDash3", "LineDash4",
                                           "LineDash5"};
  static const size_t kDashItems[5] = {2, 2, 2, 4, 6};
  for (int i = 0; i < 5; ++i) {
    std::vector<std::string> d = SplitCommaList(Str(kSection, kDashKeys[i], ""));
    // A pattern needs its exact number of items, else the old one stays. "10,5" for LineDash1
    // becomes "[10 5] 0 sd", which is sent as it stands for line type 1.
    if (d.size() != kDashItems[i]) continue;
    std::string p = "[";
    for (size_t j = 0; j < d.size(); ++j) p += (j ? " " : "") + d[j];
    s.DashPatterns[i + 1] = p + "] 0 sd";
  }
  std::string printer = Str(kSection, "PrinterName", "");
  if (!printer.empty()) model = GetPsModelEntry(printer.c_str());
  // The model's part comes last because it overwrites fonts and resolutions read above. The model
  // can still be null here if the caller passed null and no printer is named.
  if (model && model->id == kModelDefault) ReadDefaultModelFlags();
  if (model && model->id == kModelDp300 && dp300Fonts) ReadDp300FontSettings(s);
  if (model && model->id == kModelLbp1060) ReadModelFontSettings(s, "LBP-1060PS");
  if (model && model->id == kModelOrvex8000) ReadModelFontSettings(s, "ORVEX8000PS");
}

void ReadPpdPaperSizes(const char* ppdFile, PsPaperTable& table) {
  // The order is that of the paper numbers, which index both tables.
  static const char* const kNames[7] = {"Hagaki", "A5", "A4", "A3", "B5", "B4", "Letter"};
  // Option and value are taken together: a paper without a value drops out whole instead of
  // shifting the later values onto other papers.
  std::vector<std::pair<std::string, std::string>> papers;
  if (EnumPPDOptionValues(ppdFile, "PaperDimension", papers) < 0) return;
  for (const auto& [name, value] : papers) {
    if (name.size() > 31) continue;  // a record holds at most 31 characters
    std::vector<std::string> parts = SplitBlankList(value);
    if (parts.empty()) continue;
    for (int n = 0; n < 7; ++n) {
      if (name != kNames[n]) continue;
      // atoi drops a fraction, so "595.28" gives 595. With a single number the old height stays,
      // and landscape is built from the stored pair either way.
      table.portrait[n].width = std::atoi(parts[0].c_str());
      if (parts.size() >= 2) table.portrait[n].height = std::atoi(parts[1].c_str());
      table.landscape[n] = {table.portrait[n].height, table.portrait[n].width};
    }
  }
}

}  // namespace ps

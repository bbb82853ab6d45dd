// The PostScript writer's settings (QZREPORT.INI [PostScript], with the font and resolution
// keys of [XEROX DP300] taking their place on the production printer), the PostScript model
// table, the paper sizes (with those a PPD file may give) and the list splitters the keys use.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "writercommon/lists.h"

namespace ps {

enum PsGaijiMode { kGaijiBitmap = 1, kGaijiOutline = 2 };
enum PsBitmapEncode { kEncodeNone = 1, kEncodeG31D = 2, kEncodeG32D = 3, kEncodeG4 = 4 };

struct PsSettings {
  std::array<std::string, 5> FontName{"Ryumin-Light-RKSJ-H", "GothicBBB-Medium-RKSJ-H"};
  std::array<std::string, 5> HanFontName{"Courier"};
  int HanCodeType = 1;
  int AdjustX = 0, AdjustY = 0;  // 1/400 inch
  std::string OutlineWidth = "1";
  int Resolution = 400;
  int BarcodeResol = 400;
  int HWResolution = 400;
  std::string BarFontName;
  int ItalicAngle = 10;
  int ShadowWidth = 0;
  int GaijiMode = kGaijiBitmap;
  int BitmapEncode = kEncodeNone;
  bool BarcodeToImage = false;
  bool UsePPDFile = false;
  std::string PPDFileName;
  int TraySwitch = -1;  // 1 True, 0 False, -1 Ignore
  std::array<int, 7> LineWidths{2, 2, 3, 5, 7, 9, 12};
  std::array<std::string, 6> DashPatterns{"[] 0 sd",      "[7 6] 0 sd",      "[14 10] 0 sd",
                                          "[20 15] 0 sd", "[22 5 5 5] 0 sd", "[22 5 5 5 5 5] 0 sd"};
};

// One row of the PostScript model table. flags: 0 and 1 unnamed, then PageSize, NumCopies,
// InputAttributes, OutputAttributes, Duplex, InputAttributes (second), MediaColor.
struct PsModelRow {
  int id;
  char name[60];
  int flags[9];
};
enum PsModelId {
  kModelDefault = 0,
  kModelDp300 = 1,
  kModelLbp1060 = 2,
  kModelJpp = 3,
  kModelDdp = 4,
  kModelOrvex8000 = 5
};
enum PsModelFlag {
  kFlagColour = 1,
  kFlagPageSize = 2,
  kFlagNumCopies = 3,
  kFlagInputAttributes = 4,
  kFlagOutputAttributes = 5,
  kFlagDuplex = 6,
  kFlagBindingShift = 7,
  kFlagMediaColor = 8
};
constexpr int kPsModelRows = 6;
// The table is module data: the "Default" row's flags change when the settings are read.
PsModelRow* PsModelTable();
void ResetPsModelTable();
const PsModelRow* GetPsModelEntry(const char* name);

// Paper sizes in points by paper number 0 to 6 (postcard, A5, A4, A3, B5, B4, letter), in
// portrait and in the landscape pair. A PPD file may overwrite them.
struct PsPaperSize {
  int width, height;
};
struct PsPaperTable {
  std::array<PsPaperSize, 7> portrait{
      {{283, 419}, {421, 595}, {595, 842}, {842, 1190}, {516, 732}, {732, 1032}, {612, 792}}};
  std::array<PsPaperSize, 7> landscape{
      {{419, 283}, {595, 421}, {842, 595}, {1190, 842}, {732, 516}, {1032, 732}, {792, 612}}};
};
// The page's paper in points: the table's row, or for paper number 7 and above the free size
// (width in 0.1 mm, length in lines of 1/6 inch).
PsPaperSize PaperSizePoints(const PsPaperTable& table, int paperNumber, int freeWidth,
                            int freeLength);

// Reads the [PostScript] keys into settings, in the order of the table, then the "Default"
// row's flags when the model is that row, then the font keys of the DP300, LBP-1060 and
// ORVEX8000 rows' own sections.
// model is the current row (InitPrinter's choice); a non-empty PrinterName replaces it.
// dp300Fonts false (psout, where the DP300 row is a model like the others): its section is not
// read.
void ReadPsSettings(PsSettings& settings, const PsModelRow*& model, bool dp300Fonts = true);
// The Default row's flags 2 to 8 from the seven PageDevice keys of [PostScript] (only "False",
// any case, turns a flag off).
void ReadDefaultModelFlags();
// The font and resolution keys of [XEROX DP300] in place of those of [PostScript].
void ReadDp300FontSettings(PsSettings& settings);
// The same keys of a model's own section ([LBP-1060PS], [ORVEX8000PS]): font lists only when
// not empty, the barcode font also when empty, the three resolutions.
void ReadModelFontSettings(PsSettings& settings, const char* section);
// Paper sizes from the PaperDimension entries of a PPD file; unchanged when it cannot be read.
void ReadPpdPaperSizes(const char* ppdFile, PsPaperTable& table);

// The list splitters are the writers' (writercommon/lists.h).
using wc::SplitBlankList;
using wc::SplitCommaList;

}  // namespace ps

// The colour module of the newer build: the colour sections of a form file (one colour row
// per item, a palette of 16 RGB colours, per page a default palette number for each kind of
// item), the table of colour rows that item records refer to by index (their ColourKey),
// the page defaults resolved at load, rows added by page data and dropped after each batch,
// and overlay items whose colour differs between pages moved onto the page.
//
// A colour row holds one palette number per page of the form (at least one entry, so a form
// of page count 0 still has a row to read). Writers read rows through ColourOf, which never
// reads past a row or the table.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace engine {

constexpr int kPaletteEntries = 16;
// What the second row of a SubForm holds.
constexpr int32_t kPaletteSubFormSecond = 16;
// "The page default of the item's kind"; replaced at load by SetPageColor.
constexpr int32_t kPalettePageDefault = 17;
// Pages the default table always has (the form file's colour lines name up to 30; a form of
// more pages gets one default row per page, cleared).
constexpr int kColourDefaultPages = 30;

// The columns of a page-default row, in the form file's order.
enum ColourColumn {
  kColourField,
  kColourLine,
  kColourBoxFill,
  kColourBoxFrame,
  kColourText,
  kColourBarcode,
  kColourRecordFill,
  kColourRecordFrame,
  kColourSubFormFrame,
  kColourBitmap,
  kColourColumns
};

struct Rgb {
  uint8_t r = 255, g = 255, b = 255;
};

struct Cmyk {
  uint8_t c = 0, m = 0, y = 0, k = 0;
};

struct ColorPaletteData {
  Rgb palette[kPaletteEntries];
  // The C, M, Y and K that the colour ESC/Page writer registers for each entry, which it
  // fills at every set-up and eject from the entry adjusted (the entries stay as read).
  Cmyk cmyk[kPaletteEntries];
  // One row per page (at least kColourDefaultPages).
  std::vector<std::array<int32_t, kColourColumns>> page_defaults;
};
const ColorPaletteData& ColourPalette();
// The CMYK area of the block, for the writer that fills it.
Cmyk* CmykPaletteArea();

// The 41 first tokens of the colour sections, in their order (index = position).
constexpr int kColourKeywords = 41;
extern const char* const kColorSectionKeywords[kColourKeywords];

// [ColorPrinter] StretchByWindowsAPI ("TRUE" in any case): read by InitPrinter.
void GetColorPrinterInfo();
bool StretchByWindowsApi();

// Reads the colour sections of the form file: 1 when the form has colour rows, else 0.
// Out of memory: status -10 and every row freed.
int GetColorInfo(const char* form_path);
// Resolves palette number 17 from the page defaults (run by a successful GetColorInfo).
void SetPageColor();
// Appends a copy of row (ColourPageCount() entries): the new index, or -1 on no memory.
int AddColorIndex(const int32_t* row);
// Appends a row that holds value on every page: the new index, or -1.
int AddUniformColorIndex(int32_t value);
// The rows, for a merge form to carry over to the main form.
std::vector<std::vector<int32_t>> CopyColourRows();
// Appends a row of another form: cut to this form's page count, or widened with its last
// entry (a form of page count 0 has one entry per row). -1 on no memory.
int AddForeignColorIndex(const std::vector<int32_t>& row);
void FreeColorIndex();
// Puts back the colours a page was composed with (the preview keeps them per form): the
// palette, the entries per row and the rows replace the module's, the rows counting as the
// form's; a row is cut or widened to the width as a foreign row is. False on no memory, with
// every row freed.
bool RestoreColourRows(const Rgb (&palette)[kPaletteEntries], int width,
                       const std::vector<std::vector<int32_t>>& rows);
// Drops the rows added since the form was loaded (page data's rows).
void TrimColorIndex();
// Moves fLine, fBox and fText items whose colour differs between pages onto the page (only
// with the colour switch on): 1, or 0 when a table could not grow.
int SplitColorFormParts();

// The form-load count becomes the current count (the merge appends rows of the form).
void MarkColourRowsOfForm();

int ColourRowCount();
int ColourLoadCount();
// Entries per row: the form's page count, at least 1.
int ColourPageCount();
// Palette number of row for page (0 = first); a page past the row's end reads its last entry;
// -1 when there is no such row.
int32_t ColourOf(int32_t row, int page);

// Whether the page prints in colour: the Page line's token 25 (-1 without it), settled at
// load (SettleColourSwitch), set by the COLR verb.
int32_t ColourSwitch();
void SetColourSwitch(int32_t value);
// Installs "/{COLR n}/": the switch becomes n; above 0 it stays 0 on a form without colour rows
// and in a build without them.
void InstallColourVerbs();
// Token 25 of the Page line just read (-1 when absent).
void SetPageColourToken(int32_t value);
// The load's settling: a negative token takes the form colour flag; a form without colour
// rows prints without colour; otherwise the token stays.
void SettleColourSwitch(int form_colour_flag);
// 1 when the form loaded last had colour rows.
int FormColourFlag();
void SetFormColourFlag(int flag);

}  // namespace engine

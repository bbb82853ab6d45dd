// The colour module (engine/colour.h). The form reader numbers the coloured items in the order
// it reads them (their ColourKey, two numbers for boxes, Records and SubForms); the colour
// lines of the file stand in the same order, so the n-th row appended is the row of key n.
//
// The rows are as wide as the form has pages (at least one entry) and the page defaults have
// a row per page, so neither a form of more than 30 pages nor a colour line of more values
// than pages can write past a buffer; the line is tokenized without a token count or length
// limit (a form line is at most kMaxFormLine bytes anyway).
#include "abi/status.h"
#include "engine/colour.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/inline_form.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "layout_state.h"
#include "platform/profile.h"

namespace engine {

// A keyword's position here is its number in the Keyword enum below, so an entry inserted or moved
// shifts the enum's values too. CSubForm stands at 21 and FieldColor at 30, counted from 0.
const char* const kColorSectionKeywords[kColourKeywords] = {
    "Box",         "Line",         "Text",          "Field",         "fBox",
    "fLine",       "fText",        "fField",        "Bitmap",        "fBitmap",
    "Page",        "Mask",         "Move",          "AdjtF",         "Paintptn",
    "mField",      "SubForm",      "Record",        "RensyaInf",     "BarcodeElement",
    "Image",       "CSubForm",     "CRecord",       "CText",         "CField",
    "CLine",       "CBitmap",      "CmField",       "CBox",          "Color",
    "FieldColor",  "LineColor",    "BoxColor",      "BoxLineColor",  "TextColor",
    "BarCodeColor", "RecordColor", "RecordLineColor", "SubLineColor", "BitmapColor",
    "CustumColor"};

namespace {

// FieldColor to BitmapColor (30 to 39) must stay consecutive: a keyword's number less 30 is its
// column in the page defaults, so BoxColor, number 32, fills column 2.
enum Keyword {
  kKwPage = 10,
  kKwCSubForm = 21,
  kKwCRecord,
  kKwCText,
  kKwCField,
  kKwCLine,
  kKwCBitmap,
  kKwCmField,
  kKwCBox,
  kKwColor,
  kKwFieldColor,
  kKwBitmapColor = 39,
};

// One shared state for the whole module. The first load_count rows belong to the form and rows
// behind them were added later; width stays at least 1, and a negative page_token means that no
// token was given.
struct ColourState {
  ColorPaletteData data;
  std::vector<std::vector<int32_t>> rows;
  int32_t load_count = 0;
  int32_t width = 1;  // entries per row
  bool stretch_by_api = false;
  int32_t switch_value = 0;
  int32_t page_token = -1;
  int form_colour = 0;
};
ColourState& C() {
  static ColourState s;
  return s;
}

void ClearPalette() {
  ColourState& c = C();
  c.data = ColorPaletteData{};
  c.data.page_defaults.assign(kColourDefaultPages, {});
}

// The match is exact, case included. The -1 of an unknown word falls through to the reader's
// default case, which ignores the line.
int KeywordIndex(const std::string& word) {
  for (int i = 0; i < kColourKeywords; ++i)
    if (word == kColorSectionKeywords[i]) return i;
  return -1;
}

bool IsNumberToken(const std::string& t) {
  if (t.empty()) return false;
  for (char ch : t)
    if (!(ch >= '0' && ch <= '9') && ch != '-') return false;
  return true;
}

// The tokens of one line, uncut; values keeps what earlier lines left where a token is not
// a number.
int Tokens(const char* line, std::vector<std::string>* tokens, std::vector<int32_t>* values) {
  // values only grows and is never cleared between lines. If entry 2 still holds 7, the line
  // "CText 3 x 5" leaves 3, 7, 5 in entries 1 to 3.
  const int n = SplitTokens(line, tokens);
  if (values->size() < static_cast<size_t>(n)) values->resize(n, 0);
  for (int i = 0; i < n; ++i)
    if (IsNumberToken((*tokens)[i])) (*values)[i] = TokenNumber((*tokens)[i].c_str());
  return n;
}

// Token 8 of the first Page line: the rows' width must be known before the first row.
int PageCountOf(const char* image, size_t size) {
  char line[kMaxFormLine + 1];
  char word[kMaxFormLine + 1];
  for (size_t pos = 0; pos < size;) {
    bool too_long = false;
    pos = GetFormLine(image, size, pos, line, &too_long);
    if (GetSepaToken(line, 0, word, sizeof word) < 0 || strcmp(word, "Page") != 0) continue;
    // The first Page line decides even when it has no token 8; the caller raises the 0 returned
    // here to a width of 1.
    if (GetSepaToken(line, 8, word, sizeof word) < 0) return 0;
    int32_t v = TokenNumber(word);
    return std::clamp<int32_t>(v, 0, kMaxPageParts);
  }
  return 0;
}

void SetPage(int32_t* entry, int column, int page) {
  // Only the marker is replaced, so a second pass over a resolved row changes nothing while the
  // defaults stay the same. The caller must keep page below the number of default rows.
  if (*entry != kPalettePageDefault) return;
  *entry = C().data.page_defaults[page][column];
}

void ResolveRow(int32_t key, int column) {
  ColourState& c = C();
  // A key without a row is passed over, which also covers a form that has items but no colour
  // lines. If two items share a row, the first one resolved decides its defaults, because no
  // marker is left for the second.
  if (key < 0 || key >= static_cast<int32_t>(c.rows.size())) return;
  std::vector<int32_t>& row = c.rows[key];
  for (int k = 0; k < static_cast<int>(row.size()); ++k) SetPage(&row[k], column, k);
}

template <typename T, typename F>
void EachRecord(const Table<T>& t, F f) {
  if (!t.rec) return;
  for (int i = 0; i < t.count && i < t.cap; ++i) f(t.rec[i]);
}

// Appends the row-buffer's first width entries: false when memory ran out (status set).
bool Append(const std::vector<int32_t>& buffer) {
  // AddColorIndex reads width entries from the pointer, so the buffer must be at least that long.
  // On failure the rows already read are dropped too, as a partial set would leave later keys
  // without their rows.
  if (AddColorIndex(buffer.data()) >= 0) return true;
  SetErrStatus(paxabi::kNoMemory, "");
  FreeColorIndex();
  return false;
}

}  // namespace

const ColorPaletteData& ColourPalette() {
  ColourState& c = C();
  // Gives a caller that comes before the first form a full set of default rows to index.
  if (c.data.page_defaults.empty()) c.data.page_defaults.assign(kColourDefaultPages, {});
  return c.data;
}

Cmyk* CmykPaletteArea() { return C().data.cmyk; }

void GetColorPrinterInfo() {
  char text[64];
  plat::GetProfileStr("QZREPORT.INI", "ColorPrinter", "StretchByWindowsAPI", "", text,
                      sizeof text);
  // Only the word TRUE, in any case, turns this on; a missing entry or a value such as 1 leaves it
  // off.
  C().stretch_by_api = strcasecmp(text, "TRUE") == 0;
}
bool StretchByWindowsApi() { return C().stretch_by_api; }

// The form's records must already be in Tables(), because the final SetPageColor reaches the rows
// through their keys. Returns 1 when there are colour rows and 0 otherwise, which covers an
// unreadable file, a form without colour lines and a memory failure.
int GetColorInfo(const char* form_path) {
  EngineLog(5, "<GetColorInfo> Start ...\r\n");
  ColourState& c = C();
  ClearPalette();
  c.rows.clear();
  c.load_count = 0;
  c.width = 1;
  // The last form's colour sections as read, before SetPageColor resolves them: a job that
  // sets its form before every page reads the same bytes each time.
  static struct {
    bool valid = false;
    std::string image;
    ColorPaletteData data;
    std::vector<std::vector<int32_t>> rows;
    int32_t width = 1;
  } kept;

  char* image = nullptr;
  size_t size = 0;
  bool read = false;
  try {
    const bool loaded = LoadFormFile(form_path, &image, &size);
    if (loaded && kept.valid && size == kept.image.size() &&
        std::memcmp(image, kept.image.data(), size) == 0) {
      read = true;
      c.width = kept.width, c.data = kept.data, c.rows = kept.rows;
    } else if (loaded) {
      kept.valid = false;
      read = true;
      bool all_ok = true;
      // The width has to be settled before the first Append, since each appended row copies
      // exactly this many entries. The page defaults are then widened to match, so that resolving
      // entry k finds a default row k.
      c.width = std::max(1, PageCountOf(image, size));
      if (c.width > kColourDefaultPages) c.data.page_defaults.resize(c.width);
      std::vector<std::string> tok;
      std::vector<int32_t> v;
      // The buffer is not cleared between lines, so a short line inherits the tail of the row
      // before it. With width 4, "CText 1 2 3 4" followed by "CText 9" appends 1 2 3 4 and then 9
      // 2 3 4.
      std::vector<int32_t> row(c.width, 0);  // the row buffer of the read
      auto Value = [&](int i) { return i < static_cast<int>(v.size()) ? v[i] : 0; };
      auto Fill = [&](int from, int step, int count) {
        for (int k = 0; k < count && k < c.width; ++k) row[k] = Value(from + k * step);
      };
      char line[kMaxFormLine + 1];
      for (size_t pos = 0; pos < size;) {
        bool too_long = false;
        pos = GetFormLine(image, size, pos, line, &too_long);
        int n = Tokens(line, &tok, &v);
        if (n == 0) continue;
        int kw = KeywordIndex(tok[0]);
        bool ok = true;
        switch (kw) {
          // One line makes two rows, to match the two keys of a SubForm: the values first, then a
          // row of kPaletteSubFormSecond markers. Leaving out the second would shift the key of
          // every later item by one.
          case kKwCSubForm:
            Fill(1, 1, n - 1);
            ok = Append(row);
            if (ok) {
              for (int k = 0; k < n - 1 && k < c.width; ++k) row[k] = kPaletteSubFormSecond;
              ok = Append(row);
            }
            break;
          case kKwCRecord:
          case kKwCBox:
            // The values come in pairs, one for each of the two rows. "CBox 5 8 6 9" has n = 5,
            // hence two pairs, and appends 5 6 and then 8 9; an unpaired last value is dropped.
            Fill(1, 2, (n - 1) / 2);
            ok = Append(row);
            if (ok) {
              Fill(2, 2, (n - 1) / 2);
              ok = Append(row);
            }
            break;
          case kKwCText:
          case kKwCLine:
          case kKwCBitmap:
            Fill(1, 1, n - 1);
            ok = Append(row);
            break;
          case kKwCField:
          case kKwCmField:
            // The values start at token 2 here, not at 1: "CField 1 7 8" appends 7 8.
            Fill(2, 1, n - 2);
            ok = Append(row);
            break;
          case kKwColor:
            for (int p = 0; p < kPaletteEntries; ++p) {
              Rgb& e = c.data.palette[p];
              // An entry is taken only when its whole triple is there: entry 2 uses tokens 7 to 9
              // and needs n of at least 10. The entries after that are reset, and each value is
              // cut to its low 8 bits.
              if (3 * p + 3 < n)
                e = Rgb{static_cast<uint8_t>(Value(3 * p + 1)),
                        static_cast<uint8_t>(Value(3 * p + 2)),
                        static_cast<uint8_t>(Value(3 * p + 3))};
              else
                e = Rgb{};
            }
            break;
          default:
            if (kw >= kKwFieldColor && kw <= kKwBitmapColor) {
              auto& d = c.data.page_defaults;
              // Each value belongs to one page: "LineColor 4 5" sets column 1 of the first page to
              // 4 and of the second to 5. Pages beyond the line's values keep what they had.
              for (int k = 0; k < n - 1 && k < static_cast<int>(d.size()); ++k)
                d[k][kw - kKwFieldColor] = Value(k + 1);
            }
            break;
        }
        if (!ok) {
          all_ok = false;
          break;
        }
      }
      if (all_ok) {
        // The copy is taken while the rows still hold their page-default markers. valid is set
        // last, so an exception halfway through these assignments leaves the copy unused.
        kept.image.assign(image, size);
        kept.data = c.data, kept.rows = c.rows, kept.width = c.width;
        kept.valid = true;
      }
    }
  } catch (...) {
    kept.valid = false;
    SetErrStatus(paxabi::kNoMemory, "");
    FreeColorIndex();
  }
  // The image is released outside the try block, so it is freed after an exception as well.
  if (image) FreeFormFile(image);
  (void)read;
  int result = c.rows.empty() ? 0 : 1;
  if (result) SetPageColor();
  // Set after loading, so that rows appended from here on count as additions and TrimColorIndex
  // can drop them.
  c.load_count = static_cast<int32_t>(c.rows.size());
  EngineLog(5, "<GetColorInfo> End ... nIdxCnt=[%d]\r\n", static_cast<int>(c.rows.size()));
  return result;
}

// Sends each record's row through ResolveRow with the default column of its kind; the row itself
// does not know what kind of item uses it.
void SetPageColor() {
  const EngineTables& t = Tables();
  EachRecord(t.line, [](const LineRecord& r) { ResolveRow(r.ColourKey, kColourLine); });
  EachRecord(t.fline, [](const FLineRecord& r) { ResolveRow(r.ColourKey, kColourLine); });
  EachRecord(t.box, [](const BoxRecord& r) {
    ResolveRow(r.FrameColourKey, kColourBoxFrame);
    ResolveRow(r.FillColourKey, kColourBoxFill);
  });
  EachRecord(t.fbox, [](const FBoxRecord& r) {
    ResolveRow(r.FrameColourKey, kColourBoxFrame);
    ResolveRow(r.FillColourKey, kColourBoxFill);
  });
  EachRecord(t.text, [](const TextRecord& r) { ResolveRow(r.ColourKey, kColourText); });
  EachRecord(t.ftext, [](const FTextRecord& r) { ResolveRow(r.ColourKey, kColourText); });
  EachRecord(t.field, [](const FieldRecord& r) {
    // A field with a ZenFont of 10 or more takes the barcode default instead of the field default.
    ResolveRow(r.ColourKey, r.ZenFont < 10 ? kColourField : kColourBarcode);
  });
  EachRecord(t.mfield, [](const MFieldRecord& r) { ResolveRow(r.ColourKey, kColourField); });
  EachRecord(t.bitmap, [](const BitmapRecord& r) { ResolveRow(r.ColourKey, kColourBitmap); });
  EachRecord(t.record, [](const RecordRecord& r) {
    ResolveRow(r.ColourKey[0], kColourRecordFrame);
    ResolveRow(r.ColourKey[1], kColourRecordFill);
  });
  // Only the first of the two rows is resolved; the second keeps its marker entries.
  EachRecord(t.subform,
             [](const SubFormRecord& r) { ResolveRow(r.ColourKey[0], kColourSubFormFrame); });

  if (!State().debug_on) return;
  const auto& d = C().data.page_defaults;
  for (int k = 0; k < C().width && k < static_cast<int>(d.size()); ++k) {
    const auto& p = d[k];
    EngineLog(5,
              "<SetPageColor> Page=[%d] Line=[%d] Box\x93\x68=[%d] Box\x98\x67=[%d] Text=[%d] "
              "Field=[%d]\r\n",
              k + 1, p[kColourLine], p[kColourBoxFill], p[kColourBoxFrame], p[kColourText],
              p[kColourField]);
    EngineLog(5,
              "               Bitmap=[%d] Barcode=[%d] Record\x93\x68=[%d] Record\x98\x67=[%d] "
              "SubForm\x98\x67=[%d]\r\n",
              p[kColourBitmap], p[kColourBarcode], p[kColourRecordFill], p[kColourRecordFrame],
              p[kColourSubFormFrame]);
  }
}

// The pointer must give width entries, which are copied. The returned index is the new row's key;
// on a memory failure the result is -1 and the existing rows are untouched.
int AddColorIndex(const int32_t* row) {
  ColourState& c = C();
  try {
    c.rows.emplace_back(row, row + c.width);
  } catch (...) {
    return -1;
  }
  return static_cast<int>(c.rows.size()) - 1;
}

int AddUniformColorIndex(int32_t value) {
  std::vector<int32_t> row;
  try {
    row.assign(C().width, value);
  } catch (...) {
    return -1;
  }
  return AddColorIndex(row.data());
}

// A deep copy, so it outlives FreeColorIndex and can later be handed to RestoreColourRows.
std::vector<std::vector<int32_t>> CopyColourRows() { return C().rows; }

int AddForeignColorIndex(const std::vector<int32_t>& row) {
  std::vector<int32_t> r;
  try {
    // Fits a row of another width to the current one by repeating its last value: {5, 6} becomes 5
    // 6 6 6 at width 4 and just 5 at width 1. An empty row gives zeros.
    r.assign(C().width, row.empty() ? 0 : row.back());
    std::copy_n(row.begin(), std::min<size_t>(row.size(), r.size()), r.begin());
  } catch (...) {
    return -1;
  }
  return AddColorIndex(r.data());
}

void FreeColorIndex() {
  ColourState& c = C();
  c.rows.clear();
  c.rows.shrink_to_fit();
  c.load_count = 0;
}

// The width is set before the rows are added because AddForeignColorIndex fits each one to it, and
// the final mark makes them count as the form's own. After a failure no rows remain, but the new
// palette and width stay. Page-default markers are not resolved here.
bool RestoreColourRows(const Rgb (&palette)[kPaletteEntries], int width,
                       const std::vector<std::vector<int32_t>>& rows) {
  ColourState& c = C();
  FreeColorIndex();
  std::copy(std::begin(palette), std::end(palette), std::begin(c.data.palette));
  c.width = std::max(width, 1);
  for (const std::vector<int32_t>& row : rows) {
    if (AddForeignColorIndex(row) < 0) {
      FreeColorIndex();
      return false;
    }
  }
  MarkColourRowsOfForm();
  return true;
}

void TrimColorIndex() {
  ColourState& c = C();
  // Without this test, resize would append empty rows whenever fewer than load_count exist. Keys
  // of the dropped rows become invalid, and ColourOf answers -1 for them.
  if (static_cast<int32_t>(c.rows.size()) <= c.load_count) return;
  c.rows.resize(c.load_count);
}

void MarkColourRowsOfForm() { C().load_count = static_cast<int32_t>(C().rows.size()); }

int ColourRowCount() { return static_cast<int>(C().rows.size()); }
int ColourLoadCount() { return C().load_count; }
int ColourPageCount() { return C().width; }

int32_t ColourOf(int32_t row, int page) {
  const ColourState& c = C();
  if (row < 0 || row >= static_cast<int32_t>(c.rows.size())) return -1;
  const std::vector<int32_t>& r = c.rows[row];
  if (r.empty()) return -1;
  if (page < 0) page = 0;
  // A page past the end of the row takes its last entry: {3, 4} gives 4 for page 5.
  return r[std::min<size_t>(static_cast<size_t>(page), r.size() - 1)];
}

namespace {

// True when the item has the same colour on each page. A key without a row counts as uniform, so
// such an item stays in the overlay.
bool Uniform(int32_t key) {
  const ColourState& c = C();
  if (key < 0 || key >= static_cast<int32_t>(c.rows.size())) return true;
  const std::vector<int32_t>& r = c.rows[key];
  return std::all_of(r.begin(), r.end(), [&](int32_t v) { return v == r.front(); });
}

// Each overlay item that fails keep moves to the end of the page table as convert makes it; the
// items after it move up, and the one that took its place is looked at next.
template <typename Over, typename PageRec, typename Convert, typename Keep>
bool MoveToPage(Table<Over>& over, Table<PageRec>& page, Convert convert, Keep keep) {
  for (int i = 0; over.rec && i < over.count;) {
    if (keep(over.rec[i])) {
      ++i;
      continue;
    }
    // Room is made before the overlay is touched, so when this fails the current item is still in
    // its old table; items moved earlier stay moved.
    if (!ExpandTable(page, 1)) return false;
    page.rec[page.count++] = convert(over.rec[i]);
    memmove(static_cast<void*>(&over.rec[i]), &over.rec[i + 1],
            sizeof(Over) * static_cast<size_t>(over.count - i - 1));
    --over.count;
  }
  return true;
}

}  // namespace

// With the switch at 0 or below nothing moves and the answer is 1, success. Otherwise items whose
// colour varies by page leave the overlay tables; a box stays only if both its frame and its fill
// are uniform. A table that cannot grow gives 0, and the tables after it are not split.
int SplitColorFormParts() {
  if (C().switch_value <= 0) return 1;
  EngineTables& t = Tables();
  return MoveToPage(t.fline, t.line, PageLineOf,
                    [](const FLineRecord& f) { return Uniform(f.ColourKey); }) &&
                 MoveToPage(t.fbox, t.box, PageBoxOf,
                            [](const FBoxRecord& f) {
                              return Uniform(f.FrameColourKey) && Uniform(f.FillColourKey);
                            }) &&
                 MoveToPage(t.ftext, t.text, PageTextOf,
                            [](const FTextRecord& f) { return Uniform(f.ColourKey); })
             ? 1
             : 0;
}

int32_t ColourSwitch() { return C().switch_value; }
void SetColourSwitch(int32_t value) { C().switch_value = value; }
void SetPageColourToken(int32_t value) { C().page_token = value; }
// A form without colour forces the switch to 0, and a token counts only for a coloured form: flag
// 1 with token 2 gives 2, flag 0 with token 2 gives 0, and flag 1 without a token gives 1. The
// flag is also kept for the COLR verb.
void SettleColourSwitch(int form_colour_flag) {
  ColourState& c = C();
  c.form_colour = form_colour_flag;
  if (c.page_token < 0)
    c.switch_value = form_colour_flag;
  else if (form_colour_flag == 0)
    c.switch_value = 0;
  else
    c.switch_value = c.page_token;
}
void InstallColourVerbs() {
  SetVerbAction(kVerbCOLR, [](const Command& cmd) {
    if (cmd.args.empty()) return;
    int32_t v = static_cast<int32_t>(strtol(cmd.args[0].c_str(), nullptr, 10));
    // A positive value holds only if the build reads colour rows and the form has colour;
    // otherwise it becomes 0. Text that is not a number reads as 0, and a negative value is stored
    // as it is, which SplitColorFormParts treats like 0.
    if (v > 0 && (!Build().form_load.colour_rows || C().form_colour == 0)) v = 0;
    C().switch_value = v;
  });
}
int FormColourFlag() { return C().form_colour; }
// Changes only the flag; unlike SettleColourSwitch it leaves the switch value as it was.
void SetFormColourFlag(int flag) { C().form_colour = flag; }

}  // namespace engine

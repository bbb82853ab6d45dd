// The PDF writer's module state: the open document, the content stream being assembled, the
// font tables, the page geometry and the [PDF] settings. One of each per process (the engine
// runs one job and one document at a time); every function of pdf_writer.h works on them.
//
// Coordinates are engine dots of 1/400 inch unless a field says otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pdfwriter/spill_table.h"
#include "platform/file_io.h"

namespace pdf {

// Limits that the file format fixes.
// Forward references are patched in place in five characters ("00003"), so the page tree's
// number must stay at or below 99,999; the writer reserves a number for it before crossing.
constexpr int kPlaceholderMaxNumber = 99999;
// Cross-reference entries hold the offset in ten digits.
constexpr long long kMaxXrefOffset = 9999999999LL;
constexpr int kOffsetsStep = 256;

// [PDF] settings of QZREPORT.INI (read by pdf_settings.cc) with their defaults.
struct PdfSettings {
  // Read before the file is opened.
  std::vector<std::string> fontName = {
      "\x82\x6c\x82\x72\x96\xbe\x92\xa9",                   // ＭＳ明朝
      "\x82\x6c\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4e"};  // ＭＳゴシック
  int forEnglish = 0;
  std::string directory;
  // Read after the file is opened.
  std::vector<std::string> hanFontName = {"Courier New", "Bookman Old Style", "Letter Gothic",
                                          "Times New Roman"};
  std::string barFontName;
  int bitmapEncode = 1;  // 1 None, 2 G3-1D, 3 G3-2D, 4 G4
  int adjustX = 0, adjustY = 0;
  bool useFlatDecode = false;
  int lineThick[7] = {1, 2, 5, 8, 10, 12, 15};
  std::string lineDash[6] = {"[] 0 d",      "[7 5] 0 d",      "[14 10] 0 d",
                             "[20 15] 0 d", "[22 5 5 5] 0 d", "[22 5 5 5 5 5] 0 d"};
  int patternSize = 100;
  int barcodeResol = 400;
  bool newVerticalFont = false;
  bool useOptimize = false;
  bool jpegDrawUnder = false;
  int gaijiToImage = 0;  // 1 In-Line, 2 External, else drawn as text
  bool inlineFormData = false;
  bool inlineBarcode = false;
  bool imageMask = true;
  bool noUseDeviceGray = false;
  // Read once per process, when first needed.
  bool textMethodsRead = false;
  bool newTextDrawMethod = false;
  bool newTextDrawMethod2 = false;
  // [GaijiFontName] Font0 / Font1, read once per process.
  bool gaijiFontsRead = false;
  std::string gaijiFont[2] = {
      "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9",                   // ＭＳ 明朝
      "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e"};  // ＭＳ ゴシック
};

// The paper of the current page, from the engine's Page record.
struct PdfPaper {
  int size = 2;              // paper number: 0 postcard, 1 A5, 2 A4, 3 A3, 4 B5, 5 B4, 6 Letter
  int landscape = 0;         // 1 when landscape
  int freeWidth = 0;         // free size: width in 0.1 mm
  int continuousLength = 0;  // free size: length in lines of 1/6 inch
};

// What the current page hands to the page object besides its own three objects.
struct PdfPageSetup {
  PdfPaper paper;
  int overlayObject = 0;   // form overlay stream, 0 when none
  int underObject = 0;     // pictures drawn under the page, 0 when none; cleared after use
  bool narrowing = false;  // the form's Page line asks for narrowed double-byte runs
};

// Page geometry: the transform from engine points to stream units.
struct PdfGeometry {
  int pageHeight = 0;  // paper height in dots of the current resolution
  int offsetX = 0;
  int offsetY = 0;
  int resolution = 400;
};

struct PdfFontTables {
  int horizontal[8] = {};  // face × 4 + style → Type0 object
  int vertical[8] = {};
  int halfWidth[4] = {};  // style → font object
  int barcode = 0;
  int type0Count = 0;  // Type0 fonts written, for "/Name /F%d"
  int verticalRes[8] = {};
  int halfWidthRes[4] = {};
  int barcodeRes = 0;
  int barcodeText = 0;  // barcode fields with text on the current page
};

// Line state of the current stream; -1 means nothing written yet.
struct PdfLineState {
  int dash = -1;
  int width = -1;
  int widthMode = -1;
  int frame = -1;
};

// Text state of the current stream; -1 means forgotten.
struct PdfTextState {
  int font = -1, size = -1, scaling = -1, render = -1, face = -1, bold = -1, italic = -1,
      vertical = -1, half = -1, rotation = -1, fullWidth = -1, height = -1;
  int colour = -1;  // 0 black, 1 white
};

struct PdfContentStream {
  bool open = false;
  bool compress = false;
  std::string buffer;   // dictionary line, "stream", then the content
  std::string staging;  // uncompressed content while compression is on
  size_t contentStart = 0;
  PdfLineState line;
  PdfTextState text;
};

struct PdfGaijiImage {
  int code, width, height, bold, face, image, object;
};

struct PdfImageRef {
  int image;  // n of "/im%d" or "/gai%d"
  int object;
};

struct PdfDocumentState {
  int fd = -1;               // the working file being written, -1 when no document is open
  std::string fileName;      // the name the finished file gets; kept after it is closed
  std::string workName;      // the temporary name the file is written under
  bool createdName = false;  // fileName was chosen here (a free name), not given
  bool failed = false;       // a write failed: the document is discarded at its end
  bool unoptimized = false;  // the last document's linearizer failed: its file was kept
  long long byteCount = 0;
  int nextObject = 1;
  // They grow with the pages: kept mostly on file (spill_table.h).
  SpillTable<long long> offsets;  // entry n-1: offset of object n; -1 for a reserved number
  int pageCount = 0;
  SpillTable<int> pageObjects;
  SpillTable<long long> parentPlaceholders;
  long long pagesPlaceholder = 0;
  int pageTreeNumber = 0;  // reserved page tree number, 0 until reserved
  int patternResources = 0;
  bool streamFlag = false;
  bool stopFlag = false;
  // The file status of the document's failure (-33 the file could not be created, -34 a write
  // failed), 0 while the file is sound; the status that stopped the job, answered by every
  // later page and the job end until the next job starts.
  int fileStatus = 0;
  int jobStatus = 0;
  // The bytes not yet handed to the file: outChunks in order from byte outFirstDone of the
  // first (outChunkBytes in all), then outBuffer. A large stream object body joins the chunks
  // as it is, not copied.
  std::vector<std::string> outChunks;
  size_t outFirstDone = 0;
  size_t outChunkBytes = 0;
  std::string outBuffer;
  std::vector<std::string> spareOut;  // storage of chunks written, for the next ones
  plat::GrowthReserve reserve;        // the file's blocks reserved ahead
  // Tiling patterns: object number of pattern 1..12, 0 until written in this document.
  int patternObjects[13] = {};
  bool patternUsed[13] = {};
  PdfFontTables fonts;
  PdfContentStream stream;
  PdfGeometry geometry;
  PdfPageSetup page;
  std::vector<PdfImageRef> pageImages;  // image XObjects of the current page
  std::vector<PdfImageRef> gaijiPage;   // user-defined characters of the current page, in order
  size_t gaijiIndex = 0;                // next entry of gaijiPage the drawing takes
  std::vector<PdfGaijiImage> gaijiCache;
  int gaijiCounter = 0;
  // The spool file name set by the application (PM_SetSpoolFileName), the document name
  // (PM_SetDocName); empty when none.
  std::string spoolFileName;
  std::string docName;
  bool debug = false;  // the engine's debug logging (DBGM) is on
};

// The one document of the process. It is constant-initialised (it exists before any code of
// the library runs) and destroyed after everything made on first use; Doc() is called
// thousands of times a page, so it is a plain reference rather than a function's static.
extern PdfDocumentState g_document;
inline PdfDocumentState& Doc() { return g_document; }
PdfSettings& Settings();

}  // namespace pdf

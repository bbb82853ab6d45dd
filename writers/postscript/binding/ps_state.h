// The PostScript writer's module state in one back-end and the functions its engine binding
// shares between files: the page spine (ps_page.cc), text and fonts (ps_text.cc), user-defined
// characters (ps_gaiji.cc), pictures (ps_pictures.cc), rasters, barcodes and QR codes
// (ps_rasters.cc) and the production printer's document control (dp300_document.cc).
//
// One job at a time per process: everything lives from InitPrinter to the unloading of the
// back-end, and the engine calls in on one thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "barlib/barlib.h"
#include "engine/tables.h"
#include "pswriter/dpa_ticket.h"
#include "pswriter/ps_graphics.h"
#include "pswriter/ps_output.h"
#include "pswriter/ps_settings.h"
#include "pswriter/ps_writer.h"

namespace ps {

// The text-state cache: what the last font line set; -1 = unknown.
struct PsTextCache {
  int fullWidth = -1, height = -1, fontNumber = -1, outline = -1, bold = -1, italic = -1,
      vertical = -1, halfMode = -1, rotation = -1;
  int reverse = -1;
  std::string colour;  // the colour line last set ("" after a grey one)
  bool zenFont = false;   // the double-byte font is in force
  bool kanaFont = false;  // ... set for katakana in half-width-font mode
  void Reset() { *this = PsTextCache{}; }
};

// One font metrics table of QZRPSAFM.DAT: 256 entries of bearing, width, present.
struct PsAfmEntry {
  int16_t bearing = 0, width = 0, present = 0;
};
using PsAfmTable = std::vector<PsAfmEntry>;  // empty = no metrics

struct Dp300DocSettings {
  bool SeparateDocument = true;
  bool MultiAttribute = false;
  int MultiAttributeCount = 2048;
};

struct DpaTempFile {
  std::string fileName;
  int fd = -1;
  bool failed = false;    // the open failed: no retry before FinishDpaTempFile
  long bytesWritten = 0;  // bytes of the file and of `held` together (the splice's offsets)
  long fileBytes = 0;     // bytes the file took
  // What the file could not take (it could not be made, or a write failed): kept here and
  // handed on after the file's bytes, so that no line is lost.
  std::string held;
};

// psout's job level (ps_device.cc): the model's job settings, what the option writers last
// wrote, and the counters and switches of the page-device options.
struct Orvex8000JobSettings {
  int inputSlot = 0, outputBin = 0, staple = 0, punch = 0, colour = 0, secure = 0;
  std::string pin;  // at most 5 characters
};
struct Lbp1060JobSettings {
  int tray = 0, mailBox = 0, proofPrint = 0, sorter = 0, stapler = 0, punch = 0;
};
struct PageDeviceSent {
  int tray = 0;
  std::string mediaColor;
  int outputBin = 0, copies = 0;
};
struct PsDeviceState {
  int sideCount = 0;
  int colorMode = 0;  // PsColorMode: this page is written in colour
  int pageSizePolicy = 1;
  int imageColorRow = -1;  // CurrentImageColorRow
  bool engineMakesCopies = true;
  bool jobModelSettled = false;  // PrinterName looked at for the job that starts
  bool pjlOpen = false;          // a PJL job header was written and not yet closed
  PageDeviceSent sent;
  Orvex8000JobSettings orvex, orvexSent;
  Lbp1060JobSettings lbp, lbpSent;
  std::string colorText, tintText;  // the hooks' module buffers
};

struct PsWriterState {
  PsWriterParams params;
  const PsModelRow* model = nullptr;
  PsSettings settings;
  PsPaperTable papers;
  int pageCount = 0;
  int docPageCount = 0;
  bool blankPageMode = false;
  bool ejectRequest = false;  // "/{DEJT}/" since the last page
  PsPage page;                // origin, page height, resolution of this page
  engine::PageRecord savedPage{};
  PsFormProcedures formProcedures;
  bool patternsDefined = false;
  PsDrawCache drawCache;
  PsTextCache textCache;
  PsAfmTable hanMetrics, barMetrics;
  bool hanMetricsLoaded = false, barMetricsLoaded = false;
  double italicSine = 0;
  int italicSineAngle = -9999;  // the angle the sine was computed for

  // The production printer (dp300_document.cc).
  Dp300DocSettings dp300;
  Dp300JobAttributes attrs;
  PendingEndSheet pendingEndSheet;
  DpaTempFile tempFile;
  int docCount = 0;
  std::string currentFeeder;
  bool firstPageLandscape = false;
  bool suppressFinish = false;

  PsDeviceState device;

  // Once per process.
  int ignoreCtrlCode = -1;  // 1 replace invalid bytes
  int useIbmExt = -1;
};

// The writer's state (ps_state.cc), and whether the production printer's job ticket is on
// (its row, in a back-end that writes tickets).
PsWriterState& PsState();
bool IsDp300Model();
bool DeviceOptions();  // psout's job level (PsWriterParams::deviceOptions)

// --- The line road ---------------------------------------------------------------------------
// One line (CR LF added) through the production printer's sink, unless a blank page runs.
void PutPsLine(std::string_view text);
void PutPsDscComment(std::string_view text);  // "%%" + text
// The PsLineOut the drawing pieces write through (PutPsLine).
PsLineOut& PsOut();
// The sink itself: the print buffer, or the temporary file of a pending end sheet.
void PutOneLineDP300(std::string_view bytesWithCrLf);

// --- Page spine (ps_page.cc) --------------------------------------------------------------------
void PsJobEnd(int type);

// --- psout's job level (ps_device.cc) -----------------------------------------------------------
// InitPrinterPS's model step: the row of "/{SPEC " and that model's job settings.
void SelectPsModelAtInit();
// At the first page of a job (and where a job's set-up is due before it): PrinterName's row,
// with that model's job settings when it changes the model; once per job.
void SettleJobModel();
// The DSC header with the user, the document's title and the time (ps_page.cc).
void PutDscHeaderForJob(const std::string& paperLine);
// The first page's DSC header, settings, colour mode and setup, in psout's order.
void PsDeviceJobStart();
// Every page: PsColorMode for this page (after the first page's settings).
void DecidePsColorMode();
void PutDevicePageSetup();
// The binding shift line for the page matrix ("" for none).
std::string BindingShiftLine();
// STD_Init and the document's first page: the ORVEX8000's PJL job header (once per open job).
void PutPjlJobHeaderOnce();
// The PJL end of the open job, if any.
void PutPjlJobEndIfOpen();
// The colour line ("%s r") of a colour row in colour mode; "" otherwise.
std::string ColourLineOfRow(int row);
// The colour text of a colour row in colour mode; "" otherwise.
std::string ColourOfRow(int row);
// The line that sets the colour of a 1-bit image (imagemask).
std::string ImageMaskColourLine();
// The parity count of front and back sides (SideCount in psout, the document's pages else).
int SideParityCount();
void CountSide();

// --- Text (ps_text.cc) --------------------------------------------------------------------------
struct PsTextRun {
  int x = 0, y = 0;
  int halfWidth = 0, fullWidth = 0, height = 0;
  int pitch = 0, pitchFraction = 0;
  std::string text;
  bool vertical = false, pitchOnce = false;
  int rotation = 0;
  bool reverse = false;
  int fontNumber = 0;
  bool outline = false, bold = false, italic = false, shadow = false;
  bool halfWidthFont = false;
  bool gaijiPass = false;
  std::string colour;  // "r g b" in colour mode; "" black
};
int PutPsText(const PsTextRun& run);
std::string SelectPsFont(int fontNumber, bool vertical, bool halfWidthFont);
std::string MakeFontMatrix(int w, int h, int rotation, bool bold, bool italic);
std::string EscapePsString(std::string_view text, int hanCodeType);
int GetAfmCharOffset(const PsAfmTable& metrics, int code, int size);
PsAfmTable LoadAfmFile(const std::string& fontName);
bool IsGaijiCode(int code);
void D_FieldSubPS(int field, int slot, int repeat);
void D_MFieldSubPS(int mfield, int buffer, int repeat);
void Write_Text();
void Form_Write_Text();
void PutIbmExtTexts();
void FreeFontMetrics();

// --- User-defined characters (ps_gaiji.cc) --------------------------------------------------
// x', y': the cell's top-left in page units (origin applied); width, height in 1/400 inch;
// colour: the text's "r g b" in colour mode, "" black; white: the text is reversed (white),
// which wins over its colour as it does for the text's other characters.
void PutGaijiBitmap(int x, int y, int height, int width, int code, int fontNumber, bool bold,
                    const std::string& colour, bool white);
// GaijiMode Outline: the character's outline from the same face, filled in its cell.
void PutGaijiOutline(int x, int y, int height, int width, int code, int fontNumber, bool bold,
                     const std::string& colour, bool white);
// The coded image data lines of a 1-bit raster (rows bottom-up already), or false when the
// coder fails. k: 0 G3-1D, 1 G3-2D, -1 G4.
int CcittK(int bitmapEncode);
bool PutCcittData(const std::vector<uint8_t>& rowsBottomUp, int columns, int rows, int k);
void PutCcittFilterLines(int k, int columns);

// --- Pictures and rasters (ps_pictures.cc, ps_rasters.cc) -------------------------------------
int PutPictures();
int PutPsPicture(const char* fileName, bool isField, int x, int y, int width, int height,
                 bool naturalSize);
// A picture already in memory (a BMP, JPEG or PNG file image); kind by the name's extension.
int PutPsPictureData(const std::string& name, const std::vector<uint8_t>& data, int x, int y,
                     int width, int height);
void D_BitmapPS(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                int count, int lastBytes, int blockBytes);
void D_BarcodeBarsPS(int x, int y, int barCount, int textCount, BarTextPiece* texts, BarRect* bars);
// Barcodes as bars unless [PostScript] BarcodeToImage is "True".
bool PsBarcodeVectorMode();
int ScaleToBarcodeResolX(int v);
int ScaleToBarcodeResolY(int v);
int PsQRCodeField(int reserved, int forCopies);

// --- The production printer (dp300_document.cc) ------------------------------------------------
void ReadDp300DocSettings();
// A document of its own when the page's attributes changed: the document so far ends through
// jobEnd (the writer's job end, handed in so this file never calls back into the page output).
void Dp300PageStart(void (*jobEnd)(int type));
int Dp300AttributesChanged();
void FinishDpaTempFile(int type);
int OutputFileToPrintBuff(const char* fileName);
std::string GetTrayDevice(int tray);
void GetImageShift(int* x, int* y);
void ResetDp300State();

}  // namespace ps

// The PDF writer: one PDF 1.2 file per document, built from indirect objects whose offsets
// are recorded as they are written. The page loop of the back-end drives it: it opens the
// document at the first page, writes each page's objects (patterns, fonts, images, page,
// resources, content stream) and ends the document at "/{ENDDOC}" or job end.
//
// Functions return 1 on success and 0 when a write or allocation failed, unless a line says
// otherwise. Positions are engine dots (1/400 inch, origin top left, y downwards).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdfwriter/pdf_state.h"

namespace pdf {

// ---- settings (pdf_settings.cc) -------------------------------------------------------------
// FontName, ForEnglish, Directory: read at the first page of every document.
void PdfReadOpenSettings();
// The other [PDF] keys, read right after the document is opened.
void PdfReadPageSettings();
// NewTextDrawMethod and NewTextDrawMethod2, once per process.
void PdfReadTextMethods();
// [GaijiFontName] Font0 and Font1, once per process.
void PdfReadGaijiFonts();
// Forgets what is read once per process (tests; a reloaded back-end starts afresh anyway).
void PdfResetSettings();

// ---- document (pdf_document.cc) -------------------------------------------------------------
int PdfOpenDocument();
int PdfWriteLine(const char* bytes, size_t count);
int PdfWriteObject(std::string_view body, bool bracket);
// Reserves the next count object numbers for objects written in a row (a page, its resources
// and its stream; a font and its descendants), taking the page tree's number first when the
// group would cross the five-digit placeholders. Returns the first number of the group.
int PdfBeginObjects(int count);
// Takes one object number for an object written through PdfWriteLine (image XObjects) and
// records the byte count as its offset.
int PdfTakeObjectNumber();
int PdfWritePage(int imageCount, bool patternsWritten, int patternCount);
// -1 no document open, 0 the document failed (nothing is left under its name) or the
// linearizer failed (the file is kept as written, not linearized), 1 done.
int PdfEndDocument();
// Discards the open document: the working file is removed and nothing is renamed.
void PdfAbortDocument();
void D_JobEndPDF(int type);
// MediaBox of a paper in points; height of a paper in dots at a resolution.
void PdfPaperPoints(const PdfPaper& paper, int* width, int* height);
int PdfPageHeightDots(const PdfPaper& paper, int resolution);
// UTF-16BE hexadecimal text with the Japanese language escape; "" for an empty text.
std::string PdfUnicodeHexText(std::string_view sjis);
// Runs on the finished working file before it is renamed into place when UseOptimize is on
// (PdfLinearize unless a test sets another); a negative result makes PdfEndDocument return 0.
using PdfLinearizer = int (*)(const char* path);
void PdfSetLinearizer(PdfLinearizer fn);

// ---- fonts and resources (pdf_fonts.cc) -----------------------------------------------------
std::string PdfFontBaseName(int face, int kind);
int PdfWriteDefaultFonts();
int PdfWriteType0Font(int face, int style, int kind);
// needed[face × 4 + style]: the page has vertical text of that face and style.
int PdfWriteFieldFonts(const bool needed[8]);
// needed[style]: the page has single-byte text drawn with the half-width font.
int PdfWriteLatinFonts(const bool needed[4]);
// barcodeTextFields: barcode fields on the page that print their text.
int PdfWriteBarcodeFont(int barcodeTextFields);
int PdfWriteTrueTypeFont(int slot, int bold, int italic);
int PdfWriteResources(int patternCount, int imageCount);
// Gives the fonts the numbers the page's resources object will give them, writing nothing.
void PdfAssignFontResources();
int PdfFontResourceNumber(int face, int vertical, int bold, int italic, int halfWidth);

// ---- content streams and graphics (pdf_content.cc, pdf_patterns.cc) --------------------------
int PdfBeginStream();
// Ends the stream and writes it as the next object; its number in *object.
int PdfEndStream(int* object);
// Bytes into the stream's content (its staging buffer while compression is on); 0: no memory.
// The stream's storage grows out of line, so the common case is one append.
int PdfPutBytesGrowing(const void* bytes, size_t count);
inline int PdfPutBytes(const void* bytes, size_t count) {
  PdfContentStream& s = Doc().stream;
  std::string& target = s.compress ? s.staging : s.buffer;
  if (target.capacity() - target.size() < count) return PdfPutBytesGrowing(bytes, count);
  target.append(static_cast<const char*>(bytes), count);
  return 1;
}
inline int PdfPutText(std::string_view text) { return PdfPutBytes(text.data(), text.size()); }

// The stream object's body from its dictionary line and "stream" (buffer, content from
// contentStart on): the content (compressed when flate), "endstream", the length in the
// dictionary. Touches nothing else, so a compressing thread can use it; false: no memory.
bool PdfCloseStreamBody(std::string& buffer, size_t contentStart, std::string_view content,
                        bool flate);
// Writes a finished stream object body under a number taken before (pdf_document.cc). The
// body may be taken as it is: it comes back empty, perhaps with other storage.
int PdfWriteStreamObject(int number, std::string& body);

// ---- the file's bytes in order (pdf_document.cc) ---------------------------------------------
// What an offset of the file is recorded into once the byte it names is placed: object n's
// xref entry, entry n of the page objects' "/Parent" placeholders, the Catalog's "/Pages" one.
enum class PdfMarkKind : unsigned char { kObject, kParent, kPages };
struct PdfMark {
  PdfMarkKind kind;
  size_t index;
  size_t at;  // position in the queued bytes
};
// Places bytes at the file's end now (the output buffer, flushed when full); false: the
// document failed. The byte count is the next byte's offset.
bool PdfPlaceBytes(std::string_view bytes);
void PdfApplyMark(PdfMarkKind kind, size_t index, long long offset);
// Places a finished stream object now (its offset is the byte count); the body may be
// taken as PdfWriteStreamObject takes it.
int PdfPlaceStreamObject(int number, std::string& body);

// ---- compressed streams deflated beside the page loop (pdf_stream_worker.cc) ----------------
// Hands the stream to the compressing threads as object `number` (buffer and content are
// taken); false: no thread, nothing taken. Streams finished by now are placed first; with
// the most pages in flight, this waits for the oldest.
bool PdfCompressLater(int number, std::string& buffer, std::string& content, size_t contentStart);
// The compressing threads of the next document: -1 (the default) up to three, one fewer
// than the cores; 0 none, every stream compressed in line (tests compare the two).
void PdfSetCompressorThreads(int count);
// Whether streams are in flight: every write then queues its bytes behind them.
bool PdfStreamsInFlight();
// Queues bytes, and an offset mark `delta` bytes on from the queue's end, behind the last
// stream in flight.
bool PdfQueueBytes(std::string_view bytes);
void PdfQueueMark(PdfMarkKind kind, size_t index, size_t delta);
// Places the streams in flight and what is queued behind them, in order, waiting for each;
// 0 when a stream could not be compressed or a write failed (the document is then failed).
int PdfPlaceAllStreams();
// Drops what is in flight, if anything (the document is abandoned), and ends the threads;
// the document's file is closed after this.
void PdfEndStreamWorker();
// Keeps the storage of a stream's buffer that is done with (up to a few), and hands it out
// again, cleared (an empty string when none is kept): the largest for a buffer the page's
// content goes into, which then grows into storage it had before; else the smallest (the
// dictionary and the compressed bytes of a compressed stream, a fraction of its content).
void PdfRecycleStreamBuffer(std::string& s);
std::string PdfSpareStreamBuffer(bool largest = true);
void PdfResetLineState();
inline int PdfX(int x) { return x + Doc().geometry.offsetX; }
inline int PdfY(int y) { return Doc().geometry.pageHeight + Doc().geometry.offsetY - y; }
int PdfDrawLine(int x1, int y1, int x2, int y2, int dash, int width, bool widthIsDots);
int PdfDrawBox(int x1, int y1, int x2, int y2, int corners, int cornerSize, int fill,
               int brightness, int frame, int dash, int width, int chamfer, bool widthIsDots);
// The tiling pattern (1 to 12) of a fill kind, 0 for none.
int PdfFillPattern(int fill);
// Marks the pattern of a box's fill kind as used on the current page; returns 1 when it is.
int PdfUsePattern(int fill);
void PdfClearPatternUse();
bool PdfPatternsPending();
int PdfWritePatterns();
// blocks: the raster's row blocks, top row first; the engine's 1 bits are black.
int D_BitmapPDF(int x, int y, int width, int height, const unsigned char* const* blocks,
                int blockCount, int lastBlockBytes, int blockBytes);
// "BI" ... "ID " of an inline 1-bit image, as the settings ImageMask and NoUseDeviceGray ask.
std::string PdfInlineImageHeader(int width, int height);
// Whether a 1-bit image names its grey colour space: always, unless NoUseDeviceGray leaves it
// off a mask (an image that is no mask has no colours without it).
bool PdfOneBitGray();
int PdfScaleX(int value);
int PdfScaleY(int value);
// The page geometry from the page's paper, the engine's print adjustment and [PDF] Adjust.
void PdfSetGeometry(const PdfPaper& paper, int engineAdjustX, int engineAdjustY);

// ---- text (pdf_text.cc) ---------------------------------------------------------------------
// Where and how a text is drawn; PdfTextArgs adds the text itself.
struct PdfTextPlace {
  int x = 0, y = 0;
  int halfWidth = 0, fullWidth = 0;
  int pitch = 0, pitchFraction = 0;
  bool vertical = false;
  int height = 0;
  bool spread = false;
  int rotation = 0;
  bool white = false;
  int size = 0;  // 1/10 point
  int hMagNum = 1, hMagDen = 1, vMagNum = 1, vMagDen = 1;
  int face = 0;
  int render = 0;
  int digits = 0;
  int endX = 0;
  int bold = 0, italic = 0;
  bool halfWidthFont = false;
  // Single-byte blanks before the text that are not in it (a right-aligned field's fill).
  int leadBlanks = 0;
};
struct PdfTextArgs : PdfTextPlace {
  std::string text;  // Shift-JIS
};
int PdfDrawText(const PdfTextArgs& a);
int PdfDrawText(const PdfTextPlace& a, std::string_view text);
std::string PdfEscapeString(std::string_view text);
std::string PdfHexString(std::string_view text);
void CountTextBytes(std::string_view text, int* single, int* dbl);
std::string PdfTextColor(bool white);
void PdfForgetTextState();
struct PdfCharPos {
  double x, y;
};
std::vector<PdfCharPos> PdfCharPositions(const PdfTextArgs& a);

// ---- user-defined characters (pdf_gaiji.cc) --------------------------------------------------
constexpr bool IsGaiji(int code) { return code >= 0xF040 && code <= 0xF9FC; }
// 1-bit rows of (width + 7) / 8 bytes, 0 bits the glyph; empty when no font can be had.
std::vector<uint8_t> PdfGaijiBitmap(int code, int width, int height, int bold, int face,
                                    int* rowBytes);
int PdfGaijiXObject(int code, int width, int height, int bold, int face, int* object, int* image);
int PdfInlineGaiji(int code, int x, int y, int width, int height, int bold, int face);
// External mode: gets the XObject of one user-defined character of the page and appends it
// to the page's list; the engine-side collection calls this per code.
int PdfCollectGaijiChar(int code, int width, int height, int bold, int face);
// The image number of the character's XObject when the page's list names it, else 0.
int PdfGaijiImageFor(int code, int width, int height, int bold, int face);

// The writer's log lines: level 1 for failures, only while the engine's debug switch is on.
void PdfLog(const std::string& text, int level);

}  // namespace pdf

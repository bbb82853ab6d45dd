// The writer interface: the operations through which the engine hands a composed
// page to the printer-language writer of its back-end, the engine-side shims that reach some
// of them, and what the engine shares with the writer while a page is written (the page-loop
// position, the byte road into the print buffer).
//
// A writer states its operations as one WriterOps table beside its code (writers/<language>/);
// a back-end names it in its BackendDescriptor (engine.h).
// Every operation may be left null: the engine then treats it as an empty operation (nothing
// is drawn; InitPrinterXXXX succeeds;
// D_GetResolution leaves both values untouched). Writers set the engine status with
// SetErrStatus when they fail; the operations themselves return nothing the engine reads
// (except InitPrinterXXXX and D_PatternXXXX).
//
// Engine code never calls a table entry directly: it calls the shims and the Writer*
// functions below, which apply the null rule (and, for the field shims, cut trailing
// control bytes from the text first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "abi/spool_mode.h"
#include "engine/engine.h"

struct BarTextPiece;  // barlib/barlib.h
struct BarRect;

namespace engine {

struct WriterOps {
  // Before the fields, and again before the mFields, of a page part (through D_FieldBeginSub).
  void (*D_FieldBegin)() = nullptr;
  // Draw output slot `slot` (State().pFieldBuff[slot]->str) of Field `field`, repeat
  // `repeat` (0-based). Reached only through D_FieldSub.
  void (*D_FieldSubXXXX)(int field, int slot, int repeat) = nullptr;
  // Draw mField `mfield` from buffer State().mfield_buffers[buffer], repeat `repeat`.
  void (*D_MFieldSubXXXX)(int mfield, int buffer, int repeat) = nullptr;
  // After the field loop and after the mField loop (through D_FieldEndSub).
  void (*D_FieldEnd)() = nullptr;
  // Native barcode: the Field index, position and size in dots, the barcode kind and its
  // data. Reached only through D_BarcodeSub; no engine step calls it in this build.
  void (*D_BarcodeXXXX)(int field, int x, int y, int width, int height, int kind,
                        const char* data) = nullptr;
  // A 1-bit raster at x, y (dots), width x height dots, rows top-down, each row padded to
  // 16 bits, in `count` blocks of `block_bytes` bytes (the last has `last_bytes`).
  void (*D_BitmapXXXX)(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                       int count, int last_bytes, int block_bytes) = nullptr;
  // Vector barcode: bars as solid boxes (right/bottom exclusive) and the readable text.
  void (*D_BarcodeBars)(int x, int y, int bar_count, int text_count, BarTextPiece* texts,
                        BarRect* bars) = nullptr;
  // Register a fill pattern read from a pattern file (the result is not read; a writer
  // without patterns leaves it null).
  int (*D_PatternXXXX)(int kind, int width, int height, uint8_t* bits, int bytes) = nullptr;
  // Draw the page's Line objects (also called by the underline step).
  void (*Write_Line)() = nullptr;
  // The Box table's boxes (the engine's painted fields put one box in slot 0 for it).
  void (*Write_Box)() = nullptr;
  // Once per load, by InitPrinter after the common settings; 0 makes InitPrinter fail.
  int (*InitPrinterXXXX)() = nullptr;
  // Job (batch) start: before the first page of the load and after every form read.
  void (*STD_Init)() = nullptr;
  // Register the form overlay (a new form, or one re-read after an overflow switch).
  void (*FormRegistStart)() = nullptr;
  // Write the whole page part (form objects, then FieldsOut / MFieldsOut / pictures), and the
  // page eject; in page spool mode it opens and closes its own document
  // (StartDocument / EndDocument).
  void (*Page_Out)() = nullptr;
  // After every Page_Out of the page loop.
  void (*STD_End)() = nullptr;
  // After each copy round of a page (all stack positions).
  void (*FormRegistEnd)() = nullptr;
  // A banner page (QZREPORT.INI [Banner]).
  void (*BannerPageOut)() = nullptr;
  // 0 job start, 1 job end, 2 document end ("/{ENDDOC}").
  void (*D_JobEnd)(int type) = nullptr;
  // "/{EJCT}/": eject the sheet.
  void (*D_Eject)() = nullptr;
  // Output resolution, dots per inch; a writer that prints pictures stores both.
  void (*D_GetResolution)(int* dpi_x, int* dpi_y) = nullptr;
  // The QR codes of a repeated copy just laid out (FormCopyExe, FormCopyExeSub); null: the
  // engine's own QR output.
  void (*QrCopyStep)() = nullptr;

  // The operations of builds that frame pages themselves. The reference build calls none.
  // Switch the registered overlay on (Page_Start) and off (Page_End) for the pages after it.
  void (*Page_Start)(int mode) = nullptr;
  void (*Page_End)(int mode) = nullptr;
  // Right after every Page_End of such a build.
  void (*BatchEnd)() = nullptr;
  // Paper feed of the dot-impact printers ("/{FEED first,second}/" under the dot build).
  void (*Pctl_Feed)(int first, int second) = nullptr;
  // DeAlloc, after the form's tables are freed: the dot layer's release of its work tables
  // (engine/work_tables.h; what it leaves the engine frees).
  void (*DeAlloc_LP)() = nullptr;
  // A printer switch (Start_End_Signal 2) of a job that produced output.
  void (*JobEndOnSwitch)() = nullptr;
  // The last bytes of every spool document the engine opens and ends (LoopStartDocument,
  // LoopEndDocument: a batch, a test page, the eject, the stacked pages, the banner and the
  // job end), before it ends: CAPPL switches the printer back there, so each document leaves
  // it as it found it.
  void (*DocumentEnd)() = nullptr;
  // The printer is switched to another emulation after a job with output (RPDL: [TAVEL]
  // EmulationMode not 0), by EmulationSwitch: the ESC/Page job signal sends it at the job
  // start and after the job end, a document of its own outside job spool mode.
  bool (*SwitchesEmulation)() = nullptr;
  void (*EmulationSwitch)() = nullptr;
  // The job end of a writer without D_JobEnd (NPDL, JobSignalVariant::writer_job_end off),
  // after the banner and the pending record: the form feed that puts the odd last page of a
  // duplex job on a sheet of its own.
  void (*DuplexJobEnd)() = nullptr;
  // The writer's own state back to that of a fresh load (a session of a library kept loaded).
  void (*ResetState)() = nullptr;

  // The picture, barcode and QR output of the engine (picture_output.h) as this writer takes
  // it, resolved when the back-end registers. Null: the engine's own binding.
  // Raster barcodes and Bitmap objects, as D_BitmapSub takes them (null: D_BitmapSub, into
  // D_BitmapXXXX).
  void (*PictureRaster)(int x, int y, int width, int height, uint8_t** blocks, int count,
                        int last_bytes, int block_bytes, int last) = nullptr;
  // QR symbols and picture fields, as D_BitmapSub2 takes them (null: D_BitmapSub2, into
  // D_BitmapXXXX).
  void (*PictureRaster2)(int index, int x, int y, int height, int width, uint8_t** blocks,
                         int count, int block_bytes, int row_bytes, int rows_per_block,
                         int last_bytes) = nullptr;
  // Raster barcodes, as PictureRaster takes them; null: PictureRaster's road. A barcode that
  // rendered nothing (a generator error under BarcodeVariant::errors_drawn) arrives as one
  // zeroed row over the barcode's requested area.
  void (*BarcodeRaster)(int x, int y, int width, int height, uint8_t** blocks, int count,
                        int last_bytes, int block_bytes, int last) = nullptr;
  // The field of the raster barcode handed over next, at x, y (1/400 inch, before the print
  // adjustment), width x height the raster's dots: for the writer's log (null: none).
  void (*BarcodeFieldOut)(int field, int x, int y, int width, int height) = nullptr;
  // A picture file name (room bytes) the writer converts before it is read: 1 when the name
  // now holds a temporary BMP of it (the engine deletes it once read), 0 when it is no
  // picture of the writer's, -1 when it is one but could not be converted (name unchanged).
  int (*ConvertPicture)(char* name, int room) = nullptr;
  // A BMP of more than one bit per pixel (the whole file image) at x, y (1/400 inch, the
  // print adjustment added) in width x height dots: true when the writer drew it in its
  // colours; false or null: it is reduced to one bit as any other picture.
  bool (*ColourPicture)(int x, int y, int width, int height, const uint8_t* image,
                        size_t size) = nullptr;
  // A picture field naming a metafile (".WMF", ".EMF") or "CLIPBOARD" at x, y (1/400 inch)
  // in the field's width x height (1/400 inch), sizing mode as the field gives it: 1 when the
  // writer played it; 0 or null: the engine's conversion to a monochrome BMP.
  int (*PictureFile)(const char* name, int x, int y, int width, int height, int mode) = nullptr;
  // True: barcodes arrive as bars (D_BarcodeBars); null or false: as rasters.
  bool (*BarcodeVectorMode)() = nullptr;
  // A barcode's length (X) and height (Y) from 1/400 inch to this writer's barcode
  // resolution; null: unchanged. The postal barcode is drawn at the dots per inch it gives,
  // and a turned barcode's drawn length measured in them.
  int (*ScaleBarcodeX)(int value) = nullptr;
  int (*ScaleBarcodeY)(int value) = nullptr;
  // The writer reads a stored page's pictures from their files, never from the blocks of the
  // print-manager document.
  bool no_memory_pictures = false;

  // A colour picture (engine/colour_bitmap.h): position in 1/400 inch with the print
  // adjustment, size in the writer's dots (for its log), the scaled BMP image (40-byte head,
  // full colour table, rows bottom-up) and the path it was read from.
  void (*D_Bitmap2)(int x, int y, int width, int height, const uint8_t* bmp, size_t size,
                    const char* path) = nullptr;
  // The colour row of the item whose raster comes next (Bitmap object, picture field,
  // barcode; -1 for a QR code).
  void (*SetRasterColourRow)(int32_t row) = nullptr;

  // The form reader, after the merge forms and the build's own step (FormLoadVariant::
  // form_loaded), before the report layout: the writer's step for a loaded form.
  void (*FormLoaded)() = nullptr;
  // The verbs of the engine this writer acts on (engine.h: VerbOverride), resolved with the
  // back-end's own when it registers; a back-end's row for the same verb wins.
  const VerbOverride* verbs = nullptr;
  int verb_count = 0;
};

// The writer of this back-end (Backend().writer), or a table of empty operations.
const WriterOps& Writer();

// --- Engine shims (the field, picture and barcode output call these) ---------------------
void D_FieldBeginSub();
// Cuts trailing bytes below 0x20 from the output slot's text (logging the count at level 5),
// then D_FieldSubXXXX. Slot indexes outside the slots in use are ignored.
void D_FieldSub(int field, int slot, int repeat);
// The same cut on the mField buffer's text, no log; then D_MFieldSubXXXX.
void D_MFieldSub(int mfield, int buffer, int repeat);
void D_FieldEndSub();
// x, y, width and height go on as 16-bit values; `last` is not passed on. The signatures
// match PictureOutput (picture_output.h): they are its entries where the writer has no
// PictureRaster / PictureRaster2.
void D_BitmapSub(int x, int y, int width, int height, uint8_t** blocks, int count, int last_bytes,
                 int block_bytes, int last);
// Height before width and the byte counts in the other order, as the callers pass them;
// `row_bytes` and `rows_per_block` are not passed on.
void D_BitmapSub2(int field, int x, int y, int height, int width, uint8_t** blocks, int count,
                  int block_bytes, int row_bytes, int rows_per_block, int last_bytes);
void D_BarcodeSub(int field, int x, int y, int width, int height, int kind, const char* data);

// --- The other operations, as the engine calls them ------------------------------------------
void WriterBarcodeBars(int x, int y, int bar_count, int text_count, BarTextPiece* texts,
                       BarRect* bars);
int WriterPattern(int kind, int width, int height, uint8_t* bits, int bytes);
void WriterWriteLine();
void WriterWriteBox();
int WriterInitPrinter();  // 1 when there is no InitPrinterXXXX
void WriterSTD_Init();
void WriterFormRegistStart();
void WriterPage_Out();
void WriterSTD_End();
void WriterFormRegistEnd();
void WriterBannerPageOut();
void WriterD_JobEnd(int type);
void WriterD_Eject();
void WriterGetResolution(int* dpi_x, int* dpi_y);
void WriterPage_Start(int mode);
void WriterPage_End(int mode);
void WriterBatchEnd();
void WriterPctl_Feed(int first, int second);
void WriterDeAlloc_LP();
void WriterJobEndOnSwitch();
void WriterDocumentEnd();
bool WriterSwitchesEmulation();  // false when the writer has no such step
void WriterEmulationSwitch();
void WriterDuplexJobEnd();

// --- Page loop state the writer and the field output read --------------------------------------
// Current page part (stack position), 0-based, while BatchOutput / TestPrint run.
int StackPosition();
// Copies done of the current page (0 during the first copy).
int CopyCounter();
// True while TestPrint outputs its page (fields and pictures print test data).
bool TestPrintRunning();
// The writer switches the engine's copies off when the printer makes them (default on).
void SetEngineCopySwitch(bool on);
bool EngineCopySwitch();
// The page loops of other engine parts (stacked pages) set the part and copy the writer reads.
void SetPageLoopPosition(int stack_position, int copy);
// Whether an object with the page-part mask `mask` (room bytes) prints at the current stack
// position: only a '0' at that position keeps it off; a shorter mask prints.
bool PartMaskPrints(const char* mask, int room);

// --- The byte road (print buffer) ---------------------------------------------------------------
// Every writer byte goes through EscBuffWrite; records leave through the spooler.
void EscBuffWrite(int length, const void* bytes);
void EscBuffPutByte(int byte);
void EscBuffPutWord(int value);           // a zero byte, then the low byte of value
// Shift-JIS lead/trail as JIS, high byte first; a trail byte that names no character (field
// data such as a lead byte before a control byte) goes as the full-width blank, never as a
// byte outside the code table that the printer would take for a command.
void EscBuffPutJis(int lead, int trail);
void PutEscBuff();  // the filled part of State().PrintBuff (print_fill bytes), then fill 0
// One command as the system formats it: through State().PrintBuff when it fits there, else
// straight to EscBuffWrite (a long polygon); the same bytes either way.
void PutCommand(std::string_view cmd);
void FlushEscBuff();
// Page spool mode: the writer's Page_Out opens and closes one document per page.
void StartDocument();
void EndDocument();
// [SpoolMode] Mode, read as the print API reads it.
using paxabi::IsJobSpoolMode;

}  // namespace engine

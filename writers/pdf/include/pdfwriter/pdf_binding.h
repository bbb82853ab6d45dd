// The PDF writer bound to the running engine: the page output that reads the engine's tables
// (pdf_page_out.cc) and the loops that turn the form's objects and the field data into the
// writer's drawing calls (pdf_fields.cc). Unlike the rest of the writer this part needs the
// engine, so it is built as its own object library and linked into the PDF back-end only.
//
// All functions return 1 on success and 0 when a drawing call failed (the stream or the file
// could not be written), unless a line says otherwise.
#pragma once
#include <string>
#include <vector>

namespace engine {
struct WriterOps;
}

namespace pdf {

// ---- the writer's operation table (pdf_ops.cc) --------------------------------------------
// The operations the engine calls (engine/writer.h), for the back-end's descriptor.
const engine::WriterOps& PdfWriterOps();
// Ends the open document, if any; a document that could not be finished sets status -10.
void PdfEndOpenDocument();

// ---- page output (pdf_page_out.cc) -------------------------------------------------------
// The writer's Page_Out: draws the engine's current page part into the document, opening the
// document first when none is open. On failure: the stop flag and
// a status (-33 / -34 for the file, else -10), answered by every later page; returns 0.
int Page_OutPDF();
// External mode ([PDF] GaijiToImage=External), before the page object: the XObject of every
// user-defined character of the page's form texts, texts and fields, into the page's list.
int PdfCollectGaiji();
// The overlay stream of the current form, written once per form and document.
int PdfWriteOverlay();
// Index + 1 of the current form in the overlay list, 0 when it has no overlay yet.
int FindOverlayStream();
// Processes without a visible window station: nothing to switch on this platform; marks it done.
void SetupWindowStation();
void RestoreWindowStation();
// A .WMF/.EMF/clipboard picture of a picture field is left out of PDF pages: returns 1.
int DrawPictureFilePDF();

// What the overlay list holds, for the back-end's tests and the job end.
struct PdfOverlay {
  std::string form;  // the form's path as it was read
  int object = 0;    // the overlay stream
  // The /F numbers of the vertical, half-width and barcode-text fonts when it was written:
  // the stream names fonts by them, so it serves only pages that give them the same numbers.
  std::vector<int> fontNames;
};
const std::vector<PdfOverlay>& OverlayList();
void ClearOverlayList();

// ---- fields, boxes, lines and texts (pdf_fields.cc) ---------------------------------------
int D_FieldSubPDF(int field, int slot, int repeat, int pass);
// The back-end's field operations return nothing to the engine: they hand the result here,
// and a failure fails the page being written.
void NoteFieldResult(int result);
int D_MFieldSubPDF(int mfield, int buffer, int repeat, int pass);
int PdfDrawBoxes(int pass);
int PdfDrawFormBoxes(int pass);
int D_LinePDF(int pass);
int PdfDrawFormLines(int pass);
int PdfDrawTexts(int pass);
int PdfDrawFormTexts(int pass);
// The font scans of the page (vertical and half-width fonts its objects need) and the
// barcode-text count; written through PdfWriteFieldFonts, PdfWriteLatinFonts and
// PdfWriteBarcodeFont.
int PdfWritePageFonts();
// Boxes of the page and of the form that fill with a tiling pattern: marks each pattern used
// and returns how many boxes do.
int PdfMarkPagePatterns();

}  // namespace pdf

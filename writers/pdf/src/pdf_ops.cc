// The PDF writer's operation table as the engine calls it (engine/writer.h): the page output,
// the field and line loops, the job end, the QR codes of a repeated copy, the barcodes and
// QR symbols the engine hands over, and the fixed 400 dpi of the page geometry. The back-end
// names this table in its descriptor.
#include "abi/status.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "pdfwriter/pdf_binding.h"
#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"

namespace pdf {
namespace {

// The status the application reads after a document could not be finished (as any failed
// write of the PDF writer).
constexpr int kWriteFailed = paxabi::kNoMemory;
// The engine's units: the page is laid out at 400 dots per inch.
constexpr int kResolution = 400;

void JobEnd(int type) {
  switch (type) {
    case 0:
      D_JobEndPDF(0);
      break;
    case 1:
      PdfEndOpenDocument();
      RestoreWindowStation();
      break;
    default:  // 2: the engine's "/{ENDDOC}" calls it before the print-manager steps; the
              // back-end ends the document after them.
      break;
  }
}

void PageOut() { Page_OutPDF(); }
// The QR codes of a repeated copy just laid out (copy mode 1). The QR step has set its own
// status when it fails.
void QrCopyStep() { PdfWriteQRImages(1); }
void FieldSub(int field, int slot, int repeat) {
  NoteFieldResult(D_FieldSubPDF(field, slot, repeat, 0));
}
void MFieldSub(int mfield, int buffer, int repeat) {
  NoteFieldResult(D_MFieldSubPDF(mfield, buffer, repeat, 0));
}
void WriteLine() { NoteFieldResult(D_LinePDF(0)); }
void Resolution(int* x, int* y) {
  if (x) *x = kResolution;
  if (y) *y = kResolution;
}

// Constant-initialised: the back-end registers during the load.
constexpr engine::WriterOps kOps = [] {
  engine::WriterOps w;
  w.D_FieldSubXXXX = FieldSub;
  w.D_MFieldSubXXXX = MFieldSub;
  w.Write_Line = WriteLine;
  w.Page_Out = PageOut;
  w.D_JobEnd = JobEnd;
  w.D_GetResolution = Resolution;
  w.QrCopyStep = QrCopyStep;
  w.D_BarcodeBars = PdfBarcodeBars;
  w.PictureRaster = PdfBarcodeRaster;
  w.PictureRaster2 = PdfQrBlocks;
  w.BarcodeVectorMode = PdfBarcodeVectorMode;
  w.ScaleBarcodeX = PdfScaleToBarcode;
  w.ScaleBarcodeY = PdfScaleToBarcode;
  return w;
}();

}  // namespace

// A document that could not be finished is reported, with its file status when its file
// failed, and so is a job whose pages failed: the caller must not take a job without its
// file for a success. A document whose linearizer failed is complete and kept as written:
// only the optimization is missing, which is no failure of the job.
void PdfEndOpenDocument() {
  PdfDocumentState& d = Doc();
  if (d.fd >= 0 && PdfEndDocument() == 0 && !d.unoptimized) {
    if (d.fileStatus != 0) {
      d.stopFlag = true;
      if (d.jobStatus == 0) d.jobStatus = d.fileStatus;
    }
    engine::SetErrStatus(d.fileStatus != 0 ? d.fileStatus : kWriteFailed, "(PdfEndDocument)");
  }
  if (d.jobStatus != 0) engine::SetErrStatus(d.jobStatus, "");
}

const engine::WriterOps& PdfWriterOps() { return kOps; }

}  // namespace pdf

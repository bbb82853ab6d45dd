// Pictures, QR codes and barcodes on PDF pages (pdf_image*.cc, pdf_qr.cc, pdf_barcode.cc):
// the document's image registry and its image XObjects, their placement on the page, the
// stream drawn under the page, and the barcode drawing. Part of the engine binding: the
// picture preparation, the search path, the CCITT coder, the QR encoder and the barcode
// fields are the engine's own routines, fed this writer's parameters.
//
// Positions and sizes are engine dots (1/400 inch) unless a line says otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "barlib/barlib.h"

namespace pdf {

// What an image XObject holds.
enum class PdfImageForm {
  kOneBit,  // transposed 1-bit rows (BMP of 1 bit, metafiles, QR codes)
  kJpeg,    // the JPEG file itself (DCTDecode)
  kRgb,     // 8-bit RGB rows bottom row first (24-bit BMP, palette BMPs, PNG)
};

// Results of PdfWriteImage.
enum : int {
  kImageOk = 0,
  kImageNotFound = -1,  // no such file, or it cannot be opened
  kImageFailed = -2,    // memory or writing failed
  kImageUnreadable = -3,  // the file is no picture this writer reads (damaged, or another kind)
};

// Which per-page map an image belongs to.
enum PdfImageKind : int { kImageBitmapObject = 0, kImageField = 1, kImageQr = 2 };

// One embedded picture (document-wide).
struct PdfImageEntry {
  std::string name;  // resolved file name, the key for reuse (empty for QR codes)
  int object = 0;
  PdfImageForm form = PdfImageForm::kOneBit;
  int width = 0, height = 0;  // pixels of the picture as read (before transposition)
};

// ---- image XObjects (pdf_image.cc) --------------------------------------------------------
// The bytes of one XObject built from a picture file image: its dictionary lines (without
// the object line and the /Length entry) and its stream data. The file's extension picks the
// reader (".JPG"/".JPEG" JPEG, ".PNG" PNG, anything else BMP).
struct PdfImageData {
  PdfImageForm form = PdfImageForm::kOneBit;
  int width = 0, height = 0;  // pixels of the picture
  std::string dict;           // "/Width ...\r\n" ... lines of the dictionary
  std::string data;           // stream bytes
};
// kImageOk or kImageFailed (the picture cannot be read as what it claims to be).
int PdfBuildImage(const std::string& name, const std::vector<uint8_t>& file, PdfImageData* out);
// 1-bit rows from a BMP image as the dictionary wants them: one output row per bitmap
// column, rightmost column first; bit j of a row is bitmap row j counted from the bottom.
// bits: the BMP's rows bottom-up, padded to 32 bits. A set output bit is a set bitmap bit
// (or a clear one with invert). outRowBits is a multiple of 8.
void TransposeMonoBitmap(uint8_t* out, const uint8_t* bits, int outRowBits, int outRows,
                         int bitmapWidth, int bitmapHeight, bool invert);
// The JPEG's frame: size and component count from its first SOF0/SOF2 segment; false when
// there is none inside the data. adobe: an APP14 "Adobe" segment precedes it.
bool PdfJpegFrame(const std::vector<uint8_t>& file, int* width, int* height, int* components,
                  bool* adobe);

// The registry: embeds one picture file (or reuses the one the document holds under the same
// name, for kinds 0 and 1), enters it in the page's image list and in the kind's map at slot.
int PdfWriteImage(const char* fileName, int kind, int slot, int width, int height);
// The same from a picture already in memory (QR codes): always a new image.
int PdfWriteImageData(PdfImageData& image, int kind, int slot);
// Enters registry position in the page's list of images and in the kind's map at slot.
void PdfNoteImageOnPage(int position, int kind, int slot);
// The document's registry (tests); cleared when a new document starts.
const std::vector<PdfImageEntry>& PdfImageRegistry();
void PdfClearImages();

// ---- pages (pdf_image_page.cc) -------------------------------------------------------------
// Before the page object: the Bitmap objects, the image fields, then the QR codes. 0 when a
// Bitmap object's picture could not be written (the page fails).
int PdfPrepareImages();
// The number of images the page's resources name.
int PdfPageImageCount();
// With [PDF] JpegDrawUnder: the stream of the page's JPEG pictures, first in /Contents.
int PdfWriteUnderStream();
// Inside the page's content stream: QR codes and Bitmap objects; the image fields.
int PdfPlaceImages();
int PdfPlaceImageFields();

// ---- QR codes (pdf_qr.cc) ------------------------------------------------------------------
// copyMode 0: the page's QR codes, each embedded as a 1-bit image, then the pictures stored
// for its repeated copies; 0 when an image could not be written. copyMode 1: the pictures of
// the repeated copy being laid out, kept in the QR objects' copy lists; 0 when the QR library
// cannot be loaded.
int PdfWriteQRImages(int copyMode);
// Where the page's QR images go (filled by PdfWriteQRImages, drawn by PdfPlaceImages).
struct PdfQrPlace {
  int x = 0, y = 0, width = 0, height = 0;
  int image = 0;  // n of "/im%d"
};
std::vector<PdfQrPlace>& PdfQrPlaces();
// The engine's hand-over of one QR symbol (D_BitmapSub2's arguments): rows top-down, black 1.
void PdfQrBlocks(int index, int x, int y, int height, int width, uint8_t** blocks, int count,
                 int blockBytes, int rowBytes, int rowsPerBlock, int lastBytes);

// ---- barcodes (pdf_barcode.cc) ---------------------------------------------------------------
// This writer's entries of the engine's barcode output (its table's BarcodeVectorMode,
// ScaleBarcodeX / Y, PictureRaster and D_BarcodeBars): vector or raster barcodes by [PDF]
// InlineBarcode, sizes at [PDF] BarcodeResol, and how each is drawn during the pass.
bool PdfBarcodeVectorMode();
int PdfScaleToBarcode(int value);
void PdfBarcodeRaster(int x, int y, int width, int height, uint8_t** blocks, int count,
                      int lastBytes, int blockBytes, int last);
void PdfBarcodeBars(int x, int y, int barCount, int textCount, BarTextPiece* texts,
                    BarRect* bars);
// The page's barcode fields through the engine's barcode output, at [PDF] BarcodeResol.
int PdfBarcodePass();
// The stream was switched to the barcode scale during the pass (its outer "q" is used up).
bool PdfBarcodeScaleSwitched();
// One vector barcode: bars relative to (x, y), in barcode dots; texts likewise.
int PdfDrawBarcode(int x, int y, int barCount, int textCount, const BarTextPiece* texts,
                   const BarRect* bars);

}  // namespace pdf

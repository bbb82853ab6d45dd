// Barcodes and pictures of the serial dot printers' field output (pr201out, escpout): the
// barcode's module pattern drawn by the barcode library and the picture's rows, each handed to
// the writer's image hooks, which print the item's band as a bit image.
#pragma once

namespace dotimpact {

// The barcode road of the dot family: the field's data checked and drawn as one row, one dot a
// module, into the writer's PutBarcodeImage hook. resolution 400 (300 scales the sizes by
// 3/4); quiet passes on to the check and the hook. 1 done or nothing to do, -1 error (status
// -70/-71/-72 with the data, reported on the item's first band unless quiet).
int GetBarcodeImage(int item, int resolution, int quiet, int field);

// The picture named by the field's first data slot, stretched to height x width dots (own_size
// 1: its own size), into the writer's PutBitmapImage hook. direct 1 measures only: the hook
// gets the picture's own height and width and no rows. The hook's answer, or 0 when nothing
// was read (status -24 or the stretch's status).
int BmpField(int item, int field, int height, int width, int own_size, int direct);

// The field output of a barcode or picture item after the field routine's skips and checks:
// the head placed at the item, unidirectional printing with PrintDir 0, the image printed and
// the head noted at its end. 0, or -1 when the barcode could not be printed.
int FieldImageOut(int field, int item);

// The page's barcode width table: for a barcode field whose width adjustment is on (kinds
// other than JAN-13, JAN-8 and Code 128) and that has data, the length the adjustment gives it
// (1/400 inch; its end coordinate is set to match) and the narrow widths in the printer's dots
// the band printer then takes. Built by the rebuild before the conversion (fields still in
// 1/400 inch).
struct DotBarcodeSize {
  char name[32] = {};
  int length = 0;
  int narrow_bar = 0, narrow_space = 0, total = 0;
};
void GetBarcodeSize(int count);
// The field's entry, or null when the table is not filled for the page or the field has none.
const DotBarcodeSize* BarcodeSizeOf(int field);

// The columns the barcode of field `field` prints (its data checked quietly first, as the
// print pass will have it), 0 when it prints none. The rebuild sizes a turned barcode by it.
int BarcodeColumns(int field);

// Forgets the picture kept for the bands of one item (tests).
void ResetDotFields();

}  // namespace dotimpact

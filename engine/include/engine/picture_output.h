// What the picture, barcode and QR code output needs from the writer interface and from the
// page loop, gathered in one table of functions. The table is made when the back-end
// registers, from the engine's bindings (the shims of writer.h, the page loop, the
// print-manager document) and the picture entries of the writer's WriterOps; nothing changes
// it while a job runs. A test may put a table of its own in its place. An entry left null
// makes the dependent step do nothing: no writer call, stack position 0, no print-position
// adjustment, no memory pictures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "barlib/barlib.h"

namespace engine {

struct PictureOutput {
  // --- Writer operations (through the engine shims) --------------------------------------
  // D_GetResolution: x and y dots per inch.
  void (*get_resolution)(int* dpi_x, int* dpi_y) = nullptr;
  // D_BitmapSub: Bitmap objects and raster barcodes.
  void (*bitmap_sub)(int x, int y, int width, int height, uint8_t** blocks, int count,
                     int last_bytes, int block_bytes, int last) = nullptr;
  // D_BitmapSub2: picture fields and QR codes; height before width, as the shim takes them.
  void (*bitmap_sub2)(int index, int x, int y, int height, int width, uint8_t** blocks, int count,
                      int block_bytes, int row_bytes, int rows_per_block, int last_bytes) = nullptr;
  // D_Bitmap2: a colour picture (null: the writer prints none; they go to 1 bit).
  void (*bitmap2)(int x, int y, int width, int height, const uint8_t* bmp, size_t size,
                  const char* path) = nullptr;
  // The colour row of the raster handed over next (null: the writer has no colour rasters).
  void (*raster_colour_row)(int32_t row) = nullptr;
  // D_BarcodeBars: vector barcodes.
  void (*barcode_bars)(int x, int y, int bar_count, int text_count, BarTextPiece* texts,
                       BarRect* bars) = nullptr;
  // D_PatternXXXX: a fill pattern read from a pattern file.
  int (*pattern)(int kind, int width, int height, uint8_t* bits, int bytes) = nullptr;

  // The writer's BarcodeRaster (null: bitmap_sub), ConvertPicture, ColourPicture and
  // PictureFile (writer.h); null: the engine's own road.
  void (*barcode_raster)(int x, int y, int width, int height, uint8_t** blocks, int count,
                         int last_bytes, int block_bytes, int last) = nullptr;
  // The writer's BarcodeFieldOut: the field of the raster barcode that follows.
  void (*barcode_field_out)(int field, int x, int y, int width, int height) = nullptr;
  int (*convert_picture)(char* name, int room) = nullptr;
  bool (*colour_picture)(int x, int y, int width, int height, const uint8_t* image,
                         size_t size) = nullptr;
  int (*picture_file)(const char* name, int x, int y, int width, int height, int mode) = nullptr;

  // --- Page loop ---------------------------------------------------------------------------
  int (*stack_position)() = nullptr;                 // current page part, 0-based
  // The print-position adjustment (1/400 inch) the engine adds to the places of pictures,
  // barcodes and QR codes: the page's where the build says so, else none.
  void (*print_adjust)(int* dx, int* dy) = nullptr;
  bool (*test_print)() = nullptr;                    // a test print is running
  int (*rensya_copies_made)() = nullptr;             // repeated copies made on this page
  void* (*focus_window)() = nullptr;                 // owner of a message box

  // --- Print-manager document ----------------------------------------------------------------
  // Memory pictures: the block for Bitmap object i / field data slot s, or null. Blocks are
  // engine memory blocks (their size is the block's allocated size).
  void* (*bitmap_memory)(int index) = nullptr;
  void* (*slot_memory)(int slot) = nullptr;

  // --- Barcodes --------------------------------------------------------------------------
  // The writer's BarcodeVectorMode: bars instead of rasters.
  bool (*barcode_vector_mode)() = nullptr;
  // The writer's ScaleBarcodeX / Y; null: the value unchanged.
  int (*scale_barcode_x)(int value) = nullptr;
  int (*scale_barcode_y)(int value) = nullptr;
};

struct WriterOps;    // writer.h
struct FieldRecord;  // engine/tables.h

// The table in use: a test's (SetPictureOutput), else the one made for the registered
// back-end's writer.
const PictureOutput& Output();
// The table for `writer` (null: a writer of empty operations): the engine's bindings, with
// each picture entry the writer has in their place. RegisterBackend calls it.
void ResolvePictureOutput(const WriterOps* writer);
// A test's own table in place of the writer's; null: the writer's again.
void SetPictureOutput(const PictureOutput* output);

// Adds the table's print adjustment to a place (none when the entry is null).
void AddPrintAdjust(int* x, int* y);

// Moves (x, y) to repeat r (0-based) of a barcode or picture field: r x RepeatPitch plus the
// fractional part (ScaleByFieldRatio), in the build's barcode units, along RepeatDir.
void AddRepeatOffset(const FieldRecord& field, int r, int* x, int* y);

// Tells the writer the colour row of the raster it gets next, where it takes one.
void SetRasterColourRow(int32_t row);

// Whether an object whose print mask is mask (room bytes) prints on the current stack
// position: only a '0' at that position keeps it off.
bool MaskPrints(const char* mask, int room);

}  // namespace engine

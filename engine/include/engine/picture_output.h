// What the picture, barcode and QR code output needs from the writer interface and from the
// page loop, gathered in one table of functions the back-end (or a test) installs. Each entry
// mirrors one engine shim or page-loop value, with the same arguments, so binding it to the
// real shim is one assignment. An entry left null makes the dependent step do nothing: no
// writer call, stack position 0, no print-position adjustment, no memory pictures.
#pragma once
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
  // D_BarcodeBars: vector barcodes.
  void (*barcode_bars)(int x, int y, int bar_count, int text_count, BarTextPiece* texts,
                       BarRect* bars) = nullptr;
  // D_PatternXXXX: a fill pattern read from a pattern file.
  int (*pattern)(int kind, int width, int height, uint8_t* bits, int bytes) = nullptr;

  // --- Page loop ---------------------------------------------------------------------------
  int (*stack_position)() = nullptr;                 // current page part, 0-based
  void (*print_adjust)(int* dx, int* dy) = nullptr;  // print-position adjustment, 1/400 inch
  bool (*test_print)() = nullptr;                    // a test print is running
  int (*rensya_copies_made)() = nullptr;             // repeated copies made on this page
  void* (*focus_window)() = nullptr;                 // owner of a message box

  // --- Print-manager document ----------------------------------------------------------------
  // Memory pictures: the block for Bitmap object i / field data slot s, or null. Blocks are
  // engine memory blocks (their size is the block's allocated size).
  void* (*bitmap_memory)(int index) = nullptr;
  void* (*slot_memory)(int slot) = nullptr;

  // --- Barcodes --------------------------------------------------------------------------
  // Vector mode of the PostScript writer ([PostScript] BarcodeToImage not "True").
  bool (*barcode_vector_mode)() = nullptr;
  // ScaleToBarcodeResolX / Y of the PostScript writer; null: the value unchanged.
  int (*scale_barcode_x)(int value) = nullptr;
  int (*scale_barcode_y)(int value) = nullptr;
};

// The installed table (an empty one until SetPictureOutput).
const PictureOutput& Output();
void SetPictureOutput(const PictureOutput* output);

// Whether an object whose print mask is mask (room bytes) prints on the current stack
// position: only a '0' at that position keeps it off.
bool MaskPrints(const char* mask, int room);

}  // namespace engine

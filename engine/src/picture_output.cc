// The table of writer operations and page-loop values the picture code calls (see
// picture_output.h), and the print-mask test every picture, barcode and QR code shares.
#include "engine/picture_output.h"

#include <cstring>

#include "engine/build.h"
#include "engine/field_output.h"
#include "engine/print_manager.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"

namespace engine {
namespace {

// The page's adjustment where the build places items at it (Build() read at each call: a
// build changed after registering is seen).
void PagePrintAdjust(int* dx, int* dy) {
  const bool adjusted = Build().items_at_adjusted_place;
  *dx = adjusted ? Tables().page.AdjustX : 0;
  *dy = adjusted ? Tables().page.AdjustY : 0;
}

constexpr PictureOutput Resolve(const WriterOps* w) {
  PictureOutput o;
  o.get_resolution = WriterGetResolution;
  o.bitmap_sub = w && w->PictureRaster ? w->PictureRaster : D_BitmapSub;
  o.bitmap_sub2 = w && w->PictureRaster2 ? w->PictureRaster2 : D_BitmapSub2;
  o.barcode_raster = w && w->BarcodeRaster ? w->BarcodeRaster : o.bitmap_sub;
  o.barcode_bars = WriterBarcodeBars;
  o.pattern = WriterPattern;
  o.stack_position = StackPosition;
  o.print_adjust = PagePrintAdjust;
  o.test_print = TestPrintRunning;
  if (!w || !w->no_memory_pictures) {
    o.bitmap_memory = PmBitmapMemory;
    o.slot_memory = PmSlotMemory;
  }
  if (w) {
    o.barcode_vector_mode = w->BarcodeVectorMode;
    o.scale_barcode_x = w->ScaleBarcodeX;
    o.scale_barcode_y = w->ScaleBarcodeY;
    o.barcode_field_out = w->BarcodeFieldOut;
    o.convert_picture = w->ConvertPicture;
    o.colour_picture = w->ColourPicture;
    o.picture_file = w->PictureFile;
    o.bitmap2 = w->D_Bitmap2;
    o.raster_colour_row = w->SetRasterColourRow;
  }
  return o;
}

// Constant-initialised: a back-end registers from a static object, possibly before this
// file's dynamic initialisation would have run.
constinit PictureOutput g_resolved = Resolve(nullptr);
constinit const PictureOutput* g_test_output = nullptr;

}  // namespace

const PictureOutput& Output() { return g_test_output ? *g_test_output : g_resolved; }
void ResolvePictureOutput(const WriterOps* writer) { g_resolved = Resolve(writer); }
void SetPictureOutput(const PictureOutput* output) { g_test_output = output; }

void AddPrintAdjust(int* x, int* y) {
  int dx = 0, dy = 0;
  if (Output().print_adjust) Output().print_adjust(&dx, &dy);
  *x += dx, *y += dy;
}

void AddRepeatOffset(const FieldRecord& field, int r, int* x, int* y) {
  if (r <= 0) return;
  int frac = ScaleByFieldRatio(field, r);
  const BarcodeVariant& rule = Build().barcode;
  if (rule.sizes_at_resolution && !rule.repeat_offset_form_units) frac = Conv400To300(frac);
  (field.RepeatDir ? *y : *x) += r * field.RepeatPitch + frac;
}

void SetRasterColourRow(int32_t row) {
  if (Output().raster_colour_row) Output().raster_colour_row(row);
}

bool MaskPrints(const char* mask, int room) {
  int pos = Output().stack_position ? Output().stack_position() : 0;
  if (!mask || pos < 0 || pos >= room) return true;
  size_t len = strnlen(mask, static_cast<size_t>(room));
  return static_cast<size_t>(pos) >= len || mask[pos] != '0';
}

}  // namespace engine

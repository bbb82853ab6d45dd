// The table of writer operations and page-loop values the picture code calls (see
// picture_output.h), and the print-mask test every picture, barcode and QR code shares.
#include "engine/picture_output.h"

#include <cstring>

namespace engine {
namespace {
const PictureOutput kNoOutput{};
const PictureOutput* g_output = &kNoOutput;
}  // namespace

const PictureOutput& Output() { return *g_output; }
void SetPictureOutput(const PictureOutput* output) { g_output = output ? output : &kNoOutput; }

bool MaskPrints(const char* mask, int room) {
  int pos = Output().stack_position ? Output().stack_position() : 0;
  if (!mask || pos < 0 || pos >= room) return true;
  size_t len = strnlen(mask, static_cast<size_t>(room));
  return static_cast<size_t>(pos) >= len || mask[pos] != '0';
}

}  // namespace engine

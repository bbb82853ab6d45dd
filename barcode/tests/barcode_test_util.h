// Helpers of the barcode tests: calling the generator, writing its bitmaps as PBM files
// that zbarimg reads, and running the outside readers.
#pragma once
#include <string>
#include <vector>

#include "barlib/barlib.h"
#include "platform/bitmap.h"

namespace bartest {

struct Rendered {
  int status = -1;
  BarCodeInfo info{};
  plat::Bitmap bitmap;  // a copy; the handle is deleted
};

enum class Call { kPlain, kEx, kEx2 };

// One bitmap-mode call with text in the default face.
Rendered Render(int type, const std::string& data, int width, int height, int char_height,
                bool vertical = false, Call call = Call::kPlain,
                const std::vector<int>& element_widths = {});

// Writes the bitmap (0 bits black) as a plain-white-bordered PBM, each dot scale x scale.
std::string WritePbm(const plat::Bitmap& bitmap, const std::string& name, int quiet, int scale);
// zbarimg's decoded texts of an image (symbology prefix kept: "EAN-13:...").
std::vector<std::string> Zbar(const std::string& image, const std::vector<std::string>& extra = {});

bool IsBlack(const plat::Bitmap& bitmap, int x, int y);

}  // namespace bartest

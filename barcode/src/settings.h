// The [Barcode] keys of QZREPORT.INI that the generator reads: the text settings once per
// process (at the first drawing with text), the others at every call that needs them.
#pragma once
#include "pattern.h"

namespace barlib {

struct TextSettings {
  int del_start_end = 0;
  int del_check = 0;
  int char_ratio = 100;
  int char_vh_ratio = 100;
  int char_width = 0;
  int char_width_ratio = 25;
};

const TextSettings& CachedTextSettings();
// Tests only: forget the cached text settings so the next drawing reads them again.
void ForgetTextSettings();

int ReadAngle();
EncodeSettings ReadEncodeSettings(int type);

}  // namespace barlib

// Shared by the barcode files: the [Barcode] settings, read on first use and kept.
#pragma once
#include <string>

namespace engine {

struct BarcodeSettings {
  bool read = false;
  std::string font;  // Shift-JIS face name
  int check = 0;
  int jan13_check_code = 0;
  int jan8_check_code = 0;
  int nw7_start_stop_check = 0;
  int adjust = 1;
  int char_width = 0;
  int vertical_position = 0;
  int angle = 90;
};
const BarcodeSettings& Barcode();
// The data slot's text and its room (MaxFieldLen).
char* SlotText(int slot);
int SlotRoom();

}  // namespace engine

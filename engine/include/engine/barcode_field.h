// Barcode fields (DataStyle 2): the data checks and completion, the width adjustment, the
// generator of the form's choice in barlib, and the hand-over to the writer as raster blocks
// or, in vector mode, as bar rectangles and text pieces.
#pragma once
#include <string>

#include "barlib/barlib.h"

namespace engine {

// The writer's page routine: every printable barcode field of the current stack position.
int GetBarcodeImage(int resolution);
int PostalBarcodeField(int field, int resolution);
// 1 usable (the slot's text may have been completed), -1 rejected (status set).
int CheckBarcodeData(int field, int slot);
// How the dot family's writers check: quietly for an occurrence already reported, the Code 39
// length rule switchable, and a control byte (below 0x20, 0x7F) in the data refused as a bad
// character, so that none reaches the printer inside its command.
struct BarcodeCheck {
  bool quiet = false;            // -1 without a status
  bool code39_length = true;     // more than Keta - 2 Code 39 characters is refused
  bool refuse_controls = false;  // a control byte is bad data (-73, the data as detail)
  // The Code 39 length rule in the light check too ([Barcode] Check 0): the serial dot
  // printers' check, which always applies it.
  bool code39_length_always = false;
};
int CheckBarcodeData(int field, int slot, const BarcodeCheck& how);
void BarcodeAdjustWidth(int kind, const char* data, int* length, int field);
void BarcodeAdjustWidthEx(int kind, const char* data, int* length, int field);
int GetBarcodeCharWidth(int length, int field, int slot);
void D_BarcodePut(int field, int x, int y, int length, int height, BarCodeInfo* info, void* bitmap,
                  int last);

// The generator kind of a field type (10..16), -1 for the others.
int BarcodeKindOfType(int type);
// Forgets the [Barcode] settings read on first use.
void ResetBarcodeSettings();

}  // namespace engine

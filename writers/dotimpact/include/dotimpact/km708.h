// The KM708 label writers: each label is a group of ECMA-48 control sequences (ESC "[",
// decimal parameters, a final letter), groups closed by ETX CR. The writer runs its label
// through the dot layer (dot_layer.h) and fills the layer's hook table with its field output:
// resident-font texts, millimetre rules and boxes, the printer's own Code 39.
#pragma once
#include <string>

#include "engine/writer.h"

namespace km708 {

// One resident font: its number, the largest field Size (1/720 inch) it serves, its cell.
struct Km708Font {
  int font, up_to, height, width;
};
struct Km708FontRows {
  const Km708Font* rows;
  int count;
};

// The model a back-end's writer speaks for: what the KM708B changes of the KM708A.
struct Km708Model {
  const char* device;                // written into the reserved field
  int dots_per_mm;                   // the printer's dot (8: 1/200 inch, 12: 1/300 inch)
  int (*conv)(int);                  // 1/400 inch to those dots
  Km708FontRows full, half0, half1;  // full-width, half-width of HanZen 0 and of HanZen 1
  bool kanji_spacing;                // the double-byte command carries the spacing 0 too
};

// The form field that receives the device string whatever data the application gave it.
inline constexpr char kDeviceFieldName[] = "DEVICENAME";

// The writers' operation tables: one writer, the model chosen for the library.
const engine::WriterOps& Km708aWriterOps();
const engine::WriterOps& Km708bWriterOps();
const Km708Model& Model();

// Forgets the writer's per-library state (the label set-up sent, the cached settings); the
// model stays.
void ResetKm708Writer();

// A dot count (the printer's own dot, 1/8 or 1/12 mm) as the millimetre text of rules: whole
// millimetres and tenths, each truncated toward zero (7 dots of 1/8 mm are "0.8"), the sign in
// front ("-0.5" for -4 dots of 1/8 mm).
std::string DotsToMillimetres(int dots, int dots_per_mm = 8);

// The commands, for the tests that feed them one at a time.
void STD_Init();
void STD_End();
void D_EjectKM708();
void FormOverlayInit();
void Page_Out();
void Page_Reset();
void Pctl_POS(int item, int field, int x, int y, int zero);
void Pctl_Line(int field, int item, int zero, int x, int y);
void Pctl_Box(int field, int item, int zero, int x, int y);
void Pctl_BarCode(int item, int resolution, int zero, int field);
void Pctl_Kanji(int lead, int trail);
void Pctl_Emphasis(int on);
bool EmphasisOn();
// The resident font of a field's characters (full_width 1, or 0 with the field's HanZen
// rows): its number becomes the current font; height and width in dots. Other full_width
// values give 0 and 0 and keep the font.
int GetFontAreaKM(int field, int full_width, const char* text, int mode, int* height, int* width);
int CurrentFont();

}  // namespace km708

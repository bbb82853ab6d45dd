// The LIPS III writer: the LIPS IV writer (writers/lips) without palette, text colour, PJL,
// CPCA or duplex commands, with the LIPS III job framing by emulation level, an overlay
// registered at every job start and switched on for every page, the LIPS III character
// attribute commands, density fills and five-value raster headers at 300 or 240 dpi.
#pragma once
#include <string>

#include "engine/build.h"
#include "engine/writer.h"

namespace lips3 {

// The writer's operation table: the LIPS IV operations with the LIPS III ones in their slots
// (lips3out carries the engine's LIPS III build with it, engine::Lips3Build); its form-loaded
// step is the emulation level of the form.
const engine::WriterOps& Lips3Writer();

// [LIPS3] of QZREPORT.INI, read by InitPrinterLIPS3.
struct Lips3Settings {
  int emulate = 0;    // the setting; the level in use is judged per form (EmulationLevel)
  int base_clip = 0;  // 1/400 inch (BaseClipArea x 84)
  int courier = 0;
  bool fixed_size_ocrb = false;
};
const Lips3Settings& Settings();

// The emulation level of the form loaded last: 0 LIPS III, 1 and 2 LIPS2+.
int EmulationLevel();
// The level judged for a newly loaded form from the setting (a setting outside 0..2 is 0),
// logged; the setting itself never changes.
void SelectLipsEmulation();
// Writer resolution: 300 at level 0, 240 at levels 1 and 2.
int Resolution();

// Everything back to a freshly loaded library (tests).
void ResetLips3Writer();

// --- pieces the tests drive directly ------------------------------------------------
int InitPrinterLIPS3();
// QZRSRCDV.INI [LIPS3] PaperDev0.. up to the first missing key (0, 1, 2, 3 when none).
void GetPaperSourceTableLIPS3();
int GetPaperSource(int tray);
void STD_InitLIPS3();
// The job end by level (the batch end's slot); JobEndLIPS3 is the D_JobEnd slot.
void D_JobEndLIPS3();
void JobEndLIPS3(int type);
void Page_StartLIPS3(int n);
void Page_EndLIPS3(int n);
void FormRegistStartLIPS3();
void Page_OutLIPS3();
bool JobStarted();
void D_BitmapRasterLIPS3(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks,
                         int count, int last_bytes, int block_bytes);

// Character attributes (bytes only).
void AutoEmphasisLIPS3(int on);
void DecoratedCharLIPS3(int a, int b, int c, int d, int e, int f, int g);
void OutlineLIPS3(int on);
void ShadowLIPS3(int on);
void PatternFillLIPS3(int on);
void GraphicRenditionLIPS3(int n, int count);
void SelectRenditionLIPS3(int n);
// The text pass brackets of the LIPS III build.
void D_FieldBeginLIPS3();
void D_FieldEndLIPS3();
// Density fills of boxes: '}R' v(n) RS and '}S' v(n) RS.
void DensityPatternLIPS3(int n);
void DensityModeLIPS3(int n);

}  // namespace lips3

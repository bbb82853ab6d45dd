// The LIPS III character attribute commands (emphasis, the decorated-character command,
// outline, shadow, pattern fill, bold and italic renditions), the text pass brackets of the
// LIPS III build with their fonts by level, the attribute block of an item, and the density
// fill commands of its boxes.
#include <algorithm>
#include <string>

#include "lips/lips_binding.h"
#include "lips/vector.h"
#include "lips3/lips3_writer.h"
#include "lips3_internal.h"

namespace lips3 {

void AutoEmphasisLIPS3(int on) { EmitEsc(on ? "[?25h" : "[?25l"); }

void DecoratedCharLIPS3(int a, int b, int c, int d, int e, int f, int g) {
  EmitEsc("[%d;%d;%d;%d;%d;%d;%d%c}", a, b, c, d, e, f, g, '%');
}

void OutlineLIPS3(int on) { EmitEsc(on ? "[?7m" : "[?27m"); }
void ShadowLIPS3(int on) { EmitEsc(on ? "[?6m" : "[?26m"); }
void PatternFillLIPS3(int on) { EmitEsc(on ? "[?5m" : "[?25m"); }

// The count is not sent: the rendition goes to all four character sets.
void GraphicRenditionLIPS3(int n, int /*count*/) { EmitEsc("[%d;%d;%d;%dm", n, n, n, n); }
void SelectRenditionLIPS3(int n) { EmitEsc("[%dm", n); }

// The start of every text pass: the font designation of the level (LIPS2+ names its three
// fonts; LIPS III takes the LIPS IV designation), emphasis on and the decorated-character
// command. No LIPS IV decoration definition and no palette.
void TextPassBeginLIPS3() {
  if (EmulationLevel() == 0) {
    lips::DesignateSetsLIPS();
  } else {
    EmitEsc("PzA1632M.KANA");
    EmitEsc("\\");
    EmitEsc("PzK32.J83");
    EmitEsc("\\");
    EmitEsc("PzA1632M.ROMA");
    EmitEsc("\\");
  }
  AutoEmphasisLIPS3(1);
  DecoratedCharLIPS3(3, 0, 3, 0, 7, 4, 1);
}

// The end of every text pass: outline, shadow, pattern fill and emphasis off.
void TextPassEndLIPS3() {
  OutlineLIPS3(0);
  ShadowLIPS3(0);
  PatternFillLIPS3(0);
  AutoEmphasisLIPS3(0);
}

void D_FieldBeginLIPS3() { lips::D_FieldBeginLIPS(); }
void D_FieldEndLIPS3() { TextPassEndLIPS3(); }

// After each character set's typeface in the attribute block: bold, and italic in LIPS III
// (LIPS2+ has no italic rendition).
void CharsetAttrsLIPS3(const lips::TextAttrs& a) {
  if (a.bold)
    GraphicRenditionLIPS3(1, 2);
  else
    GraphicRenditionLIPS3(22, 0);
  if (EmulationLevel() == 0) SelectRenditionLIPS3(a.italic ? 3 : 23);
}

// After both character sets: outline, shadow and pattern fill as the item has them; a white
// item (lightness 100) fills its characters with the white pattern. Any other lightness prints
// black: LIPS III has no grey characters.
void ItemAttrsLIPS3(const lips::TextAttrs& a) {
  OutlineLIPS3(a.outline);
  ShadowLIPS3(a.shadow);
  PatternFillLIPS3(0);
  if (a.both) {
    OutlineLIPS3(1);
    ShadowLIPS3(1);
  }
  if (a.meido == 100) {
    PatternFillLIPS3(1);
    DecoratedCharLIPS3(3, 100, 3, 0, 7, 4, 1);
  }
}

void GaijiHeaderLIPS3(long bytes, int row_bytes, int rows) {
  EmitEsc("[%ld;%d;%d;%d;%d.r", bytes, row_bytes, Resolution(), 0, rows);
}

void DensityPatternLIPS3(int n) { Emit(lips::VectorCommand("}R", {n})); }
void DensityModeLIPS3(int n) { Emit(lips::VectorCommand("}S", {n})); }

// Fill pattern 17 is a density fill: the density, then a mode of -1 (with the box's outline)
// or 1, then the fill command of pattern 1; every other pattern clears the density first.
// '}R' n means what the box's density means: n % lightness, so n % of the fill stays white
// (30 prints 70 % black, 0 solid black, 100 white), as the other writers print it.
void BoxFillLIPS3(int pattern, int density, int outline, bool outline_place) {
  const int flag = outline_place && outline ? 1 : 0;
  if (pattern == 17) {
    DensityPatternLIPS3(std::clamp(density, 0, 100));
    DensityModeLIPS3(flag ? -1 : 1);
    lips::SelectFillPatternLIPS(1, flag);
  } else {
    DensityPatternLIPS3(0);
    lips::SelectFillPatternLIPS(pattern, flag);
  }
}

void AfterDensityBoxLIPS3() { DensityModeLIPS3(0); }

}  // namespace lips3

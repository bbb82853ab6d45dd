// The serial dot printers' rebuild of a page into print items (PC-PR201, ESC/P): the layer's
// rebuild in the printer's dots, then every object taller than a band cut into one item per
// band (vertical rules, box sides, tall pictures and barcodes) and vertical text into one
// item per character, each item carrying its band index.
#pragma once
#include <string>

#include "engine/tables.h"

namespace dotimpact {

// Rows of paper a head band covers: 24 on ESC/P, 18 feed dots on PC-PR201.
int BandHeight();

// A vertical text laid out in its field, in dots: where its first character stands, the cell,
// the gap after each character (fraction in 1/100000 dot) and the characters as laid out.
struct VerticalLayout {
  int start_x = 0, start_y = 0, width = 0, height = 0, gap = 0, fraction = 0;
  std::string text;
  int chars = 0;  // characters printed, one item each
  bool has_kanji = false;
};
// The layout of field record `field` (in dots, after the conversion) with its slot's text.
VerticalLayout MeasureVertical(const engine::FieldRecord& f, int field, int slot);
// Byte offset and length of character `index` of a laid-out text; false past its end.
bool CharAt(const std::string& text, int index, size_t* at, size_t* length);
// PC-PR201: the x correction of a vertical single-byte character (0 on ESC/P).
int VerticalAnkShift(const engine::FieldRecord& f);

// The pieces step of the rebuild (RebuildField's `pieces`): the printers' corrections of the
// items, the band pieces (Build_Tategaki) and the box edges (AdjistLineTopEnd).
bool BuildPrinterPieces();
bool Build_Tategaki();
void AdjistLineTopEnd();

}  // namespace dotimpact

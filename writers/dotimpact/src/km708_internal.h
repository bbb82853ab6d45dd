// The KM708 writers' shared state and command helpers (writers/dotimpact/src/km708_*.cc).
#pragma once
#include <string>

#include "dotimpact/km708.h"

namespace km708 {

struct Km708State {
  const Km708Model* model = nullptr;
  // Per library: the label set-up went out once; [DotPrinter] UsePageSizePR201 (-1 unread).
  bool setup_sent = false;
  int use_page_size_pr201 = -1;
  // Form overlay: [KM708] FormOverlay and whether the fixed parts print on this label.
  int form_overlay = 0;
  bool fixed_parts = true;
  // Page switches, read on every label.
  int bar_type_c39 = 36, check_bar_length = 1, barcode_adjust = 0;
  // Position state of the label.
  int remembered_y = 0, current_y = 0, current_x = 0, last_right = -1;
  int form_length = 33;
  bool emphasis = false;
  int font = 0;
  // Per-text output state.
  int half_pitch = 0, full_pitch = 0, gap = 0, gap_fraction = 0;
  int x_offset = 0, fraction = 0;
  bool horizontal = true;
};
Km708State& K();

// One command: ESC "[" and its text.
void Csi(const std::string& body);
void EtxCr();
int Km708Int(const char* key, int def);
int DotPrinterInt(const char* key, int def);

// The dot layer's hooks of the KM708 writers.
void D_FieldSubKM(int field, int slot, int repeat, int item);
void Poutput_Text(int field, int item, int half_pitch, int full_pitch, int gap, int gap_fraction,
                  int direction, int rotation, char* text, int blanks);
int AdvanceCharPitch(int last, int index);

}  // namespace km708

// The steps the page loops share (page_loop.h).
#include "page_loop.h"

#include <cstring>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/tables.h"
#include "engine/writer.h"

namespace engine::loop {

int Parts() {
  int parts = Tables().page.Parts;
  return parts < 1 ? 1 : parts;
}

bool PartEnabled(const std::string& mask, int part) {
  return static_cast<size_t>(part) >= mask.size() || mask[static_cast<size_t>(part)] != '0';
}

int Copies() {
  // The build's writer may decide, for the page about to be printed, that the printer makes
  // the copies (psout's page-device NumCopies).
  auto engine_copies = Build().engine_makes_copies;
  int copies = (engine_copies ? engine_copies() : EngineCopySwitch()) ? Tables().page.Copies : 1;
  return copies < 1 ? 1 : copies;
}

void CopyInputToOutput() {
  EngineState& st = State();
  if (!st.in_slots || !st.pFieldBuff) return;
  int n = SlotsInUse();
  for (int i = 0; i < n; ++i) {
    const char* src = st.in_slots[i]->str;
    char* dst = st.pFieldBuff[i]->str;
    if (src && dst && src != dst) {
      size_t len = strnlen(src, static_cast<size_t>(st.slot_len));
      memcpy(dst, src, len);
      dst[len] = '\0';
    }
  }
}

void RunFormulas() {
  if (auto fn = Services().calc_field_formulas) fn();
  if (auto fn = Services().edit_field_formulas) fn();
}

}  // namespace engine::loop

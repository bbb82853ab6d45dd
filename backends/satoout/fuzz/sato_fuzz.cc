// Any bytes as a SATO stream for the decoder, and as the data of a text field and of a
// barcode field of every kind for the writer: the label a text makes must decode whole (no
// control byte of the data reaches the printer, every command is one the printer knows), and
// no barcode's data carries a control byte past the writer.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pdl/page.h"
#include "sato_internal.h"
#include "testing/capture_backend.h"
#include "testing/fuzz.h"

namespace {

// The writer's bytes go to paxtest::CapturedBytes().
void Setup() { paxtest::CaptureBackend::RegisterOnce(engine::SatoBuild(), &sato::SatoWriterOps()); }

// One field of the data (its kind from the first byte) printed as a label's only item.
std::string Label(const uint8_t* data, size_t size, bool barcode) {
  static engine::FieldRecord field;
  static engine::FieldSlot slot, *slots[1] = {&slot};
  static int32_t first[2] = {0, 0};
  static char text[700];
  field = engine::FieldRecord{};
  field.Printable = 1, field.Keta = 40, field.X = 400, field.Y = 400, field.EndPos = 2000;
  field.Size = 40 + data[0] % 100;
  field.TateBaiNum = field.TateBaiDen = field.YokoBaiNum = field.YokoBaiDen = 1;
  field.Direction = data[0] & 1;
  field.Rotation = (data[0] >> 1) % 4 * 90;
  if (barcode) field.DataStyle = 2, field.ZenFont = 10 + data[0] % 10;
  const size_t n = size - 1 < sizeof text - 1 ? size - 1 : sizeof text - 1;
  memcpy(text, data + 1, n);
  text[n] = '\0';
  slot = engine::FieldSlot{};
  slot.str = text;
  engine::EngineTables& t = engine::Tables();
  t.field.rec = &field, t.field.count = t.field.cap = 1;
  t.field_slot_start = first, t.slot_count = 1;
  engine::State().pFieldBuff = slots, engine::State().slot_total = 1;
  paxtest::CapturedBytes().clear();
  sato::ResetSatoWriter();
  engine::ResetEngineStatus();
  sato::Pctl_BlockStart();
  sato::W().block_open = true;
  if (barcode)
    sato::BarcodeLM();
  else if (text[0])
    sato::D_FieldSubSATO(0, 0, 0);
  sato::Pctl_LabelEnd(0);
  sato::Pctl_BlockEnd();
  engine::FlushEscBuff();
  t.field = {}, t.field_slot_start = nullptr, t.slot_count = 0;
  engine::State().pFieldBuff = nullptr, engine::State().slot_total = 0;
  return paxtest::CapturedBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  pdl::DecodeSato(std::string(reinterpret_cast<const char*>(data), size));
  if (size < 2) return 0;
  const std::string text = Label(data, size, false);
  pdl::Decoded d = pdl::DecodeSato(text);
  if (!d.ok() || d.pages.size() != 1) __builtin_trap();
  // A barcode command's data runs to the next ESC: no other control byte may stand in it.
  const std::string bars = Label(data, size, true);
  for (size_t i = 0; i < bars.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bars[i]);
    if ((c < 0x20 && c != 0x1B && c != 0x02 && c != 0x03) || c == 0x7F) __builtin_trap();
  }
  return 0;
}

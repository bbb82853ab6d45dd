// The PCFD recipient text on any bytes.
#include <cstring>
#include <string>

#include "gdifax/fax.h"
#include "testing/fuzz.h"

// Wraps the input as a PCFD command and traps if an accepted text yields a count out of range, no
// numbers, or nonzero box bytes 16, 33 or 38.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fax::PcFaxRecipients r;
  std::string text = "/{PCFD " + std::string(reinterpret_cast<const char*>(data), size) + "}/";
  if (fax::ParsePcFaxDear(text, &r) == 0 &&
      (r.count < 1 || r.count > fax::kPcFaxMaxNumbers || r.numbers.empty() || r.box[16] || r.box[33] || r.box[38]))
    __builtin_trap();
  return 0;
}

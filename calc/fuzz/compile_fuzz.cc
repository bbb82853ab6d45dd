// Compiles arbitrary formula texts against a callback that knows a few fields of every type,
// and runs whatever compiles: no input may crash, leak or write past the 512-byte buffers.
#include <cstring>
#include <string>

#include "calc/fcl.h"
#include "testing/fuzz.h"

namespace {

int16_t Answer(void* ctx, const char* name, void* value, uint16_t* type) {
  if (ctx) {  // a scan: one value, then the end
    static int n = 0;
    *type = (++n % 3 == 0) ? 0xFFFF : 0x8002;
    if (value && *type == 0x8002) {
      double d = 1.5;
      std::memcpy(value, &d, 8);
    }
    return 0;
  }
  static const struct {
    const char* name;
    uint16_t type;
    const char* text;
  } kFields[] = {{"n", 0x0002, "12.5"},
                 {"t", 1, "abc"},
                 {"d", 16, "20010203"},
                 {"h", 8, "123456"},
                 {"b", 0x0004, "1"}};
  for (const auto& f : kFields) {
    if (std::strcmp(name, f.name) == 0) {
      *type = f.type;
      if (value) std::strcpy(static_cast<char*>(value), f.text);
      return 0;
    }
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // a formula ends at its first NUL
  unsigned char code[FCL_CALLER_BUFFER];
  unsigned char result[FCL_CALLER_BUFFER];
  uint16_t length = 0;
  uint16_t st = FCLCOMPILE(&Answer, nullptr, text.c_str(), code, &length);
  if (st == 0 || st >= 1001) FCLEXECUTE(&Answer, nullptr, code, result);
  return 0;
}

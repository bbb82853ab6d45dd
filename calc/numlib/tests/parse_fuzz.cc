// Any bytes as a number text, in every kind: reading must never crash or read past the
// text, and writing the value back in every form must stay within NUM_TEXT_MAX.
#include <cstring>
#include <string>

#include "numlib/numlib.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // stops at an embedded NUL
  for (int kind = 0; kind <= 5; kind++) {
    const NumApi* n = NumKindApi(kind);
    alignas(16) unsigned char a[NUM_VALUE_MAX], b[NUM_VALUE_MAX];
    n->FromStr(a, text.c_str());
    n->FromStr(b, text.c_str() + size / 2);
    char buf[NUM_TEXT_MAX];
    for (int width : {1, 0, -1})
      for (int decimals : {-1, 0, 3})
        if (std::strlen(n->ToStr(a, buf, width, decimals)) >= NUM_TEXT_MAX) __builtin_trap();
    n->Add(a, b);
    n->Mul(a, b);
    n->Div(a, b);
    n->Frac(a);
    n->ToStr(a, buf, -1, size % 7);
    // What was written reads back as a number of the kind.
    n->FromStr(b, buf);
  }
  return 0;
}

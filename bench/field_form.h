// The form of the field-call benchmarks (testout_bench, printapi_bench): 200 fields named
// f0 to f199 in 50 rows of 4, Keta 12, left aligned.
#pragma once
#include <string>

namespace field_form {

constexpr int kFields = 200;

inline std::string Form() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Bench\"\r\n";
  for (int i = 0; i < kFields; ++i) {
    int x = 100 + (i % 4) * 800, y = 100 + (i / 4) * 90;
    f += "Field " + std::to_string(i + 1) + " f" + std::to_string(i) + " 0 12 1 1 1 1 " +
         std::to_string(x + 700) + " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 105 0 0 0 0 0 0 0 0 0 0 " + std::to_string(i % 6) +
         " \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n";
  }
  return f;
}

}  // namespace field_form

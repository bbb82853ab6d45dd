// A test callback that answers as the form engine does: fields (with a null value buffer only
// the type), repeats in scan mode 1, a run of continued pages in mode 2 and the question of
// mode 3. The context is null, as the engine passes it; a non-null first argument is a scan
// mode.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calc/fcl.h"

namespace calctest {

struct Answer {
  uint16_t word = 0;
  std::string bytes;  // what is written into the value buffer
  int16_t result = 0;
};

Answer Double(double v);             // 0x8002, 8 bytes
Answer NumText(const std::string&);  // 0x0002, decimal text
Answer Text(const std::string& s, uint16_t type = FCL_TYPE_C);

// One page of a run of continued pages for mode 2.
struct RunPage {
  int16_t page = 1;
  std::vector<std::optional<double>> values;
  bool last = false;  // this page ends the run
};

class Callback {
 public:
  std::map<std::string, Answer> fields;
  std::vector<std::optional<double>> repeats;  // mode 1 occurrences; nullopt = no value
  int16_t question = -2;                       // mode 3 answer
  RunPage page;                                // mode 2
  std::vector<std::string> asked;              // names of plain requests, in order
  int scan_calls = 0;
  bool never_end = false;  // a scan that never ends
  // Numbers of scans answered as decimal text (shortest round trip of the double) under the
  // type word 0x8002, as the engine answers calcmpl (FCLMODE 1).
  bool text_numbers = false;

  static int16_t Call(void* ctx, const char* name, void* value, uint16_t* type);
  static Callback* current;

 private:
  void PutNumber(double v, void* value, uint16_t* type) const;
  size_t repeat_pos_ = 0, run_pos_ = 0;
};

// Renders a value: "C:text", "N:1.5" (shortest round-trip), "B:1", "T:...", "D:...". With
// number_mode 1 (calcmpl) an N payload is text and is shown as it stands: "N:15000E-4".
std::string Show(const unsigned char* value, int number_mode = 0);

// The shortest text that reads back as v.
std::string ShortestText(double v);

}  // namespace calctest

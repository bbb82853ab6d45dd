// The LIPS IV vector mode as bytes: the integer encoding of vector parameters, commands of
// letters, parameters and IS2, and the writer's fixed tables (line widths and patterns,
// drawing logic, fill patterns, the density tiles).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace lips {

constexpr char kIS2 = 0x1E;
constexpr char kEsc = 0x1B;

// One vector parameter: 1 byte for |v| < 16, 2 below 1024, else 3 (values of 65536 and
// more lose their high bits); the last byte carries the sign.
void PutVectorInt(std::string* out, int v);
std::string VectorInt(int v);
// letters, each parameter as PutVectorInt, then IS2.
std::string VectorCommand(const char* letters, std::initializer_list<int> params);

// Width code 0-6 to dots (other codes: 1).
int LineWidthDots(int code);
// The two parameters of "E1" for line pattern code 0-5 (other codes: solid).
struct Pair {
  int a, b;
};
Pair LinePattern(int code);
// The parameter of "}H" for drawing logic 0-2 (other codes: 1).
int DrawingLogic(int code);
// p0, p2, p3 of "I" for fill pattern codes 0-23 (other codes: no fill).
struct FillEntry {
  int p0, p2, p3;
};
FillEntry FillPattern(int code);
// The 128 bytes (32 rows of 4) of the density pattern for 0, 10, ... 100; empty otherwise.
std::string DensityPattern(int density);

}  // namespace lips

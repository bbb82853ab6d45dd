// Vector parameters and the writer's fixed tables (lips/vector.h).
#include "lips/vector.h"

#include <cstdlib>

namespace lips {

// The last byte (0x20 to 0x3F) holds the sign bit and the low four bits; bytes before it (0x40 to
// 0x7F) hold six higher bits each, highest first. So 300 gives 0x52 (300 >> 4 is 18) and 0x3C
// (sign 16 plus 12). Zero counts as positive and gives 0x30.
void PutVectorInt(std::string* out, int v) {
  int s = v >= 0 ? 1 : 0;
  // Widened before negating, since the lowest int has no positive int counterpart.
  unsigned m = static_cast<unsigned>(v >= 0 ? v : -static_cast<long long>(v));
  auto put = [&](unsigned b) { out->push_back(static_cast<char>(b)); };
  if (m < 16) {
    put(0x20 + 16 * s + m);
  } else if (m < 1024) {
    put(0x40 + ((m >> 4) & 63));
    put(0x20 + 16 * s + (m & 15));
  } else {
    // Three bytes carry 16 bits, so the magnitude must not exceed 65535.
    put(0x40 + ((m >> 10) & 63));
    put(0x40 + ((m >> 4) & 63));
    put(0x20 + 16 * s + (m & 15));
  }
}

std::string VectorInt(int v) {
  std::string s;
  PutVectorInt(&s, v);
  return s;
}

// Parameters need no separators: a byte below 0x40 ends each one.
std::string VectorCommand(const char* letters, std::initializer_list<int> params) {
  std::string s = letters;
  for (int p : params) PutVectorInt(&s, p);
  s.push_back(kIS2);
  return s;
}

int LineWidthDots(int code) {
  static const int kWidth[] = {1, 1, 3, 5, 7, 9, 11};
  return code >= 0 && code <= 6 ? kWidth[code] : 1;
}

Pair LinePattern(int code) {
  static const Pair kPattern[] = {{0, 0}, {-1, 0}, {-10, 0}, {-11, 0}, {3, 2}, {4, 2}};
  return code >= 0 && code <= 5 ? kPattern[code] : Pair{0, 0};
}

int DrawingLogic(int code) {
  static const int kLogic[] = {1, 0, -1};
  return code >= 0 && code <= 2 ? kLogic[code] : 1;
}

// Codes 9 to 17 map to themselves; a code outside the table gets the all-zero entry, as code 0
// does.
FillEntry FillPattern(int code) {
  static const FillEntry kFill[24] = {
      {0, 0, 0},   {1, 0, 0},   {-36, 1, 0}, {-36, 0, 0}, {-44, 0, 0}, {-39, 0, 0},
      {-39, 0, 1}, {-46, 0, 0}, {-25, 0, 0}, {9, 0, 0},   {10, 0, 0},  {11, 0, 0},
      {12, 0, 0},  {13, 0, 0},  {14, 0, 0},  {15, 0, 0},  {16, 0, 0},  {17, 0, 0},
      {-37, 1, 0}, {-37, 0, 0}, {-45, 0, 0}, {-42, 0, 0}, {-42, 0, 1}, {-47, 0, 1}};
  return code >= 0 && code <= 23 ? kFill[code] : FillEntry{0, 0, 0};
}

std::string DensityPattern(int density) {
  static const uint8_t kTiles[11][8] = {
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xFF, 0xFE, 0x7E, 0xFF, 0xFF, 0xEF, 0xE7, 0xFF},
      {0x7F, 0x3E, 0x3E, 0xFF, 0xF7, 0xE3, 0xE7, 0xFF},
      {0x7F, 0x3C, 0x3C, 0x7E, 0xF7, 0xC3, 0xC3, 0xE7},
      {0x38, 0x3C, 0x3C, 0x3C, 0xC3, 0xC3, 0xC3, 0xC3},
      {0x38, 0x3C, 0x3C, 0x38, 0x83, 0xC3, 0xC3, 0xC3},
      {0x18, 0x3C, 0x3C, 0x18, 0x81, 0xC3, 0xC3, 0x81},
      {0x10, 0x38, 0x38, 0x10, 0x81, 0x83, 0x83, 0x01},
      {0x10, 0x38, 0x38, 0x00, 0x01, 0x83, 0x83, 0x00},
      {0x00, 0x30, 0x20, 0x00, 0x00, 0x03, 0x03, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
  // Only whole tens have a tile, so callers must round first: 47 gives an empty string, 50 gives
  // tile 5.
  if (density < 0 || density > 100 || density % 10) return "";
  const uint8_t* tile = kTiles[density / 10];
  std::string out;
  // The 8 x 8 tile is repeated four times each way into 32 x 32 dots, 128 bytes. They can include
  // zero bytes, so use the string's size.
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 4; ++col) out.push_back(static_cast<char>(tile[row % 8]));
  return out;
}

}  // namespace lips

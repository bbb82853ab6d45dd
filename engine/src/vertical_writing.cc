// Characters that turn or move in vertical writing (brackets and long vowel marks turn,
// punctuation and small kana shift inside their cell), and the full-width forms of
// half-width katakana. Both are fixed tables of the system.
#include <cstddef>

#include "engine/build.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "platform/sjis.h"

namespace engine {
namespace {

// One row of the turning tables. The row's place matters as well as its code: GetTateCharRotate
// walks a table from the top and takes the first match.
struct TateEntry {
  int code;   // one byte, or the JIS code of a two-byte character
  // Only 0, 90 and 270 occur in the tables. 90 and 270 also make GetTateCharRotate report the
  // cell's sides as swapped.
  int angle;  // degrees
  // Shift in percent of the cell, signed. For a turned character x_pct is taken of the cell's
  // height and y_pct of its width; for an upright one it is the other way round.
  int x_pct, y_pct;
};

// Searched in this order; the order is the system's.
constexpr TateEntry kOneByte[] = {
    {0x28, 270, 0, 0},  {0x29, 270, 0, 0},  {0x7B, 270, 0, 0}, {0x7D, 270, 0, 0}, {0x5B, 270, 0, 0},
    {0x5D, 270, 0, 0},  {0x2D, 270, 0, 0},  {0x3D, 270, 0, 0}, {0xA2, 270, 0, 0}, {0xA3, 270, 0, 0},
    {0xA4, 0, 55, -65}, {0xA1, 0, 55, -65}, {0xDE, 0, 55, 65}, {0xDF, 0, 55, 65}, {0xB0, 90, 0, 0},
    {0xA7, 0, 0, -10},  {0xA8, 0, 0, -10},  {0xA9, 0, 0, -10}, {0xAA, 0, 0, -10}, {0xAB, 0, 0, -10},
    {0xAF, 0, 0, -10},  {0xAC, 0, 0, -10},  {0xAD, 0, 0, -10}, {0xAE, 0, 0, -10},
};
static_assert(sizeof kOneByte / sizeof kOneByte[0] == 24);

// The rows are not in ascending order (0x222A follows 0x2576), so a binary search would miss some.
// A row of zeros is not the same as no row: GetTateCharRotate returns 1 for it with every output
// 0, and 0 for a character that is absent.
constexpr TateEntry kTwoByte[] = {
    // 2122..2166
    {0x2122, 0, 65, -60},
    {0x2123, 0, 65, -60},
    {0x2124, 0, 65, -60},
    {0x2125, 0, 65, -60},
    {0x2127, 0, 0, 0},
    {0x2128, 0, 0, 0},
    {0x2131, 0, 0, 0},
    {0x2132, 0, 0, 0},
    {0x213C, 90, -10, 0},
    {0x213D, 90, -10, 0},
    {0x213E, 90, -10, 0},
    {0x2141, 90, 0, 0},
    {0x2142, 90, 0, 0},
    {0x2143, 90, 0, 0},
    {0x2144, 0, 0, 0},
    {0x2145, 0, 0, 0},
    {0x2146, 0, 0, 0},
    {0x2147, 0, 0, 0},
    {0x2148, 0, 0, 0},
    {0x2149, 0, 0, 0},
    {0x214A, 270, 0, 0},
    {0x214B, 270, 0, 0},
    {0x214C, 270, 0, 0},
    {0x214D, 270, 0, 0},
    {0x214E, 270, 0, 0},
    {0x214F, 270, 0, 0},
    {0x2150, 270, 0, 0},
    {0x2151, 270, 0, 0},
    {0x2152, 270, 0, 0},
    {0x2153, 270, 0, 0},
    {0x2154, 270, 0, 0},
    {0x2155, 270, 0, 0},
    {0x2156, 270, 0, 0},
    {0x2157, 270, 0, 0},
    {0x2158, 270, 0, 0},
    {0x2159, 270, 0, 0},
    {0x215A, 270, 0, 0},
    {0x215B, 270, 0, 0},
    {0x215D, 0, 0, 0},
    {0x2161, 90, 0, 0},
    {0x2162, 0, 0, 0},
    {0x2163, 0, 0, 0},
    {0x2164, 0, 0, 0},
    {0x2165, 0, 0, 0},
    {0x2166, 0, 0, 0},
    // small kana
    {0x2421, 0, 25, 0},
    {0x2423, 0, 25, 0},
    {0x2425, 0, 25, 0},
    {0x2427, 0, 25, 0},
    {0x2429, 0, 25, 0},
    {0x2443, 0, 25, 0},
    {0x2463, 0, 25, 0},
    {0x2465, 0, 25, 0},
    {0x2467, 0, 25, 0},
    {0x246E, 0, 25, 0},
    {0x2521, 0, 25, 0},
    {0x2523, 0, 25, 0},
    {0x2525, 0, 25, 0},
    {0x2527, 0, 25, 0},
    {0x2529, 0, 25, 0},
    {0x2543, 0, 25, 0},
    {0x2563, 0, 25, 0},
    {0x2565, 0, 25, 0},
    {0x2567, 0, 25, 0},
    {0x256E, 0, 25, 0},
    {0x2575, 0, 25, 0},
    {0x2576, 0, 25, 0},
    // 222A..222D
    {0x222A, 270, 0, 0},
    {0x222B, 270, 0, 0},
    {0x222C, 270, 0, 0},
    {0x222D, 270, 0, 0},
};
static_assert(sizeof kTwoByte / sizeof kTwoByte[0] == 71);

// JIS X 0208 forms of 0xA1..0xDF, as Shift-JIS codes.
constexpr unsigned short kZenKana[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

// Direction and Rotation of the object: false when there is no such object.
bool ObjectDirection(int kind, int index, int* direction, int* rotation) {
  const EngineTables& t = Tables();
  // Generic because each table has its own record type. A bad index or a table without records
  // gives false and leaves both outputs as they were.
  auto take = [&](const auto& table) {
    if (index < 0 || index >= table.count || !table.rec) return false;
    *direction = table.rec[index].Direction;
    *rotation = table.rec[index].Rotation;
    return true;
  };
  switch (kind) {
    case kTateText:
      return take(t.text);
    case kTateField:
      return take(t.field);
    case kTateFText:
      // The record is looked up before the build setting is applied, so a bad index still gives
      // false rather than an upright object.
      if (!take(t.ftext)) return false;
      // No character of a form text turns in a build whose form texts stay upright.
      if (Build().form_load.upright_form_texts) *direction = *rotation = 0;
      return true;
    case kTateMField:
      return take(t.mfield);
    default:
      return false;
  }
}

}  // namespace

// Returns 1 with the turn and shift of a character that has a row, else 0 with all outputs 0. A
// `second` of 0 means a one-byte character. In a cell 100 wide and 200 high, 0x2122 gives dx 65
// and dy -120; 0x213C turns by 90, so dx is -10% of 200 plus the width, 80. The percentages
// multiply before they divide, and the division drops the fraction toward zero.
int GetTateCharRotate(int kind, int index, int* angle, int* dx, int* dy, int* swapped,
                      int cell_width, int cell_height, int first, int second) {
  *angle = *dx = *dy = *swapped = 0;
  int direction = 0, rotation = 0;
  if (!ObjectDirection(kind, index, &direction, &rotation)) return 0;
  // Only an object with a direction set and no rotation of its own gets the table's turns.
  if (direction == 0 || rotation != 0) return 0;
  // Bytes that come from a signed char arrive negative; the mask brings them back to 0..255 so
  // that they can match the codes.
  first &= 0xFF;
  second &= 0xFF;
  const TateEntry* found = nullptr;
  if (second != 0) {
    // The table holds JIS codes, so the Shift-JIS pair is converted first: 0x81 0x69 becomes
    // 0x214A, which turns by 270. Every row lies inside the range tested next, so that test only
    // saves the search.
    int jis = plat::SjisToJis(first, second);
    if (jis < 0x2122 || jis > 0x2E42) return 0;
    for (const TateEntry& e : kTwoByte)
      if (e.code == jis) {
        found = &e;
        break;
      }
  } else {
    for (const TateEntry& e : kOneByte)
      if (e.code == first) {
        found = &e;
        break;
      }
  }
  if (!found) return 0;
  *angle = found->angle;
  *swapped = found->angle == 90 || found->angle == 270;
  *dx = (*swapped ? cell_height : cell_width) * found->x_pct / 100;
  *dy = (*swapped ? cell_width : cell_height) * found->y_pct / 100;
  // A turned character also moves by a whole cell side, on top of its percentage. These sides are
  // the unswapped width and height, unlike those used for the percentages above.
  if (found->angle == 90) {
    *dx += cell_width;
  } else if (found->angle == 180) {
    *dx += cell_width;
    *dy -= cell_height;
  } else if (found->angle == 270) {
    *dy -= cell_height;
  }
  return 1;
}

// Takes the byte as 0..255 and returns a two-byte Shift-JIS code for 0xA1..0xDF: 0xB1 is entry 16,
// 0x8341. Anything else comes back unchanged, a negative value from a signed char included. Each
// byte is converted alone, so a sound mark (0xDE, 0xDF) becomes a character of its own and is not
// joined to the kana before it.
int HanKanaToZen(int byte) {
  if (byte >= 0xA1 && byte <= 0xDF) return kZenKana[byte - 0xA1];
  return byte;
}

}  // namespace engine

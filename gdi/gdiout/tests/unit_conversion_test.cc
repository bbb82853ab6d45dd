// The writer's conversions of form units (1/400 inch) to device dots, row by row: truncated
// toward zero (ToDeviceAt) and rounded half up before the truncation (ToDeviceRoundAt), exact
// wherever the true quotient is whole.
#include <gtest/gtest.h>

#include "gdiout/gdi_writer.h"

namespace {

struct Row {
  int v, res;
  int truncated, rounded;
} const kRows[] = {
    {0, 300, 0, 0},           // 0 is 0 in every conversion
    {1, 300, 0, 1},           // 0.75: truncated 0, rounded 1
    {940, 400, 940, 940},     // exact at 400 dpi; the long-double product truncated to 939
    {-940, 400, -940, -939},  // -939.5 after the half, toward zero
    {3, 600, 4, 5},           // 4.5: truncated 4, rounded 5
    {-3, 600, -4, -4},        // -4.5: toward zero, -4 after the half is added
    {4001, 360, 3600, 3601},  // 3600.9
    {1 << 20, 4800, 12582912, 12582912},  // the largest coordinate at the largest resolution
};

TEST(UnitConversion, TruncatedAndRounded) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(std::to_string(r.v) + " at " + std::to_string(r.res));
    EXPECT_EQ(gdi::ToDeviceAt(r.v, r.res), r.truncated);
    EXPECT_EQ(gdi::ToDeviceRoundAt(r.v, r.res), r.rounded);
  }
}

}  // namespace

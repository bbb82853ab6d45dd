// The print-order cases of the dot layer, each a form, its field data and the occurrences in
// the order the layer hands them to the writer, with their positions in 1/200 inch (the
// KM708A's dots: 1/400 inch halved, halves away from zero). Run in the test process and
// through the print API with the same rows.
#pragma once
#include <string>
#include <vector>

#include "layer_fixture.h"

namespace dottest {

struct Datum {
  std::string field;
  int repeat;  // 0-based
  std::string text;
};
struct Expected {
  std::string name;
  int x, y;
};
struct OrderCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<Datum> data;
  std::vector<Expected> order;
};

inline const std::vector<OrderCase>& OrderCases() {
  static const std::vector<OrderCase> cases = {
      // Lines, boxes and pictures (no vertical magnification) come first on their row, then
      // x ascending.
      {"ThreeFieldsAndABoxAtOneY",
       {FieldLine(1, "C", 300, 100), FieldLine(2, "A", 50, 100), FieldLine(3, "B", 200, 100),
        BoxLine(400, 100, 600, 300, 1)},
       {{"A", 0, "a"}, {"B", 0, "b"}, {"C", 0, "c"}},
       {{"*Box    0", 200, 50}, {"A", 25, 50}, {"B", 100, 50}, {"C", 150, 50}}},
      // Double height (TateBai 2/1) after normal height on one row, whatever x.
      {"DoubleHeightAfterNormalAtOneY",
       {FieldLine(1, "TALL", 50, 200, {{5, "2"}, {6, "1"}}), FieldLine(2, "LOW", 300, 200)},
       {{"TALL", 0, "t"}, {"LOW", 0, "l"}},
       {{"LOW", 150, 100}, {"TALL", 25, 100}}},
      // No tolerance between rows: y 100 (50 dots) before y 101 (50.5, 51 dots).
      {"RowsHaveNoTolerance",
       {FieldLine(1, "FAR", 600, 100), FieldLine(2, "NEAR", 10, 101)},
       {{"FAR", 0, "f"}, {"NEAR", 0, "n"}},
       {{"FAR", 300, 50}, {"NEAR", 5, 51}}},
      // RpCnt 2 across, pitch 40, no ratio: X 100, 140, 180 are 50, 70 and 90 dots.
      {"RepeatsAcross",
       {FieldLine(1, "R", 100, 300, {{33, "2"}, {34, "0"}, {35, "40"}})},
       {{"R", 0, "r0"}, {"R", 1, "r1"}, {"R", 2, "r2"}},
       {{"R", 50, 150}, {"R", 70, 150}, {"R", 90, 150}}},
      // A box of width 3 dots at (10, 20) dots moves up and left by 1 (its right end by 1
      // to the right).
      {"WideBoxMovesByHalfItsWidth",
       {BoxLine(20, 40, 200, 100, 3), FieldLine(1, "F", 20, 400)},
       {{"F", 0, "f"}},
       {{"*Box    0", 9, 19}, {"F", 10, 200}}},
      // A field's negative X and Y are taken as their absolute values before the conversion
      // (X -40 is 40, 20 dots); repeats down add the pitch to Y.
      {"NegativeStartAndRepeatsDown",
       {FieldLine(1, "NEG", -40, -100),
        FieldLine(2, "D", 300, 300, {{33, "1"}, {34, "1"}, {35, "60"}})},
       {{"NEG", 0, "n"}, {"D", 0, "d0"}, {"D", 1, "d1"}},
       {{"NEG", 20, 50}, {"D", 150, 150}, {"D", 150, 180}}},
      // An item above the page (a box of width 3 at the top edge stands at y -1) is sorted
      // and handed over like any other.
      {"ItemAboveThePageFirst",
       {FieldLine(1, "F", 20, 800), BoxLine(0, 400, 200, 500, 1), BoxLine(0, 0, 200, 100, 3)},
       {{"F", 0, "f"}},
       {{"*Box    1", -1, -1}, {"*Box    0", 0, 200}, {"F", 10, 400}}},
  };
  return cases;
}

}  // namespace dottest

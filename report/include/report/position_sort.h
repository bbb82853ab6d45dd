// The sort of the record store and of filesort: positions (4-byte element or record numbers)
// ordered by a three-way comparison of what they stand for, equal ones by their number. The
// order is total, so any correct sort gives the one result; introsort keeps organ-pipe and
// many-equal-key inputs at n log n, where the original explicit-stack quicksort went
// quadratic and failed past its depth limit.
#pragma once
#include <algorithm>
#include <cstdint>

namespace report {

// compare(a, b) < 0 when number a goes before number b (0 when their keys are equal).
template <typename Compare>
void SortPositions(int32_t* first, int32_t* last, Compare compare) {
  std::sort(first, last, [&](int32_t a, int32_t b) {
    int c = compare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
}

// A three-way comparison of two numbers that orders NaN after every other value (and equal
// to itself), so a comparison over floating values stays a total order.
template <typename T>
int CompareFloating(T a, T b) {
  bool na = a != a, nb = b != b;
  if (na || nb) return na == nb ? 0 : na ? 1 : -1;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace report

// The sort of the record store and of filesort: positions (4-byte element or record numbers)
// ordered by a three-way comparison of what they stand for, equal ones by their number. The
// order is total, so any correct sort gives the one result; introsort keeps organ-pipe and
// many-equal-key inputs at n log n, where the original explicit-stack quicksort went
// quadratic and failed past its depth limit.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "report/recordstore.h"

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

template <typename T>
T ReadStored(const unsigned char* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
int CompareNumbers(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

// One stored value against another by its DslType: texts through str_cmp (the store's
// padded comparison of size bytes), floating and integer types by value, GROUP, BINARY and
// anything else as unsigned bytes over size.
template <typename StrCmp>
int CompareStored(int type, int size, const unsigned char* a, const unsigned char* b, StrCmp str_cmp) {
  switch (type) {
    case DSL_STRING: return str_cmp(reinterpret_cast<const char*>(a), size, reinterpret_cast<const char*>(b), size);
    case DSL_FLOAT: return CompareFloating(ReadStored<float>(a), ReadStored<float>(b));
    case DSL_DOUBLE:
    case DSL_EXTEND: return CompareFloating(ReadStored<double>(a), ReadStored<double>(b));
    case DSL_SMALL: return CompareNumbers(ReadStored<int8_t>(a), ReadStored<int8_t>(b));
    case DSL_USMALL: return CompareNumbers(ReadStored<uint8_t>(a), ReadStored<uint8_t>(b));
    case DSL_SHORT: return CompareNumbers(ReadStored<int16_t>(a), ReadStored<int16_t>(b));
    case DSL_USHORT: return CompareNumbers(ReadStored<uint16_t>(a), ReadStored<uint16_t>(b));
    case DSL_LONG: return CompareNumbers(ReadStored<int32_t>(a), ReadStored<int32_t>(b));
    case DSL_ULONG: return CompareNumbers(ReadStored<uint32_t>(a), ReadStored<uint32_t>(b));
    default: {
      int c = size > 0 ? memcmp(a, b, static_cast<size_t>(size)) : 0;
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
  }
}

}  // namespace report

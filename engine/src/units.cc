// Conversions between form units (1/400 inch, character sizes in 1/720 inch) and the device
// units of the writers. The quotients go through single-precision floats and RoundOff, so
// every writer rounds a position the same way.
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/settings.h"

namespace engine {

namespace {
// Truncating size conversions; 64-bit products so large sizes cannot overflow.
int ScaleTrunc(int v, int num, int den) {
  return static_cast<int>(static_cast<int64_t>(v) * num / den);
}
int RoundQuotient(int v, float den, float mul) {
  return RoundOff(static_cast<float>(v) / den * mul);
}
}  // namespace

int RoundOff(float x) {
  if (std::isnan(x)) return 0;
  double m = std::floor(std::fabs(static_cast<double>(x)) + 0.5);
  if (m > static_cast<double>(std::numeric_limits<int>::max())) {
    return x < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  }
  int r = static_cast<int>(m);
  return x < 0 ? -r : r;
}

int ConvFormTo300(int v, int flag) {
  return flag ? ScaleTrunc(v, 300, 720) : ScaleTrunc(v, 300, 1440);
}
int ConvFormTo240(int v, int flag) { return flag ? v / 3 : v / 6; }

int Conv400To300(int v) { return RoundQuotient(v, 400.0f, 300.0f); }
int Conv400To240(int v) { return RoundQuotient(v, 400.0f, 240.0f); }
int Conv400To120(int v) { return RoundQuotient(v, 400.0f, 120.0f); }
int Conv240To400(int v) { return RoundQuotient(v, 240.0f, 400.0f); }
int Conv120To400(int v) { return RoundQuotient(v, 120.0f, 400.0f); }

int MmTo400(int v) { return RoundQuotient(v, 25.4f, 400.0f); }
int Mm10To400(int v) { return RoundQuotient(v, 254.0f, 400.0f); }
int MmTo300(int v) { return RoundQuotient(v, 25.4f, 300.0f); }
int MmTo180(int v) { return RoundQuotient(v, 25.4f, 180.0f); }
int MmTo160(int v) { return RoundQuotient(v, 25.4f, 160.0f); }
int MmTo120(int v) { return RoundQuotient(v, 25.4f, 120.0f); }

void DivIntFrac(int a, int b, int* whole, int* frac) {
  *whole = *frac = 0;
  if (b == 0) return;
  double q = static_cast<double>(a) / static_cast<double>(b);
  double mag = std::fabs(q);
  // |a / b| is at most 2^31: truncating is floor, without the library call.
  double ip = static_cast<double>(static_cast<long long>(mag));
  if (ip > std::numeric_limits<int>::max()) ip = std::numeric_limits<int>::max();  // INT_MIN / -1
  const int w = static_cast<int>(ip), f = static_cast<int>((mag - ip) * 100000.0);
  *whole = q < 0 ? -w : w;
  *frac = q < 0 ? -f : f;
}

int DivIntFrac(int a, int b, int part) {
  int whole = 0, frac = 0;
  DivIntFrac(a, b, &whole, &frac);
  return part == 0 ? whole : frac;
}

}  // namespace engine

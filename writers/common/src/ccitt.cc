// CCITT fax coding (ITU-T T.4 Modified Huffman and Modified READ, T.6 Modified Modified READ)
// of 1-bit rows, for the PostScript writer's CCITTFaxDecode images.
//
// Each row is turned into its changing elements (the positions where the colour changes,
// starting from an imaginary 1-bit "white" dot left of the row), found byte by byte: whole
// bytes of the colour being skipped are passed over four at a time and the change inside a
// byte is found with a count-leading-zeros, never dot by dot. The one- and two-dimensional
// codings are produced from those lists; for K > 0 both are built and the shorter one
// (strictly) is kept, as the allowance of two-dimensional lines permits.
//
// The output is bounded: CcittEncode writes at most its capacity and reports 0 when the codes
// do not fit, since a dithered picture can code to several times its input size.
#include "writercommon/ccitt.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace wc {
namespace {

struct Code {
  uint16_t bits;
  uint8_t len;
};

// T.4 terminating codes, runs 0 .. 63.
constexpr Code kWhiteTerm[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8}};
constexpr Code kBlackTerm[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12}};
// Make-up codes for 64 x m, m = 1 .. 27 (64 .. 1728), per colour; index 0 unused.
constexpr Code kWhiteMakeup[28] = {{0, 0},    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8},
                                   {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8}, {0x67, 8}, {0xCC, 9},
                                   {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9},
                                   {0xD7, 9}, {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9},
                                   {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9}};
constexpr Code kBlackMakeup[28] = {
    {0, 0},     {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12},
    {0x35, 12}, {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13},
    {0x72, 13}, {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13},
    {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13}};
// Shared extended make-up codes 1792 .. 2560 (m = 28 .. 40).
constexpr Code kExtMakeup[13] = {{0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12},
                                 {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12},
                                 {0x1D, 12}, {0x1E, 12}, {0x1F, 12}};
constexpr Code kPass{0x1, 4};
constexpr Code kHorizontal{0x1, 3};
// Vertical codes for a1 - b1 = -3 .. 3.
constexpr Code kVertical[7] = {{0x02, 7}, {0x02, 6}, {0x02, 3}, {0x1, 1},
                               {0x03, 3}, {0x03, 6}, {0x03, 7}};
constexpr Code kEol{0x001, 12};

// Bits gathered MSB first; whole bytes go to the buffer (bounded) or the vector.
class BitWriter {
 public:
  BitWriter(uint8_t* buf, size_t cap) : buf_(buf), cap_(cap) {}
  explicit BitWriter(std::vector<uint8_t>* vec) : vec_(vec) {}
  void Put(uint32_t bits, int len) {
    acc_ = (acc_ << len) | bits;
    n_ += len;
    if (n_ >= 32) Drain();
  }
  void Put(Code c) { Put(c.bits, c.len); }
  void Finish() {
    Drain();
    while (n_ >= 8) Emit();
    if (n_ > 0) {
      acc_ <<= 8 - n_;
      n_ = 8;
      Emit();
    }
  }
  bool overflow() const { return overflow_; }
  size_t bytes() const { return vec_ ? vec_->size() : pos_; }

 private:
  void Drain() {
    while (n_ >= 8) Emit();
  }
  void Emit() {
    uint8_t b = static_cast<uint8_t>(acc_ >> (n_ - 8));
    n_ -= 8;
    if (vec_) {
      vec_->push_back(b);
    } else if (pos_ < cap_) {
      buf_[pos_++] = b;
    } else {
      overflow_ = true;
    }
  }
  uint8_t* buf_ = nullptr;
  size_t cap_ = 0, pos_ = 0;
  std::vector<uint8_t>* vec_ = nullptr;
  uint64_t acc_ = 0;
  int n_ = 0;
  bool overflow_ = false;
};

// One coded line kept for comparison: codes and their total length in bits.
struct CodeList {
  std::vector<Code> codes;
  long bits = 0;
  void Put(Code c) {
    codes.push_back(c);
    bits += c.len;
  }
  void Clear() {
    codes.clear();
    bits = 0;
  }
};

template <class Out>
void PutRun(Out& out, int run, bool white) {
  while (run > 2560) {
    out.Put(kExtMakeup[12]);
    run -= 2560;
  }
  if (run >= 64) {
    int m = run / 64;
    out.Put(m <= 27 ? (white ? kWhiteMakeup[m] : kBlackMakeup[m]) : kExtMakeup[m - 28]);
    run -= m * 64;
  }
  out.Put(white ? kWhiteTerm[run] : kBlackTerm[run]);
}

int Clz8(unsigned v) { return __builtin_clz(v) - 24; }

// First position >= x whose bit is `bit`, or columns.
int FindBit(const uint8_t* row, int x, int columns, int bit) {
  const int bytes = (columns + 7) / 8;
  int i = x >> 3;
  if (i >= bytes) return columns;
  unsigned v = bit ? row[i] : static_cast<uint8_t>(~row[i]);
  v &= 0xFFu >> (x & 7);
  if (v) {
    int p = (i << 3) + Clz8(v);
    return p < columns ? p : columns;
  }
  ++i;
  const uint8_t skip = bit ? 0x00 : 0xFF;
  const uint32_t skip4 = bit ? 0u : 0xFFFFFFFFu;
  while (i + 4 <= bytes) {
    uint32_t w;
    memcpy(&w, row + i, 4);
    if (w != skip4) break;
    i += 4;
  }
  while (i < bytes && row[i] == skip) ++i;
  if (i >= bytes) return columns;
  v = bit ? row[i] : static_cast<uint8_t>(~row[i]);
  int p = (i << 3) + Clz8(v);
  return p < columns ? p : columns;
}

class Coder {
 public:
  Coder(int columns, int k) : columns_(columns), k_(k) {}

  bool Init() {
    try {
      // Changes plus three terminators (columns) so b2 and a2 always exist.
      cur_.resize(static_cast<size_t>(columns_) + 4);
      ref_.resize(static_cast<size_t>(columns_) + 4);
      if (k_ > 0) {
        one_.codes.reserve(256);
        two_.codes.reserve(256);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    ref_[0] = ref_[1] = ref_[2] = columns_;  // all-white reference for the first line
    nref_ = 0;
    return true;
  }

  void Line(const uint8_t* row, BitWriter& out) {
    ncur_ = Scan(row, cur_.data());
    if (k_ < 0) {
      Code2D(out);
    } else if (k_ == 0) {
      out.Put(kEol);
      Code1D(out);
    } else if (allowance_ > 0) {
      one_.Clear();
      two_.Clear();
      Code1D(one_);
      Code2D(two_);
      out.Put(kEol);
      if (two_.bits < one_.bits) {
        out.Put(0, 1);
        for (Code c : two_.codes) out.Put(c);
        --allowance_;
      } else {
        out.Put(1, 1);
        for (Code c : one_.codes) out.Put(c);
        allowance_ = k_ - 1;
      }
    } else {
      out.Put(kEol);
      out.Put(1, 1);
      Code1D(out);
      allowance_ = k_ - 1;
    }
    cur_.swap(ref_);
    nref_ = ncur_;
  }

  void End(BitWriter& out) {
    int eols = k_ < 0 ? 2 : 6;
    for (int i = 0; i < eols; ++i) {
      out.Put(kEol);
      if (k_ > 0) out.Put(1, 1);
    }
    out.Finish();
  }

 private:
  int Scan(const uint8_t* row, int* c) {
    int n = 0, x = 0, bit = 0;  // look for the first 0 bit (white run ends)
    while (true) {
      x = FindBit(row, x, columns_, bit);
      if (x >= columns_) break;
      c[n++] = x;
      bit ^= 1;
    }
    c[n] = c[n + 1] = c[n + 2] = columns_;
    return n;
  }

  template <class Out>
  void Code1D(Out& out) {
    int prev = 0;
    for (int i = 0; i < ncur_; ++i) {
      PutRun(out, cur_[i] - prev, (i & 1) == 0);
      prev = cur_[i];
    }
    PutRun(out, columns_ - prev, (ncur_ & 1) == 0);
  }

  // b1 for a0 = pos with a1 at index ai: the first reference change right of pos whose
  // colour is that of a1; j is the running start of the search.
  int B1(int pos, int ai, int& j) const {
    while (ref_[j] <= pos) ++j;
    return ((j ^ ai) & 1) ? j + 1 : j;
  }

  template <class Out>
  void Code2D(Out& out) {
    const int* c = cur_.data();
    const int* r = ref_.data();
    int a0 = -1, ai = 0, jr = 0;
    while (a0 < columns_) {
      while (c[ai] <= a0) ++ai;
      const int a1 = c[ai];
      int j = jr;
      int bi = B1(a0, ai, j);
      int passes = 0;
      while (r[bi + 1] < a1 && passes < 6) {
        ++passes;
        bi = B1(r[bi + 1], ai, j);
      }
      const int b1 = r[bi];
      if (passes >= 6 || abs(a1 - b1) > 3) {
        const int a2 = c[ai + 1];
        out.Put(kHorizontal);
        const bool white = (ai & 1) == 0;
        PutRun(out, a1 - (a0 < 0 ? 0 : a0), white);
        PutRun(out, a2 - a1, !white);
        a0 = a2;
      } else {
        for (int p = 0; p < passes; ++p) out.Put(kPass);
        out.Put(kVertical[a1 - b1 + 3]);
        a0 = a1;
      }
      if (a0 >= columns_) break;
      while (r[jr] <= a0) ++jr;
    }
  }

  int columns_;
  int k_;
  int allowance_ = 0;  // two-dimensional lines still allowed (none before the first line)
  std::vector<int> cur_, ref_;
  int ncur_ = 0, nref_ = 0;
  CodeList one_, two_;
};

}  // namespace

static bool EncodeInto(int columns, int rows, int k, const uint8_t* input, BitWriter& out,
                       bool* no_memory) {
  *no_memory = false;
  if (columns <= 0 || rows < 0 || (!input && rows > 0)) return false;
  Coder coder(columns, k < 0 ? -1 : k);
  if (!coder.Init()) {
    *no_memory = true;
    return false;
  }
  const size_t row_bytes = (static_cast<size_t>(columns) + 7) / 8;
  for (int y = 0; y < rows && !out.overflow(); ++y) coder.Line(input + row_bytes * y, out);
  coder.End(out);
  return !out.overflow();
}

int CcittEncode(int columns, int rows, int k, const uint8_t* input, uint8_t* output,
                size_t capacity) {
  if (!output) return 0;
  BitWriter out(output, capacity);
  bool no_memory = false;
  try {
    if (!EncodeInto(columns, rows, k, input, out, &no_memory)) return no_memory ? -1 : 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return out.bytes() > static_cast<size_t>(INT32_MAX) ? 0 : static_cast<int>(out.bytes());
}

bool CcittEncodeToVector(int columns, int rows, int k, const uint8_t* input,
                         std::vector<uint8_t>* vec) {
  vec->clear();
  BitWriter out(vec);
  bool no_memory = false;
  try {
    return EncodeInto(columns, rows, k, input, out, &no_memory);
  } catch (const std::bad_alloc&) {
    vec->clear();
    return false;
  }
}

}  // namespace wc

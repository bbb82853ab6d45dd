// CCITT fax coding of 1-bit images: ITU-T T.4 one-dimensional (K = 0), T.4 two-dimensional
// with at most K - 1 two-dimensional lines after each one-dimensional line (K > 0), and T.6
// (K = -1). The input rows are ceil(columns / 8) bytes, MSB leftmost, top row first; each
// line's first run is the run of 1 bits and is coded with the white codes, so a decoder with
// BlackIs1 false hands back the input bits unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wc {

// Codes into output (capacity bytes). Bytes written; -1 when the coder has no working
// memory; 0 when the codes do not fit (nothing usable written; the callers skip the image on
// a result below 1). A dithered page codes to about four times its input, so the usual
// buffer of twice the input is not always enough.
int CcittEncode(int columns, int rows, int k, const uint8_t* input, uint8_t* output,
                size_t capacity);
// The same into a vector that grows as needed; false without working memory.
bool CcittEncodeToVector(int columns, int rows, int k, const uint8_t* input,
                         std::vector<uint8_t>* out);

}  // namespace wc

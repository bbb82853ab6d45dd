// What the graphics files share: the bit-image start of each printer, a 24-row column's
// three bytes in the printer's bit order, and long data sent in writes the line buffer holds.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dotimpact/dot_columns.h"
#include "dotimpact/dot_printer.h"
#include "engine/engine.h"
#include "printer_bytes.h"

namespace dotimpact::gfx {

inline bool Pr201() { return Printer().kind == DotPrinterKind::kPr201; }

// The most columns one bit image carries (PC-PR201: four digits; ESC/P: two bytes).
inline int MaxColumns() { return Pr201() ? 9999 : 65535; }

// Long data in writes of at most 240 bytes.
inline void SendLong(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t off = 0; off < n; off += 240)
    bytes::SendBytes(p + off, std::min<size_t>(240, n - off));
}
inline void SendLong(const std::string& data) { SendLong(data.data(), data.size()); }

// The start of a bit image of n columns, as its own write (the emphasis filters read it).
inline void BitImageStart(int n) {
  if (Pr201()) {
    char head[8] = {'\x1b', 'J'};
    bytes::SendBytes(
        head, 2 + static_cast<size_t>(bytes::PutDigits(head + 2, std::clamp(n, 0, 9999), 4)));
  } else {
    bytes::Send({bytes::ESC, '*', 39, static_cast<uint8_t>(n & 0xFF),
                 static_cast<uint8_t>((n >> 8) & 0xFF)});
  }
}

// The plane byte bit of band row r (0..23): PC-PR201 puts the top row in bit 0, ESC/P in bit 7.
inline uint8_t RowBit(int r) { return PinBit(!Pr201(), r); }

// The three bytes of a column inked in its top `rows` rows.
inline void TopRows(int rows, uint8_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (int r = 0; r < std::clamp(rows, 0, 24); ++r) out[r >> 3] |= RowBit(r);
}

}  // namespace dotimpact::gfx

// DCX: a table of up to 1023 page offsets after the magic number, then one run-length coded
// monochrome PCX image per page: a set bit is black (palette entry 0 white, 1 black), as fax
// viewers read it.
#include <cstring>

#include "gdifax/fax.h"

namespace fax {
namespace {

constexpr uint32_t kDcxMagic = 987654321;

void Put16(std::string* out, int v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Pcx(const MonoPage& p, std::string* out) {
  if (p.width <= 0 || p.height <= 0) return;
  int line = (p.width + 7) / 8;
  line += line & 1;  // PCX lines are of an even byte count
  std::string h(128, '\0');
  h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 1;
  std::string dims;
  Put16(&dims, 0), Put16(&dims, 0), Put16(&dims, p.width - 1), Put16(&dims, p.height - 1);
  Put16(&dims, p.dpi), Put16(&dims, p.dpi);
  h.replace(4, dims.size(), dims);
  for (int i = 0; i < 3; ++i) h[16 + i] = static_cast<char>(0xFF);  // entry 0 white
  h[65] = 1;
  std::string bpl;
  Put16(&bpl, line), Put16(&bpl, 1);
  h.replace(66, bpl.size(), bpl);
  out->append(h);
  std::vector<uint8_t> row(line);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < line; ++x) {
      uint8_t black = 0;
      if (x < p.stride && static_cast<size_t>(y) * p.stride + x < p.rows.size())
        black = p.rows[static_cast<size_t>(y) * p.stride + x];
      int bits_left = p.width - x * 8;  // pad bits past the width are white
      if (bits_left < 8) black &= bits_left <= 0 ? 0 : static_cast<uint8_t>(0xFF << (8 - bits_left));
      row[x] = black;
    }
    for (int x = 0; x < line;) {
      int run = 1;
      while (x + run < line && run < 63 && row[x + run] == row[x]) ++run;
      if (run > 1 || row[x] >= 0xC0) out->push_back(static_cast<char>(0xC0 | run));
      out->push_back(static_cast<char>(row[x]));
      x += run;
    }
  }
}

}  // namespace

std::string EncodePcxPage(const MonoPage& page) {
  std::string out;
  Pcx(page, &out);
  return out;
}

std::string JoinDcx(const std::vector<std::string>& pcx_pages) {
  if (pcx_pages.size() > kMaxDcxPages) return "";
  size_t n = pcx_pages.size();
  std::string out(4 * (n + 2), '\0');
  Put32(&out, 0, kDcxMagic);
  for (size_t i = 0; i < n; ++i) {
    if (pcx_pages[i].empty()) return "";
    Put32(&out, 4 * (i + 1), static_cast<uint32_t>(out.size()));
    out += pcx_pages[i];
  }
  return out;
}

std::string EncodeDcx(const std::vector<MonoPage>& pages) {
  std::vector<std::string> pcx;
  for (const MonoPage& p : pages) pcx.push_back(EncodePcxPage(p));
  return JoinDcx(pcx);
}

}  // namespace fax

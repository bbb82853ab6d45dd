// The invoice job of the print API benchmarks: an A4 form with a frame, a title, 41 row lines
// and 40 rows of 8 fields, and the Japanese and numeric text of each cell.
#pragma once
#include <iconv.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace invoice_job {

constexpr int kRows = 40;
constexpr int kColumns = 8;

inline std::string Sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

inline std::string ExeDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Column x positions and widths (dots of 1/400 inch).
inline const int kX[kColumns] = {200, 500, 1300, 1700, 1950, 2250, 2600, 2900};
inline const int kEnd[kColumns] = {480, 1280, 1680, 1930, 2230, 2580, 2880, 3150};
inline const char* const kNames[kColumns] = {"NO",   "ITEM",  "CODE", "QTY",
                                             "UNIT", "PRICE", "TAX",  "AMT"};

inline std::string Form() {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"Invoice\"\r\n";
  f += "Box 0 3 0 0 1 150 150 3160 4550 15 40 0 0 \"1\" 0 0 0\r\n";
  f += Sjis("fText 0 2 1 2 1 3000 0 1200 200 140 0 0 0 1 0 0 0 0 0 0 \"請求書\" 0 0 0 0") + "\r\n";
  for (int r = 0; r <= kRows; ++r) {
    int y = 500 + r * 100;
    f += "Line 0 1 0 150 " + std::to_string(y) + " 3160 " + std::to_string(y) + " 0 \"1\" 0 0\r\n";
  }
  for (int c = 0; c < kColumns; ++c) {
    int keta = (kEnd[c] - kX[c]) / 30;
    f += "Field " + std::to_string(c + 1) + " " + kNames[c] + " 0 " + std::to_string(keta) +
         " 1 1 1 1 " + std::to_string(kEnd[c]) + " 0 " + std::to_string(kX[c]) +
         " 520 90 0 0 0 0 0 "
         "0 0 0 0 0 " +
         (c >= 3 ? "1" : "0") + " \"\" \"\" \"\" \"1\" -1 0 0 0 " + std::to_string(kRows - 1) +
         " 1 100 \"\" 0 0\r\n";
  }
  return f;
}

inline std::string Cell(int page, int row, int column) {
  switch (column) {
    case 0:
      return std::to_string(row + 1);
    case 1:
      return "商品名サンプル" + std::to_string((page * 7 + row) % 100);
    case 2:
      return "A-" + std::to_string(1000 + row);
    case 3:
      return std::to_string(row % 9 + 1);
    case 4:
      return std::to_string(100 + row * 10);
    case 5:
      return std::to_string((row % 9 + 1) * (100 + row * 10));
    case 6:
      return std::to_string((row % 9 + 1) * (100 + row * 10) / 10);
    default:
      return std::to_string((row % 9 + 1) * (100 + row * 10) * 11 / 10);
  }
}

}  // namespace invoice_job

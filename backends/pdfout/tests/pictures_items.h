// Form lines and readers shared by the picture and barcode tests of this back-end: Bitmap,
// QRCode and Field items of test forms, what pdfimages lists, and a render saved for zbarimg.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_test_util.h"
#include "pdfout_fixture.h"
#include "testing/print_job.h"

namespace pdfouttest {

inline printjob::Page PageOf(const std::string& form, std::vector<printjob::FieldValue> values) {
  printjob::Page p;
  p.form = form;
  p.values = std::move(values);
  return p;
}

inline std::string BitmapItem(int x, int y, int w, int h, const std::string& path) {
  return "Bitmap " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
         std::to_string(h) + " \"" + path + "\" \"1\" 0 0";
}

// A field: type is the ZenFont token (barcode types 10-16 and 19; for pictures 0 or 1, the
// natural-size flag), style the DataStyle (0 text, 2 barcode, 3 picture), text the
// human-readable-text flag of barcodes.
struct FieldLine {
  std::string name;
  int x = 0, y = 0, end = 0, size = 105, keta = 200, type = 0, style = 0, direction = 0, text = 0,
      rpcnt = 0, repeatdir = 0, pitch = 0;
};
inline std::string FieldItem(int number, const FieldLine& f) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  std::string s = "Field " + n(number) + f.name + " " + n(f.type) + n(f.keta) + "1 1 1 1 " +
                  n(f.end) + n(f.direction) + n(f.x) + n(f.y) + n(f.size) +
                  "0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 " + n(f.style) + "0 " +
                  n(f.rpcnt) + n(f.repeatdir) + n(f.pitch) + "\"\" 0 0";
  for (int i = 39; i <= 62; ++i) s += " 0";
  return s + " " + std::to_string(f.text);
}

// A QR code of the fields listed ("1,2"), values separated by a comma.
inline std::string QrItem(int x, int y, int side, const std::string& fields) {
  return "QRCode " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(side) +
         " " + std::to_string(side) + " 2 1 0 0 0 0 2C qr1 0 0 null null " + fields;
}

// One row of "pdfimages -list".
struct ImageRow {
  int page = 0;
  std::string type;
  int width = 0, height = 0;
  std::string color, enc;
  int object = 0;
};
inline std::vector<ImageRow> Images(const std::string& pdf) {
  std::vector<ImageRow> rows;
  auto r = pdftest::Tool({"pdfimages", "-list", pdf});
  std::istringstream in(r.out);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    std::istringstream f(line);
    ImageRow row;
    int num = 0, comp = 0, bpc = 0;
    std::string interp;
    if (f >> row.page >> num >> row.type >> row.width >> row.height >> row.color >> comp >> bpc >>
        row.enc >> interp >> row.object)
      rows.push_back(row);
  }
  return rows;
}

// The content streams of a page, decoded and joined.
inline std::string ContentOf(const std::string& pdf, int page) {
  std::string all;
  std::vector<std::vector<int>> pages = PageContents(pdf);
  if (page < 1 || page > static_cast<int>(pages.size())) return all;
  for (int object : pages[static_cast<size_t>(page - 1)])
    all += pdftest::Tool(
               {"qpdf", "--show-object=" + std::to_string(object), "--filtered-stream-data", pdf})
               .out;
  return all;
}

// The render as a PGM file (zbarimg reads it).
inline std::string SavePgm(const pdftest::Gray& g, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << g.width << " " << g.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(g.pixels.data()),
            static_cast<std::streamsize>(g.pixels.size()));
  return path;
}

// Dark left half, light right half of the rectangle (x, y, w, h in dots) at dpi.
inline bool LeftHalfDarkAt(const pdftest::Gray& g, int dpi, int x, int y, int w, int h) {
  auto px = [dpi](int d) { return d * dpi / 400; };
  const int x0 = px(x), y0 = px(y), x1 = px(x + w), y1 = px(y + h), mid = px(x + w / 2);
  const int m = 3;  // keep clear of the edges (rounding, smoothing)
  const int leftArea = (mid - m - (x0 + m)) * (y1 - m - (y0 + m));
  const int rightArea = (x1 - m - (mid + m)) * (y1 - m - (y0 + m));
  int left = g.InkCount(x0 + m, y0 + m, mid - m, y1 - m);
  int right = g.InkCount(mid + m, y0 + m, x1 - m, y1 - m);
  return left > leftArea * 9 / 10 && right < rightArea / 20;
}

}  // namespace pdfouttest

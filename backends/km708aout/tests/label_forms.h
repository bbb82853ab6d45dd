// The KM708 label forms of the back-ends' print-API tests (km708aout, km708bout): a label of
// 100 x 100 mm with the form's fixed parts, page rules, texts, a Code 39, a user-defined
// character, a picture field and the device field, and the data of label n.
#pragma once
#include <cstdio>
#include <string>

#include "testing/print_job.h"
#include "testing/temp_home.h"

namespace km708test {

inline std::string FieldLine(int n, const std::string& name, int kind, int keta, int end, int x,
                             int y, int size, int style, int hanzen = 0) {
  return "Field " + std::to_string(n) + " " + name + " " + std::to_string(kind) + " " +
         std::to_string(keta) + " 1 1 1 1 " + std::to_string(end) + " 0 " + std::to_string(x) +
         " " + std::to_string(y) + " " + std::to_string(size) +
         " 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 " + std::to_string(style) +
         " 0 0 0 0 \"\" " + std::to_string(hanzen) + " 0\n";
}

// A label of 100 x 100 mm (1600 x 1600 in 1/400 inch): the form's frame, rule and text; a
// page box and rules; texts, a Code 39, a user-defined character, a picture field (which the
// printer cannot print) and the device field.
inline std::string LabelForm(int copies) {
  return "Page 2 0 0 0 0 0 " + std::to_string(copies) + " 1 \"Label\"\n" +
         "fBox 1 1 40 40 1560 1560 0 0 0 1\n"
         "fLine 1 1 40 300 1560 300 0 0\n"
         "fText 0 1 1 1 1 1500 0 100 100 105 0 0 0 0 0 0 0 0 0 0 \"LABEL\" 0 0 0 0 0 0 0\n"
         "Box 1 1 0 0 1 100 700 800 1000 0 0 0 0 \"1\" 0 0 0\n"
         "Line 1 1 0 100 1100 1500 1100 0 \"1\" 0 0\n"
         "Line 1 1 0 900 1000 900 700 0 \"1\" 0 0\n" +
         FieldLine(1, "NAME", 0, 20, 1500, 100, 400, 140, 0) +
         FieldLine(2, "C39", 11, 20, 1500, 100, 1200, 200, 2) +
         FieldLine(3, "GAIJI", 0, 6, 1500, 1000, 700, 100, 0, 1) +
         FieldLine(4, "PIC", 0, 20, 1500, 1000, 900, 100, 3) +
         FieldLine(5, "DEVICENAME", 0, 20, 1500, 100, 550, 100, 0);
}

inline printjob::Page LabelPage(const std::string& form, int n) {
  char nn[8];
  snprintf(nn, sizeof nn, "%02d", n);
  const std::string s = nn;
  printjob::Page p;
  p.form = form;
  p.values = {{"NAME", 0, "HELLO " + s},
              {"C39", 0, "CODE" + s},
              {"GAIJI", 0, "\x82\xA0\xF0\x40\x82\xA2"},  // a, a user-defined character, i
              {"PIC", 0, "missing.bmp"},
              {"DEVICENAME", 0, "replaced"}};
  return p;
}

// Rules and boxes alone, their widths in 1/400 inch as pdfout draws them (a plain width is
// the printer's dots, doubled on the KM708B), and one text field, for the comparison with
// pdfout's page: `thin` for the lines and one box, `box` and `line` for a thicker box and line
// (widths that are whole dots of the rendering, so that pdftoppm draws them solid; a
// horizontal rule runs down from its y, so a thick one stays within a dot of pdfout's only up
// to 2 dots).
inline std::string RulesForm(int thin, int box, int line) {
  const std::string w = std::to_string(thin), t = std::to_string(box), l = std::to_string(line);
  return "Page 2 0 0 0 0 0 1 1 \"Rules\"\n"
         "fBox 1 " +
         w +
         " 40 40 1560 1560 0 0 1\n"
         "fLine 1 " +
         w +
         " 40 300 1560 300 0 1\n"
         "Box 1 " +
         w +
         " 0 0 1 100 700 800 1000 0 0 0 0 \"1\" 0 0 1\n"
         "Box 1 " +
         t +
         " 0 0 1 900 700 1400 1000 0 0 0 0 \"1\" 0 0 1\n"
         "Line 1 " +
         w +
         " 0 100 1100 1500 1100 0 \"1\" 0 1\n"
         "Line 1 " +
         l +
         " 0 1500 1200 100 1200 0 \"1\" 0 1\n"
         "Line 1 " +
         w + " 0 900 1500 900 1250 0 \"1\" 0 1\n" +
         FieldLine(1, "NAME", 0, 20, 1500, 100, 400, 140, 0);
}

// One box drawn from each of its four corners (top left, top right, bottom left, bottom right
// first), solid, `width` in 1/400 inch, and one text field: each is the same frame as
// pdfout's. Corners off the printer's millimetre tenths, so the texts are truncated.
inline std::string CornerBoxesForm(int width) {
  std::string form = "Page 2 0 0 0 0 0 1 1 \"Corners\"\n";
  for (int i = 0; i < 4; ++i) {
    const int x = 103 + (i % 2) * 750, y = 97 + (i / 2) * 650, x2 = x + 613, y2 = y + 417;
    const int from_x = i % 2 ? x2 : x, to_x = i % 2 ? x : x2;
    const int from_y = i / 2 ? y2 : y, to_y = i / 2 ? y : y2;
    form += "Box 0 " + std::to_string(width) + " 0 0 1 " + std::to_string(from_x) + " " +
            std::to_string(from_y) + " " + std::to_string(to_x) + " " + std::to_string(to_y) +
            " 0 0 0 0 \"1\" 0 0 1\n";
  }
  return form + FieldLine(1, "NAME", 0, 20, 1500, 100, 1450, 100, 0);
}

// The page of CornerBoxesForm(width), written into home.
inline printjob::Page CornerBoxesPage(const paxtest::TempHome& home, int width) {
  home.WriteIni("CORNERS.FRM", CornerBoxesForm(width));
  printjob::Page page;
  page.form = home.Path("CORNERS.FRM");
  page.values = {{"NAME", 0, " "}};  // a page prints once it has data
  return page;
}

}  // namespace km708test

// A sheet of two labels for the QR codes of repeated copies: one template, two columns, each
// copy with a field "id" and a QR code of it. The back-ends' tests print it and read each
// label's half of the decoded page with zbarimg.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdl/page.h"
#include "testing/tools.h"

namespace pdl {

// Template (200,200)-(1300,1400), area 2400 x 1400: 2 columns, 1 row.
inline const char* QrLabelForm() {
  return "Page 2 0 0 0 0 0 1 1 \"Lbl\"\n"
         "RensyaInf 0 1200 1300 200 200 1300 1400 200 200 2600 1600 0 -1\n"
         "Field 1 id 0 10 1 1 1 1 1000 0 300 1100 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
         "\"111\" -1 0 0 0 0 0 0 \"\" 0 0\n"
         "QRCode 300 300 600 600 2 1 0 0 0 0 2C qr1 0 22 CRLF null 1\n";
}
inline std::vector<std::string> QrLabelIds() { return {"LABEL-A1", "LABEL-B2"}; }

// The job's pages (a print job spec of testing/print_job.h): one per label, only
// the first naming the form (a KySetForm would print the sheet so far).
template <typename Spec>
void AddQrLabelPages(Spec* spec, const std::string& form) {
  for (const std::string& id : QrLabelIds()) {
    typename decltype(spec->pages)::value_type page;
    if (spec->pages.empty()) page.form = form;
    page.values.push_back({"id", 0, id, false});
    spec->pages.push_back(page);
  }
}

// zbarimg's symbols of each half of the sheet (half_width dots each), the halves written as
// PBM files into dir.
inline std::vector<std::vector<paxtest::ZbarSymbol>> ReadQrLabels(const Page& sheet,
                                                                  int half_width,
                                                                  const std::string& dir) {
  std::vector<std::string> files;
  for (int half = 0; half < 2; ++half) {
    Page part(half_width, sheet.height());
    for (int y = 0; y < sheet.height(); ++y)
      for (int x = 0; x < part.width(); ++x)
        if (sheet.Get(x + half * part.width(), y)) part.Set(x, y);
    files.push_back(dir + "/label" + std::to_string(half) + ".pbm");
    std::string bytes = part.Pbm();
    if (FILE* f = fopen(files.back().c_str(), "wb")) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
  }
  return paxtest::ZbarFiles(files);
}

// Each half holds its own label's code, with the object's enclosure '"' and data end CR LF.
inline void ExpectQrLabels(const std::vector<std::vector<paxtest::ZbarSymbol>>& found) {
  ASSERT_EQ(found.size(), 2u);
  for (int half = 0; half < 2; ++half) {
    ASSERT_EQ(found[half].size(), 1u) << half;
    EXPECT_EQ(found[half][0].data, "\"" + QrLabelIds()[half] + "\"\r\n");
  }
}

}  // namespace pdl

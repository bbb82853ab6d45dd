// Barcode and picture fields through the print API on both dot printers: each printed as a bit
// image at its field, decoded by the printer's decoder; the barcodes read back by zbarimg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bar_reading.h"
#include "engine/bmp_reader.h"
#include "metafile_builder.h"
#include "pdl/page.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace dotfieldsjob {
namespace {

class DotFieldsJob : public paxtest::HomeTest {
 protected:
  static pdl::Decoded Decode(const std::string& kind, const std::string& bytes) {
    return kind == "PR201" ? pdl::DecodePr201(bytes) : pdl::DecodeEscp(bytes);
  }
  // One page of `form` with `values`, on printer `kind`; the decoded page (empty on failure).
  pdl::Page Print(const std::string& kind, const std::string& name, const std::string& form,
                  const std::vector<printjob::FieldValue>& values, std::vector<int>* end_page,
                  const std::string& port = "", const std::string& ini = "") {
    home.WriteFile(name + ".FRM", form);
    printjob::JobSpec spec;
    spec.home = home.Path("job-" + name);
    spec.kind = kind;
    spec.output = home.Path(name + ".prn");
    spec.moreIni = "[DotPrinter]\nBitmapPrint=1\n" + ini;
    spec.port = port;
    printjob::Page page;
    page.form = home.Path(name + ".FRM");
    page.values = values;
    spec.pages.push_back(page);
    const printjob::JobResult res = printjob::RunJob(spec);
    *end_page = res.endPage;
    std::string bytes;
    if (port.empty()) {
      bytes = paxtest::ReadAll(spec.output);
    } else {
      const std::vector<std::string> docs = listener_->Docs(1);
      EXPECT_EQ(docs.size(), 1u);
      if (!docs.empty()) bytes = docs[0];
    }
    const pdl::Decoded d = Decode(kind, bytes);
    EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    if (!d.ok() || d.pages.empty()) return pdl::Page(1, 1);
    EXPECT_EQ(d.pages.size(), 1u);
    return d.pages[0];
  }
  paxtest::Listener* listener_ = nullptr;
  // Rows [top, top + rows) of the page framed by a quiet zone, as a PBM file.
  std::string Crop(const pdl::Page& p, int top, int rows, const std::string& name) {
    pdl::Page framed(p.width() + 80, rows + 80);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < p.width(); ++x)
        if (p.Get(x, top + y)) framed.Set(x + 40, y + 40);
    const std::string file = home.Path(name + ".pbm");
    home.WriteFile(name + ".pbm", framed.Pbm());
    return file;
  }
};

std::string BarcodeLine(int n, int kind, int keta, int y, int size, int adjust = 0) {
  char line[256];
  snprintf(line, sizeof line,
           "Field %d B%d %d %d 1 1 1 1 1200 0 400 %d %d 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
           "\"1\" %d 0 2 0 0 0 0\r\n",
           n, n, kind, keta, y, size, adjust);
  return line;
}

// A barcode of every kind and what zbarimg reads of it.
struct KindRow {
  int kind;
  const char* data;
  const char* read;  // what zbarimg reads
} const kKinds[] = {
    {10, "a0123456a", "A0123456A"}, {11, "CODE39", "CODE39"},
    {12, "AB12", "AB12O"},          {13, "4901234567894", "4901234567894"},
    {14, "49123456", "49123456"},   {15, "12345678", "12345678"},
    {16, "Code128", "Code128"},     {17, "01234567890", "012345678905"},
    {18, "123456", "01234565"},
};

const char kPage[] = "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n";

// Every kind 10..18 as a field of 2 inches, bars of 23 rows (Size 53 x 0.45), one a band, at
// 160 and 180 dpi: each stands at its field's row and zbarimg reads it back to its data.
TEST_F(DotFieldsJob, BarcodesOfEveryKindReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  std::string form = kPage;
  std::vector<printjob::FieldValue> values;
  int n = 0;
  for (const KindRow& r : kKinds) {
    ++n;
    form += BarcodeLine(n, r.kind, 20, 200 * n, 53);
    values.push_back({"B" + std::to_string(n), 0, r.data});
  }
  for (const std::string kind : {"PR201", "ESCP"}) {
    for (const bool socket : {false, true}) {
      SCOPED_TRACE(kind + (socket ? " to a loopback listener" : " to a file"));
      const int dpi = kind == "PR201" ? 160 : 180;
      std::vector<int> end_page;
      paxtest::Listener printer;
      listener_ = &printer;
      const pdl::Page page =
          Print(kind, "bars" + kind, form, values, &end_page, socket ? printer.Url() : "");
      for (int v : end_page) EXPECT_EQ(v, 0);
      std::vector<std::string> files;
      for (int i = 1; i <= n; ++i) {
        const int top = 200 * i * dpi / 400;
        // Ink starts at the field's row and left edge, and no more than 23 rows down.
        int first_row = -1, last_row = -1, left = page.width();
        for (int y = top - 6; y < top + 40; ++y)
          for (int x = 0; x < page.width(); ++x)
            if (page.Get(x, y)) {
              if (first_row < 0) first_row = y;
              last_row = y, left = std::min(left, x);
            }
        EXPECT_NEAR(first_row, top, 1) << "kind " << kKinds[i - 1].kind;
        EXPECT_EQ(last_row - first_row + 1, 23) << "kind " << kKinds[i - 1].kind;
        EXPECT_NEAR(left, 400 * dpi / 400, 1) << "kind " << kKinds[i - 1].kind;
        files.push_back(Crop(page, top, 23, kind + std::to_string(i)));
      }
      std::vector<int> kinds;
      for (const KindRow& r : kKinds) kinds.push_back(r.kind);
      const std::vector<std::string> read = dotbars::ReadBarcodes(files, kinds);
      for (int i = 0; i < n; ++i) EXPECT_EQ(read[i], kKinds[i].read) << "kind " << kKinds[i].kind;
    }
  }
}

// Bad barcode data gives its status and prints nothing for that field (neither of its two
// bands); the other fields of the page print. An ESC in the data never reaches the printer.
TEST_F(DotFieldsJob, BadBarcodeDataIsReportedAndSkipped) {
  const std::string form = std::string(kPage) + BarcodeLine(1, 11, 6, 200, 89) +
                           BarcodeLine(2, 16, 20, 600, 53) + BarcodeLine(3, 16, 20, 1000, 53);
  struct Row {
    const char* data;
    int status;
  } rows[] = {{"ABCDEFGH", -75},
              {"AB\x1b"
               "CD",
               -73}};
  for (const std::string kind : {"PR201", "ESCP"}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(kind + " " + r.data);
      std::vector<int> end_page;
      const std::vector<printjob::FieldValue> values = {{"B1", 0, r.status == -75 ? r.data : "AB"},
                                                        {"B2", 0, r.status == -73 ? r.data : "OK"},
                                                        {"B3", 0, "FINE"}};
      const std::string log = home.Path("bad" + kind + ".log");
      unlink(log.c_str());
      const pdl::Page page =
          Print(kind, "bad" + kind, form, values, &end_page, "",
                "[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" + log + "\n");
      ASSERT_EQ(end_page.size(), 1u);
      EXPECT_EQ(end_page[0], r.status);
      const int dpi = kind == "PR201" ? 160 : 180;
      auto ink = [&](int y400) {
        int n = 0;
        for (int y = y400 * dpi / 400; y < y400 * dpi / 400 + 40; ++y)
          for (int x = 0; x < page.width(); ++x) n += page.Get(x, y);
        return n;
      };
      EXPECT_EQ(ink(r.status == -75 ? 200 : 600), 0);
      EXPECT_GT(ink(r.status == -75 ? 600 : 200), 0);
      EXPECT_GT(ink(1000), 0);
      const std::string bytes = paxtest::ReadAll(home.Path("bad" + kind + ".prn"));
      EXPECT_EQ(bytes.find("AB\x1b"
                           "CD"),
                std::string::npos);  // Reported once, though the bad Code 39 crosses two bands.
      if (r.status == -75) {
        const std::string text = paxtest::ReadAll(log);
        const std::string c39 =
            "\x82"
            "b\x82R\x82X\x8c\x85\x90\x94\x92\xb4\x89\xdf";
        size_t n = 0;
        for (size_t at = text.find(c39); at != std::string::npos; at = text.find(c39, at + 1)) ++n;
        EXPECT_EQ(n, 1u) << text;
      }
    }
  }
}

// A picture of 40 x 20 pixels whose left half is black.
std::string HalfBlackBmp() {
  engine::MonoImage image;
  image.Reset(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) image.SetBlack(x, y);
  const std::vector<uint8_t> bmp = engine::EncodeEngineBmp(image);
  return std::string(bmp.begin(), bmp.end());
}

// A picture field and a form's Bitmap object, each stretched to its box of 1 x 0.13 inch
// (Size 53: 24 rows at 180 dpi, 21 at 160), print their black half where the box's left half
// is; a picture that does not decode prints nothing and the rest of the page prints.
TEST_F(DotFieldsJob, PicturesStretchedToTheirBoxes) {
  home.WriteFile("HALF.BMP", HalfBlackBmp());
  home.WriteFile("JUNK.BMP", "BM this is no picture");
  const std::string form =
      std::string(kPage) +
      "Field 1 P 0 60 1 1 1 1 800 0 400 400 53 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
      "0 0 0 0\r\n"
      "Field 2 Q 0 60 1 1 1 1 800 0 400 1200 53 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
      "0 0 0 0\r\n"
      "Bitmap 400 800 400 53 \"HALF.BMP\" \"1\" 0 0\r\n";
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const int dpi = kind == "PR201" ? 160 : 180;
    const int rows = kind == "PR201" ? 21 : 24, width = dpi;
    std::vector<int> end_page;
    const pdl::Page page =
        Print(kind, "pic" + kind, form,
              {{"P", 0, home.Path("HALF.BMP")}, {"Q", 0, home.Path("JUNK.BMP")}}, &end_page);
    ASSERT_EQ(end_page.size(), 1u);
    EXPECT_NE(end_page[0], 0) << "the picture that does not decode";
    auto ink = [&](int y400, int from, int to) {
      int n = 0;
      const int top = y400 * dpi / 400;
      for (int y = top - 4; y < top + rows + 4; ++y)
        for (int x = from; x < to; ++x) n += page.Get(x, y);
      return n;
    };
    const int left = 400 * dpi / 400;
    for (int y400 : {400, 800}) {
      SCOPED_TRACE(y400);
      EXPECT_NEAR(ink(y400, left, left + width / 2), rows * width / 2, rows + width / 20);
      EXPECT_EQ(ink(y400, left + width / 2 + 2, page.width()), 0);
      EXPECT_EQ(ink(y400, 0, left), 0);
    }
    EXPECT_EQ(ink(1200, 0, page.width()), 0);
  }
}

// The narrowest bar and the extent of the ink in rows [top, top + 23).
struct Bars {
  int narrowest = 1 << 30, left = 1 << 30, right = -1;
};
Bars Measure(const pdl::Page& p, int top) {
  Bars b;
  const int y = top + 10;
  for (int x = 0; x < p.width();) {
    if (!p.Get(x, y)) {
      ++x;
      continue;
    }
    int e = x;
    while (e < p.width() && p.Get(e, y)) ++e;
    b.narrowest = std::min(b.narrowest, e - x);
    b.left = std::min(b.left, x), b.right = std::max(b.right, e - 1);
    x = e;
  }
  return b;
}

// With the width adjustment on, a Code 39 of 2 characters has the module of one of the field's
// full length and ends well short of its field; with it off, it is widened towards the field's
// end. Both read back. (The full lengths are ones the bar width table keeps readable at each
// resolution.)
TEST_F(DotFieldsJob, AdjustedBarcodesKeepTheDesignedModule) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  struct Row {
    std::string kind, full;
    int dpi, keta;
  } rows[] = {{"PR201", "ABCDEF", 160, 8}, {"ESCP", "ABCDEFGHIJ", 180, 12}};
  for (const Row& r : rows) {
    Bars shorter[2], full;
    for (int adjust : {0, 1}) {
      SCOPED_TRACE(r.kind + " adjust " + std::to_string(adjust));
      const std::string form = std::string(kPage) + BarcodeLine(1, 11, r.keta, 200, 53, adjust) +
                               BarcodeLine(2, 11, r.keta, 600, 53, adjust);
      std::vector<int> end_page;
      const pdl::Page page =
          Print(r.kind, "adj" + r.kind, form, {{"B1", 0, "AB"}, {"B2", 0, r.full}}, &end_page);
      ASSERT_EQ(end_page.size(), 1u);
      EXPECT_EQ(end_page[0], 0);
      const int top1 = 200 * r.dpi / 400, top2 = 600 * r.dpi / 400;
      shorter[adjust] = Measure(page, top1);
      full = Measure(page, top2);
      const std::vector<std::string> read =
          dotbars::ReadBarcodes({Crop(page, top1, 23, "a1"), Crop(page, top2, 23, "a2")}, {11, 11});
      EXPECT_EQ(read[0], "AB");
      EXPECT_EQ(read[1], r.full);
    }
    SCOPED_TRACE(r.kind);
    EXPECT_GT(shorter[0].narrowest, full.narrowest);
    EXPECT_EQ(shorter[1].narrowest, full.narrowest);
    EXPECT_LT(shorter[1].right - shorter[1].left, (shorter[0].right - shorter[0].left) * 3 / 4);
  }
}
// [Barcode] Density 1 (the page record has no density of its own) widens an adjusted two-width
// barcode: narrow elements n + 1 dots, wide 2 x (n + 1), where density 0 takes the module-size
// table's narrower ones. A barcode without the adjustment keeps its widths either way.
TEST_F(DotFieldsJob, BarcodeDensityWidensAdjustedBarcodes) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  for (const std::string kind : {"PR201", "ESCP"}) {
    const int dpi = kind == "ESCP" ? 180 : 160;
    Bars adjusted[2], plain[2];
    for (int density : {0, 1}) {
      SCOPED_TRACE(kind + " density " + std::to_string(density));
      const std::string form = std::string(kPage) + BarcodeLine(1, 11, 8, 200, 53, 1) +
                               BarcodeLine(2, 11, 8, 600, 53, 0);
      std::vector<int> end_page;
      const pdl::Page page =
          Print(kind, "den" + kind + std::to_string(density), form,
                {{"B1", 0, "AB12"}, {"B2", 0, "AB12"}}, &end_page, "",
                "[Barcode]\nDensity=" + std::to_string(density) + "\n");
      ASSERT_EQ(end_page.size(), 1u);
      EXPECT_EQ(end_page[0], 0);
      const int top1 = 200 * dpi / 400, top2 = 600 * dpi / 400;
      adjusted[density] = Measure(page, top1);
      plain[density] = Measure(page, top2);
      const std::vector<std::string> read =
          dotbars::ReadBarcodes({Crop(page, top1, 23, "d1"), Crop(page, top2, 23, "d2")}, {11, 11});
      EXPECT_EQ(read[0], "AB12");
      EXPECT_EQ(read[1], "AB12");
    }
    SCOPED_TRACE(kind);
    EXPECT_GT(adjusted[1].narrowest, adjusted[0].narrowest);
    EXPECT_GT(adjusted[1].right - adjusted[1].left, adjusted[0].right - adjusted[0].left);
    EXPECT_EQ(plain[1].narrowest, plain[0].narrowest);
    EXPECT_EQ(plain[1].right - plain[1].left, plain[0].right - plain[0].left);
  }
}

// Taller than a band: a picture of 30 rows prints a band of 24 and one of 6 below it, one of 50
// rows three bands, each row where the stretched picture has it; a barcode turned by 90
// degrees prints 24 of its columns per band as rows, down its field, and reads back.
TEST_F(DotFieldsJob, TallPicturesAndTurnedBarcodesPrintBandByBand) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  home.WriteFile("HALF.BMP", HalfBlackBmp());
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const bool escp = kind == "ESCP";
    const int dpi = escp ? 180 : 160;
    // Picture heights are across dots on the PC-PR201 (its pins are 1/160 inch apart).
    const int size30 = escp ? 67 : 75, size50 = escp ? 111 : 125;
    char lines[2048];
    snprintf(
        lines, sizeof lines,
        "Field 1 P 0 60 1 1 1 1 800 0 400 400 %d 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 "
        "3 0 0 0 0\r\n"
        "Field 2 Q 0 60 1 1 1 1 800 0 400 800 %d 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 "
        "3 0 0 0 0\r\n"
        "Field 3 B 11 12 1 1 1 1 2000 1 1600 400 53 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
        "0 0 2 0 0 0 0\r\n"
        "Field 4 C 11 12 1 1 1 1 1200 0 400 1400 60 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
        "0 0 2 0 0 0 0\r\n",
        size30, size50);
    std::vector<int> end_page;
    const pdl::Page page = Print(kind, "tall" + kind, std::string(kPage) + lines,
                                 {{"P", 0, home.Path("HALF.BMP")},
                                  {"Q", 0, home.Path("HALF.BMP")},
                                  {"B", 0, "TURN39"},
                                  {"C", 0, "ROWS27"}},
                                 &end_page);
    for (int v : end_page) EXPECT_EQ(v, 0);
    const int left = 400 * dpi / 400, half = dpi / 2;
    // Ink rows of the picture's left half at its place.
    auto rows_inked = [&](int y400) {
      int first = -1, last = -1;
      for (int y = y400 * dpi / 400 - 4; y < y400 * dpi / 400 + 60; ++y) {
        int n = 0;
        for (int x = left; x < left + dpi; ++x) n += page.Get(x, y);
        if (n == 0) continue;
        EXPECT_NEAR(n, half, 2) << "row " << y;
        if (first < 0) first = y;
        last = y;
      }
      return std::pair<int, int>(first, last - first + 1);
    };
    const auto p30 = rows_inked(400), p50 = rows_inked(800);
    EXPECT_NEAR(p30.first, 400 * dpi / 400, 1);
    EXPECT_EQ(p30.second, 30);
    EXPECT_NEAR(p50.first, 800 * dpi / 400, 1);
    EXPECT_EQ(p50.second, 50);
    // An upright barcode of Size 60 has 27 rows (0.45 a unit) on both printers: two bands.
    int bar_rows = 0;
    for (int y = 1400 * dpi / 400 - 4; y < 1400 * dpi / 400 + 40; ++y) {
      int n = 0;
      for (int x = 0; x < 1550 * dpi / 400; ++x) n += page.Get(x, y);
      bar_rows += n > 0;
    }
    EXPECT_EQ(bar_rows, 27);
    // The turned barcode: bars across 23 columns from x 1600, running down from y 400.
    const int bx = 1600 * dpi / 400, by = 400 * dpi / 400;
    int top = -1, bottom = -1;
    for (int y = by - 4; y < page.height(); ++y)
      if (page.Get(bx + 10, y)) {
        if (top < 0) top = y;
        bottom = y;
      }
    EXPECT_NEAR(top, by, 1);
    ASSERT_GT(bottom, top + 100);
    // Turned back to lie across, in a quiet zone, for the reader.
    pdl::Page across(bottom - top + 81, 23 + 80);
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < 23; ++x)
        if (page.Get(bx + x, y)) across.Set(y - top + 40, x + 40);
    home.WriteFile("turned" + kind + ".pbm", across.Pbm());
    EXPECT_EQ(dotbars::ReadBarcodes({home.Path("turned" + kind + ".pbm")}, {11})[0], "TURN39");
  }
}

// A picture of 40 x 20 pixels whose right half is black.
std::string RightBlackBmp() {
  engine::MonoImage image;
  image.Reset(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 40; ++x) image.SetBlack(x, y);
  const std::vector<uint8_t> bmp = engine::EncodeEngineBmp(image);
  return std::string(bmp.begin(), bmp.end());
}

// Pictures of three bands side by side take turns band by band: a repeated picture field's
// occurrences (three across, 600/400 inch apart) naming two pictures, and a Bitmap beside
// them naming the first. Every band of each box prints its own picture: the stretched
// pictures kept between bands are never another occurrence's or another picture's.
TEST_F(DotFieldsJob, PicturesSideBySideKeepTheirOwnBands) {
  home.WriteFile("LEFT.BMP", HalfBlackBmp());
  home.WriteFile("RIGHT.BMP", RightBlackBmp());
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const bool escp = kind == "ESCP";
    const int dpi = escp ? 180 : 160, size50 = escp ? 111 : 125;  // 50 rows: three bands
    char lines[1024];
    snprintf(lines, sizeof lines,
             "Field 1 P 0 60 1 1 1 1 800 0 400 400 %d 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
             "0 0 3 0 2 0 600\r\n"
             "Bitmap 2200 400 400 %d \"%s\" \"1\" 0 0\r\n",
             size50, size50, home.Path("LEFT.BMP").c_str());
    std::vector<int> end_page;
    const pdl::Page page = Print(kind, "side" + kind, std::string(kPage) + lines,
                                 {{"P", 1, home.Path("LEFT.BMP")},
                                  {"P", 2, home.Path("RIGHT.BMP")},
                                  {"P", 3, home.Path("LEFT.BMP")}},
                                 &end_page);
    for (int v : end_page) EXPECT_EQ(v, 0);
    const int top = 400 * dpi / 400, half = dpi / 2;
    // Rows of the box at x400 with ink, all of it in the half its picture blackens.
    auto rows_of = [&](int x400, bool left_black) {
      int rows = 0;
      const int x0 = x400 * dpi / 400;
      for (int y = top - 4; y < top + 60; ++y) {
        int in_left = 0, in_right = 0;
        for (int x = x0; x < x0 + half; ++x) in_left += page.Get(x, y);
        for (int x = x0 + half + 2; x < x0 + dpi + 4; ++x) in_right += page.Get(x, y);
        if (in_left + in_right == 0) continue;
        EXPECT_EQ(left_black ? in_right : in_left, 0) << "box " << x400 << " row " << y;
        ++rows;
      }
      return rows;
    };
    EXPECT_EQ(rows_of(400, true), 50);
    EXPECT_EQ(rows_of(1000, false), 50);
    EXPECT_EQ(rows_of(1600, true), 50);
    EXPECT_EQ(rows_of(2200, true), 50);
  }
}

// A picture field of its own size (ZenFont 1) prints its pixels as 1/400 inch, whatever its
// box: 40 x 20 pixels are 18 x 9 dots at 180 dpi and 16 x 8 at 160.
TEST_F(DotFieldsJob, PictureOfItsOwnSize) {
  home.WriteFile("HALF.BMP", HalfBlackBmp());
  const std::string form =
      std::string(kPage) +
      "Field 1 P 1 60 1 1 1 1 1600 0 400 400 400 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
      "0 0 0 0\r\n";
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const int dpi = kind == "PR201" ? 160 : 180, w = 40 * dpi / 400, h = 20 * dpi / 400;
    std::vector<int> end_page;
    const pdl::Page page =
        Print(kind, "own" + kind, form, {{"P", 0, home.Path("HALF.BMP")}}, &end_page);
    for (int v : end_page) EXPECT_EQ(v, 0);
    int ink = 0, right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.Get(x, y)) ++ink, right = std::max(right, x), bottom = std::max(bottom, y);
    EXPECT_EQ(ink, (w / 2) * h);
    EXPECT_EQ(right, 400 * dpi / 400 + w / 2 - 1);
    EXPECT_EQ(bottom, 400 * dpi / 400 + h - 1);
  }
}

// Every kind turned by 90 degrees (a field 2 inches down, bars 23 columns wide) reads back.
TEST_F(DotFieldsJob, TurnedBarcodesOfEveryKindReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  std::string form = kPage;
  std::vector<printjob::FieldValue> values;
  int n = 0;
  for (const KindRow& r : kKinds) {
    ++n;
    char line[256];
    snprintf(line, sizeof line,
             "Field %d B%d %d 20 1 1 1 1 1200 1 %d 400 53 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
             "\"1\" 0 0 2 0 0 0 0\r\n",
             n, n, r.kind, 100 + 300 * n);
    form += line;
    values.push_back({"B" + std::to_string(n), 0, r.data});
  }
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const int dpi = kind == "PR201" ? 160 : 180;
    std::vector<int> end_page;
    const pdl::Page page = Print(kind, "turned" + kind, form, values, &end_page);
    for (int v : end_page) EXPECT_EQ(v, 0);
    std::vector<std::string> files;
    std::vector<int> kinds;
    for (int i = 1; i <= n; ++i) {
      const int bx = (100 + 300 * i) * dpi / 400, by = 400 * dpi / 400;
      // Turned back to lie across, in quiet zones wider than 10 modules, for the reader.
      const int length = std::min(page.height() - by, 4 * dpi);
      pdl::Page across(length + 240, 23 + 80);
      for (int y = 0; y < length; ++y)
        for (int x = 0; x < 23; ++x)
          if (page.Get(bx + x, by + y)) across.Set(y + 120, x + 40);
      const std::string name = "turned" + kind + std::to_string(i) + ".pbm";
      home.WriteFile(name, across.Pbm());
      files.push_back(home.Path(name));
      kinds.push_back(kKinds[i - 1].kind);
    }
    const std::vector<std::string> read = dotbars::ReadBarcodes(files, kinds);
    for (int i = 0; i < n; ++i) EXPECT_EQ(read[i], kKinds[i].read) << "kind " << kKinds[i].kind;
  }
}

// A PC-PR201 picture of 40 pin rows takes two bands and no more: after its second bit image
// the head does not feed on to an empty third.
TEST_F(DotFieldsJob, Pr201PictureBandsByPinRows) {
  home.WriteFile("HALF.BMP", HalfBlackBmp());
  const std::string form =
      std::string(kPage) +
      "Field 1 P 0 60 1 1 1 1 800 0 400 400 100 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
      "0 0 0 0\r\n";
  std::vector<int> end_page;
  const pdl::Page page = Print("PR201", "pins", form, {{"P", 0, home.Path("HALF.BMP")}}, &end_page);
  int rows = 0;
  for (int y = 0; y < page.height(); ++y) {
    int n = 0;
    for (int x = 0; x < page.width(); ++x) n += page.Get(x, y);
    rows += n > 0;
  }
  EXPECT_EQ(rows, 40);
  const std::string bytes = paxtest::ReadAll(home.Path("pins.prn"));
  size_t images = 0, last = 0;
  for (size_t at = bytes.find("\x1bJ0"); at != std::string::npos; at = bytes.find("\x1bJ0", at + 1))
    ++images, last = at;
  EXPECT_EQ(images, 2u);
  EXPECT_EQ(bytes.find("\x1bT", last), std::string::npos);
}

// A picture band is as wide as the picture: a box of 100 dots (250/400 inch at 160 dpi, 222
// at 180) is ESC 'J' 0100 (PC-PR201) or ESC '*' 39 100 0 (ESC/P) and 300 bytes, the next
// command right after them, and its ink ends at the picture's middle (its left half black).
TEST_F(DotFieldsJob, PictureBandOfThePicturesOwnWidth) {
  home.WriteFile("HALF.BMP", HalfBlackBmp());
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const bool pr201 = kind == "PR201";
    const int dpi = pr201 ? 160 : 180;
    const std::string form = std::string(kPage) + "Field 1 P 0 60 1 1 1 1 " +
                             (pr201 ? "650" : "622") +
                             " 0 400 400 53 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
                             "0 0 0 0\r\n";
    std::vector<int> end_page;
    const pdl::Page page =
        Print(kind, "band" + kind, form, {{"P", 0, home.Path("HALF.BMP")}}, &end_page);
    for (int v : end_page) EXPECT_EQ(v, 0);
    const std::string bytes = paxtest::ReadAll(home.Path("band" + kind + ".prn"));
    const std::string start =
        pr201 ? std::string("\x1bJ0100") : std::string("\x1b*\x27\x64\x00", 5);
    const size_t at = bytes.find(start);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(start, at + 1), std::string::npos) << "one band";
    const size_t after = at + start.size() + 300;
    ASSERT_LT(after, bytes.size());
    const unsigned char next = static_cast<unsigned char>(bytes[after]);
    EXPECT_TRUE(next == 0x1B || next == 0x1C || next == '\r') << static_cast<int>(next);
    int right = -1;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.Get(x, y)) right = std::max(right, x);
    EXPECT_EQ(right, 400 * dpi / 400 + 49);
  }
}

// A repeated picture field: each occurrence prints the picture its own data names, at its own
// place (three across, 600/400 inch apart; the middle one names no picture that decodes).
TEST_F(DotFieldsJob, RepeatedPictureFieldPrintsEachOccurrence) {
  home.WriteFile("HALF.BMP", HalfBlackBmp());
  home.WriteFile("JUNK.BMP", "BM this is no picture");
  const std::string form =
      std::string(kPage) +
      "Field 1 P 0 60 1 1 1 1 800 0 400 400 53 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
      "0 2 0 600\r\n";
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const int dpi = kind == "PR201" ? 160 : 180;
    std::vector<int> end_page;
    const pdl::Page page = Print(kind, "rep" + kind, form,
                                 {{"P", 1, home.Path("HALF.BMP")},
                                  {"P", 2, home.Path("JUNK.BMP")},
                                  {"P", 3, home.Path("HALF.BMP")}},
                                 &end_page);
    auto ink = [&](int x400) {
      int n = 0;
      for (int y = 0; y < page.height(); ++y)
        for (int x = x400 * dpi / 400; x < (x400 + 600) * dpi / 400; ++x) n += page.Get(x, y);
      return n;
    };
    EXPECT_GT(ink(400), 0);
    EXPECT_EQ(ink(1000), 0);
    EXPECT_EQ(ink(1600), ink(400));
  }
}

// A test print: a picture field prints the built-in sample, a form's Bitmap object its own
// picture (ink in the left half of its box only).
TEST_F(DotFieldsJob, TestPrintSamplePicture) {
  home.WriteFile("HALF.BMP", HalfBlackBmp());
  const std::string form =
      std::string(kPage) +
      "Field 1 P 0 60 1 1 1 1 800 0 400 400 107 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
      "0 0 0 0\r\n"
      "Bitmap 400 1000 400 107 \"HALF.BMP\" \"1\" 0 0\r\n";
  home.WriteFile("TP.FRM", form);
  printjob::JobSpec spec;
  spec.home = home.Path("job-tp");
  spec.kind = "ESCP";
  spec.output = home.Path("tp.prn");
  spec.moreIni = "[DotPrinter]\nBitmapPrint=1\n";
  printjob::Page page;
  page.form = home.Path("TP.FRM");
  page.before = {"/{TEST}/"};
  page.values = {{"P", 0, home.Path("HALF.BMP")}};
  spec.pages.push_back(page);
  printjob::RunJob(spec);
  const pdl::Decoded d = pdl::DecodeEscp(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_GE(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  auto ink = [&](int x400, int y400) {
    int n = 0;
    for (int y = y400 * 180 / 400; y < (y400 + 107) * 180 / 400; ++y)
      for (int x = x400 * 180 / 400; x < (x400 + 200) * 180 / 400; ++x) n += p.Get(x, y);
    return n;
  };
  // Only the sample inks the right half of a box.
  EXPECT_GT(ink(600, 400), 0);
  EXPECT_EQ(ink(400, 1000), 90 * 48);
  EXPECT_EQ(ink(610, 1000), 0);
}

// A metafile picture field is drawn at its box's size in the printer's dots: an EMF whose left
// half is a black rectangle prints the box's left half. A drawing has no size of its own but
// the box it is drawn at, so a field of its own size (ZenFont 1) prints the same.
TEST_F(DotFieldsJob, MetafilePictureDrawnAtItsBox) {
  const mftest::Bytes emf = mftest::Emf(400, 200).Stock(4).Rect(0, 0, 200, 200).Build();
  home.WriteFile("HALF.EMF", std::string(emf.begin(), emf.end()));
  for (const std::string zen : {"0", "1"})
    for (const std::string kind : {"PR201", "ESCP"}) {
      SCOPED_TRACE(kind + " ZenFont " + zen);
      const std::string form =
          std::string(kPage) + "Field 1 P " + zen +
          " 60 1 1 1 1 800 0 400 400 107 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
          "0 0 0 0\r\n";
      const int dpi = kind == "PR201" ? 160 : 180;
      std::vector<int> end_page;
      const pdl::Page page =
          Print(kind, "emf" + kind + zen, form, {{"P", 0, home.Path("HALF.EMF")}}, &end_page);
      for (int v : end_page) EXPECT_EQ(v, 0);
      const int left = 400 * dpi / 400, w = 400 * dpi / 400, rows = kind == "PR201" ? 43 : 48;
      int inside = 0, right = 0;
      for (int y = 0; y < page.height(); ++y) {
        for (int x = left; x < left + w / 2 - 1; ++x) inside += page.Get(x, y);
        for (int x = left + w / 2 + 2; x < page.width(); ++x) right += page.Get(x, y);
      }
      EXPECT_NEAR(inside, (w / 2 - 1) * rows, rows * 2);
      EXPECT_EQ(right, 0);
    }
}

}  // namespace
}  // namespace dotfieldsjob

namespace dotfieldsjob {
namespace {

// A barcode below a double-height text stands at its own rows, every band of it: the paper
// the double height took is made up once, at the first move after the text.
TEST_F(DotFieldsJob, BarcodeBelowADoubleHeightText) {
  const std::string form = std::string(kPage) +
                           "Field 1 T 0 10 2 1 1 1 1200 0 400 400 108 0 0 0 0 0 0 0 0 0 0 0 \"\" "
                           "\"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n" +
                           BarcodeLine(2, 11, 6, 800, 200);
  for (const std::string kind : {"ESCP", "PR201"}) {
    SCOPED_TRACE(kind);
    std::vector<int> end_page;
    const pdl::Page page = Print(kind, "tall" + kind, form, {{"T", 0, "A"}, {"B2", 0, "12"}},
                                 &end_page);
    const int down = kind == "PR201" ? 160 : 180;  // pin rows an inch
    int top = -1, bottom = -1;
    for (int y = 700 * down / 400; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.Get(x, y)) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    // 200/400 inch of bars: 90 pin rows from the field's top.
    EXPECT_NEAR(top, 800 * down / 400, 2);
    EXPECT_NEAR(bottom - top + 1, 90, 3);
  }
}

}  // namespace
}  // namespace dotfieldsjob

namespace dotfieldsjob {
namespace {

// A form's picture that is no picture is left out without a status on every copy of the page,
// the second too, and the barcode beside it prints on both: the picture's pseudo-field keeps
// its "*Bmp" name from copy to copy (a picture field would answer -200).
TEST_F(DotFieldsJob, UnreadableFormPictureLeftOutOnEveryCopy) {
  home.WriteFile("BAD.BMP", "this is no picture at all, not even close to one");
  const std::string form = "Page 2 0 0 0 0 0 2 1 \"Dot\" \"\" 0 0 0\r\n"
                           "Bitmap 400 400 200 200 \"BAD.BMP\" \"1\"\r\n" +
                           BarcodeLine(1, 11, 10, 1200, 100);
  home.WriteFile("P.FRM", form);
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    printjob::JobSpec spec;
    spec.home = home.Path("job-" + kind);
    spec.kind = kind;
    spec.output = home.Path(kind + ".prn");
    spec.moreIni = "[DotPrinter]\nBitmapPrint=1\n";
    printjob::Page page;
    page.form = home.Path("P.FRM");
    page.values = {{"B1", 0, "AB"}};
    spec.pages.push_back(page);
    const printjob::JobResult res = printjob::RunJob(spec);
    ASSERT_EQ(res.endPage.size(), 1u);
    EXPECT_EQ(res.endPage[0], 0);
    const pdl::Decoded d = Decode(kind, paxtest::ReadAll(spec.output));
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 2u);
    EXPECT_EQ(d.pages[0].Pbm(), d.pages[1].Pbm());
  }
}

}  // namespace
}  // namespace dotfieldsjob

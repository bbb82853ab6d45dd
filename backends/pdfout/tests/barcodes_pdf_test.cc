// Barcodes and QR codes on PDF pages printed through the print API, read back by independent
// tools: zbarimg decodes every barcode field type (NW-7, Code 39 with and without check,
// JAN-13, JAN-8, ITF, Code 128) from a pdftoppm render, as vector bars and as bitmaps, at
// 400 dots per inch and at another barcode resolution; the postal customer barcode, which
// zbar cannot read, is compared bar by bar with zint's dump; QR codes decode to the joined
// data of their fields. Failed barcodes give the statuses every barcode gives.
#include <sstream>
#include <string>
#include <vector>

#include "pdfout_fixture.h"
#include "pictures_items.h"

namespace pdfouttest {
namespace {

struct BarCase {
  int type;
  const char* data;
  const char* decoded;  // zbarimg's "TYPE:text"
};

const BarCase kBars[] = {
    {10, "a1234a", "Codabar:A1234A"},
    {11, "PAX123", "CODE-39:PAX123"},
    {12, "PAX123", "CODE-39:PAX123V"},  // the check character added
    {13, "4901234567894", "EAN-13:4901234567894"},
    {14, "96385074", "EAN-8:96385074"},
    {15, "12345678", "I2/5:12345678"},
    {16, "Pax-128", "CODE-128:Pax-128"},
};

constexpr int kPostalY = 300 + 7 * 550;
const char* kPostalData = "1060033-1-2-3";

class BarcodesTest : public PdfOutTest {
 protected:
  std::string BarcodeForm() {
    std::vector<std::string> lines = {kA4};
    int n = 1;
    for (const BarCase& c : kBars) {
      FieldLine f;
      f.name = "bar" + std::to_string(c.type);
      f.type = c.type, f.style = 2, f.text = 1;
      f.x = 400, f.y = 300 + (n - 1) * 550, f.end = 2400, f.size = 400;
      lines.push_back(FieldItem(n++, f));
    }
    FieldLine p;
    p.name = "postal", p.type = 19, p.style = 2, p.x = 400, p.y = kPostalY, p.end = 2400,
    p.size = 100;
    lines.push_back(FieldItem(n, p));
    return Form("bars.frm", lines);
  }
  std::vector<printjob::FieldValue> Values() {
    std::vector<printjob::FieldValue> v;
    for (const BarCase& c : kBars) v.push_back(Value("bar" + std::to_string(c.type), c.data));
    v.push_back(Value("postal", kPostalData));
    return v;
  }
  std::string Zbar(const pdftest::Gray& g) {
    std::string pgm = SavePgm(g, home.Path("page.pgm"));
    return pdftest::Tool({"zbarimg", "-q", "-Si25.min-length=2", "-Scodabar.min-length=2",
                          "-Scode39.min-length=1", pgm})
        .out;
  }
};

// The postal barcode's element codes (as paxtest::ZintPostalCodes gives zint's) from a 400 dpi
// render: the ink's box gives the element width (133 elements, 6 element widths high), then
// each element is probed in its upper, middle and lower band.
std::vector<int> RenderedPostal(const pdftest::Gray& g, int x0, int y0, int x1, int y1) {
  int left = x1, right = -1, top = y1, bottom = -1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (g.at(x, y) >= 0 && g.at(x, y) < 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  std::vector<int> codes;
  if (right < left) return codes;
  const double e = (right - left + 1) / 133.0, eh = (bottom - top + 1) / 6.0;
  auto ink = [&](double x, double y) {
    return g.Darkest(static_cast<int>(x), static_cast<int>(y), 0) < 128;
  };
  for (int i = 0; i < 133; ++i) {
    double x = left + i * e + e / 2;
    bool up = ink(x, top + eh), mid = ink(x, top + 3 * eh), low = ink(x, top + 5 * eh);
    codes.push_back(!mid ? 4 : up && low ? 0 : up ? 1 : low ? 2 : 3);
  }
  return codes;
}

struct ModeCase {
  const char* name;
  const char* keys;
  bool images;  // bitmaps on the page
};

class BarcodeModes : public BarcodesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BarcodeModes, EveryTypeDecodes) {
  const ModeCase& c = GetParam();
  printjob::JobResult r = Run({PageOf(BarcodeForm(), Values())}, c.keys);
  ASSERT_TRUE(r.ok()) << c.name << " " << (r.endPage.empty() ? 0 : r.endPage[0]);
  EXPECT_TRUE(QpdfOk(r.file)) << c.name;
  // Raster barcodes are in-line images of the page's content, vector ones filled boxes.
  const std::string content = ContentOf(r.file, 1);
  EXPECT_EQ(content.find("BI\r\n") != std::string::npos, c.images) << c.name;
  EXPECT_EQ(content.find(" re\r\nf\r\n") != std::string::npos, !c.images) << c.name;
  pdftest::Gray g = pdftest::Render(r.file, 1, 200);
  ASSERT_GT(g.width, 0);
  std::string found = Zbar(g);
  for (const BarCase& b : kBars)
    EXPECT_NE(found.find(std::string(b.decoded) + "\n"), std::string::npos)
        << c.name << ": " << b.decoded << " in\n"
        << found;
  // Each barcode stays inside its field's area (x 400..2400, its own 400 dots).
  for (size_t i = 0; i < std::size(kBars); ++i) {
    const int y = 300 + static_cast<int>(i) * 550;
    EXPECT_GT(g.InkCount(400 / 2, y / 2, 2400 / 2, (y + 400) / 2), 1000) << c.name << " " << i;
    // ... and fills most of its length (the bars are sized to it, whatever the resolution).
    int right = 0;
    for (int x = 400 / 2; x <= 2400 / 2; ++x)
      if (g.InkCount(x, y / 2, x, (y + 200) / 2) > 0) right = x;
    EXPECT_GT(right, (400 + 2000 * 85 / 100) / 2) << c.name << " " << i;
    EXPECT_EQ(g.InkCount(400 / 2, (y + 420) / 2, 2400 / 2, (y + 530) / 2), 0) << c.name << " " << i;
  }
  pdftest::Gray fine = pdftest::Render(r.file, 1, 400);
  std::vector<int> want = paxtest::ZintPostalCodes(kPostalData);
  ASSERT_EQ(want.size(), 133u);
  EXPECT_EQ(RenderedPostal(fine, 380, kPostalY - 20, 2400, kPostalY + 300), want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BarcodeModes,
    ::testing::Values(ModeCase{"vector", "", false}, ModeCase{"bitmap", "InlineBarcode=True", true},
                      ModeCase{"vector_600", "BarcodeResol=600", false},
                      // The engine converts sizes to 300 itself: they must not be scaled twice.
                      ModeCase{"vector_300", "BarcodeResol=300", false},
                      ModeCase{"bitmap_600", "InlineBarcode=True\nBarcodeResol=600", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarcodesTest, FailuresGiveTheirStatus) {
  struct Case {
    const char* name;
    int type, end, size;
    const char* data;
    const char* keys;
    int status;
  };
  const Case cases[] = {
      // Too narrow an area for a module: status 3 of the generator.
      {"code128_too_narrow", 16, 440, 300, "ABCDEFGHIJKLMNOPQRST", "", -71},
      // The postal barcode once set no status and left a blank area.
      {"postal_outside_its_set", 19, 2400, 100, "1234567-1-2a", "", -70},
      {"postal_no_element_width", 19, 2400, 100, kPostalData, "BarcodeResol=20", -71},
  };
  for (const Case& c : cases) {
    FieldLine f, t;
    f.name = "bar", f.type = c.type, f.style = 2, f.x = 400, f.y = 400, f.end = c.end;
    f.size = c.size;
    t.name = "txt", t.x = 400, t.y = 3000, t.end = 2000;
    std::string form = Form("fail.frm", {kA4, FieldItem(1, f), FieldItem(2, t)});
    printjob::JobResult r = Run({PageOf(form, {Value("bar", c.data), Value("txt", "ABC")})}, c.keys);
    ASSERT_EQ(r.endPage.size(), 1u) << c.name;
    EXPECT_EQ(r.endPage[0], c.status) << c.name;
    ASSERT_FALSE(r.file.empty()) << c.name;
    EXPECT_TRUE(QpdfOk(r.file)) << c.name;
    pdftest::Gray g = pdftest::Render(r.file, 1, 100);
    EXPECT_EQ(g.InkCount(0, 0, g.width - 1, 2800 / 4), 0) << c.name;  // nothing drawn
  }
}

TEST_F(BarcodesTest, QrCodesDecodeToTheJoinedFieldData) {
  FieldLine a, b;
  a.name = "qa", a.x = 400, a.y = 3600, a.end = 2000;
  b.name = "qb", b.x = 400, b.y = 3800, b.end = 2000;
  std::string form =
      Form("qr.frm", {kA4, QrItem(800, 800, 1200, "1,2"), QrItem(2200, 800, 800, "2"),
                      FieldItem(1, a), FieldItem(2, b)});
  printjob::JobResult r = Run({PageOf(form, {Value("qa", "PAX-QR-1"), Value("qb", "SECOND")}),
                              PageOf(form, {Value("qa", "PAGE2"), Value("qb", "")})});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(QpdfOk(r.file));
  std::vector<ImageRow> rows = Images(r.file);
  ASSERT_EQ(rows.size(), 3u);  // the second page's second code has no data
  EXPECT_EQ(rows[0].type, "stencil");
  pdftest::Gray g = pdftest::Render(r.file, 1, 150);
  std::string found = Zbar(g);
  EXPECT_NE(found.find("QR-Code:PAX-QR-1,SECOND\n"), std::string::npos) << found;
  EXPECT_NE(found.find("QR-Code:SECOND\n"), std::string::npos) << found;
  // Each symbol fills its square.
  EXPECT_GT(g.InkCount(800 * 150 / 400, 800 * 150 / 400, 2000 * 150 / 400, 2000 * 150 / 400), 5000);
  EXPECT_EQ(g.InkCount(0, 0, g.width - 1, 700 * 150 / 400), 0);
  pdftest::Gray g2 = pdftest::Render(r.file, 2, 150);
  found = Zbar(g2);
  EXPECT_NE(found.find("QR-Code:PAGE2\n"), std::string::npos) << found;
  EXPECT_EQ(found.find("SECOND"), std::string::npos) << found;
}

TEST_F(BarcodesTest, TurnedBarcodesDecodeAndTheirTextTurns) {
  FieldLine f;
  f.name = "bar", f.type = 11, f.style = 2, f.text = 1, f.direction = 1;
  f.x = 800, f.y = 400, f.end = 2400, f.size = 400;  // 2000 dots down the page, 400 across
  std::string form = Form("turned.frm", {kA4, FieldItem(1, f)});
  for (const char* keys : {"", "InlineBarcode=True"}) {
    printjob::JobResult r = Run({PageOf(form, {Value("bar", "TURN42")})}, keys);
    ASSERT_TRUE(r.ok()) << keys;
    EXPECT_TRUE(QpdfOk(r.file));
    pdftest::Gray g = pdftest::Render(r.file, 1, 200);
    EXPECT_NE(Zbar(g).find("CODE-39:TURN42\n"), std::string::npos) << keys;
    // The ink stays in the field's column.
    EXPECT_GT(g.InkCount(800 / 2, 400 / 2, 1200 / 2, 2400 / 2), 10000) << keys;
    EXPECT_EQ(g.InkCount(1240 / 2, 0, g.width - 1, g.height - 1), 0) << keys;
    EXPECT_EQ(g.InkCount(0, 0, 760 / 2, g.height - 1), 0) << keys;
    if (!*keys) {
      const std::string content = ContentOf(r.file, 1);
      EXPECT_NE(content.find("\n0 1 -1 0 "), std::string::npos) << content;
    }
  }
}

}  // namespace
}  // namespace pdfouttest

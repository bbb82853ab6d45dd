// A barcode field is turned by its Direction, at [Barcode] Angle (90 counter-clockwise, 270
// clockwise), the same way on the page printers, PostScript, gdiout and PDF (vector bars at
// 400 and 600 dpi, and bitmaps); its character Rotation turns no barcode. zbarimg reads each
// page back and tells which way the code runs. The PostScript kinds' bars (the postal
// barcode's too) keep the field's size, and VerticalPosition its end, whatever their
// Resolution and BarcodeResol.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kind_pages.h"
#include "testing/form_lines.h"

namespace {

// Code 39 over 2000 dots (down the page when turned), 400 across.
std::string BarForm(int direction, int rotation) {
  auto v = [](int i) { return std::to_string(i) + " "; };
  const int end = direction ? 2400 : 2800;
  std::string s = "Field 1 bc 11 10 1 1 1 1 " + v(end) + v(direction) + "800 400 400 " +
                  "0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 " + v(rotation) +
                  "2 0 0 0 0 \"\" 0 0";
  for (int i = 39; i <= 62; ++i) s += " 0";
  return std::string(paxtest::form::kA4Page) + "\n" + s + " 1\n";
}

// zbarimg's direction of the code's reading: UP unturned, LEFT read bottom to top, RIGHT read
// top to bottom; empty when nothing decodes to the data.
std::string Reading(const paxtest::TempHome& home, const std::string& name, const pdl::Page& page) {
  home.WriteFile(name + "-read.pbm", page.Pbm());
  paxtest::ToolResult r =
      paxtest::RunTool({"zbarimg", "-q", "--xml", home.Path(name + "-read.pbm")});
  if (r.out.find("TURN42") == std::string::npos) return "";
  const size_t at = r.out.find("orientation='");
  return at == std::string::npos ? "?" : r.out.substr(at + 13, r.out.find('\'', at + 13) - at - 13);
}

TEST(TurnedBarcodes, TurnAlikeOnEveryKind) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("gs");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const struct {
    const char* name;
    int direction, rotation, angle;
    const char* reading;
  } rows[] = {
      {"Angle90", 1, 0, 90, "LEFT"},
      {"Angle270", 1, 0, 270, "RIGHT"},
      {"RotationTurnsNoBarcode", 0, 90, 90, "UP"},
  };
  std::vector<kindpages::Kind> kinds;
  for (const kindpages::Kind& k : kindpages::Kinds()) {
    const std::string name = k.backend;
    // csvout draws no page; the KM708s print no vertical field at all.
    if (name != "csvout" && name.rfind("km708", 0) != 0) kinds.push_back(k);
  }
  kindpages::Kind bitmaps{"pdfout-bitmaps", "PDF", kindpages::Reader::kPdftoppm, nullptr, 400};
  bitmaps.pdf_keys = "InlineBarcode=True\n";
  kinds.push_back(bitmaps);
  // The vector bars at another barcode resolution, scaled back to the page's.
  kindpages::Kind r600{"pdfout-600", "PDF", kindpages::Reader::kPdftoppm, nullptr, 400};
  r600.pdf_keys = "BarcodeResol=600\n";
  kinds.push_back(r600);
  paxtest::TempHome home;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string form = std::string(r.name) + ".FRM";
    home.WriteIni(form, BarForm(r.direction, r.rotation));
    for (const kindpages::Kind& k : kinds) {
      SCOPED_TRACE(k.backend);
      const std::string name = std::string(k.backend) + "-" + r.name;
      // The dot printers' turned bands run the pattern down the page whatever the Angle.
      const bool dot = std::string(k.kind) == "ESCP" || std::string(k.kind) == "PR201";
      if (dot && r.direction != 0 && r.angle != 270) continue;
      printjob::Page page;
      page.form = home.Path(form);
      page.values = {{"bc", 0, "TURN42", false}};
      kindpages::Printed p = kindpages::PrintPage(
          home, k, name, page, "[Barcode]\nAngle=" + std::to_string(r.angle) + "\n");
      EXPECT_EQ(p.job.endPage, std::vector<int>{0});
      EXPECT_EQ(Reading(home, name, p.page), r.reading);
    }
  }
}

// The black dots' bounds on a page: left, top, right, bottom (exclusive); all 0 when blank.
struct Bounds {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Bounds InkBounds(const pdl::Page& p) {
  Bounds b{p.width(), p.height(), 0, 0};
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.Get(x, y)) {
        b.left = std::min(b.left, x), b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
      }
  return b.right == 0 ? Bounds{} : b;
}

// A JAN-13 from x 200 to 1200, 300 high at y 800, without its readable digits: at any
// Resolution and BarcodeResol the bars (vector or raster, PostScript and PDF) are scaled to
// the device once, and stay in the field's box.
TEST(TurnedBarcodes, BarsKeepTheFieldSizeAtEveryResolution) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("gs");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const struct {
    const char* name;
    int resolution, barcodeResol;
    bool image;  // BarcodeToImage: a raster in device dots, scaled by the engine alone
  } rows[] = {{"R600B400", 600, 400, false}, {"R600B600", 600, 600, false},
              {"R400B600", 400, 600, false}, {"R300B300", 300, 300, false},
              {"R600B300", 600, 300, false}, {"R600B400Image", 600, 400, true}};
  // Type 13, 13 digits, end 1200, horizontal, at (200, 800), Size 300, data style 2.
  std::string field =
      "Field 1 jan 13 13 1 1 1 1 1200 0 200 800 300 0 0 0 0 0 0 0 0 0 0 0 "
      "\"\" \"\" \"\" \"1\" -1 0 2 0 0 0 0 \"\" 0 0";
  for (int i = 39; i <= 62; ++i) field += " 0";
  paxtest::TempHome home;
  home.WriteIni("JAN.FRM", std::string(paxtest::form::kA4Page) + "\n" + field + " 0\n");
  for (kindpages::Kind k : kindpages::Kinds()) {
    const bool pdf = k.reader == kindpages::Reader::kPdftoppm;
    if (k.reader != kindpages::Reader::kGhostscript && !pdf) continue;
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(k.backend) + " " + r.name);
      std::string keys = "Resolution=" + std::to_string(r.resolution) +
                         "\nBarcodeResol=" + std::to_string(r.barcodeResol) + "\n" +
                         (r.image ? "BarcodeToImage=True\n" : "");
      // The models read them from their own sections; pdfout has BarcodeResol and
      // InlineBarcode of its own.
      std::string ini =
          "[PostScript]\n" + keys + "[ORVEX8000PS]\n" + keys + "[XEROX DP300]\n" + keys;
      const std::string pdf_keys = "BarcodeResol=" + std::to_string(r.barcodeResol) + "\n" +
                                   (r.image ? "InlineBarcode=True\n" : "");
      if (pdf) k.pdf_keys = pdf_keys.c_str();
      const std::string name = std::string(k.backend) + "-" + r.name;
      printjob::Page page;
      page.form = home.Path("JAN.FRM");
      page.values = {{"jan", 0, "490123456789", false}};
      kindpages::Printed p = kindpages::PrintPage(home, k, name, page, ini);
      EXPECT_EQ(p.job.endPage, std::vector<int>{0});
      const Bounds b = InkBounds(p.page);
      EXPECT_GE(b.left, 198);
      EXPECT_LE(b.right, 1202);
      EXPECT_GT(b.right - b.left, 800);
      EXPECT_NEAR(b.top, 800, 2);
      EXPECT_NEAR(b.bottom - b.top, 300, 3);
      home.WriteFile(name + "-read.pbm", p.page.Pbm());
      paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", home.Path(name + "-read.pbm")});
      EXPECT_NE(z.out.find("4901234567894"), std::string::npos) << z.out << z.err;
    }
  }
}

// The PostScript kinds at their Resolution and BarcodeResol pairs, the models reading them from
// their own sections.
struct ResolutionRow {
  const char* name;
  int resolution, barcodeResol;
  bool image;  // BarcodeToImage
};
constexpr ResolutionRow kPostScriptResolutions[] = {
    {"R400B400", 400, 400, false},     {"R600B400", 600, 400, false},
    {"R600B600", 600, 600, false},     {"R400B600", 400, 600, false},
    {"R300B300", 300, 300, false},     {"R600B300", 600, 300, false},
    {"R600B400Image", 600, 400, true}, {"R400B600Image", 400, 600, true}};

std::string PostScriptIni(const ResolutionRow& r, const std::string& more = "") {
  const std::string keys = "Resolution=" + std::to_string(r.resolution) +
                           "\nBarcodeResol=" + std::to_string(r.barcodeResol) + "\n" +
                           (r.image ? "BarcodeToImage=True\n" : "");
  return "[PostScript]\n" + keys + "[ORVEX8000PS]\n" + keys + "[XEROX DP300]\n" + keys + more;
}

// One barcode field (its form line, without the text flag) printed with `data` by each
// PostScript kind at each row of resolutions; `check` is handed the ink's bounds.
template <typename Check>
void OnEveryPostScriptResolution(const std::string& fieldLine, const char* data,
                                 const std::string& moreIni, Check check) {
  PAXTEST_REQUIRE_TOOL("gs");
  std::string field =
      fieldLine + " 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 2 0 0 0 0 \"\" 0 0";
  for (int i = 39; i <= 62; ++i) field += " 0";
  paxtest::TempHome home;
  home.WriteIni("BC.FRM", std::string(paxtest::form::kA4Page) + "\n" + field + " 0\n");
  for (const kindpages::Kind& k : kindpages::Kinds()) {
    if (k.reader != kindpages::Reader::kGhostscript) continue;
    for (const ResolutionRow& r : kPostScriptResolutions) {
      SCOPED_TRACE(std::string(k.backend) + " " + r.name);
      printjob::Page page;
      page.form = home.Path("BC.FRM");
      page.values = {{"bc", 0, data, false}};
      kindpages::Printed p = kindpages::PrintPage(home, k, std::string(k.backend) + "-" + r.name,
                                                  page, PostScriptIni(r, moreIni));
      EXPECT_EQ(p.job.endPage, std::vector<int>{0});
      check(InkBounds(p.page));
    }
  }
}

// A postal customer barcode of 10 points at (200, 800): 133 elements of 0.6 mm (79.8 mm, 1257
// dots at 400 dpi), the long bars 3.6 mm; the library rounds an element down to whole dots of
// the resolution it draws at, a few percent at most.
TEST(TurnedBarcodes, PostalBarcodeKeepsItsSizeAtEveryResolution) {
  OnEveryPostScriptResolution("Field 1 bc 19 20 1 1 1 1 1500 0 200 800 100", "10000131-2-3", "",
                              [](const Bounds& b) {
                                EXPECT_NEAR(b.left, 200, 3);
                                EXPECT_NEAR(b.top, 800, 3);
                                EXPECT_NEAR(b.right - b.left, 1257, 63);
                                EXPECT_NEAR(b.bottom - b.top, 57, 4);
                              });
}

// With [Barcode] VerticalPosition at Angle 90, a turned barcode whose bars fall short of the
// field moves down until it ends at the field's end, whatever the resolutions: a JAN-13 down
// the page from y 400 to 1400, at x 800, 300 across.
TEST(TurnedBarcodes, VerticalPositionEndsAtTheFieldEndAtEveryResolution) {
  OnEveryPostScriptResolution("Field 1 bc 13 13 1 1 1 1 1400 1 800 400 300", "490123456789",
                              "[Barcode]\nAngle=90\nVerticalPosition=1\n", [](const Bounds& b) {
                                EXPECT_GT(b.top, 400);
                                EXPECT_NEAR(b.bottom, 1400, 4);
                                EXPECT_GT(b.bottom - b.top, 800);
                              });
}

}  // namespace

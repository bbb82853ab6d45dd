// A barcode field is turned by its Direction, at [Barcode] Angle (90 counter-clockwise, 270
// clockwise), the same way on the page printers, PostScript, gdiout and PDF (vector bars at
// 400 and 600 dpi, and bitmaps); its character Rotation turns no barcode. zbarimg reads each
// page back and tells which way the code runs.
#include <gtest/gtest.h>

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
  paxtest::ToolResult r = paxtest::RunTool({"zbarimg", "-q", "--xml", home.Path(name + "-read.pbm")});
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

}  // namespace

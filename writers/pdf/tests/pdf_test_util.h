// Shared pieces of the PDF writer tests: a fixture that gives every test a fresh settings
// folder, fresh writer state and deterministic dates; a page helper that writes a page in
// the order the page loop does; and readers for what the poppler and qpdf tools say.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdfwriter/pdf_writer.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace pdftest {

class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes QZREPORT.INI with a [PDF] section holding extra (lines "Key=Value\n"), the output
  // Directory always set to out().
  void WriteSettings(const std::string& pdfKeys, const std::string& moreSections = "");
  // Opens a document (reading the settings as the first page does).
  bool Open();
  std::string out() const { return home.Path("out"); }
  std::vector<std::string> OutputFiles() const;  // every file left in out()

  paxtest::TempHome home;
};

struct PageSpec {
  pdf::PdfPaper paper{0, 0, 0, 0};  // postcard by default: small renders
  std::vector<int> fills;           // fill kinds the page's boxes use (for patterns)
  bool vertical[8] = {};            // vertical fonts needed
  bool latin[4] = {};               // half-width fonts needed
  int barcodeText = 0;
  std::vector<int> gaijiCodes;  // External mode: codes in drawing order
  int gaijiWidth = 0, gaijiHeight = 0;
};

// One page as the page loop writes it: patterns, fonts, user-defined characters, page
// object, resources, content stream with the drawing of draw(). Returns false on failure.
bool WritePage(const PageSpec& spec, const std::function<bool()>& draw);

std::string Slurp(const std::string& path);
paxtest::ToolResult Tool(const std::vector<std::string>& argv);
// pdftotext of one page (UTF-8, layout kept), "" on failure.
std::string PageText(const std::string& pdf, int page = 1);

struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    return pixels[static_cast<size_t>(y) * width + x];
  }
  // Darkest pixel of the box around (x, y) with radius r.
  int Darkest(int x, int y, int r) const;
  int InkCount(int x1, int y1, int x2, int y2, int below = 128) const;
};

// Renders one page with pdftoppm at dpi into a gray image; engine dot d is pixel d*dpi/400.
Gray Render(const std::string& pdf, int page, int dpi);
// Every page, in one pdftoppm run (its start, fonts included, costs more than a small page).
std::vector<Gray> RenderAll(const std::string& pdf, int dpi);

}  // namespace pdftest

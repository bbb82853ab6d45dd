// The PDF back-end's test forms printed through the print API twice: to PostScript through
// libxeroxout.so (spool method 2 into a file that a print manager names, with its page index:
// in page spool mode every page is a spool document of its own within the file) and to PDF through
// libpdfout.so. The PostScript is rendered by Ghostscript, the PDF by pdftoppm, both at
// 400 dpi, so one engine dot of 1/400 inch is one pixel of either render.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/temp_home.h"
#include "testing/tools.h"

namespace xeroxforms {

constexpr int kDpi = 400;
// Pages for zbarimg, whose time grows with the pixels (seconds for an A4 page at kDpi): a
// scanner's resolution, the barcodes' narrowest bars still about 10 pixels wide.
constexpr int kScanDpi = 200;

struct FieldValue {
  std::string field, text;  // UTF-8; converted to Shift-JIS when sent
  int repeat = 0;           // 0: KysOut, else KysOutn with this repetition
  bool sjis = false;        // text is Shift-JIS already (user-defined characters)
};
struct Page {
  std::string form;  // form file path; empty: the previous page's form stays (no KySetForm)
  std::vector<FieldValue> values;
};

// A page render: 8-bit grey, 0 black.
struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[static_cast<size_t>(y) * width + x];
  }
  int Darkest(int x, int y, int r) const;
  // Pixels darker than below in the rectangle (both corners included).
  int InkCount(int x1, int y1, int x2, int y2, int below = 128) const;
};

// The first and last inked column (row) of a band; -1 when the band is blank.
struct Ink {
  int first = -1, last = -1;
};
Ink InkAlongX(const Gray& g, int y1, int y2, int x1 = 0, int x2 = -1);
Ink InkAlongY(const Gray& g, int x1, int x2, int y1 = 0, int y2 = -1);

// Cells of size x size pixels whose share of ink differs by more than tolerance between a
// and b (both renders of one page size); texts of the mismatches, for the failure message.
std::vector<std::string> InkMismatches(const Gray& a, const Gray& b, int size, double tolerance);

// What a PostScript job left: the spool files in the order written.
struct PsJob {
  int init = 0, quit = 0;
  std::vector<int> calls;  // every KySetForm, field and KyEndPage answer
  // The spool documents' bytes (ticket and PostScript): the whole file of a job-spooled job,
  // or each page of a page-spooled one, cut at the offsets of the page index.
  std::vector<std::string> files;
  bool ok() const;
  // The PostScript of document i: from its first header on (the printer strips the ticket).
  std::string PostScript(size_t i = 0) const;
};

class FormsTest : public paxtest::HomeTest {
 protected:
  void SetUp() override;
  // Writes a form file (lines in UTF-8; Shift-JIS with CR LF on disk); returns its path.
  std::string Form(const std::string& name, const std::vector<std::string>& lines) const;
  // The job through libxeroxout.so; jobSpool false: [SpoolMode] Mode=0, a file per page.
  PsJob RunPs(const std::vector<Page>& pages, bool jobSpool, const std::string& ini = "");
  // The job through libpdfout.so; returns the PDF file ("" when none was left). Every call
  // is expected to answer 0, unless calls is given: then the answers go there.
  std::string RunPdf(const std::vector<Page>& pages, const std::string& pdfKeys = "",
                     std::vector<int>* calls = nullptr);
  // Renders page `page` of a PostScript text with gs, of a PDF with pdftoppm.
  Gray RenderPs(const std::string& ps, int page = 1, const std::string& name = "r.ps");
  Gray RenderPdf(const std::string& pdf, int page = 1);
  // The Ghostscript render as a PNG file (for zbarimg) at kScanDpi; returns its path.
  std::string RenderPsPng(const std::string& ps, int page, const std::string& name);
  // Ghostscript's exit code for the whole PostScript (nullpage device) and its messages.
  paxtest::ToolResult CheckPs(const std::string& ps, const std::string& name = "c.ps");
  // ps2pdf, then pdftotext of one page (0: all), without blanks and line ends.
  std::string BackToText(const std::string& ps, int page = 0);
  // Keeps a file for review when XEROX_KEEP names a folder.
  void Keep(const std::string& path, const std::string& suffix) const;

 private:
  const std::vector<Gray>& PsPages(const std::string& ps, const std::string& name);
  int job_ = 0;
  // Renders and conversions already made, by the text or file they were made of.
  std::map<std::string, std::vector<Gray>> ps_pages_, pdf_pages_;
  std::map<std::string, std::string> back_pdfs_;
};

}  // namespace xeroxforms

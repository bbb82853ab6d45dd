// Shared pieces of the back-end's tests: test forms written on the fly (UTF-8 in the source,
// Shift-JIS with CR LF on disk, as a designer saves them), a job through the print API into
// a PDF file, and what qpdf and poppler say about the file.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_test_util.h"
#include "testing/print_job.h"
#include "testing/form_lines.h"
#include "testing/temp_home.h"

namespace pdfouttest {

// The page line of an A4 portrait form with one page part.
inline const char* kA4 = paxtest::form::kA4Page;

// Dots of 1/400 inch to pixels of a render at kDpi.
constexpr int kDpi = 100;
constexpr int Px(int dots) { return dots * kDpi / 400; }

class PdfOutTest : public paxtest::HomeTest {
 protected:
  // Writes a form file (lines in UTF-8) and returns its path.
  std::string Form(const std::string& name, const std::vector<std::string>& lines) const;
  // One job: pages of (form, values) with extra [PDF] keys.
  printjob::JobResult Run(const std::vector<printjob::Page>& pages, const std::string& pdfKeys = "",
                         const std::string& moreIni = "");
  std::string jobHome() const { return home.Path("job"); }
};

// A field value in UTF-8 (converted here).
printjob::FieldValue Value(const std::string& field, const std::string& utf8, int repeat = 0);

bool QpdfOk(const std::string& pdf);
int PageCount(const std::string& pdf);
// pdftotext of one page without any blanks or line ends: the characters in reading order.
std::string TextOf(const std::string& pdf, int page = 1);
// pdffonts' table rows: name, type, encoding.
struct FontRow {
  std::string name, type, encoding;
};
std::vector<FontRow> Fonts(const std::string& pdf);
// The content stream objects of every page, as "qpdf --show-pages" lists them.
std::vector<std::vector<int>> PageContents(const std::string& pdf);

}  // namespace pdfouttest

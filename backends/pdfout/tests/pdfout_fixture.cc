// Test helpers of the back-end tests (see pdfout_fixture.h).
#include "pdfout_fixture.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/sjis.h"
#include "testing/form_lines.h"

namespace pdfouttest {

std::string PdfOutTest::Form(const std::string& name, const std::vector<std::string>& lines) const {
  home.WriteFile(name, paxtest::form::FormText(lines));
  return home.Path(name);
}

printjob::JobResult PdfOutTest::Run(const std::vector<printjob::Page>& pages,
                                   const std::string& pdfKeys, const std::string& moreIni) {
  printjob::JobSpec spec;
  spec.home = jobHome();
  spec.pdfKeys = pdfKeys;
  spec.moreIni = moreIni;
  spec.pages = pages;
  printjob::JobResult r = printjob::RunJob(spec);
  // The folder keeps the settings for the next job of the same test; the printapi session
  // reads PAXMERE_HOME afresh at every KyInit.
  return r;
}

printjob::FieldValue Value(const std::string& field, const std::string& utf8, int repeat) {
  return {plat::Utf8ToSjis(field), repeat, plat::Utf8ToSjis(utf8)};
}

bool QpdfOk(const std::string& pdf) {
  auto r = pdftest::Tool({"qpdf", "--check", pdf});
  return r.exit_code == 0 && r.out.find("No syntax or stream encoding errors") != std::string::npos;
}

int PageCount(const std::string& pdf) {
  auto r = pdftest::Tool({"pdfinfo", pdf});
  std::smatch m;
  if (r.exit_code == 0 && std::regex_search(r.out, m, std::regex("Pages:\\s+(\\d+)")))
    return std::stoi(m[1]);
  return -1;
}

std::string TextOf(const std::string& pdf, int page) {
  std::string all = pdftest::PageText(pdf, page), out;
  // pdftotext spreads characters laid out with a pitch; the order is what counts.
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\f') continue;
    if (static_cast<unsigned char>(c) == 0xE3 && i + 2 < all.size() &&
        static_cast<unsigned char>(all[i + 1]) == 0x80 &&
        static_cast<unsigned char>(all[i + 2]) == 0x80) {  // U+3000 ideographic space
      i += 2;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::vector<FontRow> Fonts(const std::string& pdf) {
  std::vector<FontRow> rows;
  auto r = pdftest::Tool({"pdffonts", pdf});
  if (r.exit_code != 0) return rows;
  std::istringstream in(r.out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (n++ < 2) continue;
    // Columns: name (may hold blanks), type (one or two words), encoding, emb sub uni, id.
    std::smatch m;
    if (std::regex_search(line, m,
                          std::regex("^(.*?)\\s+(Type 1|TrueType|CID TrueType|CID Type 0|Type "
                                     "0|Type 1C|Type 3)\\s+(\\S+)\\s+(yes|no)")))
      rows.push_back({m[1], m[2], m[3]});
  }
  return rows;
}

std::vector<std::vector<int>> PageContents(const std::string& pdf) {
  std::vector<std::vector<int>> pages;
  auto r = pdftest::Tool({"qpdf", "--show-pages", pdf});
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("page ", 0) == 0) {
      pages.emplace_back();
    } else if (line.find("content:") != std::string::npos) {
      continue;
    } else if (!pages.empty()) {
      std::smatch m;
      if (std::regex_search(line, m, std::regex("^\\s+(\\d+) 0 R\\s*$")))
        pages.back().push_back(std::stoi(m[1]));
    }
  }
  return pages;
}

}  // namespace pdfouttest

// Test helpers of the back-end tests (see pdfout_fixture.h).
#include "pdfout_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/sjis.h"
#include "testing/form_lines.h"

namespace pdfouttest {
namespace {

// The white space of the tools' columns: " \t\n\v\f\r".
bool Blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
// The end of the run of characters from `at` that `in_run` accepts.
template <class In>
size_t RunEnd(const std::string& s, size_t at, In in_run) {
  while (at < s.size() && in_run(s[at])) ++at;
  return at;
}

}  // namespace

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
  if (r.exit_code != 0) return -1;
  // "Pages:", white space, the number.
  for (size_t p = r.out.find("Pages:"); p != std::string::npos; p = r.out.find("Pages:", p + 1)) {
    const size_t number = RunEnd(r.out, p + 6, Blank);
    if (number > p + 6 && RunEnd(r.out, number, Digit) > number)
      return std::stoi(r.out.substr(number));
  }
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
    // The name ends at the first white space that a type, an encoding and "yes" or "no"
    // follow, each after white space.
    static const char* const kTypes[] = {"Type 1", "TrueType", "CID TrueType", "CID Type 0",
                                         "Type 0", "Type 1C",  "Type 3"};
    // The row when the name ends at `end`.
    auto row_at = [&line](size_t end, FontRow* row) {
      const size_t type = RunEnd(line, end, Blank);
      if (type == end) return false;
      for (const char* t : kTypes) {
        const std::string name(t);
        if (line.compare(type, name.size(), name) != 0) continue;
        const size_t encoding = RunEnd(line, type + name.size(), Blank);
        const size_t encoding_end = RunEnd(line, encoding, [](char c) { return !Blank(c); });
        const size_t emb = RunEnd(line, encoding_end, Blank);
        if (encoding == type + name.size() || encoding_end == encoding || emb == encoding_end)
          continue;
        if (line.compare(emb, 3, "yes") != 0 && line.compare(emb, 2, "no") != 0) continue;
        *row = {line.substr(0, end), name, line.substr(encoding, encoding_end - encoding)};
        return true;
      }
      return false;
    };
    FontRow row;
    for (size_t end = 0; end < line.size() && line[end] != '\r'; ++end)
      if (row_at(end, &row)) {
        rows.push_back(row);
        break;
      }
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
      // White space, the object number, " 0 R", nothing but white space after.
      const size_t number = RunEnd(line, 0, Blank), digits = RunEnd(line, number, Digit);
      if (number > 0 && digits > number && line.compare(digits, 4, " 0 R") == 0 &&
          RunEnd(line, digits + 4, Blank) == line.size())
        pages.back().push_back(std::stoi(line.substr(number)));
    }
  }
  return pages;
}

}  // namespace pdfouttest

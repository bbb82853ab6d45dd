// What the back-ends' print-API tests share: the forms they print by name ("invoice" is a
// sample form, samples/forms with its data in samples/data; "testing/all_items" a feature-test
// form, testing/forms with its data beside it), and the word boxes of pdftotext -bbox that the
// decoded character cells are held against.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace paxtest {

// The form's path without ".frm".
inline std::string FormPath(const std::string& form) {
  if (form.rfind("testing/", 0) == 0) return SourcePath("testing/forms/" + form.substr(8));
  return SourcePath("samples/forms/" + form);
}

// The folder the form is in (where the pictures it names are found).
inline std::string FormFolder(const std::string& form) {
  const std::string path = FormPath(form);
  return path.substr(0, path.rfind('/'));
}

// The pages of the form's data file.
inline std::vector<printjob::Page> FormPages(const std::string& form) {
  const std::string data = form.rfind("testing/", 0) == 0
                               ? SourcePath("testing/forms/" + form.substr(8) + ".txt")
                               : SourcePath("samples/data/" + form + ".txt");
  return printjob::ReadDataFile(data, FormPath(form) + ".frm");
}

struct WordBox {
  double x0, y0, x1, y1;
};

// The word boxes of page n (1-based) of a PDF, by pdftotext -bbox (its file in dir), in dots
// at dpi.
inline std::vector<WordBox> PdfWordBoxes(const std::string& pdf, int n, const std::string& dir,
                                         double dpi) {
  const std::string html = dir + "/words.html";
  RunTool({"pdftotext", "-bbox", "-f", std::to_string(n), "-l", std::to_string(n), pdf, html});
  const std::string text = ReadAll(html);
  std::vector<WordBox> boxes;
  const std::regex word(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re");
  const double k = dpi / 72.0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it)
    boxes.push_back({std::stod((*it)[1]) * k, std::stod((*it)[2]) * k, std::stod((*it)[3]) * k,
                     std::stod((*it)[4]) * k});
  return boxes;
}

}  // namespace paxtest

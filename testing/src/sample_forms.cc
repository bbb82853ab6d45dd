// The word boxes of pdftotext -bbox (testing/sample_forms.h).
#include "testing/sample_forms.h"

#include <regex>

namespace paxtest {

// Page n is passed as both first and last page, so the boxes belong to that page alone. An
// unreadable words.html gives an empty list; exit_code, when asked for, helps tell a failed run
// from a page without words.
std::vector<WordBox> PdfWordBoxes(const std::string& pdf, int n, const std::string& dir,
                                  double dpi, int* exit_code) {
  const std::string html = dir + "/words.html";
  const ToolResult r =
      RunTool({"pdftotext", "-bbox", "-f", std::to_string(n), "-l", std::to_string(n), pdf, html});
  if (exit_code) *exit_code = r.exit_code;
  const std::string text = ReadAll(html);
  std::vector<WordBox> boxes;
  const std::regex word(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re");
  // pdftotext measures in points, 72 to the inch: at 144 dpi k is 2, and an xMin of 36 becomes 72.
  const double k = dpi / 72.0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it)
    boxes.push_back({std::stod((*it)[1]) * k, std::stod((*it)[2]) * k, std::stod((*it)[3]) * k,
                     std::stod((*it)[4]) * k});
  return boxes;
}

}  // namespace paxtest

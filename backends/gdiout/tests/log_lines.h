// What gdiout's tests read back from the debug log.
#pragma once
#include <string>

namespace gdiouttest {

// The numbers of the log's "<n> page" lines (a line end, the digits, " page", CR), in order,
// each followed by a blank: the pages the printing dialogue's labels counted.
inline std::string PageLabels(const std::string& log) {
  std::string labels;
  for (size_t nl = log.find('\n'); nl != std::string::npos; nl = log.find('\n', nl + 1)) {
    size_t end = nl + 1;
    while (end < log.size() && log[end] >= '0' && log[end] <= '9') ++end;
    if (end > nl + 1 && log.compare(end, 6, " page\r") == 0)
      labels += log.substr(nl + 1, end - nl - 1) + " ";
  }
  return labels;
}

}  // namespace gdiouttest

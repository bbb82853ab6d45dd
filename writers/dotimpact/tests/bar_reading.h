// Reading the dot printers' barcodes back with zbarimg: the options each kind needs and one
// zbarimg run per group of kinds that share them.
#pragma once
#include <string>
#include <vector>

#include "testing/tools.h"

namespace dotbars {

// What zbarimg reads in each file (kinds[i] the form's barcode kind 10..18 of files[i]; "" when
// it found no symbol or more than one). zbarimg names UPC-A and UPC-E as EAN-13 and skips short
// ITF and NW-7 unless told.
inline std::vector<std::string> ReadBarcodes(const std::vector<std::string>& files,
                                             const std::vector<int>& kinds) {
  auto options = [](int kind) -> std::vector<std::string> {
    if (kind == 18) return {"-Sean13.disable", "-Supce.enable=1"};
    if (kind == 17) return {"-Supca.enable=1"};
    return {"-Si25.min-length=2", "-Scodabar.min-length=2", "-Scode39.min-length=1"};
  };
  std::vector<std::string> out(files.size());
  for (int group : {0, 17, 18}) {
    std::vector<std::string> some;
    std::vector<size_t> at;
    for (size_t i = 0; i < files.size(); ++i)
      if ((kinds[i] == 17 || kinds[i] == 18 ? kinds[i] : 0) == group)
        some.push_back(files[i]), at.push_back(i);
    if (some.empty()) continue;
    const auto read = paxtest::ZbarFiles(some, options(group));
    for (size_t i = 0; i < some.size() && i < read.size(); ++i)
      if (read[i].size() == 1) out[at[i]] = read[i][0].data;
  }
  return out;
}

}  // namespace dotbars

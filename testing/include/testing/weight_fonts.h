// Two font families of the tests' own, for choosing a face by its weight: "Paxmere Two
// Weights" holds a regular face (a copy of DejaVu Sans) and a medium one (a copy of DejaVu
// Serif), "Paxmere One Weight" a regular face only (DejaVu Sans). fontconfig is told, as it
// scans the copies, which family and weight each one is. While the object lives the process's
// fontconfig is one of its own: the system's fonts and these. pdffonts names the DejaVu face a
// text was drawn in.
#pragma once
#include <string>

typedef struct _FcConfig FcConfig;

namespace paxtest {

class WeightFonts {
 public:
  // The copies go into dir.
  explicit WeightFonts(const std::string& dir);
  ~WeightFonts();
  WeightFonts(const WeightFonts&) = delete;
  WeightFonts& operator=(const WeightFonts&) = delete;
  // False when the DejaVu fonts are not installed (nothing changed then).
  bool ok() const { return before_ != nullptr; }

 private:
  FcConfig* before_ = nullptr;
};

}  // namespace paxtest

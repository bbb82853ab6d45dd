/*
 * Gives fontconfig one family with a regular and a medium weight and one with a regular weight
 * alone, for as long as a WeightFonts object lives. The constructor copies DejaVu fonts into the
 * folder, renames them through scan rules and makes its own configuration the current one; the
 * destructor puts the former one back. If a copy or the loading fails, the current configuration
 * stays as it was.
 */
#include "testing/weight_fonts.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>

namespace paxtest {
namespace {

bool CopyFont(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

// The rule matches one file by its path, so two copies of the same font can get different
// families. The path goes into the XML unescaped and must hold no markup characters.
std::string ScanRule(const std::string& file, const char* family, const char* weight) {
  return "<match target=\"scan\"><test name=\"file\"><string>" + file +
         "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + family +
         "</string></edit><edit name=\"weight\" mode=\"assign\"><const>" + weight +
         "</const></edit></match>";
}

}  // namespace

WeightFonts::WeightFonts(const std::string& dir) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  const std::string regular = dir + "/weight-regular.ttf", medium = dir + "/weight-medium.ttf",
                    only = dir + "/weight-only.ttf";
  if (!CopyFont(dejavu + "DejaVuSans.ttf", regular) ||
      !CopyFont(dejavu + "DejaVuSerif.ttf", medium) || !CopyFont(dejavu + "DejaVuSans.ttf", only))
    return;
  const std::string conf =
      "<?xml version=\"1.0\"?><fontconfig>"
      "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include><dir>" + dir +
      "</dir><cachedir>" + dir + "/fc-cache</cachedir>" +
      ScanRule(regular, "Paxmere Two Weights", "regular") +
      ScanRule(medium, "Paxmere Two Weights", "medium") +
      ScanRule(only, "Paxmere One Weight", "regular") + "</fontconfig>";
  FcConfig* own = FcConfigCreate();
  if (!FcConfigParseAndLoadFromMemory(own, reinterpret_cast<const FcChar8*>(conf.c_str()),
                                      FcTrue) ||
      !FcConfigBuildFonts(own)) {
    FcConfigDestroy(own);
    return;
  }
  // Takes a reference to the current configuration, so that replacing it on the next line does not
  // free it.
  before_ = FcConfigReference(nullptr);
  FcConfigSetCurrent(own);
  FcConfigDestroy(own);  // the current configuration holds it
}

WeightFonts::~WeightFonts() {
  if (!before_) return;
  FcConfigSetCurrent(before_);
  // FcConfigSetCurrent took its own reference, so the one held since the constructor is given up.
  FcConfigDestroy(before_);
}

}  // namespace paxtest

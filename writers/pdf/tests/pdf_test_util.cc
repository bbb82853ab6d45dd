// Test helpers of the PDF writer tests (see pdf_test_util.h).
#include "pdf_test_util.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "writercommon/clock.h"

namespace pdftest {

void PdfTest::SetUp() {
  wc::SetDeterministic(true);
  pdf::PdfAbortDocument();
  pdf::Doc() = pdf::PdfDocumentState();
  pdf::PdfResetSettings();
  mkdir(out().c_str(), 0700);
  WriteSettings("");
}

void PdfTest::TearDown() {
  pdf::PdfAbortDocument();
  pdf::Doc() = pdf::PdfDocumentState();
  pdf::PdfResetSettings();
}

void PdfTest::WriteSettings(const std::string& pdfKeys, const std::string& moreSections) {
  home.WriteIni("QZREPORT.INI", "[PDF]\nDirectory=" + out() + "\n" + pdfKeys + moreSections);
}

bool PdfTest::Open() {
  pdf::PdfReadOpenSettings();
  if (!pdf::PdfOpenDocument()) return false;
  pdf::PdfReadPageSettings();
  return true;
}

std::vector<std::string> PdfTest::OutputFiles() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(out().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

bool WritePage(const PageSpec& spec, const std::function<bool()>& draw) {
  pdf::PdfDocumentState& d = pdf::Doc();
  d.page.paper = spec.paper;
  pdf::PdfClearPatternUse();
  int patterns = 0;
  for (int f : spec.fills) patterns += pdf::PdfUsePattern(f);
  bool patternsWritten = false;
  if (pdf::PdfPatternsPending()) {
    if (!pdf::PdfWritePatterns()) return false;
    patternsWritten = true;
  }
  if (!pdf::PdfWriteFieldFonts(spec.vertical) || !pdf::PdfWriteLatinFonts(spec.latin) ||
      !pdf::PdfWriteBarcodeFont(spec.barcodeText))
    return false;
  d.gaijiPage.clear();
  d.gaijiIndex = 0;
  for (int code : spec.gaijiCodes)
    if (!pdf::PdfCollectGaijiChar(code, spec.gaijiWidth, spec.gaijiHeight, 0, 0)) return false;
  pdf::PdfSetGeometry(spec.paper, 0, 0);
  if (!pdf::PdfWritePage(0, patternsWritten, patterns)) return false;
  if (!pdf::PdfBeginStream()) return false;
  if (!pdf::PdfPutText("0.18 0 0 0.18 0 0 cm\r\nq\r\n")) return false;
  if (!draw()) return false;
  if (!pdf::PdfPutText("Q\r\n")) return false;
  int object = 0;
  if (!pdf::PdfEndStream(&object)) return false;
  d.gaijiPage.clear();
  return true;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

paxtest::ToolResult Tool(const std::vector<std::string>& argv) { return paxtest::RunTool(argv); }

std::string PageText(const std::string& pdf, int page) {
  auto r = Tool({"pdftotext", "-enc", "UTF-8", "-layout", "-f", std::to_string(page), "-l",
                 std::to_string(page), pdf, "-"});
  return r.exit_code == 0 ? r.out : "";
}

int Gray::Darkest(int x, int y, int r) const {
  int best = 255;
  for (int yy = y - r; yy <= y + r; ++yy)
    for (int xx = x - r; xx <= x + r; ++xx) {
      int v = at(xx, yy);
      if (v >= 0 && v < best) best = v;
    }
  return best;
}

// Rows are read through a plain pointer, the rectangle cut to the page first (what lies off
// it has no ink): test code is built without optimisation, and with address checks under the
// sanitizers, where at() is a call per pixel of pages of millions.
int Gray::InkCount(int x1, int y1, int x2, int y2, int below) const {
  int n = 0;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, width - 1), y2 = std::min(y2, height - 1);
  for (int y = y1; y <= y2; ++y) {
    const unsigned char* row = pixels.data() + static_cast<size_t>(y) * width;
    for (int x = x1; x <= x2; ++x) n += row[x] < below;
  }
  return n;
}

namespace {

// P5 <w> <h> 255 <pixels>
// Only the header goes through a stream, and the pixels are copied once: a page is millions
// of bytes, and element-wise copies cost seconds in the unoptimised test code.
Gray ParsePgm(const std::string& data) {
  Gray g;
  std::istringstream in(data.substr(0, std::min<size_t>(data.size(), 64)));
  std::string magic;
  int maxv = 0;
  in >> magic >> g.width >> g.height >> maxv;
  in.get();
  if (!in || magic != "P5" || g.width <= 0 || g.height <= 0) return Gray();
  size_t off = static_cast<size_t>(in.tellg());
  size_t n = static_cast<size_t>(g.width) * g.height;
  if (data.size() < off + n) return Gray();
  g.pixels.resize(n);
  memcpy(g.pixels.data(), data.data() + off, n);
  return g;
}

// PDFTEST_KEEP=<folder> keeps a copy of every rendered file there for review.
void KeepCopy(const std::string& pdf, const std::string& suffix) {
  if (const char* keep = std::getenv("PDFTEST_KEEP")) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ofstream(std::string(keep) + "/" + name + "-" + suffix + ".pdf", std::ios::binary)
        << Slurp(pdf);
  }
}

}  // namespace

Gray Render(const std::string& pdf, int page, int dpi) {
  KeepCopy(pdf, std::to_string(page));
  std::string base = pdf + ".render";
  auto r = Tool({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                 std::to_string(page), "-singlefile", pdf, base});
  if (r.exit_code != 0) return Gray();
  std::string data = Slurp(base + ".pgm");
  std::remove((base + ".pgm").c_str());
  return ParsePgm(data);
}

std::vector<Gray> RenderAll(const std::string& pdf, int dpi) {
  KeepCopy(pdf, "all");
  std::vector<Gray> pages;
  std::string base = pdf + ".render";
  auto r = Tool({"pdftoppm", "-gray", "-r", std::to_string(dpi), pdf, base});
  if (r.exit_code != 0) return pages;
  // pdftoppm numbers the files base-N.pgm, N padded to the width of the last page's number.
  for (int page = 1;; ++page) {
    std::string data, file;
    for (int width = 1; width <= 6 && data.empty(); ++width) {
      std::string n = std::to_string(page);
      if (static_cast<int>(n.size()) < width) n.insert(0, width - n.size(), '0');
      file = base + "-" + n + ".pgm";
      data = Slurp(file);
    }
    if (data.empty()) break;
    std::remove(file.c_str());
    pages.push_back(ParsePgm(data));
  }
  return pages;
}

}  // namespace pdftest

// fontconfig keeps parts of its configuration parse unreachable for the life of the process
// (a leak of the library, not of the writer); LeakSanitizer reads this hook in ASan builds.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

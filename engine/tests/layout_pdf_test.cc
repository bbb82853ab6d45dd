// The report of a header, a detail Record continued into its link and onto the next page, and
// a total, through the print API (KySetSubForm, KySetRecord, KysOut) into PDF with the PDF
// back-end, rendered by pdftoppm: two pages, the Record frames and rules where the layout put
// them, and the seventh Record at the top of the linked SubForm; and a label sheet partly
// filled, printed at the job end, read back by pdftotext and pdftoppm.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "layout_fixture.h"
#include "printapi/printapi.h"
#include "testing/tools.h"

namespace layouttest {
namespace {

std::string LibDir() {
  char exe[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "";
  return dir.substr(0, dir.rfind('/')) + "/../lib/paxmere";
}

// A PGM/PBM of pdftoppm (-mono, P4) read back: black at (x, y)?
struct Bitmap {
  int w = 0, h = 0;
  std::string bits;
  bool Black(int x, int y) const {
    size_t row = (static_cast<size_t>(w) + 7) / 8;
    return x >= 0 && y >= 0 && x < w && y < h &&
           (static_cast<unsigned char>(bits[static_cast<size_t>(y) * row + x / 8]) &
            (0x80 >> (x % 8)));
  }
};

Bitmap ReadPbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Bitmap b;
  in >> magic >> b.w >> b.h;
  in.get();
  if (magic != "P4") return {};
  b.bits.resize((static_cast<size_t>(b.w) + 7) / 8 * static_cast<size_t>(b.h));
  in.read(b.bits.data(), static_cast<std::streamsize>(b.bits.size()));
  return b;
}

// The PDF the back-end wrote into dir; empty when none.
std::string WrittenPdf(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext == ".pdf" || ext == ".PDF") return e.path().string();
  }
  return "";
}

// Jobs of the PDF back-end into the folder out, read back by poppler's tools.
class LayoutPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("pdftotext");
    PAXTEST_REQUIRE_TOOL("pdftoppm");
    if (access((LibDir() + "/libpdfout.so").c_str(), F_OK) != 0)
      GTEST_SKIP() << "libpdfout.so is not built in this tree";
    out = home.Path("pdf");
    std::filesystem::create_directories(out);
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out + "\n");
  }
  paxtest::TempHome home;
  std::string out;
};

TEST_F(LayoutPdf, ReportThroughThePrintApi) {
  std::string f = PageLine();
  f += SubFormLine({"HEAD", 100, 100, 3000, 300});
  f += FieldLine("TITLE", 10, 200, 150);
  SubFormSpec body{"BODY", 100, 400, 1500, 700};
  body.link = "BODY2";
  f += SubFormLine(body);
  RecordSpec detail{"DETAIL", 0, 0, 1400, 100};
  detail.frame = 1;
  detail.sides = AllSides(1);
  f += RecordLine(detail);
  f += FieldLine("ITEM", 10, 150, 420);
  f += LineLine(800, 400, 800, 500);
  f += SubFormLine({"BODY2", 1600, 400, 3000, 700});
  f += SubFormLine({"TOTAL", 100, 800, 3000, 1000});
  f += FieldLine("SUM", 10, 200, 850);
  home.WriteIni("REPORT.FRM", f);

  int h = KyInit();
  ASSERT_GT(h, 0);
  int item = 0;
  std::vector<int> recs;
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(KySetForm(h, home.Path("REPORT.FRM").c_str(), 0), 0);
    EXPECT_EQ(KySetSubForm(h, "HEAD"), 0);
    EXPECT_EQ(KysOut(h, "TITLE", page == 0 ? "PAGE1" : "PAGE2"), 0);
    EXPECT_EQ(KySetSubForm(h, nullptr), 0);
    EXPECT_EQ(KySetSubForm(h, "BODY"), 0);
    while (item < 8) {
      int s = KySetRecord(h, "DETAIL", 0);
      recs.push_back(s);
      if (s != 0) break;
      ++item;
      KysOut(h, "ITEM", ("ITEM" + std::to_string(item)).c_str());
    }
    KySetRecord(h, nullptr, 0);
    KySetSubForm(h, "TOTAL");
    KysOut(h, "SUM", "TOTAL");
    EXPECT_EQ(KyEndPage(h), 0);
  }
  EXPECT_GE(KyQuit(h), 0);
  // Six Records fit page 1 (three and three), the seventh is refused there.
  EXPECT_EQ(recs, (std::vector<int>{0, 0, 0, 0, 0, 0, -133, 0, 0}));
  std::string pdf = WrittenPdf(out);
  ASSERT_FALSE(pdf.empty()) << "no PDF written";
  std::string prefix = home.Path("page");
  paxtest::ToolResult r = paxtest::RunTool({"pdftoppm", "-r", "100", "-mono", pdf, prefix});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Bitmap p1 = ReadPbm(prefix + "-1.pbm"), p2 = ReadPbm(prefix + "-2.pbm");
  ASSERT_GT(p1.w, 0);
  ASSERT_GT(p2.w, 0);
  EXPECT_NE(access((prefix + "-3.pbm").c_str(), F_OK), 0) << "two pages only";
  // 100 dpi: a quarter of a form dot. The frames' top rules of the three Records of BODY and
  // of BODY2 (y 400, 500, 600), and the column rule of each Record at x 800 / 2300.
  auto rule_at = [](const Bitmap& b, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      if (b.Black(x / 4, y / 4 + dy)) return true;
    return false;
  };
  for (int y : {400, 500, 600, 700}) {
    EXPECT_TRUE(rule_at(p1, 1000, y)) << "BODY rule at " << y;
    EXPECT_TRUE(rule_at(p1, 2500, y)) << "BODY2 rule at " << y;
  }
  EXPECT_TRUE(rule_at(p1, 800, 450));
  EXPECT_TRUE(rule_at(p1, 2300, 450));
  // Page 2: two Records, nothing in BODY2, no third frame.
  EXPECT_TRUE(rule_at(p2, 1000, 600));
  EXPECT_FALSE(rule_at(p2, 1000, 700));
  EXPECT_FALSE(rule_at(p2, 2500, 400));
}

// A sheet of 2 x 2 labels through the print API into PDF: three pages of data fill three labels,
// the job end prints the partly filled sheet on one page, read back by pdftotext and pdftoppm:
// each label's text at its copy's place, the rest of the area left bare (drop-rest flag set),
// the separator rules over the whole area.
TEST_F(LayoutPdf, LabelSheetEndedByTheJob) {
  // Labels of 1000 x 500 from (100, 100); separator 0x11: solid rules of width 1.
  std::string f = PageLine() + "RensyaInf 0 1000 500 100 100 1090 590 100 100 2100 1100 1 17\n";
  f += BoxLine(110, 110, 1080, 580);
  f += FieldLine("NAME", 10, 200, 200);
  home.WriteIni("LABEL.FRM", f);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("LABEL.FRM").c_str(), 0), 0);
  for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) {
    EXPECT_EQ(KysOut(h, "NAME", name), 0);
    EXPECT_EQ(KyEndPage(h), 0);
  }
  EXPECT_GE(KyQuit(h), 0);
  std::string pdf = WrittenPdf(out);
  ASSERT_FALSE(pdf.empty()) << "no PDF written";
  paxtest::ToolResult words = paxtest::RunTool({"pdftotext", "-bbox", pdf, "-"});
  ASSERT_EQ(words.exit_code, 0) << words.err;
  size_t pages = 0;
  for (size_t at = 0; (at = words.out.find("<page ", at)) != std::string::npos; ++at) ++pages;
  EXPECT_EQ(pages, 1u);
  // Each word's top left in form dots (1/400 inch; the PDF is in points of 1/72).
  auto place = [&](const std::string& word) {
    size_t at = words.out.find(">" + word + "<");
    if (at == std::string::npos) return std::pair<int, int>{-1, -1};
    size_t tag = words.out.rfind("<word", at);
    double x = atof(words.out.c_str() + words.out.find("xMin=\"", tag) + 6);
    double y = atof(words.out.c_str() + words.out.find("yMin=\"", tag) + 6);
    return std::pair<int, int>{static_cast<int>(x * 400 / 72 / 50 + 0.5),
                               static_cast<int>(y * 400 / 72 / 50 + 0.5)};
  };
  // In units of 50 dots: ALPHA at (200, 200), BRAVO one column right, CHARLIE one row down.
  EXPECT_EQ(place("ALPHA").first, 4);
  EXPECT_EQ(place("BRAVO").first, 24);
  EXPECT_EQ(place("CHARLIE").first, 4);
  EXPECT_EQ(place("BRAVO").second, place("ALPHA").second);
  EXPECT_EQ(place("CHARLIE").second - place("ALPHA").second, 10);
  std::string prefix = home.Path("page");
  paxtest::ToolResult r = paxtest::RunTool({"pdftoppm", "-r", "100", "-mono", pdf, prefix});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Bitmap p = ReadPbm(prefix + "-1.pbm");
  ASSERT_GT(p.w, 0);
  auto ink_near = [&](int x, int y) {  // form dots, 100 dpi: a quarter
    for (int d = -1; d <= 1; ++d)
      if (p.Black(x / 4 + d, y / 4) || p.Black(x / 4, y / 4 + d)) return true;
    return false;
  };
  // The boxes of the three labels, none at the fourth position.
  EXPECT_TRUE(ink_near(110, 300));
  EXPECT_TRUE(ink_near(1110, 300));
  EXPECT_TRUE(ink_near(110, 800));
  EXPECT_FALSE(ink_near(1110, 800));
  EXPECT_FALSE(ink_near(1600, 880));
  // The separators: one vertical rule at x 1100, one horizontal at y 600, over the whole area.
  EXPECT_TRUE(ink_near(1100, 850));
  EXPECT_TRUE(ink_near(1800, 600));
}

}  // namespace
}  // namespace layouttest

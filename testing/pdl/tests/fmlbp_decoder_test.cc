// The FM-LBP decoder against Ghostscript's fmlbp device at 400 dpi: its streams of three test
// PDFs decode with no byte left over and match Ghostscript's pbmraw pages inside the device's
// printable area (its page starts 80 dots right of and below the paper's corner); and the
// commands Ghostscript never writes (vectors, text, the form frame, patterns), as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// Where the device's printable area starts on the paper, in dots at 400 dpi.
constexpr int kDeviceOrigin = 80;

int Gs(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
  all.insert(all.end(), args.begin(), args.end());
  return paxtest::RunTool(all).exit_code;
}

class FmlbpGs : public paxtest::HomeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FmlbpGs, DecodesWholeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  std::string pdf = std::string(PDL_FIXTURES) + "/" + GetParam();
  if (pdf.size() > 3 && pdf.compare(pdf.size() - 3, 3, ".ps") == 0) {
    ASSERT_EQ(Gs({"-sDEVICE=pdfwrite", "-sOutputFile=" + home.Path("in.pdf"), pdf}), 0);
    pdf = home.Path("in.pdf");
  }
  ASSERT_EQ(Gs({"-sDEVICE=fmlbp", "-r400", "-sOutputFile=" + home.Path("out.fmlbp"), pdf}), 0);
  ASSERT_EQ(Gs({"-sDEVICE=pbmraw", "-r400", "-sOutputFile=" + home.Path("ref-%d.pbm"), pdf}), 0);
  const pdl::Decoded d = pdl::DecodeFmlbp(paxtest::ReadAll(home.Path("out.fmlbp")));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_FALSE(d.pages.empty());
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(
        pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")), &ref));
    const pdl::Page& ours = d.pages[n];
    EXPECT_EQ(ours.width(), ref.width());
    EXPECT_EQ(ours.height(), ref.height());
    ASSERT_GT(ref.Count(), 10000);
    EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1, kDeviceOrigin, kDeviceOrigin), ours.Count() / 200);
    EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1, -kDeviceOrigin, -kDeviceOrigin), ref.Count() / 200);
  }
  EXPECT_TRUE(std::string(GetParam()) != "gs/pages.pdf" || d.pages.size() == 2u);
}

INSTANTIATE_TEST_SUITE_P(Pdfs, FmlbpGs,
                         ::testing::Values("gs/pages.pdf", "gs/greys.pdf", "shapes.ps"),
                         [](const auto& info) {
                           std::string n = info.param;
                           n = n.substr(n.rfind('/') + 1);
                           return n.substr(0, n.find('.'));
                         });

const std::string kE = "\x1b", kF = "\x1c";

// An FS operand pair: each digit 0x20 + d, the first operand's last digit
// ORed with 0x60, the second's with 0x70.
std::string FsPair(const std::string& a, const std::string& b) {
  std::string s;
  for (size_t i = 0; i < a.size(); ++i) s += char((a[i] - '0') | (i + 1 == a.size() ? 0x60 : 0x20));
  for (size_t i = 0; i < b.size(); ++i) s += char((b[i] - '0') | (i + 1 == b.size() ? 0x70 : 0x20));
  return s;
}

TEST(FmlbpDecoder, RastersAtTheirPositions) {
  // A4 portrait; a 16 x 2 raster at (400, 800); 48 as both operands.
  EXPECT_EQ(FsPair("48", "48"), "\x24\x68\x24\x78");
  const std::string s = kE + "c" + kE + "Q4!J" + kE + "Q0!I" + kE + "Q0;4;0!F" + kE + "Q400!A" +
                        kF + "\"" + FsPair("400", "800") + kE + "Q4;16;0!a" +
                        std::string("\xff\x00\x00\x01", 4) + "\x0c";
  const pdl::Decoded d = pdl::DecodeFmlbp(s);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  EXPECT_EQ(p.width(), 3306);
  EXPECT_EQ(p.height(), 4678);
  EXPECT_TRUE(p.Get(400, 800));
  EXPECT_TRUE(p.Get(407, 800));
  EXPECT_FALSE(p.Get(408, 800));
  EXPECT_TRUE(p.Get(415, 801));
  EXPECT_EQ(p.Count(), 9);
  // Landscape B4 through the tray form.
  const pdl::Decoded b4 = pdl::DecodeFmlbp(kE + "Q1;4;1;1!@" + kE + "Q1;1;0!a\x80\x0c");
  ASSERT_TRUE(b4.ok()) << b4.error;
  EXPECT_GT(b4.pages[0].width(), b4.pages[0].height());
}

TEST(FmlbpDecoder, VectorsFillsAndTheFormFrame) {
  std::string pattern = kE + "Q40!p" + std::string(32, '\xff');
  const std::string s =
      kE + "c" + pattern + kE + "Q1;1!j" + kE + "Q3;0!s" + kE + "Q1;100;100;300;100!x" + kE +
      "Q0;1!j" + kE + "Q1;1!l" + kE + "Q1;0!s" + kE + "Q40!q" + kE + "Q0;1;500;500;520;510!z" +
      kE + "Q0!q" + kE + "Q1;1;600;600;700;700!z" + kE + "Q40!q" + kE +
      "Q0;1;1000;1000;50;0;90!|" + kE + "Q0;1;2000;2000;2000;2040;2040;2000!}" + kE +
      "Q2;1;1500;1500;40;0;360!{" + "\x0c";
  const pdl::Decoded d = pdl::DecodeFmlbp(s);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  // The form frame's 3-dot line comes out on the page that switched it on.
  EXPECT_TRUE(p.Get(200, 99) && p.Get(200, 100) && p.Get(200, 101));
  EXPECT_FALSE(p.Get(200, 102));
  // The solid pattern fills the whole rectangle; pattern 0 fills nothing, the outline stays.
  EXPECT_TRUE(p.Get(500, 500) && p.Get(520, 510));
  EXPECT_FALSE(p.Get(650, 650));
  EXPECT_TRUE(p.Get(650, 600));
  // The sector of 0 to 90 degrees is the upper right quarter (y down the page).
  EXPECT_TRUE(p.Get(1020, 980));
  EXPECT_FALSE(p.Get(980, 980));
  EXPECT_FALSE(p.Get(1020, 1020));
  EXPECT_TRUE(p.Get(2005, 2005));
  EXPECT_FALSE(p.Get(2035, 2035));
  EXPECT_TRUE(p.Get(1540, 1500));  // on the circle
  EXPECT_FALSE(p.Get(1500, 1500));
}

TEST(FmlbpDecoder, TextCellsAndDesignations) {
  // 10.5 pt (21 half-points) cells: one-byte 21 x 400 / 1440 = 5 dots wide, 11 high; a kanji
  // twice as wide; percentages 200 high, 100 wide.
  const std::string s = kE + "c" + kF + "&" + FsPair("21", "21") + kF + "(ap" + kE + "Q1 |" + kF +
                        "*p" + kE + "[0m" + kF + "'" + FsPair("200", "100") + kE + "[100;100 B" +
                        kF + "K" + "\r" + kE + "[800d" + kE + "[400`" + kE + "Q d" + kE + "(H" +
                        "AB" + kE + "$@" + "\x30\x21" + "\r" + "\x0c";
  const pdl::Decoded d = pdl::DecodeFmlbp(s);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  const std::vector<pdl::Cell>& cells = d.pages[0].cells;
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].code, "A");
  EXPECT_EQ(cells[0].x, 400);
  EXPECT_EQ(cells[0].y, 800);
  EXPECT_EQ(cells[0].width, 5);
  EXPECT_EQ(cells[0].height, 22);
  EXPECT_EQ(cells[1].x, 405);
  EXPECT_EQ(cells[2].code, "\x30\x21");
  EXPECT_EQ(cells[2].width, 10);
  EXPECT_EQ(cells[2].charset, 2);
}

TEST(FmlbpDecoder, UnknownOrShortCommandsAreErrors) {
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"unknown final byte", kE + "Q1;2!Z"},
      {"raster past the end", kE + "Q8;16;0!a\xff"},
      {"raster bytes not whole rows", kE + "Q3;16;0!a\xff\xff\xff"},
      {"second operand first", kF + "\"" + "\x24\x78\x24\x68"},
      {"unknown paper", kE + "Q2;2;0!F"},
      {"control byte as text", std::string("\x01")},
      {"a two-byte code outside the set", kE + "$@" + "\x30\x10"},
      {"a pattern short of its rows", kE + "Q31!p" + std::string(10, '\0')},
      {"a line to the far distance", kE + "Q1;0;0;2000000000;0!x"},
  };
  for (const auto& c : cases) {
    const pdl::Decoded d = pdl::DecodeFmlbp(c.stream);
    EXPECT_FALSE(d.ok()) << c.name;
  }
}

}  // namespace

// The dot printers' decoders against Ghostscript: its pr201 device (160 dpi) and its lq850
// device at 180 dpi (ESC/P, 24-pin images ESC '*' 39) on three test-page PDFs decode with no
// byte left over and match its pbmraw pages at the same resolution within 0.5 % of the dots
// each way (within a dot); and the commands Ghostscript never sends, as a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace dotdecoders {
namespace {

int Gs(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
  all.insert(all.end(), args.begin(), args.end());
  return paxtest::RunTool(all).exit_code;
}

struct Device {
  const char* name;
  std::vector<std::string> args;
  int dpi;
  pdl::Decoded (*decode)(const std::string&);
};

class DotPrinterGs : public paxtest::HomeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DotPrinterGs, DecodesWholeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  const std::string pdf = std::string(PDL_FIXTURES) + "/" + GetParam();
  const Device devices[] = {{"pr201", {"-sDEVICE=pr201"}, 160, pdl::DecodePr201},
                            {"lq850", {"-sDEVICE=lq850", "-r180"}, 180, pdl::DecodeEscp}};
  for (const Device& dev : devices) {
    SCOPED_TRACE(dev.name);
    std::vector<std::string> args = dev.args;
    args.push_back("-sOutputFile=" + home.Path("out.prn"));
    args.push_back(pdf);
    ASSERT_EQ(Gs(args), 0);
    const std::string dpi = std::to_string(dev.dpi);
    ASSERT_EQ(Gs({"-sDEVICE=pbmraw", "-r" + dpi, "-sOutputFile=" + home.Path("ref-%d.pbm"), pdf}),
              0);
    const pdl::Decoded d = dev.decode(paxtest::ReadAll(home.Path("out.prn")));
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_FALSE(d.pages.empty());
    for (size_t n = 0; n < d.pages.size(); ++n) {
      SCOPED_TRACE("page " + std::to_string(n + 1));
      pdl::Page ref;
      ASSERT_TRUE(pdl::ReadPbm(
          paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")), &ref));
      const pdl::Page& ours = d.pages[n];
      EXPECT_EQ(ours.width(), ref.width());
      EXPECT_EQ(ours.height(), ref.height());
      ASSERT_GT(ref.Count(), 1000);
      EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1), ours.Count() / 200);
      EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1), ref.Count() / 200);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pdfs, DotPrinterGs,
                         ::testing::Values("gs/pages.pdf", "gs/greys.pdf", "gs/black.pdf"),
                         [](const auto& info) {
                           std::string n = info.param;
                           n = n.substr(n.rfind('/') + 1);
                           return n.substr(0, n.find('.'));
                         });

// What the writers send that Ghostscript does not: positions, feeds both ways, the vertical
// format, text cells in kanji mode, and bytes the tables do not hold.
TEST(DotPrinterStreams, CommandsGhostscriptNeverSends) {
  // PC-PR201: three lines of 30/120 inch down (90 units, 120 dots at 160 dpi), a two-column
  // image at x 100; kanji mode and a JIS pair at double width.
  const std::string pr =
      std::string("\x1b" "a" "\x1b" "c1" "\x1d" "A\0@\0A\0\x1e", 13) + "\x1b" "T30\r\n\r\n\r\n" +
      "\x1b" "F0100" + std::string("\x1b" "J0002" "\x01\0\0" "\0\0\x80", 12) + "\r" +
      "\x1b" "K" "\x1b" "e12" "\x1b" "F0010" "\x30\x21" + "\x1b" "r" "\x1b" "T10\n" "\x1b" "f" "\r\x1b" "b";
  pdl::Decoded d = pdl::DecodePr201(pr);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  EXPECT_TRUE(p.Get(100, 120));       // 90 units = 120 dots; the low bit is the top pin
  EXPECT_TRUE(p.Get(101, 120 + 23));  // the last pin of the second column
  EXPECT_EQ(p.Count(), 2);
  ASSERT_EQ(p.cells.size(), 1u);
  EXPECT_EQ(p.cells[0].code, "\x30\x21");
  EXPECT_EQ(p.cells[0].x, 10);
  EXPECT_EQ(p.cells[0].width, 48);  // width doubled by ESC e 1 2
  // ESC/P: x = 33 x 3 + 1, y 45/180 inch, a one-column image with its top pin in the high bit.
  const std::string es = std::string("\x1b" "@" "\x1b" "3\x2d" "\r\n" "\x1b" "$\x21\0" "\x1b" "\\\x01\0", 15) +
                         std::string("\x1b*\x27\x01\0" "\x80\0\x01", 8) + "\x1b" "j\x2d" "\r\x1b\x19R";
  d = pdl::DecodeEscp(es);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_TRUE(d.pages[0].Get(100, 45));
  EXPECT_TRUE(d.pages[0].Get(100, 45 + 23));
  EXPECT_EQ(d.pages[0].Count(), 2);
  // Bytes no table holds stop the decoding where they stand.
  struct Bad {
    pdl::Decoded (*decode)(const std::string&);
    std::string stream;
    size_t offset;
  } bad[] = {{pdl::DecodePr201, "\x1b" "F01x0", 0}, {pdl::DecodePr201, "\r\x1b" "Z", 1},
             {pdl::DecodePr201, "\x1b" "J0005\x01", 0}, {pdl::DecodeEscp, "\r\x1b*\x26\x01\0", 1},
             {pdl::DecodeEscp, std::string("\x1b" "@\x07", 3), 2}};
  for (const Bad& b : bad) {
    const pdl::Decoded r = b.decode(b.stream);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.offset, b.offset);
  }
}

// Sheets end where the writers end them: PC-PR201 at FF or the cut-sheet eject ESC 'b', ESC/P
// at FF or the feeder's eject ESC EM 'R' (ESC EM with another byte picks a bin). Ten sheets are
// ten pages, each with its own ink; a stream cut before a sheet's eject fails at its end.
TEST(DotPrinterStreams, EachSheetIsAPage) {
  struct Case {
    const char* name;
    pdl::Decoded (*decode)(const std::string&);
    std::string before, between, after;  // before the first sheet, between sheets, at the end
    std::string mark;                    // a character cell at the top left
  } const cases[] = {
      // The cut-sheet feeder: FF before every sheet but the first, then EM CR; ESC 'b' last.
      {"Pr201CutSheets", pdl::DecodePr201, "\x1b" "a", "\r\x0c\x19\r", "\r\x1b" "b", "A"},
      {"Pr201FormFeeds", pdl::DecodePr201, "", "\r\x0c", "\r\x0c", "A"},
      {"EscpCutSheets", pdl::DecodeEscp, "\x1b\x19" "1", "\r\x1b\x19R", "\r\x1b\x19R", "A"},
      {"EscpFormFeeds", pdl::DecodeEscp, "", "\x0c", "\x0c", "A"},
  };
  for (const Case& c : cases) {
    std::string s = c.before;
    for (int n = 0; n < 10; ++n) s += (n ? c.between : "") + std::string(n + 1, 'A');
    const pdl::Decoded d = c.decode(s + c.after);
    ASSERT_TRUE(d.ok()) << c.name << ": " << d.error << " at " << d.offset;
    ASSERT_EQ(d.pages.size(), 10u) << c.name;
    for (size_t n = 0; n < 10; ++n) EXPECT_EQ(d.pages[n].cells.size(), n + 1) << c.name;
    const pdl::Decoded cut = c.decode(s);
    EXPECT_FALSE(cut.ok()) << c.name;
    EXPECT_EQ(cut.offset, s.size()) << c.name;
  }
}

}  // namespace
}  // namespace dotdecoders

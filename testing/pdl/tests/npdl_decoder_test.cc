// The NPDL decoder: what Ghostscript's npdl device writes at 400 and 240 dpi from test pages
// (fixtures/gs/pages.pdf, greys.pdf and twopages.pdf, and PDFs of the PostScript fixtures
// shapes.ps and pages.ps) decodes with no byte left over, its compressed rasters included, to
// exactly the dots of Ghostscript's own pbmraw pages rendered from the same origin; and the
// commands the device never writes, from their tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

class GsNpdl : public paxtest::HomeTest,
               public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(GsNpdl, DecodesWholeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  const auto& [fixture, dpi] = GetParam();
  const std::string fixtures = PDL_FIXTURES;
  std::string pdf = fixtures + "/gs/pages.pdf";
  const std::string stem = std::string(fixture).substr(std::string(fixture).rfind('/') + 1);
  const std::string gs[] = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
  if (std::string(fixture).rfind("gs/", 0) == 0) {
    pdf = fixtures + "/" + fixture + ".pdf";
  } else {
    pdf = home.Path(stem + ".pdf");
    ASSERT_EQ(paxtest::RunTool({gs[0], gs[1], gs[2], gs[3], gs[4], "-sDEVICE=pdfwrite",
                                "-sOutputFile=" + pdf, fixtures + "/" + fixture + ".ps"})
                  .exit_code,
              0);
  }
  const std::string r = "-r" + std::to_string(dpi);
  // To standard output: with a named file Ghostscript leaves bytes of its own behind.
  paxtest::ToolResult npdl = paxtest::RunTool(
      {gs[0], gs[1], gs[2], gs[3], gs[4], "-sDEVICE=npdl", r, "-sOutputFile=-", pdf});
  ASSERT_EQ(npdl.exit_code, 0) << npdl.err;
  // The device renders its page from the corner of its printable area, 0.31 inch right of and
  // 0.2 inch below the paper's on A4, and its halftone cells fall from there: the reference is
  // rendered from that corner too (margins in dots, fractions kept), so every dot compares.
  char margins[96];
  snprintf(margins, sizeof margins, "<< /Margins [%.2f %.2f] >> setpagedevice", -dpi * 0.31,
           -dpi * 0.2);
  ASSERT_EQ(paxtest::RunTool({gs[0], gs[1], gs[2], gs[3], gs[4], "-sDEVICE=pbmraw", r,
                              "-sOutputFile=" + home.Path("ref-%d.pbm"), "-c", margins, "-f", pdf})
                .exit_code,
            0);
  pdl::Decoded d = pdl::DecodeNpdl(npdl.out);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset << " of " << npdl.out.size();
  ASSERT_FALSE(d.pages.empty());
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")),
                             &ref));
    const pdl::Page& ours = d.pages[n];
    EXPECT_EQ(ours.width(), ref.width());
    EXPECT_EQ(ours.height(), ref.height());
    ASSERT_GT(ref.Count(), 1000);
    EXPECT_EQ(pdl::UnmatchedDots(ours, ref, 0), 0);
    EXPECT_EQ(pdl::UnmatchedDots(ref, ours, 0), 0);
  }
  // Every page counted: Ghostscript rendered no page more.
  EXPECT_FALSE(
      std::filesystem::exists(home.Path("ref-" + std::to_string(d.pages.size() + 1) + ".pbm")));
}

INSTANTIATE_TEST_SUITE_P(Pages, GsNpdl,
                         ::testing::Combine(::testing::Values("gs/pages", "gs/greys", "gs/twopages",
                                                              "shapes", "pages"),
                                            ::testing::Values(400, 240)),
                         [](const auto& info) {
                           std::string f = std::get<0>(info.param);
                           if (f.rfind("gs/", 0) == 0) f = f.substr(3) + "Pdf";
                           return f + "At" + std::to_string(std::get<1>(info.param));
                         });

// The commands of our own writer that the device never sends, each with what it must draw.
struct Stroke {
  const char* name;
  std::string stream;
  int x0, y0, x1, y1;  // a box that must hold ink (inclusive), in 400-dpi dots
};

class NpdlCommands : public ::testing::TestWithParam<Stroke> {};

TEST_P(NpdlCommands, DrawWhereTheyPoint) {
  const Stroke& s = GetParam();
  pdl::Decoded d = pdl::DecodeNpdl(s.stream + "\x0c");
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  long inside = 0;
  for (int y = s.y0; y <= s.y1; ++y)
    for (int x = s.x0; x <= s.x1; ++x) inside += p.Get(x, y);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(inside, p.Count()) << "ink outside the box";
}

const std::string kVec = "\x1cYIN;SU1,400,0;PD;";
// Pen up, out of vector mode.
const std::string kUp = "XX0;PU;\x1cZ";

INSTANTIATE_TEST_SUITE_P(
    Table, NpdlCommands,
    ::testing::Values(
        Stroke{"VectorLine", kVec + "LW3;MA100,200;PA100,200,500,200;" + kUp, 98, 198, 502, 202},
        Stroke{"FilledBox", kVec + "XX1;LT;PP1,1,1;SG100,0;MA100,100;RA300,200;" + kUp, 100,
               100, 300, 200},
        Stroke{"RoundCorner", kVec + "LW1;MA100,300;AT100,100,300,100,50;" + kUp, 99, 99, 301,
               301},
        Stroke{"RuledBox", std::string("\x1c" "04LS13\x1cl100,100,400,300,B."), 98, 98, 402, 302},
        Stroke{"FormPrintedOnThePage",
               std::string("\x1cu1.\x1c" "04LS11\x1cl50,60,250,60,L.\x1cU\r\x1cu2."), 49, 59,
               251, 61},
        Stroke{"TextCell",
               std::string("\x1c" "e100,200.\x1c" "07S2-0120\x1bK\x1cm1/1,1/1,L.") +
                   std::string("\x00" "A", 2),
               100,
               134, 132, 199},
        Stroke{"Raster", std::string("\x1c\"O.\x1c" "e10,20.\x1ci16,2,0,1/1,1/1,4,400.") +
                             std::string("\x80\x00\x00\x01", 4),
               10, 20, 25, 21}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NpdlDecoder, AnUnknownCommandStopsAtItsByte) {
  pdl::Decoded d = pdl::DecodeNpdl(std::string("\x1b" "c1\x1cQ9.", 7));
  EXPECT_FALSE(d.ok());
  EXPECT_EQ(d.offset, 3u);
}

}  // namespace

// The decoders read against Ghostscript: what its escpage (300 dpi) and lp2000 devices, and
// its lips3 (300 dpi) and lips2p (240 dpi) devices write from PostScript fixtures decodes with
// no byte left over, and each page equals Ghostscript's own pbmraw rendering of the fixture at
// that resolution within a dot.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// Black dots of a without a black dot of b within one dot.
long DotsWithoutNeighbour(const pdl::Page& a, const pdl::Page& b) {
  // Counts one way only: a black dot of a passes if b has one at most one dot away, and extra ink
  // in b goes unnoticed. Callers therefore run it in both directions.
  return pdl::UnmatchedDots(a, b, 1);
}

// A PostScript file under PDL_FIXTURES and the number of pages it must decode to.
struct Case {
  const char* fixture;
  int pages;
};

class GsDevices : public paxtest::HomeTest,
                  public ::testing::WithParamInterface<std::tuple<Case, const char*>> {};

// Runs Ghostscript twice on the same fixture, once through the device under test and once through
// pbmraw, then decodes the first output and compares it page by page with the second.
TEST_P(GsDevices, DecodeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  const auto& [c, device] = GetParam();
  std::string ps = std::string(PDL_FIXTURES) + "/" + c.fixture;
  std::string stream = home.Path("out.prn");
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                              std::string("-sDEVICE=") + device, "-r300",
                              "-sOutputFile=" + stream, ps})
                .exit_code,
            0);
  // The %d makes Ghostscript write one file per page, counted from 1, which is why the loop below
  // reads ref-(n + 1).pbm for page index n.
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw",
                              "-r300", "-sOutputFile=" + home.Path("ref-%d.pbm"), ps})
                .exit_code,
            0);
  pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(stream));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  // Fatal on a mismatch, because the loop indexes d.pages up to c.pages.
  ASSERT_EQ(static_cast<int>(d.pages.size()), c.pages);
  for (int n = 0; n < c.pages; ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")),
                             &ref));
    const pdl::Page& ours = d.pages[static_cast<size_t>(n)];
    // The width may be one dot off the reference, but the height must agree exactly.
    EXPECT_NEAR(ours.width(), ref.width(), 1);
    EXPECT_EQ(ours.height(), ref.height());
    // Without a floor on the ink, two blank pages would pass both comparisons below.
    EXPECT_GT(ref.Count(), 1000);
    // This direction finds ink the decoder added; the next finds ink it lost.
    EXPECT_EQ(DotsWithoutNeighbour(ours, ref), 0);
    EXPECT_EQ(DotsWithoutNeighbour(ref, ours), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GsDevices,
                         ::testing::Combine(::testing::Values(Case{"shapes.ps", 1},
                                                              Case{"pages.ps", 2}),
                                            ::testing::Values("escpage", "lp2000")),
                         [](const auto& info) {
                           // Test names may hold no dot, so the extension is cut: shapes.ps on
                           // lp2000 becomes shapes_lp2000.
                           std::string f = std::get<0>(info.param).fixture;
                           return f.substr(0, f.find('.')) + "_" + std::get<1>(info.param);
                         });

// The resolution travels with the device name, since the two devices run at different ones; the
// stream and its reference both use it.
struct LipsDevice {
  const char* name;
  int dpi;
};

class GsLipsDevices : public paxtest::HomeTest,
                      public ::testing::WithParamInterface<std::tuple<Case, LipsDevice>> {};

TEST_P(GsLipsDevices, DecodeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  const auto& [c, device] = GetParam();
  const std::string ps = std::string(PDL_FIXTURES) + "/" + c.fixture;
  const std::string r = "-r" + std::to_string(device.dpi);
  std::string stream = home.Path("out.prn");
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                              std::string("-sDEVICE=") + device.name, r, "-sOutputFile=" + stream,
                              ps})
                .exit_code,
            0);
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw", r,
                              "-sOutputFile=" + home.Path("ref-%d.pbm"), ps})
                .exit_code,
            0);
  // DecodeLips is handed the page size and resolution, so the first reference page is read ahead
  // of decoding to supply its width and height, which then serve for the whole stream.
  pdl::Page first;
  ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-1.pbm")), &first));
  pdl::Decoded d =
      pdl::DecodeLips(paxtest::ReadAll(stream), first.width(), first.height(), device.dpi);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(static_cast<int>(d.pages.size()), c.pages);
  for (int n = 0; n < c.pages; ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")),
                             &ref));
    const pdl::Page& ours = d.pages[static_cast<size_t>(n)];
    // Sizes are not compared here, as the decoder was given the reference's own; only the ink is
    // checked, again with a floor against blank pages.
    EXPECT_GT(ref.Count(), 1000);
    EXPECT_EQ(DotsWithoutNeighbour(ours, ref), 0);
    EXPECT_EQ(DotsWithoutNeighbour(ref, ours), 0);
  }
}

// Two fixtures by two devices make four tests, such as pages_lips2p at 240 dpi.
INSTANTIATE_TEST_SUITE_P(Fixtures, GsLipsDevices,
                         ::testing::Combine(::testing::Values(Case{"shapes.ps", 1},
                                                              Case{"pages.ps", 2}),
                                            ::testing::Values(LipsDevice{"lips3", 300},
                                                              LipsDevice{"lips2p", 240})),
                         [](const auto& info) {
                           std::string f = std::get<0>(info.param).fixture;
                           return f.substr(0, f.find('.')) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace

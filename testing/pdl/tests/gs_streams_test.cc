// The decoders against streams Ghostscript wrote (fixtures/gs, made by make-streams.sh from
// pages.pdf: rules, boxes, curves, text, a picture, a dashed line, round and mitred joins):
// its lips4v (vector) and lips4 (raster) LIPS IV devices and its escpage and lp2000 ESC/Page
// devices at 150 dpi. Each stream decodes with no byte left over, and each page matches
// Ghostscript's own pbmraw rendering of the PDF: within 0.5 % of the page's dots, and hardly a
// dot of either without a dot of the other within one dot.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

struct Stream {
  const char* file;
  pdl::Decoded (*decode)(const std::string&);
  // Where the device puts the page: Ghostscript's lips4 counts its moves from a corner 118
  // dots right of and below the paper's (at any resolution).
  int shift;
};

class GsStreams : public paxtest::HomeTest, public ::testing::WithParamInterface<Stream> {};

TEST_P(GsStreams, DecodeWholeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  const Stream& s = GetParam();
  const std::string dir = std::string(PDL_FIXTURES) + "/gs/";
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw",
                              "-r150", "-sOutputFile=" + home.Path("ref-%d.pbm"),
                              dir + "pages.pdf"})
                .exit_code,
            0);
  const std::string bytes = paxtest::ReadAll(dir + s.file);
  ASSERT_GT(bytes.size(), 10000u);
  pdl::Decoded d = s.decode(bytes);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 2u);
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")),
                             &ref));
    const pdl::Page& ours = d.pages[n];
    EXPECT_EQ(ours.width(), ref.width());
    EXPECT_EQ(ours.height(), ref.height());
    ASSERT_GT(ref.Count(), 50000);
    // Dots that differ: ours without the reference's, and the reference's without ours.
    const long differ = pdl::UnmatchedDots(ours, ref, 0, s.shift, s.shift) +
                        pdl::UnmatchedDots(ref, ours, 0, -s.shift, -s.shift);
    EXPECT_LE(differ, static_cast<long>(ref.width()) * ref.height() / 200)
        << ours.Count() << " vs " << ref.Count();
    EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1, s.shift, s.shift), ref.Count() / 200);
    EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1, -s.shift, -s.shift), ref.Count() / 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, GsStreams,
                         ::testing::Values(Stream{"pages.lips4v", pdl::DecodeLips4, 0},
                                           Stream{"pages.lips4", pdl::DecodeLips4, 118},
                                           Stream{"pages.escpage", pdl::DecodeEscPage, 0},
                                           Stream{"pages.lp2000", pdl::DecodeEscPage, 0}),
                         [](const auto& info) {
                           std::string f = info.param.file;
                           return f.substr(f.find('.') + 1);
                         });

}  // namespace

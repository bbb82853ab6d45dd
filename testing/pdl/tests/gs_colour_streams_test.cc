// The ESC/Page decoder against Ghostscript's colour ESC/Page devices (lp8000c and lp8300c) at
// 300 dpi: the streams fixtures/gs/make-colour-streams.sh made from three test-page PDFs
// (paths with Bezier curves, clips, dashes, downloaded glyphs, 1-bit and RGB rasters, colour
// fills, strokes and text) decode with no byte left over. Each page's ink matches Ghostscript's
// own pbmraw rendering of the PDF (hardly a dot of either without a dot of the other within
// one dot), and on the colour pages each decoded ink plane matches the same plane of its
// pamcmyk32 rendering taken above half strength.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// The planes of a P7 CMYK PAM (pamcmyk32), each dot set above half strength; false when the
// bytes are no such image.
bool ReadCmykPam(const std::string& bytes, std::vector<pdl::Page>* planes) {
  const size_t end = bytes.find("ENDHDR\n");
  if (bytes.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return false;
  auto field = [&](const std::string& key) {
    const size_t at = bytes.find("\n" + key + " ");
    return at < end ? atoi(bytes.c_str() + at + key.size() + 2) : 0;
  };
  const int w = field("WIDTH"), h = field("HEIGHT");
  const size_t data = end + 7;
  if (field("DEPTH") != 4 || w <= 0 || h <= 0 ||
      bytes.size() < data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
    return false;
  planes->assign(4, pdl::Page(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (size_t n = 0; n < 4; ++n)
        if (static_cast<uint8_t>(bytes[data + (static_cast<size_t>(y) * w + x) * 4 + n]) > 127)
          (*planes)[n].Set(x, y);
  return true;
}

struct Fixture {
  const char* pdf;
  int pages;
  bool colour;  // its planes are compared, not its ink
};

class GsColourStreams : public paxtest::HomeTest,
                        public ::testing::WithParamInterface<std::tuple<Fixture, const char*>> {};

TEST_P(GsColourStreams, DecodeWholeToGhostscriptsOwnPagesAndPlanes) {
  PAXTEST_REQUIRE_TOOL("gs");
  const auto& [f, device] = GetParam();
  const std::string dir = std::string(PDL_FIXTURES) + "/gs/";
  const std::string pdf = dir + f.pdf + ".pdf";
  // A black page against pbmraw; colour pages against pamcmyk32 (pbmraw screens colours).
  const std::string ref = f.colour ? "pamcmyk32" : "pbmraw";
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + ref,
                              "-r300", "-sOutputFile=" + home.Path("ref-%d"), pdf})
                .exit_code,
            0);
  pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(dir + f.pdf + "." + device));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(static_cast<int>(d.pages.size()), f.pages);
  for (int n = 0; n < f.pages; ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    const std::string bytes = paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1)));
    const pdl::Page& ours = d.pages[static_cast<size_t>(n)];
    std::vector<pdl::Page> mine, theirs;
    if (f.colour) {
      ASSERT_TRUE(ReadCmykPam(bytes, &theirs));
      mine = ours.planes;
    } else {
      theirs.resize(1);
      ASSERT_TRUE(pdl::ReadPbm(bytes, &theirs[0]));
      mine = {ours};
    }
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t p = 0; p < mine.size(); ++p) {
      SCOPED_TRACE(f.colour ? std::string("plane ") + "CMYK"[p] : std::string("ink"));
      const pdl::Page &a = mine[p], &b = theirs[p];
      // A4 is 2,480 dots wide to the printer, 2,479 to Ghostscript's renderings.
      EXPECT_NEAR(a.width(), b.width(), 1);
      EXPECT_EQ(a.height(), b.height());
      ASSERT_GT(b.Count(), 1000);
      // Of each image's dots, the share without a dot of the other within one dot.
      const long part = f.colour ? 100 : 200;
      EXPECT_LE(pdl::UnmatchedDots(a, b, 1), a.Count() / part) << a.Count() << " vs " << b.Count();
      EXPECT_LE(pdl::UnmatchedDots(b, a, 1), b.Count() / part) << a.Count() << " vs " << b.Count();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, GsColourStreams,
                         ::testing::Combine(::testing::Values(Fixture{"black", 1, false},
                                                              Fixture{"colours", 1, true},
                                                              Fixture{"twopages", 2, true}),
                                            ::testing::Values("lp8000c", "lp8300c")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).pdf) + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace

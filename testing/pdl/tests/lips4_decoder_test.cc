// The test decoder held against Ghostscript: what its lips4v (vector) and lips4 (raster)
// devices write from a PDF (lines, boxes, a grey fill, text and an image) decodes with no byte
// left over and matches Ghostscript's own rendering of the PDF; then the writer's own commands
// decode to the dots they name.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

class GsLips : public paxtest::HomeTest {};

TEST_F(GsLips, DecodesToGhostscriptsOwnPage) {
  PAXTEST_REQUIRE_TOOL("gs");
  std::string ps = home.Path("shapes.pdf");
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                              "-sOutputFile=" + ps, std::string(PDL_FIXTURES) + "/lips4_shapes.ps"})
                .exit_code,
            0);
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw",
                              "-r300", "-sOutputFile=" + home.Path("ref.pbm"), ps})
                .exit_code,
            0);
  pdl::Page ref;
  ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref.pbm")), &ref));
  ASSERT_GT(ref.Count(), 10000);
  // The vector device, and the raster one (the page in compressed tiles). The raster device
  // counts its moves from the corner of its printable area, 116 dots right of and below the
  // paper's.
  struct Device {
    const char* name;
    int shift;
  } devices[] = {{"lips4v", 0}, {"lips4", 116}};
  for (const auto& [device, shift] : devices) {
    SCOPED_TRACE(device);
    std::string stream = home.Path(std::string(device) + ".prn");
    ASSERT_EQ(
        paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                          std::string("-sDEVICE=") + device, "-r300", "-sOutputFile=" + stream, ps})
            .exit_code,
        0);
    pdl::Decoded d = pdl::DecodeLips4(paxtest::ReadAll(stream));
    ASSERT_TRUE(d.error.empty()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    const pdl::Page& ours = d.pages[0];
    if (getenv("LIPSDEC_DUMP")) {
      FILE* f = fopen((std::string(getenv("LIPSDEC_DUMP")) + "." + device).c_str(), "wb");
      std::string pbm = ours.Pbm();
      fwrite(pbm.data(), 1, pbm.size(), f);
      fclose(f);
    }
    // Within 2 dots both ways, allowing 1 % of the ink for the edges of rounded strokes.
    EXPECT_LT(UnmatchedDots(ours, ref, 2, shift, shift), ref.Count() / 100)
        << ours.Count() << " vs " << ref.Count();
    EXPECT_LT(UnmatchedDots(ref, ours, 2, -shift, -shift), ref.Count() / 100)
        << ours.Count() << " vs " << ref.Count();
  }
}

}  // namespace

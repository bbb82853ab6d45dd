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
  // counts its moves from the corner of its printable area, 118 dots right of and below the
  // paper's.
  struct Device {
    const char* name;
    int shift;
  } devices[] = {{"lips4v", 0}, {"lips4", 118}};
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

namespace {

// An unknown command stops the decoder where it stands, never skipped; so does a path piece
// of a kind it does not draw, and image data past the end of the stream.
TEST(Lips4Decoder, UnknownCommandsAreErrors) {
  struct Row {
    const char* name;
    std::string stream;
    const char* error;
    size_t offset;
  } rows[] = {
      {"control sequence", "\x1b[5;5f\x1b[3Z", "control sequence Z", 6},
      {"private sequence", "\x1b[?7;300 I\x1b[?3Z", "control sequence ?Z", 10},
      {"vector command", "\x1b[0&}#\x1e" "Z1\x1e}p\x1e", "vector command", 7},
      {"path piece", "\x1b[0&}P(00\x1ep10A0A0\x1ep4031111\x1e}p\x1e", "path piece of kind 3", 18},
      {"image past the end", "\x1b[0&}}P00Ni8Ni80000\x1e}Q110<\x1e\x01", "image data past the end", 20},
      {"escape", "\x1bQ", "escape sequence", 0},
      {"escape %", "\x1b%@\x1b%X", "escape sequence", 3},
      {"raster compression", "\x1b[2;1;300;7;2.r\xff\xff", "raster compression 7", 0},
      {"raster past the end", "\x1b[9;1;300;0;9.r\xff", "raster data past the end", 0},
      {"image size", "\x1b[0&}}P0000A0A0\x1e", "image size", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pdl::Decoded d = pdl::DecodeLips4(row.stream);
    EXPECT_EQ(d.error, row.error);
    EXPECT_EQ(d.offset, row.offset);
  }
}

// A cubic curve is drawn as a curve: its middle lies on the curve's own middle, well off the
// straight line through its control points.
TEST(Lips4Decoder, CurvesAreCurves) {
  // y upward in dots from (118, height - 119): from (100, 100) through (100, 300) and
  // (300, 300) to (300, 100), 6 dots wide.
  auto v = [](int n) {
    std::string out;
    int m = n < 0 ? -n : n;
    std::string high;
    for (int rest = m >> 4; rest; rest >>= 6) high.insert(high.begin(), static_cast<char>(0x40 + (rest & 63)));
    return high + static_cast<char>((n < 0 ? 0x20 : 0x30) | (m & 15));
  };
  std::string s = "\x1b[0&}!0" + v(300) + v(1) + "\x1e" "F1" + v(6) + "\x1eP(" + v(0) + v(0) +
                  "\x1ep1" + v(0) + v(100) + v(100) + "\x1ep4" + v(0) + v(4) + v(100) + v(300) +
                  v(300) + v(300) + v(300) + v(100) + "\x1eP)\x1ePS" + v(0) + v(0) +
                  "\x1e}p\x1e\x0c";
  pdl::Decoded d = pdl::DecodeLips4(s);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  // The curve's top, at t = 1/2: (200, 250) up from the origin.
  const int x = 118 + 200, top = p.height() - 119 - 250;
  bool near = false;
  for (int dy = -3; dy <= 3; ++dy) near |= p.Get(x, top + dy);
  EXPECT_TRUE(near);
  // Nothing where the control polygon's top edge runs (y 300).
  for (int dy = -3; dy <= 3; ++dy) EXPECT_FALSE(p.Get(x, p.height() - 119 - 300 + dy));
}

}  // namespace

// Every printer language a Ghostscript device writes, at each resolution its printers offer:
// the device's stream of fixtures/matrix.ps (two pages: lines with caps and joins, a dash, a
// curve, a circle, hatch lines under a clip; fills black and grey, a 1-bit and an 8-bit image,
// text) decodes with no byte left over, page for page, to within 0.5 % of the ink of
// Ghostscript's own pbmraw rendering (a dot's neighbours forgiven); and the stream cut short
// anywhere fails. The fixture fixes one 4 x 4 threshold screen, so a device that
// halftones for itself makes the same dots as pbmraw; each reference is rendered from the
// corner the device counts its page from (its margins), so the halftone cells line up too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

pdl::Decoded Lips2p(const std::string& s) {
  return pdl::DecodeLips(s, 1984, 2806, 240);  // A4 at 240 dpi, halves rounded up
}

struct Device {
  const char* name;  // Ghostscript's device
  int dpi;
  pdl::Decoded (*decode)(const std::string&);
  // Where the device renders its page from: dots right of and below the paper's corner.
  double left, top;
  // Dots the printed page lies lower than the rendered one (PCL's top registration, ESC &l36Z,
  // moves the whole raster: its halftone cells move with it).
  int down = 0;
};

// The resolutions: what each printer family prints at (LIPS IV, ESC/Page, colour ESC/Page
// and PCL 300 and 600; NPDL and RPDL 240 and 400; FM-LBP 400; LIPS III 300; LIPS2+ 240; PC-PR201
// 160; ESC/P 180).
const Device kDevices[] = {
    {"lips4v", 300, pdl::DecodeLips4, 0, 0},      {"lips4v", 600, pdl::DecodeLips4, 0, 0},
    {"lips4", 300, pdl::DecodeLips4, 118, 118},   {"lips4", 600, pdl::DecodeLips4, 118, 118},
    {"lips3", 300, pdl::DecodeLips, 0, 0},        {"lips2p", 240, Lips2p, 0, 0},
    {"escpage", 300, pdl::DecodeEscPage, 0, 0},   {"escpage", 600, pdl::DecodeEscPage, 0, 0},
    {"lp2000", 300, pdl::DecodeEscPage, 0, 0},    {"lp8000c", 300, pdl::DecodeEscPage, 0, 0},
    {"lp8000c", 600, pdl::DecodeEscPage, 0, 0},   {"npdl", 240, pdl::DecodeNpdl, 74.4, 48},
    {"npdl", 400, pdl::DecodeNpdl, 124, 80},      {"rpdl", 240, pdl::DecodeRpdl, 0, 0},
    {"rpdl", 400, pdl::DecodeRpdl, 0, 0},         {"fmlbp", 400, pdl::DecodeFmlbp, 80, 80},
    {"ljet4pjl", 300, pdl::DecodePcl5, 0, 0, 15}, {"ljet4pjl", 600, pdl::DecodePcl5, 0, 0, 30},
    {"pr201", 160, pdl::DecodePr201, 0, 0},       {"lq850", 180, pdl::DecodeEscp, 0, 0},
};

class GsMatrix : public paxtest::HomeTest, public ::testing::WithParamInterface<Device> {};

TEST_P(GsMatrix, EveryPageDecodesToGhostscriptsOwn) {
  PAXTEST_REQUIRE_TOOL("gs");
  const Device& dev = GetParam();
  const std::string ps = std::string(PDL_FIXTURES) + "/matrix.ps";
  const std::string r = "-r" + std::to_string(dev.dpi);
  // To standard output: with a named file Ghostscript leaves bytes of its own behind.
  const paxtest::ToolResult stream =
      paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                        std::string("-sDEVICE=") + dev.name, r, "-sOutputFile=-", ps});
  ASSERT_EQ(stream.exit_code, 0) << stream.err;
  char margins[96];
  snprintf(margins, sizeof margins, "<< /Margins [%.2f %.2f] >> setpagedevice", -dev.left,
           -dev.top);
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw", r,
                              "-sOutputFile=" + home.Path("ref-%d.pbm"), "-c", margins, "-f", ps})
                .exit_code,
            0);
  const pdl::Decoded d = dev.decode(stream.out);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset << " of " << stream.out.size();
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(home.Path("ref-3.pbm")));
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(
        pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")), &ref));
    const pdl::Page& ours = d.pages[n];
    EXPECT_NEAR(ours.width(), ref.width(), 3);
    EXPECT_NEAR(ours.height(), ref.height(), 1);
    ASSERT_GT(ref.Count(), 10000);
    EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1, 0, -dev.down), ref.Count() / 200);
    EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1, 0, dev.down), ref.Count() / 200);
  }
  // Cut short anywhere (inside a page, or by its last byte), the stream is an error no later
  // than the cut.
  const size_t size = stream.out.size();
  for (size_t keep : {size / 2, size - 1}) {
    SCOPED_TRACE("cut to " + std::to_string(keep) + " of " + std::to_string(size));
    const pdl::Decoded cut = dev.decode(stream.out.substr(0, keep));
    EXPECT_FALSE(cut.ok());
    EXPECT_LE(cut.offset, keep);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, GsMatrix, ::testing::ValuesIn(kDevices), [](const auto& info) {
  return std::string(info.param.name) + "At" + std::to_string(info.param.dpi);
});

}  // namespace

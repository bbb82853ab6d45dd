// The printer-control hooks of the two dot printers, byte for byte, in the test process: head
// moves and feeds in both directions, positions clamped to what a command carries, the
// decorations, the emulation strings, the vertical format, and the emphasis of EMPH (PC-PR201
// around bit images, ESC/P a line's bit images struck twice, never its paper moves).
#include <gtest/gtest.h>

#include <string>

#include "dotimpact/dot_glyphs.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "dotimpact/form_length.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/gaiji.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "testing/byte_capture.h"
#include "testing/temp_home.h"

namespace dotbytes {
namespace {

using dotimpact::DotPrinterKind;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
const std::string kEsc = "\x1b", kCrLf = "\r\n";

class DotPrinterBytes : public paxtest::HomeTest {
 protected:
  void Use(DotPrinterKind kind, const std::string& ini = "") {
    home.WriteIni("QZREPORT.INI", "[DotPrinter]\n" + ini);
    dotimpact::UsePrinter(kind);
    dotimpact::Printer() = dotimpact::DotPrinterState{};
    dotimpact::UsePrinter(kind);
    build_ = kind == DotPrinterKind::kEscp ? dotimpact::EscpBuild() : dotimpact::Pr201Build();
    build_.route_print_buffer = paxtest::CaptureBytes;
    descriptor_.build = &build_;
    engine::RegisterBackend(&descriptor_);
    // The engine's own print buffer outlives the test: kept and put back, not dropped.
    if (!swapped_) engine_print_buff_ = engine::State().PrintBuff, swapped_ = true;
    engine::State().PrintBuff = line_;
    engine::Tables().page = engine::PageRecord{};
    paxtest::CapturedBytes().clear();
  }
  void TearDown() override {
    if (swapped_) engine::State().PrintBuff = engine_print_buff_;
    engine::RegisterBackend(nullptr);
    dotimpact::Printer() = dotimpact::DotPrinterState{};
  }
  std::string Take() {
    engine::FlushEscBuff();
    std::string b = paxtest::CapturedBytes();
    paxtest::CapturedBytes().clear();
    return b;
  }
  // One write through the printer's PutEscBuff.
  void Write(const std::string& bytes) {
    memcpy(line_, bytes.data(), bytes.size());
    engine::State().print_fill = static_cast<int>(bytes.size());
    dotimpact::Control().PutEscBuff();
  }
  engine::EngineBuild build_;
  engine::BackendDescriptor descriptor_;
  char line_[engine::kPrintBuffSize] = {};
  char* engine_print_buff_ = nullptr;
  bool swapped_ = false;
};

// Feeds of 1/120 inch in steps of at most 99, reverse ones between ESC 'r' and ESC 'f';
// x is four digits, clamped to 0 .. 9999.
TEST_F(DotPrinterBytes, Pr201Moves) {
  struct Row {
    const char* name;
    int y, x;
    std::string want;
  } rows[] = {
      {"reverse 150", -150, 10,
       kEsc + "r" + kEsc + "T99" + kCrLf + kEsc + "T51" + kCrLf + kEsc + "f" + kEsc + "]" + kEsc +
           "F0010"},
      {"forward 250", 250, 10,
       kEsc + "T99" + kCrLf + kEsc + "T99" + kCrLf + kEsc + "T52" + kCrLf + kEsc + "]" + kEsc +
           "F0010"},
      {"x below 0", 0, -5, kEsc + "F0000"},
      {"x past 9999", 0, 12345, kEsc + "F9999"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Use(DotPrinterKind::kPr201);
    dotimpact::Control().Pctl_POS(-1, -1, r.x, r.y, 0);
    EXPECT_EQ(Take(), r.want);
  }
}

// Absolute positions in 1/60 inch with the rest in 1/180; a vertical move forces the next
// position; forward feeds in steps of 255 with ESC 'U' 0 after, reverse ones with ESC 'j'.
TEST_F(DotPrinterBytes, EscpMoves) {
  Use(DotPrinterKind::kEscp);
  dotimpact::Control().Pctl_POS(-1, -1, 100, 0, 0);
  EXPECT_EQ(Take(), kEsc + B({'$', 33, 0}) + kEsc + B({'\\', 1, 0}));
  dotimpact::Control().Pctl_POS(-1, -1, 100, 600, 0);
  EXPECT_EQ(Take(), kEsc + B({'3', 255}) + kCrLf + kEsc + B({'3', 255}) + kCrLf + kEsc +
                        B({'3', 90}) + kCrLf + kEsc + B({'U', 0}) + kEsc + B({'$', 33, 0}) +
                        kEsc + B({'\\', 1, 0}));
  dotimpact::Control().Pctl_POS(-1, -1, -7, 300, 0);
  EXPECT_EQ(Take(), kEsc + B({'j', 255}) + kEsc + B({'j', 45}) + kEsc + B({'3', 0}) + kCrLf +
                        kEsc + B({'$', 0, 0}));
}

TEST_F(DotPrinterBytes, FeedsOfTheVerb) {
  struct Row {
    DotPrinterKind kind;
    const char* ini;
    int unit, amount;
    std::string want;
  } rows[] = {
      // FEED 1,30: 30/120 inch; the cut-sheet feeder is selected first on PC-PR201.
      {DotPrinterKind::kPr201, "", 1, 30, kEsc + "a" + kEsc + "T30" + kCrLf},
      {DotPrinterKind::kPr201, "CutSheetFeeder=0\n", 1, 0, kEsc + "T00" + kCrLf},
      {DotPrinterKind::kPr201, "CutSheetFeeder=0\n", 9, 50, kEsc + "T00" + kCrLf},
      {DotPrinterKind::kPr201, "CutSheetFeeder=0\n", 2, 300,
       kEsc + "T99" + kCrLf + kEsc + "T99" + kCrLf + kEsc + "T02" + kCrLf},
      {DotPrinterKind::kEscp, "", 1, 30, kEsc + B({'3', 45}) + kCrLf},
      {DotPrinterKind::kEscp, "", 4, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.unit) + "," + std::to_string(r.amount));
    Use(r.kind, r.ini);
    dotimpact::Control().Pctl_Feed(r.unit, r.amount);
    EXPECT_EQ(Take(), r.want);
  }
}

TEST_F(DotPrinterBytes, Decorations) {
  Use(DotPrinterKind::kPr201);
  const dotimpact::PrinterControl& c = dotimpact::Control();
  c.Pctl_Decorate(0, 0, 0, 1, 0, 1);  // outline set: the fifth is left out
  EXPECT_EQ(Take(), "\x1c" "c,,3.");
  c.Pctl_Bold(1);
  c.Pctl_Bold(1);
  EXPECT_EQ(Take(), kEsc + "!");
  c.Pctl_Decorate(1, 1, 1, 1, 1, 1);
  EXPECT_EQ(Take(), kEsc + "\"" + "\x1c" "c,,0.");
  Use(DotPrinterKind::kEscp);
  const dotimpact::PrinterControl& e = dotimpact::Control();
  e.Pctl_Decorate(0, 1, 1, 1, 1, 0);
  EXPECT_EQ(Take(), kEsc + "E" + kEsc + "4" + kEsc + B({'q', 3}));
  e.Pctl_Decorate(1, 0, 0, 0, 0, 0);
  EXPECT_EQ(Take(), kEsc + "F" + kEsc + "5" + kEsc + B({'q', 0}));
  e.Pctl_Decorate(1, 0, 0, 0, 0, 0);
  EXPECT_EQ(Take(), kEsc + B({'q', 0}));
}

TEST_F(DotPrinterBytes, EmulationStrings) {
  Use(DotPrinterKind::kEscp, "StartEmulationESCP=1b,40\nEndEmulationESCP=1B,2A,x,\n");
  dotimpact::Control().Pctl_Emulation(1);
  EXPECT_EQ(Take(), "\x1b\x40");
  dotimpact::Control().Pctl_Emulation(0);
  EXPECT_EQ(Take(), B({0x1B, 0x2A, 0, 0}));  // an item without a digit is 0
  Use(DotPrinterKind::kEscp);
  dotimpact::Control().Pctl_Emulation(1);
  EXPECT_EQ(Take(), "");
}

TEST(DotFormLength, VerticalFormat) {
  // 3 lines, 5 entries: the entry before the last line is C.
  EXPECT_EQ(dotimpact::FormLengthBytes(3, 5),
            (std::vector<uint8_t>{0x1D, 'A', 0, '@', 0, 'C', 0, '@', 0, '@', 0, 'A', 0, 0x1E}));
  // 0 entries: as many as lines; more than 128 are cut to 128.
  EXPECT_EQ(dotimpact::FormLengthBytes(2, 0),
            (std::vector<uint8_t>{0x1D, 'A', 0, '@', 0, 'A', 0, 0x1E}));
  EXPECT_EQ(dotimpact::FormLengthBytes(200, 500).size(), 3u + 2 * 127 + 3);
}

// EMPH on PC-PR201: ESC '!' before a bit image and ESC '"' after its last byte, counted from
// its column count; none while emphasis is on already; other writes untouched.
TEST_F(DotPrinterBytes, Pr201EmphasisAroundBitImages) {
  Use(DotPrinterKind::kPr201);
  dotimpact::Control().Pctl_Emphasis();
  Write(kEsc + "J0010");
  EXPECT_EQ(Take(), kEsc + "!" + kEsc + "J0010");
  std::string nine;
  for (int i = 0; i < 9; ++i) Write("abc"), nine += "abc";
  EXPECT_EQ(Take(), nine);
  Write("abc");
  EXPECT_EQ(Take(), "abc" + kEsc + "\"");
  Write(kEsc + "!");
  Write(kEsc + "J0001xyz");
  EXPECT_EQ(Take(), kEsc + "!" + kEsc + "J0001xyz");  // emphasis already on: no pair
  Write("plain");
  EXPECT_EQ(Take(), "plain");
}

// EMPH on ESC/P, while a page prints: a line with a bit image is sent, then CR and its
// printable content again, then CR LF. A reverse feed ends the line as well: its images are
// struck again before the paper moves back, not after (they would land above the first
// strike). A bit image's column bytes are never read as a feed. A line of text alone goes
// once; a line too long to keep goes once. The page's last line is struck again when the page
// ends, and nothing is kept between pages: a page end or an eject written then is never
// replayed.
TEST_F(DotPrinterBytes, EscpEmphasisStrikesImageLinesTwice) {
  Use(DotPrinterKind::kEscp);
  dotimpact::Control().Pctl_Emphasis();
  const std::string image = kEsc + B({'*', 39, 2, 0}) + "ABCDEF";
  const std::string reverse = kEsc + B({'j', 10});
  const std::string pos = kEsc + B({'$', 1, 0});
  const std::string eject = "\r" + kEsc + "\x19R";
  // Before the page's start commands end, nothing is kept.
  Write(pos);
  Write(image);
  Write(kCrLf);
  EXPECT_EQ(Take(), pos + image + kCrLf);
  dotimpact::OpenPageLine();
  Write(pos);
  Write(image);
  Write(kCrLf);
  EXPECT_EQ(Take(), pos + image + "\r" + pos + image + kCrLf);
  Write(pos);
  Write(image);
  Write(reverse);
  Write(kCrLf);
  EXPECT_EQ(Take(), pos + image + "\r" + pos + image + reverse + kCrLf);
  Write("text");
  Write(kCrLf);
  EXPECT_EQ(Take(), "text" + kCrLf);
  const std::string chunk(200, 'x');
  Write(image);
  for (size_t n = 0; n < dotimpact::kEmphasisLineMax / chunk.size() + 1; ++n) Write(chunk);
  Write(kCrLf);
  const std::string sent = Take();
  EXPECT_EQ(sent.size(), image.size() + (dotimpact::kEmphasisLineMax / 200 + 1) * 200 + 2);
  EXPECT_TRUE(dotimpact::Printer().line.empty());
  // Column bytes in writes of their own are ink, whatever their first byte: a write that
  // begins with FF or LF neither ends the line nor is left out of its second strike.
  const std::string columns = kEsc + B({'*', 39, 100, 0});
  const std::string data = "\x0c" + std::string(239, 'a') + "\n" + std::string(59, 'b');
  Write(columns);
  Write(data.substr(0, 240));
  Write(data.substr(240));
  Write(kCrLf);
  EXPECT_EQ(Take(), columns + data + "\r" + columns + data + kCrLf);
  // The page's last line: struck again at the page's end, before its eject.
  Write(pos);
  Write(image);
  dotimpact::ClosePageLine();
  Write(eject);
  Write(kCrLf);
  EXPECT_EQ(Take(), pos + image + "\r" + pos + image + eject + kCrLf);
  EXPECT_TRUE(dotimpact::Printer().line.empty());
}

// User-defined character 0xF040 by bit image and by download, on both printers, from a face
// with an asymmetric glyph (U+E000, an upright "!" in a disc). ESC/P: ESC * 39 24 0 and the
// glyph upright, each dot column top row first, the same columns FS 2 defines. PC-PR201: ESC F
// at the item's x, ESC J 0024, then the rows from the last, a row a column, bits reversed;
// its download ESC + v SP holds the upright columns bit-reversed.
TEST_F(DotPrinterBytes, UserDefinedGlyphByBitImageAndDownload) {
  for (DotPrinterKind kind : {DotPrinterKind::kEscp, DotPrinterKind::kPr201}) {
    const bool pr201 = kind == DotPrinterKind::kPr201;
    SCOPED_TRACE(pr201 ? "PR201" : "ESCP");
    Use(kind);
    home.WriteIni("QZREPORT.INI", "[DotPrinter]\n[GaijiFontName]\nFont0=Material Icons\n");
    engine::ResetGaijiSettings();
    dotimpact::ResetDotGaiji();
    dotimpact::Glyphs() = dotimpact::GlyphState{};
    dotimpact::Glyphs().pos_x = 120;
    dotimpact::GaijiImage img;
    img.width = img.height = 24;
    img.code = 0xF040;
    ASSERT_TRUE(dotimpact::DotGaijiImage(&img));
    ASSERT_GE(img.row_bytes, 4);
    auto dot = [&img](int x, int y) {
      return (img.bits[static_cast<size_t>(y * img.row_bytes + x / 8)] >> (7 - x % 8)) & 1;
    };
    auto bit_order = [pr201](int b) {
      int r = b;
      if (pr201) {
        r = 0;
        for (int i = 0; i < 8; ++i)
          if (b & (1 << i)) r |= 0x80 >> i;
      }
      return static_cast<char>(r);
    };
    std::string upright, rows_up;
    int ink = 0, asymmetric = 0;
    for (int x = 0; x < 24; ++x)
      for (int band = 0; band < 3; ++band) {
        int b = 0;
        for (int k = 0; k < 8; ++k) b |= dot(x, band * 8 + k) << (7 - k);
        upright += bit_order(b);
      }
    for (int y = 23; y >= 0; --y)
      for (int band = 0; band < 3; ++band) {
        int b = 0;
        for (int k = 0; k < 8; ++k) b |= dot(band * 8 + k, y) << (7 - k);
        rows_up += bit_order(b);
      }
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) ink += dot(x, y), asymmetric += dot(x, y) != dot(y, x);
    ASSERT_GT(ink, 100) << "no glyph for U+E000: is Material Icons installed?";
    ASSERT_GT(asymmetric, 20) << "a glyph its own transpose shows no turn";

    dotimpact::GlyphCharOutMode(24, 24, 0xF040, 0);
    const std::string image = Take();
    dotimpact::GlyphCharOutMode(24, 24, 0xF040, 2);
    const std::string download = Take();
    if (pr201) {
      EXPECT_EQ(image, kEsc + "F0120" + kEsc + "J0024" + rows_up);
      EXPECT_EQ(download, kEsc + "+v " + upright + B({4}) + "v ");
    } else {
      EXPECT_EQ(image, kEsc + B({'*', 39, 24, 0}) + upright);
      EXPECT_EQ(download, B({0x1C, '2', 0x77, 0x7E}) + upright + B({0x77, 0x7E}));
    }
  }
  dotimpact::ResetDotGaiji();
  engine::ResetGaijiSettings();
}

}  // namespace
}  // namespace dotbytes

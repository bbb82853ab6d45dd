// Independent readers check what the generator draws: zbarimg decodes every symbology from
// the drawn bitmap (plain, turned and through all three call variants), and the postal
// barcode, which zbar cannot read, is compared bar by bar with zint's dump.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "barcode_test_util.h"
#include "barlib/barlib.h"
#include "platform/memory.h"
#include "settings.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using bartest::Call;
using bartest::Render;

struct DecodeCase {
  std::string name;
  int type;
  std::string data;
  std::string expected;  // zbarimg's "TYPE:text"; "" = TYPE from the table and szText
};

// zbar reports UPC-A and UPC-E as EAN-13 unless told otherwise, and skips short ITF and
// NW-7 symbols by default.
std::vector<std::string> ZbarOptions(int type) {
  if (type == 8) return {"-Sean13.disable", "-Supce.enable=1"};
  if (type == 7) return {"-Supca.enable=1"};
  return {"-Si25.min-length=2", "-Scodabar.min-length=2", "-Scode39.min-length=1"};
}

std::vector<DecodeCase> Cases() {
  std::vector<DecodeCase> cases = {
      {"nw7", 0, "a1234a", "Codabar:A1234A"},
      {"nw7_all", 0, "b0123456789-$:/.+d", "Codabar:B0123456789-$:/.+D"},
      {"code39", 1, "ABC-12", "CODE-39:ABC-12"},
      {"code39_all", 1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%",
       "CODE-39:0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
      {"code39_check_x", 2, "ABC", "CODE-39:ABCX"},
      {"code39_check_w", 2, "CODE39", "CODE-39:CODE39W"},
      {"code39_check_pct", 2, "%", "CODE-39:%%"},
      {"code39_check_g", 2, "-. $/+", "CODE-39:-. $/+G"},
      {"code39_check_0", 2, "0", "CODE-39:00"},  // check value 0
      {"itf_even", 5, "123456", "I2/5:123456"},
      {"itf_odd", 5, "12345", "I2/5:012345"},
      {"itf_long", 5, "98765432109876", "I2/5:98765432109876"},
      {"c128_c_then_b", 6, "1234A", "CODE-128:1234A"},
      {"c128_b_then_c", 6, "AB123456", "CODE-128:AB123456"},
      {"c128_single", 6, "1", "CODE-128:1"},
      {"c128_b_all", 6, " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~az", ""},
      {"c128_odd_digits", 6, "12345", "CODE-128:12345"},
      {"c128_gs1", 6, ">F0104912345678904", "CODE-128:0104912345678904"},
      {"jan13_full", 3, "4901234567894", "EAN-13:4901234567894"},
      {"jan8_full", 4, "49012347", "EAN-8:49012347"},
  };
  // Every check digit value of the JAN and UPC types: the last data digit weighs 3, so ten
  // neighbouring data texts give ten different check digits.
  for (char d = '0'; d <= '9'; ++d) {
    cases.push_back({std::string("jan13_") + d, 3, std::string("49012345678") + d, ""});
    cases.push_back({std::string("jan8_") + d, 4, std::string("490123") + d, ""});
    cases.push_back({std::string("upca_") + d, 7, std::string("0123456789") + d, ""});
    cases.push_back({std::string("upca10_") + d, 7, std::string("123456789") + d, ""});
    // UPC-E: every rule of the zero suppression (sixth digit 0 to 9).
    cases.push_back({std::string("upce_") + d, 8, std::string("12345") + d, ""});
    cases.push_back({std::string("upce_b") + d, 8, std::string("98704") + d, ""});
  }
  return cases;
}

std::string ZbarName(int type) {
  switch (type) {
    case 3:
      return "EAN-13";
    case 4:
      return "EAN-8";
    case 6:
      return "CODE-128";
    case 7:
      return "UPC-A";
    case 8:
      return "UPC-E";
    default:
      return "?";
  }
}

class Decode : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("zbarimg");
    barlib::ForgetTextSettings();
  }

  // Each symbol is written out now and read at the test's end, with every other symbol that
  // takes the same zbarimg options, in one run.
  void Check(const DecodeCase& c, const bartest::Rendered& r, const std::string& how) {
    ASSERT_EQ(r.status, 0) << c.name << " " << how;
    Pending p;
    p.want = c.expected.empty() ? ZbarName(r.info.nType) + ":" + r.info.szText : c.expected;
    p.what = c.name + " " + how;
    p.pbm = bartest::WritePbm(r.bitmap, c.name + "-" + how, 24, 1);
    pending_[ZbarOptions(r.info.nType)].push_back(p);
  }

  void TearDown() override {
    for (const auto& [options, list] : pending_) {
      std::vector<std::string> files;
      for (const Pending& p : list) files.push_back(p.pbm);
      const auto found = paxtest::ZbarFiles(files, options);
      for (size_t i = 0; i < list.size(); ++i) {
        const Pending& p = list[i];
        ASSERT_EQ(found[i].size(), 1u) << p.what << " " << p.pbm;
        EXPECT_EQ(found[i][0].type + ":" + found[i][0].data, p.want) << p.what;
        std::remove(p.pbm.c_str());
      }
    }
    pending_.clear();
  }

 private:
  struct Pending {
    std::string want, what, pbm;
  };
  std::map<std::vector<std::string>, std::vector<Pending>> pending_;
};

TEST_F(Decode, EverySymbologyWithText) {
  for (const DecodeCase& c : Cases()) {
    auto r = Render(c.type, c.data, c.data.size() > 20 ? 1400 : 700, 160, 24);
    Check(c, r, "plain");
    // The data digits are all there; zbar has verified the check digit.
    if (c.type == 3 || c.type == 4) {
      EXPECT_EQ(std::string(r.info.szText).find(c.data), 0u);
    }
  }
}

TEST_F(Decode, ExVariantsAndHighResolution) {
  for (const DecodeCase& c : Cases()) {
    if (c.name.find('_') != std::string::npos && c.name.back() >= '1' && c.name.back() <= '9')
      continue;  // one of each family is enough here
    Check(c, Render(c.type, c.data, c.data.size() > 20 ? 1400 : 700, 160, 24, false, Call::kEx),
          "ex");
    const bool module = c.type == 3 || c.type == 4 || c.type == 6 || c.type == 7 || c.type == 8;
    std::vector<int> table =
        module ? std::vector<int>{3, 6, 9, 12, 3, 6, 9, 12} : std::vector<int>{3, 8, 3, 8, 3};
    Check(c, Render(c.type, c.data, 1, 160, 24, false, Call::kEx2, table), "ex2");
  }
  // 600 dpi sizes with modules past 127 dots: a signed byte per width would garble these.
  DecodeCase wide{"jan13_wide", 3, "490123456789", "EAN-13:4901234567894"};
  auto r = Render(3, wide.data, 95 * 140, 600, 0);
  ASSERT_EQ(r.info.Narrow, 140);
  Check(wide, r, "wide");
}

TEST_F(Decode, TurnedBarcodes) {
  const std::vector<DecodeCase> cases = {
      {"t_jan13", 3, "490123456789", "EAN-13:4901234567894"},
      {"t_upca", 7, "01234567890", "UPC-A:012345678905"},
      {"t_code39", 2, "ABC", "CODE-39:ABCX"},
      {"t_c128", 6, "1234A", "CODE-128:1234A"},
      {"t_nw7", 0, "a1234a", "Codabar:A1234A"},
      {"t_itf", 5, "123456", "I2/5:123456"},
  };
  for (const char* angle : {"90", "270"}) {
    home.WriteIni("QZREPORT.INI", std::string("[Barcode]\nAngle=") + angle + "\n");
    for (const DecodeCase& c : cases) {
      auto r = Render(c.type, c.data, 500, 140, 20, true);
      EXPECT_EQ(r.bitmap.width, 140);
      Check(c, r, std::string("angle") + angle);
    }
  }
}

TEST_F(Decode, Gs1MarkIsReadAsGs1) {
  auto r = Render(6, ">F0104912345678904", 700, 160, 24);
  ASSERT_EQ(r.status, 0);
  std::string pbm = bartest::WritePbm(r.bitmap, "gs1", 24, 1);
  paxtest::ToolResult x = paxtest::RunTool({"zbarimg", "-q", "--xml", pbm});
  EXPECT_NE(x.out.find("modifiers='GS1'"), std::string::npos) << x.out;
  EXPECT_NE(x.out.find("0104912345678904"), std::string::npos);
  std::remove(pbm.c_str());
}

// Digits of a caption drawn below the bars, counted as separate runs of inked columns.
int InkRuns(const plat::Bitmap& b, int y0, int y1) {
  int runs = 0;
  bool in = false;
  for (int x = 0; x < b.width; ++x) {
    bool ink = false;
    for (int y = y0; y < y1 && !ink; ++y) ink = bartest::IsBlack(b, x, y);
    if (ink && !in) ++runs;
    in = ink;
  }
  return runs;
}

TEST_F(Decode, CaptionsBelowTheBars) {
  // Below the guard extensions only the digits have ink.
  struct Case {
    int type;
    const char* data;
    const char* ini;
    int digits;
  } cases[] = {
      {3, "490123456789", "", 13}, {3, "490123456789", "DelCheck=1\n", 12},
      {7, "01234567890", "", 12},  {8, "123456", "", 8},
      {4, "4901234", "", 8},
  };
  BarCodeUseForPDF(1);  // for the text height chosen
  for (const Case& c : cases) {
    home.WriteIni("QZREPORT.INI", std::string("[Barcode]\n") + c.ini);
    barlib::ForgetTextSettings();
    int bars = 0, texts = 0;
    GetPdfBarInfo(&bars, &texts, nullptr, nullptr);
    auto r = Render(c.type, c.data, 380, 160, 24);
    ASSERT_EQ(r.status, 0);
    BarTextPiece* pieces = nullptr;
    GetPdfBarInfo(&bars, &texts, &pieces, nullptr);
    ASSERT_EQ(texts, c.digits);
    const int text_h = pieces[0].nCharHeight;
    plat::MemFree(pieces);
    // Below the guard extensions' end (half the text height) only the digits have ink.
    const int h = r.bitmap.height;
    EXPECT_EQ(InkRuns(r.bitmap, h - text_h / 2 + 1, h), c.digits) << c.data << " " << c.ini;
  }
}

// The postal barcode's element codes against zint's drawing of the same data.
TEST_F(Decode, PostalMatchesZintBarByBar) {
  PAXTEST_REQUIRE_TOOL("zint");
  for (const char* data : {"1-2A", "13500031", "1060033-1-2-3", "0130024-1-1-1", "ABCDEFGHIJ",
                           "Z9-TK0", "2540034-9-9-91A"}) {
    void* block = plat::MemAlloc(1);
    BarCodeInfo info{};
    void* handle = nullptr;
    ASSERT_EQ(GetBarCode(9, data, block, 400, 100, &info, 0, 0, 0, nullptr, &handle, 0), 0);
    plat::Bitmap* b = plat::BitmapFromHandle(handle);
    ASSERT_NE(b, nullptr);
    const int e = info.Narrow;
    ASSERT_EQ(e, 9);
    ASSERT_EQ(b->width, 133 * e);
    ASSERT_EQ(b->height, 6 * e);
    std::vector<int> ours;
    for (int i = 0; i < 133; ++i) {
      int x = i * e + e / 2;
      bool top = bartest::IsBlack(*b, x, e), mid = bartest::IsBlack(*b, x, 3 * e),
           bot = bartest::IsBlack(*b, x, 5 * e);
      ours.push_back(!mid ? 4 : top && bot ? 0 : top ? 1 : bot ? 2 : 3);
      // Bars fill their element exactly: both edge columns agree with the middle one.
      EXPECT_EQ(bartest::IsBlack(*b, i * e, 3 * e), mid);
      EXPECT_EQ(bartest::IsBlack(*b, i * e + e - 1, 3 * e), mid);
    }
    EXPECT_EQ(ours, paxtest::ZintPostalCodes(data)) << data;
    plat::DeleteBitmap(handle);
  }
}

TEST_F(Decode, PostalTextBelowTheBars) {
  void* block = plat::MemAlloc(1);
  BarCodeInfo info{};
  void* handle = nullptr;
  ASSERT_EQ(GetBarCode(9, "1-2A", block, 400, 100, &info, 0, 10, 10, nullptr, &handle, 0), 0);
  plat::Bitmap* b = plat::BitmapFromHandle(handle);
  ASSERT_NE(b, nullptr);
  const int h = static_cast<int>(1197 / 30.0), gap = 400 / 25 * 2;
  EXPECT_EQ(b->height, 54 + h + gap);
  EXPECT_EQ(InkRuns(*b, 54 + gap, b->height), 4);
  plat::DeleteBitmap(handle);
}

}  // namespace

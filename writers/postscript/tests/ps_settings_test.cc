// Settings of the PostScript writer, the model table and the paper sizes of a PPD file.
#include "pswriter/ps_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ppd_test_util.h"
#include "testing/temp_home.h"

namespace {

using Items = std::vector<std::string>;

TEST(PsSplit, CommaList) {
  struct Case {
    const char* in;
    Items out;
  };
  // An empty text gives no items, but a comma always separates two, so "a," ends in an empty one.
  // A quoted empty item at the end is dropped. Quotes protect commas and are removed.
  const Case cases[] = {
      {"", {}},          {"a,b", {"a", "b"}},         {"a,", {"a", ""}},
      {"a,\"\"", {"a"}}, {"\"x,y\",z", {"x,y", "z"}}, {",", {"", ""}},
      {"one", {"one"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ps::SplitCommaList(c.in), c.out) << c.in;
  // The limit drops the items beyond it instead of joining them to the last one. The blank
  // splitter below knows no quotes and cuts inside them.
  EXPECT_EQ(ps::SplitCommaList("1,2,3,4", 2), (Items{"1", "2"}));
  EXPECT_EQ(ps::SplitBlankList("595 842"), (Items{"595", "842"}));
  EXPECT_EQ(ps::SplitBlankList("\"a b\""), (Items{"\"a", "b\""}));
}

// The model table is shared by the whole process and reading settings can change it, so it is
// reset before and after each test. The model pointer starts at the DP300 row, and ReadPsSettings
// may move it to another.
class PsSettingsTest : public paxtest::HomeTest {
 protected:
  void SetUp() override { ps::ResetPsModelTable(); }
  void TearDown() override { ps::ResetPsModelTable(); }
  ps::PsSettings s;
  const ps::PsModelRow* model = &ps::PsModelTable()[ps::kModelDp300];
};

// Without an INI file the defaults stay and the model pointer is not moved.
TEST_F(PsSettingsTest, DefaultsWithoutFile) {
  ps::ReadPsSettings(s, model);
  EXPECT_EQ(s.FontName[0], "Ryumin-Light-RKSJ-H");
  EXPECT_EQ(s.FontName[1], "GothicBBB-Medium-RKSJ-H");
  EXPECT_EQ(s.HanFontName[0], "Courier");
  EXPECT_EQ(s.Resolution, 400);
  EXPECT_EQ(s.BarcodeResol, 400);
  EXPECT_EQ(s.TraySwitch, -1);
  EXPECT_EQ(s.OutlineWidth, "1");
  EXPECT_EQ(model->id, ps::kModelDp300);
}

TEST_F(PsSettingsTest, PostScriptKeys) {
  home.WriteIni("QZREPORT.INI",
                "[PostScript]\n"
                "FontName=\"Mincho,Special\",Gothic-H\n"
                "Adjust=5,-3\n"
                "OutlineWidth=0.123456789\n"
                "Resolution=600\n"
                "GaijiMode=Outline\n"
                "BitmapEncode=g4\n"
                "BarcodeToImage=TRUE\n"
                "TraySwitch=false\n"
                "LineThick=1,2,3\n"
                "LineDash4=10,2,2,2\n"
                "LineDash1=10,2,3\n"
                "PrinterName=unknown-model\n"
                "PageDeviceNumCopies=False\n"
                "PageDeviceMediaColor=yes\n");
  // Set beforehand to show that a list of two names replaces only the first two entries.
  s.FontName[2] = "kept";
  ps::ReadPsSettings(s, model);
  EXPECT_EQ(s.FontName[0], "Mincho,Special");
  EXPECT_EQ(s.FontName[1], "Gothic-H");
  EXPECT_EQ(s.FontName[2], "kept");
  EXPECT_EQ(s.AdjustX, 5);
  EXPECT_EQ(s.AdjustY, -3);
  EXPECT_EQ(s.OutlineWidth, "0.1234567");  // at most 9 bytes
  EXPECT_EQ(s.Resolution, 600);
  // The barcode resolution follows Resolution when the file gives it no value of its own.
  EXPECT_EQ(s.BarcodeResol, 600);
  EXPECT_EQ(s.GaijiMode, ps::kGaijiOutline);
  EXPECT_EQ(s.BitmapEncode, ps::kEncodeG4);
  EXPECT_TRUE(s.BarcodeToImage);
  EXPECT_EQ(s.TraySwitch, 0);
  // LineThick fills entries 1 to 3; entry 0 and those from 4 on keep their defaults.
  EXPECT_EQ(s.LineWidths, (std::array<int, 7>{2, 1, 2, 3, 7, 9, 12}));
  EXPECT_EQ(s.DashPatterns[4], "[10 2 2 2] 0 sd");
  EXPECT_EQ(s.DashPatterns[1], "[7 6] 0 sd");  // three numbers where two belong
  // An unknown PrinterName moves the pointer from the DP300 row to the default one. The flags are
  // read through it, so the test stops if it is another row.
  ASSERT_EQ(model->id, ps::kModelDefault);
  EXPECT_EQ(model->flags[ps::kFlagPageSize], 1);
  EXPECT_EQ(model->flags[3], 0);
  EXPECT_EQ(model->flags[ps::kFlagMediaColor], 1);
}

TEST_F(PsSettingsTest, KeysThatLeaveTheValue) {
  home.WriteIni("QZREPORT.INI",
                "[PostScript]\nAdjust=7\nGaijiMode=None\nTraySwitch=maybe\nLineThick=\n");
  // Adjust needs two numbers. The single 7 in the file must leave this 11 alone instead of setting
  // X only.
  s.AdjustX = 11;
  ps::ReadPsSettings(s, model);
  EXPECT_EQ(s.AdjustX, 11);
  EXPECT_EQ(s.GaijiMode, ps::kGaijiBitmap);
  EXPECT_EQ(s.TraySwitch, -1);
  EXPECT_EQ(s.LineWidths[1], 2);
}

TEST_F(PsSettingsTest, Dp300KeysReplaceThePostScriptOnes) {
  home.WriteIni("QZREPORT.INI",
                "[PostScript]\nResolution=600\nBarFontName=Helvetica\nHanFontName=Times\n"
                "[XEROX DP300]\nFontName=A,B,C,D,E,F\nResolution=1200\n");
  // The DP300 section is read because the model is the DP300 row, and its values win over those in
  // [PostScript]. What an absent key does differs by key: HanFontName is kept, BarFontName is
  // cleared.
  ps::ReadPsSettings(s, model);
  EXPECT_EQ(s.FontName[4], "E");         // cut to five names
  EXPECT_EQ(s.HanFontName[0], "Times");  // an empty DP300 key keeps it
  EXPECT_EQ(s.BarFontName, "");          // replaced even when empty
  EXPECT_EQ(s.Resolution, 1200);
  EXPECT_EQ(s.BarcodeResol, 1200);
  EXPECT_EQ(s.HWResolution, 400);
}

TEST(PsModels, Lookup) {
  struct Case {
    const char* name;
    const char* row;
  };
  // Case is ignored and a longer name matches by its beginning, so "lbp-1060ps" finds LBP-1060.
  // Names without a match, the empty one and null get the default row.
  const Case cases[] = {{"dp300", "DP300"},           {"lbp-1060ps", "LBP-1060"},
                        {"ORVEX8000ps", "ORVEX8000"}, {"jpp", "JPP"},
                        {"other", "Default"},         {"", "Default"}};
  for (const Case& c : cases) EXPECT_STREQ(ps::GetPsModelEntry(c.name)->name, c.row) << c.name;
  EXPECT_EQ(ps::GetPsModelEntry(nullptr)->id, 0);
}

TEST(PsPaper, FreeSize) {
  ps::PsPaperTable t;
  // A fixed paper takes its size from the table, whatever the last two arguments are. Index 7 is
  // the free size and is worked out from them, with fractions cut off.
  EXPECT_EQ(ps::PaperSizePoints(t, 1, 0, 0).width, 421);
  ps::PsPaperSize free = ps::PaperSizePoints(t, 7, 2100, 66);
  EXPECT_EQ(free.width, 595);   // 2100 / 254 x 72 = 595.27
  EXPECT_EQ(free.height, 792);  // 66 / 6 x 72
}

TEST_F(PsSettingsTest, PaperSizesFromPpd) {
  home.WriteFile("p.ppd",
                 "*PaperDimension A4: \"596 843\"\r\n*PaperDimension a4: \"1 1\"\r\n"
                 "*PaperDimension Letter: \"600\"\r\n"
                 "*PaperDimension " +
                     std::string(40, 'L') +
                     ": \"9 9\"\r\n"
                     "*PaperDimension Hagaki/Postcard: \"284 420\"\r\n");
  // Starts with the built-in sizes. The later "a4" must not overwrite A4, and the name of 40
  // letters and the missing second file must change nothing.
  ps::PsPaperTable t;
  pstest::CaptureLog();
  ps::ReadPpdPaperSizes(home.Path("p.ppd").c_str(), t);
  ps::ReadPpdPaperSizes(home.Path("none.ppd").c_str(), t);
  // The text is not needed, but the call is: it puts back the default host, without which later
  // tests would go on logging into the string.
  pstest::CapturedLog();
  EXPECT_EQ(t.portrait[2].width, 596);
  EXPECT_EQ(t.portrait[2].height, 843);
  // The landscape row gets the same numbers swapped.
  EXPECT_EQ(t.landscape[2].width, 843);
  EXPECT_EQ(t.portrait[6].width, 600);
  EXPECT_EQ(t.portrait[6].height, 792);  // one number leaves the height
  // The option translation is what the option list gives, so "Postcard" is no paper name.
  EXPECT_EQ(t.portrait[0].width, 283);
}

// A paper whose value is empty gives an option and no value, so the two lists no longer pair
// by position: no size may land on another paper's row.
TEST_F(PsSettingsTest, PpdPaperWithoutValueMovesNoSize) {
  home.WriteFile("p.ppd",
                 "*PaperDimension A5: \"\"\r\n*PaperDimension A4: \"596 843\"\r\n");
  ps::PsPaperTable t;
  // Copied before reading, as the file must leave this row unchanged. Pairing by position would
  // give A5, the first option, the first value, 596 x 843.
  const ps::PsPaperSize a5 = t.portrait[1];
  pstest::CaptureLog();
  ps::ReadPpdPaperSizes(home.Path("p.ppd").c_str(), t);
  pstest::CapturedLog();
  EXPECT_EQ(t.portrait[1].width, a5.width);
  EXPECT_EQ(t.portrait[1].height, a5.height);
  EXPECT_EQ(t.portrait[2].width, 596);
  EXPECT_EQ(t.portrait[2].height, 843);
}

}  // namespace

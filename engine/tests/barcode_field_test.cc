// Barcode fields: the light and full data checks as tables of cases (data in, data out or
// the exact status), the NW-7 completion of a full slot, character widths, the width
// adjustment's stop rules, and barcodes drawn through barlib, handed to the writer and read
// back by zbarimg; the height at the barcode resolution by build; vector mode and the vertical
// move.
#include "engine/barcode_field.h"

#include <gtest/gtest.h>

#include "engine/build.h"
#include "engine/engine.h"
#include "picture_fixture.h"

namespace {

class Barcodes : public pictest::PictureTest {
 protected:
  void OneField(int type, int keta, const std::string& data) {
    MakeTables(1);
    engine::FieldRecord& f = Field(0);
    f.DataStyle = 2, f.ZenFont = type, f.Keta = keta;
    f.X = 100, f.Y = 100, f.EndPos = 100 + 1600, f.Size = 320;
    f.BarcodeAdjust = 0;
    MakeSlots();
    SetData(0, 0, data);
  }
};

struct CheckCase {
  const char* what;
  const char* ini;  // [Barcode] lines
  int type, keta;
  const char* in;
  int result;
  const char* out;  // the slot's text afterwards (when result is 1)
  int status;
};

TEST_F(Barcodes, DataChecks) {
  const CheckCase cases[] = {
      {"light NW-7 framed", "", 10, 10, "12345", 1, "a12345a", 0},
      {"light NW-7 with start/stop", "", 10, 10, "b123b", 1, "b123b", 0},
      {"light NW-7 mismatch checked", "NW7StartStopCheck=1\n", 10, 10, "a123b", -1, "", -76},
      {"light NW-7 mismatch unchecked", "", 10, 10, "a123b", 1, "a123b", 0},
      {"light JAN-13 cut to 12", "", 13, 13, "12345678901234", 1, "123456789012", 0},
      {"light JAN-13 cut to 13", "JAN13CheckCode=1\n", 13, 13, "12345678901234", 1, "1234567890123",
       0},
      {"light JAN-8 cut to 12", "", 14, 8, "1234567890123", 1, "123456789012", 0},
      {"full JAN-13 12 digits, code 0", "Check=1\n", 13, 13, "490123456789", 1, "490123456789", 0},
      {"full JAN-13 12 digits, code 1", "Check=1\nJAN13CheckCode=1\n", 13, 13, "490123456789", -1,
       "", -75},
      {"full JAN UPC lengths pass", "Check=1\nJAN13CheckCode=1\n", 13, 13, "12345678901", 1,
       "12345678901", 0},
      {"full JAN letter", "Check=1\n", 13, 13, "49012345678X", -1, "", -73},
      {"full ITF letter", "Check=1\n", 15, 10, "12A4", -1, "", -73},
      {"full ITF too long", "Check=1\n", 15, 4, "123456", -1, "", -75},
      {"full Code 39 stars removed", "Check=1\n", 11, 5, "*ABC*", 1, "ABC", 0},
      {"full Code 39 too long", "Check=1\n", 11, 5, "*ABCD*", -1, "", -75},
      {"full Code 39 lower case", "Check=1\n", 12, 10, "abc", -1, "", -73},
      {"full Code 128 empty-ish", "Check=1\n", 16, 10, ">F", 1, ">F", 0},
      {"full Code 128 control", "Check=1\n", 16, 10, "A\tB", -1, "", -73},
      {"full NW-7 both missing", "Check=1\n", 10, 8, "123456", 1, "a123456a", 0},
      {"full NW-7 too long for Keta", "Check=1\n", 10, 8, "1234567", -1, "", -75},
      {"full NW-7 no stop", "Check=1\n", 10, 10, "a123", -1, "", -76},
      {"full NW-7 no start", "Check=1\n", 10, 10, "123c", -1, "", -76},
      {"full NW-7 no data", "Check=1\n", 10, 10, "aa", -1, "", -75},
      {"full NW-7 bad inner", "Check=1\n", 10, 10, "a1X3a", -1, "", -73},
      {"full postal hyphens", "Check=1\n", 19, 20, "123-4567-8", 1, "12345678", 0},
      {"full postal bad hyphen", "Check=1\n", 19, 20, "12-34567", -1, "", -73},
      {"full postal bad character", "Check=1\n", 19, 20, "123abc", -1, "", -73},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    home.WriteIni("QZREPORT.INI", std::string("[Barcode]\n") + c.ini);
    engine::ResetBarcodeSettings();
    engine::ResetEngineStatus();
    OneField(c.type, c.keta, c.in);
    EXPECT_EQ(engine::CheckBarcodeData(0, 0), c.result);
    EXPECT_EQ(engine::EngineStatus(), c.status);
    if (c.result == 1) {
      EXPECT_EQ(Data(0), c.out);
    }
    engine::FreeFormTables();
  }
  engine::ResetEngineStatus();
}

TEST_F(Barcodes, Nw7CompletionNeverGrowsPastTheSlot) {
  // A slot already holding MaxFieldLen characters has no room for "a" .. "a".
  OneField(10, 300, std::string(256, '1'));
  EXPECT_EQ(engine::CheckBarcodeData(0, 0), -1);
  EXPECT_EQ(engine::EngineStatus(), -75);
  EXPECT_EQ(Data(0), std::string(256, '1'));
  engine::ResetEngineStatus();
  SetData(0, 0, std::string(254, '1'));
  EXPECT_EQ(engine::CheckBarcodeData(0, 0), 1);
  EXPECT_EQ(Data(0).size(), 256u);
}

TEST_F(Barcodes, CharacterWidths) {
  OneField(11, 8, "ABCD");
  EXPECT_EQ(engine::GetBarcodeCharWidth(400, 0, 0), 0);  // no text flag
  Field(0).HanFont = 1;
  EXPECT_EQ(engine::GetBarcodeCharWidth(400, 0, 0), 100);
  Field(0).ZenFont = 16;
  EXPECT_EQ(engine::GetBarcodeCharWidth(400, 0, 0), 57);  // 400 / (4 + 3)
  Field(0).ZenFont = 13;
  EXPECT_EQ(engine::GetBarcodeCharWidth(400, 0, 0), 1);
  home.WriteIni("QZREPORT.INI", "[Barcode]\nCharWidth=1\n");
  engine::ResetBarcodeSettings();
  Field(0).ZenFont = 11;
  EXPECT_EQ(engine::GetBarcodeCharWidth(400, 0, 0), 50);  // 400 / Keta
  Field(0).Keta = 0;
  EXPECT_EQ(engine::GetBarcodeCharWidth(400, 0, 0), 0);
}

TEST_F(Barcodes, WidthAdjustStopRules) {
  OneField(15, 5, "12345");
  Field(0).BarcodeAdjust = 1;
  int l = 1000;
  engine::BarcodeAdjustWidth(5, "12345", &l, 0);  // ITF: K and N both 6
  EXPECT_EQ(l, 1000);
  Field(0).BarcodeAdjust = 0;
  engine::BarcodeAdjustWidth(5, "1234567890", &l, 0);
  EXPECT_EQ(l, 1000);
  // Code 39 with Keta 10 and 4 characters: the bars keep the width of 10.
  Field(0).ZenFont = 11, Field(0).Keta = 10, Field(0).BarcodeAdjust = 1;
  l = 1600;
  engine::BarcodeAdjustWidth(1, "ABCD", &l, 0);
  EXPECT_LT(l, 1600);
  EXPECT_GT(l, 400);
}

// JAN data of another symbology than the field's (counted with its check digit) is drawn
// with its own module count at the module width the designed symbology gives: JAN-8 data in
// a JAN-13 field (95 modules designed, 67 drawn) narrows, JAN-13 data in a JAN-8 field widens.
TEST_F(Barcodes, JanDataOfTheOtherSymbologyKeepsTheModuleWidth) {
  struct Case {
    int type, keta;
    const char* data;
    int modules;  // of the symbology the data draws
    int designed;
  } cases[] = {
      {13, 13, "4901234", 67, 95},       // JAN-8 without check digit
      {13, 13, "49012347", 67, 95},      // with it
      {14, 8, "490123456789", 95, 67},   // JAN-13 without check digit
      {14, 8, "4901234567894", 95, 67},  // with it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    OneField(c.type, c.keta, c.data);
    Field(0).BarcodeAdjust = 1;
    int l = 1900;
    engine::BarcodeAdjustWidth(c.type - 10, c.data, &l, 0);
    EXPECT_NEAR(l, 1900.0 * c.modules / c.designed, 1900.0 / c.designed * 2);
    engine::FreeFormTables();
  }
}

struct DecodeCase {
  int type, keta;
  const char* data;
  const char* decoded;
};

TEST_F(Barcodes, RasterBarcodesDecode) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  const DecodeCase cases[] = {
      {11, 8, "ABC-123", "ABC-123"},
      {16, 12, "Paxmere-128", "Paxmere-128"},
      {13, 13, "490123456789", "4901234567894"},
      {15, 10, "12345678", "12345678"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.data);
    rec.rasters.clear();
    OneField(c.type, c.keta, c.data);
    EXPECT_EQ(engine::GetBarcodeImage(400), 1);
    EXPECT_EQ(engine::EngineStatus(), 0);
    ASSERT_EQ(rec.rasters.size(), 1u);
    const pictest::Raster& r = rec.rasters[0];
    EXPECT_EQ(r.call, 1);
    EXPECT_EQ(r.x, 100);
    EXPECT_GT(r.Ink(), 100);
    EXPECT_EQ(pictest::Decode(r, home.dir()), c.decoded);
    engine::FreeFormTables();
  }
}

// The barcode's height (1/400 inch) at the writer's barcode resolution: unchanged off 300 in
// the reference build, truncated to the resolution by the newer build, rounded at 240 by a
// build in RPDL's 240-dpi mode (321 x 240 / 400 = 192.6).
TEST_F(Barcodes, HeightAtTheBarcodeResolution) {
  engine::EngineBuild truncated = engine::ReferenceBuild();
  truncated.barcode.sizes_at_resolution = true;
  engine::EngineBuild rounded = engine::ReferenceBuild();
  rounded.barcode.sizes_rounded_at_240 = true;
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    int resolution, height;
  } cases[] = {{"Reference240", &engine::ReferenceBuild(), 240, 321},
               {"Truncated240", &truncated, 240, 192},
               {"Rounded240", &rounded, 240, 193},
               {"Rounded400", &rounded, 400, 321}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseBuild(*c.build);
    OneField(11, 8, "ABC");
    Field(0).Size = 321;
    EXPECT_EQ(engine::GetBarcodeImage(c.resolution), 1);
    ASSERT_EQ(rec.rasters.size(), 1u);
    EXPECT_EQ(rec.rasters[0].height, c.height);
    engine::FreeFormTables();
  }
}

// The extra offset of repeat j (its ratio x j / 100) beside the pitch x j: in 1/400 inch under
// the FM-LBP build whatever resolution the writer asks for, taken to 300 dpi first by the newer
// build's size rule (Conv400To300(200) = 150). Plain and postal barcodes alike.
TEST_F(Barcodes, RepeatOffsetByBuild) {
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    int type, resolution, repeat2;
  } cases[] = {
      {"Fmlbp400", &engine::FmlbpBuild(), 11, 400, 100 + 1000 * 2 + 200},
      {"Fmlbp300", &engine::FmlbpBuild(), 11, 300, 100 + 1000 * 2 + 200},
      {"FmlbpPostal", &engine::FmlbpBuild(), 19, 400, 100 + 1000 * 2 + 200},
      {"Reference", &engine::ReferenceBuild(), 11, 300, 100 + 1000 * 2 + 200},
      {"Newer300", &engine::NewerBuild(), 11, 300, 100 + 1000 * 2 + 150},
      {"Pcl5", &engine::Pcl5Build(), 11, 300, 100 + 1000 * 2 + 200},
      {"NewerPostal", &engine::NewerBuild(), 19, 400, 100 + 1000 * 2 + 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseBuild(*c.build);
    const char* data = c.type == 19 ? "12345678" : "AB";
    OneField(c.type, 20, data);
    engine::FieldRecord& f = Field(0);
    f.Size = 100, f.RpCnt = 2, f.RepeatPitch = 1000, f.RepeatPitchFrac = 10000;  // 100 a repeat
    MakeSlots();
    for (int r = 0; r <= 2; ++r) SetData(0, r, data);
    engine::GetBarcodeImage(c.resolution);
    EXPECT_EQ(engine::EngineStatus(), 0);
    ASSERT_EQ(rec.rasters.size(), 3u);
    EXPECT_EQ(rec.rasters[1].x, 100 + 1000 + (c.repeat2 - 100 - 2000) / 2);
    EXPECT_EQ(rec.rasters[2].x, c.repeat2);
    EXPECT_EQ(rec.rasters[2].y, 100);
    engine::FreeFormTables();
  }
}

TEST_F(Barcodes, RepeatsGeneratorErrorsAndMasks) {
  OneField(11, 8, "AB");
  engine::FreeFormTables();
  MakeTables(1);
  engine::FieldRecord& f = Field(0);
  f.DataStyle = 2, f.ZenFont = 11, f.Keta = 8, f.X = 0, f.Y = 0, f.EndPos = 800, f.Size = 100;
  f.RpCnt = 2, f.RepeatPitch = 200, f.BarcodeAdjust = 0;
  MakeSlots();
  SetData(0, 0, "AB");
  SetData(0, 2, "abc");  // not a Code 39 text: the generator refuses it
  engine::GetBarcodeImage(400);
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_EQ(engine::EngineStatus(), -70);
  // Mask '0' for this part, or not printable: nothing.
  rec.rasters.clear();
  engine::ResetEngineStatus();
  snprintf(f.Tsuzuri, sizeof f.Tsuzuri, "0");
  engine::GetBarcodeImage(400);
  EXPECT_TRUE(rec.rasters.empty());
  f.Tsuzuri[0] = '1';
  f.Printable = 0;
  engine::GetBarcodeImage(400);
  EXPECT_TRUE(rec.rasters.empty());
}

TEST_F(Barcodes, VectorModeHandsBarsAndTexts) {
  // Ten characters: the caption's characters (1600 / 10 dots) fit the bar height.
  OneField(11, 12, "ABCDEFGHIJ");
  Field(0).HanFont = 1;
  rec.vector_mode = true;
  engine::GetBarcodeImage(400);
  EXPECT_TRUE(rec.rasters.empty());
  ASSERT_EQ(rec.vector_calls.size(), 1u);
  EXPECT_GT(rec.vector_calls[0].bars, 10);
  EXPECT_GT(rec.vector_calls[0].texts, 0);
}

TEST_F(Barcodes, VerticalBarcodeMovesByTheDifference) {
  home.WriteIni("QZREPORT.INI", "[Barcode]\nVerticalPosition=1\n");
  OneField(11, 8, "ABC");
  Field(0).Direction = 1;
  Field(0).EndPos = Field(0).Y + 3000;  // far longer than the drawn bars
  engine::GetBarcodeImage(400);
  ASSERT_EQ(rec.rasters.size(), 1u);
  int drawn = rec.rasters[0].height;  // turned: the bar pattern runs down the page
  EXPECT_EQ(rec.rasters[0].y, 100 + std::abs(3000 - drawn));
}

TEST_F(Barcodes, PostalBarcode) {
  OneField(19, 20, "123-4567-8");
  home.WriteIni("QZREPORT.INI", "[Barcode]\nCheck=1\n");
  engine::ResetBarcodeSettings();
  Field(0).Size = 100;
  engine::GetBarcodeImage(400);
  EXPECT_EQ(engine::EngineStatus(), 0);
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_GT(rec.rasters[0].Ink(), 50);
  EXPECT_EQ(Data(0), "12345678");
}

// Bars drawn narrower than 2 dots are refused with the data text (-71); Code 128 is not
// tested and prints with 1-dot modules. A length the generator itself cannot draw in (an
// element of 0 dots) is its result 3: -71 with an empty detail for a field without repeats.
TEST_F(Barcodes, TwoDotMinimumButForCode128) {
  const struct {
    int type, length;
    const char* data;
    int status;
    const char* detail;
  } cases[] = {
      {11, 100, "AB", -71, "AB"},          // Code 39 narrow element 1 dot
      {11, 60, "AB", -71, ""},             // generator: no room for the elements
      {10, 100, "123", -71, "a123a"},      // NW-7, completed before it is drawn
      {15, 80, "1234", -71, "1234"},       // ITF
      {13, 100, "490123456789", -71, "490123456789"},  // JAN-13 under 2 dots a module
      {16, 60, "AB", 0, ""},               // Code 128 at 1 dot a module
      {11, 140, "AB", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.length));
    rec.rasters.clear();
    engine::ResetEngineStatus();
    OneField(c.type, c.type == 13 ? 13 : 4, c.data);
    Field(0).EndPos = Field(0).X + c.length;
    EXPECT_EQ(engine::GetBarcodeImage(400), 1);
    EXPECT_EQ(engine::EngineStatus(), c.status);
    EXPECT_STREQ(engine::EngineStatusDetail(c.status), c.detail);
    EXPECT_EQ(rec.rasters.size(), c.status == 0 ? 1u : 0u);
    engine::FreeFormTables();
  }
  engine::ResetEngineStatus();
}

}  // namespace

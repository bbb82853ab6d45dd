// The LIPS2+ judgement of a loaded form: which objects fail it, the forced conversion, and
// the level each emulation setting leaves in use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/tables.h"
#include "lips/emulation.h"

namespace {

// Points four engine tables at one-row arrays held in the fixture, so a test edits field_[0] or a
// sibling directly and the lips functions see the change with no form to load. Every row starts
// out passing the LIPS2+ check, so a failure comes from what the test itself spoiled.
struct Lips2Plus : ::testing::Test {
  void SetUp() override {
    auto& t = engine::Tables();
    saved_field_ = t.field, saved_mfield_ = t.mfield, saved_text_ = t.text,
    saved_ftext_ = t.ftext;
    t.field = {field_, 1, 1};
    t.mfield = {mfield_, 1, 1};
    t.text = {text_, 1, 1};
    t.ftext = {ftext_, 1, 1};
    Good(field_[0]), Good(mfield_[0]), Good(text_[0]), Good(ftext_[0]);
    // A non-zero mask, so the forced conversion's overwrite of it with zeros shows up.
    strcpy(field_[0].Tsuzuri, "1");
  }
  void TearDown() override {
    auto& t = engine::Tables();
    t.field = saved_field_, t.mfield = saved_mfield_, t.text = saved_text_,
    t.ftext = saved_ftext_;
  }
  // The 1/1 scales are needed after the clearing: a row left at 0/0 would fail the check by
  // itself. Size counts tenths of a point, so 96 is 9.6 points and 105 is 10.5.
  template <typename T>
  static void Good(T& r) {
    r = T{};
    r.Size = 96;
    r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  }
  engine::FieldRecord field_[1]{};
  engine::MFieldRecord mfield_[1]{};
  engine::TextRecord text_[1]{};
  engine::FTextRecord ftext_[1]{};
  engine::Table<engine::FieldRecord> saved_field_;
  engine::Table<engine::MFieldRecord> saved_mfield_;
  engine::Table<engine::TextRecord> saved_text_;
  engine::Table<engine::FTextRecord> saved_ftext_;
};

TEST_F(Lips2Plus, EachRestrictionOfEachObjectKind) {
  EXPECT_EQ(lips::CheckLips2PlusForm(), 1);
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, hence the fixture passed as a
    // parameter.
    void (*spoil)(Lips2Plus&);
  };
  const Case cases[] = {
      {"field size 100", [](Lips2Plus& s) { s.field_[0].Size = 100; }},
      {"field OCR-B", [](Lips2Plus& s) { s.field_[0].HanFont = 1; }},
      {"field barcode", [](Lips2Plus& s) { s.field_[0].ZenFont = 10; }},
      {"field rotated", [](Lips2Plus& s) { s.field_[0].Rotation = 90; }},
      {"field 7/5 high", [](Lips2Plus& s) { s.field_[0].TateBaiNum = 7, s.field_[0].TateBaiDen = 5; }},
      {"field 0 denominator", [](Lips2Plus& s) { s.field_[0].YokoBaiDen = 0; }},
      {"mfield barcode", [](Lips2Plus& s) { s.mfield_[0].ZenFont = 12; }},
      {"mfield 3/2 wide", [](Lips2Plus& s) { s.mfield_[0].YokoBaiNum = 3, s.mfield_[0].YokoBaiDen = 2; }},
      {"text 10.5 points", [](Lips2Plus& s) { s.text_[0].Size = 105; }},
      {"text OCR-B", [](Lips2Plus& s) { s.text_[0].HanFont = 1; }},
      {"ftext rotated", [](Lips2Plus& s) { s.ftext_[0].Rotation = 270; }},
      {"ftext 0/0 high", [](Lips2Plus& s) { s.ftext_[0].TateBaiNum = s.ftext_[0].TateBaiDen = 0; }},
  };
  for (const Case& c : cases) {
    // Makes all four rows good again, so each case is judged on its one defect and not on those
    // spoiled before it.
    SetUp();
    c.spoil(*this);
    EXPECT_EQ(lips::CheckLips2PlusForm(), 0) << c.what;
  }
  // Half, double and a text's barcode-like font kind (only fields have barcodes) pass.
  SetUp();
  field_[0].TateBaiNum = 1, field_[0].TateBaiDen = 2;
  mfield_[0].YokoBaiNum = 2, mfield_[0].YokoBaiDen = 1;
  // 4/2 passes as double: the ratio counts, not the literal pair 2/1.
  text_[0].TateBaiNum = 4, text_[0].TateBaiDen = 2;
  text_[0].ZenFont = 12;
  EXPECT_EQ(lips::CheckLips2PlusForm(), 1);
}

TEST_F(Lips2Plus, ForcedFormPassesAndItsBarcodesPrintNowhere) {
  // Defects are spread over all four rows at once, next to values that must survive, so one
  // conversion shows both what it repairs and what it leaves alone.
  field_[0].ZenFont = 10;  // a barcode
  field_[0].HanFont = 1;
  field_[0].Size = 105;
  field_[0].TateBaiNum = 3, field_[0].TateBaiDen = 2;
  field_[0].YokoBaiNum = 2, field_[0].YokoBaiDen = 1;  // passes: kept
  mfield_[0].YokoBaiDen = 0;
  mfield_[0].Rotation = 90;
  text_[0].Size = 105, text_[0].HanFont = 1;
  ftext_[0].TateBaiNum = 7, ftext_[0].TateBaiDen = 5;
  strcpy(mfield_[0].Tsuzuri, "11");
  lips::ForceLips2PlusForm();
  EXPECT_EQ(lips::CheckLips2PlusForm(), 0);  // the barcode kind stays
  EXPECT_EQ(std::string(field_[0].Tsuzuri), std::string(30, '0'));
  EXPECT_EQ(field_[0].ZenFont, 10);
  EXPECT_EQ(field_[0].HanFont, 0);
  EXPECT_EQ(field_[0].Size, 96);
  // Numerator and denominator packed into one number: 1/1 reads 11 and 2/1 reads 21, while an
  // unrepaired 3/2 would read 32.
  EXPECT_EQ(field_[0].TateBaiNum * 10 + field_[0].TateBaiDen, 11);
  EXPECT_EQ(field_[0].YokoBaiNum * 10 + field_[0].YokoBaiDen, 21);
  EXPECT_EQ(mfield_[0].YokoBaiNum * 10 + mfield_[0].YokoBaiDen, 11);
  EXPECT_EQ(mfield_[0].Rotation, 0);
  EXPECT_STREQ(mfield_[0].Tsuzuri, "11");  // no barcode: its mask is kept
  EXPECT_EQ(text_[0].Size, 96);
  EXPECT_EQ(text_[0].HanFont, 0);
  EXPECT_EQ(ftext_[0].TateBaiNum * 10 + ftext_[0].TateBaiDen, 11);
  // With the barcode kind gone the form passes, which proves it was the only defect left after the
  // conversion.
  field_[0].ZenFont = 1;
  EXPECT_EQ(lips::CheckLips2PlusForm(), 1);
}

// The order matters, as the calls share one row: setting 1 is tried on the good form, then on the
// spoiled one, where it falls back to 0. Setting 2 comes last because it rewrites the row, 100
// becoming 96.
TEST_F(Lips2Plus, LevelInUseForEachSetting) {
  EXPECT_EQ(lips::SelectLipsEmulation(0, "LIPS4"), 0);
  EXPECT_EQ(lips::SelectLipsEmulation(3, "LIPS4"), 0);
  EXPECT_EQ(lips::SelectLipsEmulation(-1, "LIPS3"), 0);
  EXPECT_EQ(lips::SelectLipsEmulation(1, "LIPS3"), 1);
  field_[0].Size = 100;
  EXPECT_EQ(lips::SelectLipsEmulation(1, "LIPS3"), 0);
  EXPECT_EQ(field_[0].Size, 100);  // judged, not changed
  EXPECT_EQ(lips::SelectLipsEmulation(0, "LIPS3"), 0);
  EXPECT_EQ(field_[0].Size, 100);
  EXPECT_EQ(lips::SelectLipsEmulation(2, "LIPS3"), 2);
  EXPECT_EQ(field_[0].Size, 96);
}

}  // namespace

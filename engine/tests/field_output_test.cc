// Field output of a page part: which occurrences reach the writer, attribute entries applied
// only while their occurrence is drawn, SetDataToField both ways, and the link-field pass.
#include "engine/field_output.h"

#include <cstring>

#include "engine/memory_blocks.h"
#include "engine/text_placement.h"
#include "engine/build.h"
#include "page_fixture.h"

namespace {

using pagetest::Drawn;
using pagetest::Log;
using pagetest::PageTest;

std::vector<std::string> FieldOps() {
  std::vector<std::string> out;
  for (const Drawn& d : Log())
    out.push_back(d.op == "field" || d.op == "mfield" ? d.op + " " + std::to_string(d.index) + "/" +
                                                            std::to_string(d.repeat) + " " + d.text
                                                      : d.op);
  return out;
}

TEST_F(PageTest, OnlyOccurrencesWithDataAreDrawn) {
  Make({2, 0, 0, 0, 0, 0});
  SetSlot(1, "REP1");  // field 0, occurrence 1 only
  for (int s = 3; s <= 7; ++s) SetSlot(s, "X" + std::to_string(s));
  F(2).DataStyle = 2;                                // barcodes: pictures output
  F(3).Printable = 0;                                // not printable
  F(4).Flg = 1;                                      // flagged out
  snprintf(F(5).Tsuzuri, sizeof F(5).Tsuzuri, "0");  // not on page part 0
  engine::FieldsOut();
  EXPECT_EQ(FieldOps(),
            (std::vector<std::string>{"begin", "field 0/1 REP1", "field 1/0 X3", "end"}));
}

TEST_F(PageTest, AttributeEntriesApplyToTheirOccurrenceOnly) {
  Make({1});
  F(0).X = 10;
  F(0).EndPos = 10 + 29 * 10;  // Size 105: cell 29, Keta 10, no slack
  SetSlot(0, "A");
  SetSlot(1, "B");
  SetAttrs(0, {"2=12.5", " 21 = 100 \r\n"});
  engine::FieldsOut();
  ASSERT_EQ(Log().size(), 4u);
  EXPECT_EQ(Log()[1].size, 125);
  EXPECT_EQ(Log()[1].x, 100);
  EXPECT_EQ(Log()[2].size, 105);
  EXPECT_EQ(Log()[2].x, 10);
  EXPECT_EQ(F(0).Size, 105);
  EXPECT_EQ(F(0).EndPos, 300);
}

TEST_F(PageTest, ACopyTakesTheAttributesOfItsSource) {
  Make({0, 0});
  snprintf(F(1).Name, sizeof F(1).Name, "COPY");
  snprintf(F(1).LinkField, sizeof F(1).LinkField, "copy");
  F(1).SourceIndex = 0;
  SetSlot(1, "C");
  SetAttrs(0, {"2=20"});
  engine::FieldsOut();
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[1].size, 200);
}

TEST_F(PageTest, MFieldsOutDrawsEveryOccurrenceWithText) {
  Make({}, {1, 0});
  mbuffers_[1].str[0] = 'R';
  mbuffers_[2].str[0] = 'S';
  snprintf(engine::Tables().mfield.rec[1].Tsuzuri, 32, "0");
  engine::MFieldsOut();
  EXPECT_EQ(FieldOps(), (std::vector<std::string>{"begin", "mfield 0/1 R", "end"}));
}

struct AttrCase {
  const char* name;
  int item;
  const char* value;
  int expect;  // the member the case names, after the write
  int end_pos;
};

TEST_F(PageTest, SetDataToFieldWrites) {
  Make({0});
  auto fresh = [&] {
    engine::FieldRecord& f = F(0);
    f.X = 100;
    f.Y = 50;
    f.Keta = 10;
    f.Size = 105;  // cell 29
    f.EndPos = 100 + 290 + 7;
    f.Direction = f.HanZen = 0;
    f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
  };
  const AttrCase cases[] = {
      {"Size 10.7 is 106 (single precision)", engine::kAttrSize, "10.7", 106, 100 + 7 + 29 * 10},
      {"Size 10.5 is 105", engine::kAttrSize, "10.5", 105, 397},
      // Size 20: cell 55, so EndPos = start + slack 7 + 550
      {"Size keeps the slack", engine::kAttrSize, "20", 200, 100 + 7 + 550},
      {"Keta scales EndPos", engine::kAttrKeta, "5", 5, 100 + 297 / 2},
      {"YokoBai 0.5 is one half", engine::kAttrYokoBai, "0.5", 2, 100 + 7 + 14 * 10},
      {"YokoBai 1.5 is 1/1", engine::kAttrYokoBai, "1.5", 1, 397},
      {"Direction keeps the length", engine::kAttrDirection, "1", 1, 397 + 50 - 100},
      {"HanZen doubles", engine::kAttrHanZen, "1", 20, 100 + 297 * 2},
      {"X moves EndPos along", engine::kAttrX, "200", 200, 497},
      {"Y of a horizontal field leaves EndPos", engine::kAttrY, "80", 80, 397},
      {"Palette does nothing", engine::kAttrPalette, "3", 0, 397},
  };
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(engine::SetDataToField(0, c.item, c.value, 0, nullptr), 0);
    const engine::FieldRecord& f = F(0);
    int got = 0;
    switch (c.item) {
      case engine::kAttrSize:
        got = f.Size;
        break;
      case engine::kAttrKeta:
        got = f.Keta;
        break;
      case engine::kAttrYokoBai:
        got = f.YokoBaiDen;
        break;
      case engine::kAttrDirection:
        got = f.Direction;
        break;
      case engine::kAttrHanZen:
        got = f.Keta;
        break;
      case engine::kAttrX:
        got = f.X;
        break;
      case engine::kAttrY:
        got = f.Y;
        break;
      default:
        got = 0;
    }
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(f.EndPos, c.end_pos);
  }
  fresh();
  engine::SetDataToField(0, engine::kAttrTateBai, "0.5", 0, nullptr);
  EXPECT_EQ(F(0).TateBaiNum, 1);
  EXPECT_EQ(F(0).TateBaiDen, 2);
  engine::SetDataToField(0, engine::kAttrLinkField, "NEXTFIELDNAMEISMUCHLONGERTHANTHIRTYONE", 0,
                         nullptr);
  EXPECT_EQ(strlen(F(0).LinkField), 31u);
  EXPECT_EQ(engine::SetDataToField(7, engine::kAttrX, "1", 0, nullptr), -1);
}

TEST_F(PageTest, SetDataToFieldReads) {
  Make({0});
  F(0).Size = 125;
  F(0).TateBaiNum = 1;
  F(0).TateBaiDen = 2;
  F(0).Bold = 1;
  snprintf(F(0).Edit, sizeof F(0).Edit, "FORMAT(x)");
  std::string out;
  engine::SetDataToField(0, engine::kAttrSize, "", 1, &out);
  EXPECT_EQ(out, "12.5");
  engine::SetDataToField(0, engine::kAttrTateBai, "", 1, &out);
  EXPECT_EQ(out, "0.5");
  engine::SetDataToField(0, engine::kAttrBold, "", 1, &out);
  EXPECT_EQ(out, "1");
  engine::SetDataToField(0, engine::kAttrEdit, "", 1, &out);
  EXPECT_EQ(out, "FORMAT(x)");
}

TEST(AttrEntries, NumberAndValue) {
  EXPECT_EQ(engine::GetAttrEntryNo(" 21 =100"), 21);
  EXPECT_EQ(engine::GetAttrEntryNo("21"), -1);
  EXPECT_EQ(engine::GetAttrEntryNo("=5"), -1);
  EXPECT_EQ(engine::GetAttrEntryNo("x=5"), -1);
  EXPECT_EQ(engine::GetAttrEntryValue(0, "2= 1 2.5\r\nrest"), "12.5");
  EXPECT_EQ(engine::GetAttrEntryValue(0, "2"), "");
}

// --- The link pass ------------------------------------------------------------------------

class LinkTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    engine::State().calc_switch = 1;
  }
  void Link(int from, const char* to) {
    snprintf(F(from).LinkField, sizeof F(from).LinkField, "%s", to);
  }
  void Delimiters(int field, const char* text) {
    F(field).LinkDelimiters = static_cast<char*>(engine::GMemAlloc(strlen(text) + 1));
    memcpy(F(field).LinkDelimiters, text, strlen(text) + 1);
  }
};

struct DelimCase {
  const char* name;
  const char* delimiters;
  std::string keep, next;
};

TEST_F(LinkTest, DelimiterKinds) {
  const DelimCase cases[] = {
      {"front keeps the delimiter", "/0D0A", "ABC\r\n", "DEF"},
      {"back gives it to the next field", "0D0A/", "ABC", "\r\nDEF"},
      {"plain drops it", "0D0A", "ABC", "DEF"},
      // CR LF at 3 comes before any "D"; the continuation "DEF" is searched again, finds "D" at
      // 0 and, with no field to pass it on to, is cut there (-21).
      {"every position tries every entry; continuations are searched too", "44,0D0A", "ABC", ""},
  };
  for (const DelimCase& c : cases) {
    SCOPED_TRACE(c.name);
    Make({0, 0});
    Link(0, "F1");
    Delimiters(0, c.delimiters);
    Delimiters(1, c.delimiters);
    SetSlot(0, "ABC\r\nDEF");
    engine::LinkProc();
    EXPECT_EQ(Slot(0), c.keep);
    EXPECT_EQ(Slot(1), c.next);
    engine::FreeFormTables();
  }
}

TEST_F(LinkTest, WidthOverflowFollowsTheChain) {
  Make({0, 0, 0});
  Link(0, "F1");
  Link(1, "F2");
  SetSlot(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  engine::LinkProc();
  EXPECT_EQ(Slot(0), "ABCDEFGHIJ");
  EXPECT_EQ(Slot(1), "KLMNOPQRST");
  EXPECT_EQ(Slot(2), "UVWXYZ0123");
  // A double-byte character is never split: 9 x "A" and あ leave あ for the next field.
  SetSlot(0, "AAAAAAAAA\x82\xA0Z");
  SetSlot(1, "");
  SetSlot(2, "");
  engine::LinkProc();
  EXPECT_EQ(Slot(0), "AAAAAAAAA");
  EXPECT_EQ(Slot(1), "\x82\xA0Z");
}

TEST_F(LinkTest, WithoutLinkFieldHensyu0CutsAndHensyu2KeepsWhole) {
  Make({0, 0});
  F(1).Hensyu = 2;
  SetSlot(0, std::string(30, 'A'));
  SetSlot(1, "   " + std::string(30, 'B'));
  engine::LinkProc();
  EXPECT_EQ(Slot(0), std::string(10, 'A'));
  EXPECT_EQ(Slot(1), std::string(30, 'B'));  // leading blanks removed, text kept
}

// The dot build's rule and box pseudo-fields carry their name as text: never cut, never
// passed on to a linked field; a character field of the same chain is.
TEST_F(LinkTest, DotBuildPassesOverRuleAndBoxPseudoFields) {
  // The registered build outlives the test body: the fixture's tear-down still runs under it.
  static engine::EngineBuild dot;
  dot = engine::DotBuild();
  descriptor_.build = &dot;
  engine::RegisterBackend(&descriptor_);
  for (int style : {4, 5, 0}) {
    SCOPED_TRACE(style);
    Make({0, 0});
    F(0).DataStyle = style;
    Link(0, "F1");
    SetSlot(0, "*fLINE-LONGER-THAN-KETA");
    engine::LinkProc();
    EXPECT_EQ(Slot(0), style ? "*fLINE-LONGER-THAN-KETA" : "*fLINE-LON");
    EXPECT_EQ(Slot(1), style ? "" : "GER-THAN-K");
    engine::FreeFormTables();
  }
}

TEST_F(LinkTest, MissingTargetIsStatus21) {
  Make({0});
  Link(0, "NOWHERE");
  SetSlot(0, std::string(30, 'A'));
  engine::LinkProc();
  EXPECT_EQ(engine::EngineStatus(), -21);
  EXPECT_EQ(Slot(0), std::string(30, 'A'));
}

TEST_F(LinkTest, RepeatedFieldsPairOccurrences) {
  Make({1, 1});
  Link(0, "F1");
  SetSlot(1, "ABCDEFGHIJKL");  // field 0 occurrence 1
  engine::LinkProc();
  EXPECT_EQ(Slot(1), "ABCDEFGHIJ");
  EXPECT_EQ(Slot(3), "KL");  // field 1 occurrence 1
  EXPECT_EQ(Slot(2), "");
}

TEST_F(LinkTest, ACycleStops) {
  Make({0, 0});
  Link(0, "F1");
  Link(1, "F0");
  F(0).Keta = 0;
  F(1).Keta = 0;
  SetSlot(0, "ABC");
  // F0 passes its text to F1, F1 (no room either) back to F0, where the chain has been: it
  // stops there with the text in F0, nothing lost and no status, since no link was missing.
  engine::LinkProc();
  EXPECT_EQ(engine::EngineStatus(), 0);
  EXPECT_EQ(Slot(0), "ABC");
  EXPECT_EQ(Slot(1), "");
}

TEST_F(LinkTest, OffWithoutCalculationOrLinkMain) {
  Make({0});
  engine::State().calc_switch = 0;
  SetSlot(0, std::string(30, 'A'));
  engine::LinkProc();
  EXPECT_EQ(Slot(0), std::string(30, 'A'));
  home.WriteIni("QZREPORT.INI", "[ReportWriter]\nLinkMain=1\n");
  // LinkMain is read once per load; this process read it as 0 already, so it stays off.
  engine::LinkProc();
  EXPECT_EQ(Slot(0), std::string(30, 'A'));
}

TEST(LinkDelimiters, MalformedTextsAreRefused) {
  paxtest::TempHome home;
  EXPECT_TRUE(engine::SetLinkDelimiters("0D0A,/2F,2C/,"));
  EXPECT_FALSE(engine::SetLinkDelimiters("0D0,0A"));
  EXPECT_FALSE(engine::SetLinkDelimiters("0D0A0"));
  EXPECT_FALSE(engine::SetLinkDelimiters("0D,,0A"));
  EXPECT_FALSE(engine::SetLinkDelimiters("ZZ"));
  EXPECT_TRUE(engine::SetLinkDelimiters(""));
  engine::FreeLinkDelimiters();
}

}  // namespace

// One whole print job through the test back-end: KyInit, KySetForm with the sample form
// testing/forms/field_placement.frm, the field-output calls, KyEndPage and KyQuit. The page
// the engine composed is checked twice: on the trace of the writer's field operations (the
// text after alignment, cut, link, mask and Move, with its position and pitch), and on the
// rendered PBM page, which is read back dot by dot.
//
// Geometry of the sample form (1/400 inch; the test back-end renders at 100 dpi, 4 units a
// dot): size 10.5 points gives a half-width cell of 29 units and a height of 58; the
// alignment fields have Keta 10 from x 400 to 780, so 90 units of free space over 9 gaps.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "printapi/printapi.h"
#include "rendered_session.h"

namespace {

using apitest::RenderedSessionTest;

using apitest::Pbm;

int Dot(int units) { return units / 4; }
int Row(int i) { return 200 + 150 * i; }  // y of the i-th horizontal field of the sample

// What the writer drew for each field: "x=... y=... p1=... p2=... text=...".
struct DrawnField {
  int x = 0, y = 0, p1 = 0, p2 = 0;
  std::string text;
};

class PrintJobTest : public RenderedSessionTest {
 protected:
  void SetUp() override {
    RenderedSessionTest::SetUp();
    // The pages go as a RAW job to a printer whose port is a file.
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]"
                  "\nSpoolMethod=1\n[Debug]\nDebug=ON\nOutput=File\nLevel=31\nFileName=" +
                      home.Path("debug.log") + "\n");
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
    form_ = paxtest::SourcePath("testing/forms/field_placement.frm");
    ASSERT_EQ(KySetForm(handle_, form_.c_str(), 1), 0);
  }
  // The drawn fields of the trace by Field index (the sample's Field n has index n - 1).
  std::map<int, DrawnField> Drawn() const {
    std::map<int, DrawnField> out;
    for (const auto& l : FullTrace()) {
      if (l.entry != "D_FieldSubXXXX" && l.entry != "D_MFieldSubXXXX") continue;
      DrawnField d;
      int index = atoi(l.arg.c_str());
      size_t at = l.arg.find(" text=");
      if (at != std::string::npos) d.text = l.arg.substr(at + 6);
      sscanf(l.arg.c_str(), "%*d,%*d,%*d x=%d y=%d p1=%d p2=%d", &d.x, &d.y, &d.p1, &d.p2);
      out[l.entry == "D_MFieldSubXXXX" ? 1000 + index : index] = d;
    }
    return out;
  }
  std::string form_;
  int handle_ = 0;
};

struct AlignmentRow {
  const char* name;
  const char* data;
  std::string placed;  // the text after alignment
  int x, p1;           // where the first character went, and the pitch
  int left_dot;        // leftmost black dot of the row on the page
};

TEST_F(PrintJobTest, SixAlignmentsOnThePage) {
  const AlignmentRow rows[] = {
      {"0 as it is", "AB", "AB", 400, 10, Dot(400)},
      {"1 right", "AB", "        AB", 400, 10, Dot(400 + 8 * (29 + 10))},
      {"2 left, trimmed", "  AB", "AB", 400, 10, Dot(400)},
      // (380 - 58 - 10) / 2 = 156
      {"3 centred", " AB ", "AB", 556, 10, Dot(556)},
      // 380 - 58 over the one gap between A and B
      {"4 spread", "AB", "AB", 400, 322, Dot(400)},
      {"5 right", "AB", "        AB", 400, 10, Dot(400 + 8 * (29 + 10))},
  };
  for (int k = 0; k < 6; ++k)
    ASSERT_EQ(KysOut(handle_, ("ALIGN" + std::to_string(k)).c_str(), rows[k].data), 0);
  ASSERT_EQ(KyEndPage(handle_), 0) << paxtest::ReadAll(home.Path("debug.log"));
  auto drawn = Drawn();
  Pbm page = Page(1);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(rows[k].name);
    ASSERT_TRUE(drawn.count(k));
    EXPECT_EQ(drawn[k].text, rows[k].placed);
    EXPECT_EQ(drawn[k].x, rows[k].x);
    EXPECT_EQ(drawn[k].p1, rows[k].p1);
    auto span = page.Span(Dot(Row(k)), Dot(Row(k) + 58));
    EXPECT_EQ(span.first, rows[k].left_dot);
  }
  // The spread row ends at the field's end: B's cell is 751..780.
  EXPECT_EQ(page.Span(Dot(Row(4)), Dot(Row(4) + 58)).second, Dot(780) - 2);
}

TEST_F(PrintJobTest, PitchKetaCutLinkMaskAndMove) {
  ASSERT_EQ(KysOut(handle_, "PITCH", "ABCDEFGHIJ"), 0);
  ASSERT_EQ(KysOut(handle_, "KETA", "AB\x82\xA0\x82\xA2"), 0);  // AB あい in five columns
  ASSERT_EQ(KysOut(handle_, "LINKA", "ABCDEFG"), 0);
  ASSERT_EQ(KysOut(handle_, "MASKED", "ABCDEF"), 0);
  ASSERT_EQ(KysOut(handle_, "MOVESRC", "ABCDEFGH"), 0);
  ASSERT_EQ(KysOut(handle_, "WIDE", "ABCDEFGHIJ"), 0);
  ASSERT_EQ(KyEndPage(handle_), 0) << paxtest::ReadAll(home.Path("debug.log"));
  auto drawn = Drawn();
  // 95 units over 9 gaps: 10 and 55555 / 100000.
  EXPECT_EQ(drawn[6].p1, 10);
  EXPECT_EQ(drawn[6].p2, 55555);
  // The cut never splits a double-byte character: い does not fit in column 5.
  EXPECT_EQ(drawn[7].text, "AB\x82\xA0");
  // Overflow of LINKA (Keta 4) went to LINKB.
  EXPECT_EQ(drawn[8].text, "ABCD");
  EXPECT_EQ(drawn[9].text, "EFG");
  // The Mask covers columns 3 and 4.
  EXPECT_EQ(drawn[10].text, "AB  EF");
  // Move copies bytes 3-5 into the mField and blanks them in the source.
  EXPECT_EQ(drawn[11].text, "AB   FGH");
  ASSERT_TRUE(drawn.count(1000));
  EXPECT_EQ(drawn[1000].text, "CDE");
  // Wider than its room with MinusFlg 0: no negative pitch.
  EXPECT_EQ(drawn[14].p1, 0);
  EXPECT_EQ(drawn[14].p2, 0);

  Pbm page = Page(1);
  // Pitch: the tenth character starts at 400 + 9 x 39 + 5 carried dots-worth of fraction.
  EXPECT_EQ(page.Span(Dot(Row(6)), Dot(Row(6) + 58)).second, Dot(400 + 9 * 39 + 4 + 29) - 2);
  // Keta cut: nothing right of あ (columns 3-4 end at 400 + 4 x 29).
  EXPECT_EQ(page.Span(Dot(Row(7)), Dot(Row(7) + 58)).second, Dot(400 + 4 * 29) - 2);
  // Mask: the row has a white gap where C and D would be.
  int y = Dot(Row(9)) + 5;
  EXPECT_TRUE(page.Black(Dot(400) + 2, y));
  EXPECT_FALSE(page.Black(Dot(458) + 2, y));
  EXPECT_FALSE(page.Black(Dot(487) + 2, y));
  EXPECT_TRUE(page.Black(Dot(516) + 2, y));
}

TEST_F(PrintJobTest, VerticalWriting) {
  // A, the ideographic comma, B; and a half-width katakana drawn full-width upright.
  ASSERT_EQ(KysOut(handle_, "VERT",
                   "A\x81\x41"
                   "B"),
            0);
  ASSERT_EQ(KysOut(handle_, "VKANA", "\xB1"), 0);
  ASSERT_EQ(KyEndPage(handle_), 0) << paxtest::ReadAll(home.Path("debug.log"));
  Pbm page = Page(1);
  // Column of VERT: x 2000. A at y 200; the comma's cell moves 65% of 58 right and 60% up
  // from y 268, so it shows right of the column where an upright cell would be white.
  EXPECT_TRUE(page.Black(Dot(2000) + 2, Dot(200) + 2));
  EXPECT_TRUE(page.Black(Dot(2000 + 37 + 45), Dot(268 - 34) + 2));
  EXPECT_FALSE(page.Black(Dot(2000) + 2, Dot(268) + 12));
  // B follows at 268 + 58 + 10.
  EXPECT_TRUE(page.Black(Dot(2000) + 2, Dot(336) + 2));
  // The katakana cell is full-width (58 units), not half-width (29).
  auto row = Dot(200) + 2;
  EXPECT_TRUE(page.Black(Dot(2400 + 40), row));
}

TEST_F(PrintJobTest, CommandLikeDataIsPrintedAsText) {
  ASSERT_EQ(KysOut(handle_, "ALIGN0", "/{EOFD}/"), 0);
  ASSERT_EQ(KyEndPage(handle_), 0) << paxtest::ReadAll(home.Path("debug.log"));
  auto drawn = Drawn();
  ASSERT_TRUE(drawn.count(0));
  EXPECT_EQ(drawn[0].text, "/{EOFD}/");
  // One page: the data did not end a page of its own.
  EXPECT_FALSE(std::filesystem::exists(pages_ + "/page-0002.pbm"));
}

}  // namespace

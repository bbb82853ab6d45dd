// PRESCRIBE streams written by hand from the command table: what each command draws, and the
// streams the decoder must refuse (a byte outside a command, an unknown command, an unended
// text or raster row, a page never ended).
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"

namespace {

pdl::Decoded Stream(const std::string& body) { return pdl::DecodePrescribe("!R!" + body + "EXIT;"); }

TEST(PrescribeDecoder, PathsFillsAndMoves) {
  // A 100 x 50 box filled black at (100, 100), a 1-dot line along y = 300 from x 0 to 200.
  pdl::Decoded d =
      Stream("SPSZ 0,0;SPSZ 8,0;SPO P;UNIT D;NEWP;PMZP 100,100;PDRP 100,0,0,50,-100,0;CLSP;GPAT 0;"
          "FILL 1;MAP 0,300;SPD 1;DRP 200,0;PAGE;");
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  EXPECT_EQ(p.width(), 2480);
  EXPECT_TRUE(p.Get(150, 125));
  EXPECT_FALSE(p.Get(150, 160));
  EXPECT_TRUE(p.Get(100, 300));
  EXPECT_FALSE(p.Get(100, 310));
  EXPECT_NEAR(static_cast<double>(p.Count()), 100 * 50 + 201, 160);
  // White ("GPAT 1") fills nothing; landscape swaps the paper.
  d = Stream("SPO L;NEWP;PMZP 0,0;PDZP 100,0;PDZP 100,100;CLSP;GPAT 1.0000;FILL 1;PAGE;");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.pages[0].Count(), 0);
  EXPECT_EQ(d.pages[0].width(), 3508);
}

TEST(PrescribeDecoder, ArcsStrokeTheRoundedCorner) {
  // A quarter circle of radius 100 about (200, 200) from 90 to 180 degrees: from (200, 100)
  // to (100, 200) through the upper left.
  pdl::Decoded d = Stream("SPD 3;NEWP;PMZP 200,100;PARC 200,200,100,90,180;STRK;PAGE;");
  ASSERT_TRUE(d.ok()) << d.error;
  const pdl::Page& p = d.pages[0];
  EXPECT_TRUE(p.Get(200, 100));
  EXPECT_TRUE(p.Get(100, 200));
  EXPECT_TRUE(p.Get(129, 129));  // 200 - 100 / sqrt(2)
  EXPECT_FALSE(p.Get(271, 129));
  EXPECT_FALSE(p.Get(200, 200));
}

TEST(PrescribeDecoder, RasterRowsAndTheOverlayMacro) {
  // Two rows: 0xF0 then 0x0F, at (40, 60); the macro draws a line on every page it is applied to.
  const std::string rows("RVCD 0;1,\xf0;1,\x0f;ENDR;", 20);
  pdl::Decoded d = Stream("MCRO ZEV;MAP 0,10;DRP 50,0;ENDM;AMCR T,ZEV;MAP 40,60;" + rows +
                       "PAGE;AMCR T,ZEV;PAGE;AMCR D;DELM ZEV;");
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_TRUE(d.pages[0].Get(40, 60));
  EXPECT_FALSE(d.pages[0].Get(44, 60));
  EXPECT_TRUE(d.pages[0].Get(44, 61));
  EXPECT_TRUE(d.pages[0].Get(25, 10));
  EXPECT_TRUE(d.pages[1].Get(25, 10));
  EXPECT_FALSE(d.pages[1].Get(40, 60));
  // A row's bytes may be a ";" or a ",".
  d = Stream(std::string("RVCD 0;2,;,;ENDR;PAGE;"));
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.pages[0].Count(), 8);  // 0x3B, 0x2C
}

TEST(PrescribeDecoder, TextCellsWithShiftCodes) {
  const std::string fonts =
      "SKFT 'F',12.00,1.0,0.0;SFNT 'H',12.00,1000,277,1.0,0.0;SKCS 60.00,60.00;SCS 30.00;";
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> codes;
  } rows[] = {
      {"Mode12Sjis", "SEM 12;" + fonts + "MAP 100,200;TEXT 'A\x8a\xbf B',E;", {"A", "4A", "B"}},
      {"Mode12Quotes",
       "SEM 12;" + fonts + "MAP 100,200;TEXT \"it'\",E;TEXT 's',E;",
       {"i", "t", "'", "s"}},
      {"Mode15",
       "SEM 15;" + fonts + "MAP 100,200;TEXT 'A\x1b$B4A\"'\x1b(HB'E;",
       {"A", "4A", "\"'", "B"}},
      {"Mode11", "SEM 11;" + fonts + "MAP 100,200;TEXT '\x1bK4A\x1bN'E;", {"4A"}},
      {"Mode13", "SEM 13;" + fonts + "MAP 100,200;TEXT '\x1c&4A\x1c.x'E;", {"4A", "x"}},
      {"Mode14", "SEM 14;" + fonts + "MAP 100,200;TEXT '\x1ap4A\x1aq'E;", {"4A"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pdl::Decoded d = Stream(r.text + "PAGE;");
    ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
    const auto& cells = d.pages[0].cells;
    ASSERT_EQ(cells.size(), r.codes.size());
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].code, r.codes[i]) << i;
  }
  // 12 pt is 50 dots: the kanji cell stands on the font's descent (7.2 dots) below the
  // baseline, in the middle of its 60-dot advance in mode 12, at the current point in the
  // other modes.
  pdl::Decoded d = Stream("SEM 12;" + fonts + "MAP 100,200;TEXT '\x8a\xbf',E;PAGE;");
  ASSERT_TRUE(d.ok());
  const pdl::Cell& c = d.pages[0].cells[0];
  EXPECT_EQ(c.x, 105);
  EXPECT_EQ(c.y, 157);
  EXPECT_EQ(c.width, 50);
  EXPECT_EQ(c.height, 50);
  d = Stream("SEM 15;" + fonts + "MAP 100,200;TEXT '\x1b$B4A\x1b(H'E;PAGE;");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.pages[0].cells[0].x, 100);
  // The print direction turns the frame: PDIR 90 puts the frame's x along the page's -y.
  d = Stream("SEM 15;" + fonts + "PDIR 90;MAP 100,200;TEXT 'A'E;PDIR 0;PAGE;");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.pages[0].cells[0].x, 157);  // the frame's y 207 less the 50-dot cell
  // Vertical writing in the frame PDIR 270 turns (x along the page's y, y along its -x from
  // 2362, A4's printable width): the kanji turns in its own cell in mode 15; in mode 12 about
  // the middle of its bottom, in the middle of the advance (frame x 130, y 207 +- 25).
  struct Turn {
    int mode, x, y;
  } turns[] = {{15, 2155, 100}, {12, 2130, 130}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.mode);
    const std::string text = t.mode == 15 ? "'\x1b$B4A\x1b(H'E;" : "'\x8a\xbf',E;";
    d = Stream("SEM " + std::to_string(t.mode) + ";" + fonts + "KWM V;PDIR 270;MAP 100,200;TEXT " +
               text + "PDIR 0;KWM H;PAGE;");
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.pages[0].cells.size(), 1u);
    EXPECT_EQ(d.pages[0].cells[0].x, t.x);
    EXPECT_EQ(d.pages[0].cells[0].y, t.y);
    EXPECT_EQ(d.pages[0].cells[0].width, 50);
  }
}

// A spooled document is whole on its own: it enters the language, records the overlay macro
// it applies, prints its page and leaves. Cut anywhere inside, it fails: where the command or
// macro it cuts began, or at its end when a page is drawn and not printed or the language is
// never left.
TEST(PrescribeDecoder, ADocumentCutShortFailsWithItsOffset) {
  const std::string head = "!R!SEM 6;UNIT D;DELM ZEV;";
  const std::string macro = "MCRO ZEV;MAP 0,10;DRP 50,0;ENDM;";
  const std::string page = "AMCR T,ZEV;MAP 100,100;DRP 50,0;PAGE;";
  const std::string tail = "AMCR D;RES;DELM ZEV;EXIT;";
  const std::string whole = head + macro + page + tail;
  const pdl::Decoded d = pdl::DecodePrescribe(whole);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_TRUE(d.pages[0].Get(25, 10) && d.pages[0].Get(125, 100));
  const size_t at_macro = head.size(), at_page = at_macro + macro.size();
  const size_t at_tail = at_page + page.size();
  const struct {
    const char* name;
    size_t keep, offset;
  } cuts[] = {
      {"InsideTheMacro", at_macro + 18, at_macro},
      {"InsideACommand", at_page + 17, at_page + 11},  // MAP 100, without its ";"
      {"PageDrawnNotPrinted", at_tail - 5, at_tail - 5},
      {"LanguageNeverLeft", whole.size() - 5, whole.size() - 5},
  };
  for (const auto& c : cuts) {
    const pdl::Decoded cut = pdl::DecodePrescribe(whole.substr(0, c.keep));
    EXPECT_FALSE(cut.ok()) << c.name;
    EXPECT_EQ(cut.offset, c.offset) << c.name << ": " << cut.error;
  }
}

TEST(PrescribeDecoder, RefusesWhatIsNotInTheTable) {
  struct Row {
    const char* name;
    std::string stream;
  } rows[] = {
      {"ByteBeforeTheSwitch", "xx!R!PAGE;EXIT;"},
      {"UnknownCommand", "!R!FOO 1;PAGE;EXIT;"},
      {"TextNotClosed", "!R!TEXT 'abc"},
      {"ControlByteInText", std::string("!R!TEXT 'a\x01',E;PAGE;EXIT;")},
      {"RasterRowCut", std::string("!R!RVCD 0;4,ab;ENDR;PAGE;EXIT;")},
      {"PageNotEnded", "!R!MAP 1,1;DRP 5,0;EXIT;"},
      {"UnknownMacro", "!R!AMCR T,ABC;PAGE;EXIT;"},
      {"BytesAfterExit", "!R!PAGE;EXIT;zz"},
  };
  for (const Row& r : rows) EXPECT_FALSE(pdl::DecodePrescribe(r.stream).ok()) << r.name;
}

}  // namespace

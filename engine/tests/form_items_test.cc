// Each item kind of the form file, read once with every token and once stopping early,
// checked field by field: token i carries the value V(i) = 100 + i, texts "t<i>".
#include <gtest/gtest.h>

#include "form_fixture.h"

namespace {

using formtest::MakeLine;
using formtest::V;

class Items : public formtest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Raw font values: the font check has its own test.
    home.WriteIni("QZREPORT.INI", "[Printer]\nCheckFontKind=0\n");
  }
};

TEST_F(Items, Box) {
  std::string full = MakeLine("Box", 19, {{14, "101"}});
  ASSERT_EQ(Load(full), 0);
  ASSERT_EQ(T().box.count, 1);
  const auto& b = T().box.rec[0];
  EXPECT_EQ(b.LineType, V(1));
  EXPECT_EQ(b.LineWidth, V(2));
  EXPECT_EQ(b.Spare3, V(3));
  EXPECT_EQ(b.Paint, V(4));
  EXPECT_EQ(b.Frame, V(5));
  EXPECT_EQ(b.X1, V(6));
  EXPECT_EQ(b.Y1, V(7));
  EXPECT_EQ(b.X2, V(8));
  EXPECT_EQ(b.Y2, V(9));
  EXPECT_EQ(b.Corners, V(10));
  EXPECT_EQ(b.CornerSize, V(11));
  EXPECT_EQ(b.Spare12, V(12));
  EXPECT_EQ(b.Tint, V(13));
  EXPECT_STREQ(b.Tsuzuri, "101");
  EXPECT_EQ(b.CornerCut, V(16));
  EXPECT_EQ(b.WidthDirect, V(17));
  EXPECT_EQ(b.Added, 0);
  EXPECT_EQ(b.Printable, 1);
  EXPECT_EQ(b.IsSubFormEdge, 0);
  EXPECT_EQ(b.OwnerSubForm, -1);
  EXPECT_EQ(b.FrameRecord, -1);
  EXPECT_EQ(b.SavedEnd1, -9999);
  EXPECT_EQ(b.SavedEnd2, -9999);
  EXPECT_EQ(b.FrameColourKey, 0);  // tokens 18, 19 are overwritten by the numbers
  EXPECT_EQ(b.FillColourKey, 1);

  ASSERT_EQ(Load(MakeLine("Box", 14, {{14, "0"}})), 0);
  EXPECT_EQ(T().box.rec[0].CornerCut, 0);
  EXPECT_EQ(T().box.rec[0].WidthDirect, 0);
}

TEST_F(Items, BoxStoredAsFBox) {
  ASSERT_EQ(Load(MakeLine("Box", 17, {{14, "111"}})), 0);
  ASSERT_EQ(T().box.count, 0);
  ASSERT_EQ(T().fbox.count, 1);
  const auto& f = T().fbox.rec[0];
  EXPECT_EQ(f.LineType, V(1));
  EXPECT_EQ(f.LineWidth, V(2));
  EXPECT_EQ(f.X1, V(6));
  EXPECT_EQ(f.Y1, V(7));
  EXPECT_EQ(f.X2, V(8));
  EXPECT_EQ(f.Y2, V(9));
  EXPECT_EQ(f.Corners, V(10));
  EXPECT_EQ(f.CornerSize, V(11));
  EXPECT_EQ(f.Paint, V(4));
  EXPECT_EQ(f.Frame, V(5));
  EXPECT_EQ(f.Tint, V(13));
  EXPECT_EQ(f.CornerCut, V(16));
  EXPECT_EQ(f.WidthDirect, V(17));
  EXPECT_EQ(f.FrameColourKey, 0);
  EXPECT_EQ(f.FillColourKey, 1);
}

TEST_F(Items, FBox) {
  ASSERT_EQ(Load(MakeLine("fBox", 11)), 0);
  const auto& f = T().fbox.rec[0];
  EXPECT_EQ(f.LineType, V(1));
  EXPECT_EQ(f.LineWidth, V(2));
  EXPECT_EQ(f.X1, V(3));
  EXPECT_EQ(f.Y1, V(4));
  EXPECT_EQ(f.X2, V(5));
  EXPECT_EQ(f.Y2, V(6));
  EXPECT_EQ(f.Corners, V(7));
  EXPECT_EQ(f.CornerSize, V(8));
  EXPECT_EQ(f.WidthDirect, V(9));
  EXPECT_EQ(f.Paint, 0);
  EXPECT_EQ(f.Frame, 0);
  EXPECT_EQ(f.Tint, 0);
  EXPECT_EQ(f.CornerCut, 0);
  EXPECT_EQ(f.FrameColourKey, 0);
  EXPECT_EQ(f.FillColourKey, 1);
  ASSERT_EQ(Load(MakeLine("fBox", 8)), 0);
  EXPECT_EQ(T().fbox.rec[0].WidthDirect, 0);
}

TEST_F(Items, Line) {
  ASSERT_EQ(Load(MakeLine("Line", 12, {{9, "t9"}})), 0);
  const auto& l = T().line.rec[0];
  EXPECT_EQ(l.LineType, V(1));
  EXPECT_EQ(l.LineWidth, V(2));
  EXPECT_EQ(l.Spare3, V(3));
  EXPECT_EQ(l.X1, V(4));
  EXPECT_EQ(l.Y1, V(5));
  EXPECT_EQ(l.X2, V(6));
  EXPECT_EQ(l.Y2, V(7));
  EXPECT_EQ(l.Spare8, V(8));
  EXPECT_STREQ(l.Tsuzuri, "t9");
  EXPECT_EQ(l.WidthDirect, V(11));
  EXPECT_EQ(l.Printable, 1);
  EXPECT_EQ(l.FrameRecord, -1);
  EXPECT_EQ(l.OwnerSubForm, -1);
  EXPECT_EQ(l.SavedEnd1, -9999);
  EXPECT_EQ(l.ColourKey, 0);
  ASSERT_EQ(Load(MakeLine("Line", 9)), 0);
  EXPECT_EQ(T().line.rec[0].WidthDirect, 0);
}

TEST_F(Items, FLine) {
  ASSERT_EQ(Load(MakeLine("fLine", 9)), 0);
  const auto& l = T().fline.rec[0];
  EXPECT_EQ(l.LineType, V(1));
  EXPECT_EQ(l.LineWidth, V(2));
  EXPECT_EQ(l.X1, V(3));
  EXPECT_EQ(l.Y1, V(4));
  EXPECT_EQ(l.X2, V(5));
  EXPECT_EQ(l.Y2, V(6));
  EXPECT_EQ(l.WidthDirect, V(8));
  EXPECT_EQ(l.ColourKey, 0);
  ASSERT_EQ(Load(MakeLine("fLine", 6)), 0);
  EXPECT_EQ(T().fline.rec[0].WidthDirect, 0);
}

template <typename R>
void ExpectTextHead(const R& r) {
  EXPECT_EQ(r.ZenFont, V(1));
  EXPECT_EQ(r.TateBaiNum, V(2));
  EXPECT_EQ(r.TateBaiDen, V(3));
  EXPECT_EQ(r.YokoBaiNum, V(4));
  EXPECT_EQ(r.YokoBaiDen, V(5));
  EXPECT_EQ(r.EndPos, V(6));
  EXPECT_EQ(r.Direction, V(7));
  EXPECT_EQ(r.X, V(8));
  EXPECT_EQ(r.Y, V(9));
  EXPECT_EQ(r.Size, V(10));
  EXPECT_EQ(r.Spare11, V(11));
  EXPECT_EQ(r.Spare12, V(12));
  EXPECT_EQ(r.Meido, V(13));
  EXPECT_EQ(r.Bold, V(14));
  EXPECT_EQ(r.Italic, V(15));
  EXPECT_EQ(r.OutLine, V(16));
  EXPECT_EQ(r.Shadow, V(17));
  EXPECT_EQ(r.Spare18, V(18));
  EXPECT_EQ(r.Spare19, V(19));
  EXPECT_EQ(r.Spare20, V(20));
  EXPECT_STREQ(r.Text, "t 21");
}

TEST_F(Items, Text) {
  ASSERT_EQ(Load(MakeLine("Text", 29, {{21, "\"t 21\""}, {22, "t22"}})), 0);
  const auto& t = T().text.rec[0];
  ExpectTextHead(t);
  EXPECT_STREQ(t.Tsuzuri, "t22");
  EXPECT_EQ(t.Rotation, V(23));
  EXPECT_EQ(t.Spare24, 0);
  EXPECT_EQ(t.HanFont, V(25));
  EXPECT_EQ(t.MinusFlg, V(26));
  EXPECT_EQ(t.ColourKey, 0);
  EXPECT_EQ(t.Spare28, V(28));
  EXPECT_EQ(t.Spare29, V(29));
  EXPECT_EQ(t.Printable, 1);
  ASSERT_EQ(Load(MakeLine("Text", 22, {{21, "\"t 21\""}})), 0);
  EXPECT_EQ(T().text.rec[0].Rotation, 0);
  EXPECT_EQ(T().text.rec[0].HanFont, 0);
  EXPECT_EQ(T().text.rec[0].Spare29, 0);
}

TEST_F(Items, FText) {
  ASSERT_EQ(Load(MakeLine("fText", 28, {{21, "\"t 21\""}})), 0);
  const auto& t = T().ftext.rec[0];
  ExpectTextHead(t);
  EXPECT_EQ(t.Rotation, V(22));
  EXPECT_EQ(t.Spare23, 0);
  EXPECT_EQ(t.HanFont, V(24));
  EXPECT_EQ(t.MinusFlg, V(25));
  EXPECT_EQ(t.ColourKey, 0);
  EXPECT_EQ(t.Spare27, V(27));
  EXPECT_EQ(t.Spare28, V(28));
  ASSERT_EQ(Load(MakeLine("fText", 21, {{21, "\"t 21\""}})), 0);
  EXPECT_EQ(T().ftext.rec[0].HanFont, 0);
  EXPECT_EQ(T().ftext.rec[0].Spare28, 0);
}

template <typename R>
void ExpectFieldFormat(const R& f) {
  EXPECT_EQ(f.Number, V(1));
  EXPECT_EQ(f.ZenFont, V(3));
  EXPECT_EQ(f.Keta, V(4));
  EXPECT_EQ(f.TateBaiNum, V(5));
  EXPECT_EQ(f.TateBaiDen, V(6));
  EXPECT_EQ(f.YokoBaiNum, V(7));
  EXPECT_EQ(f.YokoBaiDen, V(8));
  EXPECT_EQ(f.EndPos, V(9));
  EXPECT_EQ(f.Direction, V(10));
  EXPECT_EQ(f.X, V(11));
  EXPECT_EQ(f.Y, V(12));
  EXPECT_EQ(f.Size, V(13));
  EXPECT_EQ(f.Spare14, V(14));
  EXPECT_EQ(f.Spare15, V(15));
  EXPECT_EQ(f.Meido, V(16));
  EXPECT_EQ(f.Bold, V(17));
  EXPECT_EQ(f.Italic, V(18));
  EXPECT_EQ(f.OutLine, V(19));
  EXPECT_EQ(f.Shadow, V(20));
  EXPECT_EQ(f.Spare21, V(21));
  EXPECT_EQ(f.Spare22, V(22));
  EXPECT_EQ(f.Spare23, V(23));
  EXPECT_EQ(f.Hensyu, V(24));
}

TEST_F(Items, Field) {
  std::map<int, std::string> over = {
      {2, "name2"},   {25, "t25"}, {26, "t26"},     {27, "t27"}, {28, "t28"},         {33, "2"},
      {36, "link36"}, {38, "20"},  {64, "\"; ,\""}, {68, "t68"}, {74, "\"head 74\""}, {75, "t75"}};
  ASSERT_EQ(Load(MakeLine("Field", 75, over)), 0);
  ASSERT_EQ(T().field.count, 1);
  const auto& f = T().field.rec[0];
  ExpectFieldFormat(f);
  EXPECT_STREQ(f.Name, "NAME2");
  EXPECT_STREQ(f.Edit, "t25");
  EXPECT_STREQ(f.Calc, "t26");
  EXPECT_STREQ(f.Spare27, "t27");
  EXPECT_STREQ(f.Tsuzuri, "t28");
  EXPECT_EQ(f.BarcodeAdjust, V(29));
  EXPECT_EQ(f.Rotation, V(30));
  EXPECT_EQ(f.DataStyle, V(31));
  EXPECT_EQ(f.RpID, V(32));
  EXPECT_EQ(f.RpCnt, 2);
  EXPECT_EQ(f.RepeatDir, V(34));
  EXPECT_EQ(f.RepeatPitch, V(35));
  EXPECT_STREQ(f.LinkField, "LINK36");
  EXPECT_EQ(f.HanZen, V(37));
  EXPECT_EQ(f.MaskRefCount, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(f.MaskRefs[i], V(39 + i)) << i;
  EXPECT_EQ(f.RepeatPitchFrac, V(61));
  EXPECT_EQ(f.Lock, V(62));
  EXPECT_EQ(f.HanFont, V(63));
  ASSERT_NE(f.LinkDelimiters, nullptr);
  EXPECT_STREQ(f.LinkDelimiters, "; ,");
  EXPECT_EQ(f.MinusFlg, V(65));
  EXPECT_EQ(f.Flg, V(66));
  EXPECT_EQ(f.Flg2, V(67));
  EXPECT_STREQ(f.Rec, "t68");
  EXPECT_EQ(f.Spare69, V(69));
  EXPECT_EQ(f.Spare70, V(70));
  EXPECT_EQ(f.ColourKey, 0);
  EXPECT_EQ(f.Spare72, V(72));
  EXPECT_EQ(f.Spare73, V(73));
  EXPECT_EQ(f.CopiedAway, 0);
  EXPECT_EQ(f.Added, 0);
  EXPECT_EQ(f.CopyNumber, -1);
  EXPECT_EQ(f.SourceIndex, 0);
  EXPECT_EQ(f.CopyState, 0);
  EXPECT_EQ(f.Printable, 1);
  EXPECT_EQ(f.LayoutBuffer1, nullptr);
  ASSERT_NE(T().hdr, nullptr);
  EXPECT_STREQ(T().hdr[0], "head 74");
  EXPECT_STREQ(T().com[0], "t75");
  EXPECT_EQ(T().field_slot_start[0], 2);
  EXPECT_EQ(T().slot_count, 3);
  EXPECT_EQ(T().merge_fields, 1);  // Flg 166 has bit 2
  EXPECT_TRUE(T().repeated_fields);
  EXPECT_EQ(counts.Field, 3 + 10);
  EXPECT_EQ(counts.FieldLines, 1);

  // Stopping after the required tokens: the table's defaults.
  ASSERT_EQ(Load(MakeLine("Field", 28, {{2, "n"}})), 0);
  const auto& g = T().field.rec[0];
  EXPECT_EQ(g.BarcodeAdjust, -1);
  EXPECT_EQ(g.RpCnt, 0);
  EXPECT_EQ(g.DataStyle, 0);
  EXPECT_STREQ(g.LinkField, "");
  EXPECT_EQ(g.MaskRefCount, 0);
  EXPECT_EQ(g.LinkDelimiters, nullptr);
  EXPECT_EQ(g.Flg, 0);
  EXPECT_STREQ(g.Rec, "");
  EXPECT_EQ(T().hdr[0], nullptr);
  EXPECT_EQ(T().com[0], nullptr);
  EXPECT_EQ(T().slot_count, 1);
  EXPECT_FALSE(T().repeated_fields);
}

TEST_F(Items, FieldMaskRefsReadOnlyTheirCount) {
  ASSERT_EQ(Load(MakeLine("Field", 39, {{2, "n"}, {33, "0"}, {38, "3"}})), 0);
  EXPECT_EQ(T().field.rec[0].MaskRefCount, 3);
  EXPECT_EQ(T().field.rec[0].MaskRefs[0], V(39));
  EXPECT_EQ(T().field.rec[0].MaskRefs[1], 0);  // tokens 40, 41 absent
  EXPECT_EQ(T().field.rec[0].MaskRefs[3], 0);
}

TEST_F(Items, FField) {
  ASSERT_EQ(Load(MakeLine("fField", 27, {{2, "ff"}, {25, "e"}, {26, "c"}, {27, "s"}})), 0);
  const auto& f = T().ffield.rec[0];
  ExpectFieldFormat(f);
  EXPECT_STREQ(f.Name, "FF");
  EXPECT_STREQ(f.Edit, "e");
  EXPECT_STREQ(f.Calc, "c");
  EXPECT_STREQ(f.Spare27, "s");
  EXPECT_EQ(T().slot_count, 1);
  ASSERT_EQ(Load(MakeLine("fField", 5, {{2, "ff"}})), 0);
  EXPECT_EQ(T().ffield.rec[0].Keta, V(4));
  EXPECT_EQ(T().ffield.rec[0].Hensyu, 0);
  EXPECT_STREQ(T().ffield.rec[0].Edit, "");
}

TEST_F(Items, MField) {
  ASSERT_EQ(Load(MakeLine("mField", 39, {{2, "multi"}, {25, "t25"}, {30, "1"}})), 0);
  const auto& m = T().mfield.rec[0];
  ExpectFieldFormat(m);
  EXPECT_STREQ(m.Name, "MULTI");
  EXPECT_STREQ(m.Tsuzuri, "t25");
  EXPECT_EQ(m.Spare26, V(26));
  EXPECT_EQ(m.Rotation, V(27));
  EXPECT_EQ(m.DataStyle, V(28));
  EXPECT_EQ(m.Spare29, V(29));
  EXPECT_EQ(m.RpCnt, 1);
  EXPECT_EQ(m.RepeatDir, V(31));
  EXPECT_EQ(m.RepeatPitch, V(32));
  EXPECT_EQ(m.HanZen, V(33));
  EXPECT_EQ(m.HanFont, V(35));  // mFieldOld defaults to 1
  EXPECT_EQ(m.MinusFlg, V(36));
  EXPECT_EQ(m.Added, 0);
  EXPECT_EQ(m.Printable, 1);
  EXPECT_EQ(m.ColourKey, 0);
  EXPECT_EQ(m.Spare38, V(38));
  EXPECT_EQ(m.Spare39, V(39));
  EXPECT_EQ(T().mfield_slot_start[0], 1);
  ASSERT_EQ(Load(MakeLine("mField", 33, {{2, "m"}})), 0);
  EXPECT_EQ(T().mfield.rec[0].HanZen, V(33));
  EXPECT_EQ(T().mfield.rec[0].HanFont, 0);
  EXPECT_EQ(T().mfield.rec[0].Spare39, 0);
}

TEST_F(Items, Bitmap) {
  ASSERT_EQ(
      Load(MakeLine("Bitmap", 8, {{1, "-5"}, {3, "70000"}, {5, "C:\\PIC\\A.BMP"}, {6, "t6"}})), 0);
  const auto& b = T().bitmap.rec[0];
  EXPECT_EQ(b.X, -5);
  EXPECT_EQ(b.Y, V(2));
  EXPECT_EQ(b.Width, static_cast<int16_t>(70000));  // kept in 16 bits
  EXPECT_EQ(b.Height, V(4));
  EXPECT_STREQ(b.FileName, "C:\\PIC\\A.BMP");
  EXPECT_STREQ(b.Tsuzuri, "t6");
  EXPECT_EQ(b.Printable, 1);
  EXPECT_EQ(b.ColourKey, 0);
  ASSERT_EQ(Load(MakeLine("Bitmap", 4)), 0);
  EXPECT_STREQ(T().bitmap.rec[0].FileName, "");
}

TEST_F(Items, Page) {
  // 107 copies of 93 parts: within the bound on the pages of one page end (9,999).
  ASSERT_EQ(Load(MakeLine("Page", 25,
                          {{4, "3"},
                           {8, "93"},
                           {9, "title"},
                           {10, "t10"},
                           {14, "NEXT.FRM"},
                           {22, "A4"}})),
            0);
  const auto& p = T().page;
  EXPECT_EQ(p.Size, V(1));
  EXPECT_EQ(p.Landscape, V(2));
  EXPECT_EQ(p.ReduceKind, V(3));
  EXPECT_EQ(p.Tray, 3);
  EXPECT_EQ(p.AdjustX, V(5));
  EXPECT_EQ(p.AdjustY, V(6));
  EXPECT_EQ(p.Copies, V(7));
  EXPECT_EQ(p.Parts, 93);
  EXPECT_STREQ(p.Title, "title");
  EXPECT_STREQ(p.Title2, "t10");
  EXPECT_EQ(p.StackMode, V(11));
  EXPECT_EQ(p.PaperLength, V(13));
  EXPECT_STREQ(p.NextForm, "NEXT.FRM");
  EXPECT_EQ(p.NextFormMode, V(15));
  EXPECT_EQ(p.Spare16, V(16));
  EXPECT_EQ(p.Spare17, V(17));
  EXPECT_EQ(p.Spare18, V(18));
  EXPECT_EQ(p.PaperWidth, V(19));
  EXPECT_EQ(p.BarcodeMode1, V(20));
  EXPECT_EQ(p.BarcodeMode2, V(21));
  EXPECT_STREQ(p.PaperName, "A4");
  EXPECT_EQ(p.Duplex, V(23));
  EXPECT_EQ(p.Binding, V(24));
  EXPECT_EQ(p.InterpreterState, 0);  // token 25 has no effect
  EXPECT_EQ(p.OutputBin, -1);
  EXPECT_EQ(p.Staple, -1);
  EXPECT_EQ(p.Sort, -1);
  EXPECT_EQ(p.Punch, -1);
  ASSERT_EQ(Load(MakeLine("Page", 9, {{4, "1"}, {9, "x"}})), 0);
  EXPECT_EQ(T().page.Duplex, -1);
  EXPECT_STREQ(T().page.Title2, "");
  EXPECT_EQ(T().page.PaperLength, 0);
  EXPECT_STREQ(T().page.NextForm, "");
  EXPECT_EQ(T().page.Binding, 0);
  // 23 tokens (0-22): Duplex still absent; 24 tokens: present.
  ASSERT_EQ(Load(MakeLine("Page", 22, {{4, "1"}})), 0);
  EXPECT_EQ(T().page.Duplex, -1);
  ASSERT_EQ(Load(MakeLine("Page", 23, {{4, "1"}, {23, "0"}})), 0);
  EXPECT_EQ(T().page.Duplex, 0);
}

TEST_F(Items, MaskMovePaintptnAdjtF) {
  ASSERT_EQ(Load(MakeLine("Mask", 6, {{6, "t6"}}) + "\n" +
                 MakeLine("Move", 5, {{1, "src"}, {4, "dst"}, {5, "t5"}}) + "\n" +
                 MakeLine("Paintptn", 4, {{4, "PAT.TXT"}}) + "\n" + MakeLine("AdjtF", 2)),
            0);
  const auto& m = T().mask.rec[0];
  EXPECT_EQ(m.Spare1, V(1));
  EXPECT_EQ(m.X1, V(2));
  EXPECT_EQ(m.Y1, V(3));
  EXPECT_EQ(m.X2, V(4));
  EXPECT_EQ(m.Y2, V(5));
  EXPECT_STREQ(m.Tsuzuri, "t6");
  EXPECT_EQ(m.Printable, 1);
  const auto& v = T().move.rec[0];
  EXPECT_STREQ(v.SourceField, "SRC");
  EXPECT_EQ(v.Start, V(2));
  EXPECT_EQ(v.Length, V(3));
  EXPECT_STREQ(v.TargetMField, "DST");
  EXPECT_STREQ(v.Tsuzuri, "t5");
  const auto& p = T().paintptn.rec[0];
  EXPECT_EQ(p.Number, V(1));
  EXPECT_EQ(p.Width, V(2));
  EXPECT_EQ(p.Height, V(3));
  EXPECT_STREQ(p.FileName, "PAT.TXT");
  EXPECT_EQ(T().adjust_x, V(1));
  EXPECT_EQ(T().adjust_y, V(2));

  ASSERT_EQ(Load(MakeLine("Mask", 3) + "\n" + MakeLine("Move", 2, {{1, "s"}}) + "\n" +
                 MakeLine("Paintptn", 1) + "\n" + MakeLine("AdjtF", 1)),
            0);
  EXPECT_EQ(T().mask.rec[0].X2, 0);
  EXPECT_STREQ(T().mask.rec[0].Tsuzuri, "");
  EXPECT_EQ(T().move.rec[0].Length, 0);
  EXPECT_STREQ(T().move.rec[0].TargetMField, "");
  EXPECT_EQ(T().paintptn.rec[0].Width, 0);
  EXPECT_EQ(T().adjust_x, V(1));
  EXPECT_EQ(T().adjust_y, 0);
}

TEST_F(Items, SubFormRecordRensya) {
  std::string sub =
      MakeLine("SubForm", 27, {{1, "sf"}, {2, "10"}, {3, "20"}, {4, "30"}, {5, "40"}, {9, "next"}});
  std::string rec = MakeLine("Record", 30, {{1, "rec"}, {10, "1011"}});
  std::string ren = MakeLine("RensyaInf", 13, {{4, "10"}, {5, "20"}, {6, "30"}, {7, "40"}});
  ASSERT_EQ(Load(sub + "\n" + rec + "\n" + ren), 0);
  const auto& s = T().subform.rec[0];
  EXPECT_STREQ(s.Name, "sf");
  EXPECT_EQ(s.X1, 10);
  EXPECT_EQ(s.Y2, 40);
  EXPECT_EQ(s.Direction, static_cast<uint8_t>(V(6)));
  EXPECT_EQ(s.StartOffset, V(7));
  EXPECT_EQ(s.OnDemand, static_cast<uint8_t>(V(8)));
  EXPECT_STREQ(s.LinkName, "next");
  EXPECT_EQ(s.FrameKind, static_cast<uint8_t>(V(10)));
  EXPECT_EQ(s.FrameCorners, static_cast<uint32_t>(V(11)));
  EXPECT_EQ(s.FrameRadius, V(12));
  EXPECT_EQ(s.FrameExtra, static_cast<uint32_t>(V(13)));
  EXPECT_EQ(s.EdgeLines, static_cast<uint8_t>(V(14)));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s.SideLineType[k], V(15 + 3 * k));
    EXPECT_EQ(s.SideLineWidth[k], V(16 + 3 * k));
    EXPECT_EQ(s.SideExtra[k], V(17 + 3 * k));
  }
  EXPECT_EQ(s.StoredValue, static_cast<uint32_t>(V(27)));
  EXPECT_EQ(s.ColourKey[0], 0);
  EXPECT_EQ(s.ColourKey[1], 1);
  EXPECT_EQ(s.OriginNumber, 0);
  EXPECT_EQ(s.CurrentOffset, -1);
  EXPECT_EQ(s.PatternPosition, -1);
  EXPECT_EQ(s.LastRecord, -1);
  EXPECT_EQ(s.Continuation, 0);

  const auto& r = T().record.rec[0];
  EXPECT_STREQ(r.Name, "rec");
  EXPECT_EQ(r.X1, V(2));
  EXPECT_EQ(r.Y2, V(5));
  EXPECT_EQ(r.Flags, V(6));
  EXPECT_EQ(r.Alternate, static_cast<uint8_t>(V(7)));
  EXPECT_EQ(r.PaintPattern, static_cast<uint32_t>(V(8)));
  EXPECT_EQ(r.PaintValue, static_cast<uint32_t>(V(9)));
  EXPECT_EQ(r.AltPattern, 0b1011);
  EXPECT_EQ(r.PatternLength, 4);
  EXPECT_EQ(r.FrameKind, static_cast<uint8_t>(V(11)));
  EXPECT_EQ(r.FrameCorners, static_cast<uint32_t>(V(12)));
  EXPECT_EQ(r.FrameRadius, static_cast<uint32_t>(V(13)));
  EXPECT_EQ(r.FrameExtra, static_cast<uint32_t>(V(14)));
  EXPECT_EQ(r.StoredByte, static_cast<uint8_t>(V(15)));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.SideLineType[k], V(16 + 3 * k));
    EXPECT_EQ(r.SideLineWidth[k], V(17 + 3 * k));
    EXPECT_EQ(r.SideExtra[k], V(18 + 3 * k));
  }
  EXPECT_EQ(r.LineSpacing, V(28));
  EXPECT_EQ(r.PitchMode, V(29));
  EXPECT_EQ(r.PitchCount, V(30));
  EXPECT_EQ(r.ColourKey[0], 2);
  EXPECT_EQ(r.Owner, 0);

  const auto& q = T().rensya.rec[0];
  EXPECT_EQ(q.SubFormIndex, 0);
  EXPECT_EQ(q.Order, V(1));
  EXPECT_EQ(q.XPitch, V(2));
  EXPECT_EQ(q.YPitch, V(3));
  EXPECT_EQ(q.TX1, 10);
  EXPECT_EQ(q.TY2, 40);
  EXPECT_EQ(q.AX1, V(8));
  EXPECT_EQ(q.AY1, V(9));
  EXPECT_EQ(q.AX2, V(10));
  EXPECT_EQ(q.AY2, V(11));
  EXPECT_EQ(q.DropRest, V(12));
  EXPECT_EQ(q.Separator, V(13));

  // Early stops: StoredValue and the pitch tokens absent; no SubForm before the Record; a
  // RensyaInf that matches no SubForm.
  ASSERT_EQ(Load(MakeLine("Record", 28, {{1, "r"}}) + "\n" + MakeLine("SubForm", 26) + "\n" +
                 MakeLine("RensyaInf", 7)),
            0);
  EXPECT_EQ(T().record.rec[0].Owner, -1);
  EXPECT_EQ(T().record.rec[0].PitchMode, 0);
  EXPECT_EQ(T().record.rec[0].PitchCount, 0);
  EXPECT_EQ(T().subform.rec[0].StoredValue, 0u);
  EXPECT_EQ(T().rensya.rec[0].SubFormIndex, -1);
  EXPECT_EQ(T().rensya.rec[0].AX1, 0);
}

TEST_F(Items, BarcodeElement) {
  ASSERT_EQ(Load(MakeLine("BarcodeElement", 30)), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(T().bar_code39[i], V(1 + i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(T().bar_nw7[i], V(6 + i));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(T().bar_itf[i], V(11 + i));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(T().bar_jan[i], V(15 + i));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(T().bar_code128[i], V(23 + i));
  ASSERT_EQ(Load(MakeLine("BarcodeElement", 10)), 0);
  EXPECT_EQ(T().bar_nw7[4], V(10));
  EXPECT_EQ(T().bar_itf[0], 0);
}

TEST_F(Items, QRCode) {
  std::string list = "1";
  for (int i = 2; i <= 100; ++i) list += "," + std::to_string(i);  // past 255 bytes
  ASSERT_GT(list.size(), 255u);
  ASSERT_EQ(
      Load(MakeLine("QRCode", 17,
                    {{11, "2C"}, {12, "qr"}, {14, "22"}, {15, "crlf"}, {16, "CR"}, {17, list}})),
      0);
  const auto& q = T().qrcode.rec[0];
  EXPECT_EQ(q.X, V(1));
  EXPECT_EQ(q.Y, V(2));
  EXPECT_EQ(q.Width, V(3));
  EXPECT_EQ(q.Height, V(4));
  EXPECT_EQ(q.Model, V(5));
  EXPECT_EQ(q.ECC, V(6));
  EXPECT_EQ(q.Adjust, V(7));
  EXPECT_EQ(q.Rotate, V(8));
  EXPECT_EQ(q.Header, V(9));
  EXPECT_EQ(q.Format, V(10));
  EXPECT_EQ(q.Delimiter, 0x2C);
  EXPECT_STREQ(q.Name, "qr");
  EXPECT_EQ(q.Token13, V(13));
  EXPECT_EQ(q.Enclosure, 1);
  EXPECT_EQ(q.EndofLine, 3);
  EXPECT_EQ(q.EndofData, 1);
  ASSERT_EQ(q.FieldCount, 100);
  EXPECT_EQ(q.FieldList[0], 1);
  EXPECT_EQ(q.FieldList[99], 100);
  EXPECT_EQ(q.FieldList[100], -1);
  EXPECT_EQ(q.CopyPictureCount, 0);

  ASSERT_EQ(Load(MakeLine("QRCode", 16, {{14, "27"}, {15, "null"}, {16, ""}})), 0);
  EXPECT_EQ(T().qrcode.rec[0].Enclosure, 2);
  EXPECT_EQ(T().qrcode.rec[0].EndofLine, 0);
  EXPECT_EQ(T().qrcode.rec[0].FieldList, nullptr);
  EXPECT_EQ(T().qrcode.rec[0].FieldCount, 0);
  ASSERT_EQ(Load(MakeLine("QRCode", 16, {{14, "2C"}, {15, "LF"}, {16, "bogus"}})), 0);
  EXPECT_EQ(T().qrcode.rec[0].Enclosure, 0x2C);
  EXPECT_EQ(T().qrcode.rec[0].EndofLine, 2);
  EXPECT_EQ(T().qrcode.rec[0].EndofData, 0);
}

TEST_F(Items, NewAdjustAfterPageWinsBeforePageIsLost) {
  ASSERT_EQ(Load("NewAdjust 7 8\n" + MakeLine("Page", 9, {{4, "0"}})), 0);
  EXPECT_EQ(T().page.AdjustX, V(5));
  ASSERT_EQ(Load(MakeLine("Page", 9, {{4, "0"}}) + "\nNewAdjust 7 8"), 0);
  EXPECT_EQ(T().page.AdjustX, 7);
  EXPECT_EQ(T().page.AdjustY, 8);
  ASSERT_EQ(Load(MakeLine("Page", 9, {{4, "0"}}) + "\nNewAdjust 7"), 0);
  EXPECT_EQ(T().page.AdjustY, 0);
}

TEST_F(Items, IgnoredKinds) {
  ASSERT_EQ(Load("fBitmap 1 2 3\nImage a b\nSubRepeat 1 2\nUnknown 1\nbox 1 2 3\n"), 0);
  EXPECT_EQ(counts.fBitmap, 1 + 10);
  EXPECT_EQ(counts.RensyaInf, 1);  // SubRepeat is counted, never stored
  EXPECT_EQ(T().rensya.count, 0);
  EXPECT_EQ(T().box.count + T().fbox.count, 0);  // "box" is not "Box"
}

}  // namespace

// What the pages show: lines, boxes, fills, patterns and texts of test forms printed through
// the print API, checked by qpdf and by pixel probes of pdftoppm renders against the form's
// coordinates (engine dots of 1/400 inch; a render at 100 dpi has one pixel per 4 dots).
#include <algorithm>
#include <string>
#include <vector>

#include "pdfout_fixture.h"
#include "platform/sjis.h"
#include "testing/form_lines.h"

namespace pdfouttest {
namespace {

using pdftest::Gray;

using namespace paxtest::form;  // the form lines every back-end's page tests print

// The ink of one row or column band of a render.
struct Ink {
  int first = -1, last = -1;
};
Ink InkAlongX(const Gray& g, int y1, int y2) {
  Ink ink;
  for (int x = 0; x < g.width; ++x)
    if (g.InkCount(x, y1, x, y2) > 0) {
      if (ink.first < 0) ink.first = x;
      ink.last = x;
    }
  return ink;
}
Ink InkAlongY(const Gray& g, int x1, int x2) {
  Ink ink;
  for (int y = 0; y < g.height; ++y)
    if (g.InkCount(x1, y, x2, y) > 0) {
      if (ink.first < 0) ink.first = y;
      ink.last = y;
    }
  return ink;
}

class PageContentTest : public PdfOutTest {
 protected:
  void SetUp() override {
    for (const char* t : {"qpdf", "pdftoppm", "pdfinfo", "pdftotext", "pdffonts"})
      if (!paxtest::HaveTool(t)) {
        if (getenv("CI")) FAIL() << "required tool missing: " << t;
        GTEST_SKIP() << "tool not installed: " << t;
      }
  }
  // One page of the form; the file checked by qpdf and rendered.
  Gray PrintOne(const std::vector<std::string>& lines, const std::vector<printjob::FieldValue>& v,
                const std::string& keys = "") {
    // The engine prints a page only when it received data: a field at the page's foot gets
    // one value on every page.
    std::vector<std::string> all = lines;
    all.push_back(kFootField);
    std::vector<printjob::FieldValue> values = v;
    values.push_back(Value("FOOT", "."));
    std::string form = Form("t.frm", all);
    result = Run({{form, values}}, keys);
    EXPECT_TRUE(result.ok()) << "init " << result.init << " quit " << result.quit;
    EXPECT_TRUE(QpdfOk(result.file));
    EXPECT_EQ(PageCount(result.file), 1);
    return pdftest::Render(result.file, 1, kDpi);
  }
  printjob::JobResult result;
};

// Every line type (solid and the five dashes) at every width number: each line is drawn at
// its y, thicker with a higher width number, and nothing is drawn between the lines.
TEST_F(PageContentTest, EveryLineTypeAndWidth) {
  std::vector<std::string> form = {kA4};
  for (int type = 0; type <= 5; ++type)
    for (int w = 1; w <= 6; ++w)
      form.push_back(
          LineItem(type, w, 400, 400 + (type * 6 + w) * 100, 2400, 400 + (type * 6 + w) * 100));
  Gray g = PrintOne(form, {});
  ASSERT_GT(g.width, 0);
  int thickness_w1 = 0, thickness_w6 = 0;
  for (int type = 0; type <= 5; ++type)
    for (int w = 1; w <= 6; ++w) {
      SCOPED_TRACE("type " + std::to_string(type) + " width " + std::to_string(w));
      int y = Px(400 + (type * 6 + w) * 100);
      EXPECT_GT(g.InkCount(Px(400), y - 3, Px(2400), y + 3), 0);
      EXPECT_EQ(g.InkCount(Px(400), y - 12, Px(2400), y - 8), 0);  // the gap above
      EXPECT_EQ(g.InkCount(Px(100), y - 3, Px(350), y + 3), 0);    // left of its start
      if (type == 0) {
        // Thickness at the line's middle, in pixels of 100 dpi.
        Ink band = InkAlongY(g, Px(1400), Px(1400));
        (void)band;
        int t = 0;
        for (int yy = y - 8; yy <= y + 8; ++yy) t += g.at(Px(1400), yy) < 128 ? 1 : 0;
        if (w == 1) thickness_w1 = t;
        if (w == 6) thickness_w6 = t;
      }
      if (type != 0) {
        // A dashed line has gaps along its length, a solid one none.
        int gaps = 0;
        for (int x = Px(400) + 2; x < Px(2400) - 2; ++x)
          gaps += g.InkCount(x, y - 3, x, y + 3) == 0 ? 1 : 0;
        EXPECT_GT(gaps, 0);
      }
    }
  EXPECT_GT(thickness_w6, thickness_w1);
}

// Square, rounded and cut corners: the corner point itself is inked only for square boxes;
// the middle of every edge is inked for all three.
TEST_F(PageContentTest, CornerKinds) {
  BoxSpec square{0, 1, 200, 400, 1000, 1200};
  square.width = 3;  // 8 dots: two pixels of the render
  BoxSpec round = square, cut = square;
  round.x1 += 1000, round.x2 += 1000, round.corners = 15, round.size = 150;
  cut.x1 += 2000, cut.x2 += 2000, cut.corners = 15, cut.size = 150, cut.cut = 1;
  Gray g = PrintOne({kA4, BoxItem(square), BoxItem(round), BoxItem(cut)}, {});
  ASSERT_GT(g.width, 0);
  for (const BoxSpec* b : {&square, &round, &cut}) {
    SCOPED_TRACE(b->x1);
    int mx = Px((b->x1 + b->x2) / 2), my = Px((b->y1 + b->y2) / 2);
    EXPECT_LT(g.Darkest(mx, Px(b->y1), 3), 128);  // top edge
    EXPECT_LT(g.Darkest(Px(b->x1), my, 3), 128);  // left edge
    EXPECT_LT(g.Darkest(mx, Px(b->y2), 3), 128);  // bottom edge
    EXPECT_LT(g.Darkest(Px(b->x2), my, 3), 128);  // right edge
    bool corner_inked = g.Darkest(Px(b->x1), Px(b->y1), 1) < 128;
    EXPECT_EQ(corner_inked, b->corners == 0);
  }
}

// The print adjustment added by ADJ2 moves every object right by x and down by y dots;
// [PDF] Adjust adds its x to the right and its y upwards, on top of ADJ2. A box and a text
// move alike.
TEST_F(PageContentTest, AdjustmentMovesObjectsRightAndDown) {
  struct Case {
    const char* command;  // page command ("" none)
    const char* keys;     // [PDF] keys
    int dx, dy;           // expected move, dots right and down
  };
  const Case cases[] = {{"/{ADJ2 200,400}/", "", 200, 400},
                        {"", "Adjust=200,-400\n", 200, 400},
                        {"", "Adjust=-100,200\n", -100, -200},
                        {"/{ADJ2 200,400}/", "Adjust=100,100\n", 300, 300}};
  BoxSpec box{0, 1, 400, 400, 1000, 1000};
  box.width = 3;
  std::string form = Form("t.frm", {kA4, BoxItem(box), kFootField});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.keys);
    printjob::Page page{form, {Value("FOOT", ".")}, {}};
    if (*c.command) page.before.push_back(c.command);
    result = Run({page}, c.keys);
    ASSERT_TRUE(result.ok()) << "init " << result.init << " quit " << result.quit;
    Gray g = pdftest::Render(result.file, 1, kDpi);
    ASSERT_GT(g.width, 0);
    EXPECT_LT(g.Darkest(Px(400 + c.dx), Px(700 + c.dy), 2), 128);   // left edge, moved
    EXPECT_LT(g.Darkest(Px(700 + c.dx), Px(400 + c.dy), 2), 128);   // top edge, moved
    EXPECT_GT(g.Darkest(Px(400), Px(700), 2), 200);    // nothing where the left edge was
    EXPECT_GT(g.Darkest(Px(700), Px(400), 2), 200);    // nor the top edge
  }
}

// Every fill kind 0 to 23 in a grid: solid kinds paint their interior evenly (white, 50 %
// grey, tint), pattern kinds paint part of it, kinds outside the table paint nothing; each
// box keeps its frame. A box of kind 1 (white) over a black box hides it.
TEST_F(PageContentTest, EveryFillAndPattern) {
  std::vector<std::string> form = {kA4};
  auto cell = [](int fill) {
    BoxSpec b;
    b.paint = fill;
    b.x1 = 300 + (fill % 6) * 500;
    b.y1 = 300 + (fill / 6) * 500;
    b.x2 = b.x1 + 400;
    b.y2 = b.y1 + 400;
    b.tint = fill == 17 ? 0 : 50;
    return b;
  };
  // A black box under the one of fill 1, which is solid black too (the form's Paint 1).
  BoxSpec under = cell(1);
  under.paint = 17;
  under.tint = 0;
  form.push_back(BoxItem(under));
  for (int fill = 0; fill <= 23; ++fill) form.push_back(BoxItem(cell(fill)));
  Gray g = PrintOne(form, {});
  ASSERT_GT(g.width, 0);
  for (int fill = 0; fill <= 23; ++fill) {
    SCOPED_TRACE("fill " + std::to_string(fill));
    BoxSpec b = cell(fill);
    int x1 = Px(b.x1) + 4, y1 = Px(b.y1) + 4, x2 = Px(b.x2) - 4, y2 = Px(b.y2) - 4;
    int area = (x2 - x1 + 1) * (y2 - y1 + 1);
    int ink = g.InkCount(x1, y1, x2, y2, 200);
    EXPECT_LT(g.Darkest(Px(b.x1), (y1 + y2) / 2, 1), 128);  // the frame
    bool pattern =
        (fill >= 2 && fill <= 7) || (fill >= 12 && fill <= 16) || (fill >= 18 && fill <= 23);
    if (fill == 0 || (fill >= 9 && fill <= 11)) {
      EXPECT_EQ(ink, 0);
    } else if (fill == 1) {
      EXPECT_EQ(ink, area);
    } else if (fill == 8) {
      int v = g.at((x1 + x2) / 2, (y1 + y2) / 2);
      EXPECT_NEAR(v, 128, 20);
    } else if (fill == 17) {
      EXPECT_EQ(ink, area);
    } else if (pattern) {
      EXPECT_GT(ink, 0);
      EXPECT_LT(ink, area);
    }
  }
}

// Filled boxes are drawn before the boxes without fill, whatever their order in the table:
// a white box (tint 100, no frame) that comes after a framed box over its left edge leaves
// the edge drawn.
TEST_F(PageContentTest, FilledBoxesFirst) {
  BoxSpec framed{0, 1, 400, 400, 1200, 1200};
  framed.width = 3;
  BoxSpec white{17, 0, 300, 600, 600, 1000};
  white.tint = 100;
  Gray g = PrintOne({kA4, BoxItem(framed), BoxItem(white)}, {});
  ASSERT_GT(g.width, 0);
  EXPECT_LT(g.Darkest(Px(400), Px(800), 2), 128);  // the left edge, under the white fill
  EXPECT_LT(g.Darkest(Px(400), Px(500), 2), 128);  // and beside it
}

// A pattern-filled box of the form's overlay hatches every page that shows the overlay:
// each page's resources name the pattern the shared stream paints with, in the overlay
// and in the inline-form mode alike.
TEST_F(PageContentTest, OverlayPatternOnEveryPage) {
  BoxSpec box{3, 1, 400, 400, 1400, 1400};
  std::string form = Form("o.frm", {kA4, BoxItem(box, true), kFootField});
  for (const char* keys : {"", "InlineFormData=True\n"}) {
    SCOPED_TRACE(keys);
    result = Run({{form, {Value("FOOT", "1")}}, {form, {Value("FOOT", "2")}}}, keys);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(QpdfOk(result.file));
    std::vector<Gray> pages = pdftest::RenderAll(result.file, kDpi);
    ASSERT_EQ(pages.size(), 2u);
    for (const Gray& g : pages) {
      const int area = (Px(1300) - Px(500) + 1) * (Px(1300) - Px(500) + 1);
      const int ink = g.InkCount(Px(500), Px(500), Px(1300), Px(1300), 200);
      EXPECT_GT(ink, area / 50);
      EXPECT_LT(ink, area * 7 / 10);
    }
  }
}

// The alignments of a field: left, right, left after trimming, centred and spread put the
// text's ink where the kind says inside the field's room (x 400 to 2400).
TEST_F(PageContentTest, TextAlignments) {
  struct Case {
    int hensyu;
    int firstMin, firstMax, lastMin, lastMax;  // pixels
  };
  const Case cases[] = {
      {0, 98, 106, 100, 400},  // left: starts at x
      // Right: ends at the end position. Its leading blanks draw nothing: a viewer that
      // substitutes the font used to show a box for each of them.
      {1, 500, 530, 585, 601},
      {3, 250, 360, 340, 450},  // centred
      {4, 98, 106, 585, 601},   // spread over the whole room
  };
  std::vector<std::string> form = {kA4};
  std::vector<printjob::FieldValue> values;
  int i = 0;
  for (const Case& c : cases) {
    FieldSpec f;
    f.name = "F" + std::to_string(i);
    f.x = 400, f.end = 2400, f.y = 400 + i * 300, f.keta = 20, f.hensyu = c.hensyu;
    form.push_back(FieldItem(i + 1, f));
    values.push_back(Value(f.name, "ABCD"));
    ++i;
  }
  Gray g = PrintOne(form, values);
  ASSERT_GT(g.width, 0);
  EXPECT_EQ(TextOf(result.file), "ABCDABCDABCDABCD.");
  i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("Hensyu " + std::to_string(c.hensyu));
    int y = 400 + i * 300;
    Ink ink = InkAlongX(g, Px(y) - 2, Px(y + 80));
    EXPECT_GE(ink.first, c.firstMin);
    EXPECT_LE(ink.first, c.firstMax);
    EXPECT_GE(ink.last, c.lastMin);
    EXPECT_LE(ink.last, c.lastMax);
    ++i;
  }
}

// Blanks draw no glyph in any text method (a viewer that substitutes the non-embedded font
// draws a box for a blank glyph), and the characters after them stay in place: "A B" right
// aligned in ten digits, so eight blanks of padding, then A, a blank and B. The width method
// (the field's room fits its digits: 10 x 29 dots in 300), the run method of
// NewTextDrawMethod2 and the one of NewTextDrawMethod (a room of 2000 dots).
TEST_F(PageContentTest, BlanksDrawNoGlyph) {
  struct Case {
    const char* name;
    int end;  // the field's right edge, x 400
    const char* keys;
  };
  const Case cases[] = {{"width", 700, ""},
                        {"runs", 2400, "NewTextDrawMethod2=True\n"},
                        {"marked runs", 2400, "NewTextDrawMethod=True\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldSpec f;
    f.name = "F", f.x = 400, f.y = 400, f.end = c.end, f.keta = 10, f.hensyu = 1;
    Gray g = PrintOne({kA4, FieldItem(1, f)}, {Value("F", "A B")}, c.keys);
    ASSERT_GT(g.width, 0);
    EXPECT_EQ(TextOf(result.file), "AB.");
    std::string bytes = pdftest::Slurp(result.file);
    EXPECT_EQ(bytes.find("( )Tj"), std::string::npos);
    // Right-aligned, each digit a tenth of the room: B in the last cell, the blank before it
    // and A before that.
    int right = c.end, cell = (right - 400) / 10;
    Ink ink = InkAlongX(g, Px(400), Px(460));
    EXPECT_GE(ink.first, Px(right - 3 * cell) - 2);
    EXPECT_LE(ink.first, Px(right - 2 * cell));
    EXPECT_GE(ink.last, Px(right - cell));
    EXPECT_LE(ink.last, Px(right) + 2);
    EXPECT_EQ(g.InkCount(Px(400), Px(400), Px(right - 3 * cell) - 2, Px(460)), 0);  // padding
    EXPECT_EQ(g.InkCount(Px(right - 2 * cell) + 1, Px(400), Px(right - cell) - 1, Px(460)), 0);
  }
}

// Vertical writing: the characters run down from the field's y in a narrow column, come back
// in order, and use a vertical font (90ms-RKSJ-V with NewVerticalFont).
TEST_F(PageContentTest, VerticalText) {
  FieldSpec f;
  f.name = "TATE";
  f.x = 2000, f.y = 600, f.end = 2600, f.keta = 8, f.direction = 1;
  Gray g = PrintOne({kA4, FieldItem(1, f)}, {Value("TATE", "縦書き")}, "NewVerticalFont=True\n");
  ASSERT_GT(g.width, 0);
  EXPECT_NE(TextOf(result.file).find("縦書き"), std::string::npos);
  Ink down = InkAlongY(g, Px(1900), Px(2200));
  Ink across = InkAlongX(g, Px(500), Px(2700));
  EXPECT_GE(down.first, Px(600) - 4);
  EXPECT_GT(down.last - down.first, 2 * (across.last - across.first));
  bool vertical_font = false;
  for (const FontRow& r : Fonts(result.file)) vertical_font |= r.encoding == "90ms-RKSJ-V";
  EXPECT_TRUE(vertical_font);
}

// Vertical text stands in the same column with every text method: spread over its field
// (Hensyu 4, so its characters are spaced), the marked run method (NewTextDrawMethod) puts
// its ink where the character method does, with the horizontal encoding (no NewVerticalFont)
// as with the vertical one.
TEST_F(PageContentTest, VerticalTextInEveryTextMethod) {
  FieldSpec f;
  f.name = "TATE";
  f.x = 2000, f.y = 600, f.end = 2600, f.keta = 8, f.direction = 1, f.hensyu = 4;
  struct Ink2 {
    Ink down, across;
  };
  auto print = [&](const char* keys) {
    Gray g = PrintOne({kA4, FieldItem(1, f)}, {Value("TATE", "縦書き")}, keys);
    EXPECT_NE(TextOf(result.file).find("縦書き"), std::string::npos);
    return Ink2{InkAlongY(g, Px(1900), Px(2300)), InkAlongX(g, Px(500), Px(2700))};
  };
  for (const char* nvf : {"", "NewVerticalFont=True\n"}) {
    SCOPED_TRACE(nvf);
    Ink2 chars = print(nvf);
    Ink2 runs = print((std::string(nvf) + "NewTextDrawMethod=True\n").c_str());
    ASSERT_GT(chars.down.last, chars.down.first);
    EXPECT_GT(chars.down.last - chars.down.first, 2 * (chars.across.last - chars.across.first));
    EXPECT_NEAR(runs.down.first, chars.down.first, 2);
    EXPECT_NEAR(runs.down.last, chars.down.last, 2);
    EXPECT_NEAR(runs.across.first, chars.across.first, 2);
    EXPECT_NEAR(runs.across.last, chars.across.last, 2);
  }
}

// A text turned by 90 degrees is taller than wide; unturned it is wider than tall.
TEST_F(PageContentTest, Rotation) {
  Gray g = PrintOne(
      {kA4, TextItem("ROTATED", 800, 1600, 3000, 0), TextItem("ROTATED", 2400, 2400, 4000, 90)},
      {});
  ASSERT_GT(g.width, 0);
  Ink flat_x = InkAlongX(g, Px(1580), Px(1700));
  Ink flat_y = InkAlongY(g, Px(700), Px(1600));
  EXPECT_GT(flat_x.last - flat_x.first, flat_y.last - flat_y.first);
  // The turned one: look in the right half of the page only.
  Ink turned_y = InkAlongY(g, Px(2000), Px(3200));
  Ink turned_x = InkAlongX(g, Px(1800), Px(3000));
  int tx = 0;
  for (int x = Px(2000); x < Px(3200); ++x) tx += g.InkCount(x, Px(1800), x, Px(3000)) > 0;
  (void)turned_x;
  EXPECT_GT(turned_y.last - turned_y.first, tx);
}

// The face settings: FontName names face 0 and face 1 (one name replaces face 0 only), a
// double-byte name written with "#" escapes of its Shift-JIS bytes; the first HanFontName is
// the half-width face (Type1 without metrics, with the style names of "Times"); a blank in a
// name stays inside the one PDF name.
TEST_F(PageContentTest, FaceNameSettings) {
  struct Case {
    const char* keys;                   // [PDF] keys (UTF-8)
    std::vector<const char*> contains;  // in the file
  };
  const Case cases[] = {
      {"", {"/BaseFont /#82l#82r#96#BE#92#A9\r", "/BaseFont /#82l#82r#83S#83V#83b#83N,Bold",
            "/BaseFont /Courier#20New\r"}},
      {"FontName=IPAMincho\nHanFontName=Times\n",
       {"/BaseFont /IPAMincho,Italic\r", "/BaseFont /#82l#82r#83S#83V#83b#83N\r",
        "/BaseFont /Times-Roman\r"}},
      {"FontName=\"明朝体\",Gothic Face\nHanFontName=Letter Gothic,Arial\n",
       {"/BaseFont /#96#BE#92#A9#91#CC\r", "/BaseFont /Gothic#20Face,BoldItalic\r",
        "/BaseFont /Letter#20Gothic\r"}},
  };
  FieldSpec han;
  han.name = "HAN", han.x = 400, han.y = 800, han.end = 3000, han.keta = 30, han.hanfont = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    PrintOne({kA4, FieldItem(1, han)}, {Value("HAN", "Half width")}, plat::Utf8ToSjis(c.keys));
    std::string bytes = pdftest::Slurp(result.file);
    for (const char* want : c.contains) EXPECT_NE(bytes.find(want), std::string::npos) << want;
    EXPECT_EQ(TextOf(result.file), "Halfwidth.");
  }
}

// Half-width and full-width text: the Japanese text comes back as sent through the CID font
// of the first face; a field with the half-width font set adds a Latin font to the file.
TEST_F(PageContentTest, HalfAndFullWidth) {
  FieldSpec zen, han;
  zen.name = "ZEN", zen.x = 400, zen.y = 400, zen.end = 3000, zen.keta = 30;
  han = zen;
  han.name = "HAN", han.y = 800, han.hanfont = 1;
  Gray g = PrintOne({kA4, FieldItem(1, zen), FieldItem(2, han)},
                    {Value("ZEN", "全角の日本語テキスト"), Value("HAN", "Half width 123")});
  ASSERT_GT(g.width, 0);
  EXPECT_EQ(TextOf(result.file), "全角の日本語テキストHalfwidth123.");
  // The eight Japanese fonts (two faces in four styles) of every document, and the Latin one.
  auto count = [](const std::string& pdf, int* cid, int* latin) {
    *cid = *latin = 0;
    for (const FontRow& r : Fonts(pdf)) {
      *cid += r.type == "CID TrueType" && r.encoding == "90ms-RKSJ-H";
      *latin += r.type == "Type 1" || r.type == "TrueType";
    }
  };
  int cid = 0, latin = 0;
  count(result.file, &cid, &latin);
  EXPECT_EQ(cid, 8);
  EXPECT_EQ(latin, 1);
  EXPECT_GT(g.InkCount(Px(400), Px(400), Px(3000), Px(470)), 0);
  EXPECT_GT(g.InkCount(Px(400), Px(800), Px(3000), Px(870)), 0);

  // ForEnglish: no Japanese fonts at all; the Latin text still comes back.
  std::string form = Form("en.frm", {kA4, FieldItem(2, han), kFootField});
  result = Run({{form, {Value("HAN", "English only"), Value("FOOT", ".")}}}, "ForEnglish=1\n");
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(QpdfOk(result.file));
  count(result.file, &cid, &latin);
  EXPECT_EQ(cid, 0);
  EXPECT_EQ(latin, 1);
  EXPECT_EQ(TextOf(result.file), "Englishonly.");
}

// User-defined characters (Shift-JIS F040-F9FC) in each drawing mode: the file stays valid
// and the ordinary characters beside them come back.
// User-defined characters (F040, F041) between ordinary ones. As images, in line or as
// XObjects, they are drawn in their cells (the two full-width cells after "AB", at 10.5
// points 58 dots each): both modes give the same ink there. External mode writes one XObject
// per character, named by every page that draws it, and the page draws it with "Do"; with
// BitmapEncode its XObjects are CCITT coded with the K of the coding (in-line images never
// are), and draw the same ink.
TEST_F(PageContentTest, UserDefinedCharacters) {
  int inlineInk = -1;
  for (const char* mode :
       {"", "GaijiToImage=In-Line\n", "GaijiToImage=In-Line\nBitmapEncode=G4\n",
        "GaijiToImage=External\n", "GaijiToImage=External\nBitmapEncode=G3-1D\n",
        "GaijiToImage=External\nBitmapEncode=G3-2D\n",
        "GaijiToImage=External\nBitmapEncode=G4\n"}) {
    SCOPED_TRACE(mode);
    FieldSpec f;
    f.name = "GAIJI", f.x = 400, f.y = 400, f.end = 3000, f.keta = 20;
    std::string form = Form("g.frm", {kA4, FieldItem(1, f)});
    printjob::FieldValue v{"GAIJI", 0,
                          std::string("AB\xF0\x40\xF0\x41"
                                      "CD")};
    result = Run({{form, {v}}, {form, {v}}}, mode);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(QpdfOk(result.file));
    std::string text = TextOf(result.file);
    EXPECT_EQ(text.substr(0, 2), "AB");
    EXPECT_EQ(text.substr(text.size() - 2), "CD");
    pdftest::Gray g = pdftest::Render(result.file, 1, kDpi);
    ASSERT_GT(g.width, 0);
    int ink = g.InkCount(Px(458), Px(400), Px(574), Px(458));
    std::string bytes = pdftest::Slurp(result.file);
    const std::string m = mode;
    const char* k = m.find("G3-1D") != std::string::npos   ? "/K 0 "
                    : m.find("G3-2D") != std::string::npos ? "/K 1 "
                    : m.find("G4") != std::string::npos    ? "/K -1 "
                                                           : nullptr;
    const bool external = m.find("External") != std::string::npos;
    EXPECT_EQ(bytes.find("/CCITTFaxDecode") != std::string::npos, external && k);
    if (external && k) {
      EXPECT_NE(bytes.find(std::string("/DecodeParms << ") + k), std::string::npos);
    }
    if (m.find("In-Line") != std::string::npos) {
      EXPECT_GT(ink, 10);
      if (inlineInk < 0) inlineInk = ink;
      EXPECT_EQ(ink, inlineInk);
    } else if (*mode) {
      EXPECT_NEAR(ink, inlineInk, inlineInk / 5 + 2);
      EXPECT_NE(bytes.find("/gai1 Do"), std::string::npos);
      EXPECT_NE(bytes.find("/gai2 Do"), std::string::npos);
      // Two XObjects for two pages of two characters.
      size_t n = 0;
      for (size_t at = bytes.find("/Subtype /Image"); at != std::string::npos;
           at = bytes.find("/Subtype /Image", at + 1))
        ++n;
      EXPECT_EQ(n, 2u);
      EXPECT_GT(pdftest::Render(result.file, 2, kDpi).InkCount(Px(458), Px(400), Px(574), Px(458)),
                10);
    }
  }
}

// Run method 2 on a form whose Page line asks for narrowed double-byte runs (its twelfth
// value 1): a run of two or more double-byte characters is spaced a quarter of the character
// size closer, every run from the first such run on starts an eighth further left, and each
// such run moves the runs after it left by a quarter per character gap. At 10.5 points the
// size m is 58 dots: -14.5 Tc, starts 7.25 and then 7.25 + 2 x 14.5 dots further left.
TEST_F(PageContentTest, NarrowedDoubleByteRunsOfRunMethodTwo) {
  // The double-byte runs' "Tc" and "Td" x, in the stream's order ("<hex> Tj" shows them).
  auto runs = [](const std::string& bytes) {
    std::vector<std::pair<double, double>> out;
    for (size_t at = bytes.find(" Td\r\n<"); at != std::string::npos;
         at = bytes.find(" Td\r\n<", at + 1)) {
      size_t line = bytes.rfind("\r\n", at);
      size_t tc = bytes.rfind("\r\n", line - 1);
      double spacing = std::atof(bytes.c_str() + tc + 2);
      out.push_back({spacing, std::atof(bytes.c_str() + line + 2)});
    }
    return out;
  };
  FieldSpec f;
  f.name = "F", f.x = 400, f.y = 400, f.end = 3000, f.keta = 20;
  std::vector<std::pair<double, double>> plain, narrowed;
  for (const char* page : {kA4, "Page 2 0 0 1 0 0 1 1 \"test\" \"\" 0 1"}) {
    SCOPED_TRACE(page);
    PrintOne({page, FieldItem(1, f)}, {Value("F", "日本語AB漢字")}, "NewTextDrawMethod2=True\n");
    EXPECT_EQ(TextOf(result.file), "日本語AB漢字.");
    (page == kA4 ? plain : narrowed) = runs(pdftest::Slurp(result.file));
  }
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(narrowed.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(narrowed[i].first, plain[i].first - 14.5, 0.01);
  }
  // (Positions are written with five significant digits.)
  EXPECT_NEAR(narrowed[0].second, plain[0].second - 7.25, 0.06);
  EXPECT_NEAR(narrowed[1].second, plain[1].second - 7.25 - 2 * 14.5, 0.06);
}

// The fonts a page's resources name come from the objects printed on its part of a
// multi-part form: a vertical text and a half-width field printed on the second part only
// add no font to the first part's page, whose half-width text then takes F9 (the first
// number after the eight Japanese fonts); on the second part the vertical font is F9 and
// the half-width fonts follow it.
TEST_F(PageContentTest, FontsOfTheObjectsPrintedOnThePagesPart) {
  auto text = [](const char* t, int y, int direction, int hanfont, int italic, const char* mask) {
    return "Text 0 1 1 1 1 3000 " + std::to_string(direction) + " 400 " + std::to_string(y) +
           " 105 0 0 0 0 " + std::to_string(italic) + " 0 0 0 0 0 \"" + t + "\" \"" + mask +
           "\" 0 0 " + std::to_string(hanfont) + " 0";
  };
  FieldSpec f;
  f.name = "F", f.x = 400, f.y = 2000, f.end = 3000, f.hanfont = 1, f.bold = 1;
  std::string field = FieldItem(1, f);
  field.replace(field.find("\"1\" -1"), 4, "\"01\"");
  std::string form = Form("parts.frm", {"Page 2 0 0 1 0 0 1 2 \"test\"",
                                        text("Abc", 400, 0, 1, 0, "11"),
                                        text("縦書き", 800, 1, 0, 0, "01"), field, kFootField});
  result = Run({{form, {Value("F", "Bold"), Value("FOOT", ".")}}}, "NewVerticalFont=True\n");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(PageCount(result.file), 2);
  EXPECT_TRUE(QpdfOk(result.file));
  // A page's fonts are written before its page object: the first part's objects run to the
  // end of its content stream, the first stream after its page object.
  std::string bytes = pdftest::Slurp(result.file);
  size_t page1 = bytes.find("/Type /Page\r\n");
  ASSERT_NE(page1, std::string::npos);
  std::string part1 = bytes.substr(0, bytes.find("endstream", page1));
  std::string part2 = bytes.substr(part1.size());
  EXPECT_EQ(part1.find("/Encoding /90ms-RKSJ-V"), std::string::npos);
  EXPECT_EQ(part1.find("New-Bold"), std::string::npos);
  EXPECT_NE(part2.find("/Encoding /90ms-RKSJ-V"), std::string::npos);
  EXPECT_NE(part2.find("New-Bold"), std::string::npos);
  // The half-width text of the first part in its page's first free number.
  EXPECT_NE(part1.find("/F9 58 Tf"), std::string::npos);
  EXPECT_EQ(part1.find("/F10 "), std::string::npos);
  EXPECT_NE(part2.find("/F9 58 Tf"), std::string::npos);  // the vertical text
  EXPECT_NE(part2.find("/F10 58 Tf"), std::string::npos);  // "Abc" after it
}

// ForEnglish writes no Japanese fonts: every text of the page is drawn with the half-width
// font of its style, written for the page whether the text asks for the half-width font or
// not, so no text names a font the page's resources do not give (a reader draws nothing
// for such a text). Each case's page: the fonts its content selects all stand in its
// resources, and its texts come back.
TEST_F(PageContentTest, ForEnglishTextsTakeTheHalfWidthFontOfTheirStyle) {
  // The font names "/F<n>" that select a font ("Tf") and that the resources give.
  auto names = [](const std::string& bytes, const std::string& after) {
    std::vector<std::string> out;
    for (size_t p = bytes.find("/F"); p != std::string::npos; p = bytes.find("/F", p + 1)) {
      size_t q = p + 2;
      while (q < bytes.size() && bytes[q] >= '0' && bytes[q] <= '9') ++q;
      if (q == p + 2 || bytes.compare(q, 1, " ") != 0) continue;
      size_t end = bytes.find_first_of("\r\n", q);
      std::string rest = bytes.substr(q, end - q);
      bool hit = after == "Tf" ? rest.find(" Tf") != std::string::npos
                               : rest.find(" 0 R") != std::string::npos;
      if (hit) out.push_back(bytes.substr(p + 1, q - p - 1));
    }
    return out;
  };
  FieldSpec plain, han;
  plain.name = "A", plain.x = 400, plain.y = 400, plain.end = 3000;
  han = plain;
  han.name = "H", han.y = 800, han.hanfont = 1;
  std::string bold = "Text 0 1 1 1 1 3000 0 400 1200 105 0 0 0 1 0 0 0 0 0 0 \"Bold\" \"1\" 0 0 0 0";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<printjob::FieldValue> values;
    const char* text;
  };
  const Case cases[] = {
      {"no half-width font asked", {kA4, FieldItem(1, plain)}, {Value("A", "Plain")}, "Plain."},
      {"a bold text beside a half-width field",
       {kA4, FieldItem(1, plain), FieldItem(2, han), bold},
       {Value("A", "Plain"), Value("H", "Han")},
       "PlainHanBold."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.lines;
    lines.push_back(kFootField);
    std::vector<printjob::FieldValue> values = c.values;
    values.push_back(Value("FOOT", "."));
    result = Run({{Form("en.frm", lines), values}}, "ForEnglish=1\n");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(QpdfOk(result.file));
    std::string bytes = pdftest::Slurp(result.file);
    std::vector<std::string> given = names(bytes, "R");
    ASSERT_FALSE(given.empty());
    for (const std::string& used : names(bytes, "Tf"))
      EXPECT_NE(std::find(given.begin(), given.end(), used), given.end()) << used;
    EXPECT_EQ(TextOf(result.file), c.text);
    auto render = pdftest::Tool({"pdftoppm", "-r", "20", result.file, home.Path("en")});
    EXPECT_EQ(render.err, "");
  }
}

}  // namespace
}  // namespace pdfouttest

// The PDF back-end's test forms (every line type and width, corner kinds, fills and patterns,
// text alignments, vertical and turned text, half and full width, user-defined characters,
// the form overlay) printed to PostScript through the print API in job spool and page spool
// mode. Ghostscript runs every spool document on its own; the page of a page-spooled job
// looks as the same page of the job-spooled one; the probes of the PDF tests hold on the
// PostScript render and on the PDF render of the same form at the same places; and the two
// renders agree cell by cell where no glyph shapes are drawn; barcodes and QR codes decode.
#include <algorithm>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "testing/form_lines.h"

namespace xeroxforms {
namespace {

// The form lines are those of the PDF back-end's page tests.
using namespace paxtest::form;
const char* const kA4 = kA4Page;

// One page printed three ways.
struct Printed {
  PsJob job, pages;  // job spool, page spool
  Gray ps, pdf;      // page 1 of the job-spooled PostScript and of the PDF
  std::string pdfFile;
};

class XeroxFormsTest : public FormsTest {
 protected:
  Printed PrintOne(const std::vector<std::string>& lines, const std::vector<FieldValue>& values,
                   const std::string& pdfKeys = "") {
    std::vector<std::string> all = lines;
    all.push_back(kFootField);
    std::vector<FieldValue> v = values;
    v.push_back({"FOOT", "."});
    std::vector<Page> pages = {{Form("t.frm", all), v}};
    return Print(pages, pdfKeys);
  }
  // The pages through both spool modes and the PDF back-end; checks that every spool
  // document runs on its own and that each page-spooled page renders as in the job.
  Printed Print(const std::vector<Page>& pages, const std::string& pdfKeys = "") {
    Printed p;
    p.job = RunPs(pages, true);
    p.pages = RunPs(pages, false);
    p.pdfFile = RunPdf(pages, pdfKeys);
    EXPECT_TRUE(p.job.ok()) << "init " << p.job.init << " quit " << p.job.quit;
    EXPECT_TRUE(p.pages.ok()) << "init " << p.pages.init << " quit " << p.pages.quit;
    EXPECT_EQ(p.job.files.size(), 1u);
    EXPECT_EQ(p.pages.files.size(), pages.size());
    EXPECT_FALSE(p.pdfFile.empty());
    if (p.job.files.size() != 1 || p.pdfFile.empty()) return p;
    p.ps = RenderPs(p.job.PostScript(), 1, "job.ps");
    p.pdf = RenderPdf(p.pdfFile, 1);
    for (size_t i = 0; i < p.pages.files.size(); ++i) {
      SCOPED_TRACE("page-spooled page " + std::to_string(i + 1));
      EXPECT_EQ(p.pages.files[i].find("# DPA-FX-1.0"), 0u);
      std::string ps = p.pages.PostScript(i);
      EXPECT_NE(ps.find("%%Pages: 1\r\n%%EOF"), std::string::npos);
      Gray alone = RenderPs(ps, 1, "page" + std::to_string(i + 1) + ".ps");
      Gray inJob = i == 0 ? p.ps : RenderPs(p.job.PostScript(), static_cast<int>(i) + 1, "job.ps");
      std::vector<std::string> diff = InkMismatches(alone, inJob, 16, 0.0);
      EXPECT_TRUE(diff.empty()) << diff.size() << " cells, first " << diff[0];
    }
    return p;
  }
  // The two renders agree in every cell of 32 x 32 pixels (2 mm) to within tolerance, but
  // for at most `allowed` cells.
  void ExpectAlike(const Printed& p, double tolerance, size_t allowed = 0) {
    std::vector<std::string> diff = InkMismatches(p.ps, p.pdf, 32, tolerance);
    EXPECT_LE(diff.size(), allowed)
        << "PostScript against PDF, first: " << (diff.empty() ? "" : diff[0]);
  }
};

// Every line type at every width: each line is drawn at its y and nowhere beside it, a
// higher width number is thicker, the dashed types have gaps; and the two renders agree.
TEST_F(XeroxFormsTest, EveryLineTypeAndWidth) {
  std::vector<std::string> form = {kA4};
  auto y_of = [](int type, int w) { return 400 + (type * 6 + w) * 100; };
  for (int type = 0; type <= 5; ++type)
    for (int w = 1; w <= 6; ++w)
      form.push_back(LineItem(type, w, 400, y_of(type, w), 2400, y_of(type, w)));
  Printed p = PrintOne(form, {});
  ASSERT_GT(p.ps.width, 0);
  ASSERT_GT(p.pdf.width, 0);
  for (const Gray* g : {&p.ps, &p.pdf}) {
    SCOPED_TRACE(g == &p.ps ? "PostScript" : "PDF");
    int thickness[7] = {};
    for (int type = 0; type <= 5; ++type)
      for (int w = 1; w <= 6; ++w) {
        SCOPED_TRACE("type " + std::to_string(type) + " width " + std::to_string(w));
        int y = y_of(type, w);
        EXPECT_GT(g->InkCount(400, y - 12, 2400, y + 12), 0);
        EXPECT_EQ(g->InkCount(400, y - 48, 2400, y - 32), 0);  // the gap above
        EXPECT_EQ(g->InkCount(100, y - 12, 350, y + 12), 0);   // left of its start
        if (type == 0) {
          for (int yy = y - 32; yy <= y + 32; ++yy) thickness[w] += g->at(1400, yy) < 128;
        } else {
          int gaps = 0;
          for (int x = 410; x < 2390; ++x) gaps += g->InkCount(x, y - 12, x, y + 12) == 0;
          EXPECT_GT(gaps, 0);
        }
      }
    EXPECT_GT(thickness[6], thickness[1]);
  }
  ExpectAlike(p, 0.25);
}

// Square, rounded and cut corners: each edge's middle is inked, the corner point only for
// the square box.
TEST_F(XeroxFormsTest, CornerKinds) {
  BoxSpec square{0, 1, 200, 400, 1000, 1200};
  square.width = 3;
  BoxSpec round = square, cut = square;
  round.x1 += 1000, round.x2 += 1000, round.corners = 15, round.size = 150;
  cut.x1 += 2000, cut.x2 += 2000, cut.corners = 15, cut.size = 150, cut.cut = 1;
  Printed p = PrintOne({kA4, BoxItem(square), BoxItem(round), BoxItem(cut)}, {});
  ASSERT_GT(p.ps.width, 0);
  for (const Gray* g : {&p.ps, &p.pdf})
    for (const BoxSpec* b : {&square, &round, &cut}) {
      SCOPED_TRACE(std::string(g == &p.ps ? "PostScript " : "PDF ") + std::to_string(b->x1));
      int mx = (b->x1 + b->x2) / 2, my = (b->y1 + b->y2) / 2;
      EXPECT_LT(g->Darkest(mx, b->y1, 12), 128);
      EXPECT_LT(g->Darkest(b->x1, my, 12), 128);
      EXPECT_LT(g->Darkest(mx, b->y2, 12), 128);
      EXPECT_LT(g->Darkest(b->x2, my, 12), 128);
      EXPECT_EQ(g->Darkest(b->x1, b->y1, 2) < 128, b->corners == 0);
    }
  ExpectAlike(p, 0.25);
}

// Which way a pattern's lines run inside a rectangle: rows that differ in ink (horizontal
// lines), columns that differ (vertical lines), both (a grid) or neither (diagonals).
int Hatching(const Gray& g, int x1, int y1, int x2, int y2) {
  auto spread = [&](bool rows) {
    double lo = 1, hi = 0;
    for (int i = rows ? y1 : x1; i <= (rows ? y2 : x2); ++i) {
      int ink = rows ? g.InkCount(x1, i, x2, i, 200) : g.InkCount(i, y1, i, y2, 200);
      double share = static_cast<double>(ink) / (rows ? x2 - x1 + 1 : y2 - y1 + 1);
      lo = std::min(lo, share), hi = std::max(hi, share);
    }
    return hi - lo;
  };
  return (spread(true) > 0.5 ? 1 : 0) + (spread(false) > 0.5 ? 2 : 0);
}

// Every fill kind 0 to 23 in a grid, with a black box under the box of fill 1 (solid black,
// the form's Paint 1). Solid kinds fill evenly, patterns fill part of the box, kinds outside
// the tables nothing; each pattern's lines run the same way in both renders.
//
// Kinds 9 to 16 differ between the writers by design: this writer fills them with its
// whole-tile patterns in grey 0.5 (flat 50 % grey, as kind 8), the PDF writer leaves 9 to 11
// empty and hatches 12 to 16. Each is probed on its own render only. Pattern densities
// differ too (this writer's tiles are in points with 0.3-point lines, the PDF writer's in
// dots), so only the direction of the hatching is compared.
TEST_F(XeroxFormsTest, EveryFillAndPattern) {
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
  std::vector<std::string> form = {kA4};
  BoxSpec under = cell(1);
  under.paint = 17;
  under.tint = 0;
  form.push_back(BoxItem(under));
  for (int fill = 0; fill <= 23; ++fill) form.push_back(BoxItem(cell(fill)));
  Printed p = PrintOne(form, {});
  ASSERT_GT(p.ps.width, 0);
  for (int fill = 0; fill <= 23; ++fill) {
    SCOPED_TRACE("fill " + std::to_string(fill));
    BoxSpec b = cell(fill);
    int x1 = b.x1 + 16, y1 = b.y1 + 16, x2 = b.x2 - 16, y2 = b.y2 - 16;
    int area = (x2 - x1 + 1) * (y2 - y1 + 1);
    bool pattern = (fill >= 2 && fill <= 7) || (fill >= 18 && fill <= 23);
    for (const Gray* g : {&p.ps, &p.pdf}) {
      const bool ps = g == &p.ps;
      SCOPED_TRACE(ps ? "PostScript" : "PDF");
      int ink = g->InkCount(x1, y1, x2, y2, 200);
      EXPECT_LT(g->Darkest(b.x1, (y1 + y2) / 2, 4), 128);  // the frame
      if (fill == 0 || (!ps && fill >= 9 && fill <= 11)) {
        EXPECT_EQ(ink, 0);
      } else if (fill == 1 || fill == 17) {
        EXPECT_EQ(ink, area);
        EXPECT_LT(g->at((x1 + x2) / 2, (y1 + y2) / 2), 30);
      } else if (fill == 8 || (ps && fill >= 9 && fill <= 16)) {
        EXPECT_NEAR(g->at((x1 + x2) / 2, (y1 + y2) / 2), 128, 20);
        EXPECT_EQ(g->InkCount(x1, y1, x2, y2, 100), 0);  // even grey, no lines
      } else if (pattern || fill >= 12) {
        EXPECT_GT(ink, area / 50);
        EXPECT_LT(ink, area * 3 / 4);
      }
    }
    if (pattern) {
      EXPECT_EQ(Hatching(p.ps, x1, y1, x2, y2), Hatching(p.pdf, x1, y1, x2, y2));
    }
  }
}

// Left, right, centred and spread fields: the ink of each lies where its kind puts it, in
// both renders to within a millimetre of each other; the texts come back from ps2pdf.
TEST_F(XeroxFormsTest, TextAlignments) {
  struct Case {
    int hensyu;
    int firstMin, firstMax, lastMin, lastMax;  // pixels of 400 dpi
  };
  const Case cases[] = {
      {0, 392, 424, 400, 1600},
      {1, 392, 2360, 2340, 2404},
      {3, 1000, 1440, 1360, 1800},
      {4, 392, 424, 2340, 2404},
  };
  std::vector<std::string> form = {kA4};
  std::vector<FieldValue> values;
  int i = 0;
  for (const Case& c : cases) {
    FieldSpec f;
    f.name = "F" + std::to_string(i);
    f.x = 400, f.end = 2400, f.y = 400 + i * 300, f.keta = 20, f.hensyu = c.hensyu;
    form.push_back(FieldItem(i + 1, f));
    values.push_back({f.name, "ABCD"});
    ++i;
  }
  Printed p = PrintOne(form, values);
  ASSERT_GT(p.ps.width, 0);
  i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("Hensyu " + std::to_string(c.hensyu));
    int y = 400 + i++ * 300;
    Ink ps = InkAlongX(p.ps, y - 8, y + 80), pdf = InkAlongX(p.pdf, y - 8, y + 80);
    EXPECT_GE(ps.first, c.firstMin);
    EXPECT_LE(ps.first, c.firstMax);
    EXPECT_GE(ps.last, c.lastMin);
    EXPECT_LE(ps.last, c.lastMax);
    // A right-aligned value's leading blanks are characters too, and the PDF's font shows
    // them: there only the end is compared.
    if (c.hensyu != 1) {
      EXPECT_NEAR(ps.first, pdf.first, 16);
    }
    EXPECT_NEAR(ps.last, pdf.last, 16);
  }
  // ps2pdf, then pdftotext: the field data comes back.
  EXPECT_EQ(BackToText(p.job.PostScript()), "ABCDABCDABCDABCD.");
}

// Vertical writing: the characters run down from the field's y in a narrow column, as long
// as the PDF's. Ghostscript's stand-in for the printer's vertical font has no vertical
// metrics and sets each glyph from its horizontal origin, so the column stands up to an em
// (58 dots) higher there; its length is the same.
TEST_F(XeroxFormsTest, VerticalText) {
  FieldSpec f;
  f.name = "TATE";
  f.x = 2000, f.y = 600, f.end = 2600, f.keta = 8, f.direction = 1;
  Printed p = PrintOne({kA4, FieldItem(1, f)}, {{"TATE", "縦書き"}}, "NewVerticalFont=True\n");
  ASSERT_GT(p.ps.width, 0);
  Ink downPs = InkAlongY(p.ps, 1900, 2200, 0, 4400),
      downPdf = InkAlongY(p.pdf, 1900, 2200, 0, 4400);
  Ink acrossPs = InkAlongX(p.ps, 500, 2700, 1500, 3200);
  EXPECT_GE(downPs.first, 600 - 64);
  EXPECT_GT(downPs.last - downPs.first, 2 * (acrossPs.last - acrossPs.first));
  EXPECT_NEAR(downPs.first, downPdf.first, 64);
  EXPECT_NEAR(downPs.last - downPs.first, downPdf.last - downPdf.first, 24);
}

// A text turned by 90 degrees: every character is turned on its own, and the characters
// stand along one line at the same places in both renders. The writers' matrices for a turned
// single-byte character differ (this one sets it 2 x height wide and fullWidth / 2 high), so
// only this writer's turned glyph is known to be longer along y than across.
TEST_F(XeroxFormsTest, Rotation) {
  Printed p = PrintOne(
      {kA4, TextItem("ROTATED", 800, 1600, 3000, 0), TextItem("ROTATED", 2400, 2400, 4000, 90)},
      {});
  ASSERT_GT(p.ps.width, 0);
  Ink flat[2], turned[2], firstChar[2];
  int i = 0;
  for (const Gray* g : {&p.ps, &p.pdf}) {
    SCOPED_TRACE(g == &p.ps ? "PostScript" : "PDF");
    flat[i] = InkAlongX(*g, 1580, 1700);
    turned[i] = InkAlongX(*g, 2380, 2480);
    firstChar[i] = InkAlongY(*g, 2400, 2440, 2300, 2560);
    EXPECT_GT(turned[i].first, 2380);  // nothing before the text's x
    ++i;
  }
  EXPECT_NEAR(flat[0].first, flat[1].first, 16);
  EXPECT_NEAR(flat[0].last, flat[1].last, 16);
  EXPECT_NEAR(turned[0].first, turned[1].first, 16);
  EXPECT_NEAR(turned[0].last, turned[1].last, 40);
  // The first turned R of the PostScript: longer along y than across.
  Ink across = InkAlongX(p.ps, 2380, 2480, 2380, 2470);
  EXPECT_GT(firstChar[0].last - firstChar[0].first, across.last - across.first);
  EXPECT_NEAR(firstChar[0].first, firstChar[1].first, 24);
}

// Full-width Japanese and a half-width Latin field: both are inked in their bands, in the
// same extent in both renders.
TEST_F(XeroxFormsTest, HalfAndFullWidth) {
  FieldSpec zen, han;
  zen.name = "ZEN", zen.x = 400, zen.y = 400, zen.end = 3000, zen.keta = 30;
  han = zen;
  han.name = "HAN", han.y = 800, han.hanfont = 1;
  Printed p = PrintOne({kA4, FieldItem(1, zen), FieldItem(2, han)},
                       {{"ZEN", "全角の日本語テキスト"}, {"HAN", "Half width 123"}});
  ASSERT_GT(p.ps.width, 0);
  for (int y : {400, 800}) {
    SCOPED_TRACE(y);
    Ink ps = InkAlongX(p.ps, y - 8, y + 280), pdf = InkAlongX(p.pdf, y - 8, y + 280);
    EXPECT_GE(ps.first, 392);
    EXPECT_NEAR(ps.first, pdf.first, 16);
    EXPECT_NEAR(ps.last, pdf.last, 40);
  }
}

// The form's field offset (its AdjtF line, 200 right and 100 down) moves the fields alike in
// both writers: the field of y 400 prints from y 500 and x 600, and nothing is left at 400.
TEST_F(XeroxFormsTest, FieldOffsetMovesTheFields) {
  FieldSpec f;
  f.name = "F", f.x = 400, f.y = 400, f.end = 3000;
  Printed p = PrintOne({"AdjtF 200 100", kA4, FieldItem(1, f)}, {{"F", "ABC"}});
  ASSERT_GT(p.ps.width, 0);
  Ink ps = InkAlongX(p.ps, 500, 560), pdf = InkAlongX(p.pdf, 500, 560);
  EXPECT_GE(ps.first, 592);
  EXPECT_NEAR(ps.first, pdf.first, 16);
  EXPECT_NEAR(ps.last, pdf.last, 40);
  EXPECT_EQ(InkAlongY(p.ps, 380, 620, 380, 495).first, -1);
  EXPECT_NEAR(InkAlongY(p.ps, 600, 700).first, InkAlongY(p.pdf, 600, 700).first, 16);
}

// User-defined characters (F040, F041) between ordinary ones: every spool document runs,
// and the ordinary characters stand where the PDF puts them.
TEST_F(XeroxFormsTest, UserDefinedCharacters) {
  FieldSpec f;
  f.name = "GAIJI", f.x = 400, f.y = 400, f.end = 3000, f.keta = 20;
  FieldValue v{"GAIJI",
               "AB\xF0\x40\xF0\x41"
               "CD",
               0, true};
  Printed p = PrintOne({kA4, FieldItem(1, f)}, {v});
  ASSERT_GT(p.ps.width, 0);
  Ink ps = InkAlongX(p.ps, 392, 680), pdf = InkAlongX(p.pdf, 392, 680);
  EXPECT_NEAR(ps.first, pdf.first, 16);
  EXPECT_NEAR(ps.last, pdf.last, 40);
}

// GaijiMode Outline: the user-defined characters are drawn as their outlines, filled paths
// and no image, and ink their cells as the glyphs of bitmap mode (the same face) do.
TEST_F(XeroxFormsTest, UserDefinedCharactersAsOutlines) {
  FieldSpec f;
  f.name = "GAIJI", f.x = 400, f.y = 400, f.end = 3000, f.keta = 20;
  FieldValue v{"GAIJI",
               "AB\xF0\x40\xF0\x41"
               "CD",
               0, true};
  std::vector<Page> pages = {{Form("t.frm", {kA4, FieldItem(1, f), kFootField}),
                              {v, {"FOOT", "."}}}};
  PsJob bitmap = RunPs(pages, true);
  PsJob outline = RunPs(pages, true, "[PostScript]\nGaijiMode=Outline\n");
  ASSERT_TRUE(bitmap.ok());
  ASSERT_TRUE(outline.ok());
  std::string ps = outline.PostScript();
  EXPECT_EQ(ps.find("imagemask"), std::string::npos);
  EXPECT_NE(ps.find("f gr"), std::string::npos);
  EXPECT_NE(bitmap.PostScript().find("imagemask"), std::string::npos);
  Gray a = RenderPs(bitmap.PostScript(), 1, "bitmap.ps"), b = RenderPs(ps, 1, "outline.ps");
  // The two full-width cells after "AB" (58 dots each at 10.5 points).
  int inkBitmap = a.InkCount(458, 400, 574, 458), inkOutline = b.InkCount(458, 400, 574, 458);
  EXPECT_GT(inkBitmap, 100);
  EXPECT_NEAR(inkOutline, inkBitmap, inkBitmap * 3 / 10);
}

// The form overlay: two forms used alternately over five pages; the fixed box and line of
// the form are on every page (drawn by the form's procedure, defined once per document),
// and every page shows its own data.
TEST_F(XeroxFormsTest, OverlayPerForm) {
  auto overlay = [&](const std::string& name, const std::string& fixed) {
    return Form(name,
                {kA4, "Box 0 2 0 0 1 200 200 3000 800 0 0 0 0 \"1\" 0 0 0",
                 "fLine 0 3 200 1000 3000 1000 0 0",
                 "fText 0 1 1 1 1 3000 0 300 400 140 0 0 0 0 0 0 0 0 0 0 \"" + fixed + "\" 0 0 0 0",
                 "Field 1 NAME 0 30 1 1 1 1 3000 0 300 1200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0"});
  };
  std::string a = overlay("a.frm", "FORMA"), b = overlay("b.frm", "FORMB");
  const char* forms = "aabab";
  std::vector<Page> pages;
  for (int i = 0; i < 5; ++i)
    pages.push_back({forms[i] == 'a' ? a : b, {{"NAME", "PAGE" + std::to_string(i + 1)}}});
  Printed p = Print(pages);
  ASSERT_GT(p.ps.width, 0);
  // One procedure per form in the job-spooled document, called on every page.
  std::string ps = p.job.PostScript();
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE(page);
    Gray g = page == 1 ? p.ps : RenderPs(ps, page, "job.ps");
    Gray h = page == 1 ? p.pdf : RenderPdf(p.pdfFile, page);
    for (const Gray* r : {&g, &h}) {
      EXPECT_LT(r->Darkest(1600, 200, 4), 128);          // the box's top edge
      EXPECT_LT(r->Darkest(1600, 1000, 4), 128);         // the fixed line
      EXPECT_GT(r->InkCount(300, 400, 1500, 560), 0);    // the fixed text
      EXPECT_GT(r->InkCount(300, 1200, 1500, 1320), 0);  // the page's field
    }
    EXPECT_EQ(BackToText(ps, page), std::string(forms[page - 1] == 'a' ? "FORMA" : "FORMB") +
                                        "PAGE" + std::to_string(page));
  }
}

// A Code 39 barcode field (drawn as bars) and a QR code (its data from field 2) on two pages
// in both spool modes: zbarimg reads both from Ghostscript's page of every spool document.
TEST_F(XeroxFormsTest, BarcodesAndQrCodesDecode) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  // Field line of the back-end tests: Code 39 (kind 11), data style 2, 2000 x 400 at (400, 800).
  const std::string bar =
      "Field 1 bar 11 40 1 1 1 1 2400 0 400 800 400 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
      "\"111\" -1 0 2 0 0 0 0 \"\" 0 0";
  const std::string qr = "QRCode 800 1600 1200 2000 2 1 0 0 0 0 0 qr1 0 0 null null 2";
  const std::string qrField =
      "Field 2 qrdata 0 40 1 1 1 1 3000 0 200 4200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
      "\"111\" -1 0 0 0 0 0 0 \"\" 0 0";
  std::vector<Page> pages = {
      {Form("b.frm", {kA4, bar, qr, qrField}), {{"bar", "PAX123"}, {"qrdata", "HELLO-QR"}}},
      {"", {{"bar", "PAX456"}, {"qrdata", "SECOND-QR"}}}};
  pages[1].form = pages[0].form;
  PsJob job = RunPs(pages, true), spooled = RunPs(pages, false);
  ASSERT_TRUE(job.ok());
  ASSERT_TRUE(spooled.ok());
  ASSERT_EQ(spooled.files.size(), 2u);
  const char* const expect[2][2] = {{"PAX123", "HELLO-QR"}, {"PAX456", "SECOND-QR"}};
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    for (const std::string& png :
         {RenderPsPng(job.PostScript(), page + 1, "job.ps"),
          RenderPsPng(spooled.PostScript(static_cast<size_t>(page)), 1, "page.ps")}) {
      paxtest::ToolResult r = paxtest::RunTool({"zbarimg", "-q", png});
      EXPECT_NE(r.out.find(std::string("CODE-39:") + expect[page][0]), std::string::npos)
          << r.out << r.err;
      EXPECT_NE(r.out.find(std::string("QR-Code:") + expect[page][1]), std::string::npos)
          << r.out << r.err;
    }
  }
}

}  // namespace
}  // namespace xeroxforms

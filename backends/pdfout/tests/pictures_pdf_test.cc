// Pictures on PDF pages printed through the print API: a form with every picture kind (JPEG
// grey, RGB and CMYK; BMP of 1, 4, 8 and 24 bits; PNG with and without alpha; an image field;
// a 1-bit picture CCITT coded), checked by qpdf, by pdfimages (kind, size, colour space,
// coding, one object per picture file) and by pixel probes of pdftoppm renders at the places
// the form gives. Every picture is dark in its left half and light in its right half, so a
// probe also shows that it stands upright and unmirrored.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "metafile_builder.h"
#include "pdf_image_pictures.h"
#include "pdfout_fixture.h"
#include "pictures_items.h"

namespace pdfouttest {
namespace {

constexpr int kW = 800, kH = 400;  // every picture's place on the form, in dots
int ColX(int i) { return 200 + (i % 3) * 1000; }
int RowY(int i) { return 400 + (i / 3) * 600; }

struct Picture {
  const char* file;
  std::string bytes;
  // What pdfimages lists for it.
  int width, height;
  const char* color;
  const char* enc;
};

std::vector<Picture> Pictures() {
  pdftest::BmpSpec b1, b4, b8, b24;
  b4.bits = 4, b8.bits = 8, b24.bits = 24;
  return {
      {"GREY.JPG", pdftest::MakeJpeg(40, 24, 1), 40, 24, "gray", "jpeg"},
      {"RGB.JPEG", pdftest::MakeJpeg(40, 24, 3), 40, 24, "rgb", "jpeg"},
      {"CMYK.JPG", pdftest::MakeJpeg(40, 24, 4), 40, 24, "cmyk", "jpeg"},
      // A 1-bit picture is stored turned: 33 x 16 becomes 16 x 33.
      {"MONO.BMP", pdftest::MakeBmp(b1), 16, 33, "-", "image"},
      {"FOUR.BMP", pdftest::MakeBmp(b4), 33, 16, "rgb", "image"},
      {"EIGHT.BMP", pdftest::MakeBmp(b8), 33, 16, "rgb", "image"},
      {"TRUE.BMP", pdftest::MakeBmp(b24), 33, 16, "rgb", "image"},
      {"GREY.PNG", pdftest::MakePng(30, 20, false), 30, 20, "rgb", "image"},
      {"ALPHA.PNG", pdftest::MakePng(30, 20, true), 30, 20, "rgb", "image"},
  };
}

class PicturesTest : public PdfOutTest {
 protected:
  // The form: every picture as a Bitmap object in a grid, MONO.BMP a second time as a Bitmap
  // object and once more through an image field.
  std::string PictureForm(const std::vector<Picture>& pics) {
    std::vector<std::string> lines = {kA4};
    for (size_t i = 0; i < pics.size(); ++i) {
      home.WriteFile(pics[i].file, pics[i].bytes);
      lines.push_back(BitmapItem(ColX(static_cast<int>(i)), RowY(static_cast<int>(i)), kW, kH,
                                 home.Path(pics[i].file)));
    }
    const int again = static_cast<int>(pics.size());
    lines.push_back(BitmapItem(ColX(again), RowY(again), kW, kH, home.Path("MONO.BMP")));
    FieldLine f;
    f.name = "pic", f.style = 3;
    f.x = ColX(again + 1), f.y = RowY(again + 1), f.end = f.x + kW, f.size = kH;
    lines.push_back(FieldItem(1, f));
    return Form("pics.frm", lines);
  }
};

TEST_F(PicturesTest, EveryKindListedAndDrawnWhereTheFormPutsIt) {
  std::vector<Picture> pics = Pictures();
  std::string form = PictureForm(pics);
  printjob::JobResult r = Run({PageOf(form, {Value("pic", home.Path("MONO.BMP"))})});
  ASSERT_TRUE(r.ok()) << r.quit;
  EXPECT_TRUE(QpdfOk(r.file));

  std::vector<ImageRow> rows = Images(r.file);
  // One row per drawing: the pictures, then MONO.BMP twice more (Bitmap object and field).
  ASSERT_EQ(rows.size(), pics.size() + 2);
  std::map<int, int> uses;
  for (const ImageRow& row : rows) ++uses[row.object];
  EXPECT_EQ(uses.size(), pics.size());  // each file embedded once
  for (const Picture& p : pics) {
    bool found = false;
    for (const ImageRow& row : rows) {
      if (row.width == p.width && row.height == p.height && row.color == p.color &&
          row.enc == p.enc) {
        found = true;
        if (std::string(p.color) == "-") {
          EXPECT_EQ(row.type, "stencil") << p.file;
        }
      }
    }
    EXPECT_TRUE(found) << p.file << " " << p.width << "x" << p.height << " " << p.color;
  }

  pdftest::Gray g = pdftest::Render(r.file, 1, 100);
  ASSERT_GT(g.width, 0);
  for (size_t i = 0; i < pics.size() + 2; ++i)
    EXPECT_TRUE(
        LeftHalfDarkAt(g, 100, ColX(static_cast<int>(i)), RowY(static_cast<int>(i)), kW, kH))
        << (i < pics.size() ? pics[i].file : "MONO.BMP again");
  // Nothing outside the pictures.
  EXPECT_EQ(g.InkCount(0, 0, g.width - 1, 90), 0);
}

TEST_F(PicturesTest, OneBitPicturesCcittCoded) {
  struct Case {
    const char* key;
    const char* k;
  };
  for (const Case& c : {Case{"G3-1D", "/K 0"}, Case{"G3-2D", "/K 1"}, Case{"G4", "/K -1"}}) {
    pdftest::BmpSpec s;
    s.width = 100, s.height = 30;
    std::vector<Picture> pics = {{"MONO.BMP", pdftest::MakeBmp(s), 32, 100, "-", "ccitt"}};
    std::string form = PictureForm(pics);
    printjob::JobResult r = Run({PageOf(form, {Value("pic", home.Path("MONO.BMP"))})},
                               std::string("BitmapEncode=") + c.key);
    ASSERT_TRUE(r.ok()) << c.key;
    EXPECT_TRUE(QpdfOk(r.file)) << c.key;
    EXPECT_NE(pdftest::Slurp(r.file).find(c.k), std::string::npos) << c.key;
    std::vector<ImageRow> rows = Images(r.file);
    ASSERT_EQ(rows.size(), 3u) << c.key;
    EXPECT_EQ(rows[0].enc, "ccitt") << c.key;
    EXPECT_EQ(rows[0].width, 30) << c.key;
    EXPECT_EQ(rows[0].height, 100) << c.key;
    pdftest::Gray g = pdftest::Render(r.file, 1, 100);
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(LeftHalfDarkAt(g, 100, ColX(i), RowY(i), kW, kH)) << c.key << " " << i;
  }
}

// A 1-bit picture draws under every pairing of ImageMask and NoUseDeviceGray: only a mask
// leaves its colour space off (an image that is neither has no colours, and a reader draws
// nothing of it).
TEST_F(PicturesTest, OneBitPicturesUnderEveryMaskAndGraySetting) {
  for (const char* keys : {"ImageMask=True\nNoUseDeviceGray=True\n",
                           "ImageMask=False\nNoUseDeviceGray=True\n",
                           "ImageMask=False\nNoUseDeviceGray=False\n"}) {
    SCOPED_TRACE(keys);
    pdftest::BmpSpec s;
    s.width = 100, s.height = 30;
    std::vector<Picture> pics = {{"MONO.BMP", pdftest::MakeBmp(s), 32, 100, "-", "image"}};
    std::string form = PictureForm(pics);
    printjob::JobResult r = Run({PageOf(form, {Value("pic", home.Path("MONO.BMP"))})}, keys);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(QpdfOk(r.file));
    const bool mask = std::string(keys).find("ImageMask=True") != std::string::npos;
    EXPECT_EQ(pdftest::Slurp(r.file).find("/ColorSpace /DeviceGray") != std::string::npos, !mask);
    auto render = pdftest::Tool({"pdftoppm", "-r", "20", r.file, home.Path("mono")});
    EXPECT_EQ(render.err, "");
    pdftest::Gray g = pdftest::Render(r.file, 1, 100);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(LeftHalfDarkAt(g, 100, ColX(i), RowY(i), kW, kH)) << i;
  }
}

TEST_F(PicturesTest, JpegDrawnUnderThePage) {
  pdftest::BmpSpec b1;
  std::vector<Picture> pics = {{"RGB.JPG", pdftest::MakeJpeg(40, 24, 3), 40, 24, "rgb", "jpeg"},
                               {"MONO.BMP", pdftest::MakeBmp(b1), 16, 33, "-", "image"}};
  std::string form = PictureForm(pics);
  // Plain and compressed: the layer under the page is a content stream like the page's.
  for (const char* flate : {"UseFlatDecode=0", "UseFlatDecode=True"}) {
    SCOPED_TRACE(flate);
    printjob::JobResult r = Run({PageOf(form, {Value("pic", home.Path("RGB.JPG"))})},
                               std::string("JpegDrawUnder=True\n") + flate);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(QpdfOk(r.file));
    std::vector<std::vector<int>> contents = PageContents(r.file);
    ASSERT_EQ(contents.size(), 1u);
    ASSERT_EQ(contents[0].size(), 2u);  // the pictures under the page, then the page
    // The first stream draws the JPEGs only: the Bitmap object and the image field.
    auto shown = pdftest::Tool({"qpdf", "--show-object=" + std::to_string(contents[0][0]),
                                "--filtered-stream-data", r.file});
    EXPECT_NE(shown.out.find("/im1 Do"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("/im2 Do"), std::string::npos) << shown.out;
    pdftest::Gray g = pdftest::Render(r.file, 1, 100);
    EXPECT_TRUE(LeftHalfDarkAt(g, 100, ColX(0), RowY(0), kW, kH));
    EXPECT_TRUE(LeftHalfDarkAt(g, 100, ColX(1), RowY(1), kW, kH));
    EXPECT_TRUE(LeftHalfDarkAt(g, 100, ColX(3), RowY(3), kW, kH));  // the image field's JPEG
  }
}

TEST_F(PicturesTest, TwoPagesShareOnePicture) {
  pdftest::BmpSpec b1;
  home.WriteFile("MONO.BMP", pdftest::MakeBmp(b1));
  FieldLine f;
  f.name = "pic", f.style = 3, f.x = 400, f.y = 400, f.end = 1200, f.size = 400;
  std::string form =
      Form("two.frm", {kA4, BitmapItem(400, 1400, kW, kH, home.Path("mono.bmp")), FieldItem(1, f)});
  printjob::JobResult r = Run({PageOf(form, {Value("pic", home.Path("MONO.BMP"))}),
                              PageOf(form, {Value("pic", home.Path("MONO.BMP"))})});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(QpdfOk(r.file));
  std::vector<ImageRow> rows = Images(r.file);
  ASSERT_EQ(rows.size(), 4u);
  for (const ImageRow& row : rows) EXPECT_EQ(row.object, rows[0].object);
  for (int page = 1; page <= 2; ++page) {
    pdftest::Gray g = pdftest::Render(r.file, page, 100);
    EXPECT_TRUE(LeftHalfDarkAt(g, 100, 400, 400, kW, kH)) << page;
    EXPECT_TRUE(LeftHalfDarkAt(g, 100, 400, 1400, kW, kH)) << page;
  }
}

// A picture of a document that "/{ENDDOC}" ended is embedded again in the next document,
// whose pages name their own object.
TEST_F(PicturesTest, EachDocumentEmbedsItsPictures) {
  pdftest::BmpSpec b1;
  home.WriteFile("MONO.BMP", pdftest::MakeBmp(b1));
  FieldLine t;
  t.name = "txt", t.x = 400, t.y = 3000, t.end = 2000;
  std::string form = Form("doc.frm", {kA4, BitmapItem(400, 400, kW, kH, home.Path("MONO.BMP")),
                                      FieldItem(1, t)});
  printjob::Page first = PageOf(form, {Value("txt", "ONE")});
  first.after.push_back("/{ENDDOC}");
  printjob::JobResult r = Run({first, PageOf(form, {Value("txt", "TWO")})});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.stray.size(), 1u);
  for (const std::string& file : {r.file, jobHome() + "/pdf/" + r.stray[0]}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(QpdfOk(file));
    EXPECT_EQ(Images(file).size(), 1u);
    EXPECT_TRUE(LeftHalfDarkAt(pdftest::Render(file, 1, 100), 100, 400, 400, kW, kH));
  }
}

// Two files whose names differ only in case are two pictures here: each is embedded and
// drawn as itself (33 and 20 pixels wide, stored turned).
TEST_F(PicturesTest, NamesThatDifferInCaseAreTwoPictures) {
  pdftest::BmpSpec wide, narrow;
  narrow.width = 20;
  home.WriteFile("pic.bmp", pdftest::MakeBmp(wide));
  home.WriteFile("PIC.BMP", pdftest::MakeBmp(narrow));
  FieldLine t;
  t.name = "txt", t.x = 400, t.y = 3000, t.end = 2000;
  std::string form = Form("case.frm", {kA4, BitmapItem(400, 400, kW, kH, home.Path("pic.bmp")),
                                       BitmapItem(400, 1400, kW, kH, home.Path("PIC.BMP")),
                                       FieldItem(1, t)});
  printjob::JobResult r = Run({PageOf(form, {Value("txt", "ABC")})});
  ASSERT_TRUE(r.ok());
  std::vector<ImageRow> rows = Images(r.file);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].object, rows[1].object);
  EXPECT_EQ(rows[0].height, 33);
  EXPECT_EQ(rows[1].height, 20);
}

// A picture named without a folder is found beside the form when the form lies in a folder
// other than the current one (named by a "/" path, as a Linux application names it), for a
// Bitmap object and a picture field alike.
TEST_F(PicturesTest, PictureBesideTheFormInAnotherFolder) {
  pdftest::BmpSpec b1;
  std::filesystem::create_directories(home.Path("forms"));
  home.WriteFile("forms/BESIDE.BMP", pdftest::MakeBmp(b1));
  FieldLine f;
  f.name = "pic", f.style = 3, f.x = 400, f.y = 400, f.end = 400 + kW, f.size = kH;
  std::string form =
      Form("forms/beside.frm", {kA4, BitmapItem(400, 1400, kW, kH, "BESIDE.BMP"), FieldItem(1, f)});
  printjob::JobResult r = Run({PageOf(form, {Value("pic", "BESIDE.BMP")})});
  ASSERT_TRUE(r.ok()) << r.quit;
  ASSERT_EQ(r.endPage.size(), 1u);
  EXPECT_EQ(r.endPage[0], 0);
  EXPECT_EQ(Images(r.file).size(), 2u);
  pdftest::Gray g = pdftest::Render(r.file, 1, 100);
  EXPECT_TRUE(LeftHalfDarkAt(g, 100, 400, 400, kW, kH));
  EXPECT_TRUE(LeftHalfDarkAt(g, 100, 400, 1400, kW, kH));
}

TEST_F(PicturesTest, MissingAndDamagedPictures) {
  // A missing Bitmap picture: status -31, the page goes on without it.
  FieldLine t;
  t.name = "txt", t.x = 400, t.y = 3000, t.end = 2000;
  std::string missing = Form(
      "missing.frm", {kA4, BitmapItem(400, 400, kW, kH, home.Path("NOSUCH.BMP")), FieldItem(1, t)});
  printjob::JobResult r = Run({PageOf(missing, {Value("txt", "ABC")})});
  ASSERT_FALSE(r.file.empty());
  EXPECT_TRUE(QpdfOk(r.file));
  EXPECT_TRUE(Images(r.file).empty());
  ASSERT_EQ(r.endPage.size(), 1u);
  EXPECT_EQ(r.endPage[0], -31);
  EXPECT_EQ(r.quit, 0);  // the job's end went well
  // A Bitmap object that names no file is as missing as one whose file is not there.
  std::string unnamed =
      Form("unnamed.frm", {kA4, BitmapItem(400, 400, kW, kH, ""), FieldItem(1, t)});
  r = Run({PageOf(unnamed, {Value("txt", "ABC")})});
  ASSERT_FALSE(r.file.empty());
  EXPECT_TRUE(Images(r.file).empty());
  EXPECT_EQ(r.endPage, std::vector<int>{-31});

  // A missing image-field picture: -24.
  FieldLine f;
  f.name = "pic", f.style = 3, f.x = 400, f.y = 400, f.end = 1200, f.size = 400;
  std::string field = Form("field.frm", {kA4, FieldItem(1, f)});
  r = Run({PageOf(field, {Value("pic", home.Path("NOSUCH.BMP"))})});
  ASSERT_EQ(r.endPage.size(), 1u);
  EXPECT_EQ(r.endPage[0], -24);
  EXPECT_EQ(r.quit, 0);

  // A Bitmap picture that cannot be read is left out with no status, as on every back-end:
  // the page prints without it.
  home.WriteFile("BAD.JPG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\1\1\0", 14));
  std::string bad =
      Form("bad.frm", {kA4, BitmapItem(400, 400, kW, kH, home.Path("BAD.JPG")), FieldItem(1, t)});
  r = Run({PageOf(bad, {Value("txt", "ABC")})});
  ASSERT_FALSE(r.file.empty());
  EXPECT_TRUE(QpdfOk(r.file));
  EXPECT_TRUE(Images(r.file).empty());
  EXPECT_EQ(r.endPage, std::vector<int>{0});
  EXPECT_EQ(r.quit, 0);
}

TEST_F(PicturesTest, ImageFieldRepeatsAndNaturalSize) {
  pdftest::BmpSpec small, big;
  big.width = 200, big.height = 120;
  home.WriteFile("SMALL.BMP", pdftest::MakeBmp(small));
  home.WriteFile("BIG.BMP", pdftest::MakeBmp(big));
  // Two occurrences 600 dots apart down the page; and one field drawn at the picture's own
  // size (one pixel a dot) instead of the field's.
  FieldLine f, n;
  f.name = "pic", f.style = 3, f.x = 400, f.y = 400, f.end = 400 + kW, f.size = kH;
  f.rpcnt = 1, f.repeatdir = 1, f.pitch = 600;
  n.name = "own", n.style = 3, n.type = 1, n.x = 2000, n.y = 400, n.end = 2800, n.size = 800;
  std::string form = Form("rep.frm", {kA4, FieldItem(1, f), FieldItem(2, n)});
  printjob::JobResult r = Run({PageOf(
      form, {Value("pic", home.Path("SMALL.BMP"), 1), Value("pic", home.Path("SMALL.BMP"), 2),
             Value("own", home.Path("BIG.BMP"))})});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(QpdfOk(r.file));
  pdftest::Gray g = pdftest::Render(r.file, 1, 100);
  EXPECT_TRUE(LeftHalfDarkAt(g, 100, 400, 400, kW, kH));
  EXPECT_TRUE(LeftHalfDarkAt(g, 100, 400, 1000, kW, kH));
  EXPECT_TRUE(LeftHalfDarkAt(g, 100, 2000, 400, 200, 120));
  EXPECT_EQ(g.InkCount(2000 / 4, 530 / 4, 2800 / 4, 1200 / 4), 0);  // not stretched to the field
}

TEST_F(PicturesTest, MetafilesBecomeOneBitPictures) {
  // A WMF whose left half is a black rectangle, drawn into the Bitmap object's size.
  mftest::Bytes wmf = mftest::Wmf(false, 0, 0)
                          .Window(0, 0, 40, 20)
                          .Brush(0)
                          .Select(0)
                          .NullPen()
                          .Select(1)
                          .Rect(0, 0, 20, 20)
                          .Build();
  home.WriteFile("HALF.WMF", std::string(wmf.begin(), wmf.end()));
  FieldLine t;
  t.name = "txt", t.x = 400, t.y = 3000, t.end = 2000;
  std::string form =
      Form("wmf.frm", {kA4, BitmapItem(400, 400, kW, kH, home.Path("HALF.WMF")), FieldItem(1, t)});
  printjob::JobResult r = Run({PageOf(form, {Value("txt", "ABC")})});
  ASSERT_TRUE(r.ok()) << (r.endPage.empty() ? 0 : r.endPage[0]);
  EXPECT_TRUE(QpdfOk(r.file));
  std::vector<ImageRow> rows = Images(r.file);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].type, "stencil");
  pdftest::Gray g = pdftest::Render(r.file, 1, 100);
  EXPECT_TRUE(LeftHalfDarkAt(g, 100, 400, 400, kW, kH));
}

}  // namespace
}  // namespace pdfouttest

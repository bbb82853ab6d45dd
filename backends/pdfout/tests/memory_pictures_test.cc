// Pictures a stored page of the print-manager document hands over in memory: the PDF
// back-end embeds a BMP block as a picture of its own (never the file of the same name the
// document also holds), and leaves out a block that is no picture with the engine's status.
// The page is read back by qpdf and pdfimages.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/print_manager.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "metafile_builder.h"
#include "pdf_image_pictures.h"
#include "pdf_test_util.h"
#include "pdfwriter/pdf_image.h"
#include "pictures_items.h"
#include "platform/memory.h"

namespace pdfouttest {
namespace {

void* Block(const std::string& bytes) {
  void* b = plat::MemAlloc(bytes.size(), false);
  if (b) memcpy(b, bytes.data(), bytes.size());
  return b;
}

engine::BitmapRecord Bitmap(const std::string& file, int x) {
  engine::BitmapRecord r{};
  snprintf(r.FileName, sizeof r.FileName, "%s", file.c_str());
  r.X = x, r.Y = 400, r.Width = 800, r.Height = 400;
  r.Printable = 1;
  return r;
}

class MemoryPictures : public pdftest::PdfTest {
 protected:
  void TearDown() override {
    engine::DeAllocEntry();
    engine::FreeAtDetach();
    for (void* b : blocks) plat::MemFree(b);
    pdftest::PdfTest::TearDown();
  }
  std::vector<void*> blocks;
};

TEST_F(MemoryPictures, BmpBlockEmbeddedApartFromTheFileOfItsName) {
  PAXTEST_REQUIRE_TOOL("pdfimages");
  // On disk the name is a 24-bit picture; the document's block for the first object is a
  // 1-bit one of the same size, the third object's block is no picture at all.
  pdftest::BmpSpec mono, rgb;
  rgb.bits = 24;
  home.WriteFile("PIC.BMP", pdftest::MakeBmp(rgb));
  const std::string file = home.Path("PIC.BMP");
  blocks = {Block(pdftest::MakeBmp(mono)), nullptr, Block("not a picture")};
  engine::BitmapRecord bitmaps[] = {Bitmap(file, 200), Bitmap(file, 1200), Bitmap(file, 2200)};
  engine::PageRecord page{};
  engine::PmTableSet set{};
  set.page = &page;
  set.bitmap = bitmaps;
  set.bitmap_ptrs = blocks.data();
  engine::PmCounts counts{};
  counts.Bitmap = 3;
  ASSERT_EQ(engine::PmSetDataPtrs(&set, &counts), 0);
  engine::ResetEngineStatus();

  ASSERT_TRUE(Open());
  ASSERT_EQ(pdf::PdfPrepareImages(), 1);
  const auto& reg = pdf::PdfImageRegistry();
  ASSERT_EQ(reg.size(), 2u);
  EXPECT_EQ(reg[0].form, pdf::PdfImageForm::kOneBit);  // the block
  EXPECT_EQ(reg[0].name, "");                          // never found again by name
  EXPECT_EQ(reg[1].form, pdf::PdfImageForm::kRgb);     // the file
  EXPECT_EQ(pdf::PdfPageImageCount(), 2);
  EXPECT_EQ(engine::EngineStatus(), -12);

  // The page as the page loop writes it, its resources naming the page's images.
  pdf::Doc().page.paper = pdf::PdfPaper{0, 0, 0, 0};
  pdf::PdfSetGeometry(pdf::Doc().page.paper, 0, 0);
  ASSERT_TRUE(pdf::PdfWritePage(pdf::PdfPageImageCount(), false, 0));
  ASSERT_TRUE(pdf::PdfBeginStream());
  ASSERT_TRUE(pdf::PdfPutText("0.18 0 0 0.18 0 0 cm\r\nq\r\n"));
  ASSERT_TRUE(pdf::PdfPlaceImages());
  ASSERT_TRUE(pdf::PdfPutText("Q\r\n"));
  int object = 0;
  ASSERT_TRUE(pdf::PdfEndStream(&object));
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::vector<std::string> files = OutputFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string pdfFile = out() + "/" + files[0];
  EXPECT_EQ(pdftest::Tool({"qpdf", "--check", pdfFile}).exit_code, 0);
  std::vector<ImageRow> rows = Images(pdfFile);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].type, "stencil");  // 1-bit pictures are stored turned
  EXPECT_EQ(rows[0].width, 16);
  EXPECT_EQ(rows[0].height, 33);
  EXPECT_EQ(rows[1].color, "rgb");
  EXPECT_NE(rows[0].object, rows[1].object);
}

TEST_F(MemoryPictures, MetafileBlockDrawnFromATemporaryFileThatGoes) {
  // A WMF whose left half is black, handed over under a name that exists nowhere.
  mftest::Bytes wmf = mftest::Wmf(false, 0, 0)
                          .Window(0, 0, 40, 20)
                          .Brush(0)
                          .Select(0)
                          .NullPen()
                          .Select(1)
                          .Rect(0, 0, 20, 20)
                          .Build();
  blocks = {Block(std::string(wmf.begin(), wmf.end()))};
  const std::string temp = home.Path("tmp");
  mkdir(temp.c_str(), 0700);
  setenv("TMPDIR", temp.c_str(), 1);
  engine::BitmapRecord bitmaps[] = {Bitmap(home.Path("NOWHERE.WMF"), 200)};
  engine::PageRecord page{};
  engine::PmTableSet set{};
  set.page = &page;
  set.bitmap = bitmaps;
  set.bitmap_ptrs = blocks.data();
  engine::PmCounts counts{};
  counts.Bitmap = 1;
  ASSERT_EQ(engine::PmSetDataPtrs(&set, &counts), 0);
  engine::ResetEngineStatus();

  ASSERT_TRUE(Open());
  EXPECT_EQ(pdf::PdfPrepareImages(), 1);
  unsetenv("TMPDIR");
  EXPECT_EQ(engine::EngineStatus(), 0);
  const auto& reg = pdf::PdfImageRegistry();
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].form, pdf::PdfImageForm::kOneBit);
  // The metafile's temporary file is gone once drawn.
  std::vector<std::string> left;
  if (DIR* d = opendir(temp.c_str())) {
    while (dirent* e = readdir(d))
      if (strncmp(e->d_name, "#VMF", 4) == 0) left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_TRUE(left.empty()) << left[0];
}

}  // namespace
}  // namespace pdfouttest

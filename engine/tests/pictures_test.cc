// Picture output through a recording writer: Bitmap objects and picture fields from files
// and memory blocks, BMP of every depth, TIFF, WMF and EMF pictures (pixel probes of what the
// writer receives), the search fallbacks and their statuses, masks, the sizes the Part names,
// temporary names, and pattern files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "engine/bmp_reader.h"
#include "metafile_builder.h"
#include "picture_fixture.h"
#include "platform/log.h"
#include "platform/memory.h"

namespace {

using pictest::Bytes;
using pictest::MakeBmp;
using pictest::Raster;

// The probe picture: 40 x 20 dots, black left half, a black 4 x 4 square at (30, 8).
bool Probe(int x, int y) { return x < 20 || (x >= 30 && x < 34 && y >= 8 && y < 12); }

void ExpectProbe(const Raster& r, const char* what) {
  ASSERT_EQ(r.width, 48) << what;  // 40 rounded up to 16
  ASSERT_EQ(r.height, 20) << what;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 48; ++x)
      EXPECT_EQ(r.Black(x, y), x < 40 && Probe(x, y)) << what << " " << x << "," << y;
}

void* Block(const Bytes& b) {
  void* p = plat::MemAlloc(b.size(), false);
  memcpy(p, b.data(), b.size());
  return p;
}

class Pictures : public pictest::PictureTest {
 protected:
  // A picture field of 40 x 20 form units at 400 dpi (one dot a unit).
  void PictureField(int x = 100, int y = 200, int repeats = 0) {
    MakeTables(1);
    Field(0).DataStyle = 3;
    Field(0).X = x, Field(0).Y = y;
    Field(0).EndPos = x + 40;
    Field(0).Size = 20;
    Field(0).RpCnt = repeats;
    MakeSlots();
  }
  void BitmapObject(const std::string& name, int x = 10, int y = 20) {
    MakeTables(0, 1);
    engine::BitmapRecord& b = engine::Tables().bitmap.rec[0];
    b.X = static_cast<int16_t>(x), b.Y = static_cast<int16_t>(y), b.Width = 40, b.Height = 20;
    snprintf(b.FileName, sizeof b.FileName, "%s", name.c_str());
    MakeSlots();
  }
};

Bytes ProbeBmp(int bits) {
  switch (bits) {
    case 1:
      return MakeBmp(40, 20, 1, {0, 0xFFFFFF}, [](int x, int y) { return Probe(x, y) ? 0 : 1; });
    case 4: {
      std::vector<uint32_t> pal(16, 0xFFFFFF);
      pal[5] = 0x000000;
      return MakeBmp(40, 20, 4, pal, [](int x, int y) { return Probe(x, y) ? 5 : 9; });
    }
    case 8: {
      std::vector<uint32_t> pal(256, 0xFFFFFF);
      pal[77] = 0x101010;
      return MakeBmp(40, 20, 8, pal, [](int x, int y) { return Probe(x, y) ? 77 : 1; });
    }
    default:
      return MakeBmp(40, 20, 24, {},
                     [](int x, int y) { return Probe(x, y) ? 0x000000 : 0xFFFFFF; });
  }
}

Bytes ProbeTiff(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 20);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 20);
  for (int y = 0; y < 20; ++y) {
    uint8_t row[5] = {};
    for (int x = 0; x < 40; ++x)
      if (Probe(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    TIFFWriteScanline(t, row, static_cast<uint32_t>(y), 0);
  }
  TIFFClose(t);
  std::string s = paxtest::ReadAll(path);
  return Bytes(s.begin(), s.end());
}

TEST_F(Pictures, FieldPicturesOfEveryDepth) {
  for (int bits : {1, 4, 8, 24}) {
    rec.rasters.clear();
    PictureField();
    std::string path = WriteBytes("P" + std::to_string(bits) + ".BMP", ProbeBmp(bits));
    SetData(0, 0, path);
    engine::ImageFieldsOut();
    ASSERT_EQ(rec.rasters.size(), 1u) << bits;
    EXPECT_EQ(rec.rasters[0].call, 2);
    EXPECT_EQ(rec.rasters[0].x, 100);
    EXPECT_EQ(rec.rasters[0].y, 200);
    ExpectProbe(rec.rasters[0], ("BMP " + std::to_string(bits) + " bits").c_str());
    EXPECT_EQ(engine::EngineStatus(), 0);
    engine::FreeFormTables();
  }
}

TEST_F(Pictures, TiffFileAndTiffMemoryPicturePrint) {
  PictureField();
  Bytes tif = ProbeTiff(home.Path("P.TIF"));
  SetData(0, 0, home.Path("P.TIF"));
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 1u);
  ExpectProbe(rec.rasters[0], "TIFF file");
  // A memory TIFF of the print-manager document is read as TIFF too (it used to fail the
  // monochrome test and never print).
  rec.rasters.clear();
  SetData(0, 0, "SCAN.TIFF");
  void* block = Block(tif);
  rec.slot_memory = {block};
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 1u);
  ExpectProbe(rec.rasters[0], "TIFF memory picture");
  EXPECT_EQ(engine::EngineStatus(), 0);
  plat::MemFree(block);
}

TEST_F(Pictures, MetafilePicturesBecomeOneBitRasters) {
  // The probe drawn as a WMF (window 40 x 20) and as an EMF (frame 400 x 200 dots).
  Bytes wmf = mftest::Wmf(false, 0, 0)
                  .Window(0, 0, 40, 20)
                  .Brush(0)
                  .Select(0)
                  .NullPen()
                  .Select(1)
                  .Rect(0, 0, 20, 20)
                  .Rect(30, 8, 34, 12)
                  .Build();
  Bytes emf =
      mftest::Emf(400, 200).Stock(8).Stock(4).Rect(0, 0, 200, 200).Rect(300, 80, 340, 120).Build();
  for (auto [name, data] : {std::pair{"PIC.WMF", wmf}, std::pair{"PIC.emf", emf}}) {
    rec.rasters.clear();
    PictureField();
    SetData(0, 0, WriteBytes(name, data));
    engine::ImageFieldsOut();
    ASSERT_EQ(rec.rasters.size(), 1u) << name;
    const Raster& r = rec.rasters[0];
    // Converted at 400 dpi into 40 x 20 dots, the row width rounded up to 32.
    EXPECT_EQ(r.width, 32 * 2) << name;
    EXPECT_EQ(r.height, 20) << name;
    for (auto [x, y] : {std::pair{2, 2}, {17, 17}, {31, 9}, {32, 10}})
      EXPECT_TRUE(r.Black(x, y)) << name << " " << x << "," << y;
    for (auto [x, y] : {std::pair{22, 5}, {28, 15}, {36, 3}, {45, 10}})
      EXPECT_FALSE(r.Black(x, y)) << name << " " << x << "," << y;
    // The temporary BMP is kept for the job, and the slot keeps its name.
    EXPECT_EQ(engine::TempPicturesB().size(), 1u);
    EXPECT_EQ(Data(0), home.Path(name));
    engine::DeleteTempPictures();
    engine::FreeFormTables();
  }
}

TEST_F(Pictures, MetafileAt300DpiIsNotScaledAgain) {
  // A box of 400 x 200 units at 300 dpi: 300 x 150 dots, the row 320 wide.
  MakeTables(1);
  Field(0).DataStyle = 3, Field(0).EndPos = 400, Field(0).Size = 200;
  MakeSlots();
  rec.dpi_x = rec.dpi_y = 300;
  Bytes emf = mftest::Emf(100, 100).Stock(4).Rect(0, 0, 100, 100).Build();
  SetData(0, 0, WriteBytes("A.EMF", emf));
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_EQ(rec.rasters[0].width, 320);
  EXPECT_EQ(rec.rasters[0].height, 150);
}

TEST_F(Pictures, WideMetafileRowWidthInFullWidth) {
  // 33,000 dots wide: the row width (rounded up to 32) no longer wraps at 16 bits.
  Bytes emf = mftest::Emf(100, 100).Stock(4).Rect(0, 0, 100, 100).Build();
  std::string src = WriteBytes("WIDE.EMF", emf);
  std::string out = home.Path("OUT.BMP");
  int w = 33000, h = 2;
  ASSERT_EQ(engine::MetafileToBmp(src.c_str(), &w, &h, out.c_str(), 400, 400), 1);
  EXPECT_EQ(w, 33024);
  EXPECT_EQ(h, 2);
  std::string bmp = paxtest::ReadAll(out);
  ASSERT_EQ(bmp.size(), 62u + 33024 / 8 * 2);
  engine::BmpHead head;
  ASSERT_EQ(engine::ParseBmpHead(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &head),
            engine::kBmpOk);
  EXPECT_EQ(head.width, 33024);
  // Drawn in tiles: black across every tile of the picture, paper beyond it.
  engine::MonoImage im;
  ASSERT_EQ(engine::DecodeBmp(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &im),
            engine::kBmpOk);
  for (int x : {0, 4095, 4096, 20000, 32990}) EXPECT_TRUE(im.Black(x, 0)) << x;
  EXPECT_FALSE(im.Black(33010, 0));
  // A file that is no metafile converts to nothing.
  std::string text = WriteBytes("TEXT.WMF", Bytes{'n', 'o'});
  EXPECT_EQ(engine::MetafileToBmp(text.c_str(), &w, &h, out.c_str(), 400, 400), 0);
}

TEST_F(Pictures, BaseSizeTakesSizesAsDots) {
  home.WriteIni("QZREPORT.INI", "[BitmapField]\nBaseSize=1\n");
  MakeTables(1);
  Field(0).DataStyle = 3, Field(0).EndPos = 800, Field(0).Size = 400;
  MakeSlots();
  rec.dpi_x = rec.dpi_y = 600;
  SetData(0, 0, WriteBytes("P.BMP", ProbeBmp(1)));
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_EQ(rec.rasters[0].width, 800);
  EXPECT_EQ(rec.rasters[0].height, 400);
}

TEST_F(Pictures, RepeatsMasksAndEmptyData) {
  PictureField(100, 200, 2);
  Field(0).RepeatDir = 1, Field(0).RepeatPitch = 50, Field(0).RepeatPitchFrac = 150;
  std::string path = WriteBytes("P.BMP", ProbeBmp(1));
  SetData(0, 0, path);
  SetData(0, 2, path);  // repeat 1 is empty: nothing printed, no status
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 2u);
  EXPECT_EQ(rec.rasters[1].y, 200 + 2 * 50 + 2 * 150 / 100);
  EXPECT_EQ(engine::EngineStatus(), 0);
  // Mask '0' at the current stack position: not printed.
  rec.rasters.clear();
  snprintf(Field(0).Tsuzuri, sizeof Field(0).Tsuzuri, "10");
  rec.stack_position = 1;
  engine::ImageFieldsOut();
  EXPECT_TRUE(rec.rasters.empty());
  rec.stack_position = 2;  // beyond the mask: prints
  engine::ImageFieldsOut();
  EXPECT_EQ(rec.rasters.size(), 2u);
}

// A picture field's repeat offset beside the pitch: in 1/400 inch under the FM-LBP build (and the
// PCL5 build that carries its step), taken
// to 300 dpi first (Conv400To300(200) = 150) by the newer build's size rule.
TEST_F(Pictures, RepeatOffsetByBuild) {
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    int repeat2;
  } cases[] = {{"Fmlbp", &engine::FmlbpBuild(), 200 + 2 * 50 + 200},
               {"Pcl5", &engine::Pcl5Build(), 200 + 2 * 50 + 200},
               {"Newer", &engine::NewerBuild(), 200 + 2 * 50 + 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseBuild(*c.build);
    PictureField(100, 200, 2);
    Field(0).RepeatDir = 1, Field(0).RepeatPitch = 50, Field(0).RepeatPitchFrac = 10000;
    std::string path = WriteBytes("P.BMP", ProbeBmp(1));
    for (int r = 0; r <= 2; ++r) SetData(0, r, path);
    engine::ImageFieldsOut();
    ASSERT_EQ(rec.rasters.size(), 3u);
    EXPECT_EQ(rec.rasters[2].y, c.repeat2);
    EXPECT_EQ(rec.rasters[2].x, 100);
    engine::FreeFormTables();
  }
}

TEST_F(Pictures, FieldReadErrors) {
  PictureField();
  SetData(0, 0, home.Path("MISSING.BMP"));
  engine::ImageFieldsOut();
  EXPECT_TRUE(rec.rasters.empty());
  EXPECT_EQ(engine::EngineStatus(), -24);
  EXPECT_STREQ(engine::EngineStatusDetail(-24), "File Open Error(01)");
  // A file too large to take into memory is the read's no-memory answer (12): the memory text.
  engine::ResetEngineStatus();
  {
    std::string big = home.Path("HUGE.BMP");
    FILE* f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), (513LL << 20)), 0);  // sparse: no disk space taken
    fclose(f);
    SetData(0, 0, big);
    engine::ImageFieldsOut();
    EXPECT_EQ(engine::EngineStatus(), -24);
    EXPECT_STREQ(engine::EngineStatusDetail(-24), "Memory Assign Error(3)");
    unlink(big.c_str());
  }
  // A folder is no picture file either; an empty outline picture is error 99.
  engine::ResetEngineStatus();
  mkdir(home.Path("DIR.BMP").c_str(), 0700);
  SetData(0, 0, home.Path("DIR.BMP"));
  engine::ImageFieldsOut();
  EXPECT_EQ(engine::EngineStatus(), -24);
  // A pipe named in field data is not opened as a picture (nor waited on).
  engine::ResetEngineStatus();
  ASSERT_EQ(mkfifo(home.Path("PIPE.BMP").c_str(), 0600), 0);
  SetData(0, 0, home.Path("PIPE.BMP"));
  engine::ImageFieldsOut();
  EXPECT_EQ(engine::EngineStatus(), -24);
  engine::ResetEngineStatus();
  SetData(0, 0, WriteBytes("EMPTY.VE", {}));
  engine::ImageFieldsOut();
  EXPECT_EQ(engine::EngineStatus(), -24);
  EXPECT_STREQ(engine::EngineStatusDetail(-24), "Error(99)");
  EXPECT_TRUE(rec.rasters.empty());
  // An outline picture of no size is no image (15): any other result's text.
  engine::ResetEngineStatus();
  SetData(0, 0, WriteBytes("ZERO.VE", {0, 0, 0, 0, 0, 0, 0, 0}));
  engine::ImageFieldsOut();
  EXPECT_EQ(engine::EngineStatus(), -24);
  EXPECT_STREQ(engine::EngineStatusDetail(-24), "Error(]");
}

TEST_F(Pictures, DamagedPicturesGiveAStatus) {
  PictureField();
  Bytes good = ProbeBmp(1);
  Bytes cut(good.begin(), good.end() - 30);
  Bytes lying = good;
  lying[22] = 0xFF, lying[23] = 0x7F;  // a height far beyond the data
  for (const Bytes& bad : {cut, lying, Bytes{'B', 'M', 1, 2, 3}}) {
    engine::ResetEngineStatus();
    SetData(0, 0, WriteBytes("BAD.BMP", bad));
    engine::ImageFieldsOut();
    EXPECT_EQ(engine::EngineStatus(), -200);
  }
  EXPECT_TRUE(rec.rasters.empty());
  // A memory BMP whose size field claims more than its block holds reads only the block.
  engine::ResetEngineStatus();
  Bytes big = good;
  big[2] = 0xFF, big[3] = 0xFF, big[4] = 0xFF, big[5] = 0x7F;
  void* block = Block(big);
  rec.slot_memory = {block};
  SetData(0, 0, "MEM.BMP");
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 1u);
  ExpectProbe(rec.rasters[0], "memory BMP with a lying size field");
  plat::MemFree(block);
}

TEST_F(Pictures, OutlinePictureByExtensionInAnyCase) {
  // A filled square outline of 100 x 100 units, drawn 20 dots high.
  Bytes ve{100, 0, 100, 0, 1, 0};
  auto word = [&](int hi, int lo) {
    ve.push_back(static_cast<uint8_t>(lo)), ve.push_back(static_cast<uint8_t>(hi));
  };
  word(0, 32), word(0, 10), word(0, 10);  // 32 steps from (10, 10)
  word(0, 0x0A), word(8, 0), word(0xA0, 8), word(0xF2, 0), word(0x0A, 8), word(0xF1, 0),
      word(0xA0, 8);
  PictureField();
  SetData(0, 0, WriteBytes("SEAL.VE", ve));
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 1u);
  const Raster& r = rec.rasters[0];
  EXPECT_EQ(r.width, 32);  // 20 x 100 / 100 = 20, rounded up to 16
  EXPECT_EQ(r.height, 20);
  // Rows: 5 units a dot (2 .. 18); columns spread over the 32 dots (3 .. 28).
  EXPECT_TRUE(r.Black(10, 10));
  EXPECT_TRUE(r.Black(25, 10));
  EXPECT_FALSE(r.Black(0, 0));
  EXPECT_FALSE(r.Black(31, 10));
  EXPECT_FALSE(r.Black(10, 19));
}

TEST_F(Pictures, SamplePictureDuringATestPrint) {
  PictureField();
  rec.test_print = true;
  engine::ImageFieldsOut();
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_EQ(engine::SamplePicture().size(), 19518u);
  EXPECT_GT(rec.rasters[0].Ink(), 0);
}

TEST_F(Pictures, BitmapObjectFromFileAndFallbacks) {
  WriteBytes("LOGO.BMP", ProbeBmp(24));
  BitmapObject("LOGO.BMP", 10, 20);
  rec.adjust_x = 3, rec.adjust_y = -2;
  // Not found as given: the loaded form's folder is the second place looked at.
  engine::State().form_folder = home.dir() + "/";
  engine::D_Bitmap();
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_EQ(rec.rasters[0].call, 1);
  EXPECT_EQ(rec.rasters[0].x, 13);
  EXPECT_EQ(rec.rasters[0].y, 18);
  ExpectProbe(rec.rasters[0], "Bitmap object");
  engine::State().form_folder.clear();
}

TEST_F(Pictures, BitmapObjectErrors) {
  BitmapObject("NOWHERE.BMP");
  engine::D_Bitmap();
  EXPECT_EQ(engine::EngineStatus(), -31);
  EXPECT_TRUE(rec.rasters.empty());
  // Masked off: not even opened (no status).
  engine::ResetEngineStatus();
  snprintf(engine::Tables().bitmap.rec[0].Tsuzuri, 31, "0");
  engine::D_Bitmap();
  EXPECT_EQ(engine::EngineStatus(), 0);
}

TEST_F(Pictures, NotAPictureShowsTheMessage) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDispMessage=1\n");
  static std::string logged;
  logged.clear();
  plat::SetLogSink([](const char* text, int) { logged += text; });
  std::string path = WriteBytes("TEXT.BMP", Bytes{'h', 'e', 'l', 'l', 'o'});
  BitmapObject(path);
  engine::D_Bitmap();
  plat::SetLogSink(nullptr);
  EXPECT_EQ(engine::EngineStatus(), 0);  // a message, no status
  EXPECT_TRUE(rec.rasters.empty());
  // "[name]ﾌｧｲﾙはﾓﾉｸﾛのﾋﾞｯﾄﾏｯﾌﾟ形式ではありません。" in Shift-JIS, captioned "Super Paxmere".
  std::string expected =
      "[" + path +
      "]\xCC\xA7\xB2\xD9\x82\xCD\xD3\xC9\xB8\xDB\x82\xCC\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF";
  EXPECT_NE(logged.find(expected), std::string::npos) << logged;
  EXPECT_NE(logged.find("Super Paxmere"), std::string::npos);
}

TEST_F(Pictures, MemoryMetafileOfABitmapObject) {
  Bytes emf = mftest::Emf(400, 200).Stock(4).Rect(0, 0, 200, 200).Build();
  BitmapObject("DOC.EMF");
  void* block = Block(emf);
  rec.bitmap_memory = {block};
  engine::D_Bitmap();
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_TRUE(rec.rasters[0].Black(5, 5));
  EXPECT_FALSE(rec.rasters[0].Black(30, 5));
  // The object keeps the memory temporary's name (same extension); the file itself is gone.
  std::string name = engine::Tables().bitmap.rec[0].FileName;
  EXPECT_NE(name.find("#VMF"), std::string::npos);
  EXPECT_EQ(name.substr(name.size() - 4), ".EMF");
  EXPECT_NE(access(name.c_str(), F_OK), 0);
  plat::MemFree(block);
}

TEST(TempFileName, NamesAndBoundedRetries) {
  paxtest::TempHome home;
  setenv("TMPDIR", home.dir().c_str(), 1);
  char a[engine::kTempNameRoom], b[engine::kTempNameRoom];
  ASSERT_NE(engine::MakeTempFileName(a, "#EMX", ".BMP"), nullptr);
  ASSERT_NE(engine::MakeTempFileName(b, "#EMX", ".BMP"), nullptr);
  std::string sa = a, sb = b;
  EXPECT_EQ(sa.rfind(home.dir() + "/#EMX", 0), 0u);
  EXPECT_EQ(sa.substr(sa.size() - 4), ".BMP");
  // Made within the same millisecond or not, the second is another file. Not always a larger
  // number: seconds count in hundreds and milliseconds run to 999, so a name made just after
  // a second turns can be a smaller one.
  unsigned na = std::stoul(sa.substr(home.dir().size() + 5), nullptr, 16);
  unsigned nb = std::stoul(sb.substr(home.dir().size() + 5), nullptr, 16);
  EXPECT_NE(nb, na);
  struct stat st;
  ASSERT_EQ(stat(a, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // "PDF" with a folder in the buffer uses that folder.
  mkdir((home.dir() + "/pdf").c_str(), 0700);
  char c[engine::kTempNameRoom];
  snprintf(c, sizeof c, "%s/pdf", home.dir().c_str());
  ASSERT_NE(engine::MakeTempFileName(c, "PDF", ".PDF"), nullptr);
  EXPECT_EQ(std::string(c).rfind(home.dir() + "/pdf/PDF", 0), 0u);
  // A folder that cannot take a file: a bounded number of tries, then a status.
  engine::ResetEngineStatus();
  setenv("TMPDIR", (home.dir() + "/no/such/folder").c_str(), 1);
  char d[engine::kTempNameRoom] = "x";
  EXPECT_EQ(engine::MakeTempFileName(d, "QR", ".BMP"), nullptr);
  EXPECT_EQ(d[0], '\0');
  EXPECT_EQ(engine::EngineStatus(), -33);
  engine::ResetEngineStatus();
  unsetenv("TMPDIR");
}

TEST_F(Pictures, SaveMemoryPictures) {
  setenv("TMPDIR", home.dir().c_str(), 1);
  Bytes data{1, 2, 3, 4};
  void* block = Block(data);
  char name[256] = "pic.wmf";
  ASSERT_EQ(engine::SaveMemoryMetafile(name, block), 1);
  EXPECT_NE(std::string(name).find("/#VMF"), std::string::npos);
  EXPECT_EQ(paxtest::ReadAll(name), std::string("\1\2\3\4"));
  unlink(name);
  char tif[256] = "a.TIFF";
  ASSERT_EQ(engine::SaveMemoryTiff(tif, block), 1);
  EXPECT_NE(std::string(tif).find("/#VTF"), std::string::npos);
  // A TIFF's file is read later by name: it stays until the job's pictures go, then goes.
  EXPECT_EQ(access(tif, F_OK), 0);
  engine::DeleteTempPictures();
  EXPECT_NE(access(tif, F_OK), 0);
  char other[256] = "a.bmp";
  EXPECT_EQ(engine::SaveMemoryMetafile(other, block), 0);
  EXPECT_EQ(engine::SaveMemoryTiff(other, block), 0);
  int not_a_block = 0;
  char wmf[256] = "b.WMF";
  EXPECT_EQ(engine::SaveMemoryMetafile(wmf, &not_a_block), 0);
  plat::MemFree(block);
  unsetenv("TMPDIR");
}

TEST_F(Pictures, PatternFiles) {
  MakeTables(0, 0, 0, 0, 2);
  engine::PaintptnRecord& p = engine::Tables().paintptn.rec[0];
  p.Number = 3, p.Width = 8, p.Height = 3;
  home.WriteIni("P.PTN", "10000001\n01111110\n11110000\nIGNORED\n");
  snprintf(p.FileName, sizeof p.FileName, "%s", home.Path("P.PTN").c_str());
  engine::PaintptnRecord& q = engine::Tables().paintptn.rec[1];
  q.Number = 4, q.Width = 8, q.Height = 2;
  snprintf(q.FileName, sizeof q.FileName, "%s", home.Path("MISSING.PTN").c_str());
  engine::LoadPatternFiles();
  ASSERT_EQ(rec.patterns.size(), 1u);  // the missing file is skipped
  EXPECT_EQ(rec.patterns[0].kind, 3);
  EXPECT_EQ(rec.patterns[0].bits, (Bytes{0x81, 0x7E, 0xF0}));
}

}  // namespace

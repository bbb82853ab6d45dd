// QR codes: the request string byte for byte, the hand-over of the encoder's bitmap as raster
// blocks in the documented sizes, the library's life (loaded once, retried after a failure),
// the statuses, empty data, repeated copies, and the engine's own encoder read back by zbarimg.
#include "engine/qr_code.h"

#include <gtest/gtest.h>

#include "picture_fixture.h"
#include "platform/bitmap.h"

namespace {

int g_loads = 0;
int g_calls = 0;
int g_error = 0;
int g_side = 290;
std::string g_request;

void* FakeCreate(int one, int, engine::FieldRecord*, int32_t*, engine::FieldSlot**, int,
                 engine::RecordRecord*, const char* request, int32_t*, int* error) {
  EXPECT_EQ(one, 1);
  ++g_calls;
  g_request = request;
  *error = g_error;
  if (g_error) return nullptr;
  void* h = plat::CreateBitmap(g_side, g_side, 1);
  plat::Bitmap* bm = plat::BitmapFromHandle(h);
  bm->bits[0] = 0x7F;  // the top-left dot black
  return h;
}

engine::CreateQRCodeFn FakeLoad(int*) {
  ++g_loads;
  return &FakeCreate;
}
engine::CreateQRCodeFn FailingLoad(int* error) {
  ++g_loads;
  *error = 126;
  return nullptr;
}
const engine::QrLibraryBinding kFake{&FakeLoad, nullptr};
const engine::QrLibraryBinding kFailing{&FailingLoad, nullptr};

class QrCodes : public pictest::PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    setenv("TMPDIR", home.dir().c_str(), 1);
    g_loads = g_calls = g_error = 0;
    g_side = 290;
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    PictureTest::TearDown();
  }
  // One QRCode object of 400 x 400 units fed by field 1.
  engine::QRCodeRecord& OneQr(int rensya = 0) {
    MakeTables(1, 0, 1, rensya);
    MakeSlots();
    engine::QRCodeRecord& q = engine::Tables().qrcode.rec[0];
    q.X = 100, q.Y = 120, q.Width = 400, q.Height = 400;
    list_[0] = 1, list_[1] = -1;
    q.FieldList = list_;
    q.FieldCount = 1;
    return q;
  }
  void TearDownList() { engine::Tables().qrcode.rec[0].FieldList = nullptr; }
  int32_t list_[2];
};

TEST_F(QrCodes, RequestString) {
  engine::QRCodeRecord q{};
  q.Width = 400, q.Height = 400, q.ECC = 2, q.Format = 1, q.Header = 3, q.Model = 2;
  q.Rotate = 0, q.Adjust = 1, q.Delimiter = 0x2C, q.Enclosure = 1, q.EndofLine = 0, q.EndofData = 3;
  EXPECT_EQ(engine::BuildQRRequest(q, 300, 300, "/tmp/QR1.BMP"),
            "Width=300,Height=300,ECC=2,Format=1,Delimiter=,,Header=3,Model=2,Rotate=0,"
            "Adjust=1,FileName=\"/tmp/QR1.BMP\",Return=Handle,Enclosure=1,EndofLine=,"
            "EndofData=CRLF,Debug=0");
  q.Delimiter = 1, q.Enclosure = 0x41, q.EndofLine = 2;
  std::string r = engine::BuildQRRequest(q, 600, 300, "N");
  EXPECT_NE(r.find("Width=600,Height=300,"), std::string::npos);
  EXPECT_NE(r.find("Delimiter=1,"), std::string::npos);
  EXPECT_NE(r.find("Enclosure=A,EndofLine=LF,"), std::string::npos);
}

TEST_F(QrCodes, BitmapHandedOverInBlocks) {
  OneQr();
  SetData(0, 0, "DATA");
  rec.dpi_x = rec.dpi_y = 300;
  rec.adjust_x = 5, rec.adjust_y = 7;
  engine::SetQrLibraryBinding(&kFake);
  engine::QRCodeField();
  EXPECT_NE(g_request.find("Width=300,Height=300"), std::string::npos);
  ASSERT_EQ(rec.rasters.size(), 1u);
  const pictest::Raster& r = rec.rasters[0];
  EXPECT_EQ(r.call, 2);
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(r.x, 105);
  EXPECT_EQ(r.y, 127);
  EXPECT_EQ(r.width, 304);  // 290 rounded up to 16
  EXPECT_EQ(r.height, 290);
  EXPECT_EQ(r.row_bytes, 38);
  EXPECT_EQ(r.rows_per_block, 862);
  EXPECT_EQ(r.count, 1);
  EXPECT_TRUE(r.Black(0, 0));  // inverted: black modules become 1 bits
  EXPECT_FALSE(r.Black(1, 0));
  EXPECT_FALSE(r.Black(295, 10));  // beyond the bitmap's width: 0
  // A second page does not load the library again.
  engine::QRCodeField();
  EXPECT_EQ(g_loads, 1);
  EXPECT_EQ(g_calls, 2);
  TearDownList();
}

TEST_F(QrCodes, LoadFailureAndEncoderErrors) {
  OneQr();
  SetData(0, 0, "DATA");
  engine::SetQrLibraryBinding(&kFailing);
  engine::QRCodeField();
  EXPECT_EQ(engine::EngineStatus(), -31);
  EXPECT_FALSE(engine::QRLibraryLoaded());
  engine::QRCodeField();  // a failed load is tried again on the next page
  EXPECT_EQ(g_loads, 2);
  engine::ResetEngineStatus();
  engine::SetQrLibraryBinding(&kFake);
  g_error = 7;
  engine::QRCodeField();
  EXPECT_EQ(engine::EngineStatus(), -31);
  EXPECT_TRUE(rec.rasters.empty());
  TearDownList();
}

TEST_F(QrCodes, EmptyDataAndRepeatedCopies) {
  engine::QRCodeRecord& q = OneQr(1);
  engine::RensyaInfRecord& t = engine::Tables().rensya.rec[0];
  t = engine::RensyaInfRecord{};
  t.TX1 = 0, t.TY1 = 0, t.TX2 = 1000, t.TY2 = 1000;
  t.Columns = 2, t.Rows = 1, t.Copies = 2;
  engine::SetQrLibraryBinding(&kFake);
  EXPECT_EQ(engine::IsQRDataEmpty(0), 1);
  engine::QRCodeField();  // empty: no call, nothing printed, no copy entry
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(q.CopyPictureCount, 0);
  EXPECT_TRUE(rec.rasters.empty());
  SetData(0, 0, "X");
  EXPECT_EQ(engine::IsQRDataEmpty(0), 0);
  // On a page of copies the template's code is the copies' pictures (none made here): the
  // page's data is not encoded again.
  rec.copies_made = 1;
  engine::QRCodeField();
  EXPECT_EQ(g_calls, 0);
  EXPECT_TRUE(rec.rasters.empty());
  rec.copies_made = 0;
  engine::QRCodeField();
  EXPECT_EQ(rec.rasters.size(), 1u);
  TearDownList();
}

TEST_F(QrCodes, OwnEncoderDecodesWithZbarimg) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  MakeTables(2, 0, 1);
  Field(1).RpCnt = 1;
  MakeSlots();
  engine::QRCodeRecord& q = engine::Tables().qrcode.rec[0];
  q.Width = q.Height = 400, q.ECC = 1;
  q.Delimiter = '/';
  int32_t list[] = {1, 2, -1};
  q.FieldList = list, q.FieldCount = 2;
  SetData(0, 0, "INVOICE-2026");
  SetData(1, 0, "ABC");
  SetData(1, 1, "12345");
  engine::QRCodeField();  // the default binding: no outside library here, our own encoder
  ASSERT_EQ(rec.rasters.size(), 1u);
  EXPECT_LE(rec.rasters[0].height, 400);
  EXPECT_EQ(pictest::Decode(rec.rasters[0], home.dir()), "INVOICE-2026/ABC/12345");
  q.FieldList = nullptr;
}

}  // namespace

// Page-image documents printed again through the client library's document interface: the
// pages come back rebuilt and pass the document store's conversion calls before printing.
#include <gtest/gtest.h>

#include <cstdio>

#include "pm_fixture.h"
#include "testing/tools.h"

namespace apitest {
namespace {

class PmDocFileImagesTest : public PmDocFileTestBase {
 protected:
  // The document file with its print-flag bits (after the index) replaced by `bits`.
  std::string WithFlags(const Rec& rec, uint8_t bits) {
    std::string doc = paxtest::ReadAll(rec.file());
    EXPECT_GE(doc.size(), 16u);
    auto u32 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(doc[at]) |
                                   static_cast<uint8_t>(doc[at + 1]) << 8 |
                                   static_cast<uint8_t>(doc[at + 2]) << 16 |
                                   static_cast<uint32_t>(static_cast<uint8_t>(doc[at + 3])) << 24);
    };
    size_t at = u32(12) + 12 * u32(8);
    EXPECT_LT(at, doc.size());
    doc[at] = static_cast<char>(bits);
    std::string path = home.Path("flagged.dat");
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    fwrite(doc.data(), 1, doc.size(), f);
    fclose(f);
    return path;
  }
};

TEST_F(PmDocFileImagesTest, StoredPageImagesPrintAsTheOriginal) {
  Settings("");
  ClearTrace();
  StoreJob(home.Path("original.prn"), 3);
  std::string original = Drawn();
  ASSERT_EQ(PagesIn(original), (std::vector<int>{1, 2, 3}));
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  std::vector<uint8_t> info = DocFileInfo(rec, 3);
  ASSERT_EQ(Run(WithFlags(rec, 0x00), home.Path("again.prn"), info), 0);
  EXPECT_EQ(info[20], 123);  // the print flags chose the pages
  EXPECT_EQ(Drawn(), original);
  // The flag bits, page 1 in the most significant bit, leave out the printed pages.
  std::vector<uint8_t> some = DocFileInfo(rec, 3);
  ASSERT_EQ(Run(WithFlags(rec, 0x40), home.Path("some.prn"), some), 0);
  EXPECT_EQ(PagesIn(Drawn()), (std::vector<int>{1, 3}));
}

TEST_F(PmDocFileImagesTest, OnePageImageByteForByte) {
  Settings("");
  std::string original = home.Path("original.prn"), again = home.Path("again.prn");
  StoreJob(original, 1);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  std::vector<uint8_t> info = DocFileInfo(rec, 1);
  ASSERT_EQ(Run(WithFlags(rec, 0x00), again, info), 0);
  ASSERT_FALSE(paxtest::ReadAll(original).empty());
  EXPECT_EQ(paxtest::RunTool({"cmp", original, again}).exit_code, 0);
}

TEST_F(PmDocFileImagesTest, DamagedPageImageEndsTheCall) {
  Settings("");
  StoreJob(home.Path("original.prn"), 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  std::string doc = paxtest::ReadAll(WithFlags(rec, 0x00));
  // The first page's part lengths pointing past the index: the read fails, nothing prints.
  std::string path = home.Path("damaged.dat");
  std::string bad = doc;
  for (size_t i = 16; i < 24 && i < bad.size(); ++i) bad[i] = '\xff';
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bad.data(), 1, bad.size(), f);
  fclose(f);
  std::vector<uint8_t> info = DocFileInfo(rec, 2);
  EXPECT_EQ(Run(path, home.Path("a.prn"), info), -1);  // the library's own result
  EXPECT_EQ(PagesIn(Drawn()), std::vector<int>{});
}

// The page-number fields of a page image take the page count of DocInfo, as in the temporary
// source; only Comout pages count the pages of the document record (here 2 against DocInfo's
// 7, so the total field tells which was taken).
TEST_F(PmDocFileImagesTest, PageImageTotalIsTheDocInfosPageCount) {
  const std::string form =
      "Page 2 0 0 0 0 0 1 1 \"Totals\"\r\n"
      "Field 1 item 0 10 1 1 1 1 600 0 150 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
      "0 0\r\n"
      "Field 2 OW\x91\x8D\x83y\x81[\x83W\x90\x94 0 8 1 1 1 1 900 0 150 800 105 0 0 0 0 0 0 0 0 "
      "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0\r\n"
      "Field 3 OW\x83y\x81[\x83W\x94\xD4\x8D\x86 0 8 1 1 1 1 900 0 650 800 105 0 0 0 0 0 0 0 0 "
      "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0\r\n";
  Settings("");
  home.WriteFile("totals.frm", form);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("original.prn").c_str()), 0);
  ASSERT_EQ(KySetForm(h, home.Path("totals.frm").c_str(), 1), 0);
  for (int n = 1; n <= 2; ++n) {
    ASSERT_EQ(KysOut(h, "item", ("ITEM" + std::to_string(n)).c_str()), 0);
    ASSERT_EQ(KyEndPage(h), 0);
  }
  ASSERT_EQ(KyQuit(h), 0);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  ASSERT_EQ(rec.U16(6), 2);
  std::vector<uint8_t> info = DocFileInfo(rec, 7);
  ASSERT_EQ(Run(WithFlags(rec, 0x00), home.Path("again.prn"), info), 0);
  const std::string drawn = Drawn();
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string item = "text=ITEM" + std::to_string(page) + "\n";
    size_t at = drawn.find(item);
    ASSERT_NE(at, std::string::npos) << drawn;
    const std::string total = "D_FieldSubXXXX\t1,1,0 x=150 y=800 p1=74 p2=0 text=7\n";
    EXPECT_EQ(drawn.compare(at + item.size(), total.size(), total), 0) << drawn;
    EXPECT_NE(drawn.find("y=800 p1=2 p2=57142 text=" + std::to_string(page) + "\n", at),
              std::string::npos)
        << drawn;
  }
}

}  // namespace
}  // namespace apitest

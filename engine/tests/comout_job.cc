// A job stored by the print manager's stand-in in the Comout form: the document is read back
// here at its byte offsets (header, trailer, page index, command blocks, the one stored copy
// of the form, the picture index with the Bitmap object stored once and the picture field's
// file on every page), and the document reprinted through printapi spools the same bytes as
// the original job.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pm_fixture.h"

namespace apitest {
namespace {

// A 1-bit BMP of 16 x 8 dots with a diagonal, written by hand.
std::string SmallBmp() {
  std::string b(62 + 8 * 4, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, 62, 4);
  put(14, 40, 4);
  put(18, 16, 4);
  put(22, 8, 4);
  put(26, 1, 2);
  put(28, 1, 2);
  put(34, 32, 4);
  put(54, 0x00FFFFFF, 4);  // palette: 0 white, 1 black
  put(58, 0, 4);
  for (int row = 0; row < 8; ++row)
    b[62 + static_cast<size_t>(row) * 4] = static_cast<char>(0x80 >> row);
  return b;
}

uint64_t Num(const std::string& s, size_t at, size_t n) {
  std::string digits = s.substr(at, n);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
  return strtoull(digits.c_str(), nullptr, 10);
}

std::vector<std::string> Lines(const std::string& block) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = block.find('\0', from)) != std::string::npos; from = at + 1)
    out.push_back(block.substr(from, at - from));
  EXPECT_EQ(from, block.size()) << "a line without its NUL";
  return out;
}

class ComoutTest : public PmTest {
 protected:
  // Two pages of the sample form, with a Bitmap object and a picture field (DataStyle 3)
  // when pictures is set; the document's bytes.
  // form_mode: KySetForm's mode (4 and 5 turn the calculation off).
  // ignore: the [IgnoreCommand] section.
  std::string StoreComoutJob(bool pictures, int form_mode = 1,
                             const std::string& ignore = "[IgnoreCommand]\n1=DBGM\n") {
    logo_ = home.Path("LOGO.BMP");
    stamp_ = home.Path("STAMP.BMP");
    home.WriteFile("LOGO.BMP", SmallBmp());
    home.WriteFile("STAMP.BMP", SmallBmp() + std::string(4, '\0'));
    form_text_ = paxtest::ReadAll(paxtest::SourcePath("testing/forms/field_placement.frm"));
    if (pictures) {
      form_text_ +=
          "Field 40 PICT 0 10 1 1 1 1 1400 0 1000 3000 400 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
          "\"1\" -1 0 3 0 0 1 80 \"\" 0\r\n";
      form_text_ += "Bitmap 2600 100 400 200 \"" + logo_ + "\" \"1\" 0 0\r\n";
    }
    home.WriteFile("comout.frm", form_text_);
    form_ = home.Path("comout.frm");
    Settings("FileFormat=COMOUT\n" + ignore,
             "[Debug]\nDebug=ON\nOutput=File\nLevel=1\nFileName=" + home.Path("debug.log") + "\n");
    original_ = home.Path("original.prn");
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetSpoolFileName(original_.c_str()), 0);
    for (int p = 1; p <= 2; ++p) {
      EXPECT_EQ(KySetForm(h, form_.c_str(), form_mode), 0);
      EXPECT_EQ(KysOut(h, "ALIGN0", ("PAGE" + std::to_string(p)).c_str()), 0);
      if (pictures) {
        EXPECT_EQ(KysOut(h, "PICT", stamp_.c_str()), 0);
      }
      // A field the form does not have: its selection and data are left out of the block.
      if (pictures) KysOut(h, "NOSUCH", "DROPPED");
      EXPECT_EQ(KyEndPage(h), 0);
    }
    EXPECT_EQ(KyQuit(h), 0);
    EXPECT_TRUE(Record(1, &rec_));
    return paxtest::ReadAll(rec_.file());
  }
  // Reprints the stored document; true when it spooled the original job's bytes.
  void ExpectReprintedAsStored() {
    std::string again = home.Path("again.prn");
    DocInfo info;
    info.I32(24, 2);
    ASSERT_EQ(Reprint(rec_.file(), again, 1, 2, info), 0)
        << paxtest::ReadAll(home.Path("debug.log"));
    std::string a = paxtest::ReadAll(original_);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, paxtest::ReadAll(again));
  }
  std::string logo_, stamp_, form_text_, original_;
  Rec rec_;
};

TEST_F(ComoutTest, DocumentReadBackAtItsOffsets) {
  const std::string doc = StoreComoutJob(true);
  ASSERT_GT(doc.size(), 8u + 24u);
  EXPECT_EQ(doc.substr(0, 8), std::string("#COMOUT\0", 8));

  // Trailer: page count and the page index's offset, ten digits and CR LF each.
  const std::string trailer = doc.substr(doc.size() - 24);
  EXPECT_EQ(trailer.substr(10, 2), "\r\n");
  EXPECT_EQ(trailer.substr(22, 2), "\r\n");
  ASSERT_EQ(Num(trailer, 0, 10), 2u);
  const size_t index = Num(trailer, 12, 10);
  ASSERT_LT(index + 2 * 58, doc.size());

  struct Page {
    uint64_t cmd, cmd_size, form_read, form, form_size, pics;
  } pages[2];
  for (int p = 0; p < 2; ++p) {
    const std::string e = doc.substr(index + 58 * static_cast<size_t>(p), 58);
    pages[p] = {Num(e, 0, 10),  Num(e, 11, 10), Num(e, 22, 1),
                Num(e, 24, 10), Num(e, 35, 10), Num(e, 46, 10)};
    EXPECT_EQ(e.substr(56, 2), "\r\n");
    ASSERT_LE(pages[p].cmd + pages[p].cmd_size, doc.size());
    std::vector<std::string> lines = Lines(doc.substr(pages[p].cmd, pages[p].cmd_size));
    std::string joined;
    for (const std::string& l : lines) joined += l + "|";
    EXPECT_NE(joined.find("PAGE" + std::to_string(p + 1) + "|"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("/{DBGM"), std::string::npos) << "an ignored command was recorded";
    EXPECT_EQ(joined.find("NOSUCH"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("DROPPED"), std::string::npos) << joined;
    EXPECT_EQ(pages[p].form_read, 1u);
  }
  // One copy of the form serves both pages: the file's bytes (without a final 0x1A).
  EXPECT_EQ(pages[0].form, pages[1].form);
  EXPECT_EQ(pages[0].form_size, pages[1].form_size);
  EXPECT_EQ(doc.substr(pages[0].form, pages[0].form_size), form_text_);

  // Picture index of each page: the Bitmap object's file stored once, the field's every time.
  uint64_t logo_at[2] = {}, stamp_at[2] = {};
  for (int p = 0; p < 2; ++p) {
    ASSERT_NE(pages[p].pics, 0u);
    ASSERT_EQ(doc.substr(pages[p].pics, 13), "00001,00001\r\n");
    const std::string obj = doc.substr(pages[p].pics + 13, 29);
    logo_at[p] = Num(obj, 0, 10);
    EXPECT_EQ(doc.substr(logo_at[p], Num(obj, 11, 10)), SmallBmp());
    const std::string fld = doc.substr(pages[p].pics + 42, 35);
    stamp_at[p] = Num(fld, 0, 10);
    EXPECT_EQ(doc.substr(stamp_at[p], Num(fld, 11, 10)), SmallBmp() + std::string(4, '\0'));
    EXPECT_EQ(fld.substr(28, 7), "00000\r\n");  // first repetition
  }
  EXPECT_EQ(logo_at[0], logo_at[1]);
  EXPECT_NE(stamp_at[0], stamp_at[1]);
  // No left-over lines; page flags (spool method 2: "1" a page) before the trailer.
  EXPECT_EQ(doc.substr(index + 2 * 58, 23), "0000000000,0000000000\r\n");
  EXPECT_EQ(doc.substr(doc.size() - 24 - 4, 4), "11\r\n");
}

// Without the calculation the page's lines are stored as they came, except a field selection
// the form does not know and its data.
TEST_F(ComoutTest, LinesAsSentWithoutTheCalculation) {
  const std::string doc = StoreComoutJob(true, 5);
  ASSERT_GT(doc.size(), 24u);
  const size_t index = Num(doc.substr(doc.size() - 24), 12, 10);
  const std::string e = doc.substr(index, 58);
  std::string joined;
  for (const std::string& l : Lines(doc.substr(Num(e, 0, 10), Num(e, 11, 10)))) joined += l + "|";
  EXPECT_NE(joined.find("/{CALC 0}/"), std::string::npos) << joined;
  EXPECT_NE(joined.find("PAGE1|"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("NOSUCH"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("DROPPED"), std::string::npos) << joined;
}

// The [IgnoreCommand] list ends at the first key without a value, as a missing one ends it.
TEST_F(ComoutTest, IgnoreListEndsAtAnEmptyKey) {
  const std::string doc =
      StoreComoutJob(false, 1, "[IgnoreCommand]\n1=DBGM\n2=\n3=CALC\n");
  ASSERT_GT(doc.size(), 24u);
  const size_t index = Num(doc.substr(doc.size() - 24), 12, 10);
  const std::string e = doc.substr(index, 58);
  std::string joined;
  for (const std::string& l : Lines(doc.substr(Num(e, 0, 10), Num(e, 11, 10)))) joined += l + "|";
  EXPECT_EQ(joined.find("/{DBGM"), std::string::npos) << joined;
  EXPECT_NE(joined.find("/{CALC 1}/"), std::string::npos) << joined;
}

// A form file gone by the time its copy is stored fails the page with -30, and the message
// names the file.
TEST_F(ComoutTest, FormThatCannotBeCopiedFailsThePageNamingTheFile) {
  home.WriteFile("gone.frm", paxtest::ReadAll(paxtest::SourcePath("testing/forms/field_placement.frm")));
  const std::string form = home.Path("gone.frm");
  Settings("FileFormat=COMOUT\n", "[Debug]\nDebug=ON\nOutput=File\nLevel=1\nFileName=" +
                                      home.Path("debug.log") + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("gone.prn").c_str()), 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
  ASSERT_EQ(unlink(form.c_str()), 0);
  EXPECT_EQ(KyEndPage(h), -30);
  KyQuit(h);
  const std::string log = paxtest::ReadAll(home.Path("debug.log"));
  EXPECT_NE(log.find("File=[" + form + "]"), std::string::npos) << log;
}

// Spool method 1: one "0" a page in the flags line before the trailer.
TEST_F(ComoutTest, PageFlagsOfSpoolMethodOne) {
  home.WriteFile("m1.frm", paxtest::ReadAll(paxtest::SourcePath("testing/forms/field_placement.frm")));
  Settings("FileFormat=COMOUT\n");
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PrintManage]\nSpoolMethod=1\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("m1.prn").c_str()), 0);
  for (int p = 1; p <= 3; ++p) {
    ASSERT_EQ(KySetForm(h, home.Path("m1.frm").c_str(), 1), 0);
    EXPECT_EQ(KysOut(h, "ALIGN0", ("PAGE" + std::to_string(p)).c_str()), 0);
    EXPECT_EQ(KyEndPage(h), 0);
  }
  EXPECT_EQ(KyQuit(h), 0);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  const std::string doc = paxtest::ReadAll(rec.file());
  ASSERT_GT(doc.size(), 29u);
  EXPECT_EQ(doc.substr(0, 8), std::string("#COMOUT\0", 8));
  EXPECT_EQ(doc.substr(doc.size() - 24, 12), "0000000003\r\n");
  EXPECT_EQ(doc.substr(doc.size() - 24 - 5, 5), "000\r\n");
}

// Until the job ends the document begins with a blank: a reader tells an unfinished one.
TEST_F(ComoutTest, UnfinishedDocumentBeginsWithABlank) {
  Settings("FileFormat=COMOUT\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("open.prn").c_str()), 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  EXPECT_EQ(paxtest::ReadAll(rec.file()).substr(0, 8), std::string(" COMOUT\0", 8));
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(paxtest::ReadAll(rec.file()).substr(0, 8), std::string("#COMOUT\0", 8));
}

TEST_F(ComoutTest, ReprintedDocumentSpoolsTheOriginalBytes) {
  ASSERT_FALSE(StoreComoutJob(false).empty());
  ExpectReprintedAsStored();
}

// The picture index head is "%05d,%05d" and CR LF (13 bytes), as the reprint reads it.
TEST_F(ComoutTest, ReprintedDocumentWithPicturesSpoolsTheOriginalBytes) {
  ASSERT_FALSE(StoreComoutJob(true).empty());
  ExpectReprintedAsStored();
}

}  // namespace
}  // namespace apitest

// Stored documents printed again keep the texts the first print computed. A sheet of 2 x 2
// repeated copies whose labels carry a running total over a run of continued pages and a label
// number, stored through the print manager's stand-in and printed again: the reprint prints
// the texts and totals the first print computed, the whole document byte for byte and its
// second sheet alone as it was (a reprint that ran the formulas again would total the second
// sheet without the first sheet's prices and number its labels afresh). A page-number field a
// Comout reprint edits again is numbered once a page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "pm_fixture.h"
#include "testing/tools.h"

namespace apitest {
namespace {

// The template (100,100)-(990,990) repeats at a pitch of 1000 over (100,100)-(2100,2100).
// total's SUM runs over the pages of the run and shows on its last page only; no counts the
// labels with PAGE().
const char* const kSheetForm =
    "Page 2 0 0 0 0 0 1 1 \"Labels\"\r\n"
    "RensyaInf 0 1000 1000 100 100 990 990 100 100 2100 2100 0 -1\r\n"
    "Field 1 item 0 10 1 1 1 1 600 0 150 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
    "0 0 1 1 1 80\r\n"
    "Field 2 price 0 6 1 1 1 1 900 0 650 200 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" \"\" \"1\" -1 "
    "0 1 1 1 1 80\r\n"
    "Field 3 total 0 8 1 1 1 1 900 0 650 600 105 0 0 0 0 0 0 0 0 0 0 1 "
    "\"FORMAT(total, \"\"ZZZ9\"\")\" \"SUM(price)\" \"\" \"1\" -1 0 1\r\n"
    "Field 4 no 0 8 1 1 1 1 900 0 150 800 105 0 0 0 0 0 0 0 0 0 0 1 \"PAGE()\" \"\" \"\" \"1\" "
    "-1 0 0\r\n";

// The lines the test back-end wrote for page `page` of a spool file, without its page line.
std::string Sheet(const std::string& spool, int page) {
  const std::string head = "P " + std::to_string(page) + " ";
  size_t at = spool.compare(0, head.size(), head) == 0 ? 0 : spool.find('\n' + head);
  if (at == std::string::npos) return "";
  size_t from = spool.find('\n', at + 1);
  size_t end = from == std::string::npos ? from : spool.find("\nE\n", from);
  return end == std::string::npos ? "" : spool.substr(from + 1, end - from);
}

class PmLabelSheetReprint : public PmTest {
 protected:
  // Twelve rows, two a page of the run: six labels, four on the first sheet and two on the
  // second, which the job end prints with the rest of its positions empty.
  void StoreLabels(const std::string& out) {
    home.WriteFile("labels.frm", kSheetForm);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetSpoolFileName(out.c_str()), 0);
    ASSERT_EQ(KySetForm(h, home.Path("labels.frm").c_str(), 1), 0);
    ASSERT_EQ(KyComout(h, "/{POVF 1}/"), 0);
    for (int n = 1; n <= 12; ++n) {
      ASSERT_EQ(KysOutn(h, "item", n, ("ITEM" + std::to_string(n)).c_str()), 0);
      ASSERT_EQ(KyiOutn(h, "price", n, 10 * n), 0);
    }
    ASSERT_EQ(KyEndPage(h), 0);
    ASSERT_EQ(KyQuit(h), 0);
  }
};

TEST_F(PmLabelSheetReprint, ReprintShowsTheFirstPrintsTotals) {
  const struct {
    const char* name;
    const char* pm_extra;
  } forms[] = {{"page images", ""}, {"Comout", "FileFormat=COMOUT\n"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    std::filesystem::remove_all(pm_dir_);
    Settings(form.pm_extra);
    const std::string original = home.Path("original.prn"), again = home.Path("again.prn"),
                      second = home.Path("second.prn");
    ASSERT_NO_FATAL_FAILURE(StoreLabels(original));
    Rec rec;
    ASSERT_TRUE(Record(1, &rec));
    ASSERT_EQ(rec.U16(6), 2);
    const std::string first = paxtest::ReadAll(original);
    // The first print: labels 1 to 4, then 5 and 6 with the run's total of 10 + ... + 120.
    const std::string sheet1 = Sheet(first, 1), sheet2 = Sheet(first, 2);
    EXPECT_NE(sheet1.find(" ITEM8\n"), std::string::npos) << first;
    EXPECT_NE(sheet1.find("        4\n"), std::string::npos) << first;
    EXPECT_NE(sheet2.find(" ITEM12\n"), std::string::npos) << first;
    EXPECT_NE(sheet2.find("        6\n"), std::string::npos) << first;
    EXPECT_NE(sheet2.find("      780\n"), std::string::npos) << first;

    DocInfo all;
    all.I32(24, 2);
    ASSERT_EQ(Reprint(rec.file(), again, 1, 2, all), 0);
    EXPECT_EQ(paxtest::ReadAll(again), first);

    DocInfo last;
    last.I32(24, 2);
    ASSERT_EQ(Reprint(rec.file(), second, 2, 2, last), 0);
    EXPECT_EQ(Sheet(paxtest::ReadAll(second), 1), sheet2);
  }
}

// A page-number field ("$ページ番号", whose edit formula a reprint still runs) numbered by
// PAGE(): a Comout reprint, which replays the document as a layout check with the texts
// already computed, numbers each page once, as the first print did.
TEST_F(PmTest, ComoutReprintNumbersEachPageOnce) {
  const std::string form =
      "Page 2 0 0 0 0 0 1 1 \"Numbers\"\r\n"
      "Field 1 item 0 10 1 1 1 1 600 0 150 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
      "0 0\r\n"
      "Field 2 $\x83\x79\x81\x5b\x83\x57\x94\xd4\x8d\x86 0 8 1 1 1 1 900 0 150 800 105 0 0 0 0 0 0 0 0 0 "
      "0 1 \"PAGE()\" \"\" \"\" \"1\" -1 0 0\r\n";
  Settings("FileFormat=COMOUT\n");
  home.WriteFile("numbers.frm", form);
  const std::string original = home.Path("original.prn"), again = home.Path("again.prn");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(original.c_str()), 0);
  ASSERT_EQ(KySetForm(h, home.Path("numbers.frm").c_str(), 1), 0);
  for (int n = 1; n <= 4; ++n) {
    ASSERT_EQ(KysOut(h, "item", ("ITEM" + std::to_string(n)).c_str()), 0);
    ASSERT_EQ(KyEndPage(h), 0);
  }
  ASSERT_EQ(KyQuit(h), 0);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  const std::string first = paxtest::ReadAll(original);
  for (int page = 1; page <= 4; ++page)
    EXPECT_NE(Sheet(first, page).find("        " + std::to_string(page) + "\n"), std::string::npos)
        << first;
  DocInfo all;
  all.I32(24, 4);
  ASSERT_EQ(Reprint(rec.file(), again, 1, 4, all), 0);
  EXPECT_EQ(paxtest::ReadAll(again), first);
}

// A page the print manager marks for its re-print pictures (the stand-in marks the pages its
// print flags call printed already) gets [RePrintField] BmpField1 .. BmpFieldCnt in the fields
// "OW再印刷BMP1", "OW再印刷BMP2", ...; an unmarked page prints them as first printed (empty),
// and a field past BmpFieldCnt stays empty. Page images read the keys once per process, so
// the case runs in a process of its own.
TEST_F(PmTest, MarkedPagesPrintTheirReprintPictures) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string form =
      "Page 2 0 0 0 0 0 1 1 \"Reprint\"\r\n"
      "Field 1 item 0 10 1 1 1 1 600 0 150 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
      "0 0\r\n"
      "Field 2 OW\x8D\xC4\x88\xF3\x8D\xFC" "BMP1 0 12 1 1 1 1 900 0 150 400 105 0 0 0 0 0 0 0 0 "
      "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0\r\n"
      "Field 3 ow\x8D\xC4\x88\xF3\x8D\xFC" "bmp2 0 12 1 1 1 1 900 0 150 600 105 0 0 0 0 0 0 0 0 "
      "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0\r\n"
      "Field 4 OW\x8D\xC4\x88\xF3\x8D\xFC" "BMP3 0 12 1 1 1 1 900 0 150 800 105 0 0 0 0 0 0 0 0 "
      "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0\r\n";
  home.WriteFile("reprint.frm", form);
  const std::string fields = "[RePrintField]\nBmpFieldCnt=2\nBmpField1=SEAL1.BMP\n"
                             "BmpField2=SEAL2.BMP\nBmpField3=SEAL3.BMP\n";
  auto run = [&](bool comout) -> std::string {
    Settings((comout ? "FileFormat=COMOUT\n" : "") + fields);
    const std::string original = home.Path("original.prn"), again = home.Path("again.prn");
    int h = KyInit();
    if (h <= 0 || KySetSpoolFileName(original.c_str()) != 0) return "no job";
    if (KySetForm(h, home.Path("reprint.frm").c_str(), 1) != 0) return "no form";
    for (int n = 1; n <= 2; ++n) {
      KysOut(h, "item", ("ITEM" + std::to_string(n)).c_str());
      KyEndPage(h);
    }
    KyQuit(h);
    Rec rec;
    if (!Record(1, &rec)) return "no record";
    // Page 2 printed already, page 1 not: only page 2 is marked.
    std::string doc = paxtest::ReadAll(rec.file());
    if (comout) {
      if (doc.size() < 30) return "short";
      doc.replace(doc.size() - 2 - 26, 2, "01");
    } else {
      if (doc.size() < 16) return "short";
      uint32_t pages = 0, index = 0;
      memcpy(&pages, doc.data() + 8, 4);
      memcpy(&index, doc.data() + 12, 4);
      if (pages != 2 || index + 12ull * pages >= doc.size()) return "no index";
      doc[index + 12 * pages] = 0x40;
    }
    FILE* f = fopen(rec.file().c_str(), "wb");
    if (!f) return "not written";
    fwrite(doc.data(), 1, doc.size(), f);
    fclose(f);
    DocInfo info;
    info.I32(24, 2);
    if (Reprint(rec.file(), again, 1, 2, info) != 0) return "reprint failed";
    const std::string out = paxtest::ReadAll(again), page1 = Sheet(out, 1), page2 = Sheet(out, 2);
    if (page1.find("ITEM1") == std::string::npos || page2.find("ITEM2") == std::string::npos)
      return "pages missing:\n" + out;
    if (page1.find("SEAL") != std::string::npos) return "page 1 marked:\n" + out;
    if (page2.find("SEAL1.BMP") == std::string::npos || page2.find("SEAL2.BMP") == std::string::npos)
      return "page 2 without its pictures:\n" + out;
    if (page2.find("SEAL3") != std::string::npos) return "past BmpFieldCnt:\n" + out;
    return "";
  };
  for (bool comout : {false, true}) {
    SCOPED_TRACE(comout ? "Comout" : "page images");
    EXPECT_EXIT(
        {
          std::string why = run(comout);
          fprintf(stderr, "%s", why.c_str());
          exit(why.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
  }
}

}  // namespace
}  // namespace apitest

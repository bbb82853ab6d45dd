// A label job of the dot build (the test back-end, and the KM708A's own back-end) stored
// through the print manager's stand-in and printed again through PM_SetDataPtrs and
// PM_PutOnePage: the reprint sends the printer what the first print sent, a stored tray the
// printer lacks prints from tray 0 with its log line, and a page whose tables cannot be had
// prints nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdl/page.h"
#include "pm_fixture.h"
#include "testing/form_lines.h"
#include "testing/tools.h"

namespace apitest {
namespace {

// Fields, one repeated, beside a text, a line and a box: the form's parts become fields of
// the page, so every label grows the field tables.
// mask: a Mask record round the NAME field (KM708A: a field inside a Mask is not printed).
std::string LabelForm(bool mask = false) {
  namespace f = paxtest::form;
  f::FieldSpec name{"NAME", 100, 100, 900};
  f::FieldSpec code{"CODE", 100, 300, 900};
  code.rpcnt = 2;
  code.repeatdir = 1;
  code.pitch = 60;
  f::BoxSpec box;
  box.x2 = 1000;
  box.y2 = 700;
  box.width = 2;
  std::vector<std::string> lines = {"Page 2 0 0 0 0 0 1 1 \"Label\"",
                                    f::FieldItem(1, name),
                                    f::FieldItem(2, code),
                                    f::TextItem("FROM", 400, 40, 1200),
                                    f::LineItem(0, 2, 10, 500, 900, 500),
                                    f::BoxItem(box)};
  if (mask) lines.push_back("Mask 0 90 80 1000 200 \"1\"");
  return f::FormText(lines);
}

class PmDotReprint : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    setenv("PAXMERE_TESTOUT_BUILD", "dot", 1);
    log_ = home.Path("debug.log");
    Settings("");
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=KM708A\nOutput=Printer\nPrinter=LabelPrn\n"
                  "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n[Debug]\nDebug=ON\n"
                  "Level=1\nOutput=File\nFileName=" +
                      log_ + "\n");
    home.WriteFile("LABEL.FRM", LabelForm());
  }
  void TearDown() override {
    unsetenv("PAXMERE_TESTOUT_BUILD");
    unsetenv("PAXMERE_TESTOUT_FAIL_PM_TABLES");
    PmTest::TearDown();
  }
  // The label printer's raw port: a file.
  void Port(const std::string& out) {
    home.WriteIni("WIN.INI", "[Devices]\nLabelPrn=RAW,FILE:" + out + "\n");
  }
  void StoreLabels(const std::string& out, int labels) {
    Port(out);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("LABEL.FRM").c_str(), 1), 0);
    for (int p = 1; p <= labels; ++p) {
      ASSERT_EQ(KysOut(h, "NAME", ("LABEL" + std::to_string(p)).c_str()), 0);
      ASSERT_EQ(KysOutn(h, "CODE", 1, ("C" + std::to_string(p)).c_str()), 0);
      ASSERT_EQ(KysOutn(h, "CODE", 3, ("R" + std::to_string(p)).c_str()), 0);
      ASSERT_EQ(KyEndPage(h), 0);
    }
    ASSERT_EQ(KyQuit(h), 0);
  }
  // The stored document printed again to the label printer, whose port is now the file
  // `out`; KyPrintStart4PM's answer.
  int Reprint(const std::string& doc, const std::string& out, int start, int end, DocInfo& info) {
    Port(out);
    int h = KyInit();
    EXPECT_GT(h, 0);
    std::vector<char> d(doc.begin(), doc.end());
    d.push_back(0);
    std::vector<char> kind(kind_.begin(), kind_.end());
    kind.push_back(0);
    char printer[] = "LabelPrn", name[] = "reprint";
    int r =
        KyPrintStart4PM(h, d.data(), start, end, kind.data(), printer, nullptr, name, -1, info.b);
    EXPECT_EQ(KyQuit(h), 0);
    return r;
  }
  // `labels` labels stored as one document, then printed again with `info` (its page count
  // set here): KyPrintStart4PM's answer, the reprint's bytes in *again.
  int StoreAndReprint(int labels, DocInfo& info, std::string* again) {
    StoreLabels(home.Path("original.prn"), labels);
    Rec rec;
    EXPECT_EQ(DocumentCount(), 1);
    if (!Record(1, &rec)) return -999;
    info.I32(24, labels);
    const std::string out = home.Path("again.prn");
    const int r = Reprint(rec.file(), out, 1, labels, info);
    *again = paxtest::ReadAll(out);
    return r;
  }
  // The same labels printed without the print manager: the printer's bytes of a first print.
  std::string FirstPrint(int labels) {
    const std::string out = home.Path("first.prn");
    home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=No\n");
    StoreLabels(out, labels);
    Settings("");
    return paxtest::ReadAll(out);
  }
  // Three labels through km708aout itself (the real library, not testout), stored and
  // reprinted: the reprint's bytes, the first print's in *first.
  std::string Km708aReprint(bool mask, std::string* first) {
    std::filesystem::remove(modules_ + "/libkm708aout.so");
    if (mask) home.WriteFile("LABEL.FRM", LabelForm(true));
    DocInfo info;
    std::string again;
    EXPECT_EQ(StoreAndReprint(3, info, &again), 0) << paxtest::ReadAll(log_);
    *first = FirstPrint(3);
    return again;
  }
  std::string log_;
  std::string kind_ = "KM708A";
};

// The KM708A's own back-end: the printer's bytes of the reprint are the first print's.
TEST_F(PmDotReprint, Km708aReprintSendsTheFirstPrintsBytes) {
  std::string first;
  const std::string again = Km708aReprint(false, &first);
  ASSERT_NE(first.find("LABEL3"), std::string::npos) << first;
  ASSERT_NE(first.find("R3"), std::string::npos) << first;
  EXPECT_EQ(again, first);
}

TEST_F(PmDotReprint, ReprintSendsTheFirstPrintsBytes) {
  DocInfo info;
  std::string again;
  ASSERT_EQ(StoreAndReprint(3, info, &again), 0) << paxtest::ReadAll(log_);
  const std::string first = FirstPrint(3);
  // Three labels, each with its form's parts printed as fields.
  ASSERT_NE(first.find("LABEL3"), std::string::npos) << first;
  ASSERT_NE(first.find("FROM"), std::string::npos) << first;
  ASSERT_NE(first.find(" R3\n"), std::string::npos) << first;
  EXPECT_EQ(again, first);
}

// Fault pinned: the layer turned the form's Mask records into dots in place once per read,
// so the pages stored after the first carried them in dots, and a reprint masked another
// area than the first print. The KM708A's own back-end: testout's writer masks nothing.
TEST_F(PmDotReprint, Km708aMaskedLabelsReprintAsFirstPrinted) {
  std::string first;
  const std::string again = Km708aReprint(true, &first);
  ASSERT_EQ(first.find("LABEL"), std::string::npos) << first;
  ASSERT_NE(first.find("R3"), std::string::npos) << first;
  EXPECT_EQ(again, first);
}

// Fault pinned: every stored page is printed again as its form's first page, whose count
// sends no form feed before it; with the PC-PR201's cut-sheet feeder the sheet the page
// before left in was never ejected, and two stored pages came out on one sheet.
TEST_F(PmDotReprint, Pr201CutSheetReprintOfTwoPagesIsTwoSheets) {
  std::filesystem::remove(modules_ + "/libpr201out.so");
  kind_ = "PR201";
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=PR201\nOutput=Printer\nPrinter=LabelPrn\n"
                "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n"
                "[DotPrinter]\nCutSheetFeeder=1\n");
  DocInfo info;
  std::string again;
  ASSERT_EQ(StoreAndReprint(2, info, &again), 0) << paxtest::ReadAll(log_);
  const std::string first = FirstPrint(2);
  const pdl::Decoded a = pdl::DecodePr201(again), f = pdl::DecodePr201(first);
  ASSERT_TRUE(a.ok()) << a.error << " at " << a.offset;
  ASSERT_TRUE(f.ok()) << f.error << " at " << f.offset;
  ASSERT_EQ(f.pages.size(), 2u);
  ASSERT_EQ(a.pages.size(), 2u);
  for (size_t p = 0; p < 2; ++p) {
    std::string kept, printed;
    for (const pdl::Cell& cell : f.pages[p].cells) kept += cell.code;
    for (const pdl::Cell& cell : a.pages[p].cells) printed += cell.code;
    EXPECT_FALSE(kept.empty()) << "sheet " << p + 1;
    EXPECT_EQ(printed, kept) << "sheet " << p + 1;
  }
}

TEST_F(PmDotReprint, StoredTrayOutsideTheRangePrintsFromTrayZero) {
  DocInfo info;
  info.b[9] = 7;  // nTray
  std::string again;
  ASSERT_EQ(StoreAndReprint(1, info, &again), 0);
  EXPECT_EQ(again, FirstPrint(1));
  // "この機種では、ﾄﾚｲ=[7]をｻﾎﾟｰﾄしてません。"
  const std::string line =
      "\x82\xB1\x82\xCC\x8B@\x8E\xED\x82\xC5\x82\xCD\x81"
      "A\xC4\xDA\xB2=[7]\x82\xF0\xBB\xCE\xDF\xB0\xC4\x82\xB5\x82\xC4\x82\xDC\x82\xB9\x82\xF1\x81"
      "B";
  EXPECT_NE(paxtest::ReadAll(log_).find(line), std::string::npos) << paxtest::ReadAll(log_);
}

TEST_F(PmDotReprint, PageWhoseTablesCannotBeHadPrintsNothing) {
  setenv("PAXMERE_TESTOUT_FAIL_PM_TABLES", "1", 1);
  DocInfo info;
  std::string again;
  ClearTrace();
  EXPECT_NE(StoreAndReprint(2, info, &again), 0);
  EXPECT_EQ(again.find("LABEL"), std::string::npos) << again;
  // The stored job only stores its labels; the reprint prints none.
  for (const auto& l : FullTrace()) EXPECT_NE(l.entry, "Page_Out") << l.arg;
}

}  // namespace
}  // namespace apitest

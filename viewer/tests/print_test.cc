// Printing from the viewer: the print dialog's page-list syntax, the paper step (paper,
// nearest paper, free size, reduction, tray, duplex) as tables, and print runs to a queue of
// a private cupsd whose device is a socket of this test: what arrives is read by pdfinfo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emf_reader.h"
#include "fixtures.h"
#include "platform/sjis.h"
#include "print_pages.h"
#include "testing/cupsd.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

struct ListCase {
  const char* list;
  int pages;
  bool valid;
  const char* flags;  // one digit a page when valid
};
const ListCase kLists[] = {
    {"1,3,6", 6, true, "101001"},
    {"4-8", 8, true, "00011111"},
    {" 2 - 3 ", 4, true, "0110"},
    {"1-3,2-4", 4, true, "1111"},  // overlaps are harmless
    {"", 3, true, "000"},          // an empty list prints nothing
    {"2,", 3, true, "010"},        // an empty last item
    {"3-1", 4, false, ""},         // the end below the start
    {"0", 4, false, ""},
    {"1,a", 4, false, ""},                   // a letter
    {"7", 6, false, ""},                     // above the page count
    {"1,,2", 4, false, ""},                  // an empty item inside
    {"99999999999999999999", 4, false, ""},  // no overflow into a small number
};

TEST(ViewerPageList, SyntaxAndFlags) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(emfv::PageListValid(c.list, c.pages), c.valid);
    if (!c.valid) continue;
    std::string got;
    for (int f : emfv::PageFlags(c.list, false, c.pages)) got += f ? '1' : '0';
    EXPECT_EQ(got, c.flags);
  }
  EXPECT_EQ(emfv::PageFlags("", true, 3), (std::vector<int>{1, 1, 1}));
}

EmfPageInfo Page(int paper, int landscape, int free_width = 0, int lines = 0, int reduction = 0,
                 int tray = 0, int duplex = 0) {
  EmfPageInfo p{};
  p.Resolution = 400;
  p.Paper = paper;
  p.Landscape = landscape;
  p.FreeWidth = free_width;
  p.LengthLines = lines;
  p.Reduction = reduction;
  p.Tray = tray;
  p.Duplex = duplex;
  return p;
}

const emfv::PrinterPapers kOffice = {
    {{plat::kPaperA4, 2100, 2970}, {plat::kPaperA3, 2970, 4200}, {plat::kPaperB5, 1820, 2570}},
    false,
    {1, 2}};
const emfv::PrinterPapers kUserSize = {{{plat::kPaperA4, 2100, 2970}}, true, {}};
const emfv::PrinterPapers kA4B4 = {
    {{plat::kPaperA4, 2100, 2970}, {plat::kPaperB4, 2570, 3640}}, false, {}};
const emfv::PrinterPapers kSaysNothing = {};

struct PaperCase {
  const char* name;
  EmfPageInfo page;
  const emfv::PrinterPapers* printer;
  int paper, width, length;  // the job's paper (user size: its size)
  int box_w, box_h, scale, bin, duplex;
  const char* log;  // the start of the paper step's line, or ""
};
const PaperCase kPaperCases[] = {
    {"A4 portrait", Page(2, 0), &kOffice, 9, 0, 0, 2100, 2970, 100, 0, 1, ""},
    {"A3 landscape", Page(3, 1), &kOffice, 8, 0, 0, 4200, 2970, 100, 0, 1, ""},
    // 66 lines of 1/6 inch: trunc(66 x 42.333...) = 2794 (0.1 mm).
    {"free size on user paper", Page(7, 0, 2500, 66), &kUserSize, 256, 2500, 2794, 2500, 2794, 100,
     0, 1, ""},
    {"free size without width on user paper: 254 mm", Page(7, 0, 0, 66), &kUserSize, 256, 2540,
     2794, 2540, 2794, 100, 0, 1, ""},
    // Wanted 2500 x 2794: A4 is 400 + 176 = 576 off, B4 70 + 846 = 916.
    {"free size, nearest paper", Page(7, 0, 2500, 66), &kA4B4, 9, 0, 0, 2100, 2970, 100, 0, 1,
     "\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xBB\xB2\xBD\xDE Idx=[0], X,Y=[2100,2970](X0.1mm), "
     "Size=[9], \x92T\x82\xB5\x82\xBD\xBB\xB2\xBD\xDE=[2500,2794]"},
    // Width 0 is matched as 381 mm: A4 is 1710 + 176 off, B4 1240 + 846.
    {"free size without width, nearest paper", Page(7, 0, 0, 66), &kA4B4, 9, 0, 0, 2100, 2970, 100,
     0, 1,
     "\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xBB\xB2\xBD\xDE Idx=[0], X,Y=[2100,2970](X0.1mm), "
     "Size=[9], \x92T\x82\xB5\x82\xBD\xBB\xB2\xBD\xDE=[3810,2794]"},
    {"postcard on a printer without it", Page(0, 0), &kOffice, 13, 0, 0, 1820, 2570, 100, 0, 1,
     "\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD"},
    {"B4 reduced to A4 at 70%", Page(5, 0, 0, 0, 2), &kOffice, 9, 0, 0, 2100, 2970, 70, 0, 1, ""},
    {"tray 3 is the lower bin", Page(2, 0, 0, 0, 0, 3), &kOffice, 9, 0, 0, 2100, 2970, 100, 2, 1,
     ""},
    {"tray 4 is not in the printer's bins", Page(2, 0, 0, 0, 0, 4), &kOffice, 9, 0, 0, 2100, 2970,
     100, 0, 1, ""},
    {"duplex 1 portrait: short edge", Page(2, 0, 0, 0, 0, 0, 1), &kOffice, 9, 0, 0, 2100, 2970, 100,
     0, 3, ""},
    {"duplex 1 landscape: long edge", Page(2, 1, 0, 0, 0, 0, 1), &kOffice, 9, 0, 0, 2970, 2100, 100,
     0, 2, ""},
    {"duplex 3 portrait: long edge", Page(2, 0, 0, 0, 0, 0, 3), &kOffice, 9, 0, 0, 2100, 2970, 100,
     0, 2, ""},
    {"printer names no paper: the page's own", Page(4, 0), &kSaysNothing, 13, 0, 0, 1820, 2570, 100,
     0, 1, ""},
};

TEST(ViewerPaperStep, PaperOrientationReductionTrayDuplex) {
  for (const PaperCase& c : kPaperCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    emfv::PageSettings s = emfv::SettingsForPage(c.page, *c.printer, &log);
    EXPECT_EQ(s.setup.paper, c.paper);
    if (c.paper == plat::kPaperUser) {
      EXPECT_EQ(s.setup.width_01mm, c.width);
      EXPECT_EQ(s.setup.length_01mm, c.length);
    }
    EXPECT_EQ(s.box_w_01mm, c.box_w);
    EXPECT_EQ(s.box_h_01mm, c.box_h);
    EXPECT_EQ(s.scale, c.scale);
    EXPECT_EQ(s.setup.bin, c.bin);
    EXPECT_EQ(s.setup.duplex, c.duplex);
    EXPECT_EQ(log.compare(0, strlen(c.log), c.log), 0) << plat::SjisToUtf8(log);
    if (!*c.log) {
      EXPECT_EQ(log, "");
    }
  }
}

class ViewerPrint : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("pdfinfo");
    PAXTEST_REQUIRE_TOOL("python3");
    if (!paxtest::HaveTool("cupsd") || geteuid() != 0) {
      if (getenv("CI")) FAIL() << "cupsd (as root) is needed";
      GTEST_SKIP() << "cupsd needs root to drop to the lp user";
    }
    std::string err;
    ASSERT_FALSE(emfvtest::Fixtures(&err).empty()) << err;
    cups_ = std::make_unique<paxtest::PrivateCupsd>(home);
    ASSERT_TRUE(cups_->running());
    ASSERT_TRUE(cups_->AddQueue("office", device_.Url(), &err)) << err;
    reader_.SetTempDirectory(home.dir());
  }
  paxtest::Listener device_;
  std::unique_ptr<paxtest::PrivateCupsd> cups_;
  emfv::EmfFileReader reader_;
};

// Pages 1 and 3 (A4 portrait and A4 landscape) are one job of two pages; all three pages are
// three jobs, since the B5 page between needs other paper. A printer that cannot be opened is
// named whole in the job text, however long its name.
TEST_F(ViewerPrint, PagesAsJobsSplitAtPaperChanges) {
  ASSERT_EQ(reader_.Open(emfvtest::Fixture("print3.bin")), 3);
  std::string job_text;
  EXPECT_EQ(emfv::EmfPrintPages("office", 3, reader_, {1, 0, 1}, &job_text), 1);
  EXPECT_EQ(emfv::EmfPrintPages("office", 3, reader_, {1, 1, 1}, &job_text), 3);
  EXPECT_EQ(job_text, "");
  std::vector<std::string> docs = device_.Docs(4);
  ASSERT_EQ(docs.size(), 4u);
  std::vector<std::vector<std::string>> sizes;
  for (size_t i = 0; i < docs.size(); ++i) {
    std::string pdf = home.Path("job" + std::to_string(i) + ".pdf");
    home.WriteFile("job" + std::to_string(i) + ".pdf", docs[i]);
    sizes.push_back(emfvtest::PdfPageSizes(pdf));
  }
  // The jobs may arrive in any order: compare as a set of documents.
  std::vector<std::vector<std::string>> want = {
      {"595x842", "842x595"}, {"595x842"}, {"516x729"}, {"842x595"}};
  std::sort(sizes.begin(), sizes.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sizes, want);

  std::string long_name(3000, 'P');
  EXPECT_EQ(emfv::EmfPrintPages(long_name, 3, reader_, {1, 1, 1}, &job_text), 0);
  EXPECT_EQ(job_text.compare(0, 13, "[OpenPrinter("), 0);
  EXPECT_NE(job_text.find(long_name + ")] Error Code=["), std::string::npos);
}

}  // namespace

// Whole report jobs through libtestout.so, loaded as printapi loads a back-end: a report with a
// header, a detail Record that continues into its link and onto the next page, and a total; a
// label sheet of 3 x 8 filled with 20 labels and printed at job end; a table with merged
// cells; a two-part form. Every page is rendered as a PBM (50 dpi) and compared with its
// golden page in golden/ (at most 0.2 % of the dots may differ); the page count and the
// place of each field come from the trace.
//
// PAXMERE_UPDATE_GOLDEN=1 rewrites the golden pages for review.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "layout_fixture.h"
#include "testing/testout_library.h"

namespace layouttest {
namespace {

// From the source tree, not from __FILE__: a compiler cache may make that path relative to
// the build folder, which the test does not run in.
std::string GoldenDir() { return paxtest::SourcePath("engine/tests/golden"); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Number of differing bits of two P4 images of one size; -1 when the heads differ.
long DiffBits(const std::string& a, const std::string& b) {
  auto body = [](const std::string& p, std::string* head) {
    size_t at = 0;
    for (int fields = 0; fields < 3 && at < p.size(); ++fields) {
      at = p.find_first_not_of(" \n", at);
      at = p.find_first_of(" \n", at);
    }
    *head = p.substr(0, at);
    return at + 1 <= p.size() ? p.substr(at + 1) : std::string();
  };
  std::string ha, hb;
  std::string ba = body(a, &ha), bb = body(b, &hb);
  if (ha != hb || ba.size() != bb.size() || ha.rfind("P4", 0) != 0) return -1;
  long n = 0;
  for (size_t i = 0; i < ba.size(); ++i)
    n += __builtin_popcount(static_cast<unsigned char>(ba[i] ^ bb[i]));
  return n;
}

class Render : public paxtest::TestoutLibraryTest {
 protected:
  Render() : TestoutLibraryTest(50) {}
  int Send(const std::string& text) {
    std::string copy = text + "\r\n";
    from1a_(static_cast<int>(copy.size()), copy.data());
    return Sym<int (*)()>("GetStatus")();
  }
  void Field(const std::string& name, const std::string& data) {
    Send("/{FDID " + name + "}/");
    Send(data);
  }
  void StartJob(const std::string& form) {
    ASSERT_EQ(Sym<int (*)(int, void*)>("InitPrinter")(0, nullptr), 1);
    Sym<int (*)(int)>("Start_End_Signal")(0);
    Sym<int (*)(const char*)>("PM_SetSpoolFileName")(home.Path("JOB.PRN").c_str());
    home.WriteIni("REPORT.FRM", form);
    std::string path = home.Path("REPORT.FRM");
    ASSERT_EQ(Sym<int (*)(const char*)>("AllocInitialize")(path.c_str()), 1);
    ASSERT_EQ(Send("/{READ " + path + "}/"), 0);
    Send("/{MODE R}/");
  }
  void EndJob() {
    Sym<int (*)(int)>("Start_End_Signal")(1);
    Sym<int (*)()>("DeAlloc")();
    trace_ = ReadFile(home.Path("trace.txt"));
  }
  int PageCount() {
    int n = 0;
    while (access(home.Path(PageName(n + 1)).c_str(), F_OK) == 0) ++n;
    return n;
  }
  static std::string PageName(int n) {
    char name[32];
    snprintf(name, sizeof name, "page-%04d.pbm", n);
    return name;
  }
  // Every page against golden/<job>-<n>.pbm.
  void CompareGoldens(const std::string& job) {
    const bool update = paxtest::UpdateGoldens();
    for (int n = 1; n <= PageCount(); ++n) {
      std::string got = ReadFile(home.Path(PageName(n)));
      std::string golden = GoldenDir() + "/" + job + "-" + std::to_string(n) + ".pbm";
      if (update) {
        std::ofstream(golden, std::ios::binary) << got;
        continue;
      }
      std::string want = ReadFile(golden);
      ASSERT_FALSE(want.empty()) << "no golden page " << golden;
      long diff = DiffBits(got, want);
      ASSERT_GE(diff, 0) << golden << ": size differs";
      EXPECT_LE(diff, static_cast<long>(got.size() * 8 / 500)) << golden;
    }
  }
  // Field texts of the trace (D_FieldSubXXXX lines) per page.
  std::vector<std::vector<std::string>> TracedTexts() {
    std::vector<std::vector<std::string>> pages;
    std::istringstream in(trace_);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Page_Out", 0) == 0) pages.emplace_back();
      size_t at = line.find("text=");
      if (line.rfind("D_FieldSubXXXX", 0) == 0 && at != std::string::npos && !pages.empty())
        pages.back().push_back(line.substr(at + 5));
    }
    return pages;
  }

  std::string trace_;
};

std::string ReportForm() {
  std::string f = PageLine();
  SubFormSpec head{"HEAD", 100, 100, 3000, 300};
  head.frame = 1;
  head.sides = AllSides(1);
  f += SubFormLine(head);
  f += FieldLine("TITLE", 10, 200, 150);
  SubFormSpec body{"BODY", 100, 400, 1500, 1000};
  body.link = "BODY2";
  body.frame = 1;
  body.sides = AllSides(1);
  f += SubFormLine(body);
  RecordSpec detail{"DETAIL", 0, 0, 1400, 100};
  detail.frame = 2;
  detail.sides.type[1] = 1;  // a rule under each Record
  f += RecordLine(detail);
  f += FieldLine("ITEM", 10, 150, 420);
  f += FieldLine("AMOUNT", 8, 900, 420);
  f += LineLine(800, 400, 800, 500);
  f += SubFormLine({"BODY2", 1600, 400, 3000, 1000, 1, 0, 0, "", 1, 0, 0, 0, AllSides(1)});
  f += SubFormLine({"TOTAL", 100, 1100, 3000, 1300});
  f += FieldLine("SUM", 10, 200, 1150);
  return f;
}

TEST_F(Render, ReportContinuesIntoItsLinkAndOntoTheNextPage) {
  StartJob(ReportForm());
  int item = 0;
  for (int page = 0; page < 2; ++page) {
    Send("/{SUBF HEAD}/");
    Field("TITLE", "PAGE" + std::to_string(page + 1));
    Send("/{SUBF BODY}/");
    // Twelve Records fit a page (six in BODY, six in BODY2); 14 in all.
    while (item < 14) {
      if (Send("/{RECS DETAIL 0}/") != 0) break;
      ++item;
      Field("ITEM", "ITEM" + std::to_string(item));
      Field("AMOUNT", std::to_string(item * 10));
    }
    Send("/{SUBF TOTAL}/");
    Field("SUM", page == 0 ? "SUB" : "TOTAL");
    Send("/{EOFD}/");
  }
  EndJob();
  EXPECT_EQ(PageCount(), 2);
  auto texts = TracedTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(std::count(texts[0].begin(), texts[0].end(), "ITEM12"), 1);
  EXPECT_EQ(std::count(texts[0].begin(), texts[0].end(), "ITEM13"), 0);
  EXPECT_EQ(std::count(texts[1].begin(), texts[1].end(), "ITEM13"), 1);
  size_t seventh = trace_.find("text=ITEM7\n");
  ASSERT_NE(seventh, std::string::npos);
  std::string line =
      trace_.substr(trace_.rfind('\n', seventh) + 1, seventh - trace_.rfind('\n', seventh));
  EXPECT_NE(line.find(" x=1650 y=420 "), std::string::npos)
      << "the seventh Record continues at the top of BODY2: " << line;
  CompareGoldens("report");
}

// The partly filled sheet prints at job end, at "/{EJCT}/" and at "/{RENSYA OUTPUT}/" alike.
TEST_F(Render, LabelSheetPartlyFilledPrintsAtJobEndEjectOrRensyaOutput) {
  for (const char* end : {"", "/{EJCT}/", "/{RENSYA OUTPUT}/"}) {
    SCOPED_TRACE(*end ? end : "job end");
    TearDown();
    for (int n = 1; n <= 4; ++n) unlink(home.Path(PageName(n)).c_str());
    unlink(home.Path("trace.txt").c_str());
    SetUp();
    std::string f = PageLine();
    f += "RensyaInf 0 600 300 100 100 690 390 100 100 1900 2500 0 " + std::to_string(0x21) + "\n";
    f += BoxLine(110, 110, 680, 380);
    f += FieldLine("NAME", 10, 150, 150);
    StartJob(f);
    for (int k = 1; k <= 20; ++k) {
      Field("NAME", "LABEL" + std::to_string(k));
      Send("/{EOFD}/");
    }
    EXPECT_EQ(PageCount(), 0) << "nothing prints before the grid is full or ends";
    if (*end) {
      Send(end);
      EXPECT_EQ(PageCount(), 1);
    }
    EndJob();
    EXPECT_EQ(PageCount(), 1);
    auto texts = TracedTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].size(), 20u);
    CompareGoldens("labels");
  }
}

TEST_F(Render, MergedTableAndTwoPartForm) {
  std::string f = PageLine(2);
  f += SubFormLine({"T", 100, 1000, 1100, 3000});
  f += RecordLine({"ROW", 0, 0, 1000, 100});
  f += FieldLine("NAME", 8, 150, 1020, 0, "", "11");
  f += FieldLine("CODE", 6, 450, 1020, 0x42, "", "11");
  f += FieldLine("COPY", 6, 800, 1020, 0, "", "01");  // only on the second part
  for (int x : {100, 400, 700, 1100}) f += LineLine(x, 1000, x, 1100, 1, "11");
  f += LineLine(100, 1100, 1100, 1100, 1, "11");
  StartJob(f);
  Send("/{SUBF T}/");
  const char* codes[] = {"A", "", "", "B", "", "C"};
  for (int k = 0; k < 6; ++k) {
    Send("/{RECS ROW 0}/");
    Field("NAME", "N" + std::to_string(k + 1));
    if (*codes[k]) Field("CODE", codes[k]);
    Field("COPY", "CPY");
  }
  Send("/{EOFD}/");
  EndJob();
  EXPECT_EQ(PageCount(), 2);  // one page, two parts
  auto texts = TracedTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(std::count(texts[0].begin(), texts[0].end(), "CPY"), 0);
  EXPECT_EQ(std::count(texts[1].begin(), texts[1].end(), "CPY"), 6);
  for (const auto& part : texts) {
    EXPECT_EQ(std::count(part.begin(), part.end(), "A"), 1);
    EXPECT_EQ(std::count(part.begin(), part.end(), "B"), 1);
  }
  CompareGoldens("table");
}

// With [ReportWriter] FigToForm the Record's lines become overlay lines repeated down the
// SubForm at form read (one SubForm, one Record of pitch 100 in a SubForm 500 high: the
// original and four copies), while RECS places only the fields.
TEST_F(Render, FigureToFormRepeatsTheRecordsRules) {
  home.WriteIni("QZREPORT.INI",
                "[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n[SpoolMode]\nMode=1\n"
                "[ReportWriter]\nFigToForm=1\n");
  std::string f = PageLine();
  SubFormSpec s{"S", 100, 1000, 2100, 1500};
  s.edge = 1;
  f += SubFormLine(s);
  f += RecordLine({"R", 0, 0, 2000, 100});
  f += FieldLine("V", 5, 200, 1010);
  f += LineLine(100, 1050, 2100, 1050);
  StartJob(f);
  Send("/{SUBF S}/");
  Send("/{RECS R 0}/");
  Field("V", "ONE");
  Send("/{EOFD}/");
  EndJob();
  ASSERT_EQ(PageCount(), 1);
  std::string pbm = ReadFile(home.Path(PageName(1)));
  size_t at = 0;
  for (int k = 0; k < 3; ++k) at = pbm.find_first_of(" \n", pbm.find_first_not_of(" \n", at));
  int w = 0, h = 0;
  sscanf(pbm.c_str(), "P4 %d %d", &w, &h);
  auto black = [&](int x, int y) {
    size_t row = (static_cast<size_t>(w) + 7) / 8;
    size_t i = at + 1 + static_cast<size_t>(y) * row + static_cast<size_t>(x / 8);
    return i < pbm.size() && (static_cast<unsigned char>(pbm[i]) & (0x80 >> (x % 8)));
  };
  for (int y = 1050; y <= 1450; y += 100) EXPECT_TRUE(black(1000 / 8, y / 8)) << y;
  EXPECT_FALSE(black(1000 / 8, 1550 / 8));
  auto texts = TracedTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], std::vector<std::string>{"ONE"});
}

}  // namespace
}  // namespace layouttest

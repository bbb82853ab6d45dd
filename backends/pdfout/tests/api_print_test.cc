// Jobs through the print API into PDF files: the sample forms, the form overlay (one stream
// per form, shared by its pages), the inline-form mode, Flate on and off, repeated fields,
// and that the text of every page comes back as the field data sent.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfout_fixture.h"
#include "platform/sjis.h"
#include "printapi/printapi.h"

namespace pdfouttest {
namespace {

// The object number of the first "<key> N 0 R" in text; 0 when there is none.
int RefOf(const std::string& text, const std::string& key) {
  const std::string head = key + " ";
  for (size_t p = text.find(head); p != std::string::npos; p = text.find(head, p + 1)) {
    size_t q = p + head.size();
    const size_t digits = q;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9') ++q;
    if (q > digits && text.compare(q, 4, " 0 R") == 0) return std::stoi(text.substr(digits));
  }
  return 0;
}

// The first font name "/F<digits> " of a content stream, without the slash; "" when none.
std::string FirstFontName(const std::string& stream) {
  for (size_t p = stream.find("/F"); p != std::string::npos; p = stream.find("/F", p + 1)) {
    size_t q = p + 2;
    while (q < stream.size() && stream[q] >= '0' && stream[q] <= '9') ++q;
    if (q > p + 2 && q < stream.size() && stream[q] == ' ') return stream.substr(p + 1, q - p - 1);
  }
  return "";
}

// pdfinfo's title after the language escape (ESC "ja" ESC), to the line's end; false when
// no "Title:" line has one.
bool TitleAfterEscape(const std::string& info, std::string* title) {
  for (size_t p = info.find("Title:"); p != std::string::npos; p = info.find("Title:", p + 1)) {
    size_t q = p + 6;
    while (q < info.size() && info[q] == ' ') ++q;
    if (q >= info.size() || info[q] != '\x1B') continue;
    const size_t close = info.find('\x1B', q + 1);
    if (close == std::string::npos) continue;
    const size_t end = info.find('\n', close + 1);
    *title = info.substr(close + 1, end == std::string::npos ? std::string::npos : end - close - 1);
    return true;
  }
  return false;
}

// An overlay form: a framed Box before any layout line (stored as the form's fixed box), a
// fixed line and a fixed text; one page field.
std::vector<std::string> OverlayForm(const std::string& title, const std::string& fixed) {
  return {kA4,
          "Box 0 2 0 0 1 200 200 3000 800 0 0 0 0 \"1\" 0 0 0",
          "fLine 0 3 200 1000 3000 1000 0 0",
          "fText 0 1 1 1 1 3000 0 300 400 140 0 0 0 0 0 0 0 0 0 0 \"" + fixed + "\" 0 0 0 0",
          "Field 1 NAME 0 30 1 1 1 1 3000 0 300 1200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
          "\"1\" -1 0 0 0 0 0 0 \"\" 0 0",
          "; " + title};
}

std::string Slurp(const std::string& path) { return pdftest::Slurp(path); }

class ApiPrintTest : public PdfOutTest {
 protected:
  void SetUp() override {
    for (const char* t : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm"})
      if (!paxtest::HaveTool(t)) {
        if (getenv("CI")) FAIL() << "required tool missing: " << t;
        GTEST_SKIP() << "tool not installed: " << t;
      }
  }
  // A job folder whose QZREPORT.INI selects the PDF kind, made the session's home for calls
  // of the test's own; returns the writer's output folder.
  std::string DirectJob() {
    mkdir(jobHome().c_str(), 0700);
    std::string out = jobHome() + "/pdf";
    mkdir(out.c_str(), 0700);
    home.WriteIni("job/QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out + "\n");
    setenv("PAXMERE_HOME", jobHome().c_str(), 1);
    return out;
  }
  // After the job: the home back and the file the writer left in out ("" when none).
  std::string EndDirectJob(const std::string& out) {
    setenv("PAXMERE_HOME", home.dir().c_str(), 1);
    std::string file;
    for (const auto& e : std::filesystem::directory_iterator(out)) file = e.path().string();
    return file;
  }
};

// The sample forms with their sample data, as the demo prints them: valid files, a page per
// page part of every KyEndPage, and the data sent on the pages.
TEST_F(ApiPrintTest, SampleForms) {
  struct Case {
    const char* form;
    int pagesPerEndPage;  // the form's page parts
    const char* expect;   // a text of the first page (UTF-8, blanks removed)
  };
  const Case cases[] = {{"all_items", 3, "株式会社サンプル商事"},
                        {"repeat_fields", 1, "りんご120みかん80Banana200"}};
  // all_items names its logo "LOGO.BMP", found in the current folder: a 1-bit 32 x 8 picture.
  std::string bmp = "BM";
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  le(62 + 32, 4), le(0, 4), le(62, 4), le(40, 4), le(32, 4), le(8, 4), le(1, 2), le(1, 2);
  le(0, 4), le(32, 4), le(0, 4), le(0, 4), le(2, 4), le(0, 4), le(0, 4), le(0xFFFFFF, 4);
  for (int row = 0; row < 8; ++row) le(row % 2 ? 0xFFFF0000u : 0x0000FFFFu, 4);
  std::filesystem::create_directories(home.Path("cwd"));
  home.WriteFile("cwd/LOGO.BMP", bmp);
  struct Cwd {
    std::filesystem::path was = std::filesystem::current_path();
    ~Cwd() { std::filesystem::current_path(was); }
  } keep;
  std::filesystem::current_path(home.Path("cwd"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    std::string form = paxtest::SourcePath(std::string("testing/forms/") + c.form + ".frm");
    auto pages = printjob::ReadDataFile(
        paxtest::SourcePath(std::string("testing/forms/") + c.form + ".txt"), form);
    ASSERT_FALSE(pages.empty());
    printjob::JobResult r = Run(pages);
    ASSERT_TRUE(r.ok()) << "init " << r.init << " quit " << r.quit;
    EXPECT_TRUE(r.stray.empty());
    EXPECT_TRUE(QpdfOk(r.file));
    EXPECT_EQ(PageCount(r.file), static_cast<int>(pages.size()) * c.pagesPerEndPage);
    EXPECT_NE(TextOf(r.file, 1).find(c.expect), std::string::npos) << TextOf(r.file, 1);
    for (int p = 1; p <= PageCount(r.file); ++p)
      EXPECT_GT(pdftest::Render(r.file, p, 50).width, 0) << "page " << p;
    std::remove(r.file.c_str());
  }
}

// Many pages of one form: one overlay stream in front of every page's own content; the text
// of each page is its own data. Forms used alternately get one overlay each, and each page
// names the overlay of its own form.
TEST_F(ApiPrintTest, OverlayPerForm) {
  std::string a = Form("a.frm", OverlayForm("A", "FORMA"));
  std::string b = Form("b.frm", OverlayForm("B", "FORMB"));
  std::vector<printjob::Page> pages;
  const char* forms[] = {"a", "a", "b", "a", "b"};
  for (int i = 0; i < 5; ++i)
    pages.push_back({forms[i][0] == 'a' ? a : b, {Value("NAME", "頁" + std::to_string(i + 1))}});
  printjob::JobResult r = Run(pages);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(QpdfOk(r.file));
  ASSERT_EQ(PageCount(r.file), 5);
  auto contents = PageContents(r.file);
  ASSERT_EQ(contents.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(contents[static_cast<size_t>(i)].size(), 2u);
    std::string text = TextOf(r.file, i + 1);
    EXPECT_EQ(text,
              std::string(forms[i][0] == 'a' ? "FORMA" : "FORMB") + "頁" + std::to_string(i + 1));
  }
  EXPECT_EQ(contents[0][0], contents[1][0]);
  EXPECT_EQ(contents[0][0], contents[3][0]);
  EXPECT_EQ(contents[2][0], contents[4][0]);
  EXPECT_NE(contents[0][0], contents[2][0]);
  // The overlay draws the fixed box and line on every page of the form.
  for (int p : {1, 5}) {
    pdftest::Gray g = pdftest::Render(r.file, p, kDpi);
    EXPECT_LT(g.Darkest(Px(1600), Px(200), 1), 128) << p;   // box top edge
    EXPECT_LT(g.Darkest(Px(1600), Px(1000), 1), 128) << p;  // fixed line
  }
}

// A mended fault: an overlay stream names its vertical and half-width fonts by the numbers
// the page's resources gave them when it was written, and those numbers are given anew on
// every page. Form A's overlay uses the bold vertical font (F9 on page 1); form B on page 2
// adds the plain vertical font, which takes F9 from then on. On page 3 form A's overlay must
// name the bold vertical font by its new number (the stream is written again), not F9.
TEST_F(ApiPrintTest, OverlayKeepsItsFonts) {
  const std::string field =
      "Field 1 NAME 0 30 1 1 1 1 3000 0 300 1200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
      "\"1\" -1 0 0 0 0 0 0 \"\" 0 0";
  std::string a = Form("a.frm", {kA4,
                                 "fText 0 1 1 1 1 3000 1 300 400 140 0 0 0 1 0 0 0 0 0 0 "
                                 "\"縦書\" 0 0 0 0",
                                 field});
  std::string b = Form("b.frm", {kA4,
                                 "Text 0 1 1 1 1 3000 1 300 400 140 0 0 0 0 0 0 0 0 0 0 "
                                 "\"縦\" \"1\" 0 0 0 0",
                                 field});
  printjob::JobResult r =
      Run({{a, {Value("NAME", "x")}}, {b, {Value("NAME", "y")}}, {a, {Value("NAME", "z")}}});
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(QpdfOk(r.file));
  auto show = [&](int object, bool data) {
    std::vector<std::string> argv = {"qpdf", "--show-object=" + std::to_string(object)};
    if (data) argv.push_back("--filtered-stream-data");
    argv.push_back(r.file);
    return pdftest::Tool(argv).out;
  };
  // The /F name the overlay stream of page p selects, and the font object it means there.
  auto overlayFont = [&](int page, int* object) {
    auto pages = pdftest::Tool({"qpdf", "--show-pages", r.file}).out;
    const int page_object = RefOf(pages, "page " + std::to_string(page) + ":");
    if (page_object == 0) return std::string();
    int resources = RefOf(show(page_object, false), "/Resources");
    std::string overlay = show(PageContents(r.file)[static_cast<size_t>(page - 1)][0], true);
    const std::string font = FirstFontName(overlay);
    if (font.empty()) return std::string();
    *object = RefOf(show(resources, false), "/" + font);
    return font;
  };
  int first = 0, third = 0;
  EXPECT_EQ(overlayFont(1, &first), "F9");
  EXPECT_EQ(overlayFont(3, &third), "F10");
  EXPECT_EQ(first, third);  // the same bold vertical font on both pages
  EXPECT_NE(first, 0);
  EXPECT_NE(show(first, false).find("Bold"), std::string::npos) << show(first, false);
}

// Inline-form mode: no overlay stream, every page draws the form's fixed items in its own
// content, and the pages look the same as with the overlay.
TEST_F(ApiPrintTest, InlineFormMode) {
  std::string a = Form("a.frm", OverlayForm("A", "FORMA"));
  std::vector<printjob::Page> pages = {{a, {Value("NAME", "一")}}, {a, {Value("NAME", "二")}}};
  printjob::JobResult overlay = Run(pages);
  ASSERT_TRUE(overlay.ok());
  std::string overlayFile = home.Path("overlay.pdf");
  ASSERT_EQ(std::rename(overlay.file.c_str(), overlayFile.c_str()), 0);
  printjob::JobResult inl = Run(pages, "InlineFormData=True\n");
  ASSERT_TRUE(inl.ok());
  EXPECT_TRUE(QpdfOk(inl.file));
  auto contents = PageContents(inl.file);
  ASSERT_EQ(contents.size(), 2u);
  for (const auto& c : contents) EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(TextOf(inl.file, 1), "FORMA一");
  EXPECT_EQ(TextOf(inl.file, 2), "FORMA二");
  for (int p : {1, 2}) {
    pdftest::Gray x = pdftest::Render(overlayFile, p, kDpi);
    pdftest::Gray y = pdftest::Render(inl.file, p, kDpi);
    ASSERT_EQ(x.pixels.size(), y.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < x.pixels.size(); ++i) differ += x.pixels[i] != y.pixels[i];
    EXPECT_EQ(differ, 0u) << "page " << p;
  }
}

// Inline-form mode with an underlined field on a form of one fixed line: the underline grows
// the page's Line table past that one record, which failed with -10 while the folded tables
// were the writer's own rather than the engine's.
TEST_F(ApiPrintTest, InlineFormUnderlineWithOneLine) {
  std::string a = Form("a.frm", OverlayForm("A", "FORMA"));
  printjob::Page page{a, {Value("NAME", "ABC")}};
  page.before = {"/{ATTR NAME,UnderLine=(0,4,1)}/"};
  for (const char* keys : {"", "InlineFormData=True\n"}) {
    SCOPED_TRACE(keys);
    printjob::JobResult r = Run({page}, keys);
    ASSERT_TRUE(r.ok()) << "end page " << (r.endPage.empty() ? 0 : r.endPage[0]) << " quit "
                        << r.quit;
    EXPECT_TRUE(QpdfOk(r.file));
    EXPECT_EQ(TextOf(r.file, 1), "FORMAABC");
  }
}

// Flate on and off: the same pages and text; compressed streams are marked and smaller. The
// second page's form overlay is a stream written right behind the first page's.
TEST_F(ApiPrintTest, FlateOnAndOff) {
  std::string a = Form("a.frm", OverlayForm("A", "FORMA"));
  std::string b = Form("b.frm", OverlayForm("B", "FORMB"));
  std::vector<printjob::Page> pages;
  for (int i = 0; i < 3; ++i)
    pages.push_back({i == 1 ? b : a, {Value("NAME", "圧縮" + std::to_string(i))}});
  printjob::JobResult plain = Run(pages, "UseFlatDecode=False\n");
  ASSERT_TRUE(plain.ok());
  std::string plainFile = home.Path("plain.pdf");
  ASSERT_EQ(std::rename(plain.file.c_str(), plainFile.c_str()), 0);
  printjob::JobResult flate = Run(pages, "UseFlatDecode=True\n");
  ASSERT_TRUE(flate.ok());
  EXPECT_TRUE(QpdfOk(plainFile));
  EXPECT_TRUE(QpdfOk(flate.file));
  EXPECT_EQ(Slurp(plainFile).find("/FlateDecode"), std::string::npos);
  EXPECT_NE(Slurp(flate.file).find("/FlateDecode"), std::string::npos);
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(TextOf(plainFile, p), TextOf(flate.file, p));
  EXPECT_EQ(TextOf(flate.file, 2), "FORMB圧縮1");
  EXPECT_EQ(TextOf(flate.file, 3), "FORMA圧縮2");
}

// UseOptimize linearizes a job of two pages or more; a job of one page has nothing to put
// ahead and stays as written, and the job still succeeds.
TEST_F(ApiPrintTest, UseOptimizeLeavesAOnePageJobAsWritten) {
  std::string a = Form("a.frm", OverlayForm("A", "FORMA"));
  for (int pages : {1, 2}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    std::vector<printjob::Page> job;
    for (int i = 0; i < pages; ++i) job.push_back({a, {Value("NAME", "最適化" + std::to_string(i))}});
    printjob::JobResult r = Run(job, "UseOptimize=True\n");
    ASSERT_TRUE(r.ok()) << r.quit;
    EXPECT_TRUE(QpdfOk(r.file));
    auto check = paxtest::RunTool({"qpdf", "--check-linearization", r.file});
    auto show = paxtest::RunTool({"qpdf", "--show-linearization", r.file});
    if (pages == 1) {
      EXPECT_NE(check.out.find("is not linearized"), std::string::npos) << check.out << check.err;
      EXPECT_NE(show.out.find("is not linearized"), std::string::npos) << show.out << show.err;
      EXPECT_EQ(Slurp(r.file).find("/Linearized"), std::string::npos);
    } else {
      EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
      EXPECT_NE(check.out.find("no linearization errors"), std::string::npos) << check.out;
      EXPECT_NE(show.out.find("npages: 2"), std::string::npos) << show.out;
    }
    EXPECT_EQ(TextOf(r.file, pages), "FORMA最適化" + std::to_string(pages - 1));
  }
}

// Repeated fields: each occurrence one repeat pitch lower than the one before.
TEST_F(ApiPrintTest, RepeatedFieldPositions) {
  std::string form =
      Form("r.frm", {kA4,
                     "Field 1 ROW 0 10 1 1 1 1 2000 0 400 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                     "\"\" \"1\" -1 0 0 1 3 1 300 \"\" 0 0"});
  std::vector<printjob::FieldValue> v;
  for (int k = 1; k <= 4; ++k) v.push_back(Value("ROW", "R" + std::to_string(k), k));
  printjob::JobResult r = Run({{form, v}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(TextOf(r.file), "R1R2R3R4");
  pdftest::Gray g = pdftest::Render(r.file, 1, kDpi);
  for (int k = 0; k < 4; ++k) {
    int y = 400 + 300 * k;
    EXPECT_GT(g.InkCount(Px(400), Px(y), Px(700), Px(y + 60)), 0) << k;
    EXPECT_EQ(g.InkCount(Px(400), Px(y + 120), Px(700), Px(y + 260)), 0) << k;
  }
}

// A PDF page has no sheet to eject: KyPaperEject before, between and after pages adds no
// page and leaves the document open for the following ones.
TEST_F(ApiPrintTest, PaperEjectAddsNoPage) {
  std::string a = Form("a.frm", OverlayForm("A", "EJ"));
  std::string out = DirectJob();
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyPaperEject(h), 0);
  for (const char* name : {"one", "two"}) {
    EXPECT_EQ(KySetForm(h, a.c_str(), 1), 0);
    EXPECT_EQ(KysOut(h, "NAME", name), 0);
    EXPECT_EQ(KyEndPage(h), 0);
    EXPECT_EQ(KyPaperEject(h), 0);
  }
  EXPECT_EQ(KyQuit(h), 0);
  std::string file = EndDirectJob(out);
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(QpdfOk(file));
  EXPECT_EQ(PageCount(file), 2);
  EXPECT_EQ(TextOf(file, 2), "EJtwo");
}

// "/{ENDDOC}" ends the document: the pages after it go into a second complete file of its
// own temporary name, whose first page reads the [PDF] keys afresh (here UseFlatDecode,
// switched on between the two documents); the job end ends only the open one.
TEST_F(ApiPrintTest, EndDocStartsASecondFile) {
  std::string a = Form("a.frm", OverlayForm("A", "ED"));
  std::string out = DirectJob();
  int h = KyInit();
  ASSERT_GT(h, 0);
  for (const char* name : {"one", "two"}) {
    EXPECT_EQ(KySetForm(h, a.c_str(), 1), 0);
    EXPECT_EQ(KysOut(h, "NAME", name), 0);
    EXPECT_EQ(KyEndPage(h), 0);
  }
  EXPECT_EQ(KyComout(h, "/{ENDDOC}"), 0);
  std::vector<std::string> first;
  for (const auto& e : std::filesystem::directory_iterator(out)) first.push_back(e.path());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(QpdfOk(first[0]));
  EXPECT_EQ(Slurp(first[0]).find("/FlateDecode"), std::string::npos);
  home.WriteIni("job/QZREPORT.INI",
                "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out + "\nUseFlatDecode=True\n");
  EXPECT_EQ(KySetForm(h, a.c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "NAME", "three"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  setenv("PAXMERE_HOME", home.dir().c_str(), 1);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(out)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 2u);
  std::string second = files[0] == first[0] ? files[1] : files[0];
  EXPECT_EQ(PageCount(first[0]), 2);
  EXPECT_EQ(TextOf(first[0], 2), "EDtwo");
  EXPECT_TRUE(QpdfOk(second));
  EXPECT_EQ(PageCount(second), 1);
  EXPECT_EQ(TextOf(second, 1), "EDthree");
  EXPECT_NE(Slurp(second).find("/FlateDecode"), std::string::npos);
}

// The application learns the PDF's name from the attribute "$SPOOLFILENAME$" (any case, the
// item not looked at): empty before the first file, then the file the job is writing.
TEST_F(ApiPrintTest, SpoolFileNameAttributeNamesTheFileWritten) {
  std::string a = Form("a.frm", OverlayForm("A", "AT"));
  std::string out = DirectJob();
  int h = KyInit();
  ASSERT_GT(h, 0);
  char before[300] = "x";
  EXPECT_EQ(KyGetAttribute(h, "$SPOOLFILENAME$", "", before), 0);
  EXPECT_STREQ(before, "");
  EXPECT_EQ(KySetForm(h, a.c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "NAME", "one"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  char name[300] = "";
  EXPECT_EQ(KyGetAttribute(h, "$spoolfilename$", "whatever", name), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::string file = EndDirectJob(out);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(name, file);
  EXPECT_EQ(TextOf(file, 1), "ATone");
}

// A spool file name the application sets is the PDF's name, unchanged; a name in a missing
// folder leaves no file and fails the page; an empty one gives the file back to [PDF]
// Directory (last: the engine keeps the name for the process).
TEST_F(ApiPrintTest, SpoolFileNameNamesThePdf) {
  std::string a = Form("a.frm", OverlayForm("A", "SP"));
  const std::string cases[] = {home.Path("named.pdf"), home.Path("missing/x.pdf"), ""};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    printjob::JobSpec spec;
    spec.home = jobHome();
    spec.spoolFile = name;
    spec.pages = {{a, {Value("NAME", "one")}}};
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_EQ(r.spoolName, 0);
    EXPECT_TRUE(r.stray.empty());
    if (name.find("missing") != std::string::npos) {
      EXPECT_FALSE(r.ok());
      EXPECT_TRUE(r.file.empty());
      EXPECT_FALSE(std::filesystem::exists(home.Path("missing")));
      continue;
    }
    ASSERT_TRUE(r.ok()) << "init " << r.init << " quit " << r.quit;
    if (name.empty())
      EXPECT_EQ(r.file.rfind(jobHome() + "/pdf/PDF", 0), 0u) << r.file;
    else
      EXPECT_EQ(r.file, name);
    EXPECT_EQ(TextOf(r.file, 1), "SPone");
    std::remove(r.file.c_str());
  }
}

// The document name the application gives (KySetDocName2) is the PDF's title, as pdfinfo
// reads it; an empty one gives the product's title (last: the engine may keep a name for the
// process).
TEST_F(ApiPrintTest, DocumentNameIsTheTitle) {
  std::string a = Form("a.frm", OverlayForm("A", "DN"));
  const struct {
    std::string name;   // Shift-JIS
    const char* title;  // UTF-8
  } cases[] = {{plat::Utf8ToSjis("請求書 May"), "請求書 May"}, {"", "Paxmere for Report印刷"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    printjob::JobSpec spec;
    spec.home = jobHome();
    spec.docName = c.name;
    spec.pages = {{a, {Value("NAME", "one")}}};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok()) << "init " << r.init << " quit " << r.quit;
    paxtest::ToolResult info = paxtest::RunTool({"pdfinfo", r.file});
    // pdfinfo shows the language escape (ESC "ja" ESC) as it stands.
    std::string title;
    ASSERT_TRUE(TitleAfterEscape(info.out, &title)) << info.out;
    EXPECT_EQ(title, c.title) << info.out;
    std::remove(r.file.c_str());
  }
}

// Continuous paper (paper 7) is as wide as the form's free-size width and as long as its
// length; a form that gives neither prints on 381 mm by 11 inches, as the printer back-ends
// do, rather than on a page of no size: pdfinfo reads the page size, and the field's text
// stands on the page.
TEST_F(ApiPrintTest, FreeSizePaperMeasures) {
  const struct {
    const char* page;
    const char* size;
  } cases[] = {
      {"Page 7 0 0 1 0 0 1 1 \"t\" \"\" 0 0 66 \"\" 0 0 0 0 2100", "595 x 792 pts"},
      {"Page 7 1 0 1 0 0 1 1 \"t\" \"\" 0 0 33 \"\" 0 0 0 0 2100", "595 x 396 pts"},
      {"Page 7 0 0 1 0 0 1 1 \"t\"", "1080 x 792 pts"},
      {"Page 7 0 0 1 0 0 1 1 \"t\" \"\" 0 0 33", "1080 x 396 pts"},
      {"Page 7 0 0 1 0 0 1 1 \"t\" \"\" 0 0 0 \"\" 0 0 0 0 2100", "595 x 792 pts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<std::string> lines = OverlayForm("F", "FS");
    lines[0] = c.page;
    std::string form = Form("free.frm", lines);
    printjob::JobResult r = Run({{form, {Value("NAME", "one")}}});
    ASSERT_TRUE(r.ok()) << "init " << r.init << " quit " << r.quit;
    EXPECT_TRUE(QpdfOk(r.file));
    paxtest::ToolResult info = paxtest::RunTool({"pdfinfo", r.file});
    const size_t at = info.out.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info.out;
    const size_t from = info.out.find_first_not_of(' ', at + 10);
    EXPECT_EQ(info.out.substr(from, info.out.find('\n', from) - from), c.size);
    EXPECT_EQ(TextOf(r.file, 1), "FSone");
    std::remove(r.file.c_str());
  }
}

}  // namespace
}  // namespace pdfouttest

// Where this back-end's builds of engine steps differ from the engine's: the verbs it adds
// past the engine's 72 and its RIDC (through its own from1A), the output-kind test of
// [Emulate] Output (no paper reduction and no stacking on screen output), and its form reader
// (Image lines and colour sections change nothing on the page), and total-page mode.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pdfout_fixture.h"
#include "platform/module.h"
#include "printapi/printapi.h"

namespace pdfouttest {
namespace {

using pdftest::Gray;

const char* const kLine = "Line 0 3 0 400 400 4000 400 0 \"1\" 0 0";
// A field at the page's foot: the engine prints a page only once it received data.
const char* const kFoot =
    "Field 1 FOOT 0 2 1 1 1 1 3000 0 400 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0 0";

// The back-end loaded on its own, driven through its entries as printapi drives it.
class OwnEntriesTest : public PdfOutTest {
 protected:
  void SetUp() override {
    std::string dir = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    lib = plat::LoadModulePath(dir + "/libpdfout.so");
    ASSERT_NE(lib, nullptr) << plat::ModuleErrorText();
    from1A = reinterpret_cast<int (*)(int, char*)>(dlsym(lib, "from1A"));
    status = reinterpret_cast<int (*)()>(dlsym(lib, "GetStatus"));
    init = reinterpret_cast<int (*)(int, void*)>(dlsym(lib, "InitPrinter"));
    alloc = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "AllocInitialize"));
    dealloc = reinterpret_cast<int (*)()>(dlsym(lib, "DeAlloc"));
    ASSERT_TRUE(from1A && status && init && alloc && dealloc);
    ASSERT_EQ(init(0, nullptr), 1);
  }
  void TearDown() override {
    if (dealloc) dealloc();
    if (lib) dlclose(lib);
  }
  int Send(const std::string& text) {
    std::string t = text;
    return from1A(static_cast<int>(t.size()), t.data());
  }
  void* lib = nullptr;
  int (*from1A)(int, char*) = nullptr;
  int (*status)() = nullptr;
  int (*init)(int, void*) = nullptr;
  int (*alloc)(const char*) = nullptr;
  int (*dealloc)() = nullptr;
};

// The eight verbs past the engine's 72 are this back-end's (result 0, status 0; the writer's
// fax and image hooks are empty); a verb in neither table is not (result 1).
TEST_F(OwnEntriesTest, VerbsPastTheEngineTable) {
  for (const char* text : {"/{FAXF 1,2,abc}/", "/{faxd 03-1234}/", "/{FAXS}/", "/{FAXE}/",
                           "/{FSTS 2}/", "/{ENDFAX}/", "/{IMAGEPRINTEND}/", "/{imge}/"}) {
    EXPECT_EQ(Send(text), 0) << text;
    EXPECT_EQ(status(), 0) << text;
  }
  EXPECT_EQ(Send("/{NOSUCHVERB 1}/"), 1);
  EXPECT_EQ(status(), 0);
}

// Before any form: "/{TEST}/" answers -23; "/{EJCT}/" with no repeated copies pending and
// "/{ABORT}/" do nothing. The job end's "/{IMGE}/" pass leaves the status 0 whatever an
// earlier command left there (77, the previewer's answer, excepted).
TEST_F(OwnEntriesTest, CommandsWithoutAFormAndTheJobEndStatus) {
  auto signal = reinterpret_cast<void (*)(int)>(dlsym(lib, "Start_End_Signal"));
  ASSERT_NE(signal, nullptr);
  signal(0);
  EXPECT_EQ(Send("/{TEST}/"), 0);
  EXPECT_EQ(status(), -23);
  for (const char* text : {"/{EJCT}/", "/{ABORT}/"}) {
    EXPECT_EQ(Send(text), 0) << text;
    EXPECT_EQ(status(), 0) << text;
  }
  EXPECT_EQ(Send("/{TEST}/"), 0);
  ASSERT_EQ(status(), -23);
  signal(1);
  EXPECT_EQ(status(), 0);
  EXPECT_TRUE(!std::filesystem::exists(jobHome() + "/pdf") ||
              std::filesystem::is_empty(jobHome() + "/pdf"));
}

// A total-page word that a verb begins with takes that verb's texts: "/{TEST}/" is then the
// mode's command (no test print, so no -23 without a form), in any case.
TEST_F(OwnEntriesTest, TotalPageWordShadowsTheVerbsItBegins) {
  home.WriteIni("QZREPORT.INI", "[ReportWriter]\nNullOutputCommand=/{TES 1\n");
  ASSERT_EQ(init(0, nullptr), 1);
  for (const char* text : {"/{TEST}/", "/{test 1}/", "/{TES 0}/"}) {
    EXPECT_EQ(Send(text), 0) << text;
    EXPECT_EQ(status(), 0) << text;
  }
  home.WriteIni("QZREPORT.INI", "[ReportWriter]\nNullOutputCommand=TES\n");
  ASSERT_EQ(init(0, nullptr), 1);
  EXPECT_EQ(Send("/{TEST}/"), 0);
  EXPECT_EQ(status(), -23);
}

// RIDC: only in a page-overflow run, a repeat number past the field's repeats (after the run's
// offset) gets -1; without the run, or without an argument, nothing.
TEST_F(OwnEntriesTest, RepeatIndexCheck) {
  std::string form = Form("r.frm", {kA4,
                                    "Field 1 ROW 0 10 1 1 1 1 2000 0 400 400 105 0 0 0 0 0 0 0 0 0 "
                                    "0 0 \"\" \"\" \"\" \"1\" -1 0 0 1 1 1 300 \"\" 0 0"});
  ASSERT_EQ(alloc(form.c_str()), 1);
  ASSERT_EQ(Send("/{READ " + form + "}/"), 0);
  ASSERT_EQ(status(), 0);
  Send("/{MODE R}/");
  Send("/{FDID ROW}/");
  struct Case {
    const char* text;
    int status;
  };
  // ROW repeats twice (RpCnt 1): numbers up to 2 fit.
  for (const Case& c :
       {Case{"/{RIDC 3}/", 0}, Case{"/{POVF 1}/", 0}, Case{"/{RIDC 2}/", 0}, Case{"/{RIDC 3}/", -1},
        Case{"/{RIDC }/", 0}, Case{"/{POVF 0}/", 0}, Case{"/{RIDC 3}/", 0}}) {
    EXPECT_EQ(Send(c.text), 0) << c.text;
    EXPECT_EQ(status(), c.status) << c.text;
  }
}

// The print manager is set up by "/{ENDDOC}" only (not at InitPrinter), and not while the
// previewer spools ("/{PVSP 1}/"), whether it came before the first question or after the
// job start had already found the print manager in use: the document store of the print
// manager's stand-in is then never loaded.
bool DocumentStoreLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libdade32") != std::string::npos) return true;
  return false;
}

TEST_F(OwnEntriesTest, PreviewSpoolKeepsThePrintManagerOff) {
  std::string dir = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit)) + "/pmstandin";
  if (access((dir + "/libdade32.so").c_str(), R_OK) != 0) GTEST_SKIP() << "no stand-in built";
  ASSERT_FALSE(DocumentStoreLoaded());
  const char* old = getenv("PAXMERE_MODULE_PATH");
  std::string saved = old ? old : "";
  setenv("PAXMERE_MODULE_PATH", dir.c_str(), 1);
  home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=Yes\n");
  EXPECT_EQ(Send("/{PVSP 1}/"), 0);
  EXPECT_EQ(Send("/{ENDDOC}"), 0);
  EXPECT_FALSE(DocumentStoreLoaded());
  // The job start asks first (Spooler says yes); the flag that follows still keeps it off.
  TearDown();
  SetUp();
  auto signal = reinterpret_cast<void (*)(int)>(dlsym(lib, "Start_End_Signal"));
  ASSERT_NE(signal, nullptr);
  signal(0);
  EXPECT_EQ(Send("/{PVSP 1}/"), 0);
  EXPECT_EQ(Send("/{ENDDOC}"), 0);
  EXPECT_FALSE(DocumentStoreLoaded());
  signal(1);
  // A fresh load without the flag: InitPrinter leaves the print manager alone, ENDDOC sets
  // it up.
  TearDown();
  SetUp();
  EXPECT_FALSE(DocumentStoreLoaded());
  EXPECT_EQ(Send("/{PVSP 0}/"), 0);
  EXPECT_EQ(Send("/{ENDDOC}"), 0);
  EXPECT_TRUE(DocumentStoreLoaded());
  if (old)
    setenv("PAXMERE_MODULE_PATH", saved.c_str(), 1);
  else
    unsetenv("PAXMERE_MODULE_PATH");
}

class OutputKindTest : public PdfOutTest {
 protected:
  void SetUp() override {
    for (const char* t : {"qpdf", "pdftoppm", "pdfinfo", "pdftotext"})
      if (!paxtest::HaveTool(t)) {
        if (getenv("CI")) FAIL() << "required tool missing: " << t;
        GTEST_SKIP() << "tool not installed: " << t;
      }
  }
  // Where the ink of the line at y 400 ends, in pixels of kDpi.
  static int LineEnd(const Gray& g) {
    int last = -1;
    for (int x = 0; x < g.width; ++x)
      if (g.InkCount(x, Px(300), x, Px(500)) > 0) last = x;
    return last;
  }
};

// A B4 form printed with [Printer] ReduceSize 2 (A4) is drawn reduced; on screen output (any
// case) the reduction is left out and the page is drawn at the form's own size.
TEST_F(OutputKindTest, ScreenOutputLeavesOutThePaperReduction) {
  std::string form = Form("b4.frm", {"Page 5 0 0 1 0 0 1 1 \"b4\"", kLine, kFoot});
  struct Case {
    const char* emulate;
    bool reduced;
  };
  for (const Case& c : {Case{"", true}, Case{"[Emulate]\nOutput=Other\n", true},
                        Case{"[Emulate]\nOutput=sCrEeN\n", false}}) {
    SCOPED_TRACE(c.emulate);
    printjob::JobSpec spec;
    spec.home = jobHome();
    spec.printerKeys = "ReduceSize=2\n";
    spec.moreIni = c.emulate;
    spec.pages = {{form, {Value("FOOT", "x")}, {}, {}}};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(QpdfOk(r.file));
    int end = LineEnd(pdftest::Render(r.file, 1, kDpi));
    if (c.reduced) {
      EXPECT_LT(end, Px(4000) * 9 / 10);  // A4 / B4 is about 0.81
      EXPECT_GT(end, Px(4000) * 7 / 10);
    } else {
      EXPECT_NEAR(end, Px(4000), 3);
    }
  }
}

// Total-page mode: the configured word (any case) with 1 composes pages without output, with
// 0 prints again (word and number apart by any white space, a tab too); a setting that does
// not begin with "/{" leaves the word a plain unknown verb.
TEST_F(OutputKindTest, TotalPageMode) {
  std::string form = Form("t.frm", {kA4, kLine, kFoot});
  struct Case {
    const char* setting;
    const char* off;  // the command before page A
    std::vector<std::string> texts;
  };
  for (const Case& c : {Case{"/{NOPRINT 1}/", "/{noprint 1}/", {"B"}},
                        Case{"/{NOPRINT\t1}/", "/{NOPRINT\t1}/", {"B"}},
                        Case{"NOPRINT", "/{noprint 1}/", {"A", "B"}}}) {
    SCOPED_TRACE(c.setting);
    printjob::JobSpec spec;
    spec.home = jobHome();
    spec.moreIni = std::string("[ReportWriter]\nNullOutputCommand=") + c.setting + "\n";
    spec.pages = {{form, {Value("FOOT", "A")}, {c.off}, {}},
                  {form, {Value("FOOT", "B")}, {"/{NOPRINT 0}/"}, {}}};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(PageCount(r.file), static_cast<int>(c.texts.size()));
    for (size_t p = 0; p < c.texts.size(); ++p)
      EXPECT_EQ(TextOf(r.file, static_cast<int>(p) + 1), c.texts[p]);
  }
}

// The job signals' log lines: each signal logs its start, the job start and end also their
// end line; the printer switch (KySetPrinter ends the job, then switches) returns without one.
TEST_F(OutputKindTest, PrinterSwitchLogsNoEndLine) {
  std::string log = home.Path("debug.log");
  std::string form = Form("t.frm", {kA4, kLine, kFoot});
  printjob::JobSpec spec;
  spec.home = jobHome();
  spec.moreIni = "[Debug]\nDebug=ON\nLevel=127\nOutput=File\nFileName=" + log + "\n";
  spec.afterInit = [](int h) { EXPECT_EQ(KySetPrinter(h, "PDF", ""), 0); };
  spec.pages = {{form, {Value("FOOT", "A")}}};
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_TRUE(r.ok());
  std::string text = pdftest::Slurp(log);
  const std::string start = "Start_End_Signal(", end = "Start_End_Signal(...) End";
  // The signals in order: "0", "1", "2", "E" for an end line.
  std::string order;
  for (size_t p = text.find(start); p != std::string::npos; p = text.find(start, p + 1))
    order += text.compare(p, end.size(), end) == 0 ? 'E' : text[p + start.size()];
  EXPECT_NE(order.find("0E1E20E"), std::string::npos) << order;
  EXPECT_EQ(order.find("2E"), std::string::npos) << order;
}

// The test print's data stay the page's input: a page after "/{TEST}/" that gives only A
// prints B's test data too.
TEST_F(OutputKindTest, TestDataStayTheInput) {
  auto field = [](int n, const char* name, int y) {
    return "Field " + std::to_string(n) + " " + name + " 0 4 1 1 1 1 3000 0 400 " +
           std::to_string(y) +
           " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0";
  };
  std::string form = Form("t.frm", {kA4, field(1, "A", 400), field(2, "B", 800)});
  printjob::JobResult r = Run({{form, {Value("A", "a1")}, {"/{TEST}/"}, {}}});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(PageCount(r.file), 2);
  EXPECT_EQ(TextOf(r.file, 1), "4XXX4XXX");
  EXPECT_EQ(TextOf(r.file, 2), "a14XXX");
}

// The form reader reads the same tables as the engine's: an Image line and the lines of a
// colour section change nothing on the page.
TEST_F(OutputKindTest, ImageLinesAndColourSectionsChangeNothing) {
  std::vector<std::string> plain = {kA4, kLine, kFoot};
  std::vector<std::string> extra = plain;
  extra.insert(extra.begin() + 1, "Image \"pic.bmp\" \"\" 400 800 800 1200");
  extra.push_back("[Color]");
  extra.push_back("Palette 0 255 0 0");
  extra.push_back("LineColor 0 1");
  std::string a = Form("plain.frm", plain);
  std::string b = Form("extra.frm", extra);
  printjob::JobResult ra = Run({{a, {Value("FOOT", "x")}}});
  printjob::JobResult rb = Run({{b, {Value("FOOT", "x")}}});
  ASSERT_TRUE(ra.ok());
  ASSERT_TRUE(rb.ok());
  Gray ga = pdftest::Render(ra.file, 1, kDpi), gb = pdftest::Render(rb.file, 1, kDpi);
  ASSERT_EQ(ga.width, gb.width);
  ASSERT_EQ(ga.height, gb.height);
  EXPECT_EQ(ga.pixels, gb.pixels);
  EXPECT_GT(ga.InkCount(Px(400), Px(380), Px(4000), Px(420)), 0);
}

}  // namespace
}  // namespace pdfouttest

// The GDI build through the print API, with the test back-end as gdiout: the picture names
// the print manager supplied for a page's picture fields, whose list goes once any name came
// back; the status a page's output set, kept over the switch to the next form and back.
#include <string>

#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;

// A text field T (data slot 0) and a picture field P (kind 3) of three occurrences (slots 1 to
// 3). The print manager's list of picture names has one entry per field: slots 2 and 3 have
// none.
std::string PictureForm() {
  return "Page 2 0 0 0 0 0 1 1 \"Pictures\"\n"
         "Field 1 T 0 10 1 1 1 1 1800 0 100 1500 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 0 0 0 0\n"
         "Field 2 P 0 10 1 1 1 1 1800 0 100 300 400 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 3 0 3 0 500\n";
}

class GdiJob : public SessionTest {
 protected:
  void TearDown() override {
    unsetenv("PAXMERE_TESTOUT_BUILD");
    SessionTest::TearDown();
  }
  void Build(const char* family) {
    setenv("PAXMERE_TESTOUT_BUILD", family, 1);
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PRINTER\n[PrintManage]\nSpoolMethod=2\n");
  }
};

// The page asks for the name of each picture-field slot; the list of names is freed after the
// page when any slot had one. The engine's other builds free it only when the last slot asked
// had one, so here the list stays for the next page.
TEST_F(GdiJob, PictureNameListFreedWhenAnyNameCameBack) {
  struct Row {
    const char* family;
    bool freed;
  } rows[] = {{"gdi", true}, {"reference", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.family);
    Build(r.family);
    home.WriteIni("PICTURES.FRM", PictureForm());
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("PICTURES.FRM").c_str(), 1), 0);
    char name[] = "LOGO.BMP";
    ASSERT_EQ(KyCallFunc4PM(12, 1, nullptr, name, 0), 0);
    ASSERT_EQ(KysOut(h, "T", "page"), 0);
    KyEndPage(h);
    if (r.freed)
      EXPECT_EQ(KyGetBmpFileName(1), nullptr);
    else
      EXPECT_STREQ(KyGetBmpFileName(1), "LOGO.BMP");
    KyQuit(h);
  }
}

// A form continued on a next form: a repeat past the last occurrence prints the page and
// loads the next form (KySetForm mode 3); the page end of that form prints it and loads the
// first form again. Both loads start the engine afresh; the failure the page's output set (a
// picture not found, -31) must still be the call's answer. Fault pinned: both calls answered 0.
TEST_F(GdiJob, PageFailureKeptOverTheSwitchToTheNextFormAndBack) {
  Build("gdi");
  // [Debug] BackStatus: a repeat call answers what its RPID left, not only its data line.
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PRINTER\n[PrintManage]\nSpoolMethod=2\n"
                                "[Debug]\nBackStatus=1\n");
  auto form = [&](const char* name, const std::string& next) {
    home.WriteIni(name, "Page 2 0 0 0 0 0 1 1 \"JOB\" \"\" 0 0 0 \"" + next + "\" 1\n"
                        "Bitmap 400 400 320 80 \"GONE.BMP\" \"1\" 0 0\n"
                        "Field 1 ITEM 0 10 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 "
                        "\"\" \"\" \"\" \"1\" -1 0 0 0 2 1 100\n");
    return home.Path(name);
  };
  const std::string first = form("FIRST.FRM", home.Path("SECOND.FRM"));
  form("SECOND.FRM", "");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, first.c_str(), 1), 0);
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(KysOutn(h, "ITEM", n, "x"), 0);
  // The fourth occurrence is the next form's first: FIRST's page goes out without its picture.
  EXPECT_EQ(KysOutn(h, "ITEM", 4, "y"), -31);
  EXPECT_EQ(KyEndPage(h), -31);  // SECOND's page, then FIRST again
  int pages = 0;
  for (const auto& l : FullTrace()) pages += l.entry == "Page_Out";
  EXPECT_EQ(pages, 2);
  KyQuit(h);
}

}  // namespace

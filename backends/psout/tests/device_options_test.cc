// psout's job level read back: the models' DSC header and setup, the page-device options as
// Ghostscript receives them (setpagedevice redefined to print its dictionary), the binding
// shift, the ORVEX8000 and LBP-1060 sets, the PJL wrapper, the colour texts and the colour rows
// dropped after batches, and outside text (PIN, media colour) escaped and kept out of the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "psout_fixture.h"
#include "testing/bmp.h"

namespace {

using pstest::PageSpec;
using pstest::PsoutTest;

std::string OneFieldForm(const PageSpec& p = {}) {
  return pstest::PageLine(p) + pstest::LineLine(400, 600, 2000, 600) +
         pstest::FieldLine(1, "F0", 400, 400, 3000);
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& key) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find(key) != std::string::npos) out.push_back(l);
  return out;
}

// --- The JPP model's header: w = (W / 25.4 - 1) x 72 and h = H / 25.4 x 72, truncated ---------
struct JppCase {
  const char* name;
  PageSpec page;
  const char* paperLine;
};
class JppHeader : public PsoutTest, public ::testing::WithParamInterface<JppCase> {};

TEST_P(JppHeader, PaperLineSecondAndSetupsBracketed) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("");
  StartJob("JPP", OneFieldForm(GetParam().page));
  Field("F0", "JPP");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_EQ(out.rfind(std::string("%!PS-Adobe-3.0\r\n") + GetParam().paperLine + "\r\n", 0), 0u)
      << out.substr(0, 80);
  EXPECT_TRUE(Has(out, "gs\r\n%%BeginSetup\r\n"));
  EXPECT_TRUE(Has(out, "%%EndSetup\r\ngr\r\n"));
  EXPECT_TRUE(Has(out, "gs\r\n%%BeginPageSetup\r\n"));
  EXPECT_TRUE(Has(out, "%%EndPageSetup\r\ngr\r\n"));
  EXPECT_EQ(Render(out).exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, JppHeader,
    ::testing::Values(
        // 210 x 297 mm: 7.2677 x 72 = 523.3, 11.693 x 72 = 841.9.
        JppCase{"A4Portrait", PageSpec{}, "%%NULPaperMedia: STANDARD () 523 841 4"},
        JppCase{"A4Landscape", PageSpec{2, 1}, "%%NULPaperMedia: STANDARD () 769 595 4"},
        // 2540 tenths of a millimetre are 10 inches, 66 lines of 1/6 inch are 11.
        JppCase{"FreeSize",
                [] {
                  PageSpec p;
                  p.size = 7, p.paperWidth = 2540, p.paperLength = 66;
                  return p;
                }(),
                "%%NULPaperMedia: STANDARD () 648 792 4"},
        // No measures: fanfold paper of 381 mm (15 inches) by 11 inches.
        JppCase{"FreeSizeWithoutMeasures", PageSpec{7}, "%%NULPaperMedia: STANDARD () 1008 792 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Continuous paper asks for its own measures; a form that leaves them 0 asks for fanfold
// paper of 381 mm by 11 inches, never a page size of 0, and draws on it.
TEST_F(PsoutTest, FreeSizePageSize) {
  PAXTEST_REQUIRE_TOOL("gs");
  const struct {
    int width, length;
    const char* pageSize;
  } cases[] = {{2540, 66, "/PageSize [720 792]"},
               {0, 0, "/PageSize [1080 792]"},
               {0, 33, "/PageSize [1080 396]"},
               {2100, 0, "/PageSize [595 792]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageSize);
    TearDown();
    SetUp();
    PageSpec p;
    p.size = 7, p.paperWidth = c.width, p.paperLength = c.length;
    Settings("");
    StartJob("", OneFieldForm(p));
    Field("F0", "free");
    EndPage();
    EndJob();
    const std::string out = pstest::Captured();
    std::vector<std::string> sizes = Matching(PageDevices(out), "/PageSize [");
    ASSERT_FALSE(sizes.empty());
    for (const std::string& line : sizes) EXPECT_TRUE(Has(line, c.pageSize)) << line;
    EXPECT_EQ(Render(out).exit_code, 0);
  }
}

TEST_F(PsoutTest, OtherModelsKeepTheLevelTwoHeaderAndThePolicies) {
  Settings("[PostScript]\nPageSizePolicy=3\n");
  StartJob("DDP", OneFieldForm());
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_EQ(out.rfind("%!PS-Adobe-2.0\r\n%%Creator:", 0), 0u);
  EXPECT_TRUE(Has(out,
                  "%%BeginSetup\r\n"
                  "1 dict dup /Policies 1 dict dup /PageSize 3 put put setpagedevice\r\n"
                  "1 dict dup /Policies 1 dict dup /HWResolution 1 put put setpagedevice\r\n"
                  "1 dict dup /Policies 1 dict dup /Duplex 1 put put setpagedevice\r\n"
                  "1 dict dup /Policies 1 dict dup /PolicyNotFound 1 put put setpagedevice\r\n"
                  "1 dict dup /HWResolution [400 400] put setpagedevice\r\n%%EndSetup\r\n"))
      << out;
  EXPECT_FALSE(Has(out, "ProcessColorModel"));
  EXPECT_FALSE(Has(out, "NumCopies"));  // DDP's flag 3 is 0
}

// --- Generic options as a device receives them ----------------------------------------------

TEST_F(PsoutTest, CopiesByThePrinterInSimplexByTheEngineInDuplex) {
  PAXTEST_REQUIRE_TOOL("gs");
  struct Case {
    int duplex;
    const char* numCopies;
    int pagesWritten;
  } cases[] = {{0, "PD /NumCopies 3", 1}, {1, "PD /NumCopies 1", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duplex);
    TearDown();
    SetUp();
    PageSpec p;
    p.copies = 3;
    p.duplex = c.duplex;
    Settings("");
    StartJob("", OneFieldForm(p));
    Field("F0", "copies");
    EndPage();
    EndJob();
    const std::string out = pstest::Captured();
    EXPECT_EQ(Count(out, "showpage"), c.pagesWritten);
    std::vector<std::string> pd = PageDevices(out);
    EXPECT_EQ(Matching(pd, "/NumCopies"), std::vector<std::string>{c.numCopies});
    if (c.duplex == 1) {
      std::vector<std::string> duplex = Matching(pd, "/Duplex true");
      ASSERT_EQ(duplex.size(), 1u);  // written once: the option did not change
      EXPECT_TRUE(Has(duplex[0], "/Tumble true"));
    }
  }
}

// A job whose model writes no NumCopies has its copies made by the engine, also after a job
// whose copies the printer made: the next job's model (PrinterName) or its switch
// (PageDeviceNumCopies) left at the printer's side printed one copy of three.
TEST_F(PsoutTest, CopiesByTheEngineWhenTheNextJobWritesNoNumCopies) {
  PageSpec p;
  p.copies = 3;
  p.duplex = 0;
  for (const char* next : {"[PostScript]\nPrinterName=ORVEX8000PS\n",
                           "[PostScript]\nPageDeviceNumCopies=False\n"}) {
    SCOPED_TRACE(next);
    TearDown();
    SetUp();
    Settings("");
    StartJob("", OneFieldForm(p));
    Field("F0", "copies");
    EndPage();
    EndJob();
    ASSERT_EQ(Count(pstest::Captured(), "showpage"), 1);  // NumCopies 3 made them
    pstest::Captured().clear();
    Settings(next);
    Start_End_Signal(0);
    LoadForm(OneFieldForm(p));
    Field("F0", "copies");
    EndPage();
    EndJob();
    EXPECT_EQ(Count(pstest::Captured(), "NumCopies"), 0);
    EXPECT_EQ(Count(pstest::Captured(), "showpage"), 3);
  }
}

// After a page whose copies the printer made, stacked pages of a form of two parts are copied
// by the engine again (the decision is the page's own, not the one left by the last page).
TEST_F(PsoutTest, StackedPagesTakeTheirCopiesAfterAPrinterCopiedPage) {
  PageSpec simplex;
  simplex.copies = 3;
  Settings("");
  StartJob("", OneFieldForm(simplex));
  EndPage();  // one page, NumCopies 3
  PageSpec parts;
  parts.copies = 3, parts.parts = 2;
  LoadForm(OneFieldForm(parts), "G.FRM");
  Send("/{STKD}/");
  Send("/{STKM 1}/");
  EndPage();
  Send("/{STKP 1,1}/");
  Send("/{STKD}/");
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_EQ(Count(out, "showpage"), 1 + 2 * 3);
  EXPECT_TRUE(Has(out, "{1 dict dup /NumCopies 1 put setpagedevice} if"));
}

// Tray 1 unmapped (priority and position 1), tray 2 mapped to -1 (manual feed), back to 1.
TEST_F(PsoutTest, ManualFeedOnAndOffAroundTheInputAttributes) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("", true, "[PostScript]\nPaperDev2=-1\n");
  StartJob("", OneFieldForm());
  for (int tray : {1, 1, 2, 1}) {
    Send("/{TRAY " + std::to_string(tray) + "}/");
    EndPage();
  }
  EndJob();
  std::vector<std::string> pd = Matching(PageDevices(pstest::Captured()), "Priority");
  std::vector<std::string> all = PageDevices(pstest::Captured());
  std::vector<std::string> feed;
  for (const std::string& l : all)
    if (Has(l, "/ManualFeed") || Has(l, "/InputAttributes")) feed.push_back(l);
  ASSERT_EQ(feed.size(), 4u) << ::testing::PrintToString(all);
  EXPECT_TRUE(Has(feed[0], "/InputAttributes"));
  EXPECT_EQ(feed[1], "PD /ManualFeed true");
  EXPECT_EQ(feed[2], "PD /ManualFeed false");
  EXPECT_TRUE(Has(feed[3], "/InputAttributes"));
  EXPECT_EQ(pd.size(), 2u);
}

TEST_F(PsoutTest, BindingShiftAlternatesFrontAndBack) {
  PAXTEST_REQUIRE_TOOL("gs");
  PageSpec p;
  p.duplex = 2;
  p.binding = 10;  // 10 mm = 157 dots of 1/400 inch = 28 points
  Settings("");
  StartJob("", OneFieldForm(p));
  EndPage();
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  size_t front = out.find("\r\n28 0 tr\r\n"), back = out.find("\r\n-28 0 tr\r\n");
  ASSERT_NE(front, std::string::npos) << out;
  ASSERT_NE(back, std::string::npos);
  EXPECT_LT(front, back);
  std::vector<std::string> pd = PageDevices(out);
  EXPECT_EQ(Matching(pd, "/Duplex true").size(), 1u);
  EXPECT_TRUE(Has(Matching(pd, "/Duplex true")[0], "/Tumble false"));
}

// Every job starts on a fresh printer and a front side: its first page asks for manual feed
// and takes the front's binding shift whatever the last job's last page left (a job after one
// that ended in manual feed fed from the tray, as did every page but the first outside job
// spool mode; without the duplex option, the sides counted on from the last job).
TEST_F(PsoutTest, EachJobStartsAfreshOnAFrontSide) {
  struct Case {
    const char* name;
    const char* keys;
    PageSpec page;
    const char* firstPage;  // in the first page of each job
  } cases[] = {
      {"manual feed", "", PageSpec{.tray = 2}, "1 dict dup /ManualFeed true put setpagedevice"},
      {"binding shift", "[PostScript]\nPageDeviceDuplex=False\n",
       PageSpec{.duplex = 2, .binding = 10}, "%%EndPageSetup\r\n28 0 tr\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Settings(c.keys, true, "[PostScript]\nPaperDev2=-1\n");
    for (int job = 0; job < 2; ++job) {
      SCOPED_TRACE(job);
      pstest::Captured().clear();
      if (job == 0) {
        StartJob("", OneFieldForm(c.page));
      } else {
        Start_End_Signal(0);
        LoadForm(OneFieldForm(c.page));
      }
      EndPage();  // one page: a front side, manual feed
      EndJob();
      EXPECT_TRUE(Has(pstest::Captured(), c.firstPage));
    }
    // Outside job spool mode every page is a job of its own.
    TearDown();
    SetUp();
    Settings(c.keys, false, "[PostScript]\nPaperDev2=-1\n");
    StartJob("", OneFieldForm(c.page));
    EndPage();
    EndPage();
    EndJob();
    EXPECT_EQ(Count(pstest::Captured(), c.firstPage), 2);
  }
}

TEST_F(PsoutTest, PageDeviceKeysSwitchOffOnlyWithFalse) {
  Settings(
      "[PostScript]\nPageDeviceDuplex=false\nPageDeviceInputAttributes=no\n"
      "PageDeviceNumCopies=False\n");
  PageSpec p;
  p.duplex = 2, p.binding = 10;
  StartJob("", OneFieldForm(p));
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_FALSE(Has(out, "/Duplex known"));
  EXPECT_FALSE(Has(out, "NumCopies"));
  EXPECT_TRUE(Has(out, "/InputAttributes"));
  EXPECT_TRUE(Has(out, "\r\n28 0 tr\r\n"));
}

// The output bin: "/{OBIN " overrides the page's bin and goes through the OutputBin map; the
// option is written where the value changes only (a page without a bin, -1, writes none).
// TraySwitch True adds its line to the setup.
TEST_F(PsoutTest, OutputAttributesByTheBinOverrideAndMap) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[PostScript]\nTraySwitch=True\n", true, "[PostScript]\nOutputBin3=7\n");
  StartJob("", OneFieldForm());
  EndPage();
  Send("/{OBIN 3}/");
  EndPage();
  EndPage();
  Send("/{OBIN 2}/");
  EndPage();
  EndJob();
  std::vector<std::string> pd = PageDevices(pstest::Captured());
  EXPECT_EQ(Matching(pd, "/TraySwitch true").size(), 1u);
  std::vector<std::string> bins = Matching(pd, "/OutputAttributes");
  ASSERT_EQ(bins.size(), 2u) << ::testing::PrintToString(pd);
  EXPECT_TRUE(Has(bins[0], "/Priority [7]")) << bins[0];
  EXPECT_TRUE(Has(bins[1], "/Priority [2]")) << bins[1];  // no key for bin 2: the number
}

// "/{BIND " does nothing here; "/{DUPL " replaces the page's duplex type and margin, which
// rewrites the duplex option and starts the sides again (type 1, 5 mm: 14 points up on the
// front, down on the back).
TEST_F(PsoutTest, BindChangesNothingDuplOverridesThePage) {
  PageSpec p;
  p.duplex = 2, p.binding = 10;
  Settings("");
  StartJob("", OneFieldForm(p));
  Send("/{BIND 1 20}/");
  EndPage();
  Send("/{DUPL 1 5}/");
  EndPage();
  EndPage();
  Send("/{DUPL 0 0}/");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  std::vector<std::string> shifts;
  for (size_t at = out.find("%%EndPageSetup\r\n"); at != std::string::npos;
       at = out.find("%%EndPageSetup\r\n", at + 1)) {
    size_t from = at + 16, to = out.find("\r\n", from);
    shifts.push_back(out.substr(from, to - from));
  }
  EXPECT_EQ(shifts, (std::vector<std::string>{"28 0 tr", "0 -14 tr", "0 14 tr",
                                              "[0.18 0 0 0.18 0 0] concat"}));
  EXPECT_EQ(Count(out, "currentpagedevice /Duplex known"), 3);
  EXPECT_TRUE(Has(out, "{2 dict dup /Duplex true put dup /Tumble true put setpagedevice} if"));
  EXPECT_TRUE(Has(out, "{1 dict dup /Duplex false put setpagedevice} if"));
}

// --- ORVEX8000 -------------------------------------------------------------------------------

std::string StripPjl(const std::string& doc) {
  std::string out = doc;
  for (const std::string& pjl : {std::string("\x1b%-12345X@PJL JOB\n@PJL ENTER LANGUAGE = "
                                             "POSTSCRIPT \n"),
                                 std::string("\x1b%-12345X@PJL EOJ\n")}) {
    for (size_t at = out.find(pjl); at != std::string::npos; at = out.find(pjl))
      out.erase(at, pjl.size());
  }
  return out;
}

TEST_F(PsoutTest, OrvexStapleAndPunchLines) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[ORVEX8000PS]\nEFStapler=1\nEFPunch=-1\n", true, "[ORVEX8000PS]\n");
  PageSpec p;
  StartJob("ORVEX8000", OneFieldForm(p));
  Send("/{PNCH 2}/");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  // EFStapler not 0: output bin 4 (the lower tray), staple position 0.
  EXPECT_TRUE(Has(out, "[{\r\n<</OutputType (DalvoLower)>>setpagedevice\r\n} stopped cleartomark"));
  EXPECT_TRUE(Has(out,
                  "[{\r\n<< \r\n/Collate true  /CollateDetails <</Type 6 /AlignSet true>> \r\n"
                  "/Staple 2  /StapleDetails << /Type 14 /Angle 0 /Position 0 >> \r\n"
                  ">> setpagedevice\r\n} stopped cleartomark\r\n"))
      << out;
  // EFPunch -1: the job's punch 2, unmapped, is position 3 in portrait.
  EXPECT_TRUE(Has(out,
                  "[{\r\n<< /Punch 2 \r\n/PunchDetails << /Type 4 /Position 3 >> >> "
                  "setpagedevice\r\n} stopped cleartomark\r\n"));
  EXPECT_EQ(out.rfind("\x1b%-12345X@PJL JOB\n", 0), 0u);
  EXPECT_EQ(Render(StripPjl(out)).exit_code, 0);
}

// Every spool document that opens a PJL job closes it: one pair per document in both spool
// modes, and after "/{ENDDOC}" the next document opens its own.
TEST_F(PsoutTest, OnePjlPairPerDocument) {
  PAXTEST_REQUIRE_TOOL("gs");
  for (bool jobSpool : {true, false}) {
    SCOPED_TRACE(jobSpool);
    TearDown();
    SetUp();
    Settings("", jobSpool);
    StartJob("ORVEX8000PS", OneFieldForm());
    EndPage();
    EndPage();
    if (jobSpool) Send("/{ENDDOC}/");
    EndPage();
    LoadForm(OneFieldForm(), "G.FRM");  // a second form: STD_Init again
    EndPage();
    EndJob();
    const std::string out = pstest::Captured();
    const int docs = jobSpool ? 2 : 4;
    EXPECT_EQ(Count(out, "@PJL JOB"), docs);
    EXPECT_EQ(Count(out, "@PJL EOJ"), docs);
    EXPECT_EQ(Count(out, "%%EOF"), docs);
    // Each EOJ follows its document's trailer.
    EXPECT_EQ(Count(out, "%%EOF\r\n\x1b%-12345X@PJL EOJ\n"), docs);
    EXPECT_EQ(Render(StripPjl(out)).exit_code, 0);
  }
}

// [PostScript] PrinterName alone: the first job is already the ORVEX8000's, with its settings.
TEST_F(PsoutTest, PrinterNameChoosesTheModelAndItsSettingsBeforeTheHeader) {
  Settings("[PostScript]\nPrinterName=orvex8000ps\n[ORVEX8000PS]\nEFStapler=3\n");
  StartJob("", OneFieldForm());
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_EQ(out.rfind("\x1b%-12345X@PJL JOB\n", 0), 0u);
  EXPECT_TRUE(Has(out, "/Type 14 /Angle 0 /Position 2 >> "));  // staple 3: position 2
  EXPECT_FALSE(Has(out, "NumCopies"));                         // not the Default row's options
}

TEST_F(PsoutTest, SecurePrintPinEscaped) {
  PAXTEST_REQUIRE_TOOL("gs");
  struct Case {
    const char* pin;
    const char* written;  // null: secure print is off (the first four are not all digits)
  } cases[] = {{"1(a)", nullptr}, {"1234)", "( ) (200001010000) (1234\\)) secureprint"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    TearDown();
    SetUp();
    Settings(std::string("[ORVEX8000PS]\nEFSecure=true\nEFPasswd=") + c.pin + "\n");
    setenv("PAXMERE_DETERMINISTIC", "1", 1);  // the job stamp of 2000-01-01 00:00
    StartJob("ORVEX8000", OneFieldForm());
    EndPage();
    EndPage();
    EndJob();
    unsetenv("PAXMERE_DETERMINISTIC");
    const std::string out = pstest::Captured();
    if (c.written)
      EXPECT_EQ(Count(out, c.written), 2) << out;  // on every page
    else
      EXPECT_FALSE(Has(out, "secureprint"));
    EXPECT_EQ(Render(StripPjl(out)).exit_code, 0);
  }
}

TEST_F(PsoutTest, MediaColourEscapedAndALongOneRefused) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[PostScript]\nPageDeviceMediaColor=True\n", true,
           "[PostScript]\nMediaColor1=(x) show\nMediaColor2=" + std::string(32, 'w') + "\n");
  StartJob("", OneFieldForm());
  EndPage();
  Send("/{TRAY 2}/");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_TRUE(Has(out, "{1 dict dup /MediaColor (\\(x\\) show) put setpagedevice} if")) << out;
  EXPECT_EQ(Count(out, "/MediaColor ("), 1);  // the 32-character colour is not written
  std::vector<std::string> pd = PageDevices(out);
  EXPECT_EQ(Matching(pd, "/MediaColor"), std::vector<std::string>{"PD /MediaColor (\\(x\\) show)"});
  EXPECT_EQ(Render(out).exit_code, 0);
}

// --- LBP-1060 -------------------------------------------------------------------------------

TEST_F(PsoutTest, Lbp1060XjxLines) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[LBP-1060PS]\nEFStapler=5\n");
  PageSpec p;
  p.landscape = 1;
  p.duplex = 0;
  StartJob("lbp-1060ps", OneFieldForm(p));
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_FALSE(Has(out, "printerinfo"));  // EFDestination absent: no mail box
  EXPECT_TRUE(Has(out, "[{\r\n/XJXsettraysel where { pop 1 XJXsettraysel } if\r\n} stopped"));
  EXPECT_TRUE(Has(out,
                  "[{\r\n/XJXSetEngineDuplex where { pop 0 XJXSetEngineDuplex } if\r\n"
                  "/XJXSetEngineBinding where { pop 0 XJXSetEngineBinding } if\r\n} stopped"));
  EXPECT_TRUE(Has(out,
                  "[{\r\n/XJXsetsorter where { pop 0 XJXsetsorter } if\r\n"
                  "/XJXsetcollate where { pop false XJXsetcollate } if\r\n} stopped"));
  EXPECT_TRUE(Has(out, "[{\r\n/XJXsetstapler where { pop 8 XJXsetstapler } if\r\n} stopped"));
  EXPECT_TRUE(Has(out, "[{\r\n/XJXsetpunch where { pop 0 XJXsetpunch } if\r\n} stopped"));
  EXPECT_EQ(Render(out).exit_code, 0);
}

// --- Colour ------------------------------------------------------------------------------------

// Palette 0 (255, 128, 0), 1 (255, 0, 0); the line in palette 0, the field in 1.
std::string ColourForm() {
  return pstest::PageLine({}) + pstest::LineLine(400, 600, 2000, 600) +
         pstest::FieldLine(1, "F0", 400, 400, 3000) + "CLine 0\nCField F0 1\n" +
         "Color 255 128 0 255 0 0\n";
}

TEST_F(PsoutTest, ColourTexts) {
  Settings("");
  StartJob("", ColourForm());
  EXPECT_STREQ(ps::GetPsColorString(0), "1 0.501 0");
  EXPECT_STREQ(ps::TintColorString(1, 50), "1 0.5 0.5");
  EXPECT_STREQ(ps::TintColorString(1, 100), "1 1 1");
  EXPECT_STREQ(ps::TintColorString(-1, 30), "0.3 0.3 0.3");
  EXPECT_STREQ(ps::GetPsColorString(-1), "0 0 0");
  Field("F0", "red");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_TRUE(Has(out, "{1 dict dup /ProcessColorModel /DeviceCMYK put setpagedevice} if"));
  EXPECT_TRUE(Has(out, "1 0.501 0 r\r\n"));
  EXPECT_TRUE(Has(out, "1 0 0 r\r\n"));

  TearDown();
  SetUp();
  Settings("");
  StartJob("", OneFieldForm());
  EXPECT_STREQ(ps::GetPsColorString(1), "0 0 0");  // no colour sections
  EXPECT_STREQ(ps::TintColorString(3, 30), "0.3 0.3 0.3");
}

// A colour model prints colour, one without the colour flag does not.
// A barcode field draws in its own colour row: every vector bar and its readable text, or the
// raster of BarcodeToImage, take palette 1 (red); the text field keeps palette 0 (blue).
TEST_F(PsoutTest, BarcodeBarsInTheirFieldsColour) {
  PAXTEST_REQUIRE_TOOL("gs");
  struct Case {
    const char* keys;
    const char* red;   // the bars set in red
    const char* bars;  // every bar, whatever its colour (null: one raster)
  } cases[] = {{"", "cp gs 1 0 0 r f gr n", "cp gs "},
               {"[PostScript]\nBarcodeToImage=True\n", "gs\r\n1 0 0 r\r\n200 2837 tr ", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    Settings(c.keys);
    StartJob("", pstest::PageLine({}) + pstest::FieldLine(1, "F0", 400, 400, 3000) +
                     "Field 2 BC 16 40 1 1 1 1 1300 0 200 1540 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                     "\"\" \"1\" -1 0 2 0 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                     "0 1\nCField F0 0\nCField BC 1\nColor 0 0 255 255 0 0\n");
    Field("F0", "text");
    Field("BC", "INV-2026-0417");
    EndPage();
    EndJob();
    const std::string& out = pstest::Captured();
    EXPECT_GT(Count(out, c.red), 0) << out;
    if (c.bars) {
      EXPECT_EQ(Count(out, c.bars), Count(out, c.red));
      EXPECT_TRUE(Has(out, "\r\n1 0 0 r\r\n[20 0 0 20 0 0]/"));  // the readable text
    }
    EXPECT_TRUE(Has(out, "\r\n0 0 1 r\r\n"));
    EXPECT_EQ(Render(out).exit_code, 0);
  }
}

TEST_F(PsoutTest, ColourOnlyOnColourModels) {
  Settings("");
  StartJob("DP300", ColourForm());
  EndPage();
  EndJob();
  EXPECT_FALSE(Has(pstest::Captured(), "ProcessColorModel"));
  EXPECT_FALSE(Has(pstest::Captured(), " r\r\n"));
}

// The rows page data adds (a field's Palette) are dropped after the batch and after STKP.
TEST_F(PsoutTest, ColourRowsBackToTheFormsAfterBatchAndStackOutput) {
  Settings("");
  PageSpec p;
  p.parts = 2;
  StartJob("", pstest::PageLine(p) + pstest::FieldLine(1, "F0", 400, 400, 3000) +
                   "CField F0 1 1\nColor 255 128 0 255 0 0\n");
  const int rows = engine::ColourRowCount();
  Send("/{ATTR F0,Palette=0}/");
  Field("F0", "page");
  EndPage();
  EXPECT_EQ(engine::ColourRowCount(), rows);
  Send("/{STKD}/");
  Send("/{STKM 1}/");
  Send("/{ATTR F0,Palette=0}/");
  Field("F0", "stacked");
  EndPage();
  Send("/{STKP 1,1}/");
  EXPECT_EQ(engine::ColourRowCount(), rows);
  Send("/{STKD}/");
  EndJob();
}

// A painted cell stays inside its rulings as this writer draws them: width number 4 is
// 7 dots here (LineThick's table), so the paint is inset by 7 / 2 + 1 = 4 on every side (the
// painter's own rule counts the number itself: 4 / 2 + 1 = 3).
TEST_F(PsoutTest, PaintedCellInsetByTheWritersLineWidths) {
  Settings("");
  StartJob("", pstest::PageLine({}) + pstest::LineLine(300, 400, 2400, 400, 4) +
                   pstest::LineLine(300, 800, 2400, 800, 4) +
                   pstest::LineLine(300, 400, 300, 800, 4) +
                   pstest::LineLine(2400, 400, 2400, 800, 4) +
                   pstest::FieldLine(1, "F0", 400, 500, 2000));
  Send("/{ATTR F0,Paint=(3,50,2)}/");
  EndPage();
  EndJob();
  // The cell's top left (304, 404); y from the top of A4: 4677 - 404.
  EXPECT_TRUE(Has(pstest::Captured(), "n 304 4273 M")) << pstest::Captured();
}

// A form picture of one bit takes its own palette colour on a colour model.
TEST_F(PsoutTest, OneBitPictureInItsPaletteColour) {
  PAXTEST_REQUIRE_TOOL("gs");
  home.WriteFile("B.BMP", paxtest::BlackBmp());
  Settings("");
  StartJob("ORVEX8000", pstest::PageLine({}) + "Bitmap 400 400 400 100 \"" + home.Path("B.BMP") +
                            "\" \"1\" 0 0\n" + pstest::FieldLine(1, "F0", 400, 800, 3000) +
                            "CBitmap 1\nColor 255 128 0 0 0 255\n");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_TRUE(Has(out, "gs\r\n0 0 1 r\r\n")) << out;
  EXPECT_EQ(Render(StripPjl(out)).exit_code, 0);
}

// The text settings come from [PostScript]: with IgnoreCtrlCode False a control byte reaches
// the text output (which writes it as an empty string), with True it becomes a blank; the
// production printer's section, set the other way, is not read.
TEST_F(PsoutTest, TextSettingsFromThePostScriptSection) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    TearDown();
    SetUp();
    Settings(std::string("[PostScript]\nIgnoreCtrlCode=") + (ignore ? "True" : "False") +
             "\n[XEROX DP300]\nIgnoreCtrlCode=" + (ignore ? "False" : "True") + "\n");
    StartJob("", OneFieldForm());
    Field("F0",
          "A\x01"
          "B");
    Send("/{EOFD}/");
    EndJob();
    EXPECT_EQ(Has(pstest::Captured(), "\r\n()"), !ignore);
  }
}

// "/{DEJT 0}/" takes the blank-back-page permission away for its form; the next READ gives it
// back: the second form's page (a new duplex set-up, so a front side) gets its blank back.
TEST_F(PsoutTest, BlankBackPagePermissionBackAfterRead) {
  Settings("");
  PageSpec first;
  first.duplex = 1;
  StartJob("", OneFieldForm(first));
  Send("/{DEJT 0}/");
  Send("/{DEJT}/");
  EndPage();
  EXPECT_EQ(Count(pstest::Captured(), "showpage"), 1);
  PageSpec second;
  second.duplex = 2;
  LoadForm(OneFieldForm(second), "G.FRM");
  Send("/{DEJT}/");
  EndPage();
  EndJob();
  EXPECT_EQ(Count(pstest::Captured(), "showpage"), 3);
  EXPECT_TRUE(Has(pstest::Captured(), "%%Page: 3 3\r\nshowpage\r\n"));
}

// "/{TPAL}/" prints the palette page: the fields named after the entries hold their values.
TEST_F(PsoutTest, PalettePage) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[PostScript]\nHanCodeType=2\n");
  StartJob("", pstest::PageLine({}) + pstest::FieldLine(1, "P0_G", 400, 400, 3000) +
                   pstest::FieldLine(2, "P0_C", 400, 600, 3000) + "Color 255 128 0\n");
  Send("/{TPAL}/");
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_EQ(Count(out, "showpage"), 1);
  // Placed character by character: "128" at the field, "0" (C of (255, 128, 0)) below it.
  EXPECT_TRUE(Has(out, "(1)400 4226 MS\r\n(2)465 4226 MS\r\n(8)531 4226 MS\r\n")) << out;
  EXPECT_TRUE(Has(out, "(0)400 4026 MS\r\n"));
  EXPECT_EQ(Render(out).exit_code, 0);
}

// The separators between repeated copies print in palette 0 (green here), whatever the
// copies' own colours are (the box in 2, the field in 3).
TEST_F(PsoutTest, CopySeparatorsInPaletteZero) {
  Settings("");
  StartJob("", pstest::PageLine({}) +
                   "RensyaInf 0 600 300 100 100 690 390 100 100 1900 700 0 35\n"
                   "Box 1 2 0 0 1 110 110 680 380 0 0 0 0 \"1\" 0 0 0\n" +
                   pstest::FieldLine(1, "F0", 150, 150, 650) +
                   "CBox 2 2\nCField F0 3\nColor 0 255 0 0 0 0 255 0 0 0 0 255\n");
  const int rows = engine::ColourRowCount();
  for (int k = 0; k < 6; ++k) {
    Field("F0", "label");
    Send("/{EOFD}/");
  }
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_EQ(Count(out, "0 1 0 r\r\n"), 3) << out;  // 2 between the columns, 1 between the rows
  EXPECT_EQ(engine::ColourRowCount(), rows);
}

// The frames the layout makes at run time take their owners' colours: the SubForm's four
// lines its row (blue), the Record's four lines its frame row (green), not the form's first
// row (the red line's).
TEST_F(PsoutTest, RunTimeFramesInTheirOwnersColours) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("");
  const std::string sides = " 1 2 0 1 2 0 1 2 0 1 2 0";
  StartJob("", pstest::PageLine({}) + pstest::LineLine(400, 600, 2000, 600) +
                   "SubForm \"S\" 0 1000 2000 1800 1 0 0 \"\" 2 0 0 0 0" + sides + " 0\n" +
                   "Record \"LINED\" 0 0 2000 100 0 0 1 50 \"\" 2 0 0 0 0" + sides + " 10 0 0\n" +
                   pstest::FieldLine(1, "F0", 100, 1010, 300) +
                   "CLine 1\nCSubForm 4\nCRecord 3 5\n"
                   "Color 0 0 0 255 0 0 0 0 0 0 255 0 0 0 255 0 0 0\n");
  Send("/{SUBF S}/");
  Send("/{RECS LINED 0}/");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_EQ(Count(out, "\r\n1 0 0 r\r\n"), 1) << out;  // the form's own line only
  EXPECT_EQ(Count(out, "\r\n0 0 1 r\r\n"), 4);
  EXPECT_EQ(Count(out, "\r\n0 1 0 r\r\n"), 4);
  EXPECT_EQ(Render(out).exit_code, 0);
}

// --- Job ends --------------------------------------------------------------------------------

TEST_F(PsoutTest, JobEndWithoutPagesWritesNothingAndEndDocStartsANewHeader) {
  Settings("");
  StartJob("", OneFieldForm());
  EndJob();
  EXPECT_EQ(pstest::Captured(), "");
  Start_End_Signal(0);
  for (int i = 0; i < 3; ++i) EndPage();
  Send("/{ENDDOC}/");
  EndPage();
  EndJob();
  const std::string& out = pstest::Captured();
  EXPECT_TRUE(Has(out, "%%Pages: 3\r\n%%EOF\r\n%!PS-Adobe-2.0\r\n"));
  EXPECT_EQ(Count(out, "%!PS-Adobe-2.0"), 2);
}

}  // namespace

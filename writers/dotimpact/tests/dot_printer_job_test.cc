// The two dot printers through the print API as an application drives them (kinds PR201 and
// ESCP: libpr201out.so, libescpout.so; KyInit, the form, field data, KyEndPage, KyQuit), the
// whole job's bytes as the port receives them: the job start and end, cut sheets and
// continuous forms with and without their page length, the verbs FEED, EMPH and a form that
// does not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "pdl/page.h"
#include "printapi/printapi.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"

namespace dotjob {
namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
const std::string E = "\x1b", F = "\x1c", CR = "\r", CRLF = "\r\n", FF = "\x0c";

// PC-PR201.
const std::string kPrStart = E + "H" + E + "\"" + E + "Y" + E + "M" + E + "L000" + E + "K" + E +
                             "f" + E + "]";
const std::string kPrPageBare = F + "04S105" + E + "e11" + F + "w00,00.";
// A page with fields ends its field pass with the attribute reset.
const std::string kPrReset = E + "O0" + F + "06F1-000";
const std::string kPrPage = kPrPageBare + kPrReset;
// ESC/P.
const std::string kEsStart = E + "S" + E + E + "S" + F + "\x18" + E + B({'t', 1}) + E +
                             B({'R', 0}) + E + B({'x', 1}) + E + B({' ', 0}) + E + B({'w', 0}) +
                             F + B({'!', 0}) + F + "&" + F + "K" + F + "\x14" + E + B({'W', 0}) +
                             E + B({'U', 0}) + F + B({'W', 0}) + E + "O";
const std::string kEsPageBare = F + "&" + F + "V" + E + B({'Q', 255}) + E + B({'l', 0});
const std::string kEsPage = kEsPageBare + F + B({'k', 0}) + E + B({'q', 0}) + E + "P";
const std::string kEsEnd = E + B({'t', 3}) + E + "2";
const std::string kEsSheetEnd = CR + E + "\x19R" + E + "S" + E + E + "SK" + F + ".";

std::string Form(int size, int length, bool no_fields = false) {
  const std::string page = "Page " + std::to_string(size) + " 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 " +
                           std::to_string(length) + "\r\n";
  if (no_fields) return page + "Bitmap 100 100 40 40 \"LOGO.BMP\" \"1\"\r\n";
  return page + "Field 1 A 0 10 1 1 1 1 900 0 100 100 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"1\" -1 0 0 0 0 0 0\r\n";
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  const char* name;
  const char* kind;
  int size, length;  // Page record: paper number, continuous length (lines)
  const char* ini;   // [DotPrinter] lines
  int pages;
  std::vector<std::string> before;  // commands after KySetForm
  std::string want;
  std::vector<std::string> after_first{};  // commands after the first page
  bool no_fields = false;  // the form holds a picture and no field; the page gets no data
  std::vector<std::string> before_form{};  // commands after KyInit, before the first KySetForm
  bool form_again = false;  // every page names the form (KySetForm before each)
};

std::vector<Case> Cases() {
  const std::string format66 = B({0x1D, 'A', 0}) + Repeat(B({'@', 0}), 65) + B({'A', 0, 0x1E});
  // The end of a continuous page whose length the printer holds: CR FF to the next form top.
  const std::string pr_next_form = CR + FF + E + "]" + E + "F0000";
  return {
      // CR after a sheet, FF and the sheet release EM CR before the next, ESC 'b' at the end.
      {"Pr201ThreeCutSheets", "PR201", 2, 0, "", 3, {},
       E + "a" + kPrStart + kPrPage + CR + Repeat(kPrPageBare + FF + "\x19" + CR + kPrReset + CR, 2) + E + "b"},
      {"EscpThreeCutSheets", "ESCP", 2, 0, "", 3, {},
       kEsStart + Repeat(kEsPage + kEsEnd + kEsSheetEnd, 3)},
      // A continuous form of 66 lines with its vertical format loaded once at the job start.
      {"Pr201Continuous66", "PR201", 7, 66, "UsePageSizePR201=1\nCutSheetFeeder=0\n", 2, {},
       E + "c1" + kPrStart + format66 + kPrPage + pr_next_form + CR + kPrPageBare + "\x19" + CR + kPrReset +
           pr_next_form + CR},
      // The printer's page length: 12 lines are 2 inches, 10 lines 10 x 30/180 inch; the page
      // ends with FF.
      {"EscpPageLength12", "ESCP", 7, 12, "UsePageSize=1\n", 1, {},
       kEsStart + E + B({'C', 0, 2}) + kEsPage + kEsEnd + FF + CR},
      {"EscpPageLength10", "ESCP", 7, 10, "UsePageSize=1\n", 1, {},
       kEsStart + E + B({'3', 30}) + E + B({'C', 10}) + kEsPage + kEsEnd + FF + CR},
      // A continuous form without a length goes on to the next whole line past the page's
      // last printed line (here the first: nothing prints), not 33 units.
      {"Pr201ContinuousWithoutLength", "PR201", 7, 0, "CutSheetFeeder=0\n", 1, {},
       kPrStart + kPrPage + E + "T20" + CRLF + E + "]" + E + "F0000" + CR},
      {"EscpContinuousWithoutLength", "ESCP", 7, 0, "", 1, {},
       kEsStart + kEsPage + E + B({'3', 30}) + CRLF + E + B({'U', 0}) + E + B({'$', 0, 0}) +
           kEsEnd + CR},
      // FEED 1,30 before the first page: 30/120 inch.
      {"Pr201Feed", "PR201", 2, 0, "", 1, {"/{FEED 1,30}/"},
       E + "a" + E + "T30" + CRLF + kPrStart + kPrPage + CR + E + "b"},
      {"EscpFeed", "ESCP", 2, 0, "", 1, {"/{FEED 1,30}/"},
       E + B({'3', 45}) + CRLF + kEsStart + kEsPage + kEsEnd + kEsSheetEnd},
      // The same feed sent before the first form is loaded is not lost at the form load.
      {"Pr201FeedBeforeTheForm", "PR201", 2, 0, "", 1, {},
       E + "a" + E + "T30" + CRLF + kPrStart + kPrPage + CR + E + "b", {}, false,
       {"/{FEED 1,30}/"}},
      {"EscpFeedBeforeTheForm", "ESCP", 2, 0, "", 1, {},
       E + B({'3', 45}) + CRLF + kEsStart + kEsPage + kEsEnd + kEsSheetEnd, {}, false,
       {"/{FEED 1,30}/"}},
      // And between a page and the next KySetForm: ahead of the second sheet.
      {"Pr201FeedBetweenForms", "PR201", 2, 0, "", 2, {},
       E + "a" + kPrStart + kPrPage + CR + E + "a" + E + "T30" + CRLF + kPrStart + kPrPageBare +
           FF + "\x19" + CR + kPrReset + CR + E + "b",
       {"/{FEED 1,30}/"}, false, {}, true},
      {"EscpFeedBetweenForms", "ESCP", 2, 0, "", 2, {},
       kEsStart + kEsPage + kEsEnd + kEsSheetEnd + E + B({'3', 45}) + CRLF + kEsStart + kEsPage +
           kEsEnd + kEsSheetEnd,
       {"/{FEED 1,30}/"}, false, {}, true},
      // EMPH is accepted (no bit image on these pages: the bytes are the plain job's).
      {"EscpEmphasis", "ESCP", 2, 0, "", 1, {"/{EMPH}/"},
       kEsStart + kEsPage + kEsEnd + kEsSheetEnd},
      // The end emulation bytes come after everything else.
      {"EscpEmulation", "ESCP", 2, 0, "StartEmulationESCP=1b,40\nEndEmulationESCP=1b,3c\n", 1,
       {}, "\x1b\x40" + kEsStart + kEsPage + kEsEnd + kEsSheetEnd + "\x1b\x3c"},
      // The ESC/P printer also takes the PC-PR201 page-format switch's ESC 'c' '1' first.
      {"EscpUsePageSizePR201", "ESCP", 2, 0, "UsePageSizePR201=1\n", 1, {},
       E + "c1" + kEsStart + kEsPage + kEsEnd + kEsSheetEnd},
      {"Pr201ParameterReset", "PR201", 2, 0, "ParameterResetPR201=1\n", 1, {},
       E + "a" + kPrStart + kPrPage + CR + E + "b" + E + "c8"},
      // A page without fields still starts its page and handles its paper.
      {"Pr201PageWithoutFields", "PR201", 2, 0, "", 1, {},
       E + "a" + kPrStart + kPrPageBare + CR + E + "b", {}, true},
      {"EscpPageWithoutFields", "ESCP", 7, 0, "", 1, {},
       kEsStart + kEsPageBare + E + B({'3', 30}) + CRLF + E + B({'U', 0}) + E + B({'$', 0, 0}) +
           kEsEnd + CR,
       {}, true},
      // EJCT ejects the sheet (and releases it) and the next page starts the printer again.
      {"Pr201Eject", "PR201", 2, 0, "", 2, {},
       E + "a" + kPrStart + kPrPage + CR + CR + E + "b" + "\x19" + CR + E + "a" + kPrStart +
           kPrPageBare + FF + "\x19" + CR + kPrReset + CR + E + "b",
       {"/{EJCT}/"}},
      // Cut sheets without the feeder: each sheet leaves by FF, no feeder select, no ESC 'b'.
      {"Pr201CutSheetsWithoutFeeder", "PR201", 2, 0, "CutSheetFeeder=0\n", 2, {},
       kPrStart + kPrPage + CR + FF + kPrPageBare + "\x19" + CR + kPrReset + CR + FF},
      {"EscpCutSheetsWithoutFeeder", "ESCP", 2, 0, "CutSheetFeeder=0\n", 1, {},
       kEsStart + kEsPage + kEsEnd + FF + E + "S" + E + E + "SK" + F + "."},
      // FEED with one argument feeds nothing; STKM is accepted and changes nothing.
      {"Pr201FeedOneArgument", "PR201", 2, 0, "", 1, {"/{FEED 4}/"},
       E + "a" + kPrStart + kPrPage + CR + E + "b"},
      {"EscpFeedOneArgument", "ESCP", 2, 0, "", 1, {"/{FEED 4}/"},
       kEsStart + kEsPage + kEsEnd + kEsSheetEnd},
      {"EscpStackModeVerb", "ESCP", 2, 0, "", 1, {"/{STKM 1}/"},
       kEsStart + kEsPage + kEsEnd + kEsSheetEnd},
      {"EscpEject", "ESCP", 2, 0, "", 2, {},
       kEsStart + kEsPage + kEsEnd + kEsSheetEnd + CR + E + "\x19R" + E + "S" + E + E + "SK" +
           F + "." + kEsStart + kEsPage + kEsEnd + kEsSheetEnd,
       {"/{EJCT}/"}},
  };
}

class DotPrinterJob : public paxtest::HomeTest {};

printjob::JobSpec Spec(const paxtest::TempHome& home, const Case& c, const std::string& out) {
  printjob::JobSpec spec;
  spec.home = home.Path("job");
  spec.kind = c.kind;
  spec.output = out;
  spec.moreIni = std::string("[DotPrinter]\n") + c.ini;
  home.WriteFile("DOT.FRM", Form(c.size, c.length, c.no_fields));
  spec.afterInit = [cmds = c.before_form](int h) {
    for (const std::string& t : cmds) EXPECT_EQ(KyComout(h, t.c_str()), 0) << t;
  };
  for (int p = 0; p < c.pages; ++p) {
    printjob::Page page;
    page.form = p == 0 || c.form_again ? home.Path("DOT.FRM") : "";
    page.before = p == 0 ? c.before : std::vector<std::string>{};
    if (p == 0) page.after = c.after_first;
    // A blank value: these cases are about the paper, the texts are dot_text_test's.
    if (!c.no_fields) page.values = {{"A", 0, " "}};
    spec.pages.push_back(page);
  }
  return spec;
}

TEST_F(DotPrinterJob, JobBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string out = home.Path(std::string(c.name) + ".prn");
    const printjob::JobResult r = printjob::RunJob(Spec(home, c, out));
    EXPECT_EQ(r.init > 0, true);
    for (int v : r.endPage) EXPECT_EQ(v, 0);
    for (int v : r.commands) EXPECT_EQ(v, 0);
    EXPECT_EQ(r.quit, 0);
    const std::string bytes = paxtest::ReadAll(out);
    EXPECT_EQ(bytes, c.want);
    // The decoder of the printer's command tables reads the whole job.
    const pdl::Decoded d =
        std::string(c.kind) == "PR201" ? pdl::DecodePr201(bytes) : pdl::DecodeEscp(bytes);
    EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  }
}

// The end-of-page move of a continuous form whose length the printer holds logs its form feed
// and the reset of the units fed since the form top.
TEST_F(DotPrinterJob, Pr201FormFeedToNextFormIsLogged) {
  const Case c{"", "PR201", 7, 66, "UsePageSizePR201=1\nCutSheetFeeder=0\n", 1, {"/{DBGM 8}/"}, ""};
  const std::string log = home.Path("pos.log");
  printjob::JobSpec spec = Spec(home, c, home.Path("pos.prn"));
  spec.moreIni += "[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n";
  const printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(r.quit, 0);
  const std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find("<Pctl_POS> \x8E\x9F\x95\xC5\x82\xD6\x82\xCC" "FF"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<Pctl_POS>, (Move_Y > 0) \xC4\xB0\xC0\xD9\x89\xFC\x8Ds\xC4\xDE\xAF"
                      "\xC4\x90\x94\x8F\x89\x8A\xFA\x89\xBB fLineOutCnt[0]"),
            std::string::npos);
}

// Outside job spool mode each page is a document of its own at the printer's port; the job
// start goes with the first, the job end with the last.
TEST_F(DotPrinterJob, PageDocumentsAtAPrintersPort) {
  for (const char* kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    paxtest::Listener printer;
    Case c{"", kind, 2, 0, "", 2, {}, ""};
    printjob::JobSpec spec = Spec(home, c, "");
    spec.port = printer.Url();
    spec.jobSpool = false;
    const printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_EQ(r.quit, 0);
    const std::vector<std::string> docs = printer.Docs(2);
    std::string all;
    for (const auto& d : docs) all += d;
    if (std::string(kind) == "PR201")
      EXPECT_EQ(all, E + "a" + kPrStart + kPrPage + CR + kPrPageBare + FF + "\x19" + CR + kPrReset + CR + E + "b");
    else
      EXPECT_EQ(all, kEsStart + Repeat(kEsPage + kEsEnd + kEsSheetEnd, 2));
    EXPECT_GE(docs.size(), 2u);
  }
}

// A form that does not exist: -30, and the port receives nothing.
TEST_F(DotPrinterJob, MissingFormSendsNothing) {
  for (const char* kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const std::string out = home.Path(std::string(kind) + "-missing.prn");
    Case c{"", kind, 2, 0, "", 1, {}, ""};
    printjob::JobSpec spec = Spec(home, c, out);
    spec.pages[0].form = home.Path("NONE.FRM");
    const printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.setForm.size(), 1u);
    EXPECT_EQ(r.setForm[0], -30);
    EXPECT_EQ(paxtest::ReadAll(out), "");
  }
}

}  // namespace
}  // namespace dotjob

namespace dotjob {
namespace {

// A job that names its form again on page 2 prints the same two sheets as one that keeps it:
// the new form's page count starts at 0, yet the PC-PR201 sheet page 1 left in the printer
// must be ejected (FF) before page 2, which printed over it on the same sheet.
TEST_F(DotPrinterJob, FormSetAgainPrintsEachPageOnASheetOfItsOwn) {
  for (const char* kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    std::vector<pdl::Decoded> decoded;
    for (bool again : {false, true}) {
      const std::string out = home.Path(std::string(kind) + (again ? "-again.prn" : "-kept.prn"));
      Case c{"", kind, 2, 0, "", 2, {}, ""};
      printjob::JobSpec spec = Spec(home, c, out);
      spec.pages[0].values = {{"A", 0, "ABC"}};
      spec.pages[1].values = {{"A", 0, "XYZ"}};
      if (again) spec.pages[1].form = home.Path("DOT.FRM");
      const printjob::JobResult r = printjob::RunJob(spec);
      EXPECT_TRUE(r.init > 0 && r.quit == 0);
      const std::string bytes = paxtest::ReadAll(out);
      decoded.push_back(std::string(kind) == "PR201" ? pdl::DecodePr201(bytes)
                                                     : pdl::DecodeEscp(bytes));
      EXPECT_TRUE(decoded.back().ok()) << decoded.back().error << " at " << decoded.back().offset;
    }
    ASSERT_EQ(decoded[0].pages.size(), 2u);
    ASSERT_EQ(decoded[1].pages.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
      std::string kept, again;
      for (const pdl::Cell& cell : decoded[0].pages[p].cells) kept += cell.code;
      for (const pdl::Cell& cell : decoded[1].pages[p].cells) again += cell.code;
      EXPECT_EQ(again, kept) << "page " << p + 1;
      // Each page's own text (ESC/P sends it in full-width cells: "#A#B#C").
      EXPECT_NE(kept.find(p == 0 ? "A" : "X"), std::string::npos) << kept;
      EXPECT_EQ(kept.find(p == 0 ? "X" : "A"), std::string::npos) << kept;
    }
  }
}

}  // namespace
}  // namespace dotjob

namespace dotjob {
namespace {

// A picture of width x height pixels inked in rows [from, to).
std::string Bmp(int width, int height, int from, int to) {
  engine::MonoImage image;
  image.Reset(width, height);
  for (int y = from; y < to; ++y)
    for (int x = 0; x < width; ++x) image.SetBlack(x, y);
  const std::vector<uint8_t> bmp = engine::EncodeEngineBmp(image);
  return std::string(bmp.begin(), bmp.end());
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// EMPH on pages with a picture, against the plain job: each page is one sheet and the sheets
// are the plain job's dot for dot (every second strike lands where the first did). ESC/P
// strikes an image line twice (the image, CR, the image again) before the paper moves on,
// PC-PR201 puts the image between ESC '!' and ESC '"'.
struct EmphCase {
  const char* name;
  std::string picture, bitmap;  // A.BMP and its Bitmap line
  std::string fields;           // Field lines beside the picture
  std::vector<printjob::FieldValue> values;
  std::string escp_holds = "";  // bytes the ESC/P job holds (the move the case is about)
};

// The picture is the page's last line: it was kept past the page end and replayed on the next
// page's first CR LF with the page end and its eject (a third sheet), never struck twice on
// its own sheet.
// A double-height text beside the picture and a text 10 dots lower: the head goes back up to
// it (the tall text reached a line above), and the picture's line is struck again before
// that reverse feed, not 10 dots above its place after it.
// A picture of 100 x 24 dots inked in its rows 4 and 5: every column's first byte is FF
// (0C), and so is every write of its column bytes; they are ink, not a form feed.
std::vector<EmphCase> EmphCases() {
  const std::string kanji = "\x8a\xbf";
  auto field = [](int n, const char* name, const char* tate, int x, int y) {
    return "Field " + std::to_string(n) + " " + name + " 0 20 " + tate + " 1 1 " +
           std::to_string(x + 800) + " 0 " + std::to_string(x) + " " + std::to_string(y) +
           " 108 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n";
  };
  const std::string black = Bmp(40, 20, 0, 20);
  const std::string bitmap = "Bitmap 400 1200 142 53 \"A.BMP\" \"1\" 0 0\r\n";
  return {
      {"PictureLast", black, bitmap, "", {}},
      {"ReverseFeedAfterPicture",
       black,
       bitmap,
       field(1, "TALL", "2 1", 1800, 1200) + field(2, "NEAR", "1 1", 2800, 1222),
       {{"TALL", 0, kanji}, {"NEAR", 0, kanji}},
       E + "j" + B({14})},
      // 222 x 53 in 1/400 inch: 100 x 24 dots.
      {"ColumnBytesLikeAFormFeed",
       Bmp(100, 24, 4, 6),
       "Bitmap 400 1200 222 53 \"A.BMP\" \"1\" 0 0\r\n",
       "",
       {},
       E + "*\x27" + B({100, 0}) + FF + B({0, 0}) + FF},
  };
}

TEST_F(DotPrinterJob, EmphasisedPicturePagesAreOneSheetEach) {
  for (const EmphCase& c : EmphCases()) {
    home.WriteFile("A.BMP", c.picture);
    home.WriteFile("PIC.FRM", "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n" + c.bitmap + c.fields);
    for (const std::string kind : {"ESCP", "PR201"}) {
      SCOPED_TRACE(c.name + (" " + kind));
      std::string bytes[2];
      pdl::Decoded decoded[2];
      for (const bool emph : {false, true}) {
        const std::string tag = std::string(c.name) + "-" + kind + (emph ? "-emph" : "");
        printjob::JobSpec spec;
        spec.home = home.Path("job-" + tag);
        spec.kind = kind;
        spec.output = home.Path(tag + ".prn");
        spec.moreIni = "[DotPrinter]\nBitmapPrint=1\n";
        for (int p = 0; p < 2; ++p) {
          printjob::Page page;
          page.form = p == 0 ? home.Path("PIC.FRM") : "";
          if (p == 0 && emph) page.before = {"/{EMPH}/"};
          page.values = c.values;
          spec.pages.push_back(page);
        }
        const printjob::JobResult r = printjob::RunJob(spec);
        EXPECT_TRUE(r.init > 0 && r.quit == 0);
        for (int v : r.endPage) EXPECT_EQ(v, 0);
        bytes[emph] = paxtest::ReadAll(spec.output);
        decoded[emph] =
            kind == "PR201" ? pdl::DecodePr201(bytes[emph]) : pdl::DecodeEscp(bytes[emph]);
        EXPECT_TRUE(decoded[emph].ok()) << decoded[emph].error << " at " << decoded[emph].offset;
      }
      const pdl::Decoded& plain = decoded[0];
      const pdl::Decoded& emph = decoded[1];
      ASSERT_EQ(plain.pages.size(), 2u);
      ASSERT_EQ(emph.pages.size(), 2u) << "one sheet a page";
      for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_GT(plain.pages[p].Count(), 0);
        EXPECT_EQ(pdl::UnmatchedDots(emph.pages[p], plain.pages[p], 0), 0);
        EXPECT_EQ(pdl::UnmatchedDots(plain.pages[p], emph.pages[p], 0), 0);
      }
      if (kind == "ESCP") {
        EXPECT_NE(bytes[1].find(c.escp_holds), std::string::npos);
        // The sheets split at their ejects: two images on each, none after the last.
        const std::string eject = E + "\x19R";
        std::vector<std::string> sheets;
        size_t from = 0;
        for (size_t at = bytes[1].find(eject); at != std::string::npos;
             at = bytes[1].find(eject, from)) {
          sheets.push_back(bytes[1].substr(from, at - from));
          from = at + eject.size();
        }
        sheets.push_back(bytes[1].substr(from));
        ASSERT_EQ(sheets.size(), 3u);
        const std::string image = E + "*\x27";
        EXPECT_EQ(Count(bytes[0], image), 2u);
        for (size_t p = 0; p < 2; ++p) {
          EXPECT_EQ(Count(sheets[p], image), 2u) << "sheet " << p + 1;
          // The second strike: back to the line's start, the line again.
          const size_t first = sheets[p].find(image), second = sheets[p].rfind(image);
          EXPECT_LT(sheets[p].find(CR, first), second);
        }
        EXPECT_EQ(Count(sheets[2], image), 0u);
      } else {
        EXPECT_EQ(Count(bytes[1], E + "!" + E + "J"), 2u);
        EXPECT_EQ(Count(bytes[1], E + "\""), Count(bytes[0], E + "\"") + 2);
      }
    }
  }
}

}  // namespace
}  // namespace dotjob

namespace dotjob {
namespace {

// The verbs the dot printers accept without acting on them answer 0 and leave the job's bytes
// as they are without them.
TEST_F(DotPrinterJob, VerbsWithoutActionChangeNoByte) {
  const char* verbs[] = {"/{STKM 1}/",     "/{STKD}/",       "/{SATOCUT}/",   "/{XATR 1}/",
                         "/{RIDC 1}/",     "/{MCKD 1}/",     "/{CSVF A.CSV}/", "/{PVSP 1}/",
                         "/{FAXP 1}/",     "/{SDFP 1}/",     "/{DEJT}/",      "/{DEJT 1}/",
                         "/{BIND 1}/"};
  for (const char* kind : {"PR201", "ESCP"}) {
    Case plain{"plain", kind, 2, 0, "", 1, {}, ""};
    const std::string want_out = home.Path(std::string(kind) + "-plain.prn");
    printjob::RunJob(Spec(home, plain, want_out));
    const std::string want = paxtest::ReadAll(want_out);
    ASSERT_FALSE(want.empty());
    for (const char* verb : verbs) {
      SCOPED_TRACE(std::string(kind) + " " + verb);
      Case c{"verb", kind, 2, 0, "", 1, {verb}, ""};
      const std::string out = home.Path(std::string(kind) + "-verb.prn");
      const printjob::JobResult r = printjob::RunJob(Spec(home, c, out));
      ASSERT_EQ(r.commands.size(), 1u);
      EXPECT_EQ(r.commands[0], 0);
      for (int v : r.endPage) EXPECT_EQ(v, 0);
      EXPECT_EQ(paxtest::ReadAll(out), want);
    }
  }
}

}  // namespace
}  // namespace dotjob

namespace dotjob {
namespace {

// The job, page and rebuild steps log their lines (with the engine's debug output on), a
// continuous page its travel, and EMPH and the parameter reset theirs.
TEST_F(DotPrinterJob, JobAndPageStepsAreLogged) {
  struct Row {
    const char* kind;
    int size;
    const char* ini;
    std::vector<std::string> lines;
  } rows[] = {
      {"PR201", 2, "ParameterResetPR201=1\n",
       {"Start_End_Signal(0) ...", "Start_End_Signal(1) ...", "Start_End_Signal(...) End",
        "<STD_Init> ...", "<STD_End> ...", "Entrance of Page_Out", "Goto D_Field()",
        "Check at End of Page Page.Size=2", "/{EOFD}/ fRealData=[1], Page.StackMode=[0]",
        "Entrance of Rebuild_FIELD", "Exit of Rebuild_FIELD", "Entrance of Build_Tategaki",
        "Exit of Rebuild_Tategaki", "Entrance of AdjistLineTopEnd",
        "Entrance of Convert400toXXX", "<Pctl_ParameterReset>",
        "<CommandExe> /{EMPH}/ \xBA\xCF\xDD\xC4\xDE (\x8B\xAD\x92\xB2)"}},
      {"ESCP", 7, "",
       {"<STD_Init> ...", "<STD_End> ...", "Check at End of Page Page.Size=7",
        "Entrance of GetBarcodeSize",
        "\x98""A\x91\xB1\x92\xA0\x95[ \x8C\xBB\x8D\xDD\x82x=0, Y\xBB\xB2\xBD\xDE=0",
        "<CommandExe> /{EMPH}/ \xBA\xCF\xDD\xC4\xDE (\x8B\xAD\x92\xB2)"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    const Case c{"", r.kind, r.size, 0, r.ini, 1, {"/{DBGM 8}/", "/{EMPH}/"}, ""};
    const std::string log = home.Path(std::string(r.kind) + ".log");
    printjob::JobSpec spec = Spec(home, c, home.Path("log.prn"));
    spec.moreIni += "[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n";
    const printjob::JobResult res = printjob::RunJob(spec);
    EXPECT_EQ(res.quit, 0);
    const std::string text = paxtest::ReadAll(log);
    for (const std::string& line : r.lines)
      EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text;
  }
}

}  // namespace
}  // namespace dotjob

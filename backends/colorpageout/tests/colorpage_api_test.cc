// libcolorpageout.so through the print API, as an application prints: a colour form (a line,
// a filled box, a framed box and a field, each in its palette colour) to a FILE: port and to a
// loopback raw-port listener. Every document decodes (testing/pdl) with no byte left over; the
// page's ink agrees with pdfout's page of the same job rendered by pdftoppm, and each item lies
// in the cyan, magenta, yellow and black planes of its palette colour; PrintMode MONO sends no
// colour command at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "printapi/form_info.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/bounded_child.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// Runs a one-page CPN4 job and decodes it: one page of four colour planes.
void PrintOneColourPage(const printjob::JobSpec& spec, pdl::Decoded* d) {
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.quit, 0);
  *d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d->ok()) << d->error << " at byte " << d->offset;
  ASSERT_EQ(d->pages.size(), 1u);
  ASSERT_EQ(d->pages[0].planes.size(), 4u);
}


// Palette 0 red, 1 blue, 2 green, 3 black. The thick line is red, the filled box blue with a
// green frame, the empty box black, the field green.
const char* const kColourForm =
    "Page 2 0 0 1 0 0 1 1 \"colour\"\n"
    "Line 0 6 0 400 600 3000 600 0 \"1\" 0 0\n"
    "Box 0 4 0 1 1 400 1000 1400 1600 0 0 0 0 \"1\" 0 0 0\n"
    "Box 0 4 0 0 1 1800 1000 2800 1600 0 0 0 0 \"1\" 0 0 0\n"
    "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 210 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
    "-1 0 0 0 0 0 \"\" 0\n"
    "CLine 0\nCBox 2 1\nCBox 3 16\nCField NAME 2\n"
    "Color 255 0 0 0 0 255 0 255 0 0 0 0 255 255 255\n";

class ColorPageApi : public paxtest::HomeTest {
 protected:
  printjob::JobSpec Spec(const std::string& name, const std::string& kind) {
    home.WriteIni("COLOUR.FRM", kColourForm);
    printjob::Page page;
    page.form = home.Path("COLOUR.FRM");
    page.values.push_back({"NAME", 0, "GREEN", false});
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = kind;
    spec.pages = {page};
    return spec;
  }
};

// Three pages of the colour form: every decoded page agrees with pdfout's, and its items
// stand in the planes of their palette colours.
TEST_F(ColorPageApi, PlanesAgreeWithThePdfColours) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  printjob::JobSpec spec = Spec("cpn4", "CPN4");
  spec.pages = paxtest::AtLeastThreePages(spec.pages);
  spec.output = home.Path("colour.prn");
  printjob::JobResult job = printjob::RunJob(spec);
  ASSERT_GT(job.init, 0);
  ASSERT_EQ(job.quit, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  pdl::Decoded d = pdl::DecodeEscPage(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 3u);
  // The palette is registered in CMYK: red is 0,255,255,0, black pure K.
  EXPECT_NE(stream.find("Cf,0,0,255,255,0*"), std::string::npos);
  EXPECT_NE(stream.find("Cf,3,0,0,0,255*"), std::string::npos);

  // The pages' ink lies where pdfout's pages have it.
  printjob::JobSpec pdf = Spec("pdf", "PDF");
  pdf.pages = paxtest::AtLeastThreePages(pdf.pages);
  pdf.output = home.Path("colour.pdf");
  printjob::JobResult r = printjob::RunJob(pdf);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(
      paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", r.file, home.Path("ref")}).exit_code, 0);
  ASSERT_EQ(paxtest::PbmPages(home.Path("ref")), 3);
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(
        paxtest::ReadAll(paxtest::PdftoppmPage(home.Path("ref"), static_cast<int>(n) + 1)), &ref));
    const pdl::Page& ours = d.pages[n];
    ASSERT_EQ(ours.planes.size(), 4u);
    EXPECT_GT(BlockAgreement(ours, ref), 0.97);
    EXPECT_GT(BlockAgreement(ref, ours), 0.97);
    // Each item in the planes of its palette colour (dots at 300 dpi).
    struct Probe {
      const char* what;
      int x, y;
      bool c, m, y_, k;
    } const probes[] = {
        {"red line", 1200, 450, false, true, true, false},
        {"blue fill", 675, 975, true, true, false, false},
        {"green frame", 299, 975, true, false, true, false},
        {"black overlay frame", 1350, 975, false, false, false, true},
        {"paper", 1700, 975, false, false, false, false},
    };
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.what);
      EXPECT_EQ(ours.planes[0].Get(p.x, p.y), p.c);
      EXPECT_EQ(ours.planes[1].Get(p.x, p.y), p.m);
      EXPECT_EQ(ours.planes[2].Get(p.x, p.y), p.y_);
      EXPECT_EQ(ours.planes[3].Get(p.x, p.y), p.k);
    }
    // The field's characters are green.
    ASSERT_FALSE(ours.cells.empty());
    const pdl::Cell& c = ours.cells[0];
    EXPECT_TRUE(ours.planes[0].Get(c.x + 1, c.y + 1));
    EXPECT_FALSE(ours.planes[1].Get(c.x + 1, c.y + 1));
    EXPECT_TRUE(ours.planes[2].Get(c.x + 1, c.y + 1));
  }
}

// The Page line's vertical print adjustment moves the page by itself: the colour build takes
// no base clip offset, whatever [LIPS4] BaseClipArea says (100/400 inch: 75 dots).
TEST_F(ColorPageApi, PrintAdjustmentTakesNoBaseClip) {
  int top[2] = {-1, -1};
  for (int n = 0; n < 2; ++n) {
    printjob::JobSpec spec = Spec("adjust" + std::to_string(n), "CPN4");
    std::string form = kColourForm;
    form.replace(0, form.find('"'), n ? "Page 2 0 0 1 0 100 1 1 " : "Page 2 0 0 1 0 0 1 1 ");
    home.WriteIni("ADJUST.FRM", form);
    spec.pages[0].form = home.Path("ADJUST.FRM");
    spec.output = home.Path("adjust" + std::to_string(n) + ".prn");
    spec.moreIni = "[LIPS4]\nBaseClipArea=2\n";
    pdl::Decoded d;
    ASSERT_NO_FATAL_FAILURE(PrintOneColourPage(spec, &d));
    // The red line's top edge in the magenta plane.
    for (int y = 0; y < d.pages[0].height() && top[n] < 0; ++y)
      if (d.pages[0].planes[1].Get(1200, y)) top[n] = y;
  }
  ASSERT_GT(top[0], 0);
  EXPECT_EQ(top[1] - top[0], 75);
}

// A painted field: "Paint=(0,50,1)" fills the field's rectangle at half density in palette 0
// (red) under its green text, so right of the text, level with it, about half the dots of the
// magenta plane are set; without the paint none is.
TEST_F(ColorPageApi, PaintedFieldUnderItsText) {
  long beside[2] = {0, 0};
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n ? "painted" : "plain");
    printjob::JobSpec spec = Spec("paint" + std::to_string(n), "CPN4");
    spec.output = home.Path("paint" + std::to_string(n) + ".prn");
    if (n) spec.pages[0].before = {"/{ATTR NAME,Paint=(0,50,1)}/"};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0);
    ASSERT_EQ(r.quit, 0);
    pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    const pdl::Page& page = d.pages[0];
    ASSERT_EQ(page.planes.size(), 4u);
    ASSERT_EQ(page.cells.size(), 5u);  // GREEN
    const pdl::Cell& last = page.cells.back();
    for (int y = last.y + 2; y < last.y + last.height - 2; ++y)
      for (int x = last.x + last.width + 2; x < last.x + last.width + 200; ++x)
        beside[n] += page.planes[1].Get(x, y);
    // The text stays green over the paint.
    EXPECT_FALSE(page.planes[1].Get(last.x + 1, last.y + 1));
    EXPECT_TRUE(page.planes[0].Get(last.x + 1, last.y + 1));
  }
  // 198 x (height - 4) dots looked at.
  EXPECT_EQ(beside[0], 0);
  EXPECT_GT(beside[1], 5000);
  EXPECT_LT(beside[1], 11000);

  // The paint is the page's own: a plain page after a painted one has the plain page's planes.
  std::vector<std::string> planes[2];
  for (int n = 0; n < 2; ++n) {
    printjob::JobSpec spec = Spec("after" + std::to_string(n), "CPN4");
    spec.output = home.Path("after" + std::to_string(n) + ".prn");
    if (n) {
      spec.pages.push_back(spec.pages[0]);
      spec.pages[0].before = {"/{ATTR NAME,Paint=(0,50,1)}/"};
      spec.pages[1].form = "";
    }
    ASSERT_EQ(printjob::RunJob(spec).quit, 0);
    pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), n ? 2u : 1u);
    for (const pdl::Page& plane : d.pages.back().planes) planes[n].push_back(plane.Pbm());
  }
  ASSERT_EQ(planes[0].size(), 4u);
  EXPECT_TRUE(planes[0] == planes[1]) << "the second page keeps the first page's paint";
}

TEST_F(ColorPageApi, MonoPrintsWithoutColourCommands) {
  printjob::JobSpec spec = Spec("mono", "CPN4");
  spec.output = home.Path("mono.prn");
  spec.moreIni = "[CPN4]\nPrintMode=mono\n";
  ASSERT_TRUE(printjob::RunJob(spec).ok());
  const std::string stream = paxtest::ReadAll(spec.output);
  EXPECT_EQ(stream.find("\x1bz"), std::string::npos);
  pdl::Decoded d = pdl::DecodeEscPage(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_TRUE(d.pages[0].planes.empty());
  EXPECT_GT(d.pages[0].Count(), 10000);
}

// The [CPN4] numbers are integer settings: a key that is set with no digits reads 0, a
// missing one its default (GammaAdjust 10, ColorMatching 3), as the writer's log line shows.
TEST_F(ColorPageApi, NumbersWithoutDigitsReadZero) {
  const struct {
    const char* name;
    const char* ini;
    const char* logged;
  } cases[] = {
      {"missing", "", "GammaAdjust=[10] ColorMatching=[3]"},
      {"no digits", "GammaAdjust=\nColorMatching=x\n", "GammaAdjust=[0] ColorMatching=[0]"},
      {"digits", "GammaAdjust=12\nColorMatching=2a\n", "GammaAdjust=[12] ColorMatching=[2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printjob::JobSpec spec = Spec(std::string("numbers-") + c.name, "CPN4");
    spec.output = spec.home + ".prn";
    const std::string log = spec.home + ".log";
    spec.moreIni = std::string("[CPN4]\n") + c.ini +
                   "[Debug]\nDebug=ON\nLevel=16\nOutput=File\nFileName=" + log + "\n";
    ASSERT_TRUE(printjob::RunJob(spec).ok());
    EXPECT_NE(paxtest::ReadAll(log).find(c.logged), std::string::npos) << paxtest::ReadAll(log);
  }
}

// "/{COLR 0}/" after the form is read holds for that form's pages in both spool modes (the
// set-up of every page document leaves it); the next read of a form prints in colour again.
TEST_F(ColorPageApi, ColourSwitchHoldsForTheFormsPages) {
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobSpec spec = Spec(job_spool ? "colr-job" : "colr-page", "CPN4");
    spec.jobSpool = job_spool;
    spec.port = printer.Url();
    printjob::Page first = spec.pages[0], same = first, again = first;
    first.before = {"/{COLR 0}/"};
    same.form = "";
    spec.pages = {first, same, again};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0);
    ASSERT_EQ(r.quit, 0);
    std::string stream;
    for (const std::string& doc : printer.Docs(job_spool ? 1 : 3)) stream += doc;
    pdl::Decoded d = pdl::DecodeEscPage(stream);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 3u);
    // Colour commands only from the page after the second read on (the decoder keeps planes
    // from the first colour command on).
    EXPECT_TRUE(d.pages[0].planes.empty());
    EXPECT_TRUE(d.pages[1].planes.empty());
    EXPECT_FALSE(d.pages[2].planes.empty());
  }
}

// Merge forms ("/{ADFR "), as the colour build merges them: one whose part count differs from
// the main form's is left out, fewer parts as well as more; one of as many parts is laid over
// the main form's pages. The main form has two parts; 1.FRM (one part) draws the rule at
// 600/400 inch, 2.FRM (two parts) the rule at 1000/400 inch.
TEST_F(ColorPageApi, MergeFormOfOtherPartCountIsLeftOut) {
  printjob::JobSpec spec;
  spec.home = home.Path("merge");
  spec.kind = "CPN4";
  spec.output = home.Path("merge.prn");
  spec.pages = {paxtest::MergeFormsPage(home, {1, 2})};
  std::vector<int> stored;
  spec.afterInit = [&](int h) {
    for (const char* f : {"1.FRM", "2.FRM"})
      stored.push_back(KyComout(h, ("/{ADFR " + home.Path(f) + "}/").c_str()));
  };
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(stored, (std::vector<int>{0, 0}));
  ASSERT_EQ(r.quit, 0);
  pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 2u);
  for (const pdl::Page& p : d.pages) {
    EXPECT_FALSE(p.Get(1200, 450));  // 1.FRM's rule
    EXPECT_TRUE(p.Get(1200, 750));   // 2.FRM's rule
  }
}

// "/{COLR 1}/" on a form without colour rows leaves colour output off.
TEST_F(ColorPageApi, ColourOnNeedsColourRows) {
  home.WriteIni("PLAIN.FRM",
                "Page 2 0 0 1 0 0 1 1 \"plain\"\n"
                "Line 0 6 0 400 600 3000 600 0 \"1\" 0 0\n"
                "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 210 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"1\" -1 0 0 0 0 0 \"\" 0\n");
  printjob::JobSpec spec = Spec("plain", "CPN4");
  spec.pages[0].form = home.Path("PLAIN.FRM");
  spec.pages[0].before = {"/{COLR 1}/"};
  spec.output = home.Path("plain.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.quit, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  EXPECT_EQ(stream.find("\x1bz"), std::string::npos);
  pdl::Decoded d = pdl::DecodeEscPage(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_GT(d.pages[0].Count(), 1000);
}

// "/{TPAL}/" (KyTestPalette): the palette fields of the form get the palette's values and the
// page prints through the colour writer, its palette registered; without a form, -23.
TEST_F(ColorPageApi, PalettePage) {
  const char* names[] = {"P0_R", "P0_M", "P0_K", "P1_B", "P1_C", "P1_K"};
  std::string form = "Page 2 0 0 1 0 0 1 1 \"pal\"\n";
  int n = 0;
  for (const char* name : names) {
    char line[256];
    snprintf(line, sizeof line,
             "Field %d %s 0 10 1 1 1 1 2000 0 400 %d 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
             "\"1\" -1 0 0 0 0 0 \"\" 0\n",
             n + 1, name, 400 + 200 * n);
    form += line;
    ++n;
  }
  for (const char* name : names) form += std::string("CField ") + name + " 0\n";
  form += "Color 255 0 0 0 0 0\n";  // entry 0 red, 1 black
  home.WriteIni("PAL.FRM", form);
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=CPN4\n[PrintManage]\nSpoolMethod=2\n[SpoolMode]\nMode=1\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  const std::string spool = home.Path("PAL.PRN");
  ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
  EXPECT_EQ(KyTestPalette(h), -23);
  ASSERT_EQ(KySetForm(h, home.Path("PAL.FRM").c_str(), 1), 0);
  EXPECT_EQ(KyTestPalette(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  const std::string stream = paxtest::ReadAll(spool);
  EXPECT_NE(stream.find("Cf,0,0,255,255,0*Cf,1,0,0,0,255*"), std::string::npos);
  pdl::Decoded d = pdl::DecodeEscPage(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  std::vector<std::string> texts(static_cast<size_t>(n));
  for (const pdl::Cell& c : d.pages[0].cells)
    for (int k = 0; k < n; ++k) {
      const int y = (400 + 200 * k) * 3 / 4;
      if (c.y >= y - 60 && c.y < y + 90) texts[static_cast<size_t>(k)] += c.code;
    }
  // The digits go as full-width JIS codes (0x23 and the digit).
  auto jis = [](const std::string& digits) {
    std::string out;
    for (char ch : digits) out += std::string("#") + ch;
    return out;
  };
  EXPECT_EQ(texts, (std::vector<std::string>{jis("255"), jis("255"), jis("0"), jis("0"), jis("0"),
                                             jis("255")}));
}

// "/{TPAL}/" sent as a command text: the colour back-end prints the palette page after the
// form's; the monochrome ESC/Page back-end has no such verb and prints the form's page alone.
TEST_F(ColorPageApi, PaletteCommandIsTheColourBackEndsOwn) {
  for (const char* kind : {"CPN4", "ESCPAGE"}) {
    SCOPED_TRACE(kind);
    printjob::JobSpec spec = Spec(std::string("tpal-") + kind, kind);
    spec.output = home.Path(std::string("tpal-") + kind + ".prn");
    spec.pages[0].after = {"/{TPAL}/"};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0);
    ASSERT_EQ(r.quit, 0);
    EXPECT_EQ(r.commands, std::vector<int>{0});
    pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    EXPECT_EQ(d.pages.size(), std::string(kind) == "CPN4" ? 2u : 1u);
  }
}

// A document per page to a raw port: each document registers the palette and decodes alone.
TEST_F(ColorPageApi, PageSpoolToASocket) {
  paxtest::Listener printer;
  printjob::JobSpec spec = Spec("socket", "CPN4");
  spec.jobSpool = false;
  spec.port = printer.Url();
  spec.pages.push_back(spec.pages[0]);
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.quit, 0);
  std::vector<std::string> docs = printer.Docs(2);
  ASSERT_GE(docs.size(), 2u);
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE("document " + std::to_string(n + 1));
    EXPECT_NE(docs[n].find("Cf,0,0,255,255,0*"), std::string::npos);
    pdl::Decoded d = pdl::DecodeEscPage(docs[n]);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].planes.size(), 4u);
  }
}

}  // namespace

namespace {

// Colour pictures through the print API: a red, green and blue picture (24-bit, 8-bit,
// 4-bit and opaque 32-bit BMPs) as a form picture, in every compression mode and through a
// look-up table file: each third lies in the planes of its colour, and every mode decodes to
// the same planes.
class ColorPagePictures : public paxtest::HomeTest {};

TEST_F(ColorPagePictures, PlanesOfEveryDepthAndCompression) {
  PAXTEST_REQUIRE_TOOL("convert");
  paxtest::ToolResult made = paxtest::RunTool({"convert",
                                               "-size",
                                               "20x30",
                                               "xc:red",
                                               "xc:lime",
                                               "xc:blue",
                                               "+append",
                                               "(",
                                               "+clone",
                                               "-write",
                                               "BMP3:" + home.Path("RGB24.BMP"),
                                               "+delete",
                                               ")",
                                               "(",
                                               "+clone",
                                               "-type",
                                               "Palette",
                                               "-compress",
                                               "None",
                                               "-write",
                                               "BMP3:" + home.Path("RGB8.BMP"),
                                               "+delete",
                                               ")",
                                               // 32 bits: plain, and bit fields in a V5 head.
                                               "(", "+clone", "-alpha", "on", "-define",
                                               "bmp3:alpha=true", "-write",
                                               "BMP3:" + home.Path("RGB32.BMP"), "+delete", ")",
                                               "(", "+clone", "-alpha", "on", "-write",
                                               "BMP:" + home.Path("RGB32V5.BMP"), "+delete", ")",
                                               "-colors",
                                               "3",
                                               "-depth",
                                               "4",
                                               "-compress",
                                               "None",
                                               "BMP3:" + home.Path("RGB4.BMP")});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // Every colour but black to pure yellow.
  const std::string lut = home.Path("lut");
  ASSERT_EQ(paxtest::RunTool({"python3", "-c",
                              "import os, sys; os.makedirs(sys.argv[1], exist_ok=True); "
                              "[open(sys.argv[1] + '/rgb00%d.lut' % n, 'wb').write(bytes([0, 0, "
                              "255, 0]) * 32768) for n in range(3)]",
                              lut})
                .exit_code,
            0);
  struct Case {
    const char* picture;
    const char* settings;
    bool table;
  } const cases[] = {
      {"RGB24.BMP", "", false},
      {"RGB8.BMP", "", false},
      {"RGB4.BMP", "", false},
      // 32 bits (opaque, plain or with the masks of a V5 head) print as their 24 bits.
      {"RGB32.BMP", "", false},
      {"RGB32V5.BMP", "", false},
      {"RGB24.BMP", "BitmapCompression=1\n", false},
      {"RGB24.BMP", "BitmapCompression=2\n", false},
      {"RGB8.BMP", "BitmapCompression=3\n", false},
      {"RGB24.BMP", "MatchingSpeed=1\nDizzaPattern=3\n", false},
      {"RGB24.BMP", "ColorMatching=0\n", true},
      {"RGB8.BMP", "ColorMatching=1\n", true},
      {"RGB4.BMP", "ColorMatching=2\n", true},
  };
  std::vector<pdl::Page> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + c.settings);
    home.WriteIni("PIC.FRM",
                  std::string("Page 2 0 0 1 0 0 1 1 \"pic\"\nBitmap 400 400 800 400 \"") +
                      c.picture +
                      "\" \"1\" 0 0\n"
                      "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 105 0 0 0 0 0 0 0 0 0 0 "
                      "0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 \"\" 0\n");
    printjob::Page page;
    page.form = home.Path("PIC.FRM");
    page.values.push_back({"NAME", 0, "PICTURE", false});
    printjob::JobSpec spec;
    const std::string job =
        std::string("job-") + c.picture + std::to_string(strlen(c.settings)) + (c.table ? "t" : "");
    spec.home = home.Path(job);
    spec.kind = "CPN4";
    spec.output = spec.home + ".prn";
    spec.moreIni = "[SearchPath]\nPath1=" + home.Path("") + "\n[CPN4]\n" + c.settings;
    spec.pages = {page};
    if (c.table) spec.winIni = "[Paxmere Report]\nRuntime=" + lut + "\n";
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0);
    ASSERT_EQ(r.quit, 0);
    const std::string stream = paxtest::ReadAll(spec.output);
    pdl::Decoded d = pdl::DecodeEscPage(stream);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    ASSERT_EQ(d.pages[0].planes.size(), 4u);
    const std::vector<pdl::Page>& planes = d.pages[0].planes;
    // 800 x 400 at 400,400: 600 x 300 dots at 300,300; thirds of 200 dots.
    struct Probe {
      int x;
      bool c, m, y;
    } const probes[] = {
        {400, false, true, true}, {600, true, false, true}, {800, true, true, false}};
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.x);
      EXPECT_EQ(planes[0].Get(p.x, 450), p.c && !c.table);
      EXPECT_EQ(planes[1].Get(p.x, 450), p.m && !c.table);
      EXPECT_EQ(planes[2].Get(p.x, 450), p.y || c.table);
      EXPECT_FALSE(planes[3].Get(p.x, 450));
    }
    // Nothing outside the picture.
    EXPECT_FALSE(planes[1].Get(290, 450));
    EXPECT_FALSE(planes[1].Get(400, 610));
    if (std::string(c.settings).find("Matching") != std::string::npos) continue;
    if (first.empty()) {
      first = planes;
      continue;
    }
    for (size_t n = 0; n < 4; ++n) EXPECT_TRUE(planes[n].Pbm() == first[n].Pbm()) << n;
  }
}

// A look-up table file longer than the table loads: its first 131,072 bytes are the table (the
// rest is never looked up), the picture prints as with a table of the exact size, and the
// length is in the log. A file one byte short leaves the picture out, and the log says why; so
// does a FIFO (no writer), refused at once instead of waited on for ever in the open (each job
// runs in a child, bounded, so a hang fails the case instead of the run).
TEST_F(ColorPagePictures, ALongLookUpTableLoadsAndAShortOneLeavesThePictureOut) {
  // A white 24-bit picture; tables that turn every colour but black to pure yellow.
  ASSERT_EQ(paxtest::RunTool({"python3", "-c", R"(
import os, struct, sys
w, h = 20, 10
row = b'\xff' * (3 * w) + bytes((-3 * w) % 4)
pixels = row * h
head = b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54)
head += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(os.path.join(sys.argv[1], 'WHITE.BMP'), 'wb').write(head + pixels)
table = bytes([0, 0, 255, 0]) * 32768
for name, data in (('exact', table), ('long', table + bytes(range(256)) * 16),
                   ('short', table[:-1])):
    os.makedirs(os.path.join(sys.argv[1], name), exist_ok=True)
    open(os.path.join(sys.argv[1], name, 'rgb001.lut'), 'wb').write(data)
os.makedirs(os.path.join(sys.argv[1], 'fifo'), exist_ok=True)
os.mkfifo(os.path.join(sys.argv[1], 'fifo', 'rgb001.lut'))
)",
                              home.Path("")})
                .exit_code,
            0);
  home.WriteIni("PIC.FRM",
                "Page 2 0 0 1 0 0 1 1 \"pic\"\nBitmap 400 400 800 400 \"WHITE.BMP\" \"1\" 0 0\n"
                "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"1\" -1 0 0 0 0 0 \"\" 0\n");
  struct Case {
    const char* table;
    bool printed;
    std::vector<std::string> log;  // lines of the log, as UTF-8
  } const cases[] = {
      {"exact", true, {}},
      {"long", true, {"rgb001.lut]は135168ﾊﾞｲﾄです 先頭の131072ﾊﾞｲﾄを使います"}},
      {"short",
       false,
       {"rgb001.lut]は131071ﾊﾞｲﾄしかありません(131072ﾊﾞｲﾄ必要)", "ﾙｯｸｱｯﾌﾟﾃｰﾌﾞﾙの作成に失敗しました"}},
      {"fifo", false, {"ﾙｯｸｱｯﾌﾟﾃｰﾌﾞﾙの作成に失敗しました"}},
  };
  std::string exact;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    printjob::Page page;
    page.form = home.Path("PIC.FRM");
    page.values.push_back({"NAME", 0, "PICTURE", false});
    printjob::JobSpec spec;
    spec.home = home.Path(std::string("job-") + c.table);
    spec.kind = "CPN4";
    spec.output = spec.home + ".prn";
    const std::string log = spec.home + ".log";
    spec.moreIni = "[SearchPath]\nPath1=" + home.Path("") + "\n[CPN4]\nColorMatching=1\n" +
                   "[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" + log + "\n";
    spec.pages = {page};
    spec.winIni = "[Paxmere Report]\nRuntime=" + home.Path(c.table) + "\n";
    const int ran = paxtest::RunBoundedChild([&] {
      printjob::JobResult r = printjob::RunJob(spec);
      return r.init > 0 && r.quit == 0 ? 0 : 1;
    });
    ASSERT_EQ(ran, 0) << "1: the job failed; -1: it hung";
    const std::string stream = paxtest::ReadAll(spec.output);
    pdl::Decoded d = pdl::DecodeEscPage(stream);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    if (c.printed) {
      // 800 x 400 at 400,400: 600 x 300 dots at 300,300, all yellow.
      ASSERT_EQ(d.pages[0].planes.size(), 4u);
      EXPECT_TRUE(d.pages[0].planes[2].Get(600, 450));
      EXPECT_FALSE(d.pages[0].planes[0].Get(600, 450));
      if (exact.empty()) exact = stream;
      EXPECT_TRUE(stream == exact) << "the long table prints as the exact one";
    } else {
      EXPECT_EQ(stream.find("bi{I"), std::string::npos) << "no plane of the picture";
    }
    paxtest::ToolResult text = paxtest::RunTool(
        {"python3", "-c",
         "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('cp932').encode())"},
        paxtest::ReadAll(log));
    ASSERT_EQ(text.exit_code, 0) << text.err;
    for (const std::string& line : c.log) EXPECT_NE(text.out.find(line), std::string::npos) << line;
    if (c.log.empty()) {
      EXPECT_EQ(text.out.find("ﾙｯｸｱｯﾌﾟﾃｰﾌﾞﾙ"), std::string::npos) << text.out;
    }
  }
}

// A picture of smooth colours (four corners red, yellow, blue and green, blended) on a page
// of pdfout and of CPN4. pdftoppm's rendering of pdfout's PDF, blurred and taken to a quarter
// of the size, is turned by Python into the paper colour the printer's rules leave (inks
// 255 - R, G, B, a quarter of their common part to black, the rest through gamma 1.4, each ink
// taking away its primary); the decoded planes, as the paper colour they leave, blurred and
// scaled the same, must agree with it by RMSE within the bound (0.04 to 0.09 seen: the
// dither's dots overlap less than independent ones would). Left as pdftoppm has it, the
// picture is 0.19 off; with the planes of cyan and yellow swapped, 0.41. Every compression,
// the dither patterns, error diffusion, PrintMode MONO (pictures keep their colours) and the
// look-up tables (made by Python with the same rule) give the same colours.
const char* const kPaperColourRule = R"(
import sys
b = open(sys.argv[1], 'rb').read()
parts = b.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
px = parts[4][:w * h * 3]
gamma = [int(255 * (v / 255) ** 1.4 + 1e-9) for v in range(256)]
out = bytearray()
for i in range(0, len(px), 3):
    r, g, b = px[i], px[i + 1], px[i + 2]
    if r == g == b == 0:
        out += bytes(3)
        continue
    c, m, y = 255 - r, 255 - g, 255 - b
    k = min(c, m, y) // 4
    out += bytes(round(255 * (1 - gamma[v - k] / 255) * (1 - k / 255)) for v in (c, m, y))
open(sys.argv[2], 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + bytes(out))
)";

// rgb000.lut to rgb002.lut in the folder: the same rule for the middle colour of each cell of
// 8 x 8 x 8 values.
const char* const kLookUpTables = R"(
import os, sys
gamma = [int(255 * (v / 255) ** 1.4 + 1e-9) for v in range(256)]
out = bytearray()
for r in range(4, 256, 8):
    for g in range(4, 256, 8):
        for b in range(4, 256, 8):
            c, m, y = 255 - r, 255 - g, 255 - b
            k = min(c, m, y) // 4
            out += bytes([gamma[c - k], gamma[m - k], gamma[y - k], k])
os.makedirs(sys.argv[1], exist_ok=True)
for n in range(3):
    open(os.path.join(sys.argv[1], 'rgb00%d.lut' % n), 'wb').write(out)
)";

// A picture blurred past the dither and scaled to a quarter.
bool BlurQuarter(const std::string& in, const std::string& out) {
  return paxtest::RunTool({"convert", in, "-blur", "0x6", "-scale", "25%", out}).exit_code == 0;
}
// RMSE of two pictures, 0 to 1 (9 when compare said nothing).
double Rmse(const std::string& a, const std::string& b) {
  paxtest::ToolResult r = paxtest::RunTool({"compare", "-metric", "RMSE", a, b, "null:"});
  const size_t open = r.err.find('(');
  return open == std::string::npos ? 9 : atof(r.err.c_str() + open + 1);
}

// [ColorPrinter] StretchByWindowsAPI is read when the back-end starts: with "TRUE" a 4- or
// 8-bit picture keeps its bits and its width is raised to a multiple of 4 dots, so a picture
// item 804/400 inch wide (603 dots at 300 dpi) prints 604 dots wide; without the key, 603.
TEST_F(ColorPagePictures, StretchByWindowsApiIsReadAtStart) {
  PAXTEST_REQUIRE_TOOL("convert");
  // Red, green and blue thirds: an 8-bit palette picture (one colour would make a 1-bit one).
  ASSERT_EQ(paxtest::RunTool({"convert", "-size", "20x10", "xc:red", "xc:lime", "xc:blue",
                              "+append", "-type", "Palette", "-compress", "None",
                              "BMP3:" + home.Path("RED8.BMP")})
                .exit_code,
            0);
  home.WriteIni("RED.FRM",
                "Page 2 0 0 1 0 0 1 1 \"red\"\nBitmap 400 400 804 400 \"RED8.BMP\" \"1\" 0 0\n"
                "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"1\" -1 0 0 0 0 0 \"\" 0\n");
  struct Case {
    const char* settings;
    int width;  // dots from x = 300
  } const cases[] = {{"", 603}, {"[ColorPrinter]\nStretchByWindowsAPI=TRUE\n", 604}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    printjob::Page page;
    page.form = home.Path("RED.FRM");
    page.values.push_back({"NAME", 0, "RED", false});
    printjob::JobSpec spec;
    spec.home = home.Path(std::string("job") + std::to_string(c.width));
    spec.kind = "CPN4";
    spec.output = spec.home + ".prn";
    spec.moreIni = "[SearchPath]\nPath1=" + home.Path("") + "\n" + c.settings;
    spec.pages = {page};
    pdl::Decoded d;
    ASSERT_NO_FATAL_FAILURE(PrintOneColourPage(spec, &d));
    // Red at the left edge and blue at the right both hold magenta.
    const pdl::Page& magenta = d.pages[0].planes[1];
    EXPECT_TRUE(magenta.Get(300, 450));
    EXPECT_TRUE(magenta.Get(300 + c.width - 1, 450));
    EXPECT_FALSE(magenta.Get(300 + c.width, 450));
  }
}

TEST_F(ColorPagePictures, ColoursAgreeWithThePdfPicture) {
  PAXTEST_REQUIRE_TOOL("convert");
  PAXTEST_REQUIRE_TOOL("compare");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("python3");
  ASSERT_EQ(paxtest::RunTool({"convert", "-size", "240x160", "xc:", "-sparse-color", "bilinear",
                              "0,0 red 239,0 yellow 0,159 blue 239,159 lime",
                              "BMP3:" + home.Path("BLEND.BMP")})
                .exit_code,
            0);
  // 1,600 x 1,064 at 400,400 (1/400 inch): 1,200 x 798 dots at 300,300.
  home.WriteIni(
      "BLEND.FRM",
      "Page 2 0 0 1 0 0 1 1 \"blend\"\nBitmap 400 400 1600 1064 \"BLEND.BMP\" \"1\" 0 0\n"
      "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
      "\"1\" -1 0 0 0 0 0 \"\" 0\n");
  auto job = [&](const std::string& name, const std::string& kind, const std::string& settings) {
    printjob::Page page;
    page.form = home.Path("BLEND.FRM");
    page.values.push_back({"NAME", 0, "BLEND", false});
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = kind;
    spec.output = home.Path(name + (kind == "PDF" ? ".pdf" : ".prn"));
    spec.moreIni = "[SearchPath]\nPath1=" + home.Path("") + "\n" + settings;
    spec.pages = {page};
    spec.winIni = "[Paxmere Report]\nRuntime=" + home.Path("lut") + "\n";
    return printjob::RunJob(spec);
  };
  // The three look-up tables hold the same rule, taken at the middle of each cell.
  ASSERT_EQ(paxtest::RunTool({"python3", "-c", kLookUpTables, home.Path("lut")}).exit_code, 0);
  printjob::JobResult pdf = job("pdf", "PDF", "");
  ASSERT_TRUE(pdf.ok());
  // The picture less 30 dots each side, from pdftoppm's page.
  const int x0 = 330, y0 = 330, w = 1140, h = 738;
  ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", "300", "-x", std::to_string(x0), "-y",
                              std::to_string(y0), "-W", std::to_string(w), "-H", std::to_string(h),
                              "-singlefile", pdf.file, home.Path("ref")})
                .exit_code,
            0);
  const std::string expected = home.Path("expected.ppm");
  ASSERT_TRUE(BlurQuarter(home.Path("ref.ppm"), home.Path("ref.4.ppm")));
  ASSERT_EQ(paxtest::RunTool({"python3", "-c", kPaperColourRule, home.Path("ref.4.ppm"), expected})
                .exit_code,
            0);
  int n = 0;
  // (Compressions 1 and 2 decode to the planes of 0: PlanesOfEveryDepthAndCompression.)
  for (const char* settings :
       {"", "[CPN4]\nBitmapCompression=3\nDizzaPattern=1\n", "[CPN4]\nMatchingSpeed=1\n",
        "[CPN4]\nPrintMode=MONO\n", "[CPN4]\nColorMatching=0\n",
        "[CPN4]\nColorMatching=2\nDizzaPattern=3\n"}) {
    SCOPED_TRACE(settings);
    const std::string name = "cpn4-" + std::to_string(n++);
    printjob::JobResult r = job(name, "CPN4", settings);
    ASSERT_GT(r.init, 0);
    ASSERT_EQ(r.quit, 0);
    pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(home.Path(name + ".prn")));
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    const std::vector<pdl::Page>& planes = d.pages[0].planes;
    ASSERT_EQ(planes.size(), 4u);
    // The paper's colour under the inks: each of C, M, Y (or K) takes away its primary.
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const bool k = planes[3].Get(x, y);
        for (size_t p = 0; p < 3; ++p) ppm += static_cast<char>(k || planes[p].Get(x, y) ? 0 : 255);
      }
    const std::string ours = home.Path(name + ".ppm");
    FILE* f = fopen(ours.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(ppm.data(), 1, ppm.size(), f);
    fclose(f);
    ASSERT_TRUE(BlurQuarter(ours, ours + ".4.ppm"));
    EXPECT_LT(Rmse(ours + ".4.ppm", expected), 0.11);
  }
}

}  // namespace

namespace {

// The sample and feature-test forms (no colour rows: the monochrome road) through CPN4: every
// stream decodes, the pages agree with pdfout's by 10 x 10 blocks, and zbarimg reads the
// invoice's barcode and QR code off the decoded page.
class ColorPageSamples : public paxtest::HomeTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(ColorPageSamples, AgreeWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string form = GetParam();
  const bool sample = form.rfind("testing/", 0) != 0;
  const std::string stem = sample ? form : form.substr(8);
  const std::string frm =
      paxtest::SourcePath(sample ? "samples/forms/" + stem : "testing/forms/" + stem);
  const std::string data = paxtest::SourcePath(sample ? "samples/data/" + stem + ".txt"
                                                      : "testing/forms/" + stem + ".txt");
  printjob::JobSpec spec;
  spec.home = home.Path("cpn4");
  spec.kind = "CPN4";
  spec.output = home.Path(stem + ".prn");
  spec.pages = printjob::ReadDataFile(data, frm + ".frm");
  spec.moreIni = "[SearchPath]\nPath1=" + frm.substr(0, frm.rfind('/')) + "\n";
  printjob::JobResult ours = printjob::RunJob(spec);
  ASSERT_GT(ours.init, 0);
  ASSERT_EQ(ours.quit, 0);
  printjob::JobSpec pdf = spec;
  pdf.home = home.Path("pdf");
  pdf.kind = "PDF";
  pdf.output = home.Path(stem + ".pdf");
  printjob::JobResult ref = printjob::RunJob(pdf);
  ASSERT_TRUE(ref.ok());
  pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(
      paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", pdf.output, home.Path("ref")}).exit_code,
      0);
  ASSERT_FALSE(d.pages.empty());
  const int digits = static_cast<int>(std::to_string(d.pages.size()).size());
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    char name[32];
    snprintf(name, sizeof name, "ref-%0*zu.pbm", digits, n + 1);
    pdl::Page page;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path(name)), &page)) << name;
    EXPECT_GT(BlockAgreement(page, d.pages[n]), 0.97);
    EXPECT_GT(BlockAgreement(d.pages[n], page), 0.90);
  }
  if (stem != "invoice") return;
  PAXTEST_REQUIRE_TOOL("zbarimg");
  home.WriteFile("page.pbm", d.pages[0].Pbm());
  paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", home.Path("page.pbm")});
  EXPECT_NE(z.out.find("CODE-128:INV-2026-0417"), std::string::npos) << z.out;
  EXPECT_NE(z.out.find("QR-Code:INV-2026-0417"), std::string::npos) << z.out;
}

INSTANTIATE_TEST_SUITE_P(Forms, ColorPageSamples,
                         ::testing::Values("invoice", "delivery_slip", "address_labels",
                                           "testing/all_items", "testing/field_placement"));

}  // namespace

// RPDL's pictures, barcodes and glyph images through the print API: which pictures go into
// the form registered on the printer (the edition mode, WIN.INI [Inkvale]) and which print
// with the pages, the Page tray handed to the writer as it stands, barcodes sized at the
// writer's resolution, kanji drawn as glyph images in the [TAVEL] face, TIFF pictures printed
// like libtiff's own BMP of them with no temporary file left, and the pictures, QR code and
// barcode of a form held dot for dot against pdftoppm's page of pdfout's PDF.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

const std::string kDc2 = "\x1b\x12";

size_t Occurrences(const std::string& s, const std::string& what, size_t from = 0,
                   size_t to = std::string::npos) {
  size_t n = 0;
  for (size_t at = s.find(what, from); at != std::string::npos && at < to;
       at = s.find(what, at + 1))
    ++n;
  return n;
}

// The field every test form prints (a page needs data).
const char kFieldLine[] =
    "Field 1 a 0 10 1 1 1 1 1800 0 100 4400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" -1 0 "
    "0 0 0 0 0\n";

class RpdlPictures : public paxtest::HomeTest {
 protected:
  struct Job {
    std::string form;        // the form file's text (written as forms/t.frm)
    std::string ini;         // more QZREPORT.INI
    std::string win_ini;     // more WIN.INI
    std::string kind = "RPDL2";
    std::string value = "x";  // field a
    int quit = 0;             // KyQuit's answer (the page's status)
    std::function<void(const std::string& job_home)> before;
  };
  std::string Run(const Job& job, const std::string& name) {
    home.WriteFile("forms/" + name + ".frm", job.form);
    for (const char* f : {"LOGO.BMP"})
      home.WriteFile(std::string("forms/") + f,
                     paxtest::ReadAll(paxtest::SourcePath(std::string("samples/forms/") + f)));
    printjob::JobSpec spec;
    spec.home = home.Path("job-" + name);
    spec.kind = job.kind;
    spec.output = home.Path(name + (job.kind == "PDF" ? ".pdf" : ".prn"));
    spec.moreIni = job.ini;
    spec.winIni = job.win_ini;
    printjob::FieldValue v;
    v.field = "a", v.text = job.value;
    spec.pages = {printjob::Page{home.Path("forms/" + name + ".frm"), {v}}};
    if (job.before) {
      mkdir(spec.home.c_str(), 0700);
      job.before(spec.home);
    }
    const printjob::JobResult r = printjob::RunJob(spec);
    if (job.quit == 0)
      EXPECT_TRUE(r.ok()) << name << ": init " << r.init << " quit " << r.quit;
    else
      EXPECT_EQ(r.quit, job.quit) << name;
    return paxtest::ReadAll(spec.output);
  }
};

// Where the registration is in a stream: [begin, end) of ESC DC2 "O<n> " ... ESC DC2 "O ".
std::pair<size_t, size_t> Registration(const std::string& out) {
  const size_t end = out.find(kDc2 + "O ");
  if (end == std::string::npos) return {0, 0};
  return {out.rfind(kDc2 + "O", end - 1), end};
}

// The edition mode decides which pictures the registered form takes: in mode 1, with an
// overlay to carry them, the pictures printed on every page part go in once; a picture left
// out of a part prints with the pages of the other parts; without overlay objects every
// picture prints with the pages. Mode 0 (no [Inkvale]) keeps every picture on the pages.
// Pictures are told apart by their size: 160 x 80 (everywhere) and 80 x 40 (parts 1 and 3).
TEST_F(RpdlPictures, TheEditionModeChoosesThePicturesOfTheRegisteredForm) {
  const std::string pictures =
      "Bitmap 400 400 160 80 \"LOGO.BMP\" \"111\" 0 0\n"
      "Bitmap 400 800 80 40 \"LOGO.BMP\" \"101\" 0 0\n";
  const std::string overlay = "fBox 0 1 200 200 3000 1200 0 0 0\n";
  const std::string page = "Page 2 0 0 0 0 0 1 3 \"P\"\n";
  const std::string big = kDc2 + "G3,160,80,", small = kDc2 + "G3,80,40,";
  const struct {
    const char* name;
    std::string form, win_ini;
    size_t big_in_form, big_on_pages, small_on_pages;
  } rows[] = {
      {"Mode0", page + overlay + pictures + kFieldLine, "", 0, 3, 2},
      {"Mode1OneFBox", page + overlay + pictures + kFieldLine, "[Inkvale]\nA=1\n", 1, 0, 2},
      {"Mode1NoOverlay", page + pictures + kFieldLine, "[Inkvale]\nA=1\n", 0, 3, 2},
  };
  // D_Bitmap(%d : 0=ﾌｫｰﾑ登録 1=その他): each pass logs every picture it looks at.
  const std::string pass_log[2] = {
      "D_Bitmap(0 : 0=\xcc\xab\xb0\xd1\x93o\x98^ 1=\x82\xbb\x82\xcc\x91\xbc)\r\n",
      "D_Bitmap(1 : 0=\xcc\xab\xb0\xd1\x93o\x98^ 1=\x82\xbb\x82\xcc\x91\xbc)\r\n"};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string log = home.Path(std::string(r.name) + ".log");
    const std::string out = Run(
        {r.form, "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n", r.win_ini},
        r.name);
    // Both pictures in the registration (a form with an overlay registers once) and on each
    // of the three page parts.
    const std::string lines = paxtest::ReadAll(log);
    EXPECT_EQ(Occurrences(lines, pass_log[0]), r.form.find("fBox") != std::string::npos ? 2u : 0u);
    EXPECT_EQ(Occurrences(lines, pass_log[1]), 6u);
    const auto [from, to] = Registration(out);
    EXPECT_EQ(Occurrences(out, big, from, to), r.big_in_form);
    EXPECT_EQ(Occurrences(out, small, from, to), 0u);
    EXPECT_EQ(Occurrences(out, big) - Occurrences(out, big, from, to), r.big_on_pages);
    EXPECT_EQ(Occurrences(out, small), r.small_on_pages);
    // Every page shows the picture printed everywhere, from the form or its own.
    const pdl::Decoded d = pdl::DecodeRpdl(out);
    ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
    ASSERT_EQ(d.pages.size(), 3u);
    for (size_t n = 0; n < 3; ++n) EXPECT_EQ(d.pages[n].Count(), d.pages[n == 1 ? 1 : 0].Count()) << n;
    EXPECT_GT(d.pages[0].Count(), d.pages[1].Count());
  }
}

// The writer gets the Page line's tray as written (the reference reader would make 9 a 0) and
// maps it through its own paper-source map: tray 9 is PaperDev9, sent as ESC EM '6'. A key
// that is set but empty is device 0 (the paper chosen by its size) and the keys after it still
// map their trays; "Empty" ends the map, and a tray past it is sent as it stands.
TEST_F(RpdlPictures, ThePageTrayReachesThePaperSourceMap) {
  std::string ten;
  for (int t = 0; t < 10; ++t)
    ten += "PaperDev" + std::to_string(t) + "=" + (t == 9 ? "5" : "1") + "\r\n";
  const struct Row {
    const char* name;
    int tray;
    std::string map;
    std::string sent, not_sent;
  } rows[] = {
      {"tray 9", 9, ten, "\x1b\x19" "6", "\x1b\x19" "2"},
      {"after an empty key", 1, "PaperDev0=\r\nPaperDev1=3\r\n", "\x1b\x19" "4", "\x1b\x19" "2"},
      {"the empty key", 0, "PaperDev0=\r\nPaperDev1=3\r\n", kDc2 + "5@A4R\x1b ", "\x1b\x19"},
      {"no number", 1, "PaperDev0=x\r\nPaperDev1=2\r\n", "\x1b\x19" "3", "\x1b\x19" "2"},
      {"past Empty", 1, "PaperDev0=4\r\nPaperDev1=Empty\r\nPaperDev2=3\r\n", "\x1b\x19" "2",
       "\x1b\x19" "4"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Job job{"Page 2 0 0 " + std::to_string(r.tray) + " 0 0 1 1 \"P\"\n" + kFieldLine};
    const std::string map = "[RPDL]\r\n" + r.map;
    job.before = [&map](const std::string& dir) {
      FILE* f = fopen((dir + "/QZRSRCDV.INI").c_str(), "wb");
      ASSERT_TRUE(f);
      fputs(map.c_str(), f);
      fclose(f);
    };
    const std::string out = Run(job, "tray" + std::to_string(&r - rows));
    EXPECT_NE(out.find(r.sent), std::string::npos);
    EXPECT_EQ(out.find(r.not_sent), std::string::npos);
  }
}

// A Code 128 field 400 units long (1/400 inch) prints 400 dots wide at 400 dpi and 240 at
// 240 dpi (the bars' extent on the decoded page, within the quiet zone's rounding).
TEST_F(RpdlPictures, BarcodesAreSizedAtTheWritersResolution) {
  const std::string form =
      "Page 2 0 0 0 0 0 1 1 \"P\"\n"
      "Field 1 a 16 4 1 1 1 1 800 0 400 1000 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
      "2 0 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
  for (const int dpi : {400, 240}) {
    SCOPED_TRACE(dpi);
    Job job{form, dpi == 240 ? "[TAVEL]\nDensity=1\n" : ""};
    job.value = "AB12";
    const std::string bytes = Run(job, "bar" + std::to_string(dpi));
    const pdl::Decoded d = pdl::DecodeRpdl(bytes);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    const pdl::Page& p = d.pages[0];
    int left = p.width(), right = -1;
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x)
        if (p.Get(x, y)) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left);
    EXPECT_LE(right - left + 1, dpi);
    EXPECT_GE(right - left + 1, dpi * 9 / 10);
  }
}

// Each barcode logs its field's name (in capitals, as the form reader keeps it) with its place
// (1/400 inch, before the page's print adjustment) and the size of the image that carries it,
// the one its image command gives.
TEST_F(RpdlPictures, ABarcodeLogsItsFieldName) {
  const std::string field =
      "Field 1 a 16 4 1 1 1 1 800 0 400 1000 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
      "2 0 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
  // ﾊﾞｰｺｰﾄﾞ印刷 ﾌｨｰﾙﾄﾞ名=[
  const std::string head =
      "\xca\xde\xb0\xba\xb0\xc4\xde\x88\xf3\x8d\xfc \xcc\xa8\xb0\xd9\xc4\xde\x96\xbc=[";
  for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{40, 80}}) {
    SCOPED_TRACE(dx);
    const std::string name = "barlog" + std::to_string(dx);
    const std::string log = home.Path(name + ".log");
    Job job{
        "Page 2 0 0 0 " + std::to_string(dx) + " " + std::to_string(dy) + " 1 1 \"P\"\n" + field,
        "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n"};
    job.value = "AB12";
    const std::string out = Run(job, name);
    const std::string lines = paxtest::ReadAll(log);
    ASSERT_EQ(Occurrences(lines, head), 1u) << lines;
    const size_t line = lines.find(head) + head.size();
    int w = 0, h = 0;
    ASSERT_EQ(sscanf(lines.c_str() + line, "A] x=[400] y=[1000] w=[%d] h=[%d]", &w, &h), 2)
        << lines.substr(line, 80);
    EXPECT_NE(lines.find("h=[" + std::to_string(h) + "]\r\n", line), std::string::npos);
    const size_t at = out.find(kDc2 + "G3,");
    ASSERT_NE(at, std::string::npos);
    int cw = 0, ch = 0, cx = 0, cy = 0;
    ASSERT_EQ(sscanf(out.c_str() + at + 5, "%d,%d,1,1,%d,%d@", &cw, &ch, &cx, &cy), 4);
    EXPECT_EQ(cw, w);
    EXPECT_EQ(ch, h);
    EXPECT_EQ(cx, ((400 + dx) * 720 + 200) / 400);
    EXPECT_EQ(cy, ((1000 + dy) * 720 + 200) / 400);
  }
}

// A kanji of a text: with [TAVEL] Font0 it is drawn as a glyph image (ESC DC2 G3) in that
// face, not sent as its Shift-JIS bytes; without the key it goes as text.
TEST_F(RpdlPictures, AKanjiIsDrawnInTheTavelFace) {
  // "漢" (0x8ABF), 10.5 point.
  const std::string form = "Page 2 0 0 0 0 0 1 1 \"P\"\n"
                           "Text 0 1 1 1 1 1000 0 400 400 105 0 0 0 0 0 0 0 0 0 0 \"\x8a\xbf\" \"1\"\n" +
                           std::string(kFieldLine);
  const std::string as_text = Run({form}, "kanji-text");
  const std::string as_glyph = Run({form, "[TAVEL]\nFont0=IPAMincho\n"}, "kanji-glyph");
  EXPECT_NE(as_text.find("\x8a\xbf"), std::string::npos);
  EXPECT_EQ(as_glyph.find("\x8a\xbf"), std::string::npos);
  EXPECT_GT(Occurrences(as_glyph, kDc2 + "G3,"), Occurrences(as_text, kDc2 + "G3,"));
  const pdl::Decoded d = pdl::DecodeRpdl(as_glyph);
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_GT(d.pages[0].Count(), 100);
}

// A form picture and a picture field in TIFF (bilevel, CCITT G4 by tiffcp) print dot for dot
// like ImageMagick's BMP of the same TIFF, at 400 and 240 dpi; each converted file is gone
// once read, so the temporary folder is empty after the job. A file named .TIF that is no
// TIFF prints no picture and leaves nothing behind either; as a picture field it answers -200.
// A TIFF named in another letter case than its file prints as the file does; one that is not
// there answers -31.
TEST_F(RpdlPictures, TiffPicturesPrintLikeTheirBmp) {
  PAXTEST_REQUIRE_TOOL("tiffcp");
  PAXTEST_REQUIRE_TOOL("convert");
  const std::string logo = paxtest::SourcePath("samples/forms/LOGO.BMP");
  mkdir(home.Path("forms").c_str(), 0700);
  ASSERT_EQ(paxtest::RunTool({"convert", logo, "-threshold", "50%", "-depth", "1", "-type",
                              "bilevel",
                              "TIFF:" + home.Path("plain.tif")}).exit_code, 0);
  ASSERT_EQ(paxtest::RunTool({"tiffcp", "-c", "g4", home.Path("plain.tif"),
                              home.Path("forms/X.TIF")}).exit_code, 0);
  // A bilevel BMP: the picture fields of a monochrome writer take no other depth.
  ASSERT_EQ(paxtest::RunTool({"convert", home.Path("forms/X.TIF"), "-type", "bilevel",
                              "BMP3:" + home.Path("forms/REF.BMP")}).exit_code, 0);
  home.WriteFile("forms/BAD.TIF", std::string("II*\0") + std::string(200, '\x55'));
  const std::string tmp = home.Path("tmp");
  mkdir(tmp.c_str(), 0700);
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  auto form = [&](const std::string& picture) {
    return "Page 2 0 0 0 0 0 1 1 \"P\"\n"
           "Bitmap 400 400 320 160 \"" + picture + "\" \"1\" 0 0\n"
           "Field 1 a 0 200 1 1 1 1 1040 0 400 1600 160 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
           "\"1\" 0 0 3 0 0 0 0\n";
  };
  for (const int dpi : {400, 240}) {
    SCOPED_TRACE(dpi);
    const std::string ini = dpi == 240 ? "[TAVEL]\nDensity=1\n" : "";
    const std::string d = std::to_string(dpi);
    Job tiff{form("X.TIF"), ini}, bmp{form("REF.BMP"), ini};
    tiff.value = home.Path("forms/X.TIF"), bmp.value = home.Path("forms/REF.BMP");
    const pdl::Decoded a = pdl::DecodeRpdl(Run(tiff, "tif" + d));
    const pdl::Decoded b = pdl::DecodeRpdl(Run(bmp, "bmp" + d));
    ASSERT_TRUE(a.ok()) << a.error;
    ASSERT_TRUE(b.ok()) << b.error;
    ASSERT_EQ(a.pages.size(), 1u);
    ASSERT_EQ(b.pages.size(), 1u);
    EXPECT_GT(b.pages[0].Count(), 1000);
    EXPECT_EQ(pdl::UnmatchedDots(a.pages[0], b.pages[0], 0), 0);
    EXPECT_EQ(pdl::UnmatchedDots(b.pages[0], a.pages[0], 0), 0);
    Job bad{form("BAD.TIF"), ini};
    bad.value = home.Path("forms/BAD.TIF");
    bad.quit = -200;
    const std::string out = Run(bad, "bad" + d);
    EXPECT_EQ(out.find(kDc2 + "G3,"), std::string::npos);
    EXPECT_TRUE(pdl::DecodeRpdl(out).ok());
    // Named in another letter case than the file ("x.tif" beside "X.TIF"): found as every
    // file is, and printed as the picture itself, never as an empty one.
    Job lower{form("x.tif"), ini};
    lower.value = home.Path("forms/x.tif");
    const pdl::Decoded c = pdl::DecodeRpdl(Run(lower, "lower" + d));
    ASSERT_TRUE(c.ok()) << c.error;
    ASSERT_EQ(c.pages.size(), 1u);
    EXPECT_EQ(pdl::UnmatchedDots(c.pages[0], b.pages[0], 0), 0);
    EXPECT_EQ(pdl::UnmatchedDots(b.pages[0], c.pages[0], 0), 0);
  }
  // A form picture that is not there answers -31 with its name in the log; the page prints.
  const std::string log = home.Path("gone.log");
  Job gone{form("GONE.TIF"), "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n"};
  gone.value = home.Path("forms/X.TIF");
  gone.quit = -31;
  EXPECT_TRUE(pdl::DecodeRpdl(Run(gone, "gone")).ok());
  EXPECT_NE(paxtest::ReadAll(log).find("GONE.TIF"), std::string::npos) << paxtest::ReadAll(log);
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  DIR* dir = opendir(tmp.c_str());
  ASSERT_TRUE(dir);
  std::vector<std::string> left;
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") left.push_back(e->d_name);
  closedir(dir);
  EXPECT_TRUE(left.empty()) << left.front();
}

// A bilevel form picture, a Code 128 field and a QR code (an fBox too, so that in the edition
// mode the picture goes into the registered form), through rpdlout and through pdfout drawn
// by pdftoppm -mono at the same resolution: outside the codes at most 0.5 % of either
// page's black dots lack a black dot of the other within one dot; zbarimg reads both codes
// off our page.
TEST_F(RpdlPictures, PicturesAndCodesAgreeWithThePdf) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("zbarimg");
  const std::string form =
      "Page 2 0 0 0 0 0 1 1 \"P\"\n"
      "fBox 0 1 200 200 3000 2600 0 0 0\n"
      "Bitmap 400 400 640 320 \"MONO.BMP\" \"1\" 0 0\n"
      "Field 1 a 16 8 1 1 1 1 1600 0 400 1200 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
      "0 2 0 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "QRCode 2000 1200 400 400 2 1 0 0 0 0 2C qr 0 0 null null 1\n";
  // A bilevel picture of square blocks: pdftoppm dithers colours where our writer takes a
  // threshold, and smooths a slanted edge it enlarges.
  mkdir(home.Path("forms").c_str(), 0700);
  ASSERT_EQ(paxtest::RunTool({"convert", "-size", "160x80", "pattern:checkerboard", "-threshold",
                              "50%", "-type", "bilevel", "BMP3:" + home.Path("forms/MONO.BMP")})
                .exit_code,
            0);
  for (const int dpi : {400, 240})
    for (const bool edition : {false, true}) {
      const std::string d = std::to_string(dpi) + (edition ? "e" : "");
      SCOPED_TRACE(d);
      Job ours{form, dpi == 240 ? "[TAVEL]\nDensity=1\n" : "", edition ? "[Inkvale]\nA=1\n" : ""};
      ours.value = "INV-2026";
      Job pdf = ours;
      pdf.kind = "PDF";
      pdf.ini = pdf.win_ini = "";
      const std::string prn = Run(ours, "codes" + d);
      Run(pdf, "codes" + d);
      // In the edition mode the picture is sent once, inside the registration.
      const auto [from, to] = Registration(prn);
      EXPECT_EQ(Occurrences(prn, kDc2 + "G3,", from, to), edition ? 1u : 0u);
      const pdl::Decoded got = pdl::DecodeRpdl(prn);
      ASSERT_TRUE(got.ok()) << got.error << " at " << got.offset;
      ASSERT_EQ(got.pages.size(), 1u);
      ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", std::to_string(dpi), "-mono",
                                  home.Path("codes" + d + ".pdf"), home.Path("ref" + d)})
                    .exit_code,
                0);
      pdl::Page ref;
      ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref" + d + "-1.pbm")), &ref));
      home.WriteFile("ours" + d + ".pbm", got.pages[0].Pbm());
      // The codes' modules are whole dots at the writer's resolution (the encoders'), pdfout's
      // exact: each code is held to the PDF's width within 10 % and read back, the rest of
      // the page dot for dot. Their areas in 1/400 inch, with a margin.
      pdl::Page page = got.pages[0];
      const struct {
        int x0, y0, x1, y1;
      } codes[] = {{360, 1160, 1640, 1540}, {1960, 1160, 2440, 1640}};
      for (const auto& c : codes) {
        const int x0 = c.x0 * dpi / 400, y0 = c.y0 * dpi / 400, x1 = c.x1 * dpi / 400,
                  y1 = c.y1 * dpi / 400;
        auto width = [&](const pdl::Page& p) {
          int left = x1, right = x0;
          for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
              if (p.Get(x, y)) left = std::min(left, x), right = std::max(right, x);
          return right - left + 1;
        };
        EXPECT_NEAR(width(page), width(ref), width(ref) / 10) << c.x0;
        page.FillRect(x0, y0, x1, y1, false);
        ref.FillRect(x0, y0, x1, y1, false);
      }
      EXPECT_GT(page.Count(), 3000);
      EXPECT_LE(pdl::UnmatchedDots(page, ref, 1), page.Count() / 200);
      EXPECT_LE(pdl::UnmatchedDots(ref, page, 1), ref.Count() / 200);
      const paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", home.Path("ours" + d + ".pbm")});
      EXPECT_NE(z.out.find("CODE-128:INV-2026"), std::string::npos) << z.out;
      EXPECT_NE(z.out.find("QR-Code:INV-2026"), std::string::npos) << z.out;
    }
}

}  // namespace

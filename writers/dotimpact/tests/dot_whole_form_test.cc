// Whole forms on both dot printers through the print API (kinds PR201 and ESCP, LinePrint 1,
// field data, KyEndPage, KyQuit), against pdfout's PDF of the same job drawn by pdftoppm at
// the printer's resolution: every line kind and width, vertical rules, box frames, pictures
// and underline units 1-5 agree dot for dot (pdl::UnmatchedDots) within 0.5 % of their ink,
// both ways; box fills block for block; user-defined characters' glyphs dot for dot. A text
// page's cells stand at pdftotext's words. A three-sheet job, with and without the cut-sheet
// feeder, is three decoded pages, each agreeing with its PDF page. The job goes to a spool
// file and to a printer listening on a loopback socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "jis_cells.h"
#include "pdl/page.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace dotwholeform {
namespace {

struct Printer {
  const char* kind;
  const char* ini;  // more [DotPrinter] lines
  int dpi;
};

// pdfout's widths and dashes in the printer's dots (1/400 inch in the PDF), so both sides
// draw the same lines: LineThick n is n dots, LineDash k the printer's dash runs.
std::string PdfKeys(int dpi) {
  auto u = [dpi](double dots) {
    char b[32];
    snprintf(b, sizeof b, "%.3f", dots * 400.0 / dpi);
    return std::string(b);
  };
  // Widths are whole 1/400 inch: the nearest to n dots.
  std::string thick = "LineThick=";
  for (int w = 1; w <= 6; ++w)
    thick += (w > 1 ? "," : "") + std::to_string((w * 800 + dpi) / (2 * dpi));
  return thick + "\nLineDash1=" + u(9) + "," + u(3) + "\nLineDash2=" + u(4) + "," + u(8) +
         "\nLineDash3=" + u(7) + "," + u(5) + "\nLineDash4=" + u(30) + "," + u(6) + "," + u(6) +
         "," + u(6) + "\nLineDash5=" + u(18) + "," + u(6) + "," + u(6) + "," + u(6) + "," + u(6) +
         "," + u(6) + "\n";
}

const char kPage[] = "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n";

std::string Line(int kind, int width, int x1, int y1, int x2, int y2) {
  return "Line " + std::to_string(kind) + " " + std::to_string(width) + " 0 " + std::to_string(x1) +
         " " + std::to_string(y1) + " " + std::to_string(x2) + " " + std::to_string(y2) +
         " 0 \"1\" 0 0\r\n";
}

struct Form {
  std::string text;
  std::vector<printjob::FieldValue> values;
  std::vector<std::string> before;  // command texts after KySetForm
};

class DotWholeForm : public paxtest::HomeTest {
 protected:
  // The job on `p` (or as PDF when p is null) into the file `out`, or to `port` when given.
  bool Run(const Printer* p, const std::string& form,
           const std::vector<printjob::FieldValue>& values, const std::string& out,
           const std::vector<std::string>& before = {}, const std::string& port = "",
           int sheets = 1) {
    home.WriteFile("FORM.FRM", form);
    printjob::JobSpec spec;
    spec.home = home.Path(std::string("job-") + (p ? p->kind : "pdf") + std::to_string(++runs_));
    spec.kind = p ? p->kind : "PDF";
    spec.output = out;
    spec.port = port;
    spec.moreIni = "[SearchPath]\nPath1=" + home.Path("") + "\n" + gaiji_ini_;
    if (p)
      spec.moreIni = std::string("[DotPrinter]\nLinePrint=1\nTextPrint=1\nBitmapPrint=1\n") +
                     p->ini + gaiji_ini_;
    else
      spec.pdfKeys = pdf_keys_;
    printjob::Page page;
    page.form = home.Path("FORM.FRM");
    page.values = values;
    page.before = before;
    spec.pages.push_back(page);
    page.form.clear();  // the later sheets keep the form, as an application's pages do
    for (int n = 1; n < sheets; ++n) spec.pages.push_back(page);
    const printjob::JobResult r = printjob::RunJob(spec);
    bool ok = r.init > 0 && r.quit == 0;
    for (int v : r.endPage) ok = ok && v == 0;
    return ok;
  }
  // The form on `p` and as PDF: the printer's decoded page and pdftotext's word boxes of the
  // PDF at the printer's resolution.
  bool PrintedAndWords(const Printer& p, const Form& f, pdl::Page* page,
                       std::vector<paxtest::WordBox>* words) {
    const std::string prn = home.Path("job.prn"), pdf = home.Path("job.pdf");
    if (!Run(&p, f.text, f.values, prn) || !Run(nullptr, f.text, f.values, pdf)) return false;
    *page = Decode(p, paxtest::ReadAll(prn));
    *words = paxtest::PdfWordBoxes(pdf, 1, home.Path(""), p.dpi);
    return true;
  }
  pdl::Page Decode(const Printer& p, const std::string& bytes) {
    const std::vector<pdl::Page> pages = DecodeAll(p, bytes);
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? pdl::Page() : pages[0];
  }
  std::vector<pdl::Page> DecodeAll(const Printer& p, const std::string& bytes) {
    const pdl::Decoded d =
        std::string(p.kind) == "PR201" ? pdl::DecodePr201(bytes) : pdl::DecodeEscp(bytes);
    EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    return d.pages;
  }
  // pdfout's page drawn at `dpi`. Lines: grey without anti-aliasing, then cut at half, for
  // pdftoppm's -mono strokes every line under about four dots wide as a one-dot hairline.
  // Fills: -mono, whose dither gives a grey its share of dots.
  pdl::Page Drawn(const std::string& pdf, int dpi, bool mono = false, int number = 1) {
    const std::string stem = home.Path("ref" + std::to_string(++runs_));
    const std::string n = std::to_string(number);
    EXPECT_EQ(paxtest::RunTool({"pdftoppm", "-r", std::to_string(dpi), mono ? "-mono" : "-gray",
                                "-aaVector", "no", "-f", n, "-l", n, "-singlefile", pdf, stem})
                  .exit_code,
              0);
    if (mono) {
      pdl::Page page;
      EXPECT_TRUE(pdl::ReadPbm(paxtest::ReadAll(stem + ".pbm"), &page)) << stem;
      return page;
    }
    const std::string pgm = paxtest::ReadAll(stem + ".pgm");
    int w = 0, h = 0, max = 0, used = 0;
    if (sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &max, &used) != 3 || w <= 0 || h <= 0 ||
        pgm.size() < static_cast<size_t>(used) + 1 + static_cast<size_t>(w) * h) {
      ADD_FAILURE() << "no grey page from pdftoppm: " << stem;
      return pdl::Page();
    }
    pdl::Page page(w, h);
    const unsigned char* g = reinterpret_cast<const unsigned char*>(pgm.data()) + used + 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (g[static_cast<size_t>(y) * w + x] < 128) page.Set(x, y);
    return page;
  }
  std::string pdf_keys_;
  std::string gaiji_ini_;  // more QZREPORT.INI sections for both sides
  int runs_ = 0;
};

const Printer kPrinters[] = {
    {"PR201", "", 160}, {"ESCP", "LineByGaiji=0\n", 180}, {"ESCP", "LineByGaiji=1\n", 180}};

std::string FieldLine(int number, const std::string& name, int x, int y, int end) {
  return "Field " + std::to_string(number) + " " + name + " 0 10 1 1 1 1 " + std::to_string(end) +
         " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 100 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n";
}

// A 10.8-point text field of 20 bytes magnified TateBai mag[0]/mag[1], YokoBai mag[2]/mag[3],
// horizontal (direction 0, end its x end) or vertical (1, end its y end).
std::string MagField(int number, const std::string& name, const std::array<int, 4>& mag,
                     int direction, int x, int y, int end) {
  std::string s = "Field " + std::to_string(number) + " " + name + " 0 20";
  for (int k : mag) s += " " + std::to_string(k);
  return s + " " + std::to_string(end) + " " + std::to_string(direction) + " " + std::to_string(x) +
         " " + std::to_string(y) +
         " 108 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n";
}

// Six rows of every line kind, one line per width; x 200-3100, y 200-700.
Form Rules(std::initializer_list<int> widths) {
  Form f{kPage};
  for (int kind = 0; kind <= 5; ++kind) {
    int x = 200;
    for (int w : widths) {
      f.text += Line(kind, w, x, 200 + kind * 100, x + 500, 200 + kind * 100);
      x += 600;
    }
  }
  f.text += FieldLine(1, "A", 200, 3000, 900);
  f.values = {{"A", 0, " "}};
  return f;
}

// Five fields underlined by units 1-5, width `w`.
Form Underlines(int w) {
  Form f{kPage};
  for (int u = 1; u <= 5; ++u) {
    const std::string name = "U" + std::to_string(u);
    f.text += FieldLine(u, name, 200 + u * 500, 1000, 600 + u * 500);
    f.values.push_back({name, 0, " "});
    f.before.push_back("/{ATTR " + name + ",UnderLine=(0," + std::to_string(w) + "," +
                       std::to_string(u) + ")}/");
  }
  return f;
}

// A picture of 64 x 16 pixels in diagonal bands 4 wide, so a wrong stretch or a shifted row
// shows.
std::string BandsBmp() {
  engine::MonoImage image;
  image.Reset(64, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x + y) / 4 % 2 == 0) image.SetBlack(x, y);
  const std::vector<uint8_t> bmp = engine::EncodeEngineBmp(image);
  return std::string(bmp.begin(), bmp.end());
}

// A picture field and a form's Bitmap, each stretched to a box of 2 x 0.13 inch (Size 53: one
// band at either printer's resolution), and a Bitmap of 0.75 inch over several bands.
Form Pictures(const std::string& bmp) {
  Form f{kPage};
  f.text +=
      "Field 1 P 0 60 1 1 1 1 1200 0 400 400 53 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 3 "
      "0 0 0 0\r\n"
      "Bitmap 400 800 800 53 \"BANDS.BMP\" \"1\" 0 0\r\n"
      "Bitmap 400 1200 800 300 \"BANDS.BMP\" \"1\" 0 0\r\n";
  f.values = {{"P", 0, bmp}};
  return f;
}

// Vertical rules of every line kind over several bands, x 200-950, y 300-1500.
Form VerticalRules(int width) {
  Form f{kPage};
  for (int kind = 0; kind <= 5; ++kind)
    f.text += Line(kind, width, 200 + kind * 150, 300, 200 + kind * 150, 1500);
  f.text += FieldLine(1, "A", 200, 3000, 900);
  f.values = {{"A", 0, " "}};
  return f;
}

// Boxes of frame widths 1-3, each with one of `fills` (0: none), three a row.
Form Boxes(std::initializer_list<int> fills) {
  Form f{kPage};
  int i = 0;
  for (int fill : fills) {
    const int x = 200 + (i % 3) * 1000, y = 300 + (i / 3) * 500;
    f.text += "Box 0 " + std::to_string(1 + i % 3) + " 0 " + std::to_string(fill) + " 1 " +
              std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 800) + " " +
              std::to_string(y + 400) + " 0 0 0 50 \"1\" 0 0 0\r\n";
    ++i;
  }
  f.text += FieldLine(1, "A", 200, 4000, 900);
  f.values = {{"A", 0, " "}};
  return f;
}

// One box drawn from each of its four corners (top left, top right, bottom left, bottom
// right first), frame widths 1-3 and 3: every one is the same frame as pdfout's.
Form BoxesFromEachCorner() {
  Form f{kPage};
  for (int i = 0; i < 4; ++i) {
    const int x = 203 + i * 700, y = 300, x2 = x + 613, y2 = y + 400;
    const int from_x = i % 2 ? x2 : x, to_x = i % 2 ? x : x2;
    const int from_y = i / 2 ? y2 : y, to_y = i / 2 ? y : y2;
    f.text += "Box 0 " + std::to_string(std::min(3, 1 + i)) + " 0 0 1 " + std::to_string(from_x) +
              " " + std::to_string(from_y) + " " + std::to_string(to_x) + " " +
              std::to_string(to_y) + " 0 0 0 50 \"1\" 0 0 0\r\n";
  }
  f.text += FieldLine(1, "A", 200, 4000, 900);
  f.values = {{"A", 0, " "}};
  return f;
}

struct Case {
  const char* name;
  Form form;
  // ESC/P draws this many 1/400 inch higher than the form says: its underlines are raised to
  // sit under its characters, which stand higher in their cell than pdfout's.
  int escp_raise = 0;
  // The reach on PC-PR201: a box's top edge moves up one feed unit, 4/3 of a dot.
  int pr201_reach = 1;
  // Fills are the printer's own patterns and pdfout's own tiles: compared as 10 x 10 blocks
  // of ink (every block inked on one side inked on the other), not dot for dot.
  bool blocks = false;
};

// Each form on each printer agrees with pdfout's page, both ways.
TEST_F(DotWholeForm, PagesAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteFile("BANDS.BMP", BandsBmp());
  const Case cases[] = {
      {"pictures", Pictures(home.Path("BANDS.BMP"))},
      {"every line kind and width", Rules({1, 2, 3, 4, 5})},
      {"vertical rules width 1", VerticalRules(1)},
      {"vertical rules width 3", VerticalRules(3)},
      {"box frames", Boxes({0, 0, 0}), 0, 2},
      {"box frames from each corner", BoxesFromEachCorner(), 0, 2},
      {"box fills", Boxes({2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20, 21, 22, 23}), 0, 2, true},
      {"underline units 1-5", Underlines(1), 6},
  };
  for (const Case& c : cases)
    for (const Printer& p : kPrinters) {
      SCOPED_TRACE(std::string(c.name) + " on " + p.kind + " " + p.ini);
      pdf_keys_ = PdfKeys(p.dpi);
      const std::string prn = home.Path("job.prn"), pdf = home.Path("job.pdf");
      ASSERT_TRUE(Run(&p, c.form.text, c.form.values, prn, c.form.before));
      ASSERT_TRUE(Run(nullptr, c.form.text, c.form.values, pdf, c.form.before));
      const pdl::Page ours = Decode(p, paxtest::ReadAll(prn));
      const pdl::Page ref = Drawn(pdf, p.dpi, c.blocks);
      ASSERT_GT(ours.Count(), 0);
      ASSERT_GT(ref.Count(), 0);
      if (getenv("W100DBG") && std::string(c.name).find("corner") != std::string::npos) {
        home.WriteFile("x", "");
        FILE* fo = fopen(
            (std::string("/tmp/w100_o_") + p.kind + std::to_string(p.dpi) + ".pbm").c_str(), "wb");
        std::string a = ours.Pbm();
        fwrite(a.data(), 1, a.size(), fo);
        fclose(fo);
        fo = fopen((std::string("/tmp/w100_r_") + p.kind + ".pbm").c_str(), "wb");
        a = ref.Pbm();
        fwrite(a.data(), 1, a.size(), fo);
        fclose(fo);
      }
      if (c.blocks) {
        EXPECT_GE(pdl::BlockAgreement(ours, ref), 0.98);
        EXPECT_GE(pdl::BlockAgreement(ref, ours), 0.98);
        continue;
      }
      const int dy = p.dpi == 180 ? (c.escp_raise * p.dpi + 200) / 400 : 0;
      // Within a dot: pdfout's coordinates fall between the printer's dots.
      const int reach = p.dpi == 160 ? c.pr201_reach : 1;
      EXPECT_LE(pdl::UnmatchedDots(ours, ref, reach, 0, dy), ours.Count() / 200)
          << "of " << ours.Count();
      EXPECT_LE(pdl::UnmatchedDots(ref, ours, reach, 0, -dy), ref.Count() / 200)
          << "of " << ref.Count();
    }
}

// A job of three sheets, from the cut-sheet feeder or not: each sheet is ejected on its own
// (PC-PR201: FF before the next, ESC 'b' after the last; ESC/P: ESC EM 'R' after each; without
// the feeder FF), so the printer prints three pages, and each agrees with pdfout's page.
TEST_F(DotWholeForm, ThreeSheetsAreThreePages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const Form f = Rules({1, 2, 3});
  for (const Printer& kind : {kPrinters[0], kPrinters[1]})
    for (const char* feeder : {"CutSheetFeeder=1\n", "CutSheetFeeder=0\n"}) {
      const Printer p{kind.kind, feeder, kind.dpi};
      SCOPED_TRACE(std::string(p.kind) + " " + feeder);
      pdf_keys_ = PdfKeys(p.dpi);
      const std::string prn = home.Path("job.prn"), pdf = home.Path("job.pdf");
      ASSERT_TRUE(Run(&p, f.text, f.values, prn, f.before, "", 3));
      ASSERT_TRUE(Run(nullptr, f.text, f.values, pdf, f.before, "", 3));
      const std::vector<pdl::Page> pages = DecodeAll(p, paxtest::ReadAll(prn));
      ASSERT_EQ(pages.size(), 3u);
      for (size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE("sheet " + std::to_string(n + 1));
        const pdl::Page ref = Drawn(pdf, p.dpi, false, static_cast<int>(n + 1));
        ASSERT_GT(pages[n].Count(), 0);
        ASSERT_GT(ref.Count(), 0);
        EXPECT_LE(pdl::UnmatchedDots(pages[n], ref, 1), pages[n].Count() / 200);
        EXPECT_LE(pdl::UnmatchedDots(ref, pages[n], 1), ref.Count() / 200);
      }
    }
}

// A printer on a loopback socket receives the job the spool file holds, byte for byte: filled
// boxes and underlines, a stream of many socket writes.
TEST_F(DotWholeForm, SocketPrinterGetsTheSpooledJob) {
  Form f = Underlines(2);
  const std::string boxes = Boxes({2, 8, 17, 23}).text;
  f.text += boxes.substr(sizeof kPage - 1, boxes.find("Field ") - (sizeof kPage - 1));
  for (const Printer& p : kPrinters) {
    SCOPED_TRACE(std::string(p.kind) + " " + p.ini);
    const std::string prn = home.Path("job.prn");
    ASSERT_TRUE(Run(&p, f.text, f.values, prn, f.before));
    paxtest::Listener printer;
    ASSERT_TRUE(Run(&p, f.text, f.values, "", f.before, printer.Url()));
    const std::vector<std::string> docs = printer.Docs(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0], paxtest::ReadAll(prn));
    EXPECT_GT(Decode(p, docs[0]).Count(), 0);
  }
}

// PC-PR201: a double-height text (TateBai 2/1) takes the line below too, so the next move is
// one line (20/120 inch) shorter. A text 12 feed units below it is reached by a reverse feed
// of 8 (CR, ESC e 11, ESC f, then ESC r ESC T 08 CR LF ESC f); a rule, a box and a text further
// down stand where pdfout's page has them: cells at pdftotext's words within a feed unit
// (4/3 dot), ink within the reach of the box's top edge.
TEST_F(DotWholeForm, DoubleHeightTextKeepsWhatFollowsInPlaceOnPr201) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::string kanji = "\x8a\xbf\x8e\x9a";
  Form f{kPage};
  f.text += MagField(1, "TALL", {2, 1, 1, 1}, 0, 300, 400, 1500) +
            MagField(2, "NEAR", {1, 1, 1, 1}, 0, 1800, 440, 3000) +
            Line(0, 1, 300, 900, 1500, 900) +
            "Box 0 1 0 0 1 300 1100 1500 1500 0 0 0 50 \"1\" 0 0 0\r\n" +
            MagField(3, "BELOW", {1, 1, 1, 1}, 0, 300, 1700, 3000);
  f.values = {{"TALL", 0, kanji}, {"NEAR", 0, kanji}, {"BELOW", 0, kanji}};
  const Printer& p = kPrinters[0];
  pdf_keys_ = PdfKeys(p.dpi);
  pdl::Page page;
  std::vector<paxtest::WordBox> words;
  ASSERT_TRUE(PrintedAndWords(p, f, &page, &words));
  const std::string bytes = paxtest::ReadAll(home.Path("job.prn"));
  // CR ESC e 1 1 ESC f, then back 8 units: ESC r ESC T 0 8 CR LF ESC f, ESC ].
  const std::string back =
      std::string("\r\x1b") + "e11" + "\x1b" + "f" + "\x1br\x1bT08\r\n" + "\x1b" + "f" + "\x1b]";
  EXPECT_NE(bytes.find(back), std::string::npos);
  ASSERT_EQ(page.cells.size(), 6u);
  ASSERT_EQ(words.size(), 6u);
  for (const pdl::Cell& c : page.cells) {
    SCOPED_TRACE("cell at " + std::to_string(c.x) + "," + std::to_string(c.y));
    const paxtest::WordBox* best = &words[0];
    for (const paxtest::WordBox& w : words)
      if (std::abs(w.x0 - c.x) + std::abs(w.y0 - c.y) <
          std::abs(best->x0 - c.x) + std::abs(best->y0 - c.y))
        best = &w;
    EXPECT_NEAR(c.y, best->y0, 1.5);
    EXPECT_NEAR(c.x, best->x0, 1.5);
  }
  // The rules alone: the cells carry no ink, pdfout's words do.
  const std::string pdf = home.Path("job.pdf");
  pdl::Page ref = Drawn(pdf, p.dpi);
  for (const paxtest::WordBox& w : words)
    ref.FillRect(static_cast<int>(w.x0) - 2, static_cast<int>(w.y0) - 2, static_cast<int>(w.x1) + 3,
                 static_cast<int>(w.y1) + 3, false);
  ASSERT_GT(page.Count(), 0);
  EXPECT_LE(pdl::UnmatchedDots(page, ref, 2), page.Count() / 200) << "of " << page.Count();
  EXPECT_LE(pdl::UnmatchedDots(ref, page, 2), ref.Count() / 200) << "of " << ref.Count();
}

// A text page at every magnification, one field of four kanji each: the decoded cells stand
// at pdftotext's word boxes (one a character) of pdfout's PDF, in printer dots, within the
// rounding of both sides, and carry the data's JIS codes.
TEST_F(DotWholeForm, TextCellsStandAtThePdfWords) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::string data = "\x8a\xbf\x8e\x9a\x88\x9f\x89\x40";
  const std::vector<std::string> jis = dottest::JisCells(data);
  ASSERT_EQ(jis.size(), 4u);
  // TateBai 1/2, 1/1, 2/1 by YokoBai 1/2, 1/1, 2/1.
  std::vector<std::array<int, 4>> mags;
  for (int t : {0, 1, 2})
    for (int y : {0, 1, 2})
      mags.push_back({t == 2 ? 2 : 1, t == 0 ? 2 : 1, y == 2 ? 2 : 1, y == 0 ? 2 : 1});
  Form f{kPage};
  for (size_t n = 0; n < mags.size(); ++n) {
    const std::string name = "T" + std::to_string(n + 1);
    f.text += MagField(static_cast<int>(n) + 1, name, mags[n], 0, 300,
                       450 + static_cast<int>(n) * 250, 3000);
    f.values.push_back({name, 0, data});
  }
  for (const Printer& p : {kPrinters[0], kPrinters[1]}) {
    SCOPED_TRACE(p.kind);
    pdl::Page page;
    std::vector<paxtest::WordBox> words;
    ASSERT_TRUE(PrintedAndWords(p, f, &page, &words));
    ASSERT_EQ(page.cells.size(), 4 * mags.size());
    ASSERT_EQ(words.size(), page.cells.size());
    for (size_t i = 0; i < page.cells.size(); ++i) {
      const pdl::Cell& c = page.cells[i];
      const paxtest::WordBox& w = words[i];
      const std::array<int, 4>& m = mags[i / 4];
      SCOPED_TRACE("field " + std::to_string(i / 4 + 1) + " character " + std::to_string(i % 4));
      EXPECT_EQ(c.code, jis[i % 4]);
      EXPECT_NEAR(c.y, w.y0, 1.5);
      // Half-size characters keep half the field's pitch on both printers (their gap is
      // halved with them): pdfout spreads them over the field.
      const bool half_size = m[1] == 2 && m[3] == 2;
      if (i % 4 == 0 || !half_size) EXPECT_NEAR(c.x, w.x0, 1.5);
    }
  }
}

// Vertical texts at every magnification, a kanji, a letter, a user-defined character, a
// vertical symbol and a kanji each: the kanji cells stand at pdftotext's words of pdfout's
// PDF within the rounding of both sides and the gap fraction the printer does not carry, the
// letter at its word's height, every cell with the data's JIS code. (The glyphs' ink is compared
// below, in fields of their own: pdfout draws the bracket upright.)
TEST_F(DotWholeForm, VerticalCellsStandAtThePdfWords) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::array<int, 4> scales[] = {{1, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 2, 1},
                                       {2, 1, 2, 1}, {1, 1, 1, 2}, {1, 2, 1, 2}};
  const std::string data =
      "\x8a\xbf"
      "A\xF0\x40\x81\x69\x8e\x9a";
  // The letter prints as its full-width code; on PC-PR201, but at half size, as its own byte.
  const std::vector<std::string> jis = dottest::JisCells("\x8a\xbf\x82\x60\x8e\x9a");
  Form f{kPage};
  for (int n = 0; n < 6; ++n) {
    const std::string name = "V" + std::to_string(n + 1);
    f.text += MagField(n + 1, name, scales[n], 1, 400 + n * 450, 400, 3200);
    f.values.push_back({name, 0, data});
  }
  for (const Printer& p : {kPrinters[0], kPrinters[1]}) {
    SCOPED_TRACE(p.kind);
    pdl::Page page;
    std::vector<paxtest::WordBox> words;
    ASSERT_TRUE(PrintedAndWords(p, f, &page, &words));
    ASSERT_EQ(page.cells.size(), 18u) << "a kanji, the letter and a kanji a field";
    for (int n = 0; n < 6; ++n) {
      SCOPED_TRACE("field " + std::to_string(n + 1));
      // The field's cells, top to bottom, by their column (the fields stand 200 dots apart).
      const int column = (400 + n * 450) * p.dpi / 400;
      std::vector<pdl::Cell> cells;
      for (const pdl::Cell& c : page.cells)
        if (c.x >= column - 2 && c.x < column + 100) cells.push_back(c);
      ASSERT_EQ(cells.size(), 3u);
      std::sort(cells.begin(), cells.end(),
                [](const pdl::Cell& a, const pdl::Cell& b) { return a.y < b.y; });
      for (size_t i = 0; i < 3; ++i) {
        const bool own_byte = i == 1 && p.dpi == 160 && !(scales[n][1] == 2 && scales[n][3] == 2);
        EXPECT_EQ(cells[i].code, own_byte ? "A" : jis[i]) << i;
        // The word whose top is nearest, in this field's column.
        const paxtest::WordBox* best = nullptr;
        for (const paxtest::WordBox& w : words)
          if (w.x0 >= column - 2 && w.x0 < column + 100 &&
              (!best || std::abs(w.y0 - cells[i].y) < std::abs(best->y0 - cells[i].y)))
            best = &w;
        ASSERT_NE(best, nullptr);
        // pdfout spreads the characters exactly; the printer's pieces stand a whole pitch
        // apart and take the fraction's dot only on the piece where it passes one, not carried
        // on: piece k lags the exact spread by less than a dot for each piece above it.
        const int piece = i == 2 ? 4 : static_cast<int>(i);
        EXPECT_LE(cells[i].y, best->y0 + 2) << i;
        EXPECT_GE(cells[i].y, best->y0 - 2 - piece) << i;
        // The letter's place across its column is each side's own centring, and so is a
        // half-width kanji's on ESC/P (FS T 6 6 centres it, pdfout keeps it left).
        const bool escp_half = p.dpi == 180 && scales[n][3] == 2;
        if (i != 1 && !escp_half) EXPECT_NEAR(cells[i].x, best->x0, 1.5) << i;
      }
    }
  }
}

// User-defined characters F040-F043 from a face that has them (Material Icons holds
// U+E000-U+E003), a field each: the printer's 24 x 24 glyphs, decoded, agree dot for dot with
// pdfout's images of them drawn at the printer's resolution. The fields' size is the glyph
// cell's (24 dots: 10.8 points at 160 dpi, 9.6 at 180), so both sides draw the same size.
TEST_F(DotWholeForm, GlyphInkAgreesWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  ASSERT_NE(paxtest::RunTool({"fc-list", ":charset=e000-e003"}).out.find("Material Icons"),
            std::string::npos)
      << "fonts-material-design-icons-iconfont is not installed";
  for (const Printer& p : kPrinters) {
    SCOPED_TRACE(std::string(p.kind) + " " + p.ini);
    const std::string point = p.dpi == 160 ? "108" : "96";
    std::string form = kPage;
    std::vector<printjob::FieldValue> values;
    for (int n = 0; n < 4; ++n) {
      const std::string name = "G" + std::to_string(n + 1);
      form += "Field " + std::to_string(n + 1) + " " + name + " 0 2 1 1 1 1 " +
              std::to_string(700 + n * 300) + " 0 " + std::to_string(400 + n * 300) + " 400 " +
              point + " 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n";
      values.push_back({name, 0, std::string("\xF0") + static_cast<char>(0x40 + n)});
    }
    const std::string prn = home.Path("job.prn"), pdf = home.Path("job.pdf");
    gaiji_ini_ = "[GaijiFontName]\nFont0=Material Icons\nFont1=Material Icons\n";
    // As images: as text the PDF's reader would draw its own stand-in.
    pdf_keys_ = "GaijiToImage=In-Line\n";
    ASSERT_TRUE(Run(&p, form, values, prn));
    ASSERT_TRUE(Run(nullptr, form, values, pdf));
    const pdl::Page ours = Decode(p, paxtest::ReadAll(prn));
    const pdl::Page ref = Drawn(pdf, p.dpi);
    ASSERT_GT(ours.Count(), 200);
    ASSERT_GT(ref.Count(), 200);
    EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1), ours.Count() / 200) << "of " << ours.Count();
    EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1), ref.Count() / 200) << "of " << ref.Count();
  }
}

}  // namespace
}  // namespace dotwholeform

// libcapplout.so through the print API, as an application prints: forms with [Printer]
// Device=CAPPL to a FILE: port and to a loopback raw-port listener, in job and page spool
// mode. Every stream decodes (testing/pdl) with no byte left over; the rules, boxes and fills
// agree dot for dot with pdfout's page of the same job rendered by pdftoppm at 400 dpi (text
// taken out of both: the decoder draws cells, not glyphs), zbarimg reads the codes off the
// decoded page, and the JIS codes of the cells are the field data's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "pdl/qr_labels.h"
#include "testing/bmp.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string Sample(const std::string& rel) { return paxtest::SourcePath("samples/" + rel); }
std::string TestForm(const std::string& name) {
  return paxtest::SourcePath("backends/capplout/tests/forms/" + name);
}
using paxtest::FormPages;
using paxtest::FormPath;

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

struct Box {
  int x0, y0, x1, y1;
};

// pdftotext's word boxes of page n, in 400-dpi dots (whole dots around them).
std::vector<Box> WordBoxes(const std::string& pdf, int n, const std::string& dir) {
  std::vector<Box> boxes;
  for (const paxtest::WordBox& w : paxtest::PdfWordBoxes(pdf, n, dir, 400))
    boxes.push_back({static_cast<int>(w.x0), static_cast<int>(w.y0), static_cast<int>(w.x1) + 1,
                     static_cast<int>(w.y1) + 1});
  return boxes;
}

// Text out of a page: the rectangles cleared with a margin.
void Clear(pdl::Page* p, const std::vector<Box>& boxes, int margin) {
  for (const Box& b : boxes)
    p->FillRect(b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin, false);
}
std::vector<Box> CellBoxes(const pdl::Page& p) {
  std::vector<Box> boxes;
  for (const pdl::Cell& c : p.cells) boxes.push_back({c.x, c.y, c.x + c.width, c.y + c.height});
  return boxes;
}

// pdfout cuts a corner r x sqrt(2) along each side, the printer r: the corners of the form's
// cut-corner Boxes are left out of the comparison.
std::vector<Box> CutCorners(const std::string& form_file) {
  std::vector<Box> out;
  std::istringstream lines(paxtest::ReadAll(form_file));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Box ", 0) != 0) continue;
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string w; in >> w;) t.push_back(w);
    if (t.size() < 17 || std::stoi(t[16]) == 0 || std::stoi(t[10]) == 0) continue;
    const int x1 = std::stoi(t[6]), y1 = std::stoi(t[7]), x2 = std::stoi(t[8]),
              y2 = std::stoi(t[9]), r = std::stoi(t[11]) * 3 / 2 + 8;
    for (int x : {x1, x2})
      for (int y : {y1, y2}) out.push_back({x - r, y - r, x + r, y + r});
  }
  return out;
}

std::vector<pdl::Page> ReadPbms(const std::string& stem) {
  std::vector<pdl::Page> pages;
  for (pdl::Page p; pdl::ReadPbm(
           paxtest::ReadAll(paxtest::PdftoppmPage(stem, static_cast<int>(pages.size()) + 1)), &p);)
    pages.push_back(p);
  return pages;
}

class CapplApi : public paxtest::HomeTest {
 protected:
  printjob::JobResult Run(std::vector<printjob::Page> pages, const std::string& search,
                          const std::string& kind, bool job_spool, const std::string& port,
                          const std::string& output, const std::string& ini = "") {
    printjob::JobSpec spec;
    spec.home = home.Path(kind + (job_spool ? "-job" : "-page") + std::to_string(n_++));
    spec.kind = kind;
    spec.jobSpool = job_spool;
    spec.port = port;
    spec.output = output;
    spec.pages = std::move(pages);
    spec.moreIni = "[SearchPath]\nPath1=" + search + "\n" + ini;
    // pdfout draws the width codes 1 to 6 as wide as the printer's table has them, and the
    // line patterns solid: the printer's dashes are its own, the decoder draws them solid.
    spec.pdfKeys =
        "LineThick=1,2,4,5,7,9\nLineDash1=4000,1\nLineDash2=4000,1\nLineDash3=4000,1\n"
        "LineDash4=4000,1,4000,1\nLineDash5=4000,1,4000,1,4000,1\n";
    return printjob::RunJob(spec);
  }
  printjob::JobResult RunForm(const std::string& form, const std::string& kind, bool job_spool,
                              const std::string& port, const std::string& output,
                              const std::string& ini = "") {
    const std::string dir = FormPath(form);
    return Run(FormPages(form), dir.substr(0, dir.rfind('/')), kind, job_spool, port, output, ini);
  }
  // The decoded stream of a job, and pdfout's pages of the same job at 400 dpi in one bit.
  void Both(const std::vector<printjob::Page>& pages, const std::string& search,
            const std::string& tag, pdl::Decoded* ours, std::vector<pdl::Page>* ref,
            std::string* pdf) {
    const std::string prn = home.Path(tag + ".prn");
    *pdf = home.Path(tag + ".pdf");
    printjob::JobResult r = Run(pages, search, "CAPPL", true, "", prn);
    ASSERT_TRUE(r.ok()) << r.init << " " << r.quit;
    ASSERT_TRUE(Run(pages, search, "PDF", true, "", *pdf).ok());
    *ours = pdl::DecodeCappl(paxtest::ReadAll(prn));
    ASSERT_TRUE(ours->ok()) << ours->error << " at byte " << ours->offset;
    ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", "400", "-mono", *pdf, home.Path(tag)}).exit_code,
              0);
    *ref = ReadPbms(home.Path(tag));
    ASSERT_EQ(ours->pages.size(), ref->size());
  }
  int n_ = 0;
};

// Grey fills are patterns of the printer on our page and pdftoppm's dither on the other, so
// they agree by their share of black, not dot for dot: each 16 x 16 block that is grey on the
// PDF page (scattered dots: black and white alternate often across and down, where a rule
// changes only at its edges) must hold as much black on ours within a fifth, and is then left
// out of the dot comparison on both pages.
void ExpectGreysAgree(pdl::Page* ours, pdl::Page* ref) {
  constexpr int kBlock = 16;
  int blocks = 0, off = 0;
  for (int by = 0; by + kBlock <= ref->height(); by += kBlock)
    for (int bx = 0; bx + kBlock <= ref->width(); bx += kBlock) {
      int a = 0, b = 0, across = 0, down = 0;
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x) {
          a += ours->Get(x, y), b += ref->Get(x, y);
          across += x > bx && ref->Get(x, y) != ref->Get(x - 1, y);
          down += y > by && ref->Get(x, y) != ref->Get(x, y - 1);
        }
      const double fa = a / 256.0, fb = b / 256.0;
      if (std::min(across, down) < 8 || fb > 0.9) continue;
      ++blocks;
      if (fa < fb - 0.2 || fa > fb + 0.2) ++off;
      ours->FillRect(bx, by, bx + kBlock, by + kBlock, false);
      ref->FillRect(bx, by, bx + kBlock, by + kBlock, false);
    }
  EXPECT_LE(off, blocks / 100) << off << " of " << blocks << " grey blocks";
}

// The two renderings agree: at most 0.5 % of the black dots of either lack one of the other
// within one dot.
void ExpectAgree(const pdl::Page& ours, const pdl::Page& ref) {
  EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1), ours.Count() / 200) << ours.Count();
  EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1), ref.Count() / 200) << ref.Count();
}

// Solid rules of every width code and a width in dots, square, rounded (every corner, one,
// two), cut and filled boxes: black fills, the density-0 fill by seed inside a rounded
// outline and without one, a density-50 box.
TEST_F(CapplApi, RulesBoxesAndFillsAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  pdl::Decoded ours;
  std::vector<pdl::Page> ref;
  std::string pdf;
  const std::vector<printjob::Page> pages = {
      printjob::Page{TestForm("rules.frm"), {printjob::FieldValue{"NOTE", 0, " "}}}};
  Both(pages, TestForm(""), "rules", &ours, &ref, &pdf);
  ASSERT_EQ(ref.size(), 1u);
  WriteFile(home.Path("ours.pbm"), ours.pages[0].Pbm());
  ASSERT_GT(ref[0].Count(), 50000);
  pdl::Page a = ours.pages[0], b = ref[0];
  ExpectGreysAgree(&a, &b);
  ExpectAgree(a, b);
}

// The sample and test forms in job spool mode: decoded whole, the same pages as pdfout's,
// whose rules, boxes, fills and pictures agree once the text is taken out of both.
class CapplForms : public CapplApi, public ::testing::WithParamInterface<const char*> {};

TEST_P(CapplForms, AgreeWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::string form = GetParam();
  const std::string dir = FormPath(form);
  pdl::Decoded ours;
  std::vector<pdl::Page> ref;
  std::string pdf;
  Both(paxtest::AtLeastThreePages(FormPages(form)), dir.substr(0, dir.rfind('/')), "form", &ours,
       &ref, &pdf);
  for (size_t n = 0; n < ref.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page a = ours.pages[n], b = ref[n];
    const std::vector<Box> words = WordBoxes(pdf, static_cast<int>(n) + 1, home.Path(""));
    const std::vector<Box> cells = CellBoxes(a);
    // Every character cell, of horizontal and vertical texts alike, stands where pdfout put a
    // word (a run of single-byte characters sends its blanks too: they stand between words).
    {
      int inside = 0, blanks = 0;
      for (size_t k = 0; k < cells.size(); ++k) {
        const std::string& code = a.cells[k].code;
        if (code == std::string("\0 ", 2) || code == "\x21\x21") {
          ++blanks;
          continue;
        }
        const Box& c = cells[k];
        const int cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
        for (const Box& w : words)
          if (cx >= w.x0 - 6 && cx <= w.x1 + 6 && cy >= w.y0 - 6 && cy <= w.y1 + 6) {
            ++inside;
            break;
          }
      }
      const int letters = static_cast<int>(cells.size()) - blanks;
      EXPECT_GE(inside, letters * 95 / 100) << inside << " of " << letters;
    }
    // Pictures and codes are rasters the engine made for each writer alike; here only the
    // writer's rules, boxes and fills are compared.
    std::vector<Box> rasters;
    for (const auto& r : a.rasters) rasters.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    for (pdl::Page* p : {&a, &b}) {
      Clear(p, words, 6);
      Clear(p, cells, 6);
      Clear(p, rasters, 24);
      Clear(p, CutCorners(dir + ".frm"), 0);
    }
    ExpectGreysAgree(&a, &b);
    WriteFile(home.Path("ours-" + std::to_string(n + 1) + ".pbm"), a.Pbm());
    WriteFile(home.Path("ref-" + std::to_string(n + 1) + ".pbm"), b.Pbm());
    ExpectAgree(a, b);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, CapplForms,
                         ::testing::Values("invoice", "delivery_slip", "address_labels",
                                           "testing/all_items", "testing/repeat_fields",
                                           "testing/field_placement"));

const std::string kApiSwitchIn = "\x1biw0";
const std::string kApiSwitchBack(
    "\x1b[1\x00\x06=30000\x1b"
    "c1\x1biw=",
    18);

// To the raw port in both spool modes. Job spool mode: one document, switched in once and back
// at its end. Page spool mode: every page's document switches in and back, so each decodes
// alone and the pages are those of the file; the job end's document switches back once more.
TEST_F(CapplApi, SocketInBothSpoolModes) {
  // Two delivery slips: two pages, each a document of its own outside job spool mode.
  std::vector<printjob::Page> slips = FormPages("delivery_slip"), second = slips;
  second[0].form = "";
  slips.insert(slips.end(), second.begin(), second.end());
  const std::string forms = Sample("forms");
  const std::string prn = home.Path("file.prn");
  ASSERT_TRUE(Run(slips, forms, "CAPPL", true, "", prn).ok());
  const std::string stream = paxtest::ReadAll(prn);
  pdl::Decoded file = pdl::DecodeCappl(stream);
  ASSERT_TRUE(file.ok()) << file.error;
  ASSERT_GE(file.pages.size(), 2u);
  EXPECT_EQ(stream.substr(0, 4), kApiSwitchIn);
  EXPECT_EQ(stream.substr(stream.size() - kApiSwitchBack.size()), kApiSwitchBack);
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobResult r = Run(slips, forms, "CAPPL", job_spool, printer.Url(), "");
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    const size_t want = job_spool ? 1 : file.pages.size() + 1;
    std::vector<std::string> docs = printer.Docs(want);
    ASSERT_EQ(docs.size(), want);
    std::vector<pdl::Page> pages;
    for (size_t n = 0; n < docs.size(); ++n) {
      if (!job_spool && n + 1 == docs.size()) {
        EXPECT_EQ(docs[n], kApiSwitchBack);
        break;
      }
      pdl::Decoded d = pdl::DecodeCappl(docs[n]);
      ASSERT_TRUE(d.ok()) << "document " << n << ": " << d.error << " at byte " << d.offset;
      EXPECT_EQ(docs[n].substr(0, 4), kApiSwitchIn);
      pages.insert(pages.end(), d.pages.begin(), d.pages.end());
    }
    ASSERT_EQ(pages.size(), file.pages.size());
    for (size_t n = 0; n < pages.size(); ++n) EXPECT_EQ(pages[n].Pbm(), file.pages[n].Pbm()) << n;
  }
}

// The invoice's barcode and QR code read back by zbarimg off the decoded page, and the
// customer's name as JIS codes: code page 932 to EUC-JP by iconv, less 0x8080.
TEST_F(CapplApi, CodesAndJisReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("iconv");
  const std::string prn = home.Path("invoice.prn");
  ASSERT_TRUE(RunForm("invoice", "CAPPL", true, "", prn).ok());
  pdl::Decoded d = pdl::DecodeCappl(paxtest::ReadAll(prn));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_FALSE(d.pages.empty());
  const std::string pbm = home.Path("page.pbm");
  WriteFile(pbm, d.pages[0].Pbm());
  paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", pbm});
  EXPECT_NE(z.out.find("CODE-128:INV-2026-0417"), std::string::npos) << z.out;
  EXPECT_NE(z.out.find("QR-Code:INV-2026-0417"), std::string::npos) << z.out;
  paxtest::ToolResult sjis =
      paxtest::RunTool({"iconv", "-f", "UTF-8", "-t", "CP932"}, "株式会社サンプル商事");
  ASSERT_EQ(sjis.exit_code, 0);
  paxtest::ToolResult euc = paxtest::RunTool({"iconv", "-f", "CP932", "-t", "EUC-JP"}, sjis.out);
  ASSERT_EQ(euc.exit_code, 0);
  std::string want;
  for (char c : euc.out) want += static_cast<char>(static_cast<unsigned char>(c) - 0x80);
  std::string jis;
  for (const pdl::Cell& c : d.pages[0].cells)
    if (c.charset != 1 && c.code.size() == 2) jis += c.code;
  EXPECT_NE(jis.find(want), std::string::npos);
}

// Bad input through the print API: field data with control bytes and an IBM extension
// character, a picture wider than the printer takes (logged, the page goes on), a banner
// tray above 9 (no banner), a form that is not there (-30, nothing sent).
TEST_F(CapplApi, BadInput) {
  home.WriteIni("WIDE.BMP", paxtest::BlackBmp(32, 8));
  home.WriteIni("BAD.FRM",
                "Page 2 0 0 0 0 0 1 1 \"Bad\"\r\n"
                "Bitmap 100 1000 16400 40 \"WIDE.BMP\" \"1\" 0 0\r\n"
                "Box 0 2 0 0 1 100 100 2000 800 0 0 0 0 \"1\" 0 0 0\r\n"
                "Field 1 a 0 60 1 1 1 1 3000 0 200 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"1\" -1 0 0 0 0 0 0\r\n"
                "Field 2 b 0 20 1 1 1 1 3000 0 200 600 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"1\" -1 0 0 0 0 0 0\r\n");
  const std::string log = home.Path("debug.log");
  printjob::Page page;
  page.form = home.Path("BAD.FRM");
  page.values.push_back({"a", 0,
                         std::string("AB\x01\x1b"
                                     "C\x7f"
                                     "D"),
                         false});
  page.values.push_back({"b", 0, "\xfa\x40\x88\x9f", false});
  const std::string prn = home.Path("bad.prn");
  printjob::JobResult r = Run({page}, home.Path(""), "CAPPL", true, "", prn,
                              "[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" + log +
                                  "\n[Banner]\nBannerFlg=1\nBannerTiming=0\nBannerTray=10\n");
  EXPECT_EQ(r.quit, 0);
  const std::string stream = paxtest::ReadAll(prn);
  pdl::Decoded d = pdl::DecodeCappl(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u) << "no banner page";
  EXPECT_TRUE(d.pages[0].Get(1000, 100)) << "the box after the refused picture";
  EXPECT_TRUE(d.pages[0].rasters.empty());
  EXPECT_NE(paxtest::ReadAll(log).find("w,h=[16400,"), std::string::npos);
  // The control bytes went out as blanks (each advancing one cell), the IBM extension by the
  // printer's rule.
  const std::vector<pdl::Cell>& cells = d.pages[0].cells;
  std::string codes;
  for (const pdl::Cell& c : cells) codes += c.code;
  EXPECT_EQ(codes, std::string("\0A\0B\0C\0D\x93\x21\x30\x21", 12));
  ASSERT_EQ(cells.size(), 6u);
  const int step = cells[1].x - cells[0].x;
  EXPECT_GT(step, 0);
  // The field's pitch carries fractions: a dot either way.
  EXPECT_NEAR(cells[2].x - cells[1].x, 3 * step, 2);
  EXPECT_NEAR(cells[3].x - cells[2].x, 2 * step, 2);
  EXPECT_EQ(stream.find("\x1b"
                        "C"),
            std::string::npos);
  // A form that does not exist.
  printjob::Page missing;
  missing.form = home.Path("NOFORM.FRM");
  missing.values.push_back({"a", 0, "x", false});
  const std::string none = home.Path("none.prn");
  printjob::JobResult m = Run({missing}, home.Path(""), "CAPPL", true, "", none);
  ASSERT_FALSE(m.setForm.empty());
  EXPECT_EQ(m.setForm[0], -30);
}

// A reduced continuous-paper page (paper 7, reduce kind 1) names its measures in millimetres,
// the width first in portrait and the length first in landscape; one the form leaves 0 is
// the fanfold paper's 381 mm or 11 inches, never a page of 0.
TEST_F(CapplApi, ReducedFreeSizeMeasures) {
  const struct {
    const char* page;
    const char* measures;
  } cases[] = {
      {"Page 7 0 1 1 0 0 1 1 \"t\" \"\" 0 0 66 \"\" 0 0 0 0 2100", "210,279."},
      {"Page 7 0 1 1 0 0 1 1 \"t\"", "381,279."},
      {"Page 7 1 1 1 0 0 1 1 \"t\" \"\" 0 0 0 \"\" 0 0 0 0 2100", "279,210."},
      {"Page 7 0 1 1 0 0 1 1 \"t\" \"\" 0 0 33", "381,140."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    home.WriteIni("FREE.FRM", std::string(c.page) +
                                  "\r\nField 1 a 0 20 1 1 1 1 3000 0 200 300 105 0 0 0 0 0 0 0 0 "
                                  "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0\r\n");
    printjob::Page page;
    page.form = home.Path("FREE.FRM");
    page.values.push_back({"a", 0, "AB", false});
    const std::string prn = home.Path("free.prn");
    ASSERT_TRUE(Run({page}, home.Path(""), "CAPPL", true, "", prn).ok());
    const std::string stream = paxtest::ReadAll(prn);
    const pdl::Decoded d = pdl::DecodeCappl(stream);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    const std::string data = std::string("=1") + '\0' + c.measures;
    const std::string param = std::string("\x1b[1") + '\0' + static_cast<char>(data.size()) + data;
    EXPECT_NE(stream.find(param), std::string::npos);
    std::remove(prn.c_str());
  }
}

// Outside job spool mode the documents of a test page, an eject and a banner after the job
// each switch in and back on their own too, so every one decodes alone; the job end's last
// document is the switch back.
TEST_F(CapplApi, EveryDocumentStandsAlone) {
  struct Row {
    const char* name;
    std::vector<std::string> at_end;
    std::string ini;
    size_t docs, pages;  // documents before the job end's, pages in them
  } rows[] = {
      {"test page", {"/{TEST}/"}, "", 2, 2},
      {"eject", {"/{EJCT}/"}, "", 2, 1},
      {"banner after the job", {}, "[Banner]\nBannerFlg=1\nBannerTiming=1\nBannerTray=1\n", 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    paxtest::Listener printer;
    printjob::JobSpec spec;
    spec.home = home.Path(std::string("alone-") + row.name);
    spec.kind = "CAPPL";
    spec.jobSpool = false;
    spec.port = printer.Url();
    spec.pages = FormPages("delivery_slip");
    spec.atEnd = row.at_end;
    spec.moreIni = "[SearchPath]\nPath1=" + Sample("forms") + "\n" + row.ini;
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    std::vector<std::string> docs = printer.Docs(row.docs + 1);
    ASSERT_EQ(docs.size(), row.docs + 1);
    size_t pages = 0;
    for (size_t n = 0; n < row.docs; ++n) {
      const std::string& doc = docs[n];
      pdl::Decoded d = pdl::DecodeCappl(doc);
      ASSERT_TRUE(d.ok()) << "document " << n << ": " << d.error << " at byte " << d.offset;
      EXPECT_EQ(doc.substr(0, 4), kApiSwitchIn) << n;
      ASSERT_GE(doc.size(), kApiSwitchBack.size());
      EXPECT_EQ(doc.substr(doc.size() - kApiSwitchBack.size()), kApiSwitchBack) << n;
      pages += d.pages.size();
    }
    EXPECT_EQ(pages, row.pages);
    EXPECT_EQ(docs.back(), kApiSwitchBack);
  }
}

// QR codes inside repeated copies (the engine's QR step with the writer's rasters): a sheet of
// two labels, each with its own code; zbarimg reads each label's half of the decoded page.
TEST_F(CapplApi, QrCodesOfRepeatedCopies) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  home.WriteIni("LABEL.FRM", pdl::QrLabelForm());
  printjob::JobSpec spec;
  spec.home = home.Path("labels");
  spec.kind = "CAPPL";
  spec.output = home.Path("labels.prn");
  pdl::AddQrLabelPages(&spec, home.Path("LABEL.FRM"));
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(r.quit, 0);
  pdl::Decoded d = pdl::DecodeCappl(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  pdl::ExpectQrLabels(pdl::ReadQrLabels(d.pages[0], 1200, home.Path("")));
}

}  // namespace

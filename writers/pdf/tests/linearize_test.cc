// The linearizer: documents of the writer (two pages, many pages, tiling patterns, user-
// defined characters, form overlays, pictures drawn under the page, ForEnglish, image
// XObjects in the layout of pictures) are linearized, and qpdf must find no linearization
// error or warning, pdfinfo must call the file optimized, and every page must render to the
// same pixels as before. A document of one page, and damaged files, get their status and stay
// as they were.
#include "pdfwriter/linearize.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "pdf_test_util.h"
#include "testing/bounded_child.h"
#include "platform/log.h"
#include "platform/sjis.h"
#include "writercommon/format.h"

namespace pdftest {
namespace {

using pdf::Doc;
using wc::Fmt;

std::string S(const char* utf8) { return plat::Utf8ToSjis(utf8); }

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

void Save(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

pdf::PdfTextArgs Text(const std::string& sjis, int x, int y, int cell = 80) {
  pdf::PdfTextArgs a;
  a.text = sjis;
  a.x = x;
  a.y = y;
  a.fullWidth = cell;
  a.halfWidth = cell / 2;
  a.height = cell;
  return a;
}

// What a page of a test document holds besides its text.
struct PageExtras {
  PageSpec spec;
  int overlay = 0;          // index into the document's overlays, 0 none
  bool under = false;       // a picture layer drawn under the page (three-part /Contents)
  std::vector<int> images;  // image numbers (1-based) of the document's images
  std::vector<pdf::PdfTextArgs> texts;
  std::vector<int> boxFills;  // boxes drawn with these fill kinds
};

class Linearize : public PdfTest {
 protected:
  // Writes a document page by page, as the page loop does, with UseOptimize off.
  std::string Document(const std::vector<PageExtras>& pages) {
    if (!Open()) return "";
    std::vector<int> overlays(8, 0);  // overlay index -> stream object
    std::vector<int> imageObjects;    // image number - 1 -> object
    for (const PageExtras& pg : pages) {
      pdf::PdfDocumentState& d = Doc();
      d.page.paper = pg.spec.paper;
      pdf::PdfClearPatternUse();
      int patterns = 0;
      for (int f : pg.spec.fills) patterns += pdf::PdfUsePattern(f);
      bool patternsWritten = false;
      if (pdf::PdfPatternsPending()) {
        if (!pdf::PdfWritePatterns()) return "";
        patternsWritten = true;
      }
      if (!pdf::PdfWriteFieldFonts(pg.spec.vertical) || !pdf::PdfWriteLatinFonts(pg.spec.latin))
        return "";
      // Pictures in their own layout: the XObject, then an object with its stream length.
      d.pageImages.clear();
      for (int im : pg.images) {
        if (static_cast<int>(imageObjects.size()) < im) imageObjects.resize(im, 0);
        if (!imageObjects[im - 1]) {
          int n = pdf::PdfTakeObjectNumber();
          std::string bits;
          for (int row = 0; row < 16; ++row) bits += (row + im) % 3 ? "\xF0\x0F" : "\x0F\xF0";
          std::string obj = Fmt(
              "%d 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Name /im%d\r\n/Width 16\r\n"
              "/Height 16\r\n/BitsPerComponent 1\r\n/ColorSpace /DeviceGray\r\n/Length %d 0 R\r\n"
              ">>\r\nstream\r\n",
              n, im, n + 1);
          obj += bits + "\r\nendstream\r\nendobj";
          if (!pdf::PdfWriteLine(obj.data(), obj.size())) return "";
          if (!pdf::PdfWriteObject(Fmt("%d\r\n", static_cast<int>(bits.size())), false)) return "";
          imageObjects[im - 1] = n;
        }
        d.pageImages.push_back({im, imageObjects[im - 1]});
      }
      d.gaijiPage.clear();
      d.gaijiIndex = 0;
      for (int code : pg.spec.gaijiCodes)
        if (!pdf::PdfCollectGaijiChar(code, pg.spec.gaijiWidth, pg.spec.gaijiHeight, 0, 0))
          return "";
      pdf::PdfSetGeometry(pg.spec.paper, 0, 0);
      if (pg.under && !Stream("0 0 0 rg\r\n40 40 100 30 re f\r\n", &d.page.underObject)) return "";
      d.page.overlayObject = 0;
      if (pg.overlay) {
        int& o = overlays[pg.overlay];
        if (!o && !Stream(Fmt("%d w\r\n20 %d 500 %d re S\r\n", pg.overlay, 20 * pg.overlay,
                              300 - 20 * pg.overlay),
                          &o))
          return "";
        d.page.overlayObject = o;
      }
      if (!pdf::PdfWritePage(static_cast<int>(pg.images.size()), patternsWritten, patterns))
        return "";
      if (!pdf::PdfBeginStream() || !pdf::PdfPutText("0.18 0 0 0.18 0 0 cm\r\nq\r\n")) return "";
      int x = 60;
      for (int f : pg.boxFills) {
        if (!pdf::PdfDrawBox(x, 60, x + 250, 300, 0, 0, f, 50, 1, 0, 1, 0, false)) return "";
        x += 300;
      }
      for (const auto& t : pg.texts)
        if (!pdf::PdfDrawText(t)) return "";
      for (size_t i = 0; i < pg.images.size(); ++i)
        if (!pdf::PdfPutText(Fmt("q\r\n100 0 0 100 %d 500 cm\r\n/im%d Do\r\nQ\r\n",
                                 100 + 150 * static_cast<int>(i), pg.images[i])))
          return "";
      if (!pdf::PdfPutText("Q\r\n")) return "";
      int object = 0;
      if (!pdf::PdfEndStream(&object)) return "";
      d.gaijiPage.clear();
    }
    std::string name = Doc().fileName;
    return pdf::PdfEndDocument() == 1 ? name : "";
  }

  static bool Stream(const std::string& content, int* object) {
    return pdf::PdfBeginStream() && pdf::PdfPutText("0.18 0 0 0.18 0 0 cm\r\n") &&
           pdf::PdfPutText(content) && pdf::PdfEndStream(object);
  }

  // Linearizes a copy of path; returns the copy's name.
  std::string LinearizedCopy(const std::string& path, int* result) {
    std::string copy = out() + "/linearized.pdf";
    Save(copy, Slurp(path));
    *result = pdf::PdfLinearize(copy.c_str());
    return copy;
  }

  // qpdf finds no linearization error or warning; pdfinfo says optimized; qpdf --check is
  // clean; every page renders to the same pixels as the original.
  void ExpectLinearizedLike(const std::string& original, const std::string& lin, int pages) {
    auto check = Tool({"qpdf", "--check-linearization", lin});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("no linearization errors"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "");
    auto full = Tool({"qpdf", "--check", lin});
    EXPECT_EQ(full.exit_code, 0) << full.out << full.err;
    auto info = Tool({"pdfinfo", lin});
    EXPECT_NE(info.out.find("Optimized:       yes"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos)
        << info.out;
    std::vector<Gray> as = RenderAll(original, 50), bs = RenderAll(lin, 50);
    ASSERT_EQ(as.size(), static_cast<size_t>(pages));
    ASSERT_EQ(bs.size(), static_cast<size_t>(pages));
    for (int p = 1; p <= pages; ++p) {
      const Gray &a = as[p - 1], &b = bs[p - 1];
      ASSERT_GT(a.width, 0) << "page " << p;
      EXPECT_EQ(a.width, b.width) << "page " << p;
      EXPECT_EQ(a.height, b.height) << "page " << p;
      EXPECT_TRUE(a.pixels == b.pixels) << "page " << p << " renders differently";
    }
  }

  void ExpectOnlyFiles(size_t n) {
    auto files = OutputFiles();
    std::string all;
    for (const auto& f : files) all += f + " ";
    EXPECT_EQ(files.size(), n) << all;
  }
};

#define REQUIRE_CHECKERS()            \
  do {                                \
    PAXTEST_REQUIRE_TOOL("qpdf");     \
    PAXTEST_REQUIRE_TOOL("pdfinfo");  \
    PAXTEST_REQUIRE_TOOL("pdftoppm"); \
  } while (0)

struct FormCase {
  const char* name;
  const char* settings;
  std::vector<PageExtras> pages;
};

PageExtras TextPage(const char* utf8, int y = 200) {
  PageExtras p;
  p.texts.push_back(Text(S(utf8), 100, y));
  return p;
}

std::vector<FormCase> FormCases() {
  std::vector<FormCase> cases;
  cases.push_back({"two pages", "", {TextPage("請求書 No.1"), TextPage("請求書 No.2")}});

  FormCase many{"many pages (Kids lines of ten)", "", {}};
  for (int i = 0; i < 23; ++i) many.pages.push_back(TextPage("明細", 100 + 10 * i));
  many.pages[4].spec.latin[1] = true;  // a font first needed on a later page, then kept
  many.pages[4].texts[0].halfWidthFont = true;
  many.pages[4].texts[0].bold = 1;
  many.pages[4].texts[0].text = "Total 1,234";
  cases.push_back(many);

  FormCase patterns{"tiling patterns and their colour space", "", {}};
  for (int i = 0; i < 4; ++i) patterns.pages.push_back(TextPage("網掛け"));
  patterns.pages[0].spec.fills = patterns.pages[0].boxFills = {2, 8};
  patterns.pages[1].spec.fills = patterns.pages[1].boxFills = {2, 6};  // 6 first on page 2
  patterns.pages[3].spec.fills = patterns.pages[3].boxFills = {6, 19};
  cases.push_back(patterns);

  FormCase gaiji{"user-defined characters", "GaijiToImage=External\n", {}};
  for (int i = 0; i < 4; ++i) gaiji.pages.push_back(TextPage("外字"));
  auto withGaiji = [](PageExtras& p, int code) {
    p.spec.gaijiCodes.push_back(code);
    p.spec.gaijiWidth = p.spec.gaijiHeight = 80;
    std::string t;
    t += static_cast<char>(code >> 8);
    t += static_cast<char>(code & 0xFF);
    p.texts.push_back(Text(t, 400, 400));
  };
  withGaiji(gaiji.pages[0], 0xF040);
  withGaiji(gaiji.pages[2], 0xF040);  // the first page's copy
  withGaiji(gaiji.pages[1], 0xF041);  // pages 2 and 3 only: a shared object
  withGaiji(gaiji.pages[2], 0xF041);
  withGaiji(gaiji.pages[3], 0xF042);  // one later page only: private to it
  cases.push_back(gaiji);

  FormCase overlay{"form overlays and the picture layer under the page", "", {}};
  for (int i = 0; i < 5; ++i) overlay.pages.push_back(TextPage("重ね"));
  overlay.pages[0].overlay = 1;
  overlay.pages[1].overlay = 2;  // a form met first on page 2, used again on pages 3 and 5
  overlay.pages[2].overlay = 2;
  overlay.pages[2].under = true;  // three streams: under, overlay, own
  overlay.pages[3].overlay = 1;
  overlay.pages[4].overlay = 2;
  overlay.pages[4].under = true;
  cases.push_back(overlay);

  FormCase english{"ForEnglish: no Japanese fonts", "ForEnglish=1\n", {}};
  for (int i = 0; i < 3; ++i) english.pages.push_back(PageExtras());
  english.pages[1].spec.latin[0] = true;  // TrueType font with its descriptor, page 2 only
  english.pages[1].texts.push_back(Text("Invoice", 100, 100));
  english.pages[1].texts[0].halfWidthFont = true;
  english.pages[2].spec.fills = english.pages[2].boxFills = {3};
  cases.push_back(english);

  cases.push_back({"tagged Catalog (NewTextDrawMethod)",
                   "NewTextDrawMethod=True\n",
                   {TextPage("タグ付き"), TextPage("二頁目")}});

  FormCase images{"image XObjects with lengths in objects of their own", "", {}};
  for (int i = 0; i < 4; ++i) images.pages.push_back(TextPage("画像"));
  images.pages[0].images = {1};
  images.pages[1].images = {2, 3};  // 2 on pages 2 and 4: shared; 3 on page 2 only
  images.pages[2].images = {1};     // the first page's image
  images.pages[3].images = {2};
  cases.push_back(images);
  return cases;
}

TEST_F(Linearize, EveryFormKindPassesTheCheckersAndRendersTheSame) {
  REQUIRE_CHECKERS();
  home.WriteIni("QZRPDFNT.INI",
                "[Courier New]\nFirstChar=32\nLastChar=126\nWidthCnt=1\nWidth1=600\n"
                "Encoding=WinAnsiEncoding\nFlags=34\nFontBBox=-21 -680 638 1021\nAscent=833\n"
                "Descent=-300\nAvgWidth=600\nMaxWidth=600\n");
  for (const FormCase& c : FormCases()) {
    SCOPED_TRACE(c.name);
    pdf::PdfAbortDocument();
    Doc() = pdf::PdfDocumentState();
    pdf::PdfResetSettings();
    WriteSettings(c.settings);
    std::string path = Document(c.pages);
    ASSERT_FALSE(path.empty());
    int result = 1;
    std::string lin = LinearizedCopy(path, &result);
    ASSERT_EQ(result, 0);
    ExpectLinearizedLike(path, lin, static_cast<int>(c.pages.size()));
    std::string f = Slurp(lin);
    // The fixed layout: header, a 157-byte linearization dictionary at 16, the first-page
    // cross-reference section at 173.
    EXPECT_EQ(f.compare(0, 16, "%PDF-1.2\r%\xE2\xE3\xCF\xD3\r\n"), 0);
    EXPECT_NE(f.find("/Linearized 1\r"), std::string::npos);
    EXPECT_EQ(f.compare(173, 6, "xref\r\n"), 0);
    EXPECT_EQ(f[172], ' ') << "padding of the linearization dictionary";
    EXPECT_EQ(Count(f, "/Type /Outlines"), 0u);
    bool tagged = std::string(c.settings).find("NewTextDrawMethod") != std::string::npos;
    EXPECT_EQ(Count(f, "/StructTreeRoot << /Type /StructTreeRoot /K << /Lang (JA) >> >>\r"),
              tagged ? 1u : 0u);
    EXPECT_EQ(Count(f, "/Type /Page\r"), c.pages.size());
    remove(lin.c_str());
    remove(path.c_str());
  }
}

// Objects met on several pages are written once and named by one number everywhere; the
// hint table's content-stream fields describe the content stream, not the page.
TEST_F(Linearize, SharedObjectsOnceAndHintFieldsOfTheContentStream) {
  REQUIRE_CHECKERS();
  std::vector<PageExtras> pages = FormCases().back().pages;  // the image case
  std::string path = Document(pages);
  ASSERT_FALSE(path.empty());
  int result = 1;
  std::string lin = LinearizedCopy(path, &result);
  ASSERT_EQ(result, 0);
  std::string f = Slurp(lin);
  EXPECT_EQ(Count(f, "/Subtype /Image"), 3u);
  EXPECT_EQ(Count(f, "/Length 32\r\n>>"), 3u) << "lengths written directly";
  // Image 2 (pages 2 and 4) and image 1 (pages 1 and 3): one number each in every page.
  for (int im : {1, 2}) {
    std::string key = Fmt(" /im%d ", im);
    size_t p = f.find(key);
    ASSERT_NE(p, std::string::npos);
    std::string ref = f.substr(p, f.find(" R", p) + 2 - p);
    EXPECT_EQ(Count(f, ref), 2u) << ref;
  }
  auto show = Tool({"qpdf", "--show-linearization", lin});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  // Every page's content stream is shorter than the page that holds it, and starts after
  // the page object.
  size_t pageLengths = 0;
  for (size_t p = show.out.find("  length: "); p != std::string::npos;
       p = show.out.find("  length: ", p + 1)) {
    long long len = std::atoll(show.out.c_str() + p + 10);
    size_t q = show.out.find("  content_offset: ", p);
    size_t r = show.out.find("  content_length: ", p);
    ASSERT_NE(r, std::string::npos);
    long long off = std::atoll(show.out.c_str() + q + 18);
    long long clen = std::atoll(show.out.c_str() + r + 18);
    EXPECT_GT(off, 0);
    EXPECT_GT(clen, 0);
    EXPECT_LT(clen, len);
    EXPECT_LE(off + clen, len);
    ++pageLengths;
  }
  EXPECT_EQ(pageLengths, pages.size());
  EXPECT_NE(show.out.find("nshared_total: 29"), std::string::npos) << show.out;
}

// With UseOptimize the finished document is linearized in place from two pages on; one of
// one page stays as written (the linearizer answers kLinOnePage and touches nothing) and the
// document still ends well. A linearizer that fails leaves the complete file as written and
// the next document starts afresh.
TEST_F(Linearize, UseOptimizeInTheDocumentWriter) {
  REQUIRE_CHECKERS();
  WriteSettings("UseOptimize=True\n");
  for (int pages : {1, 2}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    std::vector<PageExtras> doc;
    for (int i = 0; i < pages; ++i) doc.push_back(TextPage("最適化"));
    std::string path = Document(doc);
    ASSERT_FALSE(path.empty());
    auto check = Tool({"qpdf", "--check-linearization", path});
    if (pages == 1) {
      EXPECT_NE(check.out.find("is not linearized"), std::string::npos) << check.out;
      auto full = Tool({"qpdf", "--check", path});
      EXPECT_EQ(full.exit_code, 0) << full.out << full.err;
      const std::string bytes = Slurp(path);
      EXPECT_EQ(pdf::PdfLinearize(path.c_str()), pdf::kLinOnePage);
      EXPECT_TRUE(Slurp(path) == bytes);
    } else {
      EXPECT_EQ(check.exit_code, 0) << check.out;
      EXPECT_NE(check.out.find("no linearization errors"), std::string::npos) << check.out;
      EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    }
    ExpectOnlyFiles(1);
    remove(path.c_str());
  }
  pdf::PdfSetLinearizer([](const char*) { return -12; });
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WritePage(PageSpec(), [] { return true; }));
  std::string path = Doc().fileName;
  EXPECT_EQ(pdf::PdfEndDocument(), 0);
  pdf::PdfSetLinearizer(pdf::PdfLinearize);
  auto check = Tool({"qpdf", "--check", path});
  EXPECT_EQ(check.exit_code, 0) << "the file stays, unoptimized: " << check.out;
  ExpectOnlyFiles(1);
  EXPECT_TRUE(Doc().offsets.empty() && Doc().pageObjects.empty()) << "the tables were cleared";
  EXPECT_TRUE(Doc().gaijiCache.empty());
}

// Damaged files: each gets its status and stays byte for byte as it was, with nothing left
// beside it.
TEST_F(Linearize, DamagedFilesKeepTheirBytes) {
  std::vector<PageExtras> doc = {TextPage("一"), TextPage("二"), TextPage("三")};
  std::string path = Document(doc);
  ASSERT_FALSE(path.empty());
  const std::string good = Slurp(path);
  remove(path.c_str());
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string f = good;
    size_t p = f.rfind(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) f.replace(p, from.size(), to);
    return f;
  };
  // The xref entry of object 5 one byte off: the offset no longer points at "5 0 obj".
  std::string offByOne = good;
  {
    size_t xref = good.rfind("\r\nxref\r\n") + 2;
    size_t entry = xref + 6 + good.substr(xref + 6).find("\r\n") + 2 + 5 * 20;
    long long at = std::atoll(good.c_str() + entry);
    offByOne.replace(entry, 10, Fmt("%010lld", at + 1));
  }
  struct Case {
    const char* name;
    std::string bytes;
    int want;
  };
  const Case cases[] = {
      {"not a PDF", "hello", pdf::kLinNoStartxref},
      {"cut short", good.substr(0, good.size() - 200), pdf::kLinNoStartxref},
      {"startxref into an object", replace("startxref\r\n", "startxref\r\n17\r\n%"),
       pdf::kLinNoTrailer},
      {"no trailer", replace("trailer", "trailex"), pdf::kLinNoTrailer},
      {"trailer without /Info", replace("/Info 2 0 R", "/Inxx 2 0 R"), pdf::kLinNoRoot},
      {"Catalog without /Outlines", replace("/Outlines 3 0 R", "/Outlinez 3 0 R"),
       pdf::kLinNoPages},
      {"/Count differs from /Kids", replace("/Count 3", "/Count 4"), pdf::kLinBadPageCount},
      {"no page", replace("/Count 3", "/Count 0"), pdf::kLinOnePage},
      {"/Count 1 for three pages", replace("/Count 3", "/Count 1"), pdf::kLinOnePage},
      {"no /Count", replace("/Count 3", "/Cxunt 3"), pdf::kLinBadPageCount},
      {"an offset one byte off", offByOne, pdf::kLinBadObject},
      {"a reference to no object", replace("/Resources 30 0 R", "/Resources 99 0 R"),
       pdf::kLinBadObject},
      {"an unterminated dictionary", replace("/Type /Pages", "/Type (Pages"), pdf::kLinBadObject},
  };
  std::string name = out() + "/damaged.pdf";
  for (const Case& c : cases) {
    Save(name, c.bytes);
    EXPECT_EQ(pdf::PdfLinearize(name.c_str()), c.want) << c.name;
    EXPECT_TRUE(Slurp(name) == c.bytes) << c.name;
    ExpectOnlyFiles(1);
  }
  EXPECT_EQ(pdf::PdfLinearize((out() + "/none.pdf").c_str()), pdf::kLinCannotOpen);
  EXPECT_EQ(pdf::PdfLinearize(out().c_str()), pdf::kLinCannotOpen) << "a folder";

  // Linearized once: the second call leaves it alone.
  Save(name, good);
  ASSERT_EQ(pdf::PdfLinearize(name.c_str()), 0);
  std::string once = Slurp(name);
  EXPECT_EQ(pdf::PdfLinearize(name.c_str()), pdf::kLinAlreadyLinearized);
  EXPECT_TRUE(Slurp(name) == once);
  ExpectOnlyFiles(1);

  // A write that fails half-way (a full disk) leaves the old file and no new one.
  Save(name, good);
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int r = pdf::PdfLinearize(name.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r, pdf::kLinWriteFailed);
  EXPECT_TRUE(Slurp(name) == good);
  ExpectOnlyFiles(1);
}

// Random damage anywhere (bytes changed, the file cut): never a crash or a read past a
// buffer (the sanitizer build watches), and a failure always leaves the bytes as they were.
TEST_F(Linearize, RandomDamageNeverCrashes) {
  std::string path = Document({TextPage("一"), TextPage("二"), TextPage("三")});
  ASSERT_FALSE(path.empty());
  const std::string good = Slurp(path);
  remove(path.c_str());
  std::string name = out() + "/damaged.pdf";
  unsigned seed = 12345;
  auto rnd = [&](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 8) % n);
  };
  const char kBytes[] = "0123456789 \r\n<>[]()/R%";
  int ok = 0;
  for (int i = 0; i < 400; ++i) {
    std::string f = good;
    if (i % 10 == 0) {
      f.resize(rnd(f.size()));
    } else {
      for (int k = 0, n = 1 + static_cast<int>(rnd(4)); k < n; ++k) {
        // Mostly into the structure near the end (xref, trailer, page tree).
        size_t at = i % 2 ? f.size() - 1 - rnd(std::min<size_t>(f.size(), 1500)) : rnd(f.size());
        f[at] = kBytes[rnd(sizeof kBytes - 1)];
      }
    }
    Save(name, f);
    int r = pdf::PdfLinearize(name.c_str());
    if (r == 0) {
      ++ok;
    } else {
      EXPECT_TRUE(Slurp(name) == f) << "case " << i;
    }
    ExpectOnlyFiles(1);
  }
  EXPECT_GT(ok, 0) << "some damage is harmless (inside stream data)";
}

// The log lines, in Shift-JIS at level 6, only while the engine's debug output is on.
std::vector<std::pair<std::string, int>> g_log;
TEST_F(Linearize, LogsOnlyWithDebugOn) {
  plat::SetLogSink([](const char* text, int level) { g_log.emplace_back(text, level); });
  for (bool debug : {false, true}) {
    std::string path = Document({TextPage("一"), TextPage("二")});
    ASSERT_FALSE(path.empty());
    g_log.clear();
    Doc().debug = debug;
    EXPECT_EQ(pdf::PdfLinearize(path.c_str()), 0);
    Doc().debug = false;
    bool pages = false, renumbered = false;
    const std::string prefix = S("新ｵﾌﾞｼﾞｪｸﾄ番号 [");
    for (const auto& [text, level] : g_log) {
      EXPECT_EQ(level, 6) << text;
      if (text == S("ページ数=[2], /Kinds 内の数=[2]")) pages = true;
      if (text.rfind(prefix, 0) == 0) {
        // The second page: its page, resources and stream each get a number of their own.
        int oldPage = 0, newPage = 0, oldRes = 0, newRes = 0, c[4] = {};
        ASSERT_EQ(sscanf(text.c_str() + prefix.size(),
                         "%d] --> [%d], Resource [%d]->[%d], Contents [%d,%d]->[%d,%d]", &oldPage,
                         &newPage, &oldRes, &newRes, &c[0], &c[1], &c[2], &c[3]),
                  8)
            << text;
        EXPECT_GT(oldPage, 0);
        EXPECT_GT(newPage, 0);
        EXPECT_GT(oldRes, 0);
        EXPECT_GT(newRes, 0);
        EXPECT_GT(c[0], 0);
        EXPECT_GT(c[2], 0);
        EXPECT_EQ(c[1] == 0, c[3] == 0) << text;
        EXPECT_NE(newPage, newRes);
        renumbered = true;
      }
    }
    EXPECT_EQ(pages, debug);
    EXPECT_EQ(renumbered, debug);
    if (!debug) {
      EXPECT_TRUE(g_log.empty());
    }
    remove(path.c_str());
  }
  plat::SetLogSink(nullptr);
}

// A FIFO named as the file is refused at once: the open waited for a writer for ever. Run
// in a child that only a hang outlasts.
TEST_F(Linearize, FifoIsRefusedAtOnce) {
  std::string name = out() + "/pipe.pdf";
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  int r = paxtest::RunBoundedChild(
      [&] { return pdf::PdfLinearize(name.c_str()) == pdf::kLinCannotOpen ? 0 : 1; });
  EXPECT_EQ(r, 0) << "-1: the call hung";
}

}  // namespace
}  // namespace pdftest

// The document layer: file naming, object numbering and offsets, the fixed objects, page
// objects and the page tree, xref and trailer, and what is left behind when things fail.
// qpdf and poppler read every file we write.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>

#include "pdf_test_util.h"
#include "platform/sjis.h"
#include "writercommon/format.h"

namespace pdftest {
namespace {

using pdf::Doc;

bool EmptyPage() {
  return WritePage(PageSpec(), [] { return true; });
}

// Checks the xref table independently: every in-use entry is 20 bytes and points at the
// header line of its own object, and startxref points at "xref".
void ExpectXrefConsistent(const std::string& file) {
  size_t sx = file.rfind("startxref\r\n");
  ASSERT_NE(sx, std::string::npos);
  long long xref = std::atoll(file.c_str() + sx + 11);
  ASSERT_EQ(file.compare(static_cast<size_t>(xref), 6, "xref\r\n"), 0);
  size_t p = static_cast<size_t>(xref) + 6;
  int first = 0, count = 0;
  ASSERT_EQ(std::sscanf(file.c_str() + p, "%d %d", &first, &count), 2);
  p = file.find("\r\n", p) + 2;
  for (int i = 0; i < count; ++i, p += 20) {
    std::string entry = file.substr(p, 20);
    ASSERT_EQ(entry.size(), 20u);
    ASSERT_EQ(entry.substr(18), "\r\n") << "entry " << i;
    if (i == 0) {
      EXPECT_EQ(entry, "0000000000 65535 f\r\n");
      continue;
    }
    long long at = std::atoll(entry.c_str());
    std::string head = std::to_string(i) + " 0 obj\r\n";
    EXPECT_EQ(file.compare(static_cast<size_t>(at), head.size(), head), 0) << "object " << i;
  }
  EXPECT_EQ(file.compare(p, 7, "trailer"), 0);
}

// Every direct "/Length N" of a stream dictionary matches the bytes up to "endstream".
// (Plain searches: std::regex is far too slow on files of megabytes.)
void ExpectStreamLengthsExact(const std::string& file, long long atLeast) {
  long long longest = 0;
  for (size_t p = file.find("/Length "); p != std::string::npos; p = file.find("/Length ", p + 1)) {
    size_t q = p + 8;
    while (q < file.size() && file[q] == ' ') ++q;
    char* end = nullptr;
    long long n = std::strtoll(file.c_str() + q, &end, 10);
    std::string rest(end, std::min<size_t>(40, file.size() - (end - file.c_str())));
    if (rest.rfind(" 0 R", 0) == 0) continue;  // an indirect length
    size_t data = file.find("stream\r\n", q);
    ASSERT_NE(data, std::string::npos);
    data += 8;
    size_t stop = data + static_cast<size_t>(n);
    // Uncompressed streams end right before "endstream", compressed ones before CR LF.
    bool ok =
        file.compare(stop, 9, "endstream") == 0 || file.compare(stop, 11, "\r\nendstream") == 0;
    EXPECT_TRUE(ok) << "stream of length " << n << " at " << data;
    longest = std::max(longest, n);
  }
  EXPECT_GE(longest, atLeast);
}

int PageTreeNumber(const std::string& file) {
  size_t p = file.find("/Pages ");
  if (p == std::string::npos) return -1;
  int n = std::atoi(file.c_str() + p + 7);
  std::string head = std::to_string(n) + " 0 obj\r\n<<\r\n/Type /Pages\r\n";
  return file.find(head) == std::string::npos ? -2 : n;
}

// Whether pdfinfo's text holds "key:", one or more blanks, then value and the line's end.
bool HasInfo(const std::string& text, const std::string& key, const std::string& value) {
  const std::string head = key + ":", tail = value + "\n";
  for (size_t p = text.find(head); p != std::string::npos; p = text.find(head, p + 1)) {
    const size_t from = p + head.size(), v = text.find_first_not_of(' ', from);
    if (v != std::string::npos && v > from && text.compare(v, tail.size(), tail) == 0) return true;
  }
  return false;
}

// Whether path is dir + "/PDF", four upper-case hexadecimal digits and ".PDF".
bool IsWorkFileName(const std::string& path, const std::string& dir) {
  const std::string head = dir + "/PDF";
  if (path.size() != head.size() + 8 || path.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < head.size() + 4; ++i)
    if (!((path[i] >= '0' && path[i] <= '9') || (path[i] >= 'A' && path[i] <= 'F'))) return false;
  return path.compare(head.size() + 4, 4, ".PDF") == 0;
}

void ExpectQpdfOk(const std::string& path) {
  auto r = Tool({"qpdf", "--check", path});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "") << "qpdf warnings";
}

class Document : public PdfTest {};

TEST_F(Document, OnePageDefaultLayout) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(EmptyPage());
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string path = Doc().fileName;
  EXPECT_TRUE(IsWorkFileName(path, out())) << path;
  ASSERT_EQ(OutputFiles().size(), 1u) << "no working file left beside it";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The user's file: the umask decides its mode, as open(2) would.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

  std::string f = Slurp(path);
  EXPECT_EQ(f.substr(0, 17), "%PDF-1.2\r\n%\xE2\xE3\xCF\xD3\r\n");
  // Catalog, Info, outlines 1-3, fonts 4-27, pattern resources 28, page 29-31, tree 32.
  EXPECT_NE(f.find("1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 00032 0 R\r\n/Outlines 3 0 R\r\n>>"),
            std::string::npos);
  EXPECT_NE(f.find("3 0 obj\r\n<<\r\n/Type /Outlines\r\n/Count 0\r\n>>\r\nendobj"),
            std::string::npos);
  EXPECT_NE(f.find("28 0 obj\r\n<< /ProcSet [/PDF /Text] >>\r\nendobj"), std::string::npos);
  EXPECT_NE(f.find("29 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 00032 0 R\r\n/MediaBox [ 0 0 283 419 ]"
                   "\r\n/Resources 30 0 R\r\n/ProcSet [ /PDF /Text ]\r\n/Contents 31 0 R\r\n>>"),
            std::string::npos);
  EXPECT_NE(f.find("32 0 obj\r\n<<\r\n/Type /Pages\r\n/Count 1\r\n/Kids [29 0 R ]\r\n>>"),
            std::string::npos);
  EXPECT_NE(f.find("xref\r\n0 33\r\n"), std::string::npos);
  EXPECT_NE(
      f.find("trailer\r\n<<\r\n/Size 33\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n"),
      std::string::npos);
  EXPECT_EQ(f.substr(f.size() - 7), "%%EOF\r\n");
  ExpectXrefConsistent(f);
  ExpectQpdfOk(path);
  auto info = Tool({"pdfinfo", path});
  EXPECT_TRUE(HasInfo(info.out, "Pages", "1")) << info.out;
  EXPECT_TRUE(HasInfo(info.out, "PDF version", "1.2"));
  ExpectStreamLengthsExact(f, 0);
}

TEST_F(Document, InfoDictionaryTexts) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(EmptyPage());
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string f = Slurp(Doc().fileName);
  // "Paxmere for Report" + 印刷, as UTF-16BE behind the mark and the Japanese escape.
  std::string title = pdf::PdfUnicodeHexText("Paxmere for Report\x88\xf3\x8d\xfc");
  EXPECT_EQ(title.substr(0, 16), "FEFF001B6A61001B");
  EXPECT_EQ(title.substr(title.size() - 8), "53705237");
  EXPECT_NE(f.find("/Title <" + title + ">\r\n"), std::string::npos);
  EXPECT_NE(f.find("/Author <" + pdf::PdfUnicodeHexText("paxmere") + ">"), std::string::npos);
  EXPECT_NE(f.find("/CreationDate (D:20000101000000)\r\n"), std::string::npos);
  EXPECT_EQ(pdf::PdfUnicodeHexText(""), "");
  // The default face names are the Shift-JIS texts the settings name.
  EXPECT_EQ(pdf::Settings().fontName[0], plat::Utf8ToSjis("ＭＳ明朝"));
  EXPECT_EQ(pdf::Settings().fontName[1], plat::Utf8ToSjis("ＭＳゴシック"));
}

TEST_F(Document, ForEnglishHasNoJapaneseFontsAndOnlyTheDate) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  WriteSettings("ForEnglish=1\n");
  ASSERT_TRUE(Open());
  EXPECT_EQ(Doc().patternResources, 4);
  bool latin[4] = {true, false, false, false};
  PageSpec spec;
  std::copy(latin, latin + 4, spec.latin);
  ASSERT_TRUE(WritePage(spec, [] { return true; }));
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string f = Slurp(Doc().fileName);
  EXPECT_EQ(f.find("/Type0"), std::string::npos);
  EXPECT_NE(f.find("2 0 obj\r\n<<\r\n/CreationDate (D:20000101000000)\r\n>>"), std::string::npos);
  // The half-width font (object 5, a Type1 for lack of metrics) is F1 of the page.
  EXPECT_NE(f.find("5 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Name /F1\r\n"
                   "/BaseFont /Courier#20New\r\n>>"),
            std::string::npos);
  EXPECT_NE(f.find("/Font << /F1 5 0 R >>"), std::string::npos);
  EXPECT_NE(f.find("6 0 obj\r\n<<\r\n/Type /Page\r\n"), std::string::npos);
  ExpectQpdfOk(Doc().fileName);
}

TEST_F(Document, PaperSizes) {
  struct Case {
    int size, landscape, freeWidth, length;
    int w, h, dots;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 283, 419, 2327},
      {1, 0, 0, 0, 421, 595, 3305},
      {2, 0, 0, 0, 595, 842, 4677},
      {2, 1, 0, 0, 842, 595, 3305},
      {3, 0, 0, 0, 842, 1190, 6611},
      {4, 0, 0, 0, 516, 732, 4066},
      {5, 1, 0, 0, 1032, 732, 4066},
      {6, 0, 0, 0, 612, 792, 4400},
      // Free size: 2100 x 0.1 mm wide, 66 lines of 1/6 inch; landscape changes nothing.
      {7, 0, 2100, 66, 595, 792, 4400},
      {7, 1, 2100, 66, 595, 792, 4400},
  };
  for (const Case& c : cases) {
    pdf::PdfPaper p{c.size, c.landscape, c.freeWidth, c.length};
    int w = 0, h = 0;
    pdf::PdfPaperPoints(p, &w, &h);
    EXPECT_EQ(w, c.w) << c.size << "/" << c.landscape;
    EXPECT_EQ(h, c.h) << c.size << "/" << c.landscape;
    EXPECT_EQ(pdf::PdfPageHeightDots(p, 400), c.dots) << c.size << "/" << c.landscape;
  }
}

// The page tree's list and the cross-reference table of a long document go out in pieces:
// every page in order, every offset exact, the object whole across the pieces' seams.
TEST_F(Document, LongPageTreeAndTableAreWhole) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  constexpr int kPages = 3000;
  ASSERT_TRUE(Open());
  for (int i = 0; i < kPages; ++i) ASSERT_TRUE(EmptyPage()) << i;
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string path = Doc().fileName;
  std::string f = Slurp(path);
  int tree = PageTreeNumber(f);
  ASSERT_GT(tree, 0);
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(29 + 3 * i) + " 0 R ";
  EXPECT_NE(f.find(std::to_string(tree) + " 0 obj\r\n<<\r\n/Type /Pages\r\n/Count 3000\r\n/Kids [" +
                   kids + "]\r\n>>\r\nendobj\r\nxref\r\n"),
            std::string::npos);
  ExpectXrefConsistent(f);
  ExpectQpdfOk(path);
  auto info = Tool({"pdfinfo", path});
  EXPECT_TRUE(HasInfo(info.out, "Pages", "3000")) << info.out;
}

// The tables that grow with the pages keep only their newest entries in memory: entries
// written late into blocks already on file, and read back in any order, are the ones
// written, across every block's seam; a cleared table starts over empty.
TEST(SpillTable, EntriesOnFileReadBackAsWritten) {
  constexpr size_t kBlock = pdf::SpillTable<long long>::kBlock;
  auto value = [](size_t i) { return static_cast<long long>(i) * 7919 + 3; };
  for (size_t count : {size_t{5}, 2 * kBlock - 1, 2 * kBlock, 5 * kBlock + 17}) {
    SCOPED_TRACE(count);
    pdf::SpillTable<long long> t;
    for (size_t i = 0; i < count; ++i) ASSERT_TRUE(t.Push(i % 3 ? value(i) : -1));
    // The entries left as -1 come late, as an object placed after its number was taken.
    for (size_t i = 0; i < count; i += 3) ASSERT_TRUE(t.Set(i, value(i)));
    ASSERT_EQ(t.size(), count);
    long long v = 0;
    for (size_t i : {count - 1, size_t{0}, count / 2, kBlock, kBlock - 1})
      if (i < count) {
        ASSERT_TRUE(t.Get(i, &v));
        EXPECT_EQ(v, value(i)) << i;
      }
    for (size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(t.Get(i, &v));
      ASSERT_EQ(v, value(i)) << i;
    }
    EXPECT_FALSE(t.Get(count, &v));
    EXPECT_FALSE(t.Set(count, 1));
    t.Clear();
    EXPECT_TRUE(t.empty());
    ASSERT_TRUE(t.Resize(3, -1));
    ASSERT_TRUE(t.Get(2, &v));
    EXPECT_EQ(v, -1);
  }
}

TEST_F(Document, EndDocTwiceGivesTwoCompleteFiles) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(EmptyPage());
  ASSERT_TRUE(EmptyPage());
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string first = Doc().fileName;
  EXPECT_EQ(pdf::PdfEndDocument(), -1) << "no document open any more";
  ASSERT_TRUE(Open());
  ASSERT_TRUE(EmptyPage());
  pdf::D_JobEndPDF(1);  // job end finishes the open document
  std::string second = Doc().fileName;
  EXPECT_NE(first, second);
  EXPECT_EQ(OutputFiles().size(), 2u);
  ExpectQpdfOk(first);
  ExpectQpdfOk(second);
  auto info = Tool({"pdfinfo", first});
  EXPECT_TRUE(HasInfo(info.out, "Pages", "2")) << info.out;
}

TEST_F(Document, SpoolFileNameIsReplacedOnlyWhenComplete) {
  std::string name = out() + "/report.pdf";
  home.WriteFile("out/report.pdf", "old contents");
  Doc().spoolFileName = name;
  ASSERT_TRUE(Open());
  ASSERT_TRUE(EmptyPage());
  EXPECT_EQ(Slurp(name), "old contents") << "still the old file while the new one is written";
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  EXPECT_EQ(Slurp(name).substr(0, 8), "%PDF-1.2");
  EXPECT_EQ(OutputFiles().size(), 1u);
  // A document that fails leaves the earlier file as it was.
  ASSERT_TRUE(Open());
  pdf::PdfAbortDocument();
  EXPECT_EQ(Slurp(name).substr(0, 8), "%PDF-1.2");
  EXPECT_EQ(OutputFiles().size(), 1u);
}

TEST_F(Document, BadInputGivesAStatusAndNoFile) {
  // An output folder that does not exist / cannot be written.
  WriteSettings("");
  pdf::Settings().directory = home.Path("missing/folder");
  EXPECT_EQ(pdf::PdfOpenDocument(), 0);
  EXPECT_EQ(Doc().fd, -1);
  if (geteuid() != 0) {
    chmod(out().c_str(), 0500);
    pdf::PdfReadOpenSettings();
    EXPECT_EQ(pdf::PdfOpenDocument(), 0);
    chmod(out().c_str(), 0700);
  }
  Doc().spoolFileName = home.Path("missing/x.pdf");
  EXPECT_EQ(pdf::PdfOpenDocument(), 0);
  Doc().spoolFileName.clear();
  // A document that ends before any page was written.
  ASSERT_TRUE(Open());
  EXPECT_EQ(pdf::PdfEndDocument(), 0);
  EXPECT_TRUE(OutputFiles().empty());
  // Drawing and page calls without an open document fail without a crash.
  EXPECT_EQ(pdf::PdfWritePage(0, false, 0), 0);
  EXPECT_EQ(pdf::PdfEndDocument(), -1);
}

TEST_F(Document, FailedWriteDiscardsTheWholeDocument) {
  // A page of 300 KB of raster that does not compress: the write of its stream fails, in line
  // or, compressed, when the stream is placed behind the pages in flight: at the latest when
  // the pages after it fill the pipeline, or at the document's end.
  std::vector<unsigned char> raster(2048 / 8 * 1200);
  unsigned seed = 12345;
  for (unsigned char& b : raster) b = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
  const unsigned char* blocks[1] = {raster.data()};
  signal(SIGXFSZ, SIG_IGN);
  struct Case {
    const char* settings;
    int pagesAfter;  // empty pages written after the failing one, or until one fails
  };
  for (Case c : {Case{"", 1}, Case{"UseFlatDecode=True\n", 16}, Case{"UseFlatDecode=True\n", 0}}) {
    SCOPED_TRACE(std::string(c.settings) + " pages after " + std::to_string(c.pagesAfter));
    pdf::PdfAbortDocument();
    pdf::Doc() = pdf::PdfDocumentState();
    pdf::PdfResetSettings();
    pdf::PdfSetCompressorThreads(3);  // several pages in flight, whatever the machine
    WriteSettings(c.settings);
    // The file-size limit makes writes fail half-way, as a full disk would.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 150000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(Open());
    bool ok = EmptyPage() && EmptyPage();
    ok = ok && WritePage(PageSpec(), [&] {
           return pdf::D_BitmapPDF(0, 0, 2048, 1200, blocks, 1, static_cast<int>(raster.size()),
                                   0) == 1;
         });
    for (int i = 0; i < c.pagesAfter && ok; ++i) ok = EmptyPage();
    if (c.pagesAfter > 0) {
      EXPECT_FALSE(ok);
    }
    EXPECT_EQ(pdf::PdfEndDocument(), 0);
    setrlimit(RLIMIT_FSIZE, &old);
    pdf::PdfSetCompressorThreads(-1);
    EXPECT_TRUE(OutputFiles().empty()) << "no half-written file under any name";
  }
}

TEST_F(Document, CompressedPagesInFlightGiveTheFileWrittenInLine) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  // Pages whose streams take very different times to compress, so later ones finish first,
  // with patterns, fonts and objects that take their number and offset between them and
  // streams back to back: the
  // file must be the one written with every stream compressed in line, byte for byte.
  std::vector<unsigned char> raster(1024 / 8 * 400);
  unsigned seed = 99;
  for (unsigned char& b : raster)
    b = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
  const unsigned char* blocks[1] = {raster.data()};
  auto document = [&](int threads) {
    pdf::PdfSetCompressorThreads(threads);
    pdf::Doc() = pdf::PdfDocumentState();
    pdf::PdfResetSettings();
    WriteSettings("UseFlatDecode=True\n");
    std::string file;
    bool ok = Open();
    for (int k = 0; k < 12 && ok; ++k) {
      if (k % 4 == 2) {
        // A stream of its own right behind the last page's, as a form overlay is written.
        ok = pdf::PdfBeginStream() && pdf::PdfPutText("q\r\n1 w\r\nQ\r\n") &&
             pdf::PdfEndStream(nullptr);
      }
      PageSpec spec;
      spec.fills = {2 + k % 6};
      spec.vertical[k % 8] = k % 4 == 1;
      int rows = k % 3 == 0 ? 400 : 4;
      ok = WritePage(spec, [&] {
        return pdf::PdfDrawBox(100, 100, 600, 400 + 20 * k, 0, 0, 2 + k % 6, 0, 1, 0, 1, 0,
                               false) &&
               pdf::D_BitmapPDF(0, 500, 1024, rows, blocks, 1, static_cast<int>(raster.size()),
                                0) == 1;
      });
      // An object written line by line under a number taken first, as image XObjects are.
      std::string head = std::to_string(pdf::PdfTakeObjectNumber()) + " 0 obj";
      ok = ok && pdf::PdfWriteLine(head.data(), head.size()) &&
           pdf::PdfWriteLine("<< /Filler true >>", 18) && pdf::PdfWriteLine("endobj", 6) &&
           pdf::PdfWriteObject("/Filler false\r\n", true);
    }
    EXPECT_TRUE(ok);
    if (ok && pdf::PdfEndDocument() == 1) file = Doc().fileName;
    pdf::PdfSetCompressorThreads(-1);
    return file;
  };
  std::string inLine = document(0);
  ASSERT_FALSE(inLine.empty());
  std::string inLineBytes = Slurp(inLine);
  std::remove(inLine.c_str());
  std::string pooled = document(3);
  ASSERT_FALSE(pooled.empty());
  std::string f = Slurp(pooled);
  size_t streams = 0;
  for (size_t at = 0; (at = f.find("/Filter /FlateDecode>>", at)) != std::string::npos; ++at)
    ++streams;
  EXPECT_EQ(streams, 15u);
  EXPECT_TRUE(f == inLineBytes) << "the file differs from the one compressed in line";
  ExpectXrefConsistent(f);
  ExpectQpdfOk(pooled);
}

// Uncompressed streams from a few bytes to past a buffer's flush, many just past the size
// from which a stream's own storage goes to the file instead of a copy (so one write takes
// more pieces than one system call passes), with objects written line by line between: each
// stream's bytes arrive whole and in order, and every offset is right.
TEST_F(Document, StreamsOfEverySizeReachTheFileWholeAndInOrder) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  ASSERT_TRUE(Open());
  std::vector<size_t> sizes = {100, 8191, 8192};
  sizes.insert(sizes.end(), 20, 8300);
  sizes.insert(sizes.end(), {70000, 200, 150000, 9000});
  std::vector<std::string> contents;
  for (size_t k = 0; k < sizes.size(); ++k) {
    std::string c;
    while (c.size() < sizes[k])
      c += "% stream " + std::to_string(k) + " line " + std::to_string(c.size()) + "\r\n";
    c.resize(sizes[k] - 2);
    c += "\r\n";
    contents.push_back(c);
    ASSERT_TRUE(pdf::PdfBeginStream() && pdf::PdfPutText(c) && pdf::PdfEndStream(nullptr)) << k;
    if (k % 3 == 1) {
      std::string head = std::to_string(pdf::PdfTakeObjectNumber()) + " 0 obj";
      ASSERT_TRUE(pdf::PdfWriteLine(head.data(), head.size()) &&
                  pdf::PdfWriteLine("<< /Filler true >>", 18) && pdf::PdfWriteLine("endobj", 6));
    }
  }
  ASSERT_TRUE(EmptyPage());
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string path = Doc().fileName;
  std::string f = Slurp(path);
  size_t at = 0;
  for (size_t k = 0; k < contents.size(); ++k) {
    size_t found = f.find("stream\r\n" + contents[k] + "endstream", at);
    ASSERT_NE(found, std::string::npos) << "stream " << k << " of " << sizes[k] << " bytes";
    at = found + contents[k].size();
  }
  ExpectStreamLengthsExact(f, 150000);
  ExpectXrefConsistent(f);
  ExpectQpdfOk(path);
}

TEST_F(Document, StreamsAndObjectNumbersPastFiveDigits) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  ASSERT_TRUE(Open());
  // A raster of 150 KB: the stream length needs six digits.
  std::vector<unsigned char> raster(1600 / 8 * 750);
  for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<unsigned char>(i * 7);
  const unsigned char* blocks[1] = {raster.data()};
  ASSERT_TRUE(WritePage(PageSpec(), [&] {
    return pdf::D_BitmapPDF(100, 100, 1600, 750, blocks, 1, static_cast<int>(raster.size()), 0) ==
           1;
  }));
  // Objects up to and past 99,999, so the page tree and the pages after them live beyond the
  // five-character placeholders.
  while (Doc().nextObject < 99990) ASSERT_TRUE(pdf::PdfWriteObject("/Filler true\r\n", true));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(EmptyPage());
  EXPECT_GT(Doc().nextObject, 100000);
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string path = Doc().fileName;
  std::string f = Slurp(path);
  ExpectStreamLengthsExact(f, 150000);
  int tree = PageTreeNumber(f);
  EXPECT_GT(tree, 99900) << "the page tree kept a number that fits its placeholders";
  EXPECT_LE(tree, 99999);
  ExpectXrefConsistent(f);
  ExpectQpdfOk(path);
  auto info = Tool({"pdfinfo", path});
  EXPECT_TRUE(HasInfo(info.out, "Pages", "7")) << info.out;
}

TEST_F(Document, OffsetsBeyondTwoGigabytesStayExact) {
  // Writing 2 GiB is too slow for a unit test, so the byte count starts past 2^31: the
  // placeholders are then patched past the end (a sparse file) and only the tail is read
  // back, where no entry may have wrapped to a negative or 32-bit value.
  ASSERT_TRUE(Open());
  Doc().byteCount += 3000000000LL;
  ASSERT_TRUE(EmptyPage());
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  FILE* fp = std::fopen(Doc().fileName.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  std::fseek(fp, 0, SEEK_END);
  long long size = std::ftell(fp);
  EXPECT_GT(size, 3000000000LL);
  // The table is written after the (shifted) page tree, which lies below 3e9 in the file.
  std::fseek(fp, 0, SEEK_SET);
  std::string head(16384, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), fp));
  std::fclose(fp);
  size_t sx = head.rfind("startxref\r\n");
  ASSERT_NE(sx, std::string::npos);
  EXPECT_GT(std::atoll(head.c_str() + sx + 11), 3000000000LL);
  EXPECT_NE(head.find("\r\n300000"), std::string::npos) << "ten-digit offsets past 2^31";
  std::remove(Doc().fileName.c_str());
}

}  // namespace
}  // namespace pdftest

// Page image files: BMP pages read back byte by byte and by ImageMagick's identify (size,
// depth, resolution), a landscape fax page turned, names of an earlier job kept, nothing left
// of a failed write, two writers into one folder; a TIFF of
// three pages read back through libtiff and by tiffinfo -D, tiffdump and tiffcp, with the
// PackBits lengths of plain and busy rows.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "gdiout/page_files.h"
#include "page_bitmaps.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using gdi::PageBitmap;

using pagetest::Blank;
using pagetest::Set;
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
// A BMP dot at (x, y) from the top: true when black (palette entry 0).
bool BmpBlack(const std::string& b, int x, int y) {
  int w = static_cast<int>(U32(b, 18)), h = static_cast<int>(U32(b, 22));
  size_t row = (static_cast<size_t>(w) + 31) / 32 * 4;
  size_t at = 62 + row * static_cast<size_t>(h - 1 - y) + x / 8;
  return ((static_cast<uint8_t>(b[at]) >> (7 - x % 8)) & 1) == 0;
}

class PageFiles : public paxtest::HomeTest {};

// A page 1000 dots wide makes rows of 128 bytes, bottom row first, white as 1 and the bytes
// past the dots 0; a landscape fax page of 1728 x 1200 turns into 1200 x 1728 whose top row
// is the page's left column read from the bottom. identify reads both as 1-bit, 200 dpi.
TEST_F(PageFiles, BmpRowsTurnedPageAndIdentify) {
  PageBitmap page = Blank(1000, 40);
  Set(page, 0, 0), Set(page, 999, 39), Set(page, 500, 10);
  std::string flat = home.Path("flat.bmp");
  ASSERT_EQ(gdi::WriteBmpPageFile(flat, page, false), 0);
  std::string b = paxtest::ReadAll(flat);
  ASSERT_EQ(b.size(), 62u + 128 * 40);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 62u);
  EXPECT_EQ(U32(b, 38), 7874u);
  EXPECT_EQ(U32(b, 54), 0u);          // black
  EXPECT_EQ(U32(b, 58), 0xFFFFFFu);   // white
  EXPECT_TRUE(BmpBlack(b, 0, 0));
  EXPECT_TRUE(BmpBlack(b, 999, 39));
  EXPECT_TRUE(BmpBlack(b, 500, 10));
  EXPECT_FALSE(BmpBlack(b, 501, 10));
  EXPECT_FALSE(BmpBlack(b, 0, 39));
  EXPECT_EQ(b[62 + 125], 0) << "row bytes past the dots";

  PageBitmap fax = Blank(1728, 1200);
  fax.landscape = true;
  Set(fax, 0, 1199);   // bottom-left: the turned page's top-left
  Set(fax, 0, 0);      // top-left: the turned page's top-right
  Set(fax, 1727, 600);
  std::string turned = home.Path("turned.bmp");
  ASSERT_EQ(gdi::WriteBmpPageFile(turned, fax, true), 0);
  b = paxtest::ReadAll(turned);
  EXPECT_EQ(U32(b, 18), 1200u);
  EXPECT_EQ(U32(b, 22), 1728u);
  EXPECT_TRUE(BmpBlack(b, 0, 0));
  EXPECT_TRUE(BmpBlack(b, 1199, 0));
  EXPECT_TRUE(BmpBlack(b, 599, 1727));
  EXPECT_FALSE(BmpBlack(b, 1, 0));

  PAXTEST_REQUIRE_TOOL("identify");
  paxtest::ToolResult id =
      paxtest::RunTool({"identify", "-units", "PixelsPerInch", "-format", "%w %h %z %x %y\n",
                        flat, turned});
  EXPECT_EQ(id.exit_code, 0) << id.err;
  EXPECT_EQ(id.out, "1000 40 1 200 200\n1200 1728 1 200 200\n");
}

// A file that exists is never written over; the page series moves past the names an
// earlier job left, and past a link planted under the next name (never followed). A page
// whose write fails (a file-size limit) leaves nothing under any name, not even its work
// file, and the counter stays.
TEST_F(PageFiles, BmpNamesOfAnEarlierJobStay) {
  std::filesystem::create_directories(home.Path("pages"));
  home.WriteFile("pages/QZRIM001.BMP", "old");
  home.WriteFile("pages/QZRIM002.BMP", "old");
  home.WriteFile("pages/target", "kept");
  ASSERT_EQ(symlink(home.Path("pages/target").c_str(), home.Path("pages/QZRIM003.BMP").c_str()), 0);
  int counter = 1;
  std::string name;
  ASSERT_EQ(gdi::WriteNextBmpPage(home.Path("pages"), "QZRIM", &counter, Blank(16, 2), false, &name),
            0);
  EXPECT_EQ(name, home.Path("pages/QZRIM004.BMP"));
  EXPECT_EQ(counter, 4);
  EXPECT_EQ(paxtest::ReadAll(home.Path("pages/target")), "kept");
  EXPECT_EQ(paxtest::ReadAll(name).substr(0, 2), "BM");
  EXPECT_EQ(gdi::WriteBmpPageFile(home.Path("pages/QZRIM001.BMP"), Blank(16, 2), false),
            gdi::kBmpCannotCreate);
  EXPECT_EQ(paxtest::ReadAll(home.Path("pages/QZRIM001.BMP")), "old");
  EXPECT_EQ(gdi::WriteBmpPageFile(home.Path("pages/QZRIM003.BMP"), Blank(16, 2), false),
            gdi::kBmpCannotCreate);
  EXPECT_EQ(paxtest::ReadAll(home.Path("pages/target")), "kept");
  EXPECT_EQ(gdi::WriteBmpPageFile(home.Path("no/such/folder/P.BMP"), Blank(16, 2), false),
            gdi::kBmpCannotCreate);

  // 62 + 128 * 400 bytes against a limit of 4096: the write fails part-way.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    int n = 5;
    std::string path;
    int failed = gdi::WriteNextBmpPage(home.Path("pages"), "QZRIM", &n, Blank(1000, 400), false, &path);
    _exit(failed == gdi::kBmpWriteFailed && n == 5 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(home.Path("pages")))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"QZRIM001.BMP", "QZRIM002.BMP", "QZRIM003.BMP",
                                            "QZRIM004.BMP", "target"}));
}

// Two processes writing one page series into one folder: each takes the next free name in
// the rename itself, so all 2 x 60 pages are there, each a whole BMP of its writer.
TEST_F(PageFiles, TwoWritersIntoOneFolderKeepEveryPage) {
  constexpr int kPages = 60;
  std::filesystem::create_directories(home.Path("pages"));
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      int counter = 1, bad = 0;
      PageBitmap page = Blank(64 + 32 * k, 8);
      for (int i = 0; i < kPages; ++i) {
        std::string path;
        if (gdi::WriteNextBmpPage(home.Path("pages"), "QZRIM", &counter, page, false, &path) != 0)
          ++bad;
        ++counter;
      }
      _exit(bad == 0 ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int widths[2] = {0, 0}, files = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.Path("pages"))) {
    ++files;
    std::string b = paxtest::ReadAll(e.path().string());
    ASSERT_GE(b.size(), 62u) << e.path();
    uint32_t w = U32(b, 18);
    ASSERT_TRUE(w == 64 || w == 96) << e.path();
    EXPECT_EQ(b.size(), 62u + (w + 31) / 32 * 4 * 8) << e.path();
    ++widths[w == 96];
  }
  EXPECT_EQ(files, 2 * kPages);
  EXPECT_EQ(widths[0], kPages);
  EXPECT_EQ(widths[1], kPages);
}

// Three pages appended to one file (the first to an empty file, as the fax route makes it):
// libtiff reads them back dot for dot with their resolution; a blank row of 125 bytes codes
// to 2 bytes, a row without repeats to 126; tiffinfo -D, tiffdump and tiffcp read every page.
TEST_F(PageFiles, TiffPagesAppendAndReadBack) {
  std::string tif = home.Path("fax.tif");
  home.WriteFile("fax.tif", "");
  std::vector<PageBitmap> pages = {Blank(1000, 30), Blank(1000, 30), Blank(1728, 50)};
  for (int x = 0; x < 1000; x += 2) Set(pages[1], x, 0);  // 0xAA 0xAA ...: one long run
  for (int x = 0; x < 1000; ++x)
    if ((x / 8) % 2 == 0 && x % 3 == 0) Set(pages[1], x, 1);  // no two equal bytes in a row
  Set(pages[2], 1727, 49);
  ASSERT_TRUE(gdi::AppendTiffPage(tif, pages[0], true));
  ASSERT_TRUE(gdi::AppendTiffPage(tif, pages[1], true));
  ASSERT_TRUE(gdi::AppendTiffPage(tif, pages[2], false));

  // "c": the strips as written, not chopped into pieces for reading.
  TIFF* t = TIFFOpen(tif.c_str(), "rc");
  ASSERT_NE(t, nullptr);
  int n = 0;
  do {
    SCOPED_TRACE(n);
    const PageBitmap& want = pages[n];
    uint32_t w = 0, h = 0;
    uint16_t comp = 0, photo = 9, unit = 0;
    float xres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
    EXPECT_EQ(TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres), 1);
    TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    EXPECT_EQ(static_cast<int>(w), want.width);
    EXPECT_EQ(static_cast<int>(h), want.height);
    EXPECT_EQ(comp, n < 2 ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
    EXPECT_EQ(photo, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(xres, 200.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);
    uint64_t* counts = nullptr;
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts), 1);
    if (n == 0) {
      EXPECT_EQ(counts[0], 2u * 30) << "a blank row: one run";
    }
    if (n == 1) {
      EXPECT_EQ(counts[0], 2u * 28 + 2 + 126) << "one run row, one literal row";
    }
    if (n == 2) {
      EXPECT_EQ(counts[0], 216u * 50);
    }
    std::vector<uint8_t> strip(TIFFStripSize(t));
    ASSERT_EQ(TIFFReadEncodedStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size())),
              static_cast<tmsize_t>(strip.size()));
    size_t row = (static_cast<size_t>(want.width) + 7) / 8;
    bool same = true;
    for (int y = 0; y < want.height; ++y)
      for (size_t bx = 0; bx < row; ++bx)
        same &= strip[y * row + bx] == static_cast<uint8_t>(~want.rows[y * want.stride + bx]);
    EXPECT_TRUE(same);
    ++n;
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  EXPECT_EQ(n, 3);

  PAXTEST_REQUIRE_TOOL("tiffinfo");
  paxtest::ToolResult info = paxtest::RunTool({"tiffinfo", "-D", tif});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(info.err, "");
  size_t dirs = 0;
  for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
       at = info.out.find("TIFF Directory", at + 1))
    ++dirs;
  EXPECT_EQ(dirs, 3u);
  paxtest::ToolResult dump = paxtest::RunTool({"tiffdump", tif});
  EXPECT_EQ(dump.exit_code, 0);
  // "Directory k: offset N (...) next M (...)": three in a chain, each on a word boundary.
  size_t ifds = 0;
  for (size_t at = dump.out.find("Directory "); at != std::string::npos;
       at = dump.out.find("Directory ", at + 1)) {
    size_t off = dump.out.find("offset ", at);
    ASSERT_NE(off, std::string::npos);
    EXPECT_EQ(std::stoull(dump.out.substr(off + 7)) % 2, 0u) << dump.out.substr(at, 60);
    ++ifds;
  }
  EXPECT_EQ(ifds, 3u) << dump.out;
  paxtest::ToolResult cp = paxtest::RunTool({"tiffcp", tif, home.Path("copy.tif")});
  EXPECT_EQ(cp.exit_code, 0) << cp.err;
  EXPECT_EQ(cp.err, "");
}

}  // namespace

// A scanned-looking page made of one of our own forms: printed through the PDF back-end (the
// demo program), rendered by pdftoppm to a 1-bit image at 300 dpi and written as BMP and TIFF.
// OcrRead, through the library's export, must find the form's ruled lines where the form put
// them and read its texts through Tesseract; the engine's form reader (formdump) must load the
// records written. Tesseract runs twice only (one horizontal block, one vertical column).
// A second page, a ruled table, is scanned the way a real one comes off the glass: tilted by
// one degree with light noise (fixed seed); its rules and its texts must still come out.
// A third, a grid of rules 1 to 3 dots thick drawn and turned by ImageMagick at 200 and 300
// dpi, must give every rule back whole, at its length and place.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/sjis.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace ocrtest {
namespace {

using OcrReadFn = int (*)(const char*, int, int, int, int, int, int, int, int, int, int, int, int);

constexpr int kDpi = 300;
constexpr int Px(int v) { return v * kDpi / 400; }  // form units (1/400 inch) to dots

// The form, in 1/400 inch: a framed box cut by one vertical and one horizontal rule, three
// lines of horizontal text and a field below it, a vertical heading on the right.
const char* const kForm[] = {
    "Page 2 0 0 1 0 0 1 1 \"scan\"",
    "Box 0 2 0 0 1 400 400 2800 1600 0 0 0 0 \"1\" 0 0 0",
    "Line 0 2 0 1200 400 1200 1600 0 \"1\" 0 0",
    "Line 1 2 0 400 800 2800 800 0 \"1\" 0 0",
    "Text 0 1 1 1 1 740 0 400 2000 200 0 0 0 0 0 0 0 0 0 0 \"請求書\" \"1\"",
    "Text 0 1 1 1 1 1100 0 400 2300 140 0 0 0 0 0 0 0 0 0 0 \"株式会社テスト商事\" \"1\"",
    "Text 0 1 1 1 1 1030 0 400 2550 140 0 0 0 0 0 0 0 0 0 0 \"合計金額 12345円\" \"1\"",
    "Field 1 NAME 0 20 1 1 1 1 1180 0 400 2800 140 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
    "0 0 0 0 0 0 \"\" 0 0",
    "Text 0 1 1 1 1 2630 1 3000 2000 160 0 0 0 0 0 0 0 0 0 0 \"縦書きの見出し\" \"1\"",
};
const char* const kHorizontalTexts[] = {"請求書", "株式会社テスト商事", "合計金額12345円", "山田太郎"};
const char* const kVerticalText = "縦書きの見出し";

struct Rule {
  bool vertical;
  int at, from, to;  // dots: the line's position across and its ends along
};
// The Box's four sides and the two rules.
const Rule kRules[] = {{false, Px(400), Px(400), Px(2800)},  {false, Px(1600), Px(400), Px(2800)},
                       {false, Px(800), Px(400), Px(2800)},  {true, Px(400), Px(400), Px(1600)},
                       {true, Px(2800), Px(400), Px(1600)},  {true, Px(1200), Px(400), Px(1600)}};

struct Bitmap {
  int width = 0, height = 0, stride = 0;
  std::string bits;  // PBM rows, 1 = black
};

Bitmap ReadPbm(const std::string& path) {
  Bitmap b;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic >> b.width >> b.height;
  in.get();
  b.stride = (b.width + 7) / 8;
  b.bits.resize(static_cast<size_t>(b.stride) * b.height);
  in.read(b.bits.data(), static_cast<std::streamsize>(b.bits.size()));
  if (magic != "P4" || !in) b = Bitmap{};
  return b;
}

void Le(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Bottom-up, colour 0 white and colour 1 black: a 1 bit is black, as in the PBM.
std::string ToBmp(const Bitmap& b) {
  const int stride = (b.width + 31) / 32 * 4;
  std::string s = "BM";
  Le(s, 62 + stride * b.height, 4), Le(s, 0, 4), Le(s, 62, 4);
  Le(s, 40, 4), Le(s, b.width, 4), Le(s, b.height, 4), Le(s, 1, 2), Le(s, 1, 2), Le(s, 0, 4);
  Le(s, stride * b.height, 4), Le(s, 11811, 4), Le(s, 11811, 4), Le(s, 2, 4), Le(s, 0, 4);
  Le(s, 0xFFFFFF, 4), Le(s, 0, 4);
  for (int y = b.height - 1; y >= 0; --y) {
    std::string row = b.bits.substr(static_cast<size_t>(y) * b.stride, b.stride);
    row.resize(stride, '\0');
    s += row;
  }
  return s;
}

bool WriteTiff(const Bitmap& b, const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, b.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, b.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 256);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
  bool ok = true;
  for (int y = 0; y < b.height && ok; ++y)
    ok = TIFFWriteScanline(t, const_cast<char*>(b.bits.data()) + y * b.stride, y, 0) >= 0;
  TIFFClose(t);
  return ok;
}

struct Found {
  std::vector<Rule> rules;
  std::vector<std::string> texts;  // UTF-8
};

// The fLine records of a line file; headings and other lines are skipped.
std::vector<Rule> LinesOf(const std::string& text) {
  std::vector<Rule> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    int style, width, x1, y1, x2, y2;
    if (sscanf(line.c_str(), "fLine %d %d %d %d %d %d", &style, &width, &x1, &y1, &x2, &y2) == 6) {
      if (x1 == x2)
        out.push_back({true, x1, y1, y2});
      else
        out.push_back({false, y1, x1, x2});
    }
  }
  return out;
}

std::vector<std::string> TextsOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // The first quoted text of each line that has one.
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close != std::string::npos)
      out.push_back(plat::SjisToUtf8(line.substr(open + 1, close - open - 1)));
  }
  return out;
}

// Characters of want found in order in got (blanks ignored): the longest common subsequence.
size_t CommonChars(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (char32_t ca : a) {
    for (size_t j = 0; j < b.size(); ++j)
      cur[j + 1] = ca == b[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
    prev.swap(cur);
  }
  return prev[b.size()];
}

std::u32string Chars(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t len = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : 4;
    char32_t v = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) v = v << 6 | (utf8[i + k] & 0x3F);
    if (v != ' ' && v != 0x3000) out.push_back(v);
    i += len;
  }
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The result files go to the temporary folder: each test points TMPDIR at its work folder
// with no result file left from before, and puts TMPDIR back after.
class ResultFolderTest : public ::testing::Test {
 protected:
  void ResultsIn(const paxtest::TempHome& work) {
    std::filesystem::remove(work.Path("qzrline.txt"));
    std::filesystem::remove(work.Path("qzrword.txt"));
    const char* was = getenv("TMPDIR");
    old_tmp_ = was ? was : "";
    had_tmp_ = was != nullptr;
    setenv("TMPDIR", work.dir().c_str(), 1);
  }
  void TearDown() override {
    if (had_tmp_)
      setenv("TMPDIR", old_tmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string old_tmp_;
  bool had_tmp_ = false;
};

// Tesseract's OpenMP threads spin while they wait: on a machine busy with other tests that
// turns seconds into minutes. OpenMP reads its limit when it is loaded, with the library.
OcrReadFn LoadOcrRead(void** library) {
  setenv("OMP_THREAD_LIMIT", "1", 0);
  *library = dlopen(FORMOCR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return *library ? reinterpret_cast<OcrReadFn>(dlsym(*library, "OcrRead")) : nullptr;
}

class ScannedPageTest : public ResultFolderTest {
 protected:
  static void SetUpTestSuite() {
    for (const char* t : {"pdftoppm"})
      if (!paxtest::HaveTool(t)) return;
    work_ = new paxtest::TempHome();
    namespace fs = std::filesystem;
    fs::create_directories(work_->Path("samples/forms"));
    fs::create_directories(work_->Path("samples/data"));
    std::string form;
    for (const char* line : kForm) form += plat::Utf8ToSjis(line) + "\r\n";
    work_->WriteFile("samples/forms/scan.frm", form);
    // The demo reads its data files in UTF-8.
    work_->WriteFile("samples/data/scan.txt", "NAME=山田太郎\n");
    auto demo = paxtest::RunTool({PAXDEMO_PROGRAM, work_->Path("samples"), work_->Path("out")});
    if (demo.exit_code != 0) return;
    auto render = paxtest::RunTool({"pdftoppm", "-mono", "-r", std::to_string(kDpi),
                                    work_->Path("out/scan.pdf"), work_->Path("out/page")});
    Bitmap page = ReadPbm(work_->Path("out/page-1.pbm"));
    if (render.exit_code != 0 || page.width == 0) return;
    work_->WriteFile("page.bmp", ToBmp(page));
    if (!WriteTiff(page, work_->Path("page.tif"))) return;
    read_ = LoadOcrRead(&library_);
  }
  static void TearDownTestSuite() {
    if (library_) dlclose(library_);
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("pdftoppm");
    ASSERT_TRUE(work_ && read_) << "the page was not made or the library not loaded";
    ResultsIn(*work_);
  }
  std::string Result(const char* name) { return paxtest::ReadAll(work_->Path(name)); }
  // formdump's exit status on a form of a page line and the records as written.
  int LoadsWith(const std::string& records, std::string* dump) {
    work_->WriteFile("taken.frm", "Page 2 0 0 1 0 0 1 1 \"scan\"\r\n" + records);
    auto r = paxtest::RunTool({FORMDUMP_PROGRAM, work_->Path("taken.frm")});
    *dump = r.out;
    return r.exit_code;
  }

  static paxtest::TempHome* work_;
  static void* library_;
  static OcrReadFn read_;
};
paxtest::TempHome* ScannedPageTest::work_ = nullptr;
void* ScannedPageTest::library_ = nullptr;
OcrReadFn ScannedPageTest::read_ = nullptr;

// Every rule of the form is found once, within 4 dots across and 6 along, in both files; two
// runs append to the line file; the records load into a form.
TEST_F(ScannedPageTest, RuledLinesOfBmpAndTiff) {
  for (const char* file : {"page.bmp", "page.tif"}) {
    SCOPED_TRACE(file);
    std::filesystem::remove(work_->Path("qzrline.txt"));
    ASSERT_EQ(read_(work_->Path(file).c_str(), -1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0), 0);
    std::string text = Result("qzrline.txt");
    std::vector<Rule> found = LinesOf(text);
    for (const Rule& want : kRules) {
      auto hit = std::count_if(found.begin(), found.end(), [&](const Rule& f) {
        return f.vertical == want.vertical && std::abs(f.at - want.at) <= 4 &&
               std::abs(f.from - want.from) <= 6 && std::abs(f.to - want.to) <= 6;
      });
      EXPECT_EQ(hit, 1) << (want.vertical ? "vertical at " : "horizontal at ") << want.at
                        << "\n" << text;
    }
    EXPECT_EQ(found.size(), std::size(kRules)) << text;
    std::string dump;
    EXPECT_EQ(LoadsWith(text, &dump), 0) << dump;
    EXPECT_EQ(Count(dump, "\nfLine["), std::size(kRules)) << dump;
  }
}

// Tesseract reads the printed texts: the share of characters right is reported and must stay
// at four fifths across (25 of 26 when written) and half down (7 of 7); the records (with a
// mask this time) load into a form.
TEST_F(ScannedPageTest, CharactersThroughTesseract) {
  // The horizontal block: the three texts and the field, with some margin.
  const int x1 = Px(300), y1 = Px(1850), x2 = Px(2900), y2 = Px(2950);
  ASSERT_EQ(read_(work_->Path("page.bmp").c_str(), x1, y1, x2, y2, 1, 0, 2, 0, 3, 2, 0, 0), 0);
  std::string words = Result("qzrword.txt");
  std::vector<std::string> texts = TextsOf(words);
  std::u32string want, got;
  for (const char* t : kHorizontalTexts) want += Chars(t);
  for (const std::string& t : texts) got += Chars(t);
  size_t right = CommonChars(want, got);
  RecordProperty("horizontal_chars_right", std::to_string(right) + "/" + std::to_string(want.size()));
  printf("horizontal: %zu of %zu characters right\n", right, want.size());
  EXPECT_GE(right * 5, want.size() * 4) << words;
  std::string dump;
  EXPECT_EQ(LoadsWith(words, &dump), 0) << dump;
  EXPECT_EQ(Count(dump, "\nText["), texts.size()) << dump;
  EXPECT_NE(words.find("\"010\""), std::string::npos) << words;

  // The vertical heading, read as one column.
  const int vx1 = Px(2880), vy1 = Px(1900), vx2 = Px(3150), vy2 = Px(3450);
  ASSERT_EQ(read_(work_->Path("page.tif").c_str(), vx1, vy1, vx2, vy2, 2, 0, 2, 0, 0, 0, 0, 0), 0);
  std::string column = Result("qzrword.txt");
  std::u32string vwant = Chars(kVerticalText), vgot;
  for (const std::string& t : TextsOf(column)) vgot += Chars(t);
  size_t vright = CommonChars(vwant, vgot);
  printf("vertical: %zu of %zu characters right\n", vright, vwant.size());
  RecordProperty("vertical_chars_right", std::to_string(vright) + "/" + std::to_string(vwant.size()));
  EXPECT_GE(vright * 2, vwant.size()) << column;
  EXPECT_EQ(LoadsWith(column, &dump), 0) << dump;
  EXPECT_EQ(Count(dump, "\nfText["), TextsOf(column).size()) << dump;
}


// --- a tilted, noisy scan of a ruled table ----------------------------------------------

// Eleven rules in 1/400 inch: seven rows of a table 2400 wide and four columns; a label and a
// value in each of the six rows.
constexpr int kTableTop = 400, kRowPitch = 240, kTableLeft = 400, kTableRight = 2800;
constexpr int kColumns[] = {400, 1100, 1950, 2800};
constexpr int kTableRows = 6;
const char* const kTableTexts[kTableRows][2] = {
    {"品名", "ボールペン青"}, {"数量", "1200"},           {"備考", "送料無料"},
    {"金額", "42000円"},      {"納品日", "2026年4月1日"}, {"合計", "123456"}};

std::vector<std::string> TableForm() {
  std::vector<std::string> lines = {"Page 2 0 0 1 0 0 1 1 \"table\""};
  char buf[256];
  for (int r = 0; r <= kTableRows; ++r) {
    snprintf(buf, sizeof buf, "Line 0 2 0 %d %d %d %d 0 \"1\" 0 0", kTableLeft, kTableTop + r * kRowPitch,
             kTableRight, kTableTop + r * kRowPitch);
    lines.push_back(buf);
  }
  const int bottom = kTableTop + kTableRows * kRowPitch;
  for (int x : kColumns) {
    snprintf(buf, sizeof buf, "Line 0 2 0 %d %d %d %d 0 \"1\" 0 0", x, kTableTop, x, bottom);
    lines.push_back(buf);
  }
  // A page is printed for its field data: one field below the table.
  lines.push_back("Field 1 NO 0 20 1 1 1 1 1180 0 400 2000 140 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
                  "0 0 0 0 0 0 \"\" 0 0");
  for (int r = 0; r < kTableRows; ++r)
    for (int c = 0; c < 2; ++c) {
      snprintf(buf, sizeof buf,
               "Text 0 1 1 1 1 %d 0 %d %d 120 0 0 0 0 0 0 0 0 0 0 \"%s\" \"1\"",
               kColumns[c + 1] - kColumns[c] - 100, kColumns[c] + 50, kTableTop + r * kRowPitch + 60,
               kTableTexts[r][c]);
      lines.push_back(buf);
    }
  return lines;
}

struct Grey {
  int width = 0, height = 0;
  std::vector<uint8_t> v;
};

Grey ReadPgm(const std::string& path) {
  Grey g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  in.get();
  g.v.resize(static_cast<size_t>(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.v.data()), static_cast<std::streamsize>(g.v.size()));
  if (magic != "P5" || max != 255 || !in) g = Grey{};
  return g;
}

// The page turned by `degrees` about its centre (bilinear, paper outside), a little grain on
// every dot, then cut to black and white, then a few dots flipped at random.
Bitmap TiltedScan(const Grey& g, double degrees, unsigned seed) {
  Bitmap b;
  b.width = g.width;
  b.height = g.height;
  b.stride = (b.width + 7) / 8;
  b.bits.assign(static_cast<size_t>(b.stride) * b.height, '\0');
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = (g.width - 1) / 2.0, cy = (g.height - 1) / 2.0;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> grain(-40, 40);
  std::uniform_int_distribution<int> flip(0, 999);
  auto at = [&](int x, int y) -> double {
    return x < 0 || y < 0 || x >= g.width || y >= g.height ? 255.0 : g.v[static_cast<size_t>(y) * g.width + x];
  };
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      // The dot of the straight page that lands here when the page turns by the angle.
      const double dx = x - cx, dy = y - cy;
      const double sx = cx + dx * c + dy * s, sy = cy - dx * s + dy * c;
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      const double v = at(x0, y0) * (1 - fx) * (1 - fy) + at(x0 + 1, y0) * fx * (1 - fy) +
                       at(x0, y0 + 1) * (1 - fx) * fy + at(x0 + 1, y0 + 1) * fx * fy + grain(rng);
      bool black = v < 128;
      if (flip(rng) < 2) black = !black;  // 0.2 % of the dots
      if (black) b.bits[static_cast<size_t>(y) * b.stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  return b;
}

class TiltedScanTest : public ResultFolderTest {
 protected:
  static void SetUpTestSuite() {
    if (!paxtest::HaveTool("pdftoppm")) return;
    work_ = new paxtest::TempHome();
    namespace fs = std::filesystem;
    fs::create_directories(work_->Path("samples/forms"));
    fs::create_directories(work_->Path("samples/data"));
    std::string form;
    for (const std::string& line : TableForm()) form += plat::Utf8ToSjis(line) + "\r\n";
    work_->WriteFile("samples/forms/table.frm", form);
    work_->WriteFile("samples/data/table.txt", "NO=A-1001\n");
    auto demo = paxtest::RunTool({PAXDEMO_PROGRAM, work_->Path("samples"), work_->Path("out")});
    if (demo.exit_code != 0) return;
    auto render = paxtest::RunTool({"pdftoppm", "-gray", "-r", std::to_string(kDpi),
                                    work_->Path("out/table.pdf"), work_->Path("out/table")});
    Grey page = ReadPgm(work_->Path("out/table-1.pgm"));
    if (render.exit_code != 0 || page.width == 0) return;
    work_->WriteFile("tilted.bmp", ToBmp(TiltedScan(page, 1.0, 69)));
    read_ = LoadOcrRead(&library_);
  }
  static void TearDownTestSuite() {
    if (library_) dlclose(library_);
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("pdftoppm");
    ASSERT_TRUE(work_ && read_) << "the page was not made or the library not loaded";
    ResultsIn(*work_);
  }
  static paxtest::TempHome* work_;
  static void* library_;
  static OcrReadFn read_;
};
paxtest::TempHome* TiltedScanTest::work_ = nullptr;
void* TiltedScanTest::library_ = nullptr;
OcrReadFn TiltedScanTest::read_ = nullptr;

// The page comes back straight: each of the eleven rules is found once where the form put it
// (the page turns about its centre, so a straightened rule lands on its place), nothing else
// is taken for a rule, and the cells between the rules found read at least 95 % of the
// printed characters, in order.
TEST_F(TiltedScanTest, ElevenRulesAndTheirTextsOfAOneDegreeNoisyScan) {
  const std::string bmp = work_->Path("tilted.bmp");
  ASSERT_EQ(read_(bmp.c_str(), -1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0), 0);
  const std::string text = paxtest::ReadAll(work_->Path("qzrline.txt"));
  std::vector<Rule> found = LinesOf(text);
  std::vector<Rule> want;
  for (int r = 0; r <= kTableRows; ++r)
    want.push_back({false, Px(kTableTop + r * kRowPitch), Px(kTableLeft), Px(kTableRight)});
  for (int x : kColumns) want.push_back({true, Px(x), Px(kTableTop), Px(kTableTop + kTableRows * kRowPitch)});
  for (const Rule& w : want) {
    auto hit = std::count_if(found.begin(), found.end(), [&](const Rule& f) {
      return f.vertical == w.vertical && std::abs(f.at - w.at) <= 6 && std::abs(f.from - w.from) <= 10 &&
             std::abs(f.to - w.to) <= 10;
    });
    EXPECT_EQ(hit, 1) << (w.vertical ? "vertical at " : "horizontal at ") << w.at << "\n" << text;
  }
  EXPECT_EQ(found.size(), want.size()) << text;

  // Each text cell as the rules found bound it, a few dots inside them.
  std::vector<int> rows, cols;
  for (const Rule& f : found) (f.vertical ? cols : rows).push_back(f.at);
  std::sort(rows.begin(), rows.end());
  std::sort(cols.begin(), cols.end());
  ASSERT_EQ(rows.size(), static_cast<size_t>(kTableRows + 1));
  ASSERT_EQ(cols.size(), std::size(kColumns));
  size_t right = 0, total = 0;
  std::string read_texts;
  for (int r = 0; r < kTableRows; ++r)
    for (int c = 0; c < 2; ++c) {
      const int in = 8;
      ASSERT_EQ(read_(bmp.c_str(), cols[c] + in, rows[r] + in, cols[c + 1] - in, rows[r + 1] - in, 1, 0, 2,
                      0, 0, 0, 0, 0), 0);
      std::u32string got;
      for (const std::string& t : TextsOf(paxtest::ReadAll(work_->Path("qzrword.txt")))) {
        got += Chars(t);
        read_texts += t + " | ";
      }
      std::u32string printed = Chars(kTableTexts[r][c]);
      right += CommonChars(printed, got);
      total += printed.size();
    }
  printf("tilted table: %zu of %zu characters right\n", right, total);
  RecordProperty("tilted_chars_right", std::to_string(right) + "/" + std::to_string(total));
  EXPECT_GE(right * 100, total * 95) << read_texts;
}

// A ruled form of thin rules, drawn and turned by ImageMagick as a scanner would tilt it: six
// horizontal and six vertical rules, 1, 2 and 3 dots thick, crossing as a grid, their ends
// free, and two 1-dot rules whose second half lies a dot lower (right), as a rule printed a
// trace off level comes. In inches: horizontal rules at y = 0.5, 1.1, ... 3.5 from x = 0.3 to
// 5.2, the stepped one at 3.8; vertical ones at x = 0.5, 1.4, ... 5.0 from y = 0.3 to 3.7,
// the stepped one at 5.3; the page 5.5 x 4 inches.
struct ThinRule {
  bool vertical;
  int at, thick, from, to;  // dots: the first row (column) across, its dots, its ends along
  bool stepped = false;
};
std::vector<ThinRule> ThinRules(int dpi) {
  std::vector<ThinRule> rules;
  for (int i = 0; i < 6; ++i) {
    rules.push_back({false, (5 + 6 * i) * dpi / 10, i % 3 + 1, 3 * dpi / 10, 52 * dpi / 10});
    rules.push_back({true, (5 + 9 * i) * dpi / 10, i % 3 + 1, 3 * dpi / 10, 37 * dpi / 10});
  }
  rules.push_back({false, 38 * dpi / 10, 1, 3 * dpi / 10, 52 * dpi / 10, true});
  rules.push_back({true, 53 * dpi / 10, 1, 3 * dpi / 10, 37 * dpi / 10, true});
  return rules;
}

// The fault: a page turned by nearest dots broke a tilted 1-dot rule into short pieces that
// step a dot up or down, and the line finder, which did not follow a one-dot step, kept the
// pieces apart or lost them (40-65 % of a rule's length). Every rule must come back whole:
// one record, its ends within 2 % of its length, its centre line within 2 dots of the form's.
class ThinRulesOfATiltedScan : public ResultFolderTest {};
TEST_F(ThinRulesOfATiltedScan, EachRuleComesBackWhole) {
  PAXTEST_REQUIRE_TOOL("convert");
  paxtest::TempHome work;
  ResultsIn(work);
  void* library = nullptr;
  OcrReadFn read = LoadOcrRead(&library);
  ASSERT_TRUE(read);
  for (int dpi : {200, 300}) {
    std::string draw;
    auto rectangle = [&](bool vertical, int at, int thick, int from, int to) {
      int x0 = vertical ? at : from, y0 = vertical ? from : at;
      int x1 = vertical ? at + thick - 1 : to, y1 = vertical ? to : at + thick - 1;
      draw += " rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " +
              std::to_string(x1) + "," + std::to_string(y1);
    };
    for (const ThinRule& r : ThinRules(dpi)) {
      const int middle = (r.from + r.to) / 2;
      rectangle(r.vertical, r.at, r.thick, r.from, r.stepped ? middle : r.to);
      if (r.stepped) rectangle(r.vertical, r.at + 1, r.thick, middle + 1, r.to);
    }
    const std::string form = work.Path("form.pbm");
    auto made = paxtest::RunTool({"convert", "-size", std::to_string(55 * dpi / 10) + "x" +
                                  std::to_string(4 * dpi), "xc:white", "+antialias", "-fill",
                                  "black", "-draw", draw, "-monochrome", "pbm:" + form});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // 0.04 degrees is below the turn's threshold: the page stays, and its long rules step.
    for (const char* degrees : {"0", "0.04", "0.3", "0.5", "1", "1.5", "2"}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + degrees + " degrees");
      // Turned about the page's centre, the page's size kept, then cut to black and white.
      const std::string scan = work.Path("scan.pbm");
      auto turned = paxtest::RunTool({"convert", form, "-virtual-pixel", "white", "-distort",
                                      "SRT", degrees, "-threshold", "50%", "pbm:" + scan});
      ASSERT_EQ(turned.exit_code, 0) << turned.err;
      Bitmap page = ReadPbm(scan);
      ASSERT_GT(page.width, 0);
      work.WriteFile("scan.bmp", ToBmp(page));
      std::filesystem::remove(work.Path("qzrline.txt"));
      ASSERT_EQ(read(work.Path("scan.bmp").c_str(), -1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0), 0);
      const std::string text = paxtest::ReadAll(work.Path("qzrline.txt"));
      std::vector<Rule> found = LinesOf(text);
      for (const ThinRule& r : ThinRules(dpi)) {
        const int centre = r.at + (r.thick - 1) / 2, length = r.to - r.from;
        std::vector<Rule> hits;
        for (const Rule& f : found)
          if (f.vertical == r.vertical && std::abs(f.at - centre) <= 2 &&
              std::min(f.to, r.to) > std::max(f.from, r.from))
            hits.push_back(f);
        ASSERT_EQ(hits.size(), 1u) << (r.vertical ? "vertical" : "horizontal") << " rule at "
                                   << r.at << ", " << r.thick << " dots\n" << text;
        EXPECT_LE(std::abs(hits[0].from - r.from) * 50, length) << hits[0].from << "\n" << text;
        EXPECT_LE(std::abs(hits[0].to - r.to) * 50, length) << hits[0].to << "\n" << text;
      }
      EXPECT_EQ(found.size(), ThinRules(dpi).size()) << text;
    }
  }
  dlclose(library);
}

}  // namespace
}  // namespace ocrtest

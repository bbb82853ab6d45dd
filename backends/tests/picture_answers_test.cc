// Pictures on every back-end: a picture that is damaged or no picture at all gets one answer
// everywhere (a Bitmap object is skipped with no status, a picture field answers -200, both
// with a log line naming the file, and the page's other items print); the pictures the engine
// and the writers read (BMP of 1, 4, 8 and 24 bits, TIFF in G4, uncompressed and 8-bit grey,
// JPEG and PNG where the kind converts them) print. Once the answers differed by kind (nothing
// and 0, -200, or -10 "memory shortage" on pdfout and the dot-image kinds), RPDL printed no
// JPEG or PNG, and pdfout no TIFF at all (-10).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kind_pages.h"

namespace {

// --- Pictures of 32 x 16 dots, every dot black -------------------------------------------

void Put16(std::string* s, int v) {
  s->push_back(static_cast<char>(v & 255));
  s->push_back(static_cast<char>((v >> 8) & 255));
}
void Put32(std::string* s, long long v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 255));
}

// A BMP of `bits` per dot (1, 4, 8 with a palette whose entry 0 is black, 24 without).
std::string Bmp(int bits, int width = 32, int height = 16, long long head_height = 0) {
  const int colours = bits <= 8 ? 1 << bits : 0;
  const int row = (width * bits + 31) / 32 * 4;
  const int offset = 14 + 40 + colours * 4;
  std::string s = "BM";
  Put32(&s, offset + row * height);
  Put32(&s, 0);
  Put32(&s, offset);
  Put32(&s, 40);
  Put32(&s, width);
  Put32(&s, head_height ? head_height : height);
  Put16(&s, 1);
  Put16(&s, bits);
  Put32(&s, 0);
  Put32(&s, row * height);
  Put32(&s, 2835);
  Put32(&s, 2835);
  Put32(&s, colours);
  Put32(&s, 0);
  for (int i = 0; i < colours; ++i) Put32(&s, i == 0 ? 0 : 0xFFFFFF);
  s.append(static_cast<size_t>(row * height), '\0');
  return s;
}

std::string Png() {
  png_image im;
  memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  im.width = 32, im.height = 16, im.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> px(32 * 16, 0);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&im, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&im, out.data(), &size, 0, px.data(), 0, nullptr)) return "";
  out.resize(size);
  return out;
}

std::string Jpeg() {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = 32, c.image_height = 16, c.input_components = 1, c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(32, 0);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

// A TIFF file written by libtiff: bilevel in G4 or uncompressed (min-is-white, every bit
// black), or 8-bit grey (min-is-black, every dot 0).
std::string Tiff(const std::string& path, int compression, int bits) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return "";
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 32);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<uint8_t> row(bits == 1 ? 4 : 32, bits == 1 ? 0xFF : 0x00);
  for (uint32_t y = 0; y < 16; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  TIFFClose(t);
  return paxtest::ReadAll(path);
}

// --- The forms ------------------------------------------------------------------------

std::string FieldLine(int n, const char* name, int x, int y, int end, int size, int style) {
  auto v = [](int i) { return std::to_string(i) + " "; };
  std::string s = "Field " + v(n) + name + " 0 80 1 1 1 1 " + v(end) + "0 " + v(x) + v(y) +
                  v(size) + "0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 " + v(style) +
                  "0 0 0 0 \"\" 0 0";
  for (int i = 39; i <= 62; ++i) s += " 0";
  return s + " 0\n";
}

// The page's other items: a box and a text field.
const std::string kPageHead = "Page 2 0 0 0 0 0 1 1 \"pic\"\n"
                              "Box 0 4 0 0 1 200 200 600 400 0 0 0 0 \"10\" 0 0 0\n" +
                              FieldLine(1, "t", 200, 600, 1000, 105, 0);

std::string BitmapLine(int x, int y, const std::string& path) {
  return "Bitmap " + std::to_string(x) + " " + std::to_string(y) + " 160 80 \"" + path +
         "\" \"1\" 0 0\n";
}

printjob::Page PageOf(const std::string& form, const std::string& picture = "") {
  printjob::Page page;
  page.form = form;
  page.values = {{"t", 0, "TEXT", false}};
  if (!picture.empty()) page.values.push_back({"pic", 0, picture, false});
  return page;
}

const char kLog[] = "[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=";

// Damaged pictures and no pictures, each with what is wrong with it.
struct Damaged {
  const char* file;
  std::string bytes;
};
std::vector<Damaged> DamagedPictures() {
  const std::string whole = Bmp(1);
  std::string no_palette = whole;
  no_palette[28] = 7;  // 7 bits per dot
  return {
      {"CUT.BMP", whole.substr(0, 70)},                   // rows cut off after the palette
      {"FALSE.BMP", "BM" + std::string(60, '\x7f')},      // "BM" and no head behind it
      {"TALL.BMP", Bmp(1, 32, 16, INT_MIN)},              // height -2^31
      {"DEPTH.BMP", no_palette},                          // a depth no BMP has
      {"TEXT.BMP", "This is a text file, not a picture.\n"},  // no picture at all
  };
}

// What each kind prints of the formats below, Bitmap objects and picture fields, one digit a
// format in their order (1 printed). Where the rows differ, the kind's own rules say so: the
// ESC/Page build and the dot layer read no JPEG or PNG, and the ESC/Page build's picture
// fields (and those of LIPS III and PCL5, which carry them) take 1-bit BMPs only, where TIFFs
// and the converted JPEG and PNG are reduced to 1 bit; PostScript reads no TIFF; the label
// printers print no pictures at all.
struct PictureRow {
  const char* backend;
  const char* objects;
  const char* fields;
};
const PictureRow kPictureRows[] = {
    {"lips4out", "111111111", "111111111"},    {"lips3out", "111111111", "100011111"},
    {"escpageout", "111111100", "100011100"},  {"colorpageout", "111111111", "111111111"},
    {"prescribeout", "111111100", "100011100"}, {"npdlout", "111111100", "100011100"},
    {"rpdlout", "111111111", "100011111"},     {"capplout", "111111100", "100011100"},
    {"fmlbpout", "111111100", "100011100"},    {"pcl5out", "111111111", "100011111"},
    {"escpout", "111111100", "111111100"},     {"pr201out", "111111100", "111111100"},
    {"satoout", "000000000", "000000000"},     {"km708aout", "000000000", "000000000"},
    {"km708bout", "000000000", "000000000"},   {"gdiout", "111111111", "111111111"},
    {"psout", "111100011", "111100011"},       {"xeroxout", "111100011", "111100011"},
    {"pdfout", "111111111", "111111111"},      {"csvout", "000000000", "000000000"},
};
const PictureRow& RowOf(const kindpages::Kind& k) {
  for (const PictureRow& r : kPictureRows)
    if (std::string(r.backend) == k.backend) return r;
  ADD_FAILURE() << "no row for " << k.backend;
  return kPictureRows[0];
}
bool PrintsPictures(const kindpages::Kind& k) { return RowOf(k).objects[0] == '1'; }

TEST(PictureAnswers, DamagedPicturesGetOneAnswerOnEveryKind) {
  paxtest::TempHome home;
  const std::vector<Damaged> damaged = DamagedPictures();
  // One page of the Bitmap objects, one of picture fields: each damaged picture once.
  std::string bitmaps = kPageHead, fields = kPageHead;
  printjob::Page field_page = PageOf(home.Path("FIELDS.FRM"));
  for (size_t i = 0; i < damaged.size(); ++i) {
    const int y = 200 + 200 * static_cast<int>(i);
    const std::string name = "pic" + std::to_string(i);
    home.WriteFile(damaged[i].file, damaged[i].bytes);
    bitmaps += BitmapLine(1200, y, home.Path(damaged[i].file));
    fields += FieldLine(2 + static_cast<int>(i), name.c_str(), 1200, y, 1360, 80, 3);
    field_page.values.push_back({name, 0, home.Path(damaged[i].file), false});
  }
  home.WriteIni("REF.FRM", kPageHead);
  home.WriteIni("BITMAPS.FRM", bitmaps);
  home.WriteIni("FIELDS.FRM", fields);
  for (const kindpages::Kind& k : kindpages::Kinds()) {
    SCOPED_TRACE(k.backend);
    if (k.reader == kindpages::Reader::kGhostscript) PAXTEST_REQUIRE_TOOL("gs");
    if (k.reader == kindpages::Reader::kPdftoppm) PAXTEST_REQUIRE_TOOL("pdftoppm");
    const std::string name = k.backend;
    const bool pictures = PrintsPictures(k);
    const kindpages::Printed ref =
        kindpages::PrintPage(home, k, name + "-ref", PageOf(home.Path("REF.FRM")));
    ASSERT_EQ(ref.job.endPage, std::vector<int>{0});
    // The Bitmap objects: left out with no status, each named in the log; the page's box and
    // text print as they do without them.
    const std::string log = home.Path(name + "-bitmaps.log");
    const kindpages::Printed bm = kindpages::PrintPage(
        home, k, name + "-bitmaps", PageOf(home.Path("BITMAPS.FRM")), kLog + log + "\n");
    EXPECT_EQ(bm.job.endPage, std::vector<int>{0});
    EXPECT_EQ(bm.page.Count(), ref.page.Count());
    EXPECT_EQ(bm.page.cells.size(), ref.page.cells.size());
    EXPECT_EQ(bm.file.empty(), ref.file.empty());
    const std::string bm_log = paxtest::ReadAll(log);
    for (const Damaged& d : damaged)
      if (pictures) EXPECT_NE(bm_log.find(d.file), std::string::npos) << d.file;
    // The picture fields: -200, each named in the log, the rest of the page printed.
    const std::string field_log = home.Path(name + "-fields.log");
    const kindpages::Printed f =
        kindpages::PrintPage(home, k, name + "-fields", field_page, kLog + field_log + "\n");
    EXPECT_EQ(f.job.endPage, std::vector<int>{pictures ? -200 : 0});
    EXPECT_EQ(f.page.Count(), ref.page.Count());
    const std::string f_log = paxtest::ReadAll(field_log);
    for (const Damaged& d : damaged)
      if (pictures) EXPECT_NE(f_log.find(d.file), std::string::npos) << d.file;
  }
}

// The pictures that print: each format once as a Bitmap object (top row) and once as a
// picture field (row below), every one in a square of its own.
struct Format {
  const char* file;
  std::string (*make)(const std::string& path);
};
const Format kFormats[] = {
    {"B1.BMP", [](const std::string&) { return Bmp(1); }},
    {"B4.BMP", [](const std::string&) { return Bmp(4); }},
    {"B8.BMP", [](const std::string&) { return Bmp(8); }},
    {"B24.BMP", [](const std::string&) { return Bmp(24); }},
    {"G4.TIF", [](const std::string& p) { return Tiff(p, COMPRESSION_CCITTFAX4, 1); }},
    {"BILEVEL.TIF", [](const std::string& p) { return Tiff(p, COMPRESSION_NONE, 1); }},
    {"GREY.TIF", [](const std::string& p) { return Tiff(p, COMPRESSION_NONE, 8); }},
    {"PHOTO.JPG", [](const std::string&) { return Jpeg(); }},
    {"LOGO.PNG", [](const std::string&) { return Png(); }},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

int Column(int i) { return 200 + 360 * i; }
constexpr int kObjectRow = 1200, kFieldRow = 1800;

// Black dots of page p round the picture of 1/400 inch (x, y, 160 x 80) at dpi: 80 more on
// each side and 160 above (a printer's page may start below the paper's top), less than half
// the gaps between the pictures.
long InkIn(const pdl::Page& p, int x, int y, double dpi) {
  long n = 0;
  for (int py = static_cast<int>((y - 160) * dpi / 400); py < (y + 240) * dpi / 400; ++py)
    for (int px = static_cast<int>((x - 80) * dpi / 400); px < (x + 240) * dpi / 400; ++px)
      n += p.Get(px, py);
  return n;
}

TEST(PictureAnswers, PicturesPrintOnEveryKindThatReadsThem) {
  paxtest::TempHome home;
  std::string form = kPageHead;
  printjob::Page page = PageOf(home.Path("FORMATS.FRM"));
  for (int i = 0; i < kFormatCount; ++i) {
    const std::string path = home.Path(kFormats[i].file);
    const std::string bytes = kFormats[i].make(path);
    ASSERT_FALSE(bytes.empty()) << kFormats[i].file;
    home.WriteFile(kFormats[i].file, bytes);
    form += BitmapLine(Column(i), kObjectRow, path);
    const std::string name = "p" + std::to_string(i);
    form += FieldLine(2 + i, name.c_str(), Column(i), kFieldRow, Column(i) + 160, 80, 3);
    page.values.push_back({name, 0, path, false});
  }
  home.WriteIni("FORMATS.FRM", form);
  for (const kindpages::Kind& k : kindpages::Kinds()) {
    SCOPED_TRACE(k.backend);
    if (k.reader == kindpages::Reader::kCsv) continue;
    if (k.reader == kindpages::Reader::kGhostscript) PAXTEST_REQUIRE_TOOL("gs");
    if (k.reader == kindpages::Reader::kPdftoppm) PAXTEST_REQUIRE_TOOL("pdftoppm");
    const PictureRow& row = RowOf(k);
    const kindpages::Printed p = kindpages::PrintPage(home, k, k.backend, page);
    std::string objects, fields;
    for (int i = 0; i < kFormatCount; ++i) {
      objects += InkIn(p.page, Column(i), kObjectRow, k.dpi) > 0 ? "1" : "0";
      fields += InkIn(p.page, Column(i), kFieldRow, k.dpi) > 0 ? "1" : "0";
    }
    EXPECT_EQ(objects, row.objects);
    EXPECT_EQ(fields, row.fields);
    // A picture field the kind does not read answers -200; a Bitmap object it does not read,
    // nothing.
    const bool field_refused = std::string(row.fields).find('0') != std::string::npos;
    EXPECT_EQ(p.job.endPage, std::vector<int>{field_refused && PrintsPictures(k) ? -200 : 0});
  }
}

}  // namespace

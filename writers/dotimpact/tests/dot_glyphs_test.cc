// Glyphs of the serial dot printers: the classification of a code, the glyph drawing with its
// [Dot Gaiji] placement and GaijiDebug files, then through the print API the bytes of
// user-defined characters (downloaded, reused, downloaded again after a rule cell took the
// code), the built-in marks and vertical symbols, and vertical texts one character a piece.
#include "dotimpact/dot_glyphs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dot_job_fixture.h"
#include "engine/engine.h"

namespace dotglyphs {
namespace {

using dotjob::B;
using dotjob::E;
using dotjob::F;
using dotjob::FieldSpec;
using dotjob::Printed;

class DotGlyphs : public dotjob::DotJob {
 protected:
  void SetUp() override {
    dotjob::DotJob::SetUp();
    dotimpact::ResetDotGaiji();
  }
  void TearDown() override { dotimpact::ResetDotGaiji(); }
};

uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}
std::string Reversed(std::string s) {
  for (char& c : s) c = static_cast<char>(Reverse(static_cast<uint8_t>(c)));
  return s;
}
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}
// The 72 bytes after the first `head`.
std::string After(const std::string& s, const std::string& head, size_t from = 0) {
  const size_t at = s.find(head, from);
  return at == std::string::npos || at + head.size() + 72 > s.size()
             ? std::string()
             : s.substr(at + head.size(), 72);
}
int Ink(const std::string& columns) {
  int n = 0;
  for (char c : columns) n += __builtin_popcount(static_cast<uint8_t>(c));
  return n;
}

// The marks' built-in rows (18 bytes each, hexadecimal).
std::string Hex(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}
const std::string kZeroRow(18, '\0');

TEST_F(DotGlyphs, KindsAndDrawModes) {
  struct Kind {
    int code, ibm, kind;
  } kinds[] = {{0x82A0, 0, 0}, {0x829F, 0, 1}, {0xF9FC, 0, 2}, {0xFA40, 0, 0},
               {0xFA40, 1, 2}, {0x815B, 0, 4}, {0x8143, 0, 4}, {0x8396, 0, 1}};
  for (const Kind& k : kinds)
    EXPECT_EQ(dotimpact::GetCharKind(k.code, k.ibm), k.kind) << std::hex << k.code;
  struct Mode {
    int code, vertical, half, vsym, dw, dh, ibm;
    bool kanji;
    int mode;
  } modes[] = {
      {0x8ABF, 0, 0, 0, 0, 0, 0, true, 0},  // an ordinary kanji
      {0xF040, 0, 0, 0, 0, 0, 0, true, 2},  {0xF040, 1, 0, 0, 0, 0, 0, true, 2},
      {0x8169, 1, 0, 1, 0, 0, 0, false, 0}, {0x8169, 1, 0, 1, 0, 1, 0, false, 2},
      {0x8169, 1, 1, 1, 0, 0, 0, false, 0}, {0x8169, 1, 0, 0, 0, 0, 0, true, 2},
      {0x815B, 1, 0, 1, 0, 0, 0, true, 1},  {0x8141, 1, 0, 1, 0, 0, 0, true, 1},
      {0x815B, 0, 0, 0, 0, 0, 0, true, 1},  {0x815B, 1, 0, 0, 0, 0, 0, true, 3},
      {0x829F, 1, 0, 0, 0, 0, 0, true, 3},  {0x8395, 0, 0, 0, 0, 0, 0, true, 3},
      {0xED40, 0, 0, 0, 0, 0, 1, true, 2},  {0xFA40, 0, 0, 0, 0, 0, 1, true, 2},
  };
  for (const Mode& m : modes)
    EXPECT_EQ(
        dotimpact::GetGlyphDrawMode(m.code, m.vertical, m.half, m.vsym, m.dw, m.dh, m.ibm, m.kanji),
        m.mode)
        << std::hex << m.code << " vertical " << m.vertical << " vsym " << m.vsym;
  EXPECT_TRUE(dotimpact::IsVerticalSymbol(0x214A));
  EXPECT_TRUE(dotimpact::IsVerticalSymbol(0x213C));
  EXPECT_FALSE(dotimpact::IsVerticalSymbol(0x2126));
}

// 24 x 24 without an entry: font 24 high, 4 bytes a row, 96 bytes; an entry places and sizes
// the font; 48 x 24 has 6 bytes a row; values that are not of the format are no entry.
TEST_F(DotGlyphs, GaijiImages) {
  home.WriteIni("QZREPORT.INI",
                "[Dot Gaiji]\n1=F040-F04F,2,1,20,22\n2=F050-F05X,1,1,1,1\n3=F060\n"
                "4=F070-F07F,1,2,3\n5=F080-F08F,0,0,0,0,9\n6=F0A0-F0AF,0,0,0,18\n");
  struct Row {
    int width, height, code, row_bytes, rows;
  } rows[] = {{24, 24, 0xF140, 4, 24}, {24, 24, 0xF040, 4, 22}, {24, 24, 0xF04F, 4, 22},
              {48, 24, 0x8ABF, 6, 24}, {24, 24, 0xF050, 4, 24}, {24, 24, 0xF070, 4, 24},
              {24, 24, 0xF080, 4, 24}, {24, 24, 0xF0A0, 4, 18}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + " " +
                 std::to_string(r.code));
    dotimpact::GaijiImage g;
    g.width = r.width, g.height = r.height, g.code = r.code;
    ASSERT_TRUE(dotimpact::DotGaijiImage(&g));
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.row_bytes, r.row_bytes);
    EXPECT_EQ(g.rows, r.rows);
    EXPECT_EQ(g.bits.size(), static_cast<size_t>(r.row_bytes * r.rows));
  }
  // A kanji inks its cell; the entry's offset moves the ink right and down.
  auto bounds = [](int code) {
    dotimpact::GaijiImage g;
    g.width = g.height = 24, g.code = code;
    dotimpact::DotGaijiImage(&g);
    int left = 99, top = 99, ink = 0;
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < 32; ++x)
        if (g.bits[static_cast<size_t>(y * g.row_bytes + x / 8)] & (0x80 >> (x % 8)))
          left = std::min(left, x), top = std::min(top, y), ++ink;
    return std::vector<int>{left, top, ink};
  };
  home.WriteIni("QZREPORT.INI", "[Dot Gaiji]\n1=889F-889F,6,5,0,0\n");
  dotimpact::ResetDotGaiji();
  const auto moved = bounds(0x889F);
  home.WriteIni("QZREPORT.INI", "[DotPrinter]\n");
  dotimpact::ResetDotGaiji();
  const auto plain = bounds(0x889F);
  EXPECT_GT(plain[2], 40);
  EXPECT_EQ(moved[0] - plain[0], 6);
  EXPECT_EQ(moved[1] - plain[1], 5);
}

// GaijiDebug 1: one BMP a glyph in a private folder (0700) of the temporary folder, named by
// the code in hexadecimal, 0600; the file is the glyph, 1 bit, bottom-up, inverted.
TEST_F(DotGlyphs, GaijiDebugFiles) {
  home.WriteIni("QZREPORT.INI", "[DotPrinter]\nGaijiDebug=1\n");
  const std::string tmp = home.Path("tmp");
  std::filesystem::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  dotimpact::GaijiImage g;
  g.width = g.height = 24, g.code = 0x955C;  // a trail byte 0x5C
  ASSERT_TRUE(dotimpact::DotGaijiImage(&g));
  g.code = 0x8ABF;
  ASSERT_TRUE(dotimpact::DotGaijiImage(&g));
  unsetenv("TMPDIR");
  const std::string folder = dotimpact::GaijiDebugFolder();
  ASSERT_EQ(folder.rfind(tmp, 0), 0u) << folder;
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"8ABF[24 x 24].bmp", "955C[24 x 24].bmp"}));
  const std::string path = folder + "/8ABF[24 x 24].bmp";
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bmp = paxtest::ReadAll(path);
  ASSERT_EQ(bmp.size(), 62u + 4 * 24);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(bmp[10], 62);
  EXPECT_EQ(bmp[14], 40);
  EXPECT_EQ(bmp[18], 24);
  EXPECT_EQ(bmp[28], 1);
  // Row 0 of the file is the glyph's last row, every bit inverted.
  for (int r = 0; r < 24; ++r)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(static_cast<uint8_t>(bmp[static_cast<size_t>(62 + (23 - r) * 4 + k)]),
                static_cast<uint8_t>(~g.bits[static_cast<size_t>(r * 4 + k)]));
  std::filesystem::remove_all(folder);
}

// A user-defined character in a horizontal field: defined as 0x777E (ESC/P) or 0x7620
// (PC-PR201, every byte bit-reversed) and printed as that code; repeated in the field it is
// printed again without a new definition; after a rule cell (which takes 0x777E) it is
// defined again; IBM extension characters with IBMGaiji 1 the same way.
TEST_F(DotGlyphs, UserDefinedCharacters) {
  FieldSpec a{"A"};
  const std::string u = "\xF0\x40";
  const Printed escp = Print("ESCP", {a}, {u + u});
  const std::string cell = After(escp.bytes, F + "2\x77\x7E");
  ASSERT_EQ(cell.size(), 72u);
  EXPECT_GT(Ink(cell), 20);
  EXPECT_EQ(Count(escp.bytes, F + "2\x77\x7E"), 1u) << "the second one reuses the definition";
  EXPECT_EQ(Count(escp.bytes, "\x77\x7E"), 3u);
  EXPECT_NE(escp.bytes.find(F + "2\x77\x7E" + cell + "\x77\x7E"), std::string::npos);
  // The decoder prints the downloaded cell twice at the field's place.
  ASSERT_EQ(escp.decoded.pages.size(), 1u);
  const pdl::Page& page = escp.decoded.pages[0];
  int ink = 0;
  for (int y = 160; y < 220; ++y)
    for (int x = 170; x < 280; ++x) ink += page.Get(x, y);
  EXPECT_EQ(ink, 2 * Ink(cell));

  const Printed pr = Print("PR201", {a}, {u});
  EXPECT_NE(pr.bytes.find(E + "+\x76\x20" + Reversed(cell) + "\x04\x76\x20"), std::string::npos);

  // A rule's cells between two glyphs: the second glyph is defined again.
  const std::string rule = "Line 0 1 0 400 800 2400 800 0 \"1\" 0 0\r\n";
  FieldSpec b{"B"};
  b.y = 1200;
  const Printed ruled = Print("ESCP", {a, b}, {u, u}, "LinePrint=1\nLineByGaiji=1\n", rule);
  EXPECT_EQ(Count(ruled.bytes, F + "2\x77\x7E" + cell), 2u);
  ASSERT_EQ(ruled.decoded.pages.size(), 1u);
  int second = 0;
  for (int y = 530; y < 570; ++y)
    for (int x = 175; x < 215; ++x) second += ruled.decoded.pages[0].Get(x, y);
  EXPECT_EQ(second, Ink(cell));

  // IBM extension characters with IBMGaiji 1.
  for (const char* kind : {"ESCP", "PR201"}) {
    const Printed ibm = Print(kind, {a}, {"\xFA\x40\xED\x40"}, "IBMGaiji=1\n");
    EXPECT_EQ(Count(ibm.bytes, std::string(kind) == "ESCP" ? F + "2\x77\x7E" : E + "+\x76\x20"), 2u)
        << kind;
  }
}

// The system's user-character font map: a user-defined code mapped by SFNT to a kanji of the
// gothic face prints that kanji's glyph, not the mincho face's own drawing of the code.
TEST_F(DotGlyphs, UserCharacterFontMap) {
  const std::string plain =
      After(Print("ESCP", {FieldSpec{"A"}}, {"\xF0\x40"}).bytes, F + "2\x77\x7E");
  before_ = {"/{SFNT 99,889F,889F,F040,\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E}/"};
  const std::string mapped =
      After(Print("ESCP", {FieldSpec{"A"}}, {"\xF0\x40"}).bytes, F + "2\x77\x7E");
  ASSERT_EQ(mapped.size(), 72u);
  EXPECT_NE(mapped, plain);
  EXPECT_GT(Ink(mapped), 60) << "a kanji's strokes";
}

// A map given between two pages of one job: the second page's glyph is the mapped one, defined
// again (the printer holds the first page's).
TEST_F(DotGlyphs, FontMapBetweenPages) {
  home.WriteFile("U.FRM", std::string("Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n") +
                              dotjob::FieldLine(1, FieldSpec{"A"}));
  printjob::JobSpec spec;
  spec.home = home.Path("job");
  spec.kind = "ESCP";
  spec.output = home.Path("u.prn");
  spec.moreIni = "[DotPrinter]\n";
  for (int n = 0; n < 2; ++n) {
    printjob::Page page;
    page.form = n == 0 ? home.Path("U.FRM") : "";
    if (n == 1)
      page.before = {
          "/{SFNT 99,889F,889F,F040,\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E}/"};
    page.values = {{"A", 0, "\xF0\x40"}};
    spec.pages.push_back(page);
  }
  const printjob::JobResult r = printjob::RunJob(spec);
  for (int v : r.endPage) EXPECT_EQ(v, 0);
  const std::string bytes = paxtest::ReadAll(spec.output);
  const std::string head = F + "2\x77\x7E";
  ASSERT_EQ(Count(bytes, head), 2u);
  const std::string first = After(bytes, head), second = After(bytes, head, bytes.find(head) + 1);
  EXPECT_NE(first, second);
  EXPECT_GT(Ink(second), 60);
}

// A new job defines the glyph again: the printer was set up anew.
TEST_F(DotGlyphs, NewJobDefinesAgain) {
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    EXPECT_EQ(Count(Print("ESCP", {FieldSpec{"A"}}, {"\xF0\x40"}).bytes, F + "2\x77\x7E"), 1u);
  }
}

// Vertical texts: one character a piece (FS T 6 6 in a field with kanji, PC-PR201 FS w), the
// cells one pitch apart down; the built-in marks ー 、 ， from their patterns; a single-byte
// "(" as the vertical symbol （ by bit image (rows from the last), 、 under double height as
// rows 2 and 3 of its pattern.
TEST_F(DotGlyphs, VerticalTexts) {
  FieldSpec v{"V"};
  v.direction = 1, v.end = 2400, v.size = 105;
  const Printed escp = Print("ESCP", {v}, {"\x8a\xbf\x8e\x9a"});
  EXPECT_EQ(Count(escp.bytes, F + B({'T', 6, 6})), 2u);
  ASSERT_EQ(escp.decoded.pages.size(), 1u);
  const auto& cells = escp.decoded.pages[0].cells;
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].code, "\x34\x41");
  EXPECT_EQ(cells[1].code, "\x3b\x7a");
  EXPECT_EQ(cells[0].x, cells[1].x);
  EXPECT_NEAR(cells[0].y, 180, 1);
  EXPECT_GE(cells[1].y - cells[0].y, 105 / 4);

  const Printed pr = Print("PR201", {v},
                           {"\x8a\xbf"
                            "A"});
  EXPECT_NE(pr.bytes.find(F + "w00,00."), std::string::npos);
  EXPECT_NE(pr.bytes.find(F + "w06,00."), std::string::npos);
  ASSERT_EQ(pr.decoded.pages.size(), 1u);
  EXPECT_EQ(pr.decoded.pages[0].cells.size(), 2u);

  struct Mark {
    const char* kind;
    std::string data;
    FieldSpec field;
    std::string want;
  };
  const std::string long_bar =
      kZeroRow + kZeroRow + Hex("6000003FFFFC100000000000000000000000") + kZeroRow;
  const std::string comma_jp = kZeroRow + kZeroRow + Hex("000000000000000000000000800000C00000") +
                               Hex("E000007800007C00003C0000180000000000");
  const std::string comma = kZeroRow + kZeroRow + Hex("000000000000000000000000000000388000") +
                            Hex("7D00007E00003C0000000000000000000000");
  FieldSpec tall = v;
  tall.tate_num = 2;
  FieldSpec wide = v;
  wide.yoko_num = 2;
  std::vector<Mark> marks = {
      {"ESCP", "\x8a\xbf\x81\x5b", v, F + "2\x77\x7E" + long_bar + F + B({'S', 0, 0}) + "\x77\x7E"},
      {"ESCP", "\x8a\xbf\x81\x41", v, F + "2\x77\x7E" + comma_jp + F + B({'S', 0, 0}) + "\x77\x7E"},
      {"ESCP", "\x8a\xbf\x81\x43", v, F + "2\x77\x7E" + comma + F + B({'S', 0, 0}) + "\x77\x7E"},
      {"PR201", "\x8a\xbf\x81\x5b", v, E + "+\x76\x20" + Reversed(long_bar) + "\x04\x76\x20"},
      {"PR201", "\x8a\xbf\x81\x41", v, E + "+\x76\x20" + Reversed(comma_jp) + "\x04\x76\x20"},
      {"PR201", "\x8a\xbf\x81\x43", v, E + "+\x76\x20" + Reversed(comma) + "\x04\x76\x20"},
      // A small kana is the printer's own character, moved 3 dots right of the column.
      {"PR201", "\x82\x9f", v, E + "F0163\x24\x21"},
      {"ESCP", "\x82\x9f", v, E + "\\" + B({3, 0}) + "\x24\x21"},
      // Under double width 6 dots.
      {"PR201", "\x82\x9f", wide, E + "F0166\x24\x21"},
      {"ESCP", "\x82\x9f", wide, E + "\\" + B({6, 0}) + "\x24\x21"},
      // A single-byte 、 under double height: rows 2 and 3, then 36 zero bytes.
      {"ESCP", "\xA4", tall, F + "2\x77\x7E" + comma_jp.substr(18, 36) + std::string(36, '\0')},
      // The PC-PR201 the same, where it defines the mark and where it prints its pattern.
      {"PR201", "\xA4", tall,
       E + "+\x76\x20" + Reversed(comma_jp.substr(18, 36)) + std::string(36, '\0') + "\x04"},
      {"PR201", "\xA4", tall,
       E + "J0024" + Reversed(comma_jp.substr(18, 36)) + std::string(36, '\0')},
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(std::string(m.kind) + " " + m.data);
    const Printed run = Print(m.kind, {m.field}, {m.data});
    EXPECT_NE(run.bytes.find(m.want), std::string::npos) << ::testing::PrintToString(run.bytes);
  }
  // "(" in a field without kanji: the bit image of （, the glyph's rows from the last.
  const Printed paren = Print("ESCP", {v}, {"("});
  const std::string image = After(paren.bytes, E + B({'*', 40, 24, 0}));
  ASSERT_EQ(image.size(), 72u);
  EXPECT_GT(Ink(image), 10);
  EXPECT_EQ(Count(paren.bytes, F + "2\x77\x7E"), 0u);
  // On the PC-PR201 the same: half-width magnification, the head at the piece's x (160 + 3 for
  // a single-byte character) plus 2, and the turned glyph defined and printed once.
  const Printed paren_pr = Print("PR201", {v}, {"("});
  const std::string head = F + "m1/1,1/2,H." + E + "F0165" + E + "+\x76\x20";
  EXPECT_NE(paren_pr.bytes.find(head), std::string::npos)
      << ::testing::PrintToString(paren_pr.bytes);
  EXPECT_EQ(Reversed(After(paren_pr.bytes, head)), image);
  EXPECT_EQ(Count(paren_pr.bytes, "\x76\x20"), 2u);
}

// PC-PR201: a single-byte "(" of a vertical text without kanji is the vertical symbol （, put
// at its piece's x (160 and the single-byte shift of the magnification) plus the symbol's head
// offset, under the magnification text of its state.
TEST_F(DotGlyphs, Pr201VerticalSymbolPlaces) {
  struct Row {
    int tate_num, yoko_num, yoko_den;
    const char* magnification;
    int x;
  } rows[] = {
      {1, 1, 1, "1/1,1/2,H.", 160 + 3 + 2}, {2, 1, 1, "2/1,1/1,H.", 160 + 2 + 0},
      {1, 2, 1, "1/1,1/1,H.", 160 + 5 + 2}, {2, 2, 1, "2/1,1/1,H.", 160 + 3 + 3},
      {1, 1, 2, "1/1,1/2,H.", 160 + 3 + 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.tate_num) + " " + std::to_string(r.yoko_num) + "/" +
                 std::to_string(r.yoko_den));
    FieldSpec v{"V"};
    v.direction = 1, v.end = 2400;
    v.tate_num = r.tate_num, v.yoko_num = r.yoko_num, v.yoko_den = r.yoko_den;
    const Printed run = Print("PR201", {v}, {"("});
    char place[8];
    snprintf(place, sizeof place, "F%04d", r.x);
    EXPECT_NE(run.bytes.find(F + "m" + r.magnification + E + place), std::string::npos)
        << ::testing::PrintToString(run.bytes);
    EXPECT_EQ(Count(run.bytes, "\x76\x20"), 2u) << "defined once, printed once";
  }
  // In a field with kanji: "(" 6 dots on; the half-width ｰ as ー from its built-in pattern, 5
  // dots on, by bit image.
  FieldSpec v{"V"};
  v.direction = 1, v.end = 2400;
  const std::string paren = Print("PR201", {v}, {"\x8a\xbf("}).bytes;
  EXPECT_NE(paren.find(F + "m1/1,1/2,H." + E + "F0169" + E + "+\x76\x20"), std::string::npos)
      << ::testing::PrintToString(paren);
  const std::string bar = Print("PR201", {v}, {"\x8a\xbf\xb0"}).bytes;
  const std::string long_bar =
      kZeroRow + kZeroRow + Hex("6000003FFFFC100000000000000000000000") + kZeroRow;
  EXPECT_NE(bar.find(F + "m1/1,1/2,H." + E + "F0168" + E + "J0024" + Reversed(long_bar)),
            std::string::npos)
      << ::testing::PrintToString(bar);
}

// Vertical texts of a kanji, a letter, a user-defined character and a vertical symbol at every
// magnification on both printers, to a file and to a loopback printer: the streams decode
// whole, the same bytes reach the printer, the characters stand one under the other, each
// lower than the one before, the glyphs inked.
TEST_F(DotGlyphs, VerticalTextsAtEveryMagnification) {
  struct Scale {
    int tate_num, tate_den, yoko_num, yoko_den;
  } scales[] = {{1, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 2, 1}, {2, 1, 2, 1}, {1, 1, 1, 2}, {1, 2, 1, 2}};
  const std::string data =
      "\x8a\xbf"
      "A\xF0\x40\x81\x69";
  for (const char* kind : {"ESCP", "PR201"}) {
    for (const Scale& sc : scales) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(sc.tate_num) + "/" +
                   std::to_string(sc.tate_den) + " " + std::to_string(sc.yoko_num) + "/" +
                   std::to_string(sc.yoko_den));
      FieldSpec v{"V"};
      v.direction = 1, v.end = 3200;
      v.tate_num = sc.tate_num, v.tate_den = sc.tate_den;
      v.yoko_num = sc.yoko_num, v.yoko_den = sc.yoko_den;
      const Printed file = Print(kind, {v}, {data});
      paxtest::Listener printer;
      const Printed socket = Print(kind, {v}, {data}, "", "", &printer);
      EXPECT_EQ(socket.bytes, file.bytes);
      ASSERT_EQ(file.decoded.pages.size(), 1u);
      const pdl::Page& page = file.decoded.pages[0];
      ASSERT_EQ(page.cells.size(), 2u) << "the kanji and the letter; the glyphs are ink";
      EXPECT_GT(page.cells[1].y, page.cells[0].y);
      // A letter stands in the kanji's column, FS T's left spacing (6, doubled at double width)
      // from its left edge.
      EXPECT_NEAR(page.cells[1].x, page.cells[0].x, 12);
      // Ink below the letter: the two glyphs.
      int ink = 0;
      for (int y = page.cells[1].y + 4; y < page.height(); ++y)
        for (int x = page.cells[0].x - 30; x < page.cells[0].x + 60; ++x) ink += page.Get(x, y);
      EXPECT_GT(ink, 40);
      // Both glyphs downloaded; under half width the vertical symbol goes as a bit image.
      const bool escp = std::string(kind) == "ESCP";
      const size_t downloads = Count(file.bytes, escp ? F + "2\x77\x7E" : E + "+\x76\x20");
      const size_t images = Count(file.bytes, escp ? E + "*" : E + "J0024");
      EXPECT_EQ(downloads, sc.yoko_den == 2 && sc.tate_den == 1 ? 1u : 2u);
      EXPECT_EQ(downloads + images, 2u);
    }
  }
}

}  // namespace
}  // namespace dotglyphs

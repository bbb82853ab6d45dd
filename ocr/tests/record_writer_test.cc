// The records of the two result files, byte for byte, with the arithmetic of the size
// estimate in the comments.
#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "record_writer.h"

namespace ocrtest {
namespace {

using formocr::OcrResultEntry;
using formocr::RecordOptions;
using formocr::RuledLineRecord;

std::vector<OcrResultEntry> Entries(const std::string& text) {
  std::vector<OcrResultEntry> e;
  for (char c : text) {
    if (c == '\n') e.push_back(formocr::kLineEnd);
    else if (c == '\f') e.push_back(formocr::kBlockEnd);
    else if (c == '?') e.push_back(formocr::kUnknown);
    else e.push_back({static_cast<uint8_t>(c), 0});
  }
  return e;
}

std::string Sjis(const char* utf8) { return plat::Utf8ToSjis(utf8); }

TEST(RecordWriterTest, LineRecords) {
  const std::string hHead = Sjis("＊＊＊＊＊ 水平方向罫線データ ＊＊＊＊＊") + "\n";
  const std::string vHead = Sjis("＊＊＊＊＊ 垂直方向罫線データ ＊＊＊＊＊") + "\n";
  struct Case {
    const char* name;
    std::vector<RuledLineRecord> h, v;
    RecordOptions o;
    std::string want;
  };
  const RuledLineRecord h1{formocr::kSolid, 3, 10, 20, 300, 20};
  // A broken line of 20 dots is written with width 16; "not a line" is left out.
  const RuledLineRecord v1{formocr::kBroken, 20, 5, 0, 5, 100};
  const RuledLineRecord blob{formocr::kNotALine, 80, 0, 0, 0, 0};
  const Case cases[] = {
      {"origin added", {h1}, {v1, blob}, {0, 0, 100, 50},
       hHead + "fLine 0 3 110 70 400 70 0 1\n" + vHead + "fLine 1 16 105 50 105 150 0 1\n"},
      {"mask 010", {h1}, {v1}, {3, 2, 0, 0},
       hHead + " Line 0 3 0 10 20 300 20 0 \"010\" 0 1\n" + vHead +
           " Line 1 16 0 5 0 5 100 0 \"010\" 0 1\n"},
      // Alone, a band of rows 20 to 22 is thinned to row 21 (d = 2, halved), one of rows 20
      // and 21 to row 21 (d = 1, kept); no vertical heading.
      {"horizontal alone is thinned",
       {{formocr::kSolid, 3, 10, 20, 300, 22}, {formocr::kSolid, 2, 10, 20, 300, 21}}, {}, {},
       hHead + "fLine 0 3 10 21 300 21 0 1\nfLine 0 2 10 21 300 21 0 1\n"},
      {"vertical alone is thinned", {}, {{formocr::kSolid, 5, 40, 0, 44, 90}}, {},
       vHead + "fLine 0 5 42 0 42 90 0 1\n"},
      {"nothing found", {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = c.h, v = c.v;
    EXPECT_EQ(formocr::LineFileText(h.data(), static_cast<int>(h.size()), v.data(),
                                    static_cast<int>(v.size()), c.o),
              c.want);
  }
}

// S(q): the first v from 10 whose v x 400 / 1440 exceeds q, less one.
TEST(RecordWriterTest, SizeAndPitch) {
  EXPECT_EQ(formocr::SizeForDots(0), 10);
  EXPECT_EQ(formocr::SizeForDots(2), 10);     // v = 11: 4400 / 1440 = 3 > 2
  EXPECT_EQ(formocr::SizeForDots(100), 363);  // v = 364: 145600 / 1440 = 101
  EXPECT_EQ(formocr::SizeForDots(266), 960);  // even v = 960 gives only 266
  EXPECT_EQ(formocr::PitchOfSize(363), 201);  // 145200 / 720
  EXPECT_EQ(formocr::PitchOfSize(147), 81);
}

const char* kPieces = "0  0  0  0  0  0  0  0  0  0 \"";

TEST(RecordWriterTest, TextRecords) {
  struct Case {
    const char* name;
    std::string entries;
    int direction;
    formocr::ScanArea area;
    RecordOptions o;
    std::string want;
  };
  const std::string tail = "\" 0 0 0 -1 -1 0 0\n";
  const Case cases[] = {
      // W = 400, L = 4: S = S(100) = 363, P = 201. The first line "AB" sized by its own width,
      // S(200) = 723, has a pitch of 401 above H = 100: from h0 = 200, m = 5 gives
      // S(40) = 147 with P = 81 <= 100; h = 40, end = 2 x 40 x 5. The second line takes
      // S, h = 100 and m = 1, one pitch of 81 lower.
      {"horizontal, first line narrowed", "AB\nCDEF\n", 1, {0, 0, 400, 100}, {},
       std::string("fText    0 1 1 5 1  400 0    0    0 147 ") + kPieces + "AB" + tail +
           "fText    0 1 1 1 1  400 0    0   81 363 " + kPieces + "CDEF" + tail},
      // H = 400, S = 363, P = 201; columns from the right: c = 1, then 0.
      {"vertical with origin", "AB\nCDEF\n", 2, {0, 0, 100, 400}, {0, 0, 10, 20},
       std::string("fText    0 1 1 1 1   221 1  211   20 363 ") + kPieces + "AB" + tail +
           "fText    0 1 1 1 1   422 1   10   20 363 " + kPieces + "CDEF" + tail},
      // L = 2: S(200) = 723, P = 401; end = 1 x 401.
      {"vertical with mask", "AB\n", 2, {0, 0, 100, 400}, {2, 1, 0, 0},
       std::string(" Text    0 1 1 1 1   401 1    0    0 723 ") + kPieces + "AB\" \"10" + tail},
      // A block end stops after its line; empty lines are skipped; text after the last line
      // end is not written. "A" alone: S(400) = 960 (no v is enough), P = 533 > 400; from
      // h0 = 266, m = 2 gives S(133) = 482 with P = 267; end = 1 x 133 x 2.
      {"block end, empty lines, unended text", "\n\nA\fB\n", 1, {0, 0, 400, 400}, {},
       std::string("fText    0 1 1 2 1  266 0    0    0 482 ") + kPieces + "A" + tail},
      {"unended text", "A\nB", 1, {0, 0, 400, 400}, {},
       std::string("fText    0 1 1 2 1  266 0    0    0 482 ") + kPieces + "A" + tail},
      // Two bytes: S(200) = 723, P = 401 > 400; m = 2: S(100) = 363, P = 201; end = 2 x 100 x 2.
      {"unknown character", "?\n", 1, {0, 0, 400, 400}, {},
       std::string("fText    0 1 1 2 1  400 0    0    0 363 ") + kPieces + Sjis("〓") + tail},
      {"only line ends: written empty", "\n\n", 1, {0, 0, 400, 400}, {}, ""},
      {"no width: written empty", "AB\n", 1, {50, 0, 50, 400}, {}, ""},
      {"no height (vertical): written empty", "AB\n", 2, {0, 9, 400, 9}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = Entries(c.entries);
    auto text = formocr::WordFileText(e.data(), static_cast<int>(e.size()), c.direction, c.area,
                                      c.o);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.want);
  }
  EXPECT_FALSE(formocr::WordFileText(nullptr, 0, 1, {0, 0, 100, 100}, {}).has_value());
}

// A text line holds 4000 bytes at most and is never cut inside a double-byte character.
TEST(RecordWriterTest, LongLineIsCut) {
  std::vector<OcrResultEntry> e{{'A', 0}};
  e.insert(e.end(), 2500, {0x82, 0xA0});
  e.push_back(formocr::kLineEnd);
  auto text = formocr::WordFileText(e.data(), static_cast<int>(e.size()), 1, {0, 0, 30000, 30000},
                                    {});
  ASSERT_TRUE(text.has_value());
  size_t open = text->find('"'), close = text->find('"', open + 1);
  EXPECT_EQ(close - open - 1, 3999u);
}

}  // namespace
}  // namespace ocrtest

// The dot printers' texts through the print API (kinds PR201 and ESCP, a form of fields, the
// data, KyEndPage, KyQuit, to a spool file): the bytes of each text case, then the printers'
// decoders read the whole job back and every character cell stands where the form puts it,
// its JIS code the data's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dot_job_fixture.h"
#include "jis_cells.h"

namespace dottext {
namespace {

using dotjob::B;
using dotjob::E;
using dotjob::F;
using dotjob::FieldSpec;
using dotjob::Printed;
using DotText = dotjob::DotJob;

// The bytes of one text, on both printers.
TEST_F(DotText, TextBytes) {
  struct Row {
    const char* name;
    const char* kind;
    FieldSpec field;
    std::string data, ini, want, absent;
  } rows[] = {
      // Kanji mode, horizontal, the spacing, the half-width mode, then the JIS code of 'A'.
      {"EscpLetterA",
       "ESCP",
       {"A"},
       "A",
       "",
       F + "&" + F + "K" + F + B({'S', 0, 2}) + F + B({'T', 0, 2}) + F + B({'!', 2}) + F + "K" +
           "\x23\x41",
       ""},
      // The field's own typeface for single-byte characters: FS '.', ESC k 2, the byte; no
      // ESC M (typeface 2 is not 5).
      {"EscpHanFont",
       "ESCP",
       {"A", 400, 400, 108, 1, 1, 1, 1, 1},
       "A",
       "CourierESCP=2\n",
       F + "." + E + B({'k', 2}) + "A",
       E + "M"},
      // Typeface 5 at pitch 15: elite (ESC M) around the single-byte characters, 3 dots of
      // its wider advance taken off the 9-dot gap after each but the last, pica after the
      // last; a gap of 3 still moves (by 0), one of 1 moves back (ESC \ -2).
      {"EscpEliteTypeface",
       "ESCP",
       {"A", 400, 400, 108, 1, 1, 1, 1, 1},
       "AB",
       "CourierESCP=5\n",
       F + "." + E + B({'k', 5}) + E + "M" + "A" + E + B({'\\', 6, 0}) + F + B({'!', 2}) +
           F + "K" + F + "." + E + B({'k', 5}) + "B" + E + "P",
       ""},
      {"EscpEliteGapOf3", "ESCP", {"A", 400, 400, 108, 1, 1, 1, 1, 1, 40, 1822}, "AB",
       "CourierESCP=5\n", E + "MA" + E + B({'\\', 0, 0}) + F + B({'!', 2}), ""},
      {"EscpEliteGapOf1", "ESCP", {"A", 400, 400, 108, 1, 1, 1, 1, 1, 40, 1644}, "AB",
       "CourierESCP=5\n", E + "MA" + E + B({'\\', 0xFE, 0xFF}) + F + B({'!', 2}), ""},
      // The gap's half dot carries at the second character (ESC \ 10 - 3), but not for OCR-B.
      {"EscpEliteCarry", "ESCP", {"A", 400, 400, 108, 1, 1, 1, 1, 1}, "ABC", "CourierESCP=5\n",
       "B" + E + B({'\\', 7, 0}), ""},
      {"EscpOcrbNoCarry", "ESCP", {"A", 400, 400, 108, 1, 1, 1, 1, 1}, "ABC",
       "CourierESCP=5\nOcrbESCP=1\n", "B" + E + B({'\\', 6, 0}), ""},
      // Pitch 10: the typeface alone, no elite and the whole gap.
      {"EscpPitch10Typeface",
       "ESCP",
       {"A", 400, 400, 108, 1, 1, 1, 1, 1},
       "AB",
       "CourierESCP=5\nPitchESCP=10\n",
       F + "." + E + B({'k', 5}) + "A" + E + B({'\\', 9, 0}) + F + B({'!', 2}) + F + "K" + F +
           "." + E + B({'k', 5}) + "B",
       E + "M"},
      {"EscpHalfSize",
       "ESCP",
       {"A", 400, 400, 108, 1, 2, 1, 2},
       "A",
       "",
       F + B({'S', 0, 1}) + F + B({'T', 0, 1}) + F + B({'!', 0x12}) + F + "K\x23\x41",
       ""},
      {"Pr201DoubleHeight",
       "PR201",
       {"A", 400, 400, 108, 2, 1, 1, 1},
       "A",
       "",
       E + "A" + E + "e21" + E + "K" + E + "K" + E + "h0",
       ""},
      // In kanji mode a single-byte character is 0x00 and its byte; the head then moves to
      // the start plus the half-width advance (160 + 12 dots).
      {"Pr201LetterA",
       "PR201",
       {"A"},
       "A",
       "",
       E + "K" + E + "h0" + B({0}) + "A" + E + "F0172",
       ""},
      {"Pr201Kanji", "PR201", {"A"}, "\x8a\xbf", "", E + "K" + E + "h0" + "\x34\x41", ""},
      // Half size: the field's magnification text, then the single-byte one once, the
      // character by its JIS code.
      {"Pr201HalfSize", "PR201", {"A", 400, 400, 108, 1, 2, 1, 2}, "AB", "",
       E + "K" + E + "K" + E + "h0" + F + "m1/1,1/2,H." + F + "m1/2,1/2,H." + E + "K" + E + "h0" +
           "\x23\x41",
       F + "m1/2,1/2,H." + E + "K" + E + "h0\x23\x42"},
      // Spread: the layout's halved spacing twice after a single-byte character (900 - 26).
      {"EscpSpread", "ESCP", {"A", 400, 400, 108, 1, 1, 1, 1, 0, 40, 2400, 0, 0, 4}, "AB", "",
       "A" + E + B({'\\', 0x6A, 3}), ""},
      // The same on the PC-PR201, to the absolute column 160 + 12 + 776.
      {"Pr201Spread", "PR201", {"A", 400, 400, 108, 1, 1, 1, 1, 0, 40, 2400, 0, 0, 4}, "AB", "",
       B({0}) + "A" + E + "F0948", ""},
      {"EscpDoubleWidthKanji", "ESCP", {"A", 400, 400, 108, 1, 1, 2, 1}, "\x8a\xbf", "",
       F + B({'!', 4}) + F + "K" + "\x34\x41", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Printed run = Print(row.kind, {row.field}, {row.data}, row.ini);
    EXPECT_NE(run.bytes.find(row.want), std::string::npos) << ::testing::PrintToString(run.bytes);
    if (!row.absent.empty()) EXPECT_EQ(run.bytes.find(row.absent), std::string::npos);
  }
}

// Decoded cells stand at the form's place in the printer's dots and carry the data's codes;
// a 600-byte double-byte text prints whole characters only, at most 512 bytes of it (the
// engine's field slot holds less: what it keeps prints).
TEST_F(DotText, CellsAtTheirPlace) {
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "\x8a\xbf";
  struct Row {
    const char* kind;
    int dpi_x;
    std::string data;
    size_t cells;  // 0: the long text
  } rows[] = {
      {"ESCP", 180, "\x8a\xbf\x8e\x9a\x82\xa0", 3},
      {"PR201", 160, "\x8a\xbf\x8e\x9a\x82\xa0", 3},
      {"ESCP", 180, long_text, 0},
      {"PR201", 160, long_text, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + " " + std::to_string(row.data.size()));
    FieldSpec f{"A"};
    f.keta = 600;
    f.end = 400 + 300 * 40;
    const Printed run = Print(row.kind, {f}, {row.data});
    ASSERT_EQ(run.decoded.pages.size(), 1u);
    const std::vector<pdl::Cell>& cells = run.decoded.pages[0].cells;
    if (row.cells)
      ASSERT_EQ(cells.size(), row.cells);
    else
      ASSERT_TRUE(!cells.empty() && cells.size() <= 256) << cells.size();
    const std::vector<std::string> jis = dottest::JisCells(row.data);
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].code, jis[i]) << i;
    // One inch across, one inch down.
    EXPECT_NEAR(cells[0].x, row.dpi_x, 1);
    EXPECT_NEAR(cells[0].y, row.dpi_x, 1);
    for (size_t i = 1; i < cells.size(); ++i) EXPECT_GT(cells[i].x, cells[i - 1].x);
  }
}

// TextPrint 0 leaves the form's own texts out, never a data field named TEXT.
TEST_F(DotText, TextPrintSwitch) {
  const std::string text_line =
      "Text 0 1 1 1 1 2400 0 400 800 108 0 0 0 0 0 0 0 0 0 0 \"Z\" \"1\" 0 0 0 0\r\n";
  for (const char* kind : {"ESCP", "PR201"}) {
    for (int print : {0, 1}) {
      SCOPED_TRACE(std::string(kind) + " TextPrint=" + std::to_string(print));
      const Printed run = Print(kind, {FieldSpec{"TEXT"}}, {"Q"},
                                "TextPrint=" + std::to_string(print) + "\n", text_line);
      ASSERT_EQ(run.decoded.pages.size(), 1u);
      std::string codes;
      for (const pdl::Cell& c : run.decoded.pages[0].cells)
        codes += c.code.substr(c.code.size() - 1);
      EXPECT_EQ(codes, print ? "QZ" : "Q");
    }
  }
}

// A form of two page parts prints its first part only: a field kept off it by its mask ("01")
// stays off the sheet, beside the fields of both parts ("11") and of the first ("10").
TEST_F(DotText, TwoPartFormPrintsTheFirstPartsFields) {
  page_parts_ = 2;
  FieldSpec both{"BOTH"}, first{"FIRST"}, second{"SECOND"};
  both.mask = "11", first.mask = "10", second.mask = "01";
  first.y = 800, second.y = 1200;
  for (const char* kind : {"ESCP", "PR201"}) {
    SCOPED_TRACE(kind);
    const Printed run = Print(kind, {both, first, second}, {"B", "F", "S"});
    ASSERT_EQ(run.decoded.pages.size(), 1u);
    std::string codes;
    for (const pdl::Cell& c : run.decoded.pages[0].cells)
      codes += c.code.substr(c.code.size() - 1);
    EXPECT_EQ(codes, "BF");
  }
}

// The same by the other roads into the page: the form set in sequence mode ('S', 0) or field
// mode ('R'), without calculation (4), more parts than the mask names, masks shorter or longer
// than the part count, and the form's own text and a rule masked "01" beside a rule of both
// parts (the printer's band draws the rules of one row together).
TEST_F(DotText, MaskedOffFirstPartStaysOffByEveryRoad) {
  const std::string parts =
      "Text 0 1 1 1 1 2400 0 400 1600 108 0 0 0 0 0 0 0 0 0 0 \"Z\" \"01\" 0 0 0 0\r\n"
      "Line 0 1 0 400 2000 800 2000 0 \"11\" 0 0\r\n"
      "Line 0 1 0 2800 2000 3200 2000 0 \"01\" 0 0\r\n"
      "Line 0 1 0 3000 2200 3000 3000 0 \"01\" 0 0\r\n"
      "Line 0 1 0 600 2200 600 2600 0 \"11\" 0 0\r\n";
  struct Row {
    const char* name;
    int mode, parts;
    const char* mask;
  } rows[] = {
      {"sequence mode", 'S', 2, "01"},    {"field mode", 'R', 2, "01"},
      {"mode 0", 0, 2, "01"},             {"no calculation", 4, 2, "01"},
      {"three parts", 1, 3, "011"},       {"short mask", 1, 3, "0"},
      {"long mask", 1, 2, "0111111111111111111111111111111111111"},
  };
  for (const char* kind : {"ESCP", "PR201"}) {
    const int dpi = std::string(kind) == "ESCP" ? 180 : 160;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind) + " " + row.name);
      page_parts_ = row.parts, form_mode_ = row.mode;
      FieldSpec both{"BOTH"}, second{"SECOND"};
      second.mask = row.mask, second.y = 1200;
      const Printed run = Print(kind, {both, second}, {"B", "S"}, "LinePrint=1\n", parts);
      ASSERT_EQ(run.decoded.pages.size(), 1u);
      const pdl::Page& p = run.decoded.pages[0];
      std::string codes;
      for (const pdl::Cell& c : p.cells) codes += c.code.substr(c.code.size() - 1);
      EXPECT_EQ(codes, "B");
      int masked = 0, shown = 0;
      for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) (x < 2600 * dpi / 400 ? shown : masked) += p.Get(x, y);
      EXPECT_EQ(masked, 0);
      EXPECT_NEAR(shown, 800 * dpi / 400, 6);
    }
  }
}

}  // namespace
}  // namespace dottext

namespace dottext {
namespace {

// A text one print line below a double-height one stands on the line the double height
// reached into: no paper moves, and the head goes back to the line's start (CR) before the
// position, as on every move from then on that lies above the unit's top.
TEST_F(DotText, EscpLineBelowDoubleHeightReturnsTheHead) {
  FieldSpec tall{"T", 400, 400, 108, 2, 1, 1, 1}, below{"B", 400, 454};
  const Printed run = Print("ESCP", {tall, below}, {"A", "B"});
  const size_t b = run.bytes.find("\x23\x42");
  ASSERT_NE(b, std::string::npos);
  const size_t a = run.bytes.rfind("\x23\x41", b);
  ASSERT_NE(a, std::string::npos);
  const std::string between = run.bytes.substr(a + 2, b - a - 2);
  EXPECT_EQ(between.find("\r\n"), std::string::npos) << ::testing::PrintToString(between);
  EXPECT_NE(between.find("\r" + E + "$"), std::string::npos) << ::testing::PrintToString(between);
}

}  // namespace
}  // namespace dottext

namespace dottext {
namespace {

// The letters of a page's cells, the rows top first (a full-width letter or '/' by its JIS
// code, a single-byte one by its byte).
std::string Letters(const pdl::Page& page) {
  std::vector<pdl::Cell> cells = page.cells;
  std::stable_sort(cells.begin(), cells.end(),
                   [](const pdl::Cell& a, const pdl::Cell& b) { return a.y < b.y; });
  std::string s;
  for (const pdl::Cell& c : cells) {
    const std::string& k = c.code;
    s += k == "\x21\x3f" ? '/' : k.back();
  }
  return s;
}

// The reserved field DEVICENAME prints the printer's name whatever its data; a data field whose
// name begins with '*' is logged on the first page as reserved for the form's own objects, and
// prints as any field.
TEST_F(DotText, DeviceNameAndStarredFieldName) {
  for (const std::string kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    const std::string log = home.Path(kind + ".log");
    before_ = {"/{DBGM 1}/"};
    const Printed run =
        Print(kind.c_str(), {FieldSpec{"DEVICENAME", 400, 400}, FieldSpec{"*STAR", 400, 800}},
              {"X", "Q"}, "[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n");
    ASSERT_EQ(run.decoded.pages.size(), 1u);
    EXPECT_EQ(Letters(run.decoded.pages[0]),
              (kind == "PR201" ? "PR201" : "ESC/P") + std::string("Q"));
    const std::string text = paxtest::ReadAll(log);
    const std::string reserved =
        "\x81I\x81I\x81I\x81I\x83t\x83"
        "C\x81[\x83\x8B\x83h\x96\xBC\x82\xCC\x91\xE6\x88\xEA\x95\xB6\x8E\x9A\x82\xAA\x81m\x81\x96"
        "\x81n\x82\xC5\x82\xA0\x82\xE9 *STAR";
    EXPECT_NE(text.find(reserved), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace dottext

namespace dottext {
namespace {

// A field that starts where an earlier field of the same line started stands at its own place:
// the head has moved on past the earlier text, so the position is sent again though its
// 1/60-inch column is the one sent last.
TEST_F(DotText, EscpSecondFieldAtAnEarlierColumnIsPlacedAgain) {
  const Printed run =
      Print("ESCP", {FieldSpec{"FIRST", 400, 400}, FieldSpec{"SECOND", 401, 400}}, {"AB", "C"});
  ASSERT_EQ(run.decoded.pages.size(), 1u);
  const std::vector<pdl::Cell>& cells = run.decoded.pages[0].cells;
  ASSERT_EQ(cells.size(), 3u);
  for (const pdl::Cell& c : cells)
    if (c.code.back() == 'C') EXPECT_NEAR(c.x, 180, 1);
  // The same after a rule of the line that starts at the text's column.
  const Printed ruled = Print("ESCP", {FieldSpec{"ON", 400, 400}}, {"D"}, "LinePrint=1\n",
                              "Line 0 1 0 400 400 1200 400 0 \"1\" 0 0\r\n");
  ASSERT_EQ(ruled.decoded.pages.size(), 1u);
  ASSERT_EQ(ruled.decoded.pages[0].cells.size(), 1u);
  EXPECT_NEAR(ruled.decoded.pages[0].cells[0].x, 180, 1);
}

}  // namespace
}  // namespace dottext

namespace dottext {
namespace {

// Every copy of a page carries the form's own texts as well as the data.
TEST_F(DotText, FormTextsOnEveryCopy) {
  const std::string text_line =
      "Text 0 1 1 1 1 2400 0 400 800 108 0 0 0 0 0 0 0 0 0 0 \"Z\" \"1\" 0 0 0 0\r\n";
  for (const char* kind : {"ESCP", "PR201"}) {
    SCOPED_TRACE(kind);
    before_ = {"/{COPY 2}/"};
    const Printed run = Print(kind, {FieldSpec{"TEXT"}}, {"Q"}, "TextPrint=1\n", text_line);
    ASSERT_EQ(run.decoded.pages.size(), 2u);
    for (const pdl::Page& page : run.decoded.pages) EXPECT_EQ(Letters(page), "QZ");
  }
}

}  // namespace
}  // namespace dottext

namespace dottext {
namespace {

// On one line a double-height text prints after the plain ones (the sort puts the taller
// last), left of them: each cell still stands at its own field's column.
TEST_F(DotText, DoubleHeightLeftOfAPlainTextOnItsLine) {
  FieldSpec tall{"T", 400, 400, 108, 2, 1, 1, 1}, plain{"P", 1200, 400};
  for (const char* kind : {"ESCP", "PR201"}) {
    SCOPED_TRACE(kind);
    const Printed run = Print(kind, {tall, plain}, {"B", "A"});
    ASSERT_EQ(run.decoded.pages.size(), 1u);
    const int dpi = std::string(kind) == "PR201" ? 160 : 180;
    const std::vector<pdl::Cell>& cells = run.decoded.pages[0].cells;
    ASSERT_EQ(cells.size(), 2u);
    for (const pdl::Cell& c : cells) {
      SCOPED_TRACE(c.code.back());
      EXPECT_NEAR(c.x, (c.code.back() == 'B' ? 400 : 1200) * dpi / 400, 1);
    }
    // Both stand on the line the form puts them on: their tops at the fields' y.
    for (const pdl::Cell& c : cells) EXPECT_NEAR(c.y, 400 * dpi / 400, 2) << c.code.back();
  }
}

}  // namespace
}  // namespace dottext

namespace dottext {
namespace {

// With BitmapPrint 0 a picture field is passed over with its log line and name, one a band;
// the text field prints, its entrances logged.
TEST_F(DotText, SwitchedOffPictureIsLogged) {
  FieldSpec picture{"PIC", 400, 800};
  picture.data_style = 3;
  for (const std::string kind : {"ESCP", "PR201"}) {
    SCOPED_TRACE(kind);
    const std::string log = home.Path(kind + ".log");
    before_ = {"/{DBGM 1}/"};
    const Printed run =
        Print(kind.c_str(), {FieldSpec{"F"}, picture}, {"Q", "NONE.BMP"},
              "[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n");
    ASSERT_EQ(run.decoded.pages.size(), 1u);
    EXPECT_EQ(run.decoded.pages[0].cells.size(), 1u);
    const std::string text = paxtest::ReadAll(log);
    for (const char* line : {"Skip Bitmap FieldType 3  PIC", "Entrance of D_FieldSubXXXX",
                             "Entrance of Poutput_Text FldIdx=0, Key="})
      EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace dottext

namespace dottext {
namespace {

// The form's own texts print once on every page of a job, also on the pages after a test
// print (the test page drops the pseudo-fields it added: the next page adds them again).
TEST_F(DotText, FormTextsOncePerPage) {
  const std::string form = "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n"
                           "Text 0 1 1 1 1 2400 0 400 800 108 0 0 0 0 0 0 0 0 0 0 \"Z\" \"1\" 0 0 0 0\r\n" +
                           FieldLine(1, FieldSpec{"TEXT"});
  home.WriteFile("PAGES.FRM", form);
  for (const bool test_first : {false, true})
    for (const char* kind : {"ESCP", "PR201"}) {
      SCOPED_TRACE(std::string(kind) + (test_first ? " after a test print" : ""));
      printjob::JobSpec spec;
      spec.home = home.Path("job");
      spec.kind = kind;
      spec.output = home.Path(std::string(kind) + "-pages.prn");
      spec.moreIni = "[DotPrinter]\nTextPrint=1\n";
      for (int p = 0; p < 3; ++p) {
        printjob::Page page;
        page.form = p == 0 ? home.Path("PAGES.FRM") : "";
        if (p == 0 && test_first) page.before = {"/{TEST}/"};
        page.values = {{"TEXT", 0, "Q"}};
        spec.pages.push_back(page);
      }
      const printjob::JobResult r = printjob::RunJob(spec);
      for (int v : r.endPage) EXPECT_EQ(v, 0);
      const std::string bytes = paxtest::ReadAll(spec.output);
      const pdl::Decoded d =
          std::string(kind) == "PR201" ? pdl::DecodePr201(bytes) : pdl::DecodeEscp(bytes);
      ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
      ASSERT_GE(d.pages.size(), 3u);
      // Every data page, the first after the test page too.
      ASSERT_EQ(d.pages.size(), test_first ? 4u : 3u);
      for (size_t p = d.pages.size() - 3; p < d.pages.size(); ++p)
        EXPECT_EQ(Letters(d.pages[p]), "QZ") << "page " << p + 1;
    }
}

}  // namespace
}  // namespace dottext

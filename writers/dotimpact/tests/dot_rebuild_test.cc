// The serial dot printers' print items of a page: forms read by the engine, the page rebuilt
// by the printers' own rebuild, and every item the field pass hands on recorded: band pieces
// of pictures, vertical rules and boxes, one piece per character of a vertical text (a dot
// more where the gap fraction passes a whole one), repeats, the forced point size, the
// PC-PR201 x correction.
#include "dotimpact/dot_rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "dotimpact/dot_text.h"
#include "engine/engine.h"
#include "layer_fixture.h"

namespace dotrebuild {
namespace {

using dotimpact::DotPrinterKind;
using dottest::FieldLine;

std::vector<dotimpact::PrintItem>& Seen() {
  static std::vector<dotimpact::PrintItem> seen;
  return seen;
}
void Record(int, int, int, int item) { Seen().push_back(dotimpact::Layer().items[item]); }

class DotRebuild : public dottest::LayerTest {
 protected:
  void Page(DotPrinterKind kind, const std::vector<std::string>& lines,
            const std::vector<std::pair<std::string, std::string>>& data, int point = 108,
            bool prints = true) {
    dotimpact::Printer() = dotimpact::DotPrinterState{};
    dotimpact::UsePrinter(kind);
    dotimpact::Printer().point = point;
    hooks_ = dotimpact::DotTextHooks();
    hooks_.D_FieldSubXXXX = Record;
    hooks_.FieldPassBegin = nullptr;
    hooks_.FieldAttrReset = nullptr;
    dotimpact::SetDotWriter(&hooks_);
    dotimpact::Layer().line_print = 1;
    Seen().clear();
    SetForm(lines);
    // "NAME:k" names occurrence k.
    for (const auto& [name, text] : data) {
      const size_t colon = name.find(':');
      if (name.rfind("/{", 0) == 0) {  // a command (ATTR, ATTN) after the data
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        engine::CommandExe(static_cast<int>(name.size()), buf.data());
      } else if (colon == std::string::npos)
        Put(name, text);
      else
        Put(name.substr(0, colon), text, std::stoi(name.substr(colon + 1)));
    }
    ASSERT_EQ(Label(), prints);
    EndPage();
  }
  void TearDown() override {
    dotimpact::Printer() = dotimpact::DotPrinterState{};
    dottest::LayerTest::TearDown();
  }
  // The items of names starting with `prefix`, in print order.
  static std::vector<dotimpact::PrintItem> Named(const std::string& prefix) {
    std::vector<dotimpact::PrintItem> out;
    for (const auto& it : Seen())
      if (std::string(it.name).rfind(prefix, 0) == 0) out.push_back(it);
    return out;
  }
};

std::string Vertical(int number, const std::string& name, int x, int y, int y_end,
                     std::map<int, std::string> more = {}) {
  more[9] = std::to_string(y_end);
  more[10] = "1";
  return FieldLine(number, name, x, y, more);
}

// Pictures 48 and 49 dots high (2 and 3 bands on ESC/P), a picture cut 18 dots apart on the
// PC-PR201, vertical rules one piece a band.
TEST_F(DotRebuild, BandPieces) {
  struct Row {
    const char* name;
    DotPrinterKind kind;
    std::string line;
    std::vector<int> ys;  // the pieces' y, band index = position
  } rows[] = {
      // 107/400 inch = 48 dots at 180 dpi; 109/400 = 49.
      {"EscpPicture48",
       DotPrinterKind::kEscp,
       FieldLine(1, "P", 400, 400, {{13, "107"}, {31, "3"}}),
       {180, 204}},
      {"EscpPicture49",
       DotPrinterKind::kEscp,
       FieldLine(1, "P", 400, 400, {{13, "109"}, {31, "3"}}),
       {180, 204, 228}},
      // 120/400 inch = 48 pin rows at 160 dpi: 2 bands of 24 rows, 18 feed units apart; 122 = 49
      // rows: 3.
      {"Pr201Picture48",
       DotPrinterKind::kPr201,
       FieldLine(1, "P", 400, 400, {{13, "120"}, {31, "3"}}),
       {120, 138}},
      {"Pr201Picture49",
       DotPrinterKind::kPr201,
       FieldLine(1, "P", 400, 400, {{13, "122"}, {31, "3"}}),
       {120, 138, 156}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Page(r.kind, {r.line}, {{"P", "pic.bmp"}});
    const auto items = Named("P");
    ASSERT_EQ(items.size(), r.ys.size());
    for (size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k].y, r.ys[k]) << k;
      EXPECT_EQ(items[k].band, static_cast<int>(k));
      EXPECT_EQ(items[k].band_count, static_cast<int>(r.ys.size()));
      EXPECT_EQ(items[k].x, items[0].x);
    }
  }
  // A vertical rule of 1/400-inch width 2 (1 dot) from 1 inch down 130 dots: 6 pieces 24
  // apart on ESC/P.
  Page(DotPrinterKind::kEscp, {dottest::LineLine(400, 400, 400, 400 + 289, 2)}, {});
  const auto rule = Named("*Line");
  ASSERT_EQ(rule.size(), 6u);
  for (size_t k = 0; k < rule.size(); ++k) {
    EXPECT_EQ(rule[k].y, 180 + 24 * static_cast<int>(k));
    EXPECT_EQ(rule[k].band, static_cast<int>(k));
    EXPECT_EQ(rule[k].direction, 1);
  }
}

// A box 50 dots high on ESC/P: n = 5, eight pieces: the top edge, the sides band by band
// (L, R, ...), the bottom edge from the last left piece.
TEST_F(DotRebuild, BoxEdgesAndSides) {
  // 400..511 across and 400..511 down in 1/400 inch: 180..230 dots, 50 high.
  Page(DotPrinterKind::kEscp, {dottest::BoxLine(400, 400, 511, 511, 3)}, {});
  const auto box = Named("*Box");
  ASSERT_EQ(box.size(), 8u);
  const int w = 1;  // half of the 3-dot width
  struct Want {
    const char* suffix;
    int x, y, direction, band;
  } want[] = {
      {"", 180 - w, 180 - w - 1, 0, 0}, {"L", 180 - w, 180 - w, 1, 1},
      {"R", 230 - w, 180 - w, 1, 2},    {"L", 180 - w, 204 - w, 1, 3},
      {"R", 230 - w, 204 - w, 1, 4},    {"L", 180 - w, 228 - w, 1, 5},
      {"R", 230 - w, 228 - w, 1, 6},    {"", 180 - w, 230 - w, 0, 7},
  };
  std::vector<dotimpact::PrintItem> by_band = box;
  std::sort(by_band.begin(), by_band.end(),
            [](const auto& a, const auto& b) { return a.band < b.band; });
  for (size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const auto& it = by_band[k];
    const std::string name(it.name);
    EXPECT_EQ(name.substr(name.size() - std::string(want[k].suffix).size()), want[k].suffix);
    EXPECT_NE(name.back(), k == 7 ? 'L' : '\0');
    EXPECT_EQ(it.x, want[k].x);
    EXPECT_EQ(it.y, want[k].y);
    EXPECT_EQ(it.direction, want[k].direction);
    EXPECT_EQ(it.band_count, 8);
  }
  EXPECT_EQ(by_band[0].right, 230 + w);
  EXPECT_EQ(by_band[7].right, 230 + w);
}

// One piece per character of a vertical text, one pitch (height + gap) apart, the summed gap
// fraction adding a dot to the piece where it passes a whole one (that dot not carried on to
// the next); on the PC-PR201 its single-byte characters stand 3 dots right; repeats and the
// forced point size.
TEST_F(DotRebuild, VerticalTextRepeatsAndPoint) {
  struct Row {
    const char* name;
    std::string line, text;
    int point;
    std::vector<int> ys;  // the pieces' y, band index = position
  } rows[] = {
      // Size 105: 26-dot cells; 119 dots for 3 characters spread (Hensyu 4): gap 20.5 dots.
      {"ThreeSpread",
       Vertical(1, "V", 400, 400, 664, {{24, "4"}}),
       "\x8a\xbf\x8e\x9a\x82\xa0",
       105,
       {180, 180 + 46, 180 + 92 + 1}},
      // Y 800..1193 is 360..537 dots: 5 characters of 27 dots spread over 177, gap 10.5. The
      // fraction's dot goes to the second and the fourth piece and is not carried on: 471
      // and 509, not 472 and 510.
      {"FiveSpreadDotNotCarried",
       Vertical(1, "V", 400, 800, 1193, {{4, "10"}, {24, "4"}}),
       "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8",
       108,
       {360, 397, 435, 471, 509}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Page(DotPrinterKind::kEscp, {r.line}, {{"V", r.text}}, r.point);
    const auto v = Named("V");
    ASSERT_EQ(v.size(), r.ys.size());
    std::vector<int> ys;
    for (size_t k = 0; k < v.size(); ++k) {
      ys.push_back(v[k].y);
      EXPECT_EQ(v[k].band, static_cast<int>(k));
      EXPECT_EQ(v[k].x, 180);
      EXPECT_EQ(v[k].band_count, static_cast<int>(r.ys.size()));
    }
    EXPECT_EQ(ys, r.ys);
  }

  // PC-PR201, "A" then a kanji: the letter's piece 3 dots right of the kanji's.
  Page(DotPrinterKind::kPr201, {Vertical(1, "V", 400, 400, 1200)}, {{"V", "A\x8a\xbf"}}, 105);
  auto v = Named("V");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].x, 160 + 3);
  EXPECT_EQ(v[1].x, 160);
  EXPECT_GE(v[1].y - v[0].y, 105 / 6) << "one character pitch down";

  // RpCnt 2 across, pitch 400: three occurrences an inch apart; [DotPrinter] Point 105 forces
  // the size, 100 leaves it.
  for (int point : {105, 100}) {
    Page(DotPrinterKind::kEscp,
         {FieldLine(1, "R", 400, 400, {{13, "120"}, {33, "2"}, {34, "0"}, {35, "400"}})},
         {{"R", "A"}, {"R:1", "B"}, {"R:2", "C"}}, point);
    const auto r = Named("R");
    ASSERT_EQ(r.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r[static_cast<size_t>(k)].x, 180 + 180 * k);
    EXPECT_EQ(r[0].size, point == 105 ? 105 : 120);
  }
  // The forced size comes before the occurrences' own entries: an occurrence of a repeated
  // field whose data carries a size keeps it, the others take the forced one.
  Page(DotPrinterKind::kEscp,
       {FieldLine(1, "R", 400, 400, {{13, "120"}, {33, "2"}, {34, "0"}, {35, "400"}})},
       {{"R", "A"}, {"R:1", "B"}, {"R:2", "C"}, {"/{ATTN R,2,Size=12}/", ""}}, 105);
  const auto sized = Named("R");
  ASSERT_EQ(sized.size(), 3u);
  EXPECT_EQ(sized[0].size, 105);
  EXPECT_EQ(sized[1].size, 120);
  EXPECT_EQ(sized[2].size, 105);
}

// The pieces need more items than the fields: when the tables cannot grow, the page fails
// with -10 and nothing of it is printed.
int g_allocs = 0;
void* FailAfterThree(size_t bytes) { return ++g_allocs > 3 ? nullptr : engine::GMemAlloc(bytes); }

TEST_F(DotRebuild, GrowthFailurePrintsNothing) {
  g_allocs = 0;
  dotimpact::detail::g_item_alloc = FailAfterThree;
  Page(DotPrinterKind::kEscp, {Vertical(1, "V", 400, 400, 1600)}, {{"V", "\x8a\xbf\x8a\xbf"}}, 108,
       false);
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(engine::EngineStatus(), -10);
  EXPECT_GT(g_allocs, 3) << "the pieces asked for room";
}

}  // namespace
}  // namespace dotrebuild

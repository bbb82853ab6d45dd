// The dot printers' graphics byte for byte and read back by the printers' decoders: the bar
// element widths, picture bands, rules and boxes as downloaded cells or bit images (dashes,
// box sides, fills, the band clipped, a band that cannot be had), and barcode bands redrawn
// from module patterns read back by zbarimg.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bar_reading.h"
#include "barlib/barlib.h"
#include "dotimpact/dot_columns.h"
#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pdl/page.h"
#include "testing/byte_capture.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace dotgraphics {
namespace {

using dotimpact::DotPrinterKind;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class DotGraphics : public paxtest::HomeTest {
 protected:
  void Use(DotPrinterKind kind, const std::string& ini = "") {
    home.WriteIni("QZREPORT.INI", "[DotPrinter]\n" + ini);
    dotimpact::Printer() = dotimpact::DotPrinterState{};
    dotimpact::UsePrinter(kind);
    build_ = kind == DotPrinterKind::kEscp ? dotimpact::EscpBuild() : dotimpact::Pr201Build();
    build_.route_print_buffer = paxtest::CaptureBytes;
    descriptor_.build = &build_;
    engine::RegisterBackend(&descriptor_);
    // The engine's own print buffer outlives the test: kept and put back, not dropped.
    if (!swapped_) engine_print_buff_ = engine::State().PrintBuff, swapped_ = true;
    engine::State().PrintBuff = line_;
    engine::ResetEngineStatus();
    paxtest::CapturedBytes().clear();
    dotimpact::RulePageReset();
    dotimpact::Bands() = dotimpact::BandState{};
    fields_.clear();
    items_.clear();
  }
  void TearDown() override {
    engine::Tables().field = {};
    dotimpact::Layer().items = nullptr;
    dotimpact::Layer().item_count = 0;
    if (swapped_) engine::State().PrintBuff = engine_print_buff_;
    engine::RegisterBackend(nullptr);
    dotimpact::Printer() = dotimpact::DotPrinterState{};
    dotimpact::detail::g_band_alloc = malloc;
  }
  std::string Take() {
    engine::FlushEscBuff();
    std::string b = paxtest::CapturedBytes();
    paxtest::CapturedBytes().clear();
    return b;
  }
  // A field record and its print item; the tables point at the vectors (kept sized first).
  int AddField(const engine::FieldRecord& f) {
    fields_.push_back(f);
    Publish();
    return static_cast<int>(fields_.size()) - 1;
  }
  int AddItem(dotimpact::PrintItem it) {
    items_.push_back(it);
    Publish();
    return static_cast<int>(items_.size()) - 1;
  }
  void Publish() {
    engine::Tables().field.rec = fields_.data();
    engine::Tables().field.count = engine::Tables().field.cap = static_cast<int>(fields_.size());
    dotimpact::Layer().items = items_.data();
    dotimpact::Layer().item_count = static_cast<int>(items_.size());
  }
  // A rule or box: field kind 4/5, line kind, width, border, fill, grey, its x end and y end.
  int Rule(int style, int kind, int width, int x_end, int y_end, int border = 1, int fill = 0,
           int grey = 0) {
    engine::FieldRecord f{};
    f.DataStyle = style, f.ZenFont = kind, f.Bold = width, f.Italic = border, f.Shadow = fill;
    f.OutLine = grey, f.EndPos = x_end, f.Size = y_end;
    f.Printable = 1;
    return AddField(f);
  }
  static dotimpact::PrintItem Item(int field, int style, int x, int right, int y, int direction,
                                   int band = 0, const char* name = "*Line    0") {
    dotimpact::PrintItem it{};
    it.number = it.number2 = field + 1;
    snprintf(it.name, sizeof it.name, "%s", name);
    it.x = x, it.right = right, it.y = y, it.direction = direction, it.data_style = style;
    it.band = band;
    return it;
  }
  static pdl::Page Decode(DotPrinterKind kind, const std::string& bytes) {
    // The bytes are one page body: a form feed ends it as the page routine would.
    const std::string page = bytes + "\f";
    pdl::Decoded d = kind == DotPrinterKind::kEscp ? pdl::DecodeEscp(page) : pdl::DecodePr201(page);
    EXPECT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
    EXPECT_EQ(d.pages.size(), 1u);
    return d.pages.empty() ? pdl::Page(10, 10) : d.pages[0];
  }
  engine::EngineBuild build_;
  engine::BackendDescriptor descriptor_;
  char line_[engine::kPrintBuffSize] = {};
  char* engine_print_buff_ = nullptr;
  bool swapped_ = false;
  std::vector<engine::FieldRecord> fields_;
  std::vector<dotimpact::PrintItem> items_;
};

// --- Bar element widths ------------------------------------------------------------------

TEST_F(DotGraphics, BarWidthTable) {
  struct Row {
    const char* name;
    int kind, k, measure, adjust, density;
    int bar[4], space[4];
  } rows[] = {
      {"Code 39 adjust 0 k 14", 11, 14, 0, 0, 0, {8, 8, 16, 16}, {8, 8, 16, 16}},
      {"JAN-13 M 30", 13, 0, 30, 0, 0, {3, 6, 9, 12}, {3, 6, 9, 12}},
      {"JAN-13 M 27", 13, 0, 27, 0, 0, {2, 5, 8, 11}, {4, 7, 10, 13}},
      {"Code 128 M 20", 16, 0, 20, 0, 0, {1, 3, 5, 7}, {3, 5, 7, 9}},
      {"JAN-8 M 20", 14, 0, 20, 0, 0, {2, 5, 8, 11}, {3, 6, 9, 12}},
      {"JAN-8 M 34", 14, 0, 34, 0, 0, {5, 9, 14, 19}, {5, 9, 14, 19}},
      {"ITF adjust 1 k 20", 15, 20, 0, 1, 0, {13, 13, 26, 26}, {13, 13, 26, 26}},
      {"NW-7 adjust 1 k 1", 10, 1, 0, 1, 0, {3, 3, 6, 6}, {3, 3, 6, 6}},
      {"Code 39 adjust 1 k 1", 11, 1, 0, 1, 0, {1, 1, 3, 3}, {3, 3, 6, 6}},
      {"ITF adjust 1 k 2", 15, 2, 0, 1, 0, {3, 3, 6, 6}, {3, 3, 6, 6}},
      {"Code 39 adjust 0 k 16", 11, 16, 0, 0, 0, {9, 9, 18, 18}, {10, 10, 20, 20}},
      {"NW-7 adjust 1 density 1 k 3", 10, 3, 0, 1, 1, {4, 4, 8, 8}, {4, 4, 8, 8}},
      {"density without adjust", 10, 3, 0, 0, 1, {3, 3, 6, 6}, {3, 3, 6, 6}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dotimpact::LpBarState& s = dotimpact::LpBar();
    s = {};
    s.module_measure = r.measure;
    s.bar_runs[0] = 2, s.bar_runs[2] = 1, s.space_runs[0] = 3, s.space_runs[2] = 1;
    dotimpact::SetBarModuleWidth(r.kind, r.k, r.k, nullptr, r.adjust, r.density);
    // Two-width kinds: only the narrow (class 1) and wide (class 3) elements are theirs.
    for (int i = 0; i < 4; ++i) {
      if (r.kind != 13 && r.kind != 14 && r.kind != 16 && (i == 1 || i == 3)) continue;
      EXPECT_EQ(s.bar[i], r.bar[i]) << "bar class " << i + 1;
      EXPECT_EQ(s.space[i], r.space[i]) << "space class " << i + 1;
    }
    EXPECT_EQ(s.total_bar, 2 * r.bar[0] + r.bar[2]);
    EXPECT_EQ(s.total_space, 3 * r.space[0] + r.space[2]);
    EXPECT_EQ(s.total, s.total_bar + s.total_space);
  }
}

TEST_F(DotGraphics, BarHeightFromTheField) {
  Use(DotPrinterKind::kEscp);
  engine::FieldRecord f{};
  f.X = 100, f.Y = 300, f.EndPos = 900;
  const int across = AddField(f);
  f.Direction = 1;
  const int down = AddField(f);
  dotimpact::LpBar().bar_height_value = 30;
  dotimpact::SetBarHeight(across);
  EXPECT_EQ(dotimpact::LpBar().bar_length, 800);
  EXPECT_EQ(dotimpact::LpBar().text_size, 21);
  dotimpact::SetBarHeight(down);
  EXPECT_EQ(dotimpact::LpBar().bar_length, 600);
}

// --- Picture bands --------------------------------------------------------------------------

// A picture of 100 x 30 in blocks of 7 rows: two bands, the second with 6 rows; each band is
// the printer's bit image of 100 columns (header and 300 bytes) and decodes to the picture.
TEST_F(DotGraphics, PictureBands) {
  const int w = 100, h = 30, row_bytes = 13, per_block = 7;
  auto ink = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 || y == 29; };
  std::vector<std::vector<uint8_t>> store;
  for (int y0 = 0; y0 < h; y0 += per_block) {
    std::vector<uint8_t> block;
    for (int y = y0; y < std::min(h, y0 + per_block); ++y) {
      std::vector<uint8_t> row(row_bytes, 0);
      for (int x = 0; x < w; ++x)
        if (ink(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      block.insert(block.end(), row.begin(), row.end());
    }
    store.push_back(block);
  }
  std::vector<uint8_t*> blocks;
  for (auto& b : store) blocks.push_back(b.data());
  const int last = static_cast<int>(store.back().size());
  for (DotPrinterKind kind : {DotPrinterKind::kPr201, DotPrinterKind::kEscp}) {
    SCOPED_TRACE(kind == DotPrinterKind::kEscp ? "ESC/P" : "PC-PR201");
    Use(kind);
    const std::string head = kind == DotPrinterKind::kEscp ? std::string("\x1b*\x27\x64\x00", 5)
                                                           : std::string("\x1bJ0100");
    for (int band = 0; band < 3; ++band) {
      const int unit = AddItem(Item(0, 3, 0, w, band * 24, 0, band));
      const int sizes[4] = {per_block * row_bytes, row_bytes, per_block, last};
      dotimpact::PutBitmapImage(unit, 0, 0, 0, h, w, blocks.data(),
                                static_cast<int>(blocks.size()), sizes);
      const std::string bytes = Take();
      if (band == 2) {
        EXPECT_EQ(bytes, "") << "past the picture";
        continue;
      }
      ASSERT_EQ(bytes.substr(0, head.size()), head);
      ASSERT_EQ(bytes.size(), head.size() + 300);
      pdl::Page page = Decode(kind, bytes);
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(page.Get(x, y), band * 24 + y < h && ink(x, band * 24 + y))
              << "x " << x << " row " << band * 24 + y;
    }
    EXPECT_EQ(dotimpact::Layer().picture_height, h);
    EXPECT_EQ(dotimpact::Layer().picture_width, w);
  }
}

// Blocks that hold fewer rows than the rows per block say: the rows not held whole print blank,
// nothing is read past a block (ASan), and the image keeps its column count.
TEST_F(DotGraphics, PictureBlocksShorterThanTheirSizes) {
  Use(DotPrinterKind::kPr201);
  std::vector<uint8_t> a(2 * 4, 0xFF), b(3, 0xFF);
  uint8_t* blocks[2] = {a.data(), b.data()};
  AddItem(Item(0, 3, 0, 32, 0, 0, 0));
  // 7 rows a block claimed; the blocks hold 8 and 3 bytes (2 rows and part of one).
  const int sizes[4] = {8, 4, 7, 3};
  dotimpact::PutBitmapImage(0, 0, 0, 0, 14, 32, blocks, 2, sizes);
  const std::string bytes = Take();
  EXPECT_EQ(bytes.size(), 6u + 32 * 3);
  pdl::Page page = Decode(DotPrinterKind::kPr201, bytes);
  EXPECT_EQ(page.Count(), 2 * 32) << "the two rows held";
}

// --- 24-pin columns ---------------------------------------------------------------------------

// Rows of dots into column bytes, eight rows by eight dots at a time: a width that ends inside a
// byte (the dots past it set in the rows, never packed), missing rows, fewer than 8 and more than
// 24 rows, both bit orders, ORed over what the columns hold. Each column byte is what the dots
// above it give, dot by dot.
TEST(PackDotColumns, EveryDotAtItsPinBit) {
  struct Case {
    int width, rows;
    std::vector<int> missing;
  } cases[] = {{13, 24, {}}, {8, 5, {}}, {61, 30, {2, 9}}, {1, 24, {0}}, {40, 0, {}}};
  for (const Case& c : cases) {
    for (bool top_high : {true, false}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.rows) +
                   (top_high ? " ESC/P" : " PC-PR201"));
      const int row_bytes = (c.width + 7) / 8 + 1;
      std::vector<std::vector<uint8_t>> data(32, std::vector<uint8_t>(row_bytes));
      std::vector<const uint8_t*> rows(32);
      unsigned seed = 7;
      for (int r = 0; r < 32; ++r) {
        for (uint8_t& b : data[r]) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        rows[r] = data[r].data();
      }
      for (int r : c.missing) rows[r] = nullptr;
      std::vector<uint8_t> cols(static_cast<size_t>(c.width) * 3, 0), want(cols.size());
      cols[0] = want[0] = 0x10;  // ORed over
      bool any = false;
      for (int r = 0; r < std::min(c.rows, 24); ++r)
        for (int x = 0; x < c.width; ++x)
          if (rows[r] && (rows[r][x / 8] >> (7 - x % 8)) & 1) {
            want[static_cast<size_t>(x) * 3 + r / 8] |=
                static_cast<uint8_t>(top_high ? 0x80 >> (r % 8) : 1 << (r % 8));
            any = true;
          }
      EXPECT_EQ(dotimpact::PackDotColumns(top_high, rows.data(), c.rows, c.width, cols.data()),
                any);
      EXPECT_EQ(cols, want);
    }
  }
}

// --- Rules and boxes -------------------------------------------------------------------------

// A solid rule of width 2 over 30 columns on the PC-PR201: one downloaded cell printed by its
// code, then 6 columns as a bit image.
TEST_F(DotGraphics, RuleOf30Columns) {
  Use(DotPrinterKind::kPr201);
  const int f = Rule(4, 0, 2, 129, 0);
  const int unit = AddItem(Item(f, 4, 100, 129, 0, 0));
  EXPECT_EQ(dotimpact::FieldLineLPCtrl(f, unit), 129);
  const std::string fsm("\x1cm1/1,1/1,H.", 12);
  const std::string col("\x03\x00\x00", 3);
  EXPECT_EQ(Take(), std::string("\x1b+\x77\x7e") + Repeat(col, 24) + "\x04" + fsm + "\x77\x7e" +
                        fsm + "\x1bJ0006" + Repeat(col, 6));
  EXPECT_EQ(items_[0].data_style, 99) << "marked done";
}

// 300 columns of a solid rule are 12 cells in chunks of 4: the four cells are downloaded once
// (the later chunks are the same cells) and printed by their codes; ESC/P with LineByGaiji 0
// prints the same dots as one bit image.
TEST_F(DotGraphics, LongRuleDownloadsItsCellsOnce) {
  for (DotPrinterKind kind : {DotPrinterKind::kPr201, DotPrinterKind::kEscp}) {
    for (int by_gaiji : {1, 0}) {
      if (kind == DotPrinterKind::kPr201 && by_gaiji == 0) continue;
      SCOPED_TRACE(std::string(kind == DotPrinterKind::kEscp ? "ESC/P" : "PC-PR201") +
                   (by_gaiji ? " cells" : " bit image"));
      Use(kind);
      dotimpact::Printer().line_by_gaiji = by_gaiji;
      const int f = Rule(4, 0, 2, 399, 0);
      AddItem(Item(f, 4, 100, 399, 0, 0));
      dotimpact::FieldLineLPCtrl(f, 0);
      const std::string bytes = Take();
      const std::string download = kind == DotPrinterKind::kEscp ? "\x1c\x32\x77" : "\x1b+\x77";
      size_t downloads = 0, at = 0;
      while ((at = bytes.find(download, at)) != std::string::npos) ++downloads, ++at;
      EXPECT_EQ(downloads, by_gaiji ? 4u : 0u);
      pdl::Page page = Decode(kind, bytes);
      EXPECT_EQ(page.Count(), 600);
      for (int x = 0; x < 300; ++x) EXPECT_TRUE(page.Get(x, 0) && page.Get(x, 1)) << x;
    }
  }
}

// The dash patterns along a horizontal rule, and down a vertical one across two bands (the
// pattern goes on where the band before it stopped).
TEST_F(DotGraphics, Dashes) {
  struct Row {
    int kind;
    std::vector<int> runs;  // dots, gaps, ... within 48
  } rows[] = {{1, {9, 3, 9, 3, 9, 3, 9, 3}}, {2, {4, 8, 4, 8, 4, 8, 4, 8}},
              {3, {7, 5, 7, 5, 7, 5, 7, 5}}, {4, {30, 6, 6, 6}},
              {5, {18, 6, 6, 6, 6, 6}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    std::vector<bool> want;
    for (size_t i = 0; i < r.runs.size(); ++i) want.insert(want.end(), r.runs[i], i % 2 == 0);
    ASSERT_EQ(want.size(), 48u);
    Use(DotPrinterKind::kEscp);
    const int f = Rule(4, r.kind, 1, 96 + 95, 0);
    AddItem(Item(f, 4, 96, 96 + 95, 0, 0));
    dotimpact::FieldLineLPCtrl(f, 0);
    pdl::Page across = Decode(DotPrinterKind::kEscp, Take());
    for (int i = 0; i < 96; ++i) EXPECT_EQ(across.Get(i, 0), want[i % 48]) << "column " << i;

    Use(DotPrinterKind::kEscp);
    const int v = Rule(4, r.kind, 1, 10, 100);
    for (int band = 0; band < 2; ++band) {
      items_.clear();
      AddItem(Item(v, 4, 10, 10, band * 24, 1, band));
      dotimpact::FieldLineLPCtrl(v, 0);
      pdl::Page down = Decode(DotPrinterKind::kEscp, Take());
      for (int row = 0; row < 24; ++row)
        EXPECT_EQ(down.Get(0, row), want[(band * 24 + row) % 48]) << "band " << band << " row " << row;
    }
  }
}

// A bordered box with fill pattern 8 on a middle band: both sides solid, the interior the
// 85/170 checker in every plane; the last band of the box has only its remaining rows.
TEST_F(DotGraphics, BoxSidesAndFill) {
  Use(DotPrinterKind::kEscp);
  const int box = Rule(5, 0, 2, 60, 24 + 10, 1, 8);
  AddItem(Item(box, 5, 10, 11, 24, 1, 1, "*Box    0L"));
  AddItem(Item(box, 5, 59, 60, 24, 1, 2, "*Box    0R"));
  dotimpact::FieldLineLPCtrl(box, 0);
  pdl::Page page = Decode(DotPrinterKind::kEscp, Take());
  for (int row = 0; row < 24; ++row) {
    for (int col = 10; col <= 60; ++col) {
      const bool side = col <= 11 || col >= 59;
      const int v = (col & 1) ? 85 : 170;
      const bool fill = (v & (0x80 >> (row % 8))) != 0;
      EXPECT_EQ(page.Get(col - 10, row), row < 10 && (side || fill)) << "col " << col << " row " << row;
    }
  }
  EXPECT_EQ(items_[0].data_style, 99);
  EXPECT_EQ(items_[1].data_style, 99);
}

// Two rules on one band print in one call, a rule on the next band is left for its own; a
// gap between runs is a head move.
TEST_F(DotGraphics, RulesOfOneBand) {
  Use(DotPrinterKind::kPr201);
  const int a = Rule(4, 0, 1, 40, 0), b = Rule(4, 0, 3, 140, 0), c = Rule(4, 0, 1, 40, 18);
  AddItem(Item(a, 4, 20, 40, 0, 0));
  AddItem(Item(b, 4, 100, 140, 0, 0));
  AddItem(Item(c, 4, 20, 40, 18, 0));
  EXPECT_EQ(dotimpact::FieldLineLPCtrl(a, 0), 140);
  EXPECT_EQ(items_[2].data_style, 4) << "the next band's rule";
  const std::string bytes = Take();
  dotimpact::Printer().unit_end_x = 140;
  EXPECT_EQ(dotimpact::FieldLineLPCtrl(b, 1), 140) << "printed with its band";
  EXPECT_EQ(Take(), "");
  EXPECT_NE(bytes.find("\x1b" "F0100"), std::string::npos);
  pdl::Decoded d = pdl::DecodePr201("\x1b" "F0020" + bytes + "\f");
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(d.pages[0].Count(), 21 + 41 * 3);
  EXPECT_TRUE(d.pages[0].Get(100, 2) && !d.pages[0].Get(100, 3) && d.pages[0].Get(40, 0));
}

// The PC-PR201 band bytes as the runs they print: "cN" N cell codes, "bN" a bit image of N
// columns, "F0123" a head move; cell downloads and the dot-mode switches left out.
std::string Runs(const std::string& b) {
  std::string out;
  size_t i = 0;
  auto token = [&](const std::string& t) { out += (out.empty() ? "" : " ") + t; };
  while (i < b.size()) {
    if (b.compare(i, 3, "\x1b+\x77") == 0) {
      i += 4 + 72 + 1;
    } else if (b.compare(i, 12, "\x1cm1/1,1/1,H.") == 0) {
      i += 12;
    } else if (b[i] == '\x77') {
      int n = 0;
      for (; i < b.size() && b[i] == '\x77'; i += 2) ++n;
      token("c" + std::to_string(n));
    } else if (b.compare(i, 2, "\x1bJ") == 0 && i + 6 <= b.size()) {
      const int n = std::stoi(b.substr(i + 2, 4));
      token("b" + std::to_string(n));
      i += 6 + 3 * static_cast<size_t>(n);
    } else if (b.compare(i, 2, "\x1b" "F") == 0 && i + 6 <= b.size()) {
      token(b.substr(i + 1, 5));
      i += 6;
    } else {
      token("?" + std::to_string(static_cast<unsigned char>(b[i])));
      ++i;
    }
  }
  return out;
}

// Where a band's runs end: where the kind of the rule marked last changes (horizontal,
// vertical, none), where a horizontal rule's width changes, where a fill stops, and at a gap;
// each run is its whole cells, then the rest as a bit image. The decoded page cannot tell
// these apart, only the bytes can.
TEST_F(DotGraphics, RunsEndWhereTheirMarksChange) {
  struct Piece {
    int style, width, x, right, direction, fill;  // right: the x end; fill: a box's pattern
  };
  struct Case {
    const char* name;
    std::vector<Piece> rules;  // drawn in this order, the first one leftmost
    const char* runs;
  } cases[] = {
      {"width changes", {{4, 1, 100, 150, 0, 0}, {4, 2, 151, 230, 0, 0}}, "c2 b3 c3 b8"},
      {"a vertical rule drawn over", {{4, 2, 100, 200, 0, 0}, {4, 2, 150, 150, 1, 0}},
       "c2 b2 b2 c2 b1"},
      {"a horizontal rule drawn over", {{4, 2, 100, 100, 1, 0}, {4, 2, 100, 200, 0, 0}}, "c4 b5"},
      {"a fill stops under a rule", {{4, 1, 100, 200, 0, 0}, {5, 1, 120, 150, 1, 8}},
       "c2 b3 c2 b2"},
      {"a gap of four", {{4, 1, 100, 130, 0, 0}, {4, 1, 135, 170, 0, 0}}, "c1 b7 F0135 c1 b12"},
      {"the band's last column", {{4, 3, 2900, 4000, 0, 0}}, "c3 b4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(DotPrinterKind::kPr201);
    for (const Piece& r : c.rules) {
      const bool box = r.style == 5;
      const int f = Rule(r.style, 0, r.width, r.right, 100, box ? 0 : 1, r.fill);
      AddItem(Item(f, r.style, r.x, r.right, 0, r.direction, 1, box ? "*Box    0L" : "*Line    0"));
    }
    dotimpact::FieldLineLPCtrl(0, 0);
    EXPECT_EQ(Runs(Take()), c.runs);
  }
}

// A rule past the band's columns is clipped (ASan sees no write past the band); a band whose
// work area cannot be had prints nothing, sets -10 and marks its rules done.
TEST_F(DotGraphics, BandClippedAndNoMemory) {
  Use(DotPrinterKind::kEscp);
  const int f = Rule(4, 0, 4, 3300, 0);
  AddItem(Item(f, 4, 2900, 3300, 0, 0));
  const int v = Rule(4, 0, 40, 3050, 100);
  AddItem(Item(v, 4, 2960, 3050, 0, 1));
  EXPECT_EQ(dotimpact::FieldLineLPCtrl(f, 0), dotimpact::kBandColumns - 1);
  pdl::Decoded d = pdl::DecodeEscp(Take() + "\f");
  ASSERT_TRUE(d.error.empty()) << d.error;

  Use(DotPrinterKind::kPr201);
  dotimpact::detail::g_band_alloc = [](size_t) -> void* { return nullptr; };
  const int g = Rule(4, 0, 1, 200, 0);
  AddItem(Item(g, 4, 100, 200, 0, 0));
  EXPECT_EQ(dotimpact::FieldLineLPCtrl(g, 0), -1);
  EXPECT_EQ(engine::EngineStatus(), -10);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(items_[0].data_style, 99);
}

// --- Barcode bands ---------------------------------------------------------------------------

// The module pattern of a barcode as the project's library draws it at one dot a module.
std::vector<uint8_t> Modules(int type, const char* data, int* count) {
  BarCodeInfo info{};
  std::vector<uint8_t> row(4096, 0);
  if (GetBarCode(type, data, row.data(), 8000, 10, &info, 1, 0, 0, nullptr, nullptr, 0) != kBarOk)
    return {};
  const int units = info.nDefWidth;
  std::fill(row.begin(), row.end(), 0);
  info = {};
  if (GetBarCode(type, data, row.data(), units, 10, &info, 1, 0, 0, nullptr, nullptr, 0) != kBarOk ||
      info.Narrow != 1)
    return {};
  *count = info.nOutWidth;
  return row;
}

// Every kind 10..18 redrawn by BarcodeBandOut at 160 and 180 dots per inch (a field of
// 2 inches, bars 40 dot rows), decoded by the printer's decoder and read back by zbarimg.
TEST_F(DotGraphics, BarcodeBandsReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  struct Row {
    int kind;
    const char* data;
    const char* read;  // what zbarimg reads
  } rows[] = {
      {10, "a0123456a", "A0123456A"}, {11, "CODE39", "CODE39"},  {12, "AB12", "AB12O"},
      {13, "4901234567894", "4901234567894"}, {14, "49123456", "49123456"},
      {15, "12345678", "12345678"},  {16, "Code128", "Code128"},
      {17, "01234567890", "012345678905"}, {18, "123456", "01234565"},
  };
  std::vector<std::string> files;
  std::vector<const Row*> which;
  for (DotPrinterKind kind : {DotPrinterKind::kPr201, DotPrinterKind::kEscp}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.kind);
      Use(kind);
      int modules = 0;
      const std::vector<uint8_t> pattern = Modules(r.kind - 10, r.data, &modules);
      ASSERT_GT(modules, 0) << r.data;
      engine::FieldRecord f{};
      f.DataStyle = 2, f.ZenFont = r.kind, f.X = 0, f.EndPos = 800, f.Size = 89;
      const int field = AddField(f);
      // 89 x 0.45 = 40 rows: a full band and one of 16.
      std::string bytes;
      for (int band = 0; band < 2; ++band) {
        items_.clear();
        dotimpact::PrintItem it = Item(field, 2, 0, 800, 0, 0, band);
        it.size = 89;
        AddItem(it);
        if (band) bytes += kind == DotPrinterKind::kEscp ? std::string("\x1bJ\x18") : std::string("\x1bT18\n");
        bytes += kind == DotPrinterKind::kEscp ? std::string("\r") : std::string("\r");
        ASSERT_TRUE(dotimpact::BarcodeBandOut(0, field, pattern.data(), modules, r.kind, false));
        bytes += Take();
      }
      const int target = kind == DotPrinterKind::kEscp ? 360 : 320;
      EXPECT_LE(dotimpact::LpBar().total, target + target / 3) << "near its field";
      EXPECT_EQ(dotimpact::Bands().printed_columns, 2 * dotimpact::LpBar().total);
      pdl::Page page = Decode(kind, bytes);
      // A quiet zone around the bars for the reader.
      pdl::Page framed(page.width() + 80, 120);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < page.width(); ++x)
          if (page.Get(x, y)) framed.Set(x + 40, y + 40);
      const std::string file = home.Path(std::string("bar") + std::to_string(files.size()) + ".pbm");
      FILE* out = fopen(file.c_str(), "wb");
      ASSERT_TRUE(out);
      const std::string pbm = framed.Pbm();
      fwrite(pbm.data(), 1, pbm.size(), out);
      fclose(out);
      files.push_back(file);
      which.push_back(&r);
    }
  }
  std::vector<int> kinds;
  for (const Row* r : which) kinds.push_back(r->kind);
  const std::vector<std::string> read = dotbars::ReadBarcodes(files, kinds);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(read[i], which[i]->read) << "kind " << which[i]->kind << " " << files[i];
}

// A turned barcode wider than 2,000 columns: every band prints its 24 pattern columns as rows,
// the same bars as the upright barcode, blank past the barcode's width.
TEST_F(DotGraphics, TurnedBarcodeOfManyColumns) {
  Use(DotPrinterKind::kEscp);
  int modules = 0;
  const std::vector<uint8_t> pattern = Modules(1, "ABCDEFGHIJ", &modules);
  ASSERT_GT(modules, 0);
  engine::FieldRecord f{};
  f.DataStyle = 2, f.ZenFont = 11, f.Direction = 1, f.Y = 0, f.EndPos = 13000, f.Size = 40;
  const int field = AddField(f);
  dotimpact::PrintItem upright = Item(field, 2, 0, 0, 0, 0, 0);
  upright.size = 60;
  AddItem(upright);
  ASSERT_TRUE(dotimpact::BarcodeBandOut(0, field, pattern.data(), modules, 11, false));
  const std::vector<uint8_t> columns = dotimpact::Bands().stored_pattern;
  const int total = dotimpact::LpBar().total;
  ASSERT_GT(total, 2500);
  Take();
  const int length = static_cast<int>(40 * 0.45);
  for (int band : {0, 1, total / 24, total / 24 + 1}) {
    SCOPED_TRACE(band);
    items_.clear();
    dotimpact::PrintItem it = Item(field, 2, 0, 0, 0, 1, band);
    it.size = 40;
    AddItem(it);
    ASSERT_TRUE(dotimpact::BarcodeBandOut(0, field, pattern.data(), modules, 11, false));
    pdl::Page page = Decode(DotPrinterKind::kEscp, Take());
    for (int row = 0; row < 24; ++row) {
      const size_t k = static_cast<size_t>(band) * 24 + row;
      const bool bar = k < columns.size() && columns[k] != 0;
      for (int x = 0; x < length; ++x) ASSERT_EQ(page.Get(x, row), bar) << "row " << row << " x " << x;
    }
  }
}

}  // namespace
}  // namespace dotgraphics

// The dot layer on forms read by the engine's reader: the print order, the pseudo-fields of
// every object kind, the field table put back after each page, blank slots, the unit
// conversions and the failures that leave a page unprinted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/field_output.h"
#include "layer_fixture.h"
#include "order_cases.h"

namespace dottest {
namespace {

using engine::Tables;

class DotLayer : public LayerTest {};

TEST_F(DotLayer, PrintOrder) {
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.name);
    SetForm(c.lines);
    for (const Datum& d : c.data) Put(d.field, d.text, d.repeat);
    Calls().clear();
    ASSERT_TRUE(Label());
    ASSERT_EQ(Calls().size(), c.order.size());
    for (size_t i = 0; i < c.order.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Calls()[i].name, c.order[i].name);
      EXPECT_EQ(Calls()[i].x, c.order[i].x);
      EXPECT_EQ(Calls()[i].y, c.order[i].y);
      EXPECT_EQ(Calls()[i].item, static_cast<int>(i));
    }
    engine::DeAllocEntry();
  }
}

// The widened box's right end moves with its corner (box of width 3 at x 10 to 100 dots).
TEST_F(DotLayer, WideBoxRightEnd) {
  SetForm({BoxLine(20, 40, 200, 100, 3), FieldLine(1, "F", 20, 400)});
  Put("F", "f");
  ASSERT_TRUE(Label());
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls()[0].right, 101);
}

// One pseudo-field per object, in kind order (fText, Text, fLine, Line, fBox, Box, Bitmap),
// with consecutive slots after the last slot of the form's fields, named from their kind's
// format, carrying their content into their slot. The switched-off Text makes none.
TEST_F(DotLayer, PseudoFieldsOfEveryKind) {
  const std::string long_text(150, 'L');  // more than the record's 99 bytes
  SetForm({FieldLine(1, "DATA", 100, 100, {{33, "1"}, {35, "40"}}), TextLine("form", 10, 20, true),
           TextLine(long_text, 10, 40), TextLine("off", 10, 60),
           FLineLine(300, 50, 100, 50, 2, 1), LineLine(10, 500, 10, 800, 3),
           BoxLine(0, 0, 100, 100, 2), Line("Bitmap", 6, {{1, "5"}, {2, "6"}, {3, "70"},
                                                           {4, "80"}, {5, Q("logo.bmp")},
                                                           {6, Q("1")}})});
  engine::EngineTables& t = Tables();
  t.text.rec[1].Printable = 0;  // "off"
  // The dot reader passes over fBox lines: the form's box of the overlay is put in by hand.
  ASSERT_LT(t.fbox.count, t.fbox.cap);
  engine::FBoxRecord& fb = t.fbox.rec[t.fbox.count++];
  fb = engine::FBoxRecord{};
  fb.LineWidth = 4, fb.X1 = 1, fb.Y1 = 2, fb.X2 = 3, fb.Y2 = 4, fb.Corners = 5, fb.CornerSize = 6;
  dotimpact::Layer().bitmap_print = 1;
  const int own = t.field.count, own_slots = t.slot_count;
  ASSERT_TRUE(engine::GrowForDotLayer(dotimpact::PseudoFieldCount()));
  ASSERT_TRUE(dotimpact::AddFormPartsToField());
  dotimpact::Layer().fields_with_parts = t.field.count;
  dotimpact::ChangeFormPartsToField();

  struct Row {
    const char* name;
    int style, x, y, far, size, bold;
    const char* slot;
  } rows[] = {
      {"*fText    0", 0, 10, 20, 810, 105, 0, "form"},
      {"*Text    0", 0, 10, 40, 810, 105, 0, nullptr},
      // Drawn from right to left: the ends are put in order; width 2/400 inch is 1 dot.
      {"*fLine    0", 4, 100, 50, 300, 50, 1, "*fLine    0"},
      {"*Line    0", 4, 10, 500, 10, 800, 3, "*Line    0"},
      // Box widths in dots: even ones are raised to the next odd one.
      {"*fBox    0", 5, 1, 2, 3, 4, 5, "*fBox    0"},
      {"*Box    0", 5, 0, 0, 100, 100, 3, "*Box    0"},
      {"*Bmp    0", 3, 5, 6, 75, 80, 0, "LOGO.BMP"},
  };
  ASSERT_EQ(t.field.count, own + static_cast<int>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    const int f = own + static_cast<int>(i);
    const engine::FieldRecord& rec = t.field.rec[f];
    EXPECT_STREQ(rec.Name, r.name);
    EXPECT_EQ(rec.DataStyle, r.style);
    EXPECT_EQ(rec.X, r.x);
    EXPECT_EQ(rec.Y, r.y);
    EXPECT_EQ(rec.EndPos, r.far);
    EXPECT_EQ(rec.Size, r.size);
    EXPECT_EQ(rec.Bold, r.bold);
    EXPECT_EQ(rec.RpCnt, 0);
    EXPECT_STREQ(rec.Calc, "");
    EXPECT_EQ(t.field_slot_start[f], own_slots + static_cast<int>(i));
    const std::string slot = engine::State().pFieldBuff[t.field_slot_start[f]]->str;
    EXPECT_EQ(slot, r.slot ? std::string(r.slot) : long_text);
  }
  // Texts: HanZen from the first byte, Keta the length in bytes.
  EXPECT_EQ(t.field.rec[own].HanZen, 0);
  EXPECT_EQ(t.field.rec[own].Keta, 4);
  EXPECT_EQ(t.field.rec[own + 1].Keta, 150);
  // The picture: its marker became its name, ZenFont 2, its number the Bitmap count.
  EXPECT_EQ(t.field.rec[own + 6].ZenFont, 2);
  EXPECT_EQ(t.field.rec[own + 6].Number, 1);
  EXPECT_STREQ(t.field.rec[own + 6].Spare27, "");
  EXPECT_EQ(t.slot_count, own_slots + static_cast<int>(std::size(rows)));
}

// HanZen of a text pseudo-field: 1 unless the text begins with a single-byte character.
TEST_F(DotLayer, TextHanZenAndKeta) {
  struct Row {
    const char* text;
    int hanzen, keta;
  } rows[] = {{"\x82\xA0" "A", 1, 3}, {"ABC", 0, 3}, {"", 1, 0}, {"\xB1", 0, 1}};
  std::vector<std::string> lines;
  for (size_t i = 0; i < std::size(rows); ++i)
    lines.push_back(TextLine(rows[i].text, 10, 10 + 40 * static_cast<int>(i), true));
  SetForm(lines);
  engine::EngineTables& t = Tables();
  const int own = t.field.count;
  ASSERT_TRUE(engine::GrowForDotLayer(dotimpact::PseudoFieldCount()));
  ASSERT_TRUE(dotimpact::AddFormPartsToField());
  dotimpact::Layer().fields_with_parts = t.field.count;
  dotimpact::ChangeFormPartsToField();
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.field.rec[own + i].HanZen, rows[i].hanzen);
    EXPECT_EQ(t.field.rec[own + i].Keta, rows[i].keta);
  }
}

// A form of data fields (one repeated, one with an attribute entry), texts, lines, boxes,
// a picture and a mask: after every page the field records and first-slot indexes are
// those of the page copy, byte for byte, but for the Edit member of line, box and text
// pseudo-fields, which carries their slot's text. Three pages of one form, then a second
// form: each form's masks are converted to dots once.
TEST_F(DotLayer, RecoverPutsThePageBack) {
  const std::vector<std::vector<std::string>> forms = {
      {FieldLine(1, "A", 100, 100, {{33, "2"}, {35, "40"}, {61, "50"}}),
       FieldLine(2, "B", 400, 200), TextLine("fixed", 10, 10, true), TextLine("page", 10, 30),
       LineLine(0, 600, 800, 600, 1), BoxLine(10, 10, 90, 90, 1),
       BitmapLine(0, 0, 10, 10, "p.bmp"), MaskLine(400, 400, 800, 800)},
      {FieldLine(1, "C", 40, 40), TextLine("other", 0, 0, true), MaskLine(200, 200, 600, 600)},
  };
  dotimpact::Layer().bitmap_print = 1;
  for (size_t form = 0; form < forms.size(); ++form) {
    SetForm(forms[form], "F" + std::to_string(form) + ".FRM");
    engine::EngineTables& t = Tables();
    const engine::MaskRecord mask = t.mask.rec[0];
    for (int page = 0; page < 3; ++page) {
      SCOPED_TRACE(std::to_string(form) + "/" + std::to_string(page));
      for (int i = 0; i < t.field.count; ++i)
        for (int k = 0; k <= t.field.rec[i].RpCnt; ++k)
          Put(t.field.rec[i].Name, "v" + std::to_string(page) + std::to_string(k), k);
      if (form == 0) {
        // An attribute entry of field B's slot moves it for this page only.
        engine::FieldSlot* s = engine::State().pFieldBuff[t.field_slot_start[1]];
        engine::GMemFree(s->Attrs);
        s->Attrs = static_cast<char(*)[256]>(engine::GMemAlloc(256));
        snprintf(s->Attrs[0], 256, "%d=%d\n", engine::kAttrX, 999);
        s->AttrCount = 1;
      }
      ASSERT_TRUE(engine::GrowForDotLayer(dotimpact::PseudoFieldCount()));
      ASSERT_TRUE(dotimpact::AddFormPartsToField());
      const int n = t.field.count;
      const std::vector<engine::FieldRecord> copy(t.field.rec, t.field.rec + n);
      const std::vector<int32_t> starts(t.field_slot_start, t.field_slot_start + n + 1);
      const int slots = t.slot_count;
      Calls().clear();
      ASSERT_TRUE(Label(false));  // the parts are in: the steps after AddFormPartsToField
      EXPECT_FALSE(Calls().empty());
      ASSERT_EQ(t.field.count, n);
      EXPECT_EQ(t.slot_count, slots);
      EXPECT_EQ(std::vector<int32_t>(t.field_slot_start, t.field_slot_start + n + 1), starts);
      for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(t.field.rec[i].Name);
        engine::FieldRecord want = copy[i];
        if (want.DataStyle < 0 || want.DataStyle > 3) {
          memset(want.Edit, 0, sizeof want.Edit);
          snprintf(want.Edit, sizeof want.Edit, "%s",
                   engine::State().pFieldBuff[starts[i]]->str);
        }
        if (want.DataStyle == 3) {
          // The picture keeps its marker's name for the copies after the first, its marker
          // cleared.
          const size_t marker = strnlen(want.Spare27, sizeof want.Spare27);
          memcpy(want.Name, want.Spare27, marker);
          want.Name[marker] = '\0';
          want.Spare27[0] = '\0';
        }
        EXPECT_EQ(memcmp(&want, &t.field.rec[i], sizeof want), 0);
      }
      // The masks are the form's own again, in 1/400 inch: a page stored now (the print
      // manager) carries them as the first page found them.
      EXPECT_EQ(t.mask.rec[0].X1, mask.X1);
      EXPECT_EQ(t.mask.rec[0].Y2, mask.Y2);
      EndPage();
    }
    engine::DeAllocEntry();
  }
}

// A page printed again before its end (a page part after the first, a stacked page) finds the
// pseudo-fields in the table and does not add them twice; after the page's end, and after a
// new form, they are added again.
TEST_F(DotLayer, PartsAddedOncePerPage) {
  SetForm({FieldLine(1, "A", 100, 100), BoxLine(0, 0, 100, 100, 1), TextLine("t", 0, 300, true)});
  const std::vector<std::string> want = {"*Box    0", "A", "*fText    0"};
  const int own = Tables().field.count;
  for (int page = 0; page < 2; ++page) {
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(std::to_string(page) + "/" + std::to_string(pass));
      Put("A", "a");
      Calls().clear();
      ASSERT_TRUE(Label(true));
      EXPECT_EQ(Names(), want);
      EXPECT_EQ(Tables().field.count, own + 2);
    }
    EndPage();
    EXPECT_EQ(Tables().field.count, own);
  }
}

// Slots of blanks, tabs and full-width blanks are emptied (their fields not printed); any
// other byte is content.
TEST_F(DotLayer, BlankSlotsAreEmptied) {
  struct Row {
    const char* text;
    bool kept;
  } rows[] = {{"  \t\x81\x40", false}, {"A ", true}, {" \x82\xA0", true}, {"\x81\x41", true},
              {"\t", false}};
  std::vector<std::string> lines;
  for (size_t i = 0; i < std::size(rows); ++i)
    lines.push_back(FieldLine(static_cast<int>(i) + 1, "F" + std::to_string(i), 100,
                              100 + 50 * static_cast<int>(i)));
  SetForm(lines);
  for (size_t i = 0; i < std::size(rows); ++i) Put("F" + std::to_string(i), rows[i].text);
  dotimpact::DeleteSpaceField();
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const char* slot = engine::State().pFieldBuff[Tables().field_slot_start[i]]->str;
    EXPECT_EQ(std::string(slot), rows[i].kept ? rows[i].text : "");
  }
}

// 1/400 inch to the dot units, halves away from zero.
TEST(DotUnits, Conversions) {
  struct Row {
    int in, to200, to160, to180;
  } rows[] = {{3, 2, 1, 1}, {5, 3, 2, 2}, {-3, -2, -1, -1}, {400, 200, 160, 180}, {0, 0, 0, 0},
              {-5, -3, -2, -2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(dotimpact::Conv400To200(r.in), r.to200);
    EXPECT_EQ(dotimpact::Conv400To160(r.in), r.to160);
    EXPECT_EQ(dotimpact::Conv400To180(r.in), r.to180);
  }
  EXPECT_EQ(dotimpact::RoundOff2(2.5f), 3);
  EXPECT_EQ(dotimpact::RoundOff2(-2.5f), -3);
}

// The widths of line and box pseudo-fields.
TEST_F(DotLayer, LineAndBoxWidths) {
  struct Row {
    bool box;
    int width, direct, dots;
  } rows[] = {{true, 2, 0, 3}, {true, 0, 0, 1}, {true, 2, 1, 1}, {true, 4, 0, 5},
              {false, 2, 0, 2}, {false, 0, 1, 1}, {false, 9, 1, 5}};
  std::vector<std::string> lines;
  for (const Row& r : rows)
    lines.push_back(r.box ? BoxLine(0, 0, 10, 10, r.width, r.direct)
                          : LineLine(0, 0, 10, 0, r.width, r.direct));
  SetForm(lines);
  const int own = Tables().field.count;
  ASSERT_TRUE(engine::GrowForDotLayer(dotimpact::PseudoFieldCount()));
  ASSERT_TRUE(dotimpact::AddFormPartsToField());
  // Lines come before boxes.
  int line = own, box = own;
  for (const Row& r : rows) box += !r.box;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + (r.box ? " box" : " line"));
    EXPECT_EQ(Tables().field.rec[r.box ? box++ : line++].Bold, r.dots);
  }
}

std::string& LevelOneLines() {
  static std::string lines;
  return lines;
}

// The growth for the pseudo-fields and the item tables: a failure of either sets -10 and
// the page prints nothing; the field table is as before the page. The item tables' failure
// logs the estimate: KetaCnt in dots (two occurrences and the text 1 each, the box, vertical,
// 2 + 200 / 24), BoxMidCnt in 1/400 inch (2 x (400 / 18) + 2, not 2 x (200 / 18) + 2).
TEST_F(DotLayer, FailuresPrintNothing) {
  const std::vector<std::string> form = {FieldLine(1, "A", 100, 100, {{33, "1"}}),
                                         BoxLine(0, 0, 400, 400, 1), TextLine("t", 0, 0, true)};
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "growth" : "item tables");
    if (which == 0) {
      engine::EngineBuild failing = dotimpact::LayerBuild();
      failing.field_tables_grown = [](int, int) { return false; };
      Use(failing);
    } else {
      Use(dotimpact::LayerBuild());
      dotimpact::detail::g_item_alloc = [](size_t) -> void* { return nullptr; };
    }
    SetForm(form);
    Put("A", "a");
    Put("A", "b", 1);
    const int fields = Tables().field.count, slots = Tables().slot_count;
    Calls().clear();
    engine::ResetEngineStatus();
    LevelOneLines().clear();
    engine::SetEngineLogSink(
        [](const char* text, int level) { if (level == 1) LevelOneLines() += text; });
    engine::State().trace_level = 1;
    EXPECT_FALSE(Label());
    engine::State().trace_level = 0;
    engine::SetEngineLogSink(nullptr);
    EXPECT_EQ(engine::EngineStatus(), paxabi::kNoMemory);
    EXPECT_TRUE(Calls().empty());
    if (which == 0) {
      EXPECT_EQ(Tables().field.count, fields);
      EXPECT_EQ(Tables().slot_count, slots);
    } else {
      EXPECT_NE(LevelOneLines().find("(Rebuild_Field) fError=1, KetaCnt=13, BoxMidCnt=46\r\n"),
                std::string::npos)
          << LevelOneLines();
    }
    EXPECT_EQ(dotimpact::Layer().items, nullptr);
    dotimpact::detail::g_item_alloc = engine::GMemAlloc;
    engine::DeAllocEntry();
  }
}

// A text of 600 bytes reaches the writer cut to 512, never inside a double-byte character.
TEST_F(DotLayer, LongSlotTextIsCutOnACopy) {
  home.WriteIni("QZREPORT.INI", "[Memory]\r\nMaxFieldLen=1024\r\n");
  SetForm({FieldLine(1, "A", 100, 100)});
  ASSERT_GE(engine::State().slot_len, 600);
  std::string text(511, 'x');
  text += "\x82\xA0";  // a double-byte character across byte 512
  text += std::string(87, 'y');
  Put("A", text);
  const int slot = Tables().field_slot_start[0];
  EXPECT_EQ(dotimpact::SlotText(slot), std::string(511, 'x'));
  EXPECT_EQ(std::string(engine::State().pFieldBuff[slot]->str), text);
}

// --- XYSort beside the literal three insertion sorts ------------------------------------------

// Stable ascending insertion sort of items[order[...]] by key, into index order.
template <typename Key>
void InsertionSort(const std::vector<dotimpact::PrintItem>& items, std::vector<int>* order, Key key) {
  for (size_t i = 1; i < order->size(); ++i) {
    const int v = (*order)[i];
    size_t j = i;
    while (j > 0 && key(items[static_cast<size_t>((*order)[j - 1])]) > key(items[static_cast<size_t>(v)])) {
      (*order)[j] = (*order)[j - 1];
      --j;
    }
    (*order)[j] = v;
  }
}

std::vector<dotimpact::PrintItem> LiteralSort(std::vector<dotimpact::PrintItem> primary) {
  const size_t n = primary.size();
  std::vector<int> order(n);
  auto pass = [&](auto key) {
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    InsertionSort(primary, &order, key);
    std::vector<dotimpact::PrintItem> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = primary[static_cast<size_t>(order[i])];
    return out;
  };
  std::vector<dotimpact::PrintItem> secondary = pass([](const auto& it) { return it.x; });
  for (auto& it : secondary) {
    it.tate_num = std::min(it.tate_num, 2);
    it.tate_den = std::min(it.tate_den, 2);
    if (it.tate_num == 2) it.tate_den = 1;
    if (it.tate_den == 2) it.tate_num = 1;
  }
  primary = secondary;
  primary = pass([](const auto& it) { return it.tate_num; });
  return pass([](const auto& it) { return it.y; });
}

TEST(XYSort, SameOrderAsTheInsertionSorts) {
  std::mt19937 random(76);
  dotimpact::DotLayerState& L = dotimpact::Layer();
  for (int round = 0; round < 40; ++round) {
    const int n = 1 + static_cast<int>(random() % 300);
    std::vector<dotimpact::PrintItem> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      dotimpact::PrintItem& it = items[static_cast<size_t>(i)];
      it = dotimpact::PrintItem{};
      it.number = it.number2 = i + 1;
      // Few distinct rows and columns, so ties are common; some below zero.
      it.x = static_cast<int>(random() % 12) - 2;
      it.y = static_cast<int>(random() % 8) - 1;
      it.tate_num = static_cast<int>(random() % 5) - 1;
      it.tate_den = static_cast<int>(random() % 4);
    }
    const auto want = LiteralSort(items);
    L.items = items.data();
    std::vector<dotimpact::PrintItem> second(items.size());
    std::vector<int32_t> order(items.size());
    L.items2 = second.data();
    L.order = order.data();
    L.item_count = n;
    dotimpact::XYSort();
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(items[static_cast<size_t>(i)].number, want[static_cast<size_t>(i)].number)
          << "round " << round << " item " << i;
      ASSERT_EQ(memcmp(&items[static_cast<size_t>(i)], &want[static_cast<size_t>(i)],
                       sizeof items[0]),
                0);
    }
  }
  L.items = L.items2 = nullptr;
  L.order = nullptr;
  L.item_count = 0;
}

}  // namespace
}  // namespace dottest

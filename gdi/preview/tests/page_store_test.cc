// The page store through the engine's own tables: pages appended from the slots of a loaded
// form read back page by page, a rewrite that touches one page only, a record cut short, the
// form tables stored once per form, the offsets index and slot layout the print API reads,
// the print-marks file, and the grand totals of the last page over the stored pages.
#include "gdipreview/page_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "gdipreview/grand_totals.h"
#include "testing/temp_home.h"

namespace {

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

class PageStoreTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineStatus();
    std::string form = paxtest::SourcePath("testing/forms/repeat_fields.frm");
    ASSERT_EQ(engine::AllocInitializeEntry(form.c_str()), 1);
    ASSERT_EQ(engine::ReadFormDefinition(form.c_str()), 0);
    slots_ = engine::SlotsInUse();
    ASSERT_GT(slots_, 3);
    path_ = home.Path("FLD0001.TMP");
    store_.SetPath(path_, engine::State().max_field_len);
  }
  void TearDown() override {
    store_.Close(false);
    engine::DeAllocEntry();
    engine::FreeAtDetach();  // the slot texts and buffers the entry kept
    engine::ResetEngineStatus();
  }
  // Page p's data: slot i holds "p.i", slot 1 an attribute entry, slot 2 a value.
  void Fill(int p) {
    engine::EngineState& st = engine::State();
    for (int i = 0; i < slots_; ++i) {
      engine::FieldSlot* s = st.pFieldBuff[i];
      snprintf(s->str, st.slot_len + 1, "%d.%d", p, i);
      s->ResultExist = i == 2;
      s->Value = i == 2 ? p * 1.5 : 0;
      engine::GMemFree(s->Attrs);
      s->Attrs = nullptr;
      s->AttrCount = 0;
      if (i == 1) {
        s->Attrs = static_cast<char(*)[256]>(engine::GMemAlloc(256));
        snprintf(s->Attrs[0], 256, "19=%d\n", p);
        s->AttrCount = 1;
      }
    }
  }
  void Clear() {
    engine::EngineState& st = engine::State();
    for (int i = 0; i < slots_; ++i) {
      st.pFieldBuff[i]->str[0] = '\0';
      st.in_slots[i]->str[0] = '\0';
    }
  }
  // Page p as read back into the engine, in Fill's terms.
  void ExpectPage(int p) {
    SCOPED_TRACE("page " + std::to_string(p));
    bool tables = false;
    int table = 0;
    ASSERT_EQ(store_.Read(p, 1, false, &tables, &table), preview::PageStore::kRead);
    engine::EngineState& st = engine::State();
    for (int i = 0; i < slots_; ++i) {
      std::string want = std::to_string(p) + "." + std::to_string(i);
      EXPECT_STREQ(st.pFieldBuff[i]->str, want.c_str());
      EXPECT_STREQ(st.in_slots[i]->str, want.c_str());
    }
    EXPECT_EQ(st.pFieldBuff[2]->ResultExist, 1);
    EXPECT_DOUBLE_EQ(st.pFieldBuff[2]->Value, p * 1.5);
    ASSERT_EQ(st.pFieldBuff[1]->AttrCount, 1);
    EXPECT_EQ(std::string(st.pFieldBuff[1]->Attrs[0]), "19=" + std::to_string(p) + "\n");
    EXPECT_EQ(st.pFieldBuff[0]->AttrCount, 0);
  }
  int slots_ = 0;
  std::string path_;
  preview::PageStore store_;
};

TEST_F(PageStoreTest, PagesReadBackInAnyOrderAndOneRewriteTouchesOnePage) {
  for (int p = 1; p <= 5; ++p) {
    Fill(p);
    ASSERT_EQ(store_.Append(1, false), p);
  }
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the user's field data

  for (int p : {5, 1, 3, 2, 4}) {
    Clear();
    ExpectPage(p);
  }
  // Page 3 keyed in: only its bytes change.
  std::string before = paxtest::ReadAll(path_);
  ExpectPage(3);
  snprintf(engine::State().pFieldBuff[0]->str, 10, "EDITED");
  ASSERT_EQ(store_.Rewrite(3), 1);
  std::string after = paxtest::ReadAll(path_);
  ASSERT_EQ(before.size(), after.size());
  size_t first = 0, last = 0;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) {
      if (!first) first = i;
      last = i;
    }
  // Offsets of pages 3 and 4 from the index the print API reads.
  ASSERT_TRUE(store_.WriteIndex());
  std::string indexed = paxtest::ReadAll(path_);
  ASSERT_EQ(indexed.size(), after.size() + 5 * 4);
  uint32_t page3 = U32(indexed, after.size() + 8), page4 = U32(indexed, after.size() + 12);
  EXPECT_GT(first, page3);
  EXPECT_LT(last, page4);
  Clear();
  bool tables = false;
  int table = 0;
  ASSERT_EQ(store_.Read(3, 1, false, &tables, &table), preview::PageStore::kRead);
  EXPECT_STREQ(engine::State().pFieldBuff[0]->str, "EDITED");
  ExpectPage(4);
  std::string text;
  ASSERT_TRUE(store_.SlotText(3, 0, &text));
  EXPECT_EQ(text, "EDITED");
  ASSERT_TRUE(store_.SlotText(5, 2, &text));
  EXPECT_EQ(text, "5.2");
  EXPECT_FALSE(store_.SlotText(5, slots_, &text));
  EXPECT_EQ(store_.Rewrite(6), 0);
  EXPECT_EQ(store_.Read(6, 1, false, &tables, &table), preview::PageStore::kNoPage);
}

// The layout the print API's field-file reader takes: the slot count, 48 skipped bytes, the
// slot offsets, then per slot the text (at least 257 bytes), 7 value words and the
// attribute texts; the page offsets at the end of the file.
TEST_F(PageStoreTest, SlotsKeepThePrintApiLayout) {
  Fill(7);
  ASSERT_EQ(store_.Append(1, false), 1);
  Fill(8);
  ASSERT_EQ(store_.Append(1, false), 2);
  ASSERT_TRUE(store_.WriteIndex());
  std::string f = paxtest::ReadAll(path_);
  const size_t width = 257;
  uint32_t p2 = U32(f, f.size() - 4);
  ASSERT_EQ(U32(f, f.size() - 8), 0u);
  for (uint32_t at : {0u, p2}) {
    ASSERT_EQ(U32(f, at), static_cast<uint32_t>(slots_));
    size_t slot = at + 4 + 48 + 4 * static_cast<size_t>(slots_);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(U32(f, at + 52 + 4 * i), slot) << "slot offset " << i;
      std::string text = f.substr(slot, width);
      EXPECT_EQ(std::string(text.c_str()), (at ? "8." : "7.") + std::to_string(i));
      uint32_t attrs = U32(f, slot + width + 16);
      EXPECT_EQ(attrs, i == 1 ? 1u : 0u);
      if (i == 2) {
        EXPECT_EQ(U32(f, slot + width), 1u);  // the value flag
      }
      slot += width + 28 + 256 * attrs;
    }
  }
  // Only the first page carries the form: counts and links name its own blocks.
  EXPECT_NE(U32(f, 8 + 16), 0u);               // the Field count
  EXPECT_EQ(U32(f, 44), 8u);                   // its counts block
  EXPECT_EQ(U32(f, p2 + 8 + 16), 0u);          // page 2: zero counts
  EXPECT_EQ(U32(f, p2 + 44), 8u);              // and page 1's links
  EXPECT_EQ(U32(f, p2 + 48), U32(f, 48));
  EXPECT_GT(U32(f, 48), 52u + 4 * static_cast<uint32_t>(slots_));
}

TEST_F(PageStoreTest, ACutShortRecordLoadsItsMissingSlotsEmpty) {
  Fill(1);
  ASSERT_EQ(store_.Append(1, false), 1);
  Fill(2);
  ASSERT_EQ(store_.Append(1, false), 2);
  ASSERT_TRUE(store_.WriteIndex());
  std::string g = paxtest::ReadAll(path_);
  uint32_t p2 = U32(g, g.size() - 4);
  // Page 2 keeps its head and its first slot whole.
  uint32_t second_slot = U32(g, p2 + 52 + 4);
  ASSERT_EQ(truncate(path_.c_str(), second_slot + 100), 0);
  Fill(9);
  bool tables = false;
  int table = 0;
  ASSERT_EQ(store_.Read(2, 1, false, &tables, &table), preview::PageStore::kRead);
  engine::EngineState& st = engine::State();
  EXPECT_STREQ(st.pFieldBuff[0]->str, "2.0");
  for (int i = 1; i < slots_; ++i) {
    EXPECT_STREQ(st.pFieldBuff[i]->str, "") << i;
    EXPECT_EQ(st.pFieldBuff[i]->ResultExist, 0) << i;
    EXPECT_EQ(st.pFieldBuff[i]->AttrCount, 0) << i;
  }
}

// A page of another form brings its tables back; a table the engine has no room for is
// refused whole and leaves the tables as they were.
TEST_F(PageStoreTest, AnotherFormsPageBringsItsTablesBack) {
  engine::EngineTables& t = engine::Tables();
  Fill(1);
  const int x = t.field.rec[0].X;
  ASSERT_EQ(store_.Append(1, false), 1);
  t.field.rec[0].X = x + 77;
  Fill(2);
  ASSERT_EQ(store_.Append(2, false), 2);
  bool tables = false;
  int table = 0;
  ASSERT_EQ(store_.Read(1, 2, false, &tables, &table), preview::PageStore::kRead);
  EXPECT_TRUE(tables);
  EXPECT_EQ(t.field.rec[0].X, x);
  // First slots follow the repeats (item and price repeat 9 times): read twice, still right.
  ASSERT_EQ(store_.Read(1, 2, true, &tables, &table), preview::PageStore::kRead);
  EXPECT_EQ(t.field_slot_start[1], 10);
  EXPECT_EQ(t.field_slot_start[2], 20);
  ASSERT_EQ(store_.Read(2, 1, false, &tables, &table), preview::PageStore::kRead);
  EXPECT_EQ(t.field.rec[0].X, x + 77);
  ASSERT_EQ(store_.Read(1, 1, false, &tables, &table), preview::PageStore::kRead);
  EXPECT_FALSE(tables);
  EXPECT_EQ(t.field.rec[0].X, x + 77);  // same form: the tables stay

  const int cap = t.text.cap;
  t.text.cap = 0;
  EXPECT_EQ(store_.Read(1, 2, false, &tables, &table), preview::PageStore::kTableTooSmall);
  EXPECT_EQ(table, 3);
  t.text.cap = cap;
  EXPECT_EQ(t.field.rec[0].X, x + 77);
}

// PCOLOR: each form's palette and colour rows are kept once, with the first page of the form,
// and come back with any of its pages; a form without colour rows brings none back, nor does
// a block cut short.
TEST_F(PageStoreTest, EachFormsColoursComeBackWithItsPages) {
  const std::string colours = home.Path("COL0001.TMP");
  store_.SetColourPath(colours);
  engine::Rgb red[engine::kPaletteEntries], blue[engine::kPaletteEntries];
  red[1] = {255, 0, 0};
  blue[1] = {0, 0, 255};
  ASSERT_TRUE(engine::RestoreColourRows(red, 2, {{1, 2}, {3, 4}}));
  Fill(1);
  ASSERT_EQ(store_.Append(1, false), 1);
  ASSERT_EQ(store_.Append(1, false), 2);  // the same form: no second block
  ASSERT_TRUE(engine::RestoreColourRows(blue, 1, {{5}}));
  ASSERT_EQ(store_.Append(2, false), 3);
  engine::FreeColorIndex();
  ASSERT_EQ(store_.Append(3, false), 4);
  EXPECT_EQ(paxtest::ReadAll(colours).size(), (48u + 8 + 16) + (48u + 8 + 4));

  auto expect = [&](int page, int loaded, int rows, int width, int last, uint8_t r, uint8_t b) {
    SCOPED_TRACE("page " + std::to_string(page));
    bool tables = false;
    int table = 0;
    ASSERT_EQ(store_.Read(page, loaded, false, &tables, &table), preview::PageStore::kRead);
    EXPECT_EQ(engine::ColourRowCount(), rows);
    if (rows == 0) return;
    EXPECT_EQ(engine::ColourPageCount(), width);
    EXPECT_EQ(engine::ColourOf(rows - 1, width - 1), last);
    EXPECT_EQ(engine::ColourPalette().palette[1].r, r);
    EXPECT_EQ(engine::ColourPalette().palette[1].b, b);
    EXPECT_EQ(engine::ColourLoadCount(), rows);  // the form's own rows: kept after a batch
  };
  expect(1, 3, 2, 2, 4, 255, 0);
  expect(4, 1, 0, 0, 0, 0, 0);
  expect(3, 4, 1, 1, 5, 0, 255);
  expect(2, 2, 2, 2, 4, 255, 0);  // page 2 has page 1's block
  ASSERT_EQ(truncate(colours.c_str(), 100), 0);
  expect(3, 1, 0, 0, 0, 0, 0);
  engine::Rgb white[engine::kPaletteEntries];
  engine::RestoreColourRows(white, 1, {});
}

TEST_F(PageStoreTest, AStoreThatCannotBeMadeStaysOff) {
  store_.SetPath(home.Path("no/such/folder/FLD.TMP"), 256);
  Fill(1);
  EXPECT_EQ(store_.Append(1, false), 0);
  EXPECT_FALSE(store_.on());
  EXPECT_EQ(store_.pages(), 0);
}

// Totals over three pages of repeat_fields (price repeats 9 times; total's Calc set per case):
// pages 1 and 2 from the store, page 3 from the engine's slots; only the pages of the last
// run of continued pages count.
TEST_F(PageStoreTest, GrandTotalsOfTheLastPage) {
  engine::EngineTables& t = engine::Tables();
  engine::SetFieldSlotOffsets();  // as the first data of a page makes them
  const int item = engine::FindFieldByName("item"), price = engine::FindFieldByName("price");
  const int total = engine::FindFieldByName("total");
  ASSERT_GE(item, 0);
  ASSERT_GE(price, 0);
  ASSERT_GE(total, 0);
  auto prices = [&](std::vector<std::string> texts) {
    for (int k = 0; k <= 9; ++k) {
      preview::SetOccurrenceText(price, k, k < static_cast<int>(texts.size()) ? texts[k] : "");
      preview::SetOccurrenceText(item, k, "");
      preview::OccurrenceSlot(price, k)->ResultExist = 0;
    }
  };
  // One run of continued pages (POVF 1), as the engine counts its pages. Page 1's first
  // price is empty: MIN and MAX do not start from 0.
  engine::EngineState& st = engine::State();
  st.overflow_p = 1;
  prices({"", "5", "3"});
  ASSERT_EQ(store_.Append(1, false), 1);
  st.overflow_p = 2;
  prices({"7", " 2"});
  ASSERT_EQ(store_.Append(1, false), 2);
  st.overflow_p = 3;
  prices({"4"});
  engine::FieldSlot* out = preview::OccurrenceSlot(total, 0);
  struct Case {
    const char* calc;
    int changed;
    const char* text;  // the total's text afterwards
  };
  const Case cases[] = {
      {"SUM(price)", 1, "21.000000"},  {"MIN(price)", 1, "2.000000"},
      {"MAX(price)", 1, "7.000000"},   {"AVG(price)", 1, "4.200000"},
      {"COUNT(price)", 1, "5.000000"}, {"price * 2", 0, "keep"},
      {"SUM(nosuch)", 0, "keep"},      {"SUM(total)", 0, "keep"},  // not a repeated field
      // No value at all: no average, no smallest or largest; a sum and a count of nothing.
      {"AVG(item)", 0, "keep"},        {"MIN(item)", 0, "keep"},
      {"SUM(item)", 1, "0.000000"},    {"COUNT(item)", 1, "0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calc);
    snprintf(t.field.rec[total].Calc, sizeof t.field.rec[total].Calc, "%s", c.calc);
    preview::SetOccurrenceText(total, 0, "keep");
    out->ResultExist = 0;
    EXPECT_EQ(preview::RecalcGrandTotals(store_, 3), c.changed);
    EXPECT_EQ(preview::OccurrenceText(total, 0), c.text);
  }
  // A total that holds a value takes the value; one of more digits than a slot holds is its
  // "%f" text cut at the slot's room (the last page's price a value here).
  snprintf(t.field.rec[total].Calc, sizeof t.field.rec[total].Calc, "SUM(price)");
  out->ResultExist = 1;
  EXPECT_EQ(preview::RecalcGrandTotals(store_, 3), 1);
  EXPECT_DOUBLE_EQ(out->Value, 21);
  out->ResultExist = 0;
  engine::FieldSlot* last = preview::OccurrenceSlot(price, 0);
  last->ResultExist = 1;
  last->Value = 1e300;
  EXPECT_EQ(preview::RecalcGrandTotals(store_, 3), 1);
  char full[400];
  snprintf(full, sizeof full, "%f", 1e300 + 17);
  const size_t room = static_cast<size_t>(engine::State().slot_len);
  ASSERT_LT(room, strlen(full));
  EXPECT_EQ(preview::OccurrenceText(total, 0), std::string(full, room));
  last->ResultExist = 0;

  // A new run from page 2 on (KyEndPage after page 1): the engine's total restarts there, and
  // so does the last page's.
  store_.Close(false);
  store_.SetPath(path_, st.max_field_len);
  const int runs[][2] = {{1, 1}, {2, 1}, {3, 2}};  // page, its number within its run
  for (const auto& [page, in_run] : runs) {
    st.overflow_p = in_run;
    prices({std::to_string(page * 100)});
    ASSERT_EQ(store_.Append(1, false), page);  // the window stores the last page too
  }
  st.overflow_p = 0;
  EXPECT_EQ(store_.RunStart(3), 2);
  EXPECT_EQ(store_.RunStart(1), 1);
  EXPECT_EQ(preview::RecalcGrandTotals(store_, 3), 1);
  EXPECT_EQ(preview::OccurrenceText(total, 0), "500.000000");
}

TEST(PrintMarks, WrittenAndReadBack) {
  paxtest::TempHome home;
  std::string path = home.Path("PRE.TMP");
  ASSERT_TRUE(preview::WritePrintMarks(path, {1, 0, 1}, {0, 1, 0}));
  EXPECT_EQ(paxtest::ReadAll(path), std::string("\1\0\1\0\1\0", 6));
  EXPECT_EQ(preview::ReadPrintMarks(path, 3), (std::vector<uint8_t>{1, 0, 1}));
  // The print API writes characters; a short file leaves the rest marked.
  home.WriteFile("PRE.TMP", "0101");
  EXPECT_EQ(preview::ReadPrintMarks(path, 6), (std::vector<uint8_t>{0, 1, 0, 1, 1, 1}));
  EXPECT_EQ(preview::ReadPrintMarks(home.Path("missing"), 2), (std::vector<uint8_t>{1, 1}));
}

}  // namespace

// The dot build's work tables beside the Field table: made with the form's tables, grown with
// them, freed at DeAlloc after the writer's release, and the label field count that follows
// the Field count.
#include <gtest/gtest.h>

#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "../src/layout_state.h"
#include "form_fixture.h"

namespace {

using formtest::MakeLine;

int g_released = 0;

class DotWorkTables : public formtest::FormTest {
 protected:
  void SetUp() override {
    formtest::FormTest::SetUp();
    g_released = 0;
    writer_.DeAlloc_LP = [] { ++g_released; };
    descriptor_.writer = &writer_;
    Use(engine::DotBuild());
  }
  void TearDown() override {
    engine::DeAllocEntry();
    engine::RegisterBackend(nullptr);
    formtest::FormTest::TearDown();
  }
  void Use(const engine::EngineBuild& build) {
    build_ = build;
    descriptor_.build = &build_;
    engine::RegisterBackend(&descriptor_);
  }
  // AllocInitialize and READ of a form of `fields` Field lines.
  void SetForm(int fields) {
    std::string form = MakeLine("Move", 5, {{1, "f0"}, {4, "f1"}}) + "\n" +
                       MakeLine("QRCode", 17, {{17, "1,2"}}) + "\n";
    for (int i = 0; i < fields; ++i)
      form += MakeLine("Field", 34, {{2, "f" + std::to_string(i)}, {31, "0"}, {33, "0"}}) + "\n";
    const std::string path = Write(form);
    ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
    ASSERT_EQ(engine::ReadFormDefinition(path.c_str()), 0);
  }
  engine::FieldWorkTables& W() { return engine::WorkTables(); }
  engine::WriterOps writer_;
  engine::BackendDescriptor descriptor_;
  engine::EngineBuild build_;
};

// Sized by the data slots of each form (its Field count with the ten spares): the saved
// records exactly, the expansion table and the work index with 100 more; a form without
// fields still has the spares. DeAlloc lets the writer release them first, then frees what
// is left, so the next form makes them again.
TEST_F(DotWorkTables, EachFormMakesThemBySlots) {
  for (int fields : {0, 3, 40}) {
    SCOPED_TRACE(fields);
    SetForm(fields);
    EXPECT_EQ(W().saved_records, fields + 10);
    EXPECT_EQ(W().expansion_records, fields + 110);
    EXPECT_EQ(W().work_index_entries, fields + 110);
    EXPECT_NE(W().saved, nullptr);
    EXPECT_EQ(W().label_fields, fields);
    EXPECT_EQ(W().label_counter, 0);
    // The reader stores no Move or QR code: no table is made for them.
    EXPECT_EQ(engine::Tables().move.cap, 0);
    EXPECT_EQ(engine::Tables().qrcode.cap, 0);
    const int released = g_released;
    engine::DeAllocEntry();
    EXPECT_EQ(g_released, released + 1);
    EXPECT_EQ(W().saved, nullptr);
    EXPECT_EQ(W().expansion, nullptr);
    EXPECT_EQ(W().work_index, nullptr);
  }
}

// A growth past the slots made moves every table to the new slot count, keeps what they
// held, and raises the label field count with the Field count (modes 1 and 2 only).
TEST_F(DotWorkTables, GrowWithTheFieldTable) {
  SetForm(2);
  W().saved[1].X = 4321;
  W().work_index[5] = 77;
  const int slots = engine::State().slot_total;
  ASSERT_TRUE(engine::ExpandFieldTables(0, 50, 0));
  EXPECT_GE(W().saved_records, engine::State().slot_total);
  EXPECT_GE(W().expansion_records, engine::State().slot_total);
  EXPECT_GE(W().work_index_entries, engine::State().slot_total);
  EXPECT_GT(engine::State().slot_total, slots);
  EXPECT_EQ(W().saved[1].X, 4321);
  EXPECT_EQ(W().work_index[5], 77);
  EXPECT_EQ(W().label_fields, 2);  // mode 0: the caller raises the counts
  ASSERT_TRUE(engine::ExpandFieldTables(300, 300, 2));
  EXPECT_EQ(engine::Tables().field.count, 302);
  EXPECT_EQ(W().label_fields, 302);
  EXPECT_GE(W().saved_records, engine::State().slot_total);
  // Every new record of a table reads as zero, the layer's untouched state.
  EXPECT_EQ(W().saved[W().saved_records - 1].X, 0);
}

// A growth the work tables cannot follow fails the whole growth and changes no count.
TEST_F(DotWorkTables, AFailedGrowthChangesNoCount) {
  engine::EngineBuild failing = engine::DotBuild();
  failing.field_tables_grown = [](int, int) { return false; };
  Use(failing);
  SetForm(2);
  const int fields = engine::Tables().field.count, slots = engine::Tables().slot_count;
  EXPECT_FALSE(engine::ExpandFieldTables(5, 5, 1));
  EXPECT_EQ(engine::Tables().field.count, fields);
  EXPECT_EQ(engine::Tables().slot_count, slots);
  EXPECT_EQ(W().label_fields, 2);
}

// The test page: every occurrence of a picture field named "Dummy", one page part, and the
// fields the writer's layer added for the page dropped again afterwards.
std::string g_picture_text;
TEST_F(DotWorkTables, TestPageNamesPicturesAndDropsAddedFields) {
  writer_.Page_Out = [] {
    const engine::EngineTables& t = engine::Tables();
    const int first = t.field_slot_start[1];
    g_picture_text = std::string(engine::State().pFieldBuff[first]->str) + "," +
                     engine::State().pFieldBuff[first + 1]->str;
    ASSERT_TRUE(engine::ExpandFieldTables(4, 4, 1));  // the layer's pseudo-fields
  };
  engine::EngineBuild dot = engine::DotBuild();
  dot.page_loop.document_per_batch = false;  // no printer here to open a document on
  Use(dot);
  const std::string form =
      "Page 2 0 0 0 0 0 1 2 \"T\"\n" +
      MakeLine("Field", 34, {{2, "text"}, {31, "0"}, {33, "0"}}) + "\n" +
      MakeLine("Field", 34, {{2, "logo"}, {31, "3"}, {33, "1"}}) + "\n";
  const std::string path = Write(form);
  ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
  ASSERT_EQ(engine::ReadFormDefinition(path.c_str()), 0);
  engine::TestPrint();
  EXPECT_EQ(g_picture_text, "Dummy,Dummy");
  const engine::EngineTables& t = engine::Tables();
  EXPECT_EQ(t.field.count, 2);
  EXPECT_EQ(W().label_fields, 2);
  EXPECT_EQ(engine::State().status, 0);
}

}  // namespace

// Pictures a stored page hands over in memory: after PM_SetDataPtrs the engine's picture
// output finds the block of each Bitmap object and data slot through one pair of hooks
// (the entries the engine's picture output and the writers install),
// bounded by the page's own tables, and forgets them once the page is printed.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/print_manager.h"
#include "engine/tables.h"

namespace {

TEST(PmMemoryPictures, BlocksOfTheReplayedPageOnly) {
  engine::PageRecord page{};
  engine::BitmapRecord bitmap{};
  engine::FieldRecord field{};
  field.RpCnt = 1;  // two slots
  int a = 1, b = 2, c = 3;
  void* bitmaps[] = {&a};
  void* slots[] = {&b, &c};
  engine::PmTableSet set{};
  set.page = &page;
  set.bitmap = &bitmap;
  set.field = &field;
  set.bitmap_ptrs = bitmaps;
  set.slot_ptrs = slots;
  engine::PmCounts counts{};
  counts.Bitmap = 1;
  counts.Field = 1;
  counts.Slots = 2;
  EXPECT_EQ(engine::PmBitmapMemory(0), nullptr);  // no page handed over yet
  ASSERT_EQ(engine::PmSetDataPtrs(&set, &counts), 0);
  EXPECT_EQ(engine::PmBitmapMemory(0), &a);
  EXPECT_EQ(engine::PmSlotMemory(0), &b);
  EXPECT_EQ(engine::PmSlotMemory(1), &c);
  // Indexes outside the page's tables never read past the caller's arrays.
  EXPECT_EQ(engine::PmBitmapMemory(1), nullptr);
  EXPECT_EQ(engine::PmBitmapMemory(-1), nullptr);
  EXPECT_EQ(engine::PmSlotMemory(2), nullptr);
  set.slot_ptrs = nullptr;  // a page without memory pictures in slots
  EXPECT_EQ(engine::PmSlotMemory(0), nullptr);
  set.slot_ptrs = slots;
  engine::PmPutOnePage(0, &set, 0, 0);
  EXPECT_EQ(engine::PmBitmapMemory(0), nullptr);
  EXPECT_EQ(engine::PmSlotMemory(0), nullptr);
  engine::DeAllocEntry();
  engine::FreeAtDetach();  // the print buffer lives as long as a loaded back-end
}

}  // namespace

// The report engine's short forms over the record store, called as the report engine calls
// them: subscripts as trailing arguments, the store loaded by the process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report/recordstore.h"
#include "report/store_forms.h"
#include "store_fixtures.h"
#include "testing/temp_home.h"

namespace {

class StoreForms : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    DslExit();
    DslInit();
    FLDDEF s[] = {MakeFldDef(1, 3, "T", DSL_STRING, 4), MakeFldDef(1, 2, "N", DSL_LONG, 5)};
    FLDDEF d[] = {MakeFldDef(1, 2, "GRID", DSL_GROUP), MakeFldDef(2, 3, "T", DSL_STRING, 4)};
    ASSERT_EQ(1, DslCreate(&src_, "SRC", 0, 0, 0));
    ASSERT_EQ(1, DslAddField(src_, s, 2));
    ASSERT_EQ(1, DslBuild(src_));
    ASSERT_EQ(1, DslCreate(&dst_, "DST", 0, 0, 0));
    ASSERT_EQ(1, DslAddField(dst_, d, 2));
    ASSERT_EQ(1, DslBuild(dst_));
    const char* texts[] = {"aa", "bb", "cc"};
    for (int i = 0; i < 3; ++i) {
      int32_t sub[] = {1, i};
      ASSERT_EQ(1, DslSetData(src_, "T", sub, texts[i], DSL_STRING, 1));
    }
  }
  void TearDown() override {
    DslDestroy(&src_);
    DslDestroy(&dst_);
    DslExit();
  }
  // The element's four bytes as stored (blank-padded, no zero byte behind them).
  std::string Text(DslHandle* h, const char* field, int32_t outer, int32_t inner) {
    void* p = report::GetStoreBytes(h, field, 2, outer, inner);
    std::string s(static_cast<char*>(p), 4);
    report::FreeStoreData(p);
    return s;
  }
  DslHandle* src_ = nullptr;
  DslHandle* dst_ = nullptr;
};

TEST_F(StoreForms, MovesTakeBothSubscriptListsInTurn) {
  // Two elements from T(1) into GRID(1).T(0): the source list, then the destination's.
  EXPECT_EQ(1, report::MoveStoreField(src_, "T", dst_, "T", 2, 1, 1, 2, 1, 0));
  EXPECT_EQ("bb  ", Text(dst_, "T", 1, 0));
  EXPECT_EQ("cc  ", Text(dst_, "T", 1, 1));
  EXPECT_EQ("    ", Text(dst_, "T", 0, 0));
  // One element, T(0) into GRID(0).T(2).
  EXPECT_EQ(1, report::MoveStoreElement(src_, "T", dst_, "T", 1, 0, 2, 0, 2));
  EXPECT_EQ("aa  ", Text(dst_, "T", 0, 2));
  EXPECT_EQ("    ", Text(dst_, "T", 0, 1));
}

TEST_F(StoreForms, StatusClearAndBytes) {
  EXPECT_EQ(1, report::SetStoreStatus(src_, "N", 64, 1, 1));
  EXPECT_EQ(64, report::GetStoreStatus(src_, "N", 1, 1) & 64);
  EXPECT_EQ(0, report::GetStoreStatus(src_, "N", 1, 0) & 64);
  EXPECT_EQ(1, report::ClearStoreElement(src_, "T", 1, 1));
  void* p = report::GetStoreBytes(src_, "T", 1, 1);
  EXPECT_EQ(0, memcmp(p, "    ", 4));
  report::FreeStoreData(p);
  p = report::GetStoreBytes(src_, "T", 1, 0);
  EXPECT_EQ("aa  ", std::string(static_cast<char*>(p), 4));
  report::FreeStoreData(p);
}

// A failed call answers 0 and an empty text that FreeStoreData keeps; a subscript count no
// list can hold fails before a subscript is read; the sort library, not loaded by this
// program, is never loaded by a form.
TEST_F(StoreForms, FailuresAnswerAsAFailedCall) {
  EXPECT_EQ(0, report::MoveStoreField(src_, "NONE", dst_, "T", 1, 1, 0, 2, 0, 0));
  EXPECT_EQ(0, report::MoveStoreElement(src_, "T", dst_, "T", 1, 7, 2, 0, 0));  // no T(7)
  EXPECT_EQ(0, report::GetStoreStatus(src_, "NONE", 0));
  EXPECT_EQ(0, report::SetStoreStatus(src_, "N", 1, 9));
  EXPECT_EQ(0, report::ClearStoreElement(src_, "T", -1));
  void* p = report::GetStoreBytes(src_, "NONE", 0);
  ASSERT_NE(nullptr, p);
  EXPECT_STREQ("", static_cast<char*>(p));
  report::FreeStoreData(p);
  report::FreeStoreData(nullptr);
  EXPECT_EQ(0, report::MoveIndexedRecords(nullptr, 0, 1, 0));
}

}  // namespace

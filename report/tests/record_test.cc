// Record handles: the layout, lookup, subscripts, handles made from definitions, and kind-2
// records shared by two processes through their named block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dsl_record.h"
#include "platform/sync.h"
#include "report/recordstore.h"
#include "store_fixtures.h"
#include "testing/temp_home.h"

namespace {

FLDDEF F(int level, int repeat, const char* name, int type, int len = 0, int dec = 0,
         const char* value = nullptr) {
  return MakeFldDef(level, repeat, name, type, len, dec, 0, value);
}

void Register(const char* name, std::vector<FLDDEF> fields, int repeat = 0) {
  RecordDefHeader h{};
  snprintf(h.name, sizeof h.name, "%s", name);
  h.repeat = repeat;
  RecordDefinition* def = nullptr;
  ASSERT_EQ(1, DslRecDef(&def, &h));
  ASSERT_EQ(1, DslFldDef(def, fields.data(), static_cast<int>(fields.size())));
  ASSERT_EQ(1, DslEndDef(def, nullptr));
}

int32_t Long(DslHandle* h, const char* field, std::vector<int32_t> subs = {}) {
  std::vector<int32_t> list{static_cast<int32_t>(subs.size())};
  list.insert(list.end(), subs.begin(), subs.end());
  int off, slot;
  EXPECT_TRUE(dsl::ElementAddress(dsl::FindField(h, field), list.data(), &off, &slot));
  int32_t v;
  memcpy(&v, h->data + off, 4);
  return v;
}

void SetLong(DslHandle* h, const char* field, int32_t v) {
  int off, slot;
  ASSERT_TRUE(dsl::ElementAddress(dsl::FindField(h, field), nullptr, &off, &slot));
  memcpy(h->data + off, &v, 4);
}

// In a forked child: a library state of its own with the kind-2 record "N, T[3]" of name
// (the child ends with 2 when it cannot be had).
DslHandle* SharedRecordInChild(const std::string& name) {
  DslExit();
  DslInit();
  Register(name.c_str(), {F(1, 0, "N", DSL_LONG, 9, 0, "5"), F(1, 3, "T", DSL_STRING, 8)});
  DslHandle* c = nullptr;
  if (!DslGetHandle(&c, name.c_str(), 2)) _exit(2);
  return c;
}

class Records : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    DslExit();
    DslInit();
  }
  void TearDown() override { DslExit(); }
};

// R: group A (repeat 2) of LONG X and STRING Y (repeat 1, length 5). A's element is
// 4 + 5 x 2 = 14 bytes and 3 slots; R is 14 x 3 = 42 bytes and 9 slots.
TEST_F(Records, LayoutAndSubscripts) {
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslCreate(&h, "R", 0, 2, 0));
  std::vector<FLDDEF> defs = {F(1, 2, "A", DSL_GROUP), F(2, 0, "X", DSL_LONG, 5, 0, "7"),
                              F(2, 1, "Y", DSL_STRING, 5, 0, "ab")};
  ASSERT_EQ(1, DslAddField(h, defs.data(), 3));
  ASSERT_EQ(1, DslBuild(h));
  EXPECT_EQ(42, h->data_size);
  EXPECT_EQ(9, h->slot_count);
  dsl::Field* y = dsl::FindField(h, "Y");
  ASSERT_NE(nullptr, y);
  struct Case {
    std::vector<int32_t> subs;
    bool ok;
    int offset, slot;
  } cases[] = {
      {{}, true, 4, 1},          {{2}, true, 4 + 28, 1 + 6}, {{2, 1}, true, 4 + 28 + 5, 1 + 6 + 1},
      {{1, 0}, true, 18, 4},     {{3}, false, 0, 0},         {{0, 2}, false, 0, 0},
      {{-1}, false, 0, 0},       {{0, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> list{static_cast<int32_t>(c.subs.size())};
    list.insert(list.end(), c.subs.begin(), c.subs.end());
    int off = -1, slot = -1;
    EXPECT_EQ(c.ok, dsl::ElementAddress(y, list.data(), &off, &slot)) << c.subs.size();
    if (c.ok) {
      EXPECT_EQ(c.offset, off);
      EXPECT_EQ(c.slot, slot);
    }
  }
  // Built records start cleared: every element holds its initial value.
  EXPECT_EQ(7, Long(h, "X", {2}));
  EXPECT_EQ(0, memcmp(h->data + 4 + 28 + 5, "ab   ", 5));
  EXPECT_EQ(nullptr, dsl::FindField(h, "x"));  // names keep their case
  EXPECT_EQ(h->root, dsl::FindField(h, ""));
  EXPECT_EQ(1, DslDestroy(&h));
  EXPECT_EQ(nullptr, h);
  // A value its field cannot hold is refused when the field is added.
  ASSERT_EQ(1, DslCreate(&h, "E", 0, 0, 0));
  FLDDEF wide = F(1, 0, "S", DSL_SMALL, 3, 0, "999");
  EXPECT_EQ(0, DslAddField(h, &wide, 1));
  ASSERT_EQ(1, DslBuild(h));
  EXPECT_EQ(0, h->data_size);  // the root alone
  EXPECT_EQ(nullptr, dsl::FindField(h, "S"));
  DslDestroy(&h);
}

// A record of its root alone builds to no bytes at all; the operations on the whole record
// still work on it, and a field name it lacks is still refused.
TEST_F(Records, RecordWithNoFieldsWorksThroughItsRoot) {
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslCreate(&h, "EMPTY", 0, 0, 0));
  ASSERT_EQ(1, DslBuild(h));
  EXPECT_EQ(0, h->data_size);
  EXPECT_EQ(0, h->slot_count);
  char buf[8] = "x";
  int status = -1;
  EXPECT_EQ(1, DslClear(h, 1));
  EXPECT_EQ(1, DslSetData(h, "", nullptr, buf, -1, 0));
  EXPECT_EQ(buf, DslGetData(h, nullptr, nullptr, buf, -1, 0));
  EXPECT_EQ(1, DslGetStatus(h, "", nullptr, &status, 0));
  EXPECT_EQ(0, status);
  EXPECT_EQ(1, DslIsClrData(h, "", nullptr, 0));
  EXPECT_EQ(0, DslSetData(h, "X", nullptr, buf, -1, 0));
  EXPECT_EQ(1, DslDestroy(&h));
}

// Names that share one bucket: past the lookup threshold the sorted array answers.
TEST_F(Records, LookupThroughChainsAndTheSortedArray) {
  std::map<int, std::vector<std::string>> by_bucket;
  for (int i = 0; i < 60000; ++i) {
    std::string n = "F" + std::to_string(i);
    unsigned h = 0;
    for (unsigned char c : n) {
      h = h * 32 + c;
      if (h > 1008) h %= 1009;
    }
    by_bucket[static_cast<int>(h)].push_back(n);
  }
  std::vector<std::string> same = by_bucket.begin()->second;
  same.resize(30);
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslCreate(&h, "MANY", 0, 0, 0));
  std::vector<FLDDEF> defs;
  for (const std::string& n : same) defs.push_back(F(1, 0, n.c_str(), DSL_LONG, 3));
  for (int i = 0; i < 500; ++i) defs.push_back(F(1, 0, ("G" + std::to_string(i)).c_str(), DSL_SHORT, 3));
  defs.push_back(F(1, 0, "G7", DSL_LONG, 9));  // a second G7: the first defined is found
  ASSERT_EQ(1, DslAddField(h, defs.data(), static_cast<int>(defs.size())));
  ASSERT_EQ(1, DslBuild(h));
  for (const FLDDEF& d : defs) {
    dsl::Field* f = dsl::FindField(h, d.name);
    ASSERT_NE(nullptr, f) << d.name;
    EXPECT_STREQ(d.name, f->name);
  }
  EXPECT_EQ(DSL_SHORT, dsl::FindField(h, "G7")->type);
  EXPECT_EQ(nullptr, dsl::FindField(h, "NOPE"));
  EXPECT_EQ(nullptr, dsl::FindField(h, (same[0] + "x").c_str()));
  DslDestroy(&h);
}

TEST_F(Records, HandlesFromDefinitions) {
  Register("ADDR", {F(1, 0, "CITY", DSL_STRING, 10), F(1, 0, "ZIP", DSL_LONG, 7, 0, "1000")});
  Register("CUST", {F(1, 0, "ID", DSL_LONG, 5), F(1, 1, "HOME", DSL_GROUP, 0, 0, "ADDR")}, 2);
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslGetHandle(&h, "cust", 0));
  EXPECT_EQ(3 * (4 + 2 * (10 + 4)), h->data_size);  // repeat 2 from the definition
  dsl::Field* zip = dsl::FindField(h, "ZIP");
  ASSERT_NE(nullptr, zip);
  EXPECT_EQ(2, zip->level);                          // ADDR's fields one level under HOME
  EXPECT_EQ(1000, Long(h, "ZIP", {1, 1}));
  DslHandle* same = h;
  EXPECT_EQ(1, DslGetHandle(&same, "CUST", 1));      // the variable holds CUST: unchanged
  EXPECT_EQ(h, same);
  DslHandle* other = nullptr;
  ASSERT_EQ(1, DslGetHandle(&other, "CUST", 0));
  EXPECT_NE(h, other);                               // kind 0: a new handle every time
  EXPECT_EQ(1, DslDestroy(&other));
  EXPECT_EQ(0, DslDestroy(&other));
  DslHandle* p1 = nullptr;
  DslHandle* p2 = nullptr;
  ASSERT_EQ(1, DslGetHandle(&p1, "CUST", 1));
  ASSERT_EQ(1, DslGetHandle(&p2, "CUST", 1));
  EXPECT_EQ(p1, p2);                                 // kind 1: one per definition
  EXPECT_EQ(0, DslDestroy(&p1));                     // not local
  EXPECT_EQ(1, DslIsHandle(p1));
  EXPECT_EQ(1, DslLock(p1));
  EXPECT_EQ(1, DslUnlock(p1));
  DslHandle* none = nullptr;
  EXPECT_EQ(0, DslGetHandle(&none, "NOSUCH", 0));
  Register("BROKEN", {F(1, 0, "G", DSL_GROUP, 0, 0, "MISSING")});
  EXPECT_EQ(0, DslGetHandle(&none, "BROKEN", 0));
  EXPECT_EQ(0, DslIsHandle(&none));
  EXPECT_EQ(0, DslIsHandle(nullptr));
  int local = 0;
  EXPECT_EQ(0, DslIsHandle(&local));
  DslDestroy(&h);
}

// The fault: a kind-2 record joined an existing block without checking its size, so a block
// made for another layout was read out of bounds. The block now states its layout.
TEST_F(Records, SharedRecordsAcrossProcesses) {
  std::string name = "SHR" + std::to_string(getpid() % 100000);
  plat::UnlinkNamedObjects("dslblock." + name);
  Register(name.c_str(), {F(1, 0, "N", DSL_LONG, 9, 0, "5"), F(1, 3, "T", DSL_STRING, 8)});
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslGetHandle(&h, name.c_str(), 2));
  EXPECT_EQ(5, Long(h, "N"));
  SetLong(h, "N", 777);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second process: its own library state, the same block.
    DslHandle* c = SharedRecordInChild(name);
    if (!DslLock(c)) _exit(3);
    int32_t seen;
    int off, slot;
    dsl::ElementAddress(dsl::FindField(c, "N"), nullptr, &off, &slot);
    memcpy(&seen, c->data + off, 4);
    int32_t next = 888;
    memcpy(c->data + off, &next, 4);
    DslUnlock(c);
    _exit(seen == 777 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(888, Long(h, "N"));
  // The same name with another layout is refused.
  DslReset();
  Register(name.c_str(), {F(1, 0, "N", DSL_LONG, 9), F(1, 9, "T", DSL_STRING, 8)});
  DslHandle* other = nullptr;
  EXPECT_EQ(0, DslGetHandle(&other, name.c_str(), 2));
  EXPECT_EQ(nullptr, other);
  EXPECT_EQ(888, Long(h, "N"));  // the first record is untouched
  plat::UnlinkNamedObjects("dslblock." + name);
}

// The fault: the block of kind-2 records outlived its users, so a new process read the old
// records, and after a layout change every later process was refused until the segment was
// deleted by hand. The last user removes it; a block whose users were killed is taken as new.
TEST_F(Records, SharedBlockLivesAsLongAsItsUsers) {
  std::string name = "SHL" + std::to_string(getpid() % 100000);
  std::string segment = "/dev/shm/paxmere.shm.dslblock." + name;
  plat::UnlinkNamedObjects("dslblock." + name);
  auto layout = [&](int text_at) {
    DslReset();
    Register(name.c_str(), {F(1, 0, "N", DSL_LONG, 9, 0, "5"), F(1, text_at, "T", DSL_STRING, 8)});
  };
  layout(3);
  // A user killed while it holds the block leaves it behind with its records.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DslHandle* c = SharedRecordInChild(name);
    SetLong(c, "N", 777);
    raise(SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  struct stat st {};
  ASSERT_EQ(0, stat(segment.c_str(), &st));
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslGetHandle(&h, name.c_str(), 2));
  EXPECT_EQ(5, Long(h, "N"));  // taken as new, not the dead user's 777
  SetLong(h, "N", 12);
  // Another process joins the live block; its leaving does not remove it.
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DslHandle* c = SharedRecordInChild(name);
    int32_t seen;
    int off, slot;
    dsl::ElementAddress(dsl::FindField(c, "N"), nullptr, &off, &slot);
    memcpy(&seen, c->data + off, 4);
    DslExit();
    _exit(seen == 12 ? 0 : 4);
  }
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(0, stat(segment.c_str(), &st));  // this process still uses it
  DslExit();
  EXPECT_NE(0, stat(segment.c_str(), &st));  // the last user removed it
  // ... and its mutex with it (the fault: the mutex's object stayed behind).
  EXPECT_NE(0, stat(("/dev/shm/paxmere.mutex.dslblock." + name).c_str(), &st));
  // With every user gone, another layout of the name is made afresh, not refused.
  DslInit();
  layout(9);
  DslHandle* other = nullptr;
  ASSERT_EQ(1, DslGetHandle(&other, name.c_str(), 2));
  EXPECT_EQ(5, Long(other, "N"));
  plat::UnlinkNamedObjects("dslblock." + name);
}

}  // namespace

namespace {

// Structure queries, status bytes and attributes over the layout of LayoutAndSubscripts.
class FieldQueries : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    ASSERT_EQ(1, DslCreate(&h, "R", 0, 2, 0));
    std::vector<FLDDEF> defs = {F(1, 2, "A", DSL_GROUP), F(2, 0, "X", DSL_LONG, 5),
                                F(2, 1, "Y", DSL_STRING, 5), F(1, 0, "Z", DSL_SHORT, 3)};
    ASSERT_EQ(1, DslAddField(h, defs.data(), 4));
    ASSERT_EQ(1, DslBuild(h));
  }
  void TearDown() override {
    DslDestroy(&h);
    Records::TearDown();
  }
  DslHandle* h = nullptr;
};

TEST_F(FieldQueries, Structure) {
  DslFieldInfo info;
  ASSERT_EQ(1, DslGetFieldInfo(h, "Y", &info));
  EXPECT_STREQ("Y", info.identity);
  EXPECT_EQ(2, info.level);
  EXPECT_EQ(5, info.element_size);
  EXPECT_EQ(2, info.dim_count);
  EXPECT_EQ(2, info.dims[0]);
  EXPECT_EQ(1, info.dims[1]);
  EXPECT_EQ(0, DslGetFieldInfo(h, "NONE", &info));
  ASSERT_EQ(1, DslGetFieldInfo(h, "A", &info));
  EXPECT_EQ(14, info.element_size);
  EXPECT_EQ(3, info.slots_per_element);
  int32_t subs[] = {2, 1, 1};
  int off = -1;
  ASSERT_EQ(1, DslGetFieldOffset(h, "A", "Y", subs, &off));
  EXPECT_EQ(9, off);  // Y(1, 1) is 4 + 5 bytes into A(1)
  EXPECT_EQ(0, DslGetFieldOffset(h, "A", "Z", subs, &off));  // no member field
  int32_t bad[] = {2, 3, 0};
  EXPECT_EQ(0, DslGetFieldOffset(h, "A", "Y", bad, &off));
  const char* list[8];
  EXPECT_EQ(2, DslEnumFields(h, "A", list));
  EXPECT_STREQ("X", list[0]);
  EXPECT_STREQ("Y", list[1]);
  EXPECT_EQ(4, DslEnumFields(h, "", nullptr));
  EXPECT_EQ(1, DslEnumFields(h, "Z", nullptr));
  EXPECT_EQ(0, DslEnumFields(h, "NONE", nullptr));
  EXPECT_STREQ("A", DslGetParent(h, "X"));
  EXPECT_STREQ("R", DslGetParent(h, "Z"));
  EXPECT_EQ(nullptr, DslGetParent(h, ""));
  EXPECT_EQ(1, DslIsGroup(h, "A", "Y"));
  EXPECT_EQ(0, DslIsGroup(h, "A", "Z"));
  EXPECT_EQ(1, DslIsGroup(h, info.identity, "X"));  // an identity stands for its name
}

TEST_F(FieldQueries, StatusAndChanges) {
  int32_t y21[] = {2, 2, 1};
  int st = -1;
  ASSERT_EQ(1, DslGetStatus(h, "Y", y21, &st, 1));
  EXPECT_EQ(0, st);
  EXPECT_EQ(0, DslGetStatus(h, "Y", std::vector<int32_t>{2, 2, 2}.data(), &st, 1));  // out of range
  // Bit 3 survives a value below 256; 256 and above set the byte itself.
  h->status[7 + 1] = 8;
  ASSERT_EQ(1, DslSetStatus(h, "Y", y21, 0, 1));
  EXPECT_EQ(8, h->status[8]);
  ASSERT_EQ(1, DslSetStatus(h, "Y", y21, 256, 1));
  EXPECT_EQ(0, h->status[8]);
  // A run: Y(2, 0) with count 0 covers Y(2, 0) and Y(2, 1).
  int32_t y20[] = {2, 2, 0};
  ASSERT_EQ(1, DslSetStatus(h, "Y", y20, 1, 0));
  EXPECT_EQ(1, h->status[7]);
  EXPECT_EQ(1, h->status[8]);
  ASSERT_EQ(1, DslGetStatus(h, "A", nullptr, &st, 0));  // every element of A
  EXPECT_EQ(1, st);
  // Changes come back one element at a time, outermost first, and are consumed.
  int32_t out[9];
  EXPECT_STREQ("Y", DslGetChanged(h, out, &st));
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(2, out[1]);
  EXPECT_EQ(0, out[2]);
  EXPECT_EQ(1, st);
  EXPECT_STREQ("Y", DslGetChanged(h, out, &st));
  EXPECT_EQ(1, out[2]);
  EXPECT_EQ(nullptr, DslGetChanged(h, out, &st));
  DslSetStatus(h, "Z", nullptr, 4, 1);
  EXPECT_STREQ("Z", DslGetChanged(h, out, &st));
  EXPECT_EQ(0, out[0]);
}

TEST_F(FieldQueries, Attributes) {
  int32_t x1[] = {1, 1};
  ASSERT_EQ(1, DslSetAttribute(h, "X", x1, "ab", 1));
  EXPECT_EQ(2, h->status[3] & 2);  // X(1) is slot 3
  char got[8] = {};
  ASSERT_EQ(got, DslGetAttribute(h, "X", x1, got, 1));
  EXPECT_EQ(0, memcmp(got, "ab", 2));
  h->status[3] = 0;
  ASSERT_EQ(1, DslSetAttribute(h, "X", x1, "ab", 1));  // the same bytes: no change bit
  EXPECT_EQ(0, h->status[3]);
  void* tmp = DslGetAttribute(h, "A", x1, nullptr, 1);  // A(1): 3 slots x 2 bytes
  ASSERT_NE(nullptr, tmp);
  EXPECT_EQ(0, memcmp(tmp, "ab\0\0\0\0", 6));
  DslFreeData(tmp);
  ASSERT_EQ(1, DslSetAttribute(h, "X", x1, nullptr, 1));  // null: zero bytes
  EXPECT_EQ(0, memcmp(h->attr + 6, "\0\0", 2));
  // A record without an attribute area answers null at once.
  DslHandle* plain = nullptr;
  ASSERT_EQ(1, DslCreate(&plain, "P", 0, 0, 0));
  FLDDEF one = F(1, 0, "V", DSL_LONG, 3);
  DslAddField(plain, &one, 1);
  DslBuild(plain);
  EXPECT_EQ(nullptr, DslGetAttribute(plain, "V", nullptr, got, 1));
  EXPECT_EQ(0, DslSetAttribute(plain, "V", nullptr, "ab", 1));
  DslDestroy(&plain);
}

}  // namespace

namespace {

// Values through the element writer: conversions, status bits, runs, clears.
class Values : public FieldQueries {
 protected:
  void SetUp() override {
    FieldQueries::SetUp();
    ASSERT_EQ(1, DslCreate(&v, "V", 0, 0, 0));
    std::vector<FLDDEF> defs = {F(1, 0, "AMT", DSL_LONG, 7, 2, "1.5"), F(1, 3, "TXT", DSL_STRING, 4, 0, "-"),
                                F(1, 0, "SM", DSL_SMALL, 3), F(1, 1, "G", DSL_GROUP),
                                F(2, 0, "GA", DSL_SHORT, 3), F(2, 0, "GB", DSL_STRING, 2)};
    ASSERT_EQ(1, DslAddField(v, defs.data(), static_cast<int>(defs.size())));
    ASSERT_EQ(1, DslBuild(v));
  }
  void TearDown() override {
    DslDestroy(&v);
    FieldQueries::TearDown();
  }
  int Status(const char* name, std::vector<int32_t> subs = {}) {
    std::vector<int32_t> list{static_cast<int32_t>(subs.size())};
    list.insert(list.end(), subs.begin(), subs.end());
    int st = -1;
    DslGetStatus(v, name, list.data(), &st, 1);
    return st;
  }
  DslHandle* v = nullptr;
};

TEST_F(Values, SetAndGetWithConversions) {
  char text[64];
  ASSERT_NE(nullptr, DslGetData(v, "AMT", nullptr, text, DSL_STRING, 1));
  EXPECT_STREQ("     1.50", text);  // the initial value, W = 9
  ASSERT_EQ(1, DslSetData(v, "AMT", nullptr, "123.456", DSL_STRING, 1));
  EXPECT_EQ(12345, Long(v, "AMT"));
  int32_t whole = 0;
  ASSERT_NE(nullptr, DslGetData(v, "AMT", nullptr, &whole, -1, 1));
  EXPECT_EQ(123, whole);  // a scaled field read as its own type is divided
  double d = 0;
  DslGetData(v, "AMT", nullptr, &d, DSL_DOUBLE, 1);
  EXPECT_DOUBLE_EQ(123.45, d);
  // A value the field cannot hold is refused and the old one stays.
  int8_t before = *reinterpret_cast<int8_t*>(static_cast<char*>(DslGetData(v, "SM", nullptr, nullptr, -1, 1)));
  EXPECT_EQ(0, DslSetData(v, "SM", nullptr, "999", DSL_STRING, 1));
  int32_t big = 100000;
  EXPECT_EQ(0, DslSetData(v, "SM", nullptr, &big, DSL_LONG, 1));
  int8_t after;
  DslGetData(v, "SM", nullptr, &after, -1, 1);
  EXPECT_EQ(before, after);
  // Texts of a STRING array: a terminated source empties the rest of the run.
  ASSERT_EQ(1, DslSetData(v, "TXT", nullptr, "abcdxy\0zzzzzzzz", -1, 0));
  char all[32] = {};
  DslGetData(v, "TXT", nullptr, all, -1, 0);
  EXPECT_EQ(0, memcmp(all, "abcdxy              ", 16));
  int32_t t2[] = {1, 2};
  void* one = DslGetData(v, "TXT", t2, nullptr, -1, 1);
  EXPECT_STREQ("    ", static_cast<char*>(one));
  DslFreeData(one);
  EXPECT_EQ(0, DslSetData(v, "TXT", std::vector<int32_t>{1, 4}.data(), "x", -1, 1));
  EXPECT_EQ(0, DslSetData(v, "NONE", nullptr, "x", -1, 1));
}

TEST_F(Values, StatusBitsAndClears) {
  EXPECT_EQ(0, Status("AMT"));
  int32_t v5 = 500;
  ASSERT_EQ(1, DslSetData(v, "AMT", nullptr, &v5, DSL_LONG, 1));  // stored as 50000
  EXPECT_EQ(8 | 4 | 1, Status("AMT"));  // set, changed from cleared to set, value changed
  DslSetStatus(v, "AMT", nullptr, 0, 1);
  EXPECT_EQ(8, Status("AMT"));          // bit 3 kept
  ASSERT_EQ(1, DslSetData(v, "AMT", nullptr, &v5, DSL_LONG, 1));
  EXPECT_EQ(8, Status("AMT"));          // the same value: no change bit
  EXPECT_EQ(0, DslIsClrData(v, "AMT", nullptr, 1));
  ASSERT_EQ(1, DslSetData(v, "AMT", nullptr, nullptr, -1, 1));  // clear
  EXPECT_EQ(4 | 1, Status("AMT"));
  EXPECT_EQ(1, DslIsClrData(v, "AMT", nullptr, 1));
  // A group element is written raw, member by member, in group-copy mode.
  unsigned char g[4] = {7, 0, 'o', 'k'};
  int32_t g1[] = {1, 1};
  ASSERT_EQ(1, DslSetData(v, "G", g1, g, -1, 1));
  int16_t ga = 0;
  DslGetData(v, "GA", g1, &ga, -1, 1);
  EXPECT_EQ(7, ga);
  EXPECT_EQ(0, DslIsClrData(v, "G", nullptr, 0));
  EXPECT_EQ(1, DslIsClrData(v, "G", nullptr, 1));  // G(0) untouched
  ASSERT_EQ(1, DslClear(v, 1));
  EXPECT_EQ(1, DslIsClrData(v, "", nullptr, 0));
  EXPECT_EQ(0, Status("GA", {1}));
  int32_t s[9];
  int st;
  EXPECT_EQ(nullptr, DslGetChanged(v, s, &st));
  ASSERT_EQ(1, DslSetData(v, "GB", g1, "zz", -1, 1));
  ASSERT_EQ(1, DslClear(v, 0));  // without reset the clear shows as a change
  EXPECT_STREQ("GB", DslGetChanged(v, s, &st));
  EXPECT_EQ(5, st);
}

}  // namespace

namespace {

// The handle variable: a handle of another name is let go (not destroyed) before the lookup,
// so a failed lookup leaves the variable null; explicit repeat and attribute size win over the
// definition's.
TEST_F(Records, HandleVariableAndExplicitSizes) {
  Register("ONE", {F(1, 0, "N", DSL_LONG, 5)}, 3);
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslGetHandleEx(&h, "ONE", 1, 2, 0));
  EXPECT_EQ(2 * 4, h->data_size);
  EXPECT_EQ(2 * 2, h->slot_count * h->atr_size);
  DslHandle* var = h;
  EXPECT_EQ(0, DslGetHandle(&var, "NOSUCH", 0));
  EXPECT_EQ(nullptr, var);
  EXPECT_EQ(1, DslIsHandle(h));  // not destroyed
  var = h;
  ASSERT_EQ(1, DslGetHandle(&var, "one", 0));  // same name in another case: unchanged
  EXPECT_EQ(h, var);
  DslHandle* full = nullptr;
  ASSERT_EQ(1, DslGetHandle(&full, "ONE", 0));
  EXPECT_EQ(4 * 4, full->data_size);
  DslDestroy(&full);
  DslDestroy(&h);
}

}  // namespace

namespace {

// A reported change keeps the element's set-bit alone; a byte holding only that bit is no
// change. Attributes mark only the slots whose bytes differ.
TEST_F(FieldQueries, ChangesKeepTheSetBitAndAttributesMarkOnlyDifferingSlots) {
  int32_t x = 3;
  int32_t a1[] = {1, 1};
  ASSERT_EQ(1, DslSetData(h, "X", a1, &x, -1, 1));
  int32_t out[9];
  int st = -1;
  EXPECT_STREQ("X", DslGetChanged(h, out, &st));
  EXPECT_EQ(8 | 4 | 1, st);
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(1, out[1]);
  ASSERT_EQ(1, DslGetStatus(h, "X", a1, &st, 1));
  EXPECT_EQ(8, st);
  EXPECT_EQ(nullptr, DslGetChanged(h, out, &st));
  // Y(0, 0) already holds "ab"; Y(0, 1) does not: one slot of the run changes.
  int32_t y0[] = {2, 0, 0};
  ASSERT_EQ(1, DslSetAttribute(h, "Y", y0, "ab", 1));
  DslSetStatus(h, "", nullptr, 256, 0);
  ASSERT_EQ(1, DslSetAttribute(h, "Y", y0, "ab", 2));
  EXPECT_EQ(0, h->status[1]);
  EXPECT_EQ(2, h->status[2]);
  EXPECT_STREQ("Y", DslGetChanged(h, out, &st));
  EXPECT_EQ(2, st);
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(0, out[1]);
  EXPECT_EQ(1, out[2]);
}

}  // namespace

// The Btrieve import through the exports. Without a client library the import fails as on a
// machine without the product; with the stand-in client of tests/modules/wbtrv32.cc the
// filters, the key choice, the starting reads and the extended reads are checked against what
// a local filter over the same records gives.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "report/filesort.h"
#include "store_fixtures.h"
#include "testing/temp_home.h"

namespace {

// Records of 20 bytes: NAME STRING 8 at 0, AMT LONG at 8, CODE ULONG at 12, SM SMALL at 16.
constexpr int kRecords = 1500;
// The fields stand in the order and with the sizes they have in the file, so the tests can build
// the expected bytes from the same values that BtrieveFile writes.
struct Row {
  std::string name;
  int32_t amt;
  uint32_t code;
  int8_t sm;
};
// A record follows from its number alone, so expectations are computed without reading the file.
// The name always fills its 8 bytes, amt runs from -500 to 499 and repeats every 1000 records, and
// sm runs from -3 to 3. Record 3 is "N00003  ", -389, 3, 0.
Row RowOf(int i) {
  char name[16];
  snprintf(name, sizeof name, "N%05d  ", i);
  return {std::string(name, 8), (i * 37) % 1000 - 500, static_cast<uint32_t>(i), static_cast<int8_t>(i % 7 - 3)};
}

// Gives the low n bytes of v, lowest first, whatever the host's byte order: Le(20, 2) is 14 00.
// With a 32-bit v the shift stays in range only for n up to 4.
std::string Le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Key 0: AMT, an ascending INTEGER; key 1: NAME, a descending STRING.
std::string BtrieveFile() {
  // Each segment takes 16 bytes. Positions count from 1 here, so AMT at offset 8 is passed as 9,
  // while the filters below use offsets from 0.
  auto segment = [](int pos, int len, int flags, int type) {
    std::string s = Le(pos, 2) + Le(len, 2) + Le(flags, 2) + Le(0, 4) + static_cast<char>(type);
    return s + std::string(5, '\0');
  };
  std::string f = "BTS1" + Le(20, 2) + Le(2, 2) + segment(9, 4, 0x100, 1) + segment(1, 8, 0x40, 0);
  f += Le(kRecords, 4);
  for (int i = 0; i < kRecords; ++i) {
    Row r = RowOf(i);
    // The parts must add up to the 20 bytes announced in the header: 8 + 4 + 4 + 1 and 3 of
    // padding.
    f += r.name + Le(static_cast<uint32_t>(r.amt), 4) + Le(r.code, 4) + static_cast<char>(r.sm) + "pad";
  }
  return f;
}

// The entry keeps the bound pointers without copying the texts, so they must outlive it; the
// callers pass literals. The member name stays null, which leaves the field described by type,
// offset and size.
FslFilterEntry Filter(int type, int offset, int size, const char* lower, const char* upper) {
  FslFilterEntry f{};
  f.type = type;
  f.offset = offset;
  f.size = size;
  f.lower = lower;
  f.upper = upper;
  return f;
}

// What the object holds, in appending order: the record numbers behind the positions.
std::vector<int> Imported(FslObject* o) {
  // An index without keys leaves the records in appending order. The first four header bytes hold
  // the record's position, which starts at 1000 and grows by 16: position 1048 is record 3. The
  // object still belongs to the caller; only the index is deleted here.
  std::vector<int> out;
  FslIndex* x = FslCreateIndex(o, nullptr, 0);
  if (!x) return out;
  for (int p = 0; p < FslGetRecordCount(x); ++p) {
    uint32_t pos;
    memcpy(&pos, FslGetHeaderOfIndex(x, p), 4);
    out.push_back(static_cast<int>((pos - 1000) / 16));
  }
  FslDeleteIndex(x);
  return out;
}

// Uses no fixture on purpose of order: the suite below extends the module path for the whole
// process and does not restore it, so this test has to run before that one, as it does in
// declaration order.
TEST(BtrieveWithoutClient, TheOpenFailsWithStatus20) {
  g_log.clear();
  FslObject* o = FslCreateFromBTRV(nullptr, "C:\\DATA\\ORDERS.BTR", nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(nullptr, o);
  EXPECT_TRUE(Logged({"CreateSortObjectFromBtrv(): Btrieve Open Error !! [C:\\DATA\\ORDERS.BTR: 20]"}));
}

class Btrieve : public paxtest::HomeTest {
 protected:
  static void SetUpTestSuite() {
    // The directories already in the variable are kept in front of the test modules.
    std::string path = getenv("PAXMERE_MODULE_PATH") ? getenv("PAXMERE_MODULE_PATH") : "";
    setenv("PAXMERE_MODULE_PATH", (path + ":" + REPORT_TEST_MODULES).c_str(), 1);
  }
  void SetUp() override {
    file = home.Path("ORDERS.BTR");
    home.WriteFile("ORDERS.BTR", BtrieveFile());
    g_log.clear();
    // This import makes the library load the client. The dlopen below uses RTLD_NOLOAD, which only
    // finds a module already in the process, so the three functions act on the very instance the
    // library calls.
    FslObject* probe = FslCreateFromBTRV(nullptr, file.c_str(), nullptr, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, probe) << "the stand-in client did not load";
    FslDeleteObject(probe);
    void* m = dlopen(REPORT_TEST_MODULES "/libwbtrv32.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, m);
    calls = reinterpret_cast<const char* (*)()>(dlsym(m, "StandInCalls"));
    reset = reinterpret_cast<void (*)()>(dlsym(m, "StandInReset"));
    batch_status = reinterpret_cast<void (*)(int)>(dlsym(m, "StandInSetBatchStatus"));
    // Drops the calls of the probe import, so a test starts with an empty log.
    reset();
  }
  // The blank put before the log and the call makes a match start at a whole entry: "9/0" is not
  // found inside "39/0". The end is left open, so an entry with key buffer bytes after it counts
  // too.
  int Count(const std::string& call) {
    std::string all = std::string(" ") + calls() + " ";
    int n = 0;
    for (size_t at = all.find(" " + call); at != std::string::npos; at = all.find(" " + call, at + 1)) ++n;
    return n;
  }
  std::string file;
  const char* (*calls)() = nullptr;
  void (*reset)() = nullptr;
  void (*batch_status)(int) = nullptr;
};

// Log entries read operation/key number. The bytes in brackets are the bound as stored: 9CFFFFFF
// is -100 and EA010000 is 490, lowest byte first, while 4E303031 is the text "N001". A filter on a
// field of no key cannot narrow the reading, so it takes the same three batches as no filter,
// though only ten records match.
TEST_F(Btrieve, KeyChoiceStartingReadsAndRanges) {
  struct Case {
    const char* what;
    std::vector<FslFilterEntry> filters;
    const char* start;   // the starting read with its key buffer's first bytes
    const char* next;    // the extended read
    int batches;         // extended reads made
    bool (*keep)(const Row&);
    bool by_key_desc_name;  // expected order: physical, AMT ascending, or NAME descending
    bool by_amt;
  } cases[] = {
      {"no filter", {}, "33/0", "38/0", 3, [](const Row&) { return true; }, false, false},
      {"both bounds on an ascending key", {Filter(DSL_LONG, 8, 4, "-100", "100")}, "9/0[9CFFFFFF]", "36/0", 1,
       [](const Row& r) { return r.amt >= -100 && r.amt <= 100; }, false, true},
      {"upper bound on a descending key", {Filter(DSL_STRING, 0, 8, nullptr, "N00100")}, "11/1[4E303031]", "36/1", 1,
       [](const Row& r) { return r.name <= "N00100  "; }, true, false},
      {"lower bound on a descending key", {Filter(DSL_STRING, 0, 8, "N01400", "")}, "12/1[4E303134]", "36/1", 1,
       [](const Row& r) { return r.name >= "N01400  "; }, true, false},
      {"a field of no key", {Filter(DSL_ULONG, 12, 4, "10", "19")}, "33/0", "38/0", 3,
       [](const Row& r) { return r.code >= 10 && r.code <= 19; }, false, false},
      {"one-byte numbers by value", {Filter(DSL_SMALL, 16, 1, "-1", "1")}, "33/0", "38/0", 3,
       [](const Row& r) { return r.sm >= -1 && r.sm <= 1; }, false, false},
      {"two keys, the one with more terms", {Filter(DSL_STRING, 0, 8, "N00000", ""), Filter(DSL_LONG, 8, 4, "490", "499")},
       "9/0[EA010000]", "36/0", 1, [](const Row& r) { return r.amt >= 490; }, false, true},
  };
  for (Case& c : cases) {
    reset();
    FslObject* o = FslCreateFromBTRV(nullptr, file.c_str(), nullptr, c.filters.data(),
                                     static_cast<int>(c.filters.size()), nullptr, 0);
    ASSERT_NE(nullptr, o) << c.what;
    // Copied, because the assertions below need this import's log as it stands now.
    std::string log = calls();
    EXPECT_EQ(0u, log.find(std::string("0/-2 15/0 ") + c.start)) << c.what << ": " << log;
    EXPECT_EQ(c.batches, Count(c.next)) << c.what << ": " << log;
    EXPECT_NE(std::string::npos, log.rfind(" 1/")) << c.what;
    std::vector<int> want;
    for (int i = 0; i < kRecords; ++i)
      if (c.keep(RowOf(i))) want.push_back(i);
    // Records 1000 apart share an AMT, such as 0 and 1000 with -500. The stable sort keeps such
    // ties in record order, which the import must match.
    if (c.by_amt)
      std::stable_sort(want.begin(), want.end(), [](int a, int b) { return RowOf(a).amt < RowOf(b).amt; });
    // Names rise with the record number, so descending NAME is simply the reverse.
    if (c.by_key_desc_name) std::reverse(want.begin(), want.end());
    EXPECT_EQ(want, Imported(o)) << c.what;
    FslDeleteObject(o);
  }
}

TEST_F(Btrieve, PiecesBatchStatusesAndRefusals) {
  // Pieces: AMT then NAME at the front, the rest of the record behind them.
  FslFieldEntry pieces[] = {{{0, 0}, 8, 4}, {{0, 0}, 0, 8}};
  // CODE equals the record number, so equal bounds of 3 select record 3 alone.
  FslFilterEntry one = Filter(DSL_ULONG, 12, 4, "3", "3");
  FslObject* o = FslCreateFromBTRV(nullptr, file.c_str(), "", &one, 1, pieces, 2);
  ASSERT_NE(nullptr, o);
  FslIndex* x = FslCreateIndex(o, nullptr, 0);
  ASSERT_EQ(1, FslGetRecordCount(x));
  Row r = RowOf(3);
  // The two pieces take bytes 0 to 11; CODE, SM and the padding keep their order behind them, and
  // the length stays 20.
  std::string want = Le(static_cast<uint32_t>(r.amt), 4) + r.name + Le(3, 4) + static_cast<char>(r.sm) + "pad";
  EXPECT_EQ(want, std::string(static_cast<const char*>(FslGetRecordOfIndex(x, 0)), 20));
  FslDeleteObject(o);

  // Reject limit without a key range reads on; another status ends the import.
  batch_status(60);
  o = FslCreateFromBTRV(nullptr, file.c_str(), nullptr, nullptr, 0, nullptr, 0);
  ASSERT_NE(nullptr, o);
  EXPECT_EQ(kRecords, static_cast<int>(Imported(o).size()));
  FslDeleteObject(o);
  // The range covers every AMT in the file, so a stop after one batch comes from the status and
  // not from reaching the upper bound.
  FslFilterEntry range = Filter(DSL_LONG, 8, 4, "-500", "499");
  reset();
  batch_status(60);
  o = FslCreateFromBTRV(nullptr, file.c_str(), nullptr, &range, 1, nullptr, 0);
  EXPECT_EQ(1, Count("36/0"));  // with a key range it stops after the batch
  FslDeleteObject(o);
  batch_status(5);
  g_log.clear();
  EXPECT_EQ(nullptr, FslCreateFromBTRV(nullptr, file.c_str(), nullptr, nullptr, 0, nullptr, 0));
  EXPECT_TRUE(Logged({"Btrieve Get Extended Error !! [5]"}));
  // The client stays loaded, so the forced status must not reach the imports that follow.
  batch_status(-1);

  // An object of another record length, a file that is not there, a filter past the record.
  FslObject* other = FslCreateObject(nullptr, 28, 4);
  g_log.clear();
  EXPECT_EQ(0, FslLoadFromBTRV(other, file.c_str(), nullptr, nullptr, 0));
  EXPECT_TRUE(Logged({"Btrieve Record Length Error !! [20]<>[28]"}));
  FslDeleteObject(other);
  std::string none = home.Path("NONE.BTR");
  EXPECT_EQ(nullptr, FslCreateFromBTRV(nullptr, none.c_str(), nullptr, nullptr, 0, nullptr, 0));
  EXPECT_TRUE(Logged({"Btrieve Open Error !! [" + none + ": 12]"}));
  // Four bytes from offset 18 would end at 22, beyond the 20-byte record.
  FslFilterEntry past = Filter(DSL_LONG, 18, 4, "1", "");
  EXPECT_EQ(nullptr, FslCreateFromBTRV(nullptr, file.c_str(), nullptr, &past, 1, nullptr, 0));
}

TEST_F(Btrieve, IntoARecordOfTheStoreByMemberNames) {
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslCreate(&h, "ORDER", 0, 0, 0));
  // The members of E mirror the file's record: 8 + 4 + 4 + 1 + 3 bytes. The 9 given for AMT and
  // CODE is a display length, not their stored size of 4.
  std::vector<FLDDEF> defs = {MakeFldDef(1, 0, "E", DSL_GROUP), MakeFldDef(2, 0, "NAME", DSL_STRING, 8),
                              MakeFldDef(2, 0, "AMT", DSL_LONG, 9), MakeFldDef(2, 0, "CODE", DSL_ULONG, 9),
                              MakeFldDef(2, 0, "SM", DSL_SMALL, 3), MakeFldDef(2, 0, "PAD", DSL_STRING, 3)};
  ASSERT_EQ(1, DslAddField(h, defs.data(), static_cast<int>(defs.size())));
  ASSERT_EQ(1, DslBuild(h));
  FslObject* o = FslCreateFromDSL(h, "E", 4);
  ASSERT_NE(nullptr, o);
  // Only the member name and the bounds are given. The load looks the member up and writes its
  // offset, type and size back into this entry.
  FslFilterEntry f{};
  f.member = "AMT";
  f.lower = "0";
  f.upper = "9";
  ASSERT_EQ(1, FslLoadFromBTRV(o, file.c_str(), nullptr, &f, 1));
  EXPECT_EQ(8, f.offset);
  EXPECT_EQ(DSL_LONG, f.type);
  EXPECT_EQ(4, f.size);
  int want = 0;
  for (int i = 0; i < kRecords; ++i) want += RowOf(i).amt >= 0 && RowOf(i).amt <= 9;
  EXPECT_EQ(want, static_cast<int>(Imported(o).size()));
  // The entry still carries AMT's offset, type and size, yet the load fails: a name that is given
  // has to be found.
  f.member = "NOPE";
  EXPECT_EQ(0, FslLoadFromBTRV(o, file.c_str(), nullptr, &f, 1));
  FslDeleteObject(o);
  DslDestroy(&h);
}

}  // namespace

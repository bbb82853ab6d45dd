// Sort objects and indexes through the exports: the temporary file, the order of an index
// against `LC_ALL=C sort -s` and Python's `sorted`, search, select, hide, modes, appends after
// an index, pieces, and records moved back into a record of the store.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "python_cases.h"
#include "report/filesort.h"
#include "sort_inputs.h"
#include "store_fixtures.h"
#include "testing/temp_home.h"

namespace {

// Records of 24 bytes: KEY STRING 8 at 0, AMT LONG at 8, RATE DOUBLE at 12, SEQ LONG at 20.
struct Rec {
  char key[8];
  int32_t amt;
  double rate;
  int32_t seq;
};
std::string Bytes(const char* key, int32_t amt, double rate, int32_t seq) {
  std::string b(24, ' ');
  memcpy(&b[0], key, std::min<size_t>(8, strlen(key)));
  memcpy(&b[8], &amt, 4);
  memcpy(&b[12], &rate, 8);
  memcpy(&b[20], &seq, 4);
  return b;
}
Rec Read(const void* p) {
  Rec r;
  const char* b = static_cast<const char*>(p);
  memcpy(r.key, b, 8);
  memcpy(&r.amt, b + 8, 4);
  memcpy(&r.rate, b + 12, 8);
  memcpy(&r.seq, b + 20, 4);
  return r;
}

FslKeyDesc Key(int type, int offset, int dsplen, bool descending = false, int decimals = 0) {
  FslKeyDesc k{};
  k.type = type;
  k.offset = offset;
  k.dsplen = dsplen;
  k.decimals = decimals;
  k.descending = descending ? 1 : 0;
  return k;
}

std::vector<int> Seqs(FslIndex* x) {
  std::vector<int> v;
  for (int p = 0; p < FslGetRecordCount(x); ++p) v.push_back(Read(FslGetRecordOfIndex(x, p)).seq);
  return v;
}

class Filesort : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    const char* t = getenv("TMPDIR");
    old_tmp = t ? t : "";
    had_tmp = t != nullptr;
    setenv("TMPDIR", home.dir().c_str(), 1);
  }
  void TearDown() override {
    if (had_tmp) setenv("TMPDIR", old_tmp.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  FslObject* Object(const std::vector<std::string>& records) {
    FslObject* o = FslCreateObject(nullptr, 24, 0);
    EXPECT_NE(nullptr, o);
    for (const std::string& r : records) EXPECT_EQ(1, FslAddRecord(o, r.data()));
    return o;
  }
  std::string old_tmp;
  bool had_tmp = false;
};

// The open descriptors whose target lies in dir.
std::vector<std::string> OpenFilesIn(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (strncmp(target, dir.c_str(), dir.size()) == 0) out.push_back(link + " " + target);
  }
  closedir(d);
  return out;
}

TEST_F(Filesort, TheTemporaryFileIsPrivateAndGoesWithTheObject) {
  EXPECT_EQ(nullptr, FslCreateObject(nullptr, 0, 0));
  EXPECT_EQ(nullptr, FslCreateObject(nullptr, 10, -1));
  FslObject* o = Object({Bytes("A", 1, 0, 0)});
  std::vector<std::string> open = OpenFilesIn(home.dir());
  ASSERT_EQ(1u, open.size());
  EXPECT_NE(std::string::npos, open[0].find("/FS")) << open[0];
  EXPECT_NE(std::string::npos, open[0].find("(deleted)")) << open[0];  // no name left behind
  struct stat st;
  ASSERT_EQ(0, stat(open[0].substr(0, open[0].find(' ')).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(1, FslDeleteObject(o));
  EXPECT_TRUE(OpenFilesIn(home.dir()).empty());
  EXPECT_EQ(0, FslDeleteObject(o));  // no longer an object
  EXPECT_EQ(0, FslAddRecord(o, "x"));
}

TEST_F(Filesort, EmptyObjectsAndBadKeys) {
  FslObject* o = Object({});
  FslKeyDesc k = Key(DSL_STRING, 0, 8);
  FslIndex* x = FslCreateIndex(o, &k, 1);
  ASSERT_NE(nullptr, x);
  EXPECT_EQ(0, FslGetRecordCount(x));
  EXPECT_EQ(-1, FslSelectRecord(x, "*", nullptr, nullptr));
  EXPECT_EQ(nullptr, FslGetRecordOfIndex(x, 0));
  EXPECT_EQ(24, FslGetRecordLength(x));
  // A key that reaches past the record is refused, as is an unknown type.
  FslKeyDesc past = Key(DSL_DOUBLE, 20, 8), bad = Key(42, 0, 4);
  EXPECT_EQ(nullptr, FslCreateIndex(o, &past, 1));
  EXPECT_EQ(nullptr, FslCreateIndex(o, &bad, 1));
  EXPECT_EQ(1, FslDeleteIndex(x));
  EXPECT_EQ(0, FslDeleteIndex(x));
  EXPECT_EQ(0, FslGetRecordCount(x));
  FslDeleteObject(o);
}

class IndexOrder : public Filesort, public ::testing::WithParamInterface<const char*> {};

// 3000 records (several write buffers): KEY ascending; KEY descending then AMT; AMT then
// RATE descending.
TEST_P(IndexOrder, SameAsSortAndPython) {
  const int n = 3000;
  std::vector<int> v = ShapeOfKeys(GetParam(), n);
  std::vector<std::string> recs;
  std::string lines;
  for (int i = 0; i < n; ++i) {
    char key[9] = {};
    int x = v[i];
    snprintf(key, sizeof key, "%c%c%c%s", 'A' + x / 676 % 26, 'A' + x / 26 % 26, 'A' + x % 26, x % 4 == 1 ? "q" : "");
    int32_t amt = (x * 7919) % 211 - 100;
    double rate = (i % 13) * 0.25 - 1;
    recs.push_back(Bytes(key, amt, rate, i));
    char line[96];
    snprintf(line, sizeof line, "%-8s\t%d\t%.17g\t%d\n", key, amt, rate, i);
    lines += line;
  }
  std::string file = home.Path("keys.txt");
  std::ofstream(file) << lines;
  std::ofstream(home.Path("ref.py"))
      << "import sys\n"
         "rows=[l.split('\\t') for l in open(sys.argv[1]).read().splitlines()]\n"
         "for i in sorted(range(len(rows)), key=lambda i: (int(rows[i][1]), -float(rows[i][2]))):\n"
         "  print('x\\t' + rows[i][3])\n";
  FslObject* o = Object(recs);
  struct Run {
    std::vector<FslKeyDesc> keys;
    std::string reference;
    int column;
  } runs[] = {
      {{Key(DSL_STRING, 0, 8)}, "LC_ALL=C sort -s -t'\t' -k1,1 " + file, 3},
      {{Key(DSL_STRING, 0, 8, true), Key(DSL_LONG, 8, 9)}, "LC_ALL=C sort -s -t'\t' -k1,1r -k2,2n " + file, 3},
      {{Key(DSL_LONG, 8, 9), Key(DSL_DOUBLE, 12, 10, true, 2)}, "python3 " + home.Path("ref.py") + " " + file, 1},
  };
  for (Run& r : runs) {
    FslIndex* x = FslCreateIndex(o, r.keys.data(), static_cast<int>(r.keys.size()));
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(n, FslGetRecordCount(x));
    EXPECT_EQ(ColumnOf(CaptureCommand(r.reference), r.column), Seqs(x)) << r.reference;
  }
  FslDeleteObject(o);
}

INSTANTIATE_TEST_SUITE_P(Inputs, IndexOrder, ::testing::Values("sorted", "reversed", "organ-pipe", "equal"),
                         ShapeName());

// Floating keys: minus zero equals zero (equal keys keep their order), every NaN goes after
// every number; one-byte numbers by their sign.
TEST_F(Filesort, FloatingAndSmallKeysInOrder) {
  FslObject* o = FslCreateObject(nullptr, 9, 0);
  float values[] = {3.5f, NAN, -0.0f, -2.0f, 0.0f, NAN, 1e30f};
  int8_t smalls[] = {-1, 5, -128, 127, 0, -1, 1};
  for (int i = 0; i < 7; ++i) {
    unsigned char rec[9];
    memcpy(rec, &values[i], 4);
    rec[4] = static_cast<unsigned char>(smalls[i]);
    memcpy(rec + 5, &i, 4);
    ASSERT_EQ(1, FslAddRecord(o, rec));
  }
  auto order = [](FslIndex* x) {
    std::vector<int> v;
    for (int p = 0; p < FslGetRecordCount(x); ++p) {
      int32_t seq;
      memcpy(&seq, static_cast<const char*>(FslGetRecordOfIndex(x, p)) + 5, 4);
      v.push_back(seq);
    }
    return v;
  };
  FslKeyDesc up = Key(DSL_FLOAT, 0, 8), down = Key(DSL_FLOAT, 0, 8, true), small = Key(DSL_SMALL, 4, 4);
  EXPECT_EQ((std::vector<int>{3, 2, 4, 0, 6, 1, 5}), order(FslCreateIndex(o, &up, 1)));
  EXPECT_EQ((std::vector<int>{1, 5, 6, 0, 2, 4, 3}), order(FslCreateIndex(o, &down, 1)));
  EXPECT_EQ((std::vector<int>{2, 0, 5, 4, 6, 1, 3}), order(FslCreateIndex(o, &small, 1)));
  FslDeleteObject(o);
}

TEST_F(Filesort, SearchSelectHideAndModes) {
  FslObject* o = Object({Bytes("ABD", 1, 0, 0), Bytes("ABC", -5, 0, 1), Bytes("ABCX", 2, 0, 2),
                         Bytes("AB", 3, 0, 3), Bytes("ABC", 4, 0, 4), Bytes("B", 5, 0, 5),
                         Bytes("ABCX", 6, 0, 6)});
  FslKeyDesc keys[] = {Key(DSL_STRING, 0, 8), Key(DSL_LONG, 8, 4)};
  FslIndex* x = FslCreateIndex(o, keys, 2);
  ASSERT_NE(nullptr, x);
  EXPECT_EQ((std::vector<int>{3, 1, 4, 2, 6, 0, 5}), Seqs(x));
  struct Search {
    const char* key;
    int32_t amt;
    int found, position;
  } searches[] = {{"ABC", 4, 1, 2}, {"ABC", 0, 0, 2}, {"ABCX", 2, 1, 3}, {"AA", 0, 0, 0}, {"C", 0, 0, 7}};
  for (const Search& s : searches) {
    std::string value = Bytes(s.key, s.amt, 0, 0).substr(0, 12);
    int pos = -1;
    EXPECT_EQ(s.found, FslSearchRecord(x, &pos, value.data())) << s.key << s.amt;
    EXPECT_EQ(s.position, pos) << s.key << s.amt;
  }
  // Mode 1 counts from the end.
  ASSERT_EQ(1, FslSetIndexMode(x, -1));
  EXPECT_EQ(1, FslGetIndexMode(x));
  EXPECT_EQ(5, Read(FslGetRecordOfIndex(x, 0)).seq);
  EXPECT_EQ(0, FslSetIndexMode(x, 2));
  ASSERT_EQ(1, FslSetIndexMode(x, 0));
  // A literal beginning starts the scan at its first candidate; the record whose first key is
  // exactly the literal and whose second key is negative is among them.
  EXPECT_EQ(4, FslSelectRecord(x, "ABC*", nullptr, nullptr));
  EXPECT_EQ((std::vector<int>{1, 4, 2, 6}), Seqs(x));
  EXPECT_EQ(1, FslSelectReset(x));
  EXPECT_EQ(1, FslSelectRecord(x, "*D*", nullptr, nullptr));
  EXPECT_EQ(0, Read(FslGetRecordOfIndex(x, 0)).seq);
  ASSERT_EQ(1, FslSelectReset(x));
  EXPECT_EQ(2, FslSelectRecord(x, "ABCX", nullptr, nullptr));
  ASSERT_EQ(1, FslSelectReset(x));
  EXPECT_EQ(7, FslGetRecordCount(x));
  // Hiding moves a record behind the selection; a reset sorts it back.
  ASSERT_EQ(1, FslHideRecord(x, 0));
  EXPECT_EQ((std::vector<int>{1, 4, 2, 6, 0, 5}), Seqs(x));
  EXPECT_EQ(0, FslHideRecord(x, 6));
  ASSERT_EQ(1, FslSelectReset(x));
  EXPECT_EQ((std::vector<int>{3, 1, 4, 2, 6, 0, 5}), Seqs(x));
  // A descending first key: the literal still finds its run.
  FslKeyDesc down = Key(DSL_STRING, 0, 8, true);
  FslIndex* y = FslCreateIndex(o, &down, 1);
  EXPECT_EQ((std::vector<int>{5, 0, 2, 6, 1, 4, 3}), Seqs(y));
  EXPECT_EQ(4, FslSelectRecord(y, "ABC*", nullptr, nullptr));
  EXPECT_EQ((std::vector<int>{2, 6, 1, 4}), Seqs(y));
  // Numbers match as their texts of the display length.
  FslKeyDesc amt = Key(DSL_LONG, 8, 3);
  FslIndex* z = FslCreateIndex(o, &amt, 1);
  EXPECT_EQ(1, FslSelectRecord(z, " -5", nullptr, nullptr));
  FslDeleteObject(o);
}

TEST_F(Filesort, AppendsAfterAnIndexAndPieces) {
  FslObject* o = Object({Bytes("B", 0, 0, 0), Bytes("A", 0, 0, 1)});
  FslKeyDesc k = Key(DSL_STRING, 0, 8);
  FslIndex* x = FslCreateIndex(o, &k, 1);
  ASSERT_EQ(1, FslAddRecord(o, Bytes("0", 0, 0, 2).data()));
  EXPECT_EQ((std::vector<int>{1, 0}), Seqs(x));  // built before the append
  FslIndex* y = FslCreateIndex(o, &k, 1);
  EXPECT_EQ((std::vector<int>{2, 1, 0}), Seqs(y));
  ASSERT_EQ(1, FslHideRecord(x, 0));
  ASSERT_EQ(1, FslSelectReset(x));  // now over the new mapping
  EXPECT_EQ((std::vector<int>{2, 1, 0}), Seqs(x));
  FslDeleteObject(o);
  // Pieces: SEQ then KEY's first 2 bytes, behind a 4-byte header.
  FslFieldEntry pieces[] = {{{0, 0}, 20, 4}, {{0, 0}, 0, 2}};
  FslObject* p = FslCreateObject(pieces, 2, 4);
  std::string rec = "HDR!" + Bytes("XYZ", 0, 0, 77);
  ASSERT_EQ(1, FslAddRecord(p, rec.data()));
  FslIndex* i = FslCreateIndex(p, nullptr, 0);
  EXPECT_EQ(6, FslGetRecordLength(i));
  EXPECT_EQ(4, FslGetHeaderLength(i));
  EXPECT_EQ(0, memcmp(FslGetHeaderOfIndex(i, 0), "HDR!\x4D\0\0\0XY", 10));
  FslDeleteObject(p);
}

TEST_F(Filesort, RecordsOfTheStoreAndBack) {
  DslExit();
  DslInit();
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslCreate(&h, "R", 0, 0, 0));
  std::vector<FLDDEF> defs = {MakeFldDef(1, 4, "E", DSL_GROUP), MakeFldDef(2, 0, "K", DSL_STRING, 3),
                              MakeFldDef(2, 1, "V", DSL_SHORT, 4)};
  ASSERT_EQ(1, DslAddField(h, defs.data(), 3));
  ASSERT_EQ(1, DslBuild(h));
  EXPECT_EQ(nullptr, FslCreateFromDSL(h, "K", 0));  // not a group
  FslObject* o = FslCreateFromDSL(h, "E", 0);
  ASSERT_NE(nullptr, o);
  for (int i = 0; i < 8; ++i) {
    unsigned char rec[7] = {static_cast<unsigned char>('a' + i), ' ', ' '};
    int16_t v0 = static_cast<int16_t>(i % 3), v1 = static_cast<int16_t>(-i);
    memcpy(rec + 3, &v0, 2);
    memcpy(rec + 5, &v1, 2);
    ASSERT_EQ(1, FslAddRecord(o, rec));
  }
  // V(1) descending: -0, -1, ... so the order is the order of appending; V(0) ascending first.
  int32_t sub1[] = {2, 0, 1};  // E(0), V(1)
  FslKeyDesc keys[2] = {};
  keys[0].member = "V";
  keys[1].member = "V";
  keys[1].subscripts = sub1;
  keys[1].descending = 1;
  FslIndex* x = FslCreateIndex(o, keys, 2);
  ASSERT_NE(nullptr, x);
  FslKeyDesc unknown{};
  unknown.member = "NOPE";
  EXPECT_EQ(nullptr, FslCreateIndex(o, &unknown, 1));
  EXPECT_EQ(2, FslSelectRecord(x, "   2", "V", nullptr));
  ASSERT_EQ(1, FslSelectReset(x));
  // n <= 0 copies no more records than the field has elements.
  EXPECT_EQ(5, FslMoveRecord(x, 0, nullptr, 0));
  std::string order;
  for (int i = 0; i < 5; ++i) {
    int32_t s[] = {1, i};
    char* t = static_cast<char*>(DslGetData(h, "K", s, nullptr, -1, 1));
    order += t[0];
    DslFreeData(t);
  }
  EXPECT_EQ("adgbe", order);  // V(0) = 0: a d g; = 1: b e
  int32_t from3[] = {1, 3};
  EXPECT_EQ(2, FslMoveRecord(x, 6, from3, 5));  // only positions 6 and 7 exist
  FslDeleteObject(o);
  DslDestroy(&h);
  DslExit();
}

}  // namespace

namespace {

// The text a number is matched as: printed to the key's display length (scaled integers with
// their decimals), only its last display-length characters kept.
TEST_F(Filesort, SelectMatchesNumbersAsTheirValueTexts) {
  struct Case {
    int type, offset, dsplen, decimals;
    const char* pattern;
    int matched;
  } cases[] = {
      {DSL_LONG, 8, 7, 2, " 123.45", 1},  // 12345 scaled by 100
      {DSL_LONG, 8, 7, 2, "*-0.05", 1},   // -5
      {DSL_LONG, 8, 3, 0, "345", 2},      // 12345 and -12345 keep their last three characters
      {DSL_LONG, 8, 6, 0, "-12345", 1},
      {DSL_DOUBLE, 12, 6, 2, "  2.50", 1},
      {DSL_DOUBLE, 12, 4, 1, "-0.1", 1},
      {DSL_STRING, 0, 3, 0, "ABC", 2},    // within the display length
  };
  for (const Case& c : cases) {
    FslObject* o = Object({Bytes("ABCD", 12345, 2.5, 0), Bytes("ABC", -5, -0.125, 1), Bytes("X", -12345, 0, 2)});
    FslKeyDesc k = Key(c.type, c.offset, c.dsplen, false, c.decimals);
    FslIndex* x = FslCreateIndex(o, &k, 1);
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(c.matched, FslSelectRecord(x, c.pattern, nullptr, nullptr)) << c.pattern;
    FslDeleteObject(o);
  }
}

}  // namespace

namespace {

// Without a field name the records are the elements of the record itself.
TEST_F(Filesort, RecordsAreTheWholeRecordsElementsWithoutAFieldName) {
  DslExit();
  DslInit();
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslCreate(&h, "W", 2, 0, 0));
  FLDDEF v = MakeFldDef(1, 0, "V", DSL_LONG, 5);
  ASSERT_EQ(1, DslAddField(h, &v, 1));
  ASSERT_EQ(1, DslBuild(h));
  FslObject* o = FslCreateFromDSL(h, nullptr, 0);
  ASSERT_NE(nullptr, o);
  for (int32_t x : {5, 9, 7}) ASSERT_EQ(1, FslAddRecord(o, &x));
  FslKeyDesc k{};
  k.member = "V";
  k.descending = 1;
  FslIndex* x = FslCreateIndex(o, &k, 1);
  ASSERT_NE(nullptr, x);
  EXPECT_EQ(4, FslGetRecordLength(x));
  EXPECT_EQ(3, FslMoveRecord(x, 0, nullptr, 0));
  std::vector<int32_t> got;
  for (int i = 0; i < 3; ++i) {
    int32_t s[] = {1, i}, value = 0;
    DslGetData(h, "V", s, &value, -1, 1);
    got.push_back(value);
  }
  EXPECT_EQ((std::vector<int32_t>{9, 7, 5}), got);
  FslDeleteObject(o);
  DslDestroy(&h);
  DslExit();
}

}  // namespace

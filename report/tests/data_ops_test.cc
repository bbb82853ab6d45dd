// The record store's moves, comparisons and array operations, through the exports. Sorting is
// checked against independent sorters: `LC_ALL=C sort -s` over the key texts, and Python's
// stable `sorted` over numeric keys, for sorted, reversed, organ-pipe and equal-key inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "python_cases.h"
#include "report/recordstore.h"
#include "sort_inputs.h"
#include "store_fixtures.h"
#include "testing/temp_home.h"

namespace {

FLDDEF F(int level, int repeat, const char* name, int type, int len = 0, int dec = 0,
         const char* value = nullptr) {
  return MakeFldDef(level, repeat, name, type, len, dec, 0, value);
}

std::vector<int32_t> Subs(std::vector<int32_t> s) {
  s.insert(s.begin(), static_cast<int32_t>(s.size()));
  return s;
}

DslHandle* Build(const char* name, std::vector<FLDDEF> defs, int repeat = 0) {
  DslHandle* h = nullptr;
  EXPECT_EQ(1, DslCreate(&h, name, repeat, 0, 0));
  EXPECT_EQ(1, DslAddField(h, defs.data(), static_cast<int>(defs.size())));
  EXPECT_EQ(1, DslBuild(h));
  return h;
}

std::string Text(DslHandle* h, const char* field, std::vector<int32_t> subs = {}) {
  auto list = Subs(subs);
  void* p = DslGetData(h, field, list.data(), nullptr, DSL_STRING, 1);
  std::string s = p ? static_cast<char*>(p) : "<null>";
  DslFreeData(p);
  return s;
}

int32_t Long(DslHandle* h, const char* field, std::vector<int32_t> subs = {}) {
  auto list = Subs(subs);
  int32_t v = -99999;
  DslGetData(h, field, list.data(), &v, DSL_LONG, 1);
  return v;
}

int Status(DslHandle* h, const char* field, std::vector<int32_t> subs = {}) {
  auto list = Subs(subs);
  int st = -1;
  DslGetStatus(h, field, list.data(), &st, 1);
  return st;
}

class DataOps : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    DslExit();
    DslInit();
  }
  void TearDown() override { DslExit(); }
};

TEST_F(DataOps, MoveToGroupsByMemberNameAndByConversion) {
  // G1 (A LONG, B STRING 4) into G2 (B STRING 6, C LONG): only B moves, filled to 6.
  DslHandle* s = Build("S", {F(1, 0, "G1", DSL_GROUP), F(2, 0, "A", DSL_LONG, 5), F(2, 0, "B", DSL_STRING, 4),
                             F(1, 2, "N", DSL_LONG, 6, 2), F(1, 0, "BIN", DSL_BINARY, 2),
                             F(1, 2, "T", DSL_STRING, 3)});
  DslHandle* d = Build("D", {F(1, 0, "G2", DSL_GROUP), F(2, 0, "B", DSL_STRING, 6), F(2, 0, "C", DSL_LONG, 5),
                             F(1, 2, "NT", DSL_STRING, 4), F(1, 2, "NS", DSL_SHORT, 4),
                             F(1, 2, "ND", DSL_DOUBLE, 8, 2)});
  DslHandle* d2 = Build("D2", {F(1, 0, "H1", DSL_GROUP), F(2, 0, "A", DSL_LONG, 5), F(2, 0, "B", DSL_STRING, 4)});
  ASSERT_EQ(1, DslSetData(s, "A", nullptr, "42", DSL_STRING, 1));
  ASSERT_EQ(1, DslSetData(s, "B", nullptr, "wxyz", DSL_STRING, 1));
  ASSERT_EQ(1, DslSetData(d, "C", nullptr, "7", DSL_STRING, 1));
  ASSERT_EQ(1, DslMoveTo(s, "G1", nullptr, d, "G2", nullptr, 0));
  EXPECT_EQ("wxyz  ", Text(d, "B"));
  EXPECT_EQ(7, Long(d, "C"));
  EXPECT_EQ(8 | 4 | 1, Status(d, "B"));
  // Same shape and names: a raw group copy.
  ASSERT_EQ(1, DslMoveTo(s, "G1", nullptr, d2, "H1", nullptr, 0));
  EXPECT_EQ(42, Long(d2, "A"));
  EXPECT_EQ("wxyz", Text(d2, "B"));
  // Numbers into texts (right-aligned, the last characters kept) and other numbers.
  double vals[] = {1.25, -3.5, 12345.67};
  ASSERT_EQ(1, DslSetData(s, "N", nullptr, vals, DSL_DOUBLE, 3));
  ASSERT_EQ(1, DslMoveTo(s, "N", nullptr, d, "NT", nullptr, 0));
  EXPECT_EQ("1.25", Text(d, "NT", {0}));  // W = 8: "    1.25" keeps its last 4
  EXPECT_EQ("3.50", Text(d, "NT", {1}));
  EXPECT_EQ("5.67", Text(d, "NT", {2}));
  ASSERT_EQ(1, DslMoveTo(s, "N", nullptr, d, "NS", nullptr, 0));
  int16_t ns[3];
  DslGetData(d, "NS", nullptr, ns, -1, 3);
  EXPECT_EQ(1, ns[0]);
  EXPECT_EQ(-3, ns[1]);
  EXPECT_EQ(12345, ns[2]);
  ASSERT_EQ(1, DslMoveTo(s, "N", Subs({1}).data(), d, "ND", nullptr, 1));
  double nd = 0;
  DslGetData(d, "ND", nullptr, &nd, -1, 1);
  EXPECT_DOUBLE_EQ(-3.5, nd);
  // Refused: BINARY into STRING, unknown names; a count cut to the shorter run.
  EXPECT_EQ(0, DslMoveTo(s, "BIN", nullptr, d, "NT", nullptr, 1));
  EXPECT_EQ(0, DslMoveTo(s, "NONE", nullptr, d, "NT", nullptr, 1));
  EXPECT_EQ(0, DslMoveTo(s, "N", nullptr, d, "NONE", nullptr, 1));
  EXPECT_EQ(0, DslMoveTo(s, "N", Subs({3}).data(), d, "NT", nullptr, 1));
  DslDestroy(&s);
  DslDestroy(&d);
  DslDestroy(&d2);
}

// In zero-terminated mode every text element ends in zero bytes: a move of the array keeps
// each element (a terminated element must not empty the ones after it).
TEST_F(DataOps, MoveOfATextArrayInZeroTerminatedMode) {
  DslStrMode(1);
  DslHandle* s = Build("S", {F(1, 2, "T", DSL_STRING, 3)});
  DslHandle* d = Build("D", {F(1, 2, "T", DSL_STRING, 3)});
  ASSERT_EQ(1, DslSetData(s, "T", Subs({0}).data(), "a", -1, 1));
  ASSERT_EQ(1, DslSetData(s, "T", Subs({1}).data(), "bc", -1, 1));
  ASSERT_EQ(1, DslSetData(s, "T", Subs({2}).data(), "def", -1, 1));
  ASSERT_EQ(1, DslMoveTo(s, "T", nullptr, d, "T", nullptr, 0));
  EXPECT_EQ("a", Text(d, "T", {0}));
  EXPECT_EQ("bc", Text(d, "T", {1}));
  EXPECT_EQ("def", Text(d, "T", {2}));
  DslDestroy(&s);
  DslDestroy(&d);
}

TEST_F(DataOps, CompareAndCmpData) {
  DslHandle* h = Build("R", {F(1, 2, "A", DSL_STRING, 4), F(1, 0, "B", DSL_STRING, 6), F(1, 2, "L", DSL_LONG, 5),
                             F(1, 0, "S", DSL_SHORT, 5)});
  ASSERT_EQ(1, DslSetData(h, "A", nullptr, "ab  ab  ac  ", -1, 3));
  ASSERT_EQ(1, DslSetData(h, "B", nullptr, "ab", -1, 1));
  int32_t ls[] = {1, 1, 256};
  ASSERT_EQ(1, DslSetData(h, "L", nullptr, ls, -1, 3));
  struct Case {
    const char* a;
    std::vector<int32_t> sa;
    const char* b;
    std::vector<int32_t> sb;
    int count, ok, result;
  } cases[] = {
      {"A", {0}, "A", {1}, 1, 1, 0},
      {"A", {0}, "A", {1}, 2, 1, -1},  // ab ab against ab ac
      {"A", {2}, "A", {0}, 1, 1, 1},
      {"A", {0}, "B", {}, 1, 1, 0},    // texts of other sizes compare as texts
      {"L", {0}, "L", {1}, 1, 1, 0},
      {"L", {1}, "L", {2}, 1, 1, 1},   // stored bytes: 1 = 01 00.. against 256 = 00 01..
      {"L", {}, "S", {}, 1, 0, 0},     // another type
      {"A", {3}, "A", {}, 1, 0, 0},    // out of range
      {"X", {}, "A", {}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto sa = Subs(c.sa), sb = Subs(c.sb);
    int r = 99;
    EXPECT_EQ(c.ok, DslCompare(h, c.a, sa.data(), h, c.b, sb.data(), c.count, &r)) << c.a << " " << c.b;
    if (c.ok) {
      EXPECT_EQ(c.result, r) << c.a << " " << c.b << " " << c.count;
    }
  }
  int r = 99;
  EXPECT_EQ(1, DslCmpData(h, "A", Subs({2}).data(), "ac", &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ(1, DslCmpData(h, "A", nullptr, "abc", &r));
  EXPECT_EQ(-1, r);
  EXPECT_EQ(0, DslCmpData(h, "L", nullptr, "1", &r));
  EXPECT_EQ(0, DslCmpData(h, "A", Subs({5}).data(), "1", &r));
  DslDestroy(&h);
}

// Every store goes through one element writer: bits 0 and 2 accumulate, bit 3 says "set";
// a text with its zero byte inside the element ends the run's texts.
TEST_F(DataOps, ElementWriterStatusAndTextRuns) {
  DslHandle* h = Build("W", {F(1, 2, "T", DSL_STRING, 4), F(1, 0, "N", DSL_LONG, 5)});
  ASSERT_EQ(1, DslSetData(h, "T", nullptr, "QQQQRRRRSSSS", -1, 3));
  ASSERT_EQ(1, DslSetData(h, "T", nullptr, "AB\0xWWWWVVVV", -1, 3));
  EXPECT_EQ("AB", Text(h, "T", {0}).substr(0, 2));
  for (int i : {1, 2}) EXPECT_EQ(std::string::npos, Text(h, "T", {i}).find_first_not_of(' ')) << i;
  // Read back as its own type: the element's bytes and a zero byte, into the destination or a
  // temporary buffer of the display length.
  char d[6];
  memset(d, 'x', sizeof d);
  ASSERT_EQ(d, DslGetData(h, "T", Subs({0}).data(), d, -1, 1));
  EXPECT_EQ(0, memcmp(d, "AB  \0x", 6));
  void* tmp = DslGetData(h, "T", Subs({0}).data(), nullptr, -1, 1);
  ASSERT_NE(nullptr, tmp);
  EXPECT_STREQ("AB  ", static_cast<char*>(tmp));
  DslFreeData(tmp);
  struct Step {
    int value;  // -1: clear
    int before;         // the status byte set first (256 + b sets b itself)
    int after;
  } steps[] = {
      {7, 256, 13},       // new and set: changed, set, set-bit moved
      {7, 256 + 8, 8},    // the same value again: nothing changed
      {8, 256 + 8, 9},    // another value
      {8, 256 + 13, 13},  // bits only accumulate
      {-1, 256 + 8, 5},   // cleared: changed, set-bit moved, no longer set
      {-1, 256, 0},       // cleared again: nothing to do
  };
  for (const Step& st : steps) {
    ASSERT_EQ(1, DslSetStatus(h, "N", nullptr, st.before, 1));
    int32_t v = st.value;
    ASSERT_EQ(1, DslSetData(h, "N", nullptr, v < 0 ? nullptr : &v, DSL_LONG, 1));
    EXPECT_EQ(st.after, Status(h, "N")) << st.value << " " << st.before;
  }
  DslDestroy(&h);
}

class Arrays : public DataOps {
 protected:
  void SetUp() override {
    DataOps::SetUp();
    h = Build("R", {F(1, 4, "E", DSL_GROUP), F(2, 0, "K", DSL_STRING, 2, 0, "--"), F(2, 0, "V", DSL_LONG, 3),
                    F(1, 0, "Z", DSL_LONG, 3)});
  }
  void TearDown() override {
    DslDestroy(&h);
    DataOps::TearDown();
  }
  void Fill(const char* keys) {
    for (int i = 0; keys[i]; ++i) {
      char k[3] = {keys[i], keys[i], 0};
      ASSERT_EQ(1, DslSetData(h, "K", Subs({i}).data(), k, -1, 1));
    }
    DslSetStatus(h, "", nullptr, 8, 0);
  }
  std::string Keys() {
    std::string s;
    for (int i = 0; i <= 4; ++i) s += Text(h, "K", {i})[0];
    return s;
  }
  DslHandle* h = nullptr;
};

TEST_F(Arrays, ShiftAndExchange) {
  struct Shift {
    int start, k, ok;
    const char* after;
  } shifts[] = {
      {1, -1, 1, "ACDE-"}, {1, 1, 1, "A-BCD"}, {0, -5, 1, "-----"}, {3, 2, 1, "ABC--"},
      {1, 0, 1, "ABCDE"},  {2, 4, 0, "ABCDE"}, {4, -2, 0, "ABCDE"},
  };
  for (const Shift& c : shifts) {
    Fill("ABCDE");
    EXPECT_EQ(c.ok, DslShiftData(h, "E", Subs({c.start}).data(), c.k)) << c.start << " " << c.k;
    EXPECT_EQ(c.after, Keys()) << c.start << " " << c.k;
  }
  Fill("ABCDE");
  ASSERT_EQ(1, DslShiftData(h, "E", Subs({1}).data(), -1));
  EXPECT_EQ(8 | 1, Status(h, "K", {1}));  // C over B: a changed value
  EXPECT_EQ(4 | 1, Status(h, "K", {4}));  // cleared
  EXPECT_EQ(0, DslShiftData(h, "Z", nullptr, 1));  // not an array

  struct Exchange {
    int start, c, d, ok;
    const char* after;
  } exchanges[] = {
      {0, 5, 1, 1, "BCDEA"}, {3, 0, 2, 1, "DEABC"}, {0, 1, 2, 0, "ABCDE"},  // overlapped
      {0, 3, 2, 1, "CABDE"}, {2, 2, 0, 1, "ABCDE"}, {1, 0, 1, 1, "BACDE"},
      {4, 6, 1, 0, "ABCDE"}, {3, 0, 3, 0, "ABCDE"}, {0, 0, 1, 0, "ABCDE"},  // c = f overlaps
      {0, -1, 1, 0, "ABCDE"},
  };
  for (const Exchange& c : exchanges) {
    Fill("ABCDE");
    EXPECT_EQ(c.ok, DslExchgData(h, "E", Subs({c.start}).data(), c.c, c.d)) << c.start << " " << c.c << " " << c.d;
    EXPECT_EQ(c.after, Keys()) << c.start << " " << c.c << " " << c.d;
  }
}

TEST_F(Arrays, SelectByPattern) {
  // V has display length 3, text width 4: the texts are blank-led.
  int32_t v[] = {12, 7, 150, 1, 31};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(1, DslSetData(h, "V", Subs({i}).data(), &v[i], -1, 1));
  struct Case {
    const char* pattern;
    int start, count, matched;
    std::vector<int32_t> index;
  } cases[] = {
      {"1*", 0, 0, 0, {0, 1, 2, 3, 4}},
      {"*1*", 0, 0, 4, {0, 2, 3, 4, 1}},
      {"*1*", 1, 2, 1, {0, 2, 1, 3, 4}},   // two entries from 1
      {"  ?", 0, 0, 0, {0, 1, 2, 3, 4}},   // every text has 4 characters
      {"   ?", 0, 0, 2, {1, 3, 2, 0, 4}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> index = {0, 1, 2, 3, 4};
    DslSortKey key{"V", 0, 0, 0, 0, 0};
    int count = c.count;
    ASSERT_EQ(1, DslSelectData(h, "E", Subs({c.start}).data(), index.data(), &count, &key, c.pattern)) << c.pattern;
    EXPECT_EQ(c.matched, count) << c.pattern;
    EXPECT_EQ(c.index, index) << c.pattern;
    EXPECT_EQ(DSL_LONG, key.type);
    EXPECT_EQ(4, key.size);
    EXPECT_EQ(2, key.offset);
  }
  std::vector<int32_t> index = {0, 1, 2, 3, 4};
  int count = 0;
  DslSortKey outside{"Z", 0, 0, 0, 0, 0}, missing{"Q", 0, 0, 0, 0, 0}, beyond{"V", 1, 0, 0, 0, 0};
  EXPECT_EQ(0, DslSelectData(h, "E", nullptr, index.data(), &count, &outside, "*"));
  EXPECT_EQ(0, DslSelectData(h, "E", nullptr, index.data(), &count, &missing, "*"));
  EXPECT_EQ(0, DslSelectData(h, "E", nullptr, index.data(), &count, &beyond, "*"));
  // An entry that is no element number of the array is passed over, never read.
  std::vector<int32_t> wild = {0, 99, -7, 3, 4};
  count = 0;
  DslSortKey key{"V", 0, 0, 0, 0, 0};
  ASSERT_EQ(1, DslSelectData(h, "E", nullptr, wild.data(), &count, &key, "*"));
  EXPECT_EQ(3, count);
}

TEST_F(Arrays, SortInPlaceFromAStartSubscript) {
  Fill("EDCBA");
  DslSortKey key{"K", 0, 0, 0, 0, 0};
  ASSERT_EQ(1, DslSortData(h, "E", Subs({2}).data(), nullptr, 0, &key, 1));
  EXPECT_EQ("EDABC", Keys());            // 0 and 1 stay
  EXPECT_EQ(8, Status(h, "K", {1}));
  EXPECT_EQ(8 | 1, Status(h, "K", {2}));  // rewritten with another value
  EXPECT_EQ(8, Status(h, "K", {3}));      // B stayed at 3
  // An index array is sorted and the data left alone; a bad entry refuses the sort.
  std::vector<int32_t> index = {4, 3, 2, 1, 0};
  ASSERT_EQ(1, DslSortData(h, "E", nullptr, index.data(), 0, &key, 1));
  EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 1, 0}), index);
  EXPECT_EQ("EDABC", Keys());
  index[1] = 5;
  EXPECT_EQ(0, DslSortData(h, "E", nullptr, index.data(), 0, &key, 1));
  DslSortKey outside{"Z", 0, 0, 0, 0, 0};
  EXPECT_EQ(0, DslSortData(h, "E", nullptr, nullptr, 0, &outside, 1));
  // No keys: element numbers only, so nothing moves.
  EXPECT_EQ(1, DslSortData(h, "E", nullptr, nullptr, 0, nullptr, 0));
  EXPECT_EQ("EDABC", Keys());
}

class SortAgainstReferences : public DataOps, public ::testing::WithParamInterface<const char*> {};

// Elements: K (STRING 5, keys of varying length), L (LONG), D (DOUBLE). Three sorts per input:
// K ascending; K descending then L ascending; L ascending then D descending.
TEST_P(SortAgainstReferences, SameOrderAsSortAndPython) {
  const int n = 3000;
  DslHandle* h = Build("R", {F(1, n - 1, "E", DSL_GROUP), F(2, 0, "K", DSL_STRING, 5), F(2, 0, "L", DSL_LONG, 9),
                             F(2, 0, "D", DSL_DOUBLE, 12, 3)});
  std::vector<int> v = ShapeOfKeys(GetParam(), n);
  std::string lines;
  for (int i = 0; i < n; ++i) {
    // Keys keep the shape's order as texts; shorter ones sort before their extensions.
    char k[6] = {};
    int x = v[i];
    k[0] = static_cast<char>('A' + x / 676 % 26);
    k[1] = static_cast<char>('A' + x / 26 % 26);
    k[2] = static_cast<char>('A' + x % 26);
    if (x % 4 == 1) k[3] = 'z';
    int32_t l = (x * 7919) % 211 - 100;
    double d = (i % 13) * 0.5 - 3;
    auto s = Subs({i});
    ASSERT_EQ(1, DslSetData(h, "K", s.data(), k, -1, 1));
    ASSERT_EQ(1, DslSetData(h, "L", s.data(), &l, -1, 1));
    ASSERT_EQ(1, DslSetData(h, "D", s.data(), &d, -1, 1));
    char line[64];
    snprintf(line, sizeof line, "%-5s\t%d\t%.17g\t%d\n", k, l, d, i);
    lines += line;
  }
  std::string file = home.Path("keys.txt");
  std::ofstream(file) << lines;
  std::string py = "import sys\n"
                   "rows=[l.split('\\t') for l in open(sys.argv[1]).read().splitlines()]\n"
                   "for i in sorted(range(len(rows)), key=lambda i: (int(rows[i][1]), -float(rows[i][2]))):\n"
                   "  print('x\\t' + rows[i][3])\n";
  std::ofstream(home.Path("ref.py")) << py;
  struct SortRun {
    std::vector<DslSortKey> keys;
    std::string reference;
    int column;
  } runs[] = {
      {{{"K", 0, 0, 0, 0, 0}}, "LC_ALL=C sort -s -t'\t' -k1,1 " + file, 3},
      {{{"K", 0, 1, 0, 0, 0}, {"L", 0, 0, 0, 0, 0}}, "LC_ALL=C sort -s -t'\t' -k1,1r -k2,2n " + file, 3},
      {{{"L", 0, 0, 0, 0, 0}, {"D", 0, 1, 0, 0, 0}}, "python3 " + home.Path("ref.py") + " " + file, 1},
  };
  for (SortRun& r : runs) {
    std::vector<int32_t> index(n);
    for (int i = 0; i < n; ++i) index[i] = i;
    ASSERT_EQ(1, DslSortData(h, "E", nullptr, index.data(), 0, r.keys.data(), static_cast<int>(r.keys.size())));
    std::vector<int> want = ColumnOf(CaptureCommand(r.reference), r.column);
    EXPECT_EQ(want, std::vector<int>(index.begin(), index.end())) << r.reference;
  }
  // Without an index the elements themselves end in the reference order.
  DslSortKey k{"K", 0, 0, 0, 0, 0};
  ASSERT_EQ(1, DslSortData(h, "E", nullptr, nullptr, 0, &k, 1));
  std::vector<int> want = ColumnOf(CaptureCommand("LC_ALL=C sort -s -t'\t' -k1,1 " + file), 1);
  for (int i = 0; i < n; i += 97) EXPECT_EQ(want[i], Long(h, "L", {i})) << i;
  DslDestroy(&h);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SortAgainstReferences,
                         ::testing::Values("sorted", "reversed", "organ-pipe", "equal", "scattered"),
                         ShapeName());

}  // namespace

// The function table. Numbers are positions from 1 and part of the compiled code, so the
// order of the rows never changes.
#include "func_table.h"

#include <cstring>
#include <vector>

#include "platform/sjis.h"

namespace fcl {

namespace {
// Type masks, joined with | where an argument or result may have more than one type. CNTD leaves
// out kB, so LE, GE, LT, GT, BETWEEN and IN do not list it for their arguments.
constexpr uint16_t C = kC, N = kN, B = kB, T = kT, D = kD, A = kAny, CNTD = kC | kN | kT | kD;
}  // namespace

// The types after the result become the braced argument list of the row. Nothing here ties count
// to the length of that list, so both must be changed together. Rows without arguments pass a
// single 0 to fill the list.
#define E(name, h, kind, count, result, ...)      \
  {                                               \
    name, h, kind, count, result, { __VA_ARGS__ } \
  }

// A name may have several rows that differ in count, and they need not be neighbours: COUNT is 67
// with one argument and 109 with two. Among rows of one name the order matters as well, because a
// look-up without a count takes the first: MID gives 23, its three-argument form, and not 24. A
// new row belongs at the end, with kFunctions raised by one, so that no existing number moves.
const FuncEntry kFuncTable[kFunctions] = {
    E("AND", HAnd, 0, 2, B, B, B),  // 1
    E("OR", HOr, 0, 2, B, B, B),
    E("EQ", HEq, 1, 2, B, A, A),
    E("NE", HNe, 1, 2, B, A, A),
    E("LE", HLe, 1, 2, B, CNTD, CNTD),  // 5
    E("GE", HGe, 1, 2, B, CNTD, CNTD),
    E("LT", HLt, 1, 2, B, CNTD, CNTD),
    E("GT", HGt, 1, 2, B, CNTD, CNTD),
    E("ADD", HAdd, 2, 2, C | N, C | N, C | N),
    E("SUB", HSub, 0, 2, N, N, N),  // 10
    E("MUL", HMul, 0, 2, N, N, N),
    E("DIV", HDiv, 0, 2, N, N, N),
    E("MOD", HMod, 0, 2, N, N, N),
    E("NEG", HNeg, 0, 1, N, N),
    E("NOT", HNot, 0, 1, B, N | B),  // 15
    E("BETWEEN", HBetween, 1, 3, B, CNTD, CNTD, CNTD),
    E("IN", HIn, 1, 2, B, CNTD, CNTD),
    E("IN", HIn, 1, 3, B, CNTD, CNTD, CNTD),
    E("IN", HIn, 1, 4, B, CNTD, CNTD, CNTD, CNTD),
    E("IN", HIn, 1, 5, B, CNTD, CNTD, CNTD, CNTD, CNTD),  // 20
    E("LEFT", HLeft, 0, 2, C, C, N),
    E("RIGHT", HRight, 0, 2, C, C, N),
    E("MID", HMid, 0, 3, C, C, N, N),
    E("MID", HMid, 0, 2, C, C, N),
    E("STR", HStr, 0, 3, C, N, N, N),  // 25
    E("STR", HStr, 0, 2, C, N, N),
    E("STR", HStr, 0, 1, C, A),
    E("VAL", HVal, 0, 1, N, A),
    E("LEN", HLen, 0, 1, N, C),
    E("REP", HRep, 0, 2, C, C, N),  // 30
    E("SPC", HSpc, 0, 1, C, N),
    E("AT", HAt, 0, 2, N, C, C),
    E("LIKE", HLike, 0, 2, B, C, C),
    E("ASC", HAsc, 0, 1, N, C),
    E("CHR", HChr, 0, 1, C, N),  // 35
    E("ABS", HAbs, 0, 1, N, N),
    E("INT", HInt, 0, 1, N, N),
    E("ROUND", HRound, 0, 1, N, N),
    E("ROUND", HRound, 0, 2, N, N, N),
    E("DATE", HDate, 0, 0, D, 0),  // 40
    E("TIME", HTime, 0, 0, T, 0),
    E("YEAR", HYear, 0, 1, N, C | D),
    E("MONTH", HMonth, 0, 1, N, C | D),
    E("DAY", HDay, 0, 1, N, C | D),
    E("DOW", HDow, 0, 1, N, C | D),  // 45
    E("CDOW", HCdow, 0, 1, C, C | D),
    E("DTOC", HDtoc, 0, 1, C, C | D),
    E("CTOD", HCtod, 0, 1, D, C),
    E("ADATE", HAdate, 0, 2, D, D, N),
    E("CDATE", HCdate, 0, 2, N, D, D),  // 50
    E("SEI2WA", HSei2wa, 0, 1, C, C | D),
    E("WA2SEI", HWa2sei, 0, 1, D, C),
    E("WYEAR", HWyear, 0, 1, N, C | D),
    E("NENGO", HNengo, 0, 1, C, C | D),
    E("SEI2WA1", HSei2wa1, 0, 1, C, C | D),  // 55
    E("SEI2WA1Z", HSei2wa1z, 0, 1, C, C | D),
    E("MONTH2", HMonth2, 0, 1, C, C | D),
    E("HOUR", HHour, 0, 1, N, C | T),
    E("MINT", HMint, 0, 1, N, C | T),
    E("SEC", HSec, 0, 1, N, C | T),  // 60
    E("TTOC", HTtoc, 0, 1, C, C | T),
    E("CTOT", HCtot, 0, 1, T, C),
    E("ATIME", HAtime, 0, 2, T, T, N),
    E("CTIME", HCtime, 0, 3, N, T, T, N),
    E("CTIME", HCtime, 0, 2, N, T, T),  // 65
    E("IF", HIf, 3, 3, A, B, A, A),
    E("COUNT", HCount, 0, 1, N, A),
    E("PCOUNT", HPcount, 0, 1, N, A),
    E("SUM", HSum, 0, 1, N, N),
    E("PSUM", HPsum, 0, 1, N, N),  // 70
    E("AVG", HAvg, 0, 1, N, N),
    E("PAVG", HPavg, 0, 1, N, N),
    E("MIN", HMin, 2, 1, N, N),
    E("PMIN", HPmin, 2, 1, N, N),
    E("MAX", HMax, 2, 1, N, N),  // 75
    E("PMAX", HPmax, 2, 1, N, N),
    E("REVERSE", HReverse, 0, 1, C, C),
    E("REPLACE", HReplace, 0, 3, C, C, C, C),
    E("FORMAT", HFormat, 0, 2, C, A, C),
    E("FORMAT2", HFormat2, 0, 2, C, A, C),  // 80
    E("PAGE", HPage, 0, 0, C, 0),
    E("PAGE", HPage, 0, 2, C, N, N),
    E("SELECT", HSelect, 3, 3, A, N, A, A),
    E("SELECT", HSelect, 3, 4, A, N, A, A, A),
    E("SELECT", HSelect, 3, 5, A, N, A, A, A, A),  // 85
    E("SELECT", HSelect, 3, 6, A, N, A, A, A, A, A),
    E("SELECT", HSelect, 3, 7, A, N, A, A, A, A, A, A),
    E("SELECT", HSelect, 3, 8, A, N, A, A, A, A, A, A, A),
    E("SELECT", HSelect, 3, 9, A, N, A, A, A, A, A, A, A, A),
    E("SELECT", HSelect, 3, 10, A, N, A, A, A, A, A, A, A, A, A),  // 90
    E("SELECT", HSelect, 3, 11, A, N, A, A, A, A, A, A, A, A, A, A),
    E("SELECT", HSelect, 3, 12, A, N, A, A, A, A, A, A, A, A, A, A, A),
    E("IDATE", HIdate, 0, 0, D, 0),
    E("ITIME", HItime, 0, 0, T, 0),
    E("GSUM", HGSum, 0, 1, N, N),  // 95
    E("GAVG", HGAvg, 0, 1, N, N),
    E("GMAX", HGMax, 2, 1, N, N),
    E("GMIN", HGMin, 2, 1, N, N),
    E("GCOUNT", HGCount, 0, 1, N, A),
    E("RSUM", HRSum, 0, 1, N, N),  // 100
    E("RAVG", HRAvg, 0, 1, N, N),
    E("RMAX", HRMax, 2, 1, N, N),
    E("RMIN", HRMin, 2, 1, N, N),
    E("RCOUNT", HRCount, 0, 1, N, A),
    E("RANK", HRank, 0, 1, N, A),  // 105
    E("PRANK", HPRank, 0, 1, N, A),
    E("RRANK", HRRank, 0, 1, N, A),
    E("GRANK", HGRank, 0, 1, N, A),
    E("COUNT", HCount, 0, 2, N, A, B),
    E("PCOUNT", HPcount, 0, 2, N, A, B),  // 110
    E("SUM", HSum, 0, 2, N, N, B),
    E("PSUM", HPsum, 0, 2, N, N, B),
    E("AVG", HAvg, 0, 2, N, N, B),
    E("PAVG", HPavg, 0, 2, N, N, B),
    E("MIN", HMin, 0, 2, N, N, B),  // 115
    E("PMIN", HPmin, 0, 2, N, N, B),
    E("MAX", HMax, 0, 2, N, N, B),
    E("PMAX", HPmax, 0, 2, N, N, B),
    E("GSUM", HGSum, 0, 2, N, N, B),
    E("GAVG", HGAvg, 0, 2, N, N, B),  // 120
    E("GMAX", HGMax, 0, 2, N, N, B),
    E("GMIN", HGMin, 0, 2, N, N, B),
    E("GCOUNT", HGCount, 0, 2, N, A, B),
    E("RSUM", HRSum, 0, 2, N, N, B),
    E("RAVG", HRAvg, 0, 2, N, N, B),  // 125
    E("RMAX", HRMax, 0, 2, N, N, B),
    E("RMIN", HRMin, 0, 2, N, N, B),
    E("RCOUNT", HRCount, 0, 2, N, A, B),
    E("RANK", HRank, 0, 2, N, A, B),
    E("PRANK", HPRank, 0, 2, N, A, B),  // 130
    E("RRANK", HRRank, 0, 2, N, A, B),
    E("GRANK", HGRank, 0, 2, N, A, B),
    E("ASUM", HASum, 0, 1, N, N),
    E("AAVG", HAAvg, 0, 1, N, N),
    E("AMAX", HAMax, 0, 1, N, N),  // 135
    E("AMIN", HAMin, 0, 1, N, N),
    E("ACOUNT", HACount, 0, 1, N, A),
    E("ARANK", HARank, 0, 1, N, A),
    E("ASUM", HASum, 0, 2, N, N, B),
    E("AAVG", HAAvg, 0, 2, N, N, B),  // 140
    E("AMAX", HAMax, 0, 2, N, N, B),
    E("AMIN", HAMin, 0, 2, N, N, B),
    E("ACOUNT", HACount, 0, 2, N, A, B),
    E("ARANK", HARank, 0, 2, N, A, B),
    E("NUMSTR", HNumstr, 0, 1, C, N),  // 145
    E("NUMSTR", HNumstr, 0, 2, C, N, N),
    E("NUMVAL", HNumval, 0, 1, N, C),
    E("NUMVAL", HNumval, 0, 2, N, C, N),
};

static_assert(sizeof(kFuncTable) / sizeof(kFuncTable[0]) == kFunctions);

namespace {
// Compiling looks a name up several times a formula (each operator twice). The rows are kept
// in buckets by name length and first letter (either case), in table order, so a look-up
// compares only rows that could be equal and still finds the first of them; built at the
// first look-up.
constexpr size_t kBuckets = 61;
// Both arrays are indexed by table row from 0, not by function number.
struct NameIndex {
  uint8_t length[kFunctions];
  bool ascii[kFunctions];
  // Holds row indexes from 0. A byte is enough while kFunctions is at most 256.
  std::vector<uint8_t> bucket[kBuckets];
};

// Works on the unsigned value, so bytes from 0x80 up stay as they are and cannot turn negative in
// the bucket sum. The locale plays no part.
inline unsigned char Upper(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// "IF" and "if" both give 2 * 31 + 73 = 135, and 135 % 61 = 13. A bucket only narrows the search:
// MIN, MAX, MID and MOD share length and first letter and so land together, which is why RowNamed
// still compares the whole name. An empty name goes to bucket 0 without reading name[0].
inline size_t BucketOf(std::string_view name) {
  return (name.size() * 31 + (name.empty() ? 0 : Upper(name[0]))) % kBuckets;
}

// The static is initialised once, even when threads race to the first call, and is only read after
// that.
const NameIndex& Index() {
  static const NameIndex index = [] {
    NameIndex x{};
    for (int k = 0; k < kFunctions; ++k) {
      // The bound is the size of the name field, so a name that fills it without a NUL is still
      // measured correctly.
      x.length[k] = static_cast<uint8_t>(strnlen(kFuncTable[k].name, sizeof kFuncTable[k].name));
      // One byte from 0x80 up clears the flag for good, which sends the row to the Shift-JIS
      // compare in RowNamed.
      x.ascii[k] = true;
      for (int i = 0; i < x.length[k]; ++i)
        x.ascii[k] &= static_cast<unsigned char>(kFuncTable[k].name[i]) < 0x80;
      // Rows are added in rising order, so the first match in a bucket is also the lowest function
      // number. LookupFunction depends on this when it gets no count.
      x.bucket[BucketOf(std::string_view(kFuncTable[k].name, x.length[k]))].push_back(
          static_cast<uint8_t>(k));
    }
    return x;
  }();
  return index;
}

// A row's name is plain ASCII, so a name equals it, as the Shift-JIS compare without case
// finds, exactly when their bytes agree with a-z taken as A-Z: a lead byte of the name can
// equal no ASCII byte.
inline bool RowNamed(const NameIndex& x, int i, std::string_view name) {
  const size_t n = x.length[static_cast<size_t>(i)];
  // Equal lengths are settled first, so the byte loop below stays inside both names.
  if (name.size() != n) return false;
  const char* row = kFuncTable[i].name;
  // In Shift-JIS the second byte of a character can have the value of a letter. Folding case byte
  // by byte could then make two different characters equal, so such rows need the compare that
  // knows double-byte characters.
  if (!x.ascii[i]) return plat::SjisEqualNoCase(name, std::string_view(row, n));
  for (size_t k = 0; k < n; ++k)
    if (Upper(name[k]) != Upper(row[k])) return false;
  return true;
}
}  // namespace

// A count of 0 accepts any number of arguments and yields the first row of that name: "SUM" gives
// 69 with count 0 or 1, and 111 with count 2. The result is the row index plus one, which leaves 0
// free to mean that no row fits.
int LookupFunction(std::string_view name, int count) {
  const NameIndex& x = Index();
  for (int i : x.bucket[BucketOf(name)]) {
    if (RowNamed(x, i, name) && (count == 0 || kFuncTable[i].count == count)) return i + 1;
  }
  return 0;
}

// Here 0 is a real argument count and not a wildcard: "DATE" with 0 gives 40, but "SUM" with 0
// gives 0, where LookupFunction would return 69. Callers that must tell a call without arguments
// from an unknown count need this one.
int LookupExact(std::string_view name, int count) {
  const NameIndex& x = Index();
  for (int i : x.bucket[BucketOf(name)]) {
    if (RowNamed(x, i, name) && kFuncTable[i].count == count) return i + 1;
  }
  return 0;
}

}  // namespace fcl

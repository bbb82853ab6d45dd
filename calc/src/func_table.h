// FclFuncTable: the 148 operators and built-in functions, found by the compiler by name and
// argument count and run by the evaluator by number.
#pragma once
#include "core.h"

namespace fcl {

enum Kind : uint16_t { kPlain = 0, kCompare = 1, kFirstArg = 2, kSecondArg = 3 };

struct FuncEntry {
  char name[12];
  Handler handler;
  uint16_t kind;
  uint16_t count;
  uint16_t result;
  uint16_t accepted[13];
};

extern const FuncEntry kFuncTable[kFunctions];

// Function number (1..148) of the first entry with this name (any case) and count; count 0
// matches any entry of the name. 0 when there is none.
int LookupFunction(std::string_view name, int count);
// Only entries whose count is exactly count.
int LookupExact(std::string_view name, int count);
inline const FuncEntry* EntryOf(int number) {
  return number >= 1 && number <= kFunctions ? &kFuncTable[number - 1] : nullptr;
}

// Handlers (builtins_*.cc, format.cc, dates.cc, aggregates.cc).
#define FCL_HANDLER(name) uint16_t name(const uint8_t* const* a, int n, uint8_t* r)
FCL_HANDLER(HAnd);
FCL_HANDLER(HOr);
FCL_HANDLER(HEq);
FCL_HANDLER(HNe);
FCL_HANDLER(HLe);
FCL_HANDLER(HGe);
FCL_HANDLER(HLt);
FCL_HANDLER(HGt);
FCL_HANDLER(HAdd);
FCL_HANDLER(HSub);
FCL_HANDLER(HMul);
FCL_HANDLER(HDiv);
FCL_HANDLER(HMod);
FCL_HANDLER(HNeg);
FCL_HANDLER(HNot);
FCL_HANDLER(HBetween);
FCL_HANDLER(HIn);
FCL_HANDLER(HLeft);
FCL_HANDLER(HRight);
FCL_HANDLER(HMid);
FCL_HANDLER(HStr);
FCL_HANDLER(HVal);
FCL_HANDLER(HLen);
FCL_HANDLER(HRep);
FCL_HANDLER(HSpc);
FCL_HANDLER(HAt);
FCL_HANDLER(HLike);
FCL_HANDLER(HAsc);
FCL_HANDLER(HChr);
FCL_HANDLER(HAbs);
FCL_HANDLER(HInt);
FCL_HANDLER(HRound);
FCL_HANDLER(HDate);
FCL_HANDLER(HTime);
FCL_HANDLER(HYear);
FCL_HANDLER(HMonth);
FCL_HANDLER(HDay);
FCL_HANDLER(HDow);
FCL_HANDLER(HCdow);
FCL_HANDLER(HDtoc);
FCL_HANDLER(HCtod);
FCL_HANDLER(HAdate);
FCL_HANDLER(HCdate);
FCL_HANDLER(HSei2wa);
FCL_HANDLER(HWa2sei);
FCL_HANDLER(HWyear);
FCL_HANDLER(HNengo);
FCL_HANDLER(HSei2wa1);
FCL_HANDLER(HSei2wa1z);
FCL_HANDLER(HMonth2);
FCL_HANDLER(HHour);
FCL_HANDLER(HMint);
FCL_HANDLER(HSec);
FCL_HANDLER(HTtoc);
FCL_HANDLER(HCtot);
FCL_HANDLER(HAtime);
FCL_HANDLER(HCtime);
FCL_HANDLER(HIf);
FCL_HANDLER(HCount);
FCL_HANDLER(HPcount);
FCL_HANDLER(HSum);
FCL_HANDLER(HPsum);
FCL_HANDLER(HAvg);
FCL_HANDLER(HPavg);
FCL_HANDLER(HMin);
FCL_HANDLER(HPmin);
FCL_HANDLER(HMax);
FCL_HANDLER(HPmax);
FCL_HANDLER(HReverse);
FCL_HANDLER(HReplace);
FCL_HANDLER(HFormat);
FCL_HANDLER(HFormat2);
FCL_HANDLER(HPage);
FCL_HANDLER(HSelect);
FCL_HANDLER(HIdate);
FCL_HANDLER(HItime);
FCL_HANDLER(HGSum);
FCL_HANDLER(HGAvg);
FCL_HANDLER(HGMax);
FCL_HANDLER(HGMin);
FCL_HANDLER(HGCount);
FCL_HANDLER(HRSum);
FCL_HANDLER(HRAvg);
FCL_HANDLER(HRMax);
FCL_HANDLER(HRMin);
FCL_HANDLER(HRCount);
FCL_HANDLER(HRank);
FCL_HANDLER(HPRank);
FCL_HANDLER(HRRank);
FCL_HANDLER(HGRank);
FCL_HANDLER(HASum);
FCL_HANDLER(HAAvg);
FCL_HANDLER(HAMax);
FCL_HANDLER(HAMin);
FCL_HANDLER(HACount);
FCL_HANDLER(HARank);
FCL_HANDLER(HNumstr);
FCL_HANDLER(HNumval);

}  // namespace fcl

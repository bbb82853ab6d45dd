// Field definitions for the record store's tests.
#pragma once
#include <cstdio>

#include "report/recordstore.h"

// Builds one definition by value; members without a parameter stay zero, and an overlong name is
// cut but still terminated.
inline FLDDEF MakeFldDef(int level, int repeat, const char* name, int type, int len = 0,
                         int dec = 0, int flag = 0, const char* value = nullptr) {
  FLDDEF f{};
  snprintf(f.name, sizeof f.name, "%s", name);
  f.level = level;
  f.repeat = repeat;
  f.type = type;
  f.dsplen = len;
  f.decimals = dec;
  f.flag = flag;
  // Only the pointer is stored, so the caller's text must outlive the definition.
  f.value = const_cast<char*>(value);
  return f;
}

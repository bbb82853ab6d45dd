// The formula compiler: tokenizer, operator-precedence parser with type checks against the
// function table, and the writer of the postfix code.
#pragma once
#include <string>

#include "core.h"

namespace fcl {

// Compiles text (leading blanks already stripped, not empty) into code. Field types are asked
// of G().callback with G().context. Returns a status; on success code holds the whole FclCode.
uint16_t Compile(const std::string& text, std::string& code);

// Code flags.
enum : uint8_t {
  kFlagAnd = 0x01,
  kFlagOr = 0x02,
  kFlagCompare = 0x04,
  kFlagArith = 0x08,
  kFlagCall = 0x10,
  kFlagField = 0x20,
  kFlagCompareNotField = 0x40,
  kFlagSimpleCompare = 0x80,
};

// Code item tags.
enum : uint8_t {
  kItemText = 0x01,
  kItemNumber = 0x02,
  kItemBool = 0x04,
  kItemTime = 0x08,
  kItemDate = 0x10,
  kItemBracketField = 0x20,
  kItemField = 0x40,
  kItemCall = 0x80,
};

}  // namespace fcl

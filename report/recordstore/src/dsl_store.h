// The one element writer of the record store, shared by every operation that stores values:
// it copies or clears elements and keeps their status bytes (bit 0 the value changed, bit 2
// set/cleared flipped, bit 3 set by a write; bits 0 to 2 sticky).
#pragma once
#include <string>

#include "dsl_record.h"

namespace dsl {

struct Cursor {
  Cursor(unsigned char* d, unsigned char* s, const unsigned char* from) : data(d), status(s), src(from) {}
  unsigned char* data;
  unsigned char* status;
  const unsigned char* src;  // null: clear to the initial values
  bool group_copy = false;   // elements are taken one by one, never emptied by a zero byte
  std::string empty;         // the empty text that follows a terminated STRING source
};

// Stores n elements of f (a group: all its members' elements) from the cursor's source and
// returns the field after f and its members; the cursor stands behind what it wrote.
Field* StoreRun(Field* f, int n, Cursor& c);
// The field that follows f and, for a group, all its members in definition order.
Field* AfterMembers(Field* f);

}  // namespace dsl

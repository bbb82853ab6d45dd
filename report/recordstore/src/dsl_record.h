// The record store's handles and fields (native, in-process), their layout, lookup and
// element addresses. Kind-2 records keep their data and status bytes in a named shared block
// behind a header that states their layout.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "dsl_limits.h"
#include "dsl_types.h"
#include "shared_block.h"

struct DslHandle;

namespace dsl {

constexpr int kBuckets = 1009;

struct Field {
  char name[20] = {};
  int level = 0, repeat = 0, type = kGroup, dsplen = 0, decimals = 0, flag = 0;
  std::vector<unsigned char> init;  // the initial value of one element
  int defno = 0, data_offset = 0, element_size = 0, slots_per_element = 0, first_slot = 0;
  int dim_count = 0, chain_length = 0;
  Field* dims[kMaxDims] = {};
  Field* parent = nullptr;
  Field* chain_next = nullptr;
  Field* next = nullptr;
  Field* after = nullptr;  // a group: the field after its members, known from DslBuild on
  DslHandle* owner = nullptr;
  FieldShape shape;  // what a conversion needs
};

// The header in front of a shared block's bytes: a block made for another layout is refused.
struct BlockHeader {
  char magic[4];         // "DSLB"
  uint32_t data_size;
  uint32_t slot_count;
  uint32_t layout_hash;  // over every field's name, level, repeat, type, length and decimals
};

// Copies a record or field name: the first 16 characters (never half a double-byte one).
void CopyName(char* dst, const char* src);
// Element address of a field under a subscript list (count, then subscripts outermost
// first; null: none). False when the list is longer than the field's dimensions or a
// subscript passes its dimension's repeat.
bool ElementAddress(const Field* f, const int32_t* subscripts, int* offset, int* slot);
// The run of count elements of f's own dimension from the addressed element (count <= 0 or
// past the repeat: all that remain): its first offset and slot and its length.
bool ElementRun(const Field* f, const int32_t* subscripts, int count, int* offset, int* slot,
                int* n);
// Finds a field by name (null or empty: the root field); null when none.
Field* FindField(DslHandle* h, const char* name);
// Every element of the record gets its initial value; with reset the status and attribute
// areas become zero.
void ClearRecord(DslHandle* h, bool reset);
// Whether h is a live handle of this library.
bool Live(const DslHandle* h);
// Destroys every handle still alive (library end).
void DestroyAllHandles();
// Reports a call's outcome to the debug hook (only when it is loaded).
void Trace(bool failed, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace dsl

struct DslHandle {
  char name[20] = {};
  char tag[4] = {'A', 'S', 'A', 'D'};
  int kind = 0, atr_size = 0, data_size = 0, slot_count = 0, field_count = 0, threshold = 0;
  std::unique_ptr<dsl::SharedBlock> block;
  unsigned char* data = nullptr;
  unsigned char* status = nullptr;
  unsigned char* attr = nullptr;
  dsl::Field* last = nullptr;
  dsl::Field* root = nullptr;
  std::vector<dsl::Field*> sorted;
  dsl::Field* buckets[dsl::kBuckets] = {};
  DslHandle* next = nullptr;
  std::vector<unsigned char> local_data, local_status, local_attr;  // kinds 0 and 1
  bool members_known = false;  // every group's `after` is set (DslBuild; DslAddField clears)
};

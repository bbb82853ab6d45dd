// The sort object and index of filesort (native, in-process), shared by the object code and
// the Btrieve import.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/filesort.h"

struct FslIndex {
  FslIndex* next = nullptr;
  FslObject* object = nullptr;
  std::vector<unsigned char> search;  // the key value of the current search
  std::vector<int32_t> numbers;       // record numbers; the first `selected` are the selection
  bool built = false;                 // record numbers made
  int mode = 0;
  int selected = 0;
  std::vector<FslKeyDesc> keys;
};

struct FslObject {
  FslObject* next = nullptr;
  DslHandle* handle = nullptr;
  DslFieldInfo info{};
  std::string field;          // the record field's name ("" for the record)
  int fd = -1;
  int records = 0;            // written to the file
  int slot = 0;               // header + record length
  int header = 0;
  bool changed = true;
  std::vector<unsigned char> buffer;
  int capacity = 0, buffered = 0;
  const unsigned char* view = nullptr;
  size_t view_size = 0;
  int mapped = 0;             // records the view covers
  FslIndex* indexes = nullptr;
  std::vector<FslFieldEntry> entries;
};

namespace fsl {

bool LiveObject(const FslObject* o);
// Completes a key's type, offset, size, display length and decimals: from the object's record
// for a member name, else the size from the type. False when the member is unknown or the
// value would lie outside record_length bytes (record_length < 0: not checked).
bool CompleteValue(const FslObject* o, const char* member, const int32_t* subs, int32_t* type,
                   int32_t* offset, int32_t* size, int32_t* dsplen, int32_t* decimals,
                   int record_length);
int SizeOfType(int type, int dsplen);

}  // namespace fsl

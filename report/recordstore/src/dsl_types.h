// Field types, string modes, temporary buffers and the one conversion routine of the record
// store. Every read, write and move between types passes through ConvertData.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dsl {

enum DslType : int {
  kGroup = 0, kBinary, kString, kFloat, kDouble, kExtend, kSmall, kUSmall, kShort, kUShort,
  kLong, kULong, kTypeCount
};

// What a conversion needs to know of a field: its type, display length, decimals, element
// size (the members' sum for a GROUP) and the scale 10^decimals of an integer field.
struct FieldShape {
  int type = kString;
  int length = 0;
  int decimals = 0;
  int element_size = 0;
  int64_t scale = 1;
};

// The shape of a field as it is defined; group_size is the members' sum for a GROUP.
FieldShape MakeShape(int type, int length, int decimals, int group_size = 0);

bool IsIntegerType(int type);  // SMALL to ULONG
bool IsFloatType(int type);    // FLOAT, DOUBLE, EXTEND
// Bytes of one element of a number type (1, 2, 4 or 8); the display length for BINARY and
// STRING; 0 for GROUP (its size is the field's).
int StorageSize(int type);
// Characters of one element's text (the "text width" of the field).
int TextWidth(const FieldShape& field);
// Whether integer values of the field are stored times the scale.
bool Scales(const FieldShape& field);

// The string mode: the fill byte, 32 (blank-padded, the start state) or 0 (zero-terminated).
int FillByte();
int SetStringMode(int mode);  // returns the new fill byte

int StrLenZ(const char* text, int limit);
void StrCpyZ(char* dst, int dst_len, const char* src, int src_len);
int StrCmpZ(const char* a, int a_len, const char* b, int b_len);

// Temporary buffers: up to 256 bytes from the 64 KiB ring, larger ones from the heap.
void* TempAlloc(size_t size);
void FreeData(void* p);

enum class ConvertStatus { kOk, kBadType, kNoMemory, kOverflow };
enum Direction { kWrite = 1, kRead = 2 };

// Converts count elements from src (of src_type) into dst (of dst_type; null: a temporary
// buffer). direction kWrite: into the field; kRead: out of it. src_size bounds what is read of
// src (SIZE_MAX: the size its type gives). Returns the destination or null; *status says why.
// A value that does not fit its destination (a text wider than the field's text width, an
// integer out of the destination's range) is refused with kOverflow, never cut.
void* ConvertData(const FieldShape& field, int dst_type, void* dst, int src_type, const void* src,
                  int count, int direction, ConvertStatus* status = nullptr,
                  size_t src_size = SIZE_MAX);
// Bytes ConvertData writes for count elements of dst_type.
size_t ConvertedSize(const FieldShape& field, int dst_type, int count);

}  // namespace dsl

// libfilesort.so (the Fsl family): sort objects of fixed-length records kept in a temporary
// file, indexes that order, search and select them, and the Btrieve import. extern "C";
// failures are null objects and indexes, 0 or -1 counts, never traced.
#pragma once
#include <stdint.h>

#include "report/recordstore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FslObject FslObject;
typedef struct FslIndex FslIndex;

// A piece of a source record kept in a stored record (16 bytes).
typedef struct FslFieldEntry {
  int32_t reserved[2];
  int32_t offset;  // in the source record, behind its header
  int32_t length;
} FslFieldEntry;

// A sort key. With the object's record and a member name, type to decimals are filled from
// the record; otherwise the caller gives type, offset, display length and decimals, and size
// follows from the type. Native, in-process.
typedef struct FslKeyDesc {
  const char* member;
  const int32_t* subscripts;  // DslSubscripts of the member, or null
  int32_t descending;
  int32_t type;               // DslType
  int32_t offset;             // in the record data, behind the header
  int32_t size;
  int32_t dsplen;
  int32_t decimals;           // negative with BINARY: a decimal number of numlib
} FslKeyDesc;

// A value range of the Btrieve import; bounds are texts (null or empty: none).
typedef struct FslFilterEntry {
  const char* member;
  const int32_t* subscripts;
  const char* lower;
  const char* upper;
  int32_t type;
  int32_t offset;  // in the Btrieve record
  int32_t size;
  int32_t dsplen;
  int32_t decimals;
} FslFilterEntry;

// entries null: count is the record length; else the record is the first count pieces.
FslObject* FslCreateObject(const FslFieldEntry* entries, int count, int header_length);
int FslDeleteObject(FslObject* object);
int FslAddRecord(FslObject* object, const void* record);  // header, then data
FslIndex* FslCreateIndex(FslObject* object, const FslKeyDesc* keys, int key_count);
int FslDeleteIndex(FslIndex* index);
int FslSetIndexMode(FslIndex* index, int mode);  // 0, 1 (reversed) or -1 (switch)
int FslGetIndexMode(FslIndex* index);
int FslSelectReset(FslIndex* index);
int FslSelectRecord(FslIndex* index, const char* pattern, const char* member,
                    const int32_t* subscripts);
int FslSearchRecord(FslIndex* index, int* position, const void* key_value);
int FslHideRecord(FslIndex* index, int position);
// Addresses in the read-only mapping, valid until the file is mapped again (an index built
// after appends) or the object is deleted; null outside the selection.
const void* FslGetRecordOfIndex(FslIndex* index, int position);
const void* FslGetHeaderOfIndex(FslIndex* index, int position);
int FslGetRecordLength(FslIndex* index);
int FslGetHeaderLength(FslIndex* index);
int FslGetRecordCount(FslIndex* index);
FslObject* FslCreateFromDSL(DslHandle* handle, const char* name, int header_length);
int FslMoveRecord(FslIndex* index, int first, const int32_t* subscripts, int count);

// The Btrieve import (through WBTRV32.DLL, loaded by name).
FslObject* FslCreateFromFile(FslObject* object, const char* kind, const char* file,
                             const char* owner, int reserved, FslFilterEntry* filters,
                             int filter_count, const FslFieldEntry* pieces, int piece_count);
int FslLoadFromFile(FslObject* object, const char* kind, const char* file, const char* owner,
                    int reserved, FslFilterEntry* filters, int filter_count);
FslObject* FslCreateFromBTRV(FslObject* object, const char* file, const char* owner,
                             FslFilterEntry* filters, int filter_count,
                             const FslFieldEntry* pieces, int piece_count);
int FslLoadFromBTRV(FslObject* object, const char* file, const char* owner,
                    FslFilterEntry* filters, int filter_count);

#ifdef __cplusplus
}
#endif

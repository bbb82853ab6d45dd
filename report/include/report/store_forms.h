// The report engine's short forms of record-store and sort calls. Each takes its subscripts
// as trailing arguments, a count and then that many subscripts (the move forms: the source's
// list, then the destination's right after it), builds the subscript list and makes one call.
// The libraries are found among the modules already loaded; these forms never load one, and
// without it they answer as a failed call.
#pragma once
#include "report/filesort.h"
#include "report/recordstore.h"

namespace report {

// DslFreeData of a buffer from GetStoreBytes; the empty text it answers on failure is kept.
void FreeStoreData(void* buffer);
// DslMoveTo of count elements.
int MoveStoreField(DslHandle* src, const char* src_field, DslHandle* dst, const char* dst_field,
                   int count, ...);
// DslMoveTo of one element.
int MoveStoreElement(DslHandle* src, const char* src_field, DslHandle* dst, const char* dst_field,
                     ...);
// DslSetData of no data: the element cleared.
int ClearStoreElement(DslHandle* handle, const char* field, ...);
int SetStoreStatus(DslHandle* handle, const char* field, int value, ...);
// The element's status; 0 when the call fails.
int GetStoreStatus(DslHandle* handle, const char* field, ...);
// The element's bytes in a buffer of the store (give it back with FreeStoreData); an empty
// text when the call fails.
void* GetStoreBytes(DslHandle* handle, const char* field, ...);
// FslMoveRecord of count records from the first position.
int MoveIndexedRecords(FslIndex* index, int first, int count, ...);

}  // namespace report

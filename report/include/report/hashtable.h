// libhashtable.so: chained hash tables keyed by byte strings. A table never copies or frees
// what its values point to, only the value bytes it was asked to copy.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HalTable HalTable;

// Key lengths: -1 a zero-terminated byte string, -2 a zero-terminated string of 16-bit
// characters (twice their count in bytes), anything else the byte count.
enum { HAL_KEY_SZ = -1, HAL_KEY_WSZ = -2 };

// size below 3: 31 buckets that grow at 4/5 full; otherwise the largest prime not above size,
// fixed. Null on failure.
HalTable* HalCreate(int size);
// 1 when table was live and is now freed, else 0.
int HalDelete(HalTable* table);
// Always 0; no effect.
int HalMakeIndex(HalTable* table);
// Adds an entry (equal keys are kept, the newest found first). value_len > 0 with a value
// copies that many bytes into the entry; otherwise the pointer itself is stored. 1 or 0.
int HalAddObject(HalTable* table, const void* key, int key_len, const void* value, int value_len);
// Removes the newest entry of the key: 1, or 0 when there is none.
int HalDelObject(HalTable* table, const void* key, int key_len);
// Replaces the value of the newest entry of the key: 1, or 0 (no entry, no memory).
int HalSetObject(HalTable* table, const void* key, int key_len, const void* value, int value_len);
// The stored value of the newest entry of the key, or null.
void* HalGetObject(HalTable* table, const void* key, int key_len);
// Removes every entry and keeps the size; always 0.
int HalClear(HalTable* table);

#ifdef __cplusplus
}
#endif

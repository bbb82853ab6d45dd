// libhashtable.so. A table is a prime number of chains; an entry is one block holding its
// header, its key bytes and, when copied, its value bytes. Equal keys may stand side by side:
// each chain keeps them newest first, and growth keeps that order (a rehash appends to the
// new chains in the old order instead of pushing onto their heads, which would reverse it).
#include "report/hashtable.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/export.h"
#include "report/startup.h"

PAXMERE_FILE_VERSION("1.0.0.0")
PAXMERE_ORDINALS({1, "HalCreate"}, {2, "HalDelete"}, {3, "HalMakeIndex"}, {4, "HalAddObject"},
                 {5, "HalDelObject"}, {6, "HalSetObject"}, {7, "HalGetObject"}, {8, "HalClear"})

struct HalEntry {
  HalEntry* next;
  void* value;
  int32_t key_len;
  unsigned char key[];  // key bytes, then the copied value bytes when there are any
};

struct HalTable {
  HalTable* next;  // the library's list of live tables, newest first
  int auto_grow;
  int bucket_count;
  int grow_threshold;
  int entry_count;
  HalEntry** buckets;
};

namespace {

// A size below this gets the growing table.
constexpr int kFixedSizeMin = 3;
constexpr int kGrowingStart = 31;

HalTable* g_live = nullptr;

bool IsPrime(int n) {
  if (n < 2) return false;
  if (n < 4) return true;
  if (n % 2 == 0) return false;
  // Divisors up to and including the square root: 121 is not prime, so 2 x 61 rounds to 113.
  for (int d = 3; d <= n / d; d += 2)
    if (n % d == 0) return false;
  return true;
}

int PrimeAtMost(int n) {
  while (n >= 2 && !IsPrime(n)) --n;
  return n >= 2 ? n : 0;
}

size_t KeyLength(const void* key, int key_len) {
  if (!key) return 0;
  if (key_len == HAL_KEY_SZ) return strlen(static_cast<const char*>(key));
  if (key_len == HAL_KEY_WSZ) {
    const unsigned char* p = static_cast<const unsigned char*>(key);
    size_t n = 0;
    while (p[n] || p[n + 1]) n += 2;
    return n;
  }
  return key_len > 0 ? static_cast<size_t>(key_len) : 0;
}

uint32_t Hash(const unsigned char* key, size_t len, int count) {
  uint64_t h = 0;
  uint64_t n = static_cast<uint64_t>(count);
  for (size_t i = 0; i < len; ++i) {
    h = h * 32 + key[i];
    if (h >= n) h %= n;
  }
  return static_cast<uint32_t>(h);
}

bool Rehash(HalTable* t, int requested) {
  int p = PrimeAtMost(requested);
  if (p == 0) return false;
  HalEntry** fresh = static_cast<HalEntry**>(calloc(static_cast<size_t>(p), sizeof(HalEntry*)));
  if (!fresh) return false;
  if (t->buckets) {
    HalEntry** tails = static_cast<HalEntry**>(calloc(static_cast<size_t>(p), sizeof(HalEntry*)));
    if (!tails) {
      free(fresh);
      return false;
    }
    for (int b = 0; b < t->bucket_count; ++b) {
      HalEntry* e = t->buckets[b];
      while (e) {
        HalEntry* next = e->next;
        uint32_t h = Hash(e->key, static_cast<size_t>(e->key_len), p);
        e->next = nullptr;
        if (tails[h]) tails[h]->next = e;
        else fresh[h] = e;
        tails[h] = e;
        e = next;
      }
    }
    free(tails);
    free(t->buckets);
  }
  t->buckets = fresh;
  t->bucket_count = p;
  t->grow_threshold = 4 * p / 5;
  return true;
}

// The link that points at the newest entry with the key, or null.
HalEntry** FindLink(HalTable* t, const void* key, int key_len) {
  size_t len = KeyLength(key, key_len);
  const unsigned char* k = static_cast<const unsigned char*>(key);
  HalEntry** link = &t->buckets[Hash(k, len, t->bucket_count)];
  for (; *link; link = &(*link)->next) {
    HalEntry* e = *link;
    if (static_cast<size_t>(e->key_len) == len && (len == 0 || memcmp(e->key, k, len) == 0))
      return link;
  }
  return nullptr;
}

bool Copies(const void* value, int value_len) { return value && value_len > 0; }

void ClearTable(HalTable* t) {
  for (int b = 0; b < t->bucket_count; ++b) {
    HalEntry* e = t->buckets[b];
    while (e) {
      HalEntry* next = e->next;
      free(e);
      e = next;
    }
    t->buckets[b] = nullptr;
  }
  t->entry_count = 0;
}

int DeleteTable(HalTable* table) {
  HalTable** link = &g_live;
  while (*link && *link != table) link = &(*link)->next;
  if (!*link) return 0;
  *link = table->next;
  ClearTable(table);
  free(table->buckets);
  free(table);
  return 1;
}

void UnloadTables() {
  while (g_live) DeleteTable(g_live);
}

struct Hooks {
  Hooks() { report::SetLibHooks({nullptr, &UnloadTables}); }
} g_hooks;

}  // namespace

extern "C" {

PAXMERE_EXPORT HalTable* HalCreate(int size) {
  report::EnsureStarted();
  HalTable* t = static_cast<HalTable*>(calloc(1, sizeof(HalTable)));
  if (!t) return nullptr;
  int requested = size;
  if (size < kFixedSizeMin) {
    requested = kGrowingStart;
    t->auto_grow = 1;
  }
  if (!Rehash(t, requested)) {
    free(t);
    return nullptr;
  }
  t->next = g_live;
  g_live = t;
  return t;
}

PAXMERE_EXPORT int HalDelete(HalTable* table) {
  report::EnsureStarted();
  return table ? DeleteTable(table) : 0;
}

PAXMERE_EXPORT int HalMakeIndex(HalTable*) { return 0; }

PAXMERE_EXPORT int HalAddObject(HalTable* t, const void* key, int key_len, const void* value,
                                int value_len) {
  if (!t) return 0;
  size_t len = KeyLength(key, key_len);
  if (len > 0x7FFFFFFF) return 0;
  bool copy = Copies(value, value_len);
  size_t extra = copy ? static_cast<size_t>(value_len) : 0;
  HalEntry* e = static_cast<HalEntry*>(calloc(1, sizeof(HalEntry) + len + extra));
  if (!e) return 0;
  e->key_len = static_cast<int32_t>(len);
  if (len) memcpy(e->key, key, len);
  if (copy) {
    memcpy(e->key + len, value, extra);
    e->value = e->key + len;
  } else {
    e->value = const_cast<void*>(value);
  }
  HalEntry** head = &t->buckets[Hash(e->key, len, t->bucket_count)];
  e->next = *head;
  *head = e;
  ++t->entry_count;
  if (t->auto_grow == 1 && t->entry_count >= t->grow_threshold &&
      t->bucket_count <= 0x3FFFFFFF)
    Rehash(t, t->bucket_count * 2);  // a failed growth leaves the table at its old size
  return 1;
}

PAXMERE_EXPORT int HalDelObject(HalTable* t, const void* key, int key_len) {
  if (!t) return 0;
  HalEntry** link = FindLink(t, key, key_len);
  if (!link) return 0;
  HalEntry* e = *link;
  *link = e->next;
  free(e);
  --t->entry_count;
  return 1;
}

PAXMERE_EXPORT int HalSetObject(HalTable* t, const void* key, int key_len, const void* value,
                                int value_len) {
  if (!t) return 0;
  HalEntry** link = FindLink(t, key, key_len);
  if (!link) return 0;
  HalEntry* e = *link;
  if (!Copies(value, value_len)) {
    e->value = const_cast<void*>(value);
    return 1;
  }
  size_t len = static_cast<size_t>(e->key_len);
  // A value that points into this entry's own copy must be read before the block moves.
  unsigned char* old_copy = e->key + len;
  bool inside = static_cast<const unsigned char*>(value) >= reinterpret_cast<unsigned char*>(e) &&
                static_cast<const unsigned char*>(value) < old_copy + 1;
  void* saved = nullptr;
  if (inside) {
    saved = malloc(static_cast<size_t>(value_len));
    if (!saved) return 0;
    memcpy(saved, value, static_cast<size_t>(value_len));
    value = saved;
  }
  HalEntry* moved =
      static_cast<HalEntry*>(realloc(e, sizeof(HalEntry) + len + static_cast<size_t>(value_len)));
  if (!moved) {
    free(saved);
    return 0;
  }
  memcpy(moved->key + len, value, static_cast<size_t>(value_len));
  moved->value = moved->key + len;
  *link = moved;
  free(saved);
  return 1;
}

PAXMERE_EXPORT void* HalGetObject(HalTable* t, const void* key, int key_len) {
  if (!t) return nullptr;
  HalEntry** link = FindLink(t, key, key_len);
  return link ? (*link)->value : nullptr;
}

PAXMERE_EXPORT int HalClear(HalTable* t) {
  if (t) ClearTable(t);
  return 0;
}

}  // extern "C"

// The string hash table of the client's field status cache. Growth moves every chain in
// its own order (an older entry of a key never comes to stand before a newer one).
#include "hash_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ncl {

// Keeps byte-string keys in chained buckets, each entry owning a copy of its key and, when a
// positive length is given, of its value. Insertion puts entries at the head of a chain and lookup
// takes the first match, so the newest entry of a key hides older ones. Lookup hands back the link
// that points at an entry, which lets removal and replacement splice the chain without a
// predecessor. A table built with a size below 3 grows; others keep their bucket count.
struct HashEntry {
  HashEntry* next;
  const void* value;
  size_t key_length;
  size_t value_length;  // 0: value is the caller's pointer
  uint8_t* owned;       // key bytes, then the copied value
};

namespace {

size_t KeyLength(const char* key, int length) {
  return length < 0 ? strlen(key) : static_cast<size_t>(length);
}

// Reducing at each step keeps h below the bucket count, so long keys cannot overflow it. With 31
// buckets, "AB" gives 65 % 31 = 3, then (3 * 32 + 66) % 31 = 7.
size_t HashOfKey(const char* key, size_t length, size_t buckets) {
  size_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = h * 32 + static_cast<uint8_t>(key[i]);
    if (h >= buckets) h %= buckets;
  }
  return h;
}

bool IsPrime(int a) {
  if (a <= 1) return false;
  if (a <= 3) return true;
  if (a % 2 == 0) return false;
  // Comparing d with a / d avoids the overflow that d * d could reach near INT_MAX.
  for (int d = 3; d <= a / d; d += 2)
    if (a % d == 0) return false;
  return true;
}

HashEntry* NewEntry(const char* key, size_t key_length, const void* value, int value_length) {
  auto* e = static_cast<HashEntry*>(calloc(1, sizeof(HashEntry)));
  if (!e) return nullptr;
  size_t copy = value && value_length > 0 ? static_cast<size_t>(value_length) : 0;
  // The extra byte keeps the request above zero when both key and copied value are empty.
  e->owned = static_cast<uint8_t*>(malloc(key_length + copy + 1));
  if (!e->owned) {
    free(e);
    return nullptr;
  }
  memcpy(e->owned, key, key_length);
  e->key_length = key_length;
  if (copy) {
    memcpy(e->owned + key_length, value, copy);
    e->value = e->owned + key_length;
    e->value_length = copy;
  } else {
    // Without a positive length only the pointer is stored, so the caller must keep its target
    // alive.
    e->value = value;
  }
  return e;
}

void FreeEntry(HashEntry* e) {
  free(e->owned);
  free(e);
}

}  // namespace

int LargestPrimeAtMost(int n) {
  for (int a = n; a >= 2; --a)
    if (IsPrime(a)) return a;
  return 0;
}

StringHashTable::StringHashTable(int size) : grow_(size < 3) {
  // A growing table starts at 31 buckets with threshold 24; the 24th entry then resizes it to 61,
  // the largest prime up to 62.
  int n = grow_ ? 31 : LargestPrimeAtMost(size);
  buckets_.assign(static_cast<size_t>(n), nullptr);
  threshold_ = n * 4 / 5;
}

StringHashTable::~StringHashTable() { Clear(); }

HashEntry** StringHashTable::Find(const char* key, size_t length) {
  HashEntry** link = &buckets_[HashOfKey(key, length, buckets_.size())];
  for (; *link; link = &(*link)->next)
    if ((*link)->key_length == length && memcmp((*link)->owned, key, length) == 0) return link;
  return nullptr;
}

int StringHashTable::Put(const char* key, int key_length, const void* value, int value_length) {
  size_t length = KeyLength(key, key_length);
  HashEntry* e = NewEntry(key, length, value, value_length);
  if (!e) return 0;
  HashEntry*& head = buckets_[HashOfKey(key, length, buckets_.size())];
  e->next = head;
  head = e;
  ++count_;
  if (grow_ && count_ >= threshold_) Resize(static_cast<int>(buckets_.size()) * 2);
  return 1;
}

// A copied value stays valid only until its entry is replaced, removed or cleared. Null means
// either no entry or a stored null.
const void* StringHashTable::Get(const char* key, int key_length) const {
  HashEntry** link = const_cast<StringHashTable*>(this)->Find(key, KeyLength(key, key_length));
  return link ? (*link)->value : nullptr;
}

int StringHashTable::Remove(const char* key, int key_length) {
  HashEntry** link = Find(key, KeyLength(key, key_length));
  if (!link) return 0;
  HashEntry* e = *link;
  *link = e->next;
  FreeEntry(e);
  --count_;
  return 1;
}

int StringHashTable::Replace(const char* key, int key_length, const void* value,
                             int value_length) {
  size_t length = KeyLength(key, key_length);
  HashEntry** link = Find(key, length);
  if (!link) return 0;
  // Built before the old entry is freed, so a failed allocation leaves the old value in place.
  HashEntry* fresh = NewEntry(key, length, value, value_length);
  if (!fresh) return 0;
  fresh->next = (*link)->next;
  FreeEntry(*link);
  *link = fresh;
  return 1;
}

void StringHashTable::Clear() {
  for (HashEntry*& head : buckets_) {
    while (head) {
      HashEntry* next = head->next;
      FreeEntry(head);
      head = next;
    }
  }
  count_ = 0;
}

void StringHashTable::Resize(int n) {
  int m = LargestPrimeAtMost(n);
  if (m == 0) return;
  std::vector<HashEntry*> fresh;
  std::vector<HashEntry*> tails;
  try {
    // Both arrays are allocated before any entry moves; on failure the table stays intact and a
    // later Put tries again.
    fresh.assign(static_cast<size_t>(m), nullptr);
    tails.assign(static_cast<size_t>(m), nullptr);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Each entry goes to the tail of its new chain: the order within a key is kept.
  for (HashEntry* head : buckets_) {
    while (head) {
      HashEntry* next = head->next;
      size_t b = HashOfKey(reinterpret_cast<const char*>(head->owned), head->key_length,
                           static_cast<size_t>(m));
      // Cut the old link first, since the next entry may belong to a different new chain.
      head->next = nullptr;
      if (tails[b])
        tails[b]->next = head;
      else
        fresh[b] = head;
      tails[b] = head;
      head = next;
    }
  }
  buckets_.swap(fresh);
  threshold_ = m * 4 / 5;
}

}  // namespace ncl

// A chained hash table of byte-string keys, growable by doubling to a prime. Values are
// copied into the entry or kept as the caller's pointer (length 0).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ncl {

struct HashEntry;

class StringHashTable {
 public:
  // A size below 3: growable, 31 buckets; otherwise fixed at the largest prime <= size.
  explicit StringHashTable(int size);
  ~StringHashTable();
  StringHashTable(const StringHashTable&) = delete;
  StringHashTable& operator=(const StringHashTable&) = delete;

  // Links a new entry (an entry of the same key stays behind it): 1, or 0 out of memory.
  int Put(const char* key, int key_length, const void* value, int value_length);
  const void* Get(const char* key, int key_length) const;
  int Remove(const char* key, int key_length);
  int Replace(const char* key, int key_length, const void* value, int value_length);
  void Clear();

  int buckets() const { return static_cast<int>(buckets_.size()); }
  int count() const { return count_; }

 private:
  void Resize(int n);
  HashEntry** Find(const char* key, size_t length);

  bool grow_;
  int threshold_;
  int count_ = 0;
  std::vector<HashEntry*> buckets_;
};

int LargestPrimeAtMost(int n);

}  // namespace ncl

// libhashtable.so through its exports: sizes and growth, key forms, copied and plain values,
// and a long random run against std::unordered_multimap in which the newest of equal keys
// must always be the one found, before and after the table grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/hashtable.h"

namespace {

// The bucket count is not exported; a table's record starts with its list link, then
// auto-grow, bucket count, threshold and entry count (ints).
struct TableHead {
  void* next;
  int auto_grow, bucket_count, grow_threshold, entry_count;
};
const TableHead& Head(HalTable* t) { return *reinterpret_cast<const TableHead*>(t); }

void* Int(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(HashTable, SizesAndGrowth) {
  struct Case {
    int size, buckets, auto_grow;
  } cases[] = {{0, 31, 1}, {1, 31, 1}, {2, 31, 1}, {3, 3, 0},     {4, 3, 0},
               {31, 31, 0}, {100, 97, 0}, {1000, 997, 0}, {122, 113, 0}, {-5, 31, 1}};
  for (const Case& c : cases) {
    HalTable* t = HalCreate(c.size);
    ASSERT_NE(nullptr, t) << c.size;
    EXPECT_EQ(c.buckets, Head(t).bucket_count) << c.size;
    EXPECT_EQ(c.auto_grow, Head(t).auto_grow) << c.size;
    EXPECT_EQ(1, HalDelete(t));
  }
  // Growth at 4/5: 31 buckets (threshold 24) become 61 on the 24th entry, 113 on the 48th.
  HalTable* t = HalCreate(0);
  for (int i = 0; i < 48; ++i) {
    std::string k = "name" + std::to_string(i);
    ASSERT_EQ(1, HalAddObject(t, k.c_str(), -1, Int(i + 1), 0));
    int expect = i + 1 < 24 ? 31 : i + 1 < 48 ? 61 : 113;
    EXPECT_EQ(expect, Head(t).bucket_count) << i;
  }
  for (int i = 0; i < 48; ++i) {
    std::string k = "name" + std::to_string(i);
    EXPECT_EQ(Int(i + 1), HalGetObject(t, k.c_str(), -1)) << k;
  }
  HalDelete(t);
  // A fixed table never grows.
  HalTable* fixed = HalCreate(3);
  for (int i = 0; i < 500; ++i) HalAddObject(fixed, &i, 4, Int(i), 0);
  EXPECT_EQ(3, Head(fixed).bucket_count);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(Int(i), HalGetObject(fixed, &i, 4));
  HalDelete(fixed);
}

TEST(HashTable, KeysValuesAndLifecycle) {
  HalTable* t = HalCreate(0);
  EXPECT_EQ(1, HalAddObject(t, "ABC", -1, Int(1), 0));
  EXPECT_EQ(Int(1), HalGetObject(t, "ABC", 3));  // -1 and 3 bytes address the same entry
  EXPECT_EQ(nullptr, HalGetObject(t, "abc", -1));  // no case folding
  const char16_t wide[] = u"AB";
  EXPECT_EQ(1, HalAddObject(t, wide, HAL_KEY_WSZ, Int(7), 0));
  EXPECT_EQ(Int(7), HalGetObject(t, wide, 4));
  EXPECT_EQ(1, HalAddObject(t, "", 0, Int(9), 0));  // the empty key lives in bucket 0
  EXPECT_EQ(Int(9), HalGetObject(t, "", -1));
  // A copied value lives in the entry; the caller's bytes may change afterwards.
  char value[8] = "hello";
  EXPECT_EQ(1, HalAddObject(t, "copy", -1, value, 6));
  strcpy(value, "xxxxx");
  EXPECT_STREQ("hello", static_cast<char*>(HalGetObject(t, "copy", -1)));
  EXPECT_EQ(1, HalSetObject(t, "copy", -1, "a longer value", 15));
  EXPECT_STREQ("a longer value", static_cast<char*>(HalGetObject(t, "copy", -1)));
  // Setting from the entry's own copy reads it before the block moves.
  void* own = HalGetObject(t, "copy", -1);
  EXPECT_EQ(1, HalSetObject(t, "copy", -1, own, 15));
  EXPECT_STREQ("a longer value", static_cast<char*>(HalGetObject(t, "copy", -1)));
  EXPECT_EQ(0, HalSetObject(t, "missing", -1, Int(1), 0));
  EXPECT_EQ(nullptr, HalGetObject(t, "missing", -1));
  EXPECT_EQ(0, HalDelObject(t, "missing", -1));
  EXPECT_EQ(0, HalMakeIndex(t));
  // Clear keeps the size and the growth; the table stays usable.
  int buckets = Head(t).bucket_count;
  EXPECT_EQ(0, HalClear(t));
  EXPECT_EQ(0, Head(t).entry_count);
  EXPECT_EQ(buckets, Head(t).bucket_count);
  EXPECT_EQ(nullptr, HalGetObject(t, "ABC", -1));
  EXPECT_EQ(1, HalAddObject(t, "ABC", -1, Int(2), 0));
  EXPECT_EQ(Int(2), HalGetObject(t, "ABC", -1));
  EXPECT_EQ(1, HalDelete(t));
  EXPECT_EQ(0, HalDelete(t));  // no longer live
  EXPECT_EQ(0, HalDelete(nullptr));
}

// The fault: a rehash pushed each entry onto the head of its new chain, reversing equal keys,
// so the older of two duplicates was found after the table grew.
TEST(HashTable, DuplicatesKeepTheirOrderThroughGrowth) {
  HalTable* t = HalCreate(0);
  HalAddObject(t, "dup", -1, Int(1), 0);
  HalAddObject(t, "dup", -1, Int(2), 0);
  for (int i = 0; i < 200; ++i) HalAddObject(t, &i, 4, Int(i), 0);  // several growths
  EXPECT_GT(Head(t).bucket_count, 200);
  EXPECT_EQ(Int(2), HalGetObject(t, "dup", -1));
  EXPECT_EQ(1, HalDelObject(t, "dup", -1));
  EXPECT_EQ(Int(1), HalGetObject(t, "dup", -1));
  EXPECT_EQ(1, HalDelObject(t, "dup", -1));
  EXPECT_EQ(nullptr, HalGetObject(t, "dup", -1));
  HalDelete(t);
}

// A random run of adds, deletes, sets and lookups beside std::unordered_multimap. Each model
// value carries its insertion number; the newest of a key's entries is the one the table
// must answer. Fixed seed.
TEST(HashTable, AgreesWithUnorderedMultimap) {
  for (int size : {0, 3, 101}) {
    std::mt19937 rng(1700 + size);
    HalTable* t = HalCreate(size);
    struct Val {
      uint64_t seq;
      intptr_t value;
    };
    std::unordered_multimap<std::string, Val> model;
    uint64_t seq = 0;
    auto newest = [&](const std::string& k) -> const Val* {
      auto [a, b] = model.equal_range(k);
      const Val* best = nullptr;
      for (auto it = a; it != b; ++it)
        if (!best || it->second.seq > best->seq) best = &it->second;
      return best;
    };
    auto key = [&] {
      int n = static_cast<int>(rng() % 3000);
      return "k" + std::to_string(n);
    };
    for (int step = 0; step < 40000; ++step) {
      std::string k = key();
      int op = static_cast<int>(rng() % 10);
      if (op < 5) {
        intptr_t v = static_cast<intptr_t>(rng() % 100000) + 1;
        ASSERT_EQ(1, HalAddObject(t, k.data(), static_cast<int>(k.size()), Int(v), 0));
        model.insert({k, {++seq, v}});
      } else if (op < 7) {
        const Val* n = newest(k);
        ASSERT_EQ(n ? 1 : 0, HalDelObject(t, k.c_str(), -1)) << k;
        if (n) {
          auto [a, b] = model.equal_range(k);
          for (auto it = a; it != b; ++it)
            if (&it->second == n) {
              model.erase(it);
              break;
            }
        }
      } else if (op < 8) {
        intptr_t v = static_cast<intptr_t>(rng() % 100000) + 1;
        const Val* n = newest(k);
        ASSERT_EQ(n ? 1 : 0, HalSetObject(t, k.c_str(), -1, Int(v), 0));
        if (n) const_cast<Val*>(n)->value = v;
      } else {
        const Val* n = newest(k);
        ASSERT_EQ(n ? Int(n->value) : nullptr, HalGetObject(t, k.c_str(), -1)) << k;
      }
    }
    ASSERT_EQ(static_cast<int>(model.size()), Head(t).entry_count);
    for (int i = 0; i < 3000; ++i) {
      std::string k = "k" + std::to_string(i);
      const Val* n = newest(k);
      ASSERT_EQ(n ? Int(n->value) : nullptr, HalGetObject(t, k.c_str(), -1)) << k;
    }
    HalDelete(t);
  }
}

}  // namespace

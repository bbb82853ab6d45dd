// The string hash table: growth points, duplicate keys, and the newest entry of a key found
// after every growth.
#include <gtest/gtest.h>

#include <string>

#include "hash_table.h"

namespace hashtest {
namespace {

TEST(StringHashTable, GrowsAtFourFifthsToTheNextPrime) {
  ncl::StringHashTable t(0);
  EXPECT_EQ(t.buckets(), 31);
  for (int i = 1; i <= 48; ++i) {
    std::string k = "key" + std::to_string(i);
    ASSERT_EQ(t.Put(k.c_str(), -1, k.c_str(), static_cast<int>(k.size() + 1)), 1);
    if (i == 23) {
      EXPECT_EQ(t.buckets(), 31);
    } else if (i == 24 || i == 47) {
      EXPECT_EQ(t.buckets(), 61);
    }
  }
  EXPECT_EQ(t.buckets(), 113);
  for (int i = 1; i <= 48; ++i) {
    std::string k = "key" + std::to_string(i);
    ASSERT_NE(t.Get(k.c_str(), -1), nullptr) << k;
    EXPECT_EQ(std::string(static_cast<const char*>(t.Get(k.c_str(), -1))), k);
  }
  ncl::StringHashTable fixed(100);
  EXPECT_EQ(fixed.buckets(), 97);
}

// Two entries of one key: the newer is found, before and after the table grows.
TEST(StringHashTable, NewestEntryOfAKeyWinsAcrossGrowth) {
  ncl::StringHashTable t(0);
  t.Put("F", 1, "old", 4);
  t.Put("F", 1, "new", 4);
  EXPECT_STREQ(static_cast<const char*>(t.Get("F", 1)), "new");
  for (int i = 0; i < 100; ++i) {
    std::string k = "x" + std::to_string(i);
    t.Put(k.c_str(), -1, "v", 2);
  }
  EXPECT_GT(t.buckets(), 31);
  EXPECT_STREQ(static_cast<const char*>(t.Get("F", 1)), "new");
  EXPECT_EQ(t.Replace("F", 1, "newer", 6), 1);
  EXPECT_STREQ(static_cast<const char*>(t.Get("F", 1)), "newer");
  EXPECT_EQ(t.Remove("F", 1), 1);
  EXPECT_STREQ(static_cast<const char*>(t.Get("F", 1)), "old");
  EXPECT_EQ(t.Remove("nothing", -1), 0);
  t.Clear();
  EXPECT_EQ(t.Get("F", 1), nullptr);
  EXPECT_EQ(t.count(), 0);
  // Keys are byte strings with lengths: "F" and "F\0" differ.
  t.Put("F\0", 2, "two", 4);
  EXPECT_EQ(t.Get("F", 1), nullptr);
}

TEST(StringHashTable, LargestPrime) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 3}, {62, 61}, {122, 113}, {9, 7}, {25, 23}};
  for (auto [n, p] : cases) EXPECT_EQ(ncl::LargestPrimeAtMost(n), p) << n;
}

}  // namespace
}  // namespace hashtest

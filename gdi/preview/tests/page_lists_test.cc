// The page list of the page-list dialog and the command argument splitter.
#include "gdipreview/page_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParsePageList, ListsAndTheirErrors) {
  struct Case {
    const char* text;
    int max;
    std::vector<int> pages;  // empty: invalid
  };
  const Case cases[] = {
      {"1,3,6,4-8", 10, {1, 3, 6, 4, 5, 6, 7, 8}},  // order and duplicates kept
      {"2-2", 5, {2}},
      {" 4", 5, {4}},
      {"3x", 5, {3}},  // conversion stops at the first other character
      {"5-3", 10, {}},
      {"0", 10, {}},
      {"1,,2", 10, {}},
      {"1,2,", 10, {}},
      {"", 10, {}},
      {"11", 10, {}},
      {"1-11", 10, {}},
      {"-3", 10, {}},
      {"1-a", 10, {}},
      {"99999999999999999999", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> out;
    EXPECT_EQ(preview::ParsePageList(c.text, c.max, &out), static_cast<int>(c.pages.size()));
    if (!c.pages.empty()) {
      EXPECT_EQ(out, c.pages);
    }
    EXPECT_EQ(preview::ParsePageList(c.text, c.max, nullptr), static_cast<int>(c.pages.size()));
  }
  // Ranges and duplicates far beyond the page count fit: the list grows with them.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "1-1000,";
  many += "1";
  std::vector<int> out;
  EXPECT_EQ(preview::ParsePageList(many, 1000, &out), 300 * 1000 + 1);
}

TEST(ParseCommandList, ItemsQuotesAndLimits) {
  std::vector<std::string> items;
  EXPECT_EQ(preview::ParseCommandList("/{FAXD \"a,b\",c}/", &items), 2);
  EXPECT_EQ(items, (std::vector<std::string>{"a,b", "c"}));
  EXPECT_EQ(preview::ParseCommandList("/{FAXD a,,b}/\r\n", &items), 3);
  EXPECT_EQ(items, (std::vector<std::string>{"a", "", "b"}));
  // Nothing after the last comma: no item.
  EXPECT_EQ(preview::ParseCommandList("/{FAXD a,b,}/", &items), 2);
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(preview::ParseCommandList("/{FAXD a,}/", &items), 1);
  EXPECT_EQ(preview::ParseCommandList("/{FAXS}/", &items), 0);
  EXPECT_EQ(preview::ParseCommandList("/{FAXD  x", &items), 1);
  EXPECT_EQ(items[0], "x");
  // A double-byte character whose second byte is "}" does not end the text.
  EXPECT_EQ(preview::ParseCommandList("/{FAXD \x83}/}/", &items), 1);
  EXPECT_EQ(items[0], "\x83}/");

  // Over-long items are cut at 255 bytes, never inside a character; items past 50 dropped.
  std::string long_item = "/{FAXD " + std::string(254, 'a') + "\x82\xA0" + "zz}/";
  EXPECT_EQ(preview::ParseCommandList(long_item, &items), 1);
  EXPECT_EQ(items[0], std::string(254, 'a'));
  std::string many = "/{FAXD ";
  for (int i = 0; i < 80; ++i) many += std::to_string(i) + ",";
  many += "}/";
  EXPECT_EQ(preview::ParseCommandList(many, &items), 50);
  EXPECT_EQ(items.back(), "49");
}

}  // namespace

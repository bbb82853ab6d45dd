// The status table against the user guide's (doc/api.md, "Status codes"): every status the
// table names is documented and every documented status has its row, ranges ("-91 .. -93",
// "-75, -76") counting each code; names are unique, and each row shows its own message.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "abi/error_messages.h"
#include "abi/status.h"
#include "testing/temp_home.h"

namespace {

std::set<int> DocumentedStatuses() {
  std::ifstream in(paxtest::SourcePath("doc/api.md"));
  std::set<int> codes;
  bool inTable = false;
  const std::regex range(R"(^(-\d+) \.\. (-\d+)$)"), single(R"(^-\d+$)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) inTable = line == "## Status codes";
    if (!inTable || line.rfind("| -", 0) != 0) continue;
    std::string cell = line.substr(2, line.find(" |", 2) - 2);
    std::smatch m;
    if (std::regex_match(cell, m, range)) {
      for (int c = std::stoi(m[1]); c >= std::stoi(m[2]); --c) codes.insert(c);
      continue;
    }
    std::stringstream items(cell);
    for (std::string item; std::getline(items, item, ',');) {
      item.erase(0, item.find_first_not_of(' '));
      EXPECT_TRUE(std::regex_match(item, single)) << "unreadable status cell: " << cell;
      if (std::regex_match(item, single)) codes.insert(std::stoi(item));
    }
  }
  return codes;
}

TEST(Status, TableAndUserGuideNameTheSameStatuses) {
  std::set<int> documented = DocumentedStatuses();
  ASSERT_GT(documented.size(), 50u);
  std::set<int> tabled;
  for (const paxabi::StatusRow& row : paxabi::kStatuses) {
    EXPECT_TRUE(tabled.insert(row.code).second) << "two rows for " << row.code;
    EXPECT_TRUE(documented.count(row.code)) << row.code << " " << row.name << " is not in doc/api.md";
  }
  for (int code : documented) EXPECT_TRUE(tabled.count(code)) << code << " has no row";
}

TEST(Status, NamesUniqueAndMessagesTheRowsOwn) {
  std::set<std::string> names;
  for (const paxabi::StatusRow& row : paxabi::kStatuses) {
    if (*row.name) {
      EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
    EXPECT_TRUE(*row.when) << row.code;
    EXPECT_EQ(paxmsg::MessageIdOf(row.code),
              row.message_id == paxabi::kNoMessage ? paxmsg::kUnknownErrorMessage
                                                   : row.message_id);
  }
  EXPECT_EQ(paxmsg::MessageIdOf(-12345), paxmsg::kUnknownErrorMessage);
  // The ids the messages library is keyed by: a few pinned, among them the shared -201..-208.
  EXPECT_EQ(paxmsg::MessageIdOf(paxabi::kBadHandle), 257);
  EXPECT_EQ(paxmsg::MessageIdOf(paxabi::kSpoolWrite), 315);
  EXPECT_EQ(paxmsg::MessageIdOf(-205), 313);
  EXPECT_EQ(paxmsg::MessageIdOf(-3106), 662);
}

}  // namespace

// The status table against the user guide's (doc/api.md, "Status codes"): every status the
// table names is documented and every documented status has its row, ranges ("-91 .. -93",
// "-75, -76") counting each code; names are unique, and each row shows its own message.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "abi/error_messages.h"
#include "abi/status.h"
#include "testing/temp_home.h"

namespace {

// "-" and one or more digits, nothing else.
bool IsNegative(const std::string& text) {
  if (text.size() < 2 || text[0] != '-') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::set<int> DocumentedStatuses() {
  std::ifstream in(paxtest::SourcePath("doc/api.md"));
  std::set<int> codes;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) inTable = line == "## Status codes";
    if (!inTable || line.rfind("| -", 0) != 0) continue;
    std::string cell = line.substr(2, line.find(" |", 2) - 2);
    const size_t dots = cell.find(" .. ");
    if (dots != std::string::npos && IsNegative(cell.substr(0, dots)) &&
        IsNegative(cell.substr(dots + 4))) {
      for (int c = std::stoi(cell.substr(0, dots)); c >= std::stoi(cell.substr(dots + 4)); --c)
        codes.insert(c);
      continue;
    }
    std::stringstream items(cell);
    for (std::string item; std::getline(items, item, ',');) {
      item.erase(0, item.find_first_not_of(' '));
      EXPECT_TRUE(IsNegative(item)) << "unreadable status cell: " << cell;
      if (IsNegative(item)) codes.insert(std::stoi(item));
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

// The fax verbs' argument lists and the fixed sender and recipient records.
#include <gtest/gtest.h>

#include <cstring>

#include "gdifax/fax.h"

namespace {

TEST(FaxRecords, CommandListSplitsAtCommasOutsideQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"/{FAXF}/", {}},
      {"/{FAXF   a,b}/", {"a", "b"}},
      {"/{FAXF a,,b}/", {"a", "", "b"}},
      {"/{FAXF a,b,}/", {"a", "b"}},
      {"/{FAXF \"x,y\",z}/", {"x,y", "z"}},
      {"/{FAXF a,\"\"}/", {"a", ""}},
      // "}/" ends the list, within double quotes too.
      {"/{FAXF \"}/\",q}/", {""}},
      {"/{FAXF a,\"b}/", {"a", "b"}},
      // A double-byte character goes whole: the second byte of マ (0x83 0x7D) is "}", and
      // with a "/" after it the name was cut there.
      {"/{FAXD 03,\x83}/\x83}/B}/", {"03", "\x83}/\x83}/B"}},
      // A double-byte character whose second byte is "}" (0x83 0x7D) before a "/" is text.
      {"/{FAXF \x83\x7D/x,y}/", {"\x83\x7D/x", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(fax::ParseCommandList(c.text), c.fields) << c.text;
  // A field keeps 255 bytes, never half a character.
  const std::string name = std::string(254, 'a') + "\x83}";
  EXPECT_EQ(fax::ParseCommandList("/{FAXD " + name + "}/"),
            std::vector<std::string>{std::string(254, 'a')});
}

// Every field sits at its fixed offset with its zero byte, so the records' layout is pinned.
TEST(FaxRecords, SenderAndRecipientLayout) {
  fax::FaxSendInfo info;
  std::string from = "/{FAXF ";
  for (int i = 1; i <= 9; ++i) from += std::string(i == 1 ? "" : ",") + std::string(90, static_cast<char>('A' + i));
  ASSERT_EQ(info.SetFrom(from + "}/"), 0);
  ASSERT_EQ(info.sender().size(), 359u);
  size_t at = 0;
  for (int i = 0; i < 9; ++i) {
    for (int k = 0; k < fax::kSenderWidths[i]; ++k) ASSERT_EQ(info.sender()[at + k], 'B' + i) << i;
    EXPECT_EQ(info.sender()[at + fax::kSenderWidths[i]], 0) << i;
    at += fax::kSenderWidths[i] + 1;
  }
  EXPECT_EQ(at, 359u);
  const size_t offsets[16] = {0, 31, 72, 83, 124, 185, 216, 257, 268, 279, 300, 351, 402, 433, 513, 547};
  std::string dear = "/{FAXD ";
  for (int i = 1; i <= 16; ++i) dear += std::string(i == 1 ? "" : ",") + std::string(90, static_cast<char>('a' + i));
  ASSERT_EQ(info.SetDear(dear + "}/"), 0);
  ASSERT_EQ(info.recipient().size(), 574u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(info.recipient()[offsets[i]], 'b' + i) << i;
    EXPECT_EQ(info.recipient()[offsets[i] + fax::kRecipientWidths[i]], 0) << i;
    if (offsets[i]) {
      EXPECT_EQ(info.recipient()[offsets[i] - 1], 0) << i;
    }
  }
  EXPECT_EQ(info.R(14), std::string(79, 'o'));
}

TEST(FaxRecords, FieldCountsAndEmptyNames) {
  struct Case {
    bool from;
    const char* text;
    int status;
  } cases[] = {
      {true, "/{FAXF }/", 0},
      {true, "/{FAXF a}/", -40},
      {true, "/{FAXF a,b,3,4,5,6,7,8,9}/", 0},
      {true, "/{FAXF a,b,3,4,5,6,7,8,9,10}/", -40},
      {true, "/{FAXF ,b}/", -40},
      {false, "/{FAXD 0311112222}/", -40},
      {false, "/{FAXD 0311112222,Tanaka}/", 0},
      {false, "/{FAXD 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16}/", 0},
      {false, "/{FAXD 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17}/", -40},
      {false, "/{FAXD 1,}/", -40},
  };
  for (const Case& c : cases) {
    fax::FaxSendInfo info;
    info.SetFrom("/{FAXF x,y}/");
    info.SetDear("/{FAXD x,y}/");
    int st = c.from ? info.SetFrom(c.text) : info.SetDear(c.text);
    EXPECT_EQ(st, c.status) << c.text;
    if (st != 0) {
      const auto& rec = c.from ? info.sender() : info.recipient();
      EXPECT_TRUE(std::all_of(rec.begin(), rec.end(), [](uint8_t b) { return b == 0; })) << c.text;
    }
  }
}

// The texts keep the user's case (names and subjects are not capitalised).
TEST(FaxRecords, UserTextsKeepTheirCase) {
  fax::FaxSendInfo info;
  ASSERT_EQ(info.SetDear("/{FAXD 03-1111,Mr Tanaka,,,,,,,,,,,,Monthly invoice}/"), 0);
  EXPECT_EQ(info.R(2), "Mr Tanaka");
  EXPECT_EQ(info.R(14), "Monthly invoice");
}

}  // namespace

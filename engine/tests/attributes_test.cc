// ATTR and ATTN: the item checks, where each entry lands, the bounds on the repeat and on the
// entry's length, the entries applied to their own occurrence only (every one of the 26 items)
// and GetAttribute.
#include "engine/attributes.h"

#include <cstring>

#include "attr_fixture.h"
#include "engine/field_output.h"
#include "engine/status.h"

extern "C" int GetAttribute(const char* field, const char* item, char* out);

namespace {

using attrtest::AttrTest;

TEST(SplitCommandArgs, ParenthesesBlanksAndDoubleByteCharacters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(engine::SplitCommandArgs("/{ATTR AMOUNT, Calc = SUM(A,B) ,Bold=1}/"),
            (V{"AMOUNT", "Calc=SUM(A,B)", "Bold=1"}));
  // 0x81 0x7D has "}" as its trail byte: it neither ends the text nor splits the item.
  EXPECT_EQ(engine::SplitCommandArgs("/{ATTR F,LinkField=\x81\x7D\x81,X}/"),
            (V{"F", "LinkField=\x81\x7D\x81,X"}));
  EXPECT_EQ(engine::SplitCommandArgs("/{ATTR A,B\r\nC}/"), (V{"A", "B"}));
  // An unmatched ")" lowers the depth below 0: its comma does not split, the next "(" evens it.
  EXPECT_EQ(engine::SplitCommandArgs("/{ATTR F,Calc=A),Bold=1,(X,Y=1}/"),
            (V{"F", "Calc=A),Bold=1,(X", "Y=1"}));
  EXPECT_EQ(engine::SplitCommandArgs(std::string("/{ATTR ") + std::string(300, 'x') + "}/")[0],
            std::string(255, 'x'));
  EXPECT_TRUE(engine::SplitCommandArgs("/{ATTR }/").empty());
}

TEST(IsNumberText, DigitsAndPointsOnly) {
  EXPECT_EQ(engine::IsNumberText(""), 0);
  EXPECT_EQ(engine::IsNumberText("10.5"), 0);
  EXPECT_EQ(engine::IsNumberText("-1"), -1);
  EXPECT_EQ(engine::IsNumberText("1e3"), -1);
}

struct CommandCase {
  const char* name;
  const char* command;
  int status;
  int slot;  // where the entries land (-1: nowhere)
  std::vector<std::string> entries;
};

// Field F0 single, F1 with RpCnt 3 (slots 1..4), F2 single (slot 5).
const CommandCase kCommands[] = {
    {"two items", "/{ATTR F0,Size=12,Bold=1}/", 0, 0, {"2=12\n", "7=1\n"}},
    {"comma in parentheses", "/{ATTR F0,Calc=SUM(A,B)}/", 0, 0, {"15=SUM(A,B)\n"}},
    {"TateBai out of range", "/{ATTR F0,TateBai=5}/", -122, -1, {}},
    {"not a plain number", "/{ATTR F0,Size=ABC}/", 0, 0, {"2=ABC\n"}},
    {"second occurrence", "/{ATTN F1,2,Bold=1}/", 0, 2, {"7=1\n"}},
    {"last occurrence", "/{ATTN F1,4,Bold=1}/", 0, 4, {"7=1\n"}},
    {"repeat 0 is the first", "/{ATTN F1,0,Bold=1}/", 0, 1, {"7=1\n"}},
    // Fault mended: repeat 5 of a field of four occurrences would write into F2's slot.
    {"repeat past the field", "/{ATTN F1,5,Bold=1}/", -22, -1, {}},
    {"repeat far past the slots", "/{ATTN F1,99999,Bold=1}/", -22, -1, {}},
    {"no repeats: its only slot", "/{ATTN F0,2,Bold=1}/", 0, 0, {"7=1\n"}},
    {"repeat not a number", "/{ATTN F1,X,Bold=1}/", -40, -1, {}},
    {"Palette refused", "/{ATTR F0,Palette=1}/", -122, -1, {}},
    {"Paint refused", "/{ATTR F0,Paint=1}/", -122, -1, {}},
    {"no such field", "/{ATTR NOSUCH,Bold=1}/", -120, -1, {}},
    {"too few items ATTR", "/{ATTR F0}/", -40, -1, {}},
    {"too few items ATTN", "/{ATTN F1,2}/", -40, -1, {}},
    {"unknown item, the next still applies", "/{ATTR F0,Nope=1,Bold=1}/", -121, 0, {"7=1\n"}},
    {"bad value, the next still applies", "/{ATTR F0,Bold=2,Italic=1}/", -122, 0, {"8=1\n"}},
    {"item names in any case", "/{ATTR f0,bOLD=1}/", 0, 0, {"7=1\n"}},
    {"backslashes doubled", "/{ATTR F0,LinkField=A\\B}/", 0, 0, {"20=A\\\\B\n"}},
    // Fault mended: 200 backslashes double to 400 bytes, past the 256-byte entry.
    {"doubled past the entry", nullptr, -122, -1, {}},
    {"underline", "/{ATTR F0,UnderLine=(0,4,1)}/", 0, 0, {"19=(0,4,1)\n"}},
    {"underline type 6", "/{ATTR F0,UnderLine=(6,4,1)}/", -122, -1, {}},
    {"underline width 17", "/{ATTR F0,UnderLine=(0,17,1)}/", -122, -1, {}},
    {"underline kind 0", "/{ATTR F0,UnderLine=(0,4,0)}/", -122, -1, {}},
    {"underline missing part", "/{ATTR F0,UnderLine=(0,,1)}/", -122, -1, {}},
    {"Tsuzuri shorter than the parts", "/{ATTR F0,Tsuzuri=11}/", -122, -1, {}},
    {"Tsuzuri of the parts", "/{ATTR F0,Tsuzuri=101}/", 0, 0, {"23=101\n"}},
};

TEST_F(AttrTest, CommandTable) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    Make({0, 3, 0});
    engine::Tables().page.Parts = 3;
    std::string command =
        c.command ? c.command : "/{ATTR F0,LinkField=" + std::string(200, '\\') + "}/";
    EXPECT_EQ(Run(command), c.status);
    for (int s = 0; s < 6; ++s)
      EXPECT_EQ(EntriesOf(s), s == c.slot ? c.entries : std::vector<std::string>{}) << s;
    TearDown();
    SetUp();
  }
}

TEST_F(AttrTest, OverflowPagesTakeOffTheRepeatOffset) {
  Make({0, 3, 0});
  engine::State().overflow_p = 2;
  engine::State().repeat_offset = 4;
  EXPECT_EQ(Run("/{ATTN F1,6,Bold=1}/"), 0);
  EXPECT_EQ(EntriesOf(2), std::vector<std::string>{"7=1\n"});
  EXPECT_EQ(Run("/{ATTN F1,3,Bold=1}/"), -22);  // 3 - 4 names no occurrence
}

// Each of the 26 items with an accepted value and, where it has one, an out-of-range value.
struct ItemCase {
  const char* item;
  const char* good;
  const char* bad;  // null: any value passes
};
const ItemCase kItems[] = {
    {"ZenFont", "1", "2"},        {"HanFont", "4", "5"},
    {"Size", "12.5", "97"},       {"Keta", "5", "0"},
    {"TateBai", "0.5", "5"},      {"YokoBai", "2", "1.5"},
    {"Meido", "100", "50"},       {"Bold", "1", "2"},
    {"Italic", "1", "2"},         {"OutLine", "1", "2"},
    {"Shadow", "1", "2"},         {"Hensyu", "3", nullptr},
    {"DataStyle", "1", "2"},      {"Direction", "1", "2"},
    {"Rotation", "90", "45"},     {"Calc", "A+1", nullptr},
    {"Edit", "STR(A)", nullptr},  {"Lock", "1", "2"},
    {"HanZen", "1", "2"},         {"UnderLine", "(1,2,3)", "(1,2,9)"},
    {"LinkField", "F2", nullptr}, {"X", "700", nullptr},
    {"Y", "900", nullptr},        {"Tsuzuri", "0", nullptr},
    {"Palette", nullptr, "1"},    {"Paint", nullptr, "1"},
};
static_assert(sizeof(kItems) / sizeof(kItems[0]) == engine::kAttrItemCount);

// What the writer sees: every item's value as SetDataToField reads it, per occurrence.
std::vector<std::string>& Seen() {
  static std::vector<std::string> seen;
  return seen;
}
std::string Snapshot(int field) {
  std::string all;
  for (int item = 0; item < engine::kAttrItemCount; ++item) {
    std::string v;
    engine::SetDataToField(field, item, nullptr, 1, &v);
    all += std::to_string(item) + ":" + v + ";";
  }
  return all;
}
void SnapshotField(int field, int, int) { Seen().push_back(Snapshot(field)); }

TEST_F(AttrTest, EveryItemAppliesToItsOccurrenceAndIsUndoneAfter) {
  for (int form = 0; form < 2; ++form) {
    for (int item = 0; item < engine::kAttrItemCount; ++item) {
      const ItemCase& c = kItems[item];
      SCOPED_TRACE(std::string(form ? "ATTN " : "ATTR ") + c.item);
      Make({2, 0});
      writer_.D_FieldSubXXXX = SnapshotField;
      engine::Tables().page.Parts = 1;
      F(0).X = 100;
      F(0).Y = 200;
      F(0).EndPos = 100 + 29 * 10;
      for (int s = 0; s < 3; ++s) SetSlot(s, "ABC");
      std::string head = form ? "/{ATTN F0,2," : "/{ATTR F0,";
      int target = form ? 1 : 0;  // slot and occurrence
      if (c.bad) {
        EXPECT_EQ(Run(head + c.item + "=" + c.bad + "}/"), -122);
        EXPECT_TRUE(EntriesOf(target).empty());
      }
      if (!c.good) {
        TearDown();
        SetUp();
        continue;
      }
      EXPECT_EQ(Run(head + c.item + "=" + c.good + "}/"), 0);
      EXPECT_EQ(EntriesOf(target),
                std::vector<std::string>{std::to_string(item) + "=" + c.good + "\n"});
      engine::FieldRecord before = F(0);
      std::string own = Snapshot(0);
      Seen().clear();
      engine::FieldsOut();
      EXPECT_EQ(memcmp(&before, &F(0), sizeof before), 0) << "the record is put back";
      ASSERT_EQ(Seen().size(), item == engine::kAttrTsuzuri ? 2u : 3u);
      for (size_t k = 0; k < Seen().size(); ++k) {
        bool is_target = static_cast<int>(k) == target;
        // Calc, Edit (formula passes) and UnderLine (underline step) leave the field output's
        // view of the record alone.
        bool visible = item != engine::kAttrCalc && item != engine::kAttrEdit &&
                       item != engine::kAttrUnderLine && item != engine::kAttrTsuzuri;
        EXPECT_EQ(Seen()[k] == own, !(is_target && visible)) << "occurrence " << k;
      }
      TearDown();
      SetUp();
    }
  }
}

TEST_F(AttrTest, GetAttributeReadsTheFieldsOwnValues) {
  Make({0});
  F(0).Size = 105;
  snprintf(F(0).Calc, sizeof F(0).Calc, "A+B");
  char out[256] = "junk";
  EXPECT_EQ(GetAttribute("f0", "size", out), 0);
  EXPECT_STREQ(out, "10.5");
  EXPECT_EQ(GetAttribute("F0", "Calc", out), 0);
  EXPECT_STREQ(out, "A+B");
  EXPECT_EQ(GetAttribute("F0", "Palette", out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetAttribute("NOSUCH", "Size", out), -1);
  EXPECT_EQ(engine::EngineStatus(), -120);
  EXPECT_EQ(GetAttribute("F0", "Nope", out), -121);
  EXPECT_EQ(GetAttribute("F0", "Size", nullptr), -123);
}

TEST_F(AttrTest, ThePageEndEmptiesTheEntries) {
  Make({0});
  ASSERT_EQ(Run("/{ATTR F0,Bold=1}/"), 0);
  // ClearFieldData walks the engine's own slot records.
  engine::EngineState& st = engine::State();
  std::vector<char> in(kRoom + 1), out_text(kRoom + 1);
  engine::FieldSlot in_rec{};
  in_rec.str = in.data();
  st.out_records = slots_.data();
  st.in_records = &in_rec;
  engine::ClearFieldData();
  st.out_records = st.in_records = nullptr;
  EXPECT_TRUE(EntriesOf(0).empty());
}

}  // namespace

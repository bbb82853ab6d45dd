// The registry stand-in: value semantics and key enumeration.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace {

using plat::RegRoot;

// The two tests share the `HomeTest` base and add no state of their own, so each one creates the
// keys it later reads and deletes.
class Registry : public paxtest::HomeTest {};

TEST_F(Registry, StringsAndNumbersRoundTrip) {
  const std::string key = "SOFTWARE\\QNT\\Paxmere for Report\\SearchPath";
  // The outer spaces, semicolon and quotes must survive exactly; a store that trims or unquotes
  // text fails the read below.
  ASSERT_TRUE(plat::RegSetString(RegRoot::CurrentUser, key, "Path", "  /forms;\"q\" "));
  ASSERT_TRUE(plat::RegSetDword(RegRoot::CurrentUser, key, "Used", 1));
  // An empty name is a value in its own right, and the enumeration below lists it as "".
  ASSERT_TRUE(plat::RegSetString(RegRoot::CurrentUser, key, "", "default"));
  EXPECT_EQ(plat::RegGetString(RegRoot::CurrentUser, "software\\qnt\\PAXMERE FOR REPORT\\searchpath",
                               "path"),
            "  /forms;\"q\" ");
  EXPECT_EQ(plat::RegGetDword(RegRoot::CurrentUser, key, "Used"), 1u);
  EXPECT_EQ(plat::RegGetString(RegRoot::CurrentUser, key, ""), "default");
  // A value of the other type or another root is not there.
  EXPECT_FALSE(plat::RegGetString(RegRoot::CurrentUser, key, "Used").has_value());
  EXPECT_FALSE(plat::RegGetString(RegRoot::LocalMachine, key, "Path").has_value());
  // The vector comparison is order-sensitive: names come back as written, in the order they were
  // set, where sorting would put "" first.
  EXPECT_EQ(plat::RegEnumValues(RegRoot::CurrentUser, key),
            (std::vector<std::string>{"Path", "Used", ""}));
  ASSERT_TRUE(plat::RegDeleteValue(RegRoot::CurrentUser, key, "Path"));
  EXPECT_FALSE(plat::RegDeleteValue(RegRoot::CurrentUser, key, "Path"));
}

TEST_F(Registry, KeysExistThroughTheirChildren) {
  // `SOFTWARE\A` is never created directly; it exists because B and C lie under it.
  ASSERT_TRUE(plat::RegCreateKey(RegRoot::LocalMachine, "SOFTWARE\\A\\B"));
  ASSERT_TRUE(plat::RegCreateKey(RegRoot::LocalMachine, "SOFTWARE\\A\\C\\D"));
  EXPECT_TRUE(plat::RegKeyExists(RegRoot::LocalMachine, "software\\a"));
  EXPECT_TRUE(plat::RegKeyExists(RegRoot::LocalMachine, "SOFTWARE\\A\\C\\"));
  EXPECT_FALSE(plat::RegKeyExists(RegRoot::LocalMachine, "SOFTWARE\\AB"));
  // Just the immediate children are listed: C appears once, and D, a level deeper, does not.
  EXPECT_EQ(plat::RegEnumKeys(RegRoot::LocalMachine, "SOFTWARE\\A"),
            (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(plat::RegDeleteKey(RegRoot::LocalMachine, "SOFTWARE\\A\\C"));  // has a subkey
  EXPECT_TRUE(plat::RegDeleteKey(RegRoot::LocalMachine, "SOFTWARE\\A\\C\\D"));
  // C came into being as the parent of D, so deriving its existence from children alone would lose
  // it here.
  EXPECT_TRUE(plat::RegKeyExists(RegRoot::LocalMachine, "SOFTWARE\\A\\C"));  // parent stays
  EXPECT_TRUE(plat::RegDeleteKey(RegRoot::LocalMachine, "SOFTWARE\\A\\C"));
  EXPECT_FALSE(plat::RegKeyExists(RegRoot::LocalMachine, "SOFTWARE\\A\\C"));
  // Deleting a key that is already gone reports false.
  EXPECT_FALSE(plat::RegDeleteKey(RegRoot::LocalMachine, "SOFTWARE\\A\\C"));
}

}  // namespace

// The connect-string password mask: every way a driver takes a password item, as a bare
// connect string and inside a trace line.
#include <gtest/gtest.h>

#include <string>

#include "platform/password_mask.h"

namespace {

TEST(PasswordMask, EveryKeyAndFormADriverTakes) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  } cases[] = {
      {"PWD", "DSN=x;UID=u;PWD=secret;", "DSN=x;UID=u;PWD=********;"},
      {"Password at the end", "DSN=x;Password=secret", "DSN=x;Password=********"},
      {"PASSWD lower case", "passwd=secret;DSN=x", "passwd=********;DSN=x"},
      {"PASS mixed case", "DSN=x;pAsS=secret", "DSN=x;pAsS=********"},
      // The runtime trims keys and values, so these reach the driver as passwords.
      {"blanks around =", "DSN=x; PWD = secret ;UID=u", "DSN=x; PWD = ********;UID=u"},
      {"tab before =", "PWD\t=secret", "PWD\t=********"},
      // ODBC's braces: ";" and a doubled "}" belong to the value.
      {"braced with ;", "DSN=x;PWD={se;cr}}et};UID=u", "DSN=x;PWD=********;UID=u"},
      {"braced never closed", "DSN=x;PWD={se;cret", "DSN=x;PWD=********"},
      {"two passwords", "PWD=a;Password=b", "PWD=********;Password=********"},
      {"empty value kept", "DSN=x;PWD=;UID=u", "DSN=x;PWD=;UID=u"},
      // Keys that only contain a password's name are other items.
      {"SPWD is not a password", "SPWD=1;PASSWORD_FILE=/p;MyPass=2", "SPWD=1;PASSWORD_FILE=/p;MyPass=2"},
      {"no = after the name", "PWD is not set", "PWD is not set"},
      // In a trace line the value ends at the argument's closing quote; a quote inside the
      // password is still masked.
      {"trace line", "KySetQuery(1, \"DSN=x;PWD=secret\", \"SELECT 1\", 0) = [0]\r\n",
       "KySetQuery(1, \"DSN=x;PWD=********\", \"SELECT 1\", 0) = [0]\r\n"},
      {"quote inside the password", "Kq(\"PWD=se\"cret;DSN=x\")", "Kq(\"PWD=********;DSN=x\")"},
      {"line end ends it", "PWD=secret\r\nnext", "PWD=********\r\nnext"},
      // 0x83 0x7D is a double-byte character whose trail byte is "}": not the brace's end.
      {"double-byte in a braced value", "PWD={a\x83\x7D;b};DSN=x", "PWD=********;DSN=x"},
      // 0x82 0x50 ends in "P": its trail byte starts no key.
      {"trail byte before WD", "X=\x82PWD=1", "X=\x82PWD=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::MaskConnectPasswords(c.in), c.want) << c.name;
}

}  // namespace

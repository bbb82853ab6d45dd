// netclient.properties lines: what sets a value, what is skipped, and the defaults.
#include <gtest/gtest.h>

#include "client.h"
#include "testing/temp_home.h"

namespace settingstest {
namespace {

class Properties : public paxtest::HomeTest {
 protected:
  ncl::ClientSettings Parse(const std::string& text) {
    home.WriteFile("netclient.properties", text);
    ncl::ClientSettings s;
    ncl::ParseProperties(home.Path("netclient.properties"), s);
    return s;
  }
};

TEST_F(Properties, KeysAndDefaults) {
  ncl::ClientSettings s = Parse(
      "# Remote.Port=1\n"
      "Remote.Port =2\n"  // a blank before "=" matches no key
      "Remote.Hosts=a,b:5000,,c\n"
      "Remote.retryCount=-1\n"
      "Remote.retryWait=0\n"
      "Debug.Mode=TRUE\n"
      "Debug.LogDir=/tmp/\x93\xfa\x96\x7b\r\n"
      "DefaultSpoolFileName=out.pdf   \n");
  EXPECT_EQ(s.port, 4141);
  EXPECT_EQ(s.hosts, (std::vector<std::string>{"a", "b:5000", "", "c"}));
  EXPECT_EQ(s.retry_count, -1);  // a single attempt
  EXPECT_EQ(s.retry_wait, 3);    // 0 means the default
  EXPECT_FALSE(s.trace);         // only "true" turns the trace on
  EXPECT_EQ(s.log_dir, "/tmp/\x93\xfa\x96\x7b");
  EXPECT_EQ(s.default_spool, "out.pdf");
  EXPECT_TRUE(Parse("Debug.Mode=true\n").trace);
  ncl::ClientSettings none;
  ncl::ParseProperties(home.Path("missing"), none);
  EXPECT_EQ(none.hosts, std::vector<std::string>{"localhost"});
  EXPECT_EQ(none.recv_timeout, 120);
}

TEST(TraceMask, PasswordsNeverShow) {
  const std::pair<const char*, const char*> cases[] = {
      {"KySetQuery(1, \"DSN=x;UID=u;PWD=secret;\", \"q\", 0)", "KySetQuery(1, \"DSN=x;UID=u;PWD=****;\", \"q\", 0)"},
      {"password=abc", "password=****"},
      {"PASS=x\"", "PASS=****\""},
      {"KysOut(1, \"SPWD=1\")", "KysOut(1, \"SPWD=1\")"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(ncl::MaskSecrets(in), out);
}

}  // namespace
}  // namespace settingstest

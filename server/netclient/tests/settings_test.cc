// netclient.properties lines: what sets a value, what is skipped, and the defaults; the
// trace files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "client.h"
#include "testing/bounded_child.h"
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
  // A FIFO in its place reads as no file, at once (its open waited for a writer for ever).
  ASSERT_EQ(mkfifo(home.Path("fifo").c_str(), 0600), 0);
  int r = paxtest::RunBoundedChild([&] {
    ncl::ClientSettings s;
    ncl::ParseProperties(home.Path("fifo"), s);
    return s.hosts == std::vector<std::string>{"localhost"} ? 0 : 1;
  });
  EXPECT_EQ(r, 0) << "-1: the read hung";
}

// The fault: only PASSWORD=, PWD= and PASS= up to ";" were masked, so "PWD={a;b}" showed
// "b}", "Pwd = x" and PASSWD= showed whole, and a job ticket's password was written as is.
TEST(TraceMask, PasswordsNeverShow) {
  const std::pair<const char*, const char*> cases[] = {
      {"KySetQuery(1, \"DSN=x;UID=u;PWD=secret;\", \"q\", 0)", "KySetQuery(1, \"DSN=x;UID=u;PWD=********;\", \"q\", 0)"},
      {"password=abc", "password=********"},
      {"KySetQuery(1, \"DSN=x;PWD={a;b}\", \"q\", 0)", "KySetQuery(1, \"DSN=x;PWD=********\", \"q\", 0)"},
      {"KySetQuery(1, \"DSN=x;Pwd = x\", \"q\", 0)", "KySetQuery(1, \"DSN=x;Pwd = ********\", \"q\", 0)"},
      {"KySetQuery(1, \"DSN=x;PASSWD=x\", \"q\", 0)", "KySetQuery(1, \"DSN=x;PASSWD=********\", \"q\", 0)"},
      {"KyComout(1, \"/{XATR JobPassword hidden}/\")", "KyComout(1, \"/{XATR JobPassword ********}/\")"},
      {"KysOut(1, \"SPWD=1\")", "KysOut(1, \"SPWD=1\")"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(ncl::MaskSecrets(in), out) << in;
}

}  // namespace
}  // namespace settingstest

namespace tracetest {
namespace {

int TraceFiles(const std::string& dir, std::string* text) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strncmp(e->d_name, "netclient_debug_", 16) == 0) {
        ++n;
        if (text) *text = paxtest::ReadAll(dir + "/" + e->d_name);
      }
    closedir(d);
  }
  return n;
}

// With tracing off only a failed call is traced (its exception lines and nothing after the
// failure is cleared); with it, every call. The file is the owner's alone and a connect
// string's password never shows.
TEST(TraceFile, FailedCallsAlwaysAndMasked) {
  paxtest::TempHome home;
  ncl::Settings().log_dir = home.dir();
  auto fail = [](ncl::Connection& c) {
    c.ctx.Protect([&] { c.ctx.Raise("Test", 1, -3, "%s", "recv() = EOF"); });
  };
  const std::string failed =
      "[11] KySetQuery(1, \"DSN=d;PWD=********\", \"q\", 0) = [ Exception ]\n"
      "[10] Error: recv() = EOF at [Test:1]\n";
  ncl::Connection quiet;
  quiet.handle = 1;
  ncl::WriteTrace(quiet, "KyEndPage(1)", "0");
  EXPECT_EQ(TraceFiles(home.dir(), nullptr), 0);
  fail(quiet);
  ncl::WriteTrace(quiet, "KySetQuery(1, \"DSN=d;PWD=secret\", \"q\", 0)", "-4971");
  ncl::WriteTrace(quiet, "KyEndPage(1)", "0");
  EXPECT_EQ(paxtest::ReadAll(quiet.trace_file), failed);
  ncl::Connection traced;
  traced.trace = true;
  traced.handle = 1;
  fail(traced);
  ncl::WriteTrace(traced, "KySetQuery(1, \"DSN=d;PWD=secret\", \"q\", 0)", "-4971");
  ncl::WriteTrace(traced, "KyEndPage(1)", "0");
  EXPECT_EQ(TraceFiles(home.dir(), nullptr), 2);
  EXPECT_EQ(paxtest::ReadAll(traced.trace_file), failed + "[11] KyEndPage(1) = [0]\n");
  for (const std::string* f : {&quiet.trace_file, &traced.trace_file}) {
    struct stat st {};
    ASSERT_EQ(stat(f->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  ncl::Settings().log_dir.clear();
}

}  // namespace
}  // namespace tracetest

// The query-utilities wrappers without the library: every one takes its fallback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/profile.h"
#include "report/kyqutils.h"
#include "testing/temp_home.h"

namespace {

// The log captured for the test that is running. Capture stores each line as its level, a blank
// and the text, so a level-1 line starts with the character '1'. The sink is a plain function
// pointer with no context argument, which is why the lines are kept at namespace scope.
std::vector<std::string> g_lines;
void Capture(const char* text, int level) { g_lines.push_back(std::to_string(level) + " " + text); }

class KyqUtils : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    plat::SetLogSink(&Capture);
    g_lines.clear();
  }
  // Unhooks Capture so that lines logged between tests do not land in g_lines.
  void TearDown() override { plat::SetLogSink(nullptr); }
};

TEST_F(KyqUtils, BoxesAndProgressWithoutTheLibrary) {
  // The 0 here is the precondition for the rest of the test: no library is bound, so the calls
  // below answer from their fallbacks.
  EXPECT_EQ(0, report::LoadKyqUtils());
  EXPECT_EQ(0, report::CallVtIsRemoteMode());
  EXPECT_EQ(0, report::CallVtInitRemote(nullptr));
  char user[64] = "scott", password[64] = "", database[64] = "";
  EXPECT_EQ(0, report::CallVtLogonBox(nullptr, "Logon", user, password, database, nullptr, 1));
  EXPECT_STREQ("scott", user);
  char value[64] = "";
  EXPECT_EQ(0, report::CallVtInputBox(nullptr, "Query", "Value?", value, 'C'));
  EXPECT_EQ(0, report::CallVtShowProgressBox(nullptr));
  report::CallVtSetProgressMinMax(0, 9);
  EXPECT_EQ(0, report::CallVtSetProgressPosition(0, 3));
  EXPECT_EQ(0, report::CallVtIsProgressBreak());  // a report can never be cancelled here
  report::CallVtHideProgressBox();
  // A message box answers as dismissed, with a level-1 line.
  g_lines.clear();
  EXPECT_EQ(2, report::CallVtMessageBox(nullptr, "text", "caption", 1));  // OK/Cancel: Cancel
  // Ends the test if nothing was logged, because front() on an empty vector is undefined.
  ASSERT_FALSE(g_lines.empty());
  EXPECT_EQ('1', g_lines.front()[0]);
  EXPECT_EQ(-1, report::CallPwExecute(nullptr, nullptr));
  EXPECT_EQ(0, report::CallPwCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, report::CallVtDebugOutput(nullptr, nullptr, nullptr));
  EXPECT_STREQ("VtInitRemote", report::kKyqUtilsNames[0]);
  EXPECT_STREQ("PwGetPrintFlag", report::kKyqUtilsNames[42]);
}

TEST_F(KyqUtils, ProfileFallbacksAreThePlainCalls) {
  home.WriteIni("q.ini", "[A]\nKey=Value  \nNum=42\n[B]\nX=1\n");
  std::string ini = home.Path("q.ini");
  // 64 holds the whole value, 4 is shorter than the five letters of "Value", and 1 leaves room for
  // a terminator at most. The wrapper must return the same count and bytes as the plain call at
  // each size.
  for (int size : {64, 4, 1}) {
    char got[64], want[64];
    unsigned n = report::CallVtGetPrivateProfileString("A", "Key", "d", got, size, ini.c_str());
    int m = plat::GetProfileStr(ini.c_str(), "A", "Key", "d", want, size);
    EXPECT_EQ(static_cast<unsigned>(m), n);
    EXPECT_EQ(std::string(want, static_cast<size_t>(m)), std::string(got, n));
  }
  EXPECT_EQ(42u, report::CallVtGetPrivateProfileInt("A", "Num", 7, ini.c_str()));
  char list[64];
  unsigned n = report::CallVtGetPrivateProfileSection("A", list, sizeof list, ini.c_str());
  // 17 is "Key=Value" and its NUL (10) plus "Num=42" and its NUL (7). The length is passed
  // explicitly because the string would otherwise end at the first NUL. The blanks after Value in
  // the file are not returned.
  EXPECT_EQ(std::string("Key=Value\0Num=42\0", 17), std::string(list, n));
  n = report::CallVtGetPrivateProfileSectionNames(list, sizeof list, ini.c_str());
  EXPECT_EQ(std::string("A\0B\0", 4), std::string(list, n));  // the final NUL not counted
  EXPECT_EQ(1, report::CallVtWritePrivateProfileString("B", "Y", "2", ini.c_str()));
  EXPECT_EQ("2", plat::ProfileString(ini, "B", "Y"));
  // The literal's own terminator supplies the second NUL that ends the list. The write replaces
  // the section, so X and the Y added above are gone afterwards.
  EXPECT_EQ(1, report::CallVtWritePrivateProfileSection("B", "P=1\0Q=2\0", ini.c_str()));
  EXPECT_EQ(std::vector<std::string>({"P", "Q"}), plat::ProfileKeys(ini, "B"));
}

TEST_F(KyqUtils, FileFallbacks) {
  std::string path = home.Path("data.bin");
  report::VtHandle h = report::CallVtCreateFile(path.c_str(), report::kVtGenericRead | report::kVtGenericWrite,
                                                0, nullptr, report::kVtCreateNew, 0, nullptr);
  ASSERT_NE(report::kVtInvalidHandle, h);
  EXPECT_EQ(report::kVtInvalidHandle,
            report::CallVtCreateFile(path.c_str(), report::kVtGenericWrite, 0, nullptr,
                                     report::kVtCreateNew, 0, nullptr));  // exists
  uint32_t done = 0;
  ASSERT_EQ(1, report::CallVtWriteFile(h, "ABCDEFGH", 8, &done, nullptr));
  EXPECT_EQ(8u, done);
  EXPECT_EQ(8u, report::CallVtGetFileSize(h, nullptr));
  EXPECT_EQ(2u, report::CallVtSetFilePointer(h, 2, nullptr, report::kVtFileBegin));
  // Zeroed so that the three bytes read below are already terminated for the string comparison.
  char buf[16] = {};
  ASSERT_EQ(1, report::CallVtReadFile(h, buf, 3, &done, nullptr));
  EXPECT_EQ(3u, done);
  EXPECT_STREQ("CDE", buf);
  // Moving by 0 from the current position reports it: 2 from the seek plus 3 bytes read.
  EXPECT_EQ(5u, report::CallVtSetFilePointer(h, 0, nullptr, report::kVtFileCurrent));
  // Cuts the file at the current position, so 8 bytes become 5 and "FGH" is dropped.
  EXPECT_EQ(1, report::CallVtSetEndOfFile(h));
  EXPECT_EQ(5u, report::CallVtGetFileSize(h, nullptr));
  EXPECT_EQ(1, report::CallVtCloseHandle(h));
  // A closed or made-up handle is an error, never a crash.
  EXPECT_EQ(0, report::CallVtCloseHandle(h));
  EXPECT_EQ(0, report::CallVtReadFile(reinterpret_cast<report::VtHandle>(12345), buf, 1, &done, nullptr));
  EXPECT_EQ(1, report::CallVtDeleteFile(path.c_str()));
  EXPECT_EQ(0, report::CallVtDeleteFile(path.c_str()));

  char temp[300];
  EXPECT_GT(report::CallVtGetTempPath(sizeof temp, temp), 0u);
  EXPECT_EQ('/', temp[strlen(temp) - 1]);
  ASSERT_NE(0u, report::CallVtGetTempFileName(home.dir().c_str(), "QRY", 0, temp));
  // The 4 covers the slash and the three prefix letters; the rest of the name is chosen by the
  // call.
  EXPECT_EQ(0, strncmp(temp, (home.dir() + "/QRY").c_str(), home.dir().size() + 4));
  EXPECT_EQ(0, access(temp, F_OK));  // created, exclusively
  char windows[300];
  EXPECT_EQ(home.dir().size(), report::CallVtGetWindowsDirectory(windows, sizeof windows));
  EXPECT_EQ(home.dir(), windows);
  // On success the result is the length without the terminator; for a short buffer it is the size
  // needed, terminator included.
  EXPECT_EQ(home.dir().size() + 1, report::CallVtGetWindowsDirectory(windows, 3));  // too small
}

// The fault: every file made through the fallback was 0600, so a CSV the report writer wrote
// for the user (or a spool file returned to a client) could not be shared. The umask decides,
// as for every other file written for the user.
TEST_F(KyqUtils, CreatedFilesTakeTheUmask) {
  // Each wanted mode is 0666 with the umask bits cleared: 022 gives 0644, 077 gives 0600.
  const struct {
    mode_t umask;
    uint32_t disposition;
    mode_t want;
  } cases[] = {
      {022, report::kVtCreateAlways, 0644},
      {077, report::kVtCreateAlways, 0600},
      {022, report::kVtCreateNew, 0644},
      {077, report::kVtOpenAlways, 0600},
  };
  // The umask belongs to the whole process and can only be read by setting it, so the old value is
  // kept for the end.
  const mode_t old = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.umask << " " << c.disposition);
    std::string path = home.Path("report.csv");
    // An existing file would keep its earlier mode, and kVtCreateNew would fail on it.
    unlink(path.c_str());
    umask(c.umask);
    report::VtHandle h = report::CallVtCreateFile(path.c_str(), report::kVtGenericWrite, 0,
                                                  nullptr, c.disposition, 0, nullptr);
    // Set back before the ASSERT, which returns from the test on failure and would otherwise leave
    // 077 in force.
    umask(022);
    ASSERT_NE(report::kVtInvalidHandle, h);
    EXPECT_EQ(1, report::CallVtCloseHandle(h));
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(c.want, st.st_mode & 0777);
  }
  umask(old);
}

}  // namespace

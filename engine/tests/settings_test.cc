// Units and rounding, the registry-or-ini profile read, the form search path, and the
// Shift-JIS path and case helpers.
#include "engine/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "engine/form.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "testing/bounded_child.h"
#include "testing/temp_home.h"

namespace {

TEST(Units, Conversions) {
  struct Case {
    const char* name;
    int got, want;
  } cases[] = {
      {"RoundOff 2.5", engine::RoundOff(2.5f), 3},
      {"RoundOff -2.5", engine::RoundOff(-2.5f), -3},
      {"RoundOff 2.49", engine::RoundOff(2.49f), 2},
      {"RoundOff -0.4", engine::RoundOff(-0.4f), 0},
      {"RoundOff huge", engine::RoundOff(1e20f), 2147483647},
      {"DivIntFrac 7/2 int", engine::DivIntFrac(7, 2, 0), 3},
      {"DivIntFrac 7/2 frac", engine::DivIntFrac(7, 2, 1), 50000},
      {"DivIntFrac -7/2 frac", engine::DivIntFrac(-7, 2, 1), -50000},
      {"DivIntFrac -7/2 int", engine::DivIntFrac(-7, 2, 0), -3},
      {"DivIntFrac /0", engine::DivIntFrac(7, 0, 0), 0},
      {"DivIntFrac INT_MIN/-1", engine::DivIntFrac(-2147483647 - 1, -1, 0), 2147483647},
      {"Mm10To400 10", engine::Mm10To400(10), 16},
      {"MmTo400 10", engine::MmTo400(10), 157},
      {"MmTo300 1", engine::MmTo300(1), 12},
      {"MmTo180 10", engine::MmTo180(10), 71},
      {"MmTo160 10", engine::MmTo160(10), 63},
      {"MmTo120 10", engine::MmTo120(10), 47},
      {"Conv400To300 2", engine::Conv400To300(2), 2},     // 1.5 rounds up
      {"Conv400To300 -2", engine::Conv400To300(-2), -2},  // -1.5 away from zero
      {"Conv400To240 5", engine::Conv400To240(5), 3},
      {"Conv400To120 5", engine::Conv400To120(5), 2},  // 1.5
      {"Conv240To400 -1", engine::Conv240To400(-1), -2},  // -1.67
      {"Conv120To400 1", engine::Conv120To400(1), 3},     // 3.33
      {"ConvFormTo400 105 full", engine::ConvFormTo400(105, 1), 58},
      {"ConvFormTo400 105 half", engine::ConvFormTo400(105, 0), 29},
      {"ConvFormTo400 -105 half", engine::ConvFormTo400(-105, 0), -29},
      {"ConvFormTo300 105 full", engine::ConvFormTo300(105, 1), 43},
      {"ConvFormTo300 105 half", engine::ConvFormTo300(105, 0), 21},
      {"ConvFormTo240 105 full", engine::ConvFormTo240(105, 1), 35},
      {"ConvFormTo240 105 half", engine::ConvFormTo240(105, 0), 17},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(TextHelpers, SplitPathStepsOverTrailBytes) {
  std::string drive, folder, name, ext;
  // "表" is 95 5C: its trail byte is not a folder separator.
  engine::SplitPath("C:\\DIR\\\x95\\X.FRM", &drive, &folder, &name, &ext);
  EXPECT_EQ(drive, "C:");
  EXPECT_EQ(folder, "\\DIR\\");
  EXPECT_EQ(name, "\x95\\X");
  EXPECT_EQ(ext, ".FRM");
  engine::SplitPath("a.b\\name", nullptr, &folder, &name, &ext);
  EXPECT_EQ(folder, "a.b\\");
  EXPECT_EQ(name, "name");
  EXPECT_EQ(ext, "");
  engine::SplitPath("x.tar.gz", &drive, &folder, &name, &ext);
  EXPECT_EQ(drive, "");
  EXPECT_EQ(name, "x.tar");
  EXPECT_EQ(ext, ".gz");
  // A local path: "/" separates as "\\" does.
  engine::SplitPath("/home/u/forms.d/inv.frm", &drive, &folder, &name, &ext);
  EXPECT_EQ(drive, "");
  EXPECT_EQ(folder, "/home/u/forms.d/");
  EXPECT_EQ(name, "inv");
  EXPECT_EQ(ext, ".frm");
}

TEST(TextHelpers, CaseAndBlanks) {
  char a[] = "ab\x82\x61z";  // 82 61 is a double-byte character whose trail is 'a'
  engine::StrUpperMB(a);
  EXPECT_STREQ(a, "AB\x82\x61Z");
  char b[] = "ab\x82\x61z";
  engine::StrUpperAscii(b);
  EXPECT_STREQ(b, "AB\x82\x41Z");
  char c[] = "a\x82\xA0zz";
  engine::BlankOutMB(c, 3);
  EXPECT_STREQ(c, " \x81\x40zz");
  char d[] = "a\x82\xA0zz";
  engine::BlankOutMB(d, 2);  // the range ends inside the character: single blanks
  EXPECT_STREQ(d, "  \xA0zz");
  char e[4];
  engine::CopyTextMB(e, sizeof e, "ab\x82\xA0");
  EXPECT_STREQ(e, "ab");  // never half a character
}

class SearchPath : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetSearchPath();
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(home.dir() + "/cwd");
    std::filesystem::current_path(home.dir() + "/cwd");
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    engine::ResetSearchPath();
  }
  // A Windows-style folder name for a folder inside the test home.
  std::string Win(const std::string& sub) {
    std::string p = home.dir() + "/" + sub;
    for (char& ch : p)
      if (ch == '/') ch = '\\';
    return "C:" + p;
  }
  std::filesystem::path old_cwd_;
};

// Used is read at every search, so a change made while a job runs is seen by its next search
// (the table of entries is still built once).
TEST_F(SearchPath, NotInUseUnlessUsedIsExactlyTRUE) {
  const struct {
    const char* ini;
    int code;
  } cases[] = {
      {"", engine::kSearchNotUsed},
      {"[SearchPath]\nUsed=true\nPath=x\n", engine::kSearchNotUsed},
      {"[SearchPath]\nUsed=TRUE\nPath=x\n", engine::kSearchNotFound},
      {"[SearchPath]\nUsed=FALSE\nPath=x\n", engine::kSearchNotUsed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    home.WriteIni("QZREPORT.INI", c.ini);
    int code = 99;
    EXPECT_STREQ(engine::GetSearchPath("A.FRM", &code), "A.FRM");
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(SearchPath, EntriesInOrderCaseInsensitiveAndWindowsPaths) {
  home.WriteFile("forms1/other.frm", "x");
  home.WriteFile("Forms2/a.frm", "x");
  home.WriteIni("QZREPORT.INI",
                "[SearchPath]\nUsed=TRUE\nPath=" + Win("forms1") + ";" + Win("FORMS2") + "\\\n");
  int code = 0;
  // Not present as given (its folder is not used), found in the second entry.
  std::string got = engine::GetSearchPath("SUB\\A.FRM", &code);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(got, Win("FORMS2") + "\\A.FRM");
  EXPECT_EQ(engine::LocalFilePath(got.c_str()), home.dir() + "/Forms2/a.frm");
  // The form reader opens it through the same path.
  char* image = nullptr;
  size_t size = 0;
  ASSERT_EQ(engine::LoadFormFile("A.FRM", &image, &size), 1);
  EXPECT_EQ(size, 1u);
  engine::FreeFormFile(image);
}

// A name found is not searched for again in the same job while its file opens; a file that
// went away is searched for afresh.
TEST_F(SearchPath, FoundNameIsKeptForTheJobWhileItOpens) {
  home.WriteFile("f2/a.frm", "x");
  std::filesystem::create_directories(home.dir() + "/f1");
  std::filesystem::create_directories(home.dir() + "/f3");
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=TRUE\nPath=" + Win("f1") + ";" + Win("f2") +
                                    ";" + Win("f3") + "\n");
  int code = 0;
  EXPECT_EQ(std::string(engine::GetSearchPath("A.FRM", &code)), Win("f2") + "\\A.FRM");
  EXPECT_EQ(code, 101);
  home.WriteFile("f1/a.frm", "x");
  EXPECT_EQ(std::string(engine::GetSearchPath("A.FRM", &code)), Win("f2") + "\\A.FRM");
  EXPECT_EQ(code, 101);
  std::filesystem::rename(home.dir() + "/f2/a.frm", home.dir() + "/f3/a.frm");
  std::filesystem::remove(home.dir() + "/f1/a.frm");
  EXPECT_EQ(std::string(engine::GetSearchPath("A.FRM", &code)), Win("f3") + "\\A.FRM");
  EXPECT_EQ(code, 102);
  home.WriteFile("f1/a.frm", "x");
  engine::ForgetSearchResults();  // the next job
  engine::GetSearchPath("A.FRM", &code);
  EXPECT_EQ(code, 100);
}

// A FIFO of the searched name is passed over at once, and read as a form it fails at once:
// the search's open waited for a writer for ever. Run in a child that only a hang outlasts.
TEST_F(SearchPath, FifoIsPassedOverAtOnce) {
  std::filesystem::create_directories(home.dir() + "/f1");
  ASSERT_EQ(mkfifo((home.dir() + "/f1/A.FRM").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((home.dir() + "/f1/P.FRM").c_str(), 0600), 0);
  home.WriteFile("f2/A.FRM", "x");
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=TRUE\nPath=" + Win("f1") + ";" + Win("f2") +
                                    "\n");
  int r = paxtest::RunBoundedChild([&] {
    int code = 0;
    if (std::string(engine::GetSearchPath("A.FRM", &code)) != Win("f2") + "\\A.FRM") return 1;
    char* image = nullptr;
    size_t size = 0;
    return engine::LoadFormFile("P.FRM", &image, &size) == 1 ? 2 : 0;
  });
  EXPECT_EQ(r, 0) << "-1: the call hung";
}

TEST_F(SearchPath, AsGivenThenCurrentFolder) {
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=TRUE\nPath=" + Win("none") + "\n");
  home.WriteFile("cwd/B.FRM", "x");
  int code = 0;
  EXPECT_STREQ(engine::GetSearchPath("B.FRM", &code), "B.FRM");
  EXPECT_EQ(code, engine::kSearchAsGiven);
  std::string got = engine::GetSearchPath("Z:\\ELSEWHERE\\b.frm", &code);
  EXPECT_EQ(code, engine::kSearchCurrentDir);
  EXPECT_EQ(got, ".\\b.frm");
  EXPECT_STREQ(engine::GetSearchPath("NO.FRM", &code), "NO.FRM");
  EXPECT_EQ(code, engine::kSearchNotFound);
  EXPECT_STREQ(engine::GetSearchPath("A*.FRM", &code), "A*.FRM");
  EXPECT_EQ(code, engine::kSearchWildcard);
  EXPECT_STREQ(engine::GetSearchPath("X.F?M", &code), "X.F?M");
  EXPECT_EQ(code, engine::kSearchWildcard);
  engine::GetSearchPath("", &code);
  EXPECT_EQ(code, engine::kSearchNotFound);
}

TEST_F(SearchPath, RegistryBeforeIniAndUserPathFirst) {
  const std::string key = "SOFTWARE\\QNT\\Paxmere for Report\\SearchPath";
  home.WriteFile("user/C.FRM", "x");
  home.WriteFile("machine/C.FRM", "x");
  home.WriteFile("machine/D.FRM", "x");
  home.WriteFile("ini/E.FRM", "x");
  // The ini says not in use and names another folder: the registry wins for both values.
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=FALSE\nPath=" + Win("ini") + "\n");
  ASSERT_TRUE(plat::RegSetString(plat::RegRoot::LocalMachine, key, "Used", "TRUE"));
  ASSERT_TRUE(plat::RegSetString(plat::RegRoot::LocalMachine, key, "Path", Win("machine")));
  ASSERT_TRUE(plat::RegSetString(plat::RegRoot::CurrentUser, key, "Path", Win("user") + ","));
  int code = 0;
  engine::GetSearchPath("C.FRM", &code);
  EXPECT_EQ(code, 100);  // the user's entry comes first
  engine::GetSearchPath("D.FRM", &code);
  EXPECT_EQ(code, 101);  // "user," + machine: no ";" added after a trailing ","
  engine::GetSearchPath("E.FRM", &code);
  EXPECT_EQ(code, engine::kSearchNotFound);  // the ini path is not used when the registry has one
}

TEST_F(SearchPath, IniWhenRegistryHasNone) {
  home.WriteFile("ini/E.FRM", "x");
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=TRUE\nPath=;;" + Win("ini") + "\n");
  int code = 0;
  engine::GetSearchPath("E.FRM", &code);
  EXPECT_EQ(code, 102);  // empty entries are kept, not trimmed
}

TEST_F(SearchPath, ProfileReadFallsBack) {
  home.WriteIni("QZREPORT.INI", "[Sec]\nKey=ini value\n");
  char out[8];
  EXPECT_EQ(engine::KyGetPrivateProfileString("Sec", "Key", "dflt", out, sizeof out, "QZREPORT.INI",
                                              engine::Hive::LocalMachine),
            7);
  EXPECT_STREQ(out, "ini val");  // cut at the buffer
  EXPECT_EQ(engine::KyGetPrivateProfileString("Sec", "Key", "dflt", out, sizeof out, "QZREPORT.INI",
                                              engine::Hive::CurrentUser),
            4);
  EXPECT_STREQ(out, "dflt");
}

TEST_F(SearchPath, FileCanOpenRefusesFolders) {
  home.WriteFile("F/x", "x");
  EXPECT_EQ(engine::FileCanOpen((home.dir() + "/F").c_str()), 0);
  EXPECT_EQ(engine::FileCanOpen((home.dir() + "/f/X").c_str()), 1);
}

// "/{OWVIEWER}/": this back-end's reads of its settings files by bare name, and its writes of
// QZREPORT.INI, are taken from the viewer's folder (WIN.INI [OW Viewer] InstallDir, its
// trailing backslash dropped); every other call stays where it was.
class ViewerRedirect : public paxtest::HomeTest {
 protected:
  void TearDown() override {
    plat::SetProfileRedirect(nullptr);
    engine::ResetEngineState();
  }
  static void Viewer() {
    std::string text = "/{OWVIEWER}/";
    engine::From1A(static_cast<int>(text.size()), text.data());
  }
};

TEST_F(ViewerRedirect, TheTableOfRedirectedNames) {
  std::filesystem::create_directories(home.Path("viewer"));
  home.WriteIni("WIN.INI", "[OW Viewer]\nInstallDir=" + home.Path("viewer") + "\\\n");
  const struct {
    const char* file;
    bool strings, ints, writes;
  } rows[] = {
      {"QZREPORT.INI", true, true, true},   {"QZRDEFLT.INI", true, true, false},
      {"QZRPRMNG.INI", true, true, false},  {"QZRSRCDV.INI", true, true, false},
      {"QZRPDFNT.INI", false, true, false}, {"QZRMENU.INI", false, false, false},
  };
  for (const auto& r : rows) {
    home.WriteIni(r.file, "[S]\nK=home\nN=1\n");
    home.WriteIni(std::string("viewer/") + r.file, "[S]\nK=viewer\nN=2\n");
  }
  engine::ResetEngineState();
  Viewer();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    char buf[16] = {};
    plat::GetProfileStr(r.file, "S", "K", "", buf, sizeof buf);
    EXPECT_STREQ(buf, r.strings ? "viewer" : "home");
    EXPECT_EQ(plat::GetProfileInt(r.file, "S", "N", 0), r.ints ? 2 : 1);
    ASSERT_TRUE(plat::WriteProfileStr(r.file, "W", "X", "1"));
    EXPECT_EQ(plat::ProfileValue(home.Path(std::string("viewer/") + r.file), "W", "X").has_value(),
              r.writes);
    EXPECT_EQ(plat::ProfileValue(home.Path(r.file), "W", "X").has_value(), !r.writes);
  }
  // A name with a folder is the file it names.
  EXPECT_EQ(plat::ProfileString(home.Path("QZREPORT.INI"), "S", "K"), "home");
  // The font metrics file by the last 12 bytes of any path.
  EXPECT_EQ(plat::RedirectedOpenPath("/usr/share/paxmere/qzrpsafm.dat"),
            home.Path("viewer/QZRPSAFM.DAT"));
  EXPECT_EQ(plat::RedirectedOpenPath("/x/QZRPSAFM.DAT.OLD"), "/x/QZRPSAFM.DAT.OLD");
  // A second command changes nothing, though WIN.INI now names another folder.
  home.WriteIni("WIN.INI", "[OW Viewer]\nInstallDir=" + home.Path("other") + "\n");
  Viewer();
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "S", "K"), "viewer");
}

}  // namespace

// Stored module texts through the exports: written through the converter library (a test
// stand-in that marks its bytes "CNV1"), read back, the UTF-16 fallback, damaged files, and
// the byte layout of the resource file beside the module. Also the path helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "report/recordstore.h"
#include "testing/temp_home.h"

namespace {

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string Entry(uint32_t type, uint32_t id, uint32_t lang, const std::string& bytes) {
  return U32(type) + U32(id) + U32(lang) + U32(static_cast<uint32_t>(bytes.size())) + bytes;
}

class Resources : public paxtest::HomeTest {
 protected:
  static void SetUpTestSuite() {
    std::string path = std::string(getenv("PAXMERE_MODULE_PATH") ? getenv("PAXMERE_MODULE_PATH") : "");
    setenv("PAXMERE_MODULE_PATH", (path + ":" + REPORT_TEST_MODULES).c_str(), 1);
  }
  void SetUp() override {
    module = home.Path("APP.EXE");
    home.WriteFile("APP.EXE", "not a real program");
  }
  std::string module;
};

TEST_F(Resources, WriteAndLoadThroughTheConverter) {
  std::string text = "Record ORDER\r\n  Field \x92\x8D\x95\xB6 STRING 10\r\n";  // Shift-JIS
  home.WriteFile("defs.dsl", text);
  ASSERT_EQ(1, DslWriteResource(module.c_str(), home.Path("defs.dsl").c_str()));
  // The layout: header, one entry (string type 6, id 0xBDEF, Japanese), its bytes an int32
  // length and what WCNVSET gave.
  std::string converted = "CNV1" + text;
  std::string expect = std::string("PXRES001", 8) + U32(1) +
                       Entry(6, 0xBDEF, 17, U32(static_cast<uint32_t>(converted.size())) + converted);
  EXPECT_EQ(expect, home.ReadFile("APP.EXE.res"));
  char* back = DslLoadResource(module.c_str());
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(text, std::string(back));
  DslFreeResource(back);
}

TEST_F(Resources, OtherResourcesAreKeptAndTheFallbackIsUtf16) {
  // "あい" in UTF-16LE, zero-terminated: the fallback text.
  std::string utf16("\x42\x30\x44\x30\x00\x00", 6);
  home.WriteFile("APP.EXE.res", std::string("PXRES001", 8) + U32(1) + Entry(6, 0xFDEF, 9, utf16));
  char* text = DslLoadResource(module.c_str());
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("\x82\xA0\x82\xA2", text);
  DslFreeResource(text);
  home.WriteFile("defs.dsl", "X");
  ASSERT_EQ(1, DslWriteResource(module.c_str(), home.Path("defs.dsl").c_str()));
  std::string file = home.ReadFile("APP.EXE.res");
  EXPECT_NE(std::string::npos, file.find(utf16));  // the fallback entry is still there
  EXPECT_EQ(U32(2), file.substr(8, 4));
  text = DslLoadResource(module.c_str());
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("X", text);  // the stored text wins over the fallback
  DslFreeResource(text);
}

TEST_F(Resources, DamagedOrMissing) {
  EXPECT_EQ(nullptr, DslLoadResource(module.c_str()));  // no resource file
  EXPECT_EQ(nullptr, DslLoadResource(home.Path("NOPE.EXE").c_str()));
  // A count that promises more entries than the file holds, and a size past its end.
  std::string damaged = std::string("PXRES001", 8) + U32(5) + Entry(6, 0xFDEF, 9, std::string("A\0", 2));
  home.WriteFile("APP.EXE.res", damaged);
  EXPECT_EQ(nullptr, DslLoadResource(module.c_str()));
  home.WriteFile("defs.dsl", "X");
  EXPECT_EQ(0, DslWriteResource(module.c_str(), home.Path("defs.dsl").c_str()));
  EXPECT_EQ(damaged, home.ReadFile("APP.EXE.res"));  // not overwritten
  home.WriteFile("APP.EXE.res", std::string("PXRES001", 8) + U32(1) + U32(6) + U32(0xBDEF) +
                                    U32(17) + U32(0x7FFFFFF0));
  EXPECT_EQ(nullptr, DslLoadResource(module.c_str()));
  EXPECT_EQ(0, DslWriteResource(module.c_str(), home.Path("missing.dsl").c_str()));
}

TEST(PathHelpers, HomeDirAndSplit) {
  struct Case {
    const char* path;
    const char* home;
  } cases[] = {
      {"C:\\APPS\\REPORT\\RUN.EXE", "C:\\APPS"}, {"\\\\SERVER\\SHARE\\BIN\\X.EXE", "\\\\SERVER\\SHARE"},
      {"C:\\RUN.EXE", "C:\\"}, {"C:\\", "C:\\"}, {"APPS\\X\\Y.EXE", "APPS"},
      {"\\\\SERVER\\X.EXE", "\\\\SERVER\\"},  // the server part keeps its backslash, as a drive's does
      {"/opt/paxmere/bin/run", "/opt"}, {"/run", "/"},
      {"C:\\\x95\x5C\\A.EXE", "C:\\\x95\x5C"},  // 0x5C as a trail byte is no separator
  };
  char out[260];
  for (const Case& c : cases) {
    GetHomeDir(c.path, out);
    EXPECT_STREQ(c.home, out) << c.path;
  }
  char drive[3], dir[256], name[256], ext[256];
  _jsplitpath("C:\\DEFS\\SUB\\ORDERS.V1.DSL", drive, dir, name, ext);
  EXPECT_STREQ("C:", drive);
  EXPECT_STREQ("\\DEFS\\SUB\\", dir);
  EXPECT_STREQ("ORDERS.V1", name);
  EXPECT_STREQ(".DSL", ext);
  _jsplitpath("\x95\x5C.TXT", drive, dir, name, ext);
  EXPECT_STREQ("", dir);
  EXPECT_STREQ("\x95\x5C", name);
  _jsplitpath("/a/b/noext", nullptr, dir, name, ext);
  EXPECT_STREQ("/a/b/", dir);
  EXPECT_STREQ("noext", name);
  EXPECT_STREQ("", ext);
}

}  // namespace

namespace {

// The debug hook library ("recordstoreD.DLL", a test stand-in that writes what it is told
// into RECORDSTORE_HOOK_LOG): loaded by the first DslGetHandle when DebugMode is on, told of
// every trace and of the end; NoDebug for this program keeps it unloaded.
class DebugHook : public Resources {
 protected:
  std::string Run(const std::string& settings, void (*with)(DslHandle*) = nullptr) {
    DslExit();
    home.WriteIni("WIN.INI", "[recordstore]\n" + settings);
    std::string log = home.Path("hook.log");
    setenv("RECORDSTORE_HOOK_LOG", log.c_str(), 1);
    DslInit();
    RecordDefHeader h{};
    strcpy(h.name, "HOOKED");
    RecordDefinition* def = nullptr;
    FLDDEF f{};
    strcpy(f.name, "F");
    f.level = 1;
    f.type = DSL_LONG;
    f.dsplen = 3;
    DslRecDef(&def, &h);
    DslFldDef(def, &f, 1);
    DslEndDef(def, nullptr);
    DslHandle* handle = nullptr;
    EXPECT_EQ(1, DslGetHandle(&handle, "HOOKED", 1));
    if (with) with(handle);
    DslHandle* missing = nullptr;
    EXPECT_EQ(0, DslGetHandle(&missing, "ABSENT", 0));
    DslExit();
    unsetenv("RECORDSTORE_HOOK_LOG");
    return home.ReadFile("hook.log");
  }
};

TEST_F(DebugHook, TracesReachTheHook) {
  std::string log = Run("DebugMode=1\n");
  EXPECT_EQ(0u, log.find("0 1 folder\n"));
  EXPECT_NE(std::string::npos, log.find("2 0 DslBuild("));
  EXPECT_NE(std::string::npos, log.find("1 0 -\n"));  // the kind-1 handle made
  EXPECT_NE(std::string::npos, log.find("2 1 DslGetHandle((nil), <\"ABSENT\">, 0) ... no record name"));
  EXPECT_EQ(log.size() - strlen("-1 0 -\n"), log.rfind("-1 0 -\n"));  // the end, last
}

// The field queries tell the hook their answers, failures with the failed flag.
TEST_F(DebugHook, FieldQueriesTraceTheirAnswers) {
  std::string log = Run("DebugMode=1\n", [](DslHandle* h) {
    int32_t subs[4] = {};
    int st = 0;
    EXPECT_EQ(nullptr, DslGetChanged(h, subs, &st));
    EXPECT_EQ(1, DslIsGroup(h, "HOOKED", "F"));
    EXPECT_EQ(0, DslGetStatus(h, "NONE", nullptr, &st, 1));
    EXPECT_EQ(0, DslIsGroup(h, "NONE", "F"));
  });
  for (const char* tail : {"\n2 0 DslGetChanged(", "\n2 0 DslIsGroup(", "\n2 1 DslGetStatus(",
                           "\n2 1 DslIsGroup(", ") = (null)\n", ", \"HOOKED\", \"F\") = TRUE\n",
                           ", <\"NONE\">, (nil), 1) ... no field name\n",
                           ", <\"NONE\">, \"F\") .. no field name\n"})
    EXPECT_NE(std::string::npos, log.find(tail)) << tail << "\n" << log;
}

TEST_F(DebugHook, NoDebugKeepsItUnloaded) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string title = strrchr(exe, '/') + 1;
  EXPECT_EQ("", Run("DebugMode=1\nNoDebugX=" + title + "\n"));
  EXPECT_EQ("", Run("DebugMode=0\n"));
}

}  // namespace

namespace {

// Every data operation tells the hook why it failed, the failing argument in angle brackets;
// a clear, a released buffer and a sleep tell it that they ran.
TEST_F(DebugHook, DataOperationsTraceTheirOutcomes) {
  std::string log = Run("DebugMode=1\n", [](DslHandle* h) {
    int32_t v = 1;
    int r = 0;
    int32_t bad[] = {1, 3};
    EXPECT_EQ(0, DslSetData(h, "NONE", nullptr, &v, -1, 1));
    EXPECT_EQ(nullptr, DslGetData(h, "NONE", nullptr, &v, -1, 1));
    EXPECT_EQ(0, DslSetData(h, "F", bad, &v, -1, 1));
    EXPECT_EQ(0, DslCmpData(h, "F", nullptr, "1", &r));
    EXPECT_EQ(0, DslShiftData(h, "F", nullptr, 1));
    EXPECT_EQ(0, DslExchgData(h, "F", nullptr, 0, 1));
    EXPECT_EQ(0, DslIsClrData(h, "NONE", nullptr, 1));
    EXPECT_EQ(0, DslCompare(h, "NONE", nullptr, h, "F", nullptr, 1, &r));
    EXPECT_EQ(0, DslCompare(h, "F", nullptr, h, "NONE", nullptr, 1, &r));
    EXPECT_EQ(0, DslMoveTo(h, "NONE", nullptr, h, "F", nullptr, 1));
    EXPECT_EQ(0, DslMoveTo(h, "F", nullptr, h, "NONE", nullptr, 1));
    EXPECT_EQ(0, DslSortData(h, "F", nullptr, nullptr, 0, nullptr, 0));
    int count = 0;
    DslSortKey key{"F", 0, 0, 0, 0, 0};
    EXPECT_EQ(0, DslSelectData(h, "F", nullptr, &v, &count, &key, "*"));
    EXPECT_EQ(1, DslClear(h, 1));
    void* text = DslGetData(h, "F", nullptr, nullptr, DSL_STRING, 1);
    ASSERT_NE(nullptr, text);
    DslFreeData(text);
    DslHandle* kept = h;
    EXPECT_EQ(0, DslDestroy(&kept));  // a definition's handle
    DslSleep(1);
  });
  for (const char* tail : {
           "\n2 1 DslSetData(", ", <\"NONE\">, (nil), ", ", -1, 1) ... no field name\n",
           "\n2 1 DslGetData(", ", \"F\", <0x", ") ... out of dimension range\n",
           ", <\"F\">, (nil), \"1\") ... no string type field\n",
           "\n2 1 DslShiftData(", ", <\"F\">, (nil), 1) ... no array field\n",
           ", <\"F\">, (nil), 0, 1) ... no array field\n",
           "\n2 1 DslIsClrData(", ", <\"NONE\">, (nil), 1) ... no field name\n",
           "\n2 1 DslCompare(", "\n2 1 DslMoveTo(", "\n2 1 DslSortData(", "\n2 1 DslSelectData(",
           ", \"F\", (nil), 1) ... no field name\n", ", (nil), 1) ... no field name\n",
           ", <\"F\">, (nil), (nil), 0, (nil), 0) ... no array field\n",
           ", 0, \"F\", \"*\") ... no array field\n", "\n2 0 DslClear(", ", 1)\n",
           "\n2 0 DslFreeData(0x", ") ... handle is not local. cannot destroy\n", "\n2 0 DslSleep(1)\n"})
    EXPECT_NE(std::string::npos, log.find(tail)) << tail << "\n" << log;
}

}  // namespace

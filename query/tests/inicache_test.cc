// The ini cache through its exports: the parse rules, reads, the write-back (merged into the
// file on disk, every unchanged line kept, read back by Python's configparser), an interrupted
// write-back, the change check on an injected clock, eviction and memory-only files.
#include "query/inicache.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "ini_internal.h"
#include "platform/module.h"
#include "testing/bounded_child.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

uint32_t g_now = 1000;
uint32_t FakeTicks() { return g_now; }

class IniCache : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    g_now = 1000;
    inicache::SetTickSource(&FakeTicks);
  }
  void TearDown() override {
    inicache::SetWriteCall(nullptr);
    inicache::DropAll();
    inicache::SetTickSource(nullptr);
  }
  std::string Get(const char* sec, const char* key, const char* file, const char* def = "?") {
    char buf[512];
    GetIniString(sec, key, def, buf, sizeof buf, file);
    return buf;
  }
  std::string Path(const char* name) { return home.Path(name); }
};

TEST_F(IniCache, ReadRules) {
  home.WriteFile("R.INI",
                 "loose=before any section\r\n"
                 "[Sec]\r\n"
                 "\r\n"
                 "Key = \"a b\" \r\n"
                 "Dup=first\r\n"
                 "; a comment\r\n"
                 "Dup=last\r\n"
                 "Empty=\r\n"
                 "no equals sign\r\n"
                 "=no key\r\n"
                 "Single='\r\n"
                 "Num=12ab\r\n"
                 "Letters=abc\r\n"
                 "\x81\x40Wide\x81\x40=\x81\x40v\x81\x40\r\n"
                 "[Only header]\r\n"
                 "[UPPER]\r\n"
                 "KEY=Up\r\n"
                 "[\x82\x81\x82\x82]\r\n"  // full-width "ab"
                 "k=fw\n");
  struct Case {
    const char *sec, *key, *want;
  } cases[] = {
      {"Sec", "Key", "a b"},   // trimmed, quotes taken off
      {"sec", "KEY", "a b"},   // any case
      {"Sec", "Dup", "last"},  // the last value wins
      {"Sec", "Empty", ""},    // empty, not the default
      {"Sec", "Single", ""},   // a lone quote character is an empty quoted value
      {"Sec", "loose", "?"},   // lines before the first section are no keys
      {"Sec", "no equals sign", "?"},
      {"Sec", "Wide", "v"},  // full-width blanks are blanks
      {"upper", "key", "Up"},
      {"Only header", "x", "?"},
      {"\x82\x60\x82\x61", "K", "fw"},  // full-width letters match in any case
  };
  for (const auto& c : cases)
    EXPECT_EQ(Get(c.sec, c.key, "R.INI"), c.want) << c.sec << "/" << c.key;

  EXPECT_EQ(GetIniInt("Sec", "Num", 7, "R.INI"), 12);
  EXPECT_EQ(GetIniInt("Sec", "Letters", 7, "R.INI"), 0);
  EXPECT_EQ(GetIniInt("Sec", "Empty", 7, "R.INI"), 0);  // there, with no digits
  EXPECT_EQ(GetIniInt("Sec", "Missing", -7, "R.INI"), -7);

  char one[1] = {'x'};
  EXPECT_EQ(GetIniString("Sec", "Key", "", one, 1, "R.INI"), 0);
  EXPECT_EQ(one[0], 0);
  char three[3];
  EXPECT_EQ(GetIniString("Sec", "Key", "", three, 3, "R.INI"), 2);
  EXPECT_STREQ(three, "a ");

  // A missing file reads as empty; LoadIniFile says it is not there.
  EXPECT_EQ(Get("Sec", "Key", "NONE.INI", "dflt"), "dflt");
  EXPECT_EQ(LoadIniFile("NONE.INI", 0), 0);
  EXPECT_EQ(ClearIniSection("Sec", "NONE.INI"), 0);
  // An empty file is there, with no sections.
  home.WriteFile("EMPTY.INI", "");
  EXPECT_EQ(LoadIniFile("EMPTY.INI", 0), 1);
  EXPECT_EQ(ClearIniSection(nullptr, "EMPTY.INI"), 1);
  // So does a FIFO, at once (its open waited for a writer for ever): in a child that only a
  // hang outlasts.
  ASSERT_EQ(mkfifo(Path("PIPE.INI").c_str(), 0600), 0);
  int r = paxtest::RunBoundedChild(
      [&] { return Get("Sec", "Key", "PIPE.INI", "dflt") == "dflt" ? 0 : 1; });
  EXPECT_EQ(r, 0) << "-1: the read hung";
}

TEST_F(IniCache, SectionList) {
  home.WriteFile("S.INI", "[S]\r\na=1\r\n;c\r\nq=\"x\"\r\ne=\r\n");
  char buf[64];
  int n = GetIniSection("S", buf, sizeof buf, "S.INI");
  EXPECT_EQ(std::string(buf, n + 1), std::string("a=1\0;c\0q=\"x\"\0", 13));
  EXPECT_EQ(buf[n + 1], 0);
  // Cut: the text that does not fit is stored in part.
  char small[6];
  n = GetIniSection("S", small, sizeof small, "S.INI");
  EXPECT_EQ(std::string(small, 6), std::string("a=1\0;\0", 6));
  EXPECT_EQ(n, 4);
  n = GetIniSection("None", buf, sizeof buf, "S.INI");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
}

// Every line the cache did not change is written back as it was; changed keys are replaced in
// place, new ones go after the last line of their section, a new section at the end.
TEST_F(IniCache, WriteBackKeepsUnchangedLines) {
  const std::string before =
      "; header comment\r\n"
      "loose line\r\n"
      "\r\n"
      "[Sec]\r\n"
      "Key = \"a b\" \r\n"
      "Empty=\r\n"
      "no equals\r\n"
      "Dup=1\r\n"
      "Dup=2\r\n"
      "\r\n"
      "[Other]\r\n"
      "X=1\r\n";
  home.WriteFile("W.INI", before);
  ASSERT_EQ(WriteIniString("Sec", "Dup", "3", "W.INI"), 1);
  ASSERT_EQ(WriteIniString("sec", "New", " 'q v' ", "W.INI"), 1);
  ASSERT_EQ(WriteIniString("Sec", nullptr, "; added", "W.INI"), 1);
  ASSERT_EQ(WriteIniInt("Third", "N", -5, "W.INI"), 1);
  ASSERT_EQ(WriteIniString("Other", "Blank", "", "W.INI"), 1);
  // Not on disk until the file leaves the cache.
  EXPECT_EQ(home.ReadFile("W.INI"), before);
  ASSERT_EQ(UnloadIniFile("W.INI", 0), 1);
  EXPECT_EQ(home.ReadFile("W.INI"),
            "; header comment\r\n"
            "loose line\r\n"
            "\r\n"
            "[Sec]\r\n"
            "Key = \"a b\" \r\n"
            "Empty=\r\n"
            "no equals\r\n"
            "Dup=3\r\n"  // the later line of the key went: it would hide the new value
            "New='q v'\r\n"
            "; added\r\n"
            "\r\n"
            "[Other]\r\n"
            "X=1\r\n"
            "Blank=\r\n"  // an empty value is kept, not dropped
            "\r\n"
            "[Third]\r\n"
            "N=-5\r\n");
}

// A key is its bytes up to a NUL, as the calls pass it: a line "Dup<NUL>=1" and the lines
// "Dup=" after it are one key, so the write replaces the first and drops the rest.
TEST_F(IniCache, KeyWithANulIsTheKeyBeforeIt) {
  home.WriteFile("N.INI", std::string("[Sec]\r\nDup\0x=1\r\nDup=2\r\nDup=3\r\n", 30));
  ASSERT_EQ(WriteIniString("Sec", "Dup", "new", "N.INI"), 1);
  ASSERT_EQ(UnloadIniFile("N.INI", 0), 1);
  char buf[64];
  GetIniString("Sec", "Dup", "", buf, sizeof buf, "N.INI");
  EXPECT_STREQ(buf, "new");
  EXPECT_EQ(home.ReadFile("N.INI"), std::string("[Sec]\r\nDup\0x=new\r\n", 18));
}

TEST_F(IniCache, SectionReplaceAndClear) {
  home.WriteFile("C.INI", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nw=4\r\n");
  const char texts[] = "p=1\0;note\0[B]\nq=2\0r = 'v'\0";
  ASSERT_EQ(WriteIniSection("A", texts, "C.INI"), 1);
  EXPECT_EQ(Get("A", "x", "C.INI"), "?");
  EXPECT_EQ(Get("B", "q", "C.INI"), "2");  // a header inside a text switches for that text
  EXPECT_EQ(Get("A", "r", "C.INI"), "v");
  ASSERT_EQ(ClearIniSection("C", "C.INI"), 1);
  EXPECT_EQ(ClearIniSection("Nope", "C.INI"), 0);
  ASSERT_EQ(UnloadIniFile("C.INI", 0), 1);
  EXPECT_EQ(home.ReadFile("C.INI"),
            "[A]\r\np=1\r\n;note\r\nr='v'\r\n\r\n[B]\r\nz=3\r\nq=2\r\n\r\n[C]\r\n");

  ASSERT_EQ(ClearIniSection(nullptr, "C.INI"), 1);
  ASSERT_EQ(WriteIniString("D", "k", "v", "C.INI"), 1);
  ASSERT_EQ(UnloadIniFile(nullptr, 0), 1);
  EXPECT_EQ(home.ReadFile("C.INI"), "[D]\r\nk=v\r\n");
}

// Another process's edit made while the file was cached survives our write-back.
TEST_F(IniCache, ConcurrentEditKept) {
  home.WriteFile("M.INI", "[S]\r\na=1\r\nb=2\r\n");
  EXPECT_EQ(Get("S", "a", "M.INI"), "1");
  home.WriteFile("M.INI", "[S]\r\na=1\r\nb=changed elsewhere\r\n[T]\r\nt=1\r\n");
  ASSERT_EQ(WriteIniString("S", "a", "ours", "M.INI"), 1);
  ASSERT_EQ(UnloadIniFile("M.INI", 0), 1);
  EXPECT_EQ(home.ReadFile("M.INI"), "[S]\r\na=ours\r\nb=changed elsewhere\r\n[T]\r\nt=1\r\n");
}

// Python's configparser (cp932, no interpolation) reads what we write, and we read what it
// writes; values hold Shift-JIS text with trail bytes 0x5C and 0x5B.
TEST_F(IniCache, ConfigParserAgrees) {
  PAXTEST_REQUIRE_TOOL("python3");
  const std::string kanji = "\x95\x5c\x8e\xa6 \x83\x5b\x83\x8b";  // 表示 ゼル
  ASSERT_EQ(WriteIniString("Main", "Title", kanji.c_str(), Path("py.ini").c_str()), 1);
  ASSERT_EQ(WriteIniInt("Main", "Count", 42, Path("py.ini").c_str()), 1);
  ASSERT_EQ(WriteIniString("\x95\x5c", "Path", "C:\\forms\\a.frm", Path("py.ini").c_str()), 1);
  ASSERT_EQ(UnloadIniFile(nullptr, 0), 1);
  auto r = paxtest::RunTool(
      {"python3", "-c",
       "import configparser,sys\n"
       "c=configparser.ConfigParser(interpolation=None)\n"
       "c.optionxform=str\n"
       "c.read(sys.argv[1],encoding='cp932')\n"
       "for s in c.sections():\n"
       "  for k,v in c.items(s): sys.stdout.buffer.write(('%s|%s|%s\\n'%(s,k,v)).encode('cp932'))\n"
       "c['Py']={'Written':'\u8868\u793a by python','Plain':'x'}\n"
       "c.write(open(sys.argv[1],'w',encoding='cp932'))\n",
       Path("py.ini")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Main|Title|" + kanji + "\nMain|Count|42\n\x95\x5c|Path|C:\\forms\\a.frm\n");
  g_now += 5000;  // past the check: the file python wrote is read afresh
  EXPECT_EQ(Get("Py", "Written", Path("py.ini").c_str()), "\x95\x5c\x8e\xa6 by python");
  EXPECT_EQ(Get("main", "title", Path("py.ini").c_str()), kanji);
}

// A write-back that fails half-way leaves the old file whole, no work file behind, reports
// the failure and keeps the changes for a later attempt.
int g_writes_left = 0;
ssize_t FailingWrite(int fd, const void* data, size_t size) {
  if (g_writes_left-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return write(fd, data, size);
}

TEST_F(IniCache, InterruptedWriteBack) {
  std::string before = "[Big]\r\n";
  for (int i = 0; i < 3000; ++i) before += "key" + std::to_string(i) + "=some value text\r\n";
  ASSERT_GT(before.size(), 2u * 32768u);  // several pieces: the failure comes after the first
  home.WriteFile("I.INI", before);
  ASSERT_EQ(WriteIniString("Big", "key0", "changed", "I.INI"), 1);
  g_writes_left = 1;
  inicache::SetWriteCall(&FailingWrite);
  EXPECT_EQ(UnloadIniFile("I.INI", 0), 0);
  EXPECT_EQ(home.ReadFile("I.INI"), before);
  DIR* d = opendir(home.dir().c_str());
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' || std::string(e->d_name).find(".part") != std::string::npos)
      names.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{"I.INI"});
  inicache::SetWriteCall(nullptr);
  EXPECT_EQ(Get("Big", "key0", "I.INI"), "changed");  // still cached with the change
  EXPECT_EQ(UnloadIniFile("I.INI", 0), 1);
  EXPECT_EQ(home.ReadFile("I.INI").substr(0, 20), "[Big]\r\nkey0=changed\r");
}

// The change check on the injected clock: a copy used within 2000 ms is trusted; after that
// the disk is compared, and a change is read, unless the copy holds changes of ours.
TEST_F(IniCache, ChangeCheckInterval) {
  home.WriteFile("T.INI", "[S]\r\nk=old\r\n");
  EXPECT_EQ(Get("S", "k", "T.INI"), "old");
  home.WriteFile("T.INI", "[S]\r\nk=new!\r\n");
  g_now += 1999;
  EXPECT_EQ(Get("S", "k", "T.INI"), "old");
  g_now += 1999;  // each use restarts the interval
  EXPECT_EQ(Get("S", "k", "T.INI"), "old");
  g_now += 2000;
  EXPECT_EQ(Get("S", "k", "T.INI"), "new!");

  // Same size, other bytes: the times tell.
  home.WriteFile("T.INI", "[S]\r\nk=NEW!\r\n");
  g_now += 2000;
  EXPECT_EQ(Get("S", "k", "T.INI"), "NEW!");

  // The tick count wraps.
  g_now = 0xFFFFFF00u;
  EXPECT_EQ(Get("S", "k", "T.INI"), "NEW!");
  home.WriteFile("T.INI", "[S]\r\nk=wrapped\r\n");
  g_now += 0x100 + 1900;
  EXPECT_EQ(Get("S", "k", "T.INI"), "wrapped");

  // A file gone from the disk reads as missing once the interval has passed.
  home.WriteFile("G.INI", "[S]\r\nk=here\r\n");
  EXPECT_EQ(Get("S", "k", "G.INI"), "here");
  ASSERT_EQ(unlink(Path("G.INI").c_str()), 0);
  g_now += 1999;
  EXPECT_EQ(Get("S", "k", "G.INI"), "here");
  g_now += 2000;
  EXPECT_EQ(Get("S", "k", "G.INI"), "?");

  ASSERT_EQ(WriteIniString("S", "mine", "1", "T.INI"), 1);
  home.WriteFile("T.INI", "[S]\r\nk=other\r\n");
  g_now += 10000;
  EXPECT_EQ(Get("S", "k", "T.INI"), "wrapped");
  EXPECT_EQ(Get("S", "mine", "T.INI"), "1");
}

TEST_F(IniCache, FifthFileEvictsEarliest) {
  for (int i = 1; i <= 5; ++i) home.WriteFile("F" + std::to_string(i) + ".INI", "[S]\r\nk=0\r\n");
  ASSERT_EQ(WriteIniString("S", "k", "1", "F1.INI"), 1);
  for (int i = 2; i <= 4; ++i)
    EXPECT_EQ(Get("S", "k", ("F" + std::to_string(i) + ".INI").c_str()), "0");
  ASSERT_EQ(LoadIniFile("MEM", 1), 1);  // memory-only files do not count
  EXPECT_EQ(home.ReadFile("F1.INI"), "[S]\r\nk=0\r\n");
  EXPECT_EQ(Get("S", "k", "F5.INI"), "0");
  EXPECT_EQ(home.ReadFile("F1.INI"), "[S]\r\nk=1\r\n");  // written back when evicted
}

TEST_F(IniCache, MemoryOnlyFiles) {
  home.WriteFile("D.INI", "[S]\r\nk=disk\r\n");
  ASSERT_EQ(LoadIniFile("D.INI", 1), 1);
  EXPECT_EQ(Get("S", "k", "D.INI"), "?");  // an empty copy; the disk is not read
  ASSERT_EQ(WriteIniString("S", "k", "mem", "D.INI"), 1);
  EXPECT_EQ(UnloadIniFile("D.INI", 0), 1);
  EXPECT_EQ(Get("S", "k", "D.INI"), "mem");  // force 0 keeps it
  EXPECT_EQ(UnloadIniFile("D.INI", 1), 1);
  EXPECT_EQ(home.ReadFile("D.INI"), "[S]\r\nk=disk\r\n");  // never written
  EXPECT_EQ(Get("S", "k", "D.INI"), "disk");
}

// Changes still cached when the process ends reach the disk: the library's end drops every
// file, in whichever order the exit runs it and the statics' destructors.
TEST_F(IniCache, PendingChangesWrittenAtExit) {
  home.WriteFile("X.INI", "[S]\r\nk=old\r\n");
  EXPECT_EXIT(
      {
        WriteIniString("S", "k", "new", "X.INI");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(home.ReadFile("X.INI"), "[S]\r\nk=new\r\n");
}

// Bare names live in the settings folder, found whatever their case; paths in Windows
// spelling work too.
TEST_F(IniCache, Names) {
  home.WriteFile("Query.Ini", "[S]\r\nk=v\r\n");
  EXPECT_EQ(Get("S", "k", "QUERY.INI"), "v");
  std::string win = "C:" + home.dir() + "\\query.ini";
  for (auto& c : win)
    if (c == '/') c = '\\';
  EXPECT_EQ(Get("S", "k", win.c_str()), "v");
  ASSERT_EQ(WriteIniString("S", "k", "w", "query.ini"), 1);
  ASSERT_EQ(UnloadIniFile(nullptr, 0), 1);
  EXPECT_EQ(home.ReadFile("Query.Ini"), "[S]\r\nk=w\r\n");
}

// The library as the query runtime loads it: by its Windows name, bound by ordinal.
TEST_F(IniCache, LoadedByName) {
  plat::ModuleHandle m = plat::LoadModule("INICACHE.DLL", nullptr);
  ASSERT_TRUE(m) << plat::ModuleErrorText();
  using GetFn = int (*)(const char*, const char*, const char*, char*, int, const char*);
  using WriteFn = int (*)(const char*, const char*, const char*, const char*);
  using UnloadFn = int (*)(const char*, int);
  auto get = reinterpret_cast<GetFn>(plat::ModuleSymbolByOrdinal(m, 4));
  auto put = reinterpret_cast<WriteFn>(plat::ModuleSymbolByOrdinal(m, 1));
  auto unload = reinterpret_cast<UnloadFn>(plat::ModuleSymbolByOrdinal(m, 8));
  ASSERT_TRUE(get && put && unload);
  EXPECT_EQ(plat::ModuleOrdinalName(m, 20), "SetProductValue");
  ASSERT_EQ(put("S", "k", "v", "L.INI"), 1);
  char buf[8];
  EXPECT_EQ(get("S", "k", "", buf, sizeof buf, "L.INI"), 1);
  EXPECT_EQ(unload(nullptr, 0), 1);
  EXPECT_EQ(home.ReadFile("L.INI"), "[S]\r\nk=v\r\n");
  ASSERT_EQ(put("S", "k", "w", "L.INI"), 1);
  plat::FreeModule(m);  // the unload writes the change back
  EXPECT_EQ(home.ReadFile("L.INI"), "[S]\r\nk=w\r\n");
}

}  // namespace

// Record definitions and the ".DSL" design file through the exports: written, read back and
// equal; the exact text; iconv reads it as CP932; other definitions and group blocks survive
// a rewrite; the reader's rules on damaged and unusual lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "report/recordstore.h"
#include "store_fixtures.h"
#include "testing/temp_home.h"

namespace {

FLDDEF Field(int level, int repeat, const char* name, int type, int len, int dec, int flag,
             const char* value) {
  return MakeFldDef(level, repeat, name, type, len, dec, flag, value);
}

RecordDefinition* Define(const char* name, std::vector<FLDDEF> fields, int repeat = 0) {
  RecordDefHeader h{};
  snprintf(h.name, sizeof h.name, "%s", name);
  h.repeat = repeat;
  h.flag = 3;
  h.atr_size = 4;
  RecordDefinition* def = nullptr;
  EXPECT_EQ(1, DslRecDef(&def, &h));
  EXPECT_EQ(1, DslFldDef(def, fields.data(), static_cast<int>(fields.size())));
  return def;
}

std::string Describe(RecordDefinition* def) {
  std::string out = std::string(def->name) + " " + std::to_string(def->repeat) + " " +
                    std::to_string(def->flag) + " " + std::to_string(def->atr_size) + "\n";
  for (FLDDEF* f = DslFirstFldDef(def); f; f = DslNextFldDef(f)) {
    char line[600];
    snprintf(line, sizeof line, "%d %d [%s] %d %d %d %d [%s]\n", f->level, f->repeat, f->name,
             f->type, f->dsplen, f->decimals, f->flag, f->value);
    out += line;
  }
  return out;
}

class DesignFile : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    DslExit();
    home.WriteIni("WIN.INI", "[recordstore]\nFileLocation1=" + home.Path("defs/ALL.DSL") + "\n");
    mkdir(home.Path("defs").c_str(), 0700);
    DslInit();
    g_log.clear();
  }
  void TearDown() override { DslExit(); }
};

TEST_F(DesignFile, WrittenReadBackAndEqual) {
  RecordDefinition* def = Define(
      "ORDER", {Field(1, 0, "HEAD", DSL_GROUP, 0, 0, 0, nullptr),
                Field(2, 0, "NO", DSL_LONG, 7, 2, 1, "0"),
                Field(2, 2, "NOTE", DSL_STRING, 20, 0, 0, "say \"hi\", \x93\xFA\x96\x7B; ok"),
                Field(1, 0, "AMOUNT", DSL_BINARY, 8, -2, 0, nullptr),
                Field(1, 0, "SUB", DSL_GROUP, 0, 0, 0, "OTHER")});
  ASSERT_EQ(1, DslEndDef(def, "ORDER"));  // the file is named after the record
  std::string before = Describe(def);
  std::string file = home.ReadFile("defs/ORDER.DSL");
  std::string body = file.substr(file.find("\r\n\r\nRECDEF") + 4);
  EXPECT_EQ(
      "RECDEF \"ORDER\", 0, 3, 4\r\n"
      "  01, 0, \"HEAD\"\r\n"
      "  02, 0, \"NO\", LONG, 7, 2, 1, \"0\"\r\n"
      "  02, 2, \"NOTE\", STRING, 20, 0, 0, \"say \"\"hi\"\", \x93\xFA\x96\x7B; ok\"\r\n"
      "  01, 0, \"AMOUNT\", BINARY, 8, -2, 0\r\n"
      "  01, 0, \"SUB\", GROUP, 0, 0, 0, \"OTHER\"\r\n"
      "ENDDEF\r\n\r\n",
      body);
  EXPECT_EQ(0u, file.find(";*******************************************************************\r\n"
                          "; Description 'RECORD DESIGN FILE'\r\n"
                          "; FileVersion  1.00.00 02/27/1996\r\n"));
  DslReset();
  EXPECT_EQ(nullptr, DslFirstRecDef());
  RecordDefinition* back = nullptr;
  ASSERT_EQ(1, DslOpenRecDef(&back, "order"));  // names compare without regard to case
  EXPECT_EQ(before, Describe(back));
  // The source is the path built from the name and the location, as given.
  EXPECT_EQ(home.Path("defs/order.DSL"), std::string(back->source));
  // The source found last follows the location directories.
  const char* dirs = DslGetFileDir();
  EXPECT_EQ(home.Path("defs/"), std::string(dirs));
  EXPECT_EQ(home.Path("defs/order.DSL"), std::string(dirs + strlen(dirs) + 1));
  EXPECT_EQ(1, DslCloseRecDef(&back));
  EXPECT_EQ(nullptr, back);
  // An independent reader: iconv takes the file as CP932.
  std::string cmd = "iconv -f CP932 -t UTF-8 '" + home.Path("defs/ORDER.DSL") + "' > /dev/null";
  EXPECT_EQ(0, system(cmd.c_str()));
}

// The fault: DslEndDef wrote only the new definition, losing the file's other definitions.
TEST_F(DesignFile, ARewriteKeepsTheOtherDefinitionsAndGroupBlocks) {
  home.WriteFile("defs/SET.DSL",
                 "; three definitions\r\n"
                 "RECDEF \"A\", 0, 0, 0\r\n  01, 0, \"A1\", STRING, 4\r\nENDDEF\r\n"
                 "GRUDEF X\r\n free text, kept\r\nGRUEND\r\n"
                 "RECDEF \"B\", 0, 0, 0\r\n  01, 0, \"B1\", STRING, 4\r\nENDDEF\r\n"
                 "RECDEF \"C\", 0, 0, 0\r\n  01, 0, \"C1\", STRING, 4\r\nENDDEF\r\n");
  RecordDefinition* b = Define("b", {Field(1, 0, "B2", DSL_LONG, 5, 0, 0, nullptr)});
  ASSERT_EQ(1, DslEndDef(b, "SET"));
  std::string file = home.ReadFile("defs/SET.DSL");
  size_t a = file.find("RECDEF \"A\""), nb = file.find("RECDEF \"b\""), c = file.find("RECDEF \"C\"");
  ASSERT_NE(std::string::npos, a);
  ASSERT_NE(std::string::npos, nb);
  ASSERT_NE(std::string::npos, c);
  EXPECT_TRUE(a < nb && nb < c);  // in its old place
  EXPECT_EQ(std::string::npos, file.find("B1"));
  EXPECT_NE(std::string::npos, file.find("GRUDEF X\r\n free text, kept\r\nGRUEND\r\n"));
  // Nothing is left beside it (the write went through a temporary name).
  int entries = 0;
  if (FILE* ls = popen(("ls -A '" + home.Path("defs") + "'").c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, ls)) ++entries;
    pclose(ls);
  }
  EXPECT_EQ(1, entries);
  DslReset();
  RecordDefinition* d = nullptr;
  // A name is looked for in the file named after it: SET.DSL holds A, b and C, not SET.
  EXPECT_EQ(0, DslOpenRecDef(&d, "SET"));
  ASSERT_EQ(1, DslOpenRecDef(&d, "C"));  // loaded by the read above
  EXPECT_STREQ("C1", DslFirstFldDef(d)->name);
  EXPECT_EQ(0, DslOpenRecDef(&d, "NOTHERE"));
  int count = 0;
  for (RecordDefinition* r = DslFirstRecDef(); r; r = DslNextRecDef(r)) ++count;
  EXPECT_EQ(3, count);
}

TEST_F(DesignFile, ReaderRules) {
  home.WriteFile("defs/RULES.DSL",
                 "RECDEF OPEN, 0, 0, 0\n  01, 0, X, STRING, 4\n"  // no ENDDEF: nothing
                 "RECDEF 'Q', 1, 2, 3\n"
                 "  01, 0, 'a b,c;d', STRING, 9, 0, 0, 'it''s'  ; a comment\n"
                 "  01, NAME\n"                                    // by position
                 "  01, 0, BAD, NOSUCH, 4\n"                       // unknown type: GROUP
                 "  01, 0, ZERO, STRING, 0\n"                      // no display length: left out
                 "ENDDEF\n"
                 "RECDEF TWICE, 0, 0, 0\n  01, 0, FIRST, LONG, 3\nENDDEF\n"
                 "RECDEF TWICE, 0, 0, 0\n  01, 0, SECOND, LONG, 3\nENDDEF\n"
                 "RECDEF LOST, 0, 0, 0\n  01, 0, L, LONG, 3\n  WHAT, 1\n  01, 0, M, LONG, 3\nENDDEF\n"
                 "RECDEF RULES, 0, 0, 0\n  01, 0, R, LONG, 3\nENDDEF\x1A"
                 "RECDEF AFTER, 0, 0, 0\n  01, 0, R, LONG, 3\nENDDEF\n");
  RecordDefinition* d = nullptr;
  ASSERT_EQ(1, DslOpenRecDef(&d, "RULES"));
  EXPECT_EQ(0, DslOpenRecDef(&d, "OPEN"));
  EXPECT_EQ(0, DslOpenRecDef(&d, "LOST"));
  EXPECT_EQ(0, DslOpenRecDef(&d, "AFTER"));  // after the Ctrl-Z
  ASSERT_EQ(1, DslOpenRecDef(&d, "TWICE"));
  EXPECT_STREQ("SECOND", DslFirstFldDef(d)->name);
  ASSERT_EQ(1, DslOpenRecDef(&d, "Q"));
  EXPECT_EQ("Q 1 2 3\n"
            "1 0 [a b,c;d] 2 9 0 0 [it's]\n"
            "1 0 [] 0 0 0 0 []\n"
            "1 0 [BAD] 0 4 0 0 []\n",
            Describe(d));
  // The unknown keyword is a log line (a box would hang a service).
  EXPECT_TRUE(Logged({"[LOST]", "[WHAT]"}));
}

// Sizes in a design file are outside input: the layout is summed in 64 bits and a record
// past the store's limit (64 MiB an area, 64 Mi elements walked) is refused by DslGetHandle,
// before any area or initial value is allocated; records below it still build.
TEST_F(DesignFile, RecordsPastTheStoreLimitAreRefused) {
  struct Case {
    const char* name;
    const char* fields;
    int want;
  } cases[] = {
      // 255 x 0x01010101 bytes wrapped the int size to 255: ClearRecord then wrote past it.
      {"group repeat wraps int", "  01, 16843009, \"G\"\n  02, 0, \"X\", STRING, 255\n", 0},
      // 101 elements of 100 MB: its initial value alone was allocated first.
      {"element past the limit", "  01, 100, \"X\", STRING, 100000000\n", 0},
      {"repeat past the limit", "  01, 2147483647, \"X\", SMALL, 1\n", 0},
      {"nested groups multiply", "  01, 4095, \"A\"\n  02, 4095, \"B\"\n  03, 4, \"X\", LONG, 9\n", 0},
      // 65536 slots of 1025 attribute bytes pass the limit though the data do not.
      {"attributes past the limit", "  01, 65535, \"X\", SMALL, 1\n", 0},
      {"just below the limit", "  01, 63, \"A\"\n  02, 0, \"X\", STRING, 1000000\n", 1},
      // Empty groups hold no bytes but are walked: 168431 x 16843010 elements made a clear
      // of a 337 KB record run for ever.
      {"empty groups multiply",
       "  01, 168430, \"G\"\n  02, 0, \"X\", STRING, 2\n  55, 16843009, \"E\"\n", 0},
      {"elements just past the limit",
       "  01, 63, \"A\"\n  02, 0, \"X\", STRING, 1000000\n  02, 1048575, \"E\"\n", 0},
      {"elements just below the limit",
       "  01, 63, \"A\"\n  02, 0, \"X\", STRING, 1000000\n  02, 999999, \"E\"\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool attributes = std::string(c.name).find("attributes") != std::string::npos;
    home.WriteFile("defs/BIG.DSL", std::string("RECDEF \"BIG\", 0, 0, ") +
                                       (attributes ? "1025" : "0") + "\n" + c.fields + "ENDDEF\n");
    DslExit();
    DslInit();
    DslHandle* h = nullptr;
    EXPECT_EQ(c.want, DslGetHandle(&h, "BIG", 0));
    EXPECT_EQ(c.want == 1, h != nullptr);
    if (h) {
      // The last element is whole: written and read back.
      int32_t last[2] = {1, 63};
      std::string text(1000000, 'Z');
      EXPECT_EQ(1, DslSetData(h, "X", last, text.data(), DSL_STRING, 1));
      char* back = static_cast<char*>(DslGetData(h, "X", last, nullptr, DSL_STRING, 1));
      ASSERT_NE(nullptr, back);
      EXPECT_EQ(text, std::string(back, text.size()));
      DslFreeData(back);
      DslDestroy(&h);
    }
  }
}

// A group's included record is loaded from its own file, which here defines the including
// record again: the definition being walked, and every pointer a caller holds, stay readable
// (a replaced definition was freed while the record was filled from it).
TEST_F(DesignFile, AnIncludedFileThatRedefinesTheWalkedRecord) {
  home.WriteFile("defs/OUTER.DSL",
                 "RECDEF OUTER, 0, 0, 0\n  01, 0, HEAD, LONG, 4\n  01, 0, SUB, GROUP, 0, 0, 0, INNER\n"
                 "  01, 0, TAIL, STRING, 6\nENDDEF\n");
  home.WriteFile("defs/INNER.DSL",
                 "RECDEF INNER, 0, 0, 0\n  01, 0, IN, LONG, 4\nENDDEF\n"
                 "RECDEF OUTER, 0, 0, 0\n  01, 0, OTHER, LONG, 4\nENDDEF\n");
  RecordDefinition* held = nullptr;
  ASSERT_EQ(1, DslOpenRecDef(&held, "OUTER"));
  RecordDefinition* first = DslFirstRecDef();
  DslHandle* h = nullptr;
  ASSERT_EQ(1, DslGetHandle(&h, "OUTER", 0));
  // The record was filled from the definition as it was when the fill began.
  for (const char* name : {"HEAD", "SUB", "IN", "TAIL"}) {
    DslFieldInfo info{};
    EXPECT_EQ(1, DslGetFieldInfo(h, name, &info)) << name;
  }
  EXPECT_EQ("OUTER 0 0 0\n1 0 [HEAD] 10 4 0 0 []\n1 0 [SUB] 0 0 0 0 [INNER]\n1 0 [TAIL] 2 6 0 0 []\n",
            Describe(held));
  EXPECT_STREQ("OUTER", first->name);
  // The file read last holds the newer OUTER.
  RecordDefinition* now = nullptr;
  ASSERT_EQ(1, DslOpenRecDef(&now, "OUTER"));
  EXPECT_STREQ("OTHER", DslFirstFldDef(now)->name);
  int live = 0;
  for (RecordDefinition* d = DslFirstRecDef(); d; d = DslNextRecDef(d)) ++live;
  EXPECT_EQ(2, live);
  DslDestroy(&h);
}

// An included record's levels are placed under its group's level: levels whose sum passes
// int are refused (the sum wrapped negative and the fields landed outside their group).
TEST_F(DesignFile, IncludedLevelsPastIntAreRefused) {
  for (const char* level : {"2000000000", "5"}) {
    SCOPED_TRACE(level);
    home.WriteFile("defs/OUTER.DSL", std::string("RECDEF OUTER, 0, 0, 0\n  ") + level +
                                         ", 0, SUB, GROUP, 0, 0, 0, INNER\nENDDEF\n");
    home.WriteFile("defs/INNER.DSL",
                   std::string("RECDEF INNER, 0, 0, 0\n  ") + level + ", 0, IN, LONG, 4\nENDDEF\n");
    DslExit();
    DslInit();
    DslHandle* h = nullptr;
    bool sane = std::string(level) == "5";
    EXPECT_EQ(sane ? 1 : 0, DslGetHandle(&h, "OUTER", 0));
    if (h) DslDestroy(&h);
  }
}

// Definitions the program itself carries (its resource file's UTF-16 fallback text) are read
// first, once, before any design file.
TEST_F(DesignFile, TheProgramsOwnTextIsReadFirst) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string res = std::string(exe) + ".res";
  std::string text = "RECDEF EMBED, 0, 0, 0\n  01, 0, E, LONG, 3\nENDDEF\n";
  std::string utf16;
  for (char c : text) utf16 += std::string(1, c) + std::string(1, '\0');
  utf16 += std::string(2, '\0');
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  std::string file = std::string("PXRES001", 8) + u32(1) + u32(6) + u32(0xFDEF) + u32(0) +
                     u32(static_cast<uint32_t>(utf16.size())) + utf16;
  FILE* f = fopen(res.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  RecordDefinition* d = nullptr;
  EXPECT_EQ(0, DslOpenRecDef(&d, "NOWHERE"));  // reads the program's text, finds no NOWHERE
  remove(res.c_str());
  ASSERT_EQ(1, DslOpenRecDef(&d, "EMBED"));
  EXPECT_EQ(std::string(exe), std::string(d->source));
}

TEST_F(DesignFile, DefinitionCalls) {
  RecordDefHeader h{};
  strcpy(h.name, "A_VERY_LONG_NAME_X");
  RecordDefinition* def = nullptr;
  ASSERT_EQ(1, DslRecDef(&def, &h));
  EXPECT_STREQ("A_VERY_LONG_NAME", def->name);  // 16 characters
  EXPECT_EQ(0, DslEndDef(def, nullptr));  // no fields yet
  FLDDEF good = Field(0, -3, "G", DSL_LONG, 4, 0, 0, nullptr);
  FLDDEF bad[2] = {Field(1, 0, "OK", DSL_LONG, 4, 0, 0, nullptr), Field(1, 0, "NO", 12, 4, 0, 0, nullptr)};
  ASSERT_EQ(1, DslFldDef(def, &good, 1));
  EXPECT_EQ(1, DslFirstFldDef(def)->level);  // at least 1
  EXPECT_EQ(0, DslFirstFldDef(def)->repeat);  // at least 0
  EXPECT_EQ(0, DslFldDef(def, bad, 2));
  EXPECT_EQ(nullptr, DslNextFldDef(DslFirstFldDef(def)));  // the call took back "OK"
  ASSERT_EQ(1, DslEndDef(def, nullptr));
  EXPECT_EQ(def, DslFirstRecDef());
  EXPECT_EQ(0, DslRecDef(nullptr, &h));
  EXPECT_EQ(nullptr, DslReset());
}

}  // namespace

namespace {

// Cut-short and overlong lines: tokens are cut at 260 characters, a quote left open ends with
// the line, a text ends at its zero byte, and a file ending inside a line still reads.
TEST_F(DesignFile, LongAndCutShortLines) {
  std::string longname(1000, 'N'), longvalue(1000, 'v');
  home.WriteFile("defs/EDGES.DSL", "RECDEF EDGES, 0, 0, 0\n  01, 0, " + longname + ", STRING, 4, 0, 0, " +
                                       longvalue + "\n  01, 0, 'OPEN, STRING, 4\n  01, 0, T, STRING, 3\nENDDEF\n" +
                                       std::string("RECDEF ZERO, 0, 0, 0\n  01, 0, Z, LONG, 3\nENDDEF\n\0"
                                                   "RECDEF HIDDEN, 0, 0, 0\n  01, 0, H, LONG, 3\nENDDEF\n", 99));
  home.WriteFile("defs/CUT.DSL", "RECDEF CUT, 0, 0, 0\n  01, 0, C, LONG, 3\nENDDEF");
  RecordDefinition* d = nullptr;
  ASSERT_EQ(1, DslOpenRecDef(&d, "EDGES"));
  EXPECT_EQ("EDGES 0 0 0\n"
            "1 0 [NNNNNNNNNNNNNNNN] 2 4 0 0 [" + std::string(260, 'v') + "]\n"
            "1 0 [OPEN, STRING, 4] 0 0 0 0 []\n"
            "1 0 [T] 2 3 0 0 []\n",
            Describe(d));
  EXPECT_EQ(1, DslOpenRecDef(&d, "ZERO"));
  EXPECT_EQ(0, DslOpenRecDef(&d, "HIDDEN"));
  ASSERT_EQ(1, DslOpenRecDef(&d, "CUT"));
  EXPECT_STREQ("C", DslFirstFldDef(d)->name);
}

}  // namespace

namespace {

// Definitions are never written into a module: a program's name is written as its design file.
TEST_F(DesignFile, AModuleNameIsWrittenAsItsDesignFile) {
  for (const char* name : {"PROG.EXE", "lib.dll"}) {
    RecordDefinition* def = Define("MOD", {Field(1, 0, "F", DSL_LONG, 3, 0, 0, nullptr)});
    ASSERT_EQ(1, DslEndDef(def, name)) << name;
  }
  EXPECT_NE(std::string::npos, home.ReadFile("defs/PROG.DSL").find("RECDEF \"MOD\", 0, 3, 4\r\n"));
  EXPECT_NE(std::string::npos, home.ReadFile("defs/lib.DSL").find("RECDEF \"MOD\", 0, 3, 4\r\n"));
  EXPECT_NE(0, access(home.Path("defs/PROG.EXE").c_str(), F_OK));
}

}  // namespace

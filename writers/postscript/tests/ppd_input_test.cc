// What EnumPPDFileData makes of the files it is given, beyond the syntax of one line: refused
// includes that let the reading go on, FIFOs that answer at once, Shift-JIS values, the three
// kinds of line end, and files far larger than a printer maker writes.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ppd_test_util.h"
#include "testing/bounded_child.h"

namespace {

using PpdInputTest = pstest::PpdTest;

struct Listed {
  int result = 0;
  int count = 0;
  std::vector<std::string> strings;
  std::string log;
};

// One call of the export; the strings it wrote, split at their zeros.
Listed Enum(const std::string& path, const char* key, const char* kind, size_t size = 4096) {
  std::vector<char> buf(size);
  Listed out;
  pstest::CaptureLog();
  out.result = EnumPPDFileData(path.c_str(), key, kind, buf.data(), static_cast<int>(size),
                               &out.count);
  out.log = pstest::CapturedLog();
  for (size_t at = 0; out.result > 0 && at < static_cast<size_t>(out.result);) {
    out.strings.emplace_back(buf.data() + at);
    at += out.strings.back().size() + 1;
  }
  return out;
}

std::string Dim(const std::string& option) {
  return "*PaperDimension " + option + ": \"1 2\"\n";
}
std::string Inc(const std::string& name) { return "*Include: \"" + name + "\"\n"; }

// ---- Includes: a refused one is reported and the including file reads on ----

struct IncludeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // the first is the one asked for
  std::vector<std::string> options;                        // the PaperDimension options listed
  const char* message;                                     // in the log
};

std::vector<IncludeCase> IncludeCases() {
  std::vector<IncludeCase> cases;
  // It answered A4 alone: the refusal ended the including file.
  cases.push_back({"self", {{"self.ppd", Dim("A4") + Inc("self.ppd") + Dim("B5")}}, {"A4", "B5"},
                   "PPDP: Warning - Recursive include!!\n"});
  // B's last line was lost.
  cases.push_back({"mutual",
                   {{"a.ppd", Dim("A1") + Inc("b.ppd") + Dim("A2")},
                    {"b.ppd", Dim("B1") + Inc("a.ppd") + Dim("B2")}},
                   {"A1", "B1", "B2", "A2"},
                   "PPDP: Warning - Recursive include!!\n"});
  // A chain i1 -> i2 -> ... -> i10, each file with a line before and after its include: eight
  // levels are read, the ninth is refused, and every file read keeps its last line (the eighth
  // lost its own, and the main file's went with the next refusal).
  IncludeCase chain{"deeper_than_eight", {}, {}, "PPDP: Warning - Too many included files!!\n"};
  chain.files.push_back({"main.ppd", Dim("M1") + Inc("i1.ppd") + Dim("M2")});
  for (int i = 1; i <= 10; ++i) {
    std::string n = std::to_string(i);
    chain.files.push_back({"i" + n + ".ppd", Dim("I" + n) + Inc("i" + std::to_string(i + 1) +
                                                                ".ppd") + Dim("J" + n)});
  }
  chain.options.push_back("M1");
  for (int i = 1; i <= 8; ++i) chain.options.push_back("I" + std::to_string(i));
  for (int i = 8; i >= 1; --i) chain.options.push_back("J" + std::to_string(i));
  chain.options.push_back("M2");
  cases.push_back(chain);
  // One file included 40 times over: 32 are read, the rest refused, and the main file's
  // last line stays (past the 32nd the rest of the main file was dropped).
  IncludeCase many{"more_than_32_files", {}, {}, "PPDP: Warning - Too many included files!!\n"};
  std::string text;
  for (int i = 0; i < 40; ++i) text += Inc("x.ppd");
  many.files.push_back({"main.ppd", text + Dim("Last")});
  many.files.push_back({"x.ppd", Dim("X")});
  many.options.assign(32, "X");
  many.options.push_back("Last");
  cases.push_back(many);
  // A missing include still ends the file that names it (only the refusals read on).
  cases.push_back({"missing_ends_its_file",
                   {{"main.ppd", Dim("A4") + Inc("none.ppd") + Dim("B5")}},
                   {"A4"},
                   "PPDP: Warning - Unable to open none.ppd!!\n"});
  return cases;
}

void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.name; }

class IncludeTest : public pstest::PpdTest, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeTest, RefusedIncludeReadsOn) {
  const IncludeCase& c = GetParam();
  for (const auto& [name, text] : c.files) Write(name, text);
  Listed l = Enum(home.Path(c.files[0].first), "PaperDimension", "Option");
  EXPECT_EQ(l.strings, c.options) << l.log;
  EXPECT_EQ(l.count, static_cast<int>(c.options.size()));
  EXPECT_NE(l.log.find(c.message), std::string::npos) << l.log;
}

INSTANTIATE_TEST_SUITE_P(Includes, IncludeTest, ::testing::ValuesIn(IncludeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refused self-include is closed at once: kept open until the end, a file naming itself
// a thousand times ran out of descriptors and lost its last line.
TEST_F(PpdInputTest, RefusedIncludesHoldNoDescriptor) {
  std::string text = Dim("A4");
  for (int i = 0; i < 1000; ++i) text += Inc("self.ppd");
  std::string path = Write("self.ppd", text + Dim("B5"));
  int r = paxtest::RunBoundedChild([&] {
    struct rlimit lim {256, 256};
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) return 2;
    return Enum(path, "PaperDimension", "Option").strings == std::vector<std::string>{"A4", "B5"}
               ? 0
               : 1;
  });
  EXPECT_EQ(r, 0);
}

// ---- FIFOs: refused at once, as the PPD file or as an include ----

// The open blocked for ever waiting for a writer; the child's bound is reached only by a hang.
TEST_F(PpdInputTest, FifoAnswersAtOnce) {
  ASSERT_EQ(mkfifo(home.Path("pipe.ppd").c_str(), 0600), 0);
  Write("main.ppd", Dim("A4") + Inc("pipe.ppd") + Dim("B5"));
  std::string pipe = home.Path("pipe.ppd"), main = home.Path("main.ppd");
  int asFile = paxtest::RunBoundedChild([&] {
    Listed l = Enum(pipe, "PaperDimension", "Option");
    return l.result == -302 && l.count == 0 &&
                   l.log.find("Unable to open pipe.ppd") != std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(asFile, 0) << "-1: the call hung";
  // As an include: refused like a file that cannot be opened (the message, and its file ends).
  int asInclude = paxtest::RunBoundedChild([&] {
    Listed l = Enum(main, "PaperDimension", "Option");
    return l.strings == std::vector<std::string>{"A4"} &&
                   l.log.find("GetIncludeFilePtr: Permission denied\n") != std::string::npos &&
                   l.log.find("Unable to open pipe.ppd") != std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(asInclude, 0) << "-1: the call hung";
}

// ---- Shift-JIS: a 0x5C trail byte is no backslash ----

// "ソ" (83 5C), "表" (95 5C) and "能" (94 5C) end the values: each took its own closing quote
// for an escaped one, so the value ran on over the next lines and took the keys there.
TEST_F(PpdInputTest, ShiftJisTrailBackslashIsNoEscape) {
  Write("sjis.ppd",
        "*PaperDimension A4/\x83\x5c: \"\x83\x5c\"\n"
        "*PaperDimension B5/\x95\x5c: \"\x95\x5c\"/\"\x94\x5c\"\n"
        "*PaperDimension A3: \"1 \x94\x5c\"\n"
        "*PaperDimension B4: \x95\x5c/\x83\x5c\n"
        "*PaperDimension A5: \"a \\\" b\"\n");  // an ASCII backslash still escapes
  Listed v = Enum(home.Path("sjis.ppd"), "PaperDimension", "Value");
  EXPECT_EQ(v.strings, (std::vector<std::string>{"\x83\x5c", "\x94\x5c", "1 \x94\x5c",
                                                 "\x83\x5c", "a \\\" b"}))
      << v.log;
  Listed o = Enum(home.Path("sjis.ppd"), "PaperDimension", "Option");
  EXPECT_EQ(o.strings, (std::vector<std::string>{"\x83\x5c", "\x95\x5c", "A3", "B4", "A5"}));
}

// A long line read in two pieces may cut a character: the piece after the cut starts with the
// trail byte, which is no backslash either.
TEST_F(PpdInputTest, ShiftJisCutBetweenPiecesOfAMultiLineValue) {
  // The second line of the value: 253 ASCII bytes, then 83 5C across the cut, then the quote.
  std::string second = std::string(253, 'x') + "\x83\x5c\"";
  Write("cut.ppd", "*Long: \"first\n" + second + "\n*End\n*After: \"a\"\n");
  Listed l = Enum(home.Path("cut.ppd"), "Long", "Main");
  EXPECT_EQ(l.strings, std::vector<std::string>{"first\r\n" + second.substr(0, 255)}) << l.log;
  EXPECT_EQ(Enum(home.Path("cut.ppd"), "After", "Main").strings, std::vector<std::string>{"a"});
}

// ---- Line ends: CR, LF and CR LF ----

std::string WithLineEnd(const std::string& text, const char* end) {
  std::string out;
  for (char c : text) c == '\n' ? out += end : out += c;
  return out;
}

// A file with CR line ends was one line: nothing listed.
TEST_F(PpdInputTest, EveryLineEndEndsALine) {
  const std::string text =
      "*PPD-Adobe: \"4.3\"\n*DefaultPageSize: A4\n*OpenUI *PageSize: PickOne\n"
      "*PageSize A4/A4 paper: \"a4\"\n*PageSize B5: \"b5\"\n*CloseUI: *PageSize\n"
      "*Multi: \"one\ntwo\"\n*End\n*PaperDimension A4: \"595 842\"\n";
  for (const char* end : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    home.WriteFile("e.ppd", WithLineEnd(text, end));
    std::string path = home.Path("e.ppd");
    EXPECT_EQ(Enum(path, "PageSize", "Option").strings,
              (std::vector<std::string>{"A4 paper", "B5"}));
    EXPECT_EQ(Enum(path, "PageSize", "Default").strings, std::vector<std::string>{"A4"});
    EXPECT_EQ(Enum(path, "PaperDimension", "Value").strings,
              std::vector<std::string>{"595 842"});
    // The value keeps the file's own line end.
    EXPECT_EQ(Enum(path, "Multi", "Main").strings,
              std::vector<std::string>{std::string("one") + end + "two"});
  }
  // Mixed in one file, and a CR LF's two bytes are one line end (the line count shows it).
  home.WriteFile("m.ppd", "*A: \"1\"\r*B: \"2\"\n*C: \"3\"\r\n*D: \"4\"\r\r*OpenUI *X: PickOne\r");
  EXPECT_EQ(Enum(home.Path("m.ppd"), "D", "Main").strings, std::vector<std::string>{"4"});
  Listed l = Enum(home.Path("m.ppd"), "C", "Main");
  EXPECT_EQ(l.strings, std::vector<std::string>{"3"});
  EXPECT_NE(l.log.find("Syntax error in m.ppd at line 6\nMismatched OpenUI, CloseUI!!!"),
            std::string::npos)
      << l.log;
}

// ---- Large files: whole and in file order ----

TEST_F(PpdInputTest, LargeFileReadsWholeInFileOrder) {
  // 20,000 main keys and a quoted value of 4,000 lines.
  std::string text = "*PPD-Adobe: \"4.3\"\r\n";
  for (int i = 0; i < 20000; ++i)
    text += "*PaperDimension P" + std::to_string(i) + ": \"1\"\r\n";
  std::string value;
  for (int i = 0; i < 4000; ++i) value += std::string(48, static_cast<char>('a' + i % 26)) + "\r\n";
  text += "*Big: \"" + value + "\"\r\n*End\r\n*After: \"z\"\r\n";
  home.WriteFile("big.ppd", text);
  Listed o = Enum(home.Path("big.ppd"), "PaperDimension", "Option", 1 << 20);
  ASSERT_EQ(o.strings.size(), 20000u);
  for (int i = 0; i < 20000; i += 997) EXPECT_EQ(o.strings[i], "P" + std::to_string(i));
  EXPECT_EQ(o.strings.back(), "P19999");
  Listed b = Enum(home.Path("big.ppd"), "Big", "Main", 1 << 20);
  ASSERT_EQ(b.strings.size(), 1u);
  EXPECT_EQ(b.strings[0].size(), value.size());
  EXPECT_TRUE(b.strings[0] == value);
  EXPECT_EQ(Enum(home.Path("big.ppd"), "After", "Main").strings, std::vector<std::string>{"z"});
}

}  // namespace

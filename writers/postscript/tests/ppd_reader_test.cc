// The PPD reader: line syntax, blocks, messages with their line numbers, includes, requests,
// queries and freeing.
#include <string>
#include <vector>

#include "ppd_internal.h"
#include "ppd_test_util.h"

namespace {

using pstest::PpdTest;
using pstest::Str;

// One row of the line-syntax table. The expected strings are compared with what Str() makes of the
// parsed fields, so "(null)" stands for a field left null and "" for one that is present but
// empty: the row "*Blank:" expects the value "" and the value translation "(null)".
struct LineCase {
  // Becomes the last part of the gtest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Without a line end: the test puts a header line before it and adds the newline.
  const char* line;
  // Written without the leading star, since it is also the name given to Key() to find the parsed
  // line.
  const char* keyword;
  const char* option;
  const char* optionTranslation;
  const char* value;  // "(null)" = no value
  const char* valueTranslation;
  // The empty string is a check too: the reader must then have logged nothing at all.
  const char* message;  // part of the reader's message, or ""
};

// Each row is one key line of a file; the first main key must read as given.
const LineCase kLines[] = {
    {"option_translation_quoted", "*PageSize A4/A4 paper: \"<</PageSize[595 842]>>setpagedevice\"",
     "PageSize", "A4", "A4 paper", "<</PageSize[595 842]>>setpagedevice", "(null)", ""},
    {"plain_quoted", "*ModelName: \"Paxtest Model 1\"", "ModelName", "(null)", "(null)",
     "Paxtest Model 1", "(null)", ""},
    // A colon inside the value is not the end of an option translation.
    {"colon_in_value", "*Site Home: \"http://example.invalid/\"", "Site", "Home", "(null)",
     "http://example.invalid/", "(null)", ""},
    {"unquoted_translation", "*ColorDevice: False/Monochrome", "ColorDevice", "(null)", "(null)",
     "False", "Monochrome", ""},
    {"escaped_slash_kept", "*Path: a\\/b", "Path", "(null)", "(null)", "a\\/b", "(null)", ""},
    {"escaped_quote_kept", "*Q: \"say \\\"hi\\\"\"", "Q", "(null)", "(null)", "say \\\"hi\\\"",
     "(null)", ""},
    {"quoted_value_translation", "*Res 300dpi: \"300\"/\"Fine Mode\"", "Res", "300dpi", "(null)",
     "300", "Fine Mode", ""},
    {"value_translation_rest_of_line", "*Res 600dpi: \"600\"/ Superfine", "Res", "600dpi", "(null)",
     "600", "Superfine", ""},
    {"broken_translation", "*Res 1200dpi: \"1200\"/\"Ultra", "Res", "1200dpi", "(null)", "(null)",
     "(null)", "Error in the translation string"},
    {"no_value", "*Blank:", "Blank", "(null)", "(null)", "", "(null)", ""},
};

// Joins the fixture's file and log helpers with a table row, so each row gets a fresh fixture and
// shows up as a test of its own.
class PpdLineTest : public PpdTest, public ::testing::WithParamInterface<LineCase> {};

// Puts the row's line behind a valid header, reads the file, finds the key by its keyword and
// compares the four text fields and then the log.
TEST_P(PpdLineTest, ParsesKeyLine) {
  const LineCase& c = GetParam();
  ReadText(std::string("*PPD-Adobe: \"4.3\"\n") + c.line + "\n");
  ps::PpdKey* k = Key(c.keyword);
  // ASSERT and not EXPECT, because the lines below dereference k; the log is printed to show why
  // the key is missing.
  ASSERT_NE(k, nullptr) << err;
  EXPECT_EQ(Str(k->option), c.option);
  EXPECT_EQ(Str(k->optionTranslation), c.optionTranslation);
  EXPECT_EQ(Str(k->value), c.value);
  EXPECT_EQ(Str(k->valueTranslation), c.valueTranslation);
  // A row with a message needs only a part of the log to match, while a row without one demands an
  // empty log, so a stray warning on valid syntax fails the test.
  if (c.message[0])
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  else
    EXPECT_EQ(err, "");
}

// Names each instance after its row, as in Lines/PpdLineTest.ParsesKeyLine/no_value, so a failure
// points at the row and not at an index.
INSTANTIATE_TEST_SUITE_P(Lines, PpdLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Cuts the recorded offset and length out of the raw bytes on disk. The read-back of values that
// are not kept in memory depends on these two numbers, see ValuesReadBackFromTheFile.
TEST_F(PpdTest, ValueOffsetsPointIntoTheFile) {
  std::string path = Write("t.ppd", "*A: \"xyz\"\n*B: plain\n");
  ReadAll("t.ppd");
  ps::PpdKey* a = Key("A");
  ps::PpdKey* b = Key("B");
  ASSERT_TRUE(a && b);
  std::string bytes = paxtest::ReadAll(path);
  EXPECT_EQ(bytes.substr(a->valueOffset, a->valueLength), "xyz");
  // Write stores each newline as CR LF, so the first line takes 9 characters plus 2 and the star
  // of *B stands at byte 11. The start counts bytes of the file, not characters of the text passed
  // in.
  EXPECT_EQ(b->lineStart, 11);
  EXPECT_EQ(bytes.substr(b->valueOffset, b->valueLength), "plain");
}

// The text of a quoted value runs over line ends until the closing quote, and *End must follow it.
// The key after *End shows that normal reading resumes there.
TEST_F(PpdTest, MultiLineValueKeepsLineEnds) {
  ReadText("*JCL: \"line1\nline2\nline3\"\n*End\n*After: ok\n");
  ASSERT_NE(Key("JCL"), nullptr);
  EXPECT_EQ(Str(Key("JCL")->value), "line1\r\nline2\r\nline3");
  // Three words of 5 bytes and two CR LF pairs: 15 + 4 = 19. The length leaves out the quotes and
  // counts both bytes of a line end.
  EXPECT_EQ(Key("JCL")->valueLength, 19);
  EXPECT_EQ(Str(Key("After")->value), "ok");
  EXPECT_EQ(err, "");
}

// One faulty file and the log it must produce. The text is read as t.ppd, which is why that name
// stands in the messages.
struct MessageCase {
  const char* name;
  const char* text;
  const char* message;  // the whole message the reader writes
};

const MessageCase kMessages[] = {
    {"expected_end", "*A: \"one\ntwo\"\n\n*B: x\n",
     "PPDP: Syntax error in t.ppd at line 4\nExpected *End key!!\n"},
    {"missing_quote_at_end_line", "*A: \"one\ntwo\n*End\n",
     "PPDP: Syntax error in t.ppd at line 3\nMissing \"!!\n"},
    {"missing_quote_at_eof", "*A: \"one\ntwo\n",
     "PPDP: Syntax error in t.ppd at line 2\nMissing \"!!\n"},
    {"mismatched_ui", "*A: x\n*OpenUI *PageSize: PickOne\n*PageSize A4: \"a4\"\n*%c\n",
     "PPDP: Syntax error in t.ppd at line 4\nMismatched OpenUI, CloseUI!!!\n"},
    {"missing_ui_name", "*OpenUI: PickOne\n",
     "PPDP: Syntax error in t.ppd at line 1\nMissing UI name!!\n"},
    {"missing_key_word", "*A: x\n* B: y\n",
     "PPDP: Syntax error in t.ppd at line 2\nMissing Key word!!\n"},
    {"missing_section", "*OrderDependency: 10\n",
     "PPDP: Syntax error in t.ppd at line 1\nMissing section parameter!!\n"},
    {"missing_order", "*OrderDependency:\n",
     "PPDP: Syntax error in t.ppd at line 1\nMissing order parameter!!\n"},
    {"missing_keyword_param", "*OrderDependency: 10 AnySetup\n",
     "PPDP: Syntax error in t.ppd at line 1\nMissing keyword parameter!!\n"},
    // Comment lines and lines starting with a blank are passed over but counted.
    {"comments_counted", "*% comment\n  indented\n\n*OrderDependency: 5\n",
     "PPDP: Syntax error in t.ppd at line 4\nMissing section parameter!!\n"},
};

// Same pairing as PpdLineTest, with a faulty file as the parameter.
class PpdMessageTest : public PpdTest, public ::testing::WithParamInterface<MessageCase> {};

// The whole log is compared, so a second message caused by the first fault, or a line number off
// by one, fails the row.
TEST_P(PpdMessageTest, ReportsWithLineNumber) {
  ReadText(GetParam().text);
  EXPECT_EQ(err, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Messages, PpdMessageTest, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// The messages and the reference counts go to the debug log: the application's stderr
// stays untouched, and with the log off nothing is written anywhere.
TEST_F(PpdTest, MessagesGoToTheDebugLogNotStderr) {
  ::testing::internal::CaptureStderr();
  // A fault is needed here: only a file that makes the reader write a message can show where
  // messages go.
  ReadText("*OrderDependency: 10\n");
  Free();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(err, "PPDP: Syntax error in t.ppd at line 1\nMissing section parameter!!\n");
  // The prefix is exactly 11 characters long; the count after it depends on the allocations and is
  // checked in FreePrintsTheByteCount.
  EXPECT_EQ(freeErr.substr(0, 11), "refCount = ");
  ::testing::internal::CaptureStderr();
  // The same faulty file again, now driven by direct calls and without starting a log capture
  // first, so the message has nowhere to go and must still not reach stderr.
  Write("t.ppd", "*OrderDependency: 10\n");
  ASSERT_EQ(ps::PPDInit(home.dir().c_str(), "t.ppd"), 0);
  // Kept in the fixture's req so that Free() below releases it.
  req = ps::PPDCreate(ps::kPpdRequest, ps::kPpdKeyNames, "*", nullptr, ps::kPpdEnd);
  ps::PPDParse(req);
  Free();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(PpdTest, LongLineCountsAsTwoLines) {
  std::string longLine = "*Long: " + std::string(300, 'x');
  ReadText("*A: x\n" + longLine + "\n*OrderDependency: 1\n");
  EXPECT_EQ(err, "PPDP: Syntax error in t.ppd at line 4\nMissing section parameter!!\n");
}

// An *OrderDependency without its section stops the reading at the top level: *A before it stays
// in the request and *B after it is not read.
TEST_F(PpdTest, ErrorsThatEndTheReadingKeepWhatWasRead) {
  ReadText("*A: 1\n*OrderDependency: 10\n*B: 2\n");
  EXPECT_NE(Key("A"), nullptr);
  EXPECT_EQ(Key("B"), nullptr);
  // Inside a UI block the same error is reported and the reading goes on.
  ReadText("*OpenUI *X: PickOne\n*OrderDependency: 10\n*X a: \"1\"\n*CloseUI: *X\n*B: 2\n");
  // *B stands after the block, so finding it proves that the error neither ended the block's
  // reading nor the file's.
  EXPECT_NE(Key("B"), nullptr);
  ASSERT_NE(req->uis, nullptr);
  EXPECT_EQ(Str(req->uis->options->option), "a");
}

// Contrast to the test above: a missing closing quote does not stop the reading. *End closes the
// broken value, its key stays in the list with a null value, and *B is read as usual. Code that
// walks the keys must therefore expect a null value.
TEST_F(PpdTest, BrokenValueGoesOnReading) {
  ReadText("*A: \"one\ntwo\n*End\n*B: 2\n");
  ASSERT_NE(Key("A"), nullptr);
  EXPECT_EQ(Key("A")->value, nullptr);
  EXPECT_EQ(Str(Key("B")->value), "2");
}

// Reads one file with each kind of block and special line, checks the lists built from it through
// the structures, and then asks for the same facts through PPDGet.
TEST_F(PpdTest, GroupsUisAndSpecialLines) {
  ReadText(
      "*DefaultPageSize: A4\n"
      "*?PageSize: \"query code\"\n"
      "*OrderDependency: 10 AnySetup *PageSize\n"
      "*OrderDependency: 20 DocumentSetup *Duplex DuplexNoTumble\n"
      "*OpenGroup: InstallableOptions/Options Installed\n"
      "*OpenUI *Tray3/Third Tray: Boolean\n"
      "*DefaultTray3: False\n"
      "*Tray3 True/Installed: \"\"\n"
      "*Tray3 False/Not Installed: \"\"\n"
      "*CloseUI: *Tray3\n"
      "*CloseGroup: InstallableOptions\n"
      "*OpenUI *PageSize/Page Size: PickOne\n"
      "*PageSize A4/A4: \"a4\"\n"
      "*CloseUI: *PageSize\n"
      "*ModelName: \"Paxtest\"\n");
  EXPECT_EQ(err, "");
  ASSERT_NE(req->groups, nullptr);
  EXPECT_EQ(Str(req->groups->name), "InstallableOptions");
  // A UI block inside a group hangs on that group and not on the request. So req->uis below starts
  // with PageSize, although Tray3 comes first in the file.
  ps::PpdUi* tray = req->groups->uis;
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(Str(tray->name), "Tray3");
  EXPECT_EQ(Str(tray->type), "Boolean");
  EXPECT_EQ(Str(tray->translation), "Third Tray");
  ASSERT_NE(tray->options, nullptr);
  EXPECT_EQ(Str(tray->options->optionTranslation), "Installed");
  // Options stay in file order: True first, then False.
  EXPECT_EQ(Str(tray->options->next->option), "False");
  EXPECT_EQ(Str(req->uis->name), "PageSize");
  EXPECT_EQ(Str(req->uis->options->value), "a4");
  EXPECT_EQ(Str(Key("ModelName")->value), "Paxtest");
  EXPECT_EQ(Key("OpenUI"), nullptr);  // block lines are no main keys

  char* out = nullptr;
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdDefaultValue, "PageSize", &out), 0);
  EXPECT_EQ(Str(out), "A4");
  // The *DefaultTray3 line stands inside a UI block inside a group, yet the lookup through the
  // request finds it. The name is given without its "Default" prefix.
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdDefaultValue, "Tray3", &out), 0);
  EXPECT_EQ(Str(out), "False");
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdQueryValue, "PageSize", &out), 0);
  EXPECT_EQ(Str(out), "query code");
  // The null after the keyword stands for "no option" and matches the dependency line written
  // without one; the argument cannot be dropped, because the result pointer is expected after it.
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdOrder, "PageSize", nullptr, &out), 0);
  EXPECT_EQ(Str(out), "10");
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdSection, "PageSize", nullptr, &out), 0);
  EXPECT_EQ(Str(out), "AnySetup");
  // The first *OrderDependency line names no option, which is stored as null and not as an empty
  // string.
  EXPECT_EQ(req->orderDeps->option, nullptr);
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdOrder, "Duplex", "DuplexNoTumble", &out), 0);
  EXPECT_EQ(Str(out), "20");
  // An option that no dependency line names fails, even though the keyword itself has an entry.
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdOrder, "Duplex", "Other", &out), -1);
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdOrder, "None", nullptr, &out), -1);
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdMainKeyValue, "ModelName", &out), 0);
  EXPECT_EQ(Str(out), "Paxtest");
  // Keywords match by exact case, unlike file names, which are found without regard to case (see
  // SearchOrderAndNames).
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdMainKeyValue, "modelname", &out), -1);
}

// Walks groups, then the options of one UI, through the "next" codes. Each call returns 0 while it
// delivers an entry, and the first other result ends the loop.
TEST_F(PpdTest, IteratorsWalkAndRestart) {
  ReadText(
      "*OpenGroup: G1\n*OpenUI *U1: PickOne\n*U1 a: \"1\"\n*U1 b: \"2\"\n*CloseUI: *U1\n"
      "*CloseGroup: G1\n*K1: x\n*K2: y\n");
  ps::PpdGroup* g = nullptr;
  std::vector<std::string> groups;
  while (ps::PPDGet(ps::kPpdRequest, req, ps::kPpdNextGroup, &g) == 0) {
    // Reset in each round, so a group without a name shows up as "(null)" and cannot repeat the
    // name of the group before it.
    char* name = nullptr;
    ps::PPDGet(ps::kPpdGroup, g, ps::kPpdGroupName, &name);
    groups.push_back(Str(name));
  }
  // G1, then the empty entry that waits for the next group.
  EXPECT_EQ(groups, (std::vector<std::string>{"G1", "(null)"}));
  ps::PpdUi* ui = nullptr;
  ASSERT_EQ(ps::PPDGet(ps::kPpdGroup, req->groups, ps::kPpdGroupNextUi, &ui), 0);
  std::vector<std::string> options;
  ps::PpdKey* k = nullptr;
  while (ps::PPDGet(ps::kPpdUi, ui, ps::kPpdUiNextOption, &k) == 0) {
    char* v = nullptr;
    ps::PPDGet(ps::kPpdKey, k, ps::kPpdKeyValue, &v);
    options.push_back(Str(v));
  }
  EXPECT_EQ(options, (std::vector<std::string>{"1", "2"}));
  // After the end the next call starts again at a head.
  EXPECT_EQ(ps::PPDGet(ps::kPpdUi, ui, ps::kPpdUiNextOption, &k), 0);
  char* opt = nullptr;
  EXPECT_EQ(ps::PPDGet(ps::kPpdKey, k, ps::kPpdKeyOption, &opt), 0);
  EXPECT_EQ(Str(opt), "a");
  // The option was written without a translation: the query answers with -1 and does not report
  // success with a null string.
  EXPECT_EQ(ps::PPDGet(ps::kPpdKey, k, ps::kPpdKeyOptionTranslation, &opt), -1);
}

// Sends queries whose object is missing, empty or unknown. Each must return -1 and, except for the
// last one, log its own warning.
TEST_F(PpdTest, QueryWarnings) {
  ReadText("*K: x\n");
  ps::PpdKey* k = nullptr;
  ps::PpdUi* ui = nullptr;
  ps::PpdGroup* g = nullptr;
  char* out = nullptr;
  // Zeroed, so its lists are null: the three "next" calls on it get past the check for a request
  // and fail on the missing list.
  ps::PpdRequest empty{};
  pstest::CaptureLog();
  // The elements of a braced list are evaluated from left to right, so the log can be compared in
  // order. Nine calls give eight messages: a lone kPpdEnd fails without a word.
  std::vector<int> results = {
      ps::PPDGet(ps::kPpdFlags, 1, ps::kPpdEnd),
      ps::PPDGet(ps::kPpdGroupName, &out),
      ps::PPDGet(ps::kPpdUiType, &out),
      ps::PPDGet(ps::kPpdKeyKeyword, &out),
      ps::PPDGet(ps::kPpdRequest, &empty, ps::kPpdNextKey, &k),
      ps::PPDGet(ps::kPpdRequest, &empty, ps::kPpdNextUi, &ui),
      ps::PPDGet(ps::kPpdRequest, &empty, ps::kPpdNextGroup, &g),
      ps::PPDGet(77, ps::kPpdEnd),
      ps::PPDGet(ps::kPpdEnd),
  };
  std::string e = pstest::CapturedLog();
  EXPECT_EQ(results, std::vector<int>(9, -1));
  EXPECT_EQ(e,
            "PPDP: Warning - Missing REQUEST object!!\n"
            "PPDP: Warning - Missing group object!!\n"
            "PPDP: Warning - Missing UI object!!\n"
            "PPDP: Warning - Missing KEY object!!\n"
            "PPDP: Warning - Missing Key object!!\n"
            "PPDP: Warning - Missing UI object!!\n"
            "PPDP: Warning - Missing object!!\n"
            "PPDP: Warning - Unknown attribute!!\n");
}

// Key procedures pair with the requested names in order; unrequested keys are passed over.
std::vector<std::string> g_seen;
// Records the value, which must already be set when the reader calls the procedure.
void SeeModel(ps::PpdKey* k) { g_seen.push_back("model:" + Str(k->value)); }
void SeeProduct(ps::PpdKey* k) { g_seen.push_back("product:" + Str(k->value)); }
// Groups have a procedure type of their own, taking the group and not a key.
void SeeGroup(ps::PpdGroup* g) { g_seen.push_back("group:" + Str(g->name)); }

// Procedures are matched to names by position but called in file order: SeeModel is listed first,
// yet *Product stands earlier in the file, so "product" is recorded before "model".
TEST_F(PpdTest, NamedRequestsCallTheirProcedures) {
  // The list is global and would still hold the entries of an earlier run when the test is
  // repeated in one process.
  g_seen.clear();
  std::string path = Write("t.ppd",
                           "*Product: \"(P)\"\n*ModelName: \"M\"\n*Other: z\n"
                           "*OpenGroup: Wanted\n*CloseGroup: Wanted\n*OpenGroup: Skipped\n"
                           "*Skipped: inner\n*CloseGroup: Skipped\n");
  pstest::CaptureLog();
  // With an empty folder list the name is given as a full path.
  ASSERT_EQ(ps::PPDInit("", path.c_str()), 0);
  // Each list ends with its own nullptr and kPpdEnd closes the call; without them the variadic
  // call would read on past its arguments. Names come before their procedures. "Skipped" is the
  // third name with only two procedures given, so its key is stored but nothing is called for it.
  req = ps::PPDCreate(ps::kPpdRequest, ps::kPpdKeyNames, "ModelName", "Product", "Skipped", nullptr,
                      ps::kPpdKeyProcs, SeeModel, SeeProduct, nullptr, ps::kPpdGroupNames, "Wanted",
                      nullptr, ps::kPpdGroupProcs, SeeGroup, nullptr, ps::kPpdEnd);
  ASSERT_NE(req, nullptr);
  ps::PPDParse(req);
  err = pstest::CapturedLog();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"product:(P)", "model:M", "group:Wanted"}));
  // A group that was not asked for is read line by line, so its keys are main keys.
  EXPECT_EQ(Str(Key("Skipped")->value), "inner");
  // A key that was not asked for is not stored either, so naming keys also limits what the request
  // holds.
  EXPECT_EQ(Key("Other"), nullptr);
  EXPECT_EQ(err, "");
}

// Each bad argument list must give a null request, one exact message and no memory left allocated.
TEST_F(PpdTest, CreateRejectsBadCodes) {
  struct Case {
    const char* name;
    // A plain function pointer, to which a lambda without captures converts. It lets each row make
    // a variadic call with arguments of different number and type.
    ps::PpdRequest* (*make)();
    const char* message;
  };
  const Case cases[] = {
      {"flags_first", [] { return ps::PPDCreate(ps::kPpdFlags, 2, ps::kPpdEnd); },
       "PPDP: Warning - Missing REQUEST object!!\n"},
      {"unknown", [] { return ps::PPDCreate(ps::kPpdRequest, 99, ps::kPpdEnd); },
       "PPDP: Warning - Unknown attribute!!\n"},
      {"names_first", [] { return ps::PPDCreate(ps::kPpdKeyNames, "A", nullptr, ps::kPpdEnd); },
       "PPDP: Warning - Unknow object!!\n"},
      {"procs_without_names",
       [] { return ps::PPDCreate(ps::kPpdRequest, ps::kPpdKeyProcs, SeeModel, nullptr, 0); },
       "PPDP: Warning - Illegal use of attribute GROUP_PROC!!\n"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each row, so a message is compared with its own case only.
    pstest::CaptureLog();
    EXPECT_EQ(c.make(), nullptr) << c.name;
    EXPECT_EQ(pstest::CapturedLog(), c.message) << c.name;
  }
  EXPECT_EQ(ps::PPDRefCount(), 0);  // the half-made requests were given back
}

TEST_F(PpdTest, IncludesAreReadInPlace) {
  // Written before ReadText, which reads the main file and its includes at once.
  Write("inc.ppd", "*Inner: \"in\"\n*OrderDependency: 1\n*Lost: x\n");
  ReadText("*Before: 1\n*Include: \"inc.ppd\"\n*After: 2\n");
  EXPECT_EQ(Str(Key("Inner")->value), "in");
  // A stop in the included file stops the whole reading.
  EXPECT_EQ(Key("Lost"), nullptr);
  EXPECT_EQ(Key("After"), nullptr);
  EXPECT_EQ(err, "PPDP: Syntax error in inc.ppd at line 2\nMissing section parameter!!\n");

  Write("inc.ppd", "*Inner: \"in\"\n");
  // The name is given without quotes this time, and both forms must work. With no error in the
  // included file, the reading returns to the line after the include.
  ReadText("*Include: inc.ppd\n*After: 2\n");
  EXPECT_EQ(Str(Key("After")->value), "2");
  // The include line is consumed by the reader and does not appear as a main key.
  EXPECT_EQ(Key("Include"), nullptr);
}

// An include that cannot be opened ends the file naming it, whereas a refused loop
// (SelfIncludeIsRefused) lets it read on. The log holds the system's error text first and then the
// reader's own warning.
TEST_F(PpdTest, MissingIncludeEndsTheFile) {
  ReadText("*A: 1\n*Include: \"nowhere.ppd\"\n*B: 2\n");
  EXPECT_NE(Key("A"), nullptr);
  EXPECT_EQ(Key("B"), nullptr);
  EXPECT_EQ(err,
            "GetIncludeFilePtr: No such file or directory\n"
            "PPDP: Warning - Unable to open nowhere.ppd!!\n");
}

// A file that includes itself, or one of the files that include it, is read once: the loop
// is reported and refused (it used to be read again up to the depth limit, every key nine
// times).
TEST_F(PpdTest, SelfIncludeIsRefused) {
  ReadText("*A: 1\n*Include: \"t.ppd\"\n");
  EXPECT_NE(err.find("Recursive include"), std::string::npos) << err;
  ASSERT_NE(Key("A"), nullptr);
  // Key() would be content with a single match, so the whole list is walked to count duplicates.
  // The null check on the keyword is needed because an entry may have none.
  int n = 0;
  for (ps::PpdKey* k = req->keys; k; k = k->next) n += k->keyword && Str(k->keyword) == "A";
  EXPECT_EQ(n, 1);
  // The loop through a second file: t.ppd includes b.ppd, which names t.ppd again. Comparing a
  // file with itself alone would miss this; the files still open above it must be checked as well.
  Write("b.ppd", "*B: 2\n*Include: \"t.ppd\"\n");
  ReadText("*A: 1\n*Include: \"b.ppd\"\n*C: 3\n");
  EXPECT_NE(err.find("Recursive include"), std::string::npos) << err;
  n = 0;
  for (ps::PpdKey* k = req->keys; k; k = k->next) n += k->keyword && Str(k->keyword) == "B";
  EXPECT_EQ(n, 1);
  EXPECT_NE(Key("C"), nullptr);  // the reading goes on after the refused include
}

TEST_F(PpdTest, IncludeChainStopsAtEightLevelsAndLongNamesAreSafe) {
  // i1 includes i2 ... i11, each with its own key: levels 1 to 8 are read, the ninth refused.
  for (int i = 1; i <= 11; ++i)
    Write("i" + std::to_string(i) + ".ppd", "*K" + std::to_string(i) + ": " + std::to_string(i) +
                                                "\n*Include: \"i" + std::to_string(i + 1) +
                                                ".ppd\"\n");
  // t.ppd itself is not counted as a level: i1.ppd is level 1 and i8.ppd level 8, so K8 is the
  // last key read.
  ReadText("*Include: \"i1.ppd\"\n");
  EXPECT_NE(Key("K8"), nullptr);
  EXPECT_EQ(Key("K9"), nullptr);
  EXPECT_NE(err.find("Too many included files"), std::string::npos);
  // A name far beyond any path limit (read in several pieces): refused with the message cut.
  ReadText("*A: 1\n*Include: \"" + std::string(3000, 'n') + ".ppd\"\n*B: 2\n");
  EXPECT_NE(Key("A"), nullptr);
  // The overlong name ends the file in the same way as a missing include does.
  EXPECT_EQ(Key("B"), nullptr);
}

// Folders are separated by semicolons and tried until one holds the file. With no folder list
// given, those of PPD_PATH are searched.
TEST_F(PpdTest, SearchOrderAndNames) {
  std::string dir = home.dir();
  home.WriteFile("Found.PPD", "*Where: home\r\n");
  // Case-insensitive file name in a search folder (the first, empty, entry is skipped).
  pstest::CaptureLog();
  EXPECT_EQ(ps::PPDInit((";/nonexistent;" + dir).c_str(), "found.ppd"), 0);
  // No request was made, but a successful PPDInit must still be paired with PPDFree; null releases
  // just what the init set up. The failed inits below have no such call.
  ps::PPDFree(nullptr);
  EXPECT_EQ(ps::PPDInit("/nonexistent", "missing.ppd"), -1);
  // A null name is turned down with a message of its own, checked below, and not treated as a file
  // that was not found.
  EXPECT_EQ(ps::PPDInit("", nullptr), -1);
  setenv("PPD_PATH", ("/nonexistent;" + dir).c_str(), 1);
  EXPECT_EQ(ps::PPDInit("", "FOUND.ppd"), 0);
  ps::PPDFree(nullptr);
  // A folder is no PPD file.
  EXPECT_EQ(ps::PPDInit("", dir.c_str()), -1);
  std::string e = pstest::CapturedLog();
  EXPECT_NE(e.find("PPDP: Warning - Unable to open missing.ppd!!\n"), std::string::npos);
  EXPECT_NE(e.find("PPDP: Warning - Invalid PPD file name!!!\n"), std::string::npos);
  std::string longName(200, 'n');
  pstest::CaptureLog();
  EXPECT_EQ(ps::PPDInit("", longName.c_str()), -1);
  e = pstest::CapturedLog();
  // The message text is cut at 99 characters: "Unable to open " takes 15 of them, which leaves 84
  // of the 200 letters. The closing marks are added after the cut.
  EXPECT_EQ(e, "PPDP: Warning - Unable to open " + std::string(99 - 15, 'n') + "!!\n");
}

TEST_F(PpdTest, ValuesReadBackFromTheFile) {
  std::string path = Write("t.ppd", "*A: \"one\ntwo\"\n*End\n*DefaultB: b\n");
  pstest::CaptureLog();
  ASSERT_EQ(ps::PPDInit("", path.c_str()), 0);
  req = ps::PPDCreate(ps::kPpdRequest, ps::kPpdKeyNames, "*", nullptr, ps::kPpdEnd);
  // Must happen between PPDCreate and PPDParse: the flag is set by the first and looked at while
  // the second stores the values.
  req->flags &= ~ps::kPpdKeepValues;  // only offsets are kept
  ps::PPDParse(req);
  err = pstest::CapturedLog();
  ASSERT_NE(Key("A"), nullptr);
  EXPECT_EQ(Key("A")->value, nullptr);
  char* out = nullptr;
  // With no value in memory, the query fetches the text from the file by its offset and length,
  // and the result keeps the CR LF just as a kept value would.
  EXPECT_EQ(ps::PPDGet(ps::kPpdKey, Key("A"), ps::kPpdKeyValue, &out), 0);
  EXPECT_EQ(Str(out), "one\r\ntwo");
  // The lookup by default name goes through the same read-back.
  EXPECT_EQ(ps::PPDGet(ps::kPpdRequest, req, ps::kPpdDefaultValue, "B", &out), 0);
  EXPECT_EQ(Str(out), "b");
  // A corrupt length never reads past the file.
  ps::PPDFreeString(Key("A")->value);
  Key("A")->value = nullptr;
  // About a billion bytes, far more than the small file holds, so the read comes up short and must
  // be reported as a failure.
  Key("A")->valueLength = 1 << 30;
  pstest::CaptureLog();
  EXPECT_EQ(ps::PPDGetKeyVal(Key("A"), &out), -1);
  EXPECT_EQ(pstest::CapturedLog(), "PPDP: Warning - fread failed!!!\n");
}

TEST_F(PpdTest, FreePrintsTheByteCount) {
  ReadText("*A: 1\n");
  // Taken before Free(), since the count is back at 0 afterwards.
  int before = ps::PPDRefCount();
  EXPECT_GT(before, 0);
  Free();
  // Only the first line of the log is compared. If there were no line end, find would give npos,
  // npos + 1 wraps to 0, and the empty string would fail the comparison.
  EXPECT_EQ(freeErr.substr(0, freeErr.find('\n') + 1),
            "refCount = " + std::to_string(before) + "\n");
  EXPECT_EQ(ps::PPDRefCount(), 0);
}

// Each report type returns -1, the unknown type 9 included, so a caller can pass the result
// straight on as its own failure.
TEST_F(PpdTest, ReportTypes) {
  // The 7 is the line number and "x.ppd" the name that the syntax error prints; a warning prints
  // the message alone.
  ps::PpdFileContext fc{"x.ppd", "", 0, nullptr, 7};
  pstest::CaptureLog();
  EXPECT_EQ(ps::PPDReportError("r", "m", &fc, ps::kPpdSyntaxError), -1);
  EXPECT_EQ(ps::PPDReportError("r", "m", &fc, ps::kPpdWarning), -1);
  EXPECT_EQ(ps::PPDReportError("r", "m", &fc, ps::kPpdSilent), -1);
  EXPECT_EQ(ps::PPDReportError("r", "m", &fc, 9), -1);
  EXPECT_EQ(pstest::CapturedLog(),
            "PPDP: Syntax error in x.ppd at line 7\nm!!\nPPDP: Warning - m!!\n"
            "Wow..a recursive error!!\nError in error:-)\n");
}

// Lets the allocations fail from a later point in each round, so the failure moves through groups,
// UI blocks, order lines and a value of two lines. The export may then list less, but must not
// return an error or leave anything allocated.
TEST_F(PpdTest, AllocationFailuresAreSurvived) {
  std::string path = Write("t.ppd",
                           "*DefaultPageSize: A4\n*OpenGroup: G\n*OpenUI *U: PickOne\n"
                           "*U a/A: \"1\"\n*CloseUI: *U\n*CloseGroup: G\n"
                           "*OrderDependency: 1 AnySetup *U\n*K: \"x\ny\"\n*End\n");
  char buf[256];
  int count = 0;
  for (int n = 0; n < 80; ++n) {
    // Armed anew in each round, because the calls of the round before have used up the count.
    ps::PpdFailAllocAfter(n);
    pstest::CaptureLog();
    int r = EnumPPDFileData(path.c_str(), "U", "Option", buf, sizeof buf, &count);
    pstest::CapturedLog();
    EXPECT_GE(r, 0) << n;
    EXPECT_EQ(ps::PPDRefCount(), 0);
  }
  // Turns the failures off; otherwise they would reach into the tests that follow.
  ps::PpdFailAllocAfter(-1);
  pstest::CaptureLog();
  // The result counts bytes with the closing zero: "A" and its zero make 2. The option is listed
  // by its translation "A" and not by its name "a".
  EXPECT_EQ(EnumPPDFileData(path.c_str(), "U", "Option", buf, sizeof buf, &count), 2);
  pstest::CapturedLog();
  EXPECT_EQ(std::string(buf), "A");
}

}  // namespace

// The command interpreter: every verb is recognised with its arguments split as the table
// says and the status it gives; unknown verbs are ignored; malformed texts give a status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "form_fixture.h"

namespace {

std::vector<std::string> g_args;
int g_runs = 0;
int g_verb = -1;
void Record(const engine::Command& cmd) {
  g_args = cmd.args;
  g_verb = cmd.verb;
  ++g_runs;
}

int Send(std::string text) { return engine::From1A(static_cast<int>(text.size()), text.data()); }

struct VerbCase {
  int verb;
  const char* text;
  int status;                     // GetStatus after the call
  std::vector<std::string> args;  // arguments the action sees
  int runs;                       // times an installed action ran (0: the table stopped it)
};

class CommandTable : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ResetEngineState();
    engine::Tables().loaded = false;
    // Other engine parts install their actions at load: keep them for the tests after this.
    for (int v = 0; v < engine::kVerbCount; ++v) {
      saved_[v] = engine::GetVerbAction(v);
      engine::SetVerbAction(v, Record);
    }
    g_args.clear();
    g_runs = 0;
  }
  void TearDown() override {
    for (int v = 0; v < engine::kVerbCount; ++v) engine::SetVerbAction(v, saved_[v]);
  }
  engine::VerbAction saved_[engine::kVerbCount] = {};
};

// Every verb of the table, without a form loaded.
const VerbCase kCases[] = {
    {engine::kVerbTEST, "/{TEST}/", 0, {}, 1},
    {engine::kVerbADJT, "/{ADJT 10,20}/\r\n", 0, {"10", "20"}, 1},
    {engine::kVerbADJT, "/{ADJT 10}/", 0, {}, 0},  // needs 2
    {engine::kVerbSTKM, "/{STKM 1}/", 0, {"1"}, 1},
    {engine::kVerbSTKP, "/{STKP 1 3}/", 0, {"1", "3"}, 1},
    {engine::kVerbSTKD, "/{STKD}/", 0, {}, 1},
    {engine::kVerbMINI, "/{MINI 2}/", 0, {"2"}, 1},
    {engine::kVerbADJM, "/{ADJM -5, 7}/", 0, {"-5", "7"}, 1},
    {engine::kVerbEJCT, "/{EJCT}/", 0, {}, 1},
    {engine::kVerbATTR, "/{ATTR F1,Size=12,Bold=1}/", 0, {"F1", "SIZE=12", "BOLD=1"}, 1},
    {engine::kVerbATTN, "/{ATTN F1,2,Size=12}/", 0, {"F1", "2", "SIZE=12"}, 1},
    {engine::kVerbABORT, "/{ABORT}/", 0, {}, 1},
    {engine::kVerbENDDOC, "/{ENDDOC}", 0, {}, 1},
    {engine::kVerbADJ2, "/{ADJ2 1,2}/", 0, {"1", "2"}, 1},
    {engine::kVerbADM2, "/{ADM2 1,2}/", 0, {"1", "2"}, 1},
    {engine::kVerbXATR, "/{XATR Item some Value}/", 0, {"Item", "some Value"}, 1},
    {engine::kVerbXATR, "/{xatr Item}/", 0, {"Item", ""}, 1},
    {engine::kVerbFCLB, "/{FCLB 1}/\r\n", 0, {"1"}, 1},
    {engine::kVerbDUPL, "/{DUPL 1,2}/", 0, {"1", "2"}, 1},
    {engine::kVerbOBIN, "/{OBIN 3}/", 0, {"3"}, 1},
    {engine::kVerbSTAP, "/{STAP 3}/", 0, {"3"}, 1},
    {engine::kVerbSORT, "/{SORT 3}/", 0, {"3"}, 1},
    {engine::kVerbPNCH, "/{PNCH 3}/", 0, {"3"}, 1},
    {engine::kVerbLQTP, "/{LQTP name}/", 0, {"NAME"}, 1},
    {engine::kVerbSPLM, "/{SPLM 2}/", 0, {"2"}, 1},
    {engine::kVerbOWVIEWER, "/{OWVIEWER}/\r\n", 0, {}, 1},
    {engine::kVerbCOLR, "/{COLR 1}/", 0, {"1"}, 1},
    {engine::kVerbADFR, "/{ADFR C:\\F\\M.FRM}/", 0, {"C:\\F\\M.FRM"}, 1},
    {engine::kVerbGETV, "/{GETV 0}/", 0, {"0"}, 1},
    {engine::kVerbGETV, "/{GETV 2}/", 0, {}, 0},  // the slot count: the interpreter's own
    {engine::kVerbSFNT, "/{SFNT 1,font}/", 0, {"1", "FONT"}, 1},
    {engine::kVerbDEJT0, "/{DEJT}/", 0, {}, 1},
    {engine::kVerbSPEC, "/{SPEC MY SPEC}/\r\n", 0, {"MY", "SPEC"}, 1},
    {engine::kVerbSUBF, "/{SUBF A}/", -23, {}, 0},
    {engine::kVerbRECS, "/{RECS A,1}/", -23, {}, 0},
    {engine::kVerbGETP, "/{GETP}/", -23, {}, 1},  // KyPutPointer in every case
    {engine::kVerbSUBX, "/{SUBX}/", -23, {}, 0},
    {engine::kVerbRECX, "/{RECX}/", -23, {}, 0},
    {engine::kVerbCHKS, "/{CHKS }/", -40, {}, 0},
    {engine::kVerbCHKS, "/{CHKS A,B}/", -40, {}, 0},
    {engine::kVerbCHKS, "/{CHKS rec}/", 0, {"REC"}, 1},
    // The interpreter's own verbs run no installed action.
    {engine::kVerbMODE, "/{MODE R}/", 0, {}, 0},
    {engine::kVerbDON, "/{DON}/", 0, {}, 0},
    {engine::kVerbDOFF, "/{DOFF}/", 0, {}, 0},
    {engine::kVerbSLSP, "/{SLSP 0101}/", 0, {}, 0},
    {engine::kVerbPAPR, "/{PAPR 9}/", 0, {}, 0},
    {engine::kVerbFDID, "/{FDID NAME}/", 0, {}, 0},
    {engine::kVerbEOFD, "/{EOFD}/", 0, {}, 0},
    {engine::kVerbRPID, "/{RPID 2}/", 0, {}, 0},
    {engine::kVerbCOPY, "/{COPY 2}/", 0, {}, 0},
    {engine::kVerbJUMP, "/{JUMP 3}/", 0, {}, 0},
    {engine::kVerbPOVF, "/{POVF 1}/", 0, {}, 0},
    {engine::kVerbDBGM, "/{DBGM 0}/", 0, {}, 0},
    {engine::kVerbREPEATCLEAR, "/{REPEAT COUNT CLEAR FOR PREVIEW}/", 0, {}, 0},
    {engine::kVerbSATOCUT, "/{SATOCUT}/", 0, {}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbRENSYA, "/{RENSYA OUTPUT}/", 0, {}, 0},
    {engine::kVerbPLNG, "/{PLNG JA}/", 0, {}, 0},
    {engine::kVerbCALC, "/{CALC 1}/", 0, {}, 0},
    {engine::kVerbFEED, "/{FEED 1,2}/", 0, {"1", "2"}, 1},  // the dot build's action
    {engine::kVerbRIDC, "/{RIDC 1}/", 0, {"1"}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbUSEPRSVR, "/{USE PRSVR}/\r\n", 0, {}, 0},
    {engine::kVerbTRAY, "/{TRAY 2}/", 0, {}, 0},
    {engine::kVerbMCKD, "/{MCKD 1}/", 0, {"1"}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbSEQC, "/{SEQC}/", -1, {}, 0},  // sequence mode with no slots left
    {engine::kVerbSRVC, "/{SRVC 1a2b}/", 0, {}, 0},
    {engine::kVerbCSVF, "/{CSVF 1}/", 0, {}, 0},
    {engine::kVerbPVSP, "/{PVSP 0}/\r\n", 0, {"0"}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbFAXP, "/{FAXP 1}/", 0, {"1"}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbSDFP, "/{SDFP x}/", 0, {"x"}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbRESO, "/{RESO 600}/", 0, {"600"}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbOWLK, "/{OWLK 2}/", 0, {}, 0},
    {engine::kVerbFNUM, "/{FNUM 4}/", 0, {}, 0},
    {engine::kVerbTSPR, "/{TSPR 1}/", 0, {}, 0},
    {engine::kVerbSTOP, "/{STOP}/", 0, {}, 0},
    {engine::kVerbDEJT, "/{DEJT 1}/", 0, {}, 0},
    {engine::kVerbBIND, "/{BIND 1}/", 0, {"1"}, 1},  // a back-end's action (none in the engine)
    {engine::kVerbREAD, "/{READ }/", -10, {}, 0},  // no path, no tables made: the read fails
};

TEST_F(CommandTable, EveryVerb) {
  std::vector<bool> seen(engine::kVerbCount, false);
  for (const VerbCase& c : kCases) {
    SCOPED_TRACE(c.text);
    engine::ResetEngineState();
    g_args.clear();
    g_runs = 0;
    std::string text = c.text;
    EXPECT_EQ(engine::CommandExe(static_cast<int>(text.size()), text.data()), 0);
    EXPECT_EQ(engine::EngineStatus(), c.status);
    EXPECT_EQ(g_runs, c.runs);
    if (c.runs) {
      EXPECT_EQ(g_args, c.args);
    }
    seen[c.verb] = true;
  }
  for (int v = 0; v < engine::kVerbCount; ++v) EXPECT_TRUE(seen[v]) << engine::VerbLiteral(v);
}

TEST_F(CommandTable, InterpreterStateOfItsOwnVerbs) {
  engine::EngineState& st = engine::State();
  Send("/{dbgm 3}/");
  EXPECT_EQ(st.trace_level, 3);
  Send("/{DBGM 0}/");
  Send("/{MODE R}/");
  EXPECT_EQ(st.input_mode, engine::kFieldMode);
  Send("/{MODE X}/");  // any other letter leaves the mode
  EXPECT_EQ(st.input_mode, engine::kFieldMode);
  Send("/{POVF 1}/");
  EXPECT_EQ(st.overflow_p, 1);
  Send("/{POVF }/");  // no argument: off
  EXPECT_EQ(st.overflow_p, 0);
  Send("/{TRAY 4}/");
  EXPECT_EQ(engine::Tables().page.Tray, 4);
  EXPECT_EQ(st.remembered_tray, 4);
  engine::Tables().page.Copies = 5;
  Send("/{COPY 1,2}/");  // exactly one argument acts
  EXPECT_EQ(engine::Tables().page.Copies, 5);
  Send("/{SPEC abc def}/");
  EXPECT_EQ(st.spec_driver, "ABC DEF");
  Send("/{SPEC }/\r\n");
  EXPECT_EQ(st.spec_driver, "");
  Send("/{SPEC A\x83}/B}/");  // the second byte of a double-byte character ends nothing
  EXPECT_EQ(st.spec_driver, "A\x83}/B");
}

TEST_F(CommandTable, CaseAndUnknownVerbs) {
  std::string text = "/{adjt 1,2}/";
  EXPECT_EQ(engine::CommandExe(static_cast<int>(text.size()), text.data()), 0);
  EXPECT_EQ(text, "/{ADJT 1,2}/");  // upper-cased in place
  text = "/{XATR a b}/";
  engine::CommandExe(static_cast<int>(text.size()), text.data());
  EXPECT_EQ(text, "/{XATR a b}/");
  // "/{TEST}/" must match with its "}/": TESTX is no verb, and nothing happens.
  for (const char* unknown : {"/{TESTX}/", "/{NOPE 1}/", "/{}/", "/{EOFDX}/"}) {
    SCOPED_TRACE(unknown);
    text = unknown;
    g_runs = 0;
    EXPECT_EQ(engine::CommandExe(static_cast<int>(text.size()), text.data()), 1);
    Send(unknown);
    EXPECT_EQ(engine::EngineStatus(), 0);
    EXPECT_EQ(g_runs, 0);
  }
}

// The two commands of every field call: the text upper-cased in place, the first argument
// selects the field, RPID's number read as atoi would (no form: one occurrence only).
TEST_F(CommandTable, FieldSelectionAndRepeatIndex) {
  const struct {
    const char* text;
    const char* upper;
    const char* field;  // the selected name after it (set to "OLD" before)
    int repeat;         // the repeat index after it (set to 7 before)
    int status;
  } cases[] = {
      {"/{fdid f1}/", "/{FDID F1}/", "F1", 7, 0},
      {"/{FDID A,B}/\r\n", "/{FDID A,B}/\r\n", "A", 7, 0},
      {"/{FDID }/", "/{FDID }/", "OLD", 7, 0},  // FDID needs its name
      // Shapes beside the plain "/{FDID name}/": the same split and upper-casing.
      {"/{fdid \x82\x60" "a}/", "/{FDID \x82\x60" "A}/", "\x82\x60" "A", 7, 0},
      {"/{fdid \x82\x61}/", "/{FDID \x82\x61}/", "\x82\x61", 7, 0},  // a trail byte stays
      {"/{FDID f1 }/", "/{FDID F1 }/", "F1", 7, 0},
      {"/{FDID f}1}/", "/{FDID F}1}/", "F}1", 7, 0},
      {"/{FDID f1}/x", "/{FDID F1}/X", "F1", 7, 0},
      {"/{rpid 1}/", "/{RPID 1}/", "OLD", 1, 0},
      {"/{RPID 0}/", "/{RPID 0}/", "OLD", 1, 0},
      {"/{RPID 01x}/", "/{RPID 01X}/", "OLD", 1, 0},
      {"/{RPID  +1}/", "/{RPID  +1}/", "OLD", 1, 0},
      {"/{RPID 2}/", "/{RPID 2}/", "OLD", -1, -22},
      {"/{RPID 4294967297}/", "/{RPID 4294967297}/", "OLD", 1, 0},  // atoi's wrap
      {"/{RPID }/", "/{RPID }/", "OLD", -1, 0},
  };
  engine::FreeFormTables();  // no field: no repeats
  const int next_form_mode = engine::Tables().page.NextFormMode;
  engine::Tables().page.NextFormMode = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    engine::ResetEngineState();
    engine::State().input_mode = engine::kFieldMode;
    engine::State().field_name = "OLD";
    engine::State().repeat_index = 7;
    std::string text = c.text;
    EXPECT_EQ(engine::CommandExe(static_cast<int>(text.size()), text.data()), 0);
    EXPECT_EQ(text, c.upper);
    EXPECT_EQ(engine::State().field_name, c.field);
    EXPECT_EQ(engine::State().repeat_index, c.repeat);
    EXPECT_EQ(engine::EngineStatus(), c.status);
  }
  engine::Tables().page.NextFormMode = next_form_mode;
}

// The field a name selects is the first field of that name, in any case of its single-byte
// letters, whichever field was found before it (the field after the last one found, and after
// the last field the first, are tried first); a double-byte character's trail byte is no
// letter. A record renamed in place without a new read is found by its new name only.
TEST(FieldLookup, FirstFieldOfTheNameWhateverCameBefore) {
  engine::FreeFormTables();
  engine::FormCounts counts{};
  counts.Field = 6;
  ASSERT_TRUE(engine::AllocFormTables(counts));
  auto& fields = engine::Tables().field;
  const char* names[] = {"A", "b", "A", "\x82\x60x", "C", "\x82\x61"};
  fields.count = 6;
  for (int i = 0; i < fields.count; ++i)
    strncpy(fields.rec[i].Name, names[i], sizeof fields.rec[i].Name);
  engine::FieldNamesChanged();
  const struct {
    const char* name;
    int field;
  } lookups[] = {
      {"A", 0},           {"B", 1},
      {"A", 0},           // field 2 is the second "A": the first one answers
      {"\x82\x60X", 3},  {"C", 4},  {"\x82\x61", 5},
      {"A", 0},           // after the last field, the first
      {"A", 0},           {"b", 1},  {"\x82\x41", -1},  // a trail byte is not upper-cased
      {"D", -1},          {"B", 1},  {"\x82\x60x", 3},  {"C", 4},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(engine::FindFieldByName(l.name), l.field);
  }
  strncpy(fields.rec[4].Name, "E", sizeof fields.rec[4].Name);
  EXPECT_EQ(engine::FindFieldByName("E"), 4);
  EXPECT_EQ(engine::FindFieldByName("C"), -1);
  EXPECT_EQ(engine::FindFieldByName("\x82\x61"), 5);
  engine::FreeFormTables();
}

// The verb a line is read as: the first of the table it starts with, whatever the case of its
// letters; a double-byte character never matches a verb's letters.
TEST_F(CommandTable, LineIsReadAsTheFirstVerbItStartsWith) {
  const struct {
    const char* text;
    int verb;  // -1: no verb
  } cases[] = {
      {"/{EnDdOc}/\r\n", engine::kVerbENDDOC},  // the literal has no closing "/"
      {"/{Owviewer}/", engine::kVerbOWVIEWER},
      {"/{adj2 1,2}/", engine::kVerbADJ2},
      {"/{ADJT 1,2}/", engine::kVerbADJT},
      {"/{pnch 3}/", engine::kVerbPNCH},
      {"/{STKD}/", engine::kVerbSTKD},
      {"/{STKDX}/", -1},
      {"/{\x82\x60" "DJT 1,2}/", -1},  // a double-byte character where the verb is
      {"/{AD\x82\x60 1,2}/", -1},
      {"/{ADJ", -1},  // shorter than any verb
      {"/{", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    engine::ResetEngineState();
    g_verb = -1;
    std::string text = c.text;
    int result = engine::CommandExe(static_cast<int>(text.size()), text.data());
    EXPECT_EQ(result, c.verb < 0 ? 1 : 0);
    EXPECT_EQ(g_verb, c.verb);
  }
}

TEST_F(CommandTable, MalformedTextsGiveAStatus) {
  struct Case {
    std::string text;
    int status;
  } cases[] = {
      {"/{", -23},        // too short for a command: a data line without a form
      {"/{READ ", -10},   // no path, no closing "}/", no tables: the read fails
      {"/{ADJT 1,2", 0},  // no closing "}/": the arguments still split
      {"/{SLSP " + std::string(300, '1') + "}/", -40},
      {"/{FDID " + std::string(256, 'A') + "}/", -40},
      {"/{READ " + std::string(256, 'A') + "}/", -40},
      {"/{ATTR " + std::string(2048, 'A') + "}/", -40},
      {"/{ATTR " + std::string(20000, 'A') + "}/", -40},
      {"/{ADJT 1,2}/" + std::string(3, '\0'), 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    engine::ResetEngineState();
    Send(c.text);
    EXPECT_EQ(engine::EngineStatus(), c.status);
  }
  // A "}" that is the trail byte of a double-byte character ends no argument.
  g_args.clear();
  Send("/{ATTR F,\x83\x7D}/");
  EXPECT_EQ(g_args, (std::vector<std::string>{"F", "\x83\x7D"}));
  // A trail byte with a lead byte's value starts nothing: the comma after it separates.
  g_args.clear();
  Send("/{ATTR F,\x83\x83,G}/");
  EXPECT_EQ(g_args, (std::vector<std::string>{"F", "\x83\x83", "G"}));
}

// READ splits at commas only, so a path keeps its blanks; a form that is not there fails
// with a status and leaves no form loaded.
TEST_F(CommandTable, ReadKeepsBlanksInThePath) {
  std::string path = "C:\\NO SUCH\\FORM.FRM";
  EXPECT_EQ(engine::AllocInitializeEntry(path.c_str()), 0);
  EXPECT_EQ(engine::EngineStatus(), -30);
  Send("/{READ " + path + "}/\r\n");
  EXPECT_LT(engine::EngineStatus(), 0);
  EXPECT_FALSE(engine::Tables().loaded);
  engine::DeAllocEntry();
  engine::DeAllocEntry();  // twice is harmless
}

// A data line goes to the selected field without its line end; a form feed ends the page,
// and one after a line end stays with the text before it.
std::string g_page_text;
int g_pages = 0;

class DataLine : public formtest::FormTest {
 protected:
  // The print buffer AllocInitialize made lives until the back-end is unloaded: free it as
  // the unload does, before a later test's state reset forgets it.
  void TearDown() override {
    formtest::FormTest::TearDown();
    engine::FreeAtDetach();
  }
};

TEST_F(DataLine, LineEndsAndFormFeeds) {
  const std::string path = Write(formtest::MakeLine("Field", 34, {{2, "A"}, {31, "0"}, {33, "0"}}));
  ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
  Send("/{READ " + path + "}/");
  ASSERT_EQ(engine::EngineStatus(), 0);
  engine::EngineServices saved = engine::Services();
  engine::Services().batch_output = [] {
    g_page_text = engine::State().in_slots[0]->str;
    ++g_pages;
  };
  const struct {
    const char* line;
    const char* stored;  // the field's text (at the page end when there is one)
    int pages;
  } cases[] = {
      {"AB\r\n", "AB", 0},   {"AB\n\n\n", "AB\n", 0}, {"AB\r\f", "AB\f", 1},
      {"AB\n\f", "AB\f", 1}, {"AB\f", "AB\f", 1},      {"\fAB", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    g_page_text.clear();
    g_pages = 0;
    Send("/{MODE R}/");
    Send("/{FDID A}/");
    Send(c.line);
    EXPECT_EQ(engine::EngineStatus(), 0);
    EXPECT_EQ(g_pages, c.pages);
    EXPECT_EQ(c.pages ? g_page_text : std::string(engine::State().in_slots[0]->str), c.stored);
  }
  // A READ that names no form fails like one whose file does not open: the form read before
  // is no longer loaded, so a data line answers -23 rather than filling its fields.
  Send("/{READ }/");
  EXPECT_EQ(engine::EngineStatus(), -30);
  Send("AB\r\n");
  EXPECT_EQ(engine::EngineStatus(), -23);
  engine::Services() = saved;
  engine::DeAllocEntry();
}

// Sequence mode: the first line goes to the first field, then line by line to the nearest field
// further right on the same line (none at x 29999 or beyond), else to the leftmost of the
// nearest line below; a field left of the first one on its line is never reached.
std::vector<std::string> g_seq_page;
TEST_F(DataLine, SequenceModeReadsLineByLineThenDownwards) {
  auto field = [](const char* name, int x, int y, int repeats, int pitch) {
    return formtest::MakeLine("Field", 35,
                              {{2, name}, {11, std::to_string(x)}, {12, std::to_string(y)},
                               {31, "0"}, {33, std::to_string(repeats)}, {34, "0"},
                               {35, std::to_string(pitch)}}) + "\n";
  };
  // Slots: A 0, B 1, C 2 and 3 (its repeat 400 to the right), D 4, E 5, F 6.
  const std::string path = Write(field("A", 500, 100, 0, 0) + field("B", 100, 100, 0, 0) +
                                 field("C", 300, 200, 1, 400) + field("D", 50, 200, 0, 0) +
                                 field("E", 900, 100, 0, 0) + field("F", 30000, 100, 0, 0));
  ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
  Send("/{READ " + path + "}/");
  ASSERT_EQ(engine::EngineStatus(), 0);
  engine::EngineServices saved = engine::Services();
  engine::Services().batch_output = [] {
    g_seq_page.clear();
    for (int i = 0; i < engine::SlotsInUse(); ++i)
      g_seq_page.push_back(engine::State().in_slots[i]->str);
  };
  g_seq_page.clear();
  Send("/{MODE S}/");
  for (const char* line : {"1\r\n", "2\r\n", "3\r\n", "4\r\n", "5\r\n"}) Send(line);
  Send("/{EOFD}/");
  //                     A    B   C0   C1   D    E    F
  EXPECT_EQ(g_seq_page, (std::vector<std::string>{"1", "", "4", "5", "3", "2", ""}));
  engine::Services() = saved;
  engine::DeAllocEntry();
}

// Page overflow ("/{POVF 1}/"): an occurrence past the field's repeats prints the page so far,
// empties the repeated fields only and starts the next page at occurrence 1; later numbers
// count on from the occurrences used up (O), and the page end starts the run again.
std::vector<std::vector<std::string>> g_overflow_pages;
TEST_F(DataLine, PageOverflowCarriesOnOnTheNextPage) {
  const std::string path =
      Write(formtest::MakeLine("Field", 35, {{2, "N"}, {31, "0"}, {33, "0"}}) + "\n" +
            formtest::MakeLine("Field", 35, {{2, "R"}, {12, "300"}, {31, "0"}, {33, "3"},
                                             {34, "1"}, {35, "50"}}) + "\n");
  ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
  Send("/{READ " + path + "}/");
  ASSERT_EQ(engine::EngineStatus(), 0);
  engine::EngineServices saved = engine::Services();
  engine::Services().batch_output = [] {
    std::vector<std::string> page;
    for (int i = 0; i < engine::SlotsInUse(); ++i) page.push_back(engine::State().in_slots[i]->str);
    g_overflow_pages.push_back(page);
  };
  g_overflow_pages.clear();
  Send("/{MODE R}/");
  Send("/{POVF 1}/");
  Send("/{FDID N}/");
  Send("name");
  const struct {
    int rpid;
    const char* text;
    size_t pages;  // printed after the line
  } lines[] = {{1, "r1", 0}, {2, "r2", 0}, {3, "r3", 0}, {4, "r4", 0}, {5, "r5", 1}, {6, "r6", 1}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.text);
    Send("/{FDID R}/");
    Send("/{RPID " + std::to_string(l.rpid) + "}/");
    EXPECT_EQ(engine::EngineStatus(), 0);
    Send(l.text);
    EXPECT_EQ(g_overflow_pages.size(), l.pages);
  }
  EXPECT_EQ(engine::State().repeat_offset, 4);
  EXPECT_EQ(engine::State().overflow_p, 2);
  Send("/{EOFD}/");
  //          N       R: occurrences 1 to 4
  using Page = std::vector<std::string>;
  EXPECT_EQ(g_overflow_pages, (std::vector<Page>{{"name", "r1", "r2", "r3", "r4"},
                                                 {"name", "r5", "r6", "", ""}}));
  EXPECT_EQ(engine::State().overflow_p, 1);
  EXPECT_EQ(engine::State().repeat_offset, 0);
  // A number below the occurrences used up is refused on a later page of a run.
  Send("/{FDID R}/");
  Send("/{RPID 5}/");
  Send("x");
  Send("/{FDID R}/");
  Send("/{RPID 3}/");
  EXPECT_EQ(engine::EngineStatus(), -22);
  engine::Services() = saved;
  engine::DeAllocEntry();
}

// A form's Page record says whether its pages continue (NextFormMode 1) or end the data: the
// page-end flag that stacking and the running totals read starts so at every READ, except
// for the READ of an overflow's switch to the next form, which goes on with the run's flag.
bool g_end_flag_at_output = false;
TEST_F(DataLine, NextFormModeSetsThePageEndFlagAtRead) {
  auto form = [&](int mode) {
    return Write("Page 2 0 0 0 0 0 1 1 \"T\" \"\" 0 0 0 \"\" " + std::to_string(mode) + "\n" +
                 formtest::MakeLine("Field", 34, {{2, "A"}, {31, "0"}, {33, "0"}}) + "\n");
  };
  engine::EngineServices saved = engine::Services();
  const struct {
    const char* name;
    int mode;
    const char* before;  // sent before the READ
    bool switching;      // an overflow's form switch is in progress
    bool end_flag;
  } cases[] = {
      {"continuing", 1, "/{POVF 0}/", false, false},
      {"ending after POVF 1 cleared the flag", 0, "/{POVF 1}/", false, true},
      {"any other value ends", 2, "/{POVF 1}/", false, true},
      {"the switch keeps the run's flag", 0, "/{POVF 1}/", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = form(c.mode);
    ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
    engine::Services().batch_output = [] { g_end_flag_at_output = engine::State().fEndPage; };
    Send(c.before);
    engine::State().form_switched = c.switching;
    Send("/{READ " + path + "}/");
    ASSERT_EQ(engine::EngineStatus(), 0);
    engine::State().form_switched = false;
    Send("/{MODE R}/");
    Send("/{FDID A}/");
    g_end_flag_at_output = !c.end_flag;
    Send("x\f");  // the page ends with the data
    EXPECT_EQ(g_end_flag_at_output, c.end_flag);
    engine::Services() = saved;
    engine::DeAllocEntry();
  }
}

TEST(EngineStatusWord, FirstFailureWins) {
  engine::ResetEngineState();
  engine::SetErrStatus(-22, "first");
  engine::SetErrStatus(-40, "second");
  EXPECT_EQ(engine::EngineStatus(), -22);
  std::string data = "/{DON}/";
  engine::From1A(static_cast<int>(data.size()), data.data());
  EXPECT_EQ(engine::EngineStatus(), 0);  // reset on entry
  data = "ABC\r\n";
  engine::From1A(static_cast<int>(data.size()), data.data());
  EXPECT_EQ(engine::EngineStatus(), -23);  // data with no form
}

}  // namespace

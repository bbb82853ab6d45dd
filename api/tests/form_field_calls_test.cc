// The form, page and field-output calls through the test back-end: the command texts and
// data lines they send, in order, and the statuses they return.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;

// A Field line: name, Keta, Hensyu, DataStyle, RpCnt, LinkField.
std::string FieldLine(int n, const std::string& name, int keta, int hensyu = 0, int ds = 0,
                      int rpcnt = 0, const std::string& link = "") {
  return "Field " + std::to_string(n) + " " + name + " 0 " + std::to_string(keta) +
         " 1 1 1 1 2000 0 100 " + std::to_string(100 + 100 * n) + " 105 0 0 0 0 0 0 0 0 0 0 " +
         std::to_string(hensyu) + " \"\" \"\" \"\" \"1\" -1 0 " + std::to_string(ds) + " 0 " +
         std::to_string(rpcnt) + " 1 80 \"" + link + "\" 0\n";
}

const std::string kFormFieldCallsForm = "Page 2 0 0 0 0 0 1 1 \"T\"\n" + FieldLine(1, "A", 4, 0, 0, 0, "B") +
                          FieldLine(2, "B", 10, 0, 0, 2) + FieldLine(3, "C", 3, 0, 0, 0, "D") +
                          FieldLine(4, "D", 10) + FieldLine(5, "E", 10, 0, 0, 0, "NOWHERE") +
                          FieldLine(6, "F", 12, 0, 0, 0, "B") + FieldLine(7, "R", 10, 0, 0, 2);

class CallsTest : public SessionTest {
 protected:
  void Open(const std::string& extra = "") {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n" + extra);
    home.WriteIni("F.FRM", kFormFieldCallsForm);
    form_ = home.Path("F.FRM");
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
  }
  void Load(int mode = 1) {
    ASSERT_EQ(KySetForm(handle_, form_.c_str(), mode), 0);
    ClearTrace();
  }
  // What reached the back-end's two doors: "C text" for from1A, "D text" for data lines.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const auto& l : Trace()) {
      if (l.entry == "from1A") out.push_back("C " + l.arg);
      if (l.entry == "from1AData") out.push_back("D " + l.arg);
    }
    return out;
  }
  std::vector<std::string> Entries(const std::vector<std::string>& wanted) const {
    std::vector<std::string> out;
    for (const auto& l : Trace())
      for (const auto& w : wanted)
        if (l.entry == w) out.push_back(l.entry == "from1A" ? l.arg : l.entry + " " + l.arg);
    return out;
  }
  int handle_ = 0;
  std::string form_;
};

using V = std::vector<std::string>;

struct ModeCase {
  const char* name;
  int mode;
  bool with_handle;
  V expect;  // after the DeAlloc
};

TEST_F(CallsTest, SetFormModes) {
  Open();
  const std::string read = "/{READ " + home.Path("F.FRM") + "}/";
  const ModeCase cases[] = {
      {"r is field input with calculation and Page(1,1)",
       'r',
       true,
       {"AllocInitialize " + form_, read, "VuzedCall Page(1,1)", "/{CALC 1}/\\r\\n", "/{MODE R}/"}},
      {"S is sequence input",
       'S',
       true,
       {"AllocInitialize " + form_, read, "VuzedCall Page(1,1)", "/{CALC 1}/\\r\\n", "/{MODE S}/"}},
      {"4 switches calculation off",
       4,
       true,
       {"AllocInitialize " + form_, read, "/{CALC 0}/\\r\\n", "/{MODE S}/"}},
      {"3 needs no handle",
       3,
       false,
       {"AllocInitialize " + form_, read, "/{CALC 1}/\\r\\n", "/{MODE R}/"}},
      {"7 needs no handle and sends no CALC",
       7,
       false,
       {"AllocInitialize " + form_, read, "/{MODE R}/"}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    EXPECT_EQ(KySetForm(c.with_handle ? handle_ : 0, form_.c_str(), c.mode), 0);
    V got = Entries({"from1A", "AllocInitialize", "DeAlloc", "VuzedCall"});
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "/{RENSYA OUTPUT}/\\r\\n");
    EXPECT_EQ(got[1], "DeAlloc ");
    EXPECT_EQ(V(got.begin() + 2, got.end()), c.expect);
  }
}

TEST_F(CallsTest, SetFormTrimsTheFormPathAndChecksTheHandle) {
  Open();
  // A form the back-end cannot read: its status (the call starts from the last status, 0).
  EXPECT_EQ(KySetForm(handle_, home.Path("NONE.FRM").c_str(), 1), -30);
  ClearTrace();
  EXPECT_EQ(KySetForm(handle_, (form_ + "   ").c_str(), 1), 0);
  V got = Entries({"AllocInitialize"});
  EXPECT_EQ(got, V{"AllocInitialize " + form_});
  ClearTrace();
  EXPECT_EQ(KySetForm(handle_ + 1, form_.c_str(), 1), -1);
  EXPECT_EQ(KyEndPage(handle_ + 1), -1);
  EXPECT_EQ(KysOut(handle_ + 1, "A", "x"), -1);
  EXPECT_EQ(KyAbortDoc(handle_ + 1), -1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CallsTest, SatoFormNames) {
  Open();
  // Group and layout given, but the label library is not installed: -30.
  EXPECT_EQ(KySetForm(handle_, "12,34", 1), -30);
  // A seven-character layout is no SATO name: the path goes on unchanged.
  ClearTrace();
  KySetForm(handle_, "1,1234567", 1);
  EXPECT_EQ(Entries({"AllocInitialize"}), V{"AllocInitialize 1,1234567"});
}

TEST_F(CallsTest, PageAndLayoutCommands) {
  Open();
  Load();
  EXPECT_EQ(KySetSubForm(handle_, nullptr), 0);
  KySetSubForm(handle_, "S1");
  KySetRecord(handle_, nullptr, 5);
  KySetRecord(handle_, "R1", 2);
  KyPaperEject(handle_);
  EXPECT_EQ(KyAbortDoc(handle_), 0);
  KyEndPage(handle_);
  EXPECT_EQ(Sent(), (V{"C /{SUBX}/", "C /{SUBF S1}/", "C /{RECX}/", "C /{RECS R1 2}/", "C /{EJCT}/",
                       "C /{ABORT}/", "C /{EOFD}/"}));
}

TEST_F(CallsTest, TextCallsSendSelectionThenData) {
  Open();
  Load();
  EXPECT_EQ(KysOut(handle_, "d", "TEXT"), 0);
  EXPECT_EQ(KysOutn(handle_, "B", 2, "REP"), 0);
  EXPECT_EQ(KyiOut(handle_, "D", -42), 0);
  EXPECT_EQ(KylOutn(handle_, "B", 3, 7), 0);
  EXPECT_EQ(Sent(), (V{"C /{FDID d}/", "D TEXT", "C /{FDID B}/", "C /{RPID 2}/", "D REP",
                       "C /{FDID D}/", "D -42", "C /{FDID B}/", "C /{RPID 3}/", "D 7"}));
}

TEST_F(CallsTest, DataThatLooksLikeACommandIsStoredAsData) {
  Open();
  Load();
  EXPECT_EQ(KysOut(handle_, "D", "/{EOFD}/"), 0);
  EXPECT_EQ(KysOutn(handle_, "B", 1, "/{READ X}/"), 0);
  EXPECT_EQ(Sent(),
            (V{"C /{FDID D}/", "D /{EOFD}/", "C /{FDID B}/", "C /{RPID 1}/", "D /{READ X}/"}));
  // The engine took them as data: no page was output, no form read, and the status is 0.
  EXPECT_EQ(Entries({"AllocInitialize", "DeAlloc"}), V{});
}

struct RealCase {
  double value;
  const char* text;
};

TEST_F(CallsTest, RealNumbersHaveSixteenSignificantDigits) {
  Open();
  Load();
  const RealCase cases[] = {
      {0.1, "0.1000000000000000"},        {-12.5, "-12.50000000000000"},
      {1.5, "1.500000000000000"},         {0.25, "0.2500000000000000"},
      {-0.0025, "-0.002500000000000000"}, {1e15, "1000000000000000."},
      {0, "0.000000000000000"},           {1234567890123456.0, "1234567890123456."},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.text);
    ClearTrace();
    EXPECT_EQ(KyrOut(handle_, "D", c.value), 0);
    EXPECT_EQ(Sent(), (V{"C /{FDID D}/", std::string("D ") + c.text}));
    ClearTrace();
    EXPECT_EQ(KyrOutnl(handle_, "B", 1, c.value), 0);
    EXPECT_EQ(Sent().back(), std::string("D ") + c.text);
  }
  // No fixed-point text with sixteen digits: refused, nothing sent.
  for (double v : {1e16, -2e20, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    ClearTrace();
    EXPECT_EQ(KyrOut(handle_, "D", v), -20);
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(CallsTest, MaxFieldLenCut) {
  Open();
  Load(0);  // sequence input; no link processing needed here
  std::string text(300, 'x');
  EXPECT_EQ(KysOut(handle_, "D", text.c_str()), 0);  // the back-end's status, not -20
  EXPECT_EQ(Sent().back(), "D " + std::string(256, 'x'));
  EXPECT_EQ(KysOutn(handle_, "B", 1, text.c_str()), -20);
  EXPECT_EQ(Sent().back(), "D " + std::string(256, 'x'));
}

TEST_F(CallsTest, TextsBeyondTheFixedCommandRoomAreRefused) {
  Open("[Memory]\nMaxFieldLen=1000\n");
  Load();
  EXPECT_EQ(KysOut(handle_, "D", std::string(600, 'x').c_str()), -20);
  EXPECT_EQ(KysOut(handle_, std::string(600, 'N').c_str(), "x"), -20);
  EXPECT_EQ(KyiOutn(handle_, std::string(600, 'N').c_str(), 1, 5), -20);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(KySetSubForm(handle_, std::string(600, 'S').c_str()), -40);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CallsTest, LinkFieldsSendTheOverflowFirst) {
  Open();
  Load();
  EXPECT_EQ(KysOut(handle_, "A", "ABCDEFG"), 0);
  EXPECT_EQ(Sent(), (V{"C /{FDID B}/", "C /{RPID 1}/", "D EFG", "C /{FDID A}/", "D ABCD"}));
  ClearTrace();
  // Two double-byte characters into three columns: the second one moves on whole.
  KysOut(handle_, "C", "\x82\xA0\x82\xA2");
  EXPECT_EQ(Sent(),
            (V{"C /{FDID D}/", "C /{RPID 1}/", "D \x82\xA2", "C /{FDID C}/", "D \x82\xA0"}));
  ClearTrace();
  // The repeat form passes its repetition on.
  KysOutn(handle_, "A", 3, "ABCDEF");
  EXPECT_EQ(Sent(),
            (V{"C /{FDID B}/", "C /{RPID 3}/", "D EF", "C /{FDID A}/", "C /{RPID 3}/", "D ABCD"}));
}

// A name's field is its first one, in any case and in any call order: the look-up's guesses
// (the field after the last one found, the first field) must not take a later field of the
// same name. The first Q links its overflow to R; the second Q has no link.
TEST_F(CallsTest, TheFirstFieldOfANameInAnyOrderAndCase) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  home.WriteIni("G.FRM", "Page 2 0 0 0 0 0 1 1 \"T\"\n" + FieldLine(1, "P", 10) +
                             FieldLine(2, "Q", 3, 0, 0, 2, "R") + FieldLine(3, "R", 10, 0, 0, 2) +
                             FieldLine(4, "Q", 10, 0, 0, 2));
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  ASSERT_EQ(KySetForm(handle_, home.Path("G.FRM").c_str(), 1), 0);
  const V split{"C /{FDID R}/", "C /{RPID 1}/", "D DEF", "C /{FDID Q}/", "C /{RPID 1}/", "D ABC"};
  struct Step {
    const char* name;
    V sent;
  };
  const Step steps[] = {
      {"P", {"C /{FDID P}/", "C /{RPID 1}/", "D ABCDEF"}},
      {"Q", split},  // the field after the last one found
      {"Q", split},  // after R comes the second Q: not this name's field
      {"p", {"C /{FDID p}/", "C /{RPID 1}/", "D ABCDEF"}},  // the first field, in lower case
      {"q", {"C /{FDID R}/", "C /{RPID 1}/", "D DEF", "C /{FDID q}/", "C /{RPID 1}/", "D ABC"}},
  };
  for (const Step& step : steps) {
    ClearTrace();
    EXPECT_EQ(KysOutn(handle_, step.name, 1, "ABCDEF"), 0) << step.name;
    EXPECT_EQ(Sent(), step.sent) << step.name;
  }
}

// A chain of links where every field splits its text: each nested call changes a text of
// its own while the call that made it still sends from its own (texts longer than a short
// string, so a shared storage would be reallocated under the outer call).
TEST_F(CallsTest, ALinkChainSplitsEveryFieldsOwnText) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  home.WriteIni("L.FRM", "Page 2 0 0 0 0 0 1 1 \"T\"\n" + FieldLine(1, "G", 20, 0, 0, 0, "H") +
                             FieldLine(2, "H", 20, 0, 0, 2, "I") + FieldLine(3, "I", 40, 0, 0, 2));
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  ASSERT_EQ(KySetForm(handle_, home.Path("L.FRM").c_str(), 1), 0);
  const std::string first(20, 'g'), second(20, 'h'), third(20, 'i');
  const std::string text = first + second + third;
  for (int round = 0; round < 2; ++round) {  // the second finds the storage the first left
    ClearTrace();
    EXPECT_EQ(KysOut(handle_, "G", text.c_str()), 0);
    EXPECT_EQ(Sent(), (V{"C /{FDID I}/", "C /{RPID 1}/", "D " + third, "C /{FDID H}/",
                         "C /{RPID 1}/", "D " + second, "C /{FDID G}/", "D " + first}))
        << round;
  }
}

TEST_F(CallsTest, MissingLinkTarget) {
  Open();
  Load();
  std::string text(30, 'x');
  EXPECT_EQ(KysOut(handle_, "E", text.c_str()), 0);  // -21 overwritten by the back-end's status
  EXPECT_EQ(Sent(), (V{"C /{FDID E}/", "D " + text}));
  EXPECT_EQ(KysOutn(handle_, "E", 1, text.c_str()), -21);
  // A missing field is -21 only for the repeat form too; the back-end drops its data.
  EXPECT_EQ(KysOutn(handle_, "ZZ", 1, "x"), -21);
}

TEST_F(CallsTest, NoLinkProcessingWithCalculationOff) {
  Open();
  Load(5);  // field input, calculation off
  KysOut(handle_, "A", "ABCDEFG");
  EXPECT_EQ(Sent(), (V{"C /{FDID A}/", "D ABCDEFG"}));
}

TEST_F(CallsTest, DelimitersSplitInListOrder) {
  Open("[LinkField]\nDelimiter=0D0A,2F\n");
  Load();
  // "/" (the second delimiter) at 2, CR LF (the first) at 10: split at 10.
  KysOut(handle_, "F", "AB/DEFGHIJ\r\nXY");
  EXPECT_EQ(Sent(), (V{"C /{FDID B}/", "C /{RPID 1}/", "D XY", "C /{FDID F}/", "D AB/DEFGHIJ"}));
}

struct DelimiterSetting {
  const char* setting;
  const char* text;
  V expect;
};

// The delimiter text is read as the engine's link pass reads it: a plain entry is dropped, a
// front entry ("/" before) stays with the field, a back entry ("/" after) starts the linked
// field's text; a text with an odd group anywhere, or a "/" inside an entry, is refused
// (message 358) and the field is split by its width alone.
TEST_F(CallsTest, DelimiterSettings) {
  const V whole{"C /{FDID F}/", "D ABC\\r\\nDEF"};
  const DelimiterSetting cases[] = {
      {"0D0A", "ABC\r\nDEF", {"C /{FDID B}/", "C /{RPID 1}/", "D DEF", "C /{FDID F}/", "D ABC"}},
      {"/0D0A", "ABC\r\nDEF",
       {"C /{FDID B}/", "C /{RPID 1}/", "D DEF", "C /{FDID F}/", "D ABC\\r\\n"}},
      {"0D0A/", "ABC\r\nDEF",
       {"C /{FDID B}/", "C /{RPID 1}/", "D \\r\\nDEF", "C /{FDID F}/", "D ABC"}},
      {"2F,0D0A/", "ABC\r\nDEF",
       {"C /{FDID B}/", "C /{RPID 1}/", "D \\r\\nDEF", "C /{FDID F}/", "D ABC"}},
      {"0D0A,", "ABC\r\nDEF", {"C /{FDID B}/", "C /{RPID 1}/", "D DEF", "C /{FDID F}/", "D ABC"}},
      {"0D0,0A", "ABC\r\nDEF", whole},
      {"0D0A0", "ABC\r\nDEF", whole},
      {"0D,0A0", "ABC\r\nDEF", whole},
      {"/0/A/", "ABC\r\nDEF", whole},
      {"0D0A,,2F", "ABC\r\nDEF", whole},
  };
  for (const DelimiterSetting& c : cases) {
    SCOPED_TRACE(c.setting);
    KyQuit(handle_);
    Open(std::string("[LinkField]\nDelimiter=") + c.setting + "\n");
    Load();
    KysOut(handle_, "F", c.text);
    EXPECT_EQ(Sent(), c.expect);
  }
}

// An integer setting that is present with no digits reads 0, a missing one its default:
// ExecMain= and ExecMain=x turn link processing off (the default 1 splits A into B above).
TEST_F(CallsTest, ExecMainWithoutDigitsIsZero) {
  for (const char* value : {"", "x", " -"}) {
    SCOPED_TRACE(value);
    KyQuit(handle_);
    Open(std::string("[LinkField]\nExecMain=") + value + "\n");
    Load();
    EXPECT_EQ(KysOut(handle_, "A", "ABCDEFG"), 0);
    EXPECT_EQ(Sent(), (V{"C /{FDID A}/", "D ABCDEFG"}));
  }
}

TEST_F(CallsTest, CutSpace) {
  Open("[Debug]\nCutSpace=1\n");
  Load();
  KysOut(handle_, "D", "AB \x81\x40 ");
  EXPECT_EQ(Sent().back(), "D AB");
}

struct BackStatusCase {
  int setting;
  int result;
  bool data_sent;
};

TEST_F(CallsTest, BackStatus) {
  // Repetition 5 of a field with three occurrences: the back-end answers -22 to RPID.
  const BackStatusCase cases[] = {{0, 0, true}, {1, -22, true}, {2, -22, false}};
  for (const BackStatusCase& c : cases) {
    SCOPED_TRACE(c.setting);
    KyQuit(handle_);
    Open("[Debug]\nBackStatus=" + std::to_string(c.setting) + "\n");
    Load();
    EXPECT_EQ(KysOutn(handle_, "R", 5, "x"), c.result);
    EXPECT_EQ(Sent().back() == "D x", c.data_sent);
  }
  // With BackStatus 0 an earlier failure stays through later repeat calls, until a single
  // form replaces it.
  KyQuit(handle_);
  Open();
  Load();
  EXPECT_EQ(KysOutn(handle_, "R", 1, std::string(300, 'x').c_str()), -20);
  EXPECT_EQ(KysOutn(handle_, "R", 2, "y"), -20);
  EXPECT_EQ(KysOut(handle_, "D", "z"), 0);
}

TEST_F(CallsTest, UnknownFieldIsLoggedAtLevelOne) {
  std::string log = home.Path("debug.log");
  Open("[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" + log + "\n");
  Load(5);
  EXPECT_EQ(KysOut(handle_, "NOSUCH", "x"), 0);  // callers may send fields other forms have
  EXPECT_NE(paxtest::ReadAll(log).find("FDID [NOSUCH] is not a field of the form"),
            std::string::npos)
      << paxtest::ReadAll(log);
}

TEST_F(CallsTest, NullArgumentsAreRefused) {
  Open();
  Load();
  EXPECT_EQ(KysOut(handle_, nullptr, "x"), -20);
  EXPECT_EQ(KysOut(handle_, "D", nullptr), -20);
  EXPECT_EQ(KyiOut(handle_, nullptr, 1), -20);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

namespace {

// Back-ends and recorded jobs reach these calls by number: each ordinal names its export.
TEST(Ordinals, FormPageAndFieldCalls) {
  plat::ModuleHandle self =
      plat::LoadModulePath(plat::ModulePathOf(reinterpret_cast<const void*>(&KyInit)));
  ASSERT_NE(self, nullptr);
  const std::pair<int, const void*> rows[] = {
      {3, reinterpret_cast<const void*>(&KySetForm)},
      {4, reinterpret_cast<const void*>(&KyEndPage)},
      {5, reinterpret_cast<const void*>(&KysOut)},
      {6, reinterpret_cast<const void*>(&KyiOut)},
      {7, reinterpret_cast<const void*>(&KylOut)},
      {8, reinterpret_cast<const void*>(&KyrOut)},
      {9, reinterpret_cast<const void*>(&KyrOutl)},
      {10, reinterpret_cast<const void*>(&KysOutn)},
      {11, reinterpret_cast<const void*>(&KyiOutn)},
      {12, reinterpret_cast<const void*>(&KylOutn)},
      {13, reinterpret_cast<const void*>(&KyrOutn)},
      {14, reinterpret_cast<const void*>(&KyrOutnl)},
      {39, reinterpret_cast<const void*>(&KyPaperEject)},
      {46, reinterpret_cast<const void*>(&KySetSubForm)},
      {47, reinterpret_cast<const void*>(&KySetRecord)},
      {52, reinterpret_cast<const void*>(&KyAbortDoc)},
      {54, reinterpret_cast<const void*>(&KySetFieldBufPtr)},
  };
  for (const auto& [ordinal, address] : rows) {
    SCOPED_TRACE(ordinal);
    EXPECT_EQ(plat::ModuleSymbolByOrdinal(self, ordinal), address);
  }
  plat::FreeModule(self);
}

}  // namespace

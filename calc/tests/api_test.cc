// The five exports of calclib as the form engine calls them: 512-byte buffers with guard
// bytes behind them, the empty-text preset, statuses, the empty value of a failed run, the
// table init functions and the callback modes.
#include <gtest/gtest.h>

#include <array>

#include "calc/fcl.h"
#include "test_callback.h"
#include "testing/temp_home.h"

extern "C" void PaxmereSessionStart(void);

namespace calctest {
namespace {

// A buffer of the size the engine declares, followed by guard bytes that must stay intact.
struct Guarded {
  std::array<unsigned char, FCL_CALLER_BUFFER + 64> bytes;
  Guarded() { bytes.fill(0xA5); }
  unsigned char* data() { return bytes.data(); }
  bool GuardIntact() const {
    for (size_t i = FCL_CALLER_BUFFER; i < bytes.size(); ++i)
      if (bytes[i] != 0xA5) return false;
    return true;
  }
};

class ApiTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    Callback::current = &cb;
    cb.fields["amount"] = Double(1234.5);
    cb.fields["name"] = Text("abc");
    cb.fields["long"] = Text(std::string(500, 'x'));
  }
  void TearDown() override { Callback::current = nullptr; }
  // Compiles then runs at once, as the engine does.
  uint16_t Eval(const std::string& text, std::string& shown, uint16_t* compile = nullptr) {
    uint16_t length = 0;
    uint16_t st = FCLCOMPILE(&Callback::Call, nullptr, text.c_str(), code.data(), &length);
    if (compile) *compile = st;
    EXPECT_TRUE(code.GuardIntact()) << text;
    uint16_t run = FCLEXECUTE(&Callback::Call, nullptr, code.data(), result.data());
    EXPECT_TRUE(result.GuardIntact()) << text;
    shown = Show(result.data());
    return st ? st : run;
  }
  Callback cb;
  Guarded code, result;
};

// A library kept loaded keeps its load-time settings until a session starts; then it reads
// them again, as a library just loaded does.
TEST_F(ApiTest, SessionStartReadsTheSettingsAgain) {
  PaxmereSessionStart();
  home.WriteIni("QZREPORT.INI", "[Vuzed]\nMonth=\"Jan.\",\"Feb.\"\n");
  std::string shown;
  EXPECT_EQ(Eval("MONTH2(\"20010203\")", shown), 0);
  EXPECT_EQ(shown, "C:Feb.");
  home.WriteIni("QZREPORT.INI", "[Vuzed]\nMonth=\"Ene\",\"Feb-x\"\n");
  EXPECT_EQ(Eval("MONTH2(\"20010203\")", shown), 0);
  EXPECT_EQ(shown, "C:Feb.");
  PaxmereSessionStart();
  EXPECT_EQ(Eval("MONTH2(\"20010203\")", shown), 0);
  EXPECT_EQ(shown, "C:Feb-x");
  home.WriteIni("QZREPORT.INI", "");
  PaxmereSessionStart();
  EXPECT_EQ(Eval("MONTH2(\"20010203\")", shown), 0);
  EXPECT_EQ(shown, "C:Feb");
}

TEST_F(ApiTest, EmptyFormulaAndPreset) {
  uint16_t length = 0;
  for (const char* text : {"", "    "}) {
    EXPECT_EQ(FCLCOMPILE(&Callback::Call, nullptr, text, code.data(), &length), 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code.data()), 7),
              std::string("\x01\x00\x07\x00\x01\x00\x00", 7));
  }
  std::string shown;
  EXPECT_EQ(Eval("", shown), 0);
  EXPECT_EQ(shown, "C:");
  // A failed compile leaves the preset, which runs to an empty text.
  EXPECT_EQ(FCLCOMPILE(&Callback::Call, nullptr, "nosuch + 1", code.data(), &length), 1005);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(FCLEXECUTE(&Callback::Call, nullptr, code.data(), result.data()), 0);
  EXPECT_EQ(Show(result.data()), "C:");
}

TEST_F(ApiTest, TypicalFieldFormulas) {
  struct {
    const char* text;
    uint16_t status;
    const char* shown;
  } cases[] = {
      {"  FORMAT(amount, \"ZZZ,ZZ9.99\")", 0, "C:  1,234.50"},
      {"amount * 2 - 9", 0, "N:2460"},
      {"IF(amount > 1000, \"big\", \"small\")", 0, "C:big"},
      {"DTOC(ADATE(\"20010228\", 1))", 0, "C:2001/03/01"},
      {"LEFT(name, 2) + \"!\"", 0, "C:ab!"},
      {"long + long", 1004, "C:"},
      {"SELECT(0, 1, 2)", 1003, "N:0"},
      {"ADATE(CTOD(name), 1) = CTOD(name) AND SELECT(9, 1 < 2, 1 > 2)", 1003, "B:0"},
      {"CTOT(\"12:00:00\")", 0, "T:120000"},
      {"(1", 1001, "C:"},
      // ROUND scales in doubles: 0.15 * 10 is 1.5.
      {"STR(ROUND(0.15, -1), 0, 2)", 0, "C:0.20"},
      // A text that is no decimal number reads as 0, whatever this C library would read.
      {"amount + VAL(\"0x10\") + VAL(\"inf\")", 0, "N:1234.5"},
      {"WA2SEI(\"H  1/01/08\")", 0, "C:1989/01/08"},
  };
  for (const auto& c : cases) {
    std::string shown;
    EXPECT_EQ(Eval(c.text, shown), c.status) << c.text;
    EXPECT_EQ(shown, c.shown) << c.text;
  }
}

TEST_F(ApiTest, NeverWritesPastTheCallersBuffers) {
  std::string shown;
  uint16_t compile = 0;
  // A formula text over 527 bytes.
  EXPECT_EQ(Eval(std::string(600, '1'), shown, &compile), 1006);
  // A code that would pass 512 bytes: long literals compile to long items.
  std::string big = "\"" + std::string(255, 'a') + "\" + \"" + std::string(255, 'b') + "\"";
  EXPECT_EQ(Eval(big, shown, &compile), 1006);
  // A result above 510 text bytes does not fit the caller's buffer.
  EXPECT_EQ(Eval("long + LEFT(long, 11)", shown), 1004);
  EXPECT_EQ(Eval("long + LEFT(long, 10)", shown), 0);
  EXPECT_EQ(shown.size(), 2 + 510u);
}

TEST_F(ApiTest, InitDebugMode) {
  int f = 3;
  EXPECT_EQ(FCLINIT(nullptr, &f), 1);
  f = 1;
  EXPECT_EQ(FCLINIT(nullptr, &f), 1);
  f = 2;
  EXPECT_EQ(FCLINIT(nullptr, &f), 1);
  EXPECT_EQ(FCLINIT(nullptr, nullptr), 1);
  EXPECT_EQ(FCLDEBUG(4), 4);
  std::string shown;
  EXPECT_EQ(Eval("ROUND(2.5) + GSUM(amount)", shown), 0);  // logs through KyDebugPrint
  EXPECT_EQ(shown, "N:3");
  EXPECT_EQ(FCLDEBUG(0), 0);
  EXPECT_EQ(FCLMODE(), 0);
}

TEST_F(ApiTest, EngineCallbackModes) {
  home.WriteIni("QZREPORT.INI", "[Vuzed]\nSumSize=5\n");
  int f = 1;
  FCLINIT(nullptr, &f);
  std::string shown;
  // Repeats of a detail column (mode 1), with an empty occurrence.
  cb.repeats = {10, std::nullopt, 32.5};
  EXPECT_EQ(Eval("FORMAT(PSUM(amount), \"ZZ9.9\")", shown), 0);
  EXPECT_EQ(shown, "C: 42.5");
  // Totals over a run of continued pages (modes 3 and 2); the engine reports page numbers.
  cb.question = -1;
  cb.page = {1, {100}, false};
  EXPECT_EQ(Eval("SUM(amount)", shown), 0);
  EXPECT_EQ(shown, "N:100");
  cb.page = {2, {50, std::nullopt}, true};
  EXPECT_EQ(Eval("SUM(amount)", shown), 0);
  EXPECT_EQ(shown, "N:150");
  cb.page = {3, {7}, true};
  EXPECT_EQ(Eval("SUM(amount)", shown), 0);
  EXPECT_EQ(shown, "N:7");
  f = 2;
  FCLINIT(nullptr, &f);
  // The engine's page numbering request.
  EXPECT_EQ(Eval("Page(1,1)", shown), 0);
  EXPECT_EQ(shown, "C:1");
  EXPECT_EQ(Eval("PAGE()", shown), 0);
  EXPECT_EQ(shown, "C:1");
  EXPECT_EQ(Eval("PAGE()", shown), 0);
  EXPECT_EQ(shown, "C:2");
}

// Every running total on a page keeps its own total, however many the form has: SUM, AVG,
// MIN and MAX grow past their settings (which only reserve the first slots), and COUNT has
// 64 slots whatever the settings say. Each row runs `totals` + 1 totals on two pages of a
// run: the page values 5 and then 3.
TEST_F(ApiTest, RunningTotalsPastTheirTables) {
  struct {
    const char* ini;
    const char* formula;
    int totals;                                    // the slots the form has room for
    const char *first, *second, *extra1, *extra2;  // page 1 and 2, then the total past them
  } rows[] = {
      {"", "SUM(amount)", 10, "N:5", "N:8", "N:5", "N:8"},  // the built-in 10 slots
      {"[Vuzed]\nSumSize=1\n", "SUM(amount)", 1, "N:5", "N:8", "N:5", "N:8"},
      {"[Vuzed]\nSumSize=0\n", "SUM(amount)", 0, "", "", "N:5", "N:8"},
      {"[Vuzed]\nAvgSize=2\n", "AVG(amount)", 2, "N:5", "N:4", "N:5", "N:4"},
      {"", "MIN(amount)", 10, "N:5", "N:3", "N:5", "N:3"},
      {"[Vuzed]\nMaxSize=3\n", "MAX(amount)", 3, "N:5", "N:5", "N:5", "N:5"},
      // COUNT's 64 are fixed: the 65th gives 0.
      {"[Vuzed]\nSumSize=1\n", "COUNT(amount)", 64, "N:1", "N:2", "N:0", "N:0"},
  };
  cb.question = -1;
  int16_t page = 10;
  for (const auto& r : rows) {
    home.WriteIni("QZREPORT.INI", r.ini);
    int f = 1;
    FCLINIT(nullptr, &f);
    for (int p = 0; p < 2; ++p) {
      cb.page = {++page, {p == 0 ? 5.0 : 3.0, std::nullopt}, p == 1};
      std::string shown;
      for (int i = 0; i <= r.totals; ++i) {
        EXPECT_EQ(Eval(r.formula, shown), 0);
        EXPECT_EQ(shown, i < r.totals ? (p ? r.second : r.first) : (p ? r.extra2 : r.extra1))
            << r.ini << r.formula << " total " << i + 1 << " page " << p + 1;
      }
    }
    f = 2;
    FCLINIT(nullptr, &f);
  }
  // Outside a run the engine reports page 0 for every page, so the COUNTs of the whole job
  // take slot after slot: 64 of them count, the 65th gives 0.
  cb.page = {0, {1.0}, true};
  std::string shown;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(Eval("COUNT(amount)", shown), 0);
    EXPECT_EQ(shown, "N:1") << "COUNT " << i + 1;
  }
  EXPECT_EQ(Eval("COUNT(amount)", shown), 0);
  EXPECT_EQ(shown, "N:0");
}

TEST_F(ApiTest, NullArguments) {
  uint16_t length = 0;
  EXPECT_EQ(FCLCOMPILE(&Callback::Call, nullptr, nullptr, code.data(), &length), 0);
  EXPECT_EQ(FCLCOMPILE(&Callback::Call, nullptr, "1", nullptr, &length), 1007);
  EXPECT_EQ(FCLCOMPILE(nullptr, nullptr, "x + 1", code.data(), &length), 1005);
  EXPECT_EQ(FCLCOMPILE(&Callback::Call, nullptr, "1", code.data(), nullptr), 0);
  EXPECT_EQ(FCLEXECUTE(&Callback::Call, nullptr, nullptr, result.data()), 1007);
  EXPECT_EQ(FCLEXECUTE(&Callback::Call, nullptr, code.data(), nullptr), 1007);
}

}  // namespace
}  // namespace calctest

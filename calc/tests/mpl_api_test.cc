// calcmpl as the form engine will load it: by file name beside calclib, the five exports
// bound by name. The same formulas give the same texts in both builds wherever doubles are
// exact, and calcmpl gives the exact decimal result where they are not. Without a complete
// numlib beside it, calcmpl refuses to compute instead of falling back to doubles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "calc/fcl.h"
#include "platform/module.h"
#include "test_callback.h"
#include "testing/temp_home.h"

namespace calctest {
namespace {

struct Library {
  plat::ModuleHandle module = nullptr;
  decltype(&FCLCOMPILE) compile = nullptr;
  decltype(&FCLEXECUTE) execute = nullptr;
  decltype(&FCLINIT) init = nullptr;
  decltype(&FCLDEBUG) debug = nullptr;
  decltype(&FCLMODE) mode = nullptr;

  explicit Library(plat::ModuleHandle m) : module(m) {
    if (!m) return;
    compile = reinterpret_cast<decltype(compile)>(plat::ModuleSymbol(m, "FCLCOMPILE"));
    execute = reinterpret_cast<decltype(execute)>(plat::ModuleSymbol(m, "FCLEXECUTE"));
    init = reinterpret_cast<decltype(init)>(plat::ModuleSymbol(m, "FCLINIT"));
    debug = reinterpret_cast<decltype(debug)>(plat::ModuleSymbol(m, "FCLDEBUG"));
    mode = reinterpret_cast<decltype(mode)>(plat::ModuleSymbol(m, "FCLMODE"));
  }
  bool ok() const { return compile && execute && init && debug && mode; }
};

Library& Calclib() {
  static int anchor;
  static Library lib(plat::LoadModule("calclib.DLL", &anchor));
  return lib;
}
Library& Calcmpl() {
  static int anchor;
  static Library lib(plat::LoadModule("CALCMPL.DLL", &anchor));
  return lib;
}

struct Outcome {
  uint16_t status = 0;
  std::string shown;
  unsigned char type = 0;
};

class MplApiTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Calclib().ok()) << plat::ModuleErrorText();
    ASSERT_TRUE(Calcmpl().ok()) << plat::ModuleErrorText();
    Callback::current = &cb;
    for (Library* lib : {&Calclib(), &Calcmpl()}) {
      int one = 1;
      lib->init(nullptr, &one);
    }
  }
  void TearDown() override { Callback::current = nullptr; }
  // Compiles and runs at once, as the engine does; numbers answered as the build wants them.
  Outcome Eval(Library& lib, const std::string& text) {
    int mode = lib.mode();
    cb.text_numbers = mode == 1;
    cb.fields["price"] = mode == 1 ? NumText("1234.5") : Double(1234.5);
    cb.fields["qty"] = mode == 1 ? NumText("12") : Double(12);
    cb.fields["name"] = Text("abc");
    cb.fields["due"] = Text("20261216", FCL_TYPE_D);
    unsigned char code[FCL_CALLER_BUFFER], result[FCL_CALLER_BUFFER];
    uint16_t length = 0;
    Outcome r;
    r.status = lib.compile(&Callback::Call, nullptr, text.c_str(), code, &length);
    uint16_t run = lib.execute(&Callback::Call, nullptr, code, result);
    if (!r.status) r.status = run;
    r.type = result[0];
    r.shown = Show(result, mode);
    return r;
  }
  Callback cb;
};

// Numbers compare by value: calcmpl's exact text read back as a double.
std::string Normalised(const Outcome& r) {
  if (r.type != FCL_TYPE_N || r.shown.find_first_of("E.") == std::string::npos) return r.shown;
  return "N:" + ShortestText(std::strtod(r.shown.c_str() + 2, nullptr));
}

TEST_F(MplApiTest, BothBuildsAgreeWhereDoublesAreExact) {
  const char* const formulas[] = {
      "price * qty - 9",
      "price / 4",
      "FORMAT(price * qty, \"ZZZ,ZZZ,ZZ9.99\")",
      "FORMAT(-price, \"\x81\xA3ZZ,ZZ9.9\")",
      "STR(price, 10, 2)",
      "STR(price)",
      "STR(2.5, 0, 0)",
      "ROUND(2.5) + ROUND(-2.5)",
      "ROUND(1234.5678, -2) * 100",
      "ROUND(1250, 2)",
      "INT(-2.75)",
      "-7 % 2",
      "7 / 0 + 7 % 0",
      "IF(price > 1000, \"big\", \"small\")",
      "LEFT(name, 2.9) + \"!\"",
      "CHR(65 + 1.5)",
      "LEN(name) * 1.25",
      "SELECT(2, 1.5, 2.5, 3.5)",
      "DTOC(ADATE(due, 30))",
      "MONTH(due) * 2",
      "VAL(\"12abc\") + 0",
      "qty = 12",
      "ABS(-0.5) BETWEEN (0.25, 0.75)",
      "PAGE()",
      "1 + SELECT(5, 1, 2)",  // fails at run: the empty value of N
      "nosuch * 2",           // fails at compile
  };
  for (const char* f : formulas) {
    Outcome d = Eval(Calclib(), f), m = Eval(Calcmpl(), f);
    EXPECT_EQ(d.status, m.status) << f;
    EXPECT_EQ(Normalised(d), Normalised(m)) << f << ": " << d.shown << " / " << m.shown;
  }
}

// A session start binds numlib and reads the settings again, as a library just loaded does.
TEST_F(MplApiTest, SessionStartBindsAndReadsAgain) {
  auto start = reinterpret_cast<void (*)()>(plat::ModuleSymbol(Calcmpl().module, "PaxmereSessionStart"));
  ASSERT_NE(start, nullptr);
  home.WriteIni("QZREPORT.INI", "[Vuzed]\nMonth=\"Jan.\",\"Feb.\"\n");
  start();
  EXPECT_EQ(Eval(Calcmpl(), "MONTH2(\"20010203\")").shown, "C:Feb.");
  home.WriteIni("QZREPORT.INI", "[Vuzed]\nMonth=\"Ene\",\"Feb-x\"\n");
  EXPECT_EQ(Eval(Calcmpl(), "MONTH2(\"20010203\")").shown, "C:Feb.");
  start();
  EXPECT_EQ(Eval(Calcmpl(), "MONTH2(\"20010203\")").shown, "C:Feb-x");
  EXPECT_EQ(Eval(Calcmpl(), "0.1 + 0.2 = 0.3").shown, "B:1");
  EXPECT_EQ(Eval(Calcmpl(), "0.1 + 0.2").shown, "N:3000E-4");
}

TEST_F(MplApiTest, DecimalWhereDoublesAreNot) {
  EXPECT_EQ(Calclib().mode(), 0);
  EXPECT_EQ(Calcmpl().mode(), 1);
  EXPECT_EQ(Eval(Calclib(), "0.1 + 0.2 = 0.3").shown, "B:0");
  EXPECT_EQ(Eval(Calcmpl(), "0.1 + 0.2 = 0.3").shown, "B:1");
  EXPECT_EQ(Eval(Calcmpl(), "0.1 + 0.2").shown, "N:3000E-4");
  EXPECT_EQ(Eval(Calcmpl(), "1 + SELECT(5, 1, 2)").shown, "N:0");  // the text 0
  // 10,000 amounts of 0.01 through a repeat aggregate of the callback.
  cb.repeats.assign(10000, 0.01);
  EXPECT_EQ(Eval(Calcmpl(), "PSUM(price)").shown, "N:100");
  EXPECT_EQ(Eval(Calcmpl(), "PSUM(price) = 100").shown, "B:1");
  EXPECT_EQ(Eval(Calclib(), "PSUM(price) = 100").shown, "B:0");
  EXPECT_EQ(Eval(Calcmpl(), "STR(PSUM(price), 0, 20)").shown, "C:100.00000000000000000000");
  EXPECT_NE(Eval(Calclib(), "STR(PSUM(price), 0, 20)").shown, "C:100.00000000000000000000");
  // Where the texts agree anyway, they must agree exactly.
  EXPECT_EQ(Eval(Calclib(), "FORMAT(PSUM(price), \"ZZZ9.99\")").shown,
            Eval(Calcmpl(), "FORMAT(PSUM(price), \"ZZZ9.99\")").shown);
}

// calcmpl copied into a folder of its own, with what stands there as numlib.
class LonelyCalcmpl : public MplApiTest {
 protected:
  Library Load(const std::string& numlib_source) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(home.dir()) / "lib";
    fs::create_directories(dir);
    fs::copy_file(fs::path(CALC_TEST_LIBDIR) / "libcalcmpl.so", dir / "libcalcmpl.so");
    if (numlib_source.empty()) {
      home.WriteFile("lib/libnumlib.so", "not a library");
    } else {
      fs::copy_file(numlib_source, dir / "libnumlib.so");
    }
    return Library(plat::LoadModulePath((dir / "libcalcmpl.so").string()));
  }
  void ExpectRefusal(Library& lib) {
    ASSERT_TRUE(lib.ok()) << plat::ModuleErrorText();
    int one = 1;
    EXPECT_EQ(lib.init(nullptr, &one), 0);
    EXPECT_EQ(lib.mode(), 1);
    unsigned char code[FCL_CALLER_BUFFER], result[FCL_CALLER_BUFFER];
    uint16_t length = 0;
    EXPECT_EQ(lib.compile(&Callback::Call, nullptr, "1 + 1", code, &length), FCL_E_CODE);
    EXPECT_EQ(length, 7);  // the preset
    // A numeric code made by the working build still runs to nothing but the text 0.
    ASSERT_EQ(Calcmpl().compile(&Callback::Call, nullptr, "1 + 1", code, &length), 0);
    EXPECT_EQ(lib.execute(&Callback::Call, nullptr, code, result), FCL_E_CODE);
    EXPECT_EQ(Show(result, 1), "N:0");
    plat::FreeModule(lib.module);
  }
};

TEST_F(LonelyCalcmpl, UnloadableNumlibRefusesToCompute) {
  Library lib = Load("");
  ExpectRefusal(lib);
}

TEST_F(LonelyCalcmpl, PartlyBoundNumlibRefusesToCompute) {
  Library lib = Load(CALC_TEST_PARTIAL_NUMLIB);
  ExpectRefusal(lib);
}

}  // namespace
}  // namespace calctest

// The settings store: the whole key table through an empty file, written and read back by
// Python's configparser (cp932) and by the profile readers the print API and the engine use;
// the field splitter and encodings as tables of cases; the registry-first search path; the
// diagnostic log; and the page edit that writes back only what the user changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "setuptool/printer_lists.h"
#include "setuptool/registry_ops.h"
#include "setuptool/settings_store.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using namespace setuptool;

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += std::string{d[c >> 4], d[c & 15]};
  return out;
}

// Every key read from an empty file gives its default; written back, every reader agrees.
TEST(SettingsStoreTest, WholeKeyTableThroughAnEmptyFile) {
  PAXTEST_REQUIRE_TOOL("python3");
  paxtest::TempHome home;
  std::map<std::string, std::string> want;  // "section\x01key" -> text
  for (const KeyDef& k : KeyTable()) {
    std::optional<std::string> text = ReadKeyText(k);
    ASSERT_TRUE(text) << k.section << " " << k.key;
    std::string expect = DefaultText(k);
    if (k.type == KeyType::kBool) expect = expect == "TRUE" ? "True" : "False";
    EXPECT_EQ(*text, expect) << k.section << " " << k.key;
    WriteKeyText(k, *text);
    want[std::string(k.section) + "\x01" + k.key] = *text;
  }
  std::string ini = plat::ResolveSettingsFile(kMainIni);
  // Python's reading, every value as hex so that nothing is lost on the way.
  paxtest::ToolResult py = paxtest::RunTool(
      {"python3", "-c",
       "import configparser,sys\n"
       "c=configparser.ConfigParser(interpolation=None,strict=True)\n"
       "c.optionxform=str\n"
       "c.read(sys.argv[1],encoding='cp932')\n"
       "for s in c.sections():\n"
       "  for k,v in c.items(s): print(s+'\\x01'+k+'='+v.encode('cp932').hex())\n",
       ini});
  ASSERT_EQ(py.exit_code, 0) << py.err;
  std::map<std::string, std::string> got;
  size_t at = 0;
  while (at < py.out.size()) {
    size_t nl = py.out.find('\n', at);
    std::string line = py.out.substr(at, nl - at);
    at = nl == std::string::npos ? py.out.size() : nl + 1;
    size_t eq = line.rfind('=');
    got[line.substr(0, eq)] = line.substr(eq + 1);
  }
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [name, text] : want) EXPECT_EQ(got[name], Hex(text)) << name;
  // The print API's and the engine's readers.
  for (const KeyDef& k : KeyTable()) {
    const std::string& text = want[std::string(k.section) + "\x01" + k.key];
    char buf[256];
    plat::GetProfileStr(kMainIni, k.section, k.key, "absent", buf, sizeof buf);
    EXPECT_EQ(std::string(buf), text) << k.key;
    if (k.type == KeyType::kInteger) {
      EXPECT_EQ(plat::GetProfileInt(kMainIni, k.section, k.key, 12345), std::stoi(text)) << k.key;
    }
    if (k.type == KeyType::kBool) {
      EXPECT_EQ(plat::IsTrueText(text), std::string(k.def) == "TRUE") << k.key;
    }
  }
  // A few accessors by name, the edge rows of the table.
  EXPECT_EQ(GetDotPrinterCourierESCP(), -1);
  EXPECT_EQ(GetMR410BarRatio(), 125);
  EXPECT_TRUE(GetEmulateUseDataInput());
  EXPECT_EQ(GetORVEX8000PSEFPasswd(), "7315");
  std::string a = "x", b = "y";
  EXPECT_TRUE(GetPostScriptFontName(a, b));
  EXPECT_EQ(a + "|" + b, "|");
}

TEST(SettingsStoreTest, SplitFieldsCases) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {""}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {" \ta \t, b ", {"a", "b"}},
      {"\"x,y\",z", {"x,y", "z"}},           // a quoted comma stays
      {"\"q\"  ,z", {"q  ", "z"}},           // a field with a quote is not stripped
      {"a \"b\"", {"ab"}},                   // one blank before an opening quote goes
      {"a  \"b\"", {"a b"}},                 // the second stays
      {"\"a\"\"b\"", {"ab"}},                // a doubled quote closes and reopens
      {"\x93\xfa,\x96\x7b", {"\x93\xfa", "\x96\x7b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFields(c.text), c.want) << c.text;
}

TEST(SettingsStoreTest, EncodingsAndFailures) {
  paxtest::TempHome home;
  home.WriteIni("QZREPORT.INI",
                "[Emulate]\nUseDataInput=1\nAutoResolCalc=tRuE\nLineColor=1,2\n"
                "TextColor=257,2,3,4\nFontName=Mincho\nScreenColor=\n"
                "[DotPrinter]\nCourierESCP=12abc\nTextPrint= 7\n[TAVEL]\nDensity=+3\n");
  EXPECT_FALSE(GetEmulateUseDataInput());  // "1" is not TRUE
  EXPECT_TRUE(GetEmulateAutoResolCalc());
  EXPECT_EQ(GetDotPrinterCourierESCP(), -1);  // letters after the digits
  EXPECT_EQ(GetDotPrinterTextPrint(), 7);     // the profile layer trims the value
  EXPECT_EQ(GetTAVELDensity(), 3);
  EXPECT_EQ(GetEmulateScreenColor(), "");  // present and empty: not the default
  uint8_t r = 9, g = 9, b = 9;
  EXPECT_FALSE(GetEmulateLineColor(r, g, b));
  EXPECT_EQ(r, 1);  // assigned before the failing field
  EXPECT_TRUE(GetEmulateTextColor(r, g, b));
  EXPECT_EQ(r, 1);  // low eight bits; the fourth field is not read
  std::string mincho, gothic;
  EXPECT_FALSE(GetEmulateFontName(mincho, gothic));
  EXPECT_EQ(mincho, "Mincho");
  SetEmulateUseDataInput(true);
  SetSearchPathUsed(true);
  EXPECT_EQ(plat::ProfileString(kMainIni, "Emulate", "UseDataInput"), "True");
  EXPECT_EQ(plat::ProfileString(kMainIni, "SearchPath", "Used"), "TRUE");
  EXPECT_EQ(plat::RegGetString(plat::RegRoot::LocalMachine,
                               std::string(kProductKey) + "\\SearchPath", "Used"),
            "TRUE");
  SetEmulateFax("");
  EXPECT_TRUE(plat::ProfileValue(kMainIni, "Emulate", "Fax").has_value());
  // Long values are cut at 2046 bytes, but never through a double-byte character.
  SetEmulateTempDirectory(std::string(3000, 'a'));
  EXPECT_EQ(GetEmulateTempDirectory(), std::string(2046, 'a'));
  SetEmulateTempDirectory(std::string(2045, 'a') + "\x93\xfa" + "bb");
  EXPECT_EQ(GetEmulateTempDirectory(), std::string(2045, 'a'));
}

// The machine's registry copy wins; the user's copy is the registry's alone.
TEST(SettingsStoreTest, SearchPathRegistryFirst) {
  paxtest::TempHome home;
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=TRUE\nPath=/ini/forms\n");
  EXPECT_FALSE(RegValueExists("SearchPath", "Used", RegRoot::kLocalMachine));
  EXPECT_TRUE(GetSearchPathUsed());  // from the ini file
  EXPECT_EQ(GetSearchPathPath(), "/ini/forms");
  EXPECT_EQ(GetUserSearchPath(), "");  // never the ini file's
  // Reads make no registry file; a write leaves the product key under the user too.
  EXPECT_FALSE(std::filesystem::exists(plat::RegistryFile(plat::RegRoot::CurrentUser)));
  EXPECT_FALSE(std::filesystem::exists(plat::RegistryFile(plat::RegRoot::LocalMachine)));
  RegWriteString("SearchPath", "Path", "/machine/forms", RegRoot::kLocalMachine);
  RegWriteString("SearchPath", "Used", "true", RegRoot::kLocalMachine);
  EXPECT_TRUE(plat::RegKeyExists(plat::RegRoot::CurrentUser, kProductKey));
  EXPECT_EQ(GetSearchPathPath(), "/machine/forms");
  EXPECT_TRUE(GetSearchPathUsed());
  RegWriteString("SearchPath", "Used", "Yes", RegRoot::kLocalMachine);
  EXPECT_FALSE(GetSearchPathUsed());
  SetUserSearchPath("/mine");
  EXPECT_EQ(GetUserSearchPath(), "/mine");
  EXPECT_EQ(plat::ProfileString(kMainIni, "SearchPath", "Path"), "/ini/forms");
}

// A value that is there but is not a string fails its reader: the page that asked catches
// it. A missing key or value still gives the default.
TEST(SettingsStoreTest, AValueOfAnotherTypeFailsItsReader) {
  paxtest::TempHome home;
  const std::string key = std::string(kProductKey) + "\\SearchPath";
  ASSERT_TRUE(plat::RegCreateKey(plat::RegRoot::CurrentUser, key));
  ASSERT_TRUE(plat::RegSetDword(plat::RegRoot::CurrentUser, key, "Path", 1));
  EXPECT_THROW(RegReadString("SearchPath", "Path", "dflt", RegRoot::kCurrentUser), RegistryError);
  EXPECT_THROW(GetUserSearchPath(), RegistryError);
  EXPECT_EQ(RegReadString("SearchPath", "Other", "dflt", RegRoot::kCurrentUser), "dflt");
  EXPECT_EQ(RegReadString("Other", "Path", "dflt", RegRoot::kCurrentUser), "dflt");
  EXPECT_EQ(RegReadString("SearchPath", "Path", "dflt", RegRoot::kLocalMachine), "dflt");
  ASSERT_TRUE(plat::RegCreateKey(plat::RegRoot::LocalMachine, key));
  ASSERT_TRUE(plat::RegSetDword(plat::RegRoot::LocalMachine, key, "Used", 1));
  EXPECT_THROW(RegReadBool("SearchPath", "Used", true), RegistryError);
  EXPECT_THROW(GetSearchPathUsed(), RegistryError);
}

TEST(SettingsStoreTest, DiagnosticLogOnlyInDebugMode) {
  paxtest::TempHome home;
  SetProgramPath(home.Path("setuptool"));
  ReadDebugMode();
  WriteLog("not written");
  EXPECT_FALSE(std::filesystem::exists(home.Path("setuptool.Log")));
  home.WriteIni("setuptool.INI", "[Application]\nDebugMode=1\n");
  ReadDebugMode();
  WriteLog("one");
  WriteLog("two");
  EXPECT_EQ(home.ReadFile("setuptool.Log"), "one\r\ntwo\r\n");
  home.WriteIni("setuptool.INI", "[Default]\nSecurePrintPIN=0000\n");
  EXPECT_EQ(GetORVEX8000PSEFPasswd(), "0000");  // the PIN's default is a setting
  SetProgramPath("");
  ReadDebugMode();
}

// A page loads every key and saves what it holds: on a fresh install nothing is written (the
// print API keeps its own defaults: [Debug] Level 7, the dot-printer switches), a value the
// tool cannot read keeps the file's text, and a change is written alone.
TEST(SettingsStoreTest, SaveWritesOnlyWhatTheUserChanged) {
  paxtest::TempHome home;
  home.WriteIni("QZREPORT.INI", "[DotPrinter]\nCourierESCP=12abc\n[Emulate]\nLineColor=1,2\n");
  home.WriteIni("QZRDEFLT.INI", "[DriverNameNT]\nNPDL2=PC-PR2000,PC-PR1000\n");
  std::string before = home.ReadFile("QZREPORT.INI");
  PageEdit edit;
  std::vector<std::string> shown;
  for (const KeyDef& k : KeyTable()) shown.push_back(edit.Load(k));
  std::string drivers = edit.LoadText(kDefaultsIni, "DriverNameNT", "NPDL2");
  for (size_t i = 0; i < KeyTable().size(); ++i) EXPECT_FALSE(edit.Save(KeyTable()[i], shown[i]));
  EXPECT_FALSE(edit.SaveText(kDefaultsIni, "DriverNameNT", "NPDL2", drivers));
  EXPECT_EQ(home.ReadFile("QZREPORT.INI"), before);
  EXPECT_EQ(plat::ProfileString(kDefaultsIni, "DriverNameNT", "NPDL2"), "PC-PR2000,PC-PR1000");

  const KeyDef* level = nullptr;
  for (const KeyDef& k : KeyTable())
    if (std::string(k.section) == "Debug" && std::string(k.key) == "Level") level = &k;
  ASSERT_TRUE(level);
  EXPECT_TRUE(edit.Save(*level, "5"));
  EXPECT_EQ(plat::ProfileString(kMainIni, "Debug", "Level"), "5");
  EXPECT_EQ(plat::ProfileString(kMainIni, "DotPrinter", "CourierESCP"), "12abc");
  EXPECT_FALSE(plat::ProfileValue(kMainIni, "DotPrinter", "TextPrint").has_value());
}

TEST(PrinterListsTest, DefaultsFileLists) {
  paxtest::TempHome home;
  home.WriteIni("QZRDEFLT.INI",
                "[PrinterKind]\n0=NPDL page printer,NPDL2\n1=PDF file,PDF\n3=never read,X\n"
                "[Version32]\n0=libprintapi.so,Qzreport\n1=one field\n"
                "[DriverNameNT]\nNPDL2=PC-PR2000, pc-pr2000 ,PC-PR1000\nDefault=PDF\n");
  StringList kinds;
  ASSERT_TRUE(Get_PrinterKind(kinds));
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[1], (ListEntry{"PDF file", std::string("PDF")}));
  std::string file, key;
  EXPECT_TRUE(GetVersionEntry(0, file, key));
  EXPECT_EQ(file + "|" + key, "libprintapi.so|Qzreport");
  // A line of one field is no entry: an error, not the end of the list.
  EXPECT_THROW(GetVersionEntry(1, file, key), std::runtime_error);
  EXPECT_FALSE(GetVersionEntry(2, file, key));
  StringList drivers;
  GetDriverNames("DriverNameNT", "NPDL2", drivers);
  ASSERT_EQ(drivers.size(), 2u);  // the second spelling of one driver is dropped
  EXPECT_EQ(drivers[0].text, "PC-PR2000");
  EXPECT_EQ(GetDefaultKind("DriverNameNT"), "PDF");
  SetDriverNames("DriverNameNT", "PDF", {{"", {}}, {"A", {}}, {"", {}}, {"B", {}}});
  EXPECT_EQ(plat::ProfileString(kDefaultsIni, "DriverNameNT", "PDF"), "A,,B");
}

}  // namespace

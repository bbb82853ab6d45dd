// The settings window's pages without a display: every page loaded from a folder where every
// key is set and saved unchanged leaves every file byte for byte, and each key's save text
// equals its file text (so no mapping loses a value it can show); the mappings' edge cases as
// a table; the checks before saving; a failing page group; the edition modes; the page tree
// with its [TreeView] lines and drag and drop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "setuptool/page_tree.h"
#include "setuptool/settings_form.h"
#include "setuptool/single_instance.h"
#include "testing/cupsd.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace formtest {

using namespace setuptool;
namespace fs = std::filesystem;

std::string U(const std::string& sjis) { return plat::SjisToUtf8(sjis); }

// Values every page can show: where a key stands for a list item, one of its values.
const std::map<std::string, std::string> kShowable = {
    {"Printer/Output", "Port"}, {"Printer/Port", ""}, {"Printer/Printer", ""},
    {"Printer/Device", "PDF"}, {"Emulate/ScreenColor", "Mono"}, {"Emulate/FontName", "FontA,FontB"},
    {"Emulate/HanFont", "FontC,Bookman Old Style,Letter Gothic,Times New Roman"},
    {"Emulate/MagnifyRatio", "120,130"}, {"Emulate/ScreenMagnify", "Draft"},
    {"Emulate/PrinterPorts", ""}, {"Emulate/Fax", "EasyFax"}, {"Barcode/Angle", "270"},
    {"Barcode/Font", "FontB"}, {"Debug/Debug", "ON"}, {"Debug/Output", "File"},
    {"Debug/Level", "2049"}, {"Stack/Print1", "OFF"}, {"LinkField/Delimiter", "/0D,/8140,/6162"},
    {"DotPrinter/CourierPR201", "3"}, {"KM708/BarTypeC39", "36"}, {"MR4XX/BarTypeC39", "130"},
    {"MR410/BarRatio", "120"}, {"CPN4/PrintMode", "Mono"}, {"PostScript/FontName", "M,G"},
    {"XEROX DP300/Output", "page-collate"}, {"XEROX DP300/FeederUsed", "manual"},
    {"XEROX DP300/OutputBinName", "face-up"}, {"XEROX DP300/JobOffsetUsed", "per-doc-copy"},
    {"XEROX DP300/Plex", "tumble"}, {"XEROX DP300/Side1PrintModeUsed", "side-2-path"},
    {"XEROX DP300/StartSheet", "blank"}, {"XEROX DP300/EndSheet", ""},
    {"LIPS4/OutputBin", "BIN2"}, {"LIPS4/Sort", "ON"}, {"LIPS4/Stapler", "BOTRIGHT"},
    {"LIPS4/DuplexMode", "3"}, {"LBP-1060PS/DuplexMode", "2"}, {"ORVEX8000PS/DuplexMode", "0"},
    {"NISSEI DDP/PaperSize", "B4"}, {"NISSEI DDP/InputTray", "Tray1"},
    {"NISSEI DDP/OutputTray", "UPPERTRAY"}, {"NISSEI DDP/DuplexMode", "Left"},
    {"NISSEI DDP/Staple", "MIDLEFT"}, {"NISSEI DDP/Nup", "4"}, {"Banner/BannerTray", "3"},
    {"Banner/BannerSize", "2"}, {"Banner/BannerOtherTray", "5"}, {"TAVEL/DuplexMode", "1"},
    {"TAVEL/DuplexMargin", "20"}, {"ORVEX8000PS/EFPasswd", "1234"},
};

std::string ShowableText(const KeyDef& k, int n) {
  auto at = kShowable.find(std::string(k.section) + "/" + k.key);
  if (at != kShowable.end()) return at->second;
  switch (k.type) {
    case KeyType::kInteger: return "1";
    case KeyType::kBool: return "True";
    case KeyType::kColor: return std::to_string(n % 256) + ",2,3";
    case KeyType::kPair: return "11,12";
    case KeyType::kFour: return "a,b,c,d";
    case KeyType::kString: return std::to_string(n);
  }
  return "";
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename()] = paxtest::ReadAll(e.path());
  return files;
}

class SettingsFormTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    SetProgramPath(home.Path("setuptool"));
    home.WriteIni("setuptool.INI", "[Application]\nMode=2\n");
    home.WriteIni("QZRDEFLT.INI",
                  plat::Utf8ToSjis("[PrinterKind]\n0=RPDL,RPDL2\n1=PDF出力,PDF\n2=FAX,FAX\n"
                                   "[DriverNameNT]\nDefault=PDF\nPDF=drvA,gone\nRPDL2=drvB\n"));
  }
  // A form loaded the way the window does it, without the print API.
  std::unique_ptr<SettingsForm> Open(PageTree& tree, std::vector<std::string>* messages = nullptr) {
    auto f = std::make_unique<SettingsForm>();
    f->set_screen_fonts([] { return std::vector<std::string>{"FontA", "FontB", "FontC"}; });
    f->ReadApplicationSettings();
    f->LoadAll(api, tree, [messages](const std::string& m) {
      if (messages) messages->push_back(U(m));
    });
    return f;
  }
  QzrComp api;  // never loaded: every call answers -32
};

TEST_F(SettingsFormTest, EveryKeySetSurvivesALoadAndASaveByteForByte) {
  std::string ini;
  int n = 0;
  std::string section;
  for (const KeyDef& k : KeyTable()) {
    if (section != k.section) ini += std::string("[") + k.section + "]\n";
    section = k.section;
    ini += std::string(k.key) + "=" + plat::Utf8ToSjis(ShowableText(k, n++)) + "\n";
  }
  ini += "[Kankyo]\nDispPreviewBtn=True\n[SearchPath]\nUsed=TRUE\nPath=/a;/b\n";
  home.WriteIni("QZREPORT.INI", ini);
  GetUserSearchPath();  // an earlier run made the product key, as reading it does
  auto before = Snapshot(home.dir());

  PageTree tree = PageTree::BuiltIn();
  std::vector<std::string> messages;
  auto form = Open(tree, &messages);
  EXPECT_TRUE(messages.empty()) << messages.front();
  for (int p = 0; p < kPageCount; ++p) EXPECT_EQ(form->page(p).mark, 0) << p;
  // Each key's save text is what the file holds: no page drops or alters a value it shows.
  std::map<std::string, std::string> texts = form->SaveTexts();
  for (const KeyDef& k : KeyTable()) {
    std::string id = std::string(kMainIni) + "|" + k.section + "|" + k.key;
    ASSERT_TRUE(texts.count(id)) << "no page saves " << id;
    EXPECT_EQ(texts[id], *ReadKeyText(k)) << id;
  }
  form->SaveAll();
  auto saved = Snapshot(home.dir());
  for (const auto& [name, bytes] : saved) EXPECT_EQ(bytes, before[name]) << name;
  EXPECT_EQ(saved.size(), before.size());

  // One change writes that key alone.
  form->SetIndex("TavelDPIRadio", 1);
  form->SaveAll();
  auto after = Snapshot(home.dir());
  EXPECT_NE(after["QZREPORT.INI"], before["QZREPORT.INI"]);
  EXPECT_EQ(ReadString(kMainIni, "TAVEL", "Density", ""), "0");
  WriteString(kMainIni, "TAVEL", "Density", "1");
  EXPECT_EQ(Snapshot(home.dir()), before);
}

// What a page shows from a stored value, as the text its save gives.
TEST_F(SettingsFormTest, MappingEdges) {
  struct Case {
    const char* name;
    const char* ini;  // QZREPORT.INI
    std::vector<std::pair<const char*, const char*>> saved;  // section/key -> save text
  };
  const Case cases[] = {
      {"lower-case word falls back", "[Emulate]\nScreenColor=mono\n[Debug]\nOutput=window\n",
       {{"Emulate|ScreenColor", "Color"}}},
      {"level bits", "[Debug]\nLevel=2049\n", {{"Debug|Level", "2049"}}},
      {"banner size none and other tray out of list", "[Banner]\nBannerOtherTray=8\n",
       {{"Banner|BannerSize", "-2"}, {"Banner|BannerOtherTray", "-1"}}},
      {"KM708 absent", "", {{"KM708|PrintSpeed", "0"}, {"KM708|CheckBarLength", "0"}}},
      {"PR201 courier 1 is the compatible mode", "[DotPrinter]\nCourierPR201=1\n",
       {{"DotPrinter|CourierPR201", "-1"}}},
      {"fax on NT", "[Emulate]\nFax=Microsoft Fax\n", {{"Emulate|Fax", "WinFax Pro 3.0"}}},
      {"RPDL margin is 0 unless duplex", "[TAVEL]\nDuplexMode=0\nDuplexMargin=30\n",
       {{"TAVEL|DuplexMode", "0"}, {"TAVEL|DuplexMargin", "0"}}},
      {"LIPS IV margin whatever the choice", "[LIPS4]\nDuplexMode=-1\nDuplexMargin=7\n",
       {{"LIPS4|DuplexMode", "-1"}, {"LIPS4|DuplexMargin", "7"}}},
      {"XEROX plex case counts", "[XEROX DP300]\nPlex=Duplex\n", {{"XEROX DP300|Plex", "simplex"}}},
      {"XEROX absent sheets", "", {{"XEROX DP300|FeederUsed", ""}, {"XEROX DP300|StartSheet", ""}}},
      {"NISSEI USER size", "[NISSEI DDP]\nPaperSize=USER\n",
       {{"NISSEI DDP|PaperSize", "SQZの設定に従う"}}},
      {"link tokens", "[LinkField]\nDelimiter=0D,/2C\n", {{"LinkField|Delimiter", "/0D,/2C"}}},
      {"link lower-case token", "[LinkField]\nDelimiter=0d\n", {{"LinkField|Delimiter", "0D"}}},
      {"MR410 absent", "", {{"MR410|BarRatio", "125"}, {"MR410|Cutter", "0"}, {"MR410|PrintRatio", "3"}}},
      {"RPDL duplex out of the table keeps the design choice", "[TAVEL]\nDensity=1\nDuplexMode=7\n", {{"TAVEL|Density", "1"}, {"TAVEL|DuplexMode", "-1"}}},
      {"banner size no number is -1", "[Banner]\nBannerSize=x\nBannerOtherTray=-1\n", {{"Banner|BannerSize", "-1"}, {"Banner|BannerOtherTray", "-1"}}},
      {"banner size out of the list is none", "[Banner]\nBannerSize=9\nBannerOtherTray=x\n", {{"Banner|BannerSize", "-2"}, {"Banner|BannerOtherTray", "-1"}}},
      {"NISSEI values out of the tables", "[NISSEI DDP]\nNup=3\nOutputTray=x\nStaple=x\nDuplexMode=x\n", {{"NISSEI DDP|Nup", "1"}, {"NISSEI DDP|OutputTray", "AUTO"}, {"NISSEI DDP|Staple", "OFF"}}},
      {"ORVEX input slot -1", "[ORVEX8000PS]\nInputSlot=-1\n", {{"ORVEX8000PS|InputSlot", "-1"}}},
      {"XEROX values out of the tables", "[XEROX DP300]\nOutputBinName=x\nSide1PrintModeUsed=x\nJobOffsetUsed=x\nStartSheet=x\nFeederUsed=x\nOutput=x\n",
       {{"XEROX DP300|OutputBinName", "top"}, {"XEROX DP300|Side1PrintModeUsed", "none"}, {"XEROX DP300|JobOffsetUsed", "per-doc"}, {"XEROX DP300|StartSheet", "none"}, {"XEROX DP300|FeederUsed", "tray1"}, {"XEROX DP300|Output", "no-page-collate"}}},
      {"label printers: values of the fixed lists", "[KM708]\nPrintSpeed=1\nBarTypeC39=37\nCheckBarLength=5\n[MR4XX]\nCutter=1\nBarTypeC39=125\nCheckBarLength=0\n", {{"KM708|PrintSpeed", "1"}, {"KM708|BarTypeC39", "37"}, {"KM708|CheckBarLength", "1"}, {"MR4XX|Cutter", "1"}, {"MR4XX|BarTypeC39", "125"}, {"MR4XX|CheckBarLength", "0"}}},
      {"MR410 density and cutter", "[MR410]\nPrintRatio=5\nCutter=2\nBarRatio=130\n[MR4XX]\nCutter=0\n", {{"MR410|PrintRatio", "5"}, {"MR410|Cutter", "2"}, {"MR410|BarRatio", "130"}, {"MR4XX|Cutter", "0"}}},
      {"dot page couriers and switches", "[DotPrinter]\nCourierPR201=3\nCourierESCP=0\nFontOption=0\nPrintDir=1\nPR201 New=0\nCutSheetFeeder=1\nTextPrint=3\n", {{"DotPrinter|CourierPR201", "3"}, {"DotPrinter|CourierESCP", "0"}, {"DotPrinter|FontOption", "0"}, {"DotPrinter|PrintDir", "1"}, {"DotPrinter|PR201 New", "0"}, {"DotPrinter|CutSheetFeeder", "1"}, {"DotPrinter|TextPrint", "1"}}},
      {"CASIO pattern and exact words", "[CPN4]\nDizzaPattern=3\nPrintMode=auto\nBitmapColorPrint=false\nColorMatching=3\n", {{"CPN4|DizzaPattern", "3"}, {"CPN4|PrintMode", "Mono"}, {"CPN4|BitmapColorPrint", "False"}, {"CPN4|ColorMatching", "3"}}},
      {"fax and image printer fallbacks", "[Emulate]\nFax=easyfax\nPrinterPorts=gone\nUseAbortDoc=false\n", {{"Emulate|Fax", "WinFax Pro 3.0"}, {"Emulate|PrinterPorts", ""}, {"Emulate|UseAbortDoc", "False"}}},
      {"LIPS IV values are matched with case", "[LIPS4]\nStapler=topleft\nSort=ON\nOutputBin=x\n", {{"LIPS4|Stapler", "OFF"}, {"LIPS4|Sort", "ON"}, {"LIPS4|OutputBin", "AUTO"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("QZREPORT.INI", c.ini);
    PageTree tree = PageTree::BuiltIn();
    auto form = Open(tree);
    std::map<std::string, std::string> texts = form->SaveTexts();
    for (const auto& [key, text] : c.saved)
      EXPECT_EQ(U(texts[std::string(kMainIni) + "|" + key]), text) << key;
  }
}

TEST_F(SettingsFormTest, LinkFieldDelimitersAndPagesEnabling) {
  PageTree tree = PageTree::BuiltIn();
  home.WriteIni("QZREPORT.INI", "[LinkField]\nDelimiter=0d\n[Debug]\nDebug=ON\nOutput=MsgBox\n");
  auto f = Open(tree);
  EXPECT_TRUE(f->At("Char9").checked);
  EXPECT_EQ(f->At("DelimiterEdit").text, "\r");
  f->SetChecked("Char9", false);
  f->SetText("DelimiterEdit", "");
  f->SetChecked("Char1", true);
  f->SetChecked("Char5", true);
  f->SetChecked("DelimiterMode2", true);
  EXPECT_EQ(f->LinkDelimiterValue(), "0D/,8140/");
  f->SetChecked("DelimiterMode3", true);
  f->SetText("DelimiterEdit", "ab");
  EXPECT_EQ(f->LinkDelimiterValue(), "/0D,/8140,/6162");
  f->SetChecked("Char1", false);
  f->SetChecked("Char5", false);
  f->SetChecked("DelimiterMode1", true);
  f->SetText("DelimiterEdit", plat::Utf8ToSjis("＃"));
  EXPECT_EQ(f->LinkDelimiterValue(), "8194");

  // Debug OFF disables the whole group; ON re-applies the output choice.
  EXPECT_TRUE(f->Enabled("DebugLevel1"));
  EXPECT_FALSE(f->Enabled("DebugFileNameEdit"));
  f->SetChecked("DebugOFFRadio", true);
  EXPECT_FALSE(f->Enabled("DebugLevel1"));
  f->SetChecked("DebugFileRadio", true);
  f->SetChecked("DebugONRadio", true);
  EXPECT_TRUE(f->Enabled("DebugFileNameEdit"));
  // Output to a printer forces the spool method.
  f->SetChecked("PrinterRadio", true);
  EXPECT_TRUE(f->At("SpoolDirectRadio").checked);
  EXPECT_FALSE(f->Enabled("DriverRadio"));
  f->SetChecked("PortRadio", true);
  f->SetChecked("DriverRadio", true);
  EXPECT_FALSE(f->Enabled("PrinterRadio"));
  f->Click("ColorInitBtn");
  EXPECT_EQ(f->At("BitmapColorBtn").color.r, 255);
  EXPECT_EQ(f->At("ActiveColorBtn").color.g, 0);
}

// The enabling rules of the page controls: after each act (a radio button or check box
// checked, a radio group's item, or a list item chosen by the user), what accepts input.
TEST_F(SettingsFormTest, EnablingRulesOfThePageControls) {
  PageTree tree = PageTree::BuiltIn();
  auto f = Open(tree);  // edition mode 2: every page
  enum Act { kCheck, kItem, kChoose };
  struct Step {
    Act act;
    const char* control;
    int value;
    std::vector<std::pair<const char*, bool>> want;
  } const steps[] = {
      {kItem, "PreviewColorRadio", 1, {{"LineColorBtn", false}}},
      {kItem, "PreviewColorRadio", 0, {{"LineColorBtn", true}}},
      {kItem, "ResolCalcRadio", 1, {{"ResolGroup", false}}},
      {kItem, "ResolCalcRadio", 0, {{"ResolGroup", true}}},
      {kCheck, "NoUsePathRadio", 1, {{"PathEdit", false}}},
      {kCheck, "UsePathRadio", 1, {{"PathEdit", true}}},
      {kCheck, "NoUseDelimiterRadio", 1, {{"DelimiterGroup", false}}},
      {kCheck, "UseDelimiterRadio", 1, {{"DelimiterGroup", true}}},
      {kCheck, "UsePrinterFontRadio", 1, {{"ImageFontGroup", true}}},
      {kCheck, "NoUsePrinterFontRadio", 1, {{"ImageFontGroup", false}}},
      {kChoose, "FaxNameCombo", 0, {{"FaxValidGroup", false}}},
      {kCheck, "NoUsePPDRadio", 1, {{"PPDGroup", false}}},
      {kCheck, "UsePPDRadio", 1, {{"PPDGroup", true}}},
      {kCheck, "NoUseJobRadio", 1, {{"JobDetailGroup", false}}},
      {kCheck, "UseJobRadio", 1, {{"JobDetailGroup", true}}},
      {kChoose, "OutputBinCombo", 1, {{"OffsetGroup", true}}},
      {kChoose, "OutputBinCombo", 2, {{"OffsetGroup", false}}},
      {kCheck, "Plex1Radio", 1, {{"SimplexGroup", true}, {"DuplexGroup", false}}},
      {kCheck, "Plex2Radio", 1, {{"SimplexGroup", false}, {"DuplexGroup", true}}},
      {kCheck, "Plex4Radio", 1, {{"SimplexGroup", false}, {"DuplexGroup", false}}},
      {kCheck, "NoUsePasswordRadio", 1, {{"PasswordGroup", false}}},
      {kCheck, "UsePasswordRadio", 1, {{"PasswordGroup", true}}},
      // The HDD page: the printer group for "する"; the printer kind with the form kept and
      // the HDD not used.
      {kItem, "UseHDD", 0, {{"PrinterGroup", true}, {"PrinterKind", false}}},
      {kItem, "PreLoadFlg", 0, {{"PrinterKind", false}}},
      {kItem, "UseHDD", 1, {{"PrinterGroup", false}, {"PrinterKind", true}}},
      {kItem, "PreLoadFlg", 1, {{"PrinterKind", false}}},
      {kItem, "UseHDD", 1, {{"PrinterKind", false}}},  // left as it was
      {kItem, "BannerPage", 1, {{"BannerTiming", false}, {"BannerOtherTray", false}}},
      {kItem, "BannerPage", 0, {{"BannerTray", true}, {"BannerSize", true}}},
      {kCheck, "TavelDuplex3", 1, {{"TAVELDuplexMarginGroup", true}}},
      {kCheck, "TavelDuplex1", 1, {{"TAVELDuplexMarginGroup", false}}},
      {kCheck, "LBP1060EFDestination1", 1, {{"LBP1060MailBoxPanel", true}}},
      {kCheck, "LBP1060EFDestination0", 1, {{"LBP1060MailBoxPanel", false}}},
      {kCheck, "LBP1060Duplex3", 1, {{"LBP1060DuplexPanel", true}}},
      {kCheck, "LBP1060Duplex2", 1, {{"LBP1060DuplexPanel", false}}},
      {kCheck, "LIPS4NotUseJL", 1, {{"LIPS4Finish", false}}},
      {kCheck, "LIPS4UseJL", 1, {{"LIPS4Finish", true}}},
      {kCheck, "LIPS4Duplex3", 1, {{"LIPS4DuplexMarginPanel", true}}},
      {kCheck, "LIPS4Duplex1", 1, {{"LIPS4DuplexMarginPanel", false}}},
      // The banner group, disabled by the load, is left as it is.
      {kCheck, "NSUseDefaultChBox", 1,
       {{"NSInputtrayGrp", false}, {"NSOutputBinGrp", false}, {"NSDuplexGrp", false},
        {"NSBannerGrp", false}}},
      {kCheck, "NSUseDefaultChBox", 0,
       {{"NSInputtrayGrp", true}, {"NSDuplexGrp", true}, {"NSBannerGrp", false}}},
      {kChoose, "Cmb_NSNup", 2, {{"Chk_Border", true}}},
      {kChoose, "Cmb_NSNup", 0, {{"Chk_Border", false}}},
      {kCheck, "ORVEX8000Duplex3", 1, {{"ORVEX8000DuplexPanel", true}}},
      {kCheck, "ORVEX8000Duplex2", 1, {{"ORVEX8000DuplexPanel", false}}},
      {kCheck, "ORVEX8000SecureOn", 1, {{"ORVEX8000SecurePanel", true}}},
      {kCheck, "ORVEX8000SecureOff", 1, {{"ORVEX8000SecurePanel", false}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.control) + " " + std::to_string(s.value));
    ASSERT_NE(f->Find(s.control), nullptr);
    if (s.act == kCheck) f->SetChecked(s.control, s.value != 0);
    if (s.act == kItem) f->SetIndex(s.control, s.value);
    if (s.act == kChoose) f->Choose(s.control, s.value);
    for (const auto& [name, on] : s.want) {
      ASSERT_NE(f->Find(name), nullptr) << name;
      EXPECT_EQ(f->Enabled(name), on) << name;
    }
  }
  // A PPD file gives the printer's name and the font lists' items, which keep their texts;
  // a file that is not there empties the items and keeps the texts again.
  home.WriteFile("OFFICE.PPD",
                 "*PPD-Adobe: \"4.3\"\n*NickName: \"Office PS\"\n"
                 "*Font Ryumin-Light: Standard \"(001.000)\" Standard ROM\n"
                 "*Font Courier: Standard \"(002.004)\" Standard ROM\n");
  api.Load("printapi.DLL");
  ASSERT_TRUE(api.loaded());
  auto ps = Open(tree);
  ps->At("PSMincyoCombo").text = "Mine";
  ps->SetText("PPDFileNameEdit", home.Path("OFFICE.PPD"));
  EXPECT_EQ(ps->At("PPDPrinterNameLabel").caption, "Office PS");
  for (const char* list : {"PSMincyoCombo", "PSGothicCombo", "PSCourieCombo"})
    EXPECT_EQ(ps->At(list).items, (std::vector<std::string>{"Ryumin-Light", "Courier"})) << list;
  EXPECT_EQ(ps->At("PSMincyoCombo").text, "Mine");
  ps->SetText("PPDFileNameEdit", home.Path("NONE.PPD"));
  EXPECT_EQ(ps->At("PPDPrinterNameLabel").caption, "");
  EXPECT_TRUE(ps->At("PSGothicCombo").items.empty());
  EXPECT_EQ(ps->At("PSMincyoCombo").text, "Mine");

  // A stapler or punch choice takes the second finisher tray, and keeps it there.
  f->Choose("ORVEX8000EFOutputBin", 1);
  f->Choose("ORVEX8000EFStapler", 1);
  EXPECT_EQ(f->At("ORVEX8000EFOutputBin").index, 4);
  f->Choose("ORVEX8000EFOutputBin", 2);
  EXPECT_EQ(f->At("ORVEX8000EFOutputBin").index, 4);
  f->Choose("ORVEX8000EFStapler", 0);
  f->Choose("ORVEX8000EFPunch", 2);
  EXPECT_EQ(f->At("ORVEX8000EFOutputBin").index, 4);
  f->Choose("ORVEX8000EFPunch", 0);
  f->Choose("ORVEX8000EFOutputBin", 2);
  EXPECT_EQ(f->At("ORVEX8000EFOutputBin").index, 2);
}

TEST_F(SettingsFormTest, CheckInputStopsAtTheFirstBadValue) {
  home.WriteIni("QZREPORT.INI", "[MR4XX]\nBarBairitsu=0\n[Memory]\nMaxFieldLen=1000\n");
  PageTree tree = PageTree::BuiltIn();
  auto f = Open(tree);
  auto fail = f->CheckInput();
  ASSERT_TRUE(fail);
  EXPECT_EQ(fail->page, 10);
  EXPECT_EQ(fail->control, "MR400BarRatioEdit");
  EXPECT_EQ(U(fail->message), "入力に誤りがあります。\n\r1～9の間の値でなければなりません。");
  f->SetText("MR400BarRatioEdit", "9");
  EXPECT_FALSE(f->CheckInput()) << "FieldMax 32767 bounds the field buffer, not 256";
  std::string paths(64, ';');
  f->SetText("PathEdit", paths);
  EXPECT_FALSE(f->CheckInput());
  f->SetText("PathEdit", paths + ",");
  ASSERT_TRUE(f->CheckInput());
  EXPECT_EQ(f->CheckInput()->page, 18);
}

TEST_F(SettingsFormTest, AFailingGroupIsLockedAndEditionModesRemovePages) {
  home.WriteIni("QZREPORT.INI", "[Emulate]\nLineColor=1,2\n");
  PageTree tree = PageTree::BuiltIn();
  std::vector<std::string> messages;
  auto f = Open(tree, &messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "「ﾌﾟﾚﾋﾞｭｰ」ﾃﾞｰﾀの読込に失敗しました為、「ﾌﾟﾚﾋﾞｭｰ」のﾃﾞｰﾀの変更はできません。");
  EXPECT_TRUE(tree.FindPageNode(12)->locked);
  EXPECT_TRUE(tree.FindPageNode(13)->locked);
  EXPECT_EQ(f->page(13).mark, 1);
  f->SaveAll();  // the failed page keeps the file's value
  EXPECT_EQ(ReadString(kMainIni, "Emulate", "LineColor", ""), "1,2");

  struct Mode {
    int mode;
    std::vector<int> gone, kept;
  };
  for (const Mode& m : {Mode{0, {23, 24}, {3, 17, 21}}, Mode{1, {3, 11, 17, 25, 30, 21}, {2, 23, 24}},
                        Mode{2, {}, {3, 21, 23, 24}}, Mode{3, {3, 17, 23, 24}, {2, 21}}}) {
    SCOPED_TRACE(m.mode);
    home.WriteIni("setuptool.INI", "[Application]\nMode=" + std::to_string(m.mode) + "\n");
    PageTree t = PageTree::BuiltIn();
    auto g = Open(t);
    for (int p : m.gone) EXPECT_EQ(t.FindPageNode(p), nullptr) << p;
    for (int p : m.kept) EXPECT_NE(t.FindPageNode(p), nullptr) << p;
    EXPECT_EQ(g->tray_items.size(), m.mode == 1 || m.mode == 2 ? 8u : 5u);
  }
}

// A kind line of one field fails the kind list: the log names the routine, the output page's
// own section is still read (its progress lines follow), and the pages that list kinds are
// locked.
TEST_F(SettingsFormTest, AFailingKindListIsLoggedAndThePrinterSectionStillLoads) {
  home.WriteIni("setuptool.INI", "[Application]\nMode=2\nDebugMode=1\n");
  home.WriteIni("QZRDEFLT.INI", "[PrinterKind]\n0=RPDL,RPDL2\n1=Broken\n");
  home.WriteIni("QZREPORT.INI", "[Printer]\nOutput=Port\nDevice=RPDL2\n");
  ReadDebugMode();  // read once at the start, as the program does
  PageTree tree = PageTree::BuiltIn();
  std::vector<std::string> messages;
  auto f = Open(tree, &messages);
  home.WriteIni("setuptool.INI", "[Application]\nMode=2\n");
  ReadDebugMode();
  // The default-printer page reads the same kinds: it fails as well, after the output page.
  EXPECT_TRUE(tree.FindPageNode(1)->locked);
  EXPECT_TRUE(tree.FindPageNode(17)->locked);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "「ﾃﾞﾌｫﾙﾄﾌﾟﾘﾝﾀ」ﾃﾞｰﾀの読込に失敗しました為、「ﾃﾞﾌｫﾙﾄﾌﾟﾘﾝﾀ」のﾃﾞｰﾀの変更はできません。");
  std::string log = U(paxtest::ReadAll(home.Path("setuptool.Log")));
  size_t failed = log.find("SetupPrinterKindComboで例外発生\r\n");
  ASSERT_NE(failed, std::string::npos) << log;
  size_t section = log.find("  PortRadio\r\n", failed);
  ASSERT_NE(section, std::string::npos) << log;
  EXPECT_NE(log.find("  PrinterKindCombo\r\n  PreviewRadio\r\n", section), std::string::npos);
  EXPECT_EQ(log.find("で例外発生", section), std::string::npos) << log;
  // The kind read before the broken line is there and selected.
  EXPECT_EQ(f->At("PrinterKindCombo").items.size(), 1u);
  EXPECT_EQ(f->At("PrinterKindCombo").index, 0);
}

// A registry value of another type fails the search-path page's load: the page is locked
// and never saved, so the value stays as it is, and the other pages load.
TEST_F(SettingsFormTest, ARegistryValueOfAnotherTypeFailsItsPage) {
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=TRUE\nPath=/ini\n");
  const std::string key = std::string(kProductKey) + "\\SearchPath";
  ASSERT_TRUE(plat::RegCreateKey(plat::RegRoot::LocalMachine, key));
  ASSERT_TRUE(plat::RegSetDword(plat::RegRoot::LocalMachine, key, "Path", 1));
  PageTree tree = PageTree::BuiltIn();
  std::vector<std::string> messages;
  auto f = Open(tree, &messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "「環境変数」ﾃﾞｰﾀの読込に失敗しました為、「環境変数」のﾃﾞｰﾀの変更はできません。");
  EXPECT_EQ(f->page(18).mark, 1);
  EXPECT_TRUE(tree.FindPageNode(18)->locked);
  f->SaveAll();
  EXPECT_EQ(plat::RegGetDword(plat::RegRoot::LocalMachine, key, "Path"), 1u);
  EXPECT_EQ(ReadString(kMainIni, "SearchPath", "Path", ""), "/ini");
}

TEST_F(SettingsFormTest, DefaultPrinterDriverLists) {
  home.WriteIni("QZREPORT.INI", "");
  PageTree tree = PageTree::BuiltIn();
  auto f = Open(tree);
  // FAX never appears; without the print API no driver is installed, so stored names go.
  ASSERT_EQ(f->def_kinds().size(), 2u);
  EXPECT_TRUE(f->def_kinds()[1].drivers.empty());
  f->Choose("DefPrinterCombo", 1);
  EXPECT_TRUE(f->At("DefCheckBox").checked);
  EXPECT_FALSE(f->At("DefCheckBox").enabled);
  f->Choose("DefPrinterCombo", 0);
  EXPECT_FALSE(f->At("DefCheckBox").checked);
  f->SetChecked("DefCheckBox", true);
  EXPECT_EQ(f->default_kind(), "RPDL2");
  f->def_row = 1;
  f->DeleteDriverRow();  // the empty last row: nothing
  f->SaveAll();
  EXPECT_EQ(ReadString(kDefaultsIni, "DriverNameNT", "Default", ""), "RPDL2");
  // The list the page showed was not changed, so the stored names stay (the print API may
  // only be missing in this run).
  EXPECT_EQ(ReadString(kDefaultsIni, "DriverNameNT", "PDF", ""), "drvA,gone");
}

// What a page cannot show survives an edit of what it can: the debug levels above its twelve
// boxes, and the stored drivers of a kind that are not installed here (the lists are shared
// between machines). The installed driver comes from a private spooler's queue.
TEST_F(SettingsFormTest, AnEditKeepsLevelsAndDriversThePageDoesNotShow) {
  home.WriteIni("QZREPORT.INI", "[Debug]\nLevel=32767\n");
  {
    PageTree tree = PageTree::BuiltIn();
    auto f = Open(tree);
    f->SetChecked("DebugLevel1", false);
    f->SaveAll();
    EXPECT_EQ(ReadString(kMainIni, "Debug", "Level", ""), "32766");
  }

  PAXTEST_REQUIRE_TOOL("cupsd");
  if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::PrivateCupsd cups(home);
  ASSERT_TRUE(cups.running());
  std::string err;
  ASSERT_TRUE(cups.AddQueue("paxkeep", "socket://127.0.0.1:9", &err)) << err;
  api.Load("printapi.DLL");
  ASSERT_TRUE(api.loaded());
  StringList drivers;
  Get_PrinterDriver(api, kPortBuffer, drivers);
  std::string here;
  for (const ListEntry& e : drivers)
    if (e.text == "paxkeep") here = e.attached.value_or("");
  ASSERT_FALSE(here.empty());
  home.WriteIni("QZRDEFLT.INI", plat::Utf8ToSjis("[PrinterKind]\n0=RPDL,RPDL2\n1=PDF出力,PDF\n"
                                                 "[DriverNameNT]\nDefault=PDF\nPDF=drvA," + here +
                                                 ",drvB\nRPDL2=drvC\n"));
  PageTree tree = PageTree::BuiltIn();
  auto f = Open(tree);
  ASSERT_EQ(f->def_kinds().size(), 2u);
  EXPECT_EQ(f->def_kinds()[1].drivers, std::vector<std::string>{here});  // what the grid shows
  f->Choose("DefPrinterCombo", 1);
  // The driver list opens on the row's driver, and on no entry below the last driver.
  int listed = -1;
  for (size_t i = 0; i < drivers.size(); ++i)
    if (drivers[i].text == "paxkeep") listed = static_cast<int>(i);
  f->def_row = 1;
  EXPECT_EQ(f->DriverListSelection(), listed);
  f->def_row = 2;
  EXPECT_EQ(f->DriverListSelection(), -1);
  f->def_row = 1;
  f->DeleteDriverRow();  // the user removes the one installed driver
  f->SaveAll();
  EXPECT_EQ(ReadString(kDefaultsIni, "DriverNameNT", "PDF", ""), "drvA,drvB");
  EXPECT_EQ(ReadString(kDefaultsIni, "DriverNameNT", "RPDL2", ""), "drvC");
}

// A settings folder without QZRDEFLT.INI gets the installed one: the kind list offers PDF,
// and a folder that has its own file keeps it.
TEST_F(SettingsFormTest, AFreshInstallOffersTheSystemsKinds) {
  fs::remove(home.Path("QZRDEFLT.INI"));
  home.WriteIni("QZREPORT.INI", "");
  PageTree tree = PageTree::BuiltIn();
  auto f = Open(tree);
  bool pdf = false;
  for (const ListEntry& e : f->kinds()) pdf = pdf || e.attached.value_or("") == "PDF";
  EXPECT_TRUE(pdf) << "no PDF kind on a fresh install";
  EXPECT_TRUE(fs::exists(home.Path("QZRDEFLT.INI")));
  home.WriteIni("QZRDEFLT.INI", "[PrinterKind]\n0=Mine,RPDL2\n");
  auto g = Open(tree);
  ASSERT_EQ(g->kinds().size(), 1u);
  EXPECT_EQ(g->kinds()[0].text, "Mine");
}

// The adjustment page offers the form, its names and tray, the shifts and the test print: the
// test print goes to the output page's choice (PDF files here) and leaves the form and its
// adjustment file byte for byte. The lump page does the same for a list of forms.
TEST_F(SettingsFormTest, TheAdjustmentPageTestPrintsAndKeepsTheForm) {
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  std::string form = home.Path("SLIP.FRM");
  fs::copy_file(paxtest::SourcePath("samples/forms/delivery_slip.frm"), form);
  home.WriteIni("SLIP.ADJ", "[PrintAdjust]\nX=8\nY=0\n");
  const std::string form_before = home.ReadFile("SLIP.FRM"), adj_before = home.ReadFile("SLIP.ADJ");
  fs::create_directories(home.Path("pdf"));
  home.WriteIni("QZREPORT.INI", "[Printer]\nOutput=Port\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") + "\n");
  api.Load("printapi.DLL");
  ASSERT_TRUE(api.loaded());
  PageTree tree = PageTree::BuiltIn();
  std::vector<std::string> messages;
  auto f = Open(tree, &messages);
  EXPECT_FALSE(f->Enabled("AdjstTestBtn"));
  f->SetText("AdjustFrmEdit", form);
  EXPECT_TRUE(f->Enabled("AdjstTestBtn"));
  EXPECT_TRUE(f->Enabled("AdjustHEdit"));
  EXPECT_NE(f->At("FrmNameLabel").caption, Sjis("様式名："));  // the form's name follows
  EXPECT_EQ(f->OutputDestination().kind, "PDF");
  f->SetText("AdjustHEdit", "5.0");
  f->Click("AdjstTestBtn");
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
  int pdfs = 0;
  for (const auto& e : fs::directory_iterator(home.Path("pdf")))
    pdfs += paxtest::RunTool({"pdfinfo", e.path().string()}).exit_code == 0;
  EXPECT_EQ(pdfs, 1);
  EXPECT_EQ(home.ReadFile("SLIP.FRM"), form_before);
  EXPECT_EQ(home.ReadFile("SLIP.ADJ"), adj_before);
  f->SetText("AdjustFrmEdit", home.Path("NONE.FRM"));
  EXPECT_FALSE(f->Enabled("AdjstTestBtn"));

  // The lump page: its group opens with the first form, a form added twice is listed once,
  // the test print prints every listed form in one job and leaves them, Clear empties the list.
  fs::remove_all(home.Path("pdf"));
  fs::create_directories(home.Path("pdf"));
  EXPECT_FALSE(f->Enabled("AllTestBtn"));
  std::string form2 = home.Path("SLIP2.FRM");
  fs::copy_file(form, form2);
  f->AddLumpForms({form, form, form2});
  EXPECT_EQ(f->form_list().FileCount(), 2u);
  EXPECT_TRUE(f->Enabled("AllTestBtn"));
  f->Choose("AllTrayCombo", 1);
  f->Click("AllTestBtn");
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
  pdfs = 0;
  std::string pages;
  for (const auto& e : fs::directory_iterator(home.Path("pdf"))) {
    paxtest::ToolResult info = paxtest::RunTool({"pdfinfo", e.path().string()});
    pdfs += info.exit_code == 0;
    if (size_t at = info.out.find("Pages:"); at != std::string::npos)
      pages = std::to_string(std::atoi(info.out.c_str() + at + 6));
  }
  EXPECT_EQ(pdfs, 1);  // the two test pages are one job
  EXPECT_EQ(pages, "2");
  EXPECT_EQ(home.ReadFile("SLIP.FRM"), form_before);
  EXPECT_EQ(home.ReadFile("SLIP.ADJ"), adj_before);
  f->Click("SelClearBtn");
  EXPECT_EQ(f->form_list().FileCount(), 0u);
  EXPECT_FALSE(f->Enabled("AllTestBtn"));
  EXPECT_EQ(f->At("AllTrayCombo").index, 5);

  // A lump write: "no change" keeps each form's own tray, a tray entry sets it in every form,
  // the shift edits go back to 0.0 and the rows show the new trays. Without the print API no
  // form changes, yet the edits are reset all the same.
  auto trays = [&] {
    return std::to_string(ReadFormPageInfo(form)->tray) + " " +
           std::to_string(ReadFormPageInfo(form2)->tray);
  };
  const std::string tray_before = trays();
  f->AddLumpForms({form, form2});
  f->Choose("AllTrayCombo", 5);
  f->Click("AllWriteBtn");
  EXPECT_EQ(trays(), tray_before);
  f->Choose("AllTrayCombo", 2);
  f->SetText("AllAdjstHEdit", "1.0");
  f->Click("AllWriteBtn");
  EXPECT_EQ(trays(), "2 2");
  EXPECT_EQ(f->At("AllAdjstHEdit").text, "0.0");
  EXPECT_EQ(plat::SjisToUtf8(f->form_list().rows()[1].tray), "ﾄﾚｲ2");
  api.Load("nosuchlibrary.DLL");
  f->Choose("AllTrayCombo", 3);
  f->SetText("AllAdjstVEdit", "2.0");
  f->Click("AllWriteBtn");
  EXPECT_EQ(trays(), "2 2");
  EXPECT_EQ(f->At("AllAdjstVEdit").text, "0.0");
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
}

// A form file that is there but whose Page line cannot be read (its tray is no number) is
// reported; the group opens and the names, shifts and tray shown stay as they were.
TEST_F(SettingsFormTest, AnUnreadableFormIsReportedAndTheShownValuesStay) {
  home.WriteFile("GOOD.FRM", " Page 2 0 0 3 0 0 1 1 \"Good\" \"kana\"\r\n");
  home.WriteFile("BAD.FRM", " Page 2 0 0 X 0 0 1 1 \"Bad\" \"bad\"\r\n");
  PageTree tree = PageTree::BuiltIn();
  std::vector<std::string> messages;
  auto f = Open(tree, &messages);
  f->SetText("AdjustFrmEdit", home.Path("GOOD.FRM"));
  EXPECT_EQ(U(f->At("FrmNameLabel").caption), "様式名：Good");
  EXPECT_EQ(f->At("TrayCombo").index, 3);
  f->SetText("AdjustHEdit", "1.5");
  EXPECT_TRUE(messages.empty());
  f->SetText("AdjustFrmEdit", home.Path("BAD.FRM"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("BAD.FRM"), std::string::npos) << messages[0];
  EXPECT_TRUE(f->Enabled("AdjstTestBtn"));
  EXPECT_EQ(U(f->At("FrmNameLabel").caption), "様式名：Good");
  EXPECT_EQ(U(f->At("FrmKanaLabel").caption), "様式名ｶﾅ：kana");
  EXPECT_EQ(f->At("AdjustHEdit").text, "1.5");
  EXPECT_EQ(f->At("TrayCombo").index, 3);
  // Only the tray must be a number: a shift field that is none (the back-end's to read)
  // still shows the form.
  home.WriteFile("ODD.FRM", " Page 2 0 0 1 X Y 1 1 \"Odd\" \"odd\"\r\n");
  f->SetText("AdjustFrmEdit", home.Path("ODD.FRM"));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(U(f->At("FrmNameLabel").caption), "様式名：Odd");
  EXPECT_EQ(f->At("TrayCombo").index, 1);
}

// The headers of the pages the print-position tools and the version list stand on.
TEST_F(SettingsFormTest, PageHeaders) {
  SettingsForm f;
  struct {
    int page;
    const char *title, *description;
  } pages[] = {{15, "印字位置調整", "印字位置調整、ﾄﾚｲの変更をします。"},
               {21, "ﾊﾞｰｼｮﾝ", "ﾊﾞｰｼﾞｮﾝ情報を表示します。"},
               {22, "一括調整", "印字位置調整／ﾄﾚｲ変更を一括して行います。"}};
  for (const auto& c : pages) {
    EXPECT_EQ(U(f.page(c.page).title), c.title) << c.page;
    EXPECT_EQ(U(f.page(c.page).description), c.description) << c.page;
  }
}

// --- the page tree --------------------------------------------------------------------

std::vector<std::string> Captions(const PageTree& t) {
  std::vector<std::string> out;
  for (TreeNode* n : t.Preorder()) out.push_back(U(n->caption));
  return out;
}
TreeNode* Node(const PageTree& t, const char* caption) {
  for (TreeNode* n : t.Preorder())
    if (U(n->caption) == caption) return n;
  return nullptr;
}

TEST(PageTreeTest, LinesRoundTripAndBadLinesFallBack) {
  PageTree built = PageTree::BuiltIn();
  std::vector<std::string> lines = built.ToLines();
  EXPECT_EQ(lines.size(), 34u);
  EXPECT_EQ(U(lines[0]), "ZEV 環境設定,0,1,8");
  std::optional<PageTree> back = PageTree::FromLines(lines);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToLines(), lines);

  std::optional<PageTree> one = PageTree::FromLines({"x,1,1,0"});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->root()->page, 1);
  EXPECT_TRUE(one->root()->children.empty());
  // Child counts that announce more lines than there are, or are no number: no tree.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"root,0,1,3", "a,1,1,0", "b,2,1,0"},
           {"root,0,1,1", "a,1,1,2000000000"},
           {"root,0,1,x"},
           {"root,0,1,-1"},
           {}}) {
    EXPECT_FALSE(PageTree::FromLines(bad)) << (bad.empty() ? "" : bad[0]);
  }
}

TEST(PageTreeTest, DropRules) {
  struct Case {
    const char* dragged;
    const char* target;
    bool accepted;
    std::vector<const char*> order;  // the children of the dragged node's parent afterwards
  };
  const Case cases[] = {
      {"ZEV 環境設定", "出力先", false, {}},
      {"RPDL", "FAX", false, {}},  // same parent: accepted; checked in the next rows
      {"ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "ﾂｰﾙ", true, {"ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "印字位置調整", "一括調整"}},
      {"一括調整", "ﾂｰﾙ", true, {"一括調整", "ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "印字位置調整"}},
      {"ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "印字位置調整", true, {"印字位置調整", "ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "一括調整"}},
      {"ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "一括調整", true, {"印字位置調整", "一括調整", "ﾃﾞﾊﾞｯｸﾞﾂｰﾙ"}},
      {"ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "ﾊﾞｰｺｰﾄﾞ", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " on " + c.target);
    PageTree t = PageTree::BuiltIn();
    TreeNode* d = Node(t, c.dragged);
    TreeNode* target = Node(t, c.target);
    ASSERT_TRUE(d && target);
    if (std::string(c.dragged) == "RPDL") {
      EXPECT_TRUE(PageTree::CanDrop(d, target));
      continue;
    }
    EXPECT_EQ(PageTree::CanDrop(d, target), c.accepted);
    std::vector<std::string> before = Captions(t);
    t.Drop(d, target);
    if (!c.accepted) {
      EXPECT_EQ(Captions(t), before);
      continue;
    }
    std::vector<std::string> got;
    for (auto& n : d->parent->children) got.push_back(U(n->caption));
    EXPECT_EQ(got, std::vector<std::string>(c.order.begin(), c.order.end()));
  }
}

TEST(PageTreeTest, SavedTreeComesBackAndBrokenLinesGiveTheBuiltInTree) {
  paxtest::TempHome home;
  std::string ini = home.Path("own.INI");
  PageTree t = PageTree::BuiltIn();
  t.Drop(Node(t, "一括調整"), Node(t, "ﾂｰﾙ"));
  Node(t, "機種別設定")->expanded = false;
  t.Save(ini);
  EXPECT_EQ(PageTree::Load(ini).ToLines(), t.ToLines());
  // A hand edit whose first line announces children that are not there.
  WriteString(ini, "TreeView", "0", "root,0,1,40");
  EXPECT_EQ(PageTree::Load(ini).ToLines(), PageTree::BuiltIn().ToLines());
  EraseSection(ini, "TreeView");
  EXPECT_EQ(PageTree::Load(ini).ToLines(), PageTree::BuiltIn().ToLines());
}

// One copy per folder: a holder refuses the next; a holder killed outright leaves no lock.
TEST(SingleInstanceTest, ASecondCopyIsRefusedAndACrashLeavesNoLock) {
  paxtest::TempHome home;
  std::string lock = home.Path("setuptool.lock");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    SingleInstance held(lock);
    char c = held.held() ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();  // until killed: the lock is never released by the program itself
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(c, 'y');
  EXPECT_FALSE(SingleInstance(lock).held());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  SingleInstance next(lock);
  EXPECT_TRUE(next.held());
  EXPECT_FALSE(SingleInstance(lock).held()) << "the same process twice is one copy too";
  symlink(lock.c_str(), home.Path("link").c_str());
  EXPECT_FALSE(SingleInstance(home.Path("link")).held());
}

// The shift edits write every value in their format "%.1f": a step, and the default text that
// an emptied or unreadable text falls back to. The other up-downs write the shortest form.
TEST_F(SettingsFormTest, UpDownEditsKeepTheirFormat) {
  PageTree tree = PageTree::BuiltIn();
  auto f = Open(tree);
  for (const char* name : {"AdjustHEdit", "AdjustVEdit", "AllAdjstHEdit", "AllAdjstVEdit"}) {
    SCOPED_TRACE(name);
    const controls::UpDownRules& rules = f->At(name).updown;
    EXPECT_EQ(f->At(name).text, "0.0");
    f->SetText(name, controls::UpDownStep(rules, "0.9", true));
    EXPECT_EQ(f->At(name).text, "1.0");
    f->SetText(name, controls::UpDownStep(rules, "0.1", false));
    EXPECT_EQ(f->At(name).text, "0.0");
    f->SetText(name, "2.5");
    f->SetText(name, "");
    EXPECT_EQ(f->At(name).text, "0.0");
    f->SetText(name, "-");
    EXPECT_EQ(f->At(name).text, "0.0");
  }
  f->SetText("MR400BarRatioEdit", "");
  EXPECT_EQ(f->At("MR400BarRatioEdit").text, "0");
  EXPECT_EQ(controls::UpDownStep(f->At("TavelDuplexMargin").updown, "40", true), "50");
}

}  // namespace formtest

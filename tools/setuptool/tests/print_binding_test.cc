// The print API binding (printapi loaded by file name, bound by name, -32 where unbound), the
// form's Page line (read, laid out, rewritten), and a test print and a write through the
// print API with the test back-end as printer: the test leaves the form and its adjustment
// file byte for byte, the write stores the shift and keeps a backup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/profile.h"
#include "platform/sjis.h"
#include "setuptool/form_page.h"
#include "setuptool/list_views.h"
#include "setuptool/printer_lists.h"
#include "setuptool/qzr_comp.h"
#include "setuptool/settings_store.h"
#include "testing/cupsd.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using namespace setuptool;
namespace fs = std::filesystem;

TEST(QzrCompTest, BindsByNameAndAnswersMinus32WhereUnbound) {
  paxtest::TempHome home;
  QzrComp comp;
  comp.Load("nosuchlibrary.DLL");
  EXPECT_FALSE(comp.loaded());
  EXPECT_EQ(comp.KyInit(), kNotBound);
  comp.Load("printapi.DLL");
  ASSERT_TRUE(comp.loaded());
  const std::set<std::string> not_exported = {
      "KyInitEx", "KyEndRecord", "KySetQuery", "KyCondition", "KyReport", "KyExecQuery",
      "KyPrint", "KyAdjustd2", "KyAdjustm2", "KyFeed", "KySetClientInfo2", "KySetUseSaveMode2"};
  for (int i = 1; i <= kBoundNames; ++i)
    EXPECT_EQ(QzrComp::Entry(i) == nullptr, not_exported.count(QzrComp::EntryName(i)) == 1)
        << QzrComp::EntryName(i);
  EXPECT_EQ(comp.KyQuit(12345), -1);  // reaches the print API: not the open session
  comp.Load("nosuchlibrary.DLL");     // a failed second load leaves nothing of the first
  EXPECT_FALSE(comp.loaded());
  EXPECT_EQ(QzrComp::Entry(2), nullptr);
  EXPECT_EQ(comp.KyQuit(12345), kNotBound);
}

TEST(FormPageTest, PageLineTokensAndLayout) {
  EXPECT_TRUE(IsPageLine("  Page 1 2"));
  EXPECT_FALSE(IsPageLine("page 1 2"));
  EXPECT_FALSE(IsPageLine("Pages 1"));
  // Only a blank or the line's end outside quotes ends a word; a control character ends the
  // words only where a word would begin.
  struct {
    const char* line;
    std::vector<std::string> want;
  } words[] = {
      {"Page 1 \"a b\" \"\" \"x\"\"y\" z\x01 tail", {"1", "a b", "", "x\"y", "z\x01", "tail"}},
      {"Page 2 \"Form\tA\" kana", {"2", "Form\tA", "kana"}},
      {"Page 2 Form\tA kana", {"2", "Form\tA", "kana"}},
      {"Page 2 \tA kana", {"2"}},
      {"Page 2 \"open quote", {"2", "open quote"}},
  };
  for (const auto& c : words) EXPECT_EQ(PageTokens(c.line), c.want) << c.line;
  std::vector<std::string> f = {"2", "0", "0", "3", "-40", "120", "1", "1", "a \"q\"", "kana"};
  EXPECT_EQ(*FormatPageLine(f),
            " Page     2    0     0       3     -40     120        1         1     "
            "\"a \"\"q\"\"\" \"kana\"  0  0 0 \"\" 0 1 0 0 3810 0 0 \"\" 0 0 -1\r\n");
  EXPECT_EQ(PageTokens(*FormatPageLine(f))[8], "a \"q\"");  // read back unchanged
  f[4] = "4O";
  EXPECT_FALSE(FormatPageLine(f));

  struct {
    int mode, index, current, want;
  } written[] = {{1, 6, 3, -1}, {1, 7, 3, 6}, {1, 5, 3, 5}, {0, 5, 3, 3}, {2, 5, 4, 4}, {0, 2, 3, 2}};
  for (const auto& c : written)
    EXPECT_EQ(TrayValueWritten(c.mode, c.index, c.current), c.want) << c.mode << " " << c.index;
  // The entry a form's tray shows, and what a write of that entry puts back: in edition mode
  // 2 the eight-entry list shows trays 6 and 7 as themselves, so a write keeps them.
  struct {
    int mode, tray, shown, written;
  } shown[] = {{1, -1, 6, -1}, {1, 6, 7, 6},  {1, 9, 6, -1}, {1, 3, 3, 3},  {0, 7, -1, -1},
               {0, 4, 4, 4},   {2, 6, 6, 6},  {2, 7, 7, 7},  {2, 8, -1, -1}, {2, 5, 5, 5},
               {3, 6, -1, -1}};
  for (const auto& c : shown) {
    int index = TrayIndexShown(c.mode, c.tray);
    EXPECT_EQ(index, c.shown) << "mode " << c.mode << " tray " << c.tray;
    EXPECT_EQ(TrayValueWritten(c.mode, index, c.tray), c.written) << "mode " << c.mode << " tray " << c.tray;
  }
  EXPECT_EQ(ShiftTenths(1.25), 12);
  EXPECT_EQ(ShiftTenths(-0.05), 0);
  EXPECT_EQ(ShiftTenths(0.3), 3);
  EXPECT_EQ(TrayCodeName(7), TrayCodeName(0));
}

TEST(FormPageTest, AQuotedNameWithATabReadsWholeInTheFormList) {
  paxtest::TempHome home;
  std::string form = home.Path("tab.frm");
  std::ofstream(form, std::ios::binary)
      << "Comment x\r\n Page 2 0 0 3 0 0 1 1 \"Form\tA\" \"kana B\" 0 0 0\r\nLine 1\r\n";
  FormList list;
  ASSERT_TRUE(list.AddFormFile(form));
  ASSERT_EQ(list.FileCount(), 1u);
  EXPECT_EQ(list.rows()[0].name, "Form\tA");
  EXPECT_EQ(list.rows()[0].kana, "kana B");
  EXPECT_EQ(plat::SjisToUtf8(list.rows()[0].tray), "ﾄﾚｲ3");
}

class TestPrintTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    modules_ = home.Path("modules");
    fs::create_directories(modules_);
    // The test back-end as the NPDL printer, from the library folder the loader finds.
    for (const char* env : {"PAXMERE_MODULE_PATH"}) {
      const char* v = getenv(env);
      std::string dirs = v ? v : "";
      for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string d = dirs.substr(at, end - at);
        if (!d.empty() && fs::exists(d + "/libtestout.so") && !fs::exists(modules_ + "/libnpdlout.so"))
          fs::create_symlink(d + "/libtestout.so", modules_ + "/libnpdlout.so");
        at = end + 1;
      }
    }
    setenv("PAXMERE_MODULE_OVERRIDE", modules_.c_str(), 1);
    setenv("PAXMERE_TESTOUT_TRACE", home.Path("trace.txt").c_str(), 1);
    forms_ = home.Path("forms");
    fs::create_directories(forms_);
    form_ = forms_ + "/SLIP.FRM";
    fs::copy_file(paxtest::SourcePath("samples/forms/delivery_slip.frm"), form_);
  }
  void TearDown() override {
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    unsetenv("PAXMERE_TESTOUT_TRACE");
  }
  std::set<std::string> Folder() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(forms_)) names.insert(e.path().filename());
    return names;
  }
  std::string modules_, forms_, form_;
};

TEST_F(TestPrintTest, TestLeavesTheFormAndItsAdjustmentWriteStoresTheShift) {
  ASSERT_TRUE(fs::exists(modules_ + "/libnpdlout.so"));
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nPrintAdjustMethod=1\n");
  home.WriteIni("forms/SLIP.ADJ", "[PrintAdjust]\nX=100\nY=-20\n");
  std::string form_before = home.ReadFile("forms/SLIP.FRM");
  std::string adj_before = home.ReadFile("forms/SLIP.ADJ");
  std::set<std::string> folder_before = Folder();
  QzrComp api;
  api.Load("printapi.DLL");
  ASSERT_TRUE(api.loaded());
  std::vector<std::string> messages;
  auto sink = [&](const std::string& m) { messages.push_back(m); };
  AdjustRequest r{form_, 2, 1.25, -0.5, 0};
  AdjustButton(api, r, {"NPDL2", ""}, /*test=*/true, sink);
  EXPECT_TRUE(messages.empty()) << plat::SjisToUtf8(messages[0]);
  std::string trace = home.ReadFile("trace.txt");
  EXPECT_NE(trace.find("ADJM 12 -5"), std::string::npos) << trace.substr(0, 2000);
  EXPECT_NE(trace.find("TEST"), std::string::npos);
  EXPECT_EQ(home.ReadFile("forms/SLIP.FRM"), form_before);
  EXPECT_EQ(home.ReadFile("forms/SLIP.ADJ"), adj_before);
  EXPECT_EQ(Folder(), folder_before);  // no temporary or backup file left

  // The write: the tray in the Page line, a backup, and the shift added to the stored one.
  AdjustButton(api, r, {"NPDL2", ""}, /*test=*/false, sink);
  EXPECT_TRUE(messages.empty());
  std::optional<FormPageInfo> info = ReadFormPageInfo(form_);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->tray, 2);
  EXPECT_EQ(plat::SjisToUtf8(info->name), "納品書");
  EXPECT_EQ(home.ReadFile("forms/SLIP.~RM"), form_before);
  // 1.2 mm is 19 of the back-end's 1/400 inch.
  EXPECT_EQ(plat::GetProfileInt(home.Path("forms/SLIP.ADJ").c_str(), "PrintAdjust", "X", 0), 119);
  EXPECT_FALSE(fs::exists(forms_ + "/SLIP.TMP"));
  // Every other line came through unchanged, with CR LF.
  std::string after = home.ReadFile("forms/SLIP.FRM");
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
            std::count(form_before.begin(), form_before.end(), '\n'));

  // The form list reads the same Page line.
  FormList list;
  EXPECT_TRUE(list.AddFormFile(form_));
  EXPECT_TRUE(list.AddFormFile(forms_ + "/slip.frm"));  // the same file in other letter case
  EXPECT_EQ(list.FileCount(), 1u);
  EXPECT_EQ(plat::SjisToUtf8(list.rows()[0].tray), "ﾄﾚｲ2");

  // Without the print API a test reports it (the binding table is the process's: a failed
  // load empties it for every instance).
  api.Load("nosuchlibrary.DLL");
  AdjustButton(api, r, {"NPDL2", ""}, true, sink);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(plat::SjisToUtf8(messages[0]), "ﾗｲﾌﾞﾗﾘ初期化ｴﾗｰ。(-32)");
}

TEST_F(TestPrintTest, PortListIsWhatThePrintApiReports) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  home.WriteIni("WIN.INI", "[PrinterPorts]\nAlpha=x,FILE:\nzev=x,FILE:\n");
  QzrComp api;
  api.Load("printapi.DLL");
  ASSERT_TRUE(api.loaded());
  std::vector<char> buffer(kPortBuffer);
  short count = 0;
  int n = api.KyEnumPorts(buffer.data(), kPortBuffer, &count);
  StringList ports;
  Get_PortName(api, ports);
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(ports[0].text, kDefaultEntrySjis);
  EXPECT_EQ(static_cast<int>(ports.size()) - 1, n > 0 ? count : 0);
  StringList printers;
  GetImagePrinterNames(api, printers);
  bool has_zev = false, has_alpha = false;
  for (const ListEntry& e : printers) {
    has_zev = has_zev || e.text == "zev";
    has_alpha = has_alpha || e.text == "Alpha";
  }
  EXPECT_TRUE(has_alpha);
  EXPECT_FALSE(has_zev);  // the system's own virtual printer
}

// Version rows through the loader's version query: a matching version gives no mark, another
// one or a missing file does, an empty expectation never does; sorting toggles per column.
TEST(VersionListTest, MarksAndSorting) {
  paxtest::TempHome home;
  std::string lib;
  const char* dirs = getenv("PAXMERE_MODULE_PATH");
  for (std::string d : {std::string(dirs ? dirs : "")})
    for (size_t at = 0; at <= d.size();) {
      size_t end = std::min(d.find(':', at), d.size());
      std::string p = d.substr(at, end - at) + "/libprintapi.so";
      if (lib.empty() && fs::exists(p)) lib = p;
      at = end + 1;
    }
  ASSERT_FALSE(lib.empty());
  std::string version = GetFileVersion(lib);
  ASSERT_NE(version, "?.??");
  home.WriteFile("plain.txt", "not a library");
  VersionList list;
  list.AddModule(lib, version);
  list.AddModule(lib, version + "9");
  list.AddModule("plain.txt", "");  // found in the settings folder by its bare name
  list.AddModule("missing.so", "1.0");
  const auto& rows = list.rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].caption, "libprintapi.so");
  EXPECT_FALSE(rows[0].warning);
  EXPECT_TRUE(rows[1].warning);
  EXPECT_EQ(rows[2].found, "?.??");
  EXPECT_FALSE(rows[2].warning);
  EXPECT_EQ(plat::SjisToUtf8(rows[3].found), "ﾌｧｲﾙが存在しません");
  EXPECT_TRUE(rows[3].warning);
  list.SortByColumn(1);  // ascending: "" first
  EXPECT_EQ(list.rows()[0].expected, "");
  list.SortByColumn(1);  // the same column again: descending
  EXPECT_EQ(list.rows()[3].expected, "");
  list.SortByColumn(0);  // another column starts ascending
  EXPECT_EQ(list.rows()[0].caption, "libprintapi.so");
}

// A test print through the print API to PDF files: the page moves by the shift given
// (pdftotext -bbox reads where a word of the form lands; the shift is kept in the Page line,
// here the copy's), and the form and its adjustment file are left byte for byte.
TEST(TestPrintPdfTest, ShiftShowsOnThePageAndTheFormStays) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  paxtest::TempHome home;
  std::string form = home.Path("SLIP.FRM");
  fs::copy_file(paxtest::SourcePath("samples/forms/delivery_slip.frm"), form);
  home.WriteIni("SLIP.ADJ", "[PrintAdjust]\nX=0\nY=0\n");
  std::string form_before = home.ReadFile("SLIP.FRM"), adj_before = home.ReadFile("SLIP.ADJ");
  QzrComp api;
  api.Load("printapi.DLL");
  ASSERT_TRUE(api.loaded());
  std::vector<std::string> messages;
  auto sink = [&](const std::string& m) { messages.push_back(m); };
  // The x of the word "Delivery" on the test page printed with a shift of h_mm.
  auto print = [&](const std::string& dir, double h_mm) -> double {
    fs::create_directories(home.Path(dir));
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" +
                                      home.Path(dir) + "\n");
    AdjustButton(api, {form, -1, h_mm, 0, 0}, {"PDF", ""}, true, sink);
    for (const auto& e : fs::directory_iterator(home.Path(dir))) {
      paxtest::ToolResult r = paxtest::RunTool({"pdftotext", "-bbox", e.path().string(), "-"});
      size_t at = r.out.find(">Delivery</word>");
      if (at == std::string::npos) continue;
      size_t x = r.out.rfind("xMin=\"", at);
      return std::stod(r.out.substr(x + 6));
    }
    return -1;
  };
  double plain = print("plain", 0);
  double shifted = print("shifted", 10.0);
  EXPECT_TRUE(messages.empty());
  ASSERT_GE(plain, 0);
  ASSERT_GE(shifted, 0);
  EXPECT_NEAR(shifted - plain, 10.0 * 72 / 25.4, 1.0);  // 10 mm in points
  EXPECT_EQ(home.ReadFile("SLIP.FRM"), form_before);
  EXPECT_EQ(home.ReadFile("SLIP.ADJ"), adj_before);
}

// Against a private cupsd with two queues: every queue lpstat names is in the driver list and,
// as the print API names its ports ("CUPS:<queue>"), in the port list.
TEST(PrinterListsCupsTest, QueuesOfLpstatInThePortAndDriverLists) {
  PAXTEST_REQUIRE_TOOL("cupsd");
  PAXTEST_REQUIRE_TOOL("lpstat");
  if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::TempHome home;
  paxtest::PrivateCupsd cups(home);
  ASSERT_TRUE(cups.running());
  std::string err;
  for (const char* q : {"paxsa", "paxsb"})
    ASSERT_TRUE(cups.AddQueue(q, "socket://127.0.0.1:9", &err)) << err;
  paxtest::ToolResult lp = paxtest::RunTool({"lpstat", "-p"});
  std::vector<std::string> queues;
  for (size_t at = 0; (at = lp.out.find("printer ", at)) != std::string::npos;) {
    size_t end = lp.out.find(' ', at + 8);
    queues.push_back(lp.out.substr(at + 8, end - at - 8));
    at = end;
  }
  ASSERT_EQ(queues.size(), 2u) << lp.out;
  QzrComp api;
  api.Load("printapi.DLL");
  ASSERT_TRUE(api.loaded());
  StringList ports, drivers;
  Get_PortName(api, ports);
  Get_PrinterDriver(api, kPortBuffer, drivers);
  for (const std::string& q : queues) {
    bool port = false, printer = false;
    for (const ListEntry& e : ports) port = port || e.text == "CUPS:" + q;
    for (const ListEntry& e : drivers)
      for (const std::string& name : SplitFields(e.text)) printer = printer || name == q;
    EXPECT_TRUE(port) << q;
    EXPECT_TRUE(printer) << q;
  }
}

}  // namespace

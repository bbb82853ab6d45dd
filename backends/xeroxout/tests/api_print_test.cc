// The back-end as an application reaches it: printapi loads libxeroxout.so for the printer
// kind XEROX, and the spool file it writes holds the job ticket and the PostScript pages,
// which Ghostscript renders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sjis.h"
#include "printapi/printapi.h"
#include "testing/bmp.h"
#include "testing/cupsd.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "xerox_fixture.h"

namespace {

class ApiPrintTest : public paxtest::HomeTest {};

TEST_F(ApiPrintTest, TwoPagesThroughThePrintApiIntoASpoolFile) {
  PAXTEST_REQUIRE_TOOL("gs");
  std::string spool = home.Path("job.prn");
  // The printer of WIN.INI whose port is a file: the RAW job lands there.
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=XEROX\nQZType=DP300\n[SpoolMode]\nMode=1\n"
                "[PrintManage]\nSpoolMethod=0\n[PostScript]\nHanCodeType=2\n");
  home.WriteIni("WIN.INI", "[Devices]\nDP300=XEROXDriver," + spool + "\n");
  home.WriteIni("F.FRM",
                "Page 2 0 0 1 0 0 1 1 \"T\" \"T2\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
                "Line 0 3 0 200 1000 3000 1000 0 \"111\" 0 0\n"
                "Field 1 name 0 40 1 1 1 1 3000 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"111\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  int h = KyInit();
  ASSERT_GT(h, 0) << h;
  for (const char* text : {"FIRST", "SECOND"}) {
    EXPECT_GE(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
    EXPECT_GE(KysOut(h, "name", text), 0);
    EXPECT_GE(KyEndPage(h), 0);
  }
  EXPECT_EQ(KyQuit(h), 0);
  std::string out = paxtest::ReadAll(spool);
  ASSERT_FALSE(out.empty()) << "no spool file";
  EXPECT_EQ(out.find("# DPA-FX-1.0"), 0u) << out.substr(0, 100);
  size_t ps = out.find("%!PS-Adobe-2.0");
  ASSERT_NE(ps, std::string::npos);
  EXPECT_NE(out.find("%%Pages: 2\r\n%%EOF"), std::string::npos);
  home.WriteFile("job.ps", out.substr(ps));
  paxtest::ToolResult r =
      paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                        "-sOutputFile=-", home.Path("job.ps")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("FIRST"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SECOND"), std::string::npos) << r.out;
}

class ApiPictureTest : public xerox::XeroxTest {};

// A picture named without a folder is found beside the form when the form lies in a folder
// other than the current one, named by a "/" path: a Bitmap object and a picture field.
TEST_F(ApiPictureTest, PictureBesideTheFormInAnotherFolder) {
  PAXTEST_REQUIRE_TOOL("gs");
  std::string spool = home.Path("job.prn");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=XEROX\nQZType=DP300\n[SpoolMode]\nMode=1\n"
                "[PrintManage]\nSpoolMethod=0\n");
  home.WriteIni("WIN.INI", "[Devices]\nDP300=XEROXDriver," + spool + "\n");
  std::filesystem::create_directories(home.Path("forms"));
  home.WriteFile("forms/BESIDE.BMP", paxtest::BlackBmp());
  home.WriteIni("forms/F.FRM",
                "Page 2 0 0 1 0 0 1 1 \"T\" \"T2\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
                "Bitmap 400 400 400 100 \"BESIDE.BMP\" \"1\" 0 0\n" +
                    xerox::FieldLine(1, "pic", 400, 1200, 800, 100, 3));
  int h = KyInit();
  ASSERT_GT(h, 0) << h;
  EXPECT_EQ(KySetForm(h, home.Path("forms/F.FRM").c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "pic", "BESIDE.BMP"), 0);
  EXPECT_EQ(KyEndPage(h), 0);  // -31 when a picture is not found
  EXPECT_EQ(KyQuit(h), 0);
  std::string out = paxtest::ReadAll(spool);
  size_t ps = out.find("%!PS-Adobe");
  ASSERT_NE(ps, std::string::npos);
  // 50 dpi, 8 dots a pixel: both pictures 50 x 12 pixels, at (50, 50) and (50, 150).
  Pbm page = Render(out.substr(ps), 50);
  EXPECT_GT(page.Count(52, 52, 98, 60), 46 * 8 * 9 / 10);
  EXPECT_GT(page.Count(52, 152, 98, 160), 46 * 8 * 9 / 10);
}

// A CUPS queue as doc/printing.md sets it up: the settings reach a queue of a private cupsd
// whose device is a socket of this test; in job spool mode the two pages are one job. A queue
// that refuses jobs fails the job, and the debug log names the queue and gives CUPS's reason.
TEST_F(ApiPrintTest, CupsQueueAsTheGuideSaysOneJobPerDocument) {
  PAXTEST_REQUIRE_TOOL("cupsd");
  PAXTEST_REQUIRE_TOOL("cupsreject");
  PAXTEST_REQUIRE_TOOL("gs");
  if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::PrivateCupsd cups(home);
  ASSERT_TRUE(cups.running());
  paxtest::Listener device;
  std::string err;
  ASSERT_TRUE(cups.AddQueue("office", device.Url(), &err)) << err;
  const std::string log = home.Path("paxmere.log");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=XEROX\nOutput=Printer\nPrinter=office\n"
                "[PrintManage]\nSpoolMethod=1\n[PostScript]\nHanCodeType=2\n"
                "[SpoolMode]\nMode=1\n[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" +
                    log + "\n");
  home.WriteIni("F.FRM",
                "Page 2 0 0 1 0 0 1 1 \"T\"\n"
                "Field 1 name 0 40 1 1 1 1 3000 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  auto job = [&](int* end_page) {
    int h = KyInit();
    if (h <= 0) return h;
    *end_page = 0;
    for (const char* text : {"FIRST", "SECOND"}) {
      KySetForm(h, home.Path("F.FRM").c_str(), 1);
      KysOut(h, "name", text);
      int s = KyEndPage(h);
      if (s < 0 && *end_page == 0) *end_page = s;
    }
    return KyQuit(h);
  };
  int end_page = 0;
  EXPECT_EQ(job(&end_page), 0) << plat::SjisToUtf8(paxtest::ReadAll(log));
  EXPECT_EQ(end_page, 0);
  std::vector<std::string> docs = device.Docs(1);
  ASSERT_EQ(docs.size(), 1u);  // one job for the document, both pages in it
  EXPECT_NE(docs[0].find("%%Pages: 2"), std::string::npos);
  size_t ps = docs[0].find("%!PS-Adobe");
  ASSERT_NE(ps, std::string::npos);
  home.WriteFile("queue.ps", docs[0].substr(ps));
  paxtest::ToolResult gs =
      paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                        "-sOutputFile=-", home.Path("queue.ps")});
  EXPECT_NE(gs.out.find("FIRST"), std::string::npos) << gs.out << gs.err;
  EXPECT_NE(gs.out.find("SECOND"), std::string::npos);

  paxtest::ToolResult r = paxtest::RunTool({"cupsreject", "office"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(job(&end_page), 0);  // the job that did not print does not end with 0
  EXPECT_EQ(device.Docs(1).size(), 1u);  // nothing more reached the device
  std::string text = plat::SjisToUtf8(paxtest::ReadAll(log));
  EXPECT_NE(text.find("[CUPS] cupsCreateJob office: "), std::string::npos) << text;
  EXPECT_NE(text.find("not accepting jobs"), std::string::npos) << text;
  EXPECT_NE(text.find("Printer=[office]"), std::string::npos) << text;
}

}  // namespace

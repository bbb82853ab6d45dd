// Viewer mode: after KySetUseFromOWViewer printapi reads its settings files from the viewer's
// install folder (WIN.INI [OW Viewer] InstallDir) and writes QZREPORT.INI there, while a
// written QZRDEFLT.INI and names with a folder stay where they were; a fresh back-end gets
// "/{OWVIEWER}/". The mode lasts for the process, so each case runs in a child process.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "printapi/preview.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;

class ViewerModeTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The viewer names its folder the Windows way, with a trailing backslash.
    UseFolder("viewer", "\\");
  }
  void UseFolder(const std::string& name, const std::string& tail) {
    viewer_ = home.Path(name);
    std::filesystem::create_directories(viewer_);
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=LIPS3\n[Probe]\nWhere=home\n");
    // Only the viewer's copy sends the pages to a printer whose port is a file: the back-end
    // reads the spool method itself, so the file shows where the back-end read it.
    home.WriteIni(name + "/QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                  "SpoolMethod=1\n[Probe]\nWhere=viewer\n");
    home.WriteIni("WIN.INI", "[OW Viewer]\nInstallDir=" + viewer_ + tail +
                                 "\n[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  }
  std::string viewer_;
};

// Exit codes of the child: 0 all held, else the number of the check that failed.
int ViewerChild(const std::string& home_dir, const std::string& viewer) {
  if (KySetUseFromOWViewer() != 1) return 1;
  if (KySetUseFromOWViewer() != 1) return 2;  // already in place
  int h = KyInit();
  if (h <= 0) return 3;
  // KyInit writes [PCFAX] PrinterName into QZREPORT.INI: the viewer's copy.
  if (!plat::ProfileValue(viewer + "/QZREPORT.INI", "PCFAX", "PrinterName")) return 4;
  if (plat::ProfileValue(home_dir + "/QZREPORT.INI", "PCFAX", "PrinterName")) return 5;
  std::string form = paxtest::SourcePath("testing/forms/field_placement.frm");
  if (KySetForm(h, form.c_str(), 1) != 0) return 6;
  if (KysOut(h, "ALIGN0", "VIEWER") != 0 || KyEndPage(h) != 0) return 7;
  if (KyQuit(h) != 0) return 8;
  if (paxtest::ReadAll(home_dir + "/out.prn").find("VIEWER") == std::string::npos) return 9;
  return 0;
}

TEST_F(ViewerModeTest, SettingsComeFromTheViewersFolder) {
  std::string home_dir = home.Path("");
  std::string viewer = viewer_;
  EXPECT_EXIT(exit(ViewerChild(home_dir, viewer)), ::testing::ExitedWithCode(0), "");
  // What the child's session sent: the viewer's kind (NPDL2) and the mode's set-up text.
  bool npdl = false, owviewer = false;
  for (const auto& l : Trace()) {
    if (l.entry == "attach" && l.arg.find("libnpdlout.so") != std::string::npos) npdl = true;
    if (l.entry == "from1A" && l.arg == "/{OWVIEWER}/\\r\\n") owviewer = true;
  }
  EXPECT_TRUE(npdl) << "the kind was not read from the viewer's QZREPORT.INI";
  EXPECT_TRUE(owviewer);
}

// A folder whose last character is a double-byte one with the trail byte 0x5C ("\x95\x5C"),
// named without a trailing backslash: the trail byte is not a separator to drop.
TEST_F(ViewerModeTest, FolderEndingInADoubleByteCharacter) {
  UseFolder("viewer\x95\x5C", "");
  std::string home_dir = home.Path("");
  std::string viewer = viewer_;
  EXPECT_EXIT(exit(ViewerChild(home_dir, viewer)), ::testing::ExitedWithCode(0), "");
}

TEST_F(ViewerModeTest, NoFolderNoRedirection) {
  home.WriteIni("WIN.INI", "[OW Viewer]\nInstallDir=\n");
  EXPECT_EXIT(exit(KySetUseFromOWViewer() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// A picture named without a folder is looked for beside the form: a job through the print API
// whose form lies in a folder other than the current one, named by a "/" path.
#include <filesystem>
#include <string>

#include "printapi/printapi.h"
#include "session_fixture.h"
#include "testing/bmp.h"
#include "testing/temp_home.h"

namespace {

class PictureBesideForm : public apitest::SessionTest {};

TEST_F(PictureBesideForm, BitmapObjectFoundInTheFormsFolder) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n"
                                "[PrintManage]\nSpoolMethod=1\n");
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  std::filesystem::create_directories(home.Path("forms"));
  ASSERT_NE(std::filesystem::current_path(), home.Path("forms"));
  home.WriteFile("forms/BESIDE.BMP", paxtest::BlackBmp());
  home.WriteIni("forms/F.FRM",
                "Page 2 0 0 0 0 0 1 1 \"JOB\"\n"
                "Bitmap 400 400 320 80 \"BESIDE.BMP\" \"1\" 0 0\n"
                "Field 1 F 0 10 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KySetForm(h, home.Path("forms/F.FRM").c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "F", "X"), 0);
  EXPECT_EQ(KyEndPage(h), 0);  // -31 when the picture is not found
  EXPECT_EQ(KyQuit(h), 0);
  int drawn = 0;
  for (const auto& l : FullTrace()) drawn += l.entry == "D_BitmapXXXX";
  EXPECT_EQ(drawn, 1);
}

}  // namespace

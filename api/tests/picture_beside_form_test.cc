// A picture named without a folder is looked for beside the form: a job through the print API
// whose form lies in a folder other than the current one, named by a "/" path.
#include <filesystem>
#include <string>

#include "printapi/printapi.h"
#include "session_fixture.h"
#include "testing/temp_home.h"

namespace {

// A 1-bit BMP of 32 x 8 dots, all black.
std::string BlackBmp() {
  auto le = [](std::string& s, unsigned v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string b = "BM";
  le(b, 62 + 32, 4), le(b, 0, 4), le(b, 62, 4);
  le(b, 40, 4), le(b, 32, 4), le(b, 8, 4), le(b, 1, 2), le(b, 1, 2), le(b, 0, 4), le(b, 32, 4);
  le(b, 0, 4), le(b, 0, 4), le(b, 2, 4), le(b, 0, 4);
  le(b, 0, 4), le(b, 0x00FFFFFF, 4);  // palette: 0 black, 1 white
  return b + std::string(32, '\0');
}

class PictureBesideForm : public apitest::SessionTest {};

TEST_F(PictureBesideForm, BitmapObjectFoundInTheFormsFolder) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n"
                                "[PrintManage]\nSpoolMethod=1\n");
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  std::filesystem::create_directories(home.Path("forms"));
  ASSERT_NE(std::filesystem::current_path(), home.Path("forms"));
  home.WriteFile("forms/BESIDE.BMP", BlackBmp());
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

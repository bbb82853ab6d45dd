/*
 * Switches the printer kind from NPDL2 to LIPS4 with a field already put out, and prints each
 * call's return code and the temporary folder's files around the switch. Only the handle from
 * KyInit is asserted; the rest is output to read.
 */
#include <unistd.h>
#include <filesystem>
#include "printapi/printapi.h"
#include "session_fixture.h"
namespace {
class Probe : public apitest::SessionTest {};
TEST_F(Probe, SwitchDuringPreview) {
  std::string tmp = home.Path("tmp");
  std::filesystem::create_directories(tmp);
  // Set before KyInit, so that whatever the session creates under TMPDIR lands in this new folder,
  // which the listings read.
  setenv("TMPDIR", tmp.c_str(), 1);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nPreview=1\n");
  home.WriteIni("F.FRM", "Page 2 0 0 0 0 0 1 1 \"T\"\n"
    "Field 1 A 0 10 1 1 1 1 2000 0 100 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  printf("setform=%d\n", KySetForm(h, home.Path("F.FRM").c_str(), 1)); printf("sout=%d\n", KysOut(h, "A", "x"));
  // file_size returns an unsigned type of platform width; the cast matches %ld.
  for (auto& e : std::filesystem::directory_iterator(tmp)) printf("before %s %ld\n", e.path().filename().c_str(), (long)e.file_size());
  printf("switch=%d\n", KySetPrinter(h, "LIPS4", ""));
  for (auto& e : std::filesystem::directory_iterator(tmp)) printf("after %s %ld\n", e.path().filename().c_str(), (long)e.file_size());
  printf("setform=%d\n", KySetForm(h, home.Path("F.FRM").c_str(), 1));
  for (auto& e : std::filesystem::directory_iterator(tmp)) printf("after form %s %ld\n", e.path().filename().c_str(), (long)e.file_size());
  printf("endpage=%d\n", KyEndPage(h));
  printf("quit=%d\n", KyQuit(h));
  for (auto& e : std::filesystem::directory_iterator(tmp)) printf("left %s\n", e.path().filename().c_str());
  // The environment belongs to the process, so later tests would inherit the folder.
  unsetenv("TMPDIR");
}
}  // namespace

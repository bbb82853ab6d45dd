// The reprint's other ways in: the document-file source (the client library's document
// interface), a page list handed over by handle (index -2), picture names set in the engine's
// Bitmap table (KyCallFunc4PM 11), progress notices of a print-server process, and the output
// printer picked from the print manager's printer list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "pm_fixture.h"
#include "testing/bounded_child.h"
#include "testing/tools.h"

namespace apitest {
extern "C" int KyPmPageListHandle(const char* text);
extern "C" int KySetOutputPrinter(int handle, const char* name, int n);
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// These reprints print through a RAW job per page to a printer whose port is a file (only
// the PDF mode of index -1 names a spool file), so the file keeps the last page only: what
// the writer drew is compared instead, from the test back-end's trace.
class PmDocFileTest : public PmDocFileTestBase {
 protected:
  // The Comout document of a stored job with its print flags replaced.
  std::string Flagged(const Rec& rec, const std::string& flags) {
    std::string doc = paxtest::ReadAll(rec.file());
    size_t at = doc.size() - flags.size() - 26;
    EXPECT_EQ(doc.substr(at, flags.size()), std::string(flags.size(), '1'));
    doc.replace(at, flags.size(), flags);
    std::string path = home.Path("flagged.dat");
    WriteFile(path, doc);
    return path;
  }
  // A stored one-page job, and this process made a print server (KyCallFunc4PM 7).
  bool ServerProcessJob(Rec* rec, std::vector<uint8_t>* info) {
    StoreJob(home.Path("original.prn"), 1);
    if (!Record(1, rec)) return false;
    if (KyCallFunc4PM(7, 0, nullptr, nullptr, 0) != 0) return false;
    DocInfo d;
    d.I32(24, 1);
    info->assign(d.b, d.b + 336);
    return true;
  }
};

TEST_F(PmDocFileTest, OnePageComoutDocumentByteForByte) {
  Settings("FileFormat=COMOUT\n");
  std::string original = home.Path("original.prn"), again = home.Path("again.prn");
  StoreJob(original, 1);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  std::vector<uint8_t> info = DocFileInfo(rec, 1);
  ASSERT_EQ(Run(Flagged(rec, "0"), again, info, 0), 0);
  ASSERT_FALSE(paxtest::ReadAll(original).empty());
  EXPECT_EQ(paxtest::RunTool({"cmp", original, again}).exit_code, 0);
}

TEST_F(PmDocFileTest, ComoutDocumentThroughTheDocumentInterface) {
  Settings("FileFormat=COMOUT\n");
  ClearTrace();
  StoreJob(home.Path("original.prn"), 3);
  std::string original = Drawn();
  ASSERT_EQ(PagesIn(original), (std::vector<int>{1, 2, 3}));
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  std::vector<uint8_t> info = DocFileInfo(rec, 3);
  ASSERT_EQ(Run(Flagged(rec, "000"), home.Path("again.prn"), info, 0), 0);
  EXPECT_EQ(info[20], 123);  // the print flags chose the pages
  EXPECT_EQ(Drawn(), original);
  // The flags select the pages not yet printed.
  std::vector<uint8_t> some = DocFileInfo(rec, 3);
  ASSERT_EQ(Run(Flagged(rec, "010"), home.Path("some.prn"), some, 0), 0);
  EXPECT_EQ(PagesIn(Drawn()), (std::vector<int>{1, 3}));
}

TEST_F(PmDocFileTest, DocumentInterfaceFailures) {
  Settings("FileFormat=COMOUT\n");
  StoreJob(home.Path("original.prn"), 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  std::string doc = Flagged(rec, "00");
  std::vector<uint8_t> info = DocFileInfo(rec, 2);
  // A page list whose handle was never given: no list.
  info[20] = 5;
  EXPECT_EQ(Run(doc, home.Path("a.prn"), info, 77), -1);
  info[20] = 0;
  // A file the client library cannot read for its flags.
  EXPECT_EQ(Run(home.Path("missing.dat"), home.Path("a.prn"), info, 0), -7);
  // Nor a FIFO, which is not waited on (its open waited for a writer for ever).
  ASSERT_EQ(mkfifo(home.Path("pipe.dat").c_str(), 0600), 0);
  int r = paxtest::RunBoundedChild(
      [&] { return Run(home.Path("pipe.dat"), home.Path("a.prn"), info, 0) == -7 ? 0 : 1; });
  EXPECT_EQ(r, 0) << "-1: the call hung";
  // Without the print manager installed.
  const char* path = getenv("PAXMERE_MODULE_PATH");
  std::string keep = path ? path : "";
  setenv("PAXMERE_MODULE_PATH", (modules_ + ":").c_str(), 1);
  EXPECT_EQ(Run(doc, home.Path("a.prn"), info, 0), -99);
  setenv("PAXMERE_MODULE_PATH", keep.c_str(), 1);
}

TEST_F(PmDocFileTest, PageListByHandleForIndexMinus2) {
  Settings("");
  StoreJob(home.Path("original.prn"), 4);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  DocInfo d;
  d.I32(24, 4);
  d.I16(20, 9);  // a Reg that names no list: index -2 brings its own
  std::vector<uint8_t> info(d.b, d.b + 336);
  int list = KyPmPageListHandle("4,2-3");
  ASSERT_GT(list, 0);
  ASSERT_EQ(Run(rec.file(), home.Path("list.prn"), info, -2, list, 0), 0);
  EXPECT_EQ(PagesIn(Drawn()), (std::vector<int>{4, 2, 3}));
  // A handle serves one call; an unknown one and a bad list are refused.
  EXPECT_EQ(Run(rec.file(), home.Path("list.prn"), info, -2, list, 0), -1);
  EXPECT_EQ(Run(rec.file(), home.Path("list.prn"), info, -2, 12345, 0), -1);
  EXPECT_EQ(Run(rec.file(), home.Path("list.prn"), info, -2, KyPmPageListHandle("2,9"), 0), -1);
  EXPECT_EQ(KyPmPageListHandle(nullptr), -1);
}

// A 2 x 2 monochrome picture.
std::string SmallBmp() {
  std::string b = "BM";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
  };
  u32(62 + 8), u32(0), u32(62);
  u32(40), u32(2), u32(2), u16(1), u16(1), u32(0), u32(8), u32(2835), u32(2835), u32(2), u32(0);
  u32(0), u32(0xFFFFFF);      // palette: black, white
  b += std::string(8, '\0');  // two black rows, padded to 4 bytes
  return b;
}

TEST_F(PmTest, CallFunc11NamesThePictureOfABitmapObject) {
  Settings("");
  std::string bmp = home.Path("pic.bmp");
  WriteFile(bmp, SmallBmp());
  // A form of one Bitmap object whose own picture is not there.
  std::string form = home.Path("picture.frm");
  WriteFile(form,
            "Page 2 0 0 0 0 0 1 1 \"PIC\" \"\" 0 0 0\r\n"
            "Bitmap 100 100 400 200 \"NOSUCH.BMP\" \"111\" 0 0\r\n"
            "Field 1 NAME 0 10 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
            "\"1\" -1 0 0 0 0 1 80 \"\" 0\r\n");
  auto bitmaps_drawn = [&](bool name_it) {
    ClearTrace();
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetSpoolFileName(home.Path("out.prn").c_str()), 0);
    EXPECT_EQ(KySetForm(h, form.c_str(), 1), 0);
    std::vector<char> name(bmp.begin(), bmp.end());
    name.push_back(0);
    if (name_it) {
      EXPECT_EQ(KyCallFunc4PM(11, 1, name.data(), nullptr, 0), -1);  // the form has one
      EXPECT_EQ(KyCallFunc4PM(11, -1, name.data(), nullptr, 0), -1);
      EXPECT_EQ(KyCallFunc4PM(11, 0, name.data(), nullptr, 0), 0);
    }
    EXPECT_EQ(KysOut(h, "NAME", "X"), 0);
    int end = KyEndPage(h);
    KyQuit(h);
    int n = 0;
    for (const auto& l : FullTrace())
      if (l.entry == "D_BitmapXXXX") ++n;
    return std::make_pair(end, n);
  };
  EXPECT_EQ(bitmaps_drawn(false), std::make_pair(-31, 0));  // the form's own picture is missing
  EXPECT_EQ(bitmaps_drawn(true), std::make_pair(0, 1));
}

TEST_F(PmTest, CallFunc11WithoutAForm) {
  Settings("");
  int h = KyInit();
  ASSERT_GT(h, 0);
  char name[] = "x.bmp";
  EXPECT_EQ(KyCallFunc4PM(11, 0, name, nullptr, 0), -1);
  KyQuit(h);
}

// A print-server process with NewSetSpoolInfo tells the print manager of each job's start and
// of the bytes sent. In job spool mode the last byte count comes with the job's end, at the
// KyQuit after the reprint: it goes to the print manager too (it was only logged once the
// reprint call had returned), and it is the whole job's size.
TEST_F(PmDocFileTest, ProgressOfAPrintServerGoesToSetSpoolInfo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Settings("NewSetSpoolInfo=1\n");
  auto run = [&]() -> bool {
    Rec rec;
    std::vector<uint8_t> info;
    if (!ServerProcessJob(&rec, &info)) return false;
    if (Run(rec.file(), home.Path("again.prn"), info, 42, 1, 1, "[SpoolMode]\nMode=1\n") != 0)
      return false;
    std::string notices = paxtest::ReadAll(pm_dir_ + "/Documents/SPOOLINFO.TXT");
    std::string job_end =
        "localhost 2 42 " + std::to_string(paxtest::ReadAll(home.Path("again.prn")).size()) + "\n";
    fprintf(stderr, "notices:\n%s", notices.c_str());
    return notices.rfind("localhost 1 42 ", 0) == 0 && notices.size() > job_end.size() &&
           notices.compare(notices.size() - job_end.size(), job_end.size(), job_end) == 0;
  };
  EXPECT_EXIT({ exit(run() ? 0 : 1); }, ::testing::ExitedWithCode(0), "");
}

// The print manager's client library of a print-server process is let go by every KyQuit, one
// with a wrong handle too.
TEST_F(PmDocFileTest, KyQuitOfAnyHandleReleasesThePrintServersClient) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Settings("NewSetSpoolInfo=1\n");
  auto loaded = [] {
    return paxtest::ReadAll("/proc/self/maps").find("libzudera32") != std::string::npos;
  };
  auto run = [&]() -> bool {
    Rec rec;
    std::vector<uint8_t> info;
    if (!ServerProcessJob(&rec, &info)) return false;
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PrintManage]\nSpoolMethod=1\n");
    int h = KyInit();
    home.WriteIni("WIN.INI", "[Devices]\nREPRINT=PDF," + home.Path("again.prn") + "\n");
    std::string doc = rec.file();
    char kind[] = "PDF", name[] = "reprint", port[] = "REPRINT";
    if (h <= 0 || KyPrintStart4PM(h, doc.data(), 1, 1, kind, port, nullptr, name, 42,
                                  info.data()) != 0)
      return false;
    bool before = loaded();
    bool wrong = KyQuit(h + 1) == -1;
    bool after = loaded();
    fprintf(stderr, "before=%d wrong=%d after=%d\n", before, wrong, after);
    return before && wrong && !after && KyQuit(h) == 0;
  };
  EXPECT_EXIT({ exit(run() ? 0 : 1); }, ::testing::ExitedWithCode(0), "");
}

// With $SQZSpooler$ the output printer is the listed printer of PM_SetPrinterName's port.
TEST_F(PmTest, SpoolerChoicePicksThePrinterOfThePort) {
  home.WriteIni("WIN.INI", "[Devices]\nLaserA=drv,/tmp/pm-a\nLaserB=drv,/tmp/pm-b\n");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=PDF\nPort=/TMP/PM-B\n[PrintManage]\nSpoolMethod=2\n");
  home.WriteIni("QZRPRMNG.INI",
                "[PrintManage]\nSpooler=Yes\nServerName=127.0.0.1\nInstallDir=" + pm_dir_ +
                    "\nForSqzSpooler=True\nDefaultPrinter=$SQZSpooler$\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("out.prn").c_str()), 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  KyQuit(h);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  EXPECT_EQ(rec.Text(855, 256), "LaserB");
}

}  // namespace
}  // namespace apitest

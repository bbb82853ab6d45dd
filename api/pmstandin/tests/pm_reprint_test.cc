// Jobs stored through the print manager's stand-in, listed and printed again: the reprint's
// output is compared byte for byte with the original job's spool file.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "pm_fixture.h"
#include "testing/tools.h"

namespace apitest {
namespace {

// The page numbers the ALIGN0 field printed, in output order.
std::vector<int> PrintedPages(const std::string& spool) {
  std::vector<int> out;
  std::string all = paxtest::ReadAll(spool);
  for (size_t at = 0; (at = all.find("PAGE", at)) != std::string::npos; at += 4)
    out.push_back(atoi(all.c_str() + at + 4));
  return out;
}

TEST_F(PmTest, PageImagesStoredListedAndReprintedByteForByte) {
  Settings("");
  std::string original = home.Path("original.prn"), again = home.Path("again.prn");
  StoreJob(original, 3);
  ASSERT_EQ(DocumentCount(), 1);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  EXPECT_EQ(rec.U16(2), 2128);
  EXPECT_EQ(rec.U16(4), 3);  // complete, spool method 2
  EXPECT_EQ(rec.U16(6), 3);
  EXPECT_EQ(rec.U16(10), 3);
  EXPECT_EQ(rec.b[2007], 1);
  EXPECT_TRUE(strcasecmp(rec.Text(599, 256).c_str(), form_.c_str()) == 0) << rec.Text(599, 256);
  ASSERT_FALSE(rec.file().empty());
  EXPECT_EQ(access(rec.file().c_str(), R_OK), 0);

  DocInfo info;
  info.I32(24, 3);
  ASSERT_EQ(Reprint(rec.file(), again, 1, 3, info), 0) << paxtest::ReadAll(home.Path("debug.log"));
  std::string a = paxtest::ReadAll(original), b = paxtest::ReadAll(again);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(paxtest::RunTool({"cmp", original, again}).exit_code, 0);
}

// Web mode: the pages go to the spool file that the form text names, whatever the kind and
// the port (a printer kind has no other way to a file when the spool method names one), and
// a PRINTER reprint sends the document's resolution after the spool method.
TEST_F(PmTest, WebModeSpoolsToTheFileTheFormTextNames) {
  Settings("VarnbyForWEB=True\n");
  std::string original = home.Path("original.prn");
  StoreJob(original, 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  struct Case {
    const char* kind;
    int x, y;
    const char* resolution;  // the command sent, or none
  } cases[] = {
      {"LIPS4", 600, 300, nullptr},
      {"PRINTER", 600, 300, "/{RESO 600,300}/"},
      {"PRINTER", 400, 0, "/{RESO 400}/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.y));
    ClearTrace();
    std::string again = home.Path(std::string("web_") + c.kind + std::to_string(c.y) + ".prn");
    DocInfo info;
    info.I32(24, 2);
    info.I16(16, c.x);
    info.I16(18, c.y);
    memcpy(info.b + 32, again.c_str(), again.size() + 1);
    ASSERT_EQ(Reprint(rec.file(), "LPT1:", 1, 2, info, c.kind), 0);
    EXPECT_EQ(paxtest::ReadAll(again), paxtest::ReadAll(original));
    std::vector<std::string> sent = Commands();
    auto at = [&](const std::string& text) {
      for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i].find(text) != std::string::npos) return static_cast<int>(i);
      return -1;
    };
    int splm = at("/{SPLM 2}/"), reso = at("/{RESO");
    EXPECT_GE(splm, 0);
    if (c.resolution) {
      EXPECT_GT(reso, splm);
      EXPECT_GE(at(c.resolution), 0);
    } else {
      EXPECT_EQ(reso, -1);
    }
  }
}

}  // namespace
}  // namespace apitest

namespace apitest {
namespace {

struct SelectionCase {
  const char* name;
  int pages;                 // pages of the stored job
  int start, end;            // KyPrintStart4PM's positions
  int reg;                   // page-list number (PAGESET.INI [PageSetting])
  const char* list;          // its value
  int copy, copy_unit;       // DocInfo Copy and CopyUnit
  std::vector<int> printed;  // ALIGN0's page numbers as printed
  bool comout = false;       // the document in the Comout form
};

class PmSelectionTest : public PmTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(PmSelectionTest, PagesAndCopies) {
  const SelectionCase& c = GetParam();
  Settings(std::string("UsePageIniFile=true\n") + (c.comout ? "FileFormat=COMOUT\n" : ""));
  std::filesystem::create_directories(pm_dir_);
  if (c.list)
    home.WriteIni("pm/PAGESET.INI",
                  std::string("[PageSetting]\n") + std::to_string(c.reg) + "=" + c.list + "\n");
  std::string original = home.Path("original.prn"), again = home.Path("again.prn");
  StoreJob(original, c.pages);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  DocInfo info;
  info.I32(24, c.pages);
  info.I16(20, c.reg);
  info.b[8] = static_cast<uint8_t>(c.copy);
  info.b[31] = static_cast<uint8_t>(c.copy_unit);
  ASSERT_EQ(Reprint(rec.file(), again, c.start, c.end, info), 0);
  EXPECT_EQ(PrintedPages(again), c.printed);
}

// A PAGESET.INI value longer than the list's room comes back as its first 250 characters:
// the 250th is the "3" here.
const std::string kLongPageList = "1" + std::string(247, 'x') + ",3" + [] {
  std::string more;
  for (int i = 0; i < 25; ++i) more += ",4";
  return more;
}();

const SelectionCase kSelections[] = {
    {"AllPages", 3, 1, 3, 0, nullptr, 255, 0, {1, 2, 3}},
    {"StartAndEndArePageNumbersWithoutAList", 5, 2, 4, 0, nullptr, 255, 0, {2, 3, 4}},
    {"PageListFromPageSetIni", 4, 1, 3, 7, "1,3-4", 255, 0, {1, 3, 4}},
    {"PositionsCountInTheList", 5, 2, 3, 7, "1,3-5", 255, 0, {3, 4}},
    // An item is a decimal number as the preview's page list reads it: blanks before it and
    // anything after its digits are passed over.
    {"ListItemsReadAsThePreviewReadsThem", 4, 1, 3, 7, "1, 3x,4", 255, 0, {1, 3, 4}},
    // CopyUnit 1 repeats the whole range; each page prints once per pass.
    {"CopiesByDocument", 2, 1, 2, 0, nullptr, 3, 1, {1, 2, 1, 2, 1, 2}},
    // CopyUnit 2: the back-end repeats each page.
    {"CopiesByPage", 2, 1, 2, 0, nullptr, 3, 2, {1, 1, 1, 2, 2, 2}},
    {"CopiesByPageInAList", 3, 1, 2, 7, "3,1", 2, 2, {3, 3, 1, 1}},
    {"PageSetValueCutAt250Characters", 4, 1, 2, 7, kLongPageList.c_str(), 255, 0, {1, 3}},
    {"ComoutPageList", 4, 1, 3, 7, "4,1,3", 255, 0, {4, 1, 3}, true},
    {"ComoutCopiesByDocument", 2, 1, 2, 0, nullptr, 3, 1, {1, 2, 1, 2, 1, 2}, true},
    // Without a page list the document's own copy commands stand: no "/{COPY 3}/" is added.
    {"ComoutCopiesByPageKeepTheDocumentsCopies", 2, 1, 2, 0, nullptr, 3, 2, {1, 2}, true},
    {"ComoutCopiesByPageInAList", 3, 1, 2, 7, "3,1", 2, 2, {3, 3, 1, 1}, true},
};
INSTANTIATE_TEST_SUITE_P(Reprint, PmSelectionTest, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.name); });

// The document's X adjustment adds to the stored page's; a sum past the form reader's bound
// is refused as KyAdjust refuses it, never wrapped.
TEST_F(PmTest, AnAdjustmentPastTheBoundIsRefused) {
  Settings("");
  std::string original = home.Path("original.prn"), again = home.Path("again.prn");
  StoreJob(original, 1);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  const struct {
    int x, y, status;
  } rows[] = {{1 << 20, 0, 0}, {(1 << 20) + 1, 0, -40}, {0, -(1 << 20) - 1, -40},
              {INT32_MIN, 0, -40}, {INT32_MAX, INT32_MAX, -40}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    DocInfo info;
    info.I32(24, 1);
    info.I32(0, r.x);
    info.I32(4, r.y);
    EXPECT_EQ(Reprint(rec.file(), again, 1, 1, info), r.status);
  }
}

TEST_F(PmTest, ABadPageListPrintsNothing) {
  Settings("UsePageIniFile=true\n");
  std::filesystem::create_directories(pm_dir_);
  home.WriteIni("pm/PAGESET.INI", "[PageSetting]\n1=2-9\n2=\n");
  StoreJob(home.Path("original.prn"), 3);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  for (int reg : {1, 2, 3}) {  // a page beyond the document, an empty list, no list
    DocInfo info;
    info.I32(24, 3);
    info.I16(20, reg);
    EXPECT_EQ(Reprint(rec.file(), home.Path("again.prn"), 1, 3, info), -1) << reg;
  }
}

TEST_F(PmTest, PrintFlagsSelectThePagesNotYetPrinted) {
  Settings("");
  StoreJob(home.Path("original.prn"), 4);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  // The print manager marks pages 2 and 4 printed: their bits (page 1 first, MSB first).
  std::string doc = paxtest::ReadAll(rec.file());
  ASSERT_GE(doc.size(), 16u);
  auto u32 = [&](size_t at) {
    return static_cast<uint8_t>(doc[at]) | (static_cast<uint8_t>(doc[at + 1]) << 8) |
           (static_cast<uint8_t>(doc[at + 2]) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(doc[at + 3])) << 24);
  };
  ASSERT_EQ(u32(8), 4u);
  size_t flags = u32(12) + 12 * 4;
  ASSERT_LT(flags, doc.size());
  doc[flags] = static_cast<char>(0x50);
  FILE* f = fopen(rec.file().c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(doc.data(), 1, doc.size(), f);
  fclose(f);
  DocInfo info;
  info.I32(24, 4);
  info.I32(332, 1);
  ASSERT_EQ(Reprint(rec.file(), home.Path("again.prn"), 7, 9, info), 0);
  EXPECT_EQ(PrintedPages(home.Path("again.prn")), (std::vector<int>{1, 3}));
  EXPECT_EQ(info.b[20], 123);  // Reg marks the selection by print flags
}

// A reprint to a named PDF file through the PDF back-end itself (the job stored through
// testout): the file holds the pages, and nothing of the job stays in the temporary folder,
// whether the reprint ends well or not.
TEST_F(PmTest, PdfReprintLeavesNothingInTheTemporaryFolder) {
  namespace fs = std::filesystem;
  PAXTEST_REQUIRE_TOOL("qpdf");
  const std::string tmp = home.Path("tmp");
  fs::create_directories(tmp);
  struct Restore {
    const char* old = getenv("TMPDIR");
    std::string kept = old ? old : "";
    ~Restore() { old ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR"); }
  } restore;
  setenv("TMPDIR", tmp.c_str(), 1);
  Settings("");
  StoreJob(home.Path("original.prn"), 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  fs::remove(modules_ + "/libpdfout.so");
  auto left = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) names.push_back(e.path().filename());
    return names;
  };
  DocInfo info;
  info.I32(24, 2);
  EXPECT_EQ(Reprint(rec.file(), home.Path("again.pdf"), 1, 2, info), 0);
  EXPECT_EQ(paxtest::RunTool({"qpdf", "--show-npages", home.Path("again.pdf")}).out, "2\n");
  EXPECT_EQ(left(), std::vector<std::string>{});
  DocInfo beyond;  // the third page is not there: the reprint fails after two
  beyond.I32(24, 2);
  EXPECT_EQ(Reprint(rec.file(), home.Path("failed.pdf"), 1, 3, beyond), -10);
  EXPECT_EQ(left(), std::vector<std::string>{});
}

// The reprint to a PDF file does not end the document: like any job's, the file is complete
// at the document end (KyEndDoc), the next printer switch (also that of the next reprint) or
// KyQuit, and not before.
TEST_F(PmTest, PdfReprintIsCompleteAtTheDocumentEnd) {
  namespace fs = std::filesystem;
  PAXTEST_REQUIRE_TOOL("qpdf");
  Settings("");
  StoreJob(home.Path("original.prn"), 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  fs::remove(modules_ + "/libpdfout.so");
  std::string doc = rec.file(), a = home.Path("a.pdf"), b = home.Path("b.pdf"),
              c = home.Path("c.pdf");
  char kind[] = "PDF", name[] = "reprint";
  auto pages = [](const std::string& f) {
    return paxtest::RunTool({"qpdf", "--show-npages", f}).out;
  };
  int h = KyInit();
  ASSERT_GT(h, 0);
  DocInfo two;
  two.I32(24, 2);
  ASSERT_EQ(KyPrintStart4PM(h, doc.data(), 1, 2, kind, a.data(), nullptr, name, -1, two.b), 0);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(KyEndDoc(h), 0);
  EXPECT_EQ(pages(a), "2\n");
  DocInfo one;
  one.I32(24, 2);
  ASSERT_EQ(KyPrintStart4PM(h, doc.data(), 2, 2, kind, b.data(), nullptr, name, -1, one.b), 0);
  ASSERT_EQ(KyPrintStart4PM(h, doc.data(), 1, 2, kind, c.data(), nullptr, name, -1, two.b), 0);
  EXPECT_EQ(pages(b), "1\n");  // ended by the second reprint's printer switch
  EXPECT_FALSE(fs::exists(c));
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(pages(c), "2\n");
  EXPECT_EQ(pages(a), "2\n");
}

TEST_F(PmTest, DamagedDocumentsGiveAStatus) {
  Settings("");
  StoreJob(home.Path("original.prn"), 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  std::string doc = paxtest::ReadAll(rec.file());
  struct Damage {
    const char* name;
    size_t at;
    char byte;
  } damages[] = {
      {"page count beyond the index", 8, '\x7F'},
      {"index offset beyond the file", 15, '\x7F'},
      {"first form length beyond the file", 19, '\x7F'},
  };
  for (const Damage& d : damages) {
    std::string bad = doc;
    bad[d.at] = d.byte;
    std::string path = home.Path("bad.dat");
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bad.data(), 1, bad.size(), f);
    fclose(f);
    DocInfo info;
    info.I32(24, 2);
    info.I32(332, 1);
    EXPECT_EQ(Reprint(path, home.Path("again.prn"), 1, 2, info), -10) << d.name;
  }
  DocInfo info;
  EXPECT_EQ(Reprint(home.Path("missing.dat"), home.Path("again.prn"), 1, 1, info), -1);
}

}  // namespace
}  // namespace apitest

namespace apitest {
namespace {

TEST_F(PmTest, ComoutDocumentReprintedByteForByte) {
  Settings("FileFormat=COMOUT\n");
  std::string original = home.Path("original.prn"), again = home.Path("again.prn");
  // A refused attribute stored with each page is left out of its page, nothing more.
  StoreJob(original, 3, "FUNC=F(A,B)");
  ASSERT_EQ(DocumentCount(), 1);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  EXPECT_EQ(rec.b[2033], 1);  // the Comout form
  EXPECT_EQ(rec.U16(6), 3);
  std::string doc = paxtest::ReadAll(rec.file());
  ASSERT_GE(doc.size(), 8u);
  EXPECT_EQ(doc.substr(0, 8), std::string("#COMOUT\0", 8));
  DocInfo info;
  info.I32(24, 3);
  ASSERT_EQ(Reprint(rec.file(), again, 1, 3, info), 0);
  std::string a = paxtest::ReadAll(original), b = paxtest::ReadAll(again);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(paxtest::RunTool({"cmp", original, again}).exit_code, 0);
}

// The call's two log lines at its start, as the system writes them: the first runs on into
// the second, which ends without a line end of its own. The document-file source writes
// neither (it leaves before them).
TEST_F(PmTest, ReprintLogsTheCallAndItsDocInfo) {
  const std::string log = home.Path("debug.log"), out = home.Path("again.pdf");
  Settings("", "[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n");
  DocInfo info;
  info.b[8] = 2;    // Copy
  info.b[9] = 255;  // nTray
  info.b[31] = 1;   // CopyUnit
  EXPECT_EQ(Reprint(home.Path("none.dat"), out, 1, 3, info), -1);  // no such document
  const std::string text = paxtest::ReadAll(log);
  const std::string line = "\"" + home.Path("none.dat") + "\", 1(Start), 3(End), \"PDF\", \"" +
                           out +
                           "\", 0, \"reprint\", -1(Idx),...  \xA5\xA5\xA5 (DocInfo) Copy=[2], "
                           "nTray=[255], Reg=[0], CopyUnit=[1](1;\x95\x94\x92P\x88\xCA, "
                           "2;\xBD\xC0\xAF\xB8)";
  size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  const size_t begin = text.rfind('\n', at) + 1;  // the handle stands between
  EXPECT_EQ(text.compare(begin, 16, "KyPrintStart4PM("), 0) << text.substr(begin, at - begin);
  EXPECT_NE(text.compare(at + line.size(), 2, "\r\n"), 0) << text;

  std::filesystem::remove(log);
  DocInfo file_source;
  file_source.I32(324, 1);
  Reprint(home.Path("none.dat"), out, 1, 3, file_source);
  EXPECT_EQ(paxtest::ReadAll(log).find("KyPrintStart4PM("), std::string::npos);
}

TEST_F(PmTest, ComoutPrintFlagsAndPageList) {
  Settings("FileFormat=COMOUT\nUsePageIniFile=True\n");
  std::filesystem::create_directories(pm_dir_);
  home.WriteIni("pm/PAGESET.INI", "[PageSetting]\n2=4,2\n");
  StoreJob(home.Path("original.prn"), 4);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  // With the flag characters "0100" pages 1, 3 and 4 are selected.
  std::string doc = paxtest::ReadAll(rec.file());
  ASSERT_GT(doc.size(), 32u);
  size_t flags = doc.size() - 4 - 26;
  ASSERT_EQ(doc.substr(flags, 4), "1111");  // spool method 2 printed every page
  doc.replace(flags, 4, "0100");
  // The head is known in any case of its letters.
  ASSERT_EQ(doc.compare(0, 8, std::string("#COMOUT\0", 8)), 0);
  doc.replace(0, 7, "#comOut");
  std::string path = home.Path("flagged.dat");
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(doc.data(), 1, doc.size(), f);
  fclose(f);
  DocInfo info;
  info.I32(24, 4);
  info.I32(332, 1);
  ASSERT_EQ(Reprint(path, home.Path("flags.prn"), 1, 4, info), 0);
  EXPECT_EQ(PrintedPages(home.Path("flags.prn")), (std::vector<int>{1, 3, 4}));
  DocInfo listed;
  listed.I32(24, 4);
  listed.I16(20, 2);
  ASSERT_EQ(Reprint(rec.file(), home.Path("list.prn"), 1, 2, listed), 0);
  EXPECT_EQ(PrintedPages(home.Path("list.prn")), (std::vector<int>{4, 2}));
}

}  // namespace
}  // namespace apitest

namespace apitest {
extern "C" int KySetDocName(const char* name);
extern "C" int KyComout(int handle, const char* text);
namespace {

// [LastPage] Command is read once per process: the case runs in a process of its own. Each
// line of the last page flags the first entry equal to it: the line twice on the page, and
// twice in the list, is sent once.
TEST_F(PmTest, LastPageCommandsComeBeforeTheEndOfAShortRange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Settings("FileFormat=COMOUT\n[LastPage]\nCommand=/{SORT 1}/,/{STAP 2}/,/{stap 2}/\n");
  auto run = [&]() -> bool {
    int h = KyInit();
    if (h <= 0 || KySetSpoolFileName(home.Path("original.prn").c_str()) != 0) return false;
    for (int p = 1; p <= 5; ++p) {
      KySetForm(h, form_.c_str(), 1);
      if (p == 5) KyComout(h, "/{STAP 2}/"), KyComout(h, "/{STAP 2}/");
      KysOut(h, "ALIGN0", ("PAGE" + std::to_string(p)).c_str());
      KyEndPage(h);
    }
    KyQuit(h);
    Rec rec;
    if (!Record(1, &rec)) return false;
    ClearTrace();
    DocInfo info;
    info.I32(24, 5);
    std::string again = home.Path("again.prn");
    if (Reprint(rec.file(), again, 2, 3, info) != 0) return false;
    if (PrintedPages(again) != std::vector<int>{2, 3}) return false;
    std::vector<std::string> sent = Commands();
    std::vector<size_t> eofd, stap;
    for (size_t i = 0; i < sent.size(); ++i) {
      if (sent[i] == "/{EOFD}/") eofd.push_back(i);
      if (sent[i] == "/{STAP 2}/" || sent[i] == "/{stap 2}/") stap.push_back(i);
    }
    // Only the command page 5 holds, once, before the end of page 3 (the range's last).
    return eofd.size() == 2 && stap.size() == 1 && stap[0] > eofd[0] && stap[0] < eofd[1];
  };
  EXPECT_EXIT({ exit(run() ? 0 : 1); }, ::testing::ExitedWithCode(0), "");
}

TEST_F(PmTest, ManagementPageBeforeThePages) {
  Settings("");
  // A management form with two of the document record's fields.
  std::string form = home.Path("manage.frm");
  std::string field =
      " 0 10 1 1 1 1 780 0 400 Y 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 "
      "\"\" 0\r\n";
  auto line = [&](int n, const char* name, int y) {
    std::string f = field;
    f.replace(f.find(" Y "), 3, " " + std::to_string(y) + " ");
    return "Field " + std::to_string(n) + " " + name + f;
  };
  std::string text = "Page 2 0 0 0 0 0 1 1 \"MANAGE\" \"\" 0 0 0\r\n" +
                     line(1, "OW\x95\xB6\x8F\x91\x96\xBC", 200) +     // OW文書名
                     line(2, "OW\xCD\xDF\xB0\xBC\xDE\x90\x94", 400);  // OWﾍﾟｰｼﾞ数
  FILE* f = fopen(form.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetDocName("MYDOC"), 0);
  KyQuit(h);
  StoreJob(home.Path("original.prn"), 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  DocInfo info;
  info.I32(24, 2);
  info.b[28] = 1;  // management page
  info.b[29] = 1;  // before the pages
  memcpy(info.b + 32, form.data(), form.size());
  info.I32(288, -1);
  info.I32(300, 1);
  ASSERT_EQ(Reprint(rec.file(), home.Path("again.prn"), 1, 2, info), 0);
  std::string out = paxtest::ReadAll(home.Path("again.prn"));
  size_t manage = out.find("F 1 0 400 400 2");  // the page count
  ASSERT_NE(manage, std::string::npos) << out;
  EXPECT_LT(manage, out.find("PAGE1"));
  EXPECT_EQ(PrintedPages(home.Path("again.prn")), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace apitest

namespace apitest {
namespace {

// Every number of a Comout document's trailer and page index is checked against the file.
TEST_F(PmTest, DamagedComoutDocumentsGiveAStatus) {
  Settings("FileFormat=COMOUT\n");
  StoreJob(home.Path("original.prn"), 2);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  const std::string doc = paxtest::ReadAll(rec.file());
  ASSERT_GT(doc.size(), 24u + 2 * 58);
  const size_t trailer = doc.size() - 24;
  const size_t index = static_cast<size_t>(atol(doc.substr(trailer + 12, 10).c_str()));
  struct Damage {
    const char* name;
    size_t at;
    std::string bytes;
  } damages[] = {
      {"page count beyond the index", trailer, "0000009999"},
      {"page count not digits", trailer, "00000000x2"},
      {"index offset beyond the file", trailer + 12, "0999999999"},
      {"command block beyond the file", index, "0999999990"},
      {"command size beyond the file", index + 11, "0999999990"},
      {"form copy size beyond the file", index + 35, "0999999990"},
      {"index line broken", index + 56, "XX"},
  };
  for (const Damage& d : damages) {
    std::string bad = doc;
    bad.replace(d.at, d.bytes.size(), d.bytes);
    std::string path = home.Path("bad.dat");
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bad.data(), 1, bad.size(), f);
    fclose(f);
    DocInfo info;
    info.I32(24, 2);
    EXPECT_EQ(Reprint(path, home.Path("again.prn"), 1, 2, info), -10) << d.name;
  }
  // A truncated document: no sound trailer.
  std::string path = home.Path("short.dat");
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(doc.data(), 1, 20, f);
  fclose(f);
  DocInfo info;
  info.I32(24, 2);
  info.I32(332, 1);  // the print-flag selection reads the short file too
  EXPECT_EQ(Reprint(path, home.Path("again.prn"), 1, 2, info), -10);
}

TEST_F(PmTest, BitmapFieldListOfCallFunc12) {
  const std::string log = home.Path("debug.log");
  Settings("", "[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  char name[] = "/tmp/picture.bmp";
  // The sample form has 15 Field lines.
  EXPECT_EQ(KyCallFunc4PM(12, 15, nullptr, name, 0), -1);
  EXPECT_EQ(KyCallFunc4PM(12, -1, nullptr, name, 0), -1);
  EXPECT_EQ(KyCallFunc4PM(12, 3, nullptr, name, 0), 0);
  // The line as the system writes it, with no line end of its own.
  EXPECT_NE(paxtest::ReadAll(log).find(
                "BMP Field Set FldIdx=[3], FileName=[/tmp/picture.bmp]KyCallFunc4PM Exit ...\r\n"),
            std::string::npos)
      << paxtest::ReadAll(log);
  EXPECT_STREQ(KyGetBmpFileName(3), "/tmp/picture.bmp");
  EXPECT_EQ(KyGetBmpFileName(-1), nullptr);
  EXPECT_EQ(KyGetBmpFileName(3), nullptr);
  EXPECT_EQ(KyCallFunc4PM(99, 1, nullptr, nullptr, 2), 0);
  KyQuit(h);
}

}  // namespace
}  // namespace apitest


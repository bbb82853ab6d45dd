// EnumPPDFileData: the key kinds, the buffer contract (cleared, whole strings, never past
// its size), the byte count and the out count, and -302 for a file that cannot be read.
#include <cstring>
#include <string>
#include <vector>

#include "ppd_test_util.h"
#include "pswriter/ps_output.h"

namespace {

using PpdEnumTest = pstest::PpdTest;

// Covers the three places a key can be in: Duplex is a UI inside a group, PageSize a UI outside
// one, and PaperDimension has no UI. EnumCountsBytesAsTheExamplesSay and the small buffer test
// depend on the lengths of these strings.
const char kSample[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*% Our own sample printer, written for these tests.\n"
    "*ModelName: \"Paxtest Model 1\"\n"
    "*DefaultPageSize: A4\n"
    "*OpenGroup: InstallableOptions/Options Installed\n"
    "*OpenUI *Duplex/Two-sided: PickOne\n"
    "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
    "*Duplex Long: \"<</Duplex true>>setpagedevice\"/Long edge\n"
    "*CloseUI: *Duplex\n"
    "*CloseGroup: InstallableOptions\n"
    "*OpenUI *PageSize/Page Size: PickOne\n"
    "*PageSize A4/A4 paper: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*PageSize Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*PaperDimension A4: \"595 842\"\n"
    "*PaperDimension B5/B5 (JIS): \"516 729\"\n";

// One query and the strings it must list, in order; an empty list means that nothing matches,
// which is a count of 0 and not an error.
struct EnumCase {
  const char* name;
  const char* key;
  const char* kind;
  std::vector<std::string> strings;
};

// The kind matches in any case. The key does so for Option and Value, but Default and Main need
// its exact case. An option answers the text after its slash, or its keyword if it has none: "A4
// paper", but "Letter". The text after a value likewise replaces the value, as "Long edge" does.
const EnumCase kCases[] = {
    {"default", "PageSize", "Default", {"A4"}},
    {"default_exact_case", "pagesize", "Default", {}},
    {"options_outside_ui", "PaperDimension", "Option", {"A4", "B5 (JIS)"}},
    {"values_outside_ui", "PaperDimension", "Value", {"595 842", "516 729"}},
    {"kind_and_key_any_case", "paperdimension", "vALUE", {"595 842", "516 729"}},
    {"main_first_line_only", "PaperDimension", "Main", {"595 842"}},
    {"main_exact_case", "modelname", "Main", {}},
    {"main", "ModelName", "MAIN", {"Paxtest Model 1"}},
    {"ui_options", "PageSize", "Option", {"A4 paper", "Letter"}},
    {"ui_values",
     "PageSize",
     "Value",
     {"<</PageSize[595 842]>>setpagedevice", "<</PageSize[612 792]>>setpagedevice"}},
    {"group_ui_options", "duplex", "Option", {"Off", "Long"}},
    {"group_ui_values", "Duplex", "Value", {"<</Duplex false>>setpagedevice", "Long edge"}},
    {"unknown_kind", "PageSize", "Other", {}},
    {"unknown_key", "Nothing", "Option", {}},
};

class EnumTest : public pstest::PpdTest, public ::testing::WithParamInterface<EnumCase> {};

TEST_P(EnumTest, ListsStrings) {
  const EnumCase& c = GetParam();
  std::string path = Write("sample.ppd", kSample);
  char buf[512];
  // Filled with a byte that is not zero, so the check of the rest below proves that the call
  // cleared it.
  std::memset(buf, 'x', sizeof buf);
  int count = -1;
  pstest::CaptureLog();
  int r = EnumPPDFileData(path.c_str(), c.key, c.kind, buf, sizeof buf, &count);
  pstest::CapturedLog();
  std::string expect;
  // Each string carries its own null byte, and the list has no extra one at the end, so the return
  // value is the sum of the lengths plus one for each string.
  for (const std::string& s : c.strings) expect += s + '\0';
  EXPECT_EQ(r, static_cast<int>(expect.size()));
  EXPECT_EQ(count, static_cast<int>(c.strings.size()));
  EXPECT_EQ(std::string(buf, expect.size()), expect);
  EXPECT_EQ(std::string(buf + expect.size(), sizeof buf - expect.size()),
            std::string(sizeof buf - expect.size(), '\0'));  // the rest was cleared
}

// The row's name becomes part of the test name, where googletest takes only letters, digits and
// underscores, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Kinds, EnumTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the strings come from, in order: the UIs of the groups, then the UIs outside them,
// then the main keys of the same name; a repeated default answers its first line, and a
// query of the same name is not a default.
TEST_F(PpdEnumTest, EnumTakesGroupsThenUisThenMainKeys) {
  // The file has the three sources in the reverse of the expected order: main key, then outside
  // UI, then group. A plain walk through the file would therefore fail.
  std::string path = Write("order.ppd",
                           "*?Resolution: \"query\"\n"
                           "*DefaultResolution: 600dpi\n"
                           "*DefaultResolution: 300dpi\n"
                           "*Resolution 1200dpi: \"main\"\n"
                           "*OpenUI *Resolution: PickOne\n"
                           "*Resolution 600dpi: \"outside\"\n"
                           "*CloseUI: *Resolution\n"
                           "*OpenGroup: General\n"
                           "*OpenUI *Resolution: PickOne\n"
                           "*Resolution 300dpi: \"grouped\"\n"
                           "*CloseUI: *Resolution\n"
                           "*CloseGroup: General\n");
  const struct {
    const char* kind;
    std::vector<std::string> strings;
  } cases[] = {{"Option", {"300dpi", "600dpi", "1200dpi"}},
               {"Value", {"grouped", "outside", "main"}},
               {"Default", {"600dpi"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    char buf[128] = {};
    int count = -1;
    pstest::CaptureLog();
    int r = EnumPPDFileData(path.c_str(), "Resolution", c.kind, buf, sizeof buf, &count);
    pstest::CapturedLog();
    std::string expect;
    for (const std::string& str : c.strings) expect += str + '\0';
    // A failure such as -302 would turn into a huge length when converted to size_t, so it is
    // taken as an empty list.
    EXPECT_EQ(std::string(buf, r > 0 ? r : 0), expect);
    EXPECT_EQ(count, static_cast<int>(c.strings.size()));
  }
}

TEST_F(PpdEnumTest, EnumCountsBytesAsTheExamplesSay) {
  std::string path = Write("sample.ppd", kSample);
  char buf[64];
  int count = 0;
  pstest::CaptureLog();
  EXPECT_EQ(EnumPPDFileData(path.c_str(), "PageSize", "Default", buf, sizeof buf, &count), 3);
  // "A4" takes 3 bytes with its null and "B5 (JIS)" takes 9, which makes 12.
  EXPECT_EQ(EnumPPDFileData(path.c_str(), "PaperDimension", "Option", buf, sizeof buf, &count), 12);
  EXPECT_EQ(count, 2);
  pstest::CapturedLog();
}

TEST_F(PpdEnumTest, EnumMissingFile) {
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  // Starts at 5 to show that a failed call still sets the count to 0.
  int count = 5;
  pstest::CaptureLog();
  EXPECT_EQ(
      EnumPPDFileData((home.dir() + "/none.ppd").c_str(), "A", "Main", buf, sizeof buf, &count),
      -302);
  // A null path gives the same status as a file that is not there.
  EXPECT_EQ(EnumPPDFileData(nullptr, "A", "Main", buf, sizeof buf, &count), -302);
  std::string e = pstest::CapturedLog();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
  // The message names the file without its directory.
  EXPECT_NE(e.find("PPDP: Warning - Unable to open none.ppd!!\n"), std::string::npos);
}

TEST_F(PpdEnumTest, EnumWindowsPathAndNameCase) {
  Write("Sample.PPD", kSample);
  // The file was saved as "Sample.PPD". To find it, the call must drop the drive, turn the
  // backslashes round and, where file names are case sensitive, match the name in any case.
  std::string winPath = "C:" + home.dir() + "/sample.ppd";
  for (char& c : winPath)
    if (c == '/') c = '\\';
  char buf[64];
  int count = 0;
  pstest::CaptureLog();
  EXPECT_EQ(EnumPPDFileData(winPath.c_str(), "PageSize", "Default", buf, sizeof buf, &count), 3);
  pstest::CapturedLog();
  EXPECT_STREQ(buf, "A4");
}

// A small buffer holds whole strings only and nothing is written past its size.
TEST_F(PpdEnumTest, EnumNeverWritesPastTheBuffer) {
  std::string path = Write("sample.ppd", kSample);
  struct Case {
    int size;
    int bytes;
    int count;
  };
  // The strings need 3 and 9 bytes. Size 2 cannot hold even the first with its null, size 11 is
  // one short of both and so gives the first alone, and 12 fits exactly.
  const Case cases[] = {{0, 0, 0}, {2, 0, 0}, {3, 3, 1}, {11, 3, 1}, {12, 12, 2}};
  for (const Case& c : cases) {
    // The 8 bytes after the stated size are a guard that must still hold 'g' after the call. They
    // also give size 0 a real pointer.
    std::vector<char> buf(c.size + 8, 'g');
    int count = -1;
    pstest::CaptureLog();
    int r = EnumPPDFileData(path.c_str(), "PaperDimension", "Option", buf.data(), c.size, &count);
    pstest::CapturedLog();
    EXPECT_EQ(r, c.bytes) << c.size;
    EXPECT_EQ(count, c.count) << c.size;
    EXPECT_EQ(std::string(buf.data() + c.size, 8), std::string(8, 'g')) << c.size;
  }
  int count = -1;
  pstest::CaptureLog();
  // A null buffer counts as no room whatever size is passed, and the count pointer may be null
  // too.
  EXPECT_EQ(EnumPPDFileData(path.c_str(), "PaperDimension", "Option", nullptr, 100, &count), 0);
  EXPECT_EQ(EnumPPDFileData(path.c_str(), "PaperDimension", "Option", nullptr, 0, nullptr), 0);
  pstest::CapturedLog();
  EXPECT_EQ(count, 0);
}

TEST_F(PpdEnumTest, EnumLogsOnlyWithDebugOn) {
  static std::vector<std::string> lines;
  lines.clear();
  ps::PsHost host;
  host.debugOn = [] { return true; };
  host.log = [](const char* text, int level) {
    lines.push_back(std::to_string(level) + ":" + text);
  };
  // Only the first of the two calls below runs with this host. The second runs after it was
  // replaced by an empty one and must add no lines.
  ps::SetPsHost(host);
  std::string path = Write("sample.ppd", kSample);
  char buf[8];
  int count;
  EnumPPDFileData(path.c_str(), "PageSize", "Default", buf, sizeof buf, &count);
  ps::SetPsHost(ps::PsHost{});
  EnumPPDFileData(path.c_str(), "PageSize", "Default", buf, sizeof buf, &count);
  // The reader's reference counts (before and after the free) come at level 5 too.
  std::vector<std::string> counts;
  // Moves the reference count lines out of the list, leaving what EnumPPDFileData itself logs.
  // erase returns the next element, so the iterator advances only when nothing was removed.
  for (auto it = lines.begin(); it != lines.end();)
    if (it->rfind("5:refCount = ", 0) == 0) {
      counts.push_back(*it);
      it = lines.erase(it);
    } else {
      ++it;
    }
  EXPECT_EQ(counts.size(), 2u);
  // Stops the test here if the count is wrong, because lines[0] is read next.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "5:<EnumPPDFileData> PPDFile=[" + path + "] KeyName=[PageSize] KeyKind=[Default]\r\n");
}

}  // namespace

// A file that includes itself: the loop is reported and the list is that of the file read
// once (it used to list every option nine times).
TEST_F(PpdEnumTest, SelfIncludingFileGivesAStatus) {
  // The sample with one line added that includes the file under its own name, so the expected 12
  // bytes and 2 strings are those of the plain sample.
  std::string path = Write("self.ppd", std::string(kSample) + "*Include: \"self.ppd\"\n");
  char buf[512];
  int count = -1;
  pstest::CaptureLog();
  int r = EnumPPDFileData(path.c_str(), "PaperDimension", "Option", buf, sizeof buf, &count);
  std::string e = pstest::CapturedLog();
  EXPECT_EQ(r, 12) << e;
  EXPECT_EQ(count, 2);
  // The loop shows up only in the log; the return value is still the normal byte count.
  EXPECT_NE(e.find("Recursive include"), std::string::npos) << e;
}

// Whole jobs through libtestout.so, loaded as printapi loads a back-end: a sample form with
// the six alignments, vertical text, pitch, the Keta cut, link fields, masks and Move objects.
// Each case is checked on the rendered page (PBM at 400 dpi, one dot per form unit) and in the
// trace. With 10.5 point characters a half-width cell is 29 units wide and 58 high.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/bmp.h"
#include "testing/temp_home.h"
#include "testing/testout_library.h"

namespace {

struct Pbm {
  int w = 0, h = 0;
  std::vector<uint8_t> bits;
  bool At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    size_t row = (static_cast<size_t>(w) + 7) / 8;
    return bits[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8));
  }
  // Starts of the black runs on row y between x0 and x1.
  std::vector<int> RunsX(int y, int x0, int x1) const {
    std::vector<int> out;
    for (int x = x0; x < x1; ++x)
      if (At(x, y) && !At(x - 1, y)) out.push_back(x);
    return out;
  }
  std::vector<int> RunsY(int x, int y0, int y1) const {
    std::vector<int> out;
    for (int y = y0; y < y1; ++y)
      if (At(x, y) && !At(x, y - 1)) out.push_back(y);
    return out;
  }
};

Pbm ReadPbm(const std::string& path) {
  Pbm p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic >> p.w >> p.h;
  in.get();
  if (magic != "P4") return Pbm{};
  p.bits.resize((static_cast<size_t>(p.w) + 7) / 8 * static_cast<size_t>(p.h));
  in.read(reinterpret_cast<char*>(p.bits.data()), static_cast<std::streamsize>(p.bits.size()));
  return p;
}

// A Field line: the tokens the cases vary, the rest 0 / empty.
std::string FieldLine(int n, const std::string& name, int keta, int end, int dir, int x, int y,
                      int hensyu, const std::string& link = "", int han_zen = 0,
                      const std::string& masks = "0", int data_style = 0) {
  return "Field " + std::to_string(n) + " " + name + " 0 " + std::to_string(keta) + " 1 1 1 1 " +
         std::to_string(end) + " " + std::to_string(dir) + " " + std::to_string(x) + " " +
         std::to_string(y) + " 105 0 0 0 0 0 0 0 0 0 0 " + std::to_string(hensyu) +
         " \"\" \"\" \"\" \"1\" -1 0 " + std::to_string(data_style) + " 0 0 0 0 \"" + link + "\" " +
         std::to_string(han_zen) + " " + masks + "\n";
}

// Rows of the form: every case its own line (y), X 100, EndPos 480 unless said.
const int kY[] = {200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300};

std::string SampleForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Sample\"\n";
  f += FieldLine(1, "left", 10, 480, 0, 100, kY[0], 0);
  f += FieldLine(2, "right", 10, 480, 0, 100, kY[1], 1);
  f += FieldLine(3, "trim", 10, 480, 0, 100, kY[2], 2);
  f += FieldLine(4, "centre", 10, 480, 0, 100, kY[3], 3);
  f += FieldLine(5, "spread", 10, 480, 0, 100, kY[4], 4);
  f += FieldLine(6, "right5", 10, 480, 0, 100, kY[5], 5);
  f += FieldLine(7, "cut", 5, 245, 0, 100, kY[6], 2);
  f += FieldLine(8, "link1", 5, 245, 0, 100, kY[7], 0, "LINK2");
  f += FieldLine(9, "link2", 5, 245, 0, 100, kY[8], 0);
  f += FieldLine(10, "masked", 10, 480, 0, 100, kY[9], 0, "", 0, "1 1");
  f += FieldLine(11, "source", 10, 480, 0, 100, kY[10], 0);
  // Vertical: Keta 4 from Y 2000 to 2232 + 3 x 20 of pitch.
  f += FieldLine(12, "tate", 4, 2292, 1, 1500, 2000, 0);
  f += "Mask 0 170 " + std::to_string(kY[9] - 10) + " 230 " + std::to_string(kY[9] + 60) +
       " \"1\"\n";
  f += "Move source 3 4 NOTES \"1\"\n";
  f += "mField 1 notes 0 10 1 1 1 1 480 0 100 " + std::to_string(kY[11]) +
       " 105 0 0 0 0 0 0 0 0 0 0 0 \"1\" 0 0 0 0 0 0 0\n";
  return f;
}

class Render : public paxtest::TestoutLibraryTest {
 protected:
  Render() : TestoutLibraryTest(400) {}
  int Send(const std::string& text) {
    std::string copy = text;
    from1a_(static_cast<int>(copy.size()), copy.data());
    return Sym<int (*)()>("GetStatus")();
  }
  void Field(const std::string& name, const std::string& data) {
    Send("/{FDID " + name + "}/\r\n");
    Send(data + "\r\n");
  }
  // The job as printapi drives it: InitPrinter, job start, form, data, page end, job end.
  // form: the form file's bytes as they are written (else the sample form, CR LF ends).
  void RunJob(const std::string& form_bytes = "") {
    ASSERT_EQ(Sym<int (*)(int, void*)>("InitPrinter")(0, nullptr), 1);
    Sym<int (*)(int)>("Start_End_Signal")(0);
    Sym<int (*)(const char*)>("PM_SetSpoolFileName")(home.Path("JOB.PRN").c_str());
    if (form_bytes.empty())
      home.WriteIni("SAMPLE.FRM", SampleForm());
    else
      home.WriteFile("SAMPLE.FRM", form_bytes);
    std::string form = home.Path("SAMPLE.FRM");
    ASSERT_EQ(Sym<int (*)(const char*)>("AllocInitialize")(form.c_str()), 1);
    ASSERT_EQ(Send("/{READ " + form + "}/\r\n"), 0);
    Send("/{CALC 1}/\r\n");  // the link pass runs with the calculation switch on
    Send("/{MODE R}/\r\n");
    Field("left", "ABC");
    Field("right", "ABC");
    Field("trim", "  AB");
    Field("centre", "ABC");
    Field("spread", "ABC");
    Field("right5", "AB  ");
    Field("cut", "AB\x82\xA0\x82\xA2");  // AB, then two full-width characters
    Field("link1", "ABCDEFGHIJKL");      // 12 bytes over two fields of Keta 5
    Field("masked", "ABCDEFGHIJ");       // the Mask covers C and D
    Field("source", "ABCDEFGHIJ");       // the Move takes CDEF into NOTES
    Field("tate",
          "A\x81\x41"
          "B");  // a full-width comma turns in vertical writing
    EXPECT_EQ(Send("/{EOFD}/\r\n"), 0);
    Sym<int (*)(int)>("Start_End_Signal")(1);
    Sym<int (*)()>("DeAlloc")();
    page_ = ReadPbm(home.Path("page-0001.pbm"));
    trace_ = paxtest::ReadAll(home.Path("trace.txt"));
  }
  // The trace line of a field's output (the text as placed).
  std::string FieldTrace(int field) {
    std::istringstream in(trace_);
    std::string line, head = "D_FieldSubXXXX\t" + std::to_string(field) + ",";
    while (std::getline(in, line))
      if (line.rfind(head, 0) == 0) return line.substr(line.find(' ') + 1);
    return "<none>";
  }
  int Mid(int row) const { return kY[row] + 29; }

  Pbm page_;
  std::string trace_;
};

struct PlaceCase {
  const char* name;
  int field;  // 0-based Field index
  int row;
  std::vector<int> starts;  // x of each drawn character cell
  const char* text;         // the text as placed (trace)
};

// Pitch of the Keta 10 fields: (380 - 10 x 29) / 9 = 10, so a cell every 39 units.
const PlaceCase kPlaceCases[] = {
    {"Left", 0, 0, {100, 139, 178}, "ABC"},
    {"Right", 1, 1, {373, 412, 451}, "       ABC"},
    {"LeftTrimmed", 2, 2, {100, 139}, "AB"},
    // (380 - 3 x 29 - 2 x 10) / 2 = 136
    {"Centred", 3, 3, {236, 275, 314}, "ABC"},
    // (380 - 87) / 2 gaps = 146.5 per gap
    {"Spread", 4, 4, {100, 275, 451}, "ABC"},
    {"RightKind5", 5, 5, {412, 451}, "        AB"},
    // Keta 5 takes A, B and the first full-width character, never half of the second.
    {"KetaCut", 6, 6, {100, 129, 158}, "AB\x82\xA0"},
    {"LinkFirst", 7, 7, {100, 129, 158, 187, 216}, "ABCDE"},
    {"LinkSecond", 8, 8, {100, 129, 158, 187, 216}, "FGHIJ"},
    // The Mask (x 170..230) blanks C (178) and D (217).
    {"Masked", 9, 9, {100, 139, 256, 295, 334, 373, 412, 451}, "AB  EFGHIJ"},
    // The Move blanks CDEF in the source.
    {"MoveSource", 10, 10, {100, 139, 334, 373, 412, 451}, "AB    GHIJ"},
};

TEST_F(Render, SampleFormPlacesEveryCase) {
  RunJob();
  ASSERT_GT(page_.w, 0) << "no page image";
  EXPECT_EQ(page_.w, 3307);
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_.RunsX(Mid(c.row), 0, 1000), c.starts);
    std::string t = FieldTrace(c.field);
    EXPECT_NE(t.find(std::string("text=") + c.text), std::string::npos) << t;
  }
  // The Move's part in the mField.
  EXPECT_NE(trace_.find("D_MFieldSubXXXX\t0,0,0 row=0 text=CDEF"), std::string::npos);
  EXPECT_EQ(page_.RunsX(Mid(11), 0, 1000), (std::vector<int>{100, 139, 178, 217}));
  // Link text beyond both fields is dropped: KL has no field.
  EXPECT_EQ(trace_.find("text=KL"), std::string::npos);
}

// Fault pinned: a line ending CR CR LF (CR LF ends converted once more) kept a CR in its last
// token, which then read as 0: the rule's Y2 here, the Field lines' last numbers.
TEST_F(Render, LinesEndingInTwoCarriageReturnsReadAsOneLineEnd) {
  std::string form = SampleForm() + "Line 0 2 0 100 3000 1500 3000\n", doubled;
  for (char c : form) doubled += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  RunJob(doubled);
  ASSERT_GT(page_.w, 0) << "no page image";
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_.RunsX(Mid(c.row), 0, 1000), c.starts);
  }
  EXPECT_EQ(page_.RunsX(3000, 0, 2000), (std::vector<int>{100}));
  EXPECT_TRUE(page_.At(1500, 3000));
  EXPECT_FALSE(page_.At(1500, 100));
}

TEST_F(Render, VerticalTextStacksDownWithItsPitch) {
  RunJob();
  SCOPED_TRACE(FieldTrace(11));
  // Keta 4 over 292 units: (292 - 4 x 58) / 3 = 20 between cells, so a cell every 78.
  EXPECT_EQ(page_.RunsY(1510, 1900, 2400), (std::vector<int>{2000, 2156}));
  // The full-width comma between them is moved right by 65% of its cell (37) and up by 60%
  // (34).
  EXPECT_EQ(page_.RunsY(1545, 1900, 2400), (std::vector<int>{2078 - 34}));
  EXPECT_EQ(page_.RunsX(2078 - 34 + 5, 1530, 1700), (std::vector<int>{1537}));
}

// An mField of Keta 10 over 100 units (10 cells of 29 need 290) whose tokens 35 and 36 are
// 0 and 1. The older layout (mFieldOld, default 1) reads 36 as MinusFlg: the cells are
// condensed into the span and run together. The newer one reads 36 as HanFont and keeps
// MinusFlg 0: the cells stand side by side past the end. The setting is read once per load
// of the back-end, and each case loads it afresh.
std::string CondensedMFieldForm() {
  return "Page 2 0 0 0 0 0 1 1 \"Sample\"\n" + FieldLine(1, "source", 10, 480, 0, 100, kY[0], 0) +
         "Move source 1 10 NOTES \"1\"\n"
         "mField 1 notes 0 10 1 1 1 1 200 0 100 " +
         std::to_string(kY[11]) +
         " 105 0 0 0 0 0 0 0 0 0 0 0 \"1\" 0 0 0 0 0 0 0 0 0 0 1\n";
}

TEST_F(Render, MFieldTokensFollowTheLayoutSetting) {
  struct Case {
    const char* setting;
    std::vector<int> starts;
  };
  const Case cases[] = {
      {"", {100}},
      {"[Printer]\nmFieldOld=0\n", {100, 129, 158, 187, 216, 245, 274, 303, 332, 361}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    if (lib_) dlclose(lib_);
    home.WriteIni("QZREPORT.INI", std::string("[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n"
                                              "[SpoolMode]\nMode=1\n") +
                                      c.setting);
    lib_ = dlopen(paxtest::TestoutLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    from1a_ = Sym<int (*)(int, char*)>("from1A");
    RunJob(CondensedMFieldForm());
    ASSERT_GT(page_.w, 0) << "no page image";
    EXPECT_NE(trace_.find("D_MFieldSubXXXX\t0,0,0 row=0 text=ABCDEFGHIJ"), std::string::npos);
    EXPECT_EQ(page_.RunsX(Mid(11), 0, 1000), c.starts);
  }
}

// The page routine hands every page to the picture step, not only pages of a form with Bitmap
// objects: a picture field (DataStyle 3) prints on a form that has none.
TEST_F(Render, PictureFieldPrintsOnAFormWithoutBitmapObjects) {
  home.WriteFile("PIC.BMP", paxtest::BlackBmp(64, 32));
  std::string form = "Page 2 0 0 0 0 0 1 1 \"Sample\"\r\n" +
                     FieldLine(1, "left", 10, 480, 0, 100, kY[0], 0) +
                     FieldLine(2, "pic", 10, 1164, 0, 1100, 2000, 0, "", 0, "0", 3);
  home.WriteFile("PIC.FRM", form);
  ASSERT_EQ(Sym<int (*)(int, void*)>("InitPrinter")(0, nullptr), 1);
  Sym<int (*)(int)>("Start_End_Signal")(0);
  Sym<int (*)(const char*)>("PM_SetSpoolFileName")(home.Path("JOB.PRN").c_str());
  std::string path = home.Path("PIC.FRM");
  ASSERT_EQ(Sym<int (*)(const char*)>("AllocInitialize")(path.c_str()), 1);
  ASSERT_EQ(Send("/{READ " + path + "}/\r\n"), 0);
  Send("/{MODE R}/\r\n");
  Field("pic", home.Path("PIC.BMP"));
  EXPECT_EQ(Send("/{EOFD}/\r\n"), 0);
  Sym<int (*)(int)>("Start_End_Signal")(1);
  Sym<int (*)()>("DeAlloc")();
  page_ = ReadPbm(home.Path("page-0001.pbm"));
  trace_ = paxtest::ReadAll(home.Path("trace.txt"));
  ASSERT_GT(page_.w, 0) << "no page image";
  // 64 units wide (end 1164 - X 1100) and 105 high (the field's Size), at 400 dpi.
  EXPECT_NE(trace_.find("D_BitmapXXXX\t1100,2000,64,105,"), std::string::npos) << trace_;
  EXPECT_TRUE(page_.At(1100, 2000));
  EXPECT_TRUE(page_.At(1163, 2104));
  EXPECT_FALSE(page_.At(1164, 2000));
}

TEST_F(Render, TraceRecordsTheWriterOperationsInOrder) {
  RunJob();
  std::vector<std::string> ops;
  std::istringstream in(trace_);
  for (std::string line; std::getline(in, line);) {
    std::string op = line.substr(0, line.find('\t'));
    if (op == "STD_Init" || op == "FormRegistStart" || op == "Page_Out" || op == "STD_End" ||
        op == "FormRegistEnd" || op == "D_JobEnd" || op == "D_FieldBegin" || op == "D_FieldEnd")
      ops.push_back(op == "D_JobEnd" ? line : op);
  }
  std::vector<std::string> want = {"D_JobEnd\t0",  "STD_Init",      "FormRegistStart", "Page_Out",
                                   "D_FieldBegin", "D_FieldEnd",    "D_FieldBegin",    "D_FieldEnd",
                                   "STD_End",      "FormRegistEnd", "D_JobEnd\t1"};
  EXPECT_EQ(ops, want);
  // Deterministic mode: the fixed clock.
  EXPECT_NE(trace_.find("STD_Init\t2000-01-01 00:00:00"), std::string::npos);
  // The spool file holds the page description the writer produced.
  std::string spooled = paxtest::ReadAll(home.Path("JOB.PRN"));
  EXPECT_EQ(spooled.rfind("P 1 0 0\n", 0), 0u);
  EXPECT_NE(spooled.find("F 0 0 100 200 ABC\n"), std::string::npos);
  EXPECT_NE(spooled.find("J END 1\n"), std::string::npos);
}

}  // namespace

// Paper reduction around one page: the ratio between the papers' printable areas, the
// scaled and rounded coordinates, the centring offset, and every value put back afterwards.
#include "engine/paper_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "testing/temp_home.h"

namespace {

// A B4 form (paper code 5) with one object of each kind the reduction scales.
const std::string kB4Form =
    "Page 5 0 %K 0 40 80 1 1 \"B4\" \"\" 0 0 0\n"
    "Line 1 2 0 101 203 3001 203 0 \"1\" 0 0\n"
    "Box 1 2 0 0 1 500 500 1001 1001 1 40 0 0 \"1\" 0 0 0\n"
    "Text 0 1 1 1 1 2000 0 1000 1500 105 0 0 0 0 0 0 0 0 0 0 \"text\" \"1\" 0 0 1 0 0 0 0\n"
    "Field 1 F 0 10 1 1 1 1 2000 0 1000 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
    "-1 0 0 4 1 150 \"\" 0\n";

class ReductionTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineState();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    engine::InstallPaperReduction();
    ASSERT_EQ(engine::AllocSepaBuff(), 0);
  }
  void TearDown() override {
    engine::SizeFree();
    engine::FreeFormTables();
    engine::FreeSepaBuff();
    engine::Tables().page = engine::PageRecord{};
    engine::ResetEngineState();
    engine::ResetEngineStatus();
  }
  void LoadForm(int reduce_kind) {
    std::string text = kB4Form;
    text.replace(text.find("%K"), 2, std::to_string(reduce_kind));
    home.WriteIni("B4.FRM", text);
    std::string path = home.Path("B4.FRM");
    engine::FormCounts counts{};
    ASSERT_EQ(engine::GetShosikiInfo(path.c_str(), &counts), 1);
    ASSERT_TRUE(engine::AllocFormTables(counts));
    ASSERT_EQ(engine::ReadFormDefinition(path.c_str()), 0);
  }
  // The page loop's order around one page.
  void BeforePage() {
    engine::Services().get_reduce_size_info();
    engine::Services().size_free();
    engine::Services().size_save();
    engine::Services().size_exc();
  }
  void AfterPage() {
    engine::Services().size_restore();
    engine::Services().size_free();
  }
  engine::EngineTables& T() { return engine::Tables(); }
};

// "/{PAPR n}/" and "/{MINI n}/" set the loaded form's paper and printer-side reduction; without
// their number they change nothing.
TEST_F(ReductionTest, PaprAndMiniSetThePageRecord) {
  LoadForm(1);
  const struct {
    const char* command;
    int size, reduce_kind;
  } cases[] = {
      {"/{MINI 3}/\r\n", 5, 3}, {"/{mini 0}/", 5, 0},  {"/{MINI }/", 5, 0},
      {"/{PAPR 2}/\r\n", 2, 0}, {"/{PAPR }/", 2, 0},  {"/{MINI 2,9}/", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string text = c.command;
    engine::From1A(static_cast<int>(text.size()), text.data());
    EXPECT_EQ(engine::EngineStatus(), 0);
    EXPECT_EQ(T().page.Size, c.size);
    EXPECT_EQ(T().page.ReduceKind, c.reduce_kind);
  }
}

TEST_F(ReductionTest, B4FormOnA4IsScaledAndPutBack) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nReduceSize=2\n");
  LoadForm(0);
  BeforePage();
  double ratio = std::min(1872.0 / 2280, 2712.0 / 3264);
  EXPECT_DOUBLE_EQ(engine::Reduction().ratio, ratio);
  auto up4 = [&](int x) {
    int t = static_cast<int>(x * ratio);
    return t % 4 ? t + 4 - t % 4 : t;
  };
  const engine::LineRecord& l = T().line.rec[0];
  EXPECT_EQ(l.X1, up4(101));
  EXPECT_EQ(l.Y1, up4(203));
  EXPECT_EQ(l.X2, up4(3001));
  EXPECT_EQ(l.X1 % 4, 0);
  int boxes = T().box.count ? 1 : 0;
  if (boxes) {
    EXPECT_EQ(T().box.rec[0].X2, up4(1001));
    EXPECT_EQ(T().box.rec[0].CornerSize, static_cast<int>(40 * ratio));
  }
  EXPECT_EQ(T().text.rec[0].Size, static_cast<int>(105 * ratio));
  EXPECT_EQ(T().field.rec[0].Y, up4(2000));
  EXPECT_EQ(T().field.rec[0].Size, static_cast<int>(105 * ratio));  // a text field
  EXPECT_EQ(T().page.Size, 2);
  // Width limits the ratio, so the spare height centres the page vertically.
  int spare_y = static_cast<int>((2712 - ratio * 3264) / 2 * 400 / 240);
  EXPECT_EQ(T().page.AdjustX, static_cast<int>(40 * ratio));
  EXPECT_EQ(T().page.AdjustY, static_cast<int>(80 * ratio) + spare_y);
  AfterPage();
  EXPECT_EQ(T().line.rec[0].X1, 101);
  EXPECT_EQ(T().line.rec[0].Y1, 203);
  EXPECT_EQ(T().text.rec[0].Size, 105);
  EXPECT_EQ(T().field.rec[0].Y, 2000);
  EXPECT_EQ(T().page.Size, 5);
  EXPECT_EQ(T().page.AdjustX, 40);
  EXPECT_EQ(T().page.AdjustY, 80);
}

struct NoScaleCase {
  const char* name;
  const char* settings;
  int reduce_kind;
  int kind_during_page;
};

class NoScaleTest : public ReductionTest, public ::testing::WithParamInterface<NoScaleCase> {};

TEST_P(NoScaleTest, FormPrintsAsDesigned) {
  const NoScaleCase& c = GetParam();
  home.WriteIni("QZREPORT.INI", std::string("[Printer]\n") + c.settings);
  LoadForm(c.reduce_kind);
  BeforePage();
  EXPECT_EQ(T().line.rec[0].X1, 101);
  EXPECT_EQ(T().page.Size, 5);
  EXPECT_EQ(T().page.ReduceKind, c.kind_during_page);
  AfterPage();
  EXPECT_EQ(T().page.ReduceKind, c.reduce_kind);
}

INSTANTIATE_TEST_SUITE_P(
    Reduction, NoScaleTest,
    ::testing::Values(NoScaleCase{"NoSetting", "", 0, 0},
                      NoScaleCase{"SamePaper", "ReduceSize=5\n", 0, 0},
                      // ReduceFunc other than empty / ON / 1 switches the engine reduction
                      // off, so the printer-side ReduceKind stays.
                      NoScaleCase{"FuncOff", "ReduceSize=2\nReduceFunc=OFF\n", 1, 1},
                      NoScaleCase{"UnknownPaper", "ReduceSize=12\n", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReductionTest, EmptyFuncReplacesThePrinterSideReduction) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nReduceSize=2\nReduceFunc=\n");
  LoadForm(1);
  BeforePage();
  EXPECT_EQ(T().page.ReduceKind, 0);
  EXPECT_EQ(T().page.Size, 2);
  EXPECT_NE(T().line.rec[0].X1, 101);
  AfterPage();
  EXPECT_EQ(T().page.ReduceKind, 1);
  EXPECT_EQ(T().line.rec[0].X1, 101);
}

TEST_F(ReductionTest, ContinuousTargetTakesTheConfiguredSize) {
  // Code 7 of 8 x 11 inches (66 sixths).
  home.WriteIni("QZREPORT.INI", "[Printer]\nReduceSize=7,8,66\n");
  LoadForm(0);
  BeforePage();
  double ratio = std::min(8.0 * 240 / 2280, 11.0 * 240 / 3264);
  EXPECT_DOUBLE_EQ(engine::Reduction().ratio, ratio);
  EXPECT_EQ(T().page.Size, 7);
  EXPECT_EQ(T().page.PaperWidth, 8 * 254);
  EXPECT_EQ(T().page.PaperLength, 66);
  AfterPage();
  EXPECT_EQ(T().page.Size, 5);
}

TEST_F(ReductionTest, RoundUpScaledTruncatesThenRoundsTowardsPlusInfinity) {
  // No reduction set and a printer-side one: ratio 1.0, so only the rounding acts. The
  // settings are read first, so a form-resize mode left by another test does not act.
  home.WriteIni("QZREPORT.INI", "[Printer]\n");
  engine::GetReduceSizeInfo();
  engine::GetPaperSizeTransfer(2, 1, 0, 0);
  struct Case {
    int x, n, want;
  } cases[] = {{8, 4, 8}, {9, 4, 12}, {-9, 4, -8}, {0, 4, 0}, {5, 1, 5}, {7, 0, 7}};
  for (const Case& c : cases) EXPECT_EQ(engine::RoundUpScaled(c.x, c.n), c.want) << c.x;
}

// GetPaperSizeTransfer writes its two answer lines on every road, with 0 measures where it
// scales nothing: the destination paper, then the reduction left (-1 once it is off).
// Fault pinned: only a page it scaled was logged.
TEST_F(ReductionTest, TransferLogsItsAnswerOnEveryRoad) {
  static std::vector<std::string> logged;
  engine::SetEngineLogSink([](const char* text, int level) {
    if (level == 5 && strncmp(text, "GetPaperSizeTransfer()", 22) == 0) logged.push_back(text);
  });
  const std::string none =
      "GetPaperSizeTransfer() H:0.000000 / 0.000000 = 0.000000 W:0.000000 / 0.000000 = 0.000000 "
      "AdjtWH[0, 0]\r\n";
  // B4 onto A4: the width limits (1872 / 2280), the spare height goes down.
  const double r1 = 1872.0 / 2280, r2 = 2712.0 / 3264;
  char scaled[160];
  snprintf(scaled, sizeof scaled,
           "GetPaperSizeTransfer() H:%f / %f = %f W:%f / %f = %f AdjtWH[0, %d]\r\n", 2712.0,
           3264.0, r2, 1872.0, 2280.0, r1, static_cast<int>((2712 - r1 * 3264) / 2 * 400 / 240));
  struct Case {
    const char* name;
    const char* settings;
    int kind;
    std::string first, second;
  } cases[] = {
      {"no reduction", "", 0, none,
       "GetPaperSizeTransfer() Src&DesrSize[5->-1] ReduceSize[-1] Ratio[1.000000]\r\n"},
      {"same paper", "ReduceSize=5\n", 0, none,
       "GetPaperSizeTransfer() Src&DesrSize[5->5] ReduceSize[-1] Ratio[1.000000]\r\n"},
      {"printer-side reduction", "ReduceSize=2\n", 1, none,
       "GetPaperSizeTransfer() Src&DesrSize[5->2] ReduceSize[-1] Ratio[1.000000]\r\n"},
      {"scaled", "ReduceSize=2\n", 0, scaled,
       "GetPaperSizeTransfer() Src&DesrSize[5->2] ReduceSize[2] Ratio[" +
           std::to_string(r1) + "]\r\n"},
  };
  engine::State().trace_level = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\n") + c.settings);
    engine::GetReduceSizeInfo();
    logged.clear();
    engine::GetPaperSizeTransfer(5, c.kind, 0, 0);
    EXPECT_EQ(logged, (std::vector<std::string>{c.first, c.second}));
  }
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
}

// The log lines of one scaled page, in the page loop's order, with the form's Size (5), the
// saved Size ("tmp") and the counts of Line, fLine, Text, fText, Box, fBox, Field, fField and
// Bitmap (the form's Box, with mask "1", is an fBox). Fault pinned: SizeRestore's head lacked
// the comma after "tmp[%d]".
TEST_F(ReductionTest, LogLinesAroundAScaledPage) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nReduceSize=2\n");
  LoadForm(0);
  static std::vector<std::string> logged;
  logged.clear();
  engine::SetEngineLogSink([](const char* text, int level) {
    if (level == 5 && (strncmp(text, "enter Size", 10) == 0 || strncmp(text, "ret Size", 8) == 0))
      logged.push_back(text);
  });
  engine::State().trace_level = 1;
  BeforePage();
  AfterPage();
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  const std::string counts = "il,ifl,it,ift,ib,ifb,if,iff,ibm[1,0,1,0,0,1,1,0,0]";
  const std::vector<std::string> want = {
      "enter SizeFree Size[5] tmp[0] " + counts,
      "ret SizeFree\n",
      "enter SizeSave Size[5] " + counts,
      "enter SizeExc Size[5] " + counts,
      "enter SizeRestore Size[2] tmp[5], " + counts,
      "ret SizeRes Size[5] tmp[5]",
      "enter SizeFree Size[5] tmp[5] " + counts,
      "ret SizeFree\n",
  };
  EXPECT_EQ(logged, want);
}

}  // namespace

// The newer build's ReduceFunc modes on an A3 form (paper 3): "2" lets the form's reduce type
// pick B4 (1) or A4 (2-4); any other word is absolute reduction to ReduceSize. The newer-pcl5
// build keeps the reference transfer, where "2" reduces nothing; the pcl5 build the reference
// reader, where only empty, "ON" and "1" reduce.
struct ModeCase {
  const char* name;
  const char* settings;
  int reduce_kind;
  double ratio;
  const engine::EngineBuild& (*build)() = engine::NewerBuild;
};
const double kA3ToB4 = std::min(2280.0 / 2712, 3264.0 / 3864);
const double kA3ToA4 = std::min(1872.0 / 2712, 2712.0 / 3864);

class NewerModeTest : public ReductionTest, public ::testing::WithParamInterface<ModeCase> {
 protected:
  void SetUp() override {
    ReductionTest::SetUp();
    desc_.build = &GetParam().build();
    engine::RegisterBackend(&desc_);
  }
  void TearDown() override {
    engine::RegisterBackend(nullptr);
    ReductionTest::TearDown();
  }
  engine::BackendDescriptor desc_;
};

TEST_P(NewerModeTest, Ratio) {
  const ModeCase& c = GetParam();
  home.WriteIni("QZREPORT.INI", std::string("[Printer]\n") + c.settings);
  std::string text = kB4Form;
  text.replace(text.find("Page 5"), 6, "Page 3");
  text.replace(text.find("%K"), 2, std::to_string(c.reduce_kind));
  home.WriteIni("A3.FRM", text);
  std::string path = home.Path("A3.FRM");
  engine::FormCounts counts{};
  ASSERT_EQ(engine::GetShosikiInfo(path.c_str(), &counts), 1);
  ASSERT_TRUE(engine::AllocFormTables(counts));
  ASSERT_EQ(engine::ReadFormDefinition(path.c_str()), 0);
  BeforePage();
  EXPECT_DOUBLE_EQ(engine::Reduction().ratio, c.ratio);
  AfterPage();
  EXPECT_EQ(T().line.rec[0].X1, 101);
}

INSTANTIATE_TEST_SUITE_P(
    Reduction, NewerModeTest,
    ::testing::Values(ModeCase{"FormResizeB4", "ReduceFunc=2\n", 1, kA3ToB4},
                      ModeCase{"FormResizeA4", "ReduceFunc=2\n", 3, kA3ToA4},
                      ModeCase{"FormResizeKindZero", "ReduceFunc=2\n", 0, 1.0},
                      ModeCase{"FormResizeIgnoresReduceSize", "ReduceSize=5\nReduceFunc=2\n", 2,
                               kA3ToA4},
                      ModeCase{"AbsoluteIgnoresReduceKind", "ReduceSize=2\nReduceFunc=on\n", 1,
                               kA3ToA4},
                      ModeCase{"OtherWordIsAbsolute", "ReduceSize=2\nReduceFunc=half\n", 0,
                               kA3ToA4},
                      ModeCase{"OffExact", "ReduceSize=2\nReduceFunc=OFF\n", 0, 1.0},
                      ModeCase{"Zero", "ReduceSize=2\nReduceFunc=0\n", 0, 1.0},
                      // Fault pinned: a lower-case "off" reduced every page to ReduceSize.
                      ModeCase{"OffLowerCase", "ReduceSize=2\nReduceFunc=off\n", 0, 1.0},
                      ModeCase{"Pcl5FormResizeReducesNothing", "ReduceFunc=2\n", 1, 1.0,
                               engine::NewerPcl5Build},
                      ModeCase{"NewerPcl5AbsoluteAsNewer", "ReduceSize=2\nReduceFunc=on\n", 1,
                               kA3ToA4, engine::NewerPcl5Build},
                      // pcl5out reads ReduceFunc as the base engine: "on" is not "ON".
                      ModeCase{"Pcl5OtherWordReducesNothing", "ReduceSize=2\nReduceFunc=on\n",
                               0, 1.0, engine::Pcl5Build},
                      ModeCase{"Pcl5ExactOnReduces", "ReduceSize=2\nReduceFunc=ON\n", 1,
                               kA3ToA4, engine::Pcl5Build}),
    [](const auto& info) { return std::string(info.param.name); });

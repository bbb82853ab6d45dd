// RPDL's page-setting judge: what makes STD_Init due again, and what a change leaves in the
// saved copy and the page record.
#include <gtest/gtest.h>

#include "engine/page_setting_judge.h"
#include "engine/print_job.h"
#include "engine/tables.h"
#include "testing/temp_home.h"

namespace {

class PageSettingJudge : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetPageSettingJudge();
    engine::Job().overrides = engine::JobOverrides{};
    engine::PageRecord& p = engine::Tables().page;
    p = engine::PageRecord{};
    p.Size = 2, p.Tray = 1, p.Duplex = -1, p.OutputBin = p.Staple = p.Sort = p.Punch = -1;
  }
  void TearDown() override {
    engine::ResetPageSettingJudge();
    engine::Job().overrides = engine::JobOverrides{};
    engine::Tables().page = engine::PageRecord{};
  }
};

TEST_F(PageSettingJudge, ChangesThatSendTheSetUpAgain) {
  engine::PageRecord& p = engine::Tables().page;
  // The first page: the saved size is unknown.
  EXPECT_TRUE(engine::JudgePageSettings());
  EXPECT_FALSE(engine::JudgePageSettings());
  // Each row changes one thing of the saved settings, judged, then put back.
  const struct {
    const char* name;
    void (*change)(engine::PageRecord&);
  } rows[] = {
      {"Tray", [](engine::PageRecord& r) { r.Tray = 3; }},
      {"Size", [](engine::PageRecord& r) { r.Size = 5; }},
      {"Orientation", [](engine::PageRecord& r) { r.Landscape = 1; }},
      {"Reduce", [](engine::PageRecord& r) { r.ReduceKind = 2; }},
      {"FormDuplex", [](engine::PageRecord& r) { r.Duplex = 1; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const engine::PageRecord before = p;
    r.change(p);
    EXPECT_TRUE(engine::JudgePageSettings());
    EXPECT_FALSE(engine::JudgePageSettings());  // the changed page became the saved copy
    p = before;
    EXPECT_TRUE(engine::JudgePageSettings());
  }
  // An output bin override: a change, written into the page record for the saved copy.
  engine::Job().overrides.output_bin = 3;
  EXPECT_TRUE(engine::JudgePageSettings());
  EXPECT_EQ(p.OutputBin, 3);
  EXPECT_FALSE(engine::JudgePageSettings());
  // A DUPL that changed the mode; with a DUPL override the form's duplex is not compared.
  engine::SetDuplexChanged(true);
  EXPECT_TRUE(engine::JudgePageSettings());
  engine::SetDuplexChanged(false);
  engine::Job().overrides.duplex = 1;
  p.Duplex = 2;
  EXPECT_FALSE(engine::JudgePageSettings());
  // The printer reset forgets the saved settings.
  engine::ForgetSavedPageSettings();
  EXPECT_TRUE(engine::JudgePageSettings());
}

// [TAVEL] DuplexMode other than -1 (read once): the form's duplex mode is not compared.
TEST_F(PageSettingJudge, DuplexModeSettingLeavesTheFormsDuplexOut) {
  home.WriteIni("QZREPORT.INI", "[TAVEL]\nDuplexMode=1\n");
  EXPECT_TRUE(engine::JudgePageSettings());
  engine::Tables().page.Duplex = 1;
  engine::Tables().page.Binding = 20;
  EXPECT_FALSE(engine::JudgePageSettings());
}

}  // namespace

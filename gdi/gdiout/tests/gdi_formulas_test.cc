// The formula passes while the preview recalculates a page after key-in: the totals the
// preview computes across its pages (their names in capitals, as it finds them), the edit formulas of plain
// fields and those naming "PAGE()" keep their texts; everything else runs, and with the flag
// clear all of it runs as the engine's passes do. Over the engine's hand-made tables, with
// calclib.
#include <gtest/gtest.h>

#include <cstdio>

#include "attr_fixture.h"
#include "engine/build.h"
#include "engine/formula_binding.h"
#include "engine/status.h"
#include "gdiout/gdi_writer.h"
#include "platform/module.h"

namespace {

class PreviewRecalcTest : public attrtest::AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    build_ = engine::ReferenceBuild();
    build_.formula_skip = gdi::SkipFormulaInRecalc;
    descriptor_.build = &build_;
    engine::RegisterBackend(&descriptor_);
    // calclib keeps a block per load that its unload does not free: held for the run.
    static const bool pinned =
        plat::LoadModule("calclib", reinterpret_cast<const void*>(&engine::LoadVuzedDLL)) != nullptr;
    (void)pinned;
    engine::ResetFormulaState();
  }
  void TearDown() override {
    gdi::SetPreviewRecalc(false);
    engine::ResetFormulaState();
    AttrTest::TearDown();
  }
  engine::EngineBuild build_;
  void Field(int f, const char* name, int style, const char* calc, const char* edit) {
    snprintf(F(f).Name, sizeof F(f).Name, "%s", name);
    snprintf(F(f).Calc, sizeof F(f).Calc, "%s", calc);
    snprintf(F(f).Edit, sizeof F(f).Edit, "%s", edit);
    F(f).DataStyle = style;
  }
  // A repeats once (slots 0 and 1), then one slot each. Of the four totals, whether their calc
  // formula ran (the result a slot keeps for the page: "1"); of the edited fields, their text
  // ("kept" before the passes).
  std::vector<std::string> Run(bool recalc) {
    Make({1, 0, 0, 0, 0, 0, 0, 0});
    Field(0, "A", 1, "", "");
    Field(1, "T1", 1, "SUM(A) + psum(A)", "");
    Field(2, "T2", 1, "SUM(A)", "");
    Field(3, "T3", 1, "sum(A)", "");
    Field(4, "T4", 1, "MAX(A) + COUNT(A)", "");
    Field(5, "E0", 0, "", "\"edited\"");
    Field(6, "E1", 1, "", "STR(PAGE())");
    Field(7, "E2", 1, "", "\"edited\"");
    SetSlot(0, "2");
    SetSlot(1, "3");
    for (int s = 6; s < 9; ++s) SetSlot(s, "kept");
    EXPECT_EQ(AttrTest::Run("/{FCLB 0}/"), 0);
    engine::ResetEngineStatus();
    gdi::SetPreviewRecalc(recalc);
    engine::CalcFieldFormulas();
    engine::EditFieldFormulas();
    gdi::SetPreviewRecalc(false);
    EXPECT_EQ(engine::EngineStatus(), 0);
    std::vector<std::string> out;
    for (int s = 2; s < 6; ++s) out.push_back(std::to_string(slots_[s].ResultExist));
    for (int s = 6; s < 9; ++s) out.push_back(Slot(s));
    return out;
  }
};

TEST_F(PreviewRecalcTest, TotalsAndPageEditsKeepTheirTextsOnlyWhileRecalculating) {
  std::vector<std::string> on = Run(true);
  // A page total (PSUM( or psum() runs, and so does sum(, which the preview does not total
  // across pages; SUM(, MAX( and COUNT( do not; a plain field's edit formula and PAGE() do
  // not, another edit formula does.
  EXPECT_EQ(on, (std::vector<std::string>{"1", "0", "1", "0", "kept", "kept", "edited"}));
  TearDown();
  SetUp();
  EXPECT_EQ(Run(false), (std::vector<std::string>{"1", "1", "1", "1", "edited", "1", "edited"}));
}

}  // namespace

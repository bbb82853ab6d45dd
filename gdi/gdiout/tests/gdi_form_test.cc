// Form loading of the screen back-end through the engine's reader: the picture behind the
// data (the form's own name with ".BMP", or its Image line: a file of the form's folder at
// its x and y, or none) set afresh at every load, and the stack count of the form that the
// report layout follows while screen output prints one part.
#include <gtest/gtest.h>

#include "engine/build.h"
#include "engine/engine.h"
#include "form_fixture.h"
#include "gdi_state.h"

namespace {

using formtest::MakeLine;

class BackgroundPictureTest : public formtest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    build_ = engine::ReferenceBuild();
    build_.form_load.read_start = gdi::FormReadStart;
    build_.form_load.image_line = gdi::FormImageLine;
    build_.layout.stack_count = gdi::LayoutStackCount;
    descriptor_.build = &build_;
    engine::RegisterBackend(&descriptor_);
  }
  void TearDown() override {
    engine::RegisterBackend(nullptr);
    FormTest::TearDown();
  }
  static std::string Image(const char* on, const char* name) {
    return MakeLine("Image", 64, {{1, on}, {2, std::string("\"") + name + "\""}, {33, "40"}, {64, "80"}});
  }
  engine::EngineBuild build_;
  engine::BackendDescriptor descriptor_;
};

TEST_F(BackgroundPictureTest, ImageLineOrTheFormsOwnName) {
  const std::string page = "Page 2 0 0 1 0 0 1 3 \"bg\"\n";
  const std::string folder = home.Path("");
  struct Case {
    std::string lines, name;
    int x, y;
  } const cases[] = {
      {page, folder + "F.BMP", 0, 0},
      {page + Image("1", "SCAN.BMP") + "\n", folder + "SCAN.BMP", 40, 80},
      // A later Image line replaces an earlier one; token 1 of 0 names none.
      {page + Image("1", "SCAN.BMP") + "\n" + Image("0", "SCAN.BMP") + "\n", "", 0, 0},
      {page + Image("1", "") + "\n", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ASSERT_EQ(Load(c.lines), 0);
    const gdi::BackgroundPicture& bg = gdi::FormBackground();
    EXPECT_EQ(std::string(bg.name), c.name);
    if (!c.name.empty()) {
      EXPECT_EQ(bg.x, c.x);
      EXPECT_EQ(bg.y, c.y);
    }
    TearDown();
    SetUp();
  }
}

// The stack count is the form's; the page record's own count is the working value that screen
// output sets to 1. The READ row is gdiout's own; fault pinned: the engine never ran a row to
// run after its READ, so neither the stack count nor the count of forms loaded was taken.
TEST_F(BackgroundPictureTest, ReadTakesTheFormsStackCountAndCountsTheForm) {
  const engine::VerbOverride rows[] = {
      {engine::kVerbREAD, gdi::NoteFormRead, engine::VerbOrder::kAfterEngine}};
  descriptor_.verb_overrides = rows;
  descriptor_.verb_override_count = 1;
  engine::RegisterBackend(&descriptor_);
  gdi::ResetFormLoadCount();
  ASSERT_EQ(Load("Page 2 0 0 1 0 0 1 3 \"parts\"\n"), 0);
  std::string read = "/{READ " + path_ + "}/";
  engine::From1A(static_cast<int>(read.size()), read.data());
  ASSERT_EQ(engine::EngineStatus(), 0);
  EXPECT_EQ(gdi::FormStackCount(), 3);
  EXPECT_EQ(gdi::FormLoadCount(), 1);
  T().page.Parts = 1;
  EXPECT_EQ(gdi::LayoutStackCount(), 3);
  // A READ that fails counts no form.
  std::string missing = "/{READ " + home.Path("NONE.FRM") + "}/";
  engine::From1A(static_cast<int>(missing.size()), missing.data());
  EXPECT_EQ(gdi::FormLoadCount(), 1);
}

}  // namespace

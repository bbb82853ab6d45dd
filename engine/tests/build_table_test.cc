// The build table and the verbs a back-end states as data: the overrides are resolved when
// the back-end registers, run after the table's checks, in the order their row says; a
// writer's row gives way to the back-end's; the page end keeps the engine's action; the
// build a descriptor names is the one the engine reads; the picture output a writer's table
// states is the one the picture code calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/picture_output.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"

namespace {

std::vector<std::string> g_runs;
void Engine(const engine::Command&) { g_runs.push_back("engine"); }
void Mine(const engine::Command&) { g_runs.push_back("mine"); }
void Writer(const engine::Command&) { g_runs.push_back("writer"); }

int Send(std::string text) { return engine::From1A(static_cast<int>(text.size()), text.data()); }

class BuildTable : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ResetEngineState();
    engine::Tables().loaded = false;
    for (int v : kVerbs) {
      saved_.push_back(engine::GetVerbAction(v));
      engine::SetVerbAction(v, Engine);
    }
    g_runs.clear();
  }
  void TearDown() override {
    engine::RegisterBackend(nullptr);
    for (size_t i = 0; i < saved_.size(); ++i) engine::SetVerbAction(kVerbs[i], saved_[i]);
  }
  static constexpr int kVerbs[] = {engine::kVerbRIDC, engine::kVerbENDDOC, engine::kVerbXATR,
                                   engine::kVerbDEJT0};
  std::vector<engine::VerbAction> saved_;
};

struct OrderCase {
  const char* name;
  engine::VerbOrder order;
  std::vector<std::string> runs;
};

TEST_F(BuildTable, OverrideRunsInTheOrderOfItsRow) {
  const OrderCase cases[] = {
      {"Instead", engine::VerbOrder::kInstead, {"mine"}},
      {"AfterEngine", engine::VerbOrder::kAfterEngine, {"engine", "mine"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::VerbOverride rows[] = {{engine::kVerbENDDOC, Mine, c.order}};
    engine::BackendDescriptor d;
    d.verb_overrides = rows;
    d.verb_override_count = 1;
    engine::RegisterBackend(&d);
    g_runs.clear();
    EXPECT_EQ(Send("/{ENDDOC}"), 0);
    EXPECT_EQ(g_runs, c.runs);
    // A verb without a row keeps the engine's action.
    g_runs.clear();
    Send("/{RIDC 1}/");
    EXPECT_EQ(g_runs, std::vector<std::string>{"engine"});
  }
}

TEST_F(BuildTable, TheTablesChecksComeFirst) {
  const engine::VerbOverride rows[] = {{engine::kVerbDEJT0, Mine, engine::VerbOrder::kInstead},
                                       {engine::kVerbXATR, Mine, engine::VerbOrder::kInstead}};
  engine::BackendDescriptor d;
  d.verb_overrides = rows;
  d.verb_override_count = 2;
  engine::RegisterBackend(&d);
  // XATR needs an argument: with none the table stops it, the override included.
  Send("/{XATR}/");
  EXPECT_TRUE(g_runs.empty());
  // DEJT does nothing in total-page mode.
  engine::State().null_output_mode = 1;
  Send("/{DEJT}/");
  EXPECT_TRUE(g_runs.empty());
  engine::State().null_output_mode = 0;
  Send("/{DEJT}/");
  EXPECT_EQ(g_runs, std::vector<std::string>{"mine"});
}

TEST_F(BuildTable, TheBackEndsRowWinsOverTheWritersAndBadRowsAreLeftOut) {
  const engine::VerbOverride writer_rows[] = {
      {engine::kVerbRIDC, Writer, engine::VerbOrder::kInstead},
      {engine::kVerbENDDOC, Writer, engine::VerbOrder::kInstead}};
  engine::WriterOps w;
  w.verbs = writer_rows;
  w.verb_count = 2;
  const engine::VerbOverride own_rows[] = {
      {engine::kVerbRIDC, Mine, engine::VerbOrder::kInstead},
      {engine::kVerbEOFD, Mine, engine::VerbOrder::kInstead},  // the page loop's own
      {engine::kVerbCount + 3, Mine, engine::VerbOrder::kInstead},
      {engine::kVerbXATR, nullptr, engine::VerbOrder::kInstead}};
  engine::BackendDescriptor d;
  d.writer = &w;
  d.verb_overrides = own_rows;
  d.verb_override_count = 4;
  engine::RegisterBackend(&d);
  EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbEOFD), nullptr);
  EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbXATR), nullptr);
  EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbCount + 3), nullptr);
  Send("/{RIDC 1}/");
  Send("/{ENDDOC}");
  EXPECT_EQ(g_runs, (std::vector<std::string>{"mine", "writer"}));
  // Registering another back-end forgets them.
  engine::RegisterBackend(nullptr);
  EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbRIDC), nullptr);
}

// A verb whose place among the engine's 72 the system fixes ("/{SATOCUT}/" is the 25th) keeps
// it and takes a back-end's action there; without one it does nothing. Fault pinned: the
// table's own empty action left no room for the back-end's.
TEST_F(BuildTable, AVerbAtItsPlaceTakesTheBackEndsAction) {
  EXPECT_EQ(engine::kVerbSATOCUT, 24);
  EXPECT_STREQ(engine::VerbLiteral(engine::kVerbSATOCUT), "/{SATOCUT}/");
  EXPECT_EQ(Send("/{SATOCUT}/"), 0);
  EXPECT_TRUE(g_runs.empty());
  const engine::VerbOverride rows[] = {{engine::kVerbSATOCUT, Mine, engine::VerbOrder::kInstead}};
  engine::BackendDescriptor d;
  d.verb_overrides = rows;
  d.verb_override_count = 1;
  engine::RegisterBackend(&d);
  EXPECT_EQ(Send("/{satocut}/"), 0);
  EXPECT_EQ(g_runs, std::vector<std::string>{"mine"});
}

// READ runs the engine's own action, not RunInstalled: a back-end's row still runs before or
// after the read. Fault pinned: a row to run after the read (gdiout's) never ran. The read
// fails (no tables, no file), so the status the row sees shows which side of it it ran on.
bool g_failure_seen = false;
void SeeStatus(const engine::Command&) { g_failure_seen = engine::EngineStatus() < 0; }

TEST_F(BuildTable, ReadRunsTheBackEndsRowOnItsSide) {
  const struct {
    const char* name;
    engine::VerbOrder order;
    bool failure_seen;
  } cases[] = {{"Before", engine::VerbOrder::kBeforeEngine, false},
               {"After", engine::VerbOrder::kAfterEngine, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::VerbOverride rows[] = {{engine::kVerbREAD, SeeStatus, c.order}};
    engine::BackendDescriptor d;
    d.verb_overrides = rows;
    d.verb_override_count = 1;
    engine::RegisterBackend(&d);
    engine::ResetEngineStatus();
    g_failure_seen = !c.failure_seen;
    Send("/{READ /nonexistent/NOFORM.FRM}/");
    EXPECT_EQ(g_failure_seen, c.failure_seen);
  }
  engine::ResetEngineStatus();
}

TEST_F(BuildTable, TheDescriptorNamesTheBuildTheEngineReads) {
  EXPECT_EQ(&engine::Build(), &engine::ReferenceBuild());
  EXPECT_STREQ(engine::Build().family, "reference");
  EXPECT_TRUE(engine::Build().page_loop.std_end_per_part);
  engine::EngineBuild delta = engine::ReferenceBuild();
  delta.page_loop.std_end_per_part = false;
  delta.stack.unreadable_file_status = -81;
  engine::BackendDescriptor d;
  d.build = &delta;
  engine::RegisterBackend(&d);
  EXPECT_FALSE(engine::Build().page_loop.std_end_per_part);
  EXPECT_EQ(engine::Build().stack.unreadable_file_status, -81);
  // The reference row itself is never changed by a back-end's copy.
  EXPECT_TRUE(engine::ReferenceBuild().page_loop.std_end_per_part);
  EXPECT_EQ(engine::ReferenceBuild().stack.unreadable_file_status, 0);
}

// A family's verb rows are those of the variant its verbs slot names: the ESC/Page rows
// accept the PostScript writer's XATR, the screen rows take EJCT; a back-end's own row for
// the same verb still wins.
TEST_F(BuildTable, EachFamilyTakesTheVerbRowsOfItsVariant) {
  const struct {
    const char* family;
    bool escpage_rows, screen_rows;
  } cases[] = {{"reference", false, false}, {"newer", true, false},   {"newer-pcl5", true, false},
               {"lips3", true, false},      {"escpage", true, false}, {"screen", false, true},
               {"gdi", false, true},        {"fmlbp", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    const engine::EngineBuild* build = engine::FindBuild(c.family);
    ASSERT_NE(build, nullptr);
    engine::BackendDescriptor d;
    d.build = build;
    engine::RegisterBackend(&d);
    EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbXATR) != nullptr, c.escpage_rows);
    EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbDEJT0) != nullptr, c.escpage_rows);
    EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbEJCT) != nullptr, c.screen_rows);
    EXPECT_EQ(engine::VerbOverrideFor(engine::kVerbPVSP) != nullptr, c.screen_rows);
  }
  const engine::VerbOverride own[] = {{engine::kVerbXATR, Mine, engine::VerbOrder::kInstead}};
  engine::BackendDescriptor d;
  d.build = &engine::EscPageBuild();
  d.verb_overrides = own;
  d.verb_override_count = 1;
  engine::RegisterBackend(&d);
  Send("/{XATR FONT,1}/");
  EXPECT_EQ(g_runs, std::vector<std::string>{"mine"});
}

// Added verbs carry their own argument rule (four-letter verbs: arguments start after
// "/{XXXX ", as for the engine's).
TEST_F(BuildTable, AddedVerbsKeepTheirArgumentRule) {
  static int runs = 0;
  runs = 0;
  const engine::BackendVerb verbs[] = {
      {"/{NEED ", [](const engine::Command&) { ++runs; }, 2, -1, false},
      {"/{ONLY ", [](const engine::Command&) { ++runs; }, 0, 1, false}};
  engine::BackendDescriptor d;
  d.verbs = verbs;
  d.verb_count = 2;
  engine::RegisterBackend(&d);
  std::string short_of_two = "/{NEED 1}/";
  EXPECT_EQ(engine::CommandExe(static_cast<int>(short_of_two.size()), short_of_two.data()), 0);
  EXPECT_EQ(runs, 0);
  std::string two = "/{NEED 1,2}/";
  engine::CommandExe(static_cast<int>(two.size()), two.data());
  EXPECT_EQ(runs, 1);
  std::string one_of_two = "/{ONLY 1,2}/";
  engine::CommandExe(static_cast<int>(one_of_two.size()), one_of_two.data());
  EXPECT_EQ(runs, 1);
  std::string one = "/{ONLY 1}/";
  engine::CommandExe(static_cast<int>(one.size()), one.data());
  EXPECT_EQ(runs, 2);
}

// An added verb whose arguments keep their blanks splits at commas and line ends only, as
// READ does (RPDL's MKDR and PATH name folders on the printer); the others split at blanks too.
TEST_F(BuildTable, AddedVerbsMayKeepBlanksInTheirArguments) {
  static std::vector<std::string> args;
  auto keep = [](const engine::Command& cmd) { args = cmd.args; };
  const engine::BackendVerb verbs[] = {{"/{MKDR ", keep, 1, -1, false, true},
                                       {"/{HDNO ", keep, 1, -1, false}};
  engine::BackendDescriptor d;
  d.verbs = verbs;
  d.verb_count = 2;
  engine::RegisterBackend(&d);
  const struct {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {{"/{MKDR forms 2004}/", {"FORMS 2004"}},
               {"/{MKDR A B,C}/", {"A B", "C"}},
               {"/{HDNO 12 3}/", {"12", "3"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    args.clear();
    std::string text = c.text;
    engine::CommandExe(static_cast<int>(text.size()), text.data());
    EXPECT_EQ(args, c.args);
  }
}

// The picture entries of a writer's table take the place of the engine's bindings; an empty
// entry is the engine's (the shims into the writer's D_BitmapXXXX); the table follows the
// registered back-end, and a test's own table gives way to it again when taken back.
TEST_F(BuildTable, ThePictureOutputIsTheWritersTable) {
  uint8_t row[2] = {0xff, 0};
  uint8_t* blocks[] = {row};
  auto raster = [&] { engine::Output().bitmap_sub(1, 2, 16, 1, blocks, 1, 2, 2, 0); };
  auto raster2 = [&] { engine::Output().bitmap_sub2(0, 1, 2, 1, 16, blocks, 1, 2, 2, 1, 2); };

  engine::WriterOps shims_only;
  shims_only.D_BitmapXXXX = [](uint16_t, uint16_t, uint16_t, uint16_t, uint8_t**, int, int, int) {
    g_runs.push_back("D_BitmapXXXX");
  };
  engine::BackendDescriptor d;
  d.writer = &shims_only;
  engine::RegisterBackend(&d);
  raster();
  raster2();
  EXPECT_EQ(g_runs, (std::vector<std::string>{"D_BitmapXXXX", "D_BitmapXXXX"}));
  EXPECT_EQ(engine::Output().barcode_vector_mode, nullptr);
  EXPECT_EQ(engine::Output().scale_barcode_x, nullptr);
  EXPECT_NE(engine::Output().bitmap_memory, nullptr);
  EXPECT_NE(engine::Output().slot_memory, nullptr);

  engine::WriterOps own = shims_only;
  own.PictureRaster = [](int, int, int, int, uint8_t**, int, int, int, int) {
    g_runs.push_back("PictureRaster");
  };
  own.PictureRaster2 = [](int, int, int, int, int, uint8_t**, int, int, int, int, int) {
    g_runs.push_back("PictureRaster2");
  };
  own.BarcodeVectorMode = [] { return true; };
  own.ScaleBarcodeX = [](int v) { return v * 3; };
  own.ScaleBarcodeY = [](int v) { return v * 5; };
  own.no_memory_pictures = true;
  d.writer = &own;
  engine::RegisterBackend(&d);
  g_runs.clear();
  raster();
  raster2();
  EXPECT_EQ(g_runs, (std::vector<std::string>{"PictureRaster", "PictureRaster2"}));
  ASSERT_NE(engine::Output().barcode_vector_mode, nullptr);
  EXPECT_TRUE(engine::Output().barcode_vector_mode());
  EXPECT_EQ(engine::Output().scale_barcode_x(100), 300);
  EXPECT_EQ(engine::Output().scale_barcode_y(100), 500);
  EXPECT_EQ(engine::Output().bitmap_memory, nullptr);
  EXPECT_EQ(engine::Output().slot_memory, nullptr);

  // A test's table in its place, then the writer's again.
  const engine::PictureOutput none{};
  engine::SetPictureOutput(&none);
  EXPECT_EQ(engine::Output().bitmap_sub, nullptr);
  engine::SetPictureOutput(nullptr);
  g_runs.clear();
  raster();
  EXPECT_EQ(g_runs, std::vector<std::string>{"PictureRaster"});

  // No back-end: the engine's bindings, reaching an empty writer.
  engine::RegisterBackend(nullptr);
  g_runs.clear();
  raster();
  raster2();
  EXPECT_TRUE(g_runs.empty());
  EXPECT_EQ(engine::Output().barcode_vector_mode, nullptr);
  EXPECT_NE(engine::Output().slot_memory, nullptr);
}

}  // namespace

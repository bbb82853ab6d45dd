// The build table's points that the engine's own families leave off, each switched on in a copy
// of a family row as the family that reads it will: the order of writer calls and documents
// the engine then gives (the test print that only registers the form, the job signal's steps
// in documents of their own, the printer switch without a job end, the emulation switch), the
// print manager's stored page with its tray kept and the family's step, and the pictures that
// go with a registered form.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/print_manager.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "form_fixture.h"

namespace points {

using formtest::MakeLine;

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void Note(const char* what) { Calls().push_back(what); }

bool g_register_only = false;
bool g_switches = false;
bool g_takes_pictures = false;
std::string g_page_set;

// An A4 portrait Page line of one copy of `parts` page parts, tray 0, no adjustment.
std::string PageLine(int parts) {
  std::map<int, std::string> tokens = {{1, "2"}, {7, "1"}, {8, std::to_string(parts)}};
  for (int t = 2; t <= 6; ++t) tokens[t] = "0";
  return MakeLine("Page", 9, tokens);
}

class BuildPoints : public formtest::FormTest {
 protected:
  void SetUp() override {
    formtest::FormTest::SetUp();
    engine::ResetEngineState();
    engine::ResetPageLoop();
    engine::SetSpoolMethod(2);
    writer_.STD_Init = [] { Note("STD_Init"); };
    writer_.FormRegistStart = [] { Note("FormRegistStart"); };
    writer_.Page_Out = [] { Note("Page_Out"); };
    writer_.STD_End = [] { Note("STD_End"); };
    writer_.FormRegistEnd = [] { Note("FormRegistEnd"); };
    writer_.D_JobEnd = [](int type) {
      static const char* const kTypes[] = {"D_JobEnd 0", "D_JobEnd 1", "D_JobEnd 2"};
      Note(type >= 0 && type <= 2 ? kTypes[type] : "D_JobEnd ?");
    };
    writer_.BannerPageOut = [] { Note("BannerPageOut"); };
    writer_.DuplexJobEnd = [] { Note("DuplexJobEnd"); };
    writer_.SwitchesEmulation = [] { return g_switches; };
    writer_.EmulationSwitch = [] { Note("EmulationSwitch"); };
    descriptor_.writer = &writer_;
    descriptor_.observe_step = Note;
    build_ = engine::EscPageBuild();
    g_register_only = g_switches = g_takes_pictures = false;
    g_page_set.clear();
  }
  void TearDown() override {
    engine::RegisterBackend(nullptr);
    engine::Job() = engine::JobState{};
    engine::ResetPageLoop();
    engine::SetSpoolMethod(-1);
    engine::FillEngineServices();  // puts back a service a test replaced
    formtest::FormTest::TearDown();
  }
  void Use(const engine::EngineBuild& build) {
    build_ = build;
    descriptor_.build = &build_;
    engine::RegisterBackend(&descriptor_);
    Calls().clear();
  }
  // Under `build`, a page composed and counted with nothing printed (total-page mode): the
  // page loop has read the banner settings the job end prints by.
  void BannerAfterTheJob(const engine::EngineBuild& build) {
    Use(build);
    engine::ResetPageLoop();
    engine::State().null_output_mode = 1;
    engine::BatchOutput();
    engine::State().null_output_mode = 0;
    Calls().clear();
  }
  // A one-part form read, the banner after the job on, page spool mode.
  void LoadBannerForm() {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=0\n[Banner]\nBannerFlg=1\nBannerTiming=1\n");
    ASSERT_EQ(Load(PageLine(1)), 0);
    engine::Tables().loaded = true;
  }
  void SpoolMode(int mode) {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=" + std::to_string(mode) + "\n");
  }
  engine::WriterOps writer_;
  engine::BackendDescriptor descriptor_;
  engine::EngineBuild build_;
};

using Calls_t = std::vector<std::string>;

// The form store's test ("/{FRMW}/" then "/{TEST}/"): the set-up and the registration in the
// test's document, the writer's store step after the registration, and no page part between
// it and the registration's end.
TEST_F(BuildPoints, TestPrintThatOnlyRegistersTheForm) {
  SpoolMode(0);
  ASSERT_EQ(Load(PageLine(2)), 0);
  engine::Tables().loaded = true;
  engine::EngineBuild b = engine::EscPageBuild();
  b.page_loop.test_registers_only = [] { return g_register_only; };
  b.page_loop.test_registered = [] { Note("registered"); };
  const struct {
    const char* name;
    bool register_only;
    Calls_t want;
  } rows[] = {
      {"Printed",
       false,
       {"StartDocument", "STD_Init", "FormRegistStart", "Page_Out", "STD_End", "Page_Out",
        "STD_End", "FormRegistEnd", "EndDocument"}},
      {"RegisteredOnly",
       true,
       {"StartDocument", "STD_Init", "FormRegistStart", "registered", "FormRegistEnd",
        "EndDocument"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Use(b);
    g_register_only = r.register_only;
    engine::TestPrint();
    EXPECT_EQ(Calls(), r.want);
    EXPECT_EQ(engine::Tables().page.Parts, 2);
  }
}

// The ESC/Page job signal with the points RPDL, PRESCRIBE and CAPPL read: the writer's job end
// after output in a document of its own outside job spool mode, the emulation switch after it
// (and at the job start of a job with output), a printer switch that sends the writer nothing.
TEST_F(BuildPoints, JobSignalStepsInDocumentsOfTheirOwn) {
  engine::EngineBuild own = engine::EscPageBuild();
  own.job_signal.writer_job_end_own_document = true;
  engine::EngineBuild quiet_switch = engine::EscPageBuild();
  quiet_switch.job_signal.writer_job_end_at_switch = false;
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    int spool_mode, type;
    bool output, switches;
    Calls_t want;
  } rows[] = {
      {"EscPageJobEnd", &engine::EscPageBuild(), 0, 1, true, false, {"D_JobEnd 1"}},
      {"OwnDocument", &own, 0, 1, true, false, {"StartDocument", "D_JobEnd 1", "EndDocument"}},
      {"OwnDocumentJobSpool", &own, 1, 1, true, false, {"D_JobEnd 1"}},
      {"EmulationAfterJobEnd",
       &own,
       0,
       1,
       true,
       true,
       {"StartDocument", "D_JobEnd 1", "EndDocument", "StartDocument", "EmulationSwitch",
        "EndDocument"}},
      {"NoOutputNoSteps", &own, 0, 1, false, true, {}},
      {"EmulationAtJobStart",
       &own,
       0,
       0,
       true,
       true,
       {"StartDocument", "EmulationSwitch", "EndDocument"}},
      {"SwitchWithJobEnd", &engine::EscPageBuild(), 1, 2, true, false, {"D_JobEnd 2"}},
      {"SwitchSendsNothing", &quiet_switch, 1, 2, true, false, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    SpoolMode(r.spool_mode);
    Use(*r.build);
    g_switches = r.switches;
    engine::Job().document_started = r.output;
    engine::JobSignal(r.type);
    EXPECT_EQ(Calls(), r.want);
  }
}

// The banner after a job that printed nothing while the print manager is in use: the ESC/Page
// build leaves it out, RPDL's prints it (in a document of its own outside job spool mode).
TEST_F(BuildPoints, BannerWithoutTheOutputTest) {
  ASSERT_NO_FATAL_FAILURE(LoadBannerForm());
  engine::EngineBuild untested = engine::EscPageBuild();
  untested.job_signal.banner_without_output_test = true;
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    Calls_t want;
  } rows[] = {{"EscPage", &engine::EscPageBuild(), {}},
              {"Untested", &untested, {"StartDocument", "BannerPageOut", "EndDocument"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    BannerAfterTheJob(*r.build);
    engine::detail::g_services.pm_is_use_pm = [] { return true; };
    engine::JobSignal(1);
    engine::FillEngineServices();
    EXPECT_EQ(Calls(), r.want);
  }
}

// The reference job signal of a writer without a job end (NPDL): nothing at the job start;
// at the job end the banner after the job in a document of its own, then the writer's duplex
// step in place of D_JobEnd.
TEST_F(BuildPoints, JobEndWithoutTheWritersJobEnd) {
  ASSERT_NO_FATAL_FAILURE(LoadBannerForm());
  engine::EngineBuild none = engine::ReferenceBuild();
  none.job_signal.writer_job_end = false;
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    Calls_t start, end;
  } rows[] = {{"Reference", &engine::ReferenceBuild(), {"D_JobEnd 0"}, {"D_JobEnd 1"}},
              {"NoWriterJobEnd",
               &none,
               {},
               {"StartDocument", "BannerPageOut", "EndDocument", "DuplexJobEnd"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    BannerAfterTheJob(*r.build);
    engine::JobSignal(0);
    EXPECT_EQ(Calls(), r.start);
    Calls().clear();
    engine::JobSignal(1);
    EXPECT_EQ(Calls(), r.end);
  }
}

// A stored page installed again: the reference build takes its form name and replaces a tray
// it does not know; a build that keeps trays keeps it, keeps the READ's name (ESC/Page) and
// runs its own step with the stored form's name. The GDI build switches the print-server state
// on first ("/{USE PRSVR}/"), so the page's link fields are spread as on a print server.
TEST_F(BuildPoints, StoredPageTrayAndTheFamilysStep) {
  engine::EngineBuild keeps = engine::EscPageBuild();
  keeps.pm.tray_check = false;
  keeps.pm.page_set = [](const char* form) { g_page_set = form; };
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    int tray;
    const char* form_path;
    const char* page_set;
    bool print_server;
  } rows[] = {{"Reference", &engine::ReferenceBuild(), 0, "STORED.FRM", "", false},
              {"TrayKept", &keeps, 9, "READ.FRM", "STORED.FRM", false},
              {"Gdi", &engine::GdiBuild(), 0, "STORED.FRM", "", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Use(*r.build);
    g_page_set.clear();
    engine::State().print_server = false;
    engine::State().form_path = "READ.FRM";
    engine::PageRecord page{};
    page.Tray = 9;
    engine::PmTableSet set{};
    set.page = &page;
    snprintf(set.form, sizeof set.form, "%s", "STORED.FRM");
    engine::PmCounts counts{};
    ASSERT_EQ(engine::PmSetDataPtrs(&set, &counts), 0);
    EXPECT_EQ(engine::Tables().page.Tray, r.tray);
    EXPECT_EQ(engine::State().form_path, r.form_path);
    EXPECT_EQ(g_page_set, r.page_set);
    EXPECT_EQ(engine::State().print_server, r.print_server);
    engine::DeAllocEntry();
    engine::FreeAtDetach();
  }
}

// Which pictures go with the registered form: only those printed on every page part, only
// while the build's form takes pictures, and only on a form with overlay objects to carry them.
TEST_F(BuildPoints, PicturesOfTheRegisteredForm) {
  const std::string pictures = MakeLine("Bitmap", 6, {{5, "A.BMP"}, {6, "111"}}) + "\n" +
                               MakeLine("Bitmap", 6, {{5, "B.BMP"}, {6, "101"}}) + "\n";
  engine::EngineBuild b = engine::EscPageBuild();
  b.form_takes_pictures = [] { return g_takes_pictures; };
  const struct {
    const char* name;
    bool takes, overlay;
    bool page_picture[2];
  } rows[] = {{"EditionModeOff", false, true, {true, true}},
              {"EveryPartWithTheForm", true, true, {false, true}},
              {"NoOverlayToCarryIt", true, false, {true, true}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Use(b);
    g_takes_pictures = r.takes;
    engine::FreeFormTables();
    ASSERT_EQ(Load(pictures + (r.overlay ? MakeLine("fBox", 8) : "")), 0);
    ASSERT_EQ(engine::Tables().bitmap.count, 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(engine::IsPagePicture(i), r.page_picture[i]) << i;
  }
  // No build hook: every picture is the page's.
  Use(engine::EscPageBuild());
  EXPECT_TRUE(engine::IsPagePicture(0));
}

// pcl5out's point under the page brackets in job spool mode: once the job is open, a batch of
// a continued form whose next form an overflow loaded only registers that form in the open
// spool document; the newer loops close the page and send the job header again.
TEST_F(BuildPoints, ContinuedFormOnlyRegistersInTheOpenDocument) {
  SpoolMode(1);
  ASSERT_EQ(Load(MakeLine("Page", 9, {{1, "2"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"},
                                      {7, "1"}, {8, "1"}})),
            0);
  engine::Tables().loaded = true;
  writer_.Page_Start = [](int) { Note("Page_Start"); };
  writer_.Page_End = [](int) { Note("Page_End"); };
  writer_.BatchEnd = [] { Note("BatchEnd"); };
  engine::EngineBuild registers = engine::NewerPcl5Build();
  registers.page_loop.continued_form_registers_only = true;
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    Calls_t next_form;
  } rows[] = {
      {"Reopens", &engine::NewerPcl5Build(),
       {"Page_End", "STD_Init", "FormRegistStart", "Page_Start", "Page_Out", "FormRegistEnd"}},
      {"RegistersOnly", &registers, {"FormRegistStart", "Page_Out", "FormRegistEnd"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Use(*r.build);
    engine::ResetPageLoop();
    engine::State().overflow_p = 1;  // page overflow: the form continues on its next form
    engine::State().form_new = true;
    engine::BatchOutput();
    EXPECT_EQ(Calls(), (Calls_t{"STD_Init", "FormRegistStart", "Page_Start", "Page_Out",
                                "FormRegistEnd"}));
    Calls().clear();
    engine::State().form_reread = true;  // the overflow loaded the next form
    engine::BatchOutput();
    EXPECT_EQ(Calls(), r.next_form);
    engine::State().form_reread = false;
    engine::State().overflow_p = 0;
  }
}

// The paper reduction around the writer's set-up and every page part: every loop of today has
// it; the dot family's leaves it out, and prints the first part only (fmlbpout keeps both).
TEST_F(BuildPoints, PaperScalingAroundEveryPagePart) {
  SpoolMode(1);
  ASSERT_EQ(Load(MakeLine("Page", 9, {{1, "2"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"},
                                      {7, "1"}, {8, "2"}})),
            0);
  engine::Tables().loaded = true;
  engine::EngineBuild unscaled = engine::EscPageBuild();
  unscaled.page_loop.paper_scaling = false;
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    Calls_t want;
  } rows[] = {
      {"Scaled", &engine::EscPageBuild(),
       {"reduce", "free", "save", "exc", "STD_Init", "FormRegistStart", "restore", "free",
        "save", "exc", "Page_Out", "restore", "free", "STD_End", "save", "exc", "Page_Out",
        "restore", "free", "STD_End", "FormRegistEnd"}},
      {"Unscaled", &unscaled,
       {"STD_Init", "FormRegistStart", "Page_Out", "STD_End", "Page_Out", "STD_End",
        "FormRegistEnd"}},
      // The dot page flow of fmlbpout: scaled as the page printers, every part printed.
      {"Fmlbp", &engine::FmlbpBuild(),
       {"reduce", "free", "save", "exc", "STD_Init", "FormRegistStart", "restore", "free",
        "save", "exc", "Page_Out", "restore", "free", "STD_End", "save", "exc", "Page_Out",
        "restore", "free", "STD_End", "FormRegistEnd"}},
      {"Dot", &engine::DotBuild(), {"STD_Init", "FormRegistStart", "Page_Out", "STD_End",
                                    "FormRegistEnd"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Use(*r.build);
    engine::ResetPageLoop();
    engine::EngineServices& sv = engine::detail::g_services;
    sv.get_reduce_size_info = [] { Note("reduce"); };
    sv.size_save = [] { Note("save"); };
    sv.size_exc = [] { Note("exc"); };
    sv.size_restore = [] { Note("restore"); };
    sv.size_free = [] { Note("free"); };
    engine::State().form_new = true;
    engine::BatchOutput();
    engine::FillEngineServices();
    EXPECT_EQ(Calls(), r.want);
  }
}

bool g_kept_out = false;

// The back-end's hold on the print manager (gdiout: the preview spools on screen output):
// PM_IsUsePM applies it when it first works its answer out; PmInitialize applies it every
// time, over an answer cached before, and loads nothing. Fault pinned: neither asked the
// back-end, so a previewed job after "/{ENDDOC}" still went to the print manager.
TEST_F(BuildPoints, PrintManagerKeptOutByTheBackEnd) {
  home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=Yes\n");
  descriptor_.pm_kept_out = [] { return g_kept_out; };
  Use(engine::GdiBuild());
  engine::ResetPrintManager();
  g_kept_out = false;
  EXPECT_TRUE(engine::PmIsUsePm());
  // Kept out from now on: the cached answer stands until the next set-up.
  g_kept_out = true;
  EXPECT_TRUE(engine::PmIsUsePm());
  EXPECT_EQ(engine::PmInitialize(), 0);
  EXPECT_FALSE(engine::PmIsUsePm());
  g_kept_out = false;
  EXPECT_FALSE(engine::PmIsUsePm());
  // Kept out before the first question.
  engine::ResetPrintManager();
  g_kept_out = true;
  EXPECT_FALSE(engine::PmIsUsePm());
  g_kept_out = false;
  engine::ResetPrintManager();
}

}  // namespace points

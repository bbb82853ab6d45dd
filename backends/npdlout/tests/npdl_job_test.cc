// libnpdlout.so through the print API, as an application prints: the invoice sample with
// [Printer] Device=NPDL2 to a FILE: port, in both spool modes, simplex and duplex.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pdl/page.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

const std::string kSetup("\x1c" "d240.\x1c<1/400,i.\x1cp2,1/10.\x1b\0", 27);
const std::string kReset = "\x1b" "c1";

using paxtest::InvoicePages;

class NpdlJob : public paxtest::HomeTest {
 protected:
  std::string Run(const std::vector<printjob::Page>& pages, bool job_spool,
                  const std::string& ini = "") {
    return paxtest::FileJobBytes(home, "NPDL2", pages, job_spool, ini);
  }
};

const char* const kPlainPage =
    "Page 2 0 0 1 0 0 1 1 \"T\" \"T\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\r\n";
const char* const kFieldA =
    "Field 1 a 0 600 1 1 1 1 3000 0 100 300 30 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" -1 0 "
    "0 0 0 0 0 \"\" 0 0\r\n";

TEST_F(NpdlJob, TheJobStartsWithTheResetAndTheSetUpAndEveryPageEndsWithTheForm) {
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    const std::string out = Run(InvoicePages(2), job_spool);
    ASSERT_GE(out.size(), 30u);
    EXPECT_EQ(out.substr(0, 30), kReset + kSetup);
    // The default tray map sends hopper 1 for tray 1, then A4, portrait; simplex, margin 0.
    EXPECT_NE(out.find("\x1c" "fPC", 30), std::string::npos);
    EXPECT_NE(out.find("\x1c" "fPA4."), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 5), "\x1cu2.\x0c");
    // Outside job spool mode each page is a document of its own (the port keeps the last).
    if (!job_spool) continue;
    EXPECT_EQ(paxtest::Occurrences(out, "\x1c'S,F,1,0."), 1u);
    // The form is registered once and printed on each page, which ends in a form feed.
    EXPECT_EQ(paxtest::Occurrences(out, "\x1cu1."), 1u);
    EXPECT_EQ(paxtest::Occurrences(out, "\x1cU\r"), 1u);
    EXPECT_EQ(paxtest::Occurrences(out, "\x1cu2.\x0c"), 2u);
    EXPECT_EQ(paxtest::Occurrences(out, "\x1cYIN;SU1,400,0;PD;"), 2u);
  }
}

TEST_F(NpdlJob, AnOddDuplexJobEndsWithASheetOfItsOwn) {
  for (int pages : {2, 3}) {
    SCOPED_TRACE(pages);
    const std::string out = Run(InvoicePages(pages, "/{DUPL 1,5}/"), true);
    EXPECT_EQ(paxtest::Occurrences(out, "\x1c'B,F,2,5."), 1u);
    const std::string tail = pages % 2 ? "\x1cu2.\x0c\x0c" : "\x1cu2.\x0c";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    if (pages % 2 == 0) {
      EXPECT_NE(out.substr(out.size() - 6), "\x1cu2.\x0c\x0c");
    }
  }
}

// Another job may have reached the printer between two of ours: each job sends the reset
// and its duplex command, even from a back-end that stays loaded (held here as a host that
// preloads the back-ends holds it) and a job with the same duplex mode and margin as the last.
TEST_F(NpdlJob, EveryJobStartsWithTheResetAndTheDuplexCommand) {
  plat::ModuleHandle held = plat::LoadModule("npdlout.DLL", reinterpret_cast<const void*>(&KyInit));
  ASSERT_NE(held, nullptr) << plat::ModuleErrorText();
  for (int job = 0; job < 3; ++job) {
    // An odd job first: its pages count no further than its own end.
    const std::string out = Run(InvoicePages(job == 0 ? 1 : 2, "/{DUPL 1,5}/"), true);
    EXPECT_EQ(out.substr(0, 30), kReset + kSetup) << job;
    EXPECT_EQ(paxtest::Occurrences(out, "\x1c'B,F,2,5."), 1u) << job;
    EXPECT_EQ(paxtest::Occurrences(out, "\x1cu2.\x0c\x0c"), job == 0 ? 1u : 0u) << job;
  }
  plat::FreeModule(held);
}

// The printer form holds plain rules only: an fBox of line kind 1 is a dotted vector frame on
// every page, one of line kind 0 and width 3 a ruled box of the form and nothing on the page.
TEST_F(NpdlJob, OnlyPlainRulesAreRegisteredInThePrinterForm) {
  const std::string form = home.Path("rules.frm");
  {
    std::ofstream f(form, std::ios::binary);
    f << kPlainPage << "fBox 1 1 150 150 3050 300 0 0 0\r\n"
         "fBox 0 3 150 400 3050 600 0 0 0\r\n"
         "Field 1 name 0 40 1 1 1 1 2200 0 200 1300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
         "\"111\" -1 0 0 0 0 0 0 \"\" 0 0\r\n";
  }
  printjob::Page page;
  page.form = form;
  page.values.push_back({"name", 0, "A"});
  printjob::Page next;
  next.values.push_back({"name", 0, "B"});
  const std::string out = Run({page, next}, true);
  const size_t start = out.find("\x1cu1."), end = out.find("\x1cU\r");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string registered = out.substr(start, end - start);
  // The kind-0 box, its corners moved by its width / 1.3 (2.3 dots).
  EXPECT_NE(registered.find("\x1c" "04LS13\x1cl147,402,3047,602,B."), std::string::npos);
  EXPECT_EQ(paxtest::Occurrences(registered, "\x1cl"), 1u);
  // The kind-1 box on both pages, as a vector frame.
  EXPECT_EQ(paxtest::Occurrences(out, "LT3,0.5;LW1;MA150,300;"), 2u);
}

// The form's reduce kind and orientation go out with the set-up: kind 3 on a landscape page
// is "A3 to A4" in landscape; kind 0 sends no reduce command.
TEST_F(NpdlJob, TheFormsReduceKindGoesOutWithTheSetUp) {
  struct Row {
    const char* page;
    std::string expect;
  } rows[] = {
      {"Page 2 1 3 1 0 0 1 1", "\x1c" "fLA3A4."},
      {"Page 2 0 5 1 0 0 1 1", "\x1c" "fPUPA4."},
      {"Page 2 0 0 1 0 0 1 1", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    const std::string form = home.Path("reduce.frm");
    {
      std::ofstream f(form, std::ios::binary);
      f << row.page << " \"T\" \"T\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\r\n" << kFieldA;
    }
    printjob::Page page;
    page.form = form;
    page.values.push_back({"a", 0, "A"});
    const std::string out = Run({page}, true);
    const size_t setup_end = out.find("\x1cYIN;");
    ASSERT_NE(setup_end, std::string::npos);
    const std::string setup = out.substr(0, setup_end);
    if (row.expect.empty())
      EXPECT_EQ(setup.find("A4.", setup.find("fPA4.") + 5), std::string::npos);
    else
      EXPECT_NE(setup.find(row.expect), std::string::npos);
  }
}

// A field of 600 bytes through the print API: the call cuts it to its slot (MaxFieldLen 256;
// the API takes no field text past 511 bytes); the page prints those 256 bytes and decodes
// whole. The writer's own cut at 512 bytes is NpdlBytes.LongFieldTextsAreCut.
TEST_F(NpdlJob, ALongFieldPrintsWhatItsSlotHolds) {
  const std::string form = home.Path("long.frm");
  {
    std::ofstream f(form, std::ios::binary);
    f << kPlainPage << kFieldA;
  }
  printjob::Page page;
  page.form = form;
  page.values.push_back({"a", 0, std::string(600, 'x')});
  const std::string out = Run({page}, true);
  EXPECT_EQ(paxtest::Occurrences(out, std::string("\0x", 2)), 256u);
  pdl::Decoded d = pdl::DecodeNpdl(out);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  EXPECT_EQ(d.pages.size(), 1u);
}

}  // namespace

// The writer's command traces (level 5) follow bit 4 of the last DBGM value, whatever level
// mask the log was opened with: the engine's own lines stay.
TEST_F(NpdlJob, CommandTracesFollowTheWriterBitOfDbgm) {
  const std::pair<const char*, bool> rows[] = {
      {"", true}, {"/{DBGM 15}/", false}, {"/{DBGM 16}/", true}};
  for (const auto& [dbgm, traced] : rows) {
    SCOPED_TRACE(dbgm);
    const std::string lines = paxtest::InvoiceJobLog(home, "NPDL2", dbgm);
    EXPECT_NE(lines.find("KyEndPage"), std::string::npos);
    EXPECT_EQ(lines.find("STD_Init : Software Reset") != std::string::npos, traced);
    EXPECT_EQ(lines.find("(Pctl_LINE) X1=") != std::string::npos, traced);
  }
}

// The RPDL verbs through the print API (KyInit kind RPDL2, KySetForm, KyComout, the field
// data, KyEndPage, KyQuit), to a spool file and to a loopback printer: the four ways an
// application drives the printer's form store (a registration on the disk, a stored form
// printed as a page, a deletion, a group's store used by the pages), read back by our
// decoder and by the bytes each command must put in the stream; then the single verbs'
// edge cases and the arguments refused before they reach a printer-disk command.
#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "pdl/page.h"
#include "printapi/job_calls.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "rpdl/rpdl_writer.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"

namespace {

const std::string kEscDc2 = "\x1b\x12";

// One fBox (the registered overlay) and a field printed with the page.
const char kForm[] =
    "Page 2 0 0 0 0 0 1 1 \"S\"\n"
    "fBox 0 1 200 200 3000 1200 0 0 0\n"
    "Field 1 a 0 10 1 1 1 1 1800 0 100 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" -1 0 "
    "0 0 0 0 0\n";

// The page's field text as the writer sends it (a text run of its own).
const std::string kData = "\x1b{D";

// A job step: "form" (KySetForm of the test form), "page" (field a, KyEndPage), or a command
// text sent with KyComout.
using Steps = std::vector<std::string>;

class RpdlCommands : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    form_ = home.Path("forms/slip.frm");
    home.WriteFile("forms/slip.frm", kForm);
  }
  // The job's bytes: to a file in job spool mode, or what a loopback printer got in page
  // spool mode. `answers` collects KyComout's answers.
  std::string Run(const Steps& steps, bool socket = false, std::vector<int>* answers = nullptr) {
    paxtest::Listener printer;
    printjob::JobSpec spec;
    spec.home = home.Path(socket ? "sock" : "file");
    spec.kind = "RPDL2";
    spec.jobSpool = !socket;
    spec.port = socket ? printer.Url() : "";
    spec.output = socket ? "" : home.Path("out.prn");
    // Groups by name alone: the loopback printer's port is in no group's lines.
    spec.moreIni = "[TAVEL]\nNewGetGroup=0\n";
    spec.afterInit = [&](int h) {
      for (const std::string& s : steps) {
        if (s == "form") {
          EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
        } else if (s == "page") {
          EXPECT_EQ(KysOut(h, "a", "DATA"), 0);
          EXPECT_EQ(KyEndPage(h), 0);
        } else {
          const int r = KyComout(h, s.c_str());
          if (answers) answers->push_back(r);
        }
      }
    };
    const printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    if (!socket) return paxtest::ReadAll(spec.output);
    std::string all;
    for (const std::string& doc : printer.Docs(1)) all += doc;
    return all;
  }
  std::string form_;
};

// The ten store verbs come after all 72 of the engine, where the printer's table has them
// after BIND: that is the same only while no engine literal begins one of them or is begun by
// one (the first match wins).
TEST(RpdlVerbTable, NoEngineVerbShadowsAStoreVerb) {
  int count = 0;
  const engine::BackendVerb* verbs = rpdl::RpdlVerbs(&count);
  ASSERT_EQ(engine::kVerbCount + count, 82);
  auto begins = [](const std::string& text, const std::string& start) {
    return text.size() >= start.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
  };
  for (int i = 0; i < count; ++i)
    for (int v = 0; v < engine::kVerbCount; ++v) {
      const std::string ours = verbs[i].literal, theirs = engine::VerbLiteral(v);
      EXPECT_FALSE(begins(ours, theirs) || begins(theirs, ours)) << ours << " " << theirs;
    }
}

// The four sequences, each to a file and to a loopback printer. `want` must appear in this
// order; `never` not at all; `pages` is what our decoder reads when the stream holds every
// form it expands (-1: it expands a form the printer stored earlier, which no decoder saw).
TEST_F(RpdlCommands, TheFourStoreSequencesDecodeToTheirCommands) {
  const struct {
    const char* name;
    Steps steps;
    std::vector<std::string> want;
    std::vector<std::string> never;
    int pages;
  } rows[] = {
      // Registration on the hard disk: the directory, the form under its number, the end of
      // registration and the store command with the path; no page.
      {"RegisterOnTheDisk",
       {"form", "/{RTYP 1}/", "/{HDNO 5}/", "/{MKDR forms 2004}/", "/{PATH forms 2004\\slip.frm}/",
        "/{FRMW}/", "/{TEST}/"},
       {kEscDc2 + ":+FORMS 2004\x1b ", kEscDc2 + "O5 ", kEscDc2 + "O ",
        kEscDc2 + "7W,0@FORMS 2004\\SLIP.FRM\x1b "},
       {"\x0c", kEscDc2 + "U"},
       0},
      // A form stored in the printer's memory (FRMW, TEST with kind 0), then printed as a page
      // of its own: FormRegistStart expands it and ends the page; the page's data (its text
      // run starts "ESC { D") follows on the next sheet, over the stored form.
      {"StoredFormPrintedAsAPage",
       {"form", "/{HDNO 5}/", "/{FRMW}/", "/{TEST}/", "/{HDNO 5}/", "/{FRMR}/", "page"},
       {kEscDc2 + "O5 ", kEscDc2 + "O ", kEscDc2 + "U5 \x0c", kData, kEscDc2 + "U5 \x0c"},
       {kEscDc2 + "7W"},
       2},
      // A deletion: the form's number opened and closed at once, before the test page (which
      // prints nothing of the form's overlay).
      {"DeleteAStoredForm",
       {"form", "/{HDNO 7}/", "/{FRMD}/", "/{TEST}/"},
       {kEscDc2 + "O7 " + kEscDc2 + "O ", "\x0c"},
       {"RA3000,1200"},
       1},
      // A group's store (RHDD before READ): the READ finds the form as number 17, the pages
      // expand it and nothing is registered.
      {"AGroupsStoreUsedByThePages",
       {"/{RHDD shop}/", "form", "page", "page"},
       {kData, kEscDc2 + "U17 \x0c", kData, kEscDc2 + "U17 \x0c"},
       {kEscDc2 + "O"},
       -1},
  };
  home.WriteFile("forms/ikgroup.mst", "3 SHOP d disk 0 0 0\r\n");
  home.WriteFile("forms/IKFRM003.MST", "17 SLIP.FRM x y 1 SLIP\n");
  for (const auto& r : rows) {
    for (const bool socket : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (socket ? " socket" : " file"));
      const std::string out = Run(r.steps, socket);
      size_t at = 0;
      for (const std::string& w : r.want) {
        const size_t found = out.find(w, at);
        ASSERT_NE(found, std::string::npos) << "missing after byte " << at << ": " << w;
        at = found + w.size();
      }
      for (const std::string& n : r.never) EXPECT_EQ(out.find(n), std::string::npos) << n;
      const pdl::Decoded d = pdl::DecodeRpdl(out);
      if (r.pages < 0) continue;
      ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
      EXPECT_EQ(d.pages.size(), static_cast<size_t>(r.pages));
    }
  }
}

// The verbs one by one: RESET at once, also inside a page's data; DUPL with one argument
// changes nothing; the group name upper-cased; MKDR keeps its blank; HDNO takes its first
// argument; a store verb without its argument does nothing.
TEST_F(RpdlCommands, SingleVerbs) {
  {
    SCOPED_TRACE("RESET in a page");
    const std::string out = Run({"form", "/{RESET}/", "page"});
    const size_t reset = out.find("\x1b\x1aI");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_LT(reset, out.find(kData));
  }
  {
    SCOPED_TRACE("DUPL");
    const std::string plain = Run({"form", "page", "page"});
    EXPECT_EQ(Run({"form", "/{DUPL 1}/", "page", "page"}), plain);
    EXPECT_NE(Run({"form", "/{DUPL 1,0}/", "page", "page"}), plain);
  }
  {
    SCOPED_TRACE("MKDR, HDNO, RTYP");
    const std::string out = Run({"form", "/{RTYP 1}/", "/{HDNO 12 3}/", "/{MKDR forms 2004}/",
                                 "/{PATH a b\\c.frm}/", "/{FRMW}/", "/{TEST}/"});
    EXPECT_NE(out.find(kEscDc2 + ":+FORMS 2004\x1b "), std::string::npos);
    EXPECT_NE(out.find(kEscDc2 + "O12 "), std::string::npos);
    EXPECT_NE(out.find(kEscDc2 + "7W,0@A B\\C.FRM\x1b "), std::string::npos);
  }
  {
    SCOPED_TRACE("RHDD sales");
    home.WriteFile("forms/ikgroup.mst", "4 SALES d disk 0 0 0\r\n");
    home.WriteFile("forms/IKFRM004.MST", "21 SLIP.FRM x y 1 SLIP\n");
    const std::string out = Run({"/{RHDD sales}/", "form", "page"});
    EXPECT_NE(out.find(kEscDc2 + "U21 "), std::string::npos);
  }
  {
    SCOPED_TRACE("DIRD after the READ, before the first page");
    const std::string out = Run({"form", "/{PATH forms 2004}/", "/{DIRD}/", "page"});
    const std::string rmdir = kEscDc2 + ":-FORMS 2004\x1b ";
    // No job head has switched the printer to RPDL yet: the switch comes first.
    EXPECT_EQ(out.find(kEscDc2 + "!1,1@R00\x1b " + rmdir), 0u) << out.substr(0, 40);
    EXPECT_LT(out.find(rmdir), out.find(kData));
  }
  {
    SCOPED_TRACE("no arguments");
    const std::string plain = Run({"form", "page"});
    EXPECT_EQ(Run({"form", "/{HDNO }/", "/{RHDD }/", "/{MKDR }/", "/{PATH }/", "/{RTYP }/", "page"}),
              plain);
  }
}

// A verb that sends its bytes at once before a form is loaded (after KyInit, or between a
// page and the next KySetForm) still reaches the printer: once more than the job without it
// (the job end resets the printer too), the first time after `pages_before` pages.
TEST_F(RpdlCommands, BytesSentBeforeAFormLoadAreKept) {
  const std::string reset = "\x1b\x1aI";
  const std::string rmdir = kEscDc2 + ":-FORMS 2004\x1b ";
  const struct {
    const char* name;
    Steps steps;
    size_t command;  // the step that sends the bytes
    std::string bytes;
    int pages_before;
  } rows[] = {
      {"ResetBeforeTheFirstForm", {"/{RESET}/", "form", "page"}, 0, reset, 0},
      {"DirdBeforeTheFirstForm", {"/{PATH forms 2004}/", "/{DIRD}/", "form", "page"}, 1, rmdir, 0},
      {"ResetBetweenPages", {"form", "page", "/{RESET}/", "form", "page"}, 2, reset, 1},
      {"ResetBeforeTheJobEnd", {"form", "page", "/{RESET}/"}, 2, reset, 1},
  };
  auto count = [](const std::string& out, const std::string& bytes) {
    int n = 0;
    for (size_t p = out.find(bytes); p != std::string::npos; p = out.find(bytes, p + 1)) ++n;
    return n;
  };
  for (const auto& r : rows) {
    for (const bool socket : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (socket ? " socket" : " file"));
      Steps without = r.steps;
      without.erase(without.begin() + static_cast<std::ptrdiff_t>(r.command));
      const std::string out = Run(r.steps, socket);
      EXPECT_EQ(count(out, r.bytes), count(Run(without, socket), r.bytes) + 1);
      const size_t at = out.find(r.bytes);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(count(out.substr(0, at), kData), r.pages_before);
      EXPECT_EQ(count(out, kData), 1 + (r.steps.back() == "page" && r.pages_before > 0));
      const pdl::Decoded d = pdl::DecodeRpdl(out);
      EXPECT_TRUE(d.ok()) << d.error << " at " << d.offset;
    }
  }
}

// An argument with a control byte would end the printer-disk command and run the rest as
// printer commands: it is refused with -40, kept nowhere, and nothing of it is sent.
TEST_F(RpdlCommands, ControlBytesInDiskArgumentsAreRefused) {
  const struct {
    const char* name;
    std::string command;
    std::string absent;  // what the argument would have put in the stream
  } rows[] = {
      {"EscInMkdr", "/{MKDR x\x1b\x1aI}/", "X\x1b"},
      {"TabInPath", "/{PATH a\tb}/", "A\tB"},
      {"DelInRhdd", "/{RHDD g\x7f}/", kEscDc2 + "U"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<int> answers;
    const std::string out = Run({"form", "/{RTYP 1}/", "/{HDNO 5}/", r.command, "/{FRMW}/",
                                 "/{TEST}/"}, false, &answers);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[2], -40);
    EXPECT_EQ(out.find(r.absent), std::string::npos);
    EXPECT_NE(out.find(kEscDc2 + "O5 "), std::string::npos);  // the rest of the job goes on
  }
}

}  // namespace

// A back-end that stays loaded from one job to the next (another part of the program holds
// the library, as a fuzzer or a host that preloads the back-ends does) starts each job as a
// freshly loaded one. Once the page loop's state outlived its job: a job in job spool mode
// after one of a document a page found the writer's job already open, skipped the switch into
// the printer's language and sent only its end (CAPPL, PRESCRIBE).
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

struct KeptKind {
  const char* kind;     // [Printer] Device
  const char* library;  // the back-end's library
  pdl::Decoded (*decode)(const std::string&);
};
const KeptKind kKeptKinds[] = {
    {"ESCPAGE", "escpageout.DLL", pdl::DecodeEscPage},
    {"CPN4", "colorpageout.DLL", pdl::DecodeEscPage},
    {"PRESCRIBE2", "prescribeout.DLL", pdl::DecodePrescribe},
    {"LIPS4", "lips4out.DLL", pdl::DecodeLips4},
    {"LIPS3", "lips3out.DLL", pdl::DecodeLips},
    {"NPDL2", "npdlout.DLL", pdl::DecodeNpdl},
    {"RPDL2", "rpdlout.DLL", pdl::DecodeRpdl},
    {"CAPPL", "capplout.DLL", pdl::DecodeCappl},
    {"FMLBP", "fmlbpout.DLL", pdl::DecodeFmlbp},
    {"PCL5", "pcl5out.DLL", pdl::DecodePcl5},
    {"ESCP", "escpout.DLL", pdl::DecodeEscp},
    {"PR201", "pr201out.DLL", pdl::DecodePr201},
    {"M410", "satoout.DLL", pdl::DecodeSato},
    {"KM708A", "km708aout.DLL", pdl::DecodeKm708},
    {"KM708B", "km708bout.DLL", pdl::DecodeKm708b},
    {"POSTSCRIPT", "psout.DLL", nullptr},
    {"PDF", "pdfout.DLL", nullptr},
};

const char kKeptForm[] =
    "Page 2 0 0 0 0 0 1 1 \"kept\"\n"
    "Line 0 2 0 400 400 2400 400 0 \"1\" 0 0\n"
    "Field 1 A 0 20 1 1 1 1 2400 0 400 800 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0\n";

// One page of the form into out, in job spool mode or as a document a page.
std::string PrintKept(const paxtest::TempHome& home, const KeptKind& k, const std::string& name,
                  bool job_spool) {
  printjob::JobSpec spec;
  spec.home = home.Path(name);
  spec.kind = k.kind;
  spec.output = home.Path(name + ".prn");
  spec.jobSpool = job_spool;
  printjob::Page page;
  page.form = home.Path("F.FRM");
  page.values = {{"A", 0, "KEPT", false}};
  spec.pages = {page, page};
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_TRUE(r.ok()) << name << ": init " << r.init << " quit " << r.quit;
  return paxtest::ReadAll(spec.output);
}

// The stream without its clock: PDF and PostScript name the second they were made in, which
// two jobs need not share.
std::string WithoutCreationDate(std::string s) {
  for (size_t at = s.find("CreationDate"); at != std::string::npos;
       at = s.find("CreationDate", at + 1)) {
    const size_t end = s.find_first_of("\r\n", at);
    s.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return s;
}

TEST(KeptBackend, EachJobStartsAsAfterAFreshLoad) {
  paxtest::TempHome home;
  home.WriteIni("F.FRM", kKeptForm);
  for (const KeptKind& k : kKeptKinds) {
    SCOPED_TRACE(k.kind);
    const std::string fresh = PrintKept(home, k, std::string(k.kind) + "-fresh", true);
    ASSERT_FALSE(fresh.empty());
    plat::ModuleHandle held =
        plat::LoadModule(k.library, reinterpret_cast<const void*>(&KyInit));
    ASSERT_NE(held, nullptr) << plat::ModuleErrorText();
    // A job of a document a page, then the same job as the first one, in job spool mode.
    PrintKept(home, k, std::string(k.kind) + "-pages", false);
    const std::string kept = PrintKept(home, k, std::string(k.kind) + "-kept", true);
    plat::FreeModule(held);
    if (k.decode) {
      pdl::Decoded d = k.decode(kept);
      EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    }
    EXPECT_TRUE(WithoutCreationDate(kept) == WithoutCreationDate(fresh))
        << kept.size() << " bytes, " << fresh.size() << " after a fresh load";
  }
}

}  // namespace
